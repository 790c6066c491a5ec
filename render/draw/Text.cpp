/*
 * Draws the text calls of a page. RenderTextOnRecord prepares the page, collects the call's
 * settings and font data in one TextCall, then paints in a fixed order: opaque rectangle, glyphs,
 * extra rectangles, red-text mark. DrawString feeds glyph batches to DrawGlyphBatch, which splits
 * them into runs written as printer font characters or as glyph graphics. Graphics go through the
 * layer's glyph cache when it is active, else glyph by glyph in place. The mark reuses the
 * converted colour that DrawString leaves in the TextCall, so it has to come after the string.
 */
#include "render/draw/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/color/ColorSetup.h"
#include "render/draw/Brushes.h"
#include "render/draw/Paths.h"
#include "render/entry/BitBlt.h"
#include "render/entry/DdiHooks.h"
#include "render/fonts/DeviceFonts.h"
#include "render/fonts/FontSubstitution.h"
#include "render/job/DocumentFlow.h"
#include "render/job/JobState.h"
#include "render/output/BandCompression.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "windows.h"

namespace Qvrend {

namespace {

constexpr uint16_t kItemTrueTypeOption = 17;
constexpr uint16_t kItemResolutionX = 20;
constexpr uint16_t kItemResolutionY = 21;
constexpr uint16_t kItemColorMode = 270;
constexpr uint16_t kItemGraphicsText = 292;
constexpr uint16_t kItemOutlinePoints = 346;
constexpr uint16_t kItemTextGray = 0x51B;
constexpr uint16_t kItemBitmapOnly = 0x537;

constexpr int32_t kColorModeMono = 1;
// The kind is part of the glyph cache key, next to the glyph handle and the font id, so a bitmap
// and an outline of the same glyph are held as separate entries.
constexpr uint32_t kGlyphKindBitmap = 0x21;
constexpr uint32_t kGlyphKindOutline = 0x11;
constexpr uint32_t kGlyphKindShaded = 0x12;
constexpr uint8_t kShiftJisCharSet = 128;
constexpr uint8_t kSymbolCharSet = 2;
constexpr uint8_t kOemCharSet = 255;
// Start value of a substitute code. A chooser call that succeeds but leaves this value has named
// no font.
constexpr uint32_t kNoSubstitute = 0xFFFF;
// Most points an outline record counts; a glyph with more goes out as a bitmap.
constexpr size_t kMaxOutlinePoints = 0xFFFF;

// An item that cannot be read gives `otherwise`, 0 by default. Callers rely on that: a resolution
// of 0 makes EmPoints return 0 instead of dividing by it.
int32_t Item(RenderPdev* pdev, uint16_t id, int32_t otherwise = 0)
{
    int32_t value = 0;
    return ReadColorItem(pdev, id, &value) ? value : otherwise;
}

// What one text call works with.
struct TextCall {
    RenderPdev* pdev;
    PdlOperatorLayer* layer;
    STROBJ* str;
    FONTOBJ* font;
    IFIMETRICS* metrics;  // may be null
    XFORMOBJ* xform;      // may be null
    MIX mix;
    uint32_t textColor;    // the brush's solid colour, 0 for a non-solid brush
    bool textColorSolid;   // the brush had a solid colour
    // Written by SetTextColor and read again by DrawRedTextMark for its pattern colours.
    uint8_t converted[3];  // the colour as last set, in `convertedSpace`
    int convertedSpace;
    bool conversionMode;  // the layer's leading-point (conversion) mode
    bool isDevice;
    // The low 16 bits of the font's iUniq, used as the font part of the glyph cache key.
    uint16_t fontId;
    // Setting items, read once a call.
    int32_t resolutionX, resolutionY, colorMode, graphicsText, trueTypeOption, outlinePoints, textGray, bitmapOnly;
    // The text-gray description values, read at the first outline that may be shaded: segments, minimum and
    // maximum size; segments < 0 until read.
    mutable int grayLimits[3];
};

enum class Layout { Horizontal, Vertical, Free };

// The string's own flags win. Without them the positions decide: all y equal is horizontal, all x
// equal is vertical. When all glyphs share one point both hold and horizontal is taken. Fewer than
// two glyphs show no direction and give Free.
Layout LayoutOf(const TextCall& t, const GLYPHPOS* glyphs, ULONG count)
{
    if (t.str->flAccel & SO_HORIZONTAL) return Layout::Horizontal;
    if (t.str->flAccel & SO_VERTICAL) return Layout::Vertical;
    if (count < 2) return Layout::Free;
    bool sameY = true, sameX = true;
    for (ULONG i = 1; i < count; ++i) {
        sameY = sameY && glyphs[i].ptl.y == glyphs[0].ptl.y;
        sameX = sameX && glyphs[i].ptl.x == glyphs[0].ptl.x;
    }
    return sameY ? Layout::Horizontal : sameX ? Layout::Vertical : Layout::Free;
}

// The font's transform times its em: the matrix of device text and of the red-text mark.
bool FontTextMatrix(const TextCall& t, float m[6])
{
    XFORML x{};
    if (!t.xform || !t.metrics || XFORMOBJ_iGetXform(t.xform, &x) == DDI_ERROR) return false;
    const float u = static_cast<float>(t.metrics->fwdUnitsPerEm);
    // Subtracted from 0 so that a zero element stays +0.
    const float values[6] = {x.eM11 * u, x.eM12 * u, 0.0f - x.eM21 * u, 0.0f - x.eM22 * u, 0, 0};
    std::copy(values, values + 6, m);
    return true;
}

// The length in whole pixels of the em's height vector (0, units per em) in device space; 0 without a transform.
ULONG EmPixels(const TextCall& t)
{
    if (!t.xform || !t.metrics) return 0;
    POINTL up{0, t.metrics->fwdUnitsPerEm};
    POINTFIX out{};
    if (!XFORMOBJ_bApplyXform(t.xform, XF_LTOFX, 1, &up, &out)) return 0;
    // The transformed vector is in 28.4 fixed point, so the shift drops the four fraction bits: a
    // length of 1600 is 100 pixels.
    return VectorLength(out.x, out.y) >> 4;
}

// The em height in points, rounded by MulDiv: 100 pixels at 600 dpi are 12 points. An unknown
// resolution gives 0, which reads as very small text in the size comparisons.
int EmPoints(const TextCall& t)
{
    const int dpi = t.resolutionY;
    if (dpi <= 0) return 0;
    return MulDiv(static_cast<int>(EmPixels(t)), 72, dpi);
}

// Tells whether the page matrix does anything other than map device pixels to 72 units an inch. At
// 600 dpi a matrix of 0.12, 0, 0, 0.12 gives 0.12 * 600 = 72 on both axes, so the page is not
// scaled; 0.06 gives 36, so it is. The absolute value lets mirrored axes pass, and adding both
// terms lets quarter turns pass.
bool IsPageScaled(const TextCall& t)
{
    const float* m = t.layer->state.pageMatrix;
    const double x = t.resolutionX, y = t.resolutionY;
    constexpr int64_t kLow = 719892, kHigh = 719892 + 216;  // 72 points an inch, give or take 0.0108
    const auto within = [](double v) {
        const double scaled = std::fabs(v) * 10000.0;
        // Converting an infinite or NaN double to an integer is undefined, so such a value counts
        // as outside the range.
        if (!std::isfinite(scaled)) return false;
        const auto n = static_cast<int64_t>(scaled);
        return n >= kLow && n <= kHigh;
    };
    return !(within(m[0] * x + m[2] * y) && within(m[1] * x + m[3] * y));
}

// A font that carries both the raster and the TrueType flag is not raster only, and so may still
// be asked for outlines.
bool IsRasterOnly(const TextCall& t)
{
    return (t.font->flFontType & FO_TYPE_RASTER) && !(t.font->flFontType & FO_TYPE_TRUETYPE);
}

// Decides between outlines and bitmaps for cached glyphs. The bitmap-only setting and raster fonts
// come first and rule outlines out. A scaled page or simulated bold then forces outlines at any
// size; otherwise the em must be larger than the outlinePoints setting, so an em of exactly that
// size stays a bitmap.
bool UseOutlineGlyphs(const TextCall& t)
{
    if (t.bitmapOnly != 0 || IsRasterOnly(t)) return false;
    if (IsPageScaled(t) || (t.font->flFontType & FO_SIM_BOLD)) return true;
    return EmPoints(t) > t.outlinePoints;
}

// Compact points are used only while the glyphs stay small in device pixels. Above 600 dpi the
// point limit shrinks with the resolution: 24000 / 1200 = 20 points, about 333 pixels. At 600 dpi
// and below it is 40 points with a width of 40 * x / 72, which is 333 at 600 dpi and 166 at 300.
// Conversion mode rules them out, so OutlineRecord writes float points there.
bool UseCompactOutline(const TextCall& t)
{
    if (t.conversionMode) return false;
    const int64_t x = t.resolutionX, y = t.resolutionY;
    int64_t pointLimit, widthLimit;
    if (y > 600) {
        pointLimit = 24000 / y;
        widthLimit = 333;
    } else {
        pointLimit = 40;
        widthLimit = 40 * x / 72;
    }
    return EmPoints(t) <= pointLimit && int64_t{t.font->cxMax} <= widthLimit;
}

// Reads a number from the printer's settings, falling back to `otherwise` when there is no
// settings handle, no such key or no leading number in the text.
int DescriptionNumber(RenderPdev* pdev, const char* key, int otherwise)
{
    // One byte longer than the size passed on, so the last byte stays zero and strtol finds an
    // end.
    char buffer[257] = {};
    if (!pdev->oemPdev || !GetSettingValue(pdev->oemPdev, key, 256, buffer)) return otherwise;
    char* end = nullptr;
    const long v = std::strtol(buffer, &end, 10);
    // The clamp keeps the value well inside an int whatever the width of long. Text after the
    // digits is ignored.
    return end != buffer ? static_cast<int>(std::clamp<long>(v, -1000000, 1000000)) : otherwise;
}

// Bold counts whether it is simulated or designed into the face. TextGrayAllowed uses this to
// refuse shading, StyledCode to raise the weight.
bool IsBold(const TextCall& t)
{
    return (t.font->flFontType & FO_SIM_BOLD) || (t.metrics && (t.metrics->fsSelection & FM_SEL_BOLD));
}

// Whether the text's small outline glyphs may be shaded by the printer (the text-gray kind).
bool TextGrayAllowed(const TextCall& t)
{
    return t.textGray != 0 && (t.mix & 0xFF) == R2_COPYPEN && t.metrics && !IsBold(t) &&
           (t.textColor == 0 || !t.textColorSolid);
}

int TextGraySize(const TextCall& t)
{
    const double h = EmPixels(t);
    const float* m = t.layer->state.pageMatrix;
    const double a = std::fabs(m[0] * h + m[2] * h), b = std::fabs(m[1] * h + m[3] * h);
    return static_cast<int>(std::lround(std::min(a, b)));
}

// Shades only glyphs with enough points and a size strictly between the two limits. With the
// defaults that means at least 50 points and a size from 8 to 15.
bool ShadeOutline(const TextCall& t, size_t points)
{
    if (!TextGrayAllowed(t)) return false;
    // The three settings are looked up only when a glyph first gets this far, and kept in the call
    // for the glyphs after it. RenderTextOnRecord puts -1 here to mark them as not read.
    if (t.grayLimits[0] < 0) {
        t.grayLimits[0] = DescriptionNumber(t.pdev, "*RMTextgraySegment:", 50);
        t.grayLimits[1] = DescriptionNumber(t.pdev, "*RMTextgrayPointMin:", 7);
        t.grayLimits[2] = DescriptionNumber(t.pdev, "*RMTextgrayPointMax:", 16);
    }
    const int size = TextGraySize(t);
    return static_cast<int64_t>(points) >= t.grayLimits[0] && size > t.grayLimits[1] && size < t.grayLimits[2];
}

// --- Glyph records ------------------------------------------------------------------------------------------

// The bitmap record of a glyph: compressed through the document's outside codec when one is bound and the
// compressed form is smaller; any failure of the codec sends the plain rows.
bool BitmapRecord(const TextCall& t, HGLYPH hg, std::vector<uint8_t>* record)
{
    GLYPHDATA* data = nullptr;
    if (FONTOBJ_cGetGlyphs(t.font, FO_GLYPHBITS, 1, &hg, reinterpret_cast<void**>(&data)) != 1 || !data ||
        !data->gdf.pgb)
        return false;
    const GLYPHBITS* bits = data->gdf.pgb;
    const LONG w = bits->sizlBitmap.cx, h = bits->sizlBitmap.cy;
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return false;
    // Rows are padded to whole bytes: a glyph 10 pixels wide takes 2 bytes a row, and 24 bytes for
    // 12 rows.
    const uint32_t rowBytes = (static_cast<uint32_t>(w) + 7) / 8;
    const uint64_t plain = uint64_t{rowBytes} * static_cast<uint64_t>(h);
    // Larger bitmaps are refused, so the length stays within 24 bits and the narrowing to uint32_t
    // below loses nothing.
    if (plain > 0xFFFFFF) return false;
    PdlBitmapGlyph glyph;
    glyph.originX = bits->ptlOrigin.x;
    glyph.originY = bits->ptlOrigin.y;
    glyph.width = static_cast<uint16_t>(w);
    glyph.height = static_cast<uint16_t>(h);
    glyph.data = bits->aj;
    glyph.dataLength = static_cast<uint32_t>(plain);
    // Declared out here because glyph.data may point into it until the record is built in the last
    // line.
    std::vector<uint8_t> packed;
    const CompressionCodecTable* codec = t.pdev->job.glyphCodec;
    if (codec && codec->codec && codec->initBitmap && codec->compressBitmap && codec->getBitmap &&
        codec->finishBitmap &&
        codec->initBitmap(codec->codec, kCodecType2, static_cast<int32_t>(w), static_cast<int32_t>(h),
                          static_cast<int32_t>(rowBytes)) == 0) {
        uint32_t length = 0;
        bool ok = codec->compressBitmap(codec->codec, bits->aj, static_cast<int32_t>(h), &length) == 0 &&
                  length > 0 && length <= plain;
        if (ok) {
            try {
                // Room beyond the announced length: a codec that writes more cannot reach past the buffer's end
                // within the plain size.
                packed.assign(static_cast<size_t>(plain) + 16, 0);
                ok = codec->getBitmap(codec->codec, packed.data()) == 0;
            } catch (const std::bad_alloc&) {
                // Running out of memory is only a codec failure here. It is caught so that
                // finishBitmap still runs and the plain rows are used.
                ok = false;
            }
        }
        // Runs after each successful initBitmap, also when compression failed, so the codec is not
        // left with an open bitmap. The packed bytes count only if this call succeeds too.
        const bool finished = codec->finishBitmap(codec->codec) == 0;
        if (ok && finished) {
            glyph.data = packed.data();
            glyph.dataLength = length;
            glyph.compressed = true;
        }
    }
    return PdlBuildBitmapGlyph(glyph, record);
}

// The glyph's outline as points and segment types; false for a path that cannot be carried.
bool ReadOutline(const TextCall& t, HGLYPH hg, PdlOutlineGlyph* glyph)
{
    GLYPHDATA* data = nullptr;
    if (FONTOBJ_cGetGlyphs(t.font, FO_PATHOBJ, 1, &hg, reinterpret_cast<void**>(&data)) != 1 || !data ||
        !data->gdf.ppo)
        return false;
    PATHOBJ* path = data->gdf.ppo;
    PATHOBJ_vEnumStart(path);
    PATHDATA run{};
    BOOL more;
    // PATHOBJ_bEnum returns FALSE together with the last run, so a run is handled before the
    // result is tested.
    do {
        more = PATHOBJ_bEnum(path, &run);
        ULONG i = 0;
        if (run.count && !run.pptfx) return false;
        if (run.flags & PD_BEGINSUBPATH) {
            if (run.count == 0) return false;
            // Type 1 opens a subpath with one point, 2 is a line to one point, 4 a Bezier with
            // three points, 5 closes the figure, and 6 ends the glyph; the last two carry no
            // point. A run of four points that begins a subpath and holds Beziers becomes types 1,
            // 4.
            glyph->types.push_back(1);
            glyph->points.push_back({run.pptfx[0].x, run.pptfx[0].y});
            i = 1;
        }
        if (run.flags & PD_BEZIERS) {
            // After the start point a Bezier run must hold whole triples. A remainder would make
            // the loop below read past the run's points.
            if ((run.count - i) % 3) return false;
            for (; i < run.count; i += 3) {
                glyph->types.push_back(4);
                for (ULONG k = 0; k < 3; ++k) glyph->points.push_back({run.pptfx[i + k].x, run.pptfx[i + k].y});
            }
        } else {
            for (; i < run.count; ++i) {
                glyph->types.push_back(2);
                glyph->points.push_back({run.pptfx[i].x, run.pptfx[i].y});
            }
        }
        if ((run.flags & PD_ENDSUBPATH) && (run.flags & PD_CLOSEFIGURE)) glyph->types.push_back(5);
        // Tested after each run, so a huge path is given up early and the caller can fall back to
        // a bitmap.
        if (glyph->points.size() > kMaxOutlinePoints) return false;
    } while (more);
    // A path without points still succeeds and gives a glyph that holds only this end type.
    glyph->types.push_back(6);
    return true;
}

// Builds the outline record of a glyph. Shading depends on the number of points, so the path has
// to be read first. `shaded` may be null when the caller does not need to know.
bool OutlineRecord(const TextCall& t, HGLYPH hg, std::vector<uint8_t>* record, bool* shaded)
{
    PdlOutlineGlyph glyph;
    if (!ReadOutline(t, hg, &glyph)) return false;
    glyph.floatPoints = !UseCompactOutline(t);
    glyph.shaded = ShadeOutline(t, glyph.points.size());
    if (shaded) *shaded = glyph.shaded;
    glyph.leadingPoints = t.conversionMode;
    if (glyph.leadingPoints) {
        const int dpi = t.resolutionX;
        // Only conversion mode carries the em size in points, here unrounded: 100 pixels at 600
        // dpi are 12.0. An unknown resolution gives 0.
        glyph.emPoints = dpi > 0 ? static_cast<float>(EmPixels(t)) * 72.0f / static_cast<float>(dpi) : 0;
    }
    return PdlBuildOutlineGlyph(glyph, record);
}

// --- Graphics path -----------------------------------------------------------------------------------------

// One glyph drawn where it stands: its outline when asked for, else (or when the outline cannot be carried) its
// bitmap. A position beyond the operator's 16 bits draws nothing.
bool DrawInPlace(const TextCall& t, const GLYPHPOS& g, bool outlines)
{
    std::vector<uint8_t> record;
    if (!(outlines && OutlineRecord(t, g.hg, &record, nullptr)) && !BitmapRecord(t, g.hg, &record)) return false;
    const int sent = PdlOpDrawInlineGlyph(t.layer, {g.ptl.x, g.ptl.y}, record);
    // A glyph that the operator reports as not sent counts as done, so one far off the page does
    // not fail the whole string.
    return sent == 0 || sent == kPdlGlyphNotSent;
}

// Without glyph memory every glyph is drawn in place: outlines for fonts that have them, bitmaps for the
// raster fonts.
bool DrawUncachedGlyphs(const TextCall& t, const GLYPHPOS* glyphs, ULONG count)
{
    // Only the font type matters here; the bitmap-only setting and the outline size limit apply to
    // cached glyphs alone.
    const bool outlines = !IsRasterOnly(t);
    for (ULONG i = 0; i < count; ++i)
        if (!DrawInPlace(t, glyphs[i], outlines)) return false;
    return true;
}

// Each glyph is looked up by handle, font id and kind. On a miss its record is built, given an
// address, downloaded and entered in the cache, and then drawn by that address. Glyphs that cannot
// be cached are drawn in place, so the order in the string is kept.
bool DrawCachedGlyphs(const TextCall& t, const GLYPHPOS* glyphs, ULONG count)
{
    uint32_t kind = kGlyphKindBitmap;
    // ShadeOutline can only say yes when textGray is set and textColor is 0, which a non-solid
    // brush also gives. Shaded records therefore never lie under the plain outline kind, where
    // coloured text would pick them up.
    if (UseOutlineGlyphs(t)) kind = t.textGray != 0 && t.textColor == 0 ? kGlyphKindShaded : kGlyphKindOutline;
    for (ULONG i = 0; i < count; ++i) {
        const GLYPHPOS& g = glyphs[i];
        // Glyphs are told apart by their handle: one code unit may stand for several glyphs of a font. A handle
        // beyond 16 bits has no key and is drawn in place.
        if (g.hg > 0xFFFF) {
            if (!DrawInPlace(t, g, kind != kGlyphKindBitmap)) return false;
            continue;
        }
        const auto key = static_cast<uint16_t>(g.hg);
        uint32_t address = PdlOpFindGlyph(t.layer, key, t.fontId, kind);
        if (address == kFontCacheNoAddress) {
            std::vector<uint8_t> record;
            if (kind != kGlyphKindBitmap && !OutlineRecord(t, g.hg, &record, nullptr)) {
                kind = kGlyphKindBitmap;  // this glyph and the ones after it
                // The bitmap of this glyph may already be in the cache from an earlier string, so
                // it is looked up again under the new kind before a record is built.
                address = PdlOpFindGlyph(t.layer, key, t.fontId, kind);
            }
            if (address == kFontCacheNoAddress) {
                if (record.empty() && !BitmapRecord(t, g.hg, &record)) return false;
                const auto size = static_cast<uint32_t>(record.size());
                // The call ending in 0 yields the address to download to, and the same call ending
                // in 1 follows once the download has succeeded. A failed download thus ends the
                // method before that second call.
                address = PdlOpLookupFontCache(t.layer, key, t.fontId, kind, size, 0);
                if (address == kFontCacheNoAddress) {
                    // No room at all (a glyph larger than the memory): drawn in place.
                    if (!DrawInPlace(t, g, kind != kGlyphKindBitmap)) return false;
                    continue;
                }
                if (PdlOpDownloadGlyph(t.layer, address, record) != 0) return false;
                if (PdlOpLookupFontCache(t.layer, key, t.fontId, kind, size, 1) != address) {
                    // The second call gave another address than the one downloaded to, so cache
                    // and printer memory no longer agree. The cache is reset and this glyph is
                    // drawn without it.
                    PdlOpResetFontCache(t.layer);
                    if (!DrawInPlace(t, g, kind != kGlyphKindBitmap)) return false;
                    continue;
                }
            }
        }
        if (PdlOpSetFont(t.layer, g.ptl.x, g.ptl.y, address) != 0) return false;
    }
    return true;
}

// The common way out for text that is not written with a printer font. The cache path needs both
// the active flag and a cache object.
bool DrawGlyphsAsGraphics(const TextCall& t, const GLYPHPOS* glyphs, ULONG count)
{
    if (count == 0) return true;
    if (t.layer->fontCacheActive && t.layer->fontCache) return DrawCachedGlyphs(t, glyphs, count);
    return DrawUncachedGlyphs(t, glyphs, count);
}

// --- Device runs -------------------------------------------------------------------------------------------

uint8_t CharSetOf(const TextCall& t, const DeviceFontEntry* entry)
{
    // When a printer font entry is in use its character set counts, since the codes are written
    // for that font and not for the font of the call.
    if (entry) return DeviceFontMetrics(entry)->jWinCharSet;
    return t.metrics ? t.metrics->jWinCharSet : 0;
}

// Writes a run with a printer font. The font and the text matrix have to be set before the
// characters, and a font without a transform or metrics fails the run. Only horizontal runs go out
// as one string; other layouts are written character by character at their own positions.
bool WriteDeviceFontRun(const TextCall& t, uint32_t code, uint8_t charSet, const GLYPHPOS* glyphs,
                        const uint16_t* units, ULONG count)
{
    // A copy, because MapDeviceCodeUnits changes the codes in place and `units` belongs to the
    // caller's string.
    std::vector<uint16_t> codes(units, units + count);
    MapDeviceCodeUnits(charSet, codes.data(), codes.size());
    if (PdlOpSetDeviceFont(t.layer, static_cast<uint16_t>(code | 1)) != 0) return false;
    float matrix[6];
    if (!FontTextMatrix(t, matrix) || PdlOpSetTextMatrix(t.layer, matrix) != 0) return false;
    // A single glyph goes the character-by-character way. A horizontal run therefore has at least
    // two glyphs and one advance, which advances[0] below relies on.
    const Layout layout = count < 2 ? Layout::Free : LayoutOf(t, glyphs, count);
    if (layout != Layout::Horizontal) {
        const float none = 0;
        for (ULONG i = 0; i < count; ++i)
            if (PdlOpDrawGlyphs(t.layer, {glyphs[i].ptl.x, glyphs[i].ptl.y}, 1, &codes[i], 0, &none) != 0)
                return false;
        return true;
    }
    std::vector<float> advances;
    for (ULONG i = 0; i + 1 < count; ++i)
        advances.push_back(static_cast<float>(int64_t{glyphs[i + 1].ptl.x} - glyphs[i].ptl.x));
    // Equal advances are sent with mode 0, differing ones with mode 1. Positions 100, 150, 200
    // give 50, 50 and mode 0; positions 100, 150, 210 give 50, 60 and mode 1.
    const bool equal = std::all_of(advances.begin(), advances.end(), [&](float a) { return a == advances[0]; });
    const PdlPoint first{glyphs[0].ptl.x, glyphs[0].ptl.y};
    if (PdlOpDrawGlyphs(t.layer, first, static_cast<int>(count), codes.data(), equal ? 0 : 1, advances.data()) != 0)
        return false;
    return true;
}

// Puts the style into the font code: italic sets bit 3, bold adds 3 to the weight in bits 4 to 7,
// capped at 15. Code 0x1234 becomes 0x123C in italic and 0x1264 in bold. The cap keeps the sum
// from running into the bits above.
uint32_t StyledCode(const TextCall& t, uint32_t fontNumber)
{
    uint32_t code = fontNumber & 0xFFFF;
    const bool italic = (t.font->flFontType & FO_SIM_ITALIC) ||
                        (t.metrics && (t.metrics->fsSelection & FM_SEL_ITALIC));
    if (italic) code |= 0x8;
    if (IsBold(t)) {
        const uint32_t weight = std::min<uint32_t>(((code >> 4) & 0xF) + 3, 0xF);
        code = (code & ~0xF0u) | weight << 4;
    }
    return code;
}

// Device text with an entry uses that entry's styled code. Other text tries a substitute printer
// font and becomes graphics if none is found. In a form registration job no substitute is tried,
// so even device text becomes graphics.
bool DrawDeviceFontRun(const TextCall& t, const DeviceFontEntry* entry, const GLYPHPOS* glyphs, const uint16_t* units,
                       ULONG count)
{
    if (count == 0) return true;
    const bool formJob = t.pdev->formRegistrationJob != 0;
    if (formJob || !t.isDevice || !entry) {
        uint32_t code = kNoSubstitute;
        // The chooser works from the font, while the characters come from `units`. A string of
        // glyph indexes has no character codes to write, so it is kept out here.
        if (!formJob && !(t.str->flAccel & SO_GLYPHINDEX_TEXTOUT) && t.trueTypeOption != DMTT_BITMAP &&
            ChooseSubstituteDeviceFont(t.pdev, t.font, &code, false, nullptr) == 1 && code != kNoSubstitute &&
            code != 0)
            return WriteDeviceFontRun(t, code, CharSetOf(t, entry), glyphs, units, count);
        return DrawGlyphsAsGraphics(t, glyphs, count);
    }
    const uint32_t code = StyledCode(t, entry->fontNumber);
    if (code == 0) return false;
    return WriteDeviceFontRun(t, code, CharSetOf(t, entry), glyphs, units, count);
}

// The device character code of a code unit in the font's code page (the symbol page for symbol and OEM fonts,
// else the ANSI page, without best-fit replacements); false when the conversion fails.
bool DeviceCharacter(uint16_t unit, uint8_t charSet, uint16_t* code, bool* usedDefault)
{
    const UINT page = charSet == kSymbolCharSet || charSet == kOemCharSet ? CP_SYMBOL : CP_ACP;
    char bytes[2] = {};
    BOOL defaulted = FALSE;
    const WCHAR wide = unit;
    const int n = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 2, nullptr,
                                      page == CP_SYMBOL ? nullptr : &defaulted);
    if (n <= 0) return false;
    *usedDefault = defaulted != FALSE;
    // Through uint8_t, since a plain char may be negative and would spoil the combined code. The
    // two bytes 0x83 0x41 give 0x8341, and the single byte 0x41 gives 0x0041.
    const auto b0 = static_cast<uint8_t>(bytes[0]), b1 = static_cast<uint8_t>(bytes[1]);
    *code = n == 1 ? b0 : static_cast<uint16_t>(b0 << 8 | b1);
    return true;
}

// Completes the glyph positions, picks the printer font entry, marks each glyph as device or
// graphics, and draws the runs in string order. `units` may be null, in which case the whole batch
// becomes graphics.
bool DrawGlyphBatch(const TextCall& t, GLYPHPOS* given, const uint16_t* units, ULONG count)
{
    std::vector<GLYPHPOS> placed;
    GLYPHPOS* glyphs = given;
    // With a fixed character increment only the first position is meaningful, so the others are
    // counted on from it. An increment of 50 from x = 100 gives 150, 200, and 50, 0 for a reversed
    // string. The work is done on a copy, so the caller's array stays as it was.
    if (count > 1 && t.str->ulCharInc) {
        placed.assign(given, given + count);
        const LONG step = static_cast<LONG>(t.str->ulCharInc) * ((t.str->flAccel & SO_REVERSED) ? -1 : 1);
        for (ULONG i = 1; i < count; ++i) {
            placed[i].ptl = placed[i - 1].ptl;
            if (t.str->flAccel & SO_HORIZONTAL) placed[i].ptl.x += step;
            else if (t.str->flAccel & SO_VERTICAL) placed[i].ptl.y += step;
        }
        glyphs = placed.data();
    }
    // In conversion mode, or when text is set to be graphics, a non-device font never reaches the
    // printer font search.
    if (!t.isDevice && (t.conversionMode || t.graphicsText == 1)) return DrawGlyphsAsGraphics(t, glyphs, count);
    if (count == 0) return DrawDeviceFontRun(t, nullptr, glyphs, units, 0);

    const DeviceFontEntry* entry = t.isDevice ? GetPublishedDeviceFont(t.pdev, t.font->iFace) : nullptr;
    bool deviceWidths = false;
    if (t.trueTypeOption != DMTT_BITMAP) {
        uint32_t code = kNoSubstitute;
        if (ChooseSubstituteDeviceFont(t.pdev, t.font, &code, true, nullptr) == 1) {
            if (t.isDevice) deviceWidths = true;
            if (code != kNoSubstitute)
                for (uint32_t i = 0; i < t.pdev->fontRecordCount && t.pdev->fontEntries; ++i)
                    if (t.pdev->fontEntries[i] && t.pdev->fontEntries[i]->fontNumber == code) {
                        // From here on the character set and widths are those of the substitute,
                        // even when the call's own font is a device font.
                        entry = t.pdev->fontEntries[i];
                        deviceWidths = true;
                        break;
                    }
        }
    }
    // A string of glyph indexes has no characters: its glyphs of a non-device font are graphics.
    const bool indexes = (t.str->flAccel & SO_GLYPHINDEX_TEXTOUT) && !t.isDevice;
    const uint8_t charSet = CharSetOf(t, entry);
    std::vector<uint8_t> device(count, 0);
    for (ULONG i = 0; i < count; ++i) {
        if (!units || indexes || !entry) continue;
        uint16_t code = 0;
        bool defaulted = false;
        if (!DeviceCharacter(units[i], charSet, &code, &defaulted)) {
            // Without a character code the font type decides: TrueType glyphs become graphics,
            // glyphs of other fonts stay with the printer font.
            device[i] = !(t.font->flFontType & FO_TYPE_TRUETYPE);
            continue;
        }
        // A copy, so that the lookup does not move the cursor of the shared font entry.
        DeviceFontCursor cursor = entry->cursor;
        const auto width = static_cast<int16_t>(LookupCharWidth(&cursor, code));
        // A character is left to the printer font only if it exists in the code page and the font
        // has a width for it. A replaced character would print as the wrong sign.
        device[i] = !defaulted && deviceWidths && width > 0;
    }
    // Runs of one kind, in order.
    for (ULONG start = 0; start < count;) {
        // Marks of 1, 1, 0, 1 give three runs of two, one and one glyphs. Drawing them in order
        // keeps overlapping glyphs stacked as in the string.
        ULONG end = start + 1;
        while (end < count && device[end] == device[start]) ++end;
        const bool ok = device[start] ? DrawDeviceFontRun(t, entry, glyphs + start, units + start, end - start)
                                      : DrawGlyphsAsGraphics(t, glyphs + start, end - start);
        if (!ok) return false;
        start = end;
    }
    return true;
}

// The low byte of the mix is the foreground mix. The converted colour stays in the call for
// DrawRedTextMark.
bool SetTextColor(TextCall& t)
{
    if (PdlOpSetRop(t.layer, kPdlRopMix, t.mix & 0xFF) != 0) return false;
    if (!ConvertSolidColor(t.pdev, t.textColor, t.converted, &t.convertedSpace)) return false;
    return PdlOpSetColor(t.layer, kBrushTargetFill, t.convertedSpace, t.converted) == 0;
}

// Sets paint mode and colour, then draws the string either from its complete glyph array or batch
// by batch.
bool DrawString(TextCall& t)
{
    if (PdlOpSetPaintMode(t.layer, 2) != 0 || !SetTextColor(t)) return false;
    const auto* units = reinterpret_cast<const uint16_t*>(t.str->pwszOrg);
    if (t.str->pgp) return DrawGlyphBatch(t, t.str->pgp, units, t.str->cGlyphs);
    // IsRedText may already have run through the positions, so the enumeration has to be started
    // afresh.
    STROBJ_vEnumStart(t.str);
    ULONG done = 0;
    BOOL more;
    do {
        ULONG n = 0;
        GLYPHPOS* batch = nullptr;
        more = STROBJ_bEnum(t.str, &n, &batch);
        // This jumps to the loop's test, so an empty last batch ends the loop normally.
        if (n == 0) continue;
        // More glyphs than the string has left would make `units + done` run past its characters.
        if (!batch || n > t.str->cGlyphs - done) return false;
        if (!DrawGlyphBatch(t, batch, units ? units + done : nullptr, n)) return false;
        done += n;
    } while (more);
    return true;
}

// Knows the ordinary and the ideographic space. A string without character codes counts as visible
// text; an empty one with codes counts as only spaces.
bool OnlySpaces(const STROBJ* str)
{
    if (!str->pwszOrg) return false;
    for (ULONG i = 0; i < str->cGlyphs; ++i)
        if (str->pwszOrg[i] != 0x0020 && str->pwszOrg[i] != 0x3000) return false;
    return true;
}

// Red text is marked only if it shows something and runs in a straight line, because the mark is
// built from the string's background box.
bool IsRedText(const TextCall& t)
{
    if (!t.textColorSolid || !IsRedTextColor(t.textColor) || OnlySpaces(t.str)) return false;
    if (t.str->cGlyphs < 2) return true;
    // The layout of the whole string, as positions.
    std::vector<GLYPHPOS> all;
    if (t.str->pgp) {
        all.assign(t.str->pgp, t.str->pgp + t.str->cGlyphs);
    } else {
        STROBJ_vEnumStart(t.str);
        BOOL more;
        do {
            ULONG n = 0;
            GLYPHPOS* batch = nullptr;
            // Asks for positions alone, which spares the making of glyph images only to find the
            // direction. The size test below stops the loop once the string's glyph count is
            // reached.
            more = STROBJ_bEnumPositionsOnly(t.str, &n, &batch);
            if (batch && n) all.insert(all.end(), batch, batch + n);
        } while (more && all.size() < t.str->cGlyphs);
    }
    return LayoutOf(t, all.data(), static_cast<ULONG>(all.size())) != Layout::Free;
}

// Draws the emphasis for red text. Modes 1 and 2 fill the background box with a light or dark
// pattern; mode 3 draws a line along the bottom edge, or along the right edge for text turned by a
// quarter. Other modes draw nothing and succeed.
bool DrawRedTextMark(const TextCall& t, uint32_t mode)
{
    float m[6];
    if (!FontTextMatrix(t, m)) return false;
    if (m[0] != 0 && m[1] != 0 && m[2] != 0 && m[3] != 0) return true;  // turned text gets no mark
    const RECTL box = Normalised(t.str->rclBkGround);
    const auto fixed = [](LONG v) {
        // Whole pixels to units of a sixteenth. The product is formed in 64 bits and clamped, so a
        // huge coordinate ends at the limit instead of changing sign.
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * 16, INT32_MIN, INT32_MAX));
    };
    if (mode == 1 || mode == 2) {
        static const uint8_t kLight[8] = {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF};
        static const uint8_t kDark[8] = {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF};
        // The pattern is set at 300 dpi and the former resolution is restored before the rectangle
        // is drawn. A layer state of 0 means none is recorded, so the job's resolution is used.
        int previous = t.layer->state.resolution;
        if (previous == 0) previous = t.resolutionX;
        if (PdlOpSetMonoColors(t.layer, kBrushTargetFill, t.convertedSpace, 2, t.converted) != 0 ||
            PdlOpSetResolution(t.layer, 300) != 0 ||
            PdlOpSetPatternBrush(t.layer, {0, 0}, kBrushTargetFill, t.convertedSpace, t.converted, 8, 8,
                                 mode == 1 ? kLight : kDark) != 0 ||
            PdlOpSetResolution(t.layer, previous) != 0)
            return false;
        return PdlOpRectangle(t.layer, {fixed(box.left), fixed(box.top), fixed(box.right), fixed(box.bottom)}) == 0;
    }
    if (mode != 3) return true;
    if (m[1] == 0 || m[2] == 0) {
        const int64_t h = std::llabs(int64_t{box.bottom} - box.top);
        // A twentieth of the height, rounded: 100 gives (50 + 5) / 10 = 5. With the bottom at 500
        // the line runs from 497 to 502, the odd pixel going above the edge. A box less than 10
        // high gives a thickness of 0.
        const int64_t thick = (h * 10 / 20 + 5) / 10;
        const int64_t top = int64_t{box.bottom} - thick / 2 - thick % 2, bottom = int64_t{box.bottom} + thick / 2;
        return PdlOpRectangle(t.layer, {fixed(box.left), fixed(static_cast<LONG>(top)), fixed(box.right),
                                        fixed(static_cast<LONG>(bottom))}) == 0;
    }
    const int64_t w = std::llabs(int64_t{box.right} - box.left);
    const int64_t thick = (w * 10 / 20 + 5) / 10;
    const int64_t left = int64_t{box.right} - thick / 2 - thick % 2, right = int64_t{box.right} + thick / 2;
    return PdlOpRectangle(t.layer, {fixed(static_cast<LONG>(left)), fixed(box.top), fixed(static_cast<LONG>(right)),
                                    fixed(box.bottom)}) == 0;
}

}  // namespace

