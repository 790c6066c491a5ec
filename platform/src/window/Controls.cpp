/*
 * Gives the built-in controls their common ground: it registers their window classes with the
 * predefined atoms and supplies the helpers their procedures call. A control measures with the
 * font it answers to WM_GETFONT, reports to its parent through WM_COMMAND and lets the parent
 * choose its colours before it paints. The drawing helpers work with system colour indices and
 * keep no state between calls.
 */
#include "window/Controls.h"

#include <algorithm>

#include "gdi/DeviceContexts.h"
#include "gdi/ScreenFonts.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/scrollbar.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {
// Falls back to the system font when the control has none or its font cannot be measured. The
// result can still be null, so callers carry a fixed estimate.
std::shared_ptr<const gdi::MeasuredFont> FontOf(HWND control)
{
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
    const int dpi = gdi::CurrentScreen().dpiY;
    auto m = font ? gdi::MeasureFont(font, dpi) : nullptr;
    return m ? m : gdi::MeasureFont(GetStockObject(SYSTEM_FONT), dpi);
}
}  // namespace

void RegisterStandardControls()
{
    struct Entry {
        const char16_t* name;
        WNDPROC proc;
        ATOM atom;
        UINT style;
    };
    // The predefined atoms are Windows' (the ordinals of dialog templates); the list of a combo box has none.
    const Entry entries[] = {
        {u"Button", ButtonProcedure(), 0x80, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC},
        {u"Edit", EditProcedure(), 0x81, CS_DBLCLKS | CS_PARENTDC},
        {u"Static", StaticProcedure(), 0x82, CS_DBLCLKS | CS_PARENTDC},
        {u"ListBox", ListBoxProcedure(), 0x83, CS_DBLCLKS | CS_PARENTDC},
        {u"ComboBox", ComboBoxProcedure(), 0x85, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW},
        {u"ComboLBox", ListBoxProcedure(), 0, CS_DBLCLKS | CS_SAVEBITS},
    };
    // The class name must outlive this loop only as far as RegisterBuiltinClass needs it; the
    // names are literals and last for the whole run.
    for (const Entry& e : entries) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = e.style;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = sizeof(LONG_PTR);
        // Of these names only Edit begins with E, so the first letter is enough to pick the text
        // cursor.
        wc.hCursor = LoadCursorW(nullptr, e.name[0] == u'E' ? IDC_IBEAM : IDC_ARROW);
        wc.lpszClassName = e.name;
        RegisterBuiltinClass(wc, e.atom);
    }
}

