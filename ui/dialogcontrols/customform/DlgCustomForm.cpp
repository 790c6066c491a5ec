#include "ui/dialogcontrols/customform/DlgCustomForm.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "framework/constraints/CstMessageCreator.h"
#include "framework/constraints/CstMessages.h"
#include "framework/constraints/Message.h"
#include "framework/features/Form.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "ui/controls/EditBox_Decimal.h"
#include "ui/dialogcontrols/customform/CustomFormControls.h"
#include "ui/sheet/SystemUIInfo.h"
#include "ui/tabs/CstPosterChecker.h"
#include "win/dialog.h"
#include "win/msgbox.h"

namespace Qvui {
namespace {

// The size of a new form where nothing gives one: 210 by 297 mm, in tenths.
constexpr int kNewFormWidth = 2100;
constexpr int kNewFormLength = 2970;

// The texts of the paper type codes, by code.
constexpr const char* kPaperTypes[] = {"None", "EndopeningEnvelope", "SideopeningEnvelope"};

void SetNarrow(Qvpf::IDataMgr* dataMgr, const char* feature, const char* value)
{
    dataMgr->SetOption(feature, std::string(value));
}

std::u16string StringSource(Qvpf::IDataMgr* dataMgr)
{
    std::u16string dlls;
    if (!dataMgr->GetDefaultResourceDll("String", &dlls)) dlls.clear();
    return dlls;
}

bool ReadNarrow(Qvpf::IDataMgr* dataMgr, const char* feature, std::string* value)
{
    if (SUCCEEDED(dataMgr->GetOption(feature, value))) return true;
    value->clear();
    return false;
}

// The creator of the messages of one change through the constraints, which remembers whether the change made
// any: a refusal that made none is explained by the dialog itself.
class CTellingCreator : public Qvpf::CCstMessageCreator {
public:
    using CCstMessageCreator::CCstMessageCreator;
    std::unique_ptr<Qvpf::CCstMessage> CreateByKey(const std::string& key) override
    {
        told_ = true;
        return CCstMessageCreator::CreateByKey(key);
    }
    std::unique_ptr<Qvpf::CCstMessage> CreateByAction(int kind, const std::string& key) override
    {
        told_ = true;
        return CCstMessageCreator::CreateByAction(kind, key);
    }
    bool Told() const { return told_; }

private:
    bool told_ = false;
};

// A change through the constraints, as the data manager makes it; a refusal the constraints did not explain
// gets the dialog's warning naming the setting.
bool ApplyOrWarn(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option, HWND owner)
{
    CTellingCreator creator(dataMgr, StringSource(dataMgr), owner);
    if (dataMgr->ApplyConstraintAction(feature, option, dataMgr->GetCstHandler(), &creator)) return true;
    if (!creator.Told()) {
        std::u16string name;
        if (!dataMgr->GetFeatureDisplayName(feature, &name)) name = Qvpf::Utf8ToWide(feature);
        ShowCustomFormWarning(dataMgr, owner, kSettingNotSetString, Qvpf::RemoveMnemonics(name));
    }
    return false;
}

// Thousandths of a millimetre as whole millimetres, or with the tenth when there is one.
std::u16string Millimetres(int32_t thousandths, const std::u16string& separator)
{
    return FormatDecimal(qvp::MicronsToTenths(thousandths), 10, 1, separator, /*omitZeroFraction=*/true);
}

}  // namespace

std::string PaperTypeText(DWORD code)
{
    return code < std::size(kPaperTypes) ? std::string(kPaperTypes[code]) : std::string();
}

DWORD PaperTypeCode(const std::string& text)
{
    for (DWORD code = 0; code < std::size(kPaperTypes); ++code)
        if (text == kPaperTypes[code]) return code;
    return 0;
}

std::u16string LoadCustomFormString(Qvpf::IDataMgr* dataMgr, DWORD id)
{
    std::u16string text;
    if (!dataMgr || !dataMgr->LoadResourceString(StringSource(dataMgr), id, &text)) text.clear();
    return text;
}

void ShowCustomFormWarning(Qvpf::IDataMgr* dataMgr, HWND owner, DWORD textId, const std::u16string& insert)
{
    if (!dataMgr) return;
    Qvpf::CMessage message(dataMgr, StringSource(dataMgr), owner, Qvpf::kStyleWarningOk);
    message.LoadCaption(kCustomFormCaptionString);
    message.AddTextById(textId, {insert});
    message.Show();
}

std::u16string FormSizeDescription(Qvpf::IDataMgr* dataMgr, const Qvpf::FormRecord& record)
{
    const size_t open = record.displayName.rfind(u'(');
    if (open != std::u16string::npos && !record.displayName.empty() && record.displayName.back() == u')')
        return record.displayName;
    std::u16string separator;
    if (!dataMgr || FAILED(dataMgr->GetOption("DecimalComma", &separator)) || separator.empty()) separator = u".";
    return record.formName + u" (" + Millimetres(record.width, separator) + u" x " +
           Millimetres(record.length, separator) + u" mm)";
}

void SetFieldsFromForm(Qvpf::IDataMgr* dataMgr, const Qvpf::FormRecord& record)
{
    const bool shared = record.storeType == Qvpf::FormStoreType_Common;
    dataMgr->SetOption("CustomFormName", record.formName);
    dataMgr->SetOption("CustomFormWidth", qvp::MicronsToTenths(record.width));
    dataMgr->SetOption("CustomFormLength", qvp::MicronsToTenths(record.length));
    SetNarrow(dataMgr, "ShareCustomForm", shared ? "On" : "Off");
    SetNarrow(dataMgr, "IsSelectCommonForm", shared ? "True" : "False");
    dataMgr->SetOption("CustomFormListView", record.internalName);
    dataMgr->SetOption("CustomFormSizeInfo", FormSizeDescription(dataMgr, record));
    SetNarrow(dataMgr, "SaveCustomForm", "Disable");
    SetNarrow(dataMgr, "AddCustomForm", "Off");
    dataMgr->SetOption("PaperType_CustomForm", PaperTypeText(record.paperType));
}

void ResetFieldsToDefaults(Qvpf::IDataMgr* dataMgr)
{
    dataMgr->SetOption("CustomFormName", LoadCustomFormString(dataMgr, kNewFormNameString));
    dataMgr->SetOption("CustomFormWidth", kNewFormWidth);
    dataMgr->SetOption("CustomFormLength", kNewFormLength);
    // The share default that the store limits may turn off comes with them; until then new forms are shared.
    SetNarrow(dataMgr, "ShareCustomForm", "On");
    SetNarrow(dataMgr, "CustomFormListView", "None");
    dataMgr->SetOption("CustomFormSizeInfo", std::u16string());
    SetNarrow(dataMgr, "SaveCustomForm", "Disable");
    SetNarrow(dataMgr, "PaperType_CustomForm", "None");
    SetNarrow(dataMgr, "IsSelectCommonForm", "False");
}

void InitNewFormFields(Qvpf::IDataMgr* dataMgr, Qvpf::CForm* forms, int sheetKind)
{
    dataMgr->SetOption("CustomFormName", LoadCustomFormString(dataMgr, kNewFormNameString));
    int width = kNewFormWidth, length = kNewFormLength;
    std::string paper;
    if (SUCCEEDED(dataMgr->GetOption("PaperSize", &paper)) && paper == "SpecifySize") {
        if (FAILED(dataMgr->GetOption("CustomPageWidth", &width))) width = kNewFormWidth;
        if (FAILED(dataMgr->GetOption("CustomPageLength", &length))) length = kNewFormLength;
    }
    dataMgr->SetOption("CustomFormWidth", width);
    dataMgr->SetOption("CustomFormLength", length);
    SetNarrow(dataMgr, "ShareCustomForm", "On");
    SetNarrow(dataMgr, "CustomFormListView", "None");
    dataMgr->SetOption("CustomFormSizeInfo", std::u16string());
    SetNarrow(dataMgr, "PaperType_CustomForm", "None");
    const bool documentSheet = sheetKind == kDocumentSheet;
    const bool room = forms && forms->CountCommonForms() < forms->GetMaxCommonForms(dataMgr);
    SetNarrow(dataMgr, "AddCustomForm", documentSheet && room ? "On" : "Off");
    if (documentSheet && forms && forms->GetDBAccessMode() == Qvpf::FormDBAccess_ReadOnly)
        SetNarrow(dataMgr, "ShareCustomForm", "Off");
}

bool EnsurePortraitSize(Qvpf::IDataMgr* dataMgr, HWND owner)
{
    int width = 0, length = 0;
    if (FAILED(dataMgr->GetOption("CustomFormWidth", &width)) ||
        FAILED(dataMgr->GetOption("CustomFormLength", &length))) {
        ShowCustomFormWarning(dataMgr, owner, kFieldsUnreadableString);
        return false;
    }
    if (width <= length) return true;
    Qvpf::CCstMessage_87(dataMgr, StringSource(dataMgr), owner).Show();
    dataMgr->SetOption("CustomFormWidth", length);
    dataMgr->SetOption("CustomFormLength", width);
    return false;
}

CDlgCustomForm::CDlgCustomForm(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                               bool permission, Qvpf::CForm* forms)
    : CDspDlg(uiInfo, dataMgr, name, permission), forms_(forms)
{
    SetCreateParam(forms_);
}

LRESULT CDlgCustomForm::OnInitDialog(CMsgInfo& msg)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    std::string paper;
    Qvpf::FormRecord record;
    if (SUCCEEDED(dataMgr->GetOption("PaperSize", &paper)) && forms_ && forms_->FindForm(paper, &record))
        SetFieldsFromForm(dataMgr, record);
    else InitNewFormFields(dataMgr, forms_, GetUIInfo() ? GetUIInfo()->GetSheetKind() : 0);
    return CDspDlg::OnInitDialog(msg);
}

