// Standard scroll bars as a user meets them: the room they take, what the mouse on them tells the window, their
// values and the lists that show them while their rows do not fit. The thumb is dragged with the window system's
// own input (window/Input.h), as the driver has no held button.
#include <climits>
#include <string>
#include <vector>

#include "qvplatform/Scoped.h"
#include "qvplatform/UiDriver.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "win/commctrl.h"
#include "window/Input.h"
#include "windows.h"

namespace qvtest {
namespace {

// What a subclassed window was told: its scroll codes (with the 16-bit position of the thumb's), the widths and
// heights of WM_SIZE, and the mouse messages that reached its procedure.
struct Heard {
    std::vector<std::pair<WORD, WORD>> vertical, horizontal;
    std::vector<std::pair<int, int>> sizes;
    std::vector<UINT> mouse;
    std::vector<int> trackPositions;  // SIF_TRACKPOS read while the window handles SB_THUMBTRACK
};
Heard g_heard;
WNDPROC g_listProc = nullptr;

void Hear(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        (msg == WM_VSCROLL ? g_heard.vertical : g_heard.horizontal).emplace_back(LOWORD(wParam), HIWORD(wParam));
        if (LOWORD(wParam) == SB_THUMBTRACK) {
            SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(h, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, &info);
            g_heard.trackPositions.push_back(info.nTrackPos);
        }
    }
    if (msg == WM_SIZE) g_heard.sizes.emplace_back(LOWORD(lParam), HIWORD(lParam));
    if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) g_heard.mouse.push_back(msg);
}

// A control subclassed to be heard.
LRESULT CALLBACK Listening(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Hear(h, msg, wParam, lParam);
    return CallWindowProcW(g_listProc, h, msg, wParam, lParam);
}

// A plain window that keeps no scroll position of its own: what the bar sends is only heard.
LRESULT CALLBACK Plain(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Hear(h, msg, wParam, lParam);
    return DefWindowProcW(h, msg, wParam, lParam);
}

using Codes = std::vector<std::pair<WORD, WORD>>;

class ScrollBarsTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        ASSERT_TRUE(RegisterTestClass(u"ScrollPlain", Plain));
        ASSERT_TRUE(RegisterTestClass(u"ScrollParent", DefWindowProcW));
        g_heard = Heard{};
        g_listProc = nullptr;
        handles_ = qvp::OpenHandleCount();
        parent_.reset(CreateWindowExW(0, u"ScrollParent", u"parent", WS_POPUP | WS_VISIBLE, 100, 100, 500, 400,
                                      nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override
    {
        parent_.reset();
        EXPECT_EQ(qvp::OpenHandleCount(), handles_);
    }
    HWND Child(const char16_t* cls, DWORD style, int x, int y, int cx, int cy, int id = 50)
    {
        HWND h = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent_.get(),
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        return h;
    }
    // Subclasses a control so that what it is told is heard.
    static void Listen(HWND h)
    {
        g_listProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(Listening))));
    }
    static void AddRows(HWND list, int from, int to)
    {
        for (int i = from; i < to; ++i) {
            const std::u16string text = u"row " + qvp::ToUtf16(std::to_string(i));
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    static RECT Client(HWND h)
    {
        RECT r{};
        GetClientRect(h, &r);
        return r;
    }
    static SCROLLINFO Info(HWND h, int bar)
    {
        SCROLLINFO info{sizeof info, SIF_ALL, -1, -1, 99, -1, -1};
        EXPECT_TRUE(GetScrollInfo(h, bar, &info));
        return info;
    }
    static bool Has(HWND h, DWORD style) { return (GetWindowLongW(h, GWL_STYLE) & style) != 0; }
    // Dump's line of one window.
    std::string Line(HWND h) const
    {
        const std::string all = ui_.Dump(h);
        return all.substr(0, all.find('\n'));
    }
    std::size_t handles_ = 0;
    qvp::ScopedWindow parent_;
    qvp::UiDriver ui_;
};

const int kBar = 17;  // SM_CXVSCROLL and SM_CYHSCROLL at 96 dpi
const int kRow = 16;  // a row of the system font (DejaVu Sans in a 16-pixel cell)

// A list box five rows high: five rows fit in its whole width; a sixth brings the bar, which takes its room (and
// says so with WM_SIZE); the down arrow moves the list a row, the track above the thumb a page; hiding the bar
// gives the room back.
TEST_F(ScrollBarsTest, ListBoxShowsItsBarWhileItsRowsDoNotFit)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), kBar);
    HWND list = Child(u"ListBox", LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL, 10, 10, 150, 5 * kRow);
    Listen(list);
    AddRows(list, 0, 5);
    EXPECT_FALSE(Has(list, WS_VSCROLL));
    EXPECT_EQ(Client(list).right, 150);
    EXPECT_EQ(Line(list).find("vscroll"), std::string::npos);
    EXPECT_TRUE(g_heard.sizes.empty());

    AddRows(list, 5, 6);
    EXPECT_TRUE(Has(list, WS_VSCROLL));
    EXPECT_EQ(Client(list).right, 150 - kBar);
    EXPECT_EQ(g_heard.sizes, (std::vector<std::pair<int, int>>{{150 - kBar, 5 * kRow}}));
    SCROLLINFO info = Info(list, SB_VERT);
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 5);
    EXPECT_EQ(info.nPage, 5u);
    EXPECT_EQ(info.nPos, 0);
    EXPECT_NE(Line(list).find(" vscroll=0/0..5/5 "), std::string::npos) << Line(list);

    // The down arrow is the bar's last square; the point lies right of the client area, on the bar.
    ASSERT_TRUE(ui_.Click(list, POINT{150 - kBar / 2, 5 * kRow - 4}));
    EXPECT_EQ(g_heard.vertical, (Codes{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
    EXPECT_TRUE(g_heard.mouse.empty());  // the bar's clicks are not the list's
    EXPECT_EQ(GetCapture(), nullptr);
    // At the last position the thumb lies at the bottom: the track just under the up arrow pages up.
    g_heard.vertical.clear();
    ASSERT_TRUE(ui_.Click(list, POINT{150 - kBar / 2, kBar + 2}));
    EXPECT_EQ(g_heard.vertical, (Codes{{SB_PAGEUP, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    // LB_SETTOPINDEX moves the bar too, no further than the last page.
    EXPECT_EQ(SendMessageW(list, LB_SETTOPINDEX, 5, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);

    // Hidden by the program: WM_SIZE tells the wider client area, and the list, whose rows still do not fit, puts
    // its bar back.
    g_heard.sizes.clear();
    EXPECT_TRUE(ShowScrollBar(list, SB_VERT, FALSE));
    EXPECT_EQ(g_heard.sizes, (std::vector<std::pair<int, int>>{{150, 5 * kRow}, {150 - kBar, 5 * kRow}}));
    EXPECT_TRUE(Has(list, WS_VSCROLL));
    // A row taken away: the rows fit, the bar goes and the list shows from its first row.
    SendMessageW(list, LB_DELETESTRING, 5, 0);
    EXPECT_FALSE(Has(list, WS_VSCROLL));
    EXPECT_EQ(Client(list).right, 150);
    EXPECT_EQ(Line(list).find("vscroll"), std::string::npos);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
}

// LB_SETHORIZONTALEXTENT wider than the list brings the horizontal bar, which scrolls the rows sideways; with
// LBS_DISABLENOSCROLL the vertical bar shows disabled while the rows fit, and the mouse on it does nothing.
TEST_F(ScrollBarsTest, ListBoxExtentAndDisabledBar)
{
    HWND list =
        Child(u"ListBox", LBS_HASSTRINGS | WS_VSCROLL | WS_HSCROLL | LBS_DISABLENOSCROLL, 10, 10, 150, 5 * kRow);
    Listen(list);
    AddRows(list, 0, 2);
    EXPECT_TRUE(Has(list, WS_VSCROLL));
    EXPECT_FALSE(Has(list, WS_HSCROLL));
    EXPECT_EQ(Client(list).right, 150 - kBar);
    // Five rows fit, but SetScrollInfo keeps the page within the two rows' range.
    EXPECT_NE(Line(list).find(" vscroll=0/0..1/2 "), std::string::npos) << Line(list);
    ASSERT_TRUE(ui_.Click(list, POINT{150 - kBar / 2, 5 * kRow - 4}));
    EXPECT_TRUE(g_heard.vertical.empty());
    EXPECT_EQ(GetCapture(), nullptr);

    const int width = 150 - kBar;
    SendMessageW(list, LB_SETHORIZONTALEXTENT, 2 * width, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), 2 * width);
    EXPECT_TRUE(Has(list, WS_HSCROLL));
    EXPECT_EQ(Client(list).bottom, 5 * kRow - kBar);
    const SCROLLINFO info = Info(list, SB_HORZ);
    EXPECT_EQ(info.nMax, 2 * width - 1);
    EXPECT_EQ(info.nPage, static_cast<UINT>(width));
    // The right arrow, left of the corner between the bars.
    ASSERT_TRUE(ui_.Click(list, POINT{width - kBar / 2, 5 * kRow - kBar / 2}));
    EXPECT_EQ(g_heard.horizontal, (Codes{{SB_LINERIGHT, 0}, {SB_ENDSCROLL, 0}}));
    const int left = GetScrollPos(list, SB_HORZ);
    EXPECT_GT(left, 0);
    RECT row{};
    ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)), 0);
    EXPECT_EQ(row.left, -left);
    // The extent back within the list: the bar goes and the rows come back to the left edge.
    SendMessageW(list, LB_SETHORIZONTALEXTENT, 10, 0);
    EXPECT_FALSE(Has(list, WS_HSCROLL));
    ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)), 0);
    EXPECT_EQ(row.left, 0);
}

