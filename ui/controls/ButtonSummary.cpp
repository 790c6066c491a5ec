/*
 * Loads the button's picture once, at initialisation, before the ordinary refresh, and anchors the
 * menu to another control of the dialog. OpenMenu asks the data manager for the summary's control
 * id and looks for that control in the dialog; whenever this yields no window, the button's own
 * window remains the anchor.
 */
#include "ui/controls/ButtonSummary.h"

#include <exception>
#include <memory>

#include "framework/model/IDataMgr.h"
#include "ui/controls/Menu.h"
#include "ui/controls/MenuSeparator.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "win/controls.h"
#include "win/resource.h"

namespace Qvui {
namespace {

constexpr DWORD kSummaryIcon = 3045;

}  // namespace

CButtonSummary::CButtonSummary(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                               std::string ownerName, std::string summaryName)
    : CButton(uiInfo, dataMgr, dialog, name, std::move(ownerName)), summaryName_(std::move(summaryName))
{
}

void CButtonSummary::InitControl(CMsgInfo& msg)
{
    std::u16string dlls;
    if (!GetDataMgr()->GetDefaultResourceDll("Layout", &dlls)) dlls.clear();
    if (HMODULE module = GetDataMgr()->FindResourceModule(dlls, kSummaryIcon, RT_GROUP_ICON)) {
        // LR_SHARED leaves the icon with the system, so nothing here destroys it. Zero sizes
        // without LR_DEFAULTSIZE keep the resource's own size.
        HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(kSummaryIcon), IMAGE_ICON, 0, 0, LR_SHARED);
        if (icon && GetWindow()) SendMessageW(GetWindow(), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    }
    Refresh(msg);
}

void CButtonSummary::OpenMenu(const std::string& menuName)
{
    HWND anchor = GetWindow();
    std::u16string dlls;
    DWORD id = 0;
    try {
        if (GetDataMgr()->GetResource(summaryName_, "Resource", &dlls, &id))
            if (HWND summary = GetDlgItem(GetDlgWindow(), static_cast<int>(id))) anchor = summary;
    } catch (const std::exception&) {
        anchor = GetWindow();
    }
    CCtrCreator creator(GetUIInfo(), GetDataMgr());
    // The entry lives until this method returns. A null result, or an entry that is no CMenu,
    // fails the cast and opens nothing.
    std::unique_ptr<CMenuEntry> entry(creator.CreateControl(GetDlgWindow(), kLayoutMenu, menuName, 1));
    if (auto* menu = dynamic_cast<CMenu*>(entry.get())) menu->TrackUnder(anchor);
}

}  // namespace Qvui
