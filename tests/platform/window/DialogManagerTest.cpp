#include <algorithm>
#include <filesystem>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/UiDriver.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "support/WindowRecorder.h"
#include "windows.h"

namespace qvtest {
namespace {

constexpr DWORD kVisibleTab = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kRadio = 9;
constexpr DWORD kDefPush = 1;

// The dialog procedure of these tests: logs like the recording class, ends on IDOK and IDCANCEL when asked to,
// answers WM_NOTIFY through DWLP_MSGRESULT and WM_CTLCOLORSTATIC directly.
struct DialogBehaviour {
    bool endOnCommand = false;
    INT_PTR okResult = IDOK;
    bool focusOnInit = true;
    bool aliveAfterEnd = false;
};
DialogBehaviour g_behaviour;

INT_PTR CALLBACK TestDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& log = WindowLog::Get();
    if (!log.names.count(hwnd)) log.names[hwnd] = "dlg";
    RecordMessage(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_INITDIALOG: return g_behaviour.focusOnInit;
    case WM_COMMAND:
        if (g_behaviour.endOnCommand && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            EndDialog(hwnd, LOWORD(wParam) == IDOK ? g_behaviour.okResult : IDCANCEL);
            // The dialog lives until the loop takes over again.
            g_behaviour.aliveAfterEnd = IsWindow(hwnd) != FALSE;
        }
        return TRUE;
    case WM_NOTIFY: SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 77); return TRUE;
    case WM_CTLCOLORSTATIC: SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1); return 0x1234;
    default: return FALSE;
    }
}

class DialogManagerTest : public RootedTest {
protected:
    void SetUp() override
    {
        // The screen's fonts are pinned: DejaVu Sans alone, which "MS Shell Dlg" maps to.
        InstallTestScreenFont();
        RegisterTestWindowClasses();
        WindowLog::Get().Clear();
        WindowLog::Get().checks.clear();
        g_behaviour = DialogBehaviour{};
    }
    // A form with a label, an edit field, a radio group (its last button disabled), a disabled and a hidden
    // push button, and OK (the default) and Cancel.
    static TemplateWriter Form(DWORD extraStyle = 0)
    {
        TemplateWriter t(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | extraStyle, 0, 0, 200, 120, u"Form");
        t.Item(u"TestLabel", 100, u"&Name:", WS_VISIBLE, 5, 5, 40, 10)
            .Item(u"TestEdit", 101, u"", kVisibleTab | WS_GROUP, 50, 5, 100, 12)
            .Item(u"TestButton", 102, u"&Small", kVisibleTab | WS_GROUP | kRadio, 5, 25, 60, 10)
            .Item(u"TestButton", 103, u"&Large", WS_VISIBLE | kRadio, 5, 37, 60, 10)
            .Item(u"TestButton", 104, u"&Huge", WS_VISIBLE | WS_DISABLED | kRadio, 5, 49, 60, 10)
            .Item(u"TestButton", 105, u"&Apply", kVisibleTab | WS_GROUP | WS_DISABLED, 5, 70, 50, 14)
            .Item(u"TestButton", 106, u"Hidden", WS_TABSTOP, 60, 70, 50, 14)
            .Item(u"TestButton", IDOK, u"OK", kVisibleTab | WS_GROUP | kDefPush, 90, 100, 50, 14)
            .Item(u"TestButton", IDCANCEL, u"Cancel", kVisibleTab, 145, 100, 50, 14);
        return t;
    }
};

