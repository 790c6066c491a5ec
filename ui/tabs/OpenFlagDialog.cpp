/*
 * Writes one text setting at both ends of the dialog object's life, and skips the write when there
 * is no data manager.
 */
#include "ui/tabs/OpenFlagDialog.h"

#include "framework/model/IDataMgr.h"

namespace Qvui {

// The flag name is kept as a pointer, not copied: the string must outlive the object, whose
// destructor still reads it.
COpenFlagDialog::COpenFlagDialog(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                                 bool permission, const char* openFlag)
    : CDspDlg(uiInfo, dataMgr, name, permission), openFlag_(openFlag)
{
}

COpenFlagDialog::~COpenFlagDialog()
{
    if (Qvpf::IDataMgr* data = GetDataMgr()) data->SetOption(openFlag_, std::string("False"));
}

LRESULT COpenFlagDialog::OnInitDialog(CMsgInfo& msg)
{
    if (Qvpf::IDataMgr* data = GetDataMgr()) data->SetOption(openFlag_, std::string("True"));
    return CDspDlg::OnInitDialog(msg);
}

}  // namespace Qvui
