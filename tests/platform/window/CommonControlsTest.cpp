// The common controls as a user drives them: their notifications in Windows' order, what the parent's answers
// change, and their state.
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qvplatform/Scoped.h"
#include "qvplatform/UiDriver.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

// What the notifying parent heard, one line per message, and how it answers.
struct CcParentLog {
    // Filled by CcParentProc and emptied by CommonControlsTest::Take, so a check sees what came
    // since the last Take.
    std::vector<std::string> lines;
    UINT refuse = 0;                             // a WM_NOTIFY code answered non-zero
    std::function<void(const NMHDR*)> onNotify;  // run after the line is logged
    // One log for the process, because a window procedure is a plain function and gets no pointer
    // to the running test. SetUp replaces its contents so that lines, refusals and callbacks do
    // not carry over.
    static CcParentLog& Get()
    {
        static CcParentLog log;
        return log;
    }
};

// Turns an item into its text for a log line, with "-" for no item, so a first selection reads
// "->Beta". It sends TVM_GETITEMW back into the tree while the tree is still waiting for its
// notification to return, so the items named there must be readable at that moment.
std::string CcItemText(HWND tree, HTREEITEM item)
{
    if (!item) return "-";
    WCHAR text[64] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 64;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return qvp::ToUtf8(text);
}

// Decides by window class how NM_CLICK may be read. A list view sends it with an NMITEMACTIVATE, a
// tree view with a bare NMHDR, which has no iItem to read.
bool CcIsListView(HWND h)
{
    WCHAR cls[32] = {};
    GetClassNameW(h, cls, 32);
    return std::u16string(cls) == WC_LISTVIEWW;
}

// Picks the structure by the notification code and casts the header to it; each of these
// structures begins with its NMHDR. A wrong pairing would read fields the control did not send.
// The tests compare the lines as whole strings and CcChanges matches their prefixes, so a change
// of wording here must be made there too.
std::string CcNotifyLine(const NMHDR* nm)
{
    const UINT code = nm->code;
    switch (code) {
    case UDN_DELTAPOS: {
        auto* ud = reinterpret_cast<const NMUPDOWN*>(nm);
        return "UDN_DELTAPOS " + std::to_string(ud->iPos) + " " + std::to_string(ud->iDelta);
    }
    case LVN_ITEMCHANGING:
    case LVN_ITEMCHANGED: {
        auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
        // The states are bit sums, LVIS_FOCUSED 1 and LVIS_SELECTED 2. "LVN_ITEMCHANGING 1 0>3" is
        // row 1 about to gain both.
        return std::string(code == LVN_ITEMCHANGING ? "LVN_ITEMCHANGING " : "LVN_ITEMCHANGED ") +
               std::to_string(lv->iItem) + " " + std::to_string(lv->uOldState) + ">" + std::to_string(lv->uNewState);
    }
    case LVN_KEYDOWN: return "LVN_KEYDOWN " + std::to_string(reinterpret_cast<const NMLVKEYDOWN*>(nm)->wVKey);
    case LVN_INSERTITEM: return "LVN_INSERTITEM";
    case LVN_DELETEITEM: return "LVN_DELETEITEM " + std::to_string(reinterpret_cast<const NMLISTVIEW*>(nm)->iItem);
    case LVN_DELETEALLITEMS: return "LVN_DELETEALLITEMS";
    case LVN_ITEMACTIVATE: return "LVN_ITEMACTIVATE";
    case NM_CLICK:
        // iItem is -1 when the click hit no row, which gives "NM_CLICK -1".
        if (CcIsListView(nm->hwndFrom))
            return "NM_CLICK " + std::to_string(reinterpret_cast<const NMITEMACTIVATE*>(nm)->iItem);
        return "NM_CLICK";
    case NM_DBLCLK: return "NM_DBLCLK";
    case DTN_DATETIMECHANGE: {
        auto* dt = reinterpret_cast<const NMDATETIMECHANGE*>(nm);
        // The numbers are not padded, so five past eight reads "8:5". Seconds are left out because
        // they would vary with the clock.
        return "DTN_DATETIMECHANGE " + std::to_string(dt->st.wHour) + ":" + std::to_string(dt->st.wMinute);
    }
    case NM_SETFOCUS: return "NM_SETFOCUS";
    case NM_KILLFOCUS: return "NM_KILLFOCUS";
    case TVN_SELCHANGINGW:
    case TVN_SELCHANGEDW: {
        auto* tv = reinterpret_cast<const NMTREEVIEWW*>(nm);
        // action tells the cause: 0 for a change by message, 1 for the mouse, 2 for the keyboard.
        return std::string(code == TVN_SELCHANGINGW ? "TVN_SELCHANGINGW " : "TVN_SELCHANGEDW ") +
               std::to_string(tv->action) + " " + CcItemText(nm->hwndFrom, tv->itemOld.hItem) + ">" +
               CcItemText(nm->hwndFrom, tv->itemNew.hItem);
    }
    case TVN_ITEMEXPANDINGW:
    case TVN_ITEMEXPANDEDW: {
        auto* tv = reinterpret_cast<const NMTREEVIEWW*>(nm);
        return std::string(code == TVN_ITEMEXPANDINGW ? "TVN_ITEMEXPANDINGW " : "TVN_ITEMEXPANDEDW ") +
               std::to_string(tv->action) + " " + CcItemText(nm->hwndFrom, tv->itemNew.hItem);
    }
    case TVN_DELETEITEMW: return "TVN_DELETEITEMW";
    case TVN_KEYDOWN: return "TVN_KEYDOWN " + std::to_string(reinterpret_cast<const NMTVKEYDOWN*>(nm)->wVKey);
    // The common notification codes are negative numbers kept in an unsigned field; the cast
    // prints them as small negative values instead of ones above four billion.
    default: return "WM_NOTIFY " + std::to_string(static_cast<int>(code));
    }
}

