// Popup menus and tooltips as a user meets them: what the owner hears, in Windows' order, and what ends them.
#include <functional>
#include <string>
#include <vector>

#include "qvplatform/Scoped.h"
#include "qvplatform/UiDriver.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

// Drives popup menus and tooltips through real window calls and checks both the results and the
// messages the owner window receives. The owner's window procedure turns each message of interest
// into one text line in a single shared log, which the fixture resets before a test and Take
// empties between steps. Menu tests queue their user actions on a UiDriver before the tracking
// call, since that call blocks until the menu closes. Tooltip tests instead move the mouse and
// clock directly and look at the tip afterwards. The list view test leaves the log aside: a
// subclass on the list answers the tip itself.
struct PopupOwnerLog {
    std::vector<std::string> lines;
    std::u16string tipText = u"Tip text";
    std::function<void()> onDispInfo;  // run when the text is asked for
    // One instance serves the whole process, because a window procedure is a plain function with
    // no way to reach the running test.
    static PopupOwnerLog& Get()
    {
        static PopupOwnerLog log;
        return log;
    }
};

LRESULT CALLBACK PopupOwnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& log = PopupOwnerLog::Get();
    switch (msg) {
    case WM_ENTERMENULOOP: log.lines.push_back("WM_ENTERMENULOOP"); break;
    case WM_EXITMENULOOP: log.lines.push_back("WM_EXITMENULOOP"); break;
    // The low word is the position of the item the popup hangs from: 0 for the top menu here, 4
    // for "More", which is the fifth entry counting the separator.
    case WM_INITMENUPOPUP: log.lines.push_back("WM_INITMENUPOPUP " + std::to_string(LOWORD(lParam))); break;
    case WM_MENUSELECT:
        // The low word is a command id for a plain item but a position for one that opens a
        // submenu. A high word of 0xFFFF, with no menu handle, reports that the menu has closed.
        log.lines.push_back("WM_MENUSELECT " + std::to_string(LOWORD(wParam)) +
                            (HIWORD(wParam) == 0xFFFF ? " closed" : ""));
        break;
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        log.lines.push_back("WM_MEASUREITEM " + std::to_string(mis->itemID) + " " + std::to_string(mis->itemData));
        // The owner sets the size of the item, and the height of 30 comes back in WM_DRAWITEM as
        // "h=30".
        mis->itemWidth = 80;
        mis->itemHeight = 30;
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        log.lines.push_back("WM_DRAWITEM " + std::to_string(dis->itemID) +
                            " h=" + std::to_string(dis->rcItem.bottom - dis->rcItem.top));
        return TRUE;
    }
    case WM_COMMAND: log.lines.push_back("WM_COMMAND " + std::to_string(LOWORD(wParam))); return 0;
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm->code == TTN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            // For a tool added with TTF_IDISHWND, idFrom is a window handle whose value changes
            // from run to run, so only its presence is logged.
            log.lines.push_back("TTN_GETDISPINFOW " + std::string(reinterpret_cast<HWND>(nm->idFrom) ? "tool" : "-"));
            // Points into the shared log rather than at a local, so the text outlives this
            // handler. It holds until tipText is next assigned.
            di->lpszText = const_cast<LPWSTR>(log.tipText.c_str());
            // Runs after the text is filled in, so a callback that deletes the tool does so while
            // the tip already has an answer.
            if (log.onDispInfo) log.onDispInfo();
        } else if (nm->code == TTN_SHOW) {
            log.lines.push_back("TTN_SHOW");
        } else if (nm->code == TTN_POP) {
            log.lines.push_back("TTN_POP");
        }
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// A subclass of a list view that answers its tooltip with the text of the row under the mouse.
LRESULT CALLBACK RowTipSubclass(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
        // Static because the tip reads the text through the pointer after this call has returned.
        static std::u16string text;
        LVHITTESTINFO hit{};
        // The notification carries no mouse position, so the cursor is read in screen coordinates
        // and converted to the list's client area, which is what LVM_HITTEST expects.
        GetCursorPos(&hit.pt);
        ScreenToClient(h, &hit.pt);
        const int row = static_cast<int>(SendMessageW(h, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // A hit test off the rows gives -1. Returning with lpszText untouched leaves the tip
        // without text, so none appears.
        if (row < 0) return 1;
        // Builds a single digit, so it holds for rows 0 to 9; row 2 gives "Row 2".
        text = u"Row " + std::u16string(1, static_cast<char16_t>(u'0' + row));
        reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = text.data();
        return 0;
    }
    return DefSubclassProc(h, msg, wParam, lParam);
}

// Gives each test a fresh owner window and an empty log, plus helpers to drain the log and build a
// sample menu.
class PopupsTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        ASSERT_TRUE(RegisterTestClass(u"PopupOwner", PopupOwnerProc));
        // Done before the window exists, so its creation messages land in the new log. It also
        // drops a callback left by an earlier test, whose captured locals would be gone.
        PopupOwnerLog::Get() = PopupOwnerLog{};
        // A popup without border or caption has its client area at the window's corner, so client
        // point (x, y) lies at screen (x + 50, y + 50).
        owner_.reset(CreateWindowExW(0, u"PopupOwner", u"owner", WS_POPUP | WS_VISIBLE, 50, 50, 500, 400, nullptr,
                                     nullptr, nullptr, nullptr));
        ASSERT_NE(owner_, nullptr);
        SetActiveWindow(owner_.get());
    }
    static std::vector<std::string> Take()
    {
        // A moved-from vector has unspecified contents, hence the explicit clear. Each call thus
        // returns just what was logged since the previous one.
        auto lines = std::move(PopupOwnerLog::Get().lines);
        PopupOwnerLog::Get().lines.clear();
        return lines;
    }
    // A menu: "&Open" (1), a separator, "&Gray" (2, grayed), "Checked" (3, checked) and "More" opening "Deep" (4).
    static HMENU Sample()
    {
        HMENU menu = CreatePopupMenu();
        HMENU sub = CreatePopupMenu();
        AppendMenuW(sub, MF_STRING, 4, u"Deep");
        AppendMenuW(menu, MF_STRING, 1, u"&Open");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 2, u"&Gray");
        AppendMenuW(menu, MF_STRING | MF_CHECKED, 3, u"Checked");
        // Attaching the submenu hands it to the parent: DestroyMenu on the parent destroys both.
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
        return menu;
    }
    qvp::ScopedWindow owner_;
};

