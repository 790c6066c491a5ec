// Property sheets: the notifications three recording pages receive, as golden lists, for opening, moving between
// tabs, OK, Apply and Cancel; and the records the sheet refuses.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qvplatform/UiDriver.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "support/WindowRecorder.h"
#include "windows.h"

namespace qvtest {
namespace {

// What each recording page answers, by page number (1 to 3).
struct SheetPageAnswers {
    // Nonzero refuses PSN_KILLACTIVE, so the page stays shown; the default 0 lets it go.
    LRESULT killActive = 0;
    LRESULT apply = PSNRET_NOERROR;
    // TRUE refuses PSN_QUERYCANCEL and so keeps the sheet open when Cancel is pressed.
    LRESULT queryCancel = FALSE;
};
// Looked up again at each notification, so a test can change an answer while the sheet is open. A
// page without an entry gets the defaults, since operator[] makes one.
std::map<int, SheetPageAnswers> g_sheetAnswers;
// Entries in the order received, as "p<number> <event>". Some tests clear it part way to compare
// only what follows.
std::vector<std::string> g_sheetLog;

// A code not listed is logged as "PSN_?" rather than dropped, so an unexpected notification still
// breaks a golden list.
const char* SheetCodeName(UINT code)
{
    switch (code) {
    case PSN_SETACTIVE: return "PSN_SETACTIVE";
    case PSN_KILLACTIVE: return "PSN_KILLACTIVE";
    case PSN_APPLY: return "PSN_APPLY";
    case PSN_RESET: return "PSN_RESET";
    case PSN_QUERYCANCEL: return "PSN_QUERYCANCEL";
    case PSN_HELP: return "PSN_HELP";
    default: return "PSN_?";
    }
}

// One procedure serves all three pages. WM_INITDIALOG tells it which page it is, and each later
// notification is logged under that number before the page's configured answer is given.
INT_PTR CALLBACK RecordingPageProc(HWND h, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        // Only WM_INITDIALOG carries the page record, so the number is kept in the dialog's own
        // slot for the notifications that follow; CurrentNumber() reads the same slot.
        SetWindowLongPtrW(h, DWLP_USER, page->lParam);
        g_sheetLog.push_back("p" + std::to_string(page->lParam) + " WM_INITDIALOG");
        // TRUE leaves the dialog manager to put the focus on the first tab stop, here the page's
        // edit control.
        return TRUE;
    }
    if (msg != WM_NOTIFY) return FALSE;
    const int number = static_cast<int>(GetWindowLongPtrW(h, DWLP_USER));
    const auto* n = reinterpret_cast<const PSHNOTIFY*>(lParam);
    std::string entry = "p" + std::to_string(number) + " " + SheetCodeName(n->hdr.code);
    // For these two codes lParam tells a closing sheet from one that stays: OK logs "p1 PSN_APPLY
    // closing", the Apply button "p1 PSN_APPLY open".
    if (n->hdr.code == PSN_APPLY || n->hdr.code == PSN_RESET) entry += n->lParam ? " closing" : " open";
    g_sheetLog.push_back(entry);
    const SheetPageAnswers& a = g_sheetAnswers[number];
    LRESULT answer = 0;
    if (n->hdr.code == PSN_KILLACTIVE) answer = a.killActive;
    else if (n->hdr.code == PSN_APPLY) answer = a.apply;
    else if (n->hdr.code == PSN_QUERYCANCEL) answer = a.queryCancel;
    // A dialog procedure's return value only says that the message was handled; the answer itself
    // goes through DWLP_MSGRESULT. It is written for every code, so PSN_SETACTIVE gets 0, which
    // accepts, and not a leftover refusal.
    SetWindowLongPtrW(h, DWLP_MSGRESULT, answer);
    return TRUE;
}

class PropertySheetTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        // Both are globals that outlive a test, so each test starts by emptying them.
        g_sheetAnswers.clear();
        g_sheetLog.clear();
        for (int i = 0; i < 3; ++i) {
            // The titles "Page 1" to "Page 3" are the tab labels the tests select by; the widths
            // are 180, 190 and 200.
            templates_.emplace_back(DS_SETFONT | DS_CONTROL | WS_CHILD, 0, 0, 180 + i * 10, 120,
                                    u"Page " + std::u16string(1, char16_t(u'1' + i)));
            templates_.back().Item(u"Edit", 100, u"", WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 12);
        }
        // A separate loop, because the records point at data of the templates: no pointer is taken
        // while templates_ can still grow and move its elements.
        for (int i = 0; i < 3; ++i) {
            PROPSHEETPAGEW p{};
            p.dwSize = sizeof p;
            // The template is read from memory through pResource, so templates_ must live as long
            // as any sheet made from these records.
            p.dwFlags = PSP_DLGINDIRECT;
            p.pResource = templates_[static_cast<std::size_t>(i)].Data();
            p.pfnDlgProc = RecordingPageProc;
            // Page numbers count from 1, while start pages and tab indexes count from 0: page 2 is
            // Header(1) and tab index 1.
            p.lParam = i + 1;
            pages_[i] = p;
        }
    }

    // The header points at the fixture's pages_, not at a copy. PSH_PROPSHEETPAGE makes the sheet
    // read ppsp as an array of records.
    PROPSHEETHEADERW Header(UINT start, DWORD flags = 0)
    {
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_PROPSHEETPAGE | flags;
        h.pszCaption = u"Sheet";
        h.nPages = 3;
        h.nStartPage = start;
        h.ppsp = pages_;
        return h;
    }

    // Whichever window is active at the call: with a second sheet open this is the inner one, and
    // after a close it is no longer the sheet that was meant.
    static HWND Sheet(qvp::UiDriver& d) { return d.ActiveWindow(); }
    static HWND Tabs(qvp::UiDriver& d) { return d.Find(d.ActiveWindow(), u"SysTabControl32", 0); }
    static HWND Current(qvp::UiDriver& d)
    {
        return reinterpret_cast<HWND>(SendMessageW(d.ActiveWindow(), PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    static int CurrentNumber(qvp::UiDriver& d) { return static_cast<int>(GetWindowLongPtrW(Current(d), DWLP_USER)); }
    static void Press(qvp::UiDriver& d, int id) { EXPECT_TRUE(d.Click(d.Find(d.ActiveWindow(), id))); }

    std::vector<TemplateWriter> templates_;
    PROPSHEETPAGEW pages_[3]{};
};

using Log = std::vector<std::string>;

TEST_F(PropertySheetTest, OpenedOnPageTwoMakesOnlyPageTwo)
{
    qvp::UiDriver ui;
    std::string dump;
    // The steps are handed over before PropertySheetW, which does not return until the sheet
    // closes. They must therefore end by closing it, and the locals they capture must outlive that
    // call.
    ui.Then([&](qvp::UiDriver& d) {
        EXPECT_EQ(CurrentNumber(d), 2);
        dump = d.Dump(Tabs(d));
        Press(d, IDCANCEL);
    });
    PROPSHEETHEADERW h = Header(1);
    EXPECT_EQ(PropertySheetW(&h), 0);
    EXPECT_EQ(g_sheetLog,
              (Log{"p2 WM_INITDIALOG", "p2 PSN_SETACTIVE", "p2 PSN_QUERYCANCEL", "p2 PSN_RESET closing"}));
    EXPECT_NE(dump.find("SysTabControl32 #12320 \"\""), std::string::npos) << dump;
    // The selection is an index from 0, so page 2 shows as 1.
    EXPECT_NE(dump.find(" sel=1 "), std::string::npos) << dump;
    EXPECT_TRUE(ui.Errors().empty());
}

// A start page past the last (as a sheet whose start page names none of its pages asks for) shows the first page.
TEST_F(PropertySheetTest, AStartPageOutOfRangeShowsTheFirstPage)
{
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) { Press(d, IDOK); });
    // Three pages have the indexes 0 to 2, so 3 is the first value out of range.
    PROPSHEETHEADERW h = Header(3);
    EXPECT_EQ(PropertySheetW(&h), 1);
    EXPECT_EQ(g_sheetLog, (Log{"p1 WM_INITDIALOG", "p1 PSN_SETACTIVE", "p1 PSN_KILLACTIVE", "p1 PSN_APPLY closing"}));
}