void CDlgCustomForm::PutBackPaperSize(const std::string& remembered)
{
    GetDataMgr()->SetOption("PaperSize", remembered);
}

// Every path that keeps the dialog open has told the user why: a control's own message, a message of the
// constraints or of the form store, a question the user answered, or one of the dialog's warnings.
void CDlgCustomForm::OnOK(CMsgInfo& msg)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    HWND window = GetWindow();
    if (!Validate(msg)) return;
    // With "Save as a New Form" ticked, OK keeps the fields as that new form and chooses it: the save asks and
    // refuses as the save button does.
    std::string add;
    ReadNarrow(dataMgr, "AddCustomForm", &add);
    if (add == "On") {
        CButton_SaveCustomForm* save = nullptr;
        for (const auto& control : Controls())
            if ((save = dynamic_cast<CButton_SaveCustomForm*>(control.get()))) break;
        if (save && !save->SaveFields()) {
            msg.PostRefresh();
            return;
        }
    }
    // The message belongs to the dialog, which stays open: owned by the page beneath it, it would hand the
    // activation back to a window the dialog keeps disabled.
    if (!EnsurePortraitSize(dataMgr, window)) {
        msg.PostRefresh();
        return;
    }
    std::string selected;
    if (!ReadNarrow(dataMgr, "CustomFormListView", &selected)) {
        ShowCustomFormWarning(dataMgr, window, kFieldsUnreadableString);
        return;
    }

    std::string remembered;
    const bool paperRead = ReadNarrow(dataMgr, "PaperSize", &remembered);
    std::vector<std::string> defaults;
    if (paperRead && SUCCEEDED(dataMgr->GetFeatureAttribute("PaperSize", "DefaultOption", &defaults)) &&
        !defaults.empty())
        dataMgr->SetOption("PaperSize", defaults.front());

    const bool applied = selected == "None" ? ApplyTypedSize(remembered) : ApplyStoredForm(selected, remembered);
    if (!applied) {
        msg.PostRefresh();
        return;
    }

    std::string paper;
    if (ReadNarrow(dataMgr, "PaperSize", &paper)) {
        CCstPosterChecker checker(dataMgr, window);
        checker.Init("PaperSize", paper);
        checker.Check("PaperSize", paper);
    }
    EndDialog(window, IDOK);
}

