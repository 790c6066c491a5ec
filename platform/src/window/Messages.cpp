// Message queues, one per thread: sends (direct within a thread, waited for across threads), posts, the
// retrieval order (sends, posts and input, WM_QUIT, WM_PAINT, WM_TIMER), translation and dispatch, and timers.
#include <algorithm>
#include <chrono>
#include <string>

#include "sync/Clock.h"
#include "win/debug.h"
#include "win/sync.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

// Ends the queue of a thread that ends: sends waiting on it are answered 0.
struct QueueHolder {
    // Empty until CurrentQueuePtr first runs on the thread. The system's list and the thread's
    // windows hold the same object, so it can outlive this holder.
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (!queue) return;
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        // Cleared under the lock before anything else, so that PostTo and CrossThreadSend, which
        // test it under the same lock, put nothing more on a queue that no thread will read.
        queue->alive = false;
        for (auto& s : queue->sent) {
            s->done = true;
            if (s->sender) s->sender->wake.notify_all();
        }
        queue->sent.clear();
        auto& list = Sys().queues;
        list.erase(std::remove(list.begin(), list.end(), queue), list.end());
    }
};

// One holder per thread; its destructor runs when the thread ends, which is what releases the
// senders still waiting.
thread_local QueueHolder t_queue;

std::string MessageName(UINT message)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%04X", message);
    return buffer;
}

// Whether a queued message passes GetMessageW's window and range filters.
bool Matches(const MSG& m, HWND filter, UINT low, UINT high)
{
    // Two zeros mean no range. With low above high, only messages strictly between the two are
    // refused: for low 0x200 and high 0x100, 0x150 is held back and 0x210 passes.
    if (low || high) {
        if (low <= high ? (m.message < low || m.message > high) : (m.message < low && m.message > high)) {
            // WM_QUIT passes any filter, as on Windows.
            if (m.message != WM_QUIT) return false;
        }
    }
    // The handle -1 asks for thread messages only, those posted without a window.
    if (filter == reinterpret_cast<HWND>(-1)) return m.hwnd == nullptr;
    if (!filter) return true;
    return m.hwnd == filter || IsDescendant(filter, m.hwnd);
}

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