// Windows' documented start of a dialog: WM_SETFONT to the dialog and to each item as it is made, WM_INITDIALOG,
// then the focus to the first tab stop (an edit field gets its text selected first).
TEST_F(DialogManagerTest, DialogStartSendsFontsInitDialogThenFocus)
{
    TemplateWriter t(DS_SETFONT | WS_POPUP, 10, 10, 100, 50, u"Start");
    t.Item(u"TestLabel", 1, u"label", WS_VISIBLE, 0, 0, 20, 10)
        .Item(u"TestEdit", 2, u"name", kVisibleTab, 0, 12, 20, 10)
        .Item(u"TestButton", IDOK, u"ok", kVisibleTab | kDefPush, 0, 24, 20, 10);
    WindowLog::Get().only = {WM_SETFONT, WM_CREATE, WM_INITDIALOG, WM_SETFOCUS, WM_KILLFOCUS, 0x00B1};
    qvp::ScopedWindow dlg(CreateDialogIndirectParamW(nullptr, t.Data(), nullptr, TestDialogProc, 0));
    ASSERT_NE(dlg, nullptr);
    const std::vector<std::string> expected = {"dlg WM_SETFONT",  "label WM_CREATE",   "label WM_SETFONT",
                                               "name WM_CREATE",  "name WM_SETFONT",   "ok WM_CREATE",
                                               "ok WM_SETFONT",   "dlg WM_INITDIALOG", "name EM_SETSEL",
                                               "name WM_SETFOCUS"};
    EXPECT_EQ(WindowLog::Get().entries, expected);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg.get(), 2));

    // A procedure answering FALSE keeps the focus where it is.
    dlg.reset();
    WindowLog::Get().Clear();
    g_behaviour.focusOnInit = false;
    qvp::ScopedWindow second(CreateDialogIndirectParamW(nullptr, t.Data(), nullptr, TestDialogProc, 0));
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(DialogManagerTest, DialogKeyboard)
{
    qvp::UiDriver ui;
    TemplateWriter t = Form(WS_VISIBLE);
    qvp::ScopedWindow dlg(CreateDialogIndirectParamW(nullptr, t.Data(), nullptr, TestDialogProc, 0));
    ASSERT_NE(dlg, nullptr);
    auto item = [&](int id) { return GetDlgItem(dlg.get(), id); };
    ASSERT_EQ(GetFocus(), item(101));
    // Tab follows WS_TABSTOP, skipping the disabled Apply and the hidden button, and wraps; Shift+Tab goes back.
    const int tabOrder[] = {102, IDOK, IDCANCEL, 101};
    for (int id : tabOrder) {
        ui.Key("Tab");
        EXPECT_EQ(GetFocus(), item(id)) << id;
    }
    ui.Key("Shift+Tab");
    EXPECT_EQ(GetFocus(), item(IDCANCEL));
    // Arrows move within the radio group, skipping the disabled button, and check the button they reach.
    SetFocus(item(102));
    ui.Key("Down");
    EXPECT_EQ(GetFocus(), item(103));
    EXPECT_EQ(SendMessageW(item(103), 0x00F0, 0, 0), 1);
    ui.Key("Down");
    EXPECT_EQ(GetFocus(), item(102));
    EXPECT_EQ(SendMessageW(item(102), 0x00F0, 0, 0), 1);
    EXPECT_EQ(SendMessageW(item(103), 0x00F0, 0, 0), 0);
    // Alt+mnemonic: a radio button is focused and clicked; a label hands the focus to the field after it.
    WindowLog::Get().commands.clear();
    ui.Key("Alt+L");
    EXPECT_EQ(GetFocus(), item(103));
    EXPECT_EQ(WindowLog::Get().commands, (std::vector<std::pair<int, int>>{{103, 0}}));
    ui.Key("Alt+N");
    EXPECT_EQ(GetFocus(), item(101));
    // The mnemonic of a disabled button does nothing.
    WindowLog::Get().commands.clear();
    ui.Key("Alt+A");
    EXPECT_TRUE(WindowLog::Get().commands.empty());
    // Enter presses the default button; with a push button focused, that one; Esc answers IDCANCEL.
    ui.Key("Enter");
    SetFocus(item(IDCANCEL));
    ui.Key("Enter");
    SetFocus(item(101));
    ui.Key("Esc");
    EXPECT_EQ(WindowLog::Get().commands, (std::vector<std::pair<int, int>>{{IDOK, 0}, {IDCANCEL, 0}, {IDCANCEL, 0}}));
    // A default button that is disabled only beeps.
    SendMessageW(dlg.get(), DM_SETDEFID, 105, 0);
    EXPECT_EQ(SendMessageW(dlg.get(), DM_GETDEFID, 0, 0), MAKELRESULT(105, DC_HASDEFID));
    const std::size_t beeps = ui.Beeps();
    WindowLog::Get().commands.clear();
    ui.Key("Enter");
    EXPECT_TRUE(WindowLog::Get().commands.empty());
    EXPECT_EQ(ui.Beeps(), beeps + 1);
    // Typed characters reach the edit field that wants them.
    ui.Type(u"Ab 1");
    WCHAR text[16];
    GetWindowTextW(item(101), text, 16);
    EXPECT_EQ(std::u16string(text), u"Ab 1");
    EXPECT_TRUE(ui.Errors().empty());
}