TEST_F(PropertySheetTest, RefusedKillActiveKeepsTheSheetOnItsPage)
{
    g_sheetAnswers[2].killActive = TRUE;
    qvp::UiDriver ui;
    int after = 0;
    ui.Then([&](qvp::UiDriver& d) {
        // Select succeeds although the page then refuses to go; the refusal shows in the page
        // number and the tab index read next.
        EXPECT_TRUE(d.Select(Tabs(d), u"Page 1"));
        after = CurrentNumber(d);
        EXPECT_EQ(SendMessageW(Tabs(d), TCM_GETCURSEL, 0, 0), 1);
        g_sheetAnswers[2].killActive = FALSE;
        Press(d, IDCANCEL);
    });
    PROPSHEETHEADERW h = Header(1);
    EXPECT_EQ(PropertySheetW(&h), 0);
    EXPECT_EQ(after, 2);
    // No entry for page 1: the refusal comes before the new page would be made. Cancel asks
    // PSN_QUERYCANCEL and sends no further PSN_KILLACTIVE.
    EXPECT_EQ(g_sheetLog, (Log{"p2 WM_INITDIALOG", "p2 PSN_SETACTIVE", "p2 PSN_KILLACTIVE", "p2 PSN_QUERYCANCEL",
                               "p2 PSN_RESET closing"}));
}

