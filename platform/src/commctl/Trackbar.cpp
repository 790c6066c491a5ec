// The trackbar ("msctls_trackbar32"): a range, a position, line and page steps and tick marks. The thumb is
// dragged (TB_THUMBTRACK while it moves, TB_THUMBPOSITION where it is let go), a click beside it pages towards the
// click, and the arrow, page, Home and End keys step it; each change is told with WM_HSCROLL (WM_VSCROLL for
// TBS_VERT) after the position moved, and TB_ENDTRACK when the button or key is released, as Windows' trackbar
// behaves. A held button does not repeat here; nothing is drawn.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "commctl/CommonControls.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "window/Controls.h"

namespace qvp::commctl {

namespace {

// Keeps a position within a range and turns mouse and key input into changes of it. Geometry is
// worked out along the control, whatever its direction: Extent and Channel give the lengths,
// ToCoordinate and ToPosition convert between positions and pixels, and Thumb turns the result
// back for TBS_VERT. User input that changes the position goes through Move, which clamps,
// repaints and tells the parent, while the TBM_ messages set the TrackState directly and tell
// nobody. Low <= pos <= high has to hold after each change, as Clamp and the conversions rely on
// it.
constexpr int kThumbWidth = 11;
constexpr int kMargin = 8;  // from each end of the control to the channel's end
// Bounds the work and memory for automatic ticks, where a huge range with a frequency of 1 would
// otherwise fill the list.
constexpr std::size_t kMaxTicks = 65536;

struct TrackState {
    int low = 0, high = 100, pos = 0;
    int line = 1;
    int page = -1;  // -1: a fifth of the range
    int frequency = 1;
    std::vector<DWORD> ticks;  // the interior tick marks set with TBM_SETTIC
    // Holds the array whose address TBM_GETPTICS hands out, so that it outlives the call.
    std::vector<DWORD> reported;
    int selStart = 0, selEnd = 0;
    int thumbLength = 0;  // 0: from the control's size
    HWND buddies[2] = {};
    // At most one of dragging and paging is set by a button press; both are cleared when the
    // button goes up or the capture is lost.
    bool dragging = false;
    bool paging = false;
    // The distance from the thumb's centre to the point where it was grabbed, along the control.
    int dragOffset = 0;
};

using window::StateOf;

bool Vertical(HWND h) { return (StyleOf(h) & TBS_VERT) != 0; }

// For 0..100 the default page is 20; for 0..3 the division gives 0 and the maximum makes it 1. A
// page set to 0 is kept, and paging then moves nothing.
int PageSize(const TrackState* s) { return s->page >= 0 ? s->page : std::max(1, (s->high - s->low) / 5); }

// Length along the control and breadth across it.
void Extent(HWND h, int* along, int* across)
{
    RECT r;
    GetClientRect(h, &r);
    *along = Vertical(h) ? r.bottom : r.right;
    *across = Vertical(h) ? r.right : r.bottom;
}

// The channel as Windows reports it: measured along the control even for a vertical one.
RECT Channel(HWND h)
{
    int along, across;
    Extent(h, &along, &across);
    // A control 200 long and 30 across gives 8, 13, 192, 17. The maximum keeps the right end from
    // falling before the left in a control shorter than both margins.
    return RECT{kMargin, across / 2 - 2, std::max(kMargin, along - kMargin), across / 2 + 2};
}

int ToCoordinate(HWND h, const TrackState* s, int pos)
{
    const RECT c = Channel(h);
    // An empty range counts as 1 to avoid dividing by zero; the position then equals low and lands
    // on the channel's start.
    const int span = s->high > s->low ? s->high - s->low : 1;
    // With a channel from 8 to 192 and a range of 0..100, position 25 lies at 8 + 25 * 184 / 100 =
    // 54. The product is 64 bits wide because a large range times the channel's length would
    // overflow an int.
    return c.left + static_cast<int>(static_cast<int64_t>(pos - s->low) * (c.right - c.left) / span);
}

int ToPosition(HWND h, const TrackState* s, int coordinate)
{
    const RECT c = Channel(h);
    const int width = std::max<int>(1, c.right - c.left);
    const int64_t span = static_cast<int64_t>(s->high) - s->low;
    // Points beyond the channel count as its ends, so a drag past the control stops at low or
    // high.
    const int64_t offset = std::clamp<int64_t>(coordinate - c.left, 0, width);
    // The first position whose place is at or after the point: the exact inverse of ToCoordinate wherever the
    // channel has at least a pixel per position.
    return static_cast<int>(s->low + (offset * span + width - 1) / width);
}

RECT Thumb(HWND h, const TrackState* s)
{
    int along, across;
    Extent(h, &along, &across);
    // Unless set, the length is the breadth less 4, kept between 4 and 21: a control 30 across
    // gets 21.
    const int length = s->thumbLength > 0 ? s->thumbLength : std::max(4, std::min(across - 4, 21));
    const int at = ToCoordinate(h, s, s->pos);
    const int top = (across - length) / 2;
    // The thumb is centred on the position's pixel: at 54 it runs from 49 up to but not including
    // 60.
    if (Vertical(h)) return RECT{top, at - kThumbWidth / 2, top + length, at - kThumbWidth / 2 + kThumbWidth};
    return RECT{at - kThumbWidth / 2, top, at - kThumbWidth / 2 + kThumbWidth, top + length};
}

int Clamp(const TrackState* s, int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, s->low, s->high)); }

