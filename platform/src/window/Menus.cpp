// Menus: items kept per menu handle (objects of the handle table), and TrackPopupMenuEx's modal loop over real
// "#32768" windows, one per open level, as Windows' menus behave. Nothing is drawn; owner-drawn items are
// measured before they are first shown and asked to draw when their window paints.
// Without a window driver on the thread no user can choose: a menu whose queue runs empty is dismissed (0).
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commctl/CommonControls.h"
#include "core/Handles.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/sync.h"
#include "window/Controls.h"
#include "window/Menus.h"
#include "window/WindowSystem.h"

// Turns menu handles into shared Menu objects, edits their items and runs popup menus on the
// calling thread. Functions that name one item by id or position reach it through Locate, which
// also reports the menu holding it. TrackPopupMenuEx publishes a Tracking record from its stack in
// t_tracking, opens the first Level and pulls messages; MenuTakes passes them to Take, which
// highlights, opens, closes or chooses. The window procedure reads the same record to paint and to
// answer queries. Messages sent to the owner can run code that changes a menu or ends the loop, so
// state is checked again afterwards.
#define ERROR_POPUP_ALREADY_ACTIVE 1446L

namespace qvp::window {

namespace {

constexpr std::size_t kMaxItems = 65535;
// Also what ends the descent into a menu that contains itself: Open refuses a further level once
// 64 are showing.
constexpr int kMaxNesting = 64;        // levels open at once
// Callers may pass this shorter structure, so hbmpItem is read or written only when cbSize covers
// the full one.
constexpr UINT kOldItemInfoSize = 72;  // MENUITEMINFOW without hbmpItem

struct MenuItem {
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    // A handle, not ownership: RemoveMenu leaves the submenu alive, while DeleteMenu and
    // DestroyMenu destroy it too.
    HMENU sub = nullptr;
    ULONG_PTR data = 0;
    std::u16string text;
    HBITMAP bitmap = nullptr;
    // Set once the owner has answered WM_MEASUREITEM and cleared when FromFlags or ApplyInfo
    // rewrites the item, so a changed item is measured again the next time its menu opens.
    bool measured = false;
    UINT width = 0, height = 0;  // from WM_MEASUREITEM
};

class Menu final : public KernelObject {
public:
    HandleKind Kind() const override { return HandleKind::Menu; }
    bool popup = true;
    std::vector<MenuItem> items;
};

// The shared pointer keeps the menu alive for the caller even if its handle is destroyed
// meanwhile. Lookups made while tracking or walking submenus pass setError as false, so a stale
// handle there leaves the thread's last error alone.
std::shared_ptr<Menu> MenuOf(HMENU h, bool setError = true)
{
    auto m = h ? handles::GetAs<Menu>(reinterpret_cast<HANDLE>(h)) : nullptr;
    if (!m && setError) SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

// The item an id (searched in submenus too, each menu once however often it is attached, so a menu that holds
// itself is no endless search) or a position names, with the menu that holds it.
MenuItem* Locate(HMENU h, UINT item, bool byPosition, std::shared_ptr<Menu>* holder)
{
    auto m = MenuOf(h);
    if (!m) return nullptr;
    if (byPosition) {
        if (item >= m->items.size()) return nullptr;
        *holder = m;
        // The pointer leads into the holder's vector: it stays good while the caller keeps holder
        // and until an item is inserted into or erased from that menu.
        return &m->items[item];
    }
    std::set<HMENU> seen{h};
    // The list grows while it is walked, which makes the search breadth-first: an id in the menu
    // itself wins over the same id in a submenu, and a nearer submenu over a deeper one.
    std::vector<std::shared_ptr<Menu>> pending{m};
    for (std::size_t next = 0; next < pending.size(); ++next) {
        // This reference points into pending, and the push_back below may move that storage. The
        // second loop has bound its range to the menu's own items by then, so menu must not be
        // used after a push.
        auto& menu = pending[next];
        for (auto& it : menu->items)
            if (!it.sub && it.id == item) {
                *holder = menu;
                return &it;
            }
        for (auto& it : menu->items)
            if (it.sub && seen.insert(it.sub).second)
                if (auto sub = MenuOf(it.sub, false)) pending.push_back(sub);
    }
    // A popup item may be named by its submenu's handle, as Windows allows.
    for (auto& it : m->items)
        if (it.sub && reinterpret_cast<UINT_PTR>(it.sub) == item) {
            *holder = m;
            return &it;
        }
    return nullptr;
}

// The flag word of the older functions mixes state, type and addressing bits. StateFlags and
// TypeFlags split it, and MF_BYPOSITION and MF_POPUP are kept by neither: the first only says how
// to find the item, the second shows as a non-null sub.
UINT StateFlags(UINT flags) { return flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT); }
UINT TypeFlags(UINT flags)
{
    return flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBREAK | MF_MENUBARBREAK | MF_RIGHTJUSTIFY |
                    MFT_RADIOCHECK | MFT_RIGHTORDER);
}

// An item from the flags of AppendMenuW, InsertMenuW and ModifyMenuW.
bool FromFlags(UINT flags, UINT_PTR id, LPCWSTR content, MenuItem* out)
{
    out->type = TypeFlags(flags);
    out->state = StateFlags(flags);
    out->sub = nullptr;
    out->text.clear();
    out->data = 0;
    out->bitmap = nullptr;
    out->measured = false;
    if (flags & MF_POPUP) {
        out->sub = reinterpret_cast<HMENU>(id);
        // A popup item needs a live submenu handle; failing here, before the callers touch the
        // menu, leaves the menu as it was.
        if (!MenuOf(out->sub)) return false;
        out->id = static_cast<UINT>(id);
    } else {
        out->id = static_cast<UINT>(id);
    }
    // The content pointer has three meanings. For an owner-drawn item it is the owner's own value
    // and is never read as text, for a bitmap item it is the bitmap's handle, and otherwise it is
    // a string that is copied.
    if (flags & MF_OWNERDRAW) out->data = reinterpret_cast<ULONG_PTR>(content);
    else if (flags & MF_BITMAP) out->bitmap = reinterpret_cast<HBITMAP>(const_cast<LPWSTR>(content));
    else if (!(flags & MF_SEPARATOR) && content) out->text = content;
    // An item with neither text, bitmap nor owner drawing becomes a separator, so AppendMenuW with
    // flags 0 and a null string adds a line.
    if (!(flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP)) && !content) out->type |= MFT_SEPARATOR;
    return true;
}

