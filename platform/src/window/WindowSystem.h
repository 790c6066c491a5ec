// The window system's own state: windows (objects of the handle table), classes, and one queue per thread.
// One lock guards all of it; it is never held while a window procedure runs, so procedures may call any
// function and other threads may send meanwhile.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/Handles.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

namespace qvp::gdi {
class Canvas;
class Region;
}  // namespace qvp::gdi

namespace qvp::window {

// Sends nested deeper than this on one thread fail with ERROR_STACK_OVERFLOW.
constexpr int kMaxSendDepth = 200;
// Windows' default quota of windows per process.
constexpr std::size_t kMaxWindows = 10000;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCWSTR menuName = nullptr;  // an ordinal, or menuNameText's characters
    std::u16string menuNameText;
    std::vector<BYTE> extra;
    bool builtin = false;
    std::size_t windows = 0;  // live windows of the class
};

// What the dialog manager keeps with a window it made.
struct DialogState {
    DialogState() = default;
    DialogState(const DialogState&) = delete;
    DialogState& operator=(const DialogState&) = delete;
    ~DialogState();
    HFONT font = nullptr;
    HFONT ownFont = nullptr;  // the template's font, made for the dialog and deleted with it
    SIZE baseUnits{0, 0};     // cxChar, cyChar of the dialog font
    bool ended = false;
    INT_PTR result = 0;
    UINT defId = 0;  // DM_SETDEFID's id; 0 when none was set
    HWND savedFocus = nullptr;
    HWND disabledOwner = nullptr;  // the owner a modal loop disabled, enabled again by EndDialog
};

// The values of a window's standard scroll bar (SB_HORZ, SB_VERT); Windows' default range is 0 to 100.
struct ScrollBarValues {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;       // where the thumb is dragged to, while it is
    bool disabled = false;  // kept shown and disabled by SIF_DISABLENOSCROLL though it needs no scrolling
    bool dragging = false;  // the thumb follows the mouse
    int pressed = 0;        // the part the button holds down (ScrollBars.cpp), 0 for none
};

// The scroll bar the left button went down on: until it comes up, the mouse input of the thread is the bar's.
struct ScrollTrack {
    HWND hwnd = nullptr;  // null: no bar is tracked
    int bar = 0;
    int part = 0;
    int grab = 0;              // along the bar, from the thumb's start to the point pressed
    bool keepCapture = false;  // the window held the mouse before and keeps it after
};

struct ThreadQueue;

class Window final : public KernelObject {
public:
    HandleKind Kind() const override { return HandleKind::Window; }

    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // the desktop for a top-level window
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, topmost first
    RECT rect{};                 // in the parent's client coordinates (the screen's for a top-level window)
    RECT client{};               // in the same coordinates
    std::u16string text;
    LONG_PTR id = 0;  // GWLP_ID (the menu of a top-level window)
    HINSTANCE instance = nullptr;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    std::vector<std::pair<std::u16string, HANDLE>> props;
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    HFONT font = nullptr;
    bool invalid = false;
    RECT invalidRect{};  // the update region's extent
    // The update region in client coordinates; null while invalid: the whole client area.
    std::shared_ptr<gdi::Region> update;
    bool erase = false;    // WM_ERASEBKGND due at the next BeginPaint
    bool ncPaint = false;  // WM_NCPAINT due
    // A top-level window's picture: the size of its window rectangle; its children draw into their part.
    std::shared_ptr<gdi::Canvas> canvas;
    bool destroying = false;
    bool destroyed = false;
    std::unique_ptr<DialogState> dialog;
    ScrollBarValues scrollBars[2];  // SB_HORZ, SB_VERT
    bool scrollBarsMade = false;    // set by the scroll bar functions: the window has bars without their styles
};

struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    bool wantsReply = true;
    std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    int64_t due = 0;
    TIMERPROC proc = nullptr;
};

struct ThreadQueue {
    DWORD threadId = 0;
    bool alive = true;
    std::deque<MSG> posted;  // posted messages and input, in the order given
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quitCode = 0;
    std::condition_variable_any wake;
    std::vector<Timer> timers;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HWND leaveTracked = nullptr;  // TrackMouseEvent(TME_LEAVE)
    BYTE keys[256] = {};          // as of the last message taken
    BYTE asyncKeys[256] = {};     // as of the last input given
    int depth = 0;
    bool overflowLogged = false;
    std::vector<std::shared_ptr<SentMessage>> replying;  // sends from other threads being handled
    MSG last{};                                          // the last message taken (time and position)
    // The driver's step, run when the modal loop of a dialog idles; true when it did something.
    std::function<bool(HWND)> idle;
    ScrollTrack scrollTrack;
};

struct System {
    std::recursive_mutex lock;
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::size_t windowCount = 0;
    ATOM nextAtom = 0xC000;
    UINT_PTR nextTimerId = 0x7FFF0000;
    HWND foreground = nullptr;
    POINT cursor{0, 0};
    std::size_t beeps = 0;
    // The last top-level window that opened at the default place: the next one cascades from it.
    std::weak_ptr<Window> lastDefaultPlace;
};

System& Sys();

// The desktop window; its handle is outside the handle table (it is never counted or closed).
HWND DesktopHandle();
Window& Desktop();