// Adapts character codes in place before they are written with a printer font. For Shift-JIS the
// yen sign moves to 0x5C, where that character set shows it, and the no-break space becomes a
// plain space. In other character sets 0xF041 becomes 0x0041.
void MapDeviceCodeUnits(uint8_t charSet, uint16_t* codes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint16_t& c = codes[i];
        if (charSet == kShiftJisCharSet) {
            if (c == 0x00A5) c = 0x005C;
            else if (c == 0x00A0) c = 0x0020;
        } else if (c >= 0xF000) {
            c &= 0x0FFF;  // a symbol font's private-use codes carry the character in their low bits
        }
    }
}

// Turns a binary mix code, 1 to 16, into the ternary raster code of the same effect on the brush.
// R2_COPYPEN is 13, so index 12 gives 0xF0. Code 0 wraps to index 15, the same as 16, so the index
// cannot leave the table.
uint8_t MixToTernary(uint32_t mixCode)
{
    static const uint8_t kTernary[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                         0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    return kTernary[(mixCode + 15) % 16];
}

// Integer hue, saturation and lightness on a scale of 0 to 255, from a colour with red in the high
// byte. Pure red 0xFF0000 gives 0, 255, 128, and pure green has hue 85. For a gray it returns
// false and leaves the outputs untouched.
bool TextColorHsl(uint32_t rgb, int* hue, int* saturation, int* lightness)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    // A gray has no hue; it is never red, and the divisions below would have no divisor.
    if (max == min) return false;
    const int sum = max + min, range = max - min;
    const int l = (sum * 255 + 255) / 510;
    // Neither divisor can be 0: with max above min the sum is at least 1 and at most 509.
    const int s = l <= 127 ? (range * 255 + sum / 2) / sum : (range * 255 + (510 - sum) / 2) / (510 - sum);
    const auto delta = [&](int c) { return ((max - c) * 42 + range / 2) / range; };
    int h;
    if (r == max) h = delta(b) - delta(g);
    else if (g == max) h = 85 + delta(r) - delta(b);
    else h = 170 + delta(g) - delta(r);
    // Reds that lean towards blue come out negative and wrap to the top of the scale: 0xFF0020
    // gives 37 - 42 = -5, which becomes 250.
    if (h < 0) h += 255;
    if (h > 255) h -= 255;
    *hue = h;
    *saturation = s;
    *lightness = l;
    return true;
}

