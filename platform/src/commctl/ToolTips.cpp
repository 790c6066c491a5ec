// The tooltip control ("tooltips_class32"): tools by window (TTF_IDISHWND) or by rectangle, whose mouse
// messages it sees by subclassing (TTF_SUBCLASS) or by TTM_RELAYEVENT. When the mouse rests on a tool for the
// initial delay (the platform clock; 500 ms unless set) the tip shows as a real top-level window, with its text
// from the tool or asked of the tool's window with TTN_GETDISPINFOW; it hides on a click, when the mouse leaves
// the tool, and after the pop-up delay, as Windows' tooltip behaves.
// Tool records must have 64 or 72 bytes (the sizes with and without the last reserved member); any other size
// is refused with ERROR_INVALID_PARAMETER before the record is read. Nothing is drawn.
#include <algorithm>
#include <vector>

#include "commctl/CommonControls.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/resource.h"
#include "window/Controls.h"

namespace qvp::commctl {

namespace {

// Watches the mouse over registered tools and pops up a small window with a tool's text. Mouse
// messages reach Relay through ToolWindowHook or TTM_RELAYEVENT; Relay marks the tool as pending
// and starts the show timer. When that fires, TipProc checks MayShow and calls Show, which gets
// the text, sizes and places the window and starts the pop timer. Each tip window owns one
// TipState, whose pending, shown and quiet are indexes into its tool list, so DeleteTool has to
// shift them. Notifications run the tool window's code, which can change the list, so tools are
// copied or looked up again around them.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// The pair of hwnd and id identifies a tool. Its text takes one of three forms chosen by SetText:
// asked of hwnd when needed (callback), a string id (resource not 0), or the copy in text.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE instance = nullptr;
    std::u16string text;
    bool callback = false;
    UINT resource = 0;  // a string id of the instance, when the text is one
    LPARAM param = 0;
};

// The three indexes are -1 for none. Otherwise they must lie inside tools, because the code
// indexes the list with them unchecked.
struct TipState {
    std::vector<Tool> tools;
    bool active = true;
    // Zero or less sets no limit, and TipSize then breaks lines at newlines only.
    int maxWidth = -1;
    int initial = 500, autopop = 5000, reshow = 100;
    int pending = -1;  // the tool the mouse rests on, waiting for the initial delay
    int shown = -1;    // the tool whose tip shows
    int quiet = -1;    // the tool clicked: no tip until the mouse leaves it
};

using window::StateOf;

// With TTF_IDISHWND the id is itself the handle of the window the mouse is watched over, while
// hwnd is still the window that gets the notifications. Subclassing has to go by this window, not
// by hwnd.
HWND Subject(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// Handlers that take a tool record call this before they use any other member. A null record fails
// here too, so after true the pointer can be dereferenced.
bool SizeOk(const TOOLINFOW* ti)
{
    if (ti && (ti->cbSize == TTTOOLINFOW_V2_SIZE || ti->cbSize == TTTOOLINFOW_V3_SIZE)) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

int FindTool(const TipState* s, HWND hwnd, UINT_PTR id)
{
    for (std::size_t i = 0; i < s->tools.size(); ++i)
        if (s->tools[i].hwnd == hwnd && s->tools[i].id == id) return static_cast<int>(i);
    return -1;
}

void SetText(Tool* t, const TOOLINFOW& ti)
{
    // The callback marker is a pointer value and not an address, so it has to be recognised before
    // the last branch would copy a string from it. Null leaves the tool with an empty text, which
    // Show never displays.
    t->callback = ti.lpszText == LPSTR_TEXTCALLBACKW;
    t->resource = 0;
    t->text.clear();
    if (t->callback || !ti.lpszText) return;
    if (IS_INTRESOURCE(ti.lpszText)) t->resource = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti.lpszText));
    else t->text = ti.lpszText;
}

std::u16string LoadText(HINSTANCE instance, UINT id)
{
    LPCWSTR text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself in `text` and
    // returns its length. The resource string need not end in a null, so the copy is made by that
    // length.
    const int n = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? std::u16string(text, static_cast<std::size_t>(n)) : std::u16string();
}

// The tip's text: the tool's, or asked of the tool's window. The tool may be deleted while its window is asked,
// so it is looked up again afterwards.
std::u16string TipText(HWND h, TipState* s, int index)
{
    const Tool* t = &s->tools[static_cast<std::size_t>(index)];
    if (!t->callback) return t->resource ? LoadText(t->instance, t->resource) : t->text;
    // Copied out because `t` points into the vector, which may be reallocated or shortened while
    // the notification runs.
    const HWND toolWindow = t->hwnd;
    const UINT_PTR toolId = t->id;
    NMTTDISPINFOW di{};
    di.hdr.hwndFrom = h;
    di.hdr.idFrom = toolId;
    di.hdr.code = TTN_GETDISPINFOW;
    // The window may fill szText in place, point lpszText at a string of its own, or give a string
    // id with hinst. The branches after the call tell these apart.
    di.lpszText = di.szText;
    di.uFlags = t->flags;
    di.lParam = t->param;
    if (IsWindow(toolWindow)) SendMessageW(toolWindow, WM_NOTIFY, toolId, reinterpret_cast<LPARAM>(&di));
    std::u16string text;
    if (di.hinst && IS_INTRESOURCE(di.lpszText) && di.lpszText) {
        text = LoadText(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)));
    } else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(di.lpszText)) {
        // szText is the record's own buffer: never read past its 80 characters.
        const std::size_t limit = di.lpszText == di.szText ? 80 : 32767;
        for (std::size_t i = 0; i < limit && di.lpszText[i]; ++i) text.push_back(di.lpszText[i]);
    }
    // Looking the tool up by handle and id finds it even when its index has changed. `s` is
    // touched only if the tip window still exists, as its state goes with it.
    const int now = IsWindow(h) ? FindTool(s, toolWindow, toolId) : -1;
    // TTF_DI_SETITEM asks to keep the answer: with callback cleared, the next request returns the
    // stored text without a notification. The resource is already 0, since SetText clears it for
    // callback tools.
    if (now >= 0 && (di.uFlags & TTF_DI_SETITEM)) {
        s->tools[static_cast<std::size_t>(now)].callback = false;
        s->tools[static_cast<std::size_t>(now)].text = text;
    }
    return text;
}