// Logs the message, lets the test's callback act, and then answers. For WM_NOTIFY the answer 1
// refuses a change where the control asks for leave; the scroll messages are logged and answered
// with 0. The rest goes to DefWindowProcW, which window creation also depends on.
LRESULT CALLBACK CcParentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& log = CcParentLog::Get();
    switch (msg) {
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        // The line is built before the callback runs, because the callback may delete items or
        // destroy the sending control, and CcNotifyLine asks that control for class names and
        // texts.
        log.lines.push_back(CcNotifyLine(nm));
        if (log.onNotify) log.onNotify(nm);
        // Compared after the callback, so a callback can set refuse for the very message being
        // handled. The range test with one refused row relies on this.
        return nm->code == log.refuse ? 1 : 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        // The low word is the scroll code and the high word the position. The position has 16 bits
        // and is read as signed, so one above 32767 would show as negative.
        log.lines.push_back(std::string(msg == WM_VSCROLL ? "WM_VSCROLL " : "WM_HSCROLL ") +
                            std::to_string(LOWORD(wParam)) + " " +
                            std::to_string(static_cast<short>(HIWORD(wParam))));
        return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

// Gives a test a visible parent window that writes down what its controls tell it, with helpers to
// create the controls and read them back. The usual pattern is to set up the controls, call Take
// to drop the messages of the setup, act, and compare the next Take with the expected lines.
class CommonControlsTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        ASSERT_TRUE(RegisterTestClass(u"CcParent", CcParentProc));
        // A callback left behind by an earlier test may refer to that test's dead locals, so the
        // log is replaced before the new parent can receive a message.
        CcParentLog::Get() = CcParentLog{};
        // A popup without a border has a client area as large as the window, so the children have
        // the full 600 by 500 to sit in.
        parent_.reset(CreateWindowExW(0, u"CcParent", u"parent", WS_POPUP | WS_VISIBLE, 50, 50, 600, 500, nullptr,
                                      nullptr, nullptr, nullptr));
        ASSERT_NE(parent_, nullptr);
    }
    // Creates a visible child at client coordinates of the parent. For a child window the menu
    // parameter of CreateWindowExW carries the control id, hence the cast. A failure is recorded
    // but does not stop the test, which then goes on with a null handle.
    HWND Child(const char16_t* cls, int id, DWORD style, int x, int y, int cx, int cy, const char16_t* text = u"")
    {
        HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent_.get(),
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(h, nullptr) << qvp::ToUtf8(cls);
        return h;
    }
    // Hands over the logged lines and leaves the log empty. A moved-from vector has an unspecified
    // value, so the clear is what makes it empty for certain.
    static std::vector<std::string> Take()
    {
        auto lines = std::move(CcParentLog::Get().lines);
        CcParentLog::Get().lines.clear();
        return lines;
    }
    static std::u16string Text(HWND h)
    {
        WCHAR buffer[256] = {};
        GetWindowTextW(h, buffer, 256);
        return buffer;
    }
    // Returns the new item, or null when the tree refuses it. A null parent means the root, like
    // TVI_ROOT. The items get lParam 7, which the deletion test looks for in the notification of
    // an item going away.
    HTREEITEM Insert(HWND tree, HTREEITEM parent, const char16_t* text, HTREEITEM after = TVI_LAST)
    {
        TVINSERTSTRUCTW ins{};
        ins.hParent = parent;
        ins.hInsertAfter = after;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.pszText = const_cast<LPWSTR>(text);
        ins.item.lParam = 7;
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    }
    qvp::ScopedWindow parent_;
};

using Lines = std::vector<std::string>;

TEST_F(CommonControlsTest, UpDownStepsItsBuddyOnlyWhenTheParentAllowsTheStep)
{
    // UDS_AUTOBUDDY takes the window before the control in the z-order as its buddy, so the edit
    // has to be created first. Its text "5" is also where the first step starts.
    HWND edit = Child(u"Edit", 10, WS_BORDER, 20, 20, 100, 24, u"5");
    HWND spin =
        Child(UPDOWN_CLASSW, 11, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 10);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), edit);
    // The arrows sit inside the buddy's old rectangle, which gave up their width.
    RECT e, s;
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &s);
    // The edit was 100 wide and gives 16 to the arrows, which leaves 84. The control was created
    // 10 high but takes the buddy's height of 24.
    EXPECT_EQ(e.right - e.left, 84);
    EXPECT_EQ(s.left, e.right);
    EXPECT_EQ(s.bottom - s.top, 24);
    // The minimum goes in wParam and the maximum in lParam. Without this call the control keeps
    // its default range, whose minimum is above its maximum, and the upper arrow would count down.
    SendMessageW(spin, UDM_SETRANGE32, 0, 10);
    qvp::UiDriver ui;
    Take();

    // The upper arrow: the step is asked first, then the buddy shows it and the parent hears the position.
    EXPECT_TRUE(ui.Click(spin, POINT{8, 4}));
    // UDN_DELTAPOS carries the position before the step and the step, 5 and 1. The scroll codes
    // are SB_THUMBPOSITION, 4, with the new position 6, and SB_ENDSCROLL, 8, when the button is
    // let go.
    EXPECT_EQ(Take(), (Lines{"UDN_DELTAPOS 5 1", "WM_VSCROLL 4 6", "WM_VSCROLL 8 6"}));
    EXPECT_EQ(Text(edit), u"6");
    // The click on the arrows gives the focus to the buddy, which is why the arrow keys sent later
    // reach the edit.
    EXPECT_EQ(GetFocus(), edit);

    // Refused: the position and the buddy stay.
    CcParentLog::Get().refuse = UDN_DELTAPOS;
    EXPECT_TRUE(ui.Click(spin, POINT{8, 20}));
    // y 20 of 24 is on the lower arrow, so the step asked for is -1. After the refusal no thumb
    // position is sent, but the end of the scroll still is, with the unchanged 6.
    EXPECT_EQ(Take(), (Lines{"UDN_DELTAPOS 6 -1", "WM_VSCROLL 8 6"}));
    EXPECT_EQ(Text(edit), u"6");
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 6);

    // The buddy's own text is where the next step starts; its arrow keys step too.
    CcParentLog::Get().refuse = 0;
    SetWindowTextW(edit, u"9");
    ui.Key("Up");
    EXPECT_EQ(Text(edit), u"10");
    ui.Key("Up");  // at the top: asked, nothing changes
    EXPECT_EQ(Text(edit), u"10");
    // The first press goes from 9 to 10. The second asks for 10 + 1, which is outside 0..10, so it
    // sends no thumb position and ends the scroll at 10.
    EXPECT_EQ(Take(), (Lines{"UDN_DELTAPOS 9 1", "WM_VSCROLL 4 10", "WM_VSCROLL 8 10", "UDN_DELTAPOS 10 1",
                             "WM_VSCROLL 8 10"}));

    // A text that is no number in the range is an error for UDM_GETPOS32, which keeps the last position.
    SetWindowTextW(edit, u"abc");
    BOOL error = FALSE;
    // The return value alone cannot tell a kept position from one just read, so lParam may point
    // to a BOOL that receives the error.
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 10);
    EXPECT_TRUE(error);
}