// Hue is a circle, so red lies at both ends of the scale. The other limits ask for a strong colour
// of middle lightness: 0xFF0020 passes with 250, 255, 128, while the dark red 0x800000 fails with
// a lightness of 64.
bool IsRedTextColor(uint32_t rgb)
{
    int h = 0, s = 0, l = 0;
    if (!TextColorHsl(rgb, &h, &s, &l)) return false;
    return (h <= 8 || h >= 250) && s >= 220 && l >= 118 && l <= 148;
}

// Entry with a surface: checks the required pointers, then hands on to RenderTextOnRecord with the
// surface's record. Clip, rectangles, opaque brush and origin are not required here.
BOOL RenderTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                   BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix)
{
    if (!pso || !pstro || !pfo || !pboFore) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return RenderTextOnRecord(RenderPdevOf(pso), pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg,
                              mix);
}

// Draws one text call on a page record. A failing step ends the call at once with FALSE, and what
// was written before it stays written.
BOOL RenderTextOnRecord(RenderPdev* pdev, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                        RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix)
{
    if (!pstro || !pfo || !pboFore) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!pdev || (pdev->stateFlags & kStateJobFailed)) return FALSE;
    if (PrepareDrawing(pdev) == -1 || !pdev->operatorLayer) return FALSE;
    // Held-back raster belongs below this text, so it has to go out before the first operator
    // written here.
    if (FlushPendingRaster(pdev, 1) != 0) return FALSE;
    if (!SetClipState(pdev, pco, nullptr)) return FALSE;

    TextCall t{};
    t.pdev = pdev;
    t.layer = pdev->operatorLayer;
    t.str = pstro;
    t.font = pfo;
    t.metrics = FONTOBJ_pifi(pfo);
    t.xform = FONTOBJ_pxoGetXform(pfo);
    t.mix = mix;
    t.conversionMode = t.layer->monoCacheOff;
    t.isDevice = (pfo->flFontType & FO_TYPE_DEVICE) != 0;
    t.fontId = static_cast<uint16_t>(pfo->iUniq);
    t.resolutionX = Item(pdev, kItemResolutionX);
    t.resolutionY = Item(pdev, kItemResolutionY);
    t.colorMode = Item(pdev, kItemColorMode);
    t.graphicsText = Item(pdev, kItemGraphicsText);
    t.trueTypeOption = Item(pdev, kItemTrueTypeOption);
    t.outlinePoints = Item(pdev, kItemOutlinePoints);
    t.textGray = Item(pdev, kItemTextGray);
    t.bitmapOnly = Item(pdev, kItemBitmapOnly);
    t.grayLimits[0] = -1;
    // The high byte of the mix is the background mix and the low byte the foreground mix, and the
    // result keeps that order. A mix of 0x0D0D gives 0xF0F0.
    const uint32_t rop = uint32_t{MixToTernary((mix >> 8) & 0xFF)} << 8 | MixToTernary(mix & 0xFF);

    // Painted before the glyphs, which it would otherwise cover.
    if (prclOpaque) {
        if (SetBrush(pdev, kBrushTargetFill, pptlOrg, pboOpaque, &rop) != 1 || PdlOpSetFillRule(t.layer, 1) != 0 ||
            PdlOpSetPaintMode(t.layer, 2) != 0)
            return FALSE;
        const RECTL r = Normalised(*prclOpaque);
        if (PdlOpRectangleInt(t.layer, {r.left, r.top, r.right, r.bottom}) != 0) return FALSE;
    }

    // A copy whose colour can be replaced without changing the caller's brush.
    BRUSHOBJ fore = *pboFore;
    BRUSHOBJ* foreBrush = pboFore;
    // A brush without a solid colour has all bits set here; its text is then drawn with colour 0.
    t.textColorSolid = pboFore->iSolidColor != 0xFFFFFFFF;
    t.textColor = t.textColorSolid ? pboFore->iSolidColor & 0xFFFFFF : 0;
    const uint32_t redMode = pdev->redTextEmphasis;
    const bool red = redMode != 0 && IsRedText(t);
    // In mono output red text is drawn black, and the mark alone sets it apart. This must follow
    // IsRedText, which needs the original colour. The extra rectangles use the same black brush.
    if (red && t.colorMode == kColorModeMono) {
        fore.iSolidColor = 0;
        foreBrush = &fore;
        t.textColor = 0;
    }

    if (!DrawString(t)) return FALSE;

    if (prclExtra) {
        if (SetBrush(pdev, kBrushTargetFill, pptlOrg, foreBrush, &rop) != 1 || PdlOpSetFillRule(t.layer, 1) != 0 ||
            PdlOpSetPaintMode(t.layer, 2) != 0)
            return FALSE;
        // The list has no count; it ends at a rectangle whose four sides are all 0.
        for (const RECTL* r = prclExtra; r->left || r->top || r->right || r->bottom; ++r) {
            const RECTL n = Normalised(*r);
            if (PdlOpRectangleInt(t.layer, {n.left, n.top, n.right, n.bottom}) != 0) return FALSE;
        }
    }
    if (red && !DrawRedTextMark(t, redMode)) return FALSE;
    return TRUE;
}

}  // namespace Qvrend
