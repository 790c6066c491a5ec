// Scripts of the driver over a dialog of real controls: a whole session by input, the verbs that fail with their
// line and reason (the dialog then cancelled), and the script's form refused before anything runs.
#include <string>
#include <vector>

#include "qvplatform/UiScript.h"
#include "qvplatform/WindowPicture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "support/WindowRecorder.h"
#include "windows.h"

namespace qvtest {
namespace {

// What the dialog saw, read after it closed.
struct ScriptDialogSeen {
    // Text of the edit field at the moment OK is handled. It stays empty when the dialog ends in
    // another way.
    std::u16string name;
    bool duplex = false;
    // CB_GETCURSEL and LB_GETCURSEL also return -1 when nothing is chosen, so -1 here means that
    // OK was not reached or that no row was selected.
    int paper = -1;
    int row = -1;
    // Id picked from the context menu. 0 means that no menu was opened or that it was closed
    // without a choice.
    int command = 0;
    int answer = 0;
};
// Global because the dialog procedure has no way to the fixture. SetUp resets it once per test and
// Run does not, so several runs in one test write to the same record.
ScriptDialogSeen g_scriptSeen;

// Scripts name these controls by number, as in "#101", so a changed value here must be changed in
// the script strings too.
constexpr int kScriptName = 101, kScriptDuplex = 102, kScriptPaper = 103, kScriptRows = 104, kScriptWarn = 105,
              kScriptGone = 108;

// Fills the form, then records what input does to it. The menu and the message box each run a loop
// of their own inside this procedure, so the script's next lines are carried out while a
// WM_CONTEXTMENU or WM_COMMAND is still being handled. The clock test reuses the procedure with
// only an OK button; the messages for the other ids then find no control.
INT_PTR CALLBACK ScriptDialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        for (const char16_t* paper : {u"A4", u"Letter", u"Legal"})
            SendDlgItemMessageW(h, kScriptPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper));
        // The box has no CBS_SORT, so rows keep the order of insertion: "A4" is 0 and "Legal" is
        // 2. Starting at 0 lets the session test see that the script really moved the choice.
        SendDlgItemMessageW(h, kScriptPaper, CB_SETCURSEL, 0, 0);
        for (const char16_t* row : {u"first", u"second", u"third"})
            SendDlgItemMessageW(h, kScriptRows, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        return TRUE;
    // A right click on the list box ends here: the control's default handling passes
    // WM_CONTEXTMENU up to its parent.
    case WM_CONTEXTMENU: {
        HMENU more = CreatePopupMenu();
        AppendMenuW(more, MF_STRING, 202, u"&Paste");
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 201, u"&Copy");
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"&More");
        // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, so
        // "More > Paste" arrives as 202 without touching the switch below.
        g_scriptSeen.command = TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, h, nullptr);
        // Destroying the menu destroys its submenu as well, so the popup attached with MF_POPUP
        // must not be destroyed a second time.
        DestroyMenu(menu);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kScriptWarn:
            // Does not return until the box is closed. Script lines after "press Warn" therefore
            // act on the box first, and on the form only once it has gone.
            g_scriptSeen.answer = MessageBoxW(h, u"Really?", u"Warn", MB_OKCANCEL | MB_ICONWARNING);
            return TRUE;
        // Clicking the box sends this command before the "check" verb can look at the new state,
        // which is how the failing test gets "the window went away".
        case kScriptGone:
            // A procedure that takes a control away under the click that reaches it.
            DestroyWindow(GetDlgItem(h, kScriptGone));
            return TRUE;
        // The controls are read before EndDialog, while they still exist; the tests look only at
        // the copies.
        case IDOK: {
            WCHAR text[64] = {};
            GetDlgItemTextW(h, kScriptName, text, 64);
            g_scriptSeen.name = text;
            g_scriptSeen.duplex = IsDlgButtonChecked(h, kScriptDuplex) == BST_CHECKED;
            g_scriptSeen.paper = static_cast<int>(SendDlgItemMessageW(h, kScriptPaper, CB_GETCURSEL, 0, 0));
            g_scriptSeen.row = static_cast<int>(SendDlgItemMessageW(h, kScriptRows, LB_GETCURSEL, 0, 0));
            EndDialog(h, IDOK);
            return TRUE;
        }
        // Gives the result IDCANCEL, which the tests read in result_ to tell a cancelled dialog
        // from one closed by OK.
        case IDCANCEL: EndDialog(h, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

class UiScriptTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        g_scriptSeen = ScriptDialogSeen{};
    }

    // Runs the script over the form; the dialog's result goes to result_.
    qvp::UiScriptResult Run(const std::string& script)
    {
        // The template is a local that the opening callback uses by reference. That works because
        // the callback runs before RunUiScript returns.
        TemplateWriter t(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 220, 160, u"Form");
        constexpr DWORD kShown = WS_VISIBLE | WS_TABSTOP;
        // Several controls exist only to make a verb fail: two texts "Same" for an ambiguous
        // target, "Locked" with WS_DISABLED, "Unseen" without WS_VISIBLE, and "Gone", which the
        // procedure destroys when it is clicked.
        t.OrdinalItem(0x0082, 100, WS_VISIBLE, u"&Name:", 5, 5, 40, 10)
            .OrdinalItem(0x0081, kScriptName, kShown | WS_BORDER | ES_AUTOHSCROLL, u"", 50, 5, 100, 12)
            .OrdinalItem(0x0080, kScriptDuplex, kShown | BS_AUTOCHECKBOX, u"&Duplex", 5, 22, 80, 10)
            .OrdinalItem(0x0085, kScriptPaper, kShown | CBS_DROPDOWNLIST, u"", 90, 22, 80, 60)
            .OrdinalItem(0x0083, kScriptRows, kShown | WS_BORDER | LBS_NOTIFY, u"", 5, 40, 80, 40)
            .OrdinalItem(0x0080, kScriptWarn, kShown, u"&Warn", 90, 40, 50, 14)
            .OrdinalItem(0x0082, 106, WS_VISIBLE, u"Same", 90, 60, 30, 10)
            .OrdinalItem(0x0082, 107, WS_VISIBLE, u"Same", 125, 60, 30, 10)
            .OrdinalItem(0x0080, kScriptGone, kShown | BS_AUTOCHECKBOX, u"&Gone", 5, 85, 60, 10)
            .OrdinalItem(0x0080, 109, kShown | WS_DISABLED, u"&Locked", 70, 85, 50, 14)
            .OrdinalItem(0x0080, 110, WS_TABSTOP, u"&Unseen", 125, 85, 50, 14)
            .OrdinalItem(0x0080, IDOK, kShown | BS_DEFPUSHBUTTON, u"OK", 110, 140, 50, 14)
            .OrdinalItem(0x0080, IDCANCEL, kShown, u"Cancel", 165, 140, 50, 14);
        // Working on a copy leaves options_ as the test set it. A picture callback stored there
        // serves each later Run, while output is always sent to output_.
        qvp::UiScriptOptions options = options_;
        // Text is appended and never cleared between runs. The session test can expect its dump at
        // the very start only because its two earlier runs stop before their "dump" line.
        options.output = [this](const std::string& text) { output_ += text; };
        return qvp::RunUiScript(
            script,
            [&] {
                // The call is modal and returns when the dialog has ended, so the script has to
                // run from within its message loop. If the script is refused for its form, this is
                // not reached and result_ keeps its former value.
                result_ = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.Data()), nullptr,
                                                  ScriptDialogProc, 0);
            },
            options);
    }

    INT_PTR result_ = 0;
    std::string output_;
    qvp::UiScriptOptions options_;
    // Holds the last picture taken; the session test's callback draws into it.
    qvp::WindowPicture picture_;
};