// The key state follows the messages as they are taken, as GetKeyState promises.
void TrackKeys(ThreadQueue& q, const MSG& m)
{
    auto press = [&](int vk, bool down) {
        if (down) {
            // Bit 0x80 is "down" and bit 0x01 the toggle, which flips only when the key was up, so
            // auto-repeat does not disturb it. Caps Lock goes 0x00, down 0x81, repeat 0x81, up
            // 0x01, down 0x80, up 0x00.
            if (!(q.keys[vk] & 0x80)) q.keys[vk] ^= 0x01;
            q.keys[vk] |= 0x80;
        } else {
            q.keys[vk] &= static_cast<BYTE>(~0x80);
        }
    };
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: press(static_cast<int>(m.wParam & 0xFF), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: press(static_cast<int>(m.wParam & 0xFF), false); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: press(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: press(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: press(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: press(VK_RBUTTON, false); break;
    default: break;
    }
}

// The next message by Windows' order, lock held; false when there is none. Sends are answered on the way.
bool Take(std::unique_lock<std::recursive_mutex>& lk, ThreadQueue& q, MSG* out, HWND filter, UINT low, UINT high,
          bool remove)
{
    // This may release the lock while window procedures run, so nothing read from the queue before
    // it can be relied on; the search below starts only afterwards.
    AnswerSends(lk, q);
    for (std::size_t i = 0; i < q.posted.size();) {
        const MSG& m = q.posted[i];
        if ((m.hwnd && !Find(m.hwnd)) || !Matches(m, filter, low, high)) {  // a gone window's: dropped below
            ++i;
            continue;
        }
        if (ScrollTrackWants(q, m)) {
            // A scroll bar held down takes the mouse before any loop sees it, as its own loop does on Windows;
            // the queue may change meanwhile, so the search starts again.
            const MSG taken = m;
            // The message was copied first because m refers into the queue and dies with this
            // erase. The message is consumed here even when the caller only peeks.
            q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(i));
            TrackKeys(q, taken);
            q.last = taken;
            lk.unlock();
            ScrollTrackTake(taken);
            lk.lock();
            AnswerSends(lk, q);
            i = 0;
            continue;
        }
        *out = m;
        // Key state and the last message change only on removal; a peek followed by a real take
        // would otherwise flip a toggle key twice.
        if (remove) {
            q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(i));
            TrackKeys(q, *out);
            q.last = *out;
        }
        return true;
    }
    // Messages of windows that have gone are dropped.
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                  [](const MSG& m) { return m.hwnd && !Find(m.hwnd); }),
                   q.posted.end());
    // Quit is a flag and not a queued message, so it is reported only once no posted message
    // matches, whatever the order of the calls: a message posted after PostQuitMessage still comes
    // out before WM_QUIT. The caller's filters are not applied to it.
    if (q.quit) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, static_cast<DWORD>(NowMs()), Sys().cursor};
        if (remove) q.quit = false;
        return true;
    }
    // WM_PAINT is never stored either: it is made from the window's invalid flag, which stays set
    // here even on removal. The window is reported again until painting, validation or
    // DispatchMessageW clears the flag.
    if (!low && !high ? true : (WM_PAINT >= low && WM_PAINT <= high)) {
        // A visible invalid window of the thread, parents before their children.
        std::vector<HWND> level = Desktop().children;
        // Walks the tree one level at a time, which puts every parent before its children. Windows
        // of other threads are not reported, but their children are still visited.
        while (!level.empty()) {
            std::vector<HWND> next;
            for (HWND h : level) {
                auto w = Find(h);
                if (!w) continue;
                // Skipping here also leaves out the children, so nothing under a hidden window is
                // asked to paint.
                if (!(w->style & WS_VISIBLE)) continue;
                if (w->threadId == q.threadId && w->invalid && (!filter || filter == h || IsDescendant(filter, h))) {
                    *out = MSG{h, WM_PAINT, 0, 0, static_cast<DWORD>(NowMs()), Sys().cursor};
                    return true;
                }
                next.insert(next.end(), w->children.begin(), w->children.end());
            }
            level.swap(next);
        }
    }
    if (!low && !high ? true : (WM_TIMER >= low && WM_TIMER <= high)) {
        const int64_t now = NowMs();
        Timer* due = nullptr;
        for (auto& t : q.timers) {
            if (t.due > now) continue;
            if (t.hwnd && filter && t.hwnd != filter && !IsDescendant(filter, t.hwnd)) continue;
            // The timer overdue longest wins; on a tie, the one earlier in the list. The pointer
            // stays valid because the lock is held and the list is not changed before it is used.
            if (!due || t.due < due->due) due = &t;
        }
        if (due) {
            *out = MSG{due->hwnd,   WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), static_cast<DWORD>(now),
                       Sys().cursor};
            if (remove) {
                // The next period counts from now, not from the missed time, so a late reader gets
                // one message and no burst. With a period of 100 and a due time of 1000, a take at
                // 1350 sets 1450 and the periods in between are lost.
                due->due = now + due->elapse;
                q.last = *out;
            }
            return true;
        }
    }
    return false;
}

// The earliest timer of the queue, or -1.
int64_t NextTimer(const ThreadQueue& q)
{
    // Looks at all timers without regard to a caller's filter; -1 tells the callers to wait
    // without a time limit.
    int64_t next = -1;
    for (const auto& t : q.timers)
        if (next < 0 || t.due < next) next = t.due;
    return next;
}

