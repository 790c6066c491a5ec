// Screen device contexts: each live one is an entry of a process-wide table, keyed by its handle value,
// holding the screen's description taken from the platform settings when it was made.
#include "gdi/DeviceContexts.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/SettingsCache.h"
#include "gdi/Screen.h"
#include "qvplatform/PaperUnits.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/spooler.h"
#include "win/text.h"

namespace qvp::gdi {

namespace {

// How a context was made decides how it must end: ReleaseDC for GetDC's, DeleteDC for CreateDCW's and
// CreateICW's.
// Window contexts (GetDC of a window, GetWindowDC, BeginPaint) end with ReleaseDC or EndPaint, memory contexts
// with DeleteDC.
enum class Origin { GetDC, CreateDC, CreateIC, Window, Memory };

struct Context {
    Origin origin = Origin::GetDC;
    Screen screen;
    // An information context of a printer: what its description tells (no drawing surface behind it).
    bool printer = false;
    std::vector<std::u16string> deviceFonts;
    // A printer's context: the paper and its printable area in device units, as the current DEVMODE sets
    // them (landscape turned).
    SIZE physical{0, 0};
    POINT offset{0, 0};
    SIZE printable{0, 0};
    int graphicsMode = GM_COMPATIBLE;
    HGDIOBJ font = nullptr;  // null: the stock system font
    HGDIOBJ brush = nullptr;
    DrawState draw;
    // SaveDC's stack: the drawing state with the font and brush of the time.
    struct Saved {
        DrawState draw;
        HGDIOBJ font = nullptr;
        HGDIOBJ brush = nullptr;
        int graphicsMode = GM_COMPATIBLE;
    };
    std::vector<Saved> saved;
};

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, Context> live;
    // Handle values are not reused soon after a context ends, so a stale handle finds nothing.
    uintptr_t next = 0x10000;
};

Table& TheTable()
{
    static auto* table = new Table;  // used by other libraries' exits, so never destroyed
    return *table;
}

// A whole number setting within [low, high]; the default when unset, not a number or out of range.
int NumberSetting(const settings::Snapshot& now, const char* name, int low, int high, int fallback)
{
    const std::string* value = now.Find(name);
    if (!value || value->empty()) return fallback;
    char* end = nullptr;
    long n = std::strtol(value->c_str(), &end, 10);
    if (*end != '\0' || n < low || n > high) return fallback;
    return static_cast<int>(n);
}

HDC Add(Context context);
HDC Open(Origin origin)
{
    Context context;
    context.origin = origin;
    context.screen = CurrentScreen();
    context.draw.dpiX = context.screen.dpiX;
    context.draw.dpiY = context.screen.dpiY;
    return Add(std::move(context));
}

HDC Add(Context context)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    const uintptr_t value = t.next;
    t.next += 4;
    t.live.emplace(value, std::move(context));
    return reinterpret_cast<HDC>(value);
}

// Ends a live context made one of the given ways; false (and nothing changes) for any other handle.
bool Close(HDC hdc, Origin origin, Origin alsoOrigin)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == t.live.end() || (it->second.origin != origin && it->second.origin != alsoOrigin)) return false;
    t.live.erase(it);
    return true;
}

bool Find(HDC hdc, Screen* screen, bool* printer = nullptr)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == t.live.end()) return false;
    *screen = it->second.screen;
    if (printer) *printer = it->second.printer;
    return true;
}