// An edit field losing the focus to a button click: the button's press takes the focus (WM_KILLFOCUS to the field,
// WM_SETFOCUS to the button), its release sends the command.
TEST_F(DialogManagerTest, EditLosesFocusToAButtonClick)
{
    qvp::UiDriver ui;
    TemplateWriter t = Form(WS_VISIBLE);
    qvp::ScopedWindow dlg(CreateDialogIndirectParamW(nullptr, t.Data(), nullptr, TestDialogProc, 0));
    ASSERT_EQ(GetFocus(), GetDlgItem(dlg.get(), 101));
    WindowLog::Get().Clear();
    WindowLog::Get().only = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KILLFOCUS, WM_SETFOCUS, WM_COMMAND};
    EXPECT_TRUE(ui.Click(GetDlgItem(dlg.get(), IDOK)));
    const std::vector<std::string> expected = {"OK WM_LBUTTONDOWN", "WM_KILLFOCUS", "OK WM_SETFOCUS",
                                               "OK WM_LBUTTONUP", "dlg WM_COMMAND"};
    auto entries = WindowLog::Get().entries;
    ASSERT_EQ(entries.size(), expected.size());
    entries[1] = entries[1].substr(entries[1].find(' ') + 1);  // the field has no text to name it
    EXPECT_EQ(entries, expected);
    // A click on a disabled item reaches nobody.
    WindowLog::Get().Clear();
    EXPECT_FALSE(ui.Click(GetDlgItem(dlg.get(), 105)));
    EXPECT_TRUE(WindowLog::Get().commands.empty());
}

TEST_F(DialogManagerTest, ModalResultsAndTheOwnerDisabledMeanwhile)
{
    qvp::UiDriver ui;
    g_behaviour.endOnCommand = true;
    g_behaviour.okResult = 7;
    qvp::ScopedWindow owner(CreateWindowExW(0, u"Recorder", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                            nullptr, nullptr, nullptr));
    TemplateWriter t = Form();
    bool ownerDisabled = false;
    LRESULT notifyResult = 0, colorResult = 0;
    ui.Then([&](qvp::UiDriver& d) {
        HWND dlg = d.ActiveWindow();
        ownerDisabled = !IsWindowEnabled(owner.get());
        NMHDR hdr{GetDlgItem(dlg, 101), 101, 0};
        notifyResult = SendMessageW(dlg, WM_NOTIFY, 101, reinterpret_cast<LPARAM>(&hdr));
        colorResult = SendMessageW(dlg, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(GetDlgItem(dlg, 100)));
        d.Key("Enter");
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Data(), owner.get(), TestDialogProc, 0), 7);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(g_behaviour.aliveAfterEnd);
    EXPECT_EQ(notifyResult, 77);     // DWLP_MSGRESULT
    EXPECT_EQ(colorResult, 0x1234);  // the procedure's own answer
    EXPECT_TRUE(IsWindowEnabled(owner.get()));
    EXPECT_EQ(ui.PendingSteps(), 0u);
    // Esc cancels; a loop left without steps is ended and reported instead of hanging.
    ui.Then([](qvp::UiDriver& d) { d.Key("Esc"); });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Data(), owner.get(), TestDialogProc, 0), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
    g_behaviour.endOnCommand = false;
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Data(), owner.get(), TestDialogProc, 0), IDCANCEL);
    EXPECT_EQ(ui.Errors().size(), 1u);
}