using PopupLines = std::vector<std::string>;

TEST_F(PopupsTest, TrackPopupMenuAnswersTheChosenIdAndZeroWhenDismissed)
{
    // Counts are compared with this baseline, so menus that already exist do not matter. The
    // sample adds two, and both must be gone at the end.
    const std::size_t menusBefore = qvp::OpenHandleCount(qvp::HandleKind::Menu);
    HMENU menu = Sample();
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Menu), menusBefore + 2);
    qvp::UiDriver ui;
    std::string dump;
    // Queued before the tracking call because it has to run inside the menu's own loop. A failed
    // ASSERT here leaves only the lambda, not the test.
    ui.Then([&](qvp::UiDriver& d) {
        HWND shown = d.ShownMenu();
        ASSERT_NE(shown, nullptr);
        // Taken while the menu is open, since its window is gone once tracking returns; the text
        // is checked afterwards.
        dump = d.Dump(owner_.get());
        // A grayed item cannot be chosen: the menu stays open.
        EXPECT_TRUE(d.Select(shown, u"Gray"));
        EXPECT_EQ(d.ShownMenu(), shown);
        EXPECT_TRUE(d.Select(shown, u"Checked"));
    });
    // With TPM_RETURNCMD the result is the id of the chosen item, and the owner gets no
    // WM_COMMAND, as the expected log below shows.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 100, 100, owner_.get(), nullptr), 3);
    // The menu window follows its owner's tree in Dump, at the screen place it was opened at.
    EXPECT_NE(dump.find("#32768 #0 \"\" WS_POPUP|WS_BORDER visible enabled 100,100,"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  item \"&Open\"\n  separator\n  item \"&Gray\" grayed\n  item \"Checked\" checked\n"
                        "  item \"More\" popup\n"),
              std::string::npos)
        << dump;
    // The grayed item is still highlighted, so it logs WM_MENUSELECT 2 although it cannot be
    // chosen.
    EXPECT_EQ(Take(), (PopupLines{"WM_ENTERMENULOOP", "WM_INITMENUPOPUP 0", "WM_MENUSELECT 2", "WM_MENUSELECT 3",
                                  "WM_MENUSELECT 0 closed", "WM_EXITMENULOOP"}));
    EXPECT_EQ(ui.ShownMenu(), nullptr);

    // Esc dismisses: 0.
    ui.Then([](qvp::UiDriver& d) { d.Key("Esc"); });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 100, owner_.get(), nullptr), 0);
    // Discards the lines of the dismissed menu.
    Take();

    // Without TPM_RETURNCMD the choice comes as WM_COMMAND, posted; keys choose too (the mnemonic of "&Open").
    ui.Then([](qvp::UiDriver& d) { d.Type(u"o"); });
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 100, 100, 0, owner_.get(), nullptr));
    // Tracking has returned, but the posted command waits in the queue until messages are pumped;
    // without this step the last line would be a menu loop message.
    ui.RunUntilIdle();
    EXPECT_EQ(Take().back(), "WM_COMMAND 1");

    // A submenu opens from its item and tells the owner which item it hangs from.
    ui.Then([](qvp::UiDriver& d) {
        d.Select(d.ShownMenu(), u"More");
        // ShownMenu is asked again because "Deep" is in the submenu that the line before has just
        // opened.
        d.Select(d.ShownMenu(), u"Deep");
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 100, owner_.get(), nullptr), 4);
    // The three 4s differ in meaning: the position of "More" when highlighted, the same position
    // when its submenu opens, then the command id of "Deep".
    EXPECT_EQ(Take(), (PopupLines{"WM_ENTERMENULOOP", "WM_INITMENUPOPUP 0", "WM_MENUSELECT 4", "WM_INITMENUPOPUP 4",
                                  "WM_MENUSELECT 4", "WM_MENUSELECT 0 closed", "WM_EXITMENULOOP"}));
    EXPECT_TRUE(ui.Errors().empty());

    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Menu), menusBefore);
    EXPECT_FALSE(IsMenu(menu));
}