// Queues the message for the window's thread, whose AnswerSends runs it, and sleeps on the
// sender's own queue until it is marked done. Without wait it answers TRUE as soon as the message
// is queued. A negative timeoutMs means no limit. Both threads share ownership of the message, so
// a sender that gives up does not free it under the receiver.
LRESULT CrossThreadSend(const std::shared_ptr<Window>& w, UINT message, WPARAM wParam, LPARAM lParam, bool wait,
                        int64_t timeoutMs, bool* timedOut)
{
    // The sender needs a queue of its own even if it never reads messages, since the reply arrives
    // as a wake on it.
    auto me = CurrentQueuePtr();
    auto s = std::make_shared<SentMessage>();
    s->hwnd = w->handle;
    s->message = message;
    s->wParam = wParam;
    s->lParam = lParam;
    s->wantsReply = wait;
    s->sender = me;
    std::unique_lock<std::recursive_mutex> lk(Sys().lock);
    auto target = w->queue;
    if (!target || !target->alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    target->sent.push_back(s);
    target->wake.notify_all();
    if (!wait) return TRUE;
    // Fixed once before the loop, so time spent answering other threads' sends counts against the
    // limit. The steady clock is used here, not the platform clock that NowMs reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // The same condition variable is signalled for posts, timers and sends, so a wake alone proves
    // nothing and the flag is tested each time.
    while (!s->done) {
        // Sends to this thread are answered while it waits; two threads sending to each other
        // would otherwise wait for ever. The lock is dropped meanwhile, hence the fresh test of
        // the loop condition.
        if (!me->sent.empty()) {
            AnswerSends(lk, *me);
            continue;
        }
        if (timeoutMs >= 0) {
            // The flag is tested again because the reply can arrive between the deadline and
            // getting the lock back; such a reply still counts.
            if (me->wake.wait_until(lk, deadline) == std::cv_status::timeout && !s->done) {
                auto& list = target->sent;
                // A message not yet started is withdrawn and never runs. One the receiver has
                // already taken off its list runs to its end, and its result goes unread.
                list.erase(std::remove(list.begin(), list.end(), s), list.end());
                if (timedOut) *timedOut = true;
                SetLastError(ERROR_TIMEOUT);
                return 0;
            }
        } else {
            me->wake.wait(lk);
        }
    }
    return s->result;
}

}  // namespace

System& Sys()
{
    static auto* sys = new System;  // used by threads that end after static destruction, so never destroyed
    return *sys;
}

// Makes the thread's queue on first use and lists it in the system, where other threads can find
// it to post to. The lock guards that list; t_queue itself belongs to this thread alone.
std::shared_ptr<ThreadQueue> CurrentQueuePtr()
{
    if (!t_queue.queue) {
        auto q = std::make_shared<ThreadQueue>();
        q->threadId = GetCurrentThreadId();
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        Sys().queues.push_back(q);
        t_queue.queue = q;
    }
    return t_queue.queue;
}

ThreadQueue& CurrentQueue() { return *CurrentQueuePtr(); }

