// The in-process driver: input as a user gives it, the queues run until idle, and the window tree as text.
#include "qvplatform/UiDriver.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "commctl/CommonControls.h"
#include "qvplatform/Platform.h"
#include "sync/Clock.h"
#include "text/CodePages.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/metrics.h"
#include "win/msgbox.h"
#include "win/sync.h"
#include "window/DialogKeys.h"
#include "window/Input.h"
#include "window/Menus.h"

namespace qvp {

namespace {

// Drivers living on this thread: message boxes of the thread are windows meanwhile.
thread_local int t_drivers = 0;

// Messages of the standard controls the driver reads or sends (their headers belong to the controls).
constexpr UINT kBmGetCheck = 0x00F0;
constexpr UINT kLbGetCurSel = 0x0188;
constexpr UINT kLbGetItemRect = 0x0198;
constexpr UINT kLbFindStringExact = 0x01A2;
constexpr UINT kLbGetCount = 0x018B;
constexpr UINT kLbGetTopIndex = 0x018E;
constexpr UINT kCbGetCurSel = 0x0147;
constexpr UINT kCbGetComboBoxInfo = 0x0164;
constexpr UINT kCbGetDroppedState = 0x0157;

// The layout of Windows' COMBOBOXINFO, which CB_GETCOMBOBOXINFO fills.
struct ComboInfo {
    // The caller sets this before sending the message; both uses below set it to the size of the
    // whole structure.
    DWORD cbSize;
    RECT rcItem;
    // In the client coordinates of the combo box, since its middle is clicked as a client point of
    // the box. It may be empty, and then the box itself is clicked.
    RECT rcButton;
    DWORD stateButton;
    HWND hwndCombo;
    HWND hwndItem;
    // The list that holds the rows. Rows are looked up, measured, scrolled and pressed through
    // this handle, and a null one ends the selection with false.
    HWND hwndList;
};

// Bounds a run of the queues, so that a procedure that posts to itself for ever does not hang a test.
constexpr int kMaxDispatches = 1'000'000;

// A failed call gives an empty name, since the length is clamped to 0 before the view is built.
std::string ClassName(HWND h)
{
    WCHAR name[256];
    int n = GetClassNameW(h, name, 256);
    return ToUtf8(std::u16string_view(name, static_cast<std::size_t>(n > 0 ? n : 0)));
}

// The buffer has one unit more than the reported length for the terminator. The second resize cuts
// the string to what was really copied, which drops the terminator and also copes with a text
// shorter than announced.
std::u16string WindowText(HWND h)
{
    const int n = GetWindowTextLengthW(h);
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(h, text.data(), n + 1)));
    return text;
}

// Compares without regard to case, as window class names do. The wanted name is widened byte by
// byte, so it must be plain ASCII. A handle whose class cannot be read matches no name.
bool ClassIs(HWND h, const char* name)
{
    WCHAR cls[64];
    int n = GetClassNameW(h, cls, 64);
    std::u16string want;
    for (const char* p = name; *p; ++p) want.push_back(static_cast<char16_t>(*p));
    return n > 0 && text::EqualsNoCase(std::u16string_view(cls, static_cast<std::size_t>(n)), want);
}

// Visits the descendants depth first, a window before its own children and siblings in z-order;
// the parent itself is not visited. The next sibling is read after the visit, so the visitor must
// not destroy the window it is given.
void Walk(HWND parent, const std::function<bool(HWND)>& visit)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!visit(child)) return;
        Walk(child, visit);
    }
}

// Works on the UTF-8 bytes, so letters beyond ASCII pass through unchanged while quotes,
// backslashes and control characters are written as escapes. That keeps a window's text within its
// quotes and on its one line of the dump.
std::string Escape(const std::u16string& text)
{
    std::string utf8 = ToUtf8(text), out;
    // The byte has to be unsigned: as a signed char, the bytes from 0x80 up would be negative and
    // fall under the test for control characters.
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // The longest escape is four characters, such as \x1F, and its terminator.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
                out += buffer;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out;
}

// A window text as the dump shows it: a resource ordinal (0xFFFF and the id, as a template names a static's icon
// or bitmap) as "#ID", any other text escaped.
std::string DumpText(const std::u16string& text)
{
    // The two units 0xFFFF and 101, for example, give "#101", in decimal.
    if (text.size() == 2 && text[0] == 0xFFFF) return "#" + std::to_string(static_cast<unsigned>(text[1]));
    return Escape(text);
}

// An entry applies when the style under mask equals bits, so the values of one field exclude each
// other. WS_BORDER and WS_DLGFRAME are compared under WS_CAPTION, which is both bits together: a
// window with both is named WS_CAPTION alone.
struct StyleName {
    DWORD bits;
    DWORD mask;  // the bits compared (a value within a field, or the flag itself)
    const char* name;
};

// The window styles of the high word.
constexpr StyleName kWindowStyles[] = {
    {WS_POPUP, WS_POPUP, "WS_POPUP"},
    {WS_MINIMIZE, WS_MINIMIZE, "WS_MINIMIZE"},
    {WS_DISABLED, WS_DISABLED, "WS_DISABLED"},
    {WS_CLIPSIBLINGS, WS_CLIPSIBLINGS, "WS_CLIPSIBLINGS"},
    {WS_CLIPCHILDREN, WS_CLIPCHILDREN, "WS_CLIPCHILDREN"},
    {WS_MAXIMIZE, WS_MAXIMIZE, "WS_MAXIMIZE"},
    {WS_CAPTION, WS_CAPTION, "WS_CAPTION"},
    {WS_BORDER, WS_CAPTION, "WS_BORDER"},
    {WS_DLGFRAME, WS_CAPTION, "WS_DLGFRAME"},
    {WS_VSCROLL, WS_VSCROLL, "WS_VSCROLL"},
    {WS_HSCROLL, WS_HSCROLL, "WS_HSCROLL"},
    {WS_SYSMENU, WS_SYSMENU, "WS_SYSMENU"},
    {WS_THICKFRAME, WS_THICKFRAME, "WS_THICKFRAME"},
    {WS_GROUP, WS_GROUP, "WS_GROUP"},
    {WS_TABSTOP, WS_TABSTOP, "WS_TABSTOP"},
};

