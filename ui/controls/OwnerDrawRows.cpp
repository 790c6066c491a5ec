/*
 * Fills list and combo boxes with option texts and supplies the colour and icon steps of drawing a
 * row. The two colour functions return the value they found, which DrawOptionRow puts back once
 * the row is drawn.
 */
#include "ui/controls/OwnerDrawRows.h"

#include <string>

#include "framework/model/IDataMgr.h"
#include "ui/controls/CtrlBase.h"
#include "ui/controls/DspInfo_Select.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/message.h"
#include "win/metrics.h"
#include "win/resource.h"

namespace Qvui {

void FillOptionRows(CCtrlBase* control, UINT resetMessage, UINT addMessage,
                    const std::function<void(const std::u16string&)>& added)
{
    CDspInfo* info = control->GetDspInfo();
    HWND window = control->GetWindow();
    if (!info || !window) return;
    SendMessageW(window, resetMessage, 0, 0);
    for (uint32_t i = 0; i < info->GetOptionCount(); ++i) {
        // Hidden options get no row, so row and option numbers can differ: with option 1 of 0 to 2
        // hidden, row 1 of an unsorted box shows option 2.
        if (info->GetOptionState(i) == kOptionHidden) continue;
        const std::u16string text = control->FormatText(info->GetOptionDisplayName(i));
        SendMessageW(window, addMessage, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (added) added(text);
    }
}

COLORREF SetRowTextColor(DRAWITEMSTRUCT* item)
{
    const COLORREF previous = GetTextColor(item->hDC);
    // Disabled is tested first: a row both disabled and selected gets grey text, which matches the
    // button face that FillRowBackground gives it.
    if (item->itemState & ODS_DISABLED) SetTextColor(item->hDC, GetSysColor(COLOR_GRAYTEXT));
    else if (item->itemState & ODS_SELECTED) SetTextColor(item->hDC, GetSysColor(COLOR_HIGHLIGHTTEXT));
    return previous;
}

COLORREF FillRowBackground(DRAWITEMSTRUCT* item)
{
    const COLORREF previous = GetBkColor(item->hDC);
    COLORREF fill = previous;
    if (item->itemState & ODS_SELECTED)
        fill = GetSysColor((item->itemState & ODS_DISABLED) ? COLOR_BTNFACE : COLOR_HIGHLIGHT);
    // The brush belongs to this call and is deleted after the fill; if it cannot be made, the row
    // is left unfilled.
    if (HBRUSH brush = CreateSolidBrush(fill)) {
        FillRect(item->hDC, &item->rcItem, brush);
        DeleteObject(brush);
    }
    return previous;
}

HICON LoadLayoutIcon(Qvpf::IDataMgr* dataMgr, int id, int width, int height)
{
    if (!dataMgr || id <= 0) return nullptr;
    std::u16string dlls;
    if (!dataMgr->GetDefaultResourceDll("Layout", &dlls)) dlls.clear();
    HMODULE module = dataMgr->FindResourceModule(dlls, static_cast<DWORD>(id), RT_GROUP_ICON);
    if (!module) return nullptr;
    // The default size applies when both measures are 0; a single 0 leaves that measure to the
    // icon resource.
    const UINT flags = LR_SHARED | ((width == 0 && height == 0) ? LR_DEFAULTSIZE : 0);
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, flags));
}

}  // namespace Qvui
