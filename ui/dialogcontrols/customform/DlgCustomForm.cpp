#include "ui/dialogcontrols/customform/DlgCustomForm.h"

#include <new>
#include <vector>

#include "framework/constraints/CstMessages.h"
#include "framework/features/Form.h"
#include "framework/model/IDataMgr.h"
#include "qvplatform/PaperUnits.h"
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

void SetFieldsFromForm(Qvpf::IDataMgr* dataMgr, const Qvpf::FormRecord& record)
{
    const bool shared = record.storeType == Qvpf::FormStoreType_Common;
    dataMgr->SetOption("CustomFormName", record.formName);
    dataMgr->SetOption("CustomFormWidth", qvp::MicronsToTenths(record.width));
    dataMgr->SetOption("CustomFormLength", qvp::MicronsToTenths(record.length));
    SetNarrow(dataMgr, "ShareCustomForm", shared ? "On" : "Off");
    SetNarrow(dataMgr, "IsSelectCommonForm", shared ? "True" : "False");
    dataMgr->SetOption("CustomFormListView", record.internalName);
    dataMgr->SetOption("CustomFormSizeInfo", record.displayName);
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
        FAILED(dataMgr->GetOption("CustomFormLength", &length)))
        return false;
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

void CDlgCustomForm::OnOK(CMsgInfo& msg)
{
    Qvpf::IDataMgr* dataMgr = GetDataMgr();
    HWND window = GetWindow();
    if (!Validate(msg)) return;
    // The message belongs to the dialog, which stays open: owned by the page beneath it, it would hand the
    // activation back to a window the dialog keeps disabled.
    if (!EnsurePortraitSize(dataMgr, window)) {
        msg.PostRefresh();
        return;
    }
    std::string selected;
    if (FAILED(dataMgr->GetOption("CustomFormListView", &selected))) return;

    std::string remembered;
    const bool paperRead = SUCCEEDED(dataMgr->GetOption("PaperSize", &remembered));
    std::vector<std::string> defaults;
    if (paperRead && SUCCEEDED(dataMgr->GetFeatureAttribute("PaperSize", "DefaultOption", &defaults)) &&
        !defaults.empty())
        dataMgr->SetOption("PaperSize", defaults.front());

    Qvpf::ICstHandler* handler = dataMgr->GetCstHandler();
    if (selected == "None") {
        const int answer = Qvpf::CCstMessage_102(dataMgr, StringSource(dataMgr), window).ShowWithArgs(4085, 4086);
        if (answer != IDOK) {
            PutBackPaperSize(remembered);
            return;
        }
        int width = 0, length = 0;
        if (SUCCEEDED(dataMgr->GetOption("CustomFormWidth", &width)) &&
            SUCCEEDED(dataMgr->GetOption("CustomFormLength", &length))) {
            dataMgr->ApplyConstraintAction("CustomPageWidth", width, handler, window);
            dataMgr->ApplyConstraintAction("CustomPageLength", length, handler, window);
            if (!dataMgr->ApplyConstraintAction("PaperSize", std::string("SpecifySize"), handler, window)) {
                PutBackPaperSize(remembered);
                return;
            }
        }
    } else {
        std::vector<std::string> options;
        if (FAILED(dataMgr->EnumOptions("PaperSize", &options, 28))) options.clear();
        for (const std::string& option : options) {
            if (option != selected) continue;
            if (!dataMgr->ApplyConstraintAction("PaperSize", option, handler, window)) {
                PutBackPaperSize(remembered);
                return;
            }
        }
        dataMgr->ApplyConstraintAction("IsCustomDlgReadyToClose", std::string("True"), handler, window);
        SetNarrow(dataMgr, "IsCustomDlgReadyToClose", "False");
        std::string output;
        if (SUCCEEDED(dataMgr->GetOption("OutputPaperSize", &output)))
            dataMgr->ApplyConstraintAction("OutputPaperSize", output, handler, window);
    }

    std::string paper;
    if (SUCCEEDED(dataMgr->GetOption("PaperSize", &paper))) {
        CCstPosterChecker checker(dataMgr, 0);
        checker.Init("PaperSize", paper);
        checker.Check("PaperSize", paper);
    }
    EndDialog(window, IDOK);
}

CDspDlg* CreateCustomFormDialog(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission,
                                const std::string& name)
{
    Qvpf::CForm* forms = dataMgr ? Qvpf::CForm::GetInstance(dataMgr->GetDeviceModelMgr()) : nullptr;
    if (!forms) return nullptr;
    return new (std::nothrow) CDlgCustomForm(uiInfo, dataMgr, name, permission, forms);
}

}  // namespace Qvui