// File time counts units of 100 ns, so 10,000 of them make one millisecond. Message times keep
// only the low 32 bits, which wrap after about 49.7 days.
int64_t NowMs() { return clock::NowFileTime() / 10'000; }

// Runs the sends waiting on this thread's queue, oldest first. The caller must hold the recursive
// lock exactly once, through lk: with a second hold, the unlock below would leave it locked while
// a window procedure runs.
void AnswerSends(std::unique_lock<std::recursive_mutex>& lk, ThreadQueue& q)
{
    while (!q.sent.empty()) {
        auto s = q.sent.front();
        // Removed before it runs, so a message loop inside the window procedure does not answer
        // the same send again.
        q.sent.pop_front();
        auto w = Find(s->hwnd);
        // A window that went away after the send was queued has no procedure; the sender is still
        // released, with the answer 0.
        WNDPROC proc = w ? w->proc : nullptr;
        lk.unlock();
        LRESULT r = 0;
        if (proc) {
            // The innermost send being answered is at the back; InSendMessage and ReplyMessage
            // read this stack.
            q.replying.push_back(s);
            r = CallNested(s->hwnd, proc, s->message, s->wParam, s->lParam);
            q.replying.pop_back();
        }
        lk.lock();
        // ReplyMessage may have answered already, and then its result stands and the procedure's
        // return value is dropped.
        if (!s->done) {
            s->result = r;
            s->done = true;
        }
        if (s->sender) s->sender->wake.notify_all();
    }
}

// The one way this code enters a window procedure for sends, answered sends and dispatched
// messages, so that all of them count toward one depth per thread. Must be called without the
// system lock held, since the procedure can run for any length of time.
LRESULT CallNested(HWND hwnd, WNDPROC proc, UINT message, WPARAM wParam, LPARAM lParam)
{
    ThreadQueue& q = CurrentQueue();
    if (q.depth >= kMaxSendDepth) {
        // Logged once until the thread is back at depth 0; a runaway recursion would otherwise
        // write a line for each refused send.
        if (!q.overflowLogged) {
            q.overflowLogged = true;
            std::string line = "window system: sends nested deeper than " + std::to_string(kMaxSendDepth) +
                               "; message " + MessageName(message) + " to the window " +
                               std::to_string(reinterpret_cast<uintptr_t>(hwnd)) +
                               " fails with ERROR_STACK_OVERFLOW\n";
            std::u16string wide(line.begin(), line.end());
            OutputDebugStringW(wide.c_str());
        }
        SetLastError(ERROR_STACK_OVERFLOW);
        return 0;
    }
    ++q.depth;
    LRESULT r = proc(hwnd, message, wParam, lParam);
    if (--q.depth == 0) q.overflowLogged = false;
    return r;
}

// Purges all queues, not just the window's own. Sends still waiting are left in place, because
// AnswerSends finds no window for them and releases their senders with 0.
void ForgetWindow(const Window& w)
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    for (auto& q : Sys().queues) {
        q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(),
                                       [&](const MSG& m) { return m.hwnd == w.handle; }),
                        q->posted.end());
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                       [&](const Timer& t) { return t.hwnd == w.handle; }),
                        q->timers.end());
    }
}

// Answers false for a missing or ended queue and sets no error; that is left to the caller.
bool PostTo(const std::shared_ptr<ThreadQueue>& queue, const MSG& msg)
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    if (!queue || !queue->alive) return false;
    queue->posted.push_back(msg);
    queue->wake.notify_all();
    return true;
}

// Peeks without removing and returns at once if there is something to take, a due paint or timer
// included. Otherwise it waits a single time and returns after any wake, so the caller has to look
// at the queue again.
void WaitForWork()
{
    auto& q = CurrentQueue();
    std::unique_lock<std::recursive_mutex> lk(Sys().lock);
    AnswerSends(lk, q);
    MSG m;
    if (Take(lk, q, &m, nullptr, 0, 0, false)) return;
    const int64_t next = NextTimer(q);
    if (next >= 0) {
        // The clock may be fixed and moved by the settings: look again at least every 50 ms.
        const int64_t wait = std::clamp<int64_t>(next - NowMs(), 1, 50);
        q.wake.wait_for(lk, std::chrono::milliseconds(wait));
    } else {
        q.wake.wait(lk);
    }
}

}  // namespace qvp::window

using namespace qvp::window;

// Windows' SendMessageW; the send-depth bound and the cross-thread rules are in win/message.h.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    // The desktop window is served on whichever thread calls, so a send to it never waits for
    // another thread.
    if (w->threadId == GetCurrentThreadId() || hWnd == DesktopHandle()) {
        WNDPROC proc;
        {
            // The procedure is copied under the lock and called after its release, so other
            // threads can go on while it runs.
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            proc = w->proc;
        }
        return CallNested(hWnd, proc, Msg, wParam, lParam);
    }
    return CrossThreadSend(w, Msg, wParam, lParam, true, -1, nullptr);
}

LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            DWORD_PTR* lpdwResult)
{
    (void)fuFlags;
    auto w = Live(hWnd);
    if (!w) return 0;
    LRESULT r;
    // Within the thread the call is direct and the time limit has no effect.
    if (w->threadId == GetCurrentThreadId()) {
        r = SendMessageW(hWnd, Msg, wParam, lParam);
    } else {
        bool timedOut = false;
        r = CrossThreadSend(w, Msg, wParam, lParam, true, uTimeout, &timedOut);
        // After a timeout *lpdwResult is left as the caller had it.
        if (timedOut) return 0;
    }
    if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
    return TRUE;
}

BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    // For a window of its own thread the procedure has finished when this returns; for another
    // thread's, the message is only queued.
    if (w->threadId == GetCurrentThreadId()) {
        SendMessageW(hWnd, Msg, wParam, lParam);
        return TRUE;
    }
    return CrossThreadSend(w, Msg, wParam, lParam, false, -1, nullptr) != 0;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == HWND_BROADCAST) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
    auto w = Live(hWnd);
    if (!w) return FALSE;
    MSG m{hWnd, Msg, wParam, lParam, static_cast<DWORD>(NowMs()), Sys().cursor};
    if (!PostTo(w->queue, m)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // Makes the caller's own queue if it has none, so a thread can post to itself before its first
    // message call. Another thread without a queue is answered with ERROR_INVALID_THREAD_ID.
    if (idThread == GetCurrentThreadId()) CurrentQueue();
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        for (auto& x : Sys().queues)
            if (x->threadId == idThread && x->alive) q = x;
    }
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostTo(q, MSG{nullptr, Msg, wParam, lParam, static_cast<DWORD>(NowMs()), Sys().cursor});
}

void PostQuitMessage(int nExitCode)
{
    ThreadQueue& q = CurrentQueue();
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // No wake is sent, since only the calling thread waits on this queue and it is busy here. A
    // second call before WM_QUIT is taken replaces the exit code.
    q.quit = true;
    q.quitCode = nExitCode;
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !Live(hWnd)) return FALSE;
    if (!lpMsg) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    auto& q = CurrentQueue();
    std::unique_lock<std::recursive_mutex> lk(Sys().lock);
    return Take(lk, q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0);
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    // Failure is -1, which counts as true in a plain while loop; callers have to tell it apart
    // from the 0 that means WM_QUIT.
    if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !Live(hWnd)) return -1;
    if (!lpMsg) {
        SetLastError(ERROR_NOACCESS);
        return -1;
    }
    auto& q = CurrentQueue();
    std::unique_lock<std::recursive_mutex> lk(Sys().lock);
    while (!Take(lk, q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
        const int64_t next = NextTimer(q);
        if (next >= 0) {
            // A timer 400 ms away gives a wait of 50, one 20 ms away a wait of 20, and one already
            // due but held back by the filter a wait of 1, never zero or less.
            const int64_t wait = std::clamp<int64_t>(next - NowMs(), 1, 50);
            q.wake.wait_for(lk, std::chrono::milliseconds(wait));
        } else {
            q.wake.wait(lk);
        }
    }
    return lpMsg->message != WM_QUIT;
}

BOOL WaitMessage()
{
    WaitForWork();
    return TRUE;
}

DWORD GetQueueStatus(UINT flags)
{
    auto& q = CurrentQueue();
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    DWORD now = 0;
    for (const auto& m : q.posted) {
        // The move is tested before the mouse range because WM_MOUSEMOVE lies inside it and would
        // otherwise be reported as a button.
        if (IsKeyMessage(m.message)) now |= QS_KEY;
        else if (m.message == WM_MOUSEMOVE) now |= QS_MOUSEMOVE;
        else if (IsMouseMessage(m.message)) now |= QS_MOUSEBUTTON;
        else now |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    }
    if (!q.sent.empty()) now |= QS_SENDMESSAGE;
    const int64_t t = NowMs();
    for (const auto& timer : q.timers)
        if (timer.due <= t) now |= QS_TIMER;
    now &= flags;
    // Both halves carry the same bits: a single queued WM_KEYDOWN, asked for with QS_KEY, gives
    // 0x00010001.
    return MAKELONG(now, now);
}

