// The "Edit" class: single- and multi-line text with a selection and caret, password, read-only and number-only
// edits, a text limit and a one-step undo, notifying EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE and EN_CHANGE in
// Windows' order.
#include <algorithm>

#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/text.h"
#include "window/Controls.h"

namespace qvp::window {

namespace {

constexpr size_t kDefaultLimit = 30000;
constexpr size_t kMaxLimit = 0x7FFFFFFE;

struct EditState {
    std::u16string text;
    size_t anchor = 0, caret = 0;  // the selection runs between them
    size_t limit = kDefaultLimit;
    std::u16string undoText;
    size_t undoAnchor = 0, undoCaret = 0;
    bool canUndo = false;
    bool typing = false;  // characters typed since the last other change join one undo step
    bool modified = false;
    bool focused = false;
    bool selecting = false;  // the left button is down in it
    WCHAR password = u'*';
    // The formatting rectangle set by EM_SETRECT(NP); without one the text lies in the client area less a margin
    // of two pixels at the sides and one at the top.
    bool formatSet = false;
    RECT format{0, 0, 0, 0};
};

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

RECT FormatRect(HWND h, const EditState* s)
{
    if (s->formatSet) return s->format;
    RECT c;
    GetClientRect(h, &c);
    return RECT{c.left + 2, c.top + 1, c.right - 2, c.bottom};
}
size_t SelStart(const EditState* s) { return std::min(s->anchor, s->caret); }
size_t SelEnd(const EditState* s) { return std::max(s->anchor, s->caret); }

// Keeps the window's own text (GetWindowText, WM_GETTEXT) the edit's text.
void Sync(HWND h, const EditState* s) { DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.c_str())); }

void Changed(HWND h, EditState* s)
{
    s->modified = true;
    Sync(h, s);
    // Windows tells before the new text is shown (EN_UPDATE) and after (EN_CHANGE).
    Notify(h, EN_UPDATE);
    InvalidateRect(h, nullptr, TRUE);
    Notify(h, EN_CHANGE);
}

void RememberForUndo(EditState* s, bool typing)
{
    if (typing && s->typing) return;
    s->undoText = s->text;
    s->undoAnchor = s->anchor;
    s->undoCaret = s->caret;
    s->canUndo = true;
    s->typing = typing;
}

// Replaces the selection with text, within the limit; false (nothing changes) when the result would pass it.
bool Replace(HWND h, EditState* s, std::u16string_view text, bool typing, bool undoable)
{
    const size_t start = SelStart(s), end = SelEnd(s);
    if (s->text.size() - (end - start) + text.size() > s->limit) return false;
    if (undoable) RememberForUndo(s, typing);
    s->text.replace(start, end - start, text);
    s->anchor = s->caret = start + text.size();
    Changed(h, s);
    return true;
}

std::u16string Filtered(HWND h, std::u16string text)
{
    const DWORD style = Style(h);
    for (auto& c : text) {
        if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    }
    if (!(style & ES_MULTILINE)) {
        // A single line keeps no line ends.
        const size_t end = text.find_first_of(u"\r\n");
        if (end != std::u16string::npos) text.resize(end);
    }
    return text;
}

void Select(HWND h, EditState* s, size_t anchor, size_t caret)
{
    s->anchor = std::min(anchor, s->text.size());
    s->caret = std::min(caret, s->text.size());
    s->typing = false;
    InvalidateRect(h, nullptr, FALSE);
}

std::u16string Shown(HWND h, const EditState* s)
{
    if (!(Style(h) & ES_PASSWORD)) return s->text;
    return std::u16string(s->text.size(), s->password ? char16_t(s->password) : u'*');
}

// Where a single line's text starts: at the formatting rectangle's left, or centred or right-aligned in it.
int TextLeft(HWND h, const RECT& format, std::u16string_view shown)
{
    const DWORD style = Style(h);
    const int width = TextWidth(h, shown);
    if (style & ES_CENTER) return (format.left + format.right - width) / 2;
    if (style & ES_RIGHT) return format.right - width;
    return format.left;
}

// The character position nearest to x pixels in the client area (a single line; the shown text of a password),
// measured where Draw puts the text.
size_t PositionAt(HWND h, const EditState* s, int x)
{
    const std::u16string shown = Shown(h, s);
    int left = TextLeft(h, FormatRect(h, s), shown);
    for (size_t i = 0; i < shown.size(); ++i) {
        const int w = TextWidth(h, std::u16string_view(shown).substr(i, 1));
        if (x < left + w / 2) return i;
        left += w;
    }
    return s->text.size();
}