bool InsertAt(HMENU h, UINT position, bool byPosition, MenuItem item)
{
    auto m = MenuOf(h);
    if (!m) return false;
    if (m->items.size() >= kMaxItems) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // Appending is the default. A position of -1, one past the end or an id that is not found
    // leaves it so: in a menu of 3 items, position 1 inserts before the second item and position 7
    // adds a fourth.
    std::size_t at = m->items.size();
    if (byPosition) {
        if (position != static_cast<UINT>(-1) && position < m->items.size()) at = position;
    } else if (position != static_cast<UINT>(-1)) {
        for (std::size_t i = 0; i < m->items.size(); ++i)
            if (!m->items[i].sub && m->items[i].id == position) at = i;
    }
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return true;
}

bool InfoSizeOk(const MENUITEMINFOW* info)
{
    if (info && (info->cbSize == sizeof(MENUITEMINFOW) || info->cbSize == kOldItemInfoSize)) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Changes just the fields the mask names, so a new item keeps MenuItem's defaults for the rest and
// an existing one its old values. Callers check the structure size and a non-null submenu handle
// first; a null submenu handle under MIIM_SUBMENU detaches the submenu.
void ApplyInfo(MenuItem* item, const MENUITEMINFOW& info)
{
    if (info.fMask & MIIM_TYPE) {
        item->type = info.fType;
        if (!(info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) && info.dwTypeData)
            item->text = info.dwTypeData;
        if (info.fType & MFT_BITMAP) item->bitmap = reinterpret_cast<HBITMAP>(info.dwTypeData);
    }
    // MIIM_FTYPE cannot turn an item into a bitmap item or back: the bitmap bit is carried over
    // from the item and masked out of the caller's type.
    if (info.fMask & MIIM_FTYPE)
        item->type = (item->type & MFT_BITMAP) | (info.fType & ~static_cast<UINT>(MFT_BITMAP));
    if (info.fMask & MIIM_STRING) item->text = info.dwTypeData ? info.dwTypeData : u"";
    if (info.fMask & MIIM_STATE) item->state = info.fState;
    if (info.fMask & MIIM_ID) item->id = info.wID;
    if (info.fMask & MIIM_SUBMENU) item->sub = info.hSubMenu;
    if (info.fMask & MIIM_DATA) item->data = info.dwItemData;
    // A caller with the 72-byte structure has no hbmpItem, and reading it would go past the end of
    // its memory.
    if ((info.fMask & MIIM_BITMAP) && info.cbSize >= sizeof(MENUITEMINFOW)) item->bitmap = info.hbmpItem;
    item->measured = false;
}

// Selectable decides where the arrow keys stop, Choosable what can end the menu with a command. A
// grayed item is selectable but not choosable, so the keys can rest on it and Enter does nothing
// there.
bool Selectable(const MenuItem& item) { return !(item.type & MFT_SEPARATOR); }
bool Choosable(const MenuItem& item)
{
    return Selectable(item) && !(item.state & (MFS_GRAYED | MF_DISABLED)) && !item.sub;
}

// A popup level being shown: its menu, its window and the highlighted item.
struct Level {
    // Kept as a handle and looked up on use, because the owner may destroy the menu while its
    // window still shows.
    HMENU menu = nullptr;
    HWND window = nullptr;
    int highlighted = -1;
    // Filled by Layout when the level opens, one for each item the menu had then. Items added or
    // removed later do not update it, which is why DrawItems bounds its index by both lists.
    std::vector<RECT> rects;  // item rectangles in the window's client coordinates
};

struct Tracking {
    HWND owner = nullptr;
    UINT flags = 0;
    // The root menu is first and the deepest open submenu last; keys go to the last one, the mouse
    // to the level whose window got the message.
    std::vector<Level> levels;
    bool done = false;
    // Counts only together with done; 0 means the menu was dismissed without a command.
    UINT chosen = 0;
};
// Points at the innermost TrackPopupMenuEx call's record on this thread, and is null when no menu
// is tracked. The record lives on that call's stack, so the pointer is put back before the call
// returns.
thread_local Tracking* t_tracking = nullptr;

bool Notifies(const Tracking& t) { return !(t.flags & TPM_NONOTIFY); }

void Measure(Tracking& t, HMENU h)
{
    auto m = MenuOf(h);
    if (!m) return;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& item = m->items[i];
        if (!(item.type & MFT_OWNERDRAW) || item.measured) continue;
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_MENU;
        mis.itemID = item.id;
        mis.itemData = item.data;
        // Preset to the standard menu height, so an owner that fills in only the width still gets
        // a usable row.
        mis.itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENU));
        SendMessageW(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        // The menu may have changed meanwhile: look the item up again.
        m = MenuOf(h, false);
        if (!m || i >= m->items.size()) return;
        m->items[i].measured = true;
        // The cap keeps the owner's number positive when Layout casts it to int; 0xFFFFFFFF would
        // otherwise become -1.
        m->items[i].width = std::min<UINT>(mis.itemWidth, 32767);
        m->items[i].height = std::min<UINT>(mis.itemHeight, 32767);
    }
}

