// System metrics, parameters and colours, and the current cursor.
#include <atomic>
#include <cstring>
#include <mutex>

#include "gdi/Screen.h"
#include "win/ddi.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/metrics.h"
#include "window/SystemPictures.h"

namespace {

// The initialisers are the fallback: a 96 dpi, 1920 by 1080 screen, kept whole when no screen DC
// can be had.
struct ScreenSize {
    int dpi = 96, width = 1920, height = 1080;
};

// The screen as the settings describe it now (win/gdi.h gives their ranges); the defaults without a root.
ScreenSize Screen()
{
    // Nothing is cached, so a changed setting shows at the next query; the DC is held just long
    // enough to read three values.
    ScreenSize s;
    HDC dc = GetDC(nullptr);
    if (!dc) return s;
    s.dpi = GetDeviceCaps(dc, LOGPIXELSY);
    s.width = GetDeviceCaps(dc, HORZRES);
    s.height = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);
    return s;
}

// Turns a length at 96 dpi into device pixels. MulDiv rounds to nearest, halves upward: 17 at 144
// dpi is 25.5 and gives 26.
int Scaled(int at96, int dpi) { return MulDiv(at96, dpi, 96); }

// The platform's colours: flat, light faces with dark text and a blue selection.
constexpr COLORREF kColours[31] = {
    RGB(224, 224, 224),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(0, 84, 166),     // COLOR_ACTIVECAPTION
    RGB(200, 200, 200),  // COLOR_INACTIVECAPTION
    RGB(245, 245, 245),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(210, 210, 210),  // COLOR_INACTIVEBORDER
    RGB(160, 160, 160),  // COLOR_APPWORKSPACE
    RGB(0, 102, 204),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(236, 236, 236),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(80, 80, 80),     // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(96, 96, 96),     // COLOR_3DDKSHADOW
    RGB(224, 224, 224),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    0,                   // (unused)
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(0, 84, 166),     // COLOR_GRADIENTACTIVECAPTION
    RGB(200, 200, 200),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 102, 204),    // COLOR_MENUHILIGHT
    RGB(245, 245, 245),  // COLOR_MENUBAR
};

// Guards each index into the 31 entries of kColours: 0 to 30 pass, except the gap at 25, whose
// entry is a placeholder.
bool KnownColour(int index) { return index >= 0 && index <= COLOR_MENUBAR && index != 25; }

// Builds the font from a point size, a point being 1/72 inch. The negative lfHeight asks for
// character height rather than cell height: 9 points at 96 dpi give -12.
LOGFONTW DialogFont(int points, int dpi)
{
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(points, dpi, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The sizeof counts bytes and includes the terminating null, so the face name is copied
    // complete.
    std::memcpy(lf.lfFaceName, u"MS Shell Dlg", sizeof(u"MS Shell Dlg"));
    return lf;
}

// One cursor handle for the whole process, atomic so that threads can swap and read it without a
// lock.
std::atomic<HCURSOR> g_cursor{nullptr};

}  // namespace

// Answers in two ways: values already in pixels, counts and flags return straight from the switch,
// while sizes given at 96 dpi break out of it and are scaled at the end. An unlisted index gives
// 0, with no error set.
int GetSystemMetrics(int nIndex)
{
    ScreenSize s = Screen();
    int at96 = 0;
    switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXIMIZED: return s.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXIMIZED: return s.height;
    // The screen height less one caption, the same 23 as SM_CYCAPTION: 1080 gives 1057 at 96 dpi.
    case SM_CYFULLSCREEN: return s.height - Scaled(23, s.dpi);
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_SWAPBUTTON:
    case SM_REMOTESESSION: return 0;
    case SM_CMONITORS:
    case SM_MOUSEPRESENT: return 1;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: at96 = 17; break;
    case SM_CYCAPTION: at96 = 23; break;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER: at96 = 1; break;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: at96 = 3; break;
    case SM_CXFRAME:
    case SM_CYFRAME: at96 = 4; break;
    case SM_CXEDGE:
    case SM_CYEDGE: at96 = 2; break;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: at96 = 32; break;
    case SM_CXSMICON:
    case SM_CYSMICON: at96 = 16; break;
    case SM_CYMENU:
    case SM_CYMENUSIZE:
    case SM_CXMENUSIZE: at96 = 19; break;
    case SM_CYSMCAPTION:
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: at96 = 17; break;
    case SM_CXSIZE:
    case SM_CYSIZE: at96 = 22; break;
    case SM_CXMIN: at96 = 112; break;
    case SM_CYMIN: at96 = 27; break;
    case SM_CXMINTRACK: at96 = 112; break;
    case SM_CYMINTRACK: at96 = 27; break;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: at96 = 4; break;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: at96 = 75; break;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: at96 = 13; break;
    default: return 0;
    }
    return Scaled(at96, s.dpi);
}

