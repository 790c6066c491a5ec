/*
 * Fills a list box with the visible options, keeps its selected row in step with the feature and
 * draws the rows when the window is owner-drawn. Row numbers leave out hidden options, so they are
 * converted to option indexes before a state or a name is read. A selection goes to the constraint
 * engine and then posts a refresh, and RefreshState sets the row from the feature's selected
 * option.
 */
#include "ui/controls/ListBox.h"

#include "framework/constraints/CstMessageCreator.h"
#include "framework/model/IDataMgr.h"
#include "ui/controls/DspInfo_Select.h"
#include "ui/controls/OwnerDrawRows.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/message.h"
#include "win/metrics.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {
namespace {

constexpr int kWarningIcon = 32515;
constexpr int kMarkedIcon = 28709;

}  // namespace

CListBox::CListBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 3)
{
}

// Both icons the list box loads are shared (LR_SHARED): destroying them would take them from every other user.
CListBox::~CListBox() = default;

void CListBox::InitControl(CMsgInfo& msg) { Refresh(msg); }

LRESULT CListBox::OnCommand(CMsgInfo& msg)
{
    if (msg.message != WM_COMMAND || HIWORD(msg.wParam) != LBN_SELCHANGE) return 0;
    return OnSelect(msg);
}

LRESULT CListBox::OnSelect(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    const auto row = static_cast<int>(SendMessageW(GetWindow(), LB_GETCURSEL, 0, 0));
    // No row selected names no option: nothing to store.
    if (!info || row < 0) return 1;
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    Qvpf::CCstMessageCreator creator(GetDataMgr(), strings, GetDlgWindow());
    info->SelectOptionChecked(&creator, static_cast<uint32_t>(row));
    // Posted whatever SelectOptionChecked decided, since its result is not looked at here.
    msg.PostRefresh();
    return 1;
}

void CListBox::RefreshWith(int flags, bool loaded)
{
    // A new binding gets its value first, so that the rows and the selection below are built from
    // it.
    if (flags & kRefreshRebound) RefreshValue(flags, loaded);
    CDspInfo* info = GetDspInfo();
    HWND window = GetWindow();
    if (info && window && (flags & (kRefreshRebound | kRefreshOptionsChanged))) {
        // Emptying the list also drops its selection. The flags cannot be 0 here, so RefreshState
        // below runs and selects a row again.
        FillOptionRows(this, LB_RESETCONTENT, LB_ADDSTRING);
        // Only a fixed owner-drawn list takes its row height from this class.
        if (GetWindowLongPtrW(window, GWL_STYLE) & LBS_OWNERDRAWFIXED) {
            HDC dc = GetDC(window);
            if (dc) {
                SetItemHeights(dc);
                ReleaseDC(window, dc);
            }
        }
    }
    if (flags != 0 || loaded) RefreshState();
}

void CListBox::RefreshState()
{
    // The number of visible options before the selected one is its row. With options 0 to 3,
    // option 1 hidden and option 3 selected, options 0 and 2 come before it, which gives row 2.
    if (CDspInfo* info = GetDspInfo(); info && GetWindow())
        SendMessageW(GetWindow(), LB_SETCURSEL, info->GetVisibleOptionCount(info->GetSelectedIndex()), 0);
    UpdateDisplayState();
}

void CListBox::SetItemHeights(HDC dc)
{
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The font height less 3, scaled from 96 dots per inch: a height of 16 gives 13 at 96, and one
    // of 20 gives 17 * 120 / 96 = 21 at 120.
    const int height = MulDiv(metrics.tmHeight - 3, GetDeviceCaps(dc, LOGPIXELSY), 96);
    SendMessageW(GetWindow(), LB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
    // In a list box of fixed row height, index 0 sets the height of all rows.
    SendMessageW(GetWindow(), LB_SETITEMHEIGHT, 0, height);
}

LRESULT CListBox::OnDrawItem(DRAWITEMSTRUCT* source)
{
    // A change of focus alone draws nothing.
    if (!source || !(source->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return 0;
    // An empty list box can ask for drawing with item id -1, which names no option.
    if (static_cast<int>(source->itemID) < 0 || !GetDspInfo()) return 0;
    // A dimmed option keeps the normal colours: only a disabled list box greys its rows.
    DRAWITEMSTRUCT item = *source;
    // The row is drawn from a copy, so changes to its rectangle or colours do not reach the
    // caller's structure.
    return DrawOptionRow(this, &item);
}

COLORREF CListBox::SetItemTextColor(DRAWITEMSTRUCT* item) { return SetRowTextColor(item); }

COLORREF CListBox::FillItemBackground(DRAWITEMSTRUCT* item) { return FillRowBackground(item); }

// The reverse of the count in RefreshState: with option 1 of four hidden, row 2 gives option 3.
// The caller must have checked that GetDspInfo is not null.
uint32_t CListBox::RowToOption(const DRAWITEMSTRUCT* item)
{
    return GetDspInfo()->VisibleToOptionIndex(static_cast<uint32_t>(item->itemID));
}

void CListBox::DrawItemImage(DRAWITEMSTRUCT* item)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    const int state = info->GetOptionState(RowToOption(item));
    const int width = GetSystemMetrics(SM_CXSMICON);
    const int height = GetSystemMetrics(SM_CYSMICON);
    HICON icon = nullptr;
    if (state == kOptionNotAllowed) {
        // Loaded when a row first needs it and then kept; a failed load leaves null and is tried
        // again with the next such row.
        if (!warningIcon_)
            warningIcon_ = static_cast<HICON>(
                LoadImageW(nullptr, MAKEINTRESOURCEW(kWarningIcon), IMAGE_ICON, width, height, LR_SHARED));
        icon = warningIcon_;
    } else if (state == kOptionMarked) {
        if (!markedIcon_) markedIcon_ = LoadLayoutIcon(GetDataMgr(), kMarkedIcon, width, height);
        icon = markedIcon_;
    }
    if (icon)
        DrawIconEx(item->hDC, item->rcItem.left + 1, item->rcItem.top, icon, width, height, 0, nullptr, DI_NORMAL);
}

void CListBox::DrawItemText(DRAWITEMSTRUCT* item)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    const std::u16string& text = info->GetOptionDisplayName(RowToOption(item));
    SetBkMode(item->hDC, TRANSPARENT);
    RECT rect = item->rcItem;
    // Measured from the window's edge and reserved even for rows without a picture, so that all
    // texts line up: 17 with small icons 16 wide.
    rect.left = GetSystemMetrics(SM_CXSMICON) + 1;
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE | DT_VCENTER);
}

}  // namespace Qvui