// The class styles of the low word, by class. A type field (the low four bits of a button or the low five of a
// static) is one value; the rest are flags.
constexpr StyleName kButtonStyles[] = {
    {0x0, 0xF, "BS_PUSHBUTTON"},      {0x1, 0xF, "BS_DEFPUSHBUTTON"}, {0x2, 0xF, "BS_CHECKBOX"},
    {0x3, 0xF, "BS_AUTOCHECKBOX"},    {0x4, 0xF, "BS_RADIOBUTTON"},   {0x5, 0xF, "BS_3STATE"},
    {0x6, 0xF, "BS_AUTO3STATE"},      {0x7, 0xF, "BS_GROUPBOX"},      {0x8, 0xF, "BS_USERBUTTON"},
    {0x9, 0xF, "BS_AUTORADIOBUTTON"}, {0xB, 0xF, "BS_OWNERDRAW"},     {0x20, 0x20, "BS_LEFTTEXT"},
    {0x40, 0x40, "BS_ICON"},          {0x80, 0x80, "BS_BITMAP"},      {0x100, 0x300, "BS_LEFT"},
    {0x200, 0x300, "BS_RIGHT"},       {0x300, 0x300, "BS_CENTER"},    {0x2000, 0x2000, "BS_MULTILINE"},
    {0x4000, 0x4000, "BS_NOTIFY"},    {0x8000, 0x8000, "BS_FLAT"},
};
// The ellipsis styles form a two-bit field under 0xC000, so 0xC000 reads as SS_WORDELLIPSIS and
// not as the two others together.
constexpr StyleName kStaticStyles[] = {
    {0x0, 0x1F, "SS_LEFT"},
    {0x1, 0x1F, "SS_CENTER"},
    {0x2, 0x1F, "SS_RIGHT"},
    {0x3, 0x1F, "SS_ICON"},
    {0x4, 0x1F, "SS_BLACKRECT"},
    {0x5, 0x1F, "SS_GRAYRECT"},
    {0x6, 0x1F, "SS_WHITERECT"},
    {0x7, 0x1F, "SS_BLACKFRAME"},
    {0x8, 0x1F, "SS_GRAYFRAME"},
    {0x9, 0x1F, "SS_WHITEFRAME"},
    {0xB, 0x1F, "SS_SIMPLE"},
    {0xC, 0x1F, "SS_LEFTNOWORDWRAP"},
    {0xD, 0x1F, "SS_OWNERDRAW"},
    {0xE, 0x1F, "SS_BITMAP"},
    {0x10, 0x1F, "SS_ETCHEDHORZ"},
    {0x11, 0x1F, "SS_ETCHEDVERT"},
    {0x12, 0x1F, "SS_ETCHEDFRAME"},
    {0x80, 0x80, "SS_NOPREFIX"},
    {0x100, 0x100, "SS_NOTIFY"},
    {0x200, 0x200, "SS_CENTERIMAGE"},
    {0x1000, 0x1000, "SS_SUNKEN"},
    {0x4000, 0xC000, "SS_ENDELLIPSIS"},
    {0x8000, 0xC000, "SS_PATHELLIPSIS"},
    {0xC000, 0xC000, "SS_WORDELLIPSIS"},
};
// Plain flags throughout. ES_LEFT has the value 0 and so has no entry: a left-aligned edit shows
// no alignment.
constexpr StyleName kEditStyles[] = {
    {0x1, 0x1, "ES_CENTER"},           {0x2, 0x2, "ES_RIGHT"},
    {0x4, 0x4, "ES_MULTILINE"},        {0x8, 0x8, "ES_UPPERCASE"},
    {0x10, 0x10, "ES_LOWERCASE"},      {0x20, 0x20, "ES_PASSWORD"},
    {0x40, 0x40, "ES_AUTOVSCROLL"},    {0x80, 0x80, "ES_AUTOHSCROLL"},
    {0x100, 0x100, "ES_NOHIDESEL"},    {0x800, 0x800, "ES_READONLY"},
    {0x1000, 0x1000, "ES_WANTRETURN"}, {0x2000, 0x2000, "ES_NUMBER"},
};
constexpr StyleName kListBoxStyles[] = {
    {0x1, 0x1, "LBS_NOTIFY"},
    {0x2, 0x2, "LBS_SORT"},
    {0x4, 0x4, "LBS_NOREDRAW"},
    {0x8, 0x8, "LBS_MULTIPLESEL"},
    {0x10, 0x10, "LBS_OWNERDRAWFIXED"},
    {0x20, 0x20, "LBS_OWNERDRAWVARIABLE"},
    {0x40, 0x40, "LBS_HASSTRINGS"},
    {0x80, 0x80, "LBS_USETABSTOPS"},
    {0x100, 0x100, "LBS_NOINTEGRALHEIGHT"},
    {0x200, 0x200, "LBS_MULTICOLUMN"},
    {0x400, 0x400, "LBS_WANTKEYBOARDINPUT"},
    {0x800, 0x800, "LBS_EXTENDEDSEL"},
    {0x1000, 0x1000, "LBS_DISABLENOSCROLL"},
    {0x2000, 0x2000, "LBS_NODATA"},
    {0x4000, 0x4000, "LBS_NOSEL"},
    {0x8000, 0x8000, "LBS_COMBOBOX"},
};
// The low two bits are one field, so 0x3 is CBS_DROPDOWNLIST and not CBS_SIMPLE with CBS_DROPDOWN.
constexpr StyleName kComboBoxStyles[] = {
    {0x1, 0x3, "CBS_SIMPLE"},
    {0x2, 0x3, "CBS_DROPDOWN"},
    {0x3, 0x3, "CBS_DROPDOWNLIST"},
    {0x10, 0x10, "CBS_OWNERDRAWFIXED"},
    {0x20, 0x20, "CBS_OWNERDRAWVARIABLE"},
    {0x40, 0x40, "CBS_AUTOHSCROLL"},
    {0x80, 0x80, "CBS_OEMCONVERT"},
    {0x100, 0x100, "CBS_SORT"},
    {0x200, 0x200, "CBS_HASSTRINGS"},
    {0x400, 0x400, "CBS_NOINTEGRALHEIGHT"},
    {0x800, 0x800, "CBS_DISABLENOSCROLL"},
    {0x2000, 0x2000, "CBS_UPPERCASE"},
    {0x4000, 0x4000, "CBS_LOWERCASE"},
};
// DS_SHELLFONT (0x48) is a combination of two flags and reads as DS_FIXEDSYS|DS_SETFONT.
constexpr StyleName kDialogStyles[] = {
    {0x1, 0x1, "DS_ABSALIGN"},          {0x2, 0x2, "DS_SYSMODAL"},          {0x4, 0x4, "DS_3DLOOK"},
    {0x8, 0x8, "DS_FIXEDSYS"},          {0x10, 0x10, "DS_NOFAILCREATE"},    {0x20, 0x20, "DS_LOCALEDIT"},
    {0x40, 0x40, "DS_SETFONT"},         {0x80, 0x80, "DS_MODALFRAME"},      {0x100, 0x100, "DS_NOIDLEMSG"},
    {0x200, 0x200, "DS_SETFOREGROUND"}, {0x400, 0x400, "DS_CONTROL"},       {0x800, 0x800, "DS_CENTER"},
    {0x1000, 0x1000, "DS_CENTERMOUSE"}, {0x2000, 0x2000, "DS_CONTEXTHELP"},
};

