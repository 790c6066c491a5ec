// Windows: creation and destruction with Windows' message sequences, the tree, state and geometry, and the one
// desktop.
#include <algorithm>

#include "gdi/DeviceContexts.h"
#include "win/gdi.h"
#include "win/metrics.h"
#include "win/sync.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

// The desktop's handle: a value the handle table never gives (it counts up from 0x1000 in steps of 4).
const HWND kDesktop = reinterpret_cast<HWND>(uintptr_t{0x7FFFFFF0});

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The frame a window's styles give it here: 1 pixel for a border or dialog frame, the caption bar under it for
// WS_CAPTION (SM_CYCAPTION high), 2 more for a client edge and 1 for a static edge. No menu bar is drawn.
RECT FrameInsets(DWORD style, DWORD exStyle)
{
    // The three bits below WS_CAPTION's test share one pixel: a window with both WS_BORDER and
    // WS_THICKFRAME still gets b = 1. Edges add to it, so a bordered window with a client edge has
    // b = 3.
    int b = (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME) ? 1 : 0;
    if (exStyle & WS_EX_CLIENTEDGE) b += 2;
    if (exStyle & WS_EX_STATICEDGE) b += 1;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole mask is compared; testing for
    // any bit would give a merely bordered window a caption bar.
    const int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
    // These are four thicknesses, not a rectangle: left, top, right and bottom, with the caption
    // added to the top alone.
    return RECT{b, b + caption, b, b};
}

// Builds the desktop's window object without entering it in the handle table, so Lookup and
// DestroyWindow treat its handle as a special case.
std::shared_ptr<Window> MakeDesktop()
{
    auto d = std::make_shared<Window>();
    d->handle = kDesktop;
    d->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    gdi::Screen screen = gdi::CurrentScreen();
    d->rect = RECT{0, 0, screen.width, screen.height};
    d->client = d->rect;
    d->proc = DefWindowProcW;
    d->text = u"";
    return d;
}

// The live window, lock held by the caller or not (the handle table has its own lock).
std::shared_ptr<Window> Lookup(HWND hwnd)
{
    if (!hwnd) return nullptr;
    if (hwnd == kDesktop) {
        // The desktop follows the screen settings as they are now.
        Window& d = Desktop();
        // The aliasing constructor with an empty owner gives a non-null pointer that owns nothing.
        // Dropping it does not free the desktop, which lives in the static inside Desktop().
        return std::shared_ptr<Window>(std::shared_ptr<Window>{}, &d);
    }
    auto object = handles::Get(hwnd);
    // The table also holds other kinds of objects, so the kind must be checked before the static
    // cast below.
    if (!object || object->Kind() != HandleKind::Window) return nullptr;
    auto w = std::static_pointer_cast<Window>(std::move(object));
    // A window object can outlive its window while some caller holds a shared pointer. The flag
    // makes the handle dead from the moment DestroyWindow sets it, even before the handle leaves
    // the table.
    return w->destroyed ? nullptr : w;
}

// The windows of a parent in z-order (the desktop's are the top-level windows).
std::vector<HWND>& ChildList(Window& parent) { return parent.children; }

// Takes a window out of its parent's list but leaves w.parent as it is; SetParent overwrites that
// field afterwards. It does not lock, so the caller holds Sys().lock while the list changes.
void Unlink(Window& w)
{
    auto parent = Lookup(w.parent);
    if (!parent) return;
    auto& list = ChildList(*parent);
    list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

// The receiving procedure can do anything, including destroy the window or its relatives. Callers
// here therefore release Sys().lock before sending, and look the handle up again before relying on
// the window afterwards.
LRESULT SendTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(hwnd, message, wParam, lParam);
}

// The children of a window, in order.
std::vector<HWND> ChildrenOf(HWND hwnd)
{
    auto w = Lookup(hwnd);
    if (!w) return {};
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // Returns a copy, so a caller can walk it while message handlers add or destroy children.
    return w->children;
}

// Collects a window and its descendants, parents first. Iterative: a chain of nested windows may be as deep as the
// window quota.
void Subtree(HWND hwnd, std::vector<HWND>* out)
{
    std::vector<HWND> stack{hwnd};
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        out->push_back(h);
        std::vector<HWND> kids = ChildrenOf(h);
        // Pushed in reverse so that the first child is popped first. For W with children A and B,
        // where A has a child A1, the output is W, A, A1, B. The starting window is therefore
        // element 0.
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
}

// A window's descendants, children before their parent (each child's own children first).
void PostOrder(HWND hwnd, std::vector<HWND>* out)
{
    // Each window is put on the stack twice: first to be expanded, then, marked true, beneath its
    // children to be written out once they are done. W with children A and B gives A, B, W, so the
    // starting window comes last.
    std::vector<std::pair<HWND, bool>> stack{{hwnd, false}};
    while (!stack.empty()) {
        auto [h, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            out->push_back(h);
            continue;
        }
        stack.emplace_back(h, true);
        std::vector<HWND> kids = ChildrenOf(h);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, false);
    }
}

// The top-level windows owned by a window.
std::vector<HWND> OwnedBy(HWND owner)
{
    std::vector<HWND> out;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // Owned windows are top-level, so scanning the desktop's list is enough. The result is a copy
    // because DestroyWindow destroys its entries while walking it.
    for (HWND top : Desktop().children) {
        auto w = Lookup(top);
        if (w && w->owner == owner) out.push_back(top);
    }
    return out;
}

