// The core's printer sheets with the recording user-interface plug-in: the reasons in order, the pages it adds,
// the standard tree-view page and its callbacks; and the records the common property-sheet UI refuses.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/PrinterSheet.h"
#include "qvplatform/UiDriver.h"
#include "support/SheetPrinter.h"
#include "windows.h"

namespace qvtest {
namespace {

using Lines = std::vector<std::string>;

// The lines from the first one that starts with `from` on.
Lines From(const Lines& lines, const std::string& from)
{
    // An empty `from` is a prefix of each line, so From(log, "") is the whole log. When no line
    // matches, the iterator is end() and the result is empty, which then fails the caller's
    // comparison instead of crashing.
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(from, 0) == 0; });
    return Lines(it, lines.end());
}

// Compares whole lines, not prefixes: a line with one more word at its end is not counted. The
// cast keeps the result unsigned, to compare with 0u, 1u and 2u.
std::size_t CountOf(const Lines& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Holds one printer handle for the whole test. A test first queues its clicks with UiDriver::Then
// and then calls Open, which returns only when the sheet has closed; what the step saw is checked
// afterwards through variables it captured by reference.
class PrinterSheetTest : public SheetPrinterTest {
protected:
    // The base's SetUp runs first, since the printer has to exist before it can be opened. The
    // handle asks for full access because OK on the printer sheet changes the printer's default
    // DEVMODE.
    void SetUp() override
    {
        SheetPrinterTest::SetUp();
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kSheetPrinter), &printer_, &access));
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a fatal failure in SetUp, so the handle may still be null
        // here.
        if (printer_) ClosePrinter(printer_);
    }
    // Queue the step that closes the sheet before calling this. Defaults to the document sheet,
    // the one whose plug-in lines start with "DocumentPropertySheets"; the Printer kind gives
    // "DevicePropertySheets" lines.
    qvp::PrinterSheetOutcome Open(qvp::PrinterSheetKind kind = qvp::PrinterSheetKind::Document, DWORD flags = 0)
    {
        return qvp::OpenPrinterSheet(printer_, kind, nullptr, flags);
    }
    // Takes the active window for the sheet, so it means something only inside a UiDriver step,
    // while the sheet is up.
    static HWND Sheet(qvp::UiDriver& d) { return d.ActiveWindow(); }
    // The buffer starts zeroed, so a window without text gives an empty string; a text of more
    // than 255 characters is cut.
    static std::u16string Text(HWND h)
    {
        WCHAR buffer[256] = {};
        GetWindowTextW(h, buffer, 256);
        return buffer;
    }
    // Asks the tab control itself for its captions, in tab order, so the result shows what the
    // user would see and not what the plug-in said it added.
    static std::vector<std::u16string> Tabs(qvp::UiDriver& d)
    {
        HWND tab = d.Find(Sheet(d), u"SysTabControl32", 0);
        std::vector<std::u16string> names;
        const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            WCHAR buffer[64] = {};
            TCITEMW item{};
            // TCM_GETITEMW copies the caption into the caller's buffer, so mask, pointer and
            // capacity are set anew for each tab.
            item.mask = TCIF_TEXT;
            item.pszText = buffer;
            item.cchTextMax = 64;
            SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            names.emplace_back(buffer);
        }
        return names;
    }
    HANDLE printer_ = nullptr;
};

// Clicks OK at once, without visiting another tab, so the log holds the shortest full run: INIT,
// the header question, one page's life, SET_RESULT and DESTROY.
TEST_F(PrinterSheetTest, OkRunsTheReasonsInTheCoresOrder)
{
    qvp::UiDriver ui;
    std::u16string caption;
    std::vector<std::u16string> tabs;
    // The step runs inside Open below, while the sheet is up. Caption and tabs must be read before
    // the click, since OK destroys the windows they come from.
    ui.Then([&](qvp::UiDriver& d) {
        caption = Text(Sheet(d));
        tabs = Tabs(d);
        EXPECT_TRUE(d.Click(d.Find(Sheet(d), IDOK)));
    });
    const qvp::PrinterSheetOutcome out = Open();
    ASSERT_TRUE(out.ran) << out.error;
    EXPECT_EQ(out.result, DWORD(CPSUI_OK));
    EXPECT_EQ(caption, u"Sheet Printer Printing Preferences");
    EXPECT_EQ(tabs, (std::vector<std::u16string>{u"General", u"Layout", u"Options"}));
    const Lines log = PlugInLog();
    // The helper comes first (as for every question the core asks), then the user-interface helper.
    const Lines start = From(log, "PublishDriverInterface IPrintCoreUI2");
    // Page 101 is added but has no further lines: a property sheet creates a page's dialog only
    // when it is first shown. On OK the active page gets PSN_KILLACTIVE before PSN_APPLY, and the
    // page's own result is set before the plug-in hears SET_RESULT. The "made-up handle" line
    // expects -1, the refusal of a handle the core did not give out.
    EXPECT_EQ(start, (Lines{"PublishDriverInterface IPrintCoreUI2", "HideStandardUI 1", "DocumentPropertySheets INIT",
                            "CPSFUNC_ADD_PROPSHEETPAGEW 100 added", "CPSFUNC_ADD_PROPSHEETPAGEW 101 added",
                            "CPSFUNC_ADD_PCOMPROPSHEETUIW pages=1", "CPSFUNC_SET_RESULT made-up handle -> -1",
                            "DocumentPropertySheets GET_INFO_HEADER title=Sheet Printer Printing Preferences",
                            "page 100 WM_INITDIALOG", "page 100 PSN_SETACTIVE", "page 100 PSN_KILLACTIVE",
                            "page 100 PSN_APPLY", "page 100 CPSFUNC_SET_RESULT -> 1",
                            "DocumentPropertySheets SET_RESULT 1", "DocumentPropertySheets DESTROY"}));
    // The empty prefix searches the whole log, including the lines that `start` has cut off.
    EXPECT_GE(CountOf(From(log, ""), "PublishDriverInterface helper"), 1u);
    EXPECT_EQ(log.front(), "PublishDriverInterface helper");
    // The DEVMODE comes back with the core's and the plug-in's parts.
    ASSERT_GE(out.devmode.size(), sizeof(DEVMODEW));
    // Reading the sizes is valid only after the check above that a whole DEVMODEW is there. The
    // buffer must then end exactly where dmSize plus dmDriverExtra says, with no spare bytes.
    const auto* dm = reinterpret_cast<const DEVMODEW*>(out.devmode.data());
    EXPECT_EQ(out.devmode.size(), std::size_t(dm->dmSize) + dm->dmDriverExtra);
}