// Appends the names that apply in table order, joined by '|', and clears their masks in left, so
// that what remains there is the part with no name. A button's low word 0x2003 gives
// "BS_AUTOCHECKBOX|BS_MULTILINE" and leaves 0; with 0x2403 the bit 0x400 would remain.
template <std::size_t N>
void Names(DWORD style, const StyleName (&table)[N], DWORD* left, std::string* out)
{
    for (const auto& s : table) {
        if ((style & s.mask) != s.bits) continue;
        // A field value of 0 is named only when the field is part of the bits left to name.
        if (s.bits == 0 && (*left & s.mask) != 0) continue;
        // The separator depends on the string so far, so a caller may pass one that already holds
        // names.
        if (!out->empty()) *out += '|';
        *out += s.name;
        *left &= ~s.mask;
    }
}

// Names the high word first, then the low word by the window's class, then puts the bits without a
// name in one hexadecimal number. A window with nothing to name gives "-", so the column of the
// dump is not left empty.
std::string StyleNames(HWND h)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    std::string out;
    // WS_CHILD and WS_VISIBLE have no entry in the table and would otherwise turn up in the
    // hexadecimal rest. Visibility has its own word on the dump line.
    DWORD high = style & 0xFFFF0000 & ~(WS_CHILD | WS_VISIBLE);
    // WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX, so the
    // minimize and maximize boxes of a top-level window appear under the first two names.
    Names(style, kWindowStyles, &high, &out);
    DWORD low = style & 0xFFFF;
    DWORD leftLow = low;
    std::string classNames;
    // The same low bits mean different things to different classes, so the class picks the table:
    // 0x1 is BS_DEFPUSHBUTTON on a button and ES_CENTER on an edit. A class not listed here is
    // left to the common controls.
    if (ClassIs(h, "Button")) Names(low, kButtonStyles, &leftLow, &classNames);
    else if (ClassIs(h, "Static")) Names(low, kStaticStyles, &leftLow, &classNames);
    else if (ClassIs(h, "Edit")) Names(low, kEditStyles, &leftLow, &classNames);
    else if (ClassIs(h, "ListBox") || ClassIs(h, "ComboLBox")) Names(low, kListBoxStyles, &leftLow, &classNames);
    else if (ClassIs(h, "ComboBox")) Names(low, kComboBoxStyles, &leftLow, &classNames);
    else if (ClassIs(h, "#32770")) Names(low, kDialogStyles, &leftLow, &classNames);
    else classNames = commctl::StyleNames(h, low, &leftLow);
    if (!classNames.empty()) {
        if (!out.empty()) out += '|';
        out += classNames;
    }
    // The two remainders lie in separate halves of the style, so joining them loses nothing.
    const DWORD rest = high | leftLow;
    if (rest) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%X", rest);
        if (!out.empty()) out += '|';
        out += buffer;
    }
    return out.empty() ? "-" : out;
}

