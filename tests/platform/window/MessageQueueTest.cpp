/*
 * Checks how messages are queued, made and delivered: posts and WM_QUIT, paints, timers, nested
 * sends and sends between threads. Windows either record what they receive in WindowLog or have a
 * procedure defined here whose answer shows the path taken. The queue belongs to the thread and
 * outlives a test, as the log does, so the fixture drains the one and clears the other before each
 * test. The timer tests fix the clock before they make a driver, then move time with AdvanceClock.
 */
#include <atomic>
#include <thread>

#include "qvplatform/Scoped.h"
#include "qvplatform/UiDriver.h"
#include "support/TempRoot.h"
#include "support/WindowRecorder.h"
#include "windows.h"

namespace qvtest {
namespace {

class MessageQueueTest : public RootedTest {
protected:
    void SetUp() override
    {
        RegisterTestWindowClasses();
        WindowLog::Get().Clear();
        // Nothing left in this thread's queue from an earlier test.
        MSG m;
        // Messages are thrown away without being dispatched; PM_REMOVE also takes a WM_QUIT that
        // is still pending.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // The caller owns the window. It lacks WS_VISIBLE, so it gets no WM_PAINT until a test shows
    // it.
    HWND Make(const char16_t* name)
    {
        return CreateWindowExW(0, u"Recorder", name, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
};

TEST_F(MessageQueueTest, PostsComeOutInOrderUnchangedAndThoseOfDestroyedWindowsAreDropped)
{
    qvp::ScopedWindow a(Make(u"a"));
    // b is a bare handle because the test destroys it itself while its 0x8002 is still queued.
    HWND b = Make(u"b");
    ASSERT_TRUE(PostMessageW(a.get(), 0x8001, 11, 12));
    ASSERT_TRUE(PostMessageW(b, 0x8002, 0, 0));
    // All bits set and a negative value show that both parameters keep their full width and sign.
    ASSERT_TRUE(PostMessageW(a.get(), 0x8004, ~WPARAM{0}, -5));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 9, 0, 0));
    DestroyWindow(b);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, 0x8001u);
    EXPECT_EQ(m.wParam, 11u);
    EXPECT_EQ(m.lParam, 12);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, 0x8004u);
    EXPECT_EQ(m.wParam, ~WPARAM{0});
    EXPECT_EQ(m.lParam, -5);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 9));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // WM_QUIT comes when nothing else is posted.
    PostQuitMessage(3);
    // Posted after the quit, yet it comes out first; GetMessageW then answers 0 for WM_QUIT, with
    // the exit code 3 in wParam.
    PostMessageW(a.get(), WM_APP, 0, 0);
    EXPECT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(MessageQueueTest, PaintIsMadeWhenTheQueueIsEmptyAndOnlyForInvalidVisibleWindows)
{
    qvp::ScopedWindow w(Make(u"w"));
    // Showing the window makes it invalid, so a paint is due; the message posted next must still
    // come out before it.
    ShowWindow(w.get(), SW_SHOWNA);
    PostMessageW(w.get(), WM_APP, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    DispatchMessageW(&m);  // DefWindowProcW validates
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    InvalidateRect(w.get(), nullptr, TRUE);
    // The window is invalid again but hidden, so no paint may be made for it.
    ShowWindow(w.get(), SW_HIDE);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, TimerOnAFixedClockFiresOnceWhenDueAndNotBefore)
{
    qvp::SetSetting("clock.fixed", "2026-03-01T10:00:00Z");
    qvp::UiDriver ui;
    qvp::ScopedWindow w(Make(u"poll"));
    // Limits the log to WM_TIMER; the clear then drops what creating the window has already put
    // there.
    WindowLog::Get().only = {WM_TIMER};
    WindowLog::Get().entries.clear();
    ASSERT_EQ(SetTimer(w.get(), 7, 5000, nullptr), 7u);
    ui.RunUntilIdle();
    ui.AdvanceClock(4999);
    ui.RunUntilIdle();
    EXPECT_TRUE(WindowLog::Get().entries.empty());
    ui.AdvanceClock(1);
    ui.RunUntilIdle();
    EXPECT_EQ(WindowLog::Get().entries, (std::vector<std::string>{"poll WM_TIMER"}));
    // Late by three periods: still one WM_TIMER, and the next is due a whole period after it.
    ui.AdvanceClock(15000);
    ui.RunUntilIdle();
    EXPECT_EQ(WindowLog::Get().entries.size(), 2u);
    // The late timer fired at 20000 ms from the start, so the next is due at 25000; this stops at
    // 24999.
    ui.AdvanceClock(4999);
    ui.RunUntilIdle();
    EXPECT_EQ(WindowLog::Get().entries.size(), 2u);
    EXPECT_TRUE(KillTimer(w.get(), 7));
    ui.AdvanceClock(10000);
    ui.RunUntilIdle();
    EXPECT_EQ(WindowLog::Get().entries.size(), 2u);
    EXPECT_FALSE(KillTimer(w.get(), 7));
}

// A timer procedure is handed no pointer of the caller's, so the count is global and the test
// resets it.
int g_timerCalls = 0;
void CALLBACK CountingTimer(HWND, UINT, UINT_PTR, DWORD) { ++g_timerCalls; }

// A WM_TIMER carries its procedure in lParam: one posted by anybody must not make DispatchMessageW call an address
// no timer was set with.
TEST_F(MessageQueueTest, OnlyATimersOwnProcedureIsCalled)
{
    qvp::SetSetting("clock.fixed", "2026-03-01T10:00:00Z");
    qvp::UiDriver ui;
    qvp::ScopedWindow w(Make(u"t"));
    g_timerCalls = 0;
    // Window and id match the timer set further down, but no timer exists yet, so the address in
    // lParam must not be called.
    PostMessageW(w.get(), WM_TIMER, 3, reinterpret_cast<LPARAM>(&CountingTimer));
    ui.RunUntilIdle();
    EXPECT_EQ(g_timerCalls, 0);
    ASSERT_NE(SetTimer(w.get(), 3, 100, CountingTimer), 0u);
    ui.AdvanceClock(100);
    ui.RunUntilIdle();
    EXPECT_EQ(g_timerCalls, 1);
    KillTimer(w.get(), 3);
}

// wParam carries the depth. The send that fails answers 0, so the level that made it returns its
// own wParam, and the levels above hand that number up unchanged.
LRESULT CALLBACK SelfSender(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP) {
        LRESULT r = SendMessageW(hwnd, WM_APP, wParam + 1, 0);
        // The innermost send failed; each level reports how deep it got.
        return r ? r : static_cast<LRESULT>(wParam);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(MessageQueueTest, RunawayRecursionFailsWithStackOverflowAndTheLogNamesTheMessage)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SelfSender;
    wc.lpszClassName = u"SelfSender";
    RegisterClassExW(&wc);
    qvp::ScopedWindow w(
        CreateWindowExW(0, u"SelfSender", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    std::vector<std::u16string> lines;
    // The listener holds lines by reference, so the previous one is put back before lines goes out
    // of scope.
    auto previous = qvp::SetDebugOutputListener([&](std::u16string_view text) { lines.emplace_back(text); });
    // Depth starts at 1, so the level with wParam 200 makes the send that fails, and 200 comes
    // back.
    const LRESULT depth = SendMessageW(w.get(), WM_APP, 1, 0);
    qvp::SetDebugOutputListener(previous);
    // The first send is depth 1; the 201st fails.
    EXPECT_EQ(depth, 200);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"0x8000"), std::u16string::npos);
    EXPECT_NE(lines[0].find(u"ERROR_STACK_OVERFLOW"), std::u16string::npos);
    // The process goes on and sends work again.
    EXPECT_EQ(SendMessageW(w.get(), WM_GETTEXTLENGTH, 0, 0), 0);
    SetLastError(0);
    SendMessageW(w.get(), WM_APP, 1, 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_STACK_OVERFLOW));
}

