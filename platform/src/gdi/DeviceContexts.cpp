// Screen device contexts: each live one is an entry of a process-wide table, keyed by its handle value,
// holding the screen's description taken from the platform settings when it was made.
#include "gdi/DeviceContexts.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/SettingsCache.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/text.h"

namespace qvp::gdi {

namespace {

struct Screen {
    int dpiX = 96;
    int dpiY = 96;
    int width = 1920;
    int height = 1080;
    int bits = 32;
};

// How a context was made decides how it must end: ReleaseDC for GetDC's, DeleteDC for CreateDCW's.
enum class Origin { GetDC, CreateDC };

struct Context {
    Origin origin;
    Screen screen;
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

HDC Open(Origin origin)
{
    Context context{origin, CurrentScreen()};
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    const uintptr_t value = t.next;
    t.next += 4;
    t.live.emplace(value, context);
    return reinterpret_cast<HDC>(value);
}

// Ends a live context made the given way; false (and nothing changes) for any other handle.
bool Close(HDC hdc, Origin origin)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == t.live.end() || it->second.origin != origin) return false;
    t.live.erase(it);
    return true;
}

bool Find(HDC hdc, Screen* screen)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == t.live.end()) return false;
    *screen = it->second.screen;
    return true;
}

// Pixels at the logical resolution in millimetres, rounded.
int Millimetres(int pixels, int dpi) { return static_cast<int>((int64_t{pixels} * 254 + dpi * 5) / (dpi * 10)); }

}  // namespace

bool IsScreenContext(HDC hdc)
{
    Screen screen;
    return hdc && Find(hdc, &screen);
}

std::size_t OpenDeviceContextCount()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.live.size();
}

}  // namespace qvp::gdi

using qvp::gdi::Origin;

HDC GetDC(HWND hWnd)
{
    if (hWnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return qvp::gdi::Open(Origin::GetDC);
}

int ReleaseDC(HWND hWnd, HDC hDC)
{
    if (hWnd || !hDC) return 0;
    return qvp::gdi::Close(hDC, Origin::GetDC) ? 1 : 0;
}

HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR, const DEVMODEW*)
{
    if (!pwszDriver) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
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

BOOL DeleteDC(HDC hdc)
{
    if (!hdc || !qvp::gdi::Close(hdc, Origin::CreateDC)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    qvp::gdi::Screen screen;
    if (!hdc || !qvp::gdi::Find(hdc, &screen)) return 0;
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
