// The standard controls as a user drives them: notifications in Windows' order, their state, and dialogs from a
// bundle's template and from the same template in memory.
#include <filesystem>
#include <fstream>

#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "qvplatform/UiDriver.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "support/WindowRecorder.h"
#include "windows.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

using Commands = std::vector<std::pair<int, int>>;

// A parent that answers owner-drawn rows 21 pixels high and logs what it is asked to draw.
std::vector<UINT> g_drawn;
LRESULT CALLBACK OwnerParentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RecordMessage(h, msg, wParam, lParam);
    if (msg == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 21;
        return TRUE;
    }
    if (msg == WM_DRAWITEM) {
        g_drawn.push_back(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->itemID);
        return TRUE;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

class ControlsTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        fonts_ = qvp::MapPath(u"C:\\Windows\\Fonts");
        RegisterTestWindowClasses();
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = OwnerParentProc;
            wc.lpszClassName = u"OwnerParent";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        WindowLog::Get().Clear();
        g_drawn.clear();
        parent_.reset(CreateWindowExW(0, u"OwnerParent", u"parent", WS_POPUP | WS_VISIBLE, 100, 100, 500, 400,
                                      nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(parent_, nullptr);
    }
    HWND Child(const char16_t* cls, int id, const char16_t* text, DWORD style, int x, int y, int cx, int cy)
    {
        HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent_.get(),
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(h, nullptr) << qvp::ToUtf8(cls);
        return h;
    }
    static Commands Take()
    {
        Commands c = WindowLog::Get().commands;
        WindowLog::Get().commands.clear();
        return c;
    }
    static std::u16string Text(HWND h)
    {
        WCHAR buffer[256] = {};
        GetWindowTextW(h, buffer, 256);
        return buffer;
    }
    std::string fonts_;
    qvp::ScopedWindow parent_;
    qvp::UiDriver ui_;
};

TEST_F(ControlsTest, ComboBoxChoiceByMouseAndByKeyboard)
{
    HWND combo = Child(u"ComboBox", 10, u"", CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_TABSTOP, 10, 10, 150, 120);
    for (const char16_t* s : {u"Letter", u"Legal", u"A4"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    Take();

    // The mouse: the box gets the focus, its list opens, a row is chosen and the list closes.
    ASSERT_TRUE(ui_.Select(combo, 1));
    EXPECT_EQ(Take(), (Commands{{10, CBN_SETFOCUS},
                                {10, CBN_DROPDOWN},
                                {10, CBN_SELCHANGE},
                                {10, CBN_SELENDOK},
                                {10, CBN_CLOSEUP}}));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(combo), u"Legal");
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));

    // The keyboard with the list closed: each move is a choice at once; nothing past the last row.
    ASSERT_TRUE(ui_.Key("Down"));
    EXPECT_EQ(Take(), (Commands{{10, CBN_SELCHANGE}, {10, CBN_SELENDOK}}));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    ui_.Key("Down");
    EXPECT_EQ(Take(), Commands{});

    // Opened with F4 and left with Esc: the choice is cancelled.
    ui_.Key("F4");
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    ui_.Key("Up");
    ui_.Key("Esc");
    EXPECT_EQ(Take(), (Commands{{10, CBN_DROPDOWN}, {10, CBN_SELCHANGE}, {10, CBN_SELENDCANCEL}, {10, CBN_CLOSEUP}}));

    // Set by the program: no notification.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(Text(combo), u"Letter");
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(Take(), Commands{});

    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_EQ(info.hwndCombo, combo);
    EXPECT_EQ(info.hwndItem, combo);
    EXPECT_NE(info.hwndList, nullptr);
    info.cbSize = 12;
    EXPECT_FALSE(GetComboBoxInfo(combo, &info));
}

TEST_F(ControlsTest, OwnerDrawnComboBoxAsksItsParent)
{
    HWND combo = Child(u"ComboBox", 12, u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 10, 10, 150, 200);
    // The parent answered 21 for the selection field and for the rows.
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 21);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 21);
    for (LPARAM data : {101, 102, 103}) SendMessageW(combo, CB_ADDSTRING, 0, data);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 102);
    Take();
    ASSERT_TRUE(ui_.Select(combo, 2));
    EXPECT_EQ(Take(), (Commands{{12, CBN_SETFOCUS},
                                {12, CBN_DROPDOWN},
                                {12, CBN_SELCHANGE},
                                {12, CBN_SELENDOK},
                                {12, CBN_CLOSEUP}}));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    g_drawn.clear();
    InvalidateRect(combo, nullptr, TRUE);
    ui_.RunUntilIdle();
    EXPECT_EQ(g_drawn, (std::vector<UINT>{2}));  // the selection field shows the chosen row
}