// Returns the state with a leading space, or nothing, so that DumpLine can append it as it is. A
// selection is the control's index from 0, with -1 where a list or combo box has none selected.
std::string StateOf(HWND h)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    if (ClassIs(h, "Button")) {
        const DWORD type = style & 0xF;
        // Types 2 to 6 and 9 are the check boxes, three-state boxes and radio buttons, which have
        // a check state. Push buttons, group boxes and owner-drawn buttons get no state text.
        if ((type >= 2 && type <= 6) || type == 9) {
            LRESULT check = SendMessageW(h, kBmGetCheck, 0, 0);
            return check == 1 ? " checked" : check == 2 ? " indeterminate" : " unchecked";
        }
        return "";
    }
    if (ClassIs(h, "ListBox") || ClassIs(h, "ComboLBox"))
        return " sel=" + std::to_string(static_cast<int>(SendMessageW(h, kLbGetCurSel, 0, 0)));
    if (ClassIs(h, "ComboBox"))
        return " sel=" + std::to_string(static_cast<int>(SendMessageW(h, kCbGetCurSel, 0, 0)));
    if (ClassIs(h, "SysTabControl32"))
        return " sel=" + std::to_string(static_cast<int>(SendMessageW(h, TCM_GETCURSEL, 0, 0)));
    return commctl::StateText(h);
}

// The index of a tab by its text (without its mnemonic '&'), or -1.
int TabIndex(HWND tab, std::u16string_view text)
{
    const int count = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        WCHAR buffer[256];
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        // The count includes the terminator, so at most 255 characters of a tab's text are
        // compared.
        item.cchTextMax = 256;
        if (SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) &&
            commctl::WithoutMnemonic(buffer) == text)
            return i;
    }
    return -1;
}

// The scroll bars that show: " vscroll=POS/MIN..MAX/PAGE" and " hscroll=…".
std::string ScrollBarsText(HWND h)
{
    std::string out;
    // The vertical bar comes first, and a bar that does not show adds nothing. Position 3 in the
    // range 0 to 20 with a page of 5 reads " vscroll=3/0..20/5".
    for (const auto& [bar, name] : {std::pair{SB_VERT, " vscroll="}, std::pair{SB_HORZ, " hscroll="}}) {
        window::ScrollBarValues v;
        if (!window::ShownScrollBar(h, bar, &v)) continue;
        out += name + std::to_string(v.pos) + "/" + std::to_string(v.min) + ".." + std::to_string(v.max) + "/" +
               std::to_string(v.page);
    }
    return out;
}

// Writes one line for the window, then the items of a control, then the child windows by calling
// itself one level deeper. The top window is handed down unchanged, so all descendants are
// measured from the same origin.
void DumpLine(HWND h, HWND top, int depth, std::string* out)
{
    RECT r;
    GetWindowRect(h, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    // A top-level window's own line says where it is on the screen; the windows inside it, where in it.
    if (h != top) {
        ScreenToClient(top, &a);
        ScreenToClient(top, &b);
    }
    // The window's own bits are shown, not the effect of its parents: a child with WS_VISIBLE
    // inside a hidden dialog still reads "visible". WS_CHILD decides whether there is an id, since
    // for other windows the same slot holds the menu; they show #0.
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    *out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    *out += ClassName(h);
    *out += " #" + std::to_string(static_cast<long>((style & WS_CHILD) ? GetWindowLongPtrW(h, GWLP_ID) : 0));
    *out += " \"" + DumpText(WindowText(h)) + "\" ";
    *out += StyleNames(h);
    *out += (style & WS_VISIBLE) ? " visible" : " hidden";
    *out += (style & WS_DISABLED) ? " disabled" : " enabled";
    *out += StateOf(h);
    *out += ScrollBarsText(h);
    *out += " " + std::to_string(a.x) + "," + std::to_string(a.y) + "," + std::to_string(b.x) + "," +
            std::to_string(b.y) + "\n";
    // Items are not windows; they are indented like children and come before the real child
    // windows.
    for (const std::string& item : commctl::ItemLines(h))
        *out += std::string(static_cast<std::size_t>(depth + 1) * 2, ' ') + item + "\n";
    for (HWND child = GetWindow(h, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        DumpLine(child, top, depth + 1, out);
}

// A key with the modifiers held during it, as virtual key codes. The modifiers stay in the order
// written, which is the order in which Key presses them.
struct Chord {
    std::vector<UINT> modifiers;
    UINT key = 0;
};

// Splits a chord such as "Ctrl+Shift+a" into the modifiers VK_CONTROL and VK_SHIFT and the key
// 'A'. Names must match in case, so "ctrl+a" is refused. After a false result the chord may
// already hold some modifiers and must not be used.
bool ParseChord(std::string_view text, Chord* chord)
{
    static const struct {
        const char* name;
        UINT vk;
    } kKeys[] = {{"Tab", VK_TAB},       {"Enter", VK_RETURN}, {"Return", VK_RETURN},  {"Esc", VK_ESCAPE},
                 {"Escape", VK_ESCAPE}, {"Space", VK_SPACE},  {"Backspace", VK_BACK}, {"Delete", VK_DELETE},
                 {"Insert", VK_INSERT}, {"Home", VK_HOME},    {"End", VK_END},        {"PageUp", VK_PRIOR},
                 {"PageDown", VK_NEXT}, {"Left", VK_LEFT},    {"Right", VK_RIGHT},    {"Up", VK_UP},
                 {"Down", VK_DOWN},     {"Apps", VK_APPS},    {"F1", VK_F1},          {"F2", VK_F2},
                 {"F3", VK_F3},         {"F4", VK_F4},        {"F5", VK_F5},          {"F6", VK_F6},
                 {"F7", VK_F7},         {"F8", VK_F8},        {"F9", VK_F9},          {"F10", VK_F10},
                 {"F11", VK_F11},       {"F12", VK_F12}};
    while (true) {
        std::size_t plus = text.find('+');
        // A '+' at the very end separates nothing and ends the loop. "Ctrl+" then remains whole,
        // matches no key name and is refused.
        if (plus == std::string_view::npos || plus + 1 == text.size()) break;
        std::string_view mod = text.substr(0, plus);
        if (mod == "Shift") chord->modifiers.push_back(VK_SHIFT);
        else if (mod == "Ctrl") chord->modifiers.push_back(VK_CONTROL);
        else if (mod == "Alt") chord->modifiers.push_back(VK_MENU);
        else return false;
        text.remove_prefix(plus + 1);
    }
    if (text.size() == 1) {
        char c = text[0];
        // The virtual key code of a letter is its capital, so "Ctrl+a" and "Ctrl+A" are the same
        // chord. Neither implies Shift; that has to be written out.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            chord->key = static_cast<UINT>(c);
            return true;
        }
        return false;
    }
    for (const auto& k : kKeys)
        if (text == k.name) {
            chord->key = k.vk;
            return true;
        }
    return false;
}

}  // namespace

struct UiDriver::State {
    // Taken from the front, one for each call of the idle handler, so steps run in the order they
    // were added.
    std::deque<std::function<void(UiDriver&)>> steps;
    // Problems collected while the driver runs, since a step inside a modal loop has no caller to
    // return them to. Errors hands out a copy.
    std::vector<std::string> errors;
    // The beep counter is not reset by a driver; Beeps subtracts this value to count its own.
    std::size_t beepsAtStart = 0;
    // The handler found on the queue at construction, put back by the destructor.
    std::function<bool(HWND)> previousIdle;
};

// Puts the driver's idle handler on the queue of the current thread. The handler holds this, so
// the driver must stay at its address until destroyed. It must also be destroyed on the same
// thread, and nested drivers in reverse order, as each one restores the handler it found.
UiDriver::UiDriver() : state_(std::make_unique<State>())
{
    ++t_drivers;
    state_->beepsAtStart = window::Beeps();
    auto& q = window::CurrentQueue();
    state_->previousIdle = q.idle;
    q.idle = [this](HWND modal) {
        // With no step left nobody would answer the modal window and the test would wait for ever.
        // It is recorded as an error and the dialog is ended as if cancelled; the result tells
        // whether that worked.
        if (state_->steps.empty()) {
            state_->errors.push_back("a modal window waited with no step left");
            return EndDialog(modal, IDCANCEL) != FALSE;
        }
        // The step leaves the queue before it runs. It may add further steps, or open another
        // modal window whose loop calls this handler again, and that call must find the next step
        // and not this one.
        auto step = std::move(state_->steps.front());
        state_->steps.pop_front();
        step(*this);
        return true;
    };
}

UiDriver::~UiDriver()
{
    window::CurrentQueue().idle = state_->previousIdle;
    --t_drivers;
}

// Queues a step for a modal window to come. It must be added before the call that opens the
// window, because that call does not return until the window closes.
void UiDriver::Then(std::function<void(UiDriver&)> step) { state_->steps.push_back(std::move(step)); }

std::size_t UiDriver::PendingSteps() const { return state_->steps.size(); }

// Clicks the middle of the client area: for a client area of 75 × 23 pixels that is the point
// 37,11.
bool UiDriver::Click(HWND window)
{
    RECT r;
    if (!GetClientRect(window, &r)) return false;
    return Click(window, POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2});
}