// Run on the Printer kind, so it also covers that sheet's own lines: HideStandardUI gets 2 here
// where the document sheet gets 1, and the header's title ends in "Properties".
TEST_F(PrinterSheetTest, CancelSendsNoSetResultAndDestroysOnce)
{
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) { EXPECT_TRUE(d.Click(d.Find(Sheet(d), IDCANCEL))); });
    const qvp::PrinterSheetOutcome out = Open(qvp::PrinterSheetKind::Printer);
    ASSERT_TRUE(out.ran) << out.error;
    EXPECT_EQ(out.result, DWORD(CPSUI_CANCEL));
    // A cancelled sheet hands back no DEVMODE at all, not the unchanged one, so a caller has to
    // look at the result before it reads the buffer.
    EXPECT_TRUE(out.devmode.empty());
    const Lines log = PlugInLog();
    EXPECT_EQ(CountOf(log, "DevicePropertySheets SET_RESULT 1"), 0u);
    EXPECT_EQ(CountOf(log, "DevicePropertySheets DESTROY"), 1u);
    EXPECT_EQ(CountOf(log, "HideStandardUI 2"), 1u);
    EXPECT_EQ(CountOf(log, "DevicePropertySheets GET_INFO_HEADER title=Sheet Printer Properties"), 1u);
}

// The core gives the sheet's header: a plug-in that answers a title of its own is asked, but the caption stays the
// core's, for either sheet.
TEST_F(PrinterSheetTest, TheCaptionIsTheCoresWhateverThePlugInAnswers)
{
    // The mode is set once and holds for both sheets. The log is not removed between them either,
    // so the counts after the loop cover both runs: one line for each kind.
    Mode(u"title");
    for (const auto kind : {qvp::PrinterSheetKind::Document, qvp::PrinterSheetKind::Printer}) {
        // A new driver for each sheet, with a single step that reads the caption before it
        // cancels.
        qvp::UiDriver ui;
        std::u16string caption;
        ui.Then([&](qvp::UiDriver& d) {
            caption = Text(Sheet(d));
            EXPECT_TRUE(d.Click(d.Find(Sheet(d), IDCANCEL)));
        });
        ASSERT_TRUE(Open(kind).ran);
        EXPECT_EQ(caption, kind == qvp::PrinterSheetKind::Document ? u"Sheet Printer Printing Preferences"
                                                                   : u"Sheet Printer Properties");
    }
    EXPECT_EQ(CountOf(PlugInLog(), "DocumentPropertySheets GET_INFO_HEADER title=Sheet Printer Printing Preferences"),
              1u);
    EXPECT_EQ(CountOf(PlugInLog(), "DevicePropertySheets GET_INFO_HEADER title=Sheet Printer Properties"), 1u);
}

