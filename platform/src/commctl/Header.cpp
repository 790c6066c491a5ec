// The header control ("SysHeader32"): the column titles above a list view, side by side in order, each with its
// width, format and data; a click on one tells the parent (HDN_ITEMCLICKW), as Windows' header does. Columns
// are not dragged or resized with the mouse here.
#include <algorithm>
#include <vector>

#include "commctl/CommonControls.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "window/Controls.h"

namespace qvp::commctl {

namespace {

// One column as the header keeps it. Position is not stored: it follows from the order in
// HeaderState::items and the widths before it, so a width change moves the columns to its right
// without further work.
struct HeaderItem {
    std::u16string text;
    int width = 0;
    int format = HDF_LEFT | HDF_STRING;
    LPARAM param = 0;
    int image = 0;
};

struct HeaderState {
    std::vector<HeaderItem> items;
    // Index of the column the left button went down on, -1 for none; Draw paints that column in
    // the darker face.
    int pressed = -1;
};

using window::StateOf;

constexpr std::size_t kMaxColumns = 32767;

// Adds up the widths of the columns before index, so index must be a valid one; callers check it
// first. With widths 50, 80 and 30, index 2 gives left 130 and right 160. The height is the whole
// client area.
RECT ItemRect(HWND h, const HeaderState* s, int index)
{
    RECT client;
    GetClientRect(h, &client);
    int x = 0;
    for (int i = 0; i < index; ++i) x += s->items[static_cast<std::size_t>(i)].width;
    return RECT{x, 0, x + s->items[static_cast<std::size_t>(index)].width, client.bottom};
}

int ItemAt(HWND h, const HeaderState* s, POINT pt)
{
    for (int i = 0; i < static_cast<int>(s->items.size()); ++i) {
        RECT r = ItemRect(h, s, i);
        // PtInRect leaves out the right and bottom edges, so a point on the border of two columns
        // belongs to the right one, and a column of width 0 cannot be hit.
        if (PtInRect(&r, pt)) return i;
    }
    return -1;
}

// Copies the fields named in the mask and leaves the others alone, which lets insertion (over a
// fresh item's defaults) and HDM_SETITEMW share it.
void Apply(HeaderItem* item, const HDITEMW& in)
{
    // A negative width would pull the later columns to the left over this one, so it counts as 0.
    if (in.mask & HDI_WIDTH) item->width = std::max(0, in.cxy);
    // LPSTR_TEXTCALLBACKW is a marker value and not a readable string, so it must be tested before
    // the copy; it and null both give an empty title.
    if (in.mask & HDI_TEXT) item->text = in.pszText && in.pszText != LPSTR_TEXTCALLBACKW ? in.pszText : u"";
    if (in.mask & HDI_FORMAT) item->format = in.fmt;
    if (in.mask & HDI_LPARAM) item->param = in.lParam;
    if (in.mask & HDI_IMAGE) item->image = in.iImage;
}

// The plain look: each column a framed face with its text, the pressed one darker.
void Draw(HWND h, const HeaderState* s, HDC dc)
{
    window::ControlColors(h, dc, WM_CTLCOLORSTATIC);
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_3DFACE));
    for (int i = 0; i < static_cast<int>(s->items.size()); ++i) {
        RECT r = ItemRect(h, s, i);
        window::FlatBox(dc, r, i == s->pressed ? COLOR_3DSHADOW : COLOR_3DFACE, COLOR_3DSHADOW);
        const HeaderItem& item = s->items[static_cast<std::size_t>(i)];
        const UINT align = (item.format & HDF_RIGHT) ? DT_RIGHT : (item.format & HDF_CENTER) ? DT_CENTER : DT_LEFT;
        // Done after the frame is drawn, so the frame spans the full column while the text keeps 4
        // pixels from either side.
        InflateRect(&r, -4, 0);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        window::ControlText(h, dc, item.text, r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

LRESULT CALLBACK HeaderProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = StateOf<HeaderState>(h);
    // Messages can arrive before WM_NCCREATE has made the state; they go to the default procedure
    // because the cases below use s unchecked.
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    const int count = static_cast<int>(s ? s->items.size() : 0);
    switch (msg) {
    case WM_NCCREATE: window::MakeState<HeaderState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT: window::Painted(h, [&](HDC dc) { Draw(h, s, dc); }); return 0;
    case WM_NCDESTROY: window::DropState<HeaderState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        s->pressed = ItemAt(h, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (s->pressed >= 0) SetCapture(h);
        return 0;
    case WM_LBUTTONUP: {
        // Kept in a local because the field is cleared before the test. A click counts when the
        // button comes up over the same column it went down on and the header has HDS_BUTTONS.
        const int pressed = s->pressed;
        s->pressed = -1;
        if (GetCapture() == h) ReleaseCapture();
        if (pressed >= 0 && pressed == ItemAt(h, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) &&
            (StyleOf(h) & HDS_BUTTONS)) {
            NMHEADERW nm{};
            nm.iItem = pressed;
            // The parent may do anything while told, even destroy the header, so nothing after
            // this call touches s.
            NotifyParent(h, HDN_ITEMCLICKW, &nm.hdr);
        }
        return 0;
    }
    case HDM_GETITEMCOUNT: return count;
    case HDM_INSERTITEMW: {
        const auto* in = reinterpret_cast<const HDITEMW*>(lParam);
        if (!in || s->items.size() >= kMaxColumns) return -1;
        // An index past the end appends and a negative one inserts in front: with 3 columns, 9
        // becomes 3. The index really used is returned.
        const int at = std::clamp(static_cast<int>(wParam), 0, count);
        HeaderItem item;
        Apply(&item, *in);
        s->items.insert(s->items.begin() + at, std::move(item));
        InvalidateRect(h, nullptr, TRUE);
        return at;
    }
    case HDM_DELETEITEM:
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count) return FALSE;
        s->items.erase(s->items.begin() + static_cast<int>(wParam));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case HDM_GETITEMW: {
        auto* out = reinterpret_cast<HDITEMW*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!out || i < 0 || i >= count) return FALSE;
        const HeaderItem& item = s->items[static_cast<std::size_t>(i)];
        if (out->mask & HDI_WIDTH) out->cxy = item.width;
        if (out->mask & HDI_FORMAT) out->fmt = item.format;
        if (out->mask & HDI_LPARAM) out->lParam = item.param;
        if (out->mask & HDI_IMAGE) out->iImage = item.image;
        // The caller's buffer is written only when it states a positive size in cchTextMax.
        if ((out->mask & HDI_TEXT) && out->cchTextMax > 0)
            CopyText(item.text, out->pszText, static_cast<std::size_t>(out->cchTextMax));
        return TRUE;
    }
    case HDM_SETITEMW: {
        const auto* in = reinterpret_cast<const HDITEMW*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!in || i < 0 || i >= count) return FALSE;
        Apply(&s->items[static_cast<std::size_t>(i)], *in);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case HDM_GETITEMRECT: {
        const int i = static_cast<int>(wParam);
        if (!lParam || i < 0 || i >= count) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(h, s, i);
        return TRUE;
    }
    case kQueryItems: {
        auto* lines = reinterpret_cast<std::vector<std::string>*>(lParam);
        for (const HeaderItem& item : s->items)
            lines->push_back("column " + Quoted(item.text) + " width=" + std::to_string(item.width));
        return TRUE;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

WNDPROC HeaderProcedure() { return HeaderProc; }

}  // namespace qvp::commctl