TEST_F(CommonControlsTest, UpDownWithTheMinimumAboveTheMaximumCountsDown)
{
    HWND edit = Child(u"Edit", 10, 0, 20, 20, 100, 24);
    // UDS_NOTHOUSANDS makes 2000 read "2000" with no separator. There is no align style, so the
    // arrows stay at their own place beside the edit.
    HWND spin = Child(UPDOWN_CLASSW, 11, UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 130, 20, 16, 24);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageW(spin, UDM_SETRANGE32, 2000, 1000);
    int low = 0, high = 0;
    SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 2000);
    EXPECT_EQ(high, 1000);
    // A position outside the range is brought into it.
    EXPECT_EQ(SendMessageW(spin, UDM_SETPOS32, 0, 5000), 0);
    // UDM_SETPOS32 answered with the previous position, 0, and not the one it set. 5000 lies
    // beyond the end at 2000, so 2000 is what the buddy shows.
    EXPECT_EQ(Text(edit), u"2000");
    // One step from the 1000 end, so that the first click reaches it and the second has no room
    // left.
    SendMessageW(spin, UDM_SETPOS32, 0, 1001);
    qvp::UiDriver ui;
    Take();
    ui.Click(spin, POINT{8, 4});
    ui.Click(spin, POINT{8, 4});
    EXPECT_EQ(Text(edit), u"1000");
    // The upper arrow moves towards the maximum, which is the smaller number here, so its step is
    // -1: 1001 becomes 1000. The second click would give 999, so it is asked about and then
    // dropped.
    EXPECT_EQ(Take(), (Lines{"UDN_DELTAPOS 1001 -1", "WM_VSCROLL 4 1000", "WM_VSCROLL 8 1000", "UDN_DELTAPOS 1000 -1",
                             "WM_VSCROLL 8 1000"}));
    ui.Click(spin, POINT{8, 20});
    EXPECT_EQ(Text(edit), u"1001");
}

TEST_F(CommonControlsTest, UpDownBuddyShowsThousandsSeparatorsUnlessAskedNot)
{
    HWND edit = Child(u"Edit", 10, 0, 20, 20, 100, 24);
    HWND spin = Child(UPDOWN_CLASSW, 11, UDS_SETBUDDYINT, 130, 20, 16, 24);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    // wParam is unsigned, so the negative minimum needs the cast; the control takes its low 32
    // bits back as a signed number.
    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(-5000000), 5000000);
    SendMessageW(spin, UDM_SETPOS32, 0, -1234567);
    EXPECT_EQ(Text(edit), u"-1,234,567");
    // The separators are read back as the number.
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), -1234567);
}


TEST_F(CommonControlsTest, TreeViewKeepsItsItemsInOrderAndRefusesTooDeepTrees)
{
    HWND tree = Child(WC_TREEVIEWW, 20, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 10, 10, 300, 300);
    HTREEITEM b = Insert(tree, TVI_ROOT, u"Beta");
    // TVI_FIRST puts Alpha ahead of Beta although Beta was inserted earlier.
    HTREEITEM a = Insert(tree, TVI_ROOT, u"Alpha", TVI_FIRST);
    // TVI_SORT finds the place by text, which puts Charlie after Alpha and Beta. The null parent
    // stands for the root.
    HTREEITEM c = Insert(tree, nullptr, u"Charlie", TVI_SORT);
    HTREEITEM a2 = Insert(tree, a, u"A2");
    HTREEITEM a1 = Insert(tree, a, u"A1", TVI_FIRST);
    // Inserted after a1, so the children of Alpha are A1, A1.5 and A2, although A2 was the first
    // one added.
    HTREEITEM a15 = Insert(tree, a, u"A1.5", a1);
    ASSERT_TRUE(a && b && c && a1 && a15 && a2);
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 6);
    // Wraps TVM_GETNEXTITEM: the relation goes in wParam and the item it starts from in lParam.
    // The answer is null when there is no such item; relations such as TVGN_ROOT and TVGN_CARET
    // need no start.
    auto next = [&](UINT code, HTREEITEM item) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
    EXPECT_EQ(next(TVGN_ROOT, nullptr), a);
    EXPECT_EQ(next(TVGN_NEXT, a), b);
    EXPECT_EQ(next(TVGN_NEXT, b), c);
    EXPECT_EQ(next(TVGN_NEXT, c), nullptr);
    EXPECT_EQ(next(TVGN_CHILD, a), a1);
    EXPECT_EQ(next(TVGN_NEXT, a1), a15);
    EXPECT_EQ(next(TVGN_PARENT, a15), a);
    EXPECT_EQ(next(TVGN_PARENT, a), nullptr);
    EXPECT_EQ(next(TVGN_FIRSTVISIBLE, nullptr), a);
    // Children of a collapsed item have no row.
    EXPECT_EQ(next(TVGN_NEXTVISIBLE, a), b);
    // Inserting does not select, so there is no caret yet.
    EXPECT_EQ(next(TVGN_CARET, nullptr), nullptr);

    // An insert after an item of another parent, or under no live item, fails.
    EXPECT_EQ(Insert(tree, b, u"x", a1), nullptr);
    EXPECT_EQ(Insert(tree, reinterpret_cast<HTREEITEM>(0x12345), u"x"), nullptr);

    // 256 levels at most.
    HTREEITEM deepest = c;
    // Charlie is level 1, so the 255 passes take the chain down to level 256 and the insert after
    // the loop is the first one too deep.
    for (int level = 2; level <= 256; ++level) deepest = Insert(tree, deepest, u"d");
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(Insert(tree, deepest, u"too deep"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Deleting an item tells the parent of it and of every item below it.
    Take();
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
    // Four lines: Alpha and its children A1, A1.5 and A2.
    EXPECT_EQ(Take(), Lines(4, "TVN_DELETEITEMW"));
    EXPECT_EQ(next(TVGN_ROOT, nullptr), b);
    TVITEMW gone{};
    gone.mask = TVIF_PARAM;
    gone.hItem = a1;
    // The handle of a deleted item must be turned down like an unknown one; the tree may not
    // follow it to the item it once named.
    EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&gone)));
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
    // Beta, Charlie and the 255 items below Charlie make 257.
    EXPECT_EQ(Take().size(), 257u);
}