// Windows' TranslateMessage for a US keyboard layout.
BOOL TranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
    const UINT vk = static_cast<UINT>(lpMsg->wParam);
    // GetKeyState answers a negative value while the key is down. The state follows messages as
    // they are taken, so it matches the moment of this key and not that of later ones still
    // queued.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    char16_t c = 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other: with both on, 'A' (65) becomes 65 - 65 + 97 = 97,
        // 'a'. Control then overrides either: C gives 67 - 65 + 1 = 3.
        c = static_cast<char16_t>(shift != caps ? vk : vk - 'A' + 'a');
        if (control) c = static_cast<char16_t>(vk - 'A' + 1);
    } else if (vk >= '0' && vk <= '9') {
        static const char16_t kShifted[] = u")!@#$%^&*(";
        c = shift ? kShifted[vk - '0'] : static_cast<char16_t>(vk);
    } else if (vk == VK_SPACE) {
        c = u' ';
    } else if (vk == VK_RETURN) {
        c = u'\r';
    } else if (vk == VK_TAB) {
        c = u'\t';
    } else if (vk == VK_BACK) {
        c = 8;
    } else if (vk == VK_ESCAPE) {
        c = 27;
    }
    // Keys without a character here, such as arrows and function keys, queue nothing.
    if (!c) return FALSE;
    const UINT charMessage = lpMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The copy keeps the key's window, lParam, time and position; only the message and wParam
    // change.
    MSG m = *lpMsg;
    m.message = charMessage;
    m.wParam = c;
    auto& q = CurrentQueue();
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // The character comes next, before what was queued after the key.
    q.posted.push_front(m);
    return TRUE;
}

// Windows' DispatchMessageW: the window's procedure, or a timer's own procedure for WM_TIMER. A WM_PAINT that
// leaves its window invalid is not made again for it (Windows would make it for ever).
LRESULT DispatchMessageW(const MSG* lpMsg)
{
    if (!lpMsg) return 0;
    // Handled before the test for a null window, because a timer set without a window still has a
    // procedure to call.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        // Only a procedure that a live timer was set with is called.
        auto& q = CurrentQueue();
        TIMERPROC proc = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            // Window, id and procedure must all match. A timer killed, or given another procedure,
            // after its message was taken is therefore not called.
            for (const auto& t : q.timers)
                if (t.hwnd == lpMsg->hwnd && t.id == lpMsg->wParam &&
                    reinterpret_cast<LPARAM>(t.proc) == lpMsg->lParam)
                    proc = t.proc;
        }
        if (proc) proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, static_cast<DWORD>(NowMs()));
        return 0;
    }
    if (!lpMsg->hwnd) return 0;
    auto w = Live(lpMsg->hwnd);
    if (!w) return 0;
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return 0;
    }
    WNDPROC proc;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        proc = w->proc;
    }
    // Decided before the call, since the procedure may run a loop of its own that changes the key
    // state.
    const bool helpKey = IsHelpKey(lpMsg->message, lpMsg->wParam);
    // The outer value is kept and put back afterwards, so an F1 dispatched from within another
    // F1's procedure does not spoil the outer one's record.
    const int outerHelpState = HelpKeyState();
    if (helpKey) HelpKeyState() = 1;
    LRESULT r = CallNested(lpMsg->hwnd, proc, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    if (helpKey) {
        // The state is 1 when the procedure starts; 2 afterwards means help has already been sent
        // for this key, and SendHelpForKey must not send it twice.
        const bool sent = HelpKeyState() == 2;
        HelpKeyState() = outerHelpState;
        // The procedure may have destroyed its window, hence the new lookup.
        if (!sent && Find(lpMsg->hwnd)) SendHelpForKey(lpMsg->hwnd);
    }
    if (lpMsg->message == WM_PAINT && Find(lpMsg->hwnd)) {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        w->invalid = false;
    }
    return r;
}

