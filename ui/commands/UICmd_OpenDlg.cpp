#include "ui/commands/UICmd_OpenDlg.h"

#include <utility>
#include <vector>

#include "framework/features/OptionStates.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"
#include "win/msgbox.h"

namespace Qvpf {

namespace {

// Runs the dialog between a snapshot of the settings and, when it was cancelled, their restoration followed by
// the caller's repair; the snapshot lives only as long as the dialog. prepare runs between snapshot and dialog.
template <typename Prepare, typename Repair>
INT64 RunWithBackup(IModalDialog* dialog, CUICmd_SettingsBackup* backup, Prepare prepare, Repair repair)
{
    backup->Execute();
    prepare();
    const INT_PTR result = dialog->Open();
    if (result == IDCANCEL) {
        backup->Restore();
        repair();
    }
    backup->Free();
    return result;
}

// The wide text setting; empty when it cannot be read.
std::u16string WideSetting(IDataMgr* data, const std::string& feature)
{
    std::u16string value;
    if (FAILED(data->GetOption(feature, &value))) value.clear();
    return value;
}

// The dialogs of a job type whose input a cancelled dialog may leave empty, with the setting that holds it.
struct JobTypeInput {
    const char* dialog;
    const char* setting;
};
constexpr JobTypeInput kJobTypeInputs[] = {
    {"DLG_D047_CreateBackgroundForm", "FormName"},
    {"DLG_D002_SecurePrint", "SecurePrintUserID"},
    {"DLG_D003_SamplePrint", "SecurePrintUserID"},
};

// The dialogs whose cancelled settings are checked against the constraints again.
constexpr const char* kPaperSizeDialogs[] = {"DLG_D052_CustomForm", "DLG_D007_AdvancedPaperSelection"};

}  // namespace

CUICmd_SettingsBackup::CUICmd_SettingsBackup(IDataMgr* data) : data_(data) {}

CUICmd_SettingsBackup::~CUICmd_SettingsBackup() = default;

INT64 CUICmd_SettingsBackup::Execute()
{
    snapshot_.reset(data_ ? data_->CreateSettingsSnapshot() : nullptr);
    return 1;
}

INT64 CUICmd_SettingsBackup::Restore()
{
    if (data_ && snapshot_) data_->ApplySettingsSnapshot(*snapshot_);
    return 1;
}

void CUICmd_SettingsBackup::Free() { snapshot_.reset(); }

CUICmd_OpenDlg::CUICmd_OpenDlg(IModalDialog* dialog, IDataMgr* data) : dialog_(dialog), backup_(data), data_(data) {}

INT64 CUICmd_OpenDlg::Execute()
{
    if (!dialog_) return 0;
    return RunWithBackup(
        dialog_, &backup_, [] {},
        [this] {
            if (data_) OnCancelled();
        });
}

CUICmd_OpenDlg_JobType::CUICmd_OpenDlg_JobType(IModalDialog* dialog, IDataMgr* data)
    : CUICmd_OpenDlg(dialog, data), name_(dialog ? dialog->GetName() : std::string())
{
}

void CUICmd_OpenDlg_JobType::OnCancelled()
{
    std::u16string input;
    for (const JobTypeInput& entry : kJobTypeInputs)
        if (name_ == entry.dialog) input = WideSetting(data_, entry.setting);
    if (input.empty()) data_->SetOption("JobType", std::string("NormalPrint"));
}

CUICmd_OpenDlg_CustomPaperSize::CUICmd_OpenDlg_CustomPaperSize(IModalDialog* dialog, IDataMgr* data, HWND owner)
    : CUICmd_OpenDlg(dialog, data), owner_(owner)
{
}

void CUICmd_OpenDlg_CustomPaperSize::Recheck(const std::string& feature, const std::string& option)
{
    if (!data_->ApplyConstraintAction(feature, option, data_->GetCstHandler(), owner_))
        data_->SetOption(feature, option);
}

void CUICmd_OpenDlg_CustomPaperSize::OnCancelled()
{
    std::string paperSize;
    if (SUCCEEDED(data_->GetOption("PaperSize", &paperSize))) {
        // A custom form (paper type 1 or 2) cannot stand without the dialog that defines it: the paper size
        // goes back to its default before the restored value is checked.
        std::vector<std::string> formType, defaults;
        if (SUCCEEDED(data_->GetOptionAttribute("PaperSize", paperSize, "FormPaperType", &formType)) &&
            !formType.empty()) {
            const uint32_t type = StringToUInt(formType.front());
            if ((type == 1 || type == 2) &&
                SUCCEEDED(data_->GetFeatureAttribute("PaperSize", "DefaultOption", &defaults)) && !defaults.empty())
                data_->SetOption("PaperSize", defaults.front());
        }
        Recheck("PaperSize", paperSize);
    }
    Recheck("IsCustomDlgReadyToClose", "True");
    data_->SetOption("IsCustomDlgReadyToClose", std::string("False"));
    std::string outputSize;
    if (SUCCEEDED(data_->GetOption("OutputPaperSize", &outputSize))) Recheck("OutputPaperSize", outputSize);
}

CUICmd_OpenDlg_EmailJobConfirmation::CUICmd_OpenDlg_EmailJobConfirmation(IModalDialog* dialog, IDataMgr* data)
    : CUICmd_OpenDlg(dialog, data)
{
}

void CUICmd_OpenDlg_EmailJobConfirmation::OnCancelled()
{
    if (WideSetting(data_, "EMailAddress").empty()) ApplyFollowUps(data_, "MailNotify", "Off");
}

CUICmd_OpenPropSheet::CUICmd_OpenPropSheet(IModalPropSheet* sheet, IDataMgr* data, std::string actionFeature)
    : sheet_(sheet), backup_(data), data_(data), feature_(std::move(actionFeature))
{
}

INT64 CUICmd_OpenPropSheet::Execute()
{
    if (!sheet_) return 0;
    // "*Action:" of a button that opens a sheet: the action, the sheet and, when given, its first page.
    auto choosePage = [this] {
        std::vector<std::string> action;
        if (data_ && SUCCEEDED(data_->GetFeatureAttribute(feature_, "*Action:", &action)) && action.size() == 3)
            sheet_->SetStartPage(action[2]);
    };
    return RunWithBackup(sheet_, &backup_, choosePage, [] {});
}

INT64 OpenDialogByName(IDialogCreator* creator, IDataMgr* data, const std::string& name, HWND owner)
{
    std::unique_ptr<IModalDialog> dialog = creator ? creator->CreateDialog(name, owner) : nullptr;
    if (!dialog) return 0;
    for (const JobTypeInput& entry : kJobTypeInputs)
        if (name == entry.dialog) return CUICmd_OpenDlg_JobType(dialog.get(), data).Execute();
    for (const char* paperDialog : kPaperSizeDialogs)
        if (name == paperDialog) return CUICmd_OpenDlg_CustomPaperSize(dialog.get(), data, owner).Execute();
    return CUICmd_OpenDlg(dialog.get(), data).Execute();
}

}  // namespace Qvpf