void TypeChar(HWND h, EditState* s, char16_t c)
{
    const DWORD style = Style(h);
    if (c == VK_BACK) {
        if (style & ES_READONLY) return;
        if (SelStart(s) == SelEnd(s)) {
            if (s->caret == 0) return;
            s->anchor = s->caret - 1;
        }
        Replace(h, s, u"", false, true);
        return;
    }
    if (c == 0x01) {  // Ctrl+A
        Select(h, s, 0, s->text.size());
        return;
    }
    if (c == 0x1A) {  // Ctrl+Z
        SendMessageW(h, EM_UNDO, 0, 0);
        return;
    }
    if (c == u'\r' || c == u'\n') {
        if (!(style & ES_MULTILINE) || (style & ES_READONLY)) return;
        if (!Replace(h, s, u"\r\n", false, true)) {
            MessageBeep(0);
            Notify(h, EN_MAXTEXT);
        }
        return;
    }
    if (c < 0x20 && c != u'\t') return;
    if (style & ES_READONLY) {
        MessageBeep(0);
        return;
    }
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return;
    }
    const std::u16string one = Filtered(h, std::u16string(1, c));
    if (!Replace(h, s, one, true, true)) {
        // Past the limit: refused with a beep, as Windows does, and EN_MAXTEXT to the parent.
        MessageBeep(0);
        Notify(h, EN_MAXTEXT);
    }
}

// The edit of a combo box, which leaves the keys of the list to the combo box.
HWND ComboOf(HWND h)
{
    HWND parent = GetParent(h);
    WCHAR cls[16] = {};
    return parent && GetClassNameW(parent, cls, 16) && lstrcmpiW(cls, u"ComboBox") == 0 ? parent : nullptr;
}

