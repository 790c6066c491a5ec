// The in-process driver of the window system, for tests: it acts only through input, as a user does (the mouse
// after hit testing, keys to the focus, dialog keys through IsDialogMessageW), never by setting a control's state,
// so every notification comes out in Windows' order. Each action ends by running the thread's queues until they
// are idle. While a driver lives, MessageBoxW shows real modal "#32770" windows on its thread.
// A driver belongs to the thread that made it and is used there only.
//
// Modal loops (DialogBoxParamW, MessageBoxW) run on the caller's thread; a test gives the driver its steps before
// it starts one, and the loop runs the next step each time its queue is empty:
//   qvp::UiDriver ui;
//   ui.Then([](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), IDOK)); });
//   EXPECT_EQ(DialogBoxIndirectParamW(nullptr, tpl, nullptr, Proc, 0), IDOK);
// A modal loop that idles with no step left is a test's mistake: the driver records it (Errors) and ends that
// dialog with IDCANCEL, so the test does not hang.
//
// Dump's format, one line per window, children below their parent indented by two spaces more:
//   CLASS #ID "TEXT" STYLES VISIBLE ENABLED[ STATE][ vscroll=POS/MIN..MAX/PAGE][ hscroll=…] LEFT,TOP,RIGHT,BOTTOM
// CLASS is the class name as registered; ID the control id in decimal (signed: -1 for 0xFFFF ids of statics are
// shown as 65535); TEXT the window text in UTF-8 with '"' and '\' escaped by '\', and control characters as \n, \r,
// \t or \xHH, and a resource ordinal (the icon or bitmap a template names for a static) as #ID; STYLES the style
// names joined by '|': the WS_ names of the high word (WS_CHILD, WS_VISIBLE excluded: VISIBLE says it), then the
// class's own (BS_, SS_, ES_, LBS_, CBS_, DS_) for the low word, with any bit left over as a hexadecimal number,
// or "-" for none; VISIBLE "visible" or "hidden" (the window's own style); ENABLED "enabled" or "disabled"; STATE,
// for buttons with a check state "checked", "unchecked" or "indeterminate", for list and combo boxes and tab
// controls "sel=N" (the selected row or tab, -1 for none), for the common controls their own ("pos=N
// range=LOW..HIGH" of an up-down control or trackbar, "time=HH:MM:SS" or "date=YYYY-MM-DD" of a picker,
// "rows=N", "items=N", "tools=N"); vscroll and hscroll the position, range and page of a standard scroll bar
// that shows; the rectangle in the top-level window's client coordinates, and a top-level window's own in screen
// coordinates.
// Below the line of a list view, tree view, header or menu window come its items, indented by two spaces more
// (and a tree's by two per level): `row N "TEXT" "SUBITEM" … [selected] [focused] [checked|unchecked]`,
// `item "TEXT" [expanded|collapsed] [selected] [bold] [checked|unchecked]`, `column "TEXT" width=N`, and for a
// menu `item "TEXT" [checked] [grayed] [popup] [ownerdraw] [highlighted]` or `separator`. Dump of a top-level
// window is followed by the visible tooltips and menus it owns, each as a tree of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace qvp {

class QVPLATFORM_API UiDriver {
public:
    UiDriver();
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    // A step for the next idle moment of a modal loop on this thread (steps run once each, in order).
    void Then(std::function<void(UiDriver&)> step);
    std::size_t PendingSteps() const;

    // The mouse: move to the centre of a window (or a point in its client coordinates), press and release. Each
    // answers whether the window under the point, after hit testing, was that window (or a child of it).
    bool Click(HWND window);
    bool Click(HWND window, POINT client);
    // The same with keys held as a person holds them (MK_SHIFT, MK_CONTROL): each goes down before the mouse moves
    // and up after the button, so the button messages carry the MK_ flags and GetKeyState answers the keys down.
    bool Click(HWND window, POINT client, UINT keys);
    bool DoubleClick(HWND window);
    bool DoubleClick(HWND window, POINT client);
    // Drags with the left button: down at the first point, a move to each next point with the button held
    // (MK_LBUTTON, GetKeyState(VK_LBUTTON) down, sent to the window that captured the mouse if one did), up at the
    // last. The points are in the window's client coordinates and may lie outside it. False, pressing nothing,
    // for fewer than two points, more than kMaxDragPoints, or a point off the desktop; otherwise whether the first
    // point hit the window.
    static constexpr std::size_t kMaxDragPoints = 1000;
    bool Drag(HWND window, const std::vector<POINT>& points);
    bool RightClick(HWND window);
    bool RightClick(HWND window, POINT client);
    // Moves the mouse without a button (WM_MOUSEMOVE, and WM_MOUSELEAVE for a window tracked and left); true when
    // the point hit the window or a child of it, or, where the window is transparent to the mouse, its parent.
    bool MoveTo(HWND window, POINT client);