// Stacks the items from y = 2 and gives them the width of the widest one. With heights 20, 9 (a
// separator) and 20, the rows start at 2, 22 and 31 and the last ends at 51. Measure must have run
// first, as owner-drawn rows use the sizes it stored.
void Layout(Level* level, HWND window)
{
    auto m = MenuOf(level->menu, false);
    level->rects.clear();
    if (!m) return;
    const int lineHeight = LineHeight(window);
    const int check = GetSystemMetrics(SM_CXMENUCHECK);
    int width = 0, y = 2;
    for (const MenuItem& item : m->items) {
        int w = 0, hgt = 0;
        if (item.type & MFT_SEPARATOR) {
            hgt = 9;
        } else if (item.type & MFT_OWNERDRAW) {
            w = static_cast<int>(item.width) + check;
            hgt = static_cast<int>(item.height);
        } else {
            // Room for a check mark on the left and an arrow on the right, plus padding: a text 60
            // wide with a check width of 15 needs 60 + 30 + 16 = 106.
            w = TextWidth(window, commctl::WithoutMnemonic(item.text)) + 2 * check + 16;
            hgt = std::max(lineHeight + 6, GetSystemMetrics(SM_CYMENU));
        }
        width = std::max(width, w);
        level->rects.push_back(RECT{2, y, 0, y + hgt});
        y += hgt;
    }
    // The right edges wait for this second pass because the widest item is known only after the
    // first.
    for (RECT& r : level->rects) r.right = 2 + width;
}

SIZE LevelSize(const Level& level)
{
    // An empty menu, or one whose handle is gone, still gets a small window instead of one without
    // size.
    if (level.rects.empty()) return SIZE{40, 8};
    // Adds the same 2-pixel margin on the right and below that Layout left at the left and top;
    // rows ending at 51 give a height of 53.
    return SIZE{level.rects.back().right + 2, level.rects.back().bottom + 2};
}

void Select(Tracking& t, std::size_t depth, int index);

// Closes levels from the deepest up until only depth of them remain; 0 closes the whole menu.
void CloseFrom(Tracking& t, std::size_t depth)
{
    while (t.levels.size() > depth) {
        HWND w = t.levels.back().window;
        // The level goes before its window is destroyed, so messages sent during the destruction
        // find no level in MenuWindowProc and get default handling.
        t.levels.pop_back();
        if (IsWindow(w)) DestroyWindow(w);
    }
}

// Opens a level: the owner is told (WM_INITMENUPOPUP) and asked to measure, then the window shows.
bool Open(Tracking& t, HMENU menu, POINT at, UINT align, int indexInParent)
{
    if (t.levels.size() >= static_cast<std::size_t>(kMaxNesting) || !MenuOf(menu, false)) return false;
    // Sent before measuring and layout, so that items the owner adds or changes in response are
    // the ones shown.
    if (Notifies(t))
        SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(indexInParent < 0 ? 0 : indexInParent, FALSE));
    Measure(t, menu);
    // Either message above may have led the owner to call EndMenu or to destroy its window, and
    // then nothing may be shown.
    if (t.done || !IsWindow(t.owner)) return false;
    // The level is pushed without a window first. Until CreateWindowExW returns and the handle is
    // stored, LevelOf does not match the new window, so its creation messages go to
    // DefWindowProcW.
    t.levels.push_back(Level{menu, nullptr, -1, {}});
    const std::size_t depth = t.levels.size() - 1;
    HWND w = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"#32768", nullptr, WS_POPUP | WS_BORDER, 0, 0, 0, 0,
                             t.owner, nullptr, nullptr, reinterpret_cast<LPVOID>(depth));
    if (!w) {
        t.levels.pop_back();
        return false;
    }
    t.levels[depth].window = w;
    Layout(&t.levels[depth], w);
    const SIZE size = LevelSize(t.levels[depth]);
    // The point is the corner, edge middle or centre the flags name: with x = 500 and a width of
    // 120, right alignment starts the window at 380 and centring at 440. Left and top alignment
    // are 0 and so need no branch.
    if (align & TPM_RIGHTALIGN) at.x -= size.cx;
    else if (align & TPM_CENTERALIGN) at.x -= size.cx / 2;
    if (align & TPM_BOTTOMALIGN) at.y -= size.cy;
    else if (align & TPM_VCENTERALIGN) at.y -= size.cy / 2;
    // Kept on the screen, as Windows moves a menu that would leave it.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The lower bound is applied last, so a menu larger than the screen starts at 0 and keeps its
    // first items in view. On a 1920-wide screen a 120-wide menu starts at 1800 at most.
    at.x = std::max(0, std::min(at.x, static_cast<LONG>(sw - size.cx)));
    at.y = std::max(0, std::min(at.y, static_cast<LONG>(sh - size.cy)));
    SetWindowPos(w, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return true;
}