// Sends WM_NCCALCSIZE for a proposed window rectangle and keeps the client rectangle it answers.
void CalcClient(HWND hwnd, const RECT& proposed)
{
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = proposed;
    // With wParam FALSE the message carries a plain RECT, which goes in as the window rectangle
    // and comes back as the client rectangle, both in the parent's client coordinates.
    SendTo(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&params.rgrc[0]));
    auto w = Lookup(hwnd);
    if (!w) return;
    RECT c = params.rgrc[0];
    // A window smaller than its frame could get an inverted client area. An answer of left 1 and
    // right 0 becomes left 1 and right 1, a width of 0.
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    w->client = c;
}

}  // namespace

Window& Desktop()
{
    // Built once, on first use. Later calls compare the size with the current screen and refresh
    // both rectangles, so a Lookup of the desktop handle also brings its size up to date.
    static std::shared_ptr<Window> desktop = MakeDesktop();
    gdi::Screen screen = gdi::CurrentScreen();
    if (desktop->rect.right != screen.width || desktop->rect.bottom != screen.height) {
        desktop->rect = RECT{0, 0, screen.width, screen.height};
        desktop->client = desktop->rect;
    }
    return *desktop;
}

HWND DesktopHandle() { return kDesktop; }

std::shared_ptr<Window> Find(HWND hwnd) { return Lookup(hwnd); }

// Looks the children up in a single call to the handle table. Slot i of the result belongs to
// parent.children[i] and is null for a child that is gone, so indexes stay matched. It takes no
// lock itself, and the list must not change while it is copied.
std::vector<std::shared_ptr<Window>> FindChildren(const Window& parent)
{
    const std::vector<HANDLE> handles(parent.children.begin(), parent.children.end());
    std::vector<std::shared_ptr<KernelObject>> objects(handles.size());
    qvp::handles::GetEach(handles.data(), handles.size(), objects.data());
    std::vector<std::shared_ptr<Window>> out(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i] || objects[i]->Kind() != HandleKind::Window) continue;
        auto w = std::static_pointer_cast<Window>(std::move(objects[i]));
        if (!w->destroyed) out[i] = std::move(w);
    }
    return out;
}