TEST_F(PropertySheetTest, OkAppliesOnlyThePagesMadeInOrder)
{
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        EXPECT_TRUE(d.Select(Tabs(d), u"Page 3"));
        EXPECT_EQ(CurrentNumber(d), 3);
        Press(d, IDOK);
    });
    PROPSHEETHEADERW h = Header(1);
    EXPECT_GT(PropertySheetW(&h), 0);
    // Only page 3, the one shown, gets the last PSN_KILLACTIVE, while PSN_APPLY goes to both pages
    // made. Page 1 was never opened and hears nothing.
    EXPECT_EQ(g_sheetLog,
              (Log{"p2 WM_INITDIALOG", "p2 PSN_SETACTIVE", "p2 PSN_KILLACTIVE", "p3 WM_INITDIALOG",
                   "p3 PSN_SETACTIVE", "p3 PSN_KILLACTIVE", "p2 PSN_APPLY closing", "p3 PSN_APPLY closing"}));
}

// A page refusing PSN_APPLY stops the closing: PSNRET_INVALID_NOCHANGEPAGE on the page shown, PSNRET_INVALID on
// the refusing page, which is then shown.
TEST_F(PropertySheetTest, InvalidApplyKeepsTheSheetOpen)
{
    struct Case {
        LRESULT answer;
        int shownAfter;
        Log tail;
    } cases[] = {
        {PSNRET_INVALID_NOCHANGEPAGE, 2, {"p3 PSN_APPLY closing", "p2 PSN_SETACTIVE"}},
        {PSNRET_INVALID, 3, {"p3 PSN_APPLY closing", "p3 PSN_SETACTIVE"}},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the test, not for each case, so the log is emptied here.
        g_sheetLog.clear();
        g_sheetAnswers[3].apply = c.answer;
        qvp::UiDriver ui;
        int shown = 0;
        bool open = false;
        ui.Then([&](qvp::UiDriver& d) {
            // Going to 3, 1 and then 2 makes all three pages and leaves page 2 shown, so the page
            // that refuses is not the one in view when OK is pressed.
            EXPECT_TRUE(d.Select(Tabs(d), u"Page 3"));
            EXPECT_TRUE(d.Select(Tabs(d), 0));  // page 1 by index
            EXPECT_TRUE(d.Select(Tabs(d), u"Page 2"));
            // Drops the entries of opening and moving, leaving the log to start at OK.
            g_sheetLog.clear();
            Press(d, IDOK);
            open = IsWindow(Sheet(d)) && IsWindowVisible(Sheet(d));
            shown = CurrentNumber(d);
            EXPECT_EQ(SendMessageW(Tabs(d), TCM_GETCURSEL, 0, 0), shown - 1);
            // Page 3 would still refuse PSN_APPLY, but Cancel does not send it, so the sheet can
            // close.
            Press(d, IDCANCEL);
        });
        PROPSHEETHEADERW h = Header(1);
        EXPECT_EQ(PropertySheetW(&h), 0);
        EXPECT_TRUE(open);
        EXPECT_EQ(shown, c.shownAfter);
        // The pages were made in the order 2, 3, 1, yet PSN_APPLY goes 1, 2, 3: the order is that
        // of the pages in the sheet.
        Log expected{"p2 PSN_KILLACTIVE", "p1 PSN_APPLY closing", "p2 PSN_APPLY closing"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        // Cuts off what the final Cancel logged. The minimum keeps a log that is too short from
        // being padded with empty entries.
        g_sheetLog.resize(std::min(g_sheetLog.size(), expected.size()));
        EXPECT_EQ(g_sheetLog, expected) << c.answer;
    }
}

// Ctrl+Tab and Ctrl+PageDown go to the next page, Ctrl+Shift+Tab and Ctrl+PageUp to the previous one, round the
// ends, each after the current page's PSN_KILLACTIVE; a page that refuses keeps the sheet where it is. The focus
// never stays in a page gone out of sight: a page made for the move takes it as a new dialog does, and otherwise
// the tabs take it.
TEST_F(PropertySheetTest, ControlKeysMoveBetweenPagesAfterTheKillActiveCheck)
{
    // Starting from page 1, the keys lead to 2, 3, 1, 3, 2, 1, 3, 1. Only the first two moves make
    // a page, so only they leave the focus off the tabs.
    const struct {
        const char* chord;
        int shown;         // the page shown after the keys
        bool focusOnTabs;  // a page made before was shown: the focus left in the page before went to the tabs
    } kKeys[] = {
        {"Ctrl+Tab", 2, false},   {"Ctrl+PageDown", 3, false}, {"Ctrl+Tab", 1, true},    {"Ctrl+Shift+Tab", 3, true},
        {"Ctrl+PageUp", 2, true}, {"Ctrl+PageUp", 1, true},    {"Ctrl+PageUp", 3, true}, {"Ctrl+PageDown", 1, true},
    };
    qvp::UiDriver ui;
    std::vector<int> shown;
    HWND tabs = nullptr;
    int refused = 0;
    Log firstMove;
    ui.Then([&](qvp::UiDriver& d) {
        tabs = Tabs(d);
        // Puts the focus in page 1's edit control, so that the first move hides the page holding
        // it.
        EXPECT_TRUE(d.Click(GetDlgItem(Current(d), 100)));
        g_sheetLog.clear();
        for (const auto& k : kKeys) {
            EXPECT_TRUE(d.Key(k.chord)) << k.chord;
            shown.push_back(CurrentNumber(d));
            EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), CurrentNumber(d) - 1) << k.chord;
            EXPECT_TRUE(IsWindowVisible(GetFocus())) << k.chord;
            EXPECT_EQ(GetFocus() == tabs, k.focusOnTabs) << k.chord;
            // Filled after the first chord and then left alone, since it is no longer empty.
            if (firstMove.empty()) firstMove = g_sheetLog;
        }
        // The last chord came back to page 1, so its answer decides the next move.
        g_sheetAnswers[1].killActive = TRUE;
        d.Key("Ctrl+Tab");
        refused = CurrentNumber(d);
        g_sheetAnswers[1].killActive = FALSE;
        Press(d, IDCANCEL);
    });
    PROPSHEETHEADERW h = Header(0);
    EXPECT_EQ(PropertySheetW(&h), 0);
    std::vector<int> expected;
    for (const auto& k : kKeys) expected.push_back(k.shown);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(firstMove, (Log{"p1 PSN_KILLACTIVE", "p2 WM_INITDIALOG", "p2 PSN_SETACTIVE"}));
    EXPECT_EQ(refused, 1);
}