void OpenSub(Tracking& t, std::size_t depth, int index)
{
    // Deeper levels close first even if this item has no submenu, so one branch at most is open
    // below a level.
    CloseFrom(t, depth + 1);
    auto m = MenuOf(t.levels[depth].menu, false);
    if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
    const MenuItem& item = m->items[static_cast<std::size_t>(index)];
    if (!item.sub || (item.state & (MFS_GRAYED | MF_DISABLED))) return;
    RECT r = t.levels[depth].rects[static_cast<std::size_t>(index)];
    // The submenu's top left corner meets the item's top right one; Open may still push it back
    // onto the screen.
    POINT at{r.right, r.top};
    ClientToScreen(t.levels[depth].window, &at);
    if (Open(t, item.sub, at, TPM_LEFTALIGN | TPM_TOPALIGN, index)) Select(t, depth + 1, -1);
}

void Select(Tracking& t, std::size_t depth, int index)
{
    if (depth >= t.levels.size()) return;
    Level& level = t.levels[depth];
    // Repeated mouse moves over one item end here, so the owner gets WM_MENUSELECT only when the
    // highlight changes.
    if (level.highlighted == index) return;
    level.highlighted = index;
    InvalidateRect(level.window, nullptr, FALSE);
    auto m = MenuOf(level.menu, false);
    // Index -1 clears the highlight without a message to the owner.
    if (!m || index < 0 || index >= static_cast<int>(m->items.size()) || !Notifies(t)) return;
    const MenuItem& item = m->items[static_cast<std::size_t>(index)];
    const UINT flags = item.type | item.state | MF_HILITE | (item.sub ? MF_POPUP : 0);
    // WM_MENUSELECT names a submenu item by its position, since such an item has no command id,
    // and a plain item by its id.
    const UINT id = item.sub ? static_cast<UINT>(index) : item.id;
    SendMessageW(t.owner, WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(level.menu));
}

// Chooses the item: a command ends the menu, a submenu opens; a grayed item or a separator does nothing.
void Choose(Tracking& t, std::size_t depth, int index)
{
    auto m = MenuOf(t.levels[depth].menu, false);
    if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
    const MenuItem& item = m->items[static_cast<std::size_t>(index)];
    if (item.sub) {
        OpenSub(t, depth, index);
        return;
    }
    if (!Choosable(item)) return;
    t.chosen = item.id;
    t.done = true;
}

// The depth of the level that owns the window, or -1 for a window that is not part of this menu,
// which Take treats as a point outside.
int LevelOf(const Tracking& t, HWND w)
{
    for (std::size_t i = 0; i < t.levels.size(); ++i)
        if (t.levels[i].window == w) return static_cast<int>(i);
    return -1;
}

int ItemAt(const Level& level, POINT pt)
{
    for (std::size_t i = 0; i < level.rects.size(); ++i)
        if (PtInRect(&level.rects[i], pt)) return static_cast<int>(i);
    return -1;
}

// Moves the highlight in the deepest level, wrapping round and passing over separators. From item
// 0 of 4, up gives (0 - 1 + 4) % 4 = 3. Without a highlight, down starts at the first item and up
// at the last; n tries cover the whole menu, so one made only of separators ends the loop
// unchanged.
void Step(Tracking& t, int direction)
{
    Level& level = t.levels.back();
    auto m = MenuOf(level.menu, false);
    if (!m || m->items.empty()) return;
    const int n = static_cast<int>(m->items.size());
    int i = level.highlighted;
    for (int k = 0; k < n; ++k) {
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (Selectable(m->items[static_cast<std::size_t>(i)])) {
            Select(t, t.levels.size() - 1, i);
            return;
        }
    }
}

// Needs at least one open level, which MenuTakes checks before a message gets this far.
void Key(Tracking& t, WPARAM vk)
{
    const std::size_t depth = t.levels.size() - 1;
    const int highlighted = t.levels.back().highlighted;
    switch (vk) {
    case VK_ESCAPE:
        // Escape takes back one level at a time and dismisses the menu only from the root; Left
        // does the same but never closes the root.
        if (depth == 0) t.done = true;
        else CloseFrom(t, depth);
        break;
    case VK_UP: Step(t, -1); break;
    case VK_DOWN: Step(t, 1); break;
    case VK_RETURN:
        if (highlighted >= 0) Choose(t, depth, highlighted);
        break;
    case VK_RIGHT:
        if (highlighted >= 0) OpenSub(t, depth, highlighted);
        break;
    case VK_LEFT:
        if (depth > 0) CloseFrom(t, depth);
        break;
    default: break;
    }
}

void Mnemonic(Tracking& t, char16_t c)
{
    const std::size_t depth = t.levels.size() - 1;
    auto m = MenuOf(t.levels.back().menu, false);
    if (!m) return;
    // Only A to Z are folded, on both sides of the comparison; other letters must match exactly.
    const char16_t lower = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const std::u16string& text = m->items[i].text;
        for (std::size_t k = 0; k + 1 < text.size(); ++k) {
            if (text[k] != u'&') continue;
            char16_t key = text[k + 1];
            if (key >= u'A' && key <= u'Z') key = static_cast<char16_t>(key - u'A' + u'a');
            // A doubled ampersand is a literal one, and skipping its second half lets the search
            // go on. In "Cut && &Paste" the key is therefore p.
            if (key == u'&') {
                ++k;
                continue;
            }
            if (key == lower) {
                Select(t, depth, static_cast<int>(i));
                // A grayed item with this key is highlighted by the call above, but Choose leaves
                // the menu open.
                Choose(t, depth, static_cast<int>(i));
                return;
            }
            // The first single ampersand decides the item's key; later ones in the same text are
            // not looked at.
            break;
        }
    }
    if (Notifies(t))
        SendMessageW(t.owner, WM_MENUCHAR, MAKEWPARAM(c, MF_POPUP), reinterpret_cast<LPARAM>(t.levels.back().menu));
}