// Lookup that also records the error, for the API functions that report a bad handle. IsWindow,
// IsChild and IsWindowVisible use plain Lookup and so leave the last error alone.
std::shared_ptr<Window> Live(HWND hwnd)
{
    auto w = Lookup(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// A client rectangle is stored relative to the parent's client area, so the screen origin is the
// sum up the chain. A child's client at (5, 5) inside a top-level client at (103, 122) gives (108,
// 127). The walk ends below the desktop, whose origin is (0, 0).
POINT ClientOrigin(const Window& w)
{
    POINT p{w.client.left, w.client.top};
    HWND parent = w.parent;
    while (parent && parent != kDesktop) {
        auto pw = Lookup(parent);
        if (!pw) break;
        p.x += pw->client.left;
        p.y += pw->client.top;
        parent = pw->parent;
    }
    return p;
}

// A top-level rectangle is already in screen coordinates and is returned unchanged; a child's is
// shifted by the screen origin of its parent's client area.
RECT ScreenWindowRect(const Window& w)
{
    RECT r = w.rect;
    if (w.parent && w.parent != kDesktop) {
        auto pw = Lookup(w.parent);
        if (pw) {
            POINT o = ClientOrigin(*pw);
            OffsetRect(&r, o.x, o.y);
        }
    }
    return r;
}

// Follows parent links only, ignoring WS_CHILD and owners. A window is not its own descendant, so
// callers that want to include it compare the handles as well.
bool IsDescendant(HWND ancestor, HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    auto w = Lookup(hwnd);
    while (w && w->parent) {
        if (w->parent == ancestor) return true;
        w = Lookup(w->parent);
    }
    return false;
}

// Requires WS_VISIBLE on the window and on each parent up to and including the first window
// without WS_CHILD, which ends the walk. A dead handle or a broken chain counts as not visible.
bool IsVisibleChain(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    for (auto w = Lookup(hwnd); w; w = Lookup(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (!(w->style & WS_CHILD)) return true;
    }
    return false;
}

// Same walk as IsVisibleChain, stopping at the first WS_DISABLED. IsWindowEnabled differs in that
// it reads the window's own bit only.
bool IsEnabledChain(HWND hwnd)
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    for (auto w = Lookup(hwnd); w; w = Lookup(w->parent)) {
        if (w->style & WS_DISABLED) return false;
        if (!(w->style & WS_CHILD)) return true;
    }
    return false;
}

}  // namespace qvp::window

using namespace qvp::window;

// Windows' CreateWindowExW; the sequence and the differences are in win/window.h.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    // Must run before FindClass, or a builtin class name could not be found on the first call.
    EnsureBuiltinClasses();
    auto cls = FindClass(lpClassName);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::shared_ptr<Window> parent;
    HWND owner = nullptr;
    // A message-only parent is treated as none, so such a window becomes an ordinary top-level
    // one. Combined with WS_CHILD it is refused below, as is the desktop given as parent.
    if (hWndParent == HWND_MESSAGE) hWndParent = nullptr;
    if (hWndParent && hWndParent != DesktopHandle()) {
        parent = Live(hWndParent);
        if (!parent) return nullptr;
    }
    if (dwStyle & WS_CHILD) {
        if (!parent) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
    } else if (parent) {
        // A top-level window's parent is its owner, which is always a top-level window.
        owner = GetAncestor(parent->handle, GA_ROOT);
        // From here on a null parent means top-level: the window is linked under the desktop, and
        // the given window survives only as its owner.
        parent = nullptr;
    }
    auto w = std::make_shared<Window>();
    w->cls = cls;
    // Visibility is held back so that the ShowWindow call near the end sees a change and sends the
    // showing messages. The CREATESTRUCTW below still carries the style as requested.
    w->style = dwStyle & ~WS_VISIBLE;
    w->exStyle = dwExStyle;
    w->owner = owner;
    w->text = lpWindowName ? std::u16string(lpWindowName) : std::u16string();
    if (lpWindowName && lpWindowName[0] == 0xFFFF) w->text.assign(lpWindowName, 2);  // a resource ordinal
    // The menu argument doubles as a child's ID, which WM_PARENTNOTIFY later reports in its high
    // word.
    w->id = reinterpret_cast<LONG_PTR>(hMenu);
    w->instance = hInstance;
    w->proc = cls->proc;
    w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
    w->threadId = GetCurrentThreadId();
    // The window belongs to the creating thread: messages go by this queue, and DestroyWindow
    // refuses other threads by threadId.
    w->queue = CurrentQueuePtr();
    // Only an overlapped window takes the default place; a popup's CW_USEDEFAULT is (0, 0).
    const bool defaultPlace = !(dwStyle & (WS_CHILD | WS_POPUP)) && X == CW_USEDEFAULT;
    if (!(dwStyle & WS_CHILD) && (X == CW_USEDEFAULT || nWidth == CW_USEDEFAULT)) {
        RECT desk = Desktop().rect;
        // A default width makes the given height irrelevant: both become half the desktop, so 1920
        // by 1080 gives 960 by 540. The size has to be settled before DefaultPlace, which is given
        // it.
        if (nWidth == CW_USEDEFAULT) {
            nWidth = Width(desk) / 2;
            nHeight = Height(desk) / 2;
        }
        if (defaultPlace) {
            const POINT at = DefaultPlace(SIZE{std::max(nWidth, 0), std::max(nHeight, 0)});
            X = at.x;
            Y = at.y;
        } else if (X == CW_USEDEFAULT) {
            X = Y = 0;
        }
    } else if (X == CW_USEDEFAULT || nWidth == CW_USEDEFAULT) {
        // A child has no default place or size: it goes to (0, 0) with zero extent, and the Y or
        // height passed along with CW_USEDEFAULT is dropped.
        if (X == CW_USEDEFAULT) X = Y = 0;
        if (nWidth == CW_USEDEFAULT) nWidth = nHeight = 0;
    }
    w->rect = RECT{X, Y, X + std::max(nWidth, 0), Y + std::max(nHeight, 0)};
    // A provisional value, so that messages sent before CalcClient see a client area the size of
    // the whole window.
    w->client = w->rect;
    HWND hwnd;
    {
        // The quota check, the new handle, the counters and the tree link share one lock, so no
        // other thread can slip past the quota or find the handle without its parent set.
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        if (Sys().windowCount >= kMaxWindows) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return nullptr;
        }
        hwnd = static_cast<HWND>(qvp::handles::Add(w));
        if (!hwnd) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        ++Sys().windowCount;
        // Both counters are taken down again in the WM_NCDESTROY loop of DestroyWindow. The
        // failure paths after this point go through DestroyWindow, which keeps them balanced.
        ++cls->windows;
        w->handle = hwnd;
        // A top-level window's parent is the desktop, not null; the walks up the tree use that
        // handle as their stop.
        w->parent = parent ? parent->handle : DesktopHandle();
        // A new top-level window goes on top; a new child below its siblings, so that the children's order is the
        // order they were made in (a dialog's tab order).
        if (parent) parent->children.push_back(hwnd);
        else Desktop().children.insert(Desktop().children.begin(), hwnd);
        if (defaultPlace) Sys().lastDefaultPlace = w;
    }
    // The members follow the struct's order, height before width and y before x. The values come
    // from the settled rectangle, so handlers see real numbers instead of CW_USEDEFAULT. The
    // parent slot holds the owner for a top-level window.
    CREATESTRUCTW cs{lpParam,
                     hInstance,
                     hMenu,
                     parent ? parent->handle : owner,
                     w->rect.bottom - w->rect.top,
                     w->rect.right - w->rect.left,
                     w->rect.top,
                     w->rect.left,
                     static_cast<LONG>(dwStyle),
                     lpWindowName,
                     lpClassName,
                     dwExStyle};
    if (!(dwStyle & WS_CHILD)) {
        MINMAXINFO mmi{};
        RECT desk = Desktop().rect;
        mmi.ptMaxSize = POINT{Width(desk), Height(desk)};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        SendTo(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    // An answer of 0 to WM_NCCREATE refuses the window. The handler may also have destroyed it
    // already, hence the lookups before sending and before destroying.
    if (!Lookup(hwnd) || !SendTo(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (Lookup(hwnd)) DestroyWindow(hwnd);
        // Set after DestroyWindow, whose own messages and calls could overwrite the last error.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Comes between WM_NCCREATE and WM_CREATE, so a WM_CREATE handler that lays out children can
    // already read the true client area.
    CalcClient(hwnd, w->rect);
    // Here -1 refuses the window, unlike WM_NCCREATE, where 0 does; an unhandled WM_CREATE
    // answering 0 lets creation go on.
    if (!Lookup(hwnd) || SendTo(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (Lookup(hwnd)) DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!Lookup(hwnd)) return nullptr;
    RECT client;
    GetClientRect(hwnd, &client);
    // The client rectangle starts at (0, 0), so right and bottom are its width and height.
    SendTo(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    {
        // The local shared pointer keeps the object readable even if the WM_SIZE handler destroyed
        // the window.
        POINT o{w->client.left, w->client.top};
        SendTo(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
    }
    if ((dwStyle & WS_VISIBLE) && Lookup(hwnd)) ShowWindow(hwnd, SW_SHOW);
    if ((dwStyle & WS_CHILD) && !(dwExStyle & WS_EX_NOPARENTNOTIFY)) {
        // Each ancestor hears of the new child, nearest first, until one that does not want to.
        HWND child = hwnd;
        for (auto p = Lookup(GetParent(hwnd)); p; p = Lookup(GetParent(child))) {
            SendTo(p->handle, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)),
                   reinterpret_cast<LPARAM>(hwnd));
            // The check follows the send, so the ancestor that ends the chain still gets the
            // message. For a button in a panel in a top-level window, the panel hears first, then
            // the top-level window, and both are given the button's handle.
            if (!(p->style & WS_CHILD) || (p->exStyle & WS_EX_NOPARENTNOTIFY)) break;
            child = p->handle;
        }
    }
    // Any of the messages above may have destroyed the window, so the handle is returned only if
    // it is still alive.
    return Lookup(hwnd) ? hwnd : nullptr;
}

// Windows' DestroyWindow: the order of messages is in win/window.h.
BOOL DestroyWindow(HWND hWnd)
{
    if (hWnd == DesktopHandle()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto w = Live(hWnd);
    if (!w) return FALSE;
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        // A handler of the messages below may call DestroyWindow again for the same window. That
        // inner call reports success and does nothing, leaving the teardown to the outer one.
        if (w->destroying) return TRUE;
        w->destroying = true;
    }
    if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) {
        HWND child = hWnd;
        // Ancestors are told while the child is still linked and can be queried. The walk has the
        // same stopping rule as in CreateWindowExW.
        for (auto p = Lookup(GetParent(hWnd)); p; p = Lookup(GetParent(child))) {
            SendTo(p->handle, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(w->id)),
                   reinterpret_cast<LPARAM>(hWnd));
            if (!(p->style & WS_CHILD) || (p->exStyle & WS_EX_NOPARENTNOTIFY)) break;
            child = p->handle;
        }
    }
    // Owned windows go first, each through its own full sequence, while their owner is still a
    // valid window.
    for (HWND owned : OwnedBy(hWnd)) DestroyWindow(owned);
    // Hiding goes through SetWindowPos so that the position messages are sent and a child's parent
    // is told to repaint the area it covered.
    if (w->style & WS_VISIBLE)
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::vector<HWND> tree;
    // Parents first, as WM_DESTROY requires; the same list tells whether focus or capture lies
    // inside the part going away.
    Subtree(hWnd, &tree);
    // Focus, capture and activation leave the windows going away.
    ThreadQueue& q = CurrentQueue();
    if (q.focus && std::find(tree.begin(), tree.end(), q.focus) != tree.end()) {
        HWND parentOfTree = (w->style & WS_CHILD) ? w->parent : nullptr;
        SetFocus(parentOfTree && IsWindowEnabled(parentOfTree) ? parentOfTree : nullptr);
        // SetFocus may run handlers that put the focus back into the tree, so it is cleared by
        // force if it is still there.
        if (std::find(tree.begin(), tree.end(), q.focus) != tree.end()) q.focus = nullptr;
    }
    if (q.capture && std::find(tree.begin(), tree.end(), q.capture) != tree.end()) ReleaseCapture();
    for (HWND h : tree) {
        // An earlier WM_DESTROY handler may have destroyed this window already.
        auto x = Lookup(h);
        if (!x) continue;
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            // Marks descendants too, so a handler calling DestroyWindow on a window that has been
            // reached does not start a second teardown.
            x->destroying = true;
        }
        SendTo(h, WM_DESTROY, 0, 0);
    }
    if (q.active == hWnd) {
        // Cleared before the owner is activated, so that the dying window is no longer the active
        // one when SetActiveWindow runs. Activation passes on only to an owner that is alive and
        // visible.
        q.active = nullptr;
        if (Sys().foreground == hWnd) Sys().foreground = nullptr;
        HWND owner = w->owner;
        if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
    }
    // WM_NCDESTROY goes to the children before their parent, each child's own children first.
    std::vector<HWND> postOrder;
    // The tree is read again instead of reusing the first list, because WM_DESTROY handlers may
    // have added or removed children.
    PostOrder(hWnd, &postOrder);
    for (HWND h : postOrder) {
        auto x = Lookup(h);
        if (!x) continue;
        // Sent while the handle still resolves, so the procedure can reach its window data one
        // last time. Only afterwards is the window marked destroyed.
        SendTo(h, WM_NCDESTROY, 0, 0);
        ForgetWindow(*x);
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            x->destroyed = true;
            x->canvas.reset();
            x->update.reset();
            x->props.clear();
            // Unlink has to find the parent alive, which the children-first order provides: within
            // the tree a parent is marked destroyed only after its children.
            Unlink(*x);
            x->children.clear();
            if (x->cls) --x->cls->windows;
            --Sys().windowCount;
            // Checked again for each window, since handlers run since the first clearing may have
            // set these fields to a window that is now gone.
            if (q.focus == h) q.focus = nullptr;
            if (q.active == h) q.active = nullptr;
            if (q.capture == h) q.capture = nullptr;
            if (q.leaveTracked == h) q.leaveTracked = nullptr;
            if (Sys().foreground == h) Sys().foreground = nullptr;
        }
        // The table entry goes last. The object itself lasts until the remaining shared pointers
        // to it, such as x and w here, are released.
        qvp::handles::Remove(h);
    }
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return Lookup(hWnd) != nullptr; }

