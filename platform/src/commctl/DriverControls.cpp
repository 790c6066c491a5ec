// The window driver's verbs for the common controls and menus: they act through the mouse and the keys only, as
// a user does, reading the controls' geometry to know where to point.
#include <algorithm>
#include <string>
#include <vector>

#include "commctl/CommonControls.h"
#include "qvplatform/UiDriver.h"
#include "window/Input.h"

namespace qvp {

namespace {

// The point stays in the rectangle's own coordinate space, so a client rectangle gives a client
// point that Click and Press can take with the same window.
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

RECT Client(HWND h)
{
    // A client rectangle starts at 0,0, so its right and bottom serve the callers directly as
    // width and height. The zeroed start leaves an empty rectangle if the call fails.
    RECT r{};
    GetClientRect(h, &r);
    return r;
}

std::u16string ItemText(HWND list, int row)
{
    // The zeroed buffer makes the result an empty string when the control writes nothing.
    // cchTextMax counts the terminator, so the copy cannot run past the array.
    WCHAR text[1024] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = 1024;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

std::u16string TreeText(HWND tree, HTREEITEM item)
{
    // The control fills this local string through the pointer in lParam. SendMessageW returns only
    // after the message has been handled, so the string outlives its use.
    std::u16string text;
    SendMessageW(tree, commctl::kQueryItemText, reinterpret_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&text));
    return text;
}

HTREEITEM TreeNext(HWND tree, UINT code, HTREEITEM item)
{
    // One helper serves roots, siblings, children and parents, since only the code differs. A null
    // result ends each of the callers' walks.
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// The first item with the text, in the tree's order (depth first).
HTREEITEM FindTreeItem(HWND tree, std::u16string_view text)
{
    std::vector<HTREEITEM> stack;
    for (HTREEITEM i = TreeNext(tree, TVGN_ROOT, nullptr); i; i = TreeNext(tree, TVGN_NEXT, i)) stack.push_back(i);
    // The stack pops from its back, so the roots are reversed to take the first one first: A, B
    // becomes B, A and A is popped.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        HTREEITEM item = stack.back();
        stack.pop_back();
        if (TreeText(tree, item) == text) return item;
        // Children are asked for whether or not the item is expanded, so an item under a collapsed
        // parent is found too. SelectViewItem then opens the way to it.
        std::vector<HTREEITEM> children;
        for (HTREEITEM c = TreeNext(tree, TVGN_CHILD, item); c; c = TreeNext(tree, TVGN_NEXT, c))
            children.push_back(c);
        // Pushed in reverse, the first child ends on top and is visited before its siblings and
        // before the parent's next sibling, which keeps the depth-first order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

bool TreeRect(HWND tree, HTREEITEM item, RECT* r)
{
    *reinterpret_cast<HTREEITEM*>(r) = item;
    // The message reads the item handle from the start of the same rectangle it then fills, so the
    // handle must be written again before each call. TRUE asks for the text's rectangle only, not
    // the whole row, and zero comes back for an item hidden under a collapsed parent.
    return SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(r)) != 0;
}

// Scrolls with the wheel until the row's rectangle shows (as Select does for list boxes); false when it cannot.
template <typename GetRect>
bool WheelTo(UiDriver& d, HWND view, GetRect rectOf, RECT* out, int headerHeight)
{
    const RECT client = Client(view);
    for (int turns = 0; turns < 100000; ++turns) {
        const bool known = rectOf(out);
        // The row must show in full, below the header and above the bottom edge, so that its
        // centre can be pressed.
        if (known && out->top >= headerHeight && out->bottom <= client.bottom) return true;
        // A row that starts below the header but ends too low needs the wheel turned down, and one
        // above the header's edge needs it turned up. With a header of 20 and a bottom of 200, a
        // row at 210 to 226 gives -120 and one at 5 to 21 gives 120. A row without a rectangle
        // gives 0 and ends the search.
        const int delta = known && out->top >= headerHeight ? -120 : (known ? 120 : 0);
        if (!delta) return false;
        POINT middle = Centre(client);
        ClientToScreen(view, &middle);
        // The wheel goes in at a screen point, so another window may receive it, for instance one
        // lying over the view. Turning further would then scroll the wrong window.
        if (window::InjectWheel(middle, delta) != view) return false;
        RECT before = *out;
        d.RunUntilIdle();
        // The idle run lets the scroll take effect before the row is measured again. An unchanged
        // top means the view will not scroll further that way, so the loop stops here and not at
        // its turn limit.
        if (rectOf(out) && out->top == before.top) return false;
    }
    return false;
}

}  // namespace

bool UiDriver::SelectViewItem(HWND view, std::u16string_view text, int index, RowPress how)
{
    if (commctl::IsClass(view, WC_LISTVIEWW)) {
        const int count = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
        // An index of zero or more wins over the text. With a negative index the first row with
        // equal text is taken, and if there is none the row stays negative and fails the range
        // check below.
        int row = index;
        if (index < 0)
            for (int i = 0; i < count && row < 0; ++i)
                if (ItemText(view, i) == text) row = i;
        if (row < 0 || row >= count) return false;
        HWND header = reinterpret_cast<HWND>(SendMessageW(view, LVM_GETHEADER, 0, 0));
        RECT h{};
        // A visible header covers the top of the client area, so its height becomes the upper
        // limit for a row that counts as shown. A hidden or absent header takes no room.
        const int headerHeight = header && IsWindowVisible(header) && GetClientRect(header, &h) ? h.bottom : 0;
        RECT r{};
        auto rectOf = [&](RECT* out) {
            // LVM_GETITEMRECT reads the wanted part of the item from left and then overwrites it
            // with a coordinate, so the code is set again on each call.
            out->left = LVIR_LABEL;
            return SendMessageW(view, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(out)) != 0;
        };
        if (!WheelTo(*this, view, rectOf, &r, headerHeight)) return false;
        return Press(view, Centre(r), how);
    }
    if (commctl::IsClass(view, WC_TREEVIEWW)) {
        // Tree items are found by text only, so a request by position is refused.
        if (index >= 0) return false;
        HTREEITEM item = FindTreeItem(view, text);
        if (!item) return false;
        // The collapsed ancestors are opened first, from the top, as a user would.
        std::vector<HTREEITEM> ancestors;
        for (HTREEITEM p = TreeNext(view, TVGN_PARENT, item); p; p = TreeNext(view, TVGN_PARENT, p))
            ancestors.push_back(p);
        // The ancestors were gathered from the nearest parent upwards, so the reverse walk starts
        // at the root. A child has no rectangle to point at until its parent is open.
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            if (SendMessageW(view, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(*it), TVIS_EXPANDED)) continue;
            RECT r{};
            if (!WheelTo(
                    *this, view, [&](RECT* out) { return TreeRect(view, *it, out); }, &r, 0))
                return false;
            RECT button{};
            const bool hasButton = SendMessageW(view, commctl::kQueryButtonRect, reinterpret_cast<WPARAM>(*it),
                                                reinterpret_cast<LPARAM>(&button)) &&
                                   !IsRectEmpty(&button);
            // Without a button to click, a double click on the label is the tree's other mouse
            // gesture for expanding an item.
            if (hasButton) {
                Click(view, Centre(button));
            } else {
                RECT label{};
                TreeRect(view, *it, &label);
                DoubleClick(view, Centre(label));
            }
            // The state is read back because the click may not have opened the item, and the next
            // level could not be reached then.
            if (!SendMessageW(view, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(*it), TVIS_EXPANDED)) return false;
        }
        RECT r{};
        if (!WheelTo(
                *this, view, [&](RECT* out) { return TreeRect(view, item, out); }, &r, 0))
            return false;
        return Press(view, Centre(r), how);
    }
    if (commctl::IsClass(view, u"#32768")) {
        int position = index;
        if (index < 0) {
            std::u16string wanted(text);
            // The menu looks the text up itself and answers with a position. A negative one means
            // no match and is turned away before the rectangle is asked for.
            position =
                static_cast<int>(SendMessageW(view, commctl::kQueryFindItem, 0, reinterpret_cast<LPARAM>(&wanted)));
        }
        RECT r{};
        if (position < 0 ||
            !SendMessageW(view, commctl::kQueryItemRect, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&r)))
            return false;
        return Click(view, Centre(r));
    }
    return false;
}

