#include "ui/tabs/TabChecks.h"

#include <exception>
#include <memory>

#include "framework/constraints/CstMessages.h"
#include "framework/model/IDataMgr.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/settings/PreConfigInfo.h"
#include "framework/util/Log.h"
#include "ui/commands/UICmd_OpenDlg.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/sheet/SystemUIInfo.h"

namespace Qvui {
namespace {

// The retrieval label of the mailbox-document message.
constexpr DWORD kRetrieveDocLabel = 12300;

std::string Setting(Qvpf::IDataMgr* data, const char* feature)
{
    std::string value;
    if (FAILED(data->GetOption(feature, &value))) value.clear();
    return value;
}
std::u16string WideSetting(Qvpf::IDataMgr* data, const char* feature)
{
    std::u16string value;
    if (FAILED(data->GetOption(feature, &value))) value.clear();
    return value;
}

// Whether the secure-print or sample-print job type was made the default by the administrator or the
// pre-configuration and is still chosen; only the "RKQ" core knows such presets.
bool IsPresetJobType(Qvpf::IDataMgr* data)
{
    if (Setting(data, "PDLKind") != "RKQ") return false;
    Qvpf::CCustomizeInfo customize(data->GetDeviceModelMgr());
    if (customize.IsDefaultAndCurrent("JobType", "SamplePrint") ||
        customize.IsDefaultAndCurrent("JobType", "SecurePrint"))
        return true;
    try {
        const Qvpf::CPreConfigInfo preConfig(data->GetPrinter(), std::u16string());
        return preConfig.IsDefaultApplied("JobType", "SamplePrint", data) ||
               preConfig.IsDefaultApplied("JobType", "SecurePrint", data);
    } catch (const std::exception& e) {
        // A pre-configuration that cannot be read presets nothing.
        Qvpf::CLog() << "job type: pre-configuration unreadable: " << e.what() << "\n";
        return false;
    }
}

}  // namespace

int GetMinDigitPasscode(Qvpf::IDataMgr* dataMgr)
{
    int digits = 0;
    if (!dataMgr || FAILED(dataMgr->GetOption("MinDigitPasscode", &digits))) return 0;
    return digits >= 1 && digits <= 12 ? digits : 0;
}

bool ValidateJobTypeSettings(Qvpf::IDataMgr* dataMgr, CSystemUIInfo* uiInfo, HWND page)
{
    if (!dataMgr) return true;
    std::u16string strings;
    dataMgr->GetDefaultResourceDll("String", &strings);
    const std::string jobType = Setting(dataMgr, "JobType");

    if (jobType == "SamplePrint" || jobType == "SecurePrint") {
        const bool sample = jobType == "SamplePrint";
        if (WideSetting(dataMgr, "SecurePrintUserID").empty()) {
            Qvpf::CCstMessage_07_forNullUserID(dataMgr, strings, page).ShowWithArgs("JobType", jobType);
            OpenJobTypeDialog(dataMgr, uiInfo, page, sample ? "DLG_D003_SamplePrint" : "DLG_D002_SecurePrint",
                              sample ? "EDT_D003_SecurePrintUserID" : "EDT_D002_SecurePrintUserID");
            return false;
        }
        if (sample) return true;
        // Lengths in UTF-16 units, as the dialog's field counts them.
        const int minimum = GetMinDigitPasscode(dataMgr);
        if (WideSetting(dataMgr, "SecurePrintPasscode").size() < static_cast<size_t>(minimum)) {
            Qvpf::CCstMessage_55(dataMgr, strings, page).ShowWithArgs("SecurePrintPasscode", minimum);
            OpenJobTypeDialog(dataMgr, uiInfo, page, "DLG_D002_SecurePrint", "EDT_D002_SecurePrintPasscode");
            return false;
        }
        return true;
    }
    if (jobType == "Form") {
        if (!WideSetting(dataMgr, "FormName").empty()) return true;
        Qvpf::CCstMessage_41(dataMgr, strings, page, "FormName").Show();
        OpenJobTypeDialog(dataMgr, uiInfo, page, "DLG_D047_CreateBackgroundForm", "EDT_D047_FormName");
        return false;
    }
    if (jobType != "SaveToMailBox") return true;

    // A model without a mailbox number has nothing to ask for; a number that is not one counts as none, so the
    // user is told and taken to the field rather than kept on the page without a word.
    int mailbox = 0;
    if (FAILED(dataMgr->GetOption("MailboxNumber", &mailbox))) {
        std::string text;
        if (FAILED(dataMgr->GetOption("MailboxNumber", &text))) return true;
        mailbox = 0;
    }
    if (mailbox == 0) {
        Qvpf::CCstMessage_42_forNullMailboxNumber(dataMgr, strings, page).ShowWithArgs("JobType", jobType);
        OpenJobTypeDialog(dataMgr, uiInfo, page, "DLG_D005_SaveToMailbox", "EDT_D005_MailboxNumber");
        return false;
    }
    if (Setting(dataMgr, "RetrieveDocType") == "Manual" && WideSetting(dataMgr, "RetrieveDocName").empty()) {
        Qvpf::CCstMessage_42_forNullDocName(dataMgr, strings, page)
            .ShowWithArgs(kRetrieveDocLabel, "RetrieveDocType");
        OpenJobTypeDialog(dataMgr, uiInfo, page, "DLG_D005_SaveToMailbox", "EDT_D005_RetrieveDocName");
        return false;
    }
    return true;
}

void OpenJobTypeDialog(Qvpf::IDataMgr* dataMgr, CSystemUIInfo* uiInfo, HWND owner, const std::string& layoutName,
                       const std::string& focusName)
{
    if (!dataMgr) return;
    const bool permission = uiInfo && uiInfo->HasPermission();
    std::unique_ptr<CDspDlg> dialog(CDspCreator().CreateDialog(uiInfo, dataMgr, permission, layoutName));
    if (!dialog) return;
    dialog->SetParentWindow(owner);
    dialog->SetInitialFocus(focusName);
    const bool heldJob = layoutName == "DLG_D002_SecurePrint" || layoutName == "DLG_D003_SamplePrint";
    if (heldJob && IsPresetJobType(dataMgr)) Qvpf::CUICmd_OpenDlg_JobType(dialog.get(), dataMgr).Execute();
    else Qvpf::CUICmd_OpenDlg(dialog.get(), dataMgr).Execute();
    // Deleting the dialog here clears its open-dialog flag before the caller goes on.
}

}  // namespace Qvui