bool UiDriver::Click(HWND window, POINT client) { return Click(window, client, 0); }

// The result tells whether the mouse met the window or one of its descendants. The click is made
// in either case and goes to whatever window lies at the point, so false does not mean that
// nothing happened.
bool UiDriver::Click(HWND window, POINT client, UINT keys)
{
    // Converted in place: from here on the point is in screen coordinates.
    if (!ClientToScreen(window, &client)) return false;
    // The keys go down before the mouse moves and come up after the button, as a person's hand does, so the
    // button messages carry MK_SHIFT/MK_CONTROL and GetKeyState answers them down while they are handled.
    const bool shift = (keys & MK_SHIFT) != 0, control = (keys & MK_CONTROL) != 0;
    if (shift) window::InjectKey(VK_SHIFT, true);
    if (control) window::InjectKey(VK_CONTROL, true);
    // The key messages are handled before the mouse is moved, so a window that reacts to the key
    // itself has done so by then.
    if (shift || control) RunUntilIdle();
    HWND hit = window::InjectMouse(client, window::MouseButton::Left, window::MouseAction::Move);
    // Settled before the button goes down, because the click may destroy the window and IsChild
    // could no longer tell.
    const bool ok = hit && (hit == window || IsChild(window, hit));
    window::InjectMouse(client, window::MouseButton::Left, window::MouseAction::Down);
    // The press is handled before the release is injected, so a window that captures the mouse on
    // the press has it when the button comes up.
    RunUntilIdle();
    window::InjectMouse(client, window::MouseButton::Left, window::MouseAction::Up);
    RunUntilIdle();
    // Released in the reverse of the order pressed.
    if (control) window::InjectKey(VK_CONTROL, false);
    if (shift) window::InjectKey(VK_SHIFT, false);
    if (shift || control) RunUntilIdle();
    return ok;
}