TEST_F(UiScriptTest, ASessionByInputReachesTheDialogAsAUsersWould)
{
    // After the C++ escapes the second line reads "a \"b\" C:\x". The script turns \" into a quote
    // but leaves the backslash before x alone, so the field gets a "b" C:\x. Comment lines count
    // as lines, which puts the @unused line at 8, and a line may end in CR LF.
    const std::string script =
        "# a comment line, then verbs with comments after them\n"
        "type #101 \"a \\\"b\\\" C:\\x\"   # quotes and a backslash\r\n"
        "check \"Duplex\"\n"
        "expect #102 checked\n"
        "select ComboBox[0] \"Legal\"\n"
        "expect #103 selected \"Legal\"\n"
        "select ListBox[0] 1\n"
        "expect @unused visible\n";
    // @NAME needs a resolver: the same session with one, and the rest of the verbs.
    qvp::UiScriptResult refused = Run(script);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "script:8: @unused: layout names are known only with a printer");
    EXPECT_EQ(result_, IDCANCEL);

    // Both the form and the message box have a Cancel button. "press Cancel" must find the box's,
    // as the box is open at that moment; an answer of IDCANCEL together with a final result of
    // IDOK shows that it did.
    const std::string rest =
        "rclick #104\n"
        "menu \"More > Paste\"\n"
        "press \"Warn\"\n"
        "expect message \"Really?\"\n"
        "press Cancel\n"
        "expect window \"Form\"\n"
        "dump #101\n"
        "press OK\n";
    std::string whole = script.substr(0, script.rfind("expect @unused"));
    // Counted after one complete run, so that anything a first run creates and keeps is in both
    // counts and does not look like a leak.
    const std::size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    const std::size_t contexts = qvp::OpenHandleCount(qvp::HandleKind::DeviceContext);
    const std::size_t drawing = qvp::LiveDrawingObjects();
    qvp::UiScriptResult r = Run(whole + "png\n" + rest);
    EXPECT_EQ(r.error, "script:8: pictures are not taken in this run");
    std::vector<std::string> tags;
    // A callback that returns false would have to leave its reason in why. Here both come straight
    // from PictureOfWindow.
    options_.picture = [&](HWND top, const std::string& tag, std::string* why) {
        tags.push_back(tag);
        return qvp::PictureOfWindow(top, &picture_, why);
    };
    r = Run(whole + "png first\n" + rest);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(tags, std::vector<std::string>{"first"});
    EXPECT_GT(picture_.width, 0);
    // Nothing of the run is left: its windows, their device contexts and drawing objects.
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), windows);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::DeviceContext), contexts);
    EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
    EXPECT_EQ(result_, IDOK);
    EXPECT_EQ(g_scriptSeen.name, u"a \"b\" C:\\x");
    EXPECT_TRUE(g_scriptSeen.duplex);
    // Index 2 is "Legal", chosen by text; row 1 below is "second", chosen by its number counted
    // from 0.
    EXPECT_EQ(g_scriptSeen.paper, 2);
    EXPECT_EQ(g_scriptSeen.row, 1);
    EXPECT_EQ(g_scriptSeen.command, 202);
    EXPECT_EQ(g_scriptSeen.answer, IDCANCEL);
    // rfind with position 0 tests only the start of the output. The dump escapes backslashes as
    // well as quotes, so the single backslash of the name shows doubled.
    EXPECT_EQ(output_.rfind("Edit #101 \"a \\\"b\\\" C:\\\\x\"", 0), 0u) << output_;
}

