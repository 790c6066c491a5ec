// The look of the controls in the platform's plain style, checked by the properties of their pictures (state
// colours at the places the state shows), owner drawing, golden pictures of a message box and a property sheet
// compared by PSNR, and nothing drawn with left behind.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "qvplatform/Scoped.h"
#include "qvplatform/UiDriver.h"
#include "qvplatform/WindowPicture.h"
#include "support/Golden.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "support/WindowRecorder.h"
#include "windows.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

uint32_t Sys(int index)
{
    const COLORREF c = GetSysColor(index);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Owner-drawn rows asked of the look parent, and the colour it fills them with.
struct DrawnRow {
    UINT item;
    UINT state;
    RECT rect;
};
std::vector<DrawnRow> g_rows;
constexpr COLORREF kRowColour = RGB(10, 200, 30);

LRESULT CALLBACK LookParentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 21;
        return TRUE;
    }
    if (msg == WM_DRAWITEM) {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        g_rows.push_back({dis->itemID, dis->itemState, dis->rcItem});
        HBRUSH b = CreateSolidBrush(kRowColour);
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

class ControlLookTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = LookParentProc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
            wc.lpszClassName = u"LookParent";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        g_rows.clear();
        baseline_ = qvp::LiveDrawingObjects();
        font_ = TestFont(-11);
        parent_ = CreateWindowExW(0, u"LookParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override
    {
        if (IsWindow(parent_)) DestroyWindow(parent_);
        DeleteObject(font_);
        // No window picture, context or GDI object is left.
        EXPECT_EQ(qvp::LiveDrawingObjects(), baseline_);
    }
    HWND Child(const char16_t* cls, const char16_t* text, DWORD style, int x, int y, int cx, int cy, int id = 0)
    {
        HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent_,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return h;
    }
    // One 120 x 20 button a case, 24 pixels apart down the parent, in the case's style, check state and enabling.
    template <class Case, std::size_t N>
    std::vector<std::pair<const Case*, HWND>> Buttons(const Case (&cases)[N])
    {
        std::vector<std::pair<const Case*, HWND>> made;
        int y = 0;
        for (const Case& c : cases) {
            HWND b = Child(u"Button", u"Option", c.style, 10, y, 120, 20);
            SendMessageW(b, BM_SETCHECK, c.check, 0);
            EnableWindow(b, c.enabled);
            made.emplace_back(&c, b);
            y += 24;
        }
        return made;
    }
    qvp::WindowPicture Picture(HWND h = nullptr)
    {
        qvp::WindowPicture p;
        std::string error;
        EXPECT_TRUE(qvp::PictureOfWindow(h ? h : parent_, &p, &error)) << error;
        return p;
    }
    // How many pixels of a rectangle of a picture have each colour.
    static std::map<uint32_t, int> Colours(const qvp::WindowPicture& p, RECT r)
    {
        std::map<uint32_t, int> n;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) ++n[p.At(x, y)];
        return n;
    }

    HWND parent_ = nullptr;
    HFONT font_ = nullptr;
    std::size_t baseline_ = 0;
};