// The information context of an installed printer: its resolution from the core over its default DEVMODE
// (or the one given) and its resident fonts from its description. Null with the error set when the name is
// no printer or its description cannot be read.
HDC OpenPrinterContext(LPCWSTR device, const DEVMODEW* devmode, Origin origin)
{
    qvp::ScopedPrinter printer;
    if (!OpenPrinterW(device, qvp::Out(printer), nullptr)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    std::string error;
    std::shared_ptr<qvp::PrintCore> core = qvp::PrintCore::OpenForPrinter(printer.get(), devmode, &error);
    if (!core) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return nullptr;
    }
    Context context;
    context.origin = origin;
    context.printer = true;
    context.deviceFonts = core->DeviceFonts();
    SIZE paper{0, 0};
    POINT dpi{0, 0};
    RECT area{0, 0, 0, 0};
    bool landscape = false;
    if (core->PageSetup(&paper, &dpi, &landscape, &area) && dpi.x > 0 && dpi.y > 0) {
        // Microns to device units, rounded; the description's sizes are portrait, a landscape page turns.
        auto units = [](int64_t microns, int64_t perInch) {
            return static_cast<LONG>(MicronsToUnits(microns, perInch));
        };
        if (landscape) {
            std::swap(paper.cx, paper.cy);
            area = {area.top, area.left, area.bottom, area.right};
            std::swap(dpi.x, dpi.y);
        }
        context.screen.dpiX = dpi.x;
        context.screen.dpiY = dpi.y;
        context.physical = {units(paper.cx, dpi.x), units(paper.cy, dpi.y)};
        context.offset = {units(area.left, dpi.x), units(area.top, dpi.y)};
        context.printable = {units(int64_t{area.right} - area.left, dpi.x),
                             units(int64_t{area.bottom} - area.top, dpi.y)};
    } else {
        context.screen.dpiX = context.screen.dpiY = 0;
    }
    return Add(std::move(context));
}

// Pixels at the logical resolution in millimetres, rounded.
int Millimetres(int pixels, int dpi) { return static_cast<int>((int64_t{pixels} * 254 + dpi * 5) / (dpi * 10)); }

}  // namespace

Screen CurrentScreen()
{
    Screen screen;
    try {
        const settings::Snapshot& now = settings::Current();
        const int dpi = NumberSetting(now, "screen.dpi", 24, 1920, 96);
        screen.dpiX = NumberSetting(now, "screen.dpi.x", 24, 1920, dpi);
        screen.dpiY = NumberSetting(now, "screen.dpi.y", 24, 1920, dpi);
        screen.width = NumberSetting(now, "screen.width", 1, 65535, screen.width);
        screen.height = NumberSetting(now, "screen.height", 1, 65535, screen.height);
        const int bits = NumberSetting(now, "screen.bits", 1, 32, screen.bits);
        if (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) screen.bits = bits;
    } catch (...) {
        // No state database (no root yet): the defaults, as a fresh installation's screen.
    }
    return screen;
}

bool IsScreenContext(HDC hdc)
{
    Screen screen;
    bool printer = false;
    return hdc && Find(hdc, &screen, &printer) && !printer;
}

bool IsPrinterContext(HDC hdc, std::vector<std::u16string>* fonts)
{
    if (!hdc) return false;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == t.live.end() || !it->second.printer) return false;
    if (fonts) *fonts = it->second.deviceFonts;
    return true;
}

// The context's graphics mode; with a new mode (GM_COMPATIBLE or GM_ADVANCED) it is set. 0 for a handle that
// is no live context.
int GraphicsMode(HDC hdc, int newMode)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (!hdc || it == t.live.end()) return 0;
    const int old = it->second.graphicsMode;
    if (newMode) it->second.graphicsMode = newMode;
    return old;
}

bool SelectedObject(HDC hdc, Slot slot, HGDIOBJ* current, const HGDIOBJ* replace)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (!hdc || it == t.live.end()) return false;
    HGDIOBJ& held = slot == Slot::Font ? it->second.font : it->second.brush;
    *current = held;
    if (replace) held = *replace;
    return true;
}

bool PrinterPage(HDC hdc, int* dpiX, int* dpiY)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (!hdc || it == t.live.end() || !it->second.printer) return false;
    *dpiX = it->second.screen.dpiX;
    *dpiY = it->second.screen.dpiY;
    return true;
}

int ContextDpiY(HDC hdc)
{
    Screen screen;
    return hdc && Find(hdc, &screen) ? screen.dpiY : 0;
}

