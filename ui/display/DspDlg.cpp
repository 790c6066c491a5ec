#include "ui/display/DspDlg.h"

#include <exception>
#include <list>

#include "framework/model/IDataMgr.h"
#include "framework/util/Log.h"
#include "ui/controls/ModuleContext.h"
#include "ui/display/DspCreator.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/prsht.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {

CDspDlg::CDspDlg(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission)
    : CDspBasic(uiInfo, dataMgr, name, permission)
{
}

HMODULE CDspDlg::FindTemplateModule()
{
    std::u16string dll;
    DWORD id = 0;
    try {
        if (GetDataMgr()->GetResource(GetName(), "Resource", &dll, &id))
            return GetDataMgr()->FindResourceModule(dll, id, RT_DIALOG);
    } catch (const std::exception& e) {
        Qvpf::CLog() << "display: \"" << GetName() << "\": " << e.what() << "\n";
    }
    return nullptr;
}

INT_PTR CDspDlg::Open()
{
    HMODULE module = FindTemplateModule();
    CModuleActCtxScope context;
    return DialogBoxParamW(module, MAKEINTRESOURCEW(GetResourceId()), GetParentWindow(), &ModalDialogProc,
                           reinterpret_cast<LPARAM>(static_cast<CDspBasic*>(this)));
}

LRESULT CDspDlg::HandleMessage(CMsgInfo& msg)
{
    if (msg.message == WM_INITDIALOG) return OnInitDialog(msg);
    return CDspBasic::HandleMessage(msg);
}

LRESULT CDspDlg::OnInitDialog(CMsgInfo& msg)
{
    GetDataMgr()->SetOption("CurrentDisplay", GetName());
    RestoreDefaultUnits();
    SetWindowTextW(GetWindow(), GetTitle().c_str());
    CreateControls();
    GetDataMgr()->RefreshFeatureStates();
    return InitControls(msg);
}

LRESULT CDspDlg::OnCommand(CMsgInfo& msg)
{
    switch (LOWORD(msg.wParam)) {
    case IDOK: OnOK(msg); return 0;
    case IDCANCEL: OnCancel(msg); return 0;
    default: return CDspBasic::OnCommand(msg);
    }
}

void CDspDlg::OnOK(CMsgInfo& msg)
{
    if (Validate(msg)) EndDialog(GetWindow(), IDOK);
}

void CDspDlg::OnCancel(CMsgInfo& msg)
{
    CancelControls(msg);
    EndDialog(GetWindow(), IDCANCEL);
}

CDspPropSheet::CDspPropSheet(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission)
    : CDspDlg(uiInfo, dataMgr, name, permission)
{
}

CDspPropSheet::~CDspPropSheet() = default;

bool CDspPropSheet::EnumChildren(std::list<std::string>* children)
{
    try {
        // A sheet's pages are pages of the layout: its hierarchy nests them under the sheet, where the sheet's own
        // block cannot list them. A layout without that hierarchy names them as the sheet's children.
        std::list<std::string> pages;
        if (GetDataMgr()->EnumLayoutHierarchy(GetName(), &pages, /*sort=*/false) && !pages.empty()) {
            children->splice(children->end(), pages);
            return true;
        }
        return GetDataMgr()->EnumLayout(GetName(), children, /*descriptionOrder=*/false);
    } catch (const std::exception& e) {
        Qvpf::CLog() << "display: \"" << GetName() << "\": " << e.what() << "\n";
        return false;
    }
}

void CDspPropSheet::CreatePages()
{
    startPage_ = 0;
    std::list<std::string> children;
    if (!EnumChildren(&children)) return;
    CDspCreator creator;
    const bool permission = GetUIInfo() && GetUIInfo()->HasPermission();
    for (const auto& child : children) {
        if (CDspPropPage* page = creator.CreateConfigPage(GetUIInfo(), GetDataMgr(), permission, child))
            pages_.emplace_back(page);
    }
}

// Positions count among all layout children, as the pages do when every child is a configuration page; a
// child that yields no page still takes its place, so a name past it points one page further than on screen,
// and PropertySheetW shows the first page for an index past the last.
void CDspPropSheet::SetStartPage(const std::string& pageName)
{
    std::list<std::string> children;
    EnumChildren(&children);
    UINT index = 0;
    for (const auto& child : children) {
        if (child == pageName) break;
        ++index;
    }
    startPage_ = index;
}

INT_PTR CDspPropSheet::Open()
{
    std::vector<PROPSHEETPAGEW> records(pages_.size());
    for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->FillPage(&records[i]);
    HMODULE module = FindTemplateModule();
    PROPSHEETHEADERW header{};
    header.dwSize = PROPSHEETHEADERW_V2_SIZE;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = GetParentWindow();
    header.hInstance = module;
    header.pszCaption = GetTitle().c_str();
    header.nPages = static_cast<UINT>(records.size());
    header.nStartPage = startPage_;
    header.ppsp = records.data();
    INT_PTR result = 0;
    {
        CModuleActCtxScope context;
        result = PropertySheetW(&header);
    }
    // A sheet that could not be shown (-1) changed nothing, as a cancelled one.
    return result > 0 ? IDOK : IDCANCEL;
}

}  // namespace Qvui
