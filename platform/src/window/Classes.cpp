// Window classes: the process's registered classes and the built-in ones, by name (without case) or atom.
#include <algorithm>
#include <cstring>

#include "commctl/CommonControls.h"
#include "commctl/SheetClasses.h"
#include "text/CodePages.h"
#include "window/Controls.h"
#include "window/Menus.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

// Registers under the lock held; 0 with the error set when the name is taken.
ATOM AddClass(const WNDCLASSEXW& wc, bool builtin, ATOM atom)
{
    auto& sys = Sys();
    // A copy, so the class does not depend on the caller's string after registration.
    std::u16string name = wc.lpszClassName;
    // Names are unique in the whole process, whatever instance registers them, and built-in names
    // count too.
    for (auto& c : sys.classes)
        if (text::EqualsNoCase(c->name, name)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    auto c = std::make_shared<WindowClass>();
    c->name = name;
    // Built-in classes may bring a fixed atom; 0 asks for the next free number. A refused name
    // returns earlier and uses up no number.
    c->atom = atom ? atom : sys.nextAtom++;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->clsExtra = wc.cbClsExtra;
    c->wndExtra = wc.cbWndExtra;
    c->instance = wc.hInstance;
    c->icon = wc.hIcon;
    c->iconSm = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    // A text name is copied and menuName then points into that copy, so the class object must stay
    // where it is; the list holds shared pointers, so growing it does not move the object. A
    // resource number or null is kept as it is.
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName)) {
        c->menuNameText = wc.lpszMenuName;
        c->menuName = c->menuNameText.c_str();
    } else {
        c->menuName = wc.lpszMenuName;
    }
    // The class's extra bytes start as zero and are reached through GetClassLongPtrW and
    // SetClassLongPtrW.
    c->extra.assign(static_cast<std::size_t>(wc.cbClsExtra), 0);
    c->builtin = builtin;
    sys.classes.push_back(c);
    return c->atom;
}

// The caller must hold the lock. A name whose upper bits are zero is an atom passed as a pointer
// and is compared by number, so 0x8002 finds the dialog class just as "#32770" does.
std::shared_ptr<WindowClass> FindLocked(LPCWSTR name)
{
    if (!name) return nullptr;
    for (auto& c : Sys().classes) {
        if (IS_INTRESOURCE(name)) {
            if (c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))) return c;
        } else if (text::EqualsNoCase(c->name, name)) {
            return c;
        }
    }
    return nullptr;
}

// The two name pointers lead into the class itself and are valid only as long as the class exists.
// cbSize is left to the caller.
void Fill(const WindowClass& c, WNDCLASSEXW* out)
{
    out->style = c.style;
    out->lpfnWndProc = c.proc;
    out->cbClsExtra = c.clsExtra;
    out->cbWndExtra = c.wndExtra;
    out->hInstance = c.instance;
    out->hIcon = c.icon;
    out->hCursor = c.cursor;
    out->hbrBackground = c.background;
    out->lpszMenuName = c.menuName;
    out->lpszClassName = c.name.c_str();
    out->hIconSm = c.iconSm;
}

}  // namespace

// The shared pointer keeps the class alive after the lock is released, even if it is unregistered
// meanwhile. Its fields still have to be read under the lock, as SetClassLongPtrW can change them.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name)
{
    EnsureBuiltinClasses();
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    return FindLocked(name);
}

// Does not call EnsureBuiltinClasses, because it runs inside that function's one-time
// initialisation.
ATOM RegisterBuiltinClass(const WNDCLASSEXW& wc, ATOM atom)
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    return AddClass(wc, true, atom);
}

void EnsureBuiltinClasses()
{
    // The initialiser of a local static runs once, and other threads wait for it to finish.
    // Nothing called in it may come back to EnsureBuiltinClasses, since re-entering the
    // initialisation is undefined. Callers make this call before they take the lock; a thread
    // waiting here with the lock held would block the registrations it waits for.
    static const bool done = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS | CS_SAVEBITS;
        wc.lpfnWndProc = DefDlgProcW;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.lpszClassName = u"#32770";
        // 0x8002 is 32770, the number in the class name.
        RegisterBuiltinClass(wc, 0x8002);
        RegisterStandardControls();
        RegisterTabControl();
        commctl::RegisterCommonControls();
        RegisterMenuClass();
        return true;
    }();
    (void)done;
}

}  // namespace qvp::window

using namespace qvp::window;

// Windows' RegisterClassExW; the differences are in win/window.h.
ATOM RegisterClassExW(const WNDCLASSEXW* lpwcx)
{
    // Comes first, so that a program cannot take a built-in name before the built-in class has it.
    EnsureBuiltinClasses();
    // The null test must stay in front, as the rest reads through the pointer. The name must be
    // real, non-empty text, since an atom cannot name a new class, and each count of extra bytes
    // must lie between 0 and 40000.
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW) || !lpwcx->lpfnWndProc || !lpwcx->lpszClassName ||
        IS_INTRESOURCE(lpwcx->lpszClassName) || !lpwcx->lpszClassName[0] || lpwcx->cbClsExtra < 0 ||
        lpwcx->cbWndExtra < 0 || lpwcx->cbClsExtra > 40000 || lpwcx->cbWndExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    return AddClass(*lpwcx, false, 0);
}