HWND GetDesktopWindow() { return DesktopHandle(); }

// Windows' GetParent: the parent of a child, the owner of a popup, NULL otherwise.
HWND GetParent(HWND hWnd)
{
    auto w = Live(hWnd);
    if (!w) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // WS_CHILD is tested first, so a window with both styles answers its parent. An overlapped
    // window answers null even when it has an owner; GetWindow with GW_OWNER gives that.
    if (w->style & WS_CHILD) return w->parent;
    if (w->style & WS_POPUP) return w->owner;
    return nullptr;
}

// Windows' SetParent: moves a window under another parent (NULL: the desktop), keeping its rectangle's
// numbers; answers the old parent. The WS_CHILD style is not changed, as on Windows.
HWND SetParent(HWND hWndChild, HWND hWndNewParent)
{
    auto w = Live(hWndChild);
    if (!w) return nullptr;
    std::shared_ptr<Window> np;
    if (!hWndNewParent) hWndNewParent = DesktopHandle();
    np = Live(hWndNewParent);
    if (!np) return nullptr;
    // Putting a window under itself or its own descendant would close the parent chain into a
    // ring, and the upward walks would not end.
    if (hWndNewParent == hWndChild || IsDescendant(hWndChild, hWndNewParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    HWND old = w->parent;
    // Must come before the new parent is stored, because Unlink finds the old list through
    // w->parent.
    Unlink(*w);
    w->parent = hWndNewParent;
    // The window goes on top of its new siblings, whereas a newly created child goes below them.
    np->children.insert(np->children.begin(), hWndChild);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT gaFlags)
{
    auto w = Live(hwnd);
    if (!w || hwnd == DesktopHandle()) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    switch (gaFlags) {
    // For a top-level window this is the desktop, where GetParent answers the owner or null.
    case GA_PARENT: return w->parent;
    case GA_ROOT:
    case GA_ROOTOWNER: {
        auto x = w;
        // Stops at the window whose parent is the desktop, so the desktop itself is not given as a
        // root.
        while (x->parent && x->parent != DesktopHandle()) {
            auto p = Lookup(x->parent);
            if (!p) break;
            x = p;
        }
        // Climbs from the root through owners. Owners are stored as root windows at creation, so
        // no further parent walk is made between steps: a dialog owned by a dialog owned by a main
        // window answers the main window.
        if (gaFlags == GA_ROOTOWNER)
            while (x->owner) {
                auto o = Lookup(x->owner);
                if (!o) break;
                x = o;
            }
        return x->handle;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

// Windows' GetWindow over the sibling order (topmost first).
HWND GetWindow(HWND hWnd, UINT uCmd)
{
    auto w = Live(hWnd);
    if (!w) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // Children are kept topmost first, so the front is the top one. This also serves the desktop,
    // for which it gives the topmost top-level window.
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (uCmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
    if (uCmd == GW_ENABLEDPOPUP) return nullptr;
    auto parent = Lookup(w->parent);
    // The remaining commands need a sibling list; the desktop has no parent and answers null here.
    if (!parent) return nullptr;
    const auto& list = parent->children;
    auto it = std::find(list.begin(), list.end(), hWnd);
    switch (uCmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    // Next is one step down in z-order and previous one step up; at either end the answer is null.
    case GW_HWNDNEXT: return it == list.end() || it + 1 == list.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() || it == list.end() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : DesktopHandle(), GW_CHILD); }

BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    auto w = Lookup(hWnd);
    if (!w) return FALSE;
    // Only a chain of child windows counts: an owned popup is not a child.
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // The walk ends at the first window without WS_CHILD. IsDescendant differs by ignoring that
    // style.
    for (auto x = w; x && (x->style & WS_CHILD); x = Lookup(x->parent))
        if (x->parent == hWndParent) return TRUE;
    return FALSE;
}

// Windows' EnumChildWindows: every descendant, each parent before its children.
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    if (!lpEnumFunc) return FALSE;
    if (!hWndParent) hWndParent = DesktopHandle();
    if (!Live(hWndParent)) return FALSE;
    std::vector<HWND> all;
    Subtree(hWndParent, &all);
    // Starts at 1 because element 0 is the parent itself. The list is taken before the first
    // callback and no lock is held during them: windows destroyed meanwhile are skipped, new ones
    // are not visited, and a FALSE answer stops the walk.
    for (std::size_t i = 1; i < all.size(); ++i)
        if (Lookup(all[i]) && !lpEnumFunc(all[i], lParam)) break;
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        // Copied so that callbacks run without the lock and may create, destroy or reorder
        // top-level windows.
        tops = Desktop().children;
    }
    for (HWND h : tops)
        if (Lookup(h) && !lpEnumFunc(h, lParam)) break;
    return TRUE;
}

BOOL EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam)
{
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        for (HWND h : Desktop().children) {
            auto w = Lookup(h);
            if (w && w->threadId == dwThreadId) tops.push_back(h);
        }
    }
    // The result says whether the thread has top-level windows, not whether the callback let the
    // enumeration finish.
    bool any = !tops.empty();
    for (HWND h : tops)
        if (Lookup(h) && !lpfn(h, lParam)) break;
    return any;
}

HWND FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow)
{
    if (!hWndParent) hWndParent = DesktopHandle();
    auto p = Live(hWndParent);
    if (!p) return nullptr;
    std::shared_ptr<WindowClass> cls;
    if (lpszClass) {
        cls = FindClass(lpszClass);
        // A class name that is not registered can match no window, so the search ends at once.
        if (!cls) return nullptr;
    }
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        kids = p->children;
    }
    auto it = kids.begin();
    if (hWndChildAfter) {
        // The start must be a direct child of the parent; the search begins just after it. Passing
        // in the previous result therefore steps to the next match.
        it = std::find(kids.begin(), kids.end(), hWndChildAfter);
        if (it == kids.end()) return nullptr;
        ++it;
    }
    for (; it != kids.end(); ++it) {
        auto w = Lookup(*it);
        if (!w) continue;
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        // Classes are compared as objects and the title as a whole, case included. A null class or
        // title places no condition.
        if (cls && w->cls != cls) continue;
        if (lpszWindow && w->text != lpszWindow) continue;
        return *it;
    }
    return nullptr;
}

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    return FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName);
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
    // The desktop belongs to no thread and answers 0, which is also the answer for a bad handle,
    // though that one sets the last error.
    return hWnd == DesktopHandle() ? 0 : w->threadId;
}

