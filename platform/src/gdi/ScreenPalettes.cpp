// Logical palettes of screen and memory contexts. The surfaces are true colour, so a palette changes no pixel: it is
// an object that contexts select and realise, and whose entries callers read back.
#include <algorithm>
#include <utility>

#include "gdi/ScreenDrawing.h"
#include "win/error.h"
#include "win/gdidraw.h"

using namespace qvp::gdi;

namespace {

constexpr WORD kPaletteVersion = 0x300;
constexpr WORD kMostEntries = 256;

// The entries of a palette handle, or null (ERROR_INVALID_PARAMETER) for a handle that is no palette.
std::shared_ptr<const std::vector<PALETTEENTRY>> EntriesOf(HPALETTE hpal)
{
    ObjectInfo info;
    if (!hpal || !DescribeObject(hpal, &info) || info.kind != ObjectKind::Palette || !info.palette) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return info.palette;
}

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* plpal)
{
    // The count is checked before any entry is read: at most 256 are ever read.
    if (!plpal || plpal->palVersion != kPaletteVersion || plpal->palNumEntries == 0 ||
        plpal->palNumEntries > kMostEntries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<PALETTEENTRY> entries(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return static_cast<HPALETTE>(AddPaletteObject(std::move(entries)));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd)
{
    (void)bForceBkgd;  // no foreground or background realisation on a true-colour surface
    if (!EntriesOf(hPal)) return nullptr;
    HGDIOBJ old = nullptr;
    if (!ChangeDrawState(hdc, [&](DrawState& s) { old = std::exchange(s.palette, hPal); })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<HPALETTE>(old ? old : GetStockObject(DEFAULT_PALETTE));
}

UINT RealizePalette(HDC hdc)
{
    if (!ReadDrawState(hdc, nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return UINT(GDI_ERROR);
    }
    return 0;
}

UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries)
{
    auto entries = EntriesOf(hpal);
    if (!entries) return 0;
    if (!pPalEntries) return UINT(entries->size());
    if (iStart >= entries->size()) return 0;
    const UINT n = std::min<UINT>(cEntries, UINT(entries->size()) - iStart);
    std::copy_n(entries->begin() + iStart, n, pPalEntries);
    return n;
}