TEST_F(ControlsTest, DropDownComboBoxEditsAndTellsOfIt)
{
    HWND combo = Child(u"ComboBox", 11, u"", CBS_DROPDOWN | WS_TABSTOP, 10, 10, 150, 120);
    for (const char16_t* s : {u"100", u"200"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    ASSERT_NE(info.hwndItem, combo);  // the edit child
    ui_.Click(info.hwndItem);
    Take();
    ui_.Type(u"7");
    EXPECT_EQ(Take(), (Commands{{11, CBN_EDITUPDATE}, {11, CBN_EDITCHANGE}}));
    EXPECT_EQ(Text(combo), u"7");
    // A row chosen shows in the edit without CBN_EDIT* notifications.
    ASSERT_TRUE(ui_.Select(combo, u"200"));
    EXPECT_EQ(Take(), (Commands{{11, CBN_DROPDOWN}, {11, CBN_SELCHANGE}, {11, CBN_SELENDOK}, {11, CBN_CLOSEUP}}));
    EXPECT_EQ(Text(combo), u"200");
    // The edit's limit through the combo box.
    SendMessageW(combo, CB_LIMITTEXT, 3, 0);
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(3, 3));
    const std::size_t beeps = ui_.Beeps();
    ui_.Type(u"9");
    EXPECT_EQ(Text(combo), u"200");
    EXPECT_EQ(ui_.Beeps(), beeps + 1);
}

TEST_F(ControlsTest, EditLosingTheFocusToAButtonClick)
{
    HWND edit = Child(u"Edit", 20, u"", ES_AUTOHSCROLL | WS_TABSTOP, 10, 10, 150, 20);
    HWND button = Child(u"Button", 21, u"OK", BS_PUSHBUTTON | WS_TABSTOP, 10, 40, 80, 24);
    ui_.Click(edit);
    ui_.Type(u"ab");
    ui_.Click(button);
    EXPECT_EQ(Take(), (Commands{{20, EN_SETFOCUS},
                                {20, EN_UPDATE},
                                {20, EN_CHANGE},
                                {20, EN_UPDATE},
                                {20, EN_CHANGE},
                                {20, EN_KILLFOCUS},
                                {21, BN_CLICKED}}));
    EXPECT_EQ(GetFocus(), button);
    EXPECT_EQ(Text(edit), u"ab");
    // Text set by the program: a single line tells of it too.
    SetWindowTextW(edit, u"xyz");
    EXPECT_EQ(Take(), (Commands{{20, EN_UPDATE}, {20, EN_CHANGE}}));
}

TEST_F(ControlsTest, EditLimitUndoAndRefusedInput)
{
    HWND edit = Child(u"Edit", 30, u"", ES_AUTOHSCROLL, 10, 10, 150, 20);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 30000);
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    ui_.Click(edit);
    const std::size_t beeps = ui_.Beeps();
    ui_.Type(u"abcd");
    EXPECT_EQ(Text(edit), u"abc");
    EXPECT_EQ(ui_.Beeps(), beeps + 1);
    // One step of undo takes back the whole run of typing; a second brings it back.
    EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
    EXPECT_EQ(Text(edit), u"");
    EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
    EXPECT_EQ(Text(edit), u"abc");
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    // Selection and replacement.
    SendMessageW(edit, EM_SETSEL, 1, 2);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"Z"));
    EXPECT_EQ(Text(edit), u"aZc");
    // WM_SETTEXT passes the limit, as on Windows.
    SetWindowTextW(edit, u"longer than three");
    EXPECT_EQ(Text(edit), u"longer than three");

    HWND number = Child(u"Edit", 31, u"", ES_NUMBER, 10, 40, 150, 20);
    ui_.Click(number);
    ui_.Type(u"1a2");
    EXPECT_EQ(Text(number), u"12");
    HWND readOnly = Child(u"Edit", 32, u"fixed", ES_READONLY, 10, 70, 150, 20);
    ui_.Click(readOnly);
    ui_.Type(u"x");
    EXPECT_EQ(Text(readOnly), u"fixed");
    EXPECT_EQ(ui_.Beeps(), beeps + 3);
    HWND password = Child(u"Edit", 33, u"", ES_PASSWORD, 10, 100, 150, 20);
    EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), u'*');
    SendMessageW(password, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(GetWindowLongW(password, GWL_STYLE) & ES_PASSWORD, 0);
}