// The rows dialog: a list box taller in rows than it shows, a list view of several selections, a pad that logs
// the mouse as it reaches it (capturing it while the button is down) with a tooltip of two rectangles, and a field.
constexpr int kRowsList = 201, kRowsView = 202, kRowsPad = 203, kRowsField = 204;
// One log for the pad and the dialog procedure, so the order between list notifications and mouse
// messages can be compared. RunRows clears it before each run.
std::vector<std::string> g_rowsHeard;

// The suffixes are worked out on entry, before the switch changes the capture. That is why a press
// is logged without " captured" although it takes the capture, and a release is logged with it
// although it gives it up.
LRESULT CALLBACK ScriptPadProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The macros read signed 16-bit values. With the mouse captured a point may lie left of the
    // pad: x = -5 would come out of LOWORD as 65531.
    const std::string at = std::to_string(GET_X_LPARAM(lParam)) + "," + std::to_string(GET_Y_LPARAM(lParam));
    // A negative GetKeyState means that the key is down. Shift is logged only if the message's
    // flags and the key state agree.
    const std::string held = std::string(GetKeyState(VK_LBUTTON) < 0 ? " button" : "") +
                             ((wParam & MK_SHIFT) && GetKeyState(VK_SHIFT) < 0 ? " shift" : "") +
                             (GetCapture() == h ? " captured" : "");
    switch (msg) {
    case WM_LBUTTONDOWN:
        SetCapture(h);
        g_rowsHeard.push_back("down " + at + held);
        return 0;
    case WM_MOUSEMOVE:
        // Moves without the button are dropped, so "hover" and the way to a first press leave no
        // entry in the log.
        if (wParam & MK_LBUTTON) g_rowsHeard.push_back("move " + at + held);
        return 0;
    case WM_LBUTTONUP:
        g_rowsHeard.push_back("up " + at + held);
        ReleaseCapture();
        return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

INT_PTR CALLBACK RowsDialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        for (const char16_t* row : {u"row 0", u"row 1", u"row 2", u"row 3", u"row 4", u"row 5"})
            SendDlgItemMessageW(h, kRowsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        HWND view = GetDlgItem(h, kRowsView);
        LVCOLUMNW col{};
        // A report view shows its items in columns, so one is needed for the rows to appear. Only
        // the width is given, as the template hides the header.
        col.mask = LVCF_WIDTH;
        col.cx = 80;
        SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
        for (const char16_t* page : {u"page 0", u"page 1", u"page 2", u"page 3"}) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            // An index beyond the end appends, so the pages keep their order without a counter.
            item.iItem = 99;
            item.pszText = const_cast<LPWSTR>(page);
            SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        // As a popup created with the dialog as its owner, the tooltip is destroyed with it, which
        // the handle count at the end of the test depends on.
        HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, h,
                                   nullptr, nullptr, nullptr);
        const struct {
            RECT rect;
            const char16_t* text;
        } kTools[] = {{{0, 0, 20, 20}, u"left"}, {{20, 0, 40, 20}, u"right"}};
        UINT_PTR id = 1;
        for (const auto& tool : kTools) {
            TOOLINFOW ti{};
            ti.cbSize = sizeof ti;
            // The tooltip subclasses the pad and watches its mouse messages itself; otherwise the
            // pad would have to relay them.
            ti.uFlags = TTF_SUBCLASS;
            ti.hwnd = GetDlgItem(h, kRowsPad);
            // Both tools belong to the same window, so only the id, 1 or 2, tells them apart.
            ti.uId = id++;
            ti.rect = tool.rect;
            ti.lpszText = const_cast<LPWSTR>(tool.text);
            SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kRowsList && HIWORD(wParam) == LBN_SELCHANGE) g_rowsHeard.push_back("LBN_SELCHANGE");
        if (LOWORD(wParam) == kRowsList && HIWORD(wParam) == LBN_DBLCLK) g_rowsHeard.push_back("LBN_DBLCLK");
        // The template has no Cancel button, but IDCANCEL must still end the dialog when it is
        // cancelled after a failed verb.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(h, LOWORD(wParam));
        return TRUE;
    default: return FALSE;
    }
}

