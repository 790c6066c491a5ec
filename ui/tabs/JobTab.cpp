#include "ui/tabs/JobTab.h"

#include "framework/model/IDataMgr.h"
#include "ui/controls/TrayTexts.h"
#include "ui/display/MsgInfo.h"
#include "ui/tabs/ProtectedFavorite.h"
#include "ui/tabs/StatusMonitor.h"
#include "ui/tabs/TabChecks.h"

namespace Qvui {
namespace {

std::string Setting(Qvpf::IDataMgr* data, const char* feature)
{
    std::string value;
    if (!data || FAILED(data->GetOption(feature, &value))) value.clear();
    return value;
}

}  // namespace

CJobTab::CJobTab(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission)
    : CDspTab(uiInfo, dataMgr, name, permission), initializer_(dataMgr)
{
}

LRESULT CJobTab::OnInitDialog(CMsgInfo& msg)
{
    if (CDspTab::OnInitDialog(msg) == 0) return 0;
    Qvpf::IDataMgr* data = initializer_.GetDataMgr();
    if (!IsBidiCommunicationEnabled(data)) return 1;
    // Only the "WS" feature set hands the printer over to the monitor when a page opens; the others start it
    // from the status button alone.
    if (Setting(data, "pfsst_FeatureSet") == "WS") StartStatusMonitor(data);
    return 1;
}

bool CJobTab::Validate(CMsgInfo& msg)
{
    if (!ValidateControls(msg)) return false;
    if (ValidateJobTypeSettings(GetDataMgr(), GetUIInfo(), GetWindow())) return true;
    // The dialog may have changed settings the page shows.
    msg.PostRefresh();
    return false;
}

LRESULT CJobTab::OnApply(CMsgInfo& msg)
{
    SaveProtectedModeFavorite(GetDataMgr());
    return CDspTab::OnApply(msg);
}

}  // namespace Qvui