TEST_F(CommonControlsTest, TreeViewClickSendsClickBeforeTheSelectionChangesWhichTheParentMayRefuse)
{
    HWND tree = Child(WC_TREEVIEWW, 20, TVS_HASBUTTONS | TVS_LINESATROOT, 10, 10, 300, 300);
    HTREEITEM a = Insert(tree, TVI_ROOT, u"Alpha");
    HTREEITEM b = Insert(tree, TVI_ROOT, u"Beta");
    qvp::UiDriver ui;
    Take();
    RECT label{};
    std::memcpy(&label, &b, sizeof b);  // TVM_GETITEMRECT takes the item in the rectangle's first bytes
    // TRUE asks for the rectangle of the label alone, so its middle is on the text and not on the
    // button or the empty part of the row.
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
    ui.Click(tree, POINT{(label.left + label.right) / 2, (label.top + label.bottom) / 2});
    // The focus comes first, then the click, then the question and the change. There was no caret
    // before, so the old item reads "-".
    EXPECT_EQ(Take(), (Lines{"NM_SETFOCUS", "NM_CLICK", "TVN_SELCHANGINGW 1 ->Beta", "TVN_SELCHANGEDW 1 ->Beta"}));
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), b);
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(b), TVIS_SELECTED), TVIS_SELECTED);

    // The keys: TVN_KEYDOWN first; a refused change keeps the caret.
    CcParentLog::Get().refuse = TVN_SELCHANGINGW;
    ui.Key("Up");
    // 38 is VK_UP. No TVN_SELCHANGEDW follows, because the parent refused the question.
    EXPECT_EQ(Take(), (Lines{"TVN_KEYDOWN 38", "TVN_SELCHANGINGW 2 Beta>Alpha"}));
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), b);
    CcParentLog::Get().refuse = 0;
    // A selection by message asks the parent too, with action 0, and passes now that refuse is
    // cleared.
    EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ(Take(), (Lines{"TVN_SELCHANGINGW 0 Beta>Alpha", "TVN_SELCHANGEDW 0 Beta>Alpha"}));
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(b), TVIS_SELECTED), 0);
}

TEST_F(CommonControlsTest, TreeViewExpandNotifiesUntilFirstExpandedAndMovesAHiddenCaretUp)
{
    HWND tree = Child(WC_TREEVIEWW, 20, TVS_HASBUTTONS | TVS_LINESATROOT, 10, 10, 300, 300);
    HTREEITEM a = Insert(tree, TVI_ROOT, u"Alpha");
    HTREEITEM a1 = Insert(tree, a, u"A1");
    HTREEITEM b = Insert(tree, TVI_ROOT, u"Beta");
    Take();
    EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));
    // The number 2 is TVE_EXPAND, not a cause as in the selection lines.
    EXPECT_EQ(Take(), (Lines{"TVN_ITEMEXPANDINGW 2 Alpha", "TVN_ITEMEXPANDEDW 2 Alpha"}));
    // Already expanded: nothing changes.
    EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));
    // An item without children does not expand.
    EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(b)));
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(
                  SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(a))),
              a1);
    // Puts the caret on the child, so that the collapse below has one to hide.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a1));
    Take();
    // Once expanded, TVM_EXPAND no longer notifies; the caret hidden by the collapse moves to the item collapsed.
    EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a)));
    // There are no expansion lines, but the move of the caret is still asked and told, with action
    // 0 because no user input caused it.
    EXPECT_EQ(Take(), (Lines{"TVN_SELCHANGINGW 0 A1>Alpha", "TVN_SELCHANGEDW 0 A1>Alpha"}));
    // TVIS_EXPANDEDONCE outlives the collapse while TVIS_EXPANDED goes. It is the mark that keeps
    // TVM_EXPAND quiet from then on.
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED | TVIS_EXPANDEDONCE),
              TVIS_EXPANDEDONCE);

    // The user's expansion always asks; a refusal keeps the item collapsed.
    qvp::UiDriver ui;
    RECT button{};
    // The click needs the button's rectangle. A click on the label, as in the selection test, is
    // not the one that expands the item.
    ASSERT_TRUE(SendMessageW(tree, 0x7FF3, reinterpret_cast<WPARAM>(a), reinterpret_cast<LPARAM>(&button)));
    CcParentLog::Get().refuse = TVN_ITEMEXPANDINGW;
    ui.Click(tree, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    EXPECT_EQ(Take(), (Lines{"NM_SETFOCUS", "NM_CLICK", "TVN_ITEMEXPANDINGW 2 Alpha"}));
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED), 0);
    CcParentLog::Get().refuse = 0;
    // The caret is on Alpha since the collapse, so Right expands it. TVIS_EXPANDEDONCE is already
    // set, yet both expansion lines come, because this expansion is the user's and not TVM_EXPAND.
    ui.Key("Right");
    EXPECT_EQ(Take(), (Lines{"TVN_KEYDOWN 39", "TVN_ITEMEXPANDINGW 2 Alpha", "TVN_ITEMEXPANDEDW 2 Alpha"}));
    // Cuts off the first line of the dump, which is about the tree window itself, and compares the
    // items. A child is indented two spaces more than its parent.
    EXPECT_EQ(ui.Dump(tree).substr(ui.Dump(tree).find('\n') + 1),
              "  item \"Alpha\" expanded selected\n    item \"A1\"\n  item \"Beta\"\n");
}