TEST_F(PopupsTest, OwnerDrawnItemsAreMeasuredBeforeTheyAreFirstDrawn)
{
    HMENU menu = CreatePopupMenu();
    // For MF_OWNERDRAW the last argument is not text but a value handed back as itemData, so this
    // item logs "WM_MEASUREITEM 7 70".
    AppendMenuW(menu, MF_OWNERDRAW, 7, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(70)));
    AppendMenuW(menu, MF_OWNERDRAW, 8, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(80)));
    qvp::UiDriver ui;
    ui.Then([](qvp::UiDriver& d) { d.Key("Esc"); });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, owner_.get(), nullptr), 0);
    const auto lines = Take();
    const auto firstDraw = std::find(lines.begin(), lines.end(), "WM_DRAWITEM 7 h=30");
    ASSERT_NE(firstDraw, lines.end()) << ::testing::PrintToString(lines);
    const auto measure7 = std::find(lines.begin(), lines.end(), "WM_MEASUREITEM 7 70");
    const auto measure8 = std::find(lines.begin(), lines.end(), "WM_MEASUREITEM 8 80");
    // A missing measure line makes find return end(), which is past firstDraw, so this fails for
    // an absent measure as well as a late one.
    EXPECT_LT(measure7, firstDraw);
    EXPECT_LT(measure8, firstDraw);
    // Measured once, however often it is shown.
    ui.Then([](qvp::UiDriver& d) { d.Key("Esc"); });
    TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, owner_.get(), nullptr);
    const auto again = Take();
    EXPECT_EQ(std::count(again.begin(), again.end(), "WM_MEASUREITEM 7 70"), 0);
    DestroyMenu(menu);
}

