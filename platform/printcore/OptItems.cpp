// The checks of the OPTITEM family and the texts an item shows.
#include <string>

#include "CommonSheet.h"
#include "qvplatform/Platform.h"
#include "win/debug.h"
#include "win/resource.h"
#include "window/UiTrace.h"

namespace qvp::printcore {

namespace {

// Validates the structures that describe a property sheet, turns an item's selection into display
// text, and shields the sheet from callbacks that throw. The checks run from the sheet to its
// pages, then to each item and its type. They stop at the first fault, returning false with a
// sentence in why, which must not be null and stays untouched on success. The text functions index
// OPTPARAMs without checks of their own, so an item has to pass CheckOptItems first. A throwing
// callback ends in SheetRun::Fail, which keeps the reason and closes the dialog.
std::string Item(WORD index) { return "OPTITEM " + std::to_string(index) + ": "; }

// The OPTPARAMs a type has: a fixed number, or 0 for a list of any length but 0.
int FixedCount(BYTE type)
{
    switch (type) {
    case TVOT_2STATES: return 2;
    case TVOT_3STATES: return 3;
    case TVOT_UDARROW:
    case TVOT_TRACKBAR:
    case TVOT_SCROLLBAR:
    case TVOT_EDITBOX: return 2;
    case TVOT_PUSHBUTTON:
    case TVOT_CHKBOX: return 1;
    default: return 0;
    }
}

// Runs only for an item with a pOptType. The tests build on each other: the size comes before the
// other fields are read, and the count and array are settled before any OPTPARAM is touched.
bool CheckType(const OPTITEM& item, WORD index, std::string* why)
{
    const OPTTYPE& t = *item.pOptType;
    if (t.cbSize != sizeof(OPTTYPE)) {
        *why = Item(index) + "its OPTTYPE's cbSize " + std::to_string(t.cbSize) + " is not " +
               std::to_string(sizeof(OPTTYPE));
        return false;
    }
    // FixedCount answers 0 for a type it doesn't know, so without this test an unknown type would
    // pass as a list.
    if (t.Type > TVOT_NSTATES_EX) {
        *why = Item(index) + "its OPTTYPE's Type " + std::to_string(t.Type) + " is unknown";
        return false;
    }
    const int fixed = FixedCount(t.Type);
    // With 3 expected for TVOT_3STATES, a Count of 4 stops here, while a Count of 2 gets as far as
    // the lower bound below.
    if (fixed && t.Count > fixed) {
        *why = Item(index) + "its OPTTYPE's Count " + std::to_string(t.Count) + " exceeds the " +
               std::to_string(fixed) + " OPTPARAMs of its type";
        return false;
    }
    if (!fixed && t.Count == 0) {
        *why = Item(index) + "its list OPTTYPE has a Count of 0";
        return false;
    }
    if (t.Count && !t.pOptParam) {
        *why = Item(index) + "its OPTTYPE has a Count of " + std::to_string(t.Count) + " and no OPTPARAMs";
        return false;
    }
    // OptValueText reads pOptParam[0] of number and check box types unconditionally, so too short
    // an array must not pass.
    if (fixed && t.Count < fixed) {
        *why = Item(index) + "its OPTTYPE's Count " + std::to_string(t.Count) + " is below the " +
               std::to_string(fixed) + " OPTPARAMs of its type";
        return false;
    }
    for (WORD i = 0; i < t.Count; ++i)
        if (t.pOptParam[i].cbSize != sizeof(OPTPARAM)) {
            *why = Item(index) + "OPTPARAM " + std::to_string(i) + "'s cbSize " +
                   std::to_string(t.pOptParam[i].cbSize) + " is not " + std::to_string(sizeof(OPTPARAM));
            return false;
        }
    // Only list types use Sel as an index into the OPTPARAMs: with a Count of 3, 0 to 2 pass.
    // Elsewhere it is a plain number, or shares its storage with the pSel pointer.
    if (IsListType(t.Type) && (item.Sel < 0 || item.Sel >= t.Count)) {
        *why = Item(index) + "its Sel " + std::to_string(item.Sel) + " is outside its " + std::to_string(t.Count) +
               " options";
        return false;
    }
    return true;
}

}  // namespace

bool IsListType(BYTE type)
{
    return type == TVOT_2STATES || type == TVOT_3STATES || type == TVOT_LISTBOX || type == TVOT_COMBOBOX ||
           type == TVOT_NSTATES_EX;
}

bool CheckOptItems(const OPTITEM* items, WORD count, WORD pageCount, std::string* why)
{
    // Null items with a count of 0 pass as an empty list; only a mismatch of the two is refused.
    if ((items == nullptr) != (count == 0)) {
        *why = items ? "the OPTITEM count is 0 for an array of items"
                     : "the OPTITEM count is " + std::to_string(count) + " without items";
        return false;
    }
    // Starting at -1 forces the first item to Level 0.
    int previous = -1;
    for (WORD i = 0; i < count; ++i) {
        const OPTITEM& item = items[i];
        if (item.cbSize != sizeof(OPTITEM)) {
            *why =
                Item(i) + "its cbSize " + std::to_string(item.cbSize) + " is not " + std::to_string(sizeof(OPTITEM));
            return false;
        }
        // A level may deepen by one step at a time but fall back by any number: 0, 1, 2, 0 passes,
        // while 0, 2 fails at the second item because 2 > 0 + 1.
        if (item.Level > previous + 1) {
            *why = Item(i) + "its Level " + std::to_string(item.Level) +
                   " is more than one below the item before it (" + std::to_string(previous) + ")";
            return false;
        }
        previous = item.Level;
        // A pageCount of 0 means there is no page array to index, so the page index goes
        // unchecked.
        if (pageCount && item.DlgPageIdx >= pageCount) {
            *why = Item(i) + "its DlgPageIdx " + std::to_string(item.DlgPageIdx) + " names no page";
            return false;
        }
        if (item.pOptType && !CheckType(item, i, why)) return false;
        if (item.pExtChkBox) {
            // pExtChkBox and pExtPush share one union, so the null test above covers both and this
            // flag tells which structure the pointer leads to.
            const bool push = (item.Flags & OPTIF_EXT_IS_EXTPUSH) != 0;
            const WORD size = push ? item.pExtPush->cbSize : item.pExtChkBox->cbSize;
            const std::size_t want = push ? sizeof(EXTPUSH) : sizeof(EXTCHKBOX);
            if (size != want) {
                *why = Item(i) + "its " + (push ? "EXTPUSH" : "EXTCHKBOX") + "'s cbSize " + std::to_string(size) +
                       " is not " + std::to_string(want);
                return false;
            }
        }
    }
    return true;
}

bool CheckComPropSheetUI(const COMPROPSHEETUI* ui, std::string* why)
{
    if (!ui) {
        *why = "no COMPROPSHEETUI";
        return false;
    }
    if (ui->cbSize != sizeof(COMPROPSHEETUI)) {
        *why = "the COMPROPSHEETUI's cbSize " + std::to_string(ui->cbSize) + " is not " +
               std::to_string(sizeof(COMPROPSHEETUI));
        return false;
    }
    if ((ui->pDlgPage == nullptr) != (ui->cDlgPage == 0)) {
        *why = "the DLGPAGE count " + std::to_string(ui->cDlgPage) + " does not match its array";
        return false;
    }
    for (WORD i = 0; i < ui->cDlgPage; ++i)
        if (ui->pDlgPage[i].cbSize != sizeof(DLGPAGE)) {
            *why = "DLGPAGE " + std::to_string(i) + "'s cbSize " + std::to_string(ui->pDlgPage[i].cbSize) +
                   " is not " + std::to_string(sizeof(DLGPAGE));
            return false;
        }
    return CheckOptItems(ui->pOptItem, ui->cOptItem, ui->cDlgPage, why);
}

std::u16string CommonUiString(ULONG_PTR id)
{
    switch (id) {
    case 64710: return u" / ";  // between a selection and the checked name of its extended check box
    default: return {};
    }
}

std::u16string OptText(HINSTANCE module, LPCWSTR text)
{
    if (!text) return {};
    if (!IS_INTRESOURCE(text)) return text;
    const auto id = reinterpret_cast<ULONG_PTR>(text);
    // Identifiers in the common range never reach the module's resources; one that CommonUiString
    // doesn't know gives an empty text.
    if (id >= kCommonStringFirst && id <= kCommonStringLast) return CommonUiString(id);
    WCHAR buffer[512];
    // The buffer holds 511 characters and the terminator, so a longer string is cut; a result of 0
    // becomes an empty text.
    const int n = LoadStringW(module, static_cast<UINT>(reinterpret_cast<uintptr_t>(text)), buffer, 512);
    return std::u16string(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::u16string OptValueText(HINSTANCE module, const OPTITEM& item)
{
    const OPTTYPE* t = item.pOptType;
    if (!t) return {};
    if (IsListType(t->Type)) return OptText(module, t->pOptParam[item.Sel].pData);
    switch (t->Type) {
    case TVOT_UDARROW:
    case TVOT_TRACKBAR:
    case TVOT_SCROLLBAR: {
        std::string number = std::to_string(item.Sel);
        // Digits and a minus sign are ASCII, so widening char by char is enough.
        std::u16string text(number.begin(), number.end());
        const std::u16string unit = OptText(module, t->pOptParam[0].pData);
        // With Sel 50 and the unit "%", the text is "50 %", or "50%" when the flag is set.
        if (!unit.empty()) text += ((t->Flags & OPTTF_NOSPACE_BEFORE_POSTFIX) ? u"" : u" ") + unit;
        return text;
    }
    // A pSel that is null or a resource identifier is not a string to copy, so it shows as empty.
    case TVOT_EDITBOX: return item.pSel && !IS_INTRESOURCE(item.pSel) ? std::u16string(item.pSel) : std::u16string();
    case TVOT_CHKBOX: return OptText(module, t->pOptParam[0].pData);
    default: return {};
    }
}

void SheetRun::Fail(const std::string& reason, DWORD code)
{
    // Only the first failure is recorded and logged; later ones, often its consequences, leave
    // error and why alone.
    if (!failed) {
        failed = true;
        error = code;
        why = reason;
        const std::string line = "common property sheet: " + reason + "; the sheet is closed\n";
        const std::u16string wide(line.begin(), line.end());
        OutputDebugStringW(wide.c_str());
    }
    // Stands outside the block above so that a repeated failure still closes a sheet that is open.
    if (sheet && IsWindow(sheet)) EndDialog(sheet, 0);
}

LONG GuardedCallback(SheetRun* run, _CPSUICALLBACK callback, CPSUICBPARAM* param, const char* what)
{
    if (!callback) return CPSUICB_ACTION_NONE;
    // Traced before the call, so a callback that throws still leaves its line. A missing item, or
    // a name that is null or an identifier, shows as "-".
    if (window::UiTracing())
        window::UiTraceLine(std::string(what) + " reason=" + std::to_string(param->Reason) + " item=" +
                            (param->pCurItem && param->pCurItem->pName && !IS_INTRESOURCE(param->pCurItem->pName)
                                 ? ToUtf8(param->pCurItem->pName)
                                 : std::string("-")) +
                            " sel=" + std::to_string(param->pCurItem ? param->pCurItem->Sel : 0));
    // No exception from the callback may unwind into the dialog code that called it; the caller
    // gets CPSUICB_ACTION_NONE, as with a null callback, and finds the failure in run.
    try {
        return callback(param);
    } catch (const std::exception& e) {
        run->Fail(std::string("the plug-in's ") + what + " threw \"" + e.what() + "\"", ERROR_UNHANDLED_EXCEPTION);
    } catch (...) {
        run->Fail(std::string("the plug-in's ") + what + " threw", ERROR_UNHANDLED_EXCEPTION);
    }
    return CPSUICB_ACTION_NONE;
}

}  // namespace qvp::printcore
