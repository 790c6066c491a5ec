/*
 * Both Defaults buttons first empty the two profile options through one shared helper and then run
 * the base button's reset.
 */
#include "ui/dialogcontrols/Button_DefaultColor.h"

#include "framework/model/IDataMgr.h"

namespace Qvui {
namespace {

void ForgetColourProfiles(Qvpf::IDataMgr* dataMgr)
{
    // With no data manager the profile options are skipped, but the caller still goes on to the
    // base reset.
    if (!dataMgr) return;
    dataMgr->SetOption("MonitorICCSetting", std::u16string());
    dataMgr->SetOption("InputImageICCSetting", std::u16string());
}

}  // namespace

CButton_DefaultColor::~CButton_DefaultColor() = default;

void CButton_DefaultColor::ResetDefaults()
{
    ForgetColourProfiles(GetDataMgr());
    CButton::ResetDefaults();
}

CButton_DefaultProFile::~CButton_DefaultProFile() = default;

void CButton_DefaultProFile::ResetDefaults()
{
    ForgetColourProfiles(GetDataMgr());
    CButton::ResetDefaults();
}

}  // namespace Qvui