// One message of the loop; true when the menu took it.
bool Take(Tracking& t, const MSG& msg)
{
    const int depth = LevelOf(t, msg.hwnd);
    switch (msg.message) {
    case WM_MOUSEMOVE:
        if (depth >= 0) {
            const int i = ItemAt(t.levels[static_cast<std::size_t>(depth)],
                                 POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
            // Over the margin between the items and the border the old highlight stays. Moving
            // only highlights: a submenu opens on a press, not on hovering.
            if (i >= 0) Select(t, static_cast<std::size_t>(depth), i);
        }
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        if (depth < 0) {
            // The press is still reported as taken, so the window that was clicked does not act on
            // it.
            t.done = true;  // a click outside the menu dismisses it
        } else {
            const int i = ItemAt(t.levels[static_cast<std::size_t>(depth)],
                                 POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
            // Unlike a move, a press on the margin passes -1 and so clears the highlight.
            Select(t, static_cast<std::size_t>(depth), i);
            auto m = MenuOf(t.levels[static_cast<std::size_t>(depth)].menu, false);
            if (m && i >= 0 && m->items[static_cast<std::size_t>(i)].sub)
                OpenSub(t, static_cast<std::size_t>(depth), i);
        }
        return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // Commands are chosen on release. The right button counts only when the caller passed
        // TPM_RIGHTBUTTON, and a release outside the menu is swallowed without closing it.
        if (depth >= 0 && (msg.message == WM_LBUTTONUP || (t.flags & TPM_RIGHTBUTTON))) {
            const int i = ItemAt(t.levels[static_cast<std::size_t>(depth)],
                                 POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
            auto m = MenuOf(t.levels[static_cast<std::size_t>(depth)].menu, false);
            if (m && i >= 0 && !m->items[static_cast<std::size_t>(i)].sub)
                Choose(t, static_cast<std::size_t>(depth), i);
        }
        return true;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMOUSEMOVE:
    case WM_MOUSEWHEEL: return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A taken message never reaches the loop's own TranslateMessage, so without this call no
        // WM_CHAR would be queued and Mnemonic would not run.
        TranslateMessage(&msg);  // the characters of mnemonics
        Key(t, msg.wParam);
        return true;
    case WM_CHAR:
    case WM_SYSCHAR: Mnemonic(t, static_cast<char16_t>(msg.wParam)); return true;
    case WM_KEYUP:
    case WM_SYSKEYUP: return true;
    // Timers, paints and the like go back to the loop for dispatch, which keeps the thread's other
    // windows working while the menu is open.
    default: return false;
    }
}

void DrawItems(HWND w, Tracking& t, std::size_t depth)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    const Level& level = t.levels[depth];
    auto m = MenuOf(level.menu, false);
    // The plain look around the items: the menu colour in a frame; the system's menu font.
    RECT client;
    GetClientRect(w, &client);
    FlatBox(dc, client, COLOR_MENU, COLOR_3DSHADOW);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
                     ? CreateFontIndirectW(&metrics.lfMenuFont)
                     : nullptr;
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; m && i < m->items.size() && i < level.rects.size(); ++i) {
        // A copy, because the owner's handling of WM_DRAWITEM may change the menu and move its
        // items.
        const MenuItem item = m->items[i];
        if (!(item.type & MFT_OWNERDRAW)) {
            // A separator is a line; an item its text (a tab parts the shortcut, right-aligned), a mark when
            // checked and an arrow for a submenu, in the highlight colours when highlighted, gray when grayed.
            RECT r = level.rects[i];
            if (item.type & MFT_SEPARATOR) {
                RECT line{r.left + 2, (r.top + r.bottom) / 2, r.right - 2, (r.top + r.bottom) / 2 + 1};
                FillRect(dc, &line, GetSysColorBrush(COLOR_3DSHADOW));
                continue;
            }
            const bool lit = static_cast<int>(i) == level.highlighted;
            if (lit) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            // Gray wins over the highlight, so a lit grayed item keeps gray text on the highlight
            // colour. The check mark and the arrow use the same colour as the text.
            const int colour = (item.state & (MF_GRAYED | MF_DISABLED)) ? COLOR_GRAYTEXT
                               : lit                                    ? COLOR_HIGHLIGHTTEXT
                                                                        : COLOR_MENUTEXT;
            SetTextColor(dc, GetSysColor(colour));
            if (item.state & MF_CHECKED) {
                const int cy = (r.top + r.bottom) / 2;
                RECT mark{r.left + 5, cy - 3, r.left + 11, cy + 3};
                FillRect(dc, &mark, GetSysColorBrush(colour));
            }
            RECT label{r.left + 16, r.top, r.right - 16, r.bottom};
            const size_t tab = item.text.find(u'\t');
            // Without a tab, find answers npos and substr takes the whole text.
            const std::u16string name = item.text.substr(0, tab);
            DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &label, DT_SINGLELINE | DT_VCENTER);
            if (tab != std::u16string::npos) {
                const std::u16string keys = item.text.substr(tab + 1);
                DrawTextW(dc, keys.c_str(), static_cast<int>(keys.size()), &label,
                          DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
            }
            if (item.sub) {
                const int cx = r.right - 8, cy = (r.top + r.bottom) / 2;
                // Four one-pixel columns of 7, 5, 3 and 1 pixels, each centred on cy, form a
                // triangle pointing right.
                for (int k = 0; k < 4; ++k) {
                    RECT col{cx - 2 + k, cy - 3 + k, cx - 1 + k, cy + 4 - k};
                    FillRect(dc, &col, GetSysColorBrush(colour));
                }
            }
            continue;
        }
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_MENU;
        dis.itemID = item.id;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ((item.state & MF_GRAYED) ? ODS_GRAYED : 0) |
                        ((item.state & MF_DISABLED) ? ODS_DISABLED : 0) |
                        ((item.state & MF_CHECKED) ? ODS_CHECKED : 0) |
                        (static_cast<int>(i) == level.highlighted ? ODS_SELECTED : 0);
        // For a menu, WM_DRAWITEM carries the menu's handle in hwndItem, hence the cast.
        dis.hwndItem = reinterpret_cast<HWND>(level.menu);
        dis.hDC = dc;
        dis.rcItem = level.rects[i];
        dis.itemData = item.data;
        SendMessageW(t.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        // The owner may have closed this level from its handler, and then level no longer refers
        // to a live entry.
        if (!t_tracking || depth >= t.levels.size()) break;
    }
    if (font) {
        // The font must leave the device context before it is deleted, as a selected object cannot
        // be.
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    EndPaint(w, &ps);
}

void ItemLines(const Level& level, std::vector<std::string>* out)
{
    auto m = MenuOf(level.menu, false);
    if (!m) return;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& item = m->items[i];
        if (item.type & MFT_SEPARATOR) {
            out->push_back("separator");
            continue;
        }
        std::string line = "item " + commctl::Quoted(item.text);
        if (item.state & MF_CHECKED) line += " checked";
        if (item.state & (MF_GRAYED | MF_DISABLED)) line += " grayed";
        if (item.sub) line += " popup";
        if (item.type & MFT_OWNERDRAW) line += " ownerdraw";
        if (static_cast<int>(i) == level.highlighted) line += " highlighted";
        out->push_back(line);
    }
}

LRESULT CALLBACK MenuWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Tracking* t = t_tracking;
    // A menu window has depth -1 when it is not a level of the innermost menu, for instance while
    // it is being created or destroyed, or while it belongs to an outer menu. Paint then falls
    // through to DefWindowProcW.
    const int depth = t ? LevelOf(*t, h) : -1;
    switch (msg) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_PAINT:
        if (depth >= 0) {
            DrawItems(h, *t, static_cast<std::size_t>(depth));
            return 0;
        }
        break;
    case commctl::kQueryItems:
        if (depth >= 0)
            ItemLines(t->levels[static_cast<std::size_t>(depth)],
                      reinterpret_cast<std::vector<std::string>*>(lParam));
        return TRUE;
    case commctl::kQueryFindItem: {
        if (depth < 0) return -1;
        auto m = MenuOf(t->levels[static_cast<std::size_t>(depth)].menu, false);
        const auto* wanted = reinterpret_cast<const std::u16string*>(lParam);
        for (std::size_t i = 0; m && i < m->items.size(); ++i) {
            // An item is found by its whole text or by the part before the tab, without the
            // mnemonic mark: "&Save\tCtrl+S" answers to "Save". Separators are passed over, and
            // the first match gives the index.
            const std::u16string shown = commctl::WithoutMnemonic(m->items[i].text);
            if (!(m->items[i].type & MFT_SEPARATOR) &&
                (shown == *wanted || shown.substr(0, shown.find(u'\t')) == *wanted))
                return static_cast<LRESULT>(i);
        }
        return -1;
    }
    case commctl::kQueryItemRect: {
        if (depth < 0) return FALSE;
        const auto& rects = t->levels[static_cast<std::size_t>(depth)].rects;
        if (wParam >= rects.size()) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = rects[wParam];
        return TRUE;
    }
    default: break;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace

void RegisterMenuClass()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS makes a quick second press arrive as a double click, which Take handles like a
    // first press.
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"#32768";
    RegisterBuiltinClass(wc, 0x8000);
}

bool MenuTakes(const MSG& msg)
{
    Tracking* t = t_tracking;
    // Once done is set, the rest of the queue is left alone, so later input goes to its windows
    // and cannot alter the choice.
    if (!t || t->done || t->levels.empty()) return false;
    if (msg.message == WM_CANCELMODE) {
        t->done = true;
        return true;
    }
    return Take(*t, msg);
}

}  // namespace qvp::window