qvp::UiScriptResult RunRows(const std::string& script, std::string* output)
{
    // The static initializer registers the class on the first call only, as registering the same
    // name again would fail.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ScriptPadProc;
        wc.lpszClassName = u"ScriptPad";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    // Each run starts with an empty log, so the refused cases can require that nothing at all was
    // heard.
    g_rowsHeard.clear();
    TemplateWriter t(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 220, 160, u"Rows");
    constexpr DWORD kShown = WS_VISIBLE | WS_TABSTOP;
    t.OrdinalItem(0x0083, kRowsList, kShown | WS_BORDER | LBS_NOTIFY, u"", 5, 5, 60, 20)
        .Item(u"SysListView32", kRowsView, u"", kShown | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER, 70, 5, 90, 60)
        .Item(u"ScriptPad", kRowsPad, u"", WS_VISIBLE, 5, 70, 60, 20)
        .OrdinalItem(0x0081, kRowsField, kShown | WS_BORDER, u"", 70, 70, 60, 12)
        .OrdinalItem(0x0080, IDOK, kShown | BS_DEFPUSHBUTTON, u"OK", 110, 140, 50, 14);
    qvp::UiScriptOptions options;
    options.output = [output](const std::string& text) { *output += text; };
    return qvp::RunUiScript(
        script,
        [&] {
            DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.Data()), nullptr, RowsDialogProc, 0);
        },
        options);
}