// Safe to call with no tip showing: it then just stops the pop timer and sends nothing.
void Hide(HWND h, TipState* s)
{
    KillTimer(h, kPopTimer);
    if (s->shown < 0) return;
    // The copy and the reset of shown come before the notification. The TTN_POP handler may delete
    // the tool, and a nested Hide then finds nothing shown and does not send TTN_POP twice.
    const Tool tool = s->tools[static_cast<std::size_t>(s->shown)];
    s->shown = -1;
    ShowWindow(h, SW_HIDE);
    NMHDR nm{h, tool.id, TTN_POP};
    if (IsWindow(tool.hwnd)) SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&nm));
}

// The size of the tip for a text: lines broken at blanks to the maximum width, when one is set.
SIZE TipSize(HWND h, const TipState* s, const std::u16string& text)
{
    const int lineHeight = window::LineHeight(h);
    int widest = 0, lines = 0;
    std::size_t start = 0;
    // Using <= counts the empty line after a final newline: "ab\n" gives two lines, and an empty
    // text one.
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string_view line(text.data() + start, end - start);
        // Greedy breaking at blanks within the maximum width.
        while (true) {
            ++lines;
            if (s->maxWidth <= 0 || window::TextWidth(h, line) <= s->maxWidth) {
                widest = std::max(widest, window::TextWidth(h, line));
                break;
            }
            // Tries the last blank first and moves left until the piece before it fits. With 10
            // pixels a character and a maximum of 50, "aa bb cc" is cut at index 5: "aa bb" is 50
            // wide and "cc" goes on a second line.
            std::size_t cut = line.rfind(u' ');
            while (cut != std::u16string_view::npos && cut > 0 &&
                   window::TextWidth(h, line.substr(0, cut)) > s->maxWidth)
                cut = line.rfind(u' ', cut - 1);
            // No blank leaves a piece that fits, so the rest of the line stays whole and the tip
            // may become wider than the maximum.
            if (cut == std::u16string_view::npos || cut == 0) {
                widest = std::max(widest, window::TextWidth(h, line));
                break;
            }
            widest = std::max(widest, window::TextWidth(h, line.substr(0, cut)));
            line.remove_prefix(cut + 1);
        }
        start = end + 1;
    }
    // The extra pixels leave room for the frame and for the insets Draw puts around the text.
    return SIZE{widest + 8, lines * lineHeight + 6};
}