bool ReadDrawState(HDC hdc, DrawState* state, HGDIOBJ* font, HGDIOBJ* brush)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (!hdc || it == t.live.end() || it->second.printer) return false;
    if (state) *state = it->second.draw;
    if (font) *font = it->second.font;
    if (brush) *brush = it->second.brush;
    return true;
}

bool ChangeDrawStateFn(HDC hdc, void (*fn)(DrawState&, void*), void* arg)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (!hdc || it == t.live.end() || it->second.printer) return false;
    fn(it->second.draw, arg);
    return true;
}

namespace {

// A context that draws into a canvas.
Context Drawing(Origin origin, std::shared_ptr<Canvas> canvas)
{
    Context context;
    context.origin = origin;
    context.screen = CurrentScreen();
    context.draw.dpiX = context.screen.dpiX;
    context.draw.dpiY = context.screen.dpiY;
    context.draw.target = std::move(canvas);
    return context;
}

}  // namespace

HDC OpenWindowContext(HWND window, std::shared_ptr<Canvas> canvas, POINT origin, const Region* visible)
{
    Context context = Drawing(Origin::Window, std::move(canvas));
    context.draw.origin = origin;
    if (visible) context.draw.visible = std::make_shared<const Region>(*visible);
    context.draw.window = window;
    return Add(std::move(context));
}

bool CloseWindowContext(HDC hdc) { return Close(hdc, Origin::Window, Origin::Window); }

std::size_t OpenWindowContextCount()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::size_t n = 0;
    for (const auto& [key, context] : t.live)
        if (context.origin == Origin::Window || context.origin == Origin::Memory) ++n;
    return n;
}

// SaveDC and RestoreDC over the table.
int SaveState(HDC hdc)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (!hdc || it == t.live.end()) return 0;
    Context& c = it->second;
    c.saved.push_back({c.draw, c.font, c.brush, c.graphicsMode});
    return int(c.saved.size());
}

bool RestoreState(HDC hdc, int which)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (!hdc || it == t.live.end()) return false;
    Context& c = it->second;
    const int depth = int(c.saved.size());
    const int target = which < 0 ? depth + which + 1 : which;
    if (target < 1 || target > depth) return false;
    Context::Saved s = std::move(c.saved[size_t(target - 1)]);
    c.saved.resize(size_t(target - 1));
    // The pixels stay where they are: a memory context keeps its bitmap's canvas, a window's its window.
    std::shared_ptr<Canvas> canvas = c.draw.target;
    HGDIOBJ bitmap = c.draw.bitmap;
    c.draw = std::move(s.draw);
    if (c.origin == Origin::Memory) {
        c.draw.target = canvas;
        c.draw.bitmap = bitmap;
    }
    c.font = s.font;
    c.brush = s.brush;
    c.graphicsMode = s.graphicsMode;
    return true;
}

bool IsMemoryContext(HDC hdc)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    return hdc && it != t.live.end() && it->second.origin == Origin::Memory;
}

HDC OpenMemoryContext(std::shared_ptr<Canvas> canvas, int dpiX, int dpiY)
{
    Context context = Drawing(Origin::Memory, std::move(canvas));
    if (dpiX > 0 && dpiY > 0) {
        context.screen.dpiX = context.draw.dpiX = dpiX;
        context.screen.dpiY = context.draw.dpiY = dpiY;
    }
    return Add(std::move(context));
}

std::size_t OpenDeviceContextCount()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.live.size();
}

}  // namespace qvp::gdi

using qvp::gdi::Origin;

HDC qvp::gdi::OpenScreenContext(HWND desktop)
{
    HDC dc = Open(Origin::GetDC);
    if (dc && desktop) ChangeDrawState(dc, [desktop](DrawState& s) { s.window = desktop; });
    return dc;
}

int ReleaseDC(HWND hWnd, HDC hDC)
{
    if (!hDC) return 0;
    // The screen's context for no window or the desktop, a window's context for its window.
    qvp::gdi::DrawState state;
    if (!qvp::gdi::ReadDrawState(hDC, &state)) return 0;
    if (state.window == hWnd) return qvp::gdi::Close(hDC, Origin::GetDC, Origin::Window) ? 1 : 0;
    return !hWnd && qvp::gdi::Close(hDC, Origin::GetDC, Origin::GetDC) ? 1 : 0;
}

HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR, const DEVMODEW* pdm)
{
    if (!pwszDriver) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (lstrcmpiW(pwszDriver, u"WINSPOOL") == 0) {
        if (!pwszDevice || !*pwszDevice) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return qvp::gdi::OpenPrinterContext(pwszDevice, pdm, Origin::CreateDC);
    }
    if (lstrcmpiW(pwszDriver, u"DISPLAY") != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (pwszDevice && lstrcmpiW(pwszDevice, u"\\\\.\\DISPLAY1") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return qvp::gdi::Open(Origin::CreateDC);
}

HDC CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR, const DEVMODEW* pdm)
{
    if (pszDriver && lstrcmpiW(pszDriver, u"DISPLAY") == 0) {
        if (pszDevice && lstrcmpiW(pszDevice, u"\\\\.\\DISPLAY1") != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return qvp::gdi::Open(Origin::CreateIC);
    }
    if (!pszDevice || !*pszDevice) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return qvp::gdi::OpenPrinterContext(pszDevice, pdm, Origin::CreateIC);
}

int SetGraphicsMode(HDC hdc, int iMode)
{
    if (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int old = qvp::gdi::GraphicsMode(hdc, iMode);
    if (!old) SetLastError(ERROR_INVALID_HANDLE);
    return old;
}

int GetGraphicsMode(HDC hdc) { return qvp::gdi::GraphicsMode(hdc, 0); }

int StartDocW(HDC hdc, const DOCINFOW* lpdi)
{
    if (!lpdi || !qvp::gdi::IsPrinterContext(hdc, nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A printer context here measures; printing documents through one is the print core's, not yet offered.
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

namespace {

// The answer of a print-job call on a context that cannot print yet.
int NotPrinting(HDC hdc)
{
    SetLastError(qvp::gdi::IsPrinterContext(hdc, nullptr) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return 0;
}

}  // namespace

int StartPage(HDC hdc) { return NotPrinting(hdc); }
int EndPage(HDC hdc) { return NotPrinting(hdc); }
int EndDoc(HDC hdc) { return NotPrinting(hdc); }
int AbortDoc(HDC hdc) { return NotPrinting(hdc); }
int ExtEscape(HDC hdc, int, int, LPCSTR, int, LPSTR) { return NotPrinting(hdc); }

BOOL DeleteDC(HDC hdc)
{
    if (!hdc || !(qvp::gdi::Close(hdc, Origin::CreateDC, Origin::CreateIC) ||
                  qvp::gdi::Close(hdc, Origin::Memory, Origin::Memory))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    qvp::gdi::Screen screen;
    bool printer = false;
    if (!hdc || !qvp::gdi::Find(hdc, &screen, &printer)) return 0;
    if (printer) {
        qvp::gdi::Table& t = qvp::gdi::TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
        if (it == t.live.end()) return 0;
        const qvp::gdi::Context& c = it->second;
        switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        case LOGPIXELSX: return screen.dpiX;
        case LOGPIXELSY: return screen.dpiY;
        case HORZRES: return c.printable.cx;
        case VERTRES: return c.printable.cy;
        case PHYSICALWIDTH: return c.physical.cx;
        case PHYSICALHEIGHT: return c.physical.cy;
        case PHYSICALOFFSETX: return c.offset.x;
        case PHYSICALOFFSETY: return c.offset.y;
        default: return 0;
        }
    }
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return qvp::gdi::Millimetres(screen.width, screen.dpiX);
    case VERTSIZE: return qvp::gdi::Millimetres(screen.height, screen.dpiY);
    case HORZRES: return screen.width;
    case VERTRES: return screen.height;
    case BITSPIXEL: return screen.bits;
    case PLANES: return 1;
    case LOGPIXELSX: return screen.dpiX;
    case LOGPIXELSY: return screen.dpiY;
    default: return 0;
    }
}