TEST_F(ControlLookTest, CheckBoxesAndRadioButtonsShowTheirStateAtTheBoxCentre)
{
    // The box is 13 pixels square at the left, centred in the height: its centre is (6, height / 2).
    struct Case {
        const char* what;
        DWORD style;
        UINT check;
        bool enabled;
        int centre;  // COLOR_*
    } cases[] = {
        {"checked", BS_AUTOCHECKBOX, BST_CHECKED, true, COLOR_WINDOWTEXT},
        {"unchecked", BS_AUTOCHECKBOX, BST_UNCHECKED, true, COLOR_WINDOW},
        {"indeterminate", BS_AUTO3STATE, BST_INDETERMINATE, true, COLOR_GRAYTEXT},
        {"checked, disabled", BS_AUTOCHECKBOX, BST_CHECKED, false, COLOR_GRAYTEXT},
        {"unchecked, disabled", BS_AUTOCHECKBOX, BST_UNCHECKED, false, COLOR_3DFACE},
        {"radio on", BS_AUTORADIOBUTTON | WS_GROUP, BST_CHECKED, true, COLOR_WINDOWTEXT},
        {"radio off", BS_AUTORADIOBUTTON | WS_GROUP, BST_UNCHECKED, true, COLOR_WINDOW},
    };
    const auto made = Buttons(cases);
    qvp::WindowPicture p = Picture();
    for (auto [c, b] : made) {
        RECT r;
        GetWindowRect(b, &r);
        EXPECT_EQ(p.At(r.left + 6, r.top + 10), Sys(c->centre)) << c->what;
    }
    // A checked box's mark does not reach the box's own frame.
    RECT first;
    GetWindowRect(made[0].second, &first);
    EXPECT_EQ(p.At(first.left, first.top + 10), Sys(COLOR_3DSHADOW));
}

// A ticked box shows a check mark (a V of 3-pixel strokes, 7 pixels wide), an indeterminate one a filled square:
// in a 20-pixel high button the box is 13 pixels square at (0, 3), the mark's 7 by 7 at (3, 6) in it. The same
// marks show in a list view's check boxes.
TEST_F(ControlLookTest, ATickedBoxShowsACheckMarkAndAnIndeterminateOneAFilledSquare)
{
    struct Case {
        const char* what;
        DWORD style;
        UINT check;
        bool enabled;
        int topLeft, topRight, bottomRight;  // the mark area's corners, COLOR_*
        int mark;                            // the colour counted inside the box's frame
        int count;
    } cases[] = {
        {"checked", BS_AUTOCHECKBOX, BST_CHECKED, true, COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_WINDOW,
         COLOR_WINDOWTEXT, 21},
        {"checked, disabled", BS_AUTOCHECKBOX, BST_CHECKED, false, COLOR_3DFACE, COLOR_GRAYTEXT, COLOR_3DFACE,
         COLOR_GRAYTEXT, 21},
        {"indeterminate", BS_AUTO3STATE, BST_INDETERMINATE, true, COLOR_GRAYTEXT, COLOR_GRAYTEXT, COLOR_GRAYTEXT,
         COLOR_GRAYTEXT, 49},
        {"three states, checked", BS_3STATE, BST_CHECKED, true, COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_WINDOW,
         COLOR_WINDOWTEXT, 21},
        {"unchecked", BS_AUTOCHECKBOX, BST_UNCHECKED, true, COLOR_WINDOW, COLOR_WINDOW, COLOR_WINDOW,
         COLOR_WINDOWTEXT, 0},
    };
    const auto made = Buttons(cases);
    qvp::WindowPicture p = Picture();
    for (auto [c, b] : made) {
        RECT r;
        GetWindowRect(b, &r);
        const int x0 = r.left + 3, y0 = r.top + 6;
        EXPECT_EQ(p.At(x0, y0), Sys(c->topLeft)) << c->what;
        EXPECT_EQ(p.At(x0 + 6, y0), Sys(c->topRight)) << c->what;
        EXPECT_EQ(p.At(x0 + 6, y0 + 6), Sys(c->bottomRight)) << c->what;
        EXPECT_EQ(Colours(p, {r.left + 1, r.top + 4, r.left + 12, r.top + 15})[Sys(c->mark)], c->count) << c->what;
    }

    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HWND list = Child(WC_LISTVIEWW, u"", LVS_REPORT, 200, 10, 150, 100, 2);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 140;
    col.pszText = const_cast<LPWSTR>(u"Form");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    for (int i = 0; i < 2; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<LPWSTR>(u"Letter");
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Turning the check boxes on gives every row an unticked box, in the place of the state images (the list owns
    // them from here on).
    HIMAGELIST states = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(states));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    LVITEMW ticked{};
    ticked.stateMask = LVIS_STATEIMAGEMASK;
    ticked.state = INDEXTOSTATEIMAGEMASK(2);
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&ticked));
    p = Picture();
    // The marks left of each row's label: a check mark's 21 pixels on the ticked row, none on the other.
    for (int row : {0, 1}) {
        RECT bounds{LVIR_BOUNDS, 0, 0, 0}, label{LVIR_LABEL, 0, 0, 0};
        ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds)));
        ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&label)));
        ASSERT_GT(label.left, bounds.left + 11) << row;
        const RECT marks{200 + bounds.left, 10 + bounds.top, 200 + label.left, 10 + bounds.bottom};
        EXPECT_EQ(Colours(p, marks)[Sys(COLOR_WINDOWTEXT)], row == 0 ? 21 : 0) << row;
    }
}

