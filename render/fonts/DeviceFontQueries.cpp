// The bodies of the engine's font calls over the PDEV's device font tables, and the process's glyph sets.

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/util/Log.h"
#include "render/fonts/DeviceFonts.h"
#include "render/items/DdmItems.h"
#include "render/pdev/RenderPdev.h"
#include "render/support/ModuleFiles.h"
#include "windows.h"

namespace Qvrend {

namespace {

constexpr DdmId kVerticalResolutionItem = 21;
constexpr int kFallbackResolution = 600;
// The glyph-set resource of the resource-string module.
constexpr int kShiftJisGlyphSetName = 6;
constexpr int kShiftJisGlyphSetType = 260;
// A glyph set never needs more runs or handles than the 65,536 UTF-16 code units.
constexpr uint32_t kMaxGlyphSetHandles = 0x10000;

// 28.4 rounded to whole pixels.
LONG RoundFix(int64_t v) { return static_cast<LONG>((v + 8) & ~int64_t{15}); }

// The font entry of an engine font: its face among the published fonts.
DeviceFontEntry* EntryOf(RenderPdev* pdev, FONTOBJ* pfo)
{
    // Faces count from 1, so face 1 is entry 0 and face 0 is refused. Only a face out of range
    // sets the last error; a PDEV without font tables just gives null.
    if (!pdev->fontEntries) return nullptr;
    if (pfo->iFace < 1 || pfo->iFace > pdev->publishedFontCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pdev->fontEntries[pfo->iFace - 1];
}

// Transforms a single point. XF_LTOFX gives 28.4 device units and XF_LTOL whole ones, so the mode
// decides whether a caller may pass the result to RoundFix. The outputs are not written on
// failure.
bool Apply(XFORMOBJ* xo, ULONG mode, LONG x, LONG y, LONG* outX, LONG* outY)
{
    POINTL in{x, y};
    POINTL out{};  // POINTFIX and POINTL have the same layout
    if (!XFORMOBJ_bApplyXform(xo, mode, 1, &in, &out)) return false;
    *outX = out.x;
    *outY = out.y;
    return true;
}

// The width of a glyph in 1/1000 em: the lookup's, the average width where it has none.
int GlyphWidth(DeviceFontEntry* entry, HGLYPH hg)
{
    const int average = DeviceFontMetrics(entry)->fwdAveCharWidth;
    if (!entry->lookupValid) return average;
    // Only the low 16 bits of the glyph handle take part in the lookup.
    const uint16_t w = LookupCharWidth(&entry->cursor, static_cast<uint16_t>(hg & 0xFFFF));
    if (w == kNoCharWidth) return average;
    // A stored width with bit 15 set is a width of 0, as in the 256-entry table.
    return (w & 0x8000) ? 0 : w;
}

// The signed length of a transformed vertical vector (0, v): negative for a negative v.
bool SignedLength(XFORMOBJ* xo, ULONG mode, LONG v, int64_t* out)
{
    // The sign comes from v and not from the transformed vector, so a rotated or mirrored
    // transform does not change which side of the baseline the result stands for.
    LONG x = 0, y = 0;
    if (!Apply(xo, mode, 0, v, &x, &y)) return false;
    const int64_t length = VectorLength(x, y);
    *out = v < 0 ? -length : length;
    return true;
}

// Fills in metrics only, no bitmap. Without a GLYPHDATA there is nothing to fill in, and the
// result is 0 as on success.
LONG GlyphAndBitmap(DeviceFontEntry* entry, XFORMOBJ* xo, HGLYPH hg, GLYPHDATA* pgd)
{
    if (!pgd) return 0;
    const IFIMETRICS* ifi = DeviceFontMetrics(entry);
    const int64_t w = GlyphWidth(entry, hg);
    int64_t top = 0, bottom = 0;
    LONG x = 0, y = 0;
    if (!SignedLength(xo, XF_LTOFX, ifi->rclFontBox.top, &top) ||
        !SignedLength(xo, XF_LTOFX, ifi->rclFontBox.bottom, &bottom) || !Apply(xo, XF_LTOFX, 4096, 0, &x, &y))
        return static_cast<LONG>(FD_ERROR);
    // The vector of 4096 units gives the scale with 12 extra bits, which the shifts below take off
    // again. If it becomes 32768 in 28.4, a width of 500 gives 32768 * 500 >> 12 = 4000, which is
    // 250 pixels.
    const int64_t length = VectorLength(x, y);
    pgd->hg = hg;
    pgd->fxInkTop = RoundFix(top);
    pgd->fxInkBottom = RoundFix(bottom);
    // Advance and ink extent are the same value and fxA is 0: the glyph is taken to fill its whole
    // advance from the origin.
    pgd->fxD = pgd->fxAB = RoundFix(length * w >> 12);
    pgd->fxA = 0;
    // The high part takes the 28.4 value and the low part, the finer fraction, is cleared. x and y
    // are scaled separately, so the advance follows a rotated baseline.
    pgd->ptqD.x.HighPart = RoundFix(int64_t{x} * w >> 12);
    pgd->ptqD.x.LowPart = 0;
    pgd->ptqD.y.HighPart = RoundFix(int64_t{y} * w >> 12);
    pgd->ptqD.y.LowPart = 0;
    return 0;
}

LONG MaxExtents(RenderPdev* pdev, DeviceFontEntry* entry, XFORMOBJ* xo, PVOID pv, ULONG cjSize)
{
    constexpr LONG kSize = sizeof(FD_DEVICEMETRICS);
    // A call without a buffer asks for the size; a buffer that is too small is an error and is not
    // written.
    if (!pv) return kSize;
    if (cjSize < sizeof(FD_DEVICEMETRICS)) return static_cast<LONG>(FD_ERROR);
    const IFIMETRICS* ifi = DeviceFontMetrics(entry);
    const int em = ifi->fwdUnitsPerEm;
    const LONG top = ifi->rclFontBox.top;
    const LONG bottom = ifi->rclFontBox.bottom;
    FD_DEVICEMETRICS m{};
    LONG bx = 0, by = 0, sx = 0, sy = 0;
    if (!Apply(xo, XF_LTOFX, em, 0, &bx, &by) || !Apply(xo, XF_LTOFX, 0, -em, &sx, &sy))
        return static_cast<LONG>(FD_ERROR);
    const double baseLength = VectorLength(bx, by), sideLength = VectorLength(sx, sy);
    // A transform that collapses either axis is refused here, since both lengths are divisors
    // below.
    if (baseLength == 0 || sideLength == 0) return static_cast<LONG>(FD_ERROR);
    m.pteBase = {static_cast<FLOATL>(bx / baseLength), static_cast<FLOATL>(by / baseLength)};
    m.pteSide = {static_cast<FLOATL>(sx / sideLength), static_cast<FLOATL>(sy / sideLength)};
    // The side length is in 28.4, so the shift by 4 gives whole pixels. A length of 1600 is 100
    // pixels, which at 600 dpi is 100 * 72 / 600 = 12 points.
    const int emPixels = static_cast<int>(static_cast<int64_t>(sideLength) >> 4);
    int resolution = static_cast<int16_t>(GetSettingItem16(pdev, kVerticalResolutionItem) & 0xFFFF);
    // The resolution is a divisor in the point size below, so 0 must not get through.
    if (resolution == 0) resolution = kFallbackResolution;
    const int points = MulDiv(std::abs(emPixels), 72, resolution);
    const BYTE family = ifi->jWinPitchAndFamily & 0xF0;
    int leading = 0;
    // These are bit tests, not comparisons: FF_MODERN (0x30) and FF_DECORATIVE (0x50) also contain
    // 0x10 and get 2 points like FF_ROMAN. A family with neither bit gets a share of the size: 12
    // points with an em of 1000 give 2.
    if (family & 0x10) leading = 2;
    else if (family & 0x20) leading = points <= 12 ? 2 : points == 13 ? 3 : 4;
    else leading = MulDiv(points, 196, em);
    // The part of the font box higher than the em, in pixels. With top 950, bottom -250, em 1000
    // and 100 pixels per em it is 20. A leading of 2 points at 600 dpi is 17 pixels, so external
    // becomes -3 and is stored as 0.
    const int internal = std::max(0, MulDiv(top - em - bottom, std::abs(emPixels), em));
    const int external = MulDiv(leading, resolution, 72) - internal;
    const bool fixedPitch = (ifi->jWinPitchAndFamily & 0x03) == FIXED_PITCH;
    const bool dbcsFixed = (ifi->flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0;
    // Fixed-pitch and DBCS fixed-pitch fonts keep the zeros that m was initialised with. For the
    // others the factor 16 turns pixels into 28.4.
    if (!fixedPitch && !dbcsFixed) {
        m.lNonLinearExtLeading = external < 0 ? 0 : external * 16;
        m.lNonLinearIntLeading = internal * 16;
    }
    LONG cx = 0, cy = 0;
    if (!Apply(xo, XF_LTOL, ifi->fwdMaxCharInc, 0, &cx, &cy)) return static_cast<LONG>(FD_ERROR);
    m.cxMax = VectorLength(cx, cy);
    m.lD = (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) ? static_cast<LONG>(m.cxMax) : 0;
    LONG ax = 0, ay = 0, dx = 0, dy = 0;
    const LONG absBottom = std::abs(bottom);
    // With a negative bottom the fixed-pitch formula reduces to em - top, at least 0, so ascender
    // and descender together fill one em. Top 950 and em 1000 give 50, even where the box reaches
    // down to -250.
    const LONG descent = fixedPitch && !dbcsFixed ? std::max<LONG>(0, absBottom + em - top + bottom) : absBottom;
    if (!Apply(xo, XF_LTOFX, 0, top, &ax, &ay) || !Apply(xo, XF_LTOFX, 0, descent, &dx, &dy))
        return static_cast<LONG>(FD_ERROR);
    m.fxMaxAscender = RoundFix(VectorLength(ax, ay));
    m.fxMaxDescender = RoundFix(VectorLength(dx, dy));
    if (!Apply(xo, XF_LTOL, 0, -ifi->fwdUnderscorePosition, &m.ptlUnderline1.x, &m.ptlUnderline1.y) ||
        !Apply(xo, XF_LTOL, 0, -ifi->fwdStrikeoutPosition, &m.ptlStrikeOut.x, &m.ptlStrikeOut.y) ||
        !Apply(xo, XF_LTOL, 0, ifi->fwdUnderscoreSize, &m.ptlULThickness.x, &m.ptlULThickness.y))
        return static_cast<LONG>(FD_ERROR);
    // The metrics read here hold one line thickness, so the strikeout shares that of the
    // underline.
    m.ptlSOThickness = m.ptlULThickness;
    // Copied in one go after the last transform succeeded, so a failing call leaves the caller's
    // buffer untouched.
    std::memcpy(pv, &m, sizeof(m));
    return kSize;
}

// The process's glyph sets.
struct GlyphSets {
    // Recursive because QueryDeviceFontTree holds it while GetDeviceGlyphSet takes it again on the
    // same thread; a plain mutex would deadlock there.
    std::recursive_mutex lock;
    FD_GLYPHSET* generic = nullptr;  // EngComputeGlyphSet's block, freed with GlobalFree
    // The Shift-JIS set of each resource-string module, by the module's file name: printers of several models
    // in one process each get their own model's set.
    std::map<std::u16string, std::unique_ptr<uint64_t[]>> shiftJis;
};
GlyphSets& Sets()
{
    static GlyphSets* sets = new GlyphSets;  // outlives every PDEV, also at process exit
    return *sets;
}

std::u16string ModuleKey(HMODULE module)
{
    WCHAR path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut, and two modules could then share a key. The
    // handle in hex after '#' is used instead, which no full path looks like.
    if (n > 0 && n < MAX_PATH) return std::u16string(path, n);
    const auto value = reinterpret_cast<uintptr_t>(module);
    std::u16string key = u"#";
    for (int shift = 60; shift >= 0; shift -= 4) key.push_back(u"0123456789ABCDEF"[(value >> shift) & 0xF]);
    return key;
}

void LogGlyphSet(const char* why)
{
    Qvpf::CLog() << "device fonts: the Shift-JIS glyph set is refused: " << why << "\n";
}

// The FD_GLYPHSET of the resource's 32-bit layout: a header of four u32, cRuns runs of 8 bytes {u16 wcLow,
// u16 cGlyphs, 4 bytes}, then the u32 handles of every run in run order. Null when it does not fit its size.
std::unique_ptr<uint64_t[]> ConvertShiftJisGlyphSet(const BYTE* data, ULONG size)
{
    // Values are put together from single bytes, low byte first, so the resource needs no
    // alignment. The lambdas read nothing until they are called, after the size check.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(data[at] | data[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (!data || size < 16) {
        LogGlyphSet("the resource is shorter than its header");
        return nullptr;
    }
    // Only the words at 4 and 12 are taken from the header. The total size and the glyph count are
    // computed again below, because the structure in memory is laid out differently from the
    // resource.
    const uint32_t flAccel = u32(4);
    const uint32_t runs = u32(12);
    // Computed in 64 bits so that a huge run count cannot wrap past the check. Two runs need 16 +
    // 16 = 32 bytes before any handle.
    if (runs == 0 || runs > kMaxGlyphSetHandles || uint64_t{16} + 8ull * runs > size) {
        LogGlyphSet("its runs do not fit the resource");
        return nullptr;
    }
    uint64_t handles = 0;
    for (uint32_t i = 0; i < runs; ++i) {
        const uint32_t low = u16(16 + 8 * size_t{i});
        const uint32_t count = u16(16 + 8 * size_t{i} + 2);
        // A run may end exactly at the last code unit: low 0xFFF0 with 16 glyphs gives 0x10000 and
        // passes, 17 glyphs do not.
        if (low + count > 0x10000) {
            LogGlyphSet("a run passes the last code unit");
            return nullptr;
        }
        handles += count;
    }
    const uint64_t handleStart = 16 + 8ull * runs;
    if (handles > kMaxGlyphSetHandles || handleStart + 4 * handles > size) {
        LogGlyphSet("its handles do not fit the resource");
        return nullptr;
    }
    // One block holds the header, the runs and then all handles. Where pointers have 8 bytes a
    // WCRUN takes 16, so 2 runs with 10 handles in total need 16 + 32 + 40 = 88 bytes, against 72
    // in the resource.
    const size_t header = offsetof(FD_GLYPHSET, awcrun) + sizeof(WCRUN) * runs;
    const size_t bytes = header + sizeof(HGLYPH) * static_cast<size_t>(handles);
    // Allocated as 64-bit words so that the pointers in the runs are aligned; the byte count is
    // rounded up to whole words.
    std::unique_ptr<uint64_t[]> block(new (std::nothrow) uint64_t[(bytes + 7) / 8]());
    if (!block) return nullptr;
    auto* set = reinterpret_cast<FD_GLYPHSET*>(block.get());
    auto* phg = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(block.get()) + header);
    set->cjThis = static_cast<ULONG>(bytes);
    set->flAccel = flAccel;
    set->cGlyphsSupported = static_cast<ULONG>(handles);
    set->cRuns = runs;
    size_t next = 0;
    for (uint32_t i = 0; i < runs; ++i) {
        WCRUN& run = set->awcrun[i];
        run.wcLow = static_cast<WCHAR>(u16(16 + 8 * size_t{i}));
        run.cGlyphs = static_cast<USHORT>(u16(16 + 8 * size_t{i} + 2));
        // Points into the same block, so the block may change owner but its bytes must not be
        // copied elsewhere. Since next runs on across runs, a second run after one of 3 glyphs
        // starts at handle 3.
        run.phg = phg + next;
        for (USHORT g = 0; g < run.cGlyphs; ++g, ++next) phg[next] = u32(handleStart + 4 * next);
    }
    return block;
}

}  // namespace

// Each call needs a matching LeaveGlyphSetLock on the same thread; nested pairs are allowed.
void EnterGlyphSetLock() { Sets().lock.lock(); }
void LeaveGlyphSetLock() { Sets().lock.unlock(); }

FD_GLYPHSET* GetGenericGlyphSet()
{
    std::lock_guard<std::recursive_mutex> hold(Sets().lock);
    // A failed computation leaves null behind, so the next call tries again.
    if (!Sets().generic) Sets().generic = EngComputeGlyphSet(0, 0, 256);
    return Sets().generic;
}

FD_GLYPHSET* GetShiftJisGlyphSet(HMODULE module)
{
    if (!module) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(Sets().lock);
    const std::u16string key = ModuleKey(module);
    // Only converted sets are stored. A missing or refused resource is looked up, and logged,
    // again at the next call.
    auto found = Sets().shiftJis.find(key);
    if (found != Sets().shiftJis.end()) return reinterpret_cast<FD_GLYPHSET*>(found->second.get());
    ULONG size = 0;
    const auto* data =
        static_cast<const BYTE*>(EngFindResource(module, kShiftJisGlyphSetName, kShiftJisGlyphSetType, &size));
    if (!data) {
        LogGlyphSet("the resource-string module has no glyph-set resource");
        return nullptr;
    }
    std::unique_ptr<uint64_t[]> block = ConvertShiftJisGlyphSet(data, size);
    if (!block) return nullptr;
    try {
        // Taken before the move, which empties block. The address stays valid in the map until
        // FreeDeviceGlyphSets clears it.
        auto* set = reinterpret_cast<FD_GLYPHSET*>(block.get());
        Sets().shiftJis.emplace(key, std::move(block));
        return set;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Every glyph set handed out before becomes invalid here, so no caller may still be using one. A
// later query builds the sets anew.
void FreeDeviceGlyphSets()
{
    std::lock_guard<std::recursive_mutex> hold(Sets().lock);
    if (Sets().generic) GlobalFree(Sets().generic);
    Sets().generic = nullptr;
    Sets().shiftJis.clear();
}

FD_GLYPHSET* GetDeviceGlyphSet(RenderPdev* pdev, const DeviceFontEntry* entry)
{
    if (!pdev || !pdev->fontEntries || !entry) return nullptr;
    if (DeviceFontMetrics(entry)->jWinCharSet == SHIFTJIS_CHARSET) return GetShiftJisGlyphSet(GetResourceDll(pdev));
    return GetGenericGlyphSet();
}

IFIMETRICS* QueryDeviceFont(RenderPdev* pdev, ULONG iFace, ULONG_PTR* pid)
{
    // Cleared before the first check, so the caller gets 0 on failure as well.
    if (pid) *pid = 0;
    if (!pdev) return nullptr;
    return DeviceFontMetrics(GetPublishedDeviceFont(pdev, iFace));
}

PVOID QueryDeviceFontTree(RenderPdev* pdev, ULONG iFace, ULONG iMode, ULONG_PTR* pid)
{
    if (pid) *pid = 0;
    if (!pdev) return nullptr;
    if (iMode != QFT_KERNPAIRS && iMode != QFT_GLYPHSET) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DeviceFontEntry* entry = GetPublishedDeviceFont(pdev, iFace);
    if (!entry) return nullptr;
    if (iMode == QFT_KERNPAIRS) return DeviceFontKerningPairs(entry);
    // The lock covers finding or building the set, not its use by the caller: the pointer stays
    // good after the unlock because sets are freed only by FreeDeviceGlyphSets.
    EnterGlyphSetLock();
    FD_GLYPHSET* set = GetDeviceGlyphSet(pdev, entry);
    LeaveGlyphSetLock();
    return set;
}

LONG QueryDeviceFontData(RenderPdev* pdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                         ULONG cjSize)
{
    // A missing font object gives 0 and sets the last error, unlike the failures below, which give
    // FD_ERROR.
    if (!pfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!pdev) return static_cast<LONG>(FD_ERROR);
    DeviceFontEntry* entry = EntryOf(pdev, pfo);
    XFORMOBJ* xo = entry ? FONTOBJ_pxoGetXform(pfo) : nullptr;
    if (!entry || !xo) return static_cast<LONG>(FD_ERROR);
    // Success differs by mode: glyph metrics answer 0, the extents answer the size of their
    // structure.
    switch (iMode) {
    case QFD_GLYPHANDBITMAP: return GlyphAndBitmap(entry, xo, hg, pgd);
    case QFD_MAXEXTENTS: return MaxExtents(pdev, entry, xo, pv, cjSize);
    default: return static_cast<LONG>(FD_ERROR);
    }
}

BOOL QueryDeviceAdvanceWidths(RenderPdev* pdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs)
{
    // Modes 0 and 1 are both accepted and handled alike.
    if (!pdev || !pfo || !phg || !pvWidths || iMode > 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An empty request succeeds before the font or its transform is looked at.
    if (cGlyphs == 0) return TRUE;
    DeviceFontEntry* entry = EntryOf(pdev, pfo);
    XFORMOBJ* xo = entry ? FONTOBJ_pxoGetXform(pfo) : nullptr;
    if (!entry || !xo) return FALSE;
    LONG x = 0, y = 0;
    // One transform serves all glyphs. Each width is then scaled and rounded just as
    // GlyphAndBitmap does for fxD, so both calls report the same advance for a glyph.
    if (!Apply(xo, XF_LTOFX, 4096, 0, &x, &y)) return FALSE;
    const int64_t scale = VectorLength(x, y);
    auto* widths = static_cast<USHORT*>(pvWidths);
    for (ULONG i = 0; i < cGlyphs; ++i)
        widths[i] = static_cast<USHORT>(RoundFix(scale * GlyphWidth(entry, phg[i]) >> 12));
    return TRUE;
}

// Neither argument is read: every font gets the same mode.
ULONG GetDeviceGlyphMode(RenderPdev*, FONTOBJ*) { return FO_GLYPHBITS; }

}  // namespace Qvrend