TEST_F(UiScriptTest, RowsPointsDragsAndTheFocusByTheNewerVerbs)
{
    const std::size_t handles = qvp::OpenHandleCount();
    std::string output;
    // "shift" extends the selection from row 0 to row 2. In "drag" the first point is the press
    // and the last, -5,7, is both a move and the release. "hover" at 30,10 falls in the second
    // rectangle, 20 to 40, and the dump without a target then has to include the tooltip.
    qvp::UiScriptResult r = RunRows(
        "dblclick #201 \"row 3\"\n"
        "expect #201 selected \"row 3\"\n"
        "select #202 0\n"
        "select #202 2 shift\n"
        "dump #202\n"
        "click #203 3 4\n"
        "drag #203 5,5 15,6 -5,7\n"
        "hover #203 30 10\n"
        "dump\n"
        "type #204 \"x\"\n"
        "expect #204 focused\n"
        "press OK\n",
        &output);
    ASSERT_TRUE(r.ok) << r.error;
    // The list box showed two rows: row 3 was scrolled to, then pressed twice; the drag's moves reach the pad
    // with the button down and the mouse captured, outside the pad too.
    EXPECT_EQ(g_rowsHeard,
              (std::vector<std::string>{"LBN_SELCHANGE", "LBN_DBLCLK", "down 3,4 button", "up 3,4 captured",
                                        "down 5,5 button", "move 15,6 button captured", "move -5,7 button captured",
                                        "up -5,7 captured"}));
    EXPECT_NE(output.find("  row 0 \"page 0\" selected\n  row 1 \"page 1\" selected\n"
                          "  row 2 \"page 2\" selected focused\n  row 3 \"page 3\"\n"),
              std::string::npos)
        << output;
    // The tooltip that shows is the one of the rectangle holding the point.
    const std::size_t tip = output.find("\ntooltips_class32 ");
    ASSERT_NE(tip, std::string::npos) << output;
    // The text searched for is 18 characters long with its newline and space, so the seven
    // characters after it are #0, a space, a quote and "rig", the start of "right".
    EXPECT_EQ(output.substr(tip + 18, 7), "#0 \"rig") << output;

    // "click" and "hover" must stay within the client area, while "drag" may leave it but not the
    // desktop.
    const struct {
        const char* script;
        const char* error;
    } kCases[] = {
        {"type #204 \"x\"\nexpect #201 focused\n", "script:2: #201 is not focused (the focus is Edit #204)"},
        {"click #203 500 4\n", "script:1: #203: the point 500 4 lies outside its client area of "},
        {"hover #203 3 400\n", "script:1: #203: the point 3 400 lies outside its client area of "},
        {"drag #203 0,0 99999,0\n", "script:1: #203: the point 99999,0 lies off the desktop"},
        {"drag #203 0,0 -99999,0\n", "script:1: #203: the point -99999,0 lies off the desktop"},
        {"dblclick #204 1\n", "script:1: #204 has no rows to double-click"},
        {"dblclick #201 \"row 9\"\n", "script:1: no row \"row 9\" in #201"},
        {"select #203 0 ctrl\n",
         "script:1: #203 selects one row at a time: shift and ctrl take a list box or list "
         "view"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.script);
        r = RunRows(c.script, &output);
        EXPECT_FALSE(r.ok);
        // Only the beginning is compared, because some messages go on after the expected text,
        // such as with the size of the client area.
        EXPECT_EQ(r.error.substr(0, std::string(c.error).size()), c.error);
        // A refused verb pressed nothing: no drag began, no row was clicked.
        EXPECT_TRUE(g_rowsHeard.empty());
    }
    EXPECT_EQ(qvp::OpenHandleCount(), handles);
}