// Windows' EnableWindow: WM_ENABLE after the change; a window disabled loses the focus it holds.
BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    bool wasDisabled;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        wasDisabled = (w->style & WS_DISABLED) != 0;
    }
    // Messages go out only on a real change; enabling an enabled window just reports its state.
    if (bEnable && wasDisabled) {
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            w->style &= ~WS_DISABLED;
        }
        SendTo(hWnd, WM_ENABLE, TRUE, 0);
    } else if (!bEnable && !wasDisabled) {
        // Sent before the style changes, so the window can leave a mode such as a drag while it
        // still counts as enabled.
        SendTo(hWnd, WM_CANCELMODE, 0, 0);
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            w->style |= WS_DISABLED;
        }
        ThreadQueue& q = CurrentQueue();
        // The focus may sit in a child of the disabled window, so descendants are checked too.
        if (q.focus && (q.focus == hWnd || IsDescendant(hWnd, q.focus))) SetFocus(nullptr);
        if (q.capture == hWnd) ReleaseCapture();
        SendTo(hWnd, WM_ENABLE, FALSE, 0);
    }
    // Answers the earlier state: nonzero means the window was disabled before the call, not that
    // the call succeeded.
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    return !(w->style & WS_DISABLED);
}

// Windows' ShowWindow: WM_SHOWWINDOW, then the position messages; a top-level window shown is activated unless
// the command says not to.
BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    bool wasVisible;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        wasVisible = (w->style & WS_VISIBLE) != 0;
    }
    // Any command other than SW_HIDE counts as showing; the rest differ here only in whether they
    // activate.
    const bool show = nCmdShow != SW_HIDE;
    const bool activate = show && !(w->style & WS_CHILD) && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
                          nCmdShow != SW_SHOWMINNOACTIVE && !(w->exStyle & WS_EX_NOACTIVATE);
    // Without a change of visibility no show or position messages are sent, but activation below
    // can still happen.
    if (show != wasVisible) {
        SendTo(hWnd, WM_SHOWWINDOW, show, 0);
        // The WM_SHOWWINDOW handler may have destroyed the window.
        if (!Lookup(hWnd)) return wasVisible;
        UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
        flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, flags);
        if (!show) {
            ThreadQueue& q = CurrentQueue();
            if (q.focus && (q.focus == hWnd || IsDescendant(hWnd, q.focus))) {
                // A hidden window must not keep the focus: a child hands it to its parent, and a
                // top-level window leaves the thread without one.
                HWND parent = (w->style & WS_CHILD) ? w->parent : nullptr;
                SetFocus(parent);
            }
            if (q.active == hWnd && w->owner && IsWindowVisible(w->owner)) SetActiveWindow(w->owner);
        }
    }
    // Outside the visibility test on purpose of its condition: SW_SHOW on a window that is visible
    // but not active still brings activation to it.
    if (activate && Lookup(hWnd) && CurrentQueue().active != hWnd) SetActiveWindow(hWnd);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hWnd) { return Lookup(hWnd) && IsVisibleChain(hWnd); }