// Checks the effect outside the sheet: the DEVMODE is read back from the spooler with GetPrinterW,
// not taken from the outcome.
TEST_F(PrinterSheetTest, OkOnThePrinterSheetMakesItsDevmodeThePrintersDefault)
{
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) { EXPECT_TRUE(d.Click(d.Find(Sheet(d), IDOK))); });
    const qvp::PrinterSheetOutcome out = Open(qvp::PrinterSheetKind::Printer);
    ASSERT_TRUE(out.ran) << out.error;
    EXPECT_EQ(out.result, DWORD(CPSUI_OK));
    EXPECT_TRUE(out.error.empty()) << out.error;
    DWORD needed = 0;
    // Level 8 is the printer's global default DEVMODE. This first call has no buffer and is
    // expected to fail; it only fills in `needed`.
    GetPrinterW(printer_, 8, nullptr, 0, &needed);
    // With `needed` at 0 the vector still gets one byte, so data() is a real pointer and the
    // assertion below reports the failure.
    std::vector<BYTE> buffer(needed ? needed : 1);
    ASSERT_TRUE(GetPrinterW(printer_, 8, buffer.data(), needed, &needed));
    // pDevMode points into `buffer`, so the vector must stay alive and unresized while dm is in
    // use.
    const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_8W*>(buffer.data())->pDevMode;
    ASSERT_NE(dm, nullptr);
    // The plug-in's part ends it: its header's signature is "QVUR".
    const BYTE* end = reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra;
    DWORD signature = 0;
    // Found from the back, because the length of the core's own private part is not known here.
    // The plug-in's part is one OEM_DMEXTRAHEADER and one DWORD, so its header starts that many
    // bytes before the end.
    const BYTE* part = end - (sizeof(OEM_DMEXTRAHEADER) + sizeof(DWORD));
    // Copied with memcpy because the private part may start at an address that is not aligned for
    // a DWORD.
    std::memcpy(&signature, part + offsetof(OEM_DMEXTRAHEADER, dwSignature), sizeof signature);
    // Stored low byte first, the value is 51 56 55 52 in memory, which reads Q, V, U, R.
    EXPECT_EQ(signature, 0x52555651u);
}

TEST_F(PrinterSheetTest, APlugInThatKeepsTheStandardPagesIsToldInTheDebugLog)
{
    Mode(u"nohide");
    std::vector<std::u16string> debug;
    // The listener writes into the local `debug`, so the previous one has to be put back before
    // this function ends. That is done right after Open, before any check.
    auto previous = qvp::SetDebugOutputListener([&](std::u16string_view text) { debug.emplace_back(text); });
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) { EXPECT_TRUE(d.Click(d.Find(Sheet(d), IDCANCEL))); });
    const qvp::PrinterSheetOutcome out = Open();
    qvp::SetDebugOutputListener(std::move(previous));
    EXPECT_TRUE(out.ran) << out.error;
    // Exactly one message: none would leave the plug-in's writer untold, and a second would mean
    // the core repeats it.
    EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                            [](const std::u16string& l) {
                                return l.find(u"standard pages") != std::u16string::npos;
                            }),
              1);
}

// The standard tree-view page of the recording plug-in: the items are "Options" (a header) with "Paper" (A4, Letter,
// Legal hidden, A3 disabled), "Copies" (1 to 99), "Staple" (disabled), "Setup" (a push button) and "Duplex" (with
// the check box "Booklet") below it.
class TreeViewPageTest : public PrinterSheetTest {
protected:
    // The handles a tree-view step needs. They are windows of the open sheet and are dead once it
    // closes.
    struct Page {
        HWND page, tree, combo;
    };
    // Brings the Options tab to the front first, because the page's controls are looked up in the
    // sheet and the page has to be shown for them to be there. The page is taken as the tree's
    // parent, and the combo box is control 1001 on it.
    static Page ShowOptions(qvp::UiDriver& d)
    {
        EXPECT_TRUE(d.Select(d.Find(Sheet(d), u"SysTabControl32", 0), u"Options"));
        HWND tree = d.Find(Sheet(d), u"SysTreeView32", 0);
        HWND page = GetParent(tree);
        return Page{page, tree, d.Find(page, 1001)};
    }
    // The text of the tree's selected item.
    // The image index of the tree's selected item.
    static int SelectedImage(HWND tree)
    {
        TVITEMW tv{};
        tv.mask = TVIF_IMAGE;
        // The caret item is the tree's selected one. In this page's tests a negative image means
        // the item has no icon, and 0 or more is an index into the tree's image list.
        tv.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        return tv.iImage;
    }
    static std::u16string Selected(HWND tree)
    {
        return ItemText(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)));
    }
    // Clicks one of the sheet's own buttons by its id, such as IDOK or IDCANCEL, and fails the
    // test if the click was not possible.
    static void Press(qvp::UiDriver& d, int id) { EXPECT_TRUE(d.Click(d.Find(Sheet(d), id))); }
    // The tree shows name and value together, as in "Paper: A4", so a changed value can be seen in
    // the item's text.
    static std::u16string ItemText(HWND tree, HTREEITEM item)
    {
        WCHAR buffer[128] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = 128;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        return buffer;
    }
};