// The thumb dragged: SB_THUMBTRACK as it moves (its position readable as SIF_TRACKPOS), SB_THUMBPOSITION where it is
// let go, SB_ENDSCROLL; the window's procedure sees none of the mouse meanwhile, and the bar moves nothing itself.
TEST_F(ScrollBarsTest, ThumbDraggedToTheEndsOfItsTrack)
{
    HWND plain = Child(u"ScrollPlain", WS_VSCROLL, 10, 10, 100, 200);
    SCROLLINFO set{sizeof set, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
    EXPECT_EQ(SetScrollInfo(plain, SB_VERT, &set, TRUE), 0);
    RECT bar;
    GetWindowRect(plain, &bar);
    bar.left = bar.right - kBar;
    const int x = (bar.left + bar.right) / 2;
    using qvp::window::InjectMouse;
    using qvp::window::MouseAction;
    using qvp::window::MouseButton;
    // The thumb starts at the track's top, just under the up arrow.
    InjectMouse(POINT{x, bar.top + kBar + 2}, MouseButton::Left, MouseAction::Down);
    ui_.RunUntilIdle();
    EXPECT_EQ(GetCapture(), plain);
    // Far below the track: the last position the page allows, 100 - 9.
    InjectMouse(POINT{x, bar.bottom + 50}, MouseButton::Left, MouseAction::Move);
    ui_.RunUntilIdle();
    // Back above it: the first.
    InjectMouse(POINT{x, bar.top - 50}, MouseButton::Left, MouseAction::Move);
    ui_.RunUntilIdle();
    InjectMouse(POINT{x, bar.top - 50}, MouseButton::Left, MouseAction::Up);
    ui_.RunUntilIdle();
    EXPECT_EQ(g_heard.vertical,
              (Codes{{SB_THUMBTRACK, 91}, {SB_THUMBTRACK, 0}, {SB_THUMBPOSITION, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(g_heard.trackPositions, (std::vector<int>{91, 0}));
    EXPECT_TRUE(g_heard.mouse.empty());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetScrollPos(plain, SB_VERT), 0);

    // Let go further down: the window sets the position it is told, and the thumb stays there.
    g_heard = Heard{};
    InjectMouse(POINT{x, bar.top + kBar + 2}, MouseButton::Left, MouseAction::Down);
    ui_.RunUntilIdle();
    InjectMouse(POINT{x, bar.bottom + 50}, MouseButton::Left, MouseAction::Move);
    ui_.RunUntilIdle();
    InjectMouse(POINT{x, bar.bottom + 50}, MouseButton::Left, MouseAction::Up);
    ui_.RunUntilIdle();
    EXPECT_EQ(g_heard.vertical, (Codes{{SB_THUMBTRACK, 91}, {SB_THUMBPOSITION, 91}, {SB_ENDSCROLL, 0}}));
    SetScrollPos(plain, SB_VERT, 91, TRUE);
    SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(plain, SB_VERT, &info));
    EXPECT_EQ(info.nTrackPos, 91);  // not dragged: the position itself
    // A window disabled while its bar is held down: WM_CANCELMODE ends the tracking and gives the mouse back.
    g_heard = Heard{};
    InjectMouse(POINT{x, bar.bottom - 2}, MouseButton::Left, MouseAction::Down);
    ui_.RunUntilIdle();
    EnableWindow(plain, FALSE);
    EXPECT_EQ(g_heard.vertical, (Codes{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetCapture(), nullptr);
    InjectMouse(POINT{x, bar.bottom - 2}, MouseButton::Left, MouseAction::Up);
    ui_.RunUntilIdle();
}

// SetScrollInfo's range checks, as a table: the page within 0 .. max - min + 1, the position within
// min .. max - max(page - 1, 0); a range that needs no scrolling hides the bar; min above max never scrolls.
TEST_F(ScrollBarsTest, ValuesAreKeptWithinTheirRange)
{
    struct Case {
        int min, max;
        UINT page;
        int pos;
        UINT page2;  // what is kept
        int pos2;
        bool shown;
    };
    const Case cases[] = {
        {0, 10, 3, 100, 3, 8, true},  {0, 10, 3, -4, 3, 0, true},
        {0, 10, 0, 10, 0, 10, true},  {0, 10, 11, 5, 11, 0, false},
        {0, 10, 50, 5, 11, 0, false}, {3, 3, 0, 7, 0, 3, false},
        {5, 1, 2, 3, 0, 5, false},    {INT_MIN, INT_MAX, UINT_MAX, 0, UINT_MAX, INT_MIN + 1, true},
    };
    HWND plain = Child(u"ScrollPlain", 0, 10, 10, 100, 100);
    for (const Case& c : cases) {
        SCROLLINFO set{sizeof set, SIF_RANGE | SIF_PAGE | SIF_POS, c.min, c.max, c.page, c.pos, 0};
        EXPECT_EQ(SetScrollInfo(plain, SB_VERT, &set, TRUE), c.pos2) << c.min << ".." << c.max;
        const SCROLLINFO got = Info(plain, SB_VERT);
        EXPECT_EQ(got.nMin, c.min);
        EXPECT_EQ(got.nMax, c.max);
        EXPECT_EQ(got.nPage, c.page2) << c.min << ".." << c.max;
        EXPECT_EQ(got.nPos, c.pos2) << c.min << ".." << c.max;
        EXPECT_EQ(Has(plain, WS_VSCROLL), c.shown) << c.min << ".." << c.max;
        EXPECT_EQ(Client(plain).right, c.shown ? 100 - kBar : 100);
    }
    // Kept shown, disabled, when asked.
    SCROLLINFO keep{sizeof keep, SIF_RANGE | SIF_DISABLENOSCROLL, 5, 1, 0, 0, 0};
    SetScrollInfo(plain, SB_VERT, &keep, TRUE);
    EXPECT_TRUE(Has(plain, WS_VSCROLL));
}

// Records of the wrong size, bars that do not exist and ranges too wide are refused and change nothing; a window
// made with a bar has Windows' default range.
TEST_F(ScrollBarsTest, BadRecordsAndBarsAreRefused)
{
    HWND plain = Child(u"ScrollPlain", 0, 10, 10, 100, 100);
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    SetLastError(0);
    EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SCROLLBARS));
    int low = 7, high = 7;
    EXPECT_TRUE(GetScrollRange(plain, SB_VERT, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    for (UINT size : {0u, 27u, 29u}) {
        SCROLLINFO bad{size, SIF_RANGE, 0, 50, 0, 0, 0};
        SetLastError(0);
        EXPECT_EQ(SetScrollInfo(plain, SB_VERT, &bad, TRUE), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &bad));
    }
    EXPECT_FALSE(Has(plain, WS_VSCROLL));
    SCROLLINFO other{sizeof other, SIF_RANGE, 0, 50, 0, 0, 0};
    for (int bar : {SB_CTL, SB_BOTH, -1}) {
        SetLastError(0);
        EXPECT_EQ(SetScrollInfo(plain, bar, &other, TRUE), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(SetScrollInfo(plain, SB_VERT, nullptr, TRUE), 0);
    SetLastError(0);
    EXPECT_FALSE(SetScrollRange(plain, SB_HORZ, -2, INT_MAX, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SCROLLBAR_RANGE));
    EXPECT_FALSE(Has(plain, WS_VSCROLL | WS_HSCROLL));

    HWND made = Child(u"ScrollPlain", WS_VSCROLL, 120, 10, 100, 100);
    EXPECT_TRUE(GetScrollRange(made, SB_VERT, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    EXPECT_EQ(Client(made).right, 100 - kBar);
    EXPECT_EQ(SetScrollPos(made, SB_VERT, 40, TRUE), 0);
    EXPECT_EQ(SetScrollPos(made, SB_VERT, 60, TRUE), 40);
    EXPECT_EQ(GetScrollPos(made, SB_VERT), 60);
    // Equal ends hide the bar; the position goes with them.
    EXPECT_TRUE(SetScrollRange(made, SB_VERT, 0, 0, TRUE));
    EXPECT_FALSE(Has(made, WS_VSCROLL));
    EXPECT_EQ(GetScrollPos(made, SB_VERT), 0);
    EXPECT_TRUE(ShowScrollBar(made, SB_BOTH, TRUE));
    EXPECT_TRUE(Has(made, WS_VSCROLL) && Has(made, WS_HSCROLL));
    EXPECT_EQ(Client(made).bottom, 100 - kBar);
    EXPECT_FALSE(ShowScrollBar(made, SB_CTL, TRUE));
    // A window too narrow for its bar keeps its client area, and shows no bar.
    HWND narrow = Child(u"ScrollPlain", WS_VSCROLL, 230, 10, kBar - 1, 100);
    EXPECT_EQ(Client(narrow).right, kBar - 1);
    EXPECT_EQ(Line(narrow).find("vscroll"), std::string::npos);
}

// A combo box gives its WS_VSCROLL to its list: the box takes no room for a bar, its dropped list shows one while
// its rows do not fit, and the bar's arrow scrolls the list without closing it.
TEST_F(ScrollBarsTest, DroppedComboListShowsItsBar)
{
    HWND combo = Child(u"ComboBox", CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL, 10, 10, 150, 80);
    for (int i = 0; i < 8; ++i) {
        const std::u16string text = u"choice " + qvp::ToUtf16(std::to_string(i));
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    RECT box;
    GetWindowRect(combo, &box);
    EXPECT_EQ(Client(combo).right, box.right - box.left);
    EXPECT_EQ(Line(combo).find("vscroll"), std::string::npos);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    ASSERT_TRUE(ui_.Click(combo));
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(Has(info.hwndList, WS_VSCROLL));
    EXPECT_NE(Line(info.hwndList).find(" vscroll=0/0..7/"), std::string::npos) << Line(info.hwndList);
    const RECT list = Client(info.hwndList);
    ASSERT_TRUE(ui_.Click(info.hwndList, POINT{list.right + kBar / 2, list.bottom - 4}));
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(GetCapture(), info.hwndList);  // the dropped list keeps the mouse
    // A row clicked still chooses it.
    ASSERT_TRUE(ui_.Select(combo, 3));
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
}

// List views and tree views show their vertical bar while their rows do not fit, and scroll by it.
TEST_F(ScrollBarsTest, ViewsShowTheirBarWhileRowsDoNotFit)
{
    HWND view = Child(WC_LISTVIEWW, LVS_REPORT | LVS_NOCOLUMNHEADER, 10, 10, 150, 100);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    const int perPage = static_cast<int>(SendMessageW(view, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(perPage, 1);
    std::vector<HTREEITEM> items;
    HWND tree = Child(WC_TREEVIEWW, 0, 200, 10, 150, 100, 51);
    for (int i = 0; i <= perPage; ++i) {
        std::u16string text = u"row " + qvp::ToUtf16(std::to_string(i));
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = text.data();
        SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(Has(view, WS_VSCROLL), i == perPage) << i;
        TVINSERTSTRUCTW insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = text.data();
        items.push_back(
            reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert))));
    }
    const std::string dump = ui_.Dump(view);
    EXPECT_NE(dump.find(" vscroll=0/0.." + std::to_string(perPage) + "/" + std::to_string(perPage) + " "),
              std::string::npos)
        << dump;
    EXPECT_EQ(Client(view).right, 150 - kBar);
    ASSERT_TRUE(ui_.Click(view, POINT{150 - kBar / 2, 100 - 4}));
    EXPECT_EQ(SendMessageW(view, LVM_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(GetScrollPos(view, SB_VERT), 1);
    SendMessageW(view, LVM_DELETEITEM, 0, 0);
    EXPECT_FALSE(Has(view, WS_VSCROLL));
    EXPECT_EQ(Client(view).right, 150);

    const int treeRows = static_cast<int>(SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0));
    ASSERT_LT(treeRows, static_cast<int>(items.size()));
    ASSERT_TRUE(Has(tree, WS_VSCROLL));
    ASSERT_TRUE(ui_.Click(tree, POINT{150 - kBar / 2, 100 - 4}));
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)), items[1]);
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items.back()));
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items.front()));
    EXPECT_EQ(Has(tree, WS_VSCROLL), static_cast<int>(items.size()) - 2 > treeRows);
}

}  // namespace
}  // namespace qvtest