// The live window behind a handle (the desktop included), or null. Live sets ERROR_INVALID_WINDOW_HANDLE
// when there is none.
std::shared_ptr<Window> Find(HWND hwnd);
std::shared_ptr<Window> Live(HWND hwnd);
// The live windows of a parent's children in z-order (null where a handle names none), looked up together under
// one lock of the handle table; the window system's lock held.
std::vector<std::shared_ptr<Window>> FindChildren(const Window& parent);

// The calling thread's queue, made on first use.
ThreadQueue& CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueuePtr();

// The platform clock in milliseconds.
int64_t NowMs();

// Screen rectangle of a window's client area / whole window; the offset of its client origin on the screen.
RECT ScreenWindowRect(const Window& w);
POINT ClientOrigin(const Window& w);  // lock held
bool IsDescendant(HWND ancestor, HWND hwnd);
bool IsVisibleChain(HWND hwnd);
bool IsEnabledChain(HWND hwnd);

// Where top-level windows open (Placement.cpp). One monitor here: the work area (SPI_GETWORKAREA) of the monitor
// that holds any window is the screen's.
RECT WorkAreaOf(HWND window);
// The default place (CW_USEDEFAULT) of a new top-level window of a size: one cascade step (the caption's height
// and a frame's) right of and below the last window that took a default place and is still there, else one step
// in from the work area's corner; the first place again when the window would leave the work area there.
POINT DefaultPlace(SIZE size);
// Records a window that opened at its default place; lock not held.
void TookDefaultPlace(HWND hwnd);
// Centres a top-level window in the work area of the monitor that holds its owner (DS_CENTER, message boxes),
// kept inside it from the top left when it is larger.
void CentreInWorkArea(HWND hwnd, HWND owner);

// Calls a window's current procedure at once, counting the nesting (the send-depth bound).
LRESULT CallNested(HWND hwnd, WNDPROC proc, UINT message, WPARAM wParam, LPARAM lParam);
// F1's help request (WM_HELP with the window's HELPINFO) for a key message of the window. Windows makes it
// from the key itself, so a procedure that takes the key away from DefWindowProc still gets help asked:
// DispatchMessageW sends it after the procedure when DefWindowProc did not, and DefWindowProc sends it once.
bool IsHelpKey(UINT message, WPARAM wParam);
void SendHelpForKey(HWND hwnd);
// Set by DispatchMessageW around an F1 key message: 1 while no help was sent for it, 2 once it was.
int& HelpKeyState();
// Drops what the thread queues hold for a window that is being destroyed, and its timers.
void ForgetWindow(const Window& w);
// Adds a message to a thread's queue (input from the driver, posts).
bool PostTo(const std::shared_ptr<ThreadQueue>& queue, const MSG& msg);
// Runs the sends other threads wait on; the lock is held on entry and exit.
void AnswerSends(std::unique_lock<std::recursive_mutex>& lk, ThreadQueue& q);
// Waits until the calling thread's queue may have something: a post, a send, a due timer.
void WaitForWork();

// The registered class for a name or atom, or null.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name);
// Registers a class of the platform's own (the dialog class, the standard controls); answers its atom. A
// built-in class cannot be unregistered.
ATOM RegisterBuiltinClass(const WNDCLASSEXW& wc, ATOM atom = 0);
// Makes sure the built-in classes are registered.
void EnsureBuiltinClasses();

// Marks a window's whole client area (and frame) to be painted, as showing it does; lock held.
void InvalidateAll(Window& w);

// The dialog class's procedure and its state.
DialogState* DialogOf(const std::shared_ptr<Window>& w);

// Takes the frame a window's styles give it from a rectangle (WM_NCCALCSIZE), as AdjustWindowRectEx adds it.
void TakeFrame(DWORD style, DWORD exStyle, RECT* client);

// The standard scroll bars' part of DefWindowProcW (ScrollBars.cpp).
// Takes the room of the bars a window's styles show from its client rectangle (WM_NCCALCSIZE), where it has room.
void TakeScrollBarRoom(DWORD style, DWORD exStyle, RECT* client);
// HTVSCROLL or HTHSCROLL for a screen point on a bar that shows, else HTNOWHERE.
LRESULT ScrollBarHitTest(HWND hwnd, POINT screen);
// Draws the bars that show on a context of the whole window (WM_NCPAINT).
void DrawScrollBars(HWND hwnd, HDC windowContext);
// The left button down on a bar (WM_NCLBUTTONDOWN with HTVSCROLL or HTHSCROLL): the first WM_VSCROLL or
// WM_HSCROLL, and the mouse taken until the button comes up.
void PressScrollBar(HWND hwnd, WPARAM hit, POINT screen);
// Ends the tracking of a window's bar without its button coming up (WM_CANCELMODE, the mouse taken away):
// SB_ENDSCROLL.
void CancelScrollTracking(HWND hwnd);
// Whether a bar is tracked on the queue and takes this mouse message (lock held); false for any other message.
bool ScrollTrackWants(ThreadQueue& q, const MSG& msg);
// Hands a message ScrollTrackWants took to the bar (lock not held).
void ScrollTrackTake(const MSG& msg);
// Whether a window's bar shows (its style bit and room in the frame), with its values.
bool ShownScrollBar(HWND hwnd, int bar, ScrollBarValues* values);

}  // namespace qvp::window