// Nobody answers a dialog on a thread where neither a driver nor a script runs: at its first idle moment it gets
// WM_COMMAND with IDCANCEL, as from Esc, and ends with IDCANCEL even when its procedure leaves it open; the debug
// log says so once for each.
TEST_F(DialogManagerTest, ModalLoopWithoutADriverIsCancelled)
{
    std::vector<std::u16string> debug;
    auto previous = qvp::SetDebugOutputListener([&](std::u16string_view text) { debug.emplace_back(text); });
    const std::size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    TemplateWriter t = Form();
    for (bool endsItself : {true, false}) {
        WindowLog::Get().Clear();
        WindowLog::Get().only = {WM_COMMAND};
        g_behaviour.endOnCommand = endsItself;
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Data(), nullptr, TestDialogProc, 0), IDCANCEL);
        EXPECT_EQ(WindowLog::Get().commands, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
    }
    qvp::SetDebugOutputListener(std::move(previous));
    EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                            [](const std::u16string& line) {
                                return line.find(u"the dialog \"Form\" answered as cancelled") !=
                                       std::u16string::npos;
                            }),
              2);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), windows);
}

// A DS_CONTROL page inside a dialog (as a property sheet holds its pages) takes part in the dialog's tab order,
// and Enter in it presses the dialog's default button.
TEST_F(DialogManagerTest, ControlPagesJoinTheirParentsKeyboard)
{
    qvp::UiDriver ui;
    TemplateWriter outer(DS_SETFONT | WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, u"Sheet");
    outer.Item(u"TestEdit", 101, u"", kVisibleTab, 5, 5, 50, 12)
        .Item(u"TestButton", IDOK, u"OK", kVisibleTab | kDefPush, 5, 130, 50, 14);
    qvp::ScopedWindow dlg(CreateDialogIndirectParamW(nullptr, outer.Data(), nullptr, TestDialogProc, 0));
    TemplateWriter page(DS_SETFONT | DS_CONTROL | WS_CHILD | WS_VISIBLE, 5, 30, 150, 80, u"");
    page.Item(u"TestEdit", 201, u"", kVisibleTab, 5, 5, 50, 12)
        .Item(u"TestButton", 202, u"&Page button", kVisibleTab, 5, 25, 60, 14);
    HWND pageWindow = CreateDialogIndirectParamW(nullptr, page.Data(), dlg.get(), TestDialogProc, 0);
    ASSERT_NE(pageWindow, nullptr);
    EXPECT_TRUE(GetWindowLongW(pageWindow, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    SetFocus(GetDlgItem(dlg.get(), 101));
    const HWND order[] = {GetDlgItem(dlg.get(), IDOK), GetDlgItem(pageWindow, 201), GetDlgItem(pageWindow, 202),
                          GetDlgItem(dlg.get(), 101)};
    for (HWND expected : order) {
        ui.Key("Tab");
        EXPECT_EQ(GetFocus(), expected);
    }
    ui.Key("Alt+P");
    EXPECT_EQ(WindowLog::Get().commands.back(), (std::pair<int, int>{202, 0}));
    SetFocus(GetDlgItem(pageWindow, 201));
    ui.Key("Enter");
    EXPECT_EQ(WindowLog::Get().commands.back(), (std::pair<int, int>{IDOK, 0}));
}

TEST_F(DialogManagerTest, BadTemplatesMakeNoWindow)
{
    const std::size_t before = qvp::OpenHandleCount(qvp::HandleKind::Window);
    struct Case {
        const char* name;
        std::function<void(TemplateWriter&)> spoil;
        DWORD error;
    };
    const Case cases[] = {
        {"version", [](TemplateWriter& t) { t.Bytes()[0] = 2; }, ERROR_BAD_EXE_FORMAT},
        {"font size 0", [](TemplateWriter& t) { t.Bytes()[34] = 0; }, ERROR_BAD_EXE_FORMAT},
        {"font size 1639",
         [](TemplateWriter& t) {
             t.Bytes()[34] = 0x67;
             t.Bytes()[35] = 0x06;
         },
         ERROR_BAD_EXE_FORMAT},
        {"class ordinal", [](TemplateWriter& t) { t.OrdinalItem(0x0090, 5, WS_VISIBLE); }, ERROR_BAD_EXE_FORMAT},
        {"long text", [](TemplateWriter& t) { t.Item(u"TestLabel", 5, std::u16string(32768, u'x'), 0, 0, 0, 1, 1); },
         ERROR_BAD_EXE_FORMAT},
        {"class", [](TemplateWriter& t) { t.Item(u"NoSuchClass", 5, u"", 0, 0, 0, 1, 1); },
         ERROR_CANNOT_FIND_WND_CLASS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Title "T" keeps the font record at a known place: header 26, menu 2, class 2, title 4 = offset 34.
        TemplateWriter t(DS_SETFONT | WS_POPUP, 0, 0, 50, 50, u"T");
        t.Item(u"TestLabel", 1, u"ok", WS_VISIBLE, 0, 0, 10, 10);
        c.spoil(t);
        SetLastError(0);
        EXPECT_EQ(CreateDialogIndirectParamW(nullptr, t.Data(), nullptr, TestDialogProc, 0), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Data(), nullptr, TestDialogProc, 0), -1);
        EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), before);
    }
    // The longest text allowed loads.
    TemplateWriter fine(DS_SETFONT | WS_POPUP, 0, 0, 50, 50, u"T");
    fine.Item(u"TestLabel", 1, std::u16string(32767, u'x'), 0, 0, 0, 1, 1).OrdinalItem(0x0085, 2, 0);
    WNDCLASSEXW combo{};
    combo.cbSize = sizeof combo;
    if (!GetClassInfoExW(nullptr, u"ComboBox", &combo)) {
        // Until the standard controls exist, an ordinal class that names none fails to make its item.
        EXPECT_EQ(CreateDialogIndirectParamW(nullptr, fine.Data(), nullptr, TestDialogProc, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    } else {
        qvp::ScopedWindow dlg(CreateDialogIndirectParamW(nullptr, fine.Data(), nullptr, TestDialogProc, 0));
        EXPECT_NE(dlg, nullptr);
    }
}

// Dialog units: x by a quarter of the font's average character width, y by an eighth of its height, rounded as
// MulDiv rounds. The 8-point dialog font at 96 dpi (DejaVu Sans at an em of 11 pixels: the 52 letters' rounded
// advances add up to 359 pixels) has base units of (359 / 26 + 1) / 2 = 7 by 13.
TEST_F(DialogManagerTest, DialogUnitsAndGeometryFromTheTemplate)
{
    TemplateWriter t(DS_SETFONT | WS_POPUP | WS_VISIBLE, 20, 30, 100, 50, u"Units");
    t.Item(u"TestEdit", 101, u"abc", kVisibleTab, 10, 10, 40, 12)
        .Item(u"TestLabel", 0xFFFF, u"say \"hi\"\n", WS_GROUP | WS_DISABLED | 1, 0, 0, 4, 8);
    qvp::ScopedWindow owner(CreateWindowExW(0, u"Recorder", u"owner", WS_POPUP | WS_VISIBLE, 100, 200, 400, 300,
                                            nullptr, nullptr, nullptr, nullptr));
    qvp::ScopedWindow dlg(CreateDialogIndirectParamW(nullptr, t.Data(), owner.get(), TestDialogProc, 0));
    ASSERT_NE(dlg, nullptr);
    RECT r{10, 10, 200, 100};
    ASSERT_TRUE(MapDialogRect(dlg.get(), &r));
    EXPECT_EQ(r.left, 18);  // 17.5 rounds up
    EXPECT_EQ(r.top, 16);   // 16.25
    EXPECT_EQ(r.right, 350);
    EXPECT_EQ(r.bottom, 163);  // 162.5 rounds up
    // A position counts from the owner's client area: 20 * 7 / 4 = 35 and 30 * 13 / 8 = 48.75, less the frame.
    RECT win;
    GetWindowRect(dlg.get(), &win);
    EXPECT_EQ(win.left, 100 + 35);
    EXPECT_EQ(win.top, 200 + 49);
    RECT client;
    GetClientRect(dlg.get(), &client);
    EXPECT_EQ(client.right, 175);
    EXPECT_EQ(client.bottom, 81);  // 81.25
    // The system font: DejaVu Sans in a 16-pixel cell (an em of 16 * 2048 / 2384 pixels), whose letters add up
    // to 442 pixels: (442 / 26 + 1) / 2 = 9 by 16.
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(9, 16));
    qvp::UiDriver ui;
    const std::string expected =
        "#32770 #0 \"Units\" WS_POPUP|DS_SETFONT visible enabled 135,249,310,330\n"
        "  TestEdit #101 \"abc\" WS_TABSTOP visible enabled 18,16,88,36\n"
        "  TestLabel #65535 \"say \\\"hi\\\"\\n\" WS_DISABLED|WS_GROUP|0x1 hidden disabled 0,0,7,13\n";
    EXPECT_EQ(ui.Dump(dlg.get()), expected);
    EXPECT_EQ(ui.Find(dlg.get(), 101), GetDlgItem(dlg.get(), 101));
    EXPECT_EQ(ui.Find(dlg.get(), u"abc"), GetDlgItem(dlg.get(), 101));
    EXPECT_EQ(ui.Find(dlg.get(), u"testlabel", 0), GetDlgItem(dlg.get(), 0xFFFF));
    EXPECT_EQ(ui.Find(dlg.get(), u"TestLabel", 1), nullptr);
}

// Where a top-level dialog opens, as Windows' dialog manager places it: its client area at the template's position
// in dialog units from its owner's client origin (the screen's without an owner or with DS_ABSALIGN); with
// DS_CENTER in the middle of the work area, wherever the owner is; with an x of 0x8000 (CW_USEDEFAULT in 16 bits) at
// the default place of a new window, one cascade step further while the last one so placed is open.
TEST_F(DialogManagerTest, DialogsOpenAtTheirTemplatePlaceInTheWorkAreasMiddleOrAtTheDefaultPlace)
{
    qvp::SetSetting("screen.width", "1000");
    qvp::SetSetting("screen.height", "700");
    // The owner's client area starts below its 1-pixel border and 23-pixel caption: at (101, 224).
    qvp::ScopedWindow owner(CreateWindowExW(0, u"Recorder", u"owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 200,
                                            400, 300, nullptr, nullptr, nullptr, nullptr));
    // Each dialog is 100 by 40 units: 175 by 65 pixels in base units of 7 by 13, 177 by 90 with its frame and
    // caption. (20, 30) units are (35, 49) pixels.
    constexpr short kDefaultPlace = -32768;
    const struct {
        const char* what;
        DWORD style;
        short x, y;
        bool owned;
        POINT at;
    } cases[] = {
        {"from the owner's client origin", 0, 20, 30, true, {101 + 35 - 1, 224 + 49 - 24}},
        {"at the owner's client origin", 0, 0, 0, true, {101 - 1, 224 - 24}},
        {"from the screen's origin without an owner", 0, 20, 30, false, {35 - 1, 49 - 24}},
        {"from the screen's origin with DS_ABSALIGN", DS_ABSALIGN, 20, 30, true, {35 - 1, 49 - 24}},
        {"in the work area's middle, not the owner's", DS_CENTER, 20, 30, true, {(1000 - 177) / 2, (700 - 90) / 2}},
        {"in the work area's middle without an owner", DS_CENTER, 0, 0, false, {(1000 - 177) / 2, (700 - 90) / 2}},
        {"at the default place: one step of 23 + 4 in from the corner", 0, kDefaultPlace, 0, true, {27, 27}},
    };
    for (const auto& c : cases) {
        TemplateWriter t(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | c.style, c.x, c.y, 100, 40, u"Placed");
        qvp::ScopedWindow dlg(
            CreateDialogIndirectParamW(nullptr, t.Data(), c.owned ? owner.get() : nullptr, TestDialogProc, 0));
        ASSERT_NE(dlg, nullptr) << c.what;
        RECT r{};
        GetWindowRect(dlg.get(), &r);
        EXPECT_EQ(r.left, c.at.x) << c.what;
        EXPECT_EQ(r.top, c.at.y) << c.what;
        EXPECT_EQ(r.right - r.left, 177) << c.what;
        EXPECT_EQ(r.bottom - r.top, 90) << c.what;
    }
    // The default place cascades from the last dialog placed so while it is open; a dialog larger than the work area
    // keeps its corner in it.
    TemplateWriter cascaded(DS_SETFONT | WS_POPUP | WS_CAPTION, kDefaultPlace, 0, 100, 40, u"Cascade");
    qvp::ScopedWindow first(CreateDialogIndirectParamW(nullptr, cascaded.Data(), nullptr, TestDialogProc, 0));
    qvp::ScopedWindow second(CreateDialogIndirectParamW(nullptr, cascaded.Data(), nullptr, TestDialogProc, 0));
    RECT a{}, b{};
    GetWindowRect(first.get(), &a);
    GetWindowRect(second.get(), &b);
    EXPECT_EQ(a.left, 27);
    EXPECT_EQ(b.left, 27 + 27);
    EXPECT_EQ(b.top, 27 + 27);
    // A new overlapped window at CW_USEDEFAULT takes the next place; a popup's CW_USEDEFAULT is (0, 0).
    qvp::ScopedWindow overlapped(CreateWindowExW(0, u"Recorder", u"top", WS_OVERLAPPED | WS_CAPTION, CW_USEDEFAULT, 0,
                                                 200, 100, nullptr, nullptr, nullptr, nullptr));
    qvp::ScopedWindow popup(CreateWindowExW(0, u"Recorder", u"popup", WS_POPUP, CW_USEDEFAULT, 0, 200, 100, nullptr,
                                            nullptr, nullptr, nullptr));
    GetWindowRect(overlapped.get(), &a);
    GetWindowRect(popup.get(), &b);
    EXPECT_EQ(a.left, 27 * 3);
    EXPECT_EQ(a.top, 27 * 3);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    second.reset();
    first.reset();
    for (DWORD style : {DWORD{DS_CENTER}, DWORD{0}}) {
        TemplateWriter large(DS_SETFONT | WS_POPUP | WS_CAPTION | style, style ? 0 : kDefaultPlace, 0, 700, 500,
                             u"Large");
        qvp::ScopedWindow dlg(CreateDialogIndirectParamW(nullptr, large.Data(), owner.get(), TestDialogProc, 0));
        GetWindowRect(dlg.get(), &a);
        EXPECT_EQ(a.left, 0) << style;
        EXPECT_EQ(a.top, 0) << style;
    }
}

TEST_F(DialogManagerTest, MouseAndHelpInput)
{
    qvp::UiDriver ui;
    qvp::ScopedWindow parent(CreateWindowExW(0, u"Recorder", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200,
                                             nullptr, nullptr, nullptr, nullptr));
    HWND child = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent.get(),
                                 reinterpret_cast<HMENU>(3), nullptr, nullptr);
    WindowLog::Get().only = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU, WM_HELP, WM_MOUSELEAVE};
    WindowLog::Get().entries.clear();
    EXPECT_TRUE(ui.RightClick(child));
    EXPECT_EQ(WindowLog::Get().entries, (std::vector<std::string>{"child WM_RBUTTONDOWN", "child WM_RBUTTONUP",
                                                                  "child WM_CONTEXTMENU", "parent WM_CONTEXTMENU"}));
    WindowLog::Get().entries.clear();
    SetFocus(child);
    ui.Key("F1");
    EXPECT_EQ(WindowLog::Get().entries, (std::vector<std::string>{"child WM_HELP", "parent WM_HELP"}));
    // A procedure that takes F1 away from DefWindowProc: help is asked all the same, once.
    static WNDPROC recorderProc = nullptr;
    recorderProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(child, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                              if (m == WM_KEYDOWN && wp == VK_F1) return 1;
                              return CallWindowProcW(recorderProc, w, m, wp, lp);
                          })));
    WindowLog::Get().entries.clear();
    ui.Key("F1");
    EXPECT_EQ(WindowLog::Get().entries, (std::vector<std::string>{"child WM_HELP", "parent WM_HELP"}));
    SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recorderProc));
    // TME_LEAVE: one WM_MOUSELEAVE once the mouse leaves, none while it stays.
    WindowLog::Get().entries.clear();
    ui.MoveTo(child, POINT{5, 5});
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, child, 0};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    ui.MoveTo(child, POINT{20, 20});
    EXPECT_TRUE(WindowLog::Get().entries.empty());
    ui.MoveTo(parent.get(), POINT{150, 150});
    ui.MoveTo(parent.get(), POINT{160, 150});
    EXPECT_EQ(WindowLog::Get().entries, (std::vector<std::string>{"child WM_MOUSELEAVE"}));
    // The common controls' entry does the same.
    WindowLog::Get().entries.clear();
    ui.MoveTo(child, POINT{5, 5});
    ASSERT_TRUE(_TrackMouseEvent(&tme));
    ui.MoveTo(parent.get(), POINT{150, 150});
    EXPECT_EQ(WindowLog::Get().entries, (std::vector<std::string>{"child WM_MOUSELEAVE"}));
    // A window disabled (as a modal dialog's owner is) takes no click, and the refusal beeps.
    EnableWindow(parent.get(), FALSE);
    const std::size_t beeps = ui.Beeps();
    EXPECT_FALSE(ui.Click(child));
    EXPECT_EQ(ui.Beeps(), beeps + 1);
}