void Show(HWND h, TipState* s, int index)
{
    const HWND toolWindow = s->tools[static_cast<std::size_t>(index)].hwnd;
    const UINT_PTR toolId = s->tools[static_cast<std::size_t>(index)].id;
    const std::u16string text = TipText(h, s, index);
    // An empty text shows no tip and sends no TTN_SHOW. The window test comes first because
    // answering TTN_GETDISPINFOW may have destroyed the tip.
    if (!IsWindow(h) || text.empty()) return;
    index = FindTool(s, toolWindow, toolId);
    if (index < 0) return;
    const Tool tool = s->tools[static_cast<std::size_t>(index)];
    s->shown = index;
    // The text is stored before TTN_SHOW goes out, so the handler can already read it from the
    // tip, and Draw later paints from it.
    SetWindowTextW(h, text.c_str());
    NMHDR nm{h, tool.id, TTN_SHOW};
    // A non-zero answer to TTN_SHOW means the handler has positioned the tip itself; SWP_NOMOVE
    // then keeps that place and only the size is set.
    const bool placed = IsWindow(tool.hwnd) &&
                        SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&nm));
    if (!IsWindow(h)) return;
    const SIZE size = TipSize(h, s, text);
    POINT at;
    GetCursorPos(&at);
    // Moves the tip below the pointer: with a cursor 32 pixels high, it starts 21 pixels down.
    at.y += GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
    const UINT flags = SWP_NOACTIVATE | SWP_SHOWWINDOW | (placed ? SWP_NOMOVE : 0);
    SetWindowPos(h, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, flags);
    // An auto-pop time of 0 sets no timer, so the tip stays until something else hides it.
    if (s->autopop > 0) SetTimer(h, kPopTimer, static_cast<UINT>(s->autopop), nullptr);
}

// The tool under a point of a window's client area, or -1.
int ToolAt(const TipState* s, HWND hwnd, POINT pt)
{
    // The first match in the order of adding wins where rectangles overlap. PtInRect leaves out
    // the right and bottom edges, so adjoining rectangles do not share a pixel.
    for (std::size_t i = 0; i < s->tools.size(); ++i) {
        const Tool& t = s->tools[i];
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == hwnd) return static_cast<int>(i);
        } else if (t.hwnd == hwnd && PtInRect(&t.rect, pt)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Asked when the show timer fires, not when the mouse enters, so the window active at that moment
// counts. Without TTS_ALWAYSTIP that must be the top-level window holding the tool.
bool MayShow(HWND h, const TipState* s, const Tool& tool)
{
    if (!s->active || !IsWindow(tool.hwnd)) return false;
    if (StyleOf(h) & TTS_ALWAYSTIP) return true;
    return GetActiveWindow() == GetAncestor(tool.hwnd, GA_ROOT);
}

// A mouse message of a tool's window, seen by subclassing or relayed.
void Relay(HWND h, TipState* s, HWND hwnd, UINT msg, LPARAM lParam)
{
    switch (msg) {
    case WM_MOUSEMOVE: {
        const int tool = ToolAt(s, hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (tool != s->quiet) s->quiet = -1;
        if (tool >= 0 && tool == s->quiet) return;
        // Moves within the same tool neither restart the delay nor flicker the tip. The test for
        // tool >= 0 is needed because -1 would match an empty shown or pending and skip the hiding
        // below.
        if (tool >= 0 && (tool == s->shown || tool == s->pending)) return;
        Hide(h, s);
        KillTimer(h, kShowTimer);
        s->pending = tool;
        if (tool < 0) return;
        // TrackMouseEvent reports one leave per request, so it is asked again for each tool
        // entered. Without it, a mouse that goes straight out of the window would leave the tip
        // standing.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        SetTimer(h, kShowTimer, static_cast<UINT>(std::max(0, s->initial)), nullptr);
        return;
    }
    case WM_MOUSELEAVE:
        s->quiet = -1;
        s->pending = -1;
        KillTimer(h, kShowTimer);
        Hide(h, s);
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
        // Read before Hide resets shown. A click during the initial delay quiets the pending tool
        // in the same way.
        s->quiet = s->shown >= 0 ? s->shown : s->pending;
        s->pending = -1;
        KillTimer(h, kShowTimer);
        Hide(h, s);
        return;
    default: return;
    }
}

// The subclass id carries the tip's handle, so several tips can hook one window side by side and
// each call knows its own tip. The message is always passed on, so the tool's window still gets
// its mouse input.
LRESULT CALLBACK ToolWindowHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    HWND tip = reinterpret_cast<HWND>(id);
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE)
        if (auto* s = IsWindow(tip) ? StateOf<TipState>(tip) : nullptr) Relay(tip, s, hwnd, msg, lParam);
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// The caller must have taken the tool out of the list already, or the loop would find that tool
// itself and never remove the subclass.
void Unhook(HWND h, const TipState* s, HWND subject)
{
    for (const Tool& t : s->tools)
        if ((t.flags & TTF_SUBCLASS) && Subject(t) == subject) return;  // another tool still needs it
    if (IsWindow(subject)) RemoveWindowSubclass(subject, ToolWindowHook, reinterpret_cast<UINT_PTR>(h));
}

LRESULT AddTool(HWND h, TipState* s, const TOOLINFOW* ti)
{
    if (!SizeOk(ti)) return FALSE;
    if (FindTool(s, ti->hwnd, ti->uId) >= 0) return FALSE;
    Tool t;
    t.flags = ti->uFlags;
    t.hwnd = ti->hwnd;
    t.id = ti->uId;
    t.rect = ti->rect;
    t.instance = ti->hinst;
    t.param = ti->lParam;
    SetText(&t, *ti);
    // The hook is set before the tool is stored, so a failure leaves the list as it was. A second
    // tool on the same window repeats the same procedure and id, which does not add another
    // subclass.
    if (t.flags & TTF_SUBCLASS) {
        HWND subject = Subject(t);
        if (!IsWindow(subject) || !SetWindowSubclass(subject, ToolWindowHook, reinterpret_cast<UINT_PTR>(h), 0))
            return FALSE;
    }
    s->tools.push_back(std::move(t));
    return TRUE;
}

void DeleteTool(HWND h, TipState* s, int index)
{
    if (index == s->shown) Hide(h, s);
    if (index == s->pending) {
        KillTimer(h, kShowTimer);
        s->pending = -1;
    }
    const Tool gone = s->tools[static_cast<std::size_t>(index)];
    s->tools.erase(s->tools.begin() + index);
    // Later tools move down one place, and the indexes follow: with shown at 3, deleting tool 1
    // makes it 2. An index to the deleted tool itself becomes -1.
    for (int* i : {&s->shown, &s->pending, &s->quiet})
        if (*i > index) --*i;
        else if (*i == index) *i = -1;
    if (gone.flags & TTF_SUBCLASS) Unhook(h, s, Subject(gone));
}

// cbSize and lpszText stay as the caller set them; the text is fetched with TTM_GETTEXTW.
void FillInfo(const Tool& t, TOOLINFOW* out)
{
    out->uFlags = t.flags;
    out->hwnd = t.hwnd;
    out->uId = t.id;
    out->rect = t.rect;
    out->hinst = t.instance;
    out->lParam = t.param;
}

// The plain look: the info colours, a frame, and the text the tip shows (its window text, set when it was
// shown: drawing asks the tool nothing) a line at a time.
void Draw(HWND h, TipState* s, HDC dc)
{
    RECT c;
    GetClientRect(h, &c);
    window::ControlColors(h, dc, WM_CTLCOLORSTATIC);
    window::FlatBox(dc, c, COLOR_INFOBK, COLOR_WINDOWFRAME);
    if (s->shown < 0) return;
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    SetBkMode(dc, TRANSPARENT);
    // One character more than the length for the terminating null; the resize then cuts the string
    // to the characters actually copied.
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
    RECT r{c.left + 3, c.top + 1, c.right - 2, c.bottom - 1};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS);
}