TEST_F(CommonControlsTest, ListViewChangesTheSelectionOnTheButtonDownAndClicksOnTheButtonUp)
{
    HWND list = Child(WC_LISTVIEWW, 30, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10, 10, 400, 200);
    // wParam is the mask of the extended styles to change and lParam their new values; the same
    // number in both sets those bits and leaves the others as they are.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0x21, 0x21);
    const char16_t* titles[] = {u"Page", u"Type", u"Paper"};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.cx = 90;
        col.pszText = const_cast<LPWSTR>(titles[c]);
        col.iSubItem = c;
        EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col)), c);
    }
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
    const char16_t* pages[] = {u"Front", u"3-4", u"Back"};
    for (int r = 0; r < 3; ++r) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = r;
        item.pszText = const_cast<LPWSTR>(pages[r]);
        item.lParam = 100 + r;
        EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), r);
        // Reuses the row's structure for its third column. The second column gets no text, which
        // is why the dump at the end shows "" between the page and "A4".
        item.iSubItem = 2;
        item.pszText = const_cast<LPWSTR>(u"A4");
        SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
    }
    qvp::UiDriver ui;
    Take();
    // With full-row select the third column's cell selects the row.
    RECT cell{};
    // LVM_GETSUBITEMRECT reads its request from the rectangle it fills: the column from top and
    // the wanted part from left.
    cell.top = 2;
    cell.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell)));
    // Three columns of 90, so the third one runs from 180 to 270.
    EXPECT_EQ(cell.left, 180);
    EXPECT_EQ(cell.right, 270);
    const POINT second{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    LVHITTESTINFO hit{};
    hit.pt = second;
    // The point is over the third column and still gives row 1. Without full-row select a hit
    // needs the first column.
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    ui.Click(list, second);
    // Selection and focus arrive as one change, 0>3, while the button goes down; NM_CLICK waits
    // for the button to come up.
    EXPECT_EQ(Take(), (Lines{"NM_SETFOCUS", "LVN_ITEMCHANGING 1 0>3", "LVN_ITEMCHANGED 1 0>3", "NM_CLICK 1"}));

    // Another row: the row losing the selection and the focus hears it before the row gaining them.
    cell.top = 2;
    // The previous call wrote its result over the request, so top and left must be filled in
    // again.
    cell.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&cell));
    ui.Click(list, POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
    // Row 1 gives up its two bits one after the other, the selection with 3>1 and the focus with
    // 1>0. Row 2 gains both at once.
    EXPECT_EQ(Take(),
              (Lines{"LVN_ITEMCHANGING 1 3>1", "LVN_ITEMCHANGED 1 3>1", "LVN_ITEMCHANGING 1 1>0",
                     "LVN_ITEMCHANGED 1 1>0", "LVN_ITEMCHANGING 2 0>3", "LVN_ITEMCHANGED 2 0>3", "NM_CLICK 2"}));
    // The search begins after the row given, so -1 includes row 0.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);

    // A refused change keeps the row; the key is told first.
    CcParentLog::Get().refuse = LVN_ITEMCHANGING;
    ui.Key("Up");
    // The list asks twice, to take the selection from row 2, 3>1, and then its focus, 3>2. Both
    // start from 3 because the first refusal left the state alone, and row 1 is not asked about.
    EXPECT_EQ(Take(), (Lines{"LVN_KEYDOWN 38", "LVN_ITEMCHANGING 2 3>1", "LVN_ITEMCHANGING 2 3>2"}));
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 2, LVIS_SELECTED), LVIS_SELECTED);
    CcParentLog::Get().refuse = 0;

    // A click below the rows takes the selection away.
    ui.Click(list, POINT{50, 190});
    // The selection goes but the focus bit stays, 3>1, so the dump below still shows row 2 as
    // focused.
    EXPECT_EQ(Take(), (Lines{"LVN_ITEMCHANGING 2 3>1", "LVN_ITEMCHANGED 2 3>1", "NM_CLICK -1"}));
    // The dump lists the rows first and then the header, which is a child window of the list.
    EXPECT_NE(ui.Dump(list).find("  row 1 \"3-4\" \"\" \"A4\"\n  row 2 \"Back\" \"\" \"A4\" focused\n"
                                 "  SysHeader32 #0 \"\" HDS_BUTTONS visible enabled"),
              std::string::npos)
        << ui.Dump(list);
    EXPECT_NE(ui.Dump(list).find("    column \"Type\" width=90\n"), std::string::npos);
}