// Presses at the first point, moves through the others and releases at the last. Fewer than two
// points or more than kMaxDragPoints are refused. As with Click, the result tells whether the
// first point met the window.
bool UiDriver::Drag(HWND window, const std::vector<POINT>& points)
{
    if (points.size() < 2 || points.size() > kMaxDragPoints) return false;
    // Every point is first checked against the desktop, so that a drag that cannot be made presses nothing.
    const RECT desktop{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // A copy, so that the caller's client points are kept while these become screen points.
    std::vector<POINT> screen = points;
    for (POINT& p : screen)
        if (!ClientToScreen(window, &p) || !PtInRect(&desktop, p)) return false;
    HWND hit = window::InjectMouse(screen.front(), window::MouseButton::Left, window::MouseAction::Move);
    const bool ok = hit && (hit == window || IsChild(window, hit));
    window::InjectMouse(screen.front(), window::MouseButton::Left, window::MouseAction::Down);
    RunUntilIdle();
    // The moves go with the button held (MK_LBUTTON), to the window that captured the mouse if one did.
    for (std::size_t i = 1; i < screen.size(); ++i) {
        // The queues run after each move, so the window can answer one point, by scrolling or
        // redrawing for instance, before the next arrives.
        window::InjectMouse(screen[i], window::MouseButton::Left, window::MouseAction::Move);
        RunUntilIdle();
    }
    window::InjectMouse(screen.back(), window::MouseButton::Left, window::MouseAction::Up);
    RunUntilIdle();
    return ok;
}

// Works the dialog through its controls as a user would: click the name field, select all of it,
// type the name over it, click OK. True means that the controls were there and the input was sent,
// not that the dialog accepted the name.
bool UiDriver::ChooseFile(HWND dialog, std::u16string_view name)
{
    HWND field = GetDlgItem(dialog, edt1);
    HWND ok = GetDlgItem(dialog, IDOK);
    // All three controls must be present before anything is clicked, so another kind of dialog is
    // left untouched.
    if (!field || !ok || !GetDlgItem(dialog, lst1)) return false;
    Click(field);
    Key("Ctrl+A");
    // Typing replaces the selected text, but an empty name types nothing and would leave the old
    // text in place, so the selection is deleted instead.
    if (name.empty()) Key("Delete");
    else Type(name);
    Click(ok);
    return true;
}

bool UiDriver::DoubleClick(HWND window)
{
    RECT r;
    if (!GetClientRect(window, &r)) return false;
    return DoubleClick(window, POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2});
}

// Sends press, release, double-click and release, the order in which Windows reports a double
// click: the second press arrives as the double-click message. The first click is thus handled in
// full before the second starts.
bool UiDriver::DoubleClick(HWND window, POINT p)
{
    if (!ClientToScreen(window, &p)) return false;
    HWND hit = window::InjectMouse(p, window::MouseButton::Left, window::MouseAction::Move);
    const bool ok = hit && (hit == window || IsChild(window, hit));
    window::InjectMouse(p, window::MouseButton::Left, window::MouseAction::Down);
    RunUntilIdle();
    window::InjectMouse(p, window::MouseButton::Left, window::MouseAction::Up);
    RunUntilIdle();
    window::InjectMouse(p, window::MouseButton::Left, window::MouseAction::DoubleClick);
    RunUntilIdle();
    window::InjectMouse(p, window::MouseButton::Left, window::MouseAction::Up);
    RunUntilIdle();
    return ok;
}

bool UiDriver::RightClick(HWND window)
{
    RECT r;
    if (!GetClientRect(window, &r)) return false;
    return RightClick(window, POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2});
}

// The same sequence as a plain left click, without modifier keys. The last run of the queues lets
// whatever the release sets off happen before this returns.
bool UiDriver::RightClick(HWND window, POINT client)
{
    if (!ClientToScreen(window, &client)) return false;
    HWND hit = window::InjectMouse(client, window::MouseButton::Right, window::MouseAction::Move);
    const bool ok = hit && (hit == window || IsChild(window, hit));
    window::InjectMouse(client, window::MouseButton::Right, window::MouseAction::Down);
    RunUntilIdle();
    window::InjectMouse(client, window::MouseButton::Right, window::MouseAction::Up);
    RunUntilIdle();
    return ok;
}

// Moves the mouse without pressing a button, for what depends on hovering. The point given to
// WM_NCHITTEST has to be in screen coordinates, so the conversion comes first.
bool UiDriver::MoveTo(HWND window, POINT client)
{
    if (!ClientToScreen(window, &client)) return false;
    // Asked before the move: a window that is transparent to the mouse there (a static control without
    // SS_NOTIFY) passes it on to the window under it, its parent, as on Windows; the mouse still rests over it.
    const bool transparent = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y)) == HTTRANSPARENT;
    HWND hit = window::InjectMouse(client, window::MouseButton::Left, window::MouseAction::Move);
    RunUntilIdle();
    // The last case accepts an ancestor of the window as the one hit, provided the window called
    // itself transparent at that point.
    return hit && (hit == window || IsChild(window, hit) || (transparent && IsChild(hit, window)));
}

// Letters, digits and spaces go as key presses, so handlers of key messages see them too; other
// characters are injected as characters. It types to whatever has the focus, so click the field
// first.
bool UiDriver::Type(std::u16string_view text)
{
    for (char16_t c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ') {
            // A small letter is turned into its key code: 'd' (0x64) becomes 0x44. A digit's code
            // is already its key code.
            const UINT vk = c == u' ' ? VK_SPACE : (c >= u'a' ? c - u'a' + 'A' : c);
            window::InjectKey(vk, true);
            window::InjectKey(vk, false);
        } else if (c >= u'A' && c <= u'Z') {
            // A capital needs Shift held around the key, since the key code is the same for both
            // cases.
            window::InjectKey(VK_SHIFT, true);
            window::InjectKey(c, true);
            window::InjectKey(c, false);
            window::InjectKey(VK_SHIFT, false);
        } else {
            // Taken one UTF-16 unit at a time, so a character outside the basic plane arrives as
            // its two surrogates.
            window::InjectCharacter(c);
        }
        // Run after each character, so that a change of focus or text made by one is in force for
        // the next.
        RunUntilIdle();
    }
    return true;
}