LRESULT CALLBACK TipProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = StateOf<TipState>(h);
    // Some messages arrive before WM_NCCREATE has made the state, and they get the default
    // handling.
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    const auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
    switch (msg) {
    case WM_NCCREATE: window::MakeState<TipState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT: window::Painted(h, [&](HDC dc) { Draw(h, s, dc); }); return 0;
    // Deleting the tools removes the subclasses from their windows. It has to happen here, while
    // the state still exists: WM_NCDESTROY frees it.
    case WM_DESTROY:
        while (!s->tools.empty()) DeleteTool(h, s, static_cast<int>(s->tools.size()) - 1);
        return 0;
    case WM_NCDESTROY: window::DropState<TipState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    // Lets mouse messages through to the window below, so a tip under the pointer does not take
    // the mouse from its tool.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_TIMER:
        // Windows timers repeat, so each is stopped on its first tick.
        KillTimer(h, wParam);
        if (wParam == kShowTimer && s->pending >= 0) {
            const int tool = s->pending;
            s->pending = -1;
            if (MayShow(h, s, s->tools[static_cast<std::size_t>(tool)])) Show(h, s, tool);
        } else if (wParam == kPopTimer) {
            // Taken before Hide clears shown. Without it, the next small move over the same tool
            // would bring the tip back.
            s->quiet = s->shown;
            Hide(h, s);
        }
        return 0;
    case TTM_ACTIVATE:
        s->active = wParam != 0;
        if (!s->active) {
            KillTimer(h, kShowTimer);
            s->pending = -1;
            Hide(h, s);
        }
        return 0;
    case TTM_SETDELAYTIME: {
        // The time is a signed 16-bit value, and a negative one restores the default.
        // TTDT_AUTOMATIC derives the others from the initial delay: 200 gives 2000 for auto-pop
        // and 40 for reshow.
        const int ms = static_cast<short>(LOWORD(lParam));
        switch (wParam) {
        case TTDT_INITIAL: s->initial = ms < 0 ? 500 : ms; break;
        case TTDT_AUTOPOP: s->autopop = ms < 0 ? 5000 : ms; break;
        case TTDT_RESHOW: s->reshow = ms < 0 ? 100 : ms; break;
        case TTDT_AUTOMATIC:
            s->initial = ms < 0 ? 500 : ms;
            s->autopop = s->initial * 10;
            s->reshow = s->initial / 5;
            break;
        default: break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        return wParam == TTDT_AUTOPOP ? s->autopop : wParam == TTDT_RESHOW ? s->reshow : s->initial;
    case TTM_ADDTOOLW: return AddTool(h, s, ti);
    case TTM_DELTOOLW: {
        if (!SizeOk(ti)) return 0;
        const int i = FindTool(s, ti->hwnd, ti->uId);
        if (i >= 0) DeleteTool(h, s, i);
        return 0;
    }
    case TTM_NEWTOOLRECTW: {
        if (!SizeOk(ti)) return 0;
        const int i = FindTool(s, ti->hwnd, ti->uId);
        if (i >= 0) s->tools[static_cast<std::size_t>(i)].rect = ti->rect;
        return 0;
    }
    case TTM_UPDATETIPTEXTW: {
        if (!SizeOk(ti)) return 0;
        const int i = FindTool(s, ti->hwnd, ti->uId);
        if (i < 0) return 0;
        Tool& t = s->tools[static_cast<std::size_t>(i)];
        t.instance = ti->hinst;
        SetText(&t, *ti);
        if (i == s->shown) SetWindowTextW(h, TipText(h, s, i).c_str());
        return 0;
    }
    case TTM_GETTOOLINFOW: {
        if (!SizeOk(ti)) return FALSE;
        const int i = FindTool(s, ti->hwnd, ti->uId);
        if (i < 0) return FALSE;
        auto* out = reinterpret_cast<TOOLINFOW*>(lParam);
        FillInfo(s->tools[static_cast<std::size_t>(i)], out);
        return TRUE;
    }
    case TTM_SETTOOLINFOW: {
        if (!SizeOk(ti)) return 0;
        const int i = FindTool(s, ti->hwnd, ti->uId);
        if (i < 0) return 0;
        // The flags are not taken over, so the subclass set in AddTool still matches the tool's
        // TTF_SUBCLASS when it is deleted.
        Tool& t = s->tools[static_cast<std::size_t>(i)];
        t.rect = ti->rect;
        t.instance = ti->hinst;
        t.param = ti->lParam;
        SetText(&t, *ti);
        return 0;
    }
    case TTM_GETTEXTW: {
        auto* out = reinterpret_cast<TOOLINFOW*>(lParam);
        if (!SizeOk(out)) return 0;
        const int i = FindTool(s, out->hwnd, out->uId);
        if (i < 0 || !out->lpszText) return 0;
        // The buffer's size in characters is wParam (the older form gave none and meant 80).
        CopyText(TipText(h, s, i), out->lpszText, wParam ? wParam : 80);
        return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s->tools.size());
    case TTM_SETMAXTIPWIDTH: {
        const int old = s->maxWidth;
        s->maxWidth = static_cast<int>(lParam);
        return old;
    }
    case TTM_GETMAXTIPWIDTH: return s->maxWidth;
    case TTM_UPDATE:
        if (s->shown >= 0) {
            // Kept because Hide sets shown to -1. Show then asks for the text again and restarts
            // the pop-up time, without the initial delay or the MayShow test.
            const int tool = s->shown;
            Hide(h, s);
            Show(h, s, tool);
        }
        return 0;
    case TTM_POP: Hide(h, s); return 0;
    case TTM_RELAYEVENT: {
        const auto* m = reinterpret_cast<const MSG*>(lParam);
        if (m && ((m->message >= WM_MOUSEFIRST && m->message <= WM_MOUSELAST) || m->message == WM_MOUSELEAVE))
            Relay(h, s, m->hwnd, m->message, m->lParam);
        return 0;
    }
    case kQueryState: {
        *reinterpret_cast<std::string*>(lParam) = " tools=" + std::to_string(s->tools.size());
        return TRUE;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

WNDPROC ToolTipProcedure() { return TipProc; }

}  // namespace qvp::commctl