TEST_F(PopupsTest, MenuItemRecordsOfAnotherSizeAreRefused)
{
    HMENU menu = CreatePopupMenu();
    WCHAR text[] = u"Name";
    // On 64-bit Windows the full record is 80 bytes and the older form without hbmpItem is 72; the
    // other two sizes match neither.
    for (UINT size : {80u, 72u, 64u, 0u}) {
        MENUITEMINFOW info{};
        info.cbSize = size;
        info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
        // Ties the id to the size: the accepted records become items 90 and 82.
        info.wID = 10 + size;
        info.fState = MFS_CHECKED;
        info.dwTypeData = text;
        // Clears the code left by an earlier refusal, so the check below sees only this call's
        // error.
        SetLastError(0);
        const bool good = size == 80 || size == 72;
        EXPECT_EQ(InsertMenuItemW(menu, 0, TRUE, &info) != FALSE, good) << size;
        if (!good) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
    }
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(GetMenuState(menu, 90, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    MENUITEMINFOW read{};
    read.cbSize = 60;
    read.fMask = MIIM_ID;
    EXPECT_FALSE(GetMenuItemInfoW(menu, 0, TRUE, &read));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A menu that holds itself (twice) is searched once: a missing id is not an endless search.
    for (int i = 0; i < 2; ++i) AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), u"Again");
    EXPECT_EQ(CheckMenuItem(menu, 12345, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
    // CheckMenuItem returns the state before the change, so clearing the mark on item 90 answers
    // MF_CHECKED.
    EXPECT_EQ(CheckMenuItem(menu, 90, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    DestroyMenu(menu);
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST_F(PopupsTest, TooltipAsksForItsTextAfterTheHoverTimeAndHidesOnAClick)
{
    // For a child window the menu argument is its control id, which returns in the log as
    // "WM_COMMAND 5".
    HWND button = CreateWindowExW(0, u"Button", u"Go", WS_CHILD | WS_VISIBLE, 20, 20, 100, 30, owner_.get(),
                                  reinterpret_cast<HMENU>(5), nullptr, nullptr);
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_.get(), nullptr,
                               nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 256);
    TOOLINFOW ti{};
    // TTF_IDISHWND makes uId the button's handle, so the tool covers that whole window.
    // TTF_SUBCLASS lets the tip watch the button's mouse messages itself, with no relaying by the
    // owner.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = owner_.get();
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    // Instead of holding text, the tip asks ti.hwnd, the owner, through TTN_GETDISPINFOW.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    // The two sizes Windows knows work; any other is refused before the record is read.
    for (UINT size : {72u, 64u, 60u}) {
        ti.cbSize = size;
        SetLastError(0);
        EXPECT_EQ(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0, size != 60) << size;
        if (size == 60) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
        ti.cbSize = 72;
        // Removes each accepted tool so that the count after the loop is exactly 1. The tool is
        // found by hwnd and uId, so the size it was added with does not matter.
        if (size != 60) SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    ti.cbSize = 64;
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    qvp::UiDriver ui;
    Take();
    // Two steps bracket the delay: nothing after 300, and the tip is up after 200 more, 500 in
    // all.
    EXPECT_TRUE(ui.Hover(button, POINT{50, 15}, 300));
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_TRUE(Take().empty());
    ui.AdvanceClock(200);
    ui.RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(Take(), (PopupLines{"TTN_GETDISPINFOW tool", "TTN_SHOW"}));
    EXPECT_NE(ui.Dump(owner_.get())
                  .find("tooltips_class32 #0 \"Tip text\" WS_POPUP|TTS_ALWAYSTIP|TTS_NOPREFIX "
                        "visible enabled tools=1"),
              std::string::npos)
        << ui.Dump(owner_.get());

    // A click hides it, and it stays hidden while the mouse rests on the same tool.
    ui.Click(button, POINT{50, 15});
    EXPECT_FALSE(IsWindowVisible(tip));
    // The tip goes when the button is pressed, while the button reports its command on release,
    // hence this order.
    EXPECT_EQ(Take(), (PopupLines{"TTN_POP", "WM_COMMAND 5"}));
    // 600 is longer than the 500 that was enough before, so the tip is missing because of the
    // click and not for lack of time.
    ui.Hover(button, POINT{51, 15}, 600);
    EXPECT_FALSE(IsWindowVisible(tip));

    // Leaving the tool and coming back shows it again, with the text asked anew; leaving hides it.
    PopupOwnerLog::Get().tipText = u"Second";
    // The button covers 20 to 120 across and 20 to 50 down in the owner, so this point is well off
    // the tool.
    ui.MoveTo(owner_.get(), POINT{300, 300});
    ui.Hover(button, POINT{50, 15});
    EXPECT_TRUE(IsWindowVisible(tip));
    WCHAR shown[32] = {};
    GetWindowTextW(tip, shown, 32);
    EXPECT_EQ(std::u16string(shown), u"Second");
    ui.MoveTo(owner_.get(), POINT{300, 300});
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(Take(), (PopupLines{"TTN_GETDISPINFOW tool", "TTN_SHOW", "TTN_POP"}));

    // Asked for its text, the owner deletes the tool: no tip shows.
    PopupOwnerLog::Get().onDispInfo = [&] { SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti)); };
    ui.Hover(button, POINT{50, 15});
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    // The callback holds references to this test's locals, so it is removed before they go out of
    // scope.
    PopupOwnerLog::Get().onDispInfo = nullptr;
    DestroyWindow(tip);
    DestroyWindow(button);
}

TEST_F(PopupsTest, TooltipOfARectangleShowsItsOwnTextOnlyInsideIt)
{
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                               owner_.get(), nullptr, nullptr, nullptr);
    TOOLINFOW ti{};
    ti.cbSize = 72;
    ti.uFlags = TTF_SUBCLASS;
    // Without TTF_IDISHWND the tool is an area of this window, given in its client coordinates,
    // and uId is merely a number that tells it from other tools of the same window.
    ti.hwnd = owner_.get();
    ti.uId = 3;
    ti.rect = RECT{200, 200, 300, 250};
    ti.lpszText = const_cast<LPWSTR>(u"Rectangle");
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    qvp::UiDriver ui;
    ui.Hover(owner_.get(), POINT{150, 150});
    EXPECT_FALSE(IsWindowVisible(tip));
    ui.Hover(owner_.get(), POINT{250, 220});
    EXPECT_TRUE(IsWindowVisible(tip));
    // A new rectangle that no longer holds the mouse: the next move hides the tip.
    ti.rect = RECT{0, 0, 10, 10};
    SendMessageW(tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
    // (251, 221) lies inside the old rectangle, 200 to 300 by 200 to 250, so only the new one can
    // make the tip hide.
    ui.MoveTo(owner_.get(), POINT{251, 221});
    EXPECT_FALSE(IsWindowVisible(tip));
    WCHAR text[32] = {};
    // TTM_GETTEXTW writes into the buffer lpszText points at, which until now was a string
    // literal; 32 is the room in characters.
    ti.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 32, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(std::u16string(text), u"Rectangle");
    DestroyWindow(tip);
}

TEST_F(PopupsTest, ListViewTooltipAsksTheListForEachRowsText)
{
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, nullptr, WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 300, 200,
                                owner_.get(), reinterpret_cast<HMENU>(9), nullptr, nullptr);
    // Makes the whole row count as a hit. The text "x" is far narrower than the 250 wide column,
    // so the row's centre would otherwise miss the item.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = 250;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    for (int r = 0; r < 3; ++r) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<LPWSTR>(u"x");
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // The list's built-in tip sends its notifications to the list, not to the list's parent, so
    // the answer has to come from a subclass of the list.
    ASSERT_TRUE(SetWindowSubclass(list, RowTipSubclass, 1, 0));
    HWND tip = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    auto rowCentre = [&](int row) {
        RECT r{};
        // On input, left selects which part of the item to measure; the call then overwrites it
        // with the real edge.
        r.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    // Visibility is part of the answer, so text left in a hidden tip cannot pass for one on
    // screen.
    auto shown = [&] {
        WCHAR text[32] = {};
        GetWindowTextW(tip, text, 32);
        return IsWindowVisible(tip) ? std::u16string(text) : std::u16string(u"(hidden)");
    };
    qvp::UiDriver ui;
    ui.Hover(list, rowCentre(0));
    EXPECT_EQ(shown(), u"Row 0");
    // The mouse stays within the same window, so this passes only if a change of row makes the tip
    // ask for its text again.
    ui.Hover(list, rowCentre(2));
    EXPECT_EQ(shown(), u"Row 2");
    // Below the rows the list answers no text: no tip.
    ui.Hover(list, POINT{100, 190});
    EXPECT_EQ(shown(), u"(hidden)");
    EXPECT_TRUE(RemoveWindowSubclass(list, RowTipSubclass, 1));
    DestroyWindow(list);
    // The tip belongs to the list and goes with it, which is why the test never destroys it
    // directly.
    EXPECT_FALSE(IsWindow(tip));
}

}  // namespace
}  // namespace qvtest