namespace qvp::window {

bool IsHelpKey(UINT message, WPARAM wParam)
{
    return (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && wParam == VK_F1 && GetKeyState(VK_SHIFT) >= 0 &&
           GetKeyState(VK_CONTROL) >= 0;
}

int& HelpKeyState()
{
    // Answered by reference so that callers can set it; each thread has its own value, 0 at the
    // start.
    thread_local int state = 0;
    return state;
}

void SendHelpForKey(HWND hwnd)
{
    auto w = Live(hwnd);
    if (!w) return;
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = static_cast<int>(w->id);
    info.hItemHandle = hwnd;
    GetCursorPos(&info.MousePos);
    // The structure lives on this stack frame, which is enough because the send returns only after
    // the procedure has; a receiver must not keep the pointer.
    SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace qvp::window

// True only while AnswerSends runs a message from the cross-thread path; a direct send within the
// thread does not add to the stack.
BOOL InSendMessage() { return !CurrentQueue().replying.empty(); }

BOOL ReplyMessage(LRESULT lResult)
{
    auto& q = CurrentQueue();
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    if (q.replying.empty()) return FALSE;
    auto s = q.replying.back();
    // Only the first reply counts. It frees the sender at once, while the window procedure carries
    // on here.
    if (s->done) return FALSE;
    s->result = lResult;
    s->done = true;
    if (s->sender) s->sender->wake.notify_all();
    return TRUE;
}

DWORD GetMessagePos()
{
    const MSG& m = CurrentQueue().last;
    // x goes in the low word and y in the high: (10, 20) gives 0x0014000A. Negative coordinates
    // keep their low 16 bits, so readers must extend the sign.
    return MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y));
}

LONG GetMessageTime() { return static_cast<LONG>(CurrentQueue().last.time); }

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // Calls straight through, without adding to the depth that CallNested counts.
    if (!lpPrevWndFunc) return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

// Windows' SetTimer on the platform clock; the rules are in win/message.h.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    std::shared_ptr<ThreadQueue> q;
    if (hWnd) {
        auto w = Live(hWnd);
        if (!w) return 0;
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        q = w->queue;
    } else {
        q = CurrentQueuePtr();
    }
    // An interval of 0 is raised to the minimum, so that a timer taken from the queue is not due
    // again at the same instant.
    uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // Without a window the caller's id is ignored and a new one is given, so the caller must keep
    // the answer to kill the timer later.
    if (!hWnd) nIDEvent = Sys().nextTimerId++;
    const int64_t due = NowMs() + uElapse;
    for (auto& t : q->timers)
        if (t.hwnd == hWnd && t.id == nIDEvent) {
            // The same window and id restart the existing timer with the new interval and
            // procedure; no second one is added.
            t.elapse = uElapse;
            t.due = due;
            t.proc = lpTimerFunc;
            return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
        }
    q->timers.push_back(Timer{hWnd, nIDEvent, uElapse, due, lpTimerFunc});
    q->wake.notify_all();
    // Windows answers a non-zero value for a window's timer; the id itself when it is not 0.
    return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    std::shared_ptr<ThreadQueue> q;
    if (hWnd) {
        auto w = Live(hWnd);
        if (!w) return FALSE;
        // A window's timers are kept on the queue of the window's thread, which need not be the
        // caller's.
        q = w->queue;
    } else {
        q = CurrentQueuePtr();
    }
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    auto& list = q->timers;
    auto it =
        std::find_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == list.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    list.erase(it);
    // A WM_TIMER already taken is not recalled; one not yet made never will be.
    return TRUE;
}