namespace qvp::commctl {
HWND ShownMenuWindow()
{
    auto* t = window::t_tracking;
    // The deepest level, the one the keys act on.
    return t && !t->levels.empty() ? t->levels.back().window : nullptr;
}
}  // namespace qvp::commctl

using namespace qvp;
using namespace qvp::window;

HMENU CreateMenu()
{
    auto m = std::make_shared<Menu>();
    m->popup = false;
    return reinterpret_cast<HMENU>(handles::Add(m));
}

HMENU CreatePopupMenu() { return reinterpret_cast<HMENU>(handles::Add(std::make_shared<Menu>())); }

BOOL DestroyMenu(HMENU hMenu)
{
    // Only the top handle sets the last error; submenu handles that are already gone are skipped
    // in silence.
    auto m = MenuOf(hMenu);
    if (!m) return FALSE;
    // The submenus go with it (each once, however often it is attached).
    std::set<HMENU> seen{hMenu};
    std::vector<HMENU> pending{hMenu};
    while (!pending.empty()) {
        HMENU h = pending.back();
        pending.pop_back();
        if (auto menu = MenuOf(h, false))
            for (const auto& item : menu->items)
                if (item.sub && seen.insert(item.sub).second) pending.push_back(item.sub);
        // Removed only after its submenus are listed, since the handle cannot be looked up
        // afterwards.
        handles::Remove(reinterpret_cast<HANDLE>(h));
    }
    return TRUE;
}