TEST_F(TreeViewPageTest, AChoiceCallsBackAndAValuePutBackShowsAgain)
{
    Mode(u"revert");
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        Page p = ShowOptions(d);
        // An item is selected by its full text, value included: once the paper is Letter, "Paper:
        // A4" no longer names it.
        EXPECT_TRUE(d.Select(p.tree, u"Paper: A4"));
        // Legal is hidden: A4, Letter and A3 are offered.
        EXPECT_EQ(SendMessageW(p.combo, CB_GETCOUNT, 0, 0), 3);
        // The start index -1 makes the search cover the list from its first entry, so CB_ERR means
        // Legal is nowhere in it.
        EXPECT_EQ(SendMessageW(p.combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(u"Legal")),
                  CB_ERR);
        // The selection itself succeeds; the callback undoes it afterwards. That is why this
        // expects true and the next line still finds index 0.
        EXPECT_TRUE(d.Select(p.combo, u"Letter"));
        // The plug-in put A4 back and reported the item changed: the page shows A4 again.
        EXPECT_EQ(SendMessageW(p.combo, CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(Selected(p.tree), u"Paper: A4");
        // A disabled item's value cannot be chosen.
        EXPECT_TRUE(d.Select(p.tree, u"Staple: Off"));
        // This refused choice is the one error the driver is expected to record, checked after the
        // sheet has closed.
        EXPECT_FALSE(d.Select(p.combo, u"On"));
        Press(d, IDCANCEL);
    });
    const qvp::PrinterSheetOutcome out = Open();
    EXPECT_TRUE(out.ran) << out.error;
    const Lines log = PlugInLog();
    // One call for the user's choice of Letter, from option 0 to option 1. Putting A4 back must
    // not call the plug-in again, or a callback that reverts would never come to rest.
    EXPECT_EQ(CountOf(log, "callback SEL_CHANGED Paper Sel=1 OldSel=0"), 1u);
    EXPECT_EQ(CountOf(log, "callback SEL_CHANGED Staple Sel=1 OldSel=0"), 0u);
    // The size is asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(ui.Errors().size(), 1u);
    EXPECT_NE(ui.Errors()[0].find("disabled"), std::string::npos) << ui.Errors()[0];
}

// Follows one choice all the way: from the combo box to the tree's text and icon, to the Apply
// button, to the APPLYNOW callback and into the last bytes of the DEVMODE.
TEST_F(TreeViewPageTest, OkAppliesTheChoiceIntoTheDevmode)
{
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        Page p = ShowOptions(d);
        EXPECT_TRUE(d.Select(p.tree, u"Paper: A4"));
        EXPECT_LT(SelectedImage(p.tree), 0) << "A4 has no icon";
        EXPECT_TRUE(d.Select(p.combo, u"Letter"));
        EXPECT_EQ(Selected(p.tree), u"Paper: Letter");
        // Letter's icon is a handle (OPTPF_ICONID_AS_HICON): the item shows it from the tree's image list.
        const int image = SelectedImage(p.tree);
        // The index alone proves little, so it is also checked against the number of images in the
        // list the tree really uses.
        auto list = reinterpret_cast<HIMAGELIST>(SendMessageW(p.tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
        EXPECT_GE(image, 0);
        EXPECT_LT(image, ImageList_GetImageCount(list));
        EXPECT_TRUE(IsWindowEnabled(d.Find(Sheet(d), ID_APPLY_NOW))) << "a change enables Apply";
        Press(d, IDOK);
    });
    const qvp::PrinterSheetOutcome out = Open();
    ASSERT_TRUE(out.ran) << out.error;
    ASSERT_EQ(out.result, DWORD(CPSUI_OK));
    // The plug-in's part ends the DEVMODE: its header, then the paper item's Sel.
    ASSERT_GE(out.devmode.size(), sizeof(DWORD));
    DWORD paper = 0;
    // The paper's Sel is the last DWORD of the buffer, so it is read at size minus 4; the size
    // check above keeps that from going below the start. Letter is option 1 after A4 at 0, hence
    // the expected 1.
    std::memcpy(&paper, out.devmode.data() + out.devmode.size() - sizeof paper, sizeof paper);
    EXPECT_EQ(paper, 1u);
    const Lines log = PlugInLog();
    EXPECT_EQ(CountOf(log, "callback APPLYNOW Paper"), 1u);
    // The standard page reports its result too, once, just as the plug-in's own page 100 does with
    // its CPSFUNC_SET_RESULT line.
    EXPECT_EQ(CountOf(log, "CPSFUNC_SET_RESULT tree page -> 1"), 1u);
}

TEST_F(TreeViewPageTest, TheExtendedCheckBoxCallsBack)
{
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        Page p = ShowOptions(d);
        EXPECT_TRUE(d.Select(p.tree, u"Duplex: Off"));
        // The check box is control 1005 of the page, one window for all items: it is captioned and
        // shown for an item that has an extended check box and hidden for the others.
        HWND box = d.Find(p.page, 1005);
        EXPECT_EQ(Text(box), u"Booklet");
        EXPECT_TRUE(IsWindowVisible(box));
        EXPECT_TRUE(d.Click(box));
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
        // Another item without a check box hides it.
        EXPECT_TRUE(d.Select(p.tree, u"Paper: A4"));
        EXPECT_FALSE(IsWindowVisible(box));
        Press(d, IDCANCEL);
    });
    EXPECT_TRUE(Open().ran);
    // A single click gives a single callback; selecting the Duplex item, or leaving it for Paper,
    // gives none of its own.
    EXPECT_EQ(CountOf(PlugInLog(), "callback ECB_CHANGED Duplex checked"), 1u);
}