bool UiDriver::Spin(HWND updown, int steps, bool byKeys)
{
    if (!commctl::IsClass(updown, UPDOWN_CLASSW)) return false;
    // Positive steps go up and negative ones down. Zero steps press nothing and still succeed once
    // the checks pass.
    const bool up = steps > 0;
    const int count = steps < 0 ? -steps : steps;
    if (byKeys) {
        HWND buddy = reinterpret_cast<HWND>(SendMessageW(updown, UDM_GETBUDDY, 0, 0));
        // The arrow keys go to the buddy, which holds the focus, and they drive the up-down
        // control only when it has UDS_ARROWKEYS.
        if (!buddy || !(commctl::StyleOf(updown) & UDS_ARROWKEYS)) return false;
        if (GetFocus() != buddy && !Click(buddy)) return false;
        for (int i = 0; i < count; ++i) Key(up ? "Up" : "Down");
        return true;
    }
    const RECT r = Client(updown);
    const bool horizontal = (commctl::StyleOf(updown) & UDS_HORZ) != 0;
    // The point lies in the middle of one half of the control. In a horizontal one 40 wide, up is
    // at x 30 and down at x 10; in a vertical one 40 high, up is at y 10 and down at y 30.
    const POINT at = horizontal ? POINT{up ? r.right * 3 / 4 : r.right / 4, r.bottom / 2}
                                : POINT{r.right / 2, up ? r.bottom / 4 : r.bottom * 3 / 4};
    for (int i = 0; i < count; ++i)
        if (!Click(updown, at)) return false;
    return true;
}