TEST_F(PropertySheetTest, QueryCancelTrueKeepsTheSheetOpen)
{
    g_sheetAnswers[1].queryCancel = TRUE;
    qvp::UiDriver ui;
    bool open = false;
    ui.Then([&](qvp::UiDriver& d) {
        // The handle is kept from before Cancel, so the check is about this window even if another
        // has become active.
        HWND sheet = Sheet(d);
        Press(d, IDCANCEL);
        open = IsWindowVisible(sheet) != FALSE;
        // Without this the second Cancel would be refused too, and PropertySheetW would not
        // return.
        g_sheetAnswers[1].queryCancel = FALSE;
        Press(d, IDCANCEL);
    });
    PROPSHEETHEADERW h = Header(0);
    EXPECT_EQ(PropertySheetW(&h), 0);
    EXPECT_TRUE(open);
    EXPECT_EQ(g_sheetLog, (Log{"p1 WM_INITDIALOG", "p1 PSN_SETACTIVE", "p1 PSN_QUERYCANCEL", "p1 PSN_QUERYCANCEL",
                               "p1 PSN_RESET closing"}));
}

TEST_F(PropertySheetTest, ApplyIsDisabledUntilAPageChanges)
{
    qvp::UiDriver ui;
    // Each starts as the opposite of what is expected, so steps that never ran would fail the
    // test.
    bool before = true, after = false, again = true;
    ui.Then([&](qvp::UiDriver& d) {
        HWND apply = d.Find(Sheet(d), ID_APPLY_NOW);
        before = IsWindowEnabled(apply) != FALSE;
        d.Click(apply);  // disabled: nothing happens
        // The page reports a change, which is what enables Apply.
        SendMessageW(Sheet(d), PSM_CHANGED, reinterpret_cast<WPARAM>(Current(d)), 0);
        after = IsWindowEnabled(apply) != FALSE;
        g_sheetLog.clear();
        Press(d, ID_APPLY_NOW);
        again = IsWindowEnabled(apply) != FALSE;
        Press(d, IDCANCEL);
    });
    PROPSHEETHEADERW h = Header(0);
    // A change was applied before the sheet was cancelled: the answer is positive.
    EXPECT_GT(PropertySheetW(&h), 0);
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    EXPECT_FALSE(again);
    // Applying without closing takes the page through PSN_KILLACTIVE and PSN_APPLY, then activates
    // it again with PSN_SETACTIVE.
    EXPECT_EQ(g_sheetLog, (Log{"p1 PSN_KILLACTIVE", "p1 PSN_APPLY open", "p1 PSN_SETACTIVE", "p1 PSN_QUERYCANCEL",
                               "p1 PSN_RESET closing"}));

    qvp::UiDriver second;
    // Not null at the start, so the check for null proves that the lookup ran.
    HWND missing = reinterpret_cast<HWND>(1);
    second.Then([&](qvp::UiDriver& d) {
        missing = d.Find(Sheet(d), ID_APPLY_NOW);
        Press(d, IDOK);
    });
    h = Header(0, PSH_NOAPPLYNOW);
    EXPECT_EQ(PropertySheetW(&h), 1);
    EXPECT_EQ(missing, nullptr);
}