BOOL IsMenu(HMENU hMenu) { return MenuOf(hMenu, false) ? TRUE : FALSE; }

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    return InsertMenuW(hMenu, static_cast<UINT>(-1), uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    if (!MenuOf(hMenu)) return FALSE;
    MenuItem item;
    if (!FromFlags(uFlags, uIDNewItem, lpNewItem, &item)) return FALSE;
    return InsertAt(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, std::move(item)) ? TRUE : FALSE;
}

BOOL ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    std::shared_ptr<Menu> holder;
    MenuItem* item = Locate(hMnu, uPosition, (uFlags & MF_BYPOSITION) != 0, &holder);
    if (!item) return FALSE;
    MenuItem changed;
    // Built apart and moved in only on success, so a bad submenu handle leaves the old item
    // untouched.
    if (!FromFlags(uFlags, uIDNewItem, lpNewItem, &changed)) return FALSE;
    *item = std::move(changed);
    return TRUE;
}

BOOL InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi)
{
    if (!InfoSizeOk(lpmi) || !MenuOf(hmenu)) return FALSE;
    // Checked before anything is made, so a dead submenu handle adds no item; a null one is
    // accepted and means no submenu.
    if ((lpmi->fMask & MIIM_SUBMENU) && lpmi->hSubMenu && !MenuOf(lpmi->hSubMenu)) return FALSE;
    MenuItem made;
    ApplyInfo(&made, *lpmi);
    return InsertAt(hmenu, item, fByPosition != FALSE, std::move(made)) ? TRUE : FALSE;
}

BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii)
{
    if (!InfoSizeOk(lpmii)) return FALSE;
    std::shared_ptr<Menu> holder;
    MenuItem* it = Locate(hmenu, item, fByPosition != FALSE, &holder);
    if (!it) return FALSE;
    const UINT mask = lpmii->fMask;
    if (mask & (MIIM_TYPE | MIIM_FTYPE)) lpmii->fType = it->type;
    if (mask & MIIM_STATE) lpmii->fState = it->state;
    if (mask & MIIM_ID) lpmii->wID = it->id;
    if (mask & MIIM_SUBMENU) lpmii->hSubMenu = it->sub;
    if (mask & MIIM_DATA) lpmii->dwItemData = it->data;
    // The shorter structure ends before hbmpItem, and writing it would overrun the caller's
    // memory.
    if ((mask & MIIM_BITMAP) && lpmii->cbSize >= sizeof(MENUITEMINFOW)) lpmii->hbmpItem = it->bitmap;
    if (mask & (MIIM_STRING | MIIM_TYPE)) {
        // The text's length comes back in cch; with a buffer, as much of it as fits.
        if (lpmii->dwTypeData && lpmii->cch > 0) {
            lpmii->cch = static_cast<UINT>(commctl::CopyText(it->text, lpmii->dwTypeData, lpmii->cch));
        } else {
            lpmii->cch = static_cast<UINT>(it->text.size());
        }
    }
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOW lpmii)
{
    if (!InfoSizeOk(lpmii)) return FALSE;
    if ((lpmii->fMask & MIIM_SUBMENU) && lpmii->hSubMenu && !MenuOf(lpmii->hSubMenu)) return FALSE;
    std::shared_ptr<Menu> holder;
    MenuItem* it = Locate(hmenu, item, fByPositon != FALSE, &holder);
    if (!it) return FALSE;
    ApplyInfo(it, *lpmii);
    return TRUE;
}

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    std::shared_ptr<Menu> holder;
    MenuItem* it = Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &holder);
    if (!it) return FALSE;
    // The pointer difference gives the item's index. The holder's list must be used, not hMenu's,
    // because an id may have been found in a submenu.
    holder->items.erase(holder->items.begin() + (it - holder->items.data()));
    return TRUE;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    std::shared_ptr<Menu> holder;
    MenuItem* it = Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &holder);
    if (!it) return FALSE;
    // Saved before the erase, which makes the item pointer invalid.
    HMENU sub = it->sub;
    holder->items.erase(holder->items.begin() + (it - holder->items.data()));
    if (sub) DestroyMenu(sub);
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu)
{
    auto m = MenuOf(hMenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    auto m = MenuOf(hMenu);
    if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
    const MenuItem& item = m->items[static_cast<std::size_t>(nPos)];
    // A submenu item has no command id, so it answers -1, as does a position out of range.
    return item.sub ? static_cast<UINT>(-1) : item.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    auto m = MenuOf(hMenu);
    if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size())) return nullptr;
    return m->items[static_cast<std::size_t>(nPos)].sub;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    std::shared_ptr<Menu> holder;
    MenuItem* it = Locate(hMenu, uId, (uFlags & MF_BYPOSITION) != 0, &holder);
    if (!it) return static_cast<UINT>(-1);
    UINT flags = it->type | it->state;
    if (it->sub) {
        auto sub = MenuOf(it->sub, false);
        // The count must fit the high byte of the low word, hence the cap of 255.
        const UINT count = sub ? static_cast<UINT>(std::min<std::size_t>(sub->items.size(), 255)) : 0;
        // The low byte keeps the item's flags and the next one holds the submenu's item count: a
        // checked item (0x8) over a submenu of 3 gives 0x8 | 0x10 | 0x300 = 0x318.
        flags = (flags & 0xFF) | MF_POPUP | (count << 8);
    }
    return flags;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags)
{
    std::shared_ptr<Menu> holder;
    MenuItem* it = Locate(hMenu, uIDItem, (flags & MF_BYPOSITION) != 0, &holder);
    if (!it) return 0;
    // Without a buffer the call just measures: the answer is the text's length, without a
    // terminator.
    if (!lpString || cchMax <= 0) return static_cast<int>(it->text.size());
    return static_cast<int>(commctl::CopyText(it->text, lpString, static_cast<std::size_t>(cchMax)));
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    std::shared_ptr<Menu> holder;
    MenuItem* it = Locate(hMenu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0, &holder);
    if (!it) return static_cast<DWORD>(-1);
    const DWORD old = it->state & MF_CHECKED;
    // Only the check bit is replaced, so graying and highlight survive; the answer is the old bit,
    // or -1 when there is no such item.
    it->state = (it->state & ~static_cast<UINT>(MF_CHECKED)) | (uCheck & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    std::shared_ptr<Menu> holder;
    MenuItem* it = Locate(hMenu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0, &holder);
    if (!it) return -1;
    const UINT old = it->state & (MF_GRAYED | MF_DISABLED);
    // Both bits are cleared before the new ones go in. MF_ENABLED is 0, so passing it alone
    // enables the item.
    it->state = (it->state & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags)
{
    auto m = MenuOf(hmenu);
    if (!m) return FALSE;
    bool found = false;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& item = m->items[i];
        // The range is compared with positions or with ids, in this menu only. Items outside first
        // to last and submenu items keep their state.
        const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : item.id;
        if (key < first || key > last || item.sub) continue;
        if (key == check) {
            item.state |= MF_CHECKED;
            item.type |= MFT_RADIOCHECK;
            found = true;
        } else {
            item.state &= ~static_cast<UINT>(MF_CHECKED);
        }
    }
    return found ? TRUE : FALSE;
}

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm)
{
    if (!MenuOf(hMenu)) return FALSE;
    if (lptpm && lptpm->cbSize != sizeof(TPMPARAMS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The loop pulls messages from the calling thread's queue, so a window of another thread could
    // not be served by it.
    if (GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return FALSE;
    }
    if (t_tracking && !(uFlags & TPM_RECURSE)) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    Tracking tracking;
    tracking.owner = hwnd;
    tracking.flags = uFlags;
    // With TPM_RECURSE a menu may open inside another's loop; the outer record is kept here and
    // put back once this one has closed.
    Tracking* outer = t_tracking;
    t_tracking = &tracking;
    if (Notifies(tracking)) SendMessageW(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    // WM_ENTERMENULOOP may have destroyed the owner, so the window is tested again before anything
    // opens.
    const bool opened = IsWindow(hwnd) && Open(tracking, hMenu, POINT{x, y}, uFlags, -1);
    bool quit = false;
    int quitCode = 0;
    while (opened && !tracking.done && !tracking.levels.empty() && IsWindow(hwnd)) {
        MSG msg;
        // No window filter: messages for the thread's other windows come through here too and are
        // dispatched below.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            auto idle = CurrentQueue().idle;
            // With nobody to choose, or a driver with no step left, the menu is dismissed.
            if (!idle || !idle(tracking.levels.back().window)) tracking.done = true;
            continue;
        }
        if (msg.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (MenuTakes(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Runs while t_tracking still points at this record, so a window being destroyed does not find
    // the outer menu's levels instead.
    CloseFrom(tracking, 0);
    t_tracking = outer;
    if (IsWindow(hwnd) && Notifies(tracking)) {
        // Flags of 0xFFFF with a null menu are the standard sign that the menu has closed.
        SendMessageW(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageW(hwnd, WM_EXITMENULOOP, TRUE, 0);
    }
    const UINT chosen = tracking.done ? tracking.chosen : 0;
    // The loop took WM_QUIT off the queue, so it is posted again; otherwise the program's own
    // message loop would never see it and would not end.
    if (quit) PostQuitMessage(quitCode);
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // Posted, not sent, so the owner handles the command after this call has returned. With
    // TPM_RETURNCMD the id is the return value and no command is posted.
    if (chosen && IsWindow(hwnd)) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect)
{
    (void)nReserved;
    (void)prcRect;
    return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

BOOL EndMenu()
{
    if (!t_tracking) return FALSE;
    // Only marks the innermost menu as finished; TrackPopupMenuEx closes the windows when its loop
    // next tests done. Clearing chosen drops a choice already made.
    t_tracking->done = true;
    t_tracking->chosen = 0;
    return TRUE;
}