// Fills a report list with one column and `rows` rows named "Row 0", "Row 1" … (or from another prefix and first
// character).
HWND CcRowList(HWND list, int rows, std::u16string_view prefix = u"Row ", char16_t first = u'0')
{
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = 200;
    col.pszText = const_cast<LPWSTR>(u"Page");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    for (int r = 0; r < rows; ++r) {
        // One character is appended, counted up from first. From '0' that gives ten digits before
        // other characters follow; from 'A', row 15 is "P".
        std::u16string name = std::u16string(prefix) + static_cast<char16_t>(first + r);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        // The string lives for this pass of the loop, so the list has to take its own copy during
        // the insert.
        item.pszText = name.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    return list;
}

// A point to click for the row, in client coordinates. LVIR_BOUNDS goes in left as the request and
// is overwritten by the answer. x is fixed at 50, inside the 200 wide column that CcRowList makes.
// For a row scrolled out of view the point would be outside the list.
POINT CcRowMiddle(HWND list, int row)
{
    RECT r{};
    r.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    return POINT{50, (r.top + r.bottom) / 2};
}

// Walks the selection with LVM_GETNEXTITEM: each search starts after the row last found, beginning
// at -1, and the loop ends when the answer is -1. The rows therefore come in ascending order, and
// no selection gives an empty vector.
std::vector<int> CcSelectedRows(HWND list)
{
    std::vector<int> rows;
    for (int i = -1;
         (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
        rows.push_back(i);
    return rows;
}

// Only the LVN_ITEMCHANGED lines of what the parent heard, each of which was asked first.
Lines CcChanges(const Lines& heard)
{
    Lines changed;
    std::size_t asked = 0;
    for (const std::string& line : heard) {
        if (line.rfind("LVN_ITEMCHANGED ", 0) == 0) changed.push_back(line);
        if (line.rfind("LVN_ITEMCHANGING ", 0) == 0) ++asked;
    }
    // Compares the two counts and not the pairs. A refused change would be asked and not made, so
    // this helper fits steps in which nothing is refused.
    EXPECT_EQ(asked, changed.size());
    return changed;
}

TEST_F(CommonControlsTest, ListViewSelectsRangesFromItsAnchorWithShift)
{
    // Taken before the first list is made and compared at the end, after both lists are destroyed.
    const std::size_t handles = qvp::OpenHandleCount();
    HWND list = CcRowList(Child(WC_LISTVIEWW, 30, LVS_REPORT | LVS_SHOWSELALWAYS, 10, 10, 300, 200), 6);
    qvp::UiDriver ui;
    ui.Click(list, CcRowMiddle(list, 1));
    Take();
    // States as old>new, LVIS_FOCUSED 1 and LVIS_SELECTED 2: the row gaining the selection first, then the focus
    // leaves the old row and comes to the new one; the anchor stays on the row clicked.
    ui.Key("Shift+Down");
    ui.Key("Shift+Down");
    EXPECT_EQ(CcChanges(Take()), (Lines{"LVN_ITEMCHANGED 2 0>2", "LVN_ITEMCHANGED 1 3>2", "LVN_ITEMCHANGED 2 2>3",
                                        "LVN_ITEMCHANGED 3 0>2", "LVN_ITEMCHANGED 2 3>2", "LVN_ITEMCHANGED 3 2>3"}));
    EXPECT_EQ(CcSelectedRows(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 3);
    // The selection mark is the anchor: the focus has gone down to row 3 while the mark stays on
    // row 1.
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0), 1);

    // Shift+click above the anchor: the rows leaving the range lose the selection before any other change. Shift
    // is down while the list tells of them, and up again after the click.
    bool shiftHeld = true;
    // A negative GetKeyState means that the key is down. The "and" keeps the result false once a
    // single change was told without Shift.
    CcParentLog::Get().onNotify = [&](const NMHDR* nm) {
        if (nm->code == LVN_ITEMCHANGED) shiftHeld = shiftHeld && GetKeyState(VK_SHIFT) < 0;
    };
    ui.Click(list, CcRowMiddle(list, 0), MK_SHIFT);
    // The callback refers to a local of this test, so it is removed as soon as the click is over.
    CcParentLog::Get().onNotify = nullptr;
    EXPECT_TRUE(shiftHeld);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // The range goes from 1..3 to 0..1. Rows 2 and 3 lose the selection, row 3 keeping the focus
    // for now with 3>1, then row 0 gains it, and last the focus moves from row 3 to row 0. Row 1
    // is in both ranges and is not mentioned.
    EXPECT_EQ(CcChanges(Take()), (Lines{"LVN_ITEMCHANGED 2 2>0", "LVN_ITEMCHANGED 3 3>1", "LVN_ITEMCHANGED 0 0>2",
                                        "LVN_ITEMCHANGED 3 1>0", "LVN_ITEMCHANGED 0 2>3"}));
    EXPECT_EQ(CcSelectedRows(list), (std::vector<int>{0, 1}));
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0), 1);

    // Ctrl+click adds a row and moves the anchor there; Ctrl+Shift+click adds the range from it.
    ui.Click(list, CcRowMiddle(list, 4), MK_CONTROL);
    EXPECT_EQ(CcSelectedRows(list), (std::vector<int>{0, 1, 4}));
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0), 4);
    ui.Click(list, CcRowMiddle(list, 5), MK_SHIFT | MK_CONTROL);
    // The range from the anchor at 4 to 5 is added, and rows 0 and 1 stay; Shift alone would have
    // dropped them.
    EXPECT_EQ(CcSelectedRows(list), (std::vector<int>{0, 1, 4, 5}));
    // Ctrl+Space takes the focused row out again.
    ui.Key("Ctrl+Space");
    EXPECT_EQ(CcSelectedRows(list), (std::vector<int>{0, 1, 4}));
    // The row is no longer selected but keeps the focus, which is independent of the selection.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 5);

    // Each Shift move from the anchor at row 2 selects exactly the rows between.
    const int perPage = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // The page size depends on the row height, so it is measured instead of assumed. With fewer
    // than two rows a page key would have no distance to move.
    ASSERT_GE(perPage, 2);
    // The last two rows work out the page keys: they move by one row less than a page and stop at
    // the ends. With four rows a page, PageDown from row 2 reaches min(5, 5) = 5 and PageUp max(0,
    // -1) = 0.
    const struct {
        const char* chord;
        int first, last;
    } kMoves[] = {{"Shift+Up", 1, 2},
                  {"Shift+Home", 0, 2},
                  {"Shift+End", 2, 5},
                  {"Shift+PageDown", 2, std::min(5, 2 + perPage - 1)},
                  {"Shift+PageUp", std::max(0, 2 - perPage + 1), 2}};
    for (const auto& move : kMoves) {
        // A plain click selects row 2 alone and sets the anchor there, so one move does not affect
        // the next.
        ui.Click(list, CcRowMiddle(list, 2));
        ui.Key(move.chord);
        std::vector<int> expected;
        for (int r = move.first; r <= move.last; ++r) expected.push_back(r);
        EXPECT_EQ(CcSelectedRows(list), expected) << move.chord;
        EXPECT_EQ(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0), 2) << move.chord;
    }

    // A refused row keeps its state; the others of the range still change.
    ui.Click(list, CcRowMiddle(list, 0));
    // Sets refuse anew for each notification, before CcParentProc compares it, so that row 1 alone
    // is refused. The code is tested first, and iItem is read just for LVN_ITEMCHANGING, where the
    // structure really is an NMLISTVIEW.
    CcParentLog::Get().onNotify = [](const NMHDR* nm) {
        auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
        CcParentLog::Get().refuse = nm->code == LVN_ITEMCHANGING && lv->iItem == 1 ? LVN_ITEMCHANGING : 0;
    };
    ui.Key("Shift+End");
    CcParentLog::Get().onNotify = nullptr;
    CcParentLog::Get().refuse = 0;
    // The range is 0..5; row 1 refused to be selected and is missing, and the walk did not stop
    // there.
    EXPECT_EQ(CcSelectedRows(list), (std::vector<int>{0, 2, 3, 4, 5}));

    // A list of one selection ignores Shift.
    HWND single = CcRowList(Child(WC_LISTVIEWW, 31, LVS_REPORT | LVS_SINGLESEL, 320, 10, 250, 200), 6);
    ui.Click(single, CcRowMiddle(single, 1));
    ui.Key("Shift+Down");
    EXPECT_EQ(CcSelectedRows(single), (std::vector<int>{2}));
    ui.Click(single, CcRowMiddle(single, 4), MK_SHIFT);
    EXPECT_EQ(CcSelectedRows(single), (std::vector<int>{4}));
    // Both lists must go before the count, since their own handles would otherwise still be open.
    DestroyWindow(single);
    DestroyWindow(list);
    EXPECT_EQ(qvp::OpenHandleCount(), handles);
}

TEST_F(CommonControlsTest, ListViewSizesColumnsAndDestroysItsOwnImageLists)
{
    // Counts image lists alone, so handles of other kinds opened by the list view do not disturb
    // the comparison.
    const std::size_t before = qvp::OpenHandleCount(qvp::HandleKind::ImageList);
    HWND list = Child(WC_LISTVIEWW, 30, LVS_REPORT, 10, 10, 400, 200);
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = 100;
    col.pszText = const_cast<LPWSTR>(u"Name");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
    // The last column sized to its header fills the rest of the client area.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE_USEHEADER);
    RECT client;
    GetClientRect(list, &client);
    // The first column takes 100 of the client width and the last one gets what remains.
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), client.right - 100);

    HIMAGELIST images = ImageList_Create(13, 13, ILC_COLOR32 | ILC_MASK, 1, 0);
    ASSERT_NE(images, nullptr);
    // A stock icon is shared by the system, so the test does not destroy it.
    HICON icon = LoadIconW(nullptr, IDI_WARNING);
    EXPECT_EQ(ImageList_AddIcon(images, icon), 0);
    EXPECT_EQ(ImageList_GetImageCount(images), 1);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_EQ(cx, 13);
    // The answer is the image list that was set before; 0 means there was none.
    EXPECT_EQ(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)), 0);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ImageList), before + 1);
    // Without LVS_SHAREIMAGELISTS the list view owns the image list given to it and destroys it
    // along with itself, so the caller must not use the handle afterwards.
    DestroyWindow(list);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ImageList), before);
    // The handle died with the list view, so a second destroy has to fail.
    EXPECT_FALSE(ImageList_Destroy(images));
    EXPECT_EQ(ImageList_Create(0, 13, ILC_COLOR32, 1, 0), nullptr);
}

