/*
 * Exercises the window layer through the Win32 calls a program would make: creation and
 * destruction, positioning, tree queries, text, classes, extra bytes, properties, bad handles, the
 * window quota and subclassing. Most windows come from the fixture's Make, whose window class
 * writes the messages it receives into the shared WindowLog. Tests of message order clear that log
 * after their setup, act, then compare its entries; the others check return values, GetLastError
 * and the count of open window handles. Because the log is shared, what one test leaves in it or
 * in its filters can matter to the next.
 */
#include "qvplatform/Scoped.h"
#include "support/TempRoot.h"
#include "support/WindowRecorder.h"
#include "windows.h"

namespace qvtest {
namespace {

class WindowCoreTest : public RootedTest {
protected:
    // The classes must be registered before Make can create anything, and the log emptied because
    // some tests compare its whole content: one entry left from earlier would make them fail.
    void SetUp() override
    {
        RegisterTestWindowClasses();
        WindowLog::Get().Clear();
    }
    // Returns a raw handle that the caller must destroy, wrap in a ScopedWindow or leave to its
    // parent's destruction. The id travels in the menu argument, which Windows reads as the
    // control id for a WS_CHILD window; the cast through intptr_t widens the int to pointer size
    // first. For a popup the same argument is a menu handle, so the default 0 means no menu.
    HWND Make(const char16_t* name, DWORD style, HWND parent, int id = 0, int x = 0, int y = 0, int cx = 100,
              int cy = 50)
    {
        return CreateWindowExW(0, u"Recorder", name, style, x, y, cx, cy, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
};

// Windows' documented sequences: creation sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, then WM_SIZE and WM_MOVE;
// a visible child is shown (WM_SHOWWINDOW and the position messages) and its parent told (WM_PARENTNOTIFY).
// Destruction: WM_DESTROY to the parent before its children, WM_NCDESTROY to the children before the parent.
TEST_F(WindowCoreTest, CreateAndDestroyAParentWithTwoChildrenInWindowsOrder)
{
    HWND parent = Make(u"parent", WS_POPUP, nullptr, 0, 10, 10, 300, 200);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(Make(u"one", WS_CHILD | WS_VISIBLE, parent, 1), nullptr);
    ASSERT_NE(Make(u"two", WS_CHILD | WS_VISIBLE, parent, 2, 0, 60), nullptr);
    // Only the parent is destroyed explicitly; the children must go with it. That is why the
    // expected list ends with their destruction messages but holds no further WM_PARENTNOTIFY for
    // them.
    ASSERT_TRUE(DestroyWindow(parent));
    // The whole log is compared, so an extra message fails the test as surely as a missing one.
    // The parent has no WS_VISIBLE and therefore gets none of the show and position messages its
    // children get.
    const std::vector<std::string> expected =
        {// The recording class learns a window's name from WM_NCCREATE: the first message has none yet.
         "? WM_GETMINMAXINFO",
         "parent WM_NCCREATE",
         "parent WM_NCCALCSIZE",
         "parent WM_CREATE",
         "parent WM_SIZE",
         "parent WM_MOVE",
         "one WM_NCCREATE",
         "one WM_NCCALCSIZE",
         "one WM_CREATE",
         "one WM_SIZE",
         "one WM_MOVE",
         "one WM_SHOWWINDOW",
         "one WM_WINDOWPOSCHANGING",
         "one WM_WINDOWPOSCHANGED",
         "parent WM_PARENTNOTIFY create",
         "two WM_NCCREATE",
         "two WM_NCCALCSIZE",
         "two WM_CREATE",
         "two WM_SIZE",
         "two WM_MOVE",
         "two WM_SHOWWINDOW",
         "two WM_WINDOWPOSCHANGING",
         "two WM_WINDOWPOSCHANGED",
         "parent WM_PARENTNOTIFY create",
         "parent WM_DESTROY",
         "one WM_DESTROY",
         "two WM_DESTROY",
         "one WM_NCDESTROY",
         "two WM_NCDESTROY",
         "parent WM_NCDESTROY"};
    EXPECT_EQ(WindowLog::Get().entries, expected);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), 0u);
}

TEST_F(WindowCoreTest, SetWindowPosSendsChangingChangedSizeAndMove)
{
    qvp::ScopedWindow top(Make(u"top", WS_POPUP, nullptr, 0, 0, 0, 200, 100));
    HWND child = Make(u"child", WS_CHILD, top.get(), 5, 10, 10, 40, 20);
    // Drops the creation messages of both windows, so that the comparison sees only what
    // SetWindowPos causes.
    WindowLog::Get().Clear();
    // Position and size both change here, which is why WM_SIZE and WM_MOVE are both expected.
    // SWP_NOZORDER makes the null insert-after argument ignored.
    ASSERT_TRUE(SetWindowPos(child, nullptr, 20, 30, 60, 25, SWP_NOZORDER));
    const std::vector<std::string> expected = {"child WM_WINDOWPOSCHANGING", "child WM_NCCALCSIZE",
                                               "child WM_WINDOWPOSCHANGED", "child WM_SIZE", "child WM_MOVE"};
    EXPECT_EQ(WindowLog::Get().entries, expected);
    RECT r;
    // GetWindowRect answers in screen coordinates. The parent is borderless at (0, 0), so the
    // child's own coordinates carry over: right is 20 + 60 = 80 and bottom is 30 + 25 = 55.
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 80);
    EXPECT_EQ(r.bottom, 55);
    // Nothing moved: only the two position messages.
    WindowLog::Get().Clear();
    SetWindowPos(child, nullptr, 20, 30, 60, 25, SWP_NOZORDER);
    EXPECT_EQ(WindowLog::Get().entries, (std::vector<std::string>{"child WM_WINDOWPOSCHANGING"}));
}

TEST_F(WindowCoreTest, TreeStateAndGeometry)
{
    qvp::ScopedWindow owner(Make(u"owner", WS_POPUP | WS_BORDER, nullptr, 0, 100, 50, 300, 200));
    // Passing a parent for a WS_POPUP window makes it the owner. The popup is therefore reported
    // by GetParent but is not a child, and IsChild below must deny it.
    qvp::ScopedWindow popup(Make(u"popup", WS_POPUP, owner.get(), 0, 0, 0, 50, 50));
    HWND a = Make(u"a", WS_CHILD | WS_VISIBLE, owner.get(), 1, 10, 20, 30, 40);
    // Created without WS_VISIBLE, so it stays invisible even after the owner is shown, unlike its
    // sibling.
    HWND b = Make(u"b", WS_CHILD, owner.get(), 2);
    HWND inner = Make(u"inner", WS_CHILD, a, 3, 5, 5, 10, 10);
    // GetParent follows owners for popups; the tree keeps creation order.
    EXPECT_EQ(GetParent(popup.get()), owner.get());
    EXPECT_EQ(GetParent(a), owner.get());
    EXPECT_EQ(GetWindow(owner.get(), GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), owner.get());
    EXPECT_TRUE(IsChild(owner.get(), inner));
    EXPECT_FALSE(IsChild(owner.get(), popup.get()));
    // The owner is hidden: its children are not visible, whatever their own style.
    EXPECT_FALSE(IsWindowVisible(a));
    ShowWindow(owner.get(), SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(a));
    EXPECT_FALSE(IsWindowVisible(b));
    // The owner's 1-pixel border puts its client origin at (101, 51).
    POINT p{0, 0};
    // Each level adds its offset inside the parent's client area: x is 101 + 10 + 5 = 116 and y is
    // 51 + 20 + 5 = 76.
    ClientToScreen(inner, &p);
    EXPECT_EQ(p.x, 101 + 10 + 5);
    EXPECT_EQ(p.y, 51 + 20 + 5);
    RECT client;
    GetClientRect(owner.get(), &client);
    // The border takes one pixel from each side: 300 - 2 = 298 and 200 - 2 = 198. A client
    // rectangle starts at (0, 0), so right and bottom are its size.
    EXPECT_EQ(client.right, 298);
    EXPECT_EQ(client.bottom, 198);
    // EnableWindow returns whether the window was disabled before the call, not whether it
    // succeeded: FALSE for the enabled window, then TRUE when it is enabled again.
    EXPECT_FALSE(EnableWindow(b, FALSE));
    EXPECT_TRUE(EnableWindow(b, TRUE));
    EXPECT_TRUE(IsWindowEnabled(b));
    EXPECT_EQ(GetDlgItem(owner.get(), 2), b);
    EXPECT_EQ(GetDlgCtrlID(b), 2);
    // Resetting the error first proves that the code read below was set by the failed lookup and
    // is not left from an earlier call.
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(owner.get(), 3), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
    // The desktop follows the screen settings.
    qvp::SetSetting("screen.width", "1280");
    qvp::SetSetting("screen.height", "800");
    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    EXPECT_EQ(desk.right, 1280);
    EXPECT_EQ(desk.bottom, 800);
}

TEST_F(WindowCoreTest, TextOfAnyLengthAndTruncatedCopies)
{
    qvp::ScopedWindow w(Make(u"", WS_POPUP, nullptr));
    std::u16string longText(100000, u'x');
    // A different last character shows that the full copy below really reaches the end of the
    // text.
    longText[99999] = u'y';
    ASSERT_TRUE(SetWindowTextW(w.get(), longText.c_str()));
    EXPECT_EQ(GetWindowTextLengthW(w.get()), 100000);
    // The buffer size counts the terminator, so four units hold three characters and a null. The
    // question marks make a missing terminator visible, since the string built from the buffer
    // relies on it.
    WCHAR small[4] = {u'?', u'?', u'?', u'?'};
    EXPECT_EQ(GetWindowTextW(w.get(), small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"xxx");
    // One unit more than the text, for the terminator; the returned length leaves it out.
    std::u16string all(100001, u'\0');
    EXPECT_EQ(GetWindowTextW(w.get(), all.data(), 100001), 100000);
    EXPECT_EQ(all[99999], u'y');
}

TEST_F(WindowCoreTest, WordsPropertiesAndClasses)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"WordsTestClass";
    ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    // Names compare without case: a second registration is refused.
    wc.lpszClassName = u"WORDSTESTCLASS";
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    // The name is still the duplicate one, so the different error shows that the structure size is
    // checked before the name.
    wc.cbSize = 0;
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    // On success the call returns the class atom, which lets the lookup be tied to the very class
    // registered above.
    EXPECT_EQ(GetClassInfoExW(nullptr, u"wordstestclass", &info), atom);
    EXPECT_EQ(info.cbWndExtra, 16);
    EXPECT_TRUE(GetClassInfoExW(nullptr, u"#32770", &info));
    EXPECT_EQ(info.cbWndExtra, DLGWINDOWEXTRA);

    HWND w = CreateWindowExW(0, MAKEINTATOM(atom), u"w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // The return value is the previous content, and extra bytes start at zero. A pointer-sized
    // value of 8 bytes at offset 8 fills bytes 8 to 15, the last slot that fits; at offset 9 it
    // would need byte 16, one past the end.
    EXPECT_EQ(SetWindowLongPtrW(w, 8, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, 8), 1234);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(w, 9), 0);  // past the 16 bytes
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    // The value 7 is only stored and handed back, never dereferenced. Three spellings of the name
    // must reach the same property, as property names ignore case.
    EXPECT_TRUE(SetPropW(w, u"Owner", reinterpret_cast<HANDLE>(7)));
    EXPECT_EQ(GetPropW(w, u"OWNER"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(RemovePropW(w, u"owner"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(GetPropW(w, u"Owner"), nullptr);
    WCHAR name[32];
    // The length leaves out the terminator, and the name comes back in the case used at
    // registration although lookups ignore case.
    EXPECT_EQ(GetClassNameW(w, name, 32), 14);
    EXPECT_EQ(std::u16string(name), u"WordsTestClass");
    // A class with windows stays; without, it goes.
    EXPECT_FALSE(UnregisterClassW(u"WordsTestClass", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassW(u"WordsTestClass", nullptr));
    EXPECT_FALSE(UnregisterClassW(u"#32770", nullptr));
    EXPECT_EQ(CreateWindowExW(0, u"WordsTestClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

// A handle that is not a live window: closed, never made, or another kind of handle.
TEST_F(WindowCoreTest, BadHandlesFailWithInvalidWindowHandle)
{
    HWND closed = Make(u"gone", WS_POPUP, nullptr);
    DestroyWindow(closed);
    // Kept open until the end of the test, so that during the loop it is a live handle of the
    // wrong kind and not just another closed one.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HWND bad[] = {closed, reinterpret_cast<HWND>(uintptr_t{0x5555}), static_cast<HWND>(event)};
    for (HWND h : bad) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        RECT r{};
        WCHAR text[8];
        // The calls run in order while this table is initialised, each reduced to whether it
        // returned its failure value. The loop then reports them one by one, so a failure names
        // the call, and the trace above adds the handle.
        const struct {
            const char* call;
            bool failed;
        } calls[] = {
            {"SendMessageW", SendMessageW(h, WM_GETTEXTLENGTH, 0, 0) == 0},
            {"PostMessageW", PostMessageW(h, WM_APP, 0, 0) == FALSE},
            {"GetWindowRect", GetWindowRect(h, &r) == FALSE},
            {"GetWindowTextW", GetWindowTextW(h, text, 8) == 0},
            {"SetWindowLongPtrW", SetWindowLongPtrW(h, GWLP_USERDATA, 1) == 0},
            {"ShowWindow", ShowWindow(h, SW_SHOW) == FALSE},
            {"DestroyWindow", DestroyWindow(h) == FALSE},
            {"SetPropW", SetPropW(h, u"x", nullptr) == FALSE},
            {"GetParent", GetParent(h) == nullptr},
            {"SetTimer", SetTimer(h, 1, 100, nullptr) == 0},
        };
        for (const auto& c : calls) {
            SetLastError(0);
            EXPECT_TRUE(c.failed) << c.call;
        }
        SetLastError(0);
        EXPECT_FALSE(IsWindowEnabled(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
    // A window's handle is not closed by CloseHandle.
    qvp::ScopedWindow w(Make(u"w", WS_POPUP, nullptr));
    EXPECT_FALSE(CloseHandle(w.get()));
    EXPECT_TRUE(IsWindow(w.get()));
    CloseHandle(event);
}

TEST_F(WindowCoreTest, TenThousandWindowsThenTheQuota)
{
    // Keeps the messages of thousands of creations and destructions out of the log.
    WindowLog::Get().ignored.insert({WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_DESTROY,
                                     WM_NCDESTROY, WM_GETMINMAXINFO, WM_PARENTNOTIFY});
    qvp::ScopedWindow top(Make(u"top", WS_POPUP, nullptr));
    // The count already includes top, so the loop makes 10000 - before children, and the creation
    // after it is the first above the limit.
    const std::size_t before = qvp::OpenHandleCount(qvp::HandleKind::Window);
    std::size_t made = before;
    while (made < 10000) {
        ASSERT_NE(Make(u"c", WS_CHILD, top.get()), nullptr) << made;
        ++made;
    }
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), 10000u);
    EXPECT_EQ(Make(u"c", WS_CHILD, top.get()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
    // Destroying top takes its children along. The count falls to one below the starting value
    // because top itself was part of that.
    top.reset();
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), before - 1);
    // The filters live in the shared log, so they are taken out again by hand to let later tests
    // record these messages.
    WindowLog::Get().ignored.erase(WM_NCCREATE);
    for (UINT m :
         {WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_DESTROY, WM_NCDESTROY, WM_GETMINMAXINFO, WM_PARENTNOTIFY})
        WindowLog::Get().ignored.erase(m);
}

// A chain of nested windows as deep as the quota allows is walked without recursion.
TEST_F(WindowCoreTest, DeeplyNestedWindowsAreEnumeratedAndDestroyed)
{
    WindowLog::Get().only = {WM_NCDESTROY};
    HWND root = Make(u"root", WS_POPUP, nullptr);
    HWND parent = root;
    for (int i = 0; i < 5000; ++i) {
        // WS_EX_NOPARENTNOTIFY stops each window from reporting its creation and destruction to
        // its ancestors, which at this depth would mean a long climb for every window.
        parent = CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"Recorder", u"n", WS_CHILD, 1, 1, 10, 10, parent, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    POINT p{0, 0};
    ClientToScreen(parent, &p);
    // The root is at 0 without a border and every level adds 1, so the innermost origin lies at
    // 5000.
    EXPECT_EQ(p.x, 5000);
    int count = 0;
    EnumChildWindows(
        root, [](HWND, LPARAM counter) -> BOOL { return ++*reinterpret_cast<int*>(counter) > 0; },
        reinterpret_cast<LPARAM>(&count));
    EXPECT_EQ(count, 5000);
    WindowLog::Get().entries.clear();
    ASSERT_TRUE(DestroyWindow(root));
    // The filter admits WM_NCDESTROY alone: one entry for each of the 5000 nested windows plus one
    // for the root, which must come last.
    EXPECT_EQ(WindowLog::Get().entries.size(), 5001u);
    EXPECT_EQ(WindowLog::Get().entries.front(), "n WM_NCDESTROY");
    EXPECT_EQ(WindowLog::Get().entries.back(), "root WM_NCDESTROY");
    EXPECT_FALSE(IsWindow(parent));
}

// Subclassing as a plug-in does it: the new procedure is installed with GWLP_WNDPROC, a property names the object
// behind it, and both are undone on WM_DESTROY.
struct Subclass {
    WNDPROC old = nullptr;
    std::vector<UINT> seen;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        // A static procedure has no object of its own, so it finds one through the window's
        // property on every message. Without the property it falls back to the default procedure.
        auto* self = static_cast<Subclass*>(GetPropW(hwnd, u"qvSubclass"));
        if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
        self->seen.push_back(msg);
        // Copied to a local so that forwarding below still works once the property, the link to
        // the object, is gone.
        WNDPROC old = self->old;
        // Undone before forwarding: this WM_DESTROY still reaches the old procedure through
        // CallWindowProcW, and later messages go to it directly.
        if (msg == WM_DESTROY) {
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            RemovePropW(hwnd, u"qvSubclass");
        }
        // Adding to the old result instead of replacing it shows the caller that both procedures
        // ran: 42 + 0 gives 42.
        if (msg == WM_APP + 1) return 42 + CallWindowProcW(old, hwnd, msg, wParam, lParam);
        return CallWindowProcW(old, hwnd, msg, wParam, lParam);
    }
};

TEST_F(WindowCoreTest, SubclassingReachesTheOldProcedureAndIsUndoneOnDestroy)
{
    HWND w = Make(u"sub", WS_POPUP, nullptr);
    Subclass sub;
    // The property must be in place before the procedure, or Proc would find no object. The old
    // procedure is known only from the return value below, so no message may reach Proc before
    // that assignment is done.
    ASSERT_TRUE(SetPropW(w, u"qvSubclass", &sub));
    sub.old =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass::Proc)));
    EXPECT_EQ(sub.old, &RecordingWindowProc);
    WindowLog::Get().Clear();
    EXPECT_EQ(SendMessageW(w, WM_APP + 1, 0, 0), 42);
    // WM_APP is 0x8000, so WM_APP + 1 appears in the log as 0x8001.
    EXPECT_EQ(WindowLog::Get().entries.back(), "sub 0x8001");  // the recording procedure saw it after
    // The object is a local, and the window refers to it by pointer until WM_DESTROY removes the
    // property, so the window has to be destroyed before the test returns.
    DestroyWindow(w);
    // WM_DESTROY went through the subclass, WM_NCDESTROY through the restored procedure alone.
    EXPECT_EQ(sub.seen.back(), static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(WindowLog::Get().entries.back(), "sub WM_NCDESTROY");
    EXPECT_EQ(GetPropW(w, u"qvSubclass"), nullptr);
}

}  // namespace
}  // namespace qvtest