TEST_F(ControlLookTest, ButtonsTextFramesAndFocus)
{
    HWND normal = Child(u"Button", u"Apply", BS_PUSHBUTTON, 10, 10, 80, 24, 1);
    HWND disabled = Child(u"Button", u"Apply", BS_PUSHBUTTON | WS_DISABLED, 100, 10, 80, 24, 2);
    HWND def = Child(u"Button", u"OK", BS_DEFPUSHBUTTON, 190, 10, 80, 24, 3);
    HWND group = Child(u"Button", u"Group", BS_GROUPBOX, 10, 50, 200, 60, 4);
    SetFocus(normal);
    qvp::WindowPicture p = Picture();
    // Text pixels: whatever is neither the face nor a frame inside the button.
    auto text = [&](HWND b) {
        RECT r;
        GetWindowRect(b, &r);
        std::map<uint32_t, int> n = Colours(p, {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4});
        n.erase(Sys(COLOR_3DFACE));
        return n;
    };
    const auto grey = text(disabled);
    ASSERT_EQ(grey.size(), 1u);
    EXPECT_EQ(grey.begin()->first, Sys(COLOR_GRAYTEXT));
    EXPECT_GT(grey.begin()->second, 20);
    const auto black = text(def);
    ASSERT_EQ(black.size(), 1u);
    EXPECT_EQ(black.begin()->first, Sys(COLOR_BTNTEXT));
    // The default button's frame is the window frame's colour, two pixels; the other's a shadow line.
    EXPECT_EQ(p.At(190, 20), Sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(p.At(191, 20), Sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(p.At(10, 20), Sys(COLOR_3DSHADOW));
    EXPECT_EQ(p.At(11, 20), Sys(COLOR_3DFACE));
    // The focused one has its dotted rectangle 3 pixels inside: every other pixel of its top line inverted.
    int dots = 0;
    for (int x = 13; x < 87; ++x) dots += p.At(x, 13) != Sys(COLOR_3DFACE);
    EXPECT_EQ(dots, 37);
    // The group box's frame runs under the middle of its text's line, on the left too.
    EXPECT_EQ(p.At(10, 90), Sys(COLOR_3DSHADOW));
    EXPECT_EQ(p.At(209, 90), Sys(COLOR_3DSHADOW));
    EXPECT_EQ(p.At(30, 109), Sys(COLOR_3DSHADOW));
    (void)group;
}

TEST_F(ControlLookTest, ListsShowTheSelectedRowAndADroppedComboBoxItsList)
{
    HWND list = Child(u"ListBox", u"", WS_BORDER | LBS_NOTIFY, 10, 10, 100, 80, 1);
    for (const char16_t* row : {u"one", u"two", u"three"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    HWND combo = Child(u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL, 150, 10, 100, 120, 2);
    for (const char16_t* row : {u"alpha", u"beta", u"gamma"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    qvp::WindowPicture p = Picture();
    const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    RECT client;
    GetClientRect(list, &client);
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    // Row 1's left end has the highlight colour, rows 0 and 2 the window's.
    EXPECT_EQ(p.At(origin.x + 1, origin.y + row + row / 2), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(p.At(origin.x + 1, origin.y + row / 2), Sys(COLOR_WINDOW));
    EXPECT_EQ(p.At(origin.x + 1, origin.y + 2 * row + row / 2), Sys(COLOR_WINDOW));
    auto rowColours = Colours(p, {origin.x, origin.y + row, origin.x + client.right, origin.y + 2 * row});
    EXPECT_GT(rowColours[Sys(COLOR_HIGHLIGHTTEXT)], 10);  // its text

    // Dropped: the list lies below the field in the top-level window's picture, its selected row highlighted.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    RECT field, dropped;
    GetWindowRect(combo, &field);
    GetWindowRect(info.hwndList, &dropped);
    EXPECT_GE(dropped.top, field.bottom - 1);
    qvp::WindowPicture open = Picture();
    const int listRow = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(open.At(dropped.left + 2, dropped.top + 2 * listRow + listRow / 2), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(open.At(dropped.left + 2, dropped.top + listRow / 2), Sys(COLOR_WINDOW));
    // Closed again, the parent paints where the list was.
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    qvp::WindowPicture closed = Picture();
    EXPECT_EQ(closed.At(dropped.left + 2, dropped.top + 2 * listRow + listRow / 2), Sys(COLOR_3DFACE));
    // The same window pictured twice is the same picture.
    EXPECT_EQ(Picture().pixels, closed.pixels);
}

TEST_F(ControlLookTest, AnEditDrawsClipsAndHitTestsItsTextInItsFormattingRectangle)
{
    const std::size_t handles = qvp::OpenHandleCount();
    HWND edit = Child(u"Edit", u"Copies", ES_CENTER, 10, 10, 150, 40, 1);
    // Rows and columns of the edit (client origin 10, 10) holding a dark text pixel.
    auto dark = [&](const qvp::WindowPicture& p, bool rows) {
        std::vector<int> found;
        for (int y = 10; y < 50; ++y)
            for (int x = 10; x < 160; ++x) {
                const uint32_t c = p.At(x, y);
                if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 96) found.push_back(rows ? y : x);
            }
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<int> before = dark(Picture(), true);
    ASSERT_FALSE(before.empty());

    RECT format{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    OffsetRect(&format, 0, 10);
    SendMessageW(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
    RECT answered{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&answered));
    EXPECT_TRUE(EqualRect(&answered, &format));
    const std::vector<int> lower = dark(Picture(), true);
    ASSERT_FALSE(lower.empty());
    EXPECT_EQ(lower.front(), before.front() + 10);

    // A rectangle narrower than the text clips it; the text is centred in the rectangle, not the window.
    const RECT narrow{100, 0, 120, 40};
    SendMessageW(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&narrow));
    const std::vector<int> columns = dark(Picture(), false);
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(columns.front(), 10 + 100);
    EXPECT_LT(columns.back(), 10 + 120);

    // EM_SETRECTNP leaves the window as drawn; EM_SETRECT asks for a repaint.
    UpdateWindow(edit);
    const RECT left{40, 0, 150, 40};
    SendMessageW(edit, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&left));
    EXPECT_FALSE(GetUpdateRect(edit, nullptr, FALSE));
    SendMessageW(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&left));
    EXPECT_TRUE(GetUpdateRect(edit, nullptr, FALSE));

    // The mouse finds the characters where the rectangle put them: left-aligned from x = 40, a click just
    // inside its left edge is before the first character, one far right after the last.
    SetWindowLongW(edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) & ~ES_CENTER);
    qvp::UiDriver ui;
    ui.Click(edit, POINT{41, 20});
    DWORD start = 99, end = 99;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    ui.Click(edit, POINT{148, 20});
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 6u);

    // A null rectangle brings the default back.
    SendMessageW(edit, EM_SETRECT, 0, 0);
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&answered));
    EXPECT_EQ(answered.left, 2);
    EXPECT_EQ(answered.right, 148);
    DestroyWindow(edit);
    EXPECT_EQ(qvp::OpenHandleCount(), handles);
}

TEST_F(ControlLookTest, AnOwnerDrawnListGetsOneDrawItemPerVisibleRow)
{
    // 70 pixels of rows 21 high: three whole rows and part of a fourth show; the fifth does not.
    HWND list = Child(u"ListBox", u"", LBS_OWNERDRAWFIXED | LBS_NOTIFY, 10, 10, 100, 70, 7);
    for (int i = 0; i < 5; ++i) SendMessageW(list, LB_ADDSTRING, 0, i);
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    g_rows.clear();
    qvp::WindowPicture p = Picture();
    ASSERT_EQ(g_rows.size(), 4u);
    for (UINT i = 0; i < 4; ++i) {
        EXPECT_EQ(g_rows[i].item, i);
        EXPECT_EQ(g_rows[i].rect.top, LONG(21 * i));
        EXPECT_EQ(g_rows[i].rect.bottom, LONG(21 * (i + 1)));
        EXPECT_EQ((g_rows[i].state & ODS_SELECTED) != 0, i == 1) << i;
    }
    // What the parent drew is in the list's picture, clipped to it.
    const uint32_t drawn = ((kRowColour & 0xFF) << 16) | (kRowColour & 0xFF00) | ((kRowColour >> 16) & 0xFF);
    EXPECT_EQ(p.At(15, 15), drawn);
    EXPECT_EQ(p.At(15, 79), drawn);
    EXPECT_EQ(p.At(15, 80), Sys(COLOR_3DFACE));
}

TEST_F(ControlLookTest, TreeAndListViewsShowExpansionAndSelection)
{
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    HWND tree = Child(WC_TREEVIEWW, u"", TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 10, 10, 150, 100, 1);
    TVINSERTSTRUCTW ins{};
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPWSTR>(u"Paper");
    auto* open = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    ins.item.pszText = const_cast<LPWSTR>(u"Finishing");
    auto* shut = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    for (HTREEITEM parent : {open, shut}) {
        ins.hParent = parent;
        ins.item.pszText = const_cast<LPWSTR>(u"Size");
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
    }
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(open));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(shut));
    qvp::WindowPicture p = Picture();
    // Rows: "Paper" (expanded), its "Size", "Finishing" (collapsed, selected). A button's plus has the vertical
    // stroke that its minus lacks: a pixel two above the button's centre.
    // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
    RECT first{}, third{};
    std::memcpy(&first, &open, sizeof open);
    std::memcpy(&third, &shut, sizeof shut);
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&first)));
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&third)));
    const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
    auto above = [&](const RECT& label) {
        // The button fills the indent before the label.
        const int cx = (2 * label.left - indent) / 2, cy = (label.top + label.bottom) / 2;
        return p.At(10 + cx, 10 + cy - 2);
    };
    EXPECT_EQ(above(first), Sys(COLOR_WINDOW));
    EXPECT_EQ(above(third), Sys(COLOR_WINDOWTEXT));
    // The selected item's label, without the focus, on the face colour (TVS_SHOWSELALWAYS).
    EXPECT_EQ(p.At(10 + third.left + 1, 10 + third.top + 1), Sys(COLOR_3DFACE));
    EXPECT_EQ(p.At(10 + first.left + 1, 10 + first.top + 1), Sys(COLOR_WINDOW));
    // With the focus it has the highlight colour.
    SetFocus(tree);
    p = Picture();
    EXPECT_EQ(p.At(10 + third.left + 2, 10 + third.top + 2), Sys(COLOR_HIGHLIGHT));

    HWND list = Child(WC_LISTVIEWW, u"", LVS_REPORT | LVS_SHOWSELALWAYS, 200, 10, 150, 100, 2);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 140;
    col.pszText = const_cast<LPWSTR>(u"Form");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    for (int i = 0; i < 3; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<LPWSTR>(u"Letter");
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    LVITEMW state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    SetFocus(list);
    p = Picture();
    RECT row1{LVIR_LABEL, 0, 0, 0}, row0{LVIR_LABEL, 0, 0, 0};
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row1)));
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row0)));
    EXPECT_EQ(p.At(200 + row1.left + 1, 10 + (row1.top + row1.bottom) / 2), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(p.At(200 + row0.left + 1, 10 + (row0.top + row0.bottom) / 2), Sys(COLOR_WINDOW));
}