    // Keys: text typed into the focus (key-down, character, key-up for each character; Shift for capitals), and
    // one chord by name: modifiers "Shift+", "Ctrl+", "Alt+" and a key: a letter or digit, "Tab", "Enter", "Esc",
    // "Space", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "Left", "Right", "Up", "Down",
    // "Apps", "F1" … "F12". Key answers false for a name it does not know (and presses nothing).
    bool Type(std::u16string_view text);
    bool Key(std::string_view chord);

    // Chooses a row of a combo box or list box as a user does: a combo box's list is opened with a click and the
    // row clicked; a list box's row is clicked. A row out of view is first scrolled to with the mouse wheel over
    // the list. By the row's exact text or its index; false, clicking nothing, when there is no such row. A tab
    // of a tab control is clicked (by its text without '&', or its index). A disabled or hidden control is
    // refused: false, and Errors says so.
    bool Select(HWND box, std::u16string_view text);
    bool Select(HWND box, int index);
    // The same, the row clicked with keys held (MK_SHIFT, MK_CONTROL) as Click does: a range or one more row of a
    // list of several selections.
    bool Select(HWND box, std::u16string_view text, UINT keys);
    bool Select(HWND box, int index, UINT keys);
    // A row of a list box, list view or tree view found and scrolled into view as Select does, then double-clicked
    // at its middle. False, clicking nothing, when there is no such row.
    bool DoubleClickRow(HWND box, std::u16string_view text);
    bool DoubleClickRow(HWND box, int index);

    // A file dialog (GetOpenFileNameW, GetSaveFileNameW): replaces the text of its name field with the name, typed,
    // and clicks its OK button, as a user does; the dialog takes the name against the folder it shows. False,
    // doing nothing, when the window is not a file dialog.
    bool ChooseFile(HWND dialog, std::u16string_view name);
    // The common controls. Select above also chooses a list view's row (by the text of its first column, or its
    // index), a tree view's item (by its text; collapsed ancestors are first expanded with their buttons, or by a
    // double click without buttons) and an item of a shown popup menu ("#32768", by its text without '&'), each
    // clicked after scrolling it into view.
    // Spin presses an up-down control's arrows: `steps` times the up (or right) arrow, or the other one for a
    // negative count; with the mouse, or with the buddy's arrow keys when byKeys. False for another window.
    bool Spin(HWND updown, int steps, bool byKeys = false);
    // Slide moves a trackbar's thumb to a position: dragged with the mouse, or with the arrow keys when byKeys.
    // False for another window or a position the mouse cannot reach.
    bool Slide(HWND trackbar, int position, bool byKeys = false);
    // SetTime types a time into a date and time picker: a click on its first field, then each field's digits.
    bool SetTime(HWND picker, const SYSTEMTIME& time);
    // Hover moves the mouse to a point and rests it there for the time given on the platform clock (by default
    // a tooltip's initial delay), running the queues; answers whether the point hit the window.
    bool Hover(HWND window, POINT client, int milliseconds = 500);

    // Moves the platform clock forward (fixing it at now first when it is not fixed); does not run the queues.
    void AdvanceClock(int milliseconds);
    // Dispatches until the thread's queues are empty and no timer is due (dialog messages through
    // IsDialogMessageW of their top-level dialog).
    void RunUntilIdle();

    // Windows below a top-level window (any depth, in order): by id, by text with the mnemonic '&' removed, by
    // class name (without case) and index among that class's windows. Null when there is none.
    HWND Find(HWND top, int id) const;
    HWND Find(HWND top, std::u16string_view text) const;
    HWND Find(HWND top, std::u16string_view className, int index) const;
    // The thread's active window (a modal dialog or message box while one runs).
    HWND ActiveWindow() const;
    // The innermost popup menu window ("#32768") the thread shows, or null.
    HWND ShownMenu() const;

    // The tree below (and with) a window, in the format above.
    std::string Dump(HWND window) const;

    // Beeps since the driver was made (MessageBeep: refused input, a disabled button pressed …).
    std::size_t Beeps() const;
    // What went wrong that a test should see: a modal loop without steps, a run that did not become idle.
    std::vector<std::string> Errors() const;

private:
    // How a row is pressed once it shows: clicked with keys held, or double-clicked.
    struct RowPress {
        UINT keys = 0;
        bool twice = false;
    };
    bool Press(HWND window, POINT client, RowPress how);
    bool PressRow(HWND box, std::u16string_view text, RowPress how);
    bool PressRow(HWND box, int index, RowPress how);
    bool SelectViewItem(HWND view, std::u16string_view text, int index, RowPress how);
    struct State;
    std::unique_ptr<State> state_;
};

// Whether a driver lives on the calling thread (its message boxes are then windows).
QVPLATFORM_API bool UiDriven();

}  // namespace qvp
