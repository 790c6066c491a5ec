/*
 * Keeps the item records of one menu entry and the command ids they use. Derived classes call
 * AddItem while building, InsertItems later copies the records into a system menu, and
 * OnMenuCommand tells whether a chosen id falls into the entry's range. The records only point to
 * their texts, so whoever adds an item must keep its text alive and in place until the insertion.
 */
#include "ui/controls/MenuEntry.h"

#include "win/fonts.h"
#include "win/gdi.h"
#include "win/metrics.h"

namespace Qvui {

CMenuEntry::CMenuEntry(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                       uint32_t firstCommandId)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 0), firstId_(firstCommandId), nextId_(firstCommandId)
{
    Init(nullptr);
    GetRefreshFlags();
    if (GetDspInfo()) GetDspInfo()->LoadValue();
}

CMenuEntry::~CMenuEntry() = default;

bool CMenuEntry::Refresh(CMsgInfo& /*msg*/) { return false; }

void CMenuEntry::Setup() {}

uint32_t CMenuEntry::GetNextCommandId() { return nextId_; }

void CMenuEntry::InsertItems(HMENU menu)
{
    // The item count as position appends each item after what other entries inserted.
    for (const auto& item : items_)
        InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, item.get());
}

// The end is exclusive: with first id 5 and two items, 5 and 6 match and 7 belongs to the next
// entry. An entry without items matches nothing.
bool CMenuEntry::OnMenuCommand(uint32_t id) { return id >= firstId_ && id < nextId_; }

bool CMenuEntry::AddItem(UINT mask, UINT type, UINT state, LPWSTR text)
{
    // Id 0xFFFF can still be given out; the counter then stands at 0x10000 and further items are
    // refused.
    if (nextId_ > kLastCommandId) return false;
    auto item = std::make_unique<MENUITEMINFOW>();
    item->cbSize = sizeof(MENUITEMINFOW);
    item->fMask = mask;
    item->fType = type;
    item->fState = state;
    item->wID = nextId_++;
    item->dwTypeData = text;
    items_.push_back(std::move(item));
    return true;
}

UINT CMenuEntry::StateToMenuState(int state)
{
    if (state == kStateChecked) return MFS_CHECKED;
    if (state == kStateDimmed) return MFS_DISABLED | MFS_GRAYED;
    return 0;
}

bool CMenuEntry::FitItemText(HWND /*anchor*/, int width)
{
    if (items_.empty()) return false;
    MENUITEMINFOW& first = *items_.front();
    const std::u16string text = first.dwTypeData ? std::u16string(first.dwTypeData) : std::u16string();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    // Measuring needs the font that menus are drawn with, or the number of spaces would be wrong.
    HFONT font = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)
                     ? CreateFontIndirectW(&metrics.lfMenuFont)
                     : nullptr;
    HDC dc = GetDC(GetDlgWindow());
    if (!dc) {
        if (font) DeleteObject(font);
        return true;
    }
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    RECT space{0, 0, 0, 0};
    DrawTextW(dc, u" ", 1, &space, DT_SINGLELINE | DT_CALCRECT);
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_SINGLELINE | DT_CALCRECT);
    // The font must be out of the context before it is deleted.
    if (previous) SelectObject(dc, previous);
    ReleaseDC(GetDlgWindow(), dc);
    if (font) DeleteObject(font);
    // With width 200 and check marks 15 wide, room is 125; a text of 60 and spaces of 4 then get
    // 65 / 4 = 16 spaces.
    const int room = width - 5 * GetSystemMetrics(SM_CXMENUCHECK);
    const int textWidth = measured.right - measured.left;
    const int spaceWidth = space.right - space.left;
    if (room >= textWidth && spaceWidth > 0) {
        itemText_ = text + std::u16string(static_cast<size_t>((room - textWidth) / spaceWidth), u' ');
        first.dwTypeData = itemText_.data();
    }
    return true;
}

}  // namespace Qvui