TEST_F(CommonControlsTest, TrackbarStepsAndDragsWithItsScrollCodes)
{
    HWND track = Child(TRACKBAR_CLASSW, 40, TBS_AUTOTICKS, 10, 10, 400, 30);
    SendMessageW(track, TBM_SETRANGEMAX, TRUE, 400);
    SendMessageW(track, TBM_SETRANGEMIN, TRUE, 25);
    SendMessageW(track, TBM_SETPAGESIZE, 0, 25);
    SendMessageW(track, TBM_SETTICFREQ, 25, 0);
    SendMessageW(track, TBM_SETPOS, TRUE, 390);
    // The ends and a mark every 25 between them.
    EXPECT_EQ(SendMessageW(track, TBM_GETNUMTICS, 0, 0), 16);
    // The range 25..400 holds 15 steps of 25, hence 16 marks with both ends. TBM_GETTIC does not
    // count the mark at the minimum, so index 0 is 25 + 25 = 50.
    EXPECT_EQ(SendMessageW(track, TBM_GETTIC, 0, 0), 50);
    qvp::UiDriver ui;
    SetFocus(track);
    Take();
    ui.Key("PageDown");  // 390 + 25 stops at the maximum
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 400);
    ui.Key("Left");
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 399);
    // 3 is a page down, 0 a line up and 8 the end of the key press. These codes carry no position,
    // so the second number is 0 although the thumb moved to 400 and then 399; a parent has to ask
    // with TBM_GETPOS.
    EXPECT_EQ(Take(), (Lines{"WM_HSCROLL 3 0", "WM_HSCROLL 8 0", "WM_HSCROLL 0 0", "WM_HSCROLL 8 0"}));

    // Dragged, the thumb reports each position it passes, then where it was let go.
    EXPECT_TRUE(ui.Slide(track, 100));
    // 5 is the thumb while it is dragged and 4 the thumb let go; both carry the position. The 8
    // that ends the drag does not.
    EXPECT_EQ(Take(), (Lines{"WM_HSCROLL 5 100", "WM_HSCROLL 4 100", "WM_HSCROLL 8 0"}));
    EXPECT_TRUE(ui.Slide(track, 103, true));
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 103);
    // 401 is beyond the maximum of 400. The driver turns it down and the thumb stays, so the dump
    // below still shows 103.
    EXPECT_FALSE(ui.Slide(track, 401));
    EXPECT_NE(ui.Dump(track).find("TBS_AUTOTICKS visible enabled pos=103 range=25..400"), std::string::npos)
        << ui.Dump(track);
}

TEST_F(CommonControlsTest, DateTimePickerShowsItsFormatAndTakesTypedFields)
{
    HWND picker = Child(DATETIMEPICK_CLASSW, 50, DTS_TIMEFORMAT | DTS_UPDOWN, 10, 10, 200, 24);
    // Text in single quotes is copied as it stands, HH is the hour of 24 in two digits and mm the
    // minutes, so half past five in the afternoon shows as " 17 : 30".
    ASSERT_TRUE(SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"' 'HH' : 'mm")));
    SYSTEMTIME st{};
    // Starts from the picker's own time, so the date fields are already valid when the hour and
    // minute are replaced.
    ASSERT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
    st.wHour = 17;
    st.wMinute = 30;
    ASSERT_TRUE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
    EXPECT_EQ(Text(picker), u" 17 : 30");
    SYSTEMTIME bad = st;
    // Hours end at 23, so the whole time is refused.
    bad.wHour = 24;
    EXPECT_FALSE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
    EXPECT_FALSE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0));  // without DTS_SHOWNONE

    qvp::UiDriver ui;
    Take();
    SYSTEMTIME wanted = st;
    wanted.wHour = 8;
    wanted.wMinute = 5;
    EXPECT_TRUE(ui.SetTime(picker, wanted));
    EXPECT_EQ(Text(picker), u" 08 : 05");
    SYSTEMTIME got{};
    SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got));
    // Hour and minute in one number: 8 * 256 + 5 = 2053.
    EXPECT_EQ((got.wHour << 8) | got.wMinute, 2053);
    const auto heard = Take();
    ASSERT_FALSE(heard.empty());
    // Just the last line is pinned, so the check does not depend on how many changes are reported
    // while the fields are filled in.
    EXPECT_EQ(heard.back(), "DTN_DATETIMECHANGE 8:5");
    // Up steps the field the caret is in, wrapping: back to the first field, 08 becomes 09.
    ui.Key("Left");
    ui.Key("Up");
    EXPECT_EQ(Text(picker), u" 09 : 05");
    // The match stops before the seconds, because st began as the time the picker had when it was
    // made.
    EXPECT_NE(ui.Dump(picker).find("time=09:05:"), std::string::npos) << ui.Dump(picker);
}

TEST_F(CommonControlsTest, DriverSelectsRowsAndTreeItemsAsAUserDoes)
{
    HWND list = CcRowList(Child(WC_LISTVIEWW, 30, LVS_REPORT | LVS_SINGLESEL, 10, 10, 300, 80), 20, u"Form ", u'A');
    qvp::UiDriver ui;
    // A row below the view is scrolled to with the wheel first.
    EXPECT_TRUE(ui.Select(list, u"Form P"));
    // "Form A" is row 0, so "Form P" is row 15. The list is 80 high and holds 20 rows, hence the
    // scrolling that the top index confirms.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 15);
    EXPECT_GT(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_FALSE(ui.Select(list, u"Form Z"));
    EXPECT_TRUE(ui.Select(list, 1));
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);

    HWND tree = Child(WC_TREEVIEWW, 20, TVS_HASBUTTONS | TVS_LINESATROOT, 320, 10, 250, 300);
    HTREEITEM a = Insert(tree, TVI_ROOT, u"Paper");
    HTREEITEM a1 = Insert(tree, a, u"Size");
    HTREEITEM deep = Insert(tree, a1, u"A4");
    Take();
    EXPECT_TRUE(ui.Select(tree, u"A4"));
    // The caret must be on A4 itself, two levels below the root item, and not on an ancestor that
    // was clicked on the way.
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), deep);
    // Both ancestors were opened with their buttons, each asked first.
    const auto heard = Take();
    // Counted instead of compared in sequence, since the clicks bring other messages in between.
    // One expansion for each ancestor means that none was toggled twice.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "TVN_ITEMEXPANDEDW 2 Paper"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "TVN_ITEMEXPANDEDW 2 Size"), 1);
    EXPECT_EQ(heard.back(), "TVN_SELCHANGEDW 1 ->A4");
    EXPECT_FALSE(ui.Select(tree, u"Letter"));

    // The up-down control through its buddy's keys.
    HWND edit = Child(u"Edit", 60, 0, 10, 200, 80, 24, u"3");
    HWND spin = Child(UPDOWN_CLASSW, 61, UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT, 0, 0, 16, 24);
    // There is no UDS_AUTOBUDDY here, so the buddy is named by message. The text "3" already in
    // the edit is where the steps start: 3 + 2 = 5, then 5 - 1 = 4.
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageW(spin, UDM_SETRANGE32, 0, 9);
    EXPECT_TRUE(ui.Spin(spin, 2, true));
    EXPECT_EQ(Text(edit), u"5");
    EXPECT_TRUE(ui.Spin(spin, -1));
    EXPECT_EQ(Text(edit), u"4");
    // The edit is the buddy and not an up-down control, so the driver refuses it.
    EXPECT_FALSE(ui.Spin(edit, 1));
    EXPECT_NE(ui.Dump(spin).find("UDS_SETBUDDYINT|UDS_ALIGNRIGHT|UDS_ARROWKEYS visible enabled pos=4 range=0..9"),
              std::string::npos)
        << ui.Dump(spin);
}