TEST_F(ControlsTest, ButtonsCheckAndGroup)
{
    HWND check = Child(u"Button", 40, u"&Check", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 100, 20);
    HWND three = Child(u"Button", 41, u"Three", BS_AUTO3STATE, 10, 30, 100, 20);
    HWND r1 = Child(u"Button", 42, u"One", BS_AUTORADIOBUTTON | WS_GROUP, 10, 60, 100, 20);
    HWND r2 = Child(u"Button", 43, u"Two", BS_AUTORADIOBUTTON, 10, 80, 100, 20);
    HWND r3 = Child(u"Button", 44, u"Three", BS_AUTORADIOBUTTON, 10, 100, 100, 20);
    HWND other = Child(u"Button", 45, u"Other", BS_AUTORADIOBUTTON | WS_GROUP, 10, 130, 100, 20);
    HWND box = Child(u"Button", 46, u"Group", BS_GROUPBOX, 200, 10, 200, 200);
    HWND inside = Child(u"Button", 47, u"In", BS_PUSHBUTTON, 220, 40, 60, 20);
    (void)box;
    Take();
    ui_.Click(check);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    ui_.Click(check);
    EXPECT_EQ(IsDlgButtonChecked(parent_.get(), 40), static_cast<UINT>(BST_UNCHECKED));
    for (UINT want : {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}) {
        ui_.Click(three);
        EXPECT_EQ(SendMessageW(three, BM_GETCHECK, 0, 0), static_cast<LRESULT>(want));
    }
    SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
    ui_.Click(r1);
    ui_.Click(r3);
    EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
    EXPECT_EQ(Take(), (Commands{{40, BN_CLICKED},
                                {40, BN_CLICKED},
                                {41, BN_CLICKED},
                                {41, BN_CLICKED},
                                {41, BN_CLICKED},
                                {42, BN_CLICKED},
                                {44, BN_CLICKED}}));
    // Set by the program, without notifications.
    EXPECT_TRUE(CheckRadioButton(parent_.get(), 42, 44, 43));
    EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(CheckDlgButton(parent_.get(), 41, BST_INDETERMINATE));
    EXPECT_EQ(IsDlgButtonChecked(parent_.get(), 41), static_cast<UINT>(BST_INDETERMINATE));
    EXPECT_FALSE(CheckDlgButton(parent_.get(), 99, BST_CHECKED));
    EXPECT_EQ(Take(), Commands{});
    // A group box lets the mouse through to what lies in it.
    EXPECT_TRUE(ui_.Click(inside));
    EXPECT_EQ(Take(), (Commands{{47, BN_CLICKED}}));
    // A disabled button is not clicked.
    EnableWindow(inside, FALSE);
    SendMessageW(inside, BM_CLICK, 0, 0);
    EXPECT_EQ(Take(), Commands{});
}

TEST_F(ControlsTest, ListBoxesNotifyAndDrawOwnerRows)
{
    // Three rows of the font's height (DejaVu Sans in a 16-pixel cell, the system font) fill 48 pixels.
    HWND list = Child(u"ListBox", 50, u"", LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL, 10, 10, 150, 48);
    for (const char16_t* s : {u"one", u"two", u"three"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 16);
    EXPECT_EQ(GetListBoxInfo(list), 3u);
    Take();
    ASSERT_TRUE(ui_.Select(list, 2));
    EXPECT_EQ(Take(), (Commands{{50, LBN_SETFOCUS}, {50, LBN_SELCHANGE}}));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    // A double click on the middle row: the first click changes the selection, the second is the double click.
    ui_.DoubleClick(list);
    EXPECT_EQ(Take(), (Commands{{50, LBN_SELCHANGE}, {50, LBN_DBLCLK}}));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    ui_.Key("Up");
    ui_.Key("Up");  // already the first row: nothing
    EXPECT_EQ(Take(), (Commands{{50, LBN_SELCHANGE}}));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"TWO")), 1);
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, 1, reinterpret_cast<LPARAM>(u"t")), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 2, 0), 5);
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 3, 0), LB_ERR);
    RECT row{};
    ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row)), 0);
    EXPECT_EQ(row.top, 32);
    EXPECT_EQ(row.bottom, 48);

    // Owner-drawn rows: their height is the parent's answer, and the parent draws the rows that show.
    HWND owner = Child(u"ListBox", 51, u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 200, 10, 150, 50);
    EXPECT_EQ(SendMessageW(owner, LB_GETITEMHEIGHT, 0, 0), 21);
    for (const char16_t* s : {u"a", u"b", u"c", u"d"})
        SendMessageW(owner, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    g_drawn.clear();
    UpdateWindow(owner);
    ui_.RunUntilIdle();
    EXPECT_EQ(g_drawn, (std::vector<UINT>{0, 1, 2}));  // rows 0 and 1 whole, row 2 cut by the bottom
    EXPECT_EQ(Take(), Commands{});                     // without LBS_NOTIFY
}

