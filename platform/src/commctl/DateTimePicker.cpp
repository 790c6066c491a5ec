// The date and time picker ("SysDateTimePick32"): a SYSTEMTIME shown through a format (DTM_SETFORMATW, or the
// user's short date, long date or time format by style), edited field by field: a click or Left and Right choose
// a field, Up and Down step it (wrapping), digits are typed into it (the next field follows once it is full), and
// each change is told with DTN_DATETIMECHANGE, as Windows' picker behaves. The window text is the shown text.
// With DTS_SHOWNONE a check box before the fields says whether there is a time; a click on it changes that. With
// DTS_UPDOWN the arrows at the right step the field being edited.
// Differences: the month calendar does not drop down, and names of months and days are English.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commctl/CommonControls.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/sync.h"
#include "win/sysinfo.h"
#include "window/Controls.h"

namespace qvp::commctl {

namespace {

// Runs the date and time picker as a window procedure over one PickerState for each window. Parse
// turns the format into tokens, Show gives the text of each, and FieldRects lays them out, so
// token, rectangle and edited field share one index. Keys, clicks and typed digits go through
// StepField, Typed and MoveField; a new value is checked by SetField and then passed to Told,
// which redraws and notifies the parent. Changes made by DTM_ messages call Refresh alone and send
// no notification. Refresh rebuilds the tokens, so a reference to one must not be used after it.
struct Token {
    char kind = 0;  // 0 for literal text; else 'd' 'M' 'y' 'h' 'H' 'm' 's' 't'
    // How often the letter is repeated, which picks the form shown: "M" gives 3, "MM" 03, "MMM"
    // Mar and "MMMM" March.
    int count = 0;
    std::u16string literal;
};

// What one picker keeps from WM_NCCREATE to WM_NCDESTROY.
struct PickerState {
    SYSTEMTIME time{};
    // Set while the check box is clear. The time is kept meanwhile, so ticking the box again
    // brings it back.
    bool none = false;
    std::u16string format;  // empty: the style's
    std::vector<Token> tokens;
    // Stays -1 until the first focus or click, and goes back to -1 when a new format is set, as
    // the old index would point into other tokens.
    int field = -1;  // the token being edited
    // The digits entered so far into the current field; leaving the field or losing the focus
    // empties it.
    std::u16string typed;
};

using window::StateOf;

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int DaysIn(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The clamp keeps the table index within 0 to 11 even for a month out of range.
    return month == 2 && IsLeap(year) ? 29 : days[std::clamp(month, 1, 12) - 1];
}

// The day of the week by Zeller's congruence (0 Sunday).
WORD DayOfWeek(int y, int m, int d)
{
    // The formula counts January and February as months 13 and 14 of the year before.
    if (m < 3) {
        m += 12;
        --y;
    }
    const int k = y % 100, j = y / 100;
    // For 29 February 2024, m is 14, k 23 and j 20: the sum 29 + 39 + 23 + 5 + 5 + 100 is 201, and
    // 201 % 7 is 5. Zeller counts from Saturday, so adding 6 modulo 7 turns this into 4, Thursday.
    const int h = (d + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
    return static_cast<WORD>((h + 6) % 7);
}

// Whether a time can be stored in the picker. The month is tested before DaysIn is asked about it;
// wDayOfWeek is left out, since it is worked out anew from the date.
bool Valid(const SYSTEMTIME& t)
{
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysIn(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
           t.wMilliseconds < 1000;
}

std::u16string DefaultFormat(HWND h)
{
    // The mask leaves out DTS_SHOWNONE, which has no say in the format. DTS_TIMEFORMAT contains
    // the DTS_UPDOWN bit, so that bit has to stay for the comparison below.
    const DWORD style = StyleOf(h) & 0xD;
    LCTYPE type = LOCALE_SSHORTDATE;
    const char* fallback = "M/d/yyyy";
    if (style == DTS_TIMEFORMAT) {
        type = 0x1003;  // LOCALE_STIMEFORMAT
        fallback = "h:mm:ss tt";
    } else if (style == DTS_LONGDATEFORMAT) {
        type = 0x20;  // LOCALE_SLONGDATE
        fallback = "dddd, MMMM d, yyyy";
    }
    WCHAR buffer[80] = {};
    // The count includes the terminator, so 1 means an empty format and 0 a failure; both take the
    // fallback.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 80) > 1) return buffer;
    return Ascii(fallback);
}

// Splits a format into fields and literal runs. "h 'o''clock'" gives two tokens: the field h and
// the literal " o'clock", as quoted and plain literals next to each other are joined.
std::vector<Token> Parse(const std::u16string& format)
{
    std::vector<Token> tokens;
    auto literal = [&](char16_t c) {
        // A new token is begun only after a field or at the start; otherwise the character joins
        // the literal before it.
        if (tokens.empty() || tokens.back().kind) tokens.push_back(Token{});
        tokens.back().literal.push_back(c);
    };
    // The limit of 256 tokens bounds the work that each repaint does for a very long format.
    for (std::size_t i = 0; i < format.size() && tokens.size() < 256;) {
        const char16_t c = format[i];
        if (c == u'\'') {
            ++i;
            while (i < format.size()) {
                // Within quotes a doubled quote stands for one quote. It must be tested before the
                // single one, which would end the quoted part. A quote left open runs to the end
                // of the format.
                if (format[i] == u'\'' && i + 1 < format.size() && format[i + 1] == u'\'') {
                    literal(u'\'');
                    i += 2;
                } else if (format[i] == u'\'') {
                    ++i;
                    break;
                } else {
                    literal(format[i++]);
                }
            }
            continue;
        }
        if (c == u'd' || c == u'M' || c == u'y' || c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't') {
            std::size_t n = 1;
            while (i + n < format.size() && format[i + n] == c) ++n;
            // The whole run of one letter becomes one field, so "dd" is a single token with count
            // 2.
            tokens.push_back(Token{static_cast<char>(c), static_cast<int>(n), {}});
            i += n;
            continue;
        }
        literal(c);
        ++i;
    }
    return tokens;
}

// Pads with zeros on the left up to the width and does not cut longer numbers: 7 at width 2 gives
// "07", 12 at width 1 stays "12".
std::u16string Number(int value, int width)
{
    std::u16string digits = Ascii(std::to_string(value).c_str());
    while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), u'0');
    return digits;
}

std::u16string Show(const Token& t, const SYSTEMTIME& st)
{
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    const int hour12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
    switch (t.kind) {
    case 0: return t.literal;
    case 'd':
        // The name comes from wDayOfWeek, not from the date, so that member must be brought up to
        // date before the text is built.
        if (t.count >= 4) return Ascii(kDays[st.wDayOfWeek % 7]);
        if (t.count == 3) return Ascii(kDays[st.wDayOfWeek % 7]).substr(0, 3);
        return Number(st.wDay, t.count);
    case 'M':
        // Adding 11 modulo 12 maps months 1 to 12 onto indices 0 to 11, and an odd value still
        // stays inside the table.
        if (t.count >= 4) return Ascii(kMonths[(st.wMonth + 11) % 12]);
        if (t.count == 3) return Ascii(kMonths[(st.wMonth + 11) % 12]).substr(0, 3);
        return Number(st.wMonth, t.count);
    case 'y':
        // 2005 shows as "5" for "y" and "05" for "yy"; three letters or more give all four digits.
        if (t.count <= 2) return Number(st.wYear % 100, t.count);
        return Number(st.wYear, 4);
    case 'h': return Number(hour12, std::min(t.count, 2));
    case 'H': return Number(st.wHour, std::min(t.count, 2));
    case 'm': return Number(st.wMinute, std::min(t.count, 2));
    case 's': return Number(st.wSecond, std::min(t.count, 2));
    case 't':
        return t.count == 1 ? std::u16string(st.wHour < 12 ? u"A" : u"P")
                            : std::u16string(st.wHour < 12 ? u"AM" : u"PM");
    default: return {};
    }
}

// Literals and names of weekdays cannot be edited; the weekday follows from the date.
bool Editable(const Token& t) { return t.kind && !(t.kind == 'd' && t.count >= 3); }

int Digits(const Token& t)
{
    if (t.kind == 'y') return t.count <= 2 ? 2 : 4;
    // 0 means that digits are refused: AM/PM is set by letter, and a month shown by name can only
    // be stepped.
    if (t.kind == 't' || (t.kind == 'M' && t.count >= 3)) return 0;
    return 2;
}

// Brings tokens, window text and picture in line with the state. It has to run after a change of
// time, format, style or the check box.
void Refresh(HWND h, PickerState* s)
{
    // Parsed anew each time, because without a format of its own the picker depends on the current
    // style and locale.
    s->tokens = Parse(s->format.empty() ? DefaultFormat(h) : s->format);
    std::u16string text;
    if (!s->none)
        for (const Token& t : s->tokens) text += Show(t, s->time);
    // Goes straight to the default procedure, as PickerProc refuses WM_SETTEXT.
    DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(h, nullptr, FALSE);
}

// The parts of the plain look: the check box of DTS_SHOWNONE at the left, 13 pixels square and centred in the
// height; the drop button (or the arrows of DTS_UPDOWN) at the right, as wide as a scroll bar; the fields between,
// one line high and centred.
constexpr int kBoxSide = 13;

RECT CheckBoxRect(HWND h)
{
    RECT c;
    GetClientRect(h, &c);
    // In a client area 24 high this gives (24 - 13) / 2 = 5, so the box runs from 5 to 18.
    const int top = (c.top + c.bottom - kBoxSide) / 2;
    return RECT{c.left + 3, top, c.left + 3 + kBoxSide, top + kBoxSide};
}

RECT ButtonRect(HWND h)
{
    RECT c;
    GetClientRect(h, &c);
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    // With a client width of 100 and a scroll bar width of 17 the button spans 82 to 99. The
    // maximum stops it from passing the left edge of a narrow picker.
    return RECT{std::max<LONG>(c.left, c.right - w - 1), c.top + 1, c.right - 1, c.bottom - 1};
}

// Gives one rectangle for each token, literals included, so that an index here is also an index
// into tokens and can be compared with field.
std::vector<RECT> FieldRects(HWND h, const PickerState* s)
{
    RECT client;
    GetClientRect(h, &client);
    const int line = window::LineHeight(h);
    const int top = (client.top + client.bottom - line) / 2;
    std::vector<RECT> rects;
    // With a check box the fields start at 3 + 13 + 3 = 19 from the left, else at 2.
    int x = StyleOf(h) & DTS_SHOWNONE ? CheckBoxRect(h).right + 3 : 2;
    for (const Token& t : s->tokens) {
        const int w = window::TextWidth(h, Show(t, s->time));
        rects.push_back(RECT{x, top, x + w, top + line});
        x += w;
    }
    return rects;
}

// The plain look: a framed field on the window colour (the face's when disabled) with the fields' text; the field
// being edited in the highlight colours while the picker has the focus; the text gray when the picker is disabled
// or holds no time (DTS_SHOWNONE with its box clear), as the fields then take no input.
void Draw(HWND h, const PickerState* s, HDC dc)
{
    const bool enabled = IsWindowEnabled(h) != FALSE;
    HBRUSH back = window::ControlColors(h, dc, WM_CTLCOLOREDIT);
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, enabled ? back : GetSysColorBrush(COLOR_3DFACE));
    FrameRect(dc, &c, GetSysColorBrush(COLOR_3DSHADOW));
    const DWORD style = StyleOf(h);
    const int arrows = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    const RECT button = ButtonRect(h);
    if (style & DTS_UPDOWN) {
        RECT up = button, down = button;
        // Both arrows share the middle line, which is also the line WM_LBUTTONDOWN uses to tell up
        // from down.
        up.bottom = down.top = (button.top + button.bottom) / 2;
        window::FlatBox(dc, up, COLOR_3DFACE, COLOR_3DSHADOW);
        window::FlatBox(dc, down, COLOR_3DFACE, COLOR_3DSHADOW);
        window::Arrow(dc, up, true, arrows);
        window::Arrow(dc, down, false, arrows);
    } else {
        window::FlatBox(dc, button, COLOR_3DFACE, COLOR_3DSHADOW);
        window::Arrow(dc, button, false, arrows);
    }
    if (style & DTS_SHOWNONE) {
        window::CheckBox(dc, CheckBoxRect(h), s->none ? BST_UNCHECKED : BST_CHECKED,
                         enabled ? COLOR_WINDOW : COLOR_3DFACE, enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    }
    // The fields stop before the button.
    IntersectClipRect(dc, c.left + 1, c.top + 1, button.left, c.bottom - 1);
    // Without a time no field is highlighted, since StepField and Typed ignore input then.
    const bool focused = GetFocus() == h && !s->none && enabled;
    const auto rects = FieldRects(h, s);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const bool current = focused && static_cast<int>(i) == s->field;
        SetTextColor(dc, GetSysColor(!enabled || s->none ? COLOR_GRAYTEXT
                                     : current           ? COLOR_HIGHLIGHTTEXT
                                                         : COLOR_WINDOWTEXT));
        if (current) FillRect(dc, &rects[i], GetSysColorBrush(COLOR_HIGHLIGHT));
        // The fields are drawn from the stored time even when there is none, in gray, although the
        // window text is empty then.
        const std::u16string shown = Show(s->tokens[i], s->time);
        window::ControlText(h, dc, shown, rects[i], DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    }
}

// Finishes a change made by the user. The weekday and the text are renewed before the parent is
// told, so a handler that reads the picker finds the new value.
void Told(HWND h, PickerState* s)
{
    s->time.wDayOfWeek = DayOfWeek(s->time.wYear, s->time.wMonth, s->time.wDay);
    Refresh(h, s);
    NMDATETIMECHANGE nm{};
    nm.dwFlags = s->none ? GDT_NONE : GDT_VALID;
    nm.st = s->time;
    NotifyParent(h, DTN_DATETIMECHANGE, &nm.nmhdr);
}

// Sets a field to a value when it is one the field can hold; the day is kept within the month.
bool SetField(PickerState* s, const Token& t, int value)
{
    // Works on a copy, so a refused value leaves the stored time as it was.
    SYSTEMTIME st = s->time;
    switch (t.kind) {
    case 'd': st.wDay = static_cast<WORD>(value); break;
    case 'M': st.wMonth = static_cast<WORD>(value); break;
    // A year of two digits is taken into this century: 31 becomes 2031.
    case 'y': st.wYear = static_cast<WORD>(t.count <= 2 ? 2000 + value % 100 : value); break;
    case 'h': {
        // Checked here because the conversion below would turn 0 or 13 into an hour that passes
        // Valid.
        if (value < 1 || value > 12) return false;
        const bool pm = st.wHour >= 12;
        // The half of the day is kept: at 15:00 a 4 gives 4 + 12 = 16. A 12 counts as 0 first, so
        // it gives 0 in the morning and 12 in the afternoon.
        st.wHour = static_cast<WORD>(value % 12 + (pm ? 12 : 0));
        break;
    }
    case 'H': st.wHour = static_cast<WORD>(value); break;
    case 'm': st.wMinute = static_cast<WORD>(value); break;
    case 's': st.wSecond = static_cast<WORD>(value); break;
    default: return false;
    }
    // Without this, going from 31 January to February would fail as an invalid date; in 2024 the
    // day becomes 29 instead.
    if (t.kind == 'M' || t.kind == 'y')
        if (st.wMonth >= 1 && st.wMonth <= 12 && st.wYear >= 1601)
            st.wDay = static_cast<WORD>(std::min<int>(st.wDay, DaysIn(st.wYear, st.wMonth)));
    if (!Valid(st) || value < 0) return false;
    s->time = st;
    return true;
}

// Moves the current field by one within its own range. Other fields are not carried into, so 10:59
// stepped up in the minutes gives 10:00.
void StepField(HWND h, PickerState* s, int direction)
{
    if (s->field < 0 || s->none) return;
    const Token& t = s->tokens[static_cast<std::size_t>(s->field)];
    const SYSTEMTIME& st = s->time;
    int value = 0, low = 0, high = 0;
    switch (t.kind) {
    case 'd': value = st.wDay, low = 1, high = DaysIn(st.wYear, st.wMonth); break;
    case 'M': value = st.wMonth, low = 1, high = 12; break;
    case 'y':
        value = t.count <= 2 ? st.wYear % 100 : st.wYear, low = t.count <= 2 ? 0 : 1601,
        high = t.count <= 2 ? 99 : 9999;
        break;
    case 'h': value = st.wHour % 12 == 0 ? 12 : st.wHour % 12, low = 1, high = 12; break;
    case 'H': value = st.wHour, low = 0, high = 23; break;
    case 'm': value = st.wMinute, low = 0, high = 59; break;
    case 's': value = st.wSecond, low = 0, high = 59; break;
    case 't':
        // Twelve hours on modulo 24 swaps AM and PM in either direction and leaves the date alone:
        // 15 gives 27 % 24 = 3.
        s->time.wHour = static_cast<WORD>((st.wHour + 12) % 24);
        Told(h, s);
        return;
    default: return;
    }
    value += direction;
    // Past an end the value goes on at the other: minute 59 + 1 is 60, which becomes 0, and 0 - 1
    // becomes 59.
    if (value > high) value = low;
    if (value < low) value = high;
    if (SetField(s, t, value)) Told(h, s);
}

// Looks for the next editable token in the direction, passing over literals and weekday names. At
// either end the field stays where it is, but the typed digits are dropped even so.
void MoveField(HWND h, PickerState* s, int direction)
{
    s->typed.clear();
    InvalidateRect(h, nullptr, FALSE);
    const int n = static_cast<int>(s->tokens.size());
    // From -1 with direction 1 the search starts at token 0, which is how the first field gets
    // chosen.
    for (int i = s->field + direction; i >= 0 && i < n; i += direction)
        if (Editable(s->tokens[static_cast<std::size_t>(i)])) {
            s->field = i;
            return;
        }
}

// Takes one character for the current field. Each accepted digit changes the time and is told at
// once, not only when the field is full.
void Typed(HWND h, PickerState* s, char16_t c)
{
    if (s->field < 0 || s->none) return;
    const Token& t = s->tokens[static_cast<std::size_t>(s->field)];
    if (t.kind == 't') {
        const char16_t up = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
        // Only a letter for the other half of the day changes the time and is told; the same
        // letter again just moves on to the next field.
        if ((up == u'A' && s->time.wHour >= 12) || (up == u'P' && s->time.wHour < 12)) {
            s->time.wHour = static_cast<WORD>((s->time.wHour + 12) % 24);
            Told(h, s);
        }
        if (up == u'A' || up == u'P') MoveField(h, s, 1);
        return;
    }
    // Read before Told, whose Refresh replaces the tokens and leaves t dangling.
    const int digits = Digits(t);
    if (c < u'0' || c > u'9' || digits == 0) return;
    s->typed.push_back(c);
    // Only digits get this far and a full field empties the buffer, so the conversion has a short,
    // valid number to work on.
    int value = std::stoi(std::string(s->typed.begin(), s->typed.end()));
    // In an "HH" field 2 sets the hour to 2; a 5 after it makes 25, which is refused, so the field
    // starts over and holds 5.
    if (!SetField(s, t, value)) {
        // A value the field cannot hold starts the field anew with the digit typed.
        s->typed.assign(1, c);
        value = c - u'0';
        // A first 0 in a day or month is no value yet but stays in the buffer, so that a 5 after
        // it reads as 05.
        if (!SetField(s, t, value) && digits > 1) return;
    }
    Told(h, s);
    if (static_cast<int>(s->typed.size()) >= digits) MoveField(h, s, 1);
}

LRESULT CALLBACK PickerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = StateOf<PickerState>(h);
    // Messages that come before WM_NCCREATE has made the state, or after WM_NCDESTROY has dropped
    // it, get the default handling.
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: {
        s = window::MakeState<PickerState>(h);
        GetLocalTime(&s->time);
        // No field shows milliseconds, so a picker starts on a whole second.
        s->time.wMilliseconds = 0;
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    case WM_CREATE: Refresh(h, s); return 0;
    case WM_PAINT: window::Painted(h, [&](HDC dc) { Draw(h, s, dc); }); return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_NCDESTROY: window::DropState<PickerState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_SETTEXT: return FALSE;  // the text is the time's
    case WM_STYLECHANGED:
    case WM_SETFONT: {
        // The default procedure must take the new font before Refresh asks for a repaint. A
        // changed style can also mean another default format.
        const LRESULT r = msg == WM_SETFONT ? DefWindowProcW(h, msg, wParam, lParam) : 0;
        Refresh(h, s);
        return r;
    }
    // Keeps a dialog from using the arrow keys for moving between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        // Only the first focus picks a field; later ones come back to the field edited last.
        if (s->field < 0) MoveField(h, s, 1);
        InvalidateRect(h, nullptr, FALSE);
        NotifyParent(h, NM_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->typed.clear();
        InvalidateRect(h, nullptr, FALSE);
        NotifyParent(h, NM_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        // Comes first because WM_SETFOCUS picks a field when there is none yet, so a first click
        // on an arrow already has one to step.
        SetFocus(h);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT box = CheckBoxRect(h), button = ButtonRect(h);
        if ((StyleOf(h) & DTS_SHOWNONE) && PtInRect(&box, pt)) {
            s->none = !s->none;
            s->typed.clear();
            Told(h, s);
            return 0;
        }
        if ((StyleOf(h) & DTS_UPDOWN) && PtInRect(&button, pt)) {
            StepField(h, s, pt.y < (button.top + button.bottom) / 2 ? 1 : -1);
            return 0;
        }
        // A field is chosen by the column of the click, as the fields are one line in the middle of the height.
        const auto rects = FieldRects(h, s);
        // The right edge is left out, so a click on the border of two fields belongs to one of
        // them. A click on a literal or a weekday name keeps the current field.
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (Editable(s->tokens[i]) && pt.x >= rects[i].left && pt.x < rects[i].right) {
                s->field = static_cast<int>(i);
                s->typed.clear();
                InvalidateRect(h, nullptr, FALSE);
            }
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT: MoveField(h, s, -1); break;
        case VK_RIGHT: MoveField(h, s, 1); break;
        case VK_UP: StepField(h, s, 1); break;
        case VK_DOWN: StepField(h, s, -1); break;
        default: break;
        }
        return 0;
    case WM_CHAR: Typed(h, s, static_cast<char16_t>(wParam)); return 0;
    case DTM_GETSYSTEMTIME: {
        // Without a time the caller's structure is left untouched, so the answer has to be checked
        // before it is read.
        if (s->none) return GDT_NONE;
        if (lParam) *reinterpret_cast<SYSTEMTIME*>(lParam) = s->time;
        return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
        if (wParam == GDT_NONE) {
            // A picker without the check box cannot be emptied, as the user would have no way to
            // bring the time back.
            if (!(StyleOf(h) & DTS_SHOWNONE)) return FALSE;
            s->none = true;
            Refresh(h, s);
            return TRUE;
        }
        const auto* t = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (wParam != GDT_VALID || !t || !Valid(*t)) return FALSE;
        s->time = *t;
        // The caller's weekday is not relied on: Valid does not look at it, and day names are
        // shown from it.
        s->time.wDayOfWeek = DayOfWeek(t->wYear, t->wMonth, t->wDay);
        s->none = false;
        Refresh(h, s);
        return TRUE;
    }
    case DTM_SETFORMATW:
        // Null or an empty text goes back to the format of the style.
        s->format = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        s->field = -1;
        Refresh(h, s);
        // With the focus already here no WM_SETFOCUS will follow, so the first field of the new
        // format is chosen now.
        if (GetFocus() == h) MoveField(h, s, 1);
        return TRUE;
    case DTM_GETRANGE: return 0;
    case DTM_SETRANGE: return TRUE;
    case kQueryDateFields: {
        auto* out = reinterpret_cast<std::vector<DateField>*>(lParam);
        const auto rects = FieldRects(h, s);
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const Token& t = s->tokens[i];
            if (!Editable(t)) continue;
            const char kind = t.kind == 'h' ? 'h' : t.kind;
            // A month shown by name takes no digits and is not offered to the driver; AM/PM is,
            // with 0 digits.
            if (t.kind == 'M' && t.count >= 3) continue;
            out->push_back(DateField{rects[i], kind, Digits(t)});
        }
        return TRUE;
    }
    case kQueryState: {
        char buffer[48];
        const SYSTEMTIME& t = s->time;
        // The state is written in a fixed form, whatever format the picker shows, for example "
        // date=2024-02-29" or " time=15:04:00".
        if (s->none) std::snprintf(buffer, sizeof buffer, " none");
        else if ((StyleOf(h) & 0xD) == DTS_TIMEFORMAT)
            std::snprintf(buffer, sizeof buffer, " time=%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
        else std::snprintf(buffer, sizeof buffer, " date=%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
        *reinterpret_cast<std::string*>(lParam) = buffer;
        return TRUE;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

WNDPROC DateTimeProcedure() { return PickerProc; }

}  // namespace qvp::commctl