// A chord that cannot be parsed presses nothing. "Ctrl+Shift+Tab" presses Ctrl, Shift and Tab,
// then releases Tab, Shift and Ctrl.
bool UiDriver::Key(std::string_view chord)
{
    Chord parsed;
    if (!ParseChord(chord, &parsed)) return false;
    for (UINT m : parsed.modifiers) window::InjectKey(m, true);
    window::InjectKey(parsed.key, true);
    // The key is handled while the modifiers are still down, so a handler that asks for their
    // state finds them pressed.
    RunUntilIdle();
    window::InjectKey(parsed.key, false);
    for (auto it = parsed.modifiers.rbegin(); it != parsed.modifiers.rend(); ++it) window::InjectKey(*it, false);
    RunUntilIdle();
    return true;
}

// These forms differ in how the row is named and pressed; all of them end in PressRow. A default
// RowPress is a plain single click.
bool UiDriver::Select(HWND box, std::u16string_view text) { return PressRow(box, text, RowPress{}); }
bool UiDriver::Select(HWND box, int index) { return PressRow(box, index, RowPress{}); }
bool UiDriver::Select(HWND box, std::u16string_view text, UINT keys) { return PressRow(box, text, RowPress{keys}); }
bool UiDriver::Select(HWND box, int index, UINT keys) { return PressRow(box, index, RowPress{keys}); }
bool UiDriver::DoubleClickRow(HWND box, std::u16string_view text) { return PressRow(box, text, RowPress{0, true}); }
bool UiDriver::DoubleClickRow(HWND box, int index) { return PressRow(box, index, RowPress{0, true}); }

// The modifier keys apply to a single click; a double press goes without them.
bool UiDriver::Press(HWND window, POINT client, RowPress how)
{
    return how.twice ? DoubleClick(window, client) : Click(window, client, how.keys);
}

// Turns the text into an index and leaves the press to the overload below, which also checks that
// the control can be used. A text that is not found gives false without recording an error.
bool UiDriver::PressRow(HWND box, std::u16string_view text, RowPress how)
{
    if (ClassIs(box, "SysTabControl32")) {
        const int index = TabIndex(box, text);
        return index >= 0 && PressRow(box, index, how);
    }
    // Item views find and press their items elsewhere; the index -1 goes with a search by text,
    // and the overload below passes an empty text with its index.
    if (commctl::IsItemView(box)) return SelectViewItem(box, text, -1, how);
    HWND list = box;
    if (ClassIs(box, "ComboBox")) {
        ComboInfo info{};
        info.cbSize = sizeof info;
        if (!SendMessageW(box, kCbGetComboBoxInfo, 0, reinterpret_cast<LPARAM>(&info)) || !info.hwndList)
            return false;
        // The search goes to the list, but the combo box itself is passed on below, as it may
        // first have to be dropped down.
        list = info.hwndList;
    }
    // The message expects a terminated string, which a view does not promise, so the text is
    // copied.
    std::u16string wanted(text);
    // Starting from -1 makes the search begin at the first row. A negative answer means no such
    // row.
    LRESULT index =
        SendMessageW(list, kLbFindStringExact, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted.c_str()));
    if (index < 0) return false;
    return PressRow(box, static_cast<int>(index), how);
}

bool UiDriver::PressRow(HWND box, int index, RowPress how)
{
    // IsWindowVisible also looks at the parents, so a visible control inside a hidden page counts
    // as hidden.
    if (!IsWindowEnabled(box) || !IsWindowVisible(box)) {
        // A user cannot choose in a control that is disabled or hidden: the test is told so.
        state_->errors.push_back("select: the " + ClassName(box) + " \"" + ToUtf8(WindowText(box)) + "\" is " +
                                 (IsWindowVisible(box) ? "disabled" : "hidden"));
        return false;
    }
    // A tab is clicked in the middle of its rectangle: one that spans 2 to 62 across is clicked at
    // 32. An index the control has no rectangle for gives false.
    if (ClassIs(box, "SysTabControl32")) {
        RECT tab{};
        if (!SendMessageW(box, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tab)))
            return false;
        return Click(box, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
    }
    if (commctl::IsItemView(box)) return SelectViewItem(box, {}, index, how);
    HWND list = box;
    const bool combo = ClassIs(box, "ComboBox");
    ComboInfo info{};
    if (combo) {
        info.cbSize = sizeof info;
        if (!SendMessageW(box, kCbGetComboBoxInfo, 0, reinterpret_cast<LPARAM>(&info)) || !info.hwndList)
            return false;
        list = info.hwndList;
    }
    // A row that does not exist is not looked for: nothing is clicked.
    if (index < 0 || index >= static_cast<int>(SendMessageW(list, kLbGetCount, 0, 0))) return false;
    // A list that is already down is left alone, because a click on the button would close it.
    if (combo && !SendMessageW(box, kCbGetDroppedState, 0, 0)) {
        // The drop-down button, or the whole box for a drop-down list.
        RECT button = info.rcButton;
        POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        if (IsRectEmpty(&button)) {
            RECT all;
            GetClientRect(box, &all);
            at = POINT{(all.left + all.right) / 2, (all.top + all.bottom) / 2};
        }
        // Click runs the queues, so the list has been dropped down by the time its client area and
        // rows are measured.
        Click(box, at);
    }
    // A row out of view is first scrolled to with the wheel over the list, as a user would. Each notch moves the
    // list towards the row, so this ends once the row shows or the list stops moving.
    RECT row{};
    RECT view{};
    GetClientRect(list, &view);
    while (true) {
        // Read again on each pass, since every notch of the wheel moves the rows.
        if (SendMessageW(list, kLbGetItemRect, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row)) < 0)
            return false;
        // One notch is 120, positive towards the top. In a view from 0 to 100, a row at 160 to 176
        // gives -120 and one at -32 to -16 gives 120. A row that shows in part gives 0 and ends
        // the loop.
        const int delta = row.bottom <= view.top ? 120 : row.top >= view.bottom ? -120 : 0;
        if (!delta) break;
        const LRESULT top = SendMessageW(list, kLbGetTopIndex, 0, 0);
        POINT middle{(view.left + view.right) / 2, (view.top + view.bottom) / 2};
        ClientToScreen(list, &middle);
        // The wheel goes to the window under the point. If that is not the list, something covers
        // it and the row cannot be reached this way.
        if (window::InjectWheel(middle, delta) != list) return false;
        RunUntilIdle();
        // An unchanged top row means that the list has stopped moving; without this test the loop
        // would not end.
        if (SendMessageW(list, kLbGetTopIndex, 0, 0) == top) return false;
    }
    // The middle of the row's part that shows.
    RECT shown;
    // In a view from 0 to 100, a row at 96 to 116 is cut to 96 to 100 and clicked at 98; its own
    // middle, 106, would miss the list.
    IntersectRect(&shown, &row, &view);
    return Press(list, POINT{(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2}, how);
}