// The driver's choice by text and by index: a row out of view is scrolled to first (the wheel moves a list three
// rows a notch), and a row that does not exist clicks nothing.
TEST_F(ControlsTest, SelectFindsRowsOutOfView)
{
    const char16_t* rows[] = {u"one", u"two", u"three", u"four", u"five", u"six", u"seven", u"eight"};
    // Three 16-pixel rows show of eight.
    HWND list = Child(u"ListBox", 52, u"", LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL, 10, 10, 150, 48);
    for (const char16_t* s : rows) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    Take();
    // Row 6 lies below: top row 0, then 3, then 5 (the last full page).
    ASSERT_TRUE(ui_.Select(list, u"seven"));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 6);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 5);
    EXPECT_EQ(Take(), (Commands{{52, LBN_SETFOCUS}, {52, LBN_SELCHANGE}}));
    // Back up to the first row: top 2, then 0.
    ASSERT_TRUE(ui_.Select(list, 0));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(Take(), (Commands{{52, LBN_SELCHANGE}}));
    EXPECT_FALSE(ui_.Select(list, u"nine"));
    EXPECT_FALSE(ui_.Select(list, 8));
    EXPECT_FALSE(ui_.Select(list, -1));
    EXPECT_EQ(Take(), Commands{});
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);

    // A combo box whose dropped list shows fewer rows than it holds.
    HWND combo = Child(u"ComboBox", 13, u"", CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL, 200, 10, 150, 80);
    for (const char16_t* s : rows) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    Take();
    EXPECT_FALSE(ui_.Select(combo, u"nine"));
    EXPECT_FALSE(ui_.Select(combo, 8));
    EXPECT_EQ(Take(), Commands{});
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    ASSERT_TRUE(ui_.Select(combo, u"eight"));
    EXPECT_EQ(Take(), (Commands{{52, LBN_KILLFOCUS},
                                {13, CBN_SETFOCUS},
                                {13, CBN_DROPDOWN},
                                {13, CBN_SELCHANGE},
                                {13, CBN_SELENDOK},
                                {13, CBN_CLOSEUP}}));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 7);
    EXPECT_EQ(Text(combo), u"eight");
    EXPECT_GT(SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0), 0);  // the list had to move
    ASSERT_TRUE(ui_.Select(combo, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Text(combo), u"one");
}

TEST_F(ControlsTest, StaticsNotifyWhenAskedAndHoldImages)
{
    HWND plain = Child(u"Static", 60, u"Label", SS_LEFT, 10, 10, 100, 20);
    HWND notify = Child(u"Static", 61, u"Link", SS_NOTIFY, 10, 40, 100, 20);
    HWND icon = Child(u"Static", 62, u"", SS_ICON, 10, 70, 32, 32);
    Take();
    ui_.Click(plain);
    ui_.Click(notify);
    EXPECT_EQ(Take(), (Commands{{61, STN_CLICKED}}));
    HICON warning = LoadIconW(nullptr, IDI_WARNING);
    EXPECT_EQ(SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(warning), 0), 0);
    EXPECT_EQ(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(warning));
    EXPECT_EQ(SendMessageW(icon, STM_SETIMAGE, IMAGE_BITMAP, 0), 0);  // not an icon: refused
    EXPECT_EQ(SendMessageW(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(warning));
    // Painting asks the parent for the colours.
    WindowLog::Get().entries.clear();
    WindowLog::Get().only = {WM_CTLCOLORSTATIC};
    InvalidateRect(plain, nullptr, TRUE);
    ui_.RunUntilIdle();
    bool asked = false;
    for (const auto& e : WindowLog::Get().entries)
        asked = asked || e == "parent WM_CTLCOLORSTATIC" || e == "parent 0x0138";
    EXPECT_TRUE(asked);
}

