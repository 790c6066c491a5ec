// The common property-sheet UI inside the platform: the checks of the records a sheet function hands over, one
// running sheet (SheetRun) and the standard tree-view page over a caller's OPTITEM array.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win/compstui.h"

namespace qvp::printcore {

// The deepest OPTITEM nesting the tree-view page builds; Level is a byte, so this is never reached by a sound array,
// but the page's code does not recurse on the caller's data either.
inline constexpr int kMaxOptItemDepth = 256;

// Checks an OPTITEM array before any of its fields is used: count and pointer agree, every record's size (OPTITEM,
// OPTTYPE, OPTPARAM, EXTCHKBOX, EXTPUSH), Levels that nest (none more than one below the item before it; the
// first at 0), a known OPTTYPE whose Count fits its type (2 for a range, 1 for a push button, at least 1 for a
// list), a Sel within a list's options, a DlgPageIdx below pageCount. False with the reason naming the item.
bool CheckOptItems(const OPTITEM* items, WORD count, WORD pageCount, std::string* why);
// The same for a COMPROPSHEETUI: its size, its DLGPAGE array and its OPTITEMs.
bool CheckComPropSheetUI(const COMPROPSHEETUI* ui, std::string* why);

// The list types, whose Sel is an index among their OPTPARAMs.
bool IsListType(BYTE type);
// Resource ids that name the common UI's own icons and strings rather than the caller's.
constexpr ULONG_PTR kCommonIconFirst = 64000, kCommonIconLast = 64699;
constexpr ULONG_PTR kCommonStringFirst = 64700, kCommonStringLast = 65535;
// A text field that may be a string resource id: of the common UI's own (the separator 64710) or of the
// caller's module.
std::u16string OptText(HINSTANCE module, LPCWSTR text);
// The common UI's own string of that id; empty for an id it has no string for.
std::u16string CommonUiString(ULONG_PTR id);
// What an item shows after its name: the selected option's text, a range's number and unit, a text field's text.
std::u16string OptValueText(HINSTANCE module, const OPTITEM& item);

// One sheet of CommonPropertySheetUIW while it runs. A plug-in's function or callback that throws, or records
// that a callback left unsound, end the sheet: the reason goes to the debug log and the sheet is cancelled.
struct SheetRun {
    HWND sheet = nullptr;  // the property sheet's window while it shows
    bool failed = false;
    DWORD error = 0;
    std::string why;
    // Records the failure (the first one counts), writes the debug-log line and closes the sheet.
    void Fail(const std::string& reason, DWORD code);
};

// Why the calling thread's last CommonPropertySheetUIW that failed did so (SheetRun::why), for the caller to
// report; empty when none failed.
std::string LastSheetFailure();
// That reason when the sheet function added no page.
constexpr char kNoPageAdded[] = "the sheet function added no page";

// Calls a plug-in's callback: an exception it lets out fails the run ("what" names the call) and answers 0.
LONG GuardedCallback(SheetRun* run, _CPSUICALLBACK callback, CPSUICBPARAM* param, const char* what);

// The standard tree-view page of one COMPROPSHEETUI. The caller's OPTITEM array stays the caller's: the page
// reads and writes it in place, as the callbacks expect, and checks it again after each callback.
class TreeViewPage {
public:
    virtual ~TreeViewPage() = default;
    // The page record to add to the sheet (PSP_DLGINDIRECT, the page's own template and procedure).
    virtual PROPSHEETPAGEW Page() = 0;
};
std::unique_ptr<TreeViewPage> MakeTreeViewPage(const COMPROPSHEETUI& ui, const DLGPAGE& page, SheetRun* run);

}  // namespace qvp::printcore