// A sheet opens where a new top-level window would, whatever owns it: a sheet opened from a page of another opens
// one cascade step (the caption's 23 pixels and a frame's 4) right of and below it, never over it.
TEST_F(PropertySheetTest, ASheetOpenedFromAnotherOpensOneCascadeStepFromIt)
{
    qvp::UiDriver ui;
    RECT outer{}, inner{};
    ui.Then([&](qvp::UiDriver& d) {
        HWND first = Sheet(d);
        GetWindowRect(first, &outer);
        // Queued before the inner PropertySheetW, which blocks this step until the inner sheet is
        // cancelled.
        d.Then([&](qvp::UiDriver& m) {
            GetWindowRect(Sheet(m), &inner);
            Press(m, IDCANCEL);
        });
        PROPSHEETHEADERW nested = Header(0);
        nested.hwndParent = Current(d);
        EXPECT_EQ(PropertySheetW(&nested), 0);
        // With the inner sheet gone, the outer one is active again.
        EXPECT_EQ(Sheet(d), first);
        Press(d, IDCANCEL);
    });
    PROPSHEETHEADERW h = Header(0);
    EXPECT_EQ(PropertySheetW(&h), 0);
    // The first sheet is itself one step of 23 + 4 = 27 from the screen's corner, which puts the
    // inner one at 54.
    EXPECT_EQ(outer.left, 27);
    EXPECT_EQ(outer.top, 27);
    EXPECT_EQ(inner.left, outer.left + 27);
    EXPECT_EQ(inner.top, outer.top + 27);
    EXPECT_EQ(inner.right - inner.left, outer.right - outer.left);
    EXPECT_TRUE(ui.Errors().empty());
}