ATOM RegisterClassW(const WNDCLASSW* lpWndClass)
{
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The fields are filled by position, so their order must match WNDCLASSEXW. The last one is
    // the small icon, which the older structure does not have. The checks are left to
    // RegisterClassExW.
    WNDCLASSEXW wc{sizeof(WNDCLASSEXW),      lpWndClass->style,         lpWndClass->lpfnWndProc,
                   lpWndClass->cbClsExtra,   lpWndClass->cbWndExtra,    lpWndClass->hInstance,
                   lpWndClass->hIcon,        lpWndClass->hCursor,       lpWndClass->hbrBackground,
                   lpWndClass->lpszMenuName, lpWndClass->lpszClassName, nullptr};
    return RegisterClassExW(&wc);
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance)
{
    (void)hInstance;
    EnsureBuiltinClasses();
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    auto c = FindLocked(lpClassName);
    // A built-in class cannot be removed and is reported as if it did not exist.
    if (!c || c->builtin) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class with windows stays registered.
    if (c->windows) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    auto& list = Sys().classes;
    // c is a copy of the shared pointer and not a reference into the list, so the value
    // std::remove compares with stays the same while it shifts the elements.
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx)
{
    (void)hInstance;
    if (!lpwcx) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto c = FindClass(lpszClass);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // FindClass has released the lock, so it is taken again for the copying; c keeps the class
    // alive in between.
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    Fill(*c, lpwcx);
    // Windows answers the atom for a successful look-up.
    return c->atom;
}

BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass)
{
    // The look-up goes through the extended structure, and the small icon is then dropped. On
    // failure the caller's structure is left untouched.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BOOL atom = GetClassInfoExW(hInstance, lpClassName, &wc);
    if (!atom) return FALSE;
    *lpWndClass = WNDCLASSW{wc.style, wc.lpfnWndProc, wc.cbClsExtra,    wc.cbWndExtra,   wc.hInstance,
                            wc.hIcon, wc.hCursor,     wc.hbrBackground, wc.lpszMenuName, wc.lpszClassName};
    return atom;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    if (!lpClassName || nMaxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // A window without a class answers "#32769", the name Windows gives the desktop window's
    // class.
    std::u16string name = w->cls ? w->cls->name : std::u16string(u"#32769");
    // One unit is reserved for the terminator: "Button" into a buffer of 4 gives "But" and the
    // answer 3.
    std::size_t n = std::min(name.size(), static_cast<std::size_t>(nMaxCount - 1));
    std::copy_n(name.data(), n, lpClassName);
    lpClassName[n] = 0;
    return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    if (!w->cls) return 0;
    const WindowClass& c = *w->cls;
    switch (nIndex) {
    case GCLP_MENUNAME: return reinterpret_cast<ULONG_PTR>(c.menuName);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c.iconSm);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
    default: break;
    }
    // The named indexes are negative and were handled above, so a negative one here is unknown;
    // testing that first keeps it from wrapping in the cast. The whole value must fit: with 12
    // extra bytes and 8-byte values, 4 is the last offset allowed.
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) + sizeof(ULONG_PTR) > c.extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    ULONG_PTR v;
    // memcpy, because the offset need not be aligned for a ULONG_PTR. A stored 0 looks like a
    // failure, but only a failure sets the last error here.
    std::memcpy(&v, c.extra.data() + nIndex, sizeof v);
    return v;
}

// Windows' SetClassLongPtrW: the class's cursor, icons, background, style and extra bytes; answers the old value.
ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    if (!w->cls) return 0;
    // The class is shared, so a change reaches each window of that class.
    WindowClass& c = *w->cls;
    ULONG_PTR old = 0;
    switch (nIndex) {
    // The old handle is returned and not destroyed, so the caller can free it.
    case GCLP_HBRBACKGROUND:
        old = reinterpret_cast<ULONG_PTR>(c.background);
        c.background = reinterpret_cast<HBRUSH>(dwNewLong);
        return old;
    case GCLP_HCURSOR:
        old = reinterpret_cast<ULONG_PTR>(c.cursor);
        c.cursor = reinterpret_cast<HCURSOR>(dwNewLong);
        return old;
    case GCLP_HICON:
        old = reinterpret_cast<ULONG_PTR>(c.icon);
        c.icon = reinterpret_cast<HICON>(dwNewLong);
        return old;
    case GCLP_HICONSM:
        old = reinterpret_cast<ULONG_PTR>(c.iconSm);
        c.iconSm = reinterpret_cast<HICON>(dwNewLong);
        return old;
    case GCL_STYLE:
        old = c.style;
        c.style = static_cast<UINT>(dwNewLong);
        return old;
    default: break;
    }
    // Fields without a case above, such as GCLP_WNDPROC, have negative indexes and are refused
    // here along with offsets outside the extra bytes.
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) + sizeof(ULONG_PTR) > c.extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // The old value has to be read before the next line overwrites it.
    std::memcpy(&old, c.extra.data() + nIndex, sizeof old);
    std::memcpy(c.extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
    return old;
}
