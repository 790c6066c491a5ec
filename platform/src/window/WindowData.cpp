// A window's data: its words (the fixed ones and the extra bytes), its text and its properties.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "text/CodePages.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

// Whether `size` bytes at an offset lie within the extra bytes.
bool ExtraRange(const std::vector<BYTE>& extra, int index, std::size_t size)
{
    // The sign is tested first because a negative index would turn into a huge unsigned number in
    // the cast. With 12 extra bytes and an 8-byte value, index 4 passes (4 + 8 = 12) and index 5
    // does not.
    return index >= 0 && static_cast<std::size_t>(index) + size <= extra.size();
}

// A property's name as it is compared: upper case, or "#" and the atom's number.
std::u16string PropKey(LPCWSTR name)
{
    // An atom arrives as a small number in the pointer itself and must not be read through, so it
    // is told apart before the loop. Atom 5 gives "#5". A null name would count as the atom 0, so
    // the property functions turn null away before they call this.
    std::u16string key;
    if (IS_INTRESOURCE(name)) {
        key.push_back(u'#');
        for (char c : std::to_string(reinterpret_cast<uintptr_t>(name))) key.push_back(static_cast<char16_t>(c));
        return key;
    }
    for (const char16_t* p = name; *p; ++p) key.push_back(text::ToUpper(*p));
    return key;
}

}  // namespace

}  // namespace qvp::window

using namespace qvp::window;

// Windows' GetWindowLongPtrW: the fixed words, or the extra bytes at a non-negative index.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // A top-level window's parent field holds the desktop, so its owner is answered instead.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    // The cast through LONG extends the sign: a style of 0x80000000 comes back as a negative
    // number, not as a large positive one.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    default: break;
    }
    // A negative index that matched no case ends here too, and the range test refuses it.
    if (!ExtraRange(w->extra, nIndex, sizeof(LONG_PTR))) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR v;
    // Copied bytewise, since the index need not be aligned for a LONG_PTR.
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
}

// Windows' SetWindowLongPtrW: answers the old value; styles are announced with WM_STYLECHANGING/-CHANGED.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    // Styles take their own path because the two messages must be sent without the lock, so it is
    // taken once to read the old style and again to store the new one.
    if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE) {
        STYLESTRUCT change{};
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            change.styleOld = nIndex == GWL_STYLE ? w->style : w->exStyle;
        }
        change.styleNew = static_cast<DWORD>(dwNewLong);
        const WPARAM which = nIndex == GWL_STYLE ? static_cast<WPARAM>(-16) : static_cast<WPARAM>(-20);
        // The procedure gets a pointer to the structure and may alter styleNew. What is stored
        // below is read from there, not from dwNewLong.
        SendMessageW(hWnd, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&change));
        // The procedure may have destroyed the window during the message.
        if (!Find(hWnd)) return 0;
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            // The visible bit is read from the window now, not from styleOld, so a ShowWindow made
            // while WM_STYLECHANGING was handled is kept.
            if (nIndex == GWL_STYLE) {
                // WS_VISIBLE goes with ShowWindow; keep the window's own, as Windows keeps its visibility.
                w->style = (change.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
            } else {
                w->exStyle = change.styleNew;
            }
        }
        SendMessageW(hWnd, WM_STYLECHANGED, which, reinterpret_cast<LPARAM>(&change));
        SetLastError(ERROR_SUCCESS);
        return static_cast<LONG>(change.styleOld);
    }
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    LONG_PTR old = 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        // A window must keep a procedure to call, so null is refused and the old one stays.
        if (!dwNewLong) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
        break;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(dwNewLong);
        break;
    case GWLP_HWNDPARENT:
        // Only an owner can be changed here; a child's parent is left alone.
        if (w->style & WS_CHILD) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<LONG_PTR>(w->owner);
        w->owner = reinterpret_cast<HWND>(dwNewLong);
        break;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = dwNewLong;
        break;
    case GWLP_ID:
        old = w->id;
        w->id = dwNewLong;
        break;
    default:
        if (!ExtraRange(w->extra, nIndex, sizeof(LONG_PTR))) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
        break;
    }
    // An old value of 0 is valid, so the cleared error code is what tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    return old;
}