// Options, General, Options: the page is shown twice and the log must have two SETACTIVE lines.
// The visit to General is needed, since choosing the tab that is already in front would not show
// the page again.
TEST_F(TreeViewPageTest, SetActiveComesEachTimeThePageIsShown)
{
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        ShowOptions(d);
        EXPECT_TRUE(d.Select(d.Find(Sheet(d), u"SysTabControl32", 0), u"General"));
        ShowOptions(d);
        Press(d, IDCANCEL);
    });
    EXPECT_TRUE(Open().ran);
    EXPECT_EQ(CountOf(PlugInLog(), "callback SETACTIVE Options"), 2u);
}

// A plug-in's subclass of the push button sees the caption arrive by WM_SETTEXT and the button shown by
// SetWindowPos with SWP_SHOWWINDOW; the caption it puts in place is the one Dump shows.
WNDPROC g_buttonProc = nullptr;
// Kept at file scope because a window procedure has no parameter through which a test could hand
// it a place for its findings.
bool g_sawShowWindow = false;
// Passes each message on to the button's former procedure, so the button keeps working. Only
// WM_SETTEXT is altered, and g_buttonProc must be set before the first message arrives.
LRESULT CALLBACK CaptionSubclass(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Swaps the text on its way in. A page that stored or drew its caption without WM_SETTEXT
    // would keep its own text, and the check of the dump would fail.
    if (msg == WM_SETTEXT) lParam = reinterpret_cast<LPARAM>(u"Set up the finisher");
    if (msg == WM_WINDOWPOSCHANGING && (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW))
        g_sawShowWindow = true;
    return CallWindowProcW(g_buttonProc, h, msg, wParam, lParam);
}

TEST_F(TreeViewPageTest, APushButtonsCaptionComesByWmSetText)
{
    // The flag outlives a test run in the same process, so a repeated run must not start with the
    // earlier run's true.
    g_sawShowWindow = false;
    qvp::UiDriver ui;
    std::string dump;
    ui.Then([&](qvp::UiDriver& d) {
        Page p = ShowOptions(d);
        HWND button = d.Find(p.page, 1004);
        // The subclass goes in before "Setup" is selected, because that selection is what sets the
        // caption and shows the button. Installed later, it would see neither.
        g_buttonProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CaptionSubclass)));
        EXPECT_TRUE(d.Select(p.tree, u"Setup"));
        // Taken while the sheet is open; the button is gone by the time the text is checked.
        dump = d.Dump(button);
        EXPECT_TRUE(d.Click(button));
        Press(d, IDCANCEL);
    });
    EXPECT_TRUE(Open().ran);
    EXPECT_EQ(dump.rfind("Button #1004 \"Set up the finisher\" ", 0), 0u) << dump;
    EXPECT_NE(dump.find(" visible "), std::string::npos) << dump;
    EXPECT_TRUE(g_sawShowWindow);
    EXPECT_EQ(CountOf(PlugInLog(), "callback PUSHBUTTON Setup"), 1u);
}

// The exception must not leave the sheet hanging: Open returns with ran false and the error code
// in its text, the exception's message goes to the debug output, and the plug-in still gets its
// one DESTROY.
TEST_F(TreeViewPageTest, ACallbackThatThrowsClosesTheSheet)
{
    Mode(u"throw");
    std::vector<std::u16string> debug;
    auto previous = qvp::SetDebugOutputListener([&](std::u16string_view text) { debug.emplace_back(text); });
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        Page p = ShowOptions(d);
        EXPECT_TRUE(d.Select(p.tree, u"Paper: A4"));
        // No button is pressed after this. The exception from the callback is what closes the
        // sheet, and the result of Select is ignored because its outcome is not what is tested.
        d.Select(p.combo, u"Letter");
    });
    const qvp::PrinterSheetOutcome out = Open();
    qvp::SetDebugOutputListener(std::move(previous));
    EXPECT_FALSE(out.ran);
    EXPECT_NE(out.error.find(std::to_string(ERROR_UNHANDLED_EXCEPTION)), std::string::npos) << out.error;
    EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                            [](const std::u16string& l) {
                                return l.find(u"the recorder was told to throw") != std::u16string::npos;
                            }),
              1);
    const Lines log = PlugInLog();
    // A sheet ended by an exception was not accepted, so the plug-in is not told to store a
    // result, yet it can still free what it holds at DESTROY.
    EXPECT_EQ(CountOf(log, "DocumentPropertySheets SET_RESULT 1"), 0u);
    EXPECT_EQ(CountOf(log, "DocumentPropertySheets DESTROY"), 1u);
    // The step was taken off the queue even though the sheet closed beneath it.
    EXPECT_EQ(ui.PendingSteps(), 0u);
}