void Tell(HWND h, const TrackState* s, WORD code)
{
    // Only 16 bits fit in the high word, so position 70000 arrives as 4464; a parent with a larger
    // range has to ask with TBM_GETPOS.
    const WORD high = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? static_cast<WORD>(s->pos) : 0;
    if (HWND parent = GetParent(h))
        SendMessageW(parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, high),
                     reinterpret_cast<LPARAM>(h));
}

// The new position is stored before the parent is told, so its handler reads it with TBM_GETPOS.
// The message goes out even if clamping left the position unchanged, as with an arrow key at the
// end of the range. `to` is 64 bits wide so that a step past the int limits clamps and does not
// wrap.
void Move(HWND h, TrackState* s, int64_t to, WORD code)
{
    s->pos = Clamp(s, to);
    InvalidateRect(h, nullptr, FALSE);
    Tell(h, s, code);
}

// The interior tick marks: those set, and with TBS_AUTOTICKS one every `frequency` from the minimum.
std::vector<DWORD> Ticks(HWND h, const TrackState* s)
{
    std::vector<DWORD> ticks = s->ticks;
    if ((StyleOf(h) & TBS_AUTOTICKS) && s->frequency > 0)
        for (int64_t t = static_cast<int64_t>(s->low) + s->frequency; t < s->high && ticks.size() < kMaxTicks;
             t += s->frequency)
            ticks.push_back(static_cast<DWORD>(t));
    std::sort(ticks.begin(), ticks.end());
    // A tick set by hand may coincide with an automatic one; after sorting, unique drops the
    // double so that counts and indexes see it once.
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

void Key(HWND h, TrackState* s, WPARAM vk)
{
    switch (vk) {
    case VK_LEFT:
    case VK_UP: Move(h, s, static_cast<int64_t>(s->pos) - s->line, TB_LINEUP); break;
    case VK_RIGHT:
    case VK_DOWN: Move(h, s, static_cast<int64_t>(s->pos) + s->line, TB_LINEDOWN); break;
    case VK_PRIOR: Move(h, s, static_cast<int64_t>(s->pos) - PageSize(s), TB_PAGEUP); break;
    case VK_NEXT: Move(h, s, static_cast<int64_t>(s->pos) + PageSize(s), TB_PAGEDOWN); break;
    case VK_HOME: Move(h, s, s->low, TB_TOP); break;
    case VK_END: Move(h, s, s->high, TB_BOTTOM); break;
    default: break;
    }
}

// Has to name the same keys as Key: it decides which key releases send TB_ENDTRACK, so a key
// missing here would neither step nor end.
bool IsStepKey(WPARAM vk)
{
    return vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
           vk == VK_HOME || vk == VK_END;
}

// The plain look: a sunken channel and a raised thumb at the position, on the parent's background.
void Draw(HWND h, const TrackState* s, HDC dc)
{
    HBRUSH back = window::ControlColors(h, dc, WM_CTLCOLORSTATIC);
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, back);
    RECT channel = Channel(h);
    // Channel measures along the control, so its axes are swapped for a vertical one; Thumb
    // already returns client coordinates.
    if (Vertical(h)) channel = RECT{channel.top, channel.left, channel.bottom, channel.right};
    window::FlatBox(dc, channel, COLOR_WINDOW, COLOR_3DSHADOW);
    RECT thumb = Thumb(h, s);
    window::FlatBox(dc, thumb, IsWindowEnabled(h) ? COLOR_3DFACE : COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    if (GetFocus() == h) {
        RECT focus = c;
        DrawFocusRect(dc, &focus);
    }
}

LRESULT CALLBACK TrackProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = StateOf<TrackState>(h);
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: window::MakeState<TrackState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT: window::Painted(h, [&](HDC dc) { Draw(h, s, dc); }); return 0;
    case WM_NCDESTROY: window::DropState<TrackState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        SetFocus(h);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT thumb = Thumb(h, s);
        const int along = Vertical(h) ? pt.y : pt.x;
        SetCapture(h);
        if (PtInRect(&thumb, pt)) {
            s->dragging = true;
            // Remembering the offset keeps the thumb from jumping to the pointer. Grabbed at 57
            // with its centre at 54, the offset is 3, and moving to 58 looks up pixel 55.
            s->dragOffset = along - ToCoordinate(h, s, s->pos);
        } else {
            // Set before Move, which sends to the parent at once, so that the button's release
            // ends with TB_ENDTRACK.
            s->paging = true;
            const bool before = along < ToCoordinate(h, s, s->pos);
            Move(h, s, static_cast<int64_t>(s->pos) + (before ? -PageSize(s) : PageSize(s)),
                 before ? TB_PAGEUP : TB_PAGEDOWN);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->dragging) {
            const int along = Vertical(h) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
            const int to = ToPosition(h, s, along - s->dragOffset);
            // Moves too small to reach another position are not reported to the parent.
            if (to != s->pos) Move(h, s, to, TB_THUMBTRACK);
        }
        return 0;
    case WM_LBUTTONUP: {
        // Read before the capture goes: losing it ends a drag.
        const bool dragged = s->dragging, paged = s->paging;
        // ReleaseCapture sends WM_CAPTURECHANGED before it returns, which clears the same flags;
        // the copies above decide what is told. A release with no press before it tells nothing.
        s->dragging = s->paging = false;
        if (GetCapture() == h) ReleaseCapture();
        if (dragged) Tell(h, s, TB_THUMBPOSITION);
        if (dragged || paged) Tell(h, s, TB_ENDTRACK);
        return 0;
    }
    case WM_CAPTURECHANGED: s->dragging = s->paging = false; return 0;
    case WM_KEYDOWN:
        if (IsStepKey(wParam)) Key(h, s, wParam);
        return 0;
    case WM_KEYUP:
        if (IsStepKey(wParam)) Tell(h, s, TB_ENDTRACK);
        return 0;
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->low;
    case TBM_GETRANGEMAX: return s->high;
    case TBM_SETPOS:
        s->pos = Clamp(s, static_cast<int>(lParam));
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case TBM_SETRANGE:
        s->low = static_cast<short>(LOWORD(lParam));
        // The words are signed 16-bit values, so wider limits need TBM_SETRANGEMIN and
        // TBM_SETRANGEMAX. A maximum below the minimum is raised to it.
        s->high = std::max(s->low, static_cast<int>(static_cast<short>(HIWORD(lParam))));
        s->pos = Clamp(s, s->pos);
        return 0;
    case TBM_SETRANGEMIN:
        s->low = static_cast<int>(lParam);
        // The limit just set wins and pushes the other: a minimum of 150 on 0..100 gives 150..150,
        // and the position becomes 150. TBM_SETRANGEMAX does the same downwards.
        s->high = std::max(s->high, s->low);
        s->pos = Clamp(s, s->pos);
        return 0;
    case TBM_SETRANGEMAX:
        s->high = static_cast<int>(lParam);
        s->low = std::min(s->low, s->high);
        s->pos = Clamp(s, s->pos);
        return 0;
    case TBM_SETTIC:
        // The ends are refused because the list holds interior ticks; TBM_GETNUMTICS counts the
        // two ends itself.
        if (static_cast<int>(lParam) <= s->low || static_cast<int>(lParam) >= s->high || s->ticks.size() >= kMaxTicks)
            return FALSE;
        s->ticks.push_back(static_cast<DWORD>(lParam));
        return TRUE;
    case TBM_CLEARTICS: s->ticks.clear(); return 0;
    case TBM_GETNUMTICS:
        if (StyleOf(h) & TBS_NOTICKS) return 0;
        // The 2 stands for the ticks at both ends, so 0..10 with automatic ticks every 3 counts 5.
        // TBM_GETTIC and TBM_GETTICPOS index the interior ones alone, from 0.
        return static_cast<LRESULT>(Ticks(h, s).size() + 2);
    case TBM_GETTIC: {
        const auto ticks = Ticks(h, s);
        return wParam < ticks.size() ? static_cast<LRESULT>(ticks[wParam]) : -1;
    }
    case TBM_GETPTICS:
        // The returned pointer stays valid until the next TBM_GETPTICS or the end of the window,
        // as either replaces or frees the array.
        s->reported = Ticks(h, s);
        return s->reported.empty() ? 0 : reinterpret_cast<LRESULT>(s->reported.data());
    case TBM_GETTICPOS: {
        const auto ticks = Ticks(h, s);
        return wParam < ticks.size() ? ToCoordinate(h, s, static_cast<int>(ticks[wParam])) : -1;
    }
    case TBM_SETSEL:
        s->selStart = static_cast<short>(LOWORD(lParam));
        s->selEnd = static_cast<short>(HIWORD(lParam));
        return 0;
    case TBM_SETSELSTART: s->selStart = static_cast<int>(lParam); return 0;
    case TBM_SETSELEND: s->selEnd = static_cast<int>(lParam); return 0;
    case TBM_GETSELSTART: return s->selStart;
    case TBM_GETSELEND: return s->selEnd;
    case TBM_CLEARSEL: s->selStart = s->selEnd = 0; return 0;
    case TBM_SETTICFREQ: s->frequency = static_cast<int>(wParam); return 0;
    case TBM_SETPAGESIZE: {
        const int old = PageSize(s);
        s->page = std::max(0, static_cast<int>(lParam));
        return old;
    }
    case TBM_GETPAGESIZE: return PageSize(s);
    case TBM_SETLINESIZE: {
        const int old = s->line;
        // A line of 0 is allowed: the arrow keys then leave the position alone but still tell the
        // parent.
        s->line = std::max(0, static_cast<int>(lParam));
        return old;
    }
    case TBM_GETLINESIZE: return s->line;
    case TBM_GETTHUMBRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = Thumb(h, s);
        return 0;
    case TBM_GETCHANNELRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = Channel(h);
        return 0;
    case TBM_SETTHUMBLENGTH: s->thumbLength = std::max(0, static_cast<int>(wParam)); return 0;
    case TBM_GETTHUMBLENGTH: {
        const RECT t = Thumb(h, s);
        // The length is the thumb's side across the control, which is its width when the control
        // is vertical.
        return Vertical(h) ? t.right - t.left : t.bottom - t.top;
    }
    case TBM_SETBUDDY: {
        HWND& slot = s->buddies[wParam ? 0 : 1];
        HWND old = slot;
        slot = reinterpret_cast<HWND>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddies[wParam ? 0 : 1]);
    case kQueryState:
        *reinterpret_cast<std::string*>(lParam) =
            " pos=" + std::to_string(s->pos) + " range=" + std::to_string(s->low) + ".." + std::to_string(s->high);
        return TRUE;
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

WNDPROC TrackbarProcedure() { return TrackProc; }

}  // namespace qvp::commctl