BOOL IsIconic(HWND hWnd)
{
    auto w = Lookup(hWnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hWnd)
{
    auto w = Lookup(hWnd);
    return w && (w->style & WS_MAXIMIZE);
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    *lpRect = ScreenWindowRect(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    *lpRect = RECT{0, 0, Width(w->client), Height(w->client)};
    return TRUE;
}

// Windows' SetWindowPos: WM_WINDOWPOSCHANGING (which may change the record), WM_NCCALCSIZE when the size changes,
// then WM_WINDOWPOSCHANGED with SWP_NOMOVE / SWP_NOSIZE added for what did not change.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    if (hWnd == DesktopHandle()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto w = Live(hWnd);
    if (!w) return FALSE;
    RECT old;
    bool visible;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        old = w->rect;
        visible = (w->style & WS_VISIBLE) != 0;
    }
    // From here on the record is what counts, not the arguments, since the WM_WINDOWPOSCHANGING
    // handler may rewrite its members.
    WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
    // With SWP_NOMOVE or SWP_NOSIZE the caller's numbers are meaningless, so the current ones are
    // filled in and the handler sees the real position and size.
    if (uFlags & SWP_NOMOVE) {
        wp.x = old.left;
        wp.y = old.top;
    }
    if (uFlags & SWP_NOSIZE) {
        wp.cx = Width(old);
        wp.cy = Height(old);
    }
    // Showing a visible window or hiding a hidden one is dropped from the flags, so it causes no
    // repaint and does not count as a change below.
    if (visible && (uFlags & SWP_SHOWWINDOW)) wp.flags &= ~SWP_SHOWWINDOW;
    if (!visible && (uFlags & SWP_HIDEWINDOW)) wp.flags &= ~SWP_HIDEWINDOW;
    if (!(uFlags & SWP_NOSENDCHANGING)) SendTo(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!Lookup(hWnd)) return FALSE;
    wp.cx = std::max(wp.cx, 0);
    wp.cy = std::max(wp.cy, 0);
    RECT now{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    // Judged by the numbers, not by the flags. From (10, 10) sized 100 by 50 to (30, 10) with the
    // same size is moved but not sized.
    const bool moved = now.left != old.left || now.top != old.top;
    const bool sized = Width(now) != Width(old) || Height(now) != Height(old);
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        RECT clientBefore = w->client;
        w->rect = now;
        // The client area travels with the window: a left edge of 13 becomes 33 when the window
        // goes from 10 to 30. Its size stays as it was until CalcClient runs below.
        w->client = RECT{clientBefore.left + now.left - old.left, clientBefore.top + now.top - old.top,
                         clientBefore.right + now.left - old.left, clientBefore.bottom + now.top - old.top};
        if (!(wp.flags & SWP_NOZORDER) && w->parent) {
            auto parent = Lookup(w->parent);
            if (parent) {
                auto& list = parent->children;
                // Removed before the new place is looked up, so the insertion point is right in
                // the shortened list. Moving A behind B in A, B, C leaves B, C, then gives B, A,
                // C.
                list.erase(std::remove(list.begin(), list.end(), hWnd), list.end());
                HWND after = wp.hwndInsertAfter;
                // There is no separate topmost band: these three values alike put the window at
                // the front of its siblings.
                if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
                    list.insert(list.begin(), hWnd);
                } else if (after == HWND_BOTTOM) {
                    list.push_back(hWnd);
                } else {
                    auto it = std::find(list.begin(), list.end(), after);
                    // A reference window that is not a sibling puts the window on top; otherwise
                    // it goes directly below the reference.
                    list.insert(it == list.end() ? list.begin() : it + 1, hWnd);
                }
            }
        }
        if (wp.flags & SWP_SHOWWINDOW) {
            w->style |= WS_VISIBLE;
            InvalidateAll(*w);
        }
        if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    }
    // Run after the lock is released, because it sends WM_NCCALCSIZE to the window's procedure.
    if (sized || (wp.flags & SWP_FRAMECHANGED)) CalcClient(hWnd, now);
    if (!Lookup(hWnd)) return FALSE;
    if (sized && !(wp.flags & SWP_NOREDRAW)) InvalidateRect(hWnd, nullptr, TRUE);
    // What a child window leaves behind (hidden, moved or sized) is its parent's to paint again.
    if ((w->style & WS_CHILD) && !(wp.flags & SWP_NOREDRAW) && w->parent &&
        ((wp.flags & SWP_HIDEWINDOW) || ((moved || sized) && (w->style & WS_VISIBLE)))) {
        // The old rectangle is already in the parent's client coordinates, which is what
        // InvalidateRect expects for the parent.
        InvalidateRect(w->parent, &old, TRUE);
        if (moved) InvalidateRect(hWnd, nullptr, TRUE);
    }
    WINDOWPOS done = wp;
    // Tells the handler what really changed, whatever the caller asked: a size request that gave
    // the same size arrives with SWP_NOSIZE.
    if (!moved) done.flags |= SWP_NOMOVE;
    if (!sized) done.flags |= SWP_NOSIZE;
    const bool anything = moved || sized || !(wp.flags & SWP_NOZORDER) ||
                          (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED));
    if (anything) SendTo(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    // Last, so the handlers of the activation see the final position. Any top-level call without
    // SWP_NOACTIVATE gets here, even one that only reorders.
    if (!(wp.flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) && Lookup(hWnd) && IsWindowVisible(hWnd))
        SetActiveWindow(hWnd);
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is left out, so a visible top-level window is also activated.
BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    auto w = Live(hWnd);
    if (!w || !lpPoint) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    POINT o = ClientOrigin(*w);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    auto w = Live(hWnd);
    if (!w || !lpPoint) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    POINT o = ClientOrigin(*w);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints)
{
    POINT from{0, 0}, to{0, 0};
    // A null window stands for the screen, whose origin is the (0, 0) already set.
    if (hWndFrom && !ClientToScreen(hWndFrom, &from)) return 0;
    if (hWndTo && !ClientToScreen(hWndTo, &to)) return 0;
    // One offset serves all the points: from a client origin of (108, 127) to one of (100, 100),
    // each point moves by (8, 27).
    const int dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    // An offset of (0, 0) returns 0 just like a failure, so the last error is cleared to let the
    // caller tell them apart.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Windows' AdjustWindowRectEx with this platform's frames (no menu bar).
BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle)
{
    (void)bMenu;
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The rectangle comes in as the wanted client area and grows outward. With WS_CAPTION alone,
    // (0, 0, 200, 100) becomes left -1, right 201, bottom 101, and a top of -1 less the caption
    // height.
    RECT f = FrameInsets(dwStyle, dwExStyle);
    lpRect->left -= f.left;
    lpRect->top -= f.top;
    lpRect->right += f.right;
    lpRect->bottom += f.bottom;
    return TRUE;
}

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl)
{
    auto w = Live(hWnd);
    if (!w || !lpwndpl) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    lpwndpl->flags = 0;
    lpwndpl->showCmd = (w->style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
    // The pair (-1, -1) is Windows' way of saying that no minimized or maximized position is set.
    lpwndpl->ptMinPosition = POINT{-1, -1};
    lpwndpl->ptMaxPosition = POINT{-1, -1};
    lpwndpl->rcNormalPosition = w->rect;
    return TRUE;
}

namespace {
// The child of a parent under a point of its client area, by the flags; topmost first.
HWND ChildAt(HWND parent, POINT pt, UINT flags)
{
    auto p = Lookup(parent);
    if (!p) return nullptr;
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        kids = p->children;
    }
    for (HWND h : kids) {
        auto w = Lookup(h);
        if (!w) continue;
        RECT r;
        DWORD style;
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            r = w->rect;
            style = w->style;
        }
        // The point and the child's rectangle are both relative to the parent's client area, so no
        // conversion is needed.
        if (!PtInRect(&r, pt)) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (w->exStyle & WS_EX_TRANSPARENT)) continue;
        // The first match is the topmost one. Only direct children are tried, so a grandchild
        // under the point is not returned.
        return h;
    }
    return nullptr;
}
}  // namespace

HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags)
{
    auto p = Live(hwnd);
    if (!p) return nullptr;
    RECT client;
    GetClientRect(hwnd, &client);
    // Outside the client area, such as on the frame, the answer is null; inside it with no
    // matching child, it is the window itself.
    if (!PtInRect(&client, pt)) return nullptr;
    HWND child = ChildAt(hwnd, pt, flags);
    return child ? child : hwnd;
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT Point) { return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL); }

// Windows' WindowFromPoint: asks WM_NCHITTEST of each candidate; a window answering HTTRANSPARENT lets the point
// through to the windows below it (its siblings under it, then its parent).
HWND WindowFromPoint(POINT Point)
{
    std::vector<HWND> level;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        level = Desktop().children;
    }
    HWND found = nullptr;
    // Each pass goes one level down the tree: it picks a hit among the siblings, remembers it, and
    // continues with that window's children.
    while (true) {
        HWND hit = nullptr;
        for (HWND h : level) {
            auto w = Lookup(h);
            if (!w) continue;
            RECT r;
            DWORD style;
            {
                std::lock_guard<std::recursive_mutex> guard(Sys().lock);
                r = ScreenWindowRect(*w);
                style = w->style;
            }
            if (!(style & WS_VISIBLE) || !PtInRect(&r, Point)) continue;
            // A disabled child is passed over, so the point falls to what lies below it or to its
            // parent. A disabled top-level window can still be hit.
            if ((style & WS_DISABLED) && (style & WS_CHILD)) continue;
            LRESULT code = SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(Point.x, Point.y));
            if (code == HTTRANSPARENT) continue;
            hit = h;
            break;
        }
        // Nothing on this level took the point, so the answer is the window found one level up, or
        // null when no top-level window was hit.
        if (!hit) return found;
        found = hit;
        auto w = Lookup(hit);
        if (!w) return found;
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        POINT o = ClientOrigin(*w);
        RECT client{o.x, o.y, o.x + Width(w->client), o.y + Height(w->client)};
        // Children lie in the client area, so a point on the window's frame belongs to the window
        // itself.
        if (!PtInRect(&client, Point)) return found;
        level = w->children;
    }
}
