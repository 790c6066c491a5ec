// The control library's small services: window subclassing through the window property, the message record's
// target window and single refresh, the page's tooltip window and HTML Help on a worker thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/Shell.h"
#include "support/HandleLeakCheck.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/controls/HtmlHelp.h"
#include "ui/controls/MsgHelpers.h"
#include "ui/controls/SubClassBase.h"
#include "ui/controls/ToolTip.h"
#include "win/cctips.h"
#include "win/message.h"
#include "win/window.h"

namespace {

// Records the messages it sees, then hands them on.
class RecordingSubClass : public Qvui::CSubClassBase {
public:
    // The message goes on the list before the base class handles it, so it is kept even when
    // handling it ends the window, as with WM_DESTROY.
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(message);
        return CSubClassBase::WindowProc(window, message, wParam, lParam);
    }
    std::vector<UINT> seen;
};

// A function-local static gives the free window procedure and the tests one shared list. It
// outlives each test, so it has to be cleared before anything is counted.
std::vector<UINT>& ClassProcMessages()
{
    static std::vector<UINT> messages;
    return messages;
}

// Logs what gets as far as the class's own procedure. Comparing this list with an object's `seen`
// shows which way a message went.
LRESULT CALLBACK HelperTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ClassProcMessages().push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

class ControlHelpersTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        ASSERT_TRUE(qvtest::RegisterTestClass(u"QvHelperTest", &HelperTestProc));
        // Drops what earlier tests' windows left in the static list. Creating the page fills it
        // again, so a test clears it once more right before it measures.
        ClassProcMessages().clear();
        page_ = CreateWindowExW(0, u"QvHelperTest", u"page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(page_, nullptr);
    }
    void TearDown() override
    {
        // A test may have destroyed the page itself, as the subclassing test does. IsWindow is
        // also false for null, which covers a page that was never created.
        if (IsWindow(page_)) DestroyWindow(page_);
    }
    // The number of WM_APP_SETTINGS_CHANGED waiting for the page (taken out of the queue).
    int TakeRefreshes()
    {
        // With the same message as both ends of the filter, other messages stay queued. PM_REMOVE
        // empties the queue of refreshes, so a later call counts only those posted since.
        int count = 0;
        MSG msg;
        while (PeekMessageW(&msg, page_, Qvui::WM_APP_SETTINGS_CHANGED, Qvui::WM_APP_SETTINGS_CHANGED, PM_REMOVE))
            ++count;
        return count;
    }
    HWND page_ = nullptr;
};

TEST_F(ControlHelpersTest, OneSubClassObjectPerWindowThatSeesItsOwnDestroy)
{
    RecordingSubClass first;
    RecordingSubClass second;
    // A null window is refused, and the object can still be attached to a real one afterwards.
    EXPECT_FALSE(first.Attach(nullptr));
    ASSERT_TRUE(first.Attach(page_));
    // The saved procedure is the one the window had before Attach, here the class's own.
    EXPECT_EQ(first.GetSavedProc(), &HelperTestProc);
    // A second object takes the property over but saves no procedure: the first one's stays the chain.
    ASSERT_TRUE(second.Attach(page_));
    EXPECT_EQ(second.GetSavedProc(), nullptr);
    ClassProcMessages().clear();
    // SendMessageW runs the window procedure before it returns, so both lists can be checked at
    // once, without a message loop.
    SendMessageW(page_, WM_USER + 7, 0, 0);
    EXPECT_TRUE(first.seen.empty());
    ASSERT_EQ(second.seen.size(), 1u);
    // Without a saved procedure the second hands messages to the default procedure, not the class's.
    EXPECT_TRUE(ClassProcMessages().empty());

    // A fresh object on a window of its own shows the ordinary case, in which the class's
    // procedure was saved and stays in the chain.
    RecordingSubClass only;
    HWND other = CreateWindowExW(0, u"QvHelperTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(only.Attach(other));
    ClassProcMessages().clear();
    DestroyWindow(other);
    // Destroying a window sends several messages, so the test searches for WM_DESTROY instead of
    // expecting a fixed list.
    EXPECT_NE(std::find(only.seen.begin(), only.seen.end(), static_cast<UINT>(WM_DESTROY)), only.seen.end());
    // The class's own procedure got WM_DESTROY through the object, and the property is gone after it.
    EXPECT_NE(std::find(ClassProcMessages().begin(), ClassProcMessages().end(), static_cast<UINT>(WM_DESTROY)),
              ClassProcMessages().end());
    // The objects subclassing the page go before the test ends; the page must go first.
    DestroyWindow(page_);
}

TEST_F(ControlHelpersTest, AMessagePostsOneRefreshHoweverManyControlsAsk)
{
    Qvui::CMsgInfo msg(WM_COMMAND, 0, 0, page_);
    // The flag in the record makes the second call do nothing: two calls, one message in the
    // queue.
    msg.PostRefresh();
    msg.PostRefresh();
    EXPECT_TRUE(msg.refreshPosted);
    EXPECT_EQ(TakeRefreshes(), 1);
    // A new record starts with its flag clear and posts again. The first refresh was already taken
    // out, so the count is 1 and not 2.
    Qvui::CMsgInfo next(WM_COMMAND, 0, 0, page_);
    next.PostRefresh();
    EXPECT_EQ(TakeRefreshes(), 1);
    // Without a window there is nothing to post to, and the flag must stay false.
    Qvui::CMsgInfo windowless(WM_COMMAND, 0, 0, nullptr);
    windowless.PostRefresh();
    EXPECT_FALSE(windowless.refreshPosted);
}

TEST_F(ControlHelpersTest, TheTargetWindowOfEachMessageKind)
{
    // In client coordinates the visible button covers x 10 to 60 and the hidden one x 100 to 150,
    // both at y 10 to 30. The points in the table below are chosen against these areas.
    HWND button =
        CreateWindowExW(0, u"Button", u"b", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, page_, nullptr, nullptr, nullptr);
    HWND hidden = CreateWindowExW(0, u"Button", u"h", WS_CHILD, 100, 10, 50, 20, page_, nullptr, nullptr, nullptr);
    ASSERT_TRUE(button && hidden);
    // The sender is the page in both records, so the button can be found only through idFrom. The
    // two differ in their code alone: the tooltip request yields the button, the click yields
    // null.
    NMHDR tip{page_, reinterpret_cast<UINT_PTR>(button), static_cast<UINT>(TTN_GETDISPINFOW)};
    NMHDR other{page_, reinterpret_cast<UINT_PTR>(button), static_cast<UINT>(NM_CLICK)};
    HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW, 5, button, 0, {0, 0}};
    // WM_CONTEXTMENU carries screen coordinates, x in the low word and y in the high word, so the
    // client point is converted first.
    auto contextAt = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(page_, &p);
        return static_cast<LPARAM>(MAKELONG(p.x, p.y));
    };
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        HWND expected;
    };
    // For WM_CONTEXTMENU a child in wParam wins even if the point (200, 150) lies outside it. With
    // the page in wParam the point decides: (20, 15) is on the button, (200, 150) is on no child
    // and gives the page. WM_PAINT yields null although its lParam holds the button.
    const Case cases[] = {
        {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip), button},
        {WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other), nullptr},
        {WM_HELP, 0, reinterpret_cast<LPARAM>(&help), button},
        {WM_CONTEXTMENU, reinterpret_cast<WPARAM>(button), contextAt(200, 150), button},
        {WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page_), contextAt(20, 15), button},
        {WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page_), contextAt(110, 15), page_},  // a hidden child is skipped
        {WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page_), contextAt(200, 150), page_},
        {WM_COMMAND, 0, reinterpret_cast<LPARAM>(button), button},
        {WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(button), button},
        {WM_PAINT, 0, reinterpret_cast<LPARAM>(button), nullptr},
    };
    for (const Case& c : cases) {
        Qvui::CMsgInfo msg(c.message, c.wParam, c.lParam, page_);
        EXPECT_EQ(Qvui::GetMsgTargetWindow(msg), c.expected) << std::hex << c.message;
    }
}