// A send to another thread's window waits until that thread takes it; meanwhile the waiting thread still answers
// sends to its own windows (here the other thread's procedure asks back).
std::atomic<HWND> g_callerWindow{nullptr};
// Runs on the other thread and sends back to the test's window, so g_callerWindow must be set
// before WM_APP arrives. The answer is 100 + 5 = 105.
LRESULT CALLBACK AskBack(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP) return 100 + SendMessageW(g_callerWindow.load(), WM_APP + 1, 0, 0);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
// Runs on the test's thread while that thread waits inside its own SendMessageW; if the send were
// not answered there, each thread would wait for the other.
LRESULT CALLBACK Answer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_APP + 1) return 5;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(MessageQueueTest, CrossThreadSendWaitsAndAnswersSendsMeanwhile)
{
    for (auto [name, proc] : {std::pair{u"AskBack", &AskBack}, std::pair{u"Answer", &Answer}}) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        RegisterClassExW(&wc);
    }
    qvp::ScopedWindow mine(
        CreateWindowExW(0, u"Answer", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    g_callerWindow = mine.get();
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> stop{false};
    std::thread other([&] {
        HWND w = CreateWindowExW(0, u"AskBack", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        theirs = w;
        MSG m;
        // Messages sent from another thread are delivered inside PeekMessageW even when it answers
        // FALSE. A blocking GetMessageW would not notice stop.
        while (!stop) {
            if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        DestroyWindow(w);
    });
    while (!theirs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(SendMessageW(theirs, WM_APP, 0, 0), 105);
    // DestroyWindow belongs to the owning thread.
    EXPECT_FALSE(DestroyWindow(theirs));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The join lets the other thread destroy its window before the last check, and keeps the
    // locals it refers to alive until it has ended.
    stop = true;
    other.join();
    EXPECT_FALSE(IsWindow(theirs));
}

}  // namespace
}  // namespace qvtest