TEST_F(UiScriptTest, TheClockStandsStillButForWaitsAndComesBackAfterwards)
{
    // A clock the root fixed stays where it was; a running one runs again.
    qvp::SetSetting("clock.fixed", "2026-01-01T00:00:00.000Z");
    ASSERT_TRUE(Run("wait 5000\npress OK\n").ok);
    EXPECT_EQ(qvp::GetSetting("clock.fixed").value_or("none"), "2026-01-01T00:00:00.000Z");
    qvp::DeleteSetting("clock.fixed");
    // While the script runs the clock stands: two reads a verb apart agree, and a wait moves it by its time.
    SYSTEMTIME before{}, after{}, waited{};
    qvp::UiScriptOptions options;
    // Counts on one call for each "dump": the first fills before, the second after, and the third
    // waited. A year of 0 marks a time not yet read.
    options.output = [&](const std::string&) {
        if (!before.wYear) GetSystemTime(&before);
        else if (!after.wYear) GetSystemTime(&after);
        else GetSystemTime(&waited);
    };
    TemplateWriter t(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 100, 60, u"Clock");
    t.OrdinalItem(0x0080, IDOK, WS_VISIBLE | WS_TABSTOP, u"OK", 10, 30, 50, 14);
    const qvp::UiScriptResult r = qvp::RunUiScript(
        "dump\ndump\nwait 61000\ndump\npress OK\n",
        [&] {
            DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.Data()), nullptr, ScriptDialogProc,
                                    0);
        },
        options);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(before.wMinute * 60000 + before.wSecond * 1000 + before.wMilliseconds,
              after.wMinute * 60000 + after.wSecond * 1000 + after.wMilliseconds);
    // Hours are left out, so the sum may pass the full hour: 59:30 is 3570000 ms, plus 61000 makes
    // 3631000, and the remainder 31000 is 00:31.
    EXPECT_EQ((waited.wMinute * 60000 + waited.wSecond * 1000 + waited.wMilliseconds) % 3600000,
              (after.wMinute * 60000 + after.wSecond * 1000 + after.wMilliseconds + 61000) % 3600000);
    // The setting was deleted before the run, so a value found here would be one the run left
    // behind.
    EXPECT_FALSE(qvp::GetSetting("clock.fixed").has_value());
}

TEST_F(UiScriptTest, AFailingVerbStopsWithItsLineAndTheDialogIsCancelled)
{
    const struct {
        const char* script;
        const char* error;
    } kCases[] = {
        {"check #102\nexpect #102 unchecked\n", "script:2: #102 is checked, not unchecked"},
        {"\n\nclick #999\n", "script:3: #999 not found in \"Form\""},
        {"click \"Same\"\n", "script:1: \"Same\" is ambiguous: 2 windows in \"Form\""},
        {"click \"Locked\"\n", "script:1: \"Locked\" is disabled"},
        {"click #110\n", "script:1: #110 is hidden"},
        {"click Button[40]\n", "script:1: Button[40] not found in \"Form\""},
        {"check #108\n", "script:1: the window went away"},
        {"select #103 \"A5\"\n", "script:1: no row \"A5\" in #103"},
        {"tab 1\n", "script:1: the active window \"Form\" has no tabs"},
        {"file \"C:\\x.txt\"\n", "script:1: no file dialog is open"},
        {"file \"\\\\\\\\server\\\\share\\\\x\"\n",
         "script:1: \"\\\\\\\\server\\\\share\\\\x\" is outside the platform root and the imported folders"},
        {"key Hyper+Q\n", "script:1: unknown key \"Hyper+Q\""},
        {"menu \"Copy\"\n", "script:1: no menu is open for \"Copy\""},
        {"png\n", "script:1: pictures are not taken in this run"},
        {"press Warn\nclick #101\n", "script:2: #101 not found in \"Warn\" (a message box is open: \"Really?\")"},
        {"press Warn\n", "script:1: the script ended with a message box open: \"Really?\""},
        {"expect window \"Form\"\n", "script:1: no progress: the script ended with \"Form\" still open"},
        {"press OK\nclick #101\n", "script:2: no window is open for this line: the window closed before it"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.script);
        qvp::UiScriptResult r = Run(c.script);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        // The dialog is cancelled, except where the script closed it itself.
        if (std::string(c.script).rfind("press OK", 0) != 0) {
            EXPECT_EQ(result_, IDCANCEL);
        }
    }
}