// Under the driver a message box is a modal "#32770" window: Dump lists it, Click answers it, and the log still
// records it. Its buttons and label are the standard Button and Static controls.
TEST_F(DialogManagerTest, MessageBoxIsAWindowUnderTheDriver)
{
    qvp::ClearMessageBoxLog();
    qvp::UiDriver ui;
    qvp::ScopedWindow owner(CreateWindowExW(0, u"Recorder", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                            nullptr, nullptr, nullptr));
    std::string dump;
    bool ownerDisabled = false;
    ui.Then([&](qvp::UiDriver& d) {
        HWND box = d.ActiveWindow();
        dump = d.Dump(box);
        ownerDisabled = !IsWindowEnabled(owner.get());
        d.Click(d.Find(box, u"No"));
    });
    // No owner given: the active window owns the box.
    EXPECT_EQ(MessageBoxW(nullptr, u"Replace the form?", u"Forms", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_NE(dump.find("#32770 #0 \"Forms\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Replace the form?\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Button #6 \"&Yes\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Button #7 \"&No\""), std::string::npos) << dump;
    // Its icon is named by its resource number (IDI_QUESTION), never shown as the raw ordinal's characters.
    EXPECT_NE(dump.find("\"#32514\" SS_ICON"), std::string::npos) << dump;
    auto log = qvp::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].answer.button, IDNO);
    // Esc on a box with OK alone answers OK.
    ui.Then([](qvp::UiDriver& d) { d.Key("Esc"); });
    EXPECT_EQ(MessageBoxW(owner.get(), u"Done.", u"Forms", MB_OK), IDOK);
    // A text and a caption longer than any template's text (32,767 characters) still show whole; Enter presses the
    // default button.
    const std::u16string longText(40000, u'x');
    const std::u16string longCaption(33000, u'c');
    int textShown = 0, captionShown = 0;
    ui.Then([&](qvp::UiDriver& d) {
        HWND box = d.ActiveWindow();
        textShown = GetWindowTextLengthW(d.Find(box, u"Static", 0));
        captionShown = GetWindowTextLengthW(box);
        d.Key("Enter");
    });
    EXPECT_EQ(MessageBoxW(owner.get(), longText.c_str(), longCaption.c_str(), MB_OKCANCEL), IDOK);
    EXPECT_EQ(textShown, 40000);
    EXPECT_EQ(captionShown, 33000);
    EXPECT_EQ(qvp::MessageBoxLog().size(), 3u);
    EXPECT_TRUE(ui.Errors().empty());
}

// A message box opens in the middle of the work area of its owner's monitor, wherever the owner is.
TEST_F(DialogManagerTest, AMessageBoxOpensInTheMiddleOfTheWorkArea)
{
    qvp::SetSetting("screen.width", "1000");
    qvp::SetSetting("screen.height", "700");
    qvp::ScopedWindow owner(CreateWindowExW(0, u"Recorder", u"owner", WS_POPUP | WS_VISIBLE, 600, 450, 300, 200,
                                            nullptr, nullptr, nullptr, nullptr));
    qvp::UiDriver ui;
    RECT r{};
    ui.Then([&](qvp::UiDriver& d) {
        GetWindowRect(d.ActiveWindow(), &r);
        d.Key("Enter");
    });
    EXPECT_EQ(MessageBoxW(owner.get(), u"Done.", u"Forms", MB_OK), IDOK);
    ASSERT_GT(r.right - r.left, 0);
    EXPECT_EQ(r.left, (1000 - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top, (700 - (r.bottom - r.top)) / 2);
    EXPECT_TRUE(ui.Errors().empty());
}

}  // namespace
}  // namespace qvtest