bool CDlgCustomForm::ApplyTypedSize(const std::string& remembered)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    HWND window = GetWindow();
    if (Qvpf::CCstMessage_102(dataMgr, StringSource(dataMgr), window).ShowWithArgs(4085, 4086) != IDOK) {
        PutBackPaperSize(remembered);
        return false;
    }
    int width = 0, length = 0;
    if (FAILED(dataMgr->GetOption("CustomFormWidth", &width)) ||
        FAILED(dataMgr->GetOption("CustomFormLength", &length))) {
        ShowCustomFormWarning(dataMgr, window, kFieldsUnreadableString);
        PutBackPaperSize(remembered);
        return false;
    }
    // A refused size would print the job on the size the settings had before: the dialog stays open instead.
    if (!ApplyOrWarn(dataMgr, "CustomPageWidth", std::to_string(width), window) ||
        !ApplyOrWarn(dataMgr, "CustomPageLength", std::to_string(length), window) ||
        !ApplyOrWarn(dataMgr, "PaperSize", "SpecifySize", window)) {
        PutBackPaperSize(remembered);
        return false;
    }
    return true;
}

bool CDlgCustomForm::ApplyStoredForm(const std::string& selected, const std::string& remembered)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    HWND window = GetWindow();
    std::vector<std::string> options;
    if (FAILED(dataMgr->EnumOptions("PaperSize", &options, 28))) options.clear();
    // A form the paper size does not offer (custom forms hidden, or a size beyond the printer's) would leave
    // the paper at the default: the user is told, and the paper stays as it was.
    if (std::find(options.begin(), options.end(), selected) == options.end()) {
        Qvpf::FormRecord record;
        const bool found = forms_ && forms_->FindForm(selected, &record);
        ShowCustomFormWarning(dataMgr, window, kFormNotOfferedString,
                              found ? record.formName : Qvpf::Utf8ToWide(selected));
        PutBackPaperSize(remembered);
        return false;
    }
    if (!ApplyOrWarn(dataMgr, "PaperSize", selected, window)) {
        PutBackPaperSize(remembered);
        return false;
    }
    Qvpf::ICstHandler* handler = dataMgr->GetCstHandler();
    dataMgr->ApplyConstraintAction("IsCustomDlgReadyToClose", std::string("True"), handler, window);
    SetNarrow(dataMgr, "IsCustomDlgReadyToClose", "False");
    std::string output;
    if (ReadNarrow(dataMgr, "OutputPaperSize", &output))
        dataMgr->ApplyConstraintAction("OutputPaperSize", output, handler, window);
    return true;
}

CDspDlg* CreateCustomFormDialog(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission,
                                const std::string& name)
{
    Qvpf::CForm* forms = dataMgr ? Qvpf::CForm::GetInstance(dataMgr->GetDeviceModelMgr()) : nullptr;
    if (!forms) return nullptr;
    return new (std::nothrow) CDlgCustomForm(uiInfo, dataMgr, name, permission, forms);
}

}  // namespace Qvui