TEST_F(CommonControlsTest, TreeViewSurvivesAParentThatDeletesOrDestroysWhileTold)
{
    HWND tree = Child(WC_TREEVIEWW, 20, TVS_HASBUTTONS, 10, 10, 300, 300);
    HTREEITEM a = Insert(tree, TVI_ROOT, u"A");
    HTREEITEM a1 = Insert(tree, a, u"A1");
    HTREEITEM b = Insert(tree, TVI_ROOT, u"B");
    // Puts the caret inside the branch about to go, so the deletion has a selection to deal with
    // as well.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a1));
    // Told that A1 goes, the parent deletes B (and asks for A1, which is gone already).
    CcParentLog::Get().onNotify = [&](const NMHDR* nm) {
        if (nm->code != TVN_DELETEITEMW) return;
        auto* tv = reinterpret_cast<const NMTREEVIEWW*>(nm);
        // Deleting B sends another TVN_DELETEITEMW into this same callback. That one names B, so
        // this test is what stops the nesting there.
        if (tv->itemOld.hItem == a1) {
            // The notification still carries the item's lParam although the handle no longer
            // answers, so a parent can free its data from it.
            EXPECT_EQ(tv->itemOld.lParam, 7);
            SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b));
            TVITEMW item{};
            item.mask = TVIF_PARAM;
            item.hItem = a1;
            EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        }
    };
    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
    // The outer deletion takes A and A1, and the nested one took B.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);

    // Told of the first item going, the parent destroys the tree.
    HTREEITEM c = Insert(tree, TVI_ROOT, u"C");
    Insert(tree, c, u"C1");
    // The children make sure that items are still waiting when the tree is destroyed at the first
    // notification, so the deletion has to stop instead of going on in a dead window.
    Insert(tree, c, u"C2");
    CcParentLog::Get().onNotify = [&](const NMHDR* nm) {
        // The window is checked first, so that a later notification does not try to destroy a tree
        // that is already gone.
        if (nm->code == TVN_DELETEITEMW && IsWindow(tree)) DestroyWindow(tree);
    };
    // The result is ignored, because the window no longer exists when the message returns.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c));
    EXPECT_FALSE(IsWindow(tree));

    // A list view whose parent destroys it while told that its rows go.
    HWND list = Child(WC_LISTVIEWW, 30, LVS_REPORT, 10, 10, 300, 200);
    for (int r = 0; r < 3; ++r) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<LPWSTR>(u"row");
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    CcParentLog::Get().onNotify = [&](const NMHDR* nm) {
        if (nm->code == LVN_DELETEITEM && IsWindow(list)) DestroyWindow(list);
    };
    // CcParentProc answers LVN_DELETEALLITEMS with 0, so the list goes on to tell of single rows
    // with LVN_DELETEITEM. A non-zero answer would suppress those and the callback would not fire.
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_FALSE(IsWindow(list));
    // The callback refers to locals of this test, and the parent can still receive messages after
    // they are gone.
    CcParentLog::Get().onNotify = nullptr;
}

// A subclassed window that an object of its thread destroys as the thread ends still runs its chain to the
// window's end: the chain's bookkeeping must not be torn down before such objects.
int g_tornDownChainCalls = 0;
// Counts the window's last message and passes everything on. Without DefSubclassProc the rest of
// the chain and the window's own procedure would not see the messages, and the window could not
// finish properly.
LRESULT CALLBACK TearDownSubclass(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_NCDESTROY) ++g_tornDownChainCalls;
    return DefSubclassProc(h, msg, wParam, lParam);
}

TEST(SubclassChainTest, AWindowDestroyedAsItsThreadEndsRunsItsChain)
{
    // Set here as well, so that a repeated run in the same process starts from zero.
    g_tornDownChainCalls = 0;
    std::thread worker([] {
        // A window can be destroyed just by the thread that made it. The destructor of a
        // thread_local object runs on that thread as it ends, which makes it the latest point at
        // which the worker can still do so.
        struct DestroyAtThreadEnd {
            HWND window = nullptr;
            ~DestroyAtThreadEnd()
            {
                if (window) DestroyWindow(window);
            }
        };
        // Made before any message runs through a chain on this thread, so it goes after whatever the
        // chains' first message sets up for the thread.
        thread_local DestroyAtThreadEnd holder;
        holder.window =
            CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // An ASSERT leaves the lambda and not the test. The thread then ends early and the count
        // checked after the join fails too.
        ASSERT_NE(holder.window, nullptr);
        ASSERT_TRUE(SetWindowSubclass(holder.window, TearDownSubclass, 7, 0));
        // The first message through the chain on this thread. thread_local objects are destroyed
        // in reverse order of construction, so what this call sets up that way is gone before
        // holder's destructor sends the window its last messages.
        SendMessageW(holder.window, WM_NULL, 0, 0);
        SendMessageW(holder.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x"));
    });
    // join returns after the worker's thread_local destructors have run, so the counter is final
    // and can be read here without a lock.
    worker.join();
    // Exactly one: 0 would mean that the chain was dropped before WM_NCDESTROY, and 2 that it ran
    // twice.
    EXPECT_EQ(g_tornDownChainCalls, 1);
}

}  // namespace
}  // namespace qvtest