// The template of a bundle and the same template handed over in memory make the same windows.
TEST_F(ControlsTest, BundleTemplateAndBinaryTemplateMakeTheSameWindows)
{
    const std::string folder = qvp::MapPath(qvp::DriverFolder());
    fs::create_directories(folder);
    std::ofstream(folder + "/page.dll") << R"({"dialogs": {
      "100": {"caption": "Page", "styles": ["DS_CONTROL", "WS_CHILD", "WS_VISIBLE"], "rect": [0, 0, 200, 100],
              "font": {"face": "MS Shell Dlg", "size": 8},
              "items": [
                {"class": "Button", "id": -1, "text": "&Paper", "styles": ["BS_GROUPBOX", "WS_CHILD", "WS_VISIBLE"], "rect": [4, 4, 192, 60]},
                {"class": "Static", "id": -1, "text": "Si&ze:", "styles": ["SS_LEFT", "WS_CHILD", "WS_VISIBLE"], "rect": [10, 18, 40, 8]},
                {"class": "ComboBox", "id": 1001, "styles": ["CBS_DROPDOWNLIST", "WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "WS_VSCROLL"], "rect": [52, 16, 100, 80]},
                {"class": "Button", "id": 1002, "text": "&Duplex", "styles": ["BS_AUTOCHECKBOX", "WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"], "rect": [10, 36, 80, 10]},
                {"class": "Edit", "id": 1003, "styles": ["ES_AUTOHSCROLL", "ES_NUMBER", "WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "WS_BORDER"], "rect": [10, 70, 40, 12]}]},
      "101": {"rect": [0, 0, 10, 10], "items": [{"class": "Nope", "rect": [0, 0, 1, 1]}]}}})";
    HMODULE module = LoadLibraryW(u"page.dll");
    ASSERT_NE(module, nullptr);
    TemplateWriter t(DS_CONTROL | WS_CHILD | WS_VISIBLE | DS_SETFONT, 0, 0, 200, 100, u"Page");
    t.OrdinalItem(0x80, 0xFFFFFFFF, BS_GROUPBOX | WS_CHILD | WS_VISIBLE, u"&Paper", 4, 4, 192, 60)
        .OrdinalItem(0x82, 0xFFFFFFFF, SS_LEFT | WS_CHILD | WS_VISIBLE, u"Si&ze:", 10, 18, 40, 8)
        .OrdinalItem(0x85, 1001, CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, u"", 52, 16, 100,
                     80)
        .OrdinalItem(0x80, 1002, BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE | WS_TABSTOP, u"&Duplex", 10, 36, 80, 10)
        .OrdinalItem(0x81, 1003, ES_AUTOHSCROLL | ES_NUMBER | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, u"", 10,
                     70, 40, 12);
    qvp::ScopedWindow fromBundle(CreateDialogParamW(module, MAKEINTRESOURCEW(100), parent_.get(), nullptr, 0));
    qvp::ScopedWindow fromMemory(CreateDialogIndirectParamW(nullptr, t.Data(), parent_.get(), nullptr, 0));
    ASSERT_NE(fromBundle, nullptr) << GetLastError();
    ASSERT_NE(fromMemory, nullptr) << GetLastError();
    const std::string dump = ui_.Dump(fromBundle.get());
    EXPECT_EQ(dump, ui_.Dump(fromMemory.get()));
    // The check box in pixels: base units 7 by 13 (DejaVu Sans at 8 points), x 10 * 7 / 4 = 17.5, y 36 * 13 / 8
    // = 58.5, right 90 * 7 / 4 = 157.5, bottom 46 * 13 / 8 = 74.75.
    RECT r;
    GetWindowRect(GetDlgItem(fromBundle.get(), 1002), &r);
    POINT corner{r.left, r.top};
    ScreenToClient(fromBundle.get(), &corner);
    EXPECT_EQ(corner.x, 18);
    EXPECT_EQ(corner.y, 59);
    EXPECT_EQ(r.right - r.left, 158 - 18);
    EXPECT_EQ(r.bottom - r.top, 75 - 59);
    // The combo box is as high as its field; its template height is the dropped list's.
    GetWindowRect(GetDlgItem(fromBundle.get(), 1001), &r);
    EXPECT_LT(r.bottom - r.top, 80 * 13 / 8);

    // A template that breaks the format, and one that is missing.
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(101), parent_.get(), nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(102), parent_.get(), nullptr, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    fromBundle.reset();
    fromMemory.reset();
    FreeLibrary(module);
}

TEST_F(ControlsTest, InitCommonControlsExAndNoLeaks)
{
    const std::size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    {
        qvp::ScopedWindow combo(CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 100,
                                                parent_.get(), nullptr, nullptr, nullptr));
        ASSERT_NE(combo, nullptr);
        // The box, its list and its edit.
        EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), windows + 3);
    }
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), windows);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&icc));
}

}  // namespace
}  // namespace qvtest