bool UiDriver::Slide(HWND trackbar, int position, bool byKeys)
{
    if (!commctl::IsClass(trackbar, TRACKBAR_CLASSW)) return false;
    const int low = static_cast<int>(SendMessageW(trackbar, TBM_GETRANGEMIN, 0, 0));
    const int high = static_cast<int>(SendMessageW(trackbar, TBM_GETRANGEMAX, 0, 0));
    if (position < low || position > high) return false;
    RECT thumb{};
    SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    if (byKeys) {
        if (GetFocus() != trackbar) Click(trackbar, Centre(thumb));
        const int line = static_cast<int>(SendMessageW(trackbar, TBM_GETLINESIZE, 0, 0));
        // With a line size of 1 the longest way takes high - low keys, and the extra pass reads
        // the final position. For a range of 0 to 3 that is three keys and a fourth look.
        for (int guard = 0; guard <= high - low; ++guard) {
            const int now = static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0));
            if (now == position) return true;
            // A key press moves by a whole line, so a remainder smaller than that cannot be
            // reached: at 10, with a line size of 5, a target of 13 fails before any key
            // overshoots it.
            if (line <= 0 || (now < position ? position - now : now - position) < line) return false;
            Key(now < position ? "Right" : "Left");
        }
        return false;
    }
    RECT channel{};
    SendMessageW(trackbar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    const bool vertical = (commctl::StyleOf(trackbar) & TBS_VERT) != 0;
    // A range with a single position would otherwise divide by zero below.
    const int span = high > low ? high - low : 1;
    const POINT from = Centre(thumb);
    POINT to = from;
    // The channel is measured along the trackbar: for a vertical one its rectangle is given across.
    if (vertical)
        to.y = channel.left +
               static_cast<int>(static_cast<int64_t>(position - low) * (channel.right - channel.left) / span);
    else
        to.x = channel.left +
               static_cast<int>(static_cast<int64_t>(position - low) * (channel.right - channel.left) / span);
    // The target is the position's share of the channel: for 25 in 0 to 100 and a channel from 10
    // to 210, it is 10 + 25 * 200 / 100 = 60. The product is taken in 64 bits so a wide range
    // cannot overflow. Pixel rounding can land beside the target, so the position is read back for
    // the result.
    Drag(trackbar, {from, to});
    return SendMessageW(trackbar, TBM_GETPOS, 0, 0) == position;
}

bool UiDriver::SetTime(HWND picker, const SYSTEMTIME& time)
{
    if (!commctl::IsClass(picker, DATETIMEPICK_CLASSW)) return false;
    std::vector<commctl::DateField> fields;
    SendMessageW(picker, commctl::kQueryDateFields, 0, reinterpret_cast<LPARAM>(&fields));
    // The click puts the typing at the first field. No key is sent between fields, so the loop
    // relies on the picker moving on as each one is filled.
    if (fields.empty() || !Click(picker, Centre(fields.front().rect))) return false;
    for (const auto& f : fields) {
        int value = 0;
        switch (f.kind) {
        case 'H': value = time.wHour; break;
        // The twelve-hour clock has no zero: hours 0 and 12 both give 12, and 13 gives 1.
        case 'h': value = time.wHour % 12 == 0 ? 12 : time.wHour % 12; break;
        case 'm': value = time.wMinute; break;
        case 's': value = time.wSecond; break;
        case 'd': value = time.wDay; break;
        case 'M': value = time.wMonth; break;
        case 'y': value = f.digits == 2 ? time.wYear % 100 : time.wYear; break;
        case 't': Type(time.wHour < 12 ? u"A" : u"P"); continue;
        default: continue;
        }
        std::u16string digits;
        // Digits are taken from the right and put in front, which pads with zeros to the field's
        // width: 7 in a two-digit field becomes 07.
        for (int i = 0, v = value; i < f.digits; ++i, v /= 10)
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        Type(digits);
    }
    return true;
}

bool UiDriver::Hover(HWND window, POINT client, int milliseconds)
{
    // The clock stands still from the move on, so the rest lasts exactly the time given however long the
    // move's paints take.
    AdvanceClock(0);
    const bool hit = MoveTo(window, client);
    AdvanceClock(milliseconds);
    // Work that fell due while the clock advanced is handled before returning, so the caller sees
    // its effect. The result tells only whether the move reached the window.
    RunUntilIdle();
    return hit;
}

HWND UiDriver::ShownMenu() const { return commctl::ShownMenuWindow(); }

}  // namespace qvp