TEST_F(TreeViewPageTest, NoApplyExitKeepsTheSheetOpenAndReadOnlyRefusesChanges)
{
    // Two modes at once, separated by a comma: one makes the plug-in refuse the apply, the other
    // makes the page read-only.
    Mode(u"noapply,readonly");
    qvp::UiDriver ui;
    bool open = false, comboEnabled = true;
    ui.Then([&](qvp::UiDriver& d) {
        Page p = ShowOptions(d);
        EXPECT_TRUE(d.Select(p.tree, u"Paper: A4"));
        comboEnabled = IsWindowEnabled(p.combo) != FALSE;
        // OK is refused, so the sheet is still the active window on the next line. The Cancel
        // after it is what ends Open, and it is why the result is CPSUI_CANCEL.
        Press(d, IDOK);
        open = IsWindowVisible(Sheet(d)) != FALSE;
        Press(d, IDCANCEL);
    });
    const qvp::PrinterSheetOutcome out = Open();
    EXPECT_TRUE(out.ran) << out.error;
    EXPECT_EQ(out.result, DWORD(CPSUI_CANCEL));
    EXPECT_TRUE(open);
    EXPECT_FALSE(comboEnabled);
}

// A page template in Windows' extended binary form: a control child dialog without items.
struct TemplateBytes {
    std::vector<BYTE> bytes;
    // The template is built by hand in memory so that a page can be made without a resource in any
    // module.
    static TemplateBytes Page()
    {
        TemplateBytes t;
        // Appends the low byte first, the order the template has in memory: 0xFFFF gives FF FF and
        // 100 gives 64 00.
        auto word = [&](WORD w) {
            t.bytes.push_back(static_cast<BYTE>(w));
            t.bytes.push_back(static_cast<BYTE>(w >> 8));
        };
        const DWORD style = DS_CONTROL | WS_CHILD;
        // In order: version 1 and the 0xFFFF mark of the extended form, help id and extended style
        // as two zero words each, the style as low and high word, no items, position 0,0, size 100
        // by 80, then empty menu, class and title. The style lacks DS_SETFONT, so no font fields
        // may follow. Sixteen words, 32 bytes.
        for (WORD w : {WORD(1), WORD(0xFFFF), WORD(0), WORD(0), WORD(0), WORD(0), WORD(style), WORD(style >> 16),
                       WORD(0), WORD(0), WORD(0), WORD(100), WORD(80), WORD(0), WORD(0), WORD(0)})
            word(w);
        return t;
    }
};

// The bad records a sheet function may hand to pfnComPropSheet, each refused before its fields are used: a pointer
// field of the refused record (or the next one a reader would follow) points where nothing may be read.
struct BadRecordCase {
    const char* what;
    // Gets a complete set of valid records and damages one thing in it. Where it also plants an
    // unreadable pointer, a reader that checks too late faults instead of quietly passing.
    void (*spoil)(COMPROPSHEETUI& ui, OPTITEM* items, OPTTYPE* types, OPTPARAM* params, DLGPAGE& page);
};

// Address 0x10 lies in the lowest page of memory, which is not mapped, so following the pointer
// crashes the test. It is not null, so a null check alone does not avoid it.
OPTITEM* const kUnreadableItems = reinterpret_cast<OPTITEM*>(0x10);
OPTTYPE* const kUnreadableType = reinterpret_cast<OPTTYPE*>(0x10);
OPTPARAM* const kUnreadableParams = reinterpret_cast<OPTPARAM*>(0x10);

const BadRecordCase kBadRecords[] = {
    {"COMPROPSHEETUI cbSize",
     [](COMPROPSHEETUI& ui, OPTITEM*, OPTTYPE*, OPTPARAM*, DLGPAGE&) {
         ui.cbSize = 120;
         ui.pOptItem = kUnreadableItems;
     }},
    {"DLGPAGE cbSize",
     [](COMPROPSHEETUI& ui, OPTITEM*, OPTTYPE*, OPTPARAM*, DLGPAGE& page) {
         page.cbSize = 32;
         ui.pOptItem = kUnreadableItems;
     }},
    {"items without a count",
     [](COMPROPSHEETUI& ui, OPTITEM*, OPTTYPE*, OPTPARAM*, DLGPAGE&) {
         // The pointer stays set while the count is 0: the pair contradicts itself and is refused,
         // not taken as an empty list.
         ui.cOptItem = 0;
         ui.pOptItem = kUnreadableItems;
     }},
    {"a count without items",
     [](COMPROPSHEETUI& ui, OPTITEM*, OPTTYPE*, OPTPARAM*, DLGPAGE&) { ui.pOptItem = nullptr; }},
    {"OPTITEM cbSize",
     [](COMPROPSHEETUI&, OPTITEM* items, OPTTYPE*, OPTPARAM*, DLGPAGE&) {
         // Spoils the second item, so checking only the first one is not enough to pass.
         items[1].cbSize = 80;
         items[1].pOptType = kUnreadableType;
     }},
    {"OPTTYPE cbSize",
     [](COMPROPSHEETUI&, OPTITEM*, OPTTYPE* types, OPTPARAM*, DLGPAGE&) {
         types[0].cbSize = 40;
         types[0].pOptParam = kUnreadableParams;
     }},
    {"OPTPARAM cbSize",
     [](COMPROPSHEETUI&, OPTITEM*, OPTTYPE*, OPTPARAM* params, DLGPAGE&) { params[1].cbSize = 44; }},
    {"a range's Count past its two OPTPARAMs",
     [](COMPROPSHEETUI&, OPTITEM*, OPTTYPE* types, OPTPARAM*, DLGPAGE&) {
         // An up-down arrow's range is described by exactly two OPTPARAMs; with a Count of 3 a
         // reader would go past the end of the array.
         types[1].Count = 3;
         types[1].pOptParam = kUnreadableParams;
     }},
    {"a list of Count 0",
     [](COMPROPSHEETUI&, OPTITEM*, OPTTYPE* types, OPTPARAM*, DLGPAGE&) {
         types[0].Count = 0;
         types[0].pOptParam = kUnreadableParams;
     }},
    {"a Level two below the item before",
     [](COMPROPSHEETUI&, OPTITEM* items, OPTTYPE*, OPTPARAM*, DLGPAGE&) {
         // Item 0 is at level 0, so the next may be at level 0 or 1. Level 2 would have no parent
         // at level 1.
         items[1].Level = 2;
         items[1].pOptType = kUnreadableType;
     }},
    {"a first item below level 0",
     [](COMPROPSHEETUI&, OPTITEM* items, OPTTYPE*, OPTPARAM*, DLGPAGE&) { items[0].Level = 1; }},
    {"a Sel past the options",
     [](COMPROPSHEETUI&, OPTITEM* items, OPTTYPE*, OPTPARAM*, DLGPAGE&) { items[1].Sel = 3; }},
    {"a negative Sel", [](COMPROPSHEETUI&, OPTITEM* items, OPTTYPE*, OPTPARAM*, DLGPAGE&) { items[1].Sel = -1; }},
    {"EXTCHKBOX cbSize",
     [](COMPROPSHEETUI&, OPTITEM* items, OPTTYPE*, OPTPARAM*, DLGPAGE&) {
         // Static because the item keeps its address: the record is read after this lambda has
         // returned.
         static EXTCHKBOX box{};
         box.cbSize = 60;
         items[1].pExtChkBox = &box;
     }},
    {"a DlgPageIdx without its page",
     [](COMPROPSHEETUI&, OPTITEM* items, OPTTYPE*, OPTPARAM*, DLGPAGE&) { items[2].DlgPageIdx = 1; }},
};