// Sends WM_COMMAND and waits for the parent to handle it. The handler may destroy the control, so
// a caller that goes on using its window or state has to check IsWindow first. Without a parent
// nothing is sent.
void Notify(HWND control, WORD code)
{
    HWND parent = GetParent(control);
    if (!parent) return;
    const WORD id = static_cast<WORD>(GetWindowLongPtrW(control, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

int LineHeight(HWND control)
{
    auto m = FontOf(control);
    return m ? m->metrics.tmHeight : 16;
}

// Without a measured font each UTF-16 unit counts as 8 pixels, so five units give 40.
int TextWidth(HWND control, std::u16string_view text)
{
    auto m = FontOf(control);
    return m ? m->Width(text) : static_cast<int>(text.size()) * 8;
}

// The upper end of a scroll range is inclusive, hence rows - 1: 20 rows with a page of 5 give the
// range 0 to 19, and the thumb stops at 15. With keepDisabled a bar that is not needed is greyed
// instead of hidden.
void SetRowBar(HWND h, int rows, int page, int top, bool keepDisabled)
{
    const UINT perPage = static_cast<UINT>(std::max(page, 0));
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, rows - 1, perPage, top, 0};
    if (keepDisabled) info.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(h, SB_VERT, &info, TRUE);
}

// Works out the new position for a scroll message without moving anything; the caller compares it
// with the old one and scrolls. From position 3, a page up of 10 gives -7, which is held at 0.
int ScrolledTo(HWND h, int bar, WPARAM code, int now, int line, int page, int last)
{
    int to = now;
    switch (LOWORD(code)) {
    case SB_LINEUP: to = now - line; break;
    case SB_LINEDOWN: to = now + line; break;
    case SB_PAGEUP: to = now - page; break;
    case SB_PAGEDOWN: to = now + page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The message holds only 16 bits of the position.
        SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        // A position of 70000 would arrive in the message as 4464, so that value serves only if
        // the bar cannot be asked.
        to = GetScrollInfo(h, bar, &info) ? info.nTrackPos : HIWORD(code);
        break;
    }
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = last; break;
    default: break;
    }
    // A negative last is raised to 0, since std::clamp needs its lower bound not above the upper
    // one.
    return std::clamp(to, 0, std::max(0, last));
}

// Selects the control's font into dc, then lets the parent set colours and return a background
// brush; the default procedure decides when the parent returns none. The font stays selected for
// the text drawn afterwards.
HBRUSH ControlColors(HWND control, HDC dc, UINT message)
{
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0))) SelectObject(dc, font);
    HWND parent = GetParent(control);
    HBRUSH brush = nullptr;
    if (parent)
        brush = reinterpret_cast<HBRUSH>(
            SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    if (!brush)
        brush = reinterpret_cast<HBRUSH>(
            DefWindowProcW(control, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    return brush;
}

// A disabled control's grey replaces whatever text colour was set before. The length is passed
// along, so the view needs no terminating null.
void ControlText(HWND control, HDC dc, std::u16string_view text, RECT rc, UINT format)
{
    SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(control)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rc, format);
}

void FlatBox(HDC dc, const RECT& rc, int fill, int frame)
{
    FillRect(dc, &rc, GetSysColorBrush(fill));
    // A negative frame index leaves the frame out.
    if (frame >= 0) FrameRect(dc, &rc, GetSysColorBrush(frame));
}

void Arrow(HDC dc, const RECT& rc, bool up, int color)
{
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    HBRUSH brush = GetSysColorBrush(color);
    // Rows of 7, 5, 3 and 1 pixels.
    for (int i = 0; i < 4; ++i) {
        // Both directions cover the four rows from cy - 2 to cy + 1; only the end where the widest
        // row lies differs.
        const int y = up ? cy + 1 - i : cy - 2 + i;
        RECT row{cx - 3 + i, y, cx + 4 - i, y + 1};
        FillRect(dc, &row, brush);
    }
}

namespace {

// The check mark, 7 pixels square: in each column a stroke of three pixels from this row down, falling to the
// third column and rising from there to the top right corner.
constexpr int kCheckMarkSide = 7;
// A top plus the stroke's three pixels must not exceed 7, or the mark leaves its square; the
// deepest column, 4 + 3, just fits.
constexpr int kCheckMarkTops[kCheckMarkSide] = {2, 3, 4, 3, 2, 1, 0};

}  // namespace

// Draws the box, then a grey inner square for the indeterminate state or the mark for the checked
// one; any other state leaves it empty. In a 13 pixel box the mark has a margin of 3 on each side.
void CheckBox(HDC dc, const RECT& box, UINT check, int face, int mark)
{
    FlatBox(dc, box, face, COLOR_3DSHADOW);
    if (check == BST_INDETERMINATE) {
        RECT inner = box;
        InflateRect(&inner, -3, -3);
        FillRect(dc, &inner, GetSysColorBrush(COLOR_GRAYTEXT));
        return;
    }
    if (check != BST_CHECKED) return;
    const int left = box.left + (box.right - box.left - kCheckMarkSide) / 2;
    const int top = box.top + (box.bottom - box.top - kCheckMarkSide) / 2;
    HBRUSH brush = GetSysColorBrush(mark);
    for (int column = 0; column < kCheckMarkSide; ++column) {
        const RECT stroke{left + column, top + kCheckMarkTops[column], left + column + 1,
                          top + kCheckMarkTops[column] + 3};
        FillRect(dc, &stroke, brush);
    }
}

// Arrow with the axes exchanged: left puts the tip at cx - 2, otherwise it lies at cx + 1.
void SideArrow(HDC dc, const RECT& rc, bool left, int color)
{
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    HBRUSH brush = GetSysColorBrush(color);
    // Columns of 7, 5, 3 and 1 pixels.
    for (int i = 0; i < 4; ++i) {
        const int x = left ? cx + 1 - i : cx - 2 + i;
        RECT column{x, cy - 3 + i, x + 1, cy + 4 - i};
        FillRect(dc, &column, brush);
    }
}

}  // namespace qvp::window