// Each supported action checks its arguments before writing, so a failed call leaves the caller's
// buffer untouched.
BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni)
{
    (void)fWinIni;
    ScreenSize s = Screen();
    switch (uiAction) {
    case SPI_GETNONCLIENTMETRICS: {
        auto* m = static_cast<NONCLIENTMETRICSW*>(pvParam);
        // Before Windows Vista the record ended before iPaddedBorderWidth; both sizes are answered.
        constexpr UINT kOldSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
        // The null test must come first, since the others read cbSize through the pointer. uiParam
        // may be 0, but otherwise has to agree with cbSize.
        if (!m || (m->cbSize != sizeof(NONCLIENTMETRICSW) && m->cbSize != kOldSize) ||
            (uiParam != 0 && uiParam != m->cbSize)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The record is built at full length, but only this many bytes are copied out, so a caller
        // with the shorter record is not written past its end.
        UINT size = m->cbSize;
        NONCLIENTMETRICSW out{};
        out.cbSize = size;
        out.iBorderWidth = Scaled(1, s.dpi);
        // These come back already scaled; passing them through Scaled again would enlarge them
        // twice.
        out.iScrollWidth = out.iScrollHeight = GetSystemMetrics(SM_CXVSCROLL);
        out.iCaptionWidth = out.iCaptionHeight = GetSystemMetrics(SM_CXSIZE);
        out.iSmCaptionWidth = out.iSmCaptionHeight = GetSystemMetrics(SM_CXSMSIZE);
        out.iMenuWidth = out.iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
        out.lfCaptionFont = out.lfSmCaptionFont = out.lfMenuFont = out.lfStatusFont = out.lfMessageFont =
            DialogFont(9, s.dpi);
        // Has to follow the chained assignment, which gives all five fonts the same normal weight;
        // only the main caption becomes bold.
        out.lfCaptionFont.lfWeight = FW_BOLD;
        std::memcpy(m, &out, size);
        return TRUE;
    }
    case SPI_GETICONTITLELOGFONT: {
        if (!pvParam || (uiParam != 0 && uiParam != sizeof(LOGFONTW))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        LOGFONTW lf = DialogFont(9, s.dpi);
        std::memcpy(pvParam, &lf, sizeof(lf));
        return TRUE;
    }
    case SPI_GETWORKAREA: {
        if (!pvParam) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The work area is the entire screen, with nothing set aside for a taskbar.
        RECT r{0, 0, s.width, s.height};
        std::memcpy(pvParam, &r, sizeof(r));
        return TRUE;
    }
    default: SetLastError(ERROR_INVALID_FUNCTION); return FALSE;
    }
}

// An unknown index gives 0, which is also black, so callers can't tell the two apart;
// GetSysColorBrush answers null instead.
DWORD GetSysColor(int nIndex) { return KnownColour(nIndex) ? kColours[nIndex] : 0; }

HBRUSH GetSysColorBrush(int nIndex)
{
    if (!KnownColour(nIndex)) return nullptr;
    // One brush per colour for the process, as Windows keeps them; DeleteObject leaves them.
    static std::mutex lock;
    // The trailing parentheses zero the array, so null marks a brush not made yet. The array is
    // never freed and stays usable during process exit.
    static HBRUSH* brushes = new HBRUSH[31]();
    std::lock_guard<std::mutex> guard(lock);
    // Made on first use under the lock, so two threads can't create the same brush twice. A null
    // result is not remembered as a failure: the next call tries again.
    if (!brushes[nIndex]) brushes[nIndex] = qvp::gdi::SystemBrush(kColours[nIndex]);
    return brushes[nIndex];
}

// Serves only the predefined cursors, named by an integer id with a null instance; the error code
// tells a module request from a string name.
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName)
{
    if (hInstance || !IS_INTRESOURCE(lpCursorName)) {
        SetLastError(hInstance ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The pointer itself carries the id, and the check above ensures it fits in a WORD, so the
    // cast loses nothing.
    return static_cast<HCURSOR>(qvp::SystemCursor(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpCursorName))));
}

// Storing the new handle and fetching the old one is a single step, so concurrent callers each get
// the handle they really replaced. Null is stored like any other value.
HCURSOR SetCursor(HCURSOR hCursor) { return g_cursor.exchange(hCursor); }

HCURSOR GetCursor() { return g_cursor.load(); }