// What the sheet function saw, for the test to check after the call. The 99s are values that no
// expected answer has, so a field that was never written shows up as a failure.
struct BadRecordRun {
    const BadRecordCase* spoiled = nullptr;
    LONG_PTR answer = 99;
    DWORD count = 99;
    DWORD error = 0;
    LONG_PTR badPageAnswer = 99;
    DWORD badPageError = 0;
    LONG_PTR setResult = 0;
    int destroys = 0;
};
// Shared by the test and BadRecordSheet. The test resets it and sets `spoiled` before each call,
// since INIT goes through that pointer without a check.
BadRecordRun g_badRun;

// At INIT it builds a valid page of three items, lets the case spoil it and offers it, then tries
// a short PROPSHEETPAGEW and a made-up result handle. DESTROY is only counted, and other reasons
// just answer 1.
LONG CALLBACK BadRecordSheet(PPROPSHEETUI_INFO info, LPARAM)
{
    if (info->Reason == PROPSHEETUI_REASON_DESTROY) ++g_badRun.destroys;
    if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
    OPTPARAM params[3]{};
    for (OPTPARAM& p : params) p.cbSize = sizeof p;
    params[0].pData = const_cast<LPWSTR>(u"One");
    params[1].pData = const_cast<LPWSTR>(u"Two");
    OPTPARAM range[2]{};
    for (OPTPARAM& p : range) p.cbSize = sizeof p;
    // For an up-down arrow the second OPTPARAM holds the limits, IconID the lowest value and
    // lParam the highest. The range is 1 to 9, so the Sel of 5 given below is valid.
    range[1].IconID = 1;
    range[1].lParam = 9;
    OPTTYPE types[2]{};
    types[0] = OPTTYPE{sizeof(OPTTYPE), TVOT_COMBOBOX, 0, 3, 0, params, 0, {}, {}};
    types[1] = OPTTYPE{sizeof(OPTTYPE), TVOT_UDARROW, 0, 2, 0, range, 0, {}, {}};
    OPTITEM items[3]{};
    for (int i = 0; i < 3; ++i) {
        items[i].cbSize = sizeof(OPTITEM);
        // Levels 0, 1, 1: a header with two children. The header gets no option type, which is
        // allowed.
        items[i].Level = i ? 1 : 0;
        items[i].pName = const_cast<LPWSTR>(u"Item");
    }
    items[1].pOptType = &types[0];
    // The last valid index of the three options; the case "a Sel past the options" moves it one
    // further, to 3.
    items[1].Sel = 2;
    items[2].pOptType = &types[1];
    items[2].Sel = 5;
    DLGPAGE page{sizeof(DLGPAGE), 0, nullptr, const_cast<LPWSTR>(u"Items"), 0, {DP_STD_TREEVIEWPAGE}};
    COMPROPSHEETUI ui{};
    ui.cbSize = sizeof ui;
    ui.pOptItem = items;
    ui.cOptItem = 3;
    ui.pDlgPage = &page;
    ui.cDlgPage = 1;
    // Comes last, once the records are complete, so the refusal can only be due to the one thing
    // the case changed.
    g_badRun.spoiled->spoil(ui, items, types, params, page);
    // Cleared so that an error code left by an earlier call cannot pass for the one this call has
    // to set.
    SetLastError(0);
    g_badRun.answer = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW,
                                            reinterpret_cast<LPARAM>(&ui), reinterpret_cast<LPARAM>(&g_badRun.count));
    g_badRun.error = GetLastError();
    PROPSHEETPAGEW shortPage{};
    shortPage.dwSize = 40;
    SetLastError(0);
    g_badRun.badPageAnswer = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                   reinterpret_cast<LPARAM>(&shortPage), 0);
    g_badRun.badPageError = GetLastError();
    // The handle 0x1234 was never given out, so the answer must be -1. It comes after both error
    // codes have been saved, so it cannot disturb them.
    g_badRun.setResult = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0x1234, CPSUI_OK);
    // Reports success although nothing was added, so the failure the caller sees comes from the
    // sheet having no page and not from this function's answer.
    return 1;
}