// Adds the milliseconds to the current time and stores the result as text in the setting
// clock.fixed.
void UiDriver::AdvanceClock(int milliseconds)
{
    // File times count units of 100 ns, so 1500 ms are 15,000,000 units. The cast comes before the
    // multiplication because an int would overflow beyond 214,748 ms.
    const int64_t now = clock::NowFileTime() + static_cast<int64_t>(milliseconds) * 10'000;
    // The low half is the truncated value; the high half is shifted as unsigned.
    FILETIME ft{static_cast<DWORD>(now), static_cast<DWORD>(static_cast<uint64_t>(now) >> 32)};
    SYSTEMTIME st;
    FileTimeToSystemTime(&ft, &st);
    char buffer[64];  // room for any 16-bit field the format may print
    // Each field is padded with zeros to a fixed width and the time is in UTC, hence the Z.
    // Anything finer than a millisecond is dropped.
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    SetSetting("clock.fixed", buffer);
}

// Takes messages until none is waiting. Each is offered to an open menu first, then to the dialog
// it belongs to, and is dispatched only if neither took it. A handler may run a modal loop of its
// own, so a single dispatch can last until a whole dialog has been answered.
void UiDriver::RunUntilIdle()
{
    MSG msg;
    for (int n = 0; n < kMaxDispatches; ++n) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
        if (msg.message == WM_QUIT) {
            // The quit is for the thread's own loop: keep it for that loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (window::MenuTakes(msg)) continue;
        // A message posted to the thread has no window, so there is no dialog to ask and it goes
        // straight on.
        HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        auto w = window::Find(top);
        // Keys that move within a dialog or close it are handled here; a message the dialog has
        // taken must not be dispatched again.
        if (w && w->dialog && window::ModalDialogMessage(top, &msg)) continue;
        // The character messages made from key presses are posted, so a later pass of this loop
        // picks them up.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Reached when the bound is used up; messages taken by menus and dialogs count towards it as
    // well.
    state_->errors.push_back("the queues did not become idle within " + std::to_string(kMaxDispatches) + " messages");
}

// Searches the descendants of top, not top itself, and gives null if there is none. WS_CHILD is
// tested because the slot of the id holds a menu in other windows.
HWND UiDriver::Find(HWND top, int id) const
{
    HWND found = nullptr;
    Walk(top, [&](HWND h) {
        if ((GetWindowLongW(h, GWL_STYLE) & WS_CHILD) && static_cast<int>(GetWindowLongPtrW(h, GWLP_ID)) == id)
            found = h;
        return !found;
    });
    return found;
}

// The whole text must match, including case, and is given without the mnemonic mark: "OK" finds a
// button "&OK".
HWND UiDriver::Find(HWND top, std::u16string_view text) const
{
    HWND found = nullptr;
    Walk(top, [&](HWND h) {
        if (commctl::WithoutMnemonic(WindowText(h)) == text) found = h;
        return !found;
    });
    return found;
}

HWND UiDriver::Find(HWND top, std::u16string_view className, int index) const
{
    HWND found = nullptr;
    int seen = 0;
    Walk(top, [&](HWND h) {
        WCHAR cls[256];
        int n = GetClassNameW(h, cls, 256);
        // The counter advances for windows of the class alone, because the class is tested first.
        // Index 0 is the first in the order of Walk, 1 the second.
        if (n > 0 && text::EqualsNoCase(std::u16string_view(cls, static_cast<std::size_t>(n)), className) &&
            seen++ == index)
            found = h;
        return !found;
    });
    return found;
}

HWND UiDriver::ActiveWindow() const { return GetActiveWindow(); }

// A handle that is no longer a window gives an empty text. Dumping a child starts at depth 0, but
// its coordinates are still those within its top-level window.
std::string UiDriver::Dump(HWND window) const
{
    std::string out;
    if (!IsWindow(window)) return out;
    HWND top = GetAncestor(window, GA_ROOT);
    DumpLine(window, top ? top : window, 0, &out);
    // The owned popups follow when a top-level window is dumped. Each is its own top, so its line
    // gives its place on the screen.
    if (top == window)
        for (HWND popup : commctl::OwnedPopups(window)) DumpLine(popup, popup, 0, &out);
    return out;
}

std::size_t UiDriver::Beeps() const { return window::Beeps() - state_->beepsAtStart; }

std::vector<std::string> UiDriver::Errors() const { return state_->errors; }

// Counted by thread, so a driver on one thread does not change the answer on another; a count and
// not a flag, so that the end of a nested driver leaves the outer one in force.
bool UiDriven() { return t_drivers > 0; }

}  // namespace qvp
