// Scripts for the in-process driver: a person's session with a dialog or a sheet written down, one verb per line,
// carried out through qvp::UiDriver (input only), so every notification comes out as it would for a person.
//
// The text is UTF-8, at most 1 MiB, in lines of at most 4,096 bytes (a trailing CR is dropped). A '#' that starts a
// word and is not followed by a digit starts a comment to the end of the line. Strings stand in double quotes, with
// \" and \\ for a quote and a backslash (any other backslash stays as it is, so "C:\path" is a path).
//
// Targets, looked for in the active window (a property sheet's current page first; the other pages of a sheet are
// not searched):
//   #1021      an item id
//   "Text"     a window text without its mnemonic '&'
//   Class[N]   the N-th window of a class (without case), counted from 0 in tab order
//   @NAME      a layout name, resolved to an item id by UiScriptOptions::resolveName
// A target must be found once: none, or two equally near, fail the verb; so does one that is hidden or disabled for
// a verb that gives it input.
//
// Verbs:
//   click T | dblclick T | rclick T | hover T        the mouse at T's middle
//   click T X Y | hover T X Y                        the mouse at a point of T's client area (inside T)
//   dblclick T "text" | dblclick T N                 a row of a list box, list view or tree view, scrolled into
//                                                    view as select does, double-clicked at its middle
//   drag T X,Y X,Y …                                 the left button down at the first point, moved through the
//                                                    others, up at the last: 2 to 1,000 points in T's client
//                                                    coordinates, outside T if need be, not off the desktop
//   check T | uncheck T                              a click while the state differs
//   select T "text" | select T N                     a row of a combo box, list box or list view, a tree item, a tab
//   select T "text"|N shift|ctrl                     the row of a list box or list view clicked with Shift or Ctrl
//                                                    held (a range, or one row more)
//   type T "text"                                    focus T, select its text (Home, Shift+End), type
//   key CHORD                                        Tab, Alt+D, Enter, F1 … (UiDriver::Key's names)
//   spin T up|down [N]    slide T N                  an up-down control (or its buddy), a trackbar
//   tab "Title" | tab N                              a tab of the active sheet
//   press "Text"                                     a push button of the active window (OK, Cancel, any caption)
//   menu "A > B"                                     items of the shown popup menu, level by level
//   file "C:\path"                                   the name chosen in the open file dialog; only a path inside
//                                                    the platform root or a folder the host imported
//   wait MS                                          the platform clock moves on (at most 24 hours) and timers fire
//   expect T enabled|disabled|visible|hidden|checked|unchecked
//   expect T focused                                 the focus is T or a window inside it
//   expect T text "…" | expect T selected "…" | expect window "Title" | expect message "text"
//   png [TAG]                                        the active top-level window's picture (UiScriptOptions::picture)
//   dump [T]                                         the window tree (UiDriver::Dump) to UiScriptOptions::output
// A verb that fails ends the script with "NAME:LINE: reason"; the windows still open are then cancelled.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace qvp {

struct UiScriptOptions {
    // The script's name in messages: "NAME:LINE: reason".
    std::string name = "script";
    // The number of the text's first line (0 for a line the caller put before a person's script).
    int firstLine = 1;
    // The item id a layout name (@NAME) stands for; nullopt with the reason when it has none. Without it, @NAME
    // targets are refused.
    std::function<std::optional<int>(const std::string& name, std::string* why)> resolveName;
    // Writes the picture of a top-level window under a tag; false with the reason. Without it, png is refused.
    std::function<bool(HWND top, const std::string& tag, std::string* why)> picture;
    // Where dump's text goes.
    std::function<void(const std::string& text)> output;
    // Once the verbs ran, the windows still open are cancelled as a user would (no error): the run of a window
    // that is only looked at. Otherwise the script must close them.
    bool cancelAtEnd = false;
};

struct UiScriptResult {
    bool ok = true;
    int line = 0;       // the line that failed (0 when the script's form failed before any line)
    std::string error;  // "NAME:LINE: reason"
};

// Checks the script's form (size, lines, UTF-8, verbs and their operands) without running anything.
QVPLATFORM_API UiScriptResult CheckUiScript(std::string_view script, const UiScriptOptions& options = {});

// Runs `window`, which shows a modal window (a dialog, a sheet) and returns once it is closed, and carries out the
// script's verbs, one at each idle moment of the modal loops on this thread (a message box the window opens is
// answered by the next verbs). A modal window still open when the verbs are done: a message box fails at once;
// anything else fails with "no progress" after 10,000 idle rounds. Verbs left when the window returns fail ("no
// window is open"). A window destroyed while a verb acts on it fails the verb with "the window went away". After a
// failure the windows still open are cancelled (IDCANCEL; EndDialog when the window does not close).
QVPLATFORM_API UiScriptResult RunUiScript(std::string_view script, const std::function<void()>& window,
                                          const UiScriptOptions& options = {});

// A trace of what reaches a plug-in's windows, for people (its format may change): while a function is set on a
// thread, it gets one line for each message that reaches a dialog procedure outside the platform (a plug-in's dialog
// or page, a host's) and for each call of a sheet function or OPTITEM callback. An empty function ends it.
using UiTrace = std::function<void(const std::string& line)>;
QVPLATFORM_API void SetUiTrace(UiTrace trace);

}  // namespace qvp