TEST_F(ControlHelpersTest, TheToolTipWindowIsMadeForItsOwner)
{
    Qvui::CToolTip tip;
    EXPECT_FALSE(tip.AddToolWithText(page_, u"before"));  // no window yet
    ASSERT_TRUE(tip.Create(page_, 256));
    HWND window = tip.GetWindow();
    char16_t className[64] = {};
    GetClassNameW(window, className, 64);
    EXPECT_EQ(std::u16string(className), u"tooltips_class32");
    EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Comparing with both bits, not with zero, fails if either style is missing.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & (TTS_ALWAYSTIP | TTS_NOPREFIX), TTS_ALWAYSTIP | TTS_NOPREFIX);
    EXPECT_EQ(SendMessageW(window, TTM_GETMAXTIPWIDTH, 0, 0), 256);
    EXPECT_EQ(tip.GetToolRecordSize(), 72u);
    HWND button =
        CreateWindowExW(0, u"Button", u"b", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, page_, nullptr, nullptr, nullptr);
    EXPECT_TRUE(tip.AddToolWithText(button, u"a tip"));
    EXPECT_TRUE(tip.AddToolRect(7, RECT{0, 0, 5, 5}, u"rect"));
    // One tool is a window and one a rectangle. A count of 2 also shows that the call refused
    // before Create was not kept for later.
    EXPECT_EQ(SendMessageW(window, TTM_GETTOOLCOUNT, 0, 0), 2);
}

TEST_F(ControlHelpersTest, HelpIsShownFromAWorkerThread)
{
    // Taken before any help window exists, because the wait at the end needs this number as its
    // base.
    const size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    std::filesystem::create_directories(qvp::MapPath(u"C:\\Windows\\Help"));
    std::ofstream(qvp::MapPath(u"C:\\Windows\\Help\\guide.chm")) << "not read";
    qvp::ClearHelpLog();
    HWND window = Qvui::ShowHtmlHelp(page_, u"guide.chm::/basic.htm");
    EXPECT_NE(window, nullptr);
    ASSERT_EQ(qvp::HelpLog().size(), 1u);
    // The part after "::" arrives as the topic, with its leading slash.
    EXPECT_EQ(qvp::HelpLog()[0].topic, u"/basic.htm");
    // No file of this name was created, so no window comes back.
    EXPECT_EQ(Qvui::ShowHtmlHelp(page_, u"missing.chm::/x.htm"), nullptr);
    qvtest::WaitForHelpWindowsToGo(windows);
}

}  // namespace