namespace {

// A value of the window's extra bytes at an index; 0 with ERROR_INVALID_INDEX past them. With a new value, it is
// stored and the old one answered.
template <typename T>
T ExtraValue(HWND hWnd, int nIndex, const T* newValue)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    if (!ExtraRange(w->extra, nIndex, sizeof(T))) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // The old value is read before the new one goes over the same bytes; a null newValue makes
    // this a plain read.
    T old;
    std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
    if (newValue) std::memcpy(w->extra.data() + nIndex, newValue, sizeof *newValue);
    return old;
}

}  // namespace

LONG GetWindowLongW(HWND hWnd, int nIndex)
{
    // Extra bytes are reached four at a time here. With 4 extra bytes, index 0 works, while
    // GetWindowLongPtrW would ask for a whole LONG_PTR and could fail.
    if (nIndex >= 0) return ExtraValue<LONG>(hWnd, nIndex, nullptr);
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong)
{
    // Writing just a LONG leaves the neighbouring extra bytes as they were, which
    // SetWindowLongPtrW would overwrite where LONG_PTR is wider.
    if (nIndex >= 0) return ExtraValue<LONG>(hWnd, nIndex, &dwNewLong);
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

// Words exist only in the extra bytes: a negative index gives 0 with ERROR_INVALID_INDEX.
WORD GetWindowWord(HWND hWnd, int nIndex) { return ExtraValue<WORD>(hWnd, nIndex, nullptr); }

WORD SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord) { return ExtraValue<WORD>(hWnd, nIndex, &wNewWord); }

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    if (!Live(hWnd)) return FALSE;
    // The text goes through the window's procedure, which may treat it its own way. Null is sent
    // as an empty string.
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u"")) != 0;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    if (!Live(hWnd)) return 0;
    if (!lpString || nMaxCount <= 0) return 0;
    // The buffer reads as empty even if the procedure leaves it untouched.
    lpString[0] = 0;
    return static_cast<int>(
        SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthW(HWND hWnd)
{
    if (!Live(hWnd)) return 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

int InternalGetWindowText(HWND hWnd, LPWSTR pString, int cchMaxCount)
{
    // Reads the stored text directly and sends no message, so the procedure has no say in the
    // result, unlike GetWindowTextW.
    auto w = Live(hWnd);
    if (!w || !pString || cchMaxCount <= 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // One place is kept for the terminator: with room for 5, a text of 8 characters is cut to 4;
    // with room for 1, only the terminator is written.
    std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(cchMaxCount - 1));
    std::copy_n(w->text.data(), n, pString);
    pString[n] = 0;
    return static_cast<int>(n);
}

BOOL SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    if (!lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string key = PropKey(lpString);
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // An existing entry is overwritten, so a key occurs once in the list and the other property
    // functions can stop at the first match.
    for (auto& [name, value] : w->props)
        if (name == key) {
            value = hData;
            return TRUE;
        }
    w->props.emplace_back(std::move(key), hData);
    return TRUE;
}

HANDLE GetPropW(HWND hWnd, LPCWSTR lpString)
{
    auto w = Live(hWnd);
    if (!w || !lpString) return nullptr;
    std::u16string key = PropKey(lpString);
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    for (auto& [name, value] : w->props)
        if (name == key) return value;
    // Null also comes back for a property stored with a null handle, so the two cases look alike
    // to the caller.
    return nullptr;
}

HANDLE RemovePropW(HWND hWnd, LPCWSTR lpString)
{
    auto w = Live(hWnd);
    if (!w || !lpString) return nullptr;
    std::u16string key = PropKey(lpString);
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == key) {
            // The handle is taken out first because erase invalidates the iterator. It is handed
            // back to the caller, not closed.
            HANDLE value = it->second;
            w->props.erase(it);
            return value;
        }
    return nullptr;
}