TEST_F(UiScriptTest, TheScriptsFormIsCheckedBeforeAnythingRuns)
{
    const struct {
        std::string script;
        const char* error;
    } kCases[] = {
        {"click #101\nfrobnicate #101\n", "script:2: unknown verb \"frobnicate\""},
        {"type #101 \"open\n", "script:1: a string without its closing quote"},
        {"click Name\n", "script:1: \"Name\" is no target: #ID, \"Text\", Class[N] or @NAME"},
        {"click #70000\n", "script:1: \"#70000\": an item id is a number from 0 to 65535"},
        {"wait 86400001\n", "script:1: wait takes milliseconds from 0 to 86400000 (24 hours)"},
        {"png ../up\n", "script:1: \"../up\" is no picture tag: up to 64 letters, digits, '-', '_', '.'"},
        {"spin #1 sideways\n", "script:1: usage: spin TARGET up|down [N]"},
        {"click #1 3\n", "script:1: usage: click TARGET [X Y]"},
        {"click #1 -3 4\n", "script:1: usage: click TARGET [X Y]"},
        {"hover #1 3 x\n", "script:1: usage: hover TARGET [X Y]"},
        {"dblclick #1 row\n", "script:1: usage: dblclick TARGET [\"row\" | N]"},
        {"select #1 0 alt\n", "script:1: usage: select TARGET \"text\" | select TARGET N [shift|ctrl]"},
        {"drag #1 1,1\n", "script:1: usage: drag TARGET X,Y X,Y ... (two points or more)"},
        {"drag #1 1,1 2;2\n", "script:1: usage: drag TARGET X,Y X,Y ... (two points or more)"},
        {"drag #1 1,1 1,-\n", "script:1: usage: drag TARGET X,Y X,Y ... (two points or more)"},
        {[] {
             // 1001 points make a line of 7 + 4 * 1001 = 4011 bytes, still under 4096, so the
             // limit on points is what refuses it and not the one on length.
             std::string many = "drag #1";
             for (int i = 0; i < 1001; ++i) many += " 1,1";
             return many + "\n";
         }(),
         "script:1: drag takes at most 1000 points"},
        {"click #1\n" + std::string(4097, ' ') + "\n", "script:2: the line is longer than 4096 bytes"},
        {"click \"\xC3\x28\"\n", "script:1: the line is not valid UTF-8"},
        {std::string(1024 * 1024 + 1, '\n'), "script:0: the script is larger than 1 MiB"},
        {[] {
             // Ten lines reach exactly 100000 steps, which is allowed; the eleventh brings 110000
             // and is the line named.
             std::string many;
             for (int i = 0; i < 11; ++i) many += "spin #1 up 10000\n";
             return many;
         }(),
         "script:11: the script spins more than 100000 steps in all"},
    };
    for (const auto& c : kCases) {
        // Shortened because one of the scripts is over a megabyte long.
        SCOPED_TRACE(c.script.substr(0, 40));
        qvp::UiScriptResult checked = qvp::CheckUiScript(c.script);
        EXPECT_EQ(checked.error, c.error);
        // Nothing opens for a script of the wrong form.
        bool opened = false;
        qvp::UiScriptResult r = qvp::RunUiScript(c.script, [&] { opened = true; });
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(opened);
    }
    // The longest wait allowed passes, as do blank lines, CR LF and comments. No window is needed,
    // since only the form is checked and #1 is not looked up.
    EXPECT_TRUE(qvp::CheckUiScript("# a comment\n\nwait 86400000\r\nexpect #1 text \"x\"  # a note\n").ok);
}

}  // namespace
}  // namespace qvtest