bool ComboKey(HWND combo, WPARAM key)
{
    return key == VK_UP || key == VK_DOWN || key == VK_F4 || key == VK_PRIOR || key == VK_NEXT ||
           ((key == VK_RETURN || key == VK_ESCAPE) && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
}

void Key(HWND h, EditState* s, WPARAM key)
{
    if (HWND combo = ComboOf(h); combo && ComboKey(combo, key)) {
        SendMessageW(combo, WM_KEYDOWN, key, 0);
        return;
    }
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    size_t caret = s->caret;
    switch (key) {
    case VK_LEFT: caret = caret ? caret - 1 : 0; break;
    case VK_RIGHT: caret = std::min(caret + 1, s->text.size()); break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = s->text.size(); break;
    case VK_DELETE:
        if (Style(h) & ES_READONLY) return;
        if (SelStart(s) == SelEnd(s)) {
            if (s->caret >= s->text.size()) return;
            s->anchor = s->caret + 1;
        }
        Replace(h, s, u"", false, true);
        return;
    default: return;
    }
    // Without Shift an arrow collapses a selection onto its side.
    if (!shift && SelStart(s) != SelEnd(s) && (key == VK_LEFT || key == VK_RIGHT))
        caret = key == VK_LEFT ? SelStart(s) : SelEnd(s);
    Select(h, s, shift ? s->anchor : caret, caret);
}

// The plain look: the parent's brush (a field's, or the face's when read-only or disabled), the text in the
// formatting rectangle and clipped to it (centred or right-aligned by its style; password characters for a
// password), the selection in the highlight colours while focused, and the caret as a line.
void Draw(HWND h, const EditState* s, HDC dc)
{
    const DWORD style = Style(h);
    const bool field = !(style & ES_READONLY) && IsWindowEnabled(h);
    HBRUSH back = ControlColors(h, dc, field ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, back);
    const std::u16string shown = Shown(h, s);
    const RECT text = FormatRect(h, s);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
    if (style & ES_MULTILINE) {
        ControlText(h, dc, shown, text, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
        RestoreDC(dc, saved);
        return;
    }
    const int x = TextLeft(h, text, shown);
    const size_t a = SelStart(s), b = SelEnd(s);
    auto run = [&](size_t from, size_t to, bool selected) {
        if (from >= to) return;
        const std::u16string part = shown.substr(from, to - from);
        const int left = x + TextWidth(h, std::u16string_view(shown).substr(0, from));
        RECT r{left, text.top, left + TextWidth(h, part), text.top + LineHeight(h)};
        if (selected) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        ControlText(h, dc, part, r, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
        if (selected) SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    };
    const bool showSelection = s->focused && a < b;
    run(0, showSelection ? a : shown.size(), false);
    if (showSelection) {
        run(a, b, true);
        run(b, shown.size(), false);
    }
    if (s->focused && a == b) {
        const int at = x + TextWidth(h, std::u16string_view(shown).substr(0, std::min(s->caret, shown.size())));
        RECT caret{at, text.top, at + 1, text.top + LineHeight(h)};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    RestoreDC(dc, saved);
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState* s = StateOf<EditState>(h);
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    const DWORD style = Style(h);
    switch (msg) {
    case WM_NCCREATE: {
        EditState* made = MakeState<EditState>(h);
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (cs && cs->lpszName) made->text = Filtered(h, cs->lpszName);
        if (!DefWindowProcW(h, msg, wParam, lParam)) return FALSE;
        Sync(h, made);
        return TRUE;
    }
    case WM_NCDESTROY: DropState<EditState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const auto* m = reinterpret_cast<const MSG*>(lParam);
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN) && m && m->message == WM_KEYDOWN &&
            m->wParam == VK_RETURN)
            code |= DLGC_WANTMESSAGE;
        if (HWND combo = ComboOf(h); combo && m && m->message == WM_KEYDOWN && ComboKey(combo, m->wParam))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETTEXT: {
        s->text = Filtered(h, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
        s->anchor = s->caret = 0;
        s->canUndo = s->typing = s->modified = false;
        Sync(h, s);
        // A multi-line edit does not tell of text set this way; a single line does.
        if (!(style & ES_MULTILINE)) {
            Notify(h, EN_UPDATE);
            Notify(h, EN_CHANGE);
        }
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case WM_CHAR: TypeChar(h, s, static_cast<char16_t>(wParam)); return 0;
    case WM_KEYDOWN: Key(h, s, wParam); return 0;
    case WM_SYSKEYDOWN:
        if (HWND combo = ComboOf(h); combo && (wParam == VK_DOWN || wParam == VK_UP))
            return SendMessageW(combo, msg, wParam, lParam);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_LBUTTONDOWN: {
        SetFocus(h);
        SetCapture(h);
        s->selecting = true;
        const size_t at = PositionAt(h, s, GET_X_LPARAM(lParam));
        Select(h, s, (wParam & MK_SHIFT) ? s->anchor : at, at);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->selecting) Select(h, s, s->anchor, PositionAt(h, s, GET_X_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONUP:
        if (s->selecting) {
            s->selecting = false;
            if (GetCapture() == h) ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: Select(h, s, 0, s->text.size()); return 0;
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(h, nullptr, FALSE);
        Notify(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        s->typing = false;
        InvalidateRect(h, nullptr, FALSE);
        Notify(h, EN_KILLFOCUS);
        return 0;
    case WM_PAINT: Painted(h, [&](HDC dc) { Draw(h, s, dc); }); return 0;
    case WM_CLEAR:
        if (!(style & ES_READONLY) && SelStart(s) != SelEnd(s)) Replace(h, s, u"", false, true);
        return 0;
    case WM_UNDO:
    case EM_UNDO: {
        if (!s->canUndo || (style & ES_READONLY)) return s->canUndo ? FALSE : FALSE;
        // One step: the undone text becomes what a second undo brings back.
        std::swap(s->text, s->undoText);
        std::swap(s->anchor, s->undoAnchor);
        std::swap(s->caret, s->undoCaret);
        s->typing = false;
        Changed(h, s);
        return TRUE;
    }
    case EM_CANUNDO: return s->canUndo;
    case EM_EMPTYUNDOBUFFER:
        s->canUndo = s->typing = false;
        s->undoText.clear();
        return 0;
    case EM_GETSEL: {
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelStart(s));
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelEnd(s));
        return MAKELRESULT(std::min<size_t>(SelStart(s), 0xFFFF), std::min<size_t>(SelEnd(s), 0xFFFF));
    }
    case EM_SETSEL: {
        // A start of -1 removes the selection; an end of -1 (or past the text) is the text's end.
        const auto start = static_cast<int>(wParam), end = static_cast<int>(lParam);
        if (start < 0) {
            Select(h, s, s->caret, s->caret);
            return 0;
        }
        const size_t e = end < 0 ? s->text.size() : static_cast<size_t>(end);
        Select(h, s, static_cast<size_t>(start), e);
        return 0;
    }
    case EM_REPLACESEL: {
        if (!lParam) return 0;
        const std::u16string text = Filtered(h, reinterpret_cast<LPCWSTR>(lParam));
        if (!Replace(h, s, text, false, wParam != 0)) {
            // As much of the text as the limit leaves room for.
            const size_t room = s->limit - (s->text.size() - (SelEnd(s) - SelStart(s)));
            Replace(h, s, std::u16string_view(text).substr(0, room), false, wParam != 0);
            Notify(h, EN_MAXTEXT);
        }
        return 0;
    }
    case EM_LIMITTEXT: s->limit = wParam ? std::min<size_t>(wParam, kMaxLimit) : kMaxLimit; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case EM_SETREADONLY:
        SetWindowLongW(h, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case EM_SETPASSWORDCHAR:
        if (style & ES_MULTILINE) return 0;
        s->password = static_cast<WCHAR>(wParam);
        SetWindowLongW(h, GWL_STYLE, wParam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD));
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case EM_GETPASSWORDCHAR: return (style & ES_PASSWORD) ? s->password : 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        // A null rectangle brings back the default; only EM_SETRECT shows the text anew.
        s->formatSet = lParam != 0;
        if (lParam) s->format = *reinterpret_cast<const RECT*>(lParam);
        if (msg == EM_SETRECT) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = FormatRect(h, s);
        return 0;
    case EM_GETLINECOUNT: {
        if (!(style & ES_MULTILINE)) return 1;
        size_t lines = 1;
        for (size_t i = 0; i < s->text.size(); ++i)
            if (s->text[i] == u'\n' || (s->text[i] == u'\r' && (i + 1 == s->text.size() || s->text[i + 1] != u'\n')))
                ++lines;
        return static_cast<LRESULT>(lines);
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

WNDPROC EditProcedure() { return EditProc; }

}  // namespace qvp::window