// A date and time picker: its check box (DTS_SHOWNONE) at the left, 13 pixels square and centred; its fields
// after it; the drop button, or the two arrows of DTS_UPDOWN, at the right, as wide as a scroll bar.
TEST_F(ControlLookTest, DateTimePickersShowTheirStates)
{
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_DATE_CLASSES};
    InitCommonControlsEx(&icc);
    auto make = [&](DWORD style, int y, int id) {
        HWND h = Child(DATETIMEPICK_CLASSW, u"", style, 10, y, 160, 24, id);
        SendMessageW(h, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"HH':'mm"));
        SYSTEMTIME st{};
        st.wYear = 2026, st.wMonth = 12, st.wDay = 15, st.wHour = 17, st.wMinute = 30;
        EXPECT_TRUE(SendMessageW(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
        return h;
    };
    HWND shown = make(DTS_SHOWNONE | DTS_UPDOWN, 10, 1);
    HWND none = make(DTS_SHOWNONE, 40, 2);
    HWND disabled = make(0, 70, 3);
    ASSERT_TRUE(SendMessageW(none, DTM_SETSYSTEMTIME, GDT_NONE, 0));
    EnableWindow(disabled, FALSE);
    const int scroll = GetSystemMetrics(SM_CXVSCROLL);
    const LONG button = 10 + 160 - scroll - 1;  // the button's left edge in the parent
    // The fields' part of a picker whose top is y: after the check box (3 + 13 + 3 pixels), before the button.
    auto fields = [&](const qvp::WindowPicture& p, LONG y) { return Colours(p, {10 + 19, y + 1, button, y + 23}); };

    qvp::WindowPicture p = Picture();
    // The box's centre: the mark while a time is held, the field colour once there is none.
    EXPECT_EQ(p.At(10 + 9, 10 + 11), Sys(COLOR_WINDOWTEXT));
    EXPECT_EQ(p.At(10 + 9, 40 + 11), Sys(COLOR_WINDOW));
    auto held = fields(p, 10);
    EXPECT_GT(held[Sys(COLOR_WINDOWTEXT)], 10);
    EXPECT_EQ(held[Sys(COLOR_GRAYTEXT)], 0);
    EXPECT_EQ(held[Sys(COLOR_HIGHLIGHT)], 0);  // no field is chosen without the focus
    // Without a time the text stays, gray, on the field colour.
    auto empty = fields(p, 40);
    EXPECT_EQ(empty[Sys(COLOR_WINDOWTEXT)], 0);
    EXPECT_GT(empty[Sys(COLOR_GRAYTEXT)], 10);
    EXPECT_GT(empty[Sys(COLOR_WINDOW)], 100);
    // Disabled: gray text on the face colour.
    auto off = Colours(p, {10 + 2, 70 + 1, button, 70 + 23});
    EXPECT_EQ(off[Sys(COLOR_WINDOW)], 0);
    EXPECT_EQ(off[Sys(COLOR_WINDOWTEXT)], 0);
    EXPECT_GT(off[Sys(COLOR_GRAYTEXT)], 10);
    EXPECT_GT(off[Sys(COLOR_3DFACE)], 100);

    // The arrows: each a triangle whose 7-pixel row lies at its base. With DTS_UPDOWN the upper half's base is
    // below its centre and the lower half's above; a drop button has one arrow pointing down, centred.
    const LONG cx = (button + 10 + 160 - 1) / 2;
    const LONG upCentre = 10 + (1 + 12) / 2, downCentre = 10 + (12 + 23) / 2, dropCentre = 40 + 12;
    EXPECT_EQ(p.At(cx - 3, upCentre + 1), Sys(COLOR_BTNTEXT));
    EXPECT_EQ(p.At(cx - 3, upCentre - 2), Sys(COLOR_3DFACE));
    EXPECT_EQ(p.At(cx - 3, downCentre - 2), Sys(COLOR_BTNTEXT));
    EXPECT_EQ(p.At(cx - 3, downCentre + 1), Sys(COLOR_3DFACE));
    EXPECT_EQ(p.At(cx - 3, dropCentre - 2), Sys(COLOR_BTNTEXT));
    EXPECT_EQ(p.At(cx - 3, dropCentre + 1), Sys(COLOR_3DFACE));
    EXPECT_EQ(p.At(cx - 3, 70 + 12 - 2), Sys(COLOR_GRAYTEXT));  // disabled

    // With the focus the field being edited (the hours) has the highlight colours; the minutes do not.
    SetFocus(shown);
    p = Picture();
    auto focused = fields(p, 10);
    EXPECT_GT(focused[Sys(COLOR_HIGHLIGHT)], 20);
    EXPECT_GT(focused[Sys(COLOR_HIGHLIGHTTEXT)], 5);
    EXPECT_GT(focused[Sys(COLOR_WINDOWTEXT)], 5);

    // Input: the lower arrow steps the hours down; a click on the box clears the time and a second one brings it
    // back.
    qvp::UiDriver ui;
    EXPECT_TRUE(ui.Click(shown, {160 - scroll / 2 - 1, 17}));
    SYSTEMTIME got{};
    EXPECT_EQ(SendMessageW(shown, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
    EXPECT_EQ(got.wHour, 16);
    EXPECT_TRUE(ui.Click(shown, {9, 11}));
    EXPECT_EQ(SendMessageW(shown, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_NONE);
    p = Picture();
    EXPECT_EQ(p.At(10 + 9, 10 + 11), Sys(COLOR_WINDOW));
    EXPECT_EQ(fields(p, 10)[Sys(COLOR_HIGHLIGHT)], 0);  // nothing to edit
    EXPECT_TRUE(ui.Click(shown, {9, 11}));
    EXPECT_EQ(SendMessageW(shown, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
    EXPECT_EQ(got.wHour, 16);
}

// Golden pictures: a picture of the test compared with a committed one (support/Golden.h); the picture is made
// beside the test's log and stays there when it fails.
void CompareWithGolden(HWND window, const std::string& name)
{
    const std::string made = fs::current_path().string() + "/" + name;
    std::string error;
    ASSERT_TRUE(qvp::CaptureWindow(window, made, &error)) << error;
    ExpectLikeGolden(made, std::string(QV_SOURCE_DIR) + "/tests/platform/window/golden/" + name);
    if (!::testing::Test::HasFailure()) fs::remove(made);
}

// A captioned window: the caption bar (SM_CYCAPTION under the one-pixel border) is frame, not client; it shows
// the window's text and a close box, in the active caption colours while the window is active and the
// inactive ones once another window takes the activation; hit testing tells the bar and its close box apart.
TEST_F(ControlLookTest, ACaptionBarShowsTheTitleTheCloseBoxAndTheActivation)
{
    const int bar = GetSystemMetrics(SM_CYCAPTION);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    HWND w = CreateWindowExW(0, u"LookParent", u"Title", style, 10, 10, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND other = CreateWindowExW(0, u"LookParent", u"Other", style & ~WS_SYSMENU, 250, 10, 100, 60, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(w && other);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 200 - 2);
    EXPECT_EQ(client.bottom, 100 - 2 - bar);
    RECT adjusted{0, 0, 198, 100 - 2 - bar};
    AdjustWindowRectEx(&adjusted, style, FALSE, 0);
    EXPECT_EQ(adjusted.bottom - adjusted.top, 100);
    EXPECT_EQ(adjusted.top, -1 - bar);

    SetActiveWindow(w);
    const RECT title{1, 1, 100, 1 + bar}, closeBox{199 - bar, 1, 199, 1 + bar};
    auto p = Picture(w);
    EXPECT_EQ(p.At(150, 1 + bar / 2), Sys(COLOR_ACTIVECAPTION));
    EXPECT_GT(Colours(p, title)[Sys(COLOR_CAPTIONTEXT)], 0);
    EXPECT_GT(Colours(p, closeBox)[Sys(COLOR_CAPTIONTEXT)], 0);
    EXPECT_EQ(Colours(p, {1, 1 + bar, 199, 99})[Sys(COLOR_ACTIVECAPTION)], 0);  // none in the client area
    // Without WS_SYSMENU there is no close box.
    auto q = Picture(other);
    EXPECT_EQ(Colours(q, {99 - bar, 1, 99, 1 + bar})[Sys(COLOR_INACTIVECAPTION)], bar * bar);

    SetActiveWindow(other);
    p = Picture(w);
    EXPECT_EQ(p.At(150, 1 + bar / 2), Sys(COLOR_INACTIVECAPTION));
    EXPECT_GT(Colours(p, title)[Sys(COLOR_INACTIVECAPTIONTEXT)], 0);
    SetWindowTextW(w, u"");
    p = Picture(w);
    EXPECT_EQ(Colours(p, title)[Sys(COLOR_INACTIVECAPTION)], (title.right - 1) * bar);

    auto hit = [&](int x, int y) { return SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(10 + x, 10 + y)); };
    EXPECT_EQ(hit(50, 5), HTCAPTION);
    EXPECT_EQ(hit(199 - bar / 2, 1 + bar / 2), 20);  // HTCLOSE
    EXPECT_EQ(hit(50, 1 + bar + 5), HTCLIENT);
    EXPECT_EQ(hit(0, 50), HTBORDER);
    DestroyWindow(other);
    DestroyWindow(w);
}

TEST_F(ControlLookTest, GoldenMessageBox)
{
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        CompareWithGolden(d.ActiveWindow(), "message-box.png");
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    EXPECT_EQ(MessageBoxW(parent_, u"The paper size does not fit the tray.\nPrint anyway?", u"Printing",
                          MB_OKCANCEL | MB_ICONWARNING),
              IDCANCEL);
}

INT_PTR CALLBACK GoldenPageProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST_F(ControlLookTest, GoldenPropertySheetWithTabs)
{
    std::vector<TemplateWriter> templates;
    const char16_t* titles[] = {u"Layout", u"Paper", u"Finishing"};
    for (const char16_t* title : titles) {
        templates.emplace_back(DS_SETFONT | DS_CONTROL | WS_CHILD, 0, 0, 200, 110, title);
        templates.back()
            .Item(u"Button", 100, u"Options", BS_GROUPBOX | WS_VISIBLE, 5, 5, 190, 60)
            .Item(u"Static", 101, u"&Copies:", WS_VISIBLE, 12, 20, 40, 10)
            .Item(u"Edit", 102, u"1", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 60, 18, 40, 12)
            .Item(u"Button", 103, u"&Collate", BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 12, 36, 80, 10)
            .Item(u"Button", 104, u"Staple", BS_AUTOCHECKBOX | WS_VISIBLE | WS_DISABLED, 100, 36, 80, 10)
            .Item(u"Button", 105, u"&Defaults", BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 140, 90, 55, 14);
    }
    PROPSHEETPAGEW pages[3]{};
    for (int i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_DLGINDIRECT;
        pages[i].pResource = templates[static_cast<std::size_t>(i)].Data();
        pages[i].pfnDlgProc = GoldenPageProc;
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE;
    h.hwndParent = parent_;
    h.pszCaption = u"Printing Preferences";
    h.nPages = 3;
    h.ppsp = pages;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND sheet = d.ActiveWindow();
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        CheckDlgButton(page, 103, BST_CHECKED);
        CompareWithGolden(sheet, "property-sheet.png");
        d.Click(d.Find(sheet, IDCANCEL));
    });
    EXPECT_EQ(PropertySheetW(&h), 0);
}

}  // namespace
}  // namespace qvtest