UINT g_released = 0;
// Counts the pages released. The return value matters for PSPCB_CREATE, where nonzero lets the
// page be made.
UINT CALLBACK CountingPageCallback(HWND, UINT msg, PROPSHEETPAGEW*)
{
    if (msg == PSPCB_RELEASE) ++g_released;
    return 1;
}

TEST_F(PropertySheetTest, RefusesBadRecordsBeforeUsingThem)
{
    PROPSHEETPAGEW counted = pages_[0];
    counted.dwFlags |= PSP_USECALLBACK;
    counted.pfnCallback = CountingPageCallback;
    PROPSHEETPAGEW shortPage = pages_[0];
    // Four bytes less than the smallest record version.
    shortPage.dwSize = PROPSHEETPAGEW_V1_SIZE - 4;
    PROPSHEETPAGEW noTemplate = pages_[0];
    noTemplate.pResource = nullptr;

    EXPECT_EQ(CreatePropertySheetPageW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    for (const PROPSHEETPAGEW* bad : {&shortPage, &noTemplate}) {
        // Cleared first, so the error read afterwards comes from this call and not from the one
        // before.
        SetLastError(0);
        EXPECT_EQ(CreatePropertySheetPageW(bad), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    int bogus = 0;
    // A valid address that is not a page handle: it must be recognised as foreign, not just tested
    // for null.
    EXPECT_FALSE(DestroyPropertySheetPage(reinterpret_cast<HPROPSHEETPAGE>(&bogus)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    struct Case {
        const char* what;
        DWORD size;
        UINT pages;
    } cases[] = {{"no size", 0, 3},
                 {"60 bytes", 60, 3},
                 {"100 bytes", 100, 3},
                 {"no pages", sizeof(PROPSHEETHEADERW), 0}};
    for (const Case& c : cases) {
        PROPSHEETHEADERW h = Header(0);
        h.dwSize = c.size;
        h.nPages = c.pages;
        SetLastError(0);
        EXPECT_EQ(PropertySheetW(&h), -1) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.what;
    }
    // The pages of a refused sheet are freed with it, their callbacks told.
    g_released = 0;
    HPROPSHEETPAGE handles[2] = {CreatePropertySheetPageW(&counted), CreatePropertySheetPageW(&counted)};
    ASSERT_NE(handles[0], nullptr);
    PROPSHEETHEADERW h = Header(0);
    // Without PSH_PROPSHEETPAGE the header gives ready-made handles in phpage instead of records
    // in ppsp.
    h.dwFlags = 0;
    h.phpage = handles;
    h.nPages = 2;
    h.dwSize = 50;
    // The header's size is refused before phpage is read, so both handles still belong to the
    // test, which destroys them below.
    EXPECT_EQ(PropertySheetW(&h), -1);
    h.dwSize = sizeof h;
    HPROPSHEETPAGE withBad[2] = {CreatePropertySheetPageW(&counted), reinterpret_cast<HPROPSHEETPAGE>(&bogus)};
    h.phpage = withBad;
    EXPECT_EQ(PropertySheetW(&h), -1);
    // 0 from the sheet refused for its size plus 1 for the good page in withBad; destroying the
    // two handles then brings the count to 3.
    EXPECT_EQ(g_released, 1u) << "a sheet refused for its header size reads no page; one refused for a page frees "
                                 "the good one";
    EXPECT_TRUE(DestroyPropertySheetPage(handles[0]));
    EXPECT_TRUE(DestroyPropertySheetPage(handles[1]));
    EXPECT_EQ(g_released, 3u);
    // A record that is too short inside an array stops the sheet.
    PROPSHEETPAGEW mixed[2] = {pages_[0], shortPage};
    // Built anew, because the header above was switched to handles.
    h = Header(0);
    h.ppsp = mixed;
    h.nPages = 2;
    EXPECT_EQ(PropertySheetW(&h), -1);
}

}  // namespace
}  // namespace qvtest