// A page whose dialog procedure throws: the sheet closes, and the run reports the failure.
INT_PTR CALLBACK ThrowingPageProc(HWND, UINT msg, WPARAM, LPARAM)
{
    // Thrown while the page's dialog is being created, so the exception has to get out through the
    // window code before the sheet is even shown.
    if (msg == WM_INITDIALOG) throw std::runtime_error("page failed");
    return FALSE;
}
int g_throwingDestroys = 0;
LONG CALLBACK ThrowingPageSheet(PPROPSHEETUI_INFO info, LPARAM)
{
    if (info->Reason == PROPSHEETUI_REASON_DESTROY) ++g_throwingDestroys;
    if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
    // Static because with PSP_DLGINDIRECT the sheet reads the template through pResource when it
    // creates the page, which is after this function has returned.
    static TemplateBytes page = TemplateBytes::Page();
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.dwFlags = PSP_DLGINDIRECT;
    p.pResource = page.bytes.data();
    p.pfnDlgProc = ThrowingPageProc;
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&p), 0);
    return 1;
}

TEST(CommonPropertySheetTest, APageThatThrowsClosesTheSheet)
{
    TempRoot root;
    // Without the host's fonts: fontconfig's own configuration would stay for the process.
    qvp::SetSetting("screen.systemfonts", "0");
    g_throwingDestroys = 0;
    std::vector<std::u16string> debug;
    auto previous = qvp::SetDebugOutputListener([&](std::u16string_view text) { debug.emplace_back(text); });
    // No step is queued: nobody closes the sheet, so the call can return only because the
    // exception ends it.
    qvp::UiDriver ui;
    DWORD result = 77;
    const LONG answer = CommonPropertySheetUIW(nullptr, ThrowingPageSheet, 0, &result);
    // Read before anything else is called, since putting the listener back could change the last
    // error.
    const DWORD error = GetLastError();
    qvp::SetDebugOutputListener(std::move(previous));
    EXPECT_EQ(answer, ERR_CPSUI_GETLASTERROR);
    EXPECT_EQ(error, DWORD(ERROR_UNHANDLED_EXCEPTION));
    // The initial 77 must be overwritten: a failed run still writes the result, as a cancel.
    EXPECT_EQ(result, DWORD(CPSUI_CANCEL));
    EXPECT_EQ(g_throwingDestroys, 1);
    EXPECT_TRUE(ui.Errors().empty());
    EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                            [](const std::u16string& l) { return l.find(u"page failed") != std::u16string::npos; }),
              1);
}

TEST(CommonPropertySheetTest, RefusesEachBadRecordBeforeReadingIt)
{
    TempRoot root;
    for (const BadRecordCase& c : kBadRecords) {
        g_badRun = BadRecordRun{};
        g_badRun.spoiled = &c;
        DWORD result = 77;
        SetLastError(0);
        // The function added no page: the sheet is not shown, and DESTROY still comes once.
        EXPECT_EQ(CommonPropertySheetUIW(nullptr, BadRecordSheet, 0, &result), ERR_CPSUI_GETLASTERROR) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.what;
        EXPECT_EQ(result, DWORD(CPSUI_CANCEL)) << c.what;
        EXPECT_EQ(g_badRun.answer, 0) << c.what;
        // The constant is negative, so it is cast to the unsigned type of the count it was written
        // to.
        EXPECT_EQ(g_badRun.count, DWORD(ERR_CPSUI_GETLASTERROR)) << c.what;
        EXPECT_EQ(g_badRun.error, DWORD(ERROR_INVALID_PARAMETER)) << c.what;
        EXPECT_EQ(g_badRun.badPageAnswer, 0) << c.what;
        EXPECT_EQ(g_badRun.badPageError, DWORD(ERROR_INVALID_PARAMETER)) << c.what;
        EXPECT_EQ(g_badRun.setResult, -1) << c.what;
        EXPECT_EQ(g_badRun.destroys, 1) << c.what;
    }
    // A null sheet function is refused in the same way, and a null result pointer is accepted
    // along with it.
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, nullptr, 0, nullptr), ERR_CPSUI_GETLASTERROR);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace qvtest
