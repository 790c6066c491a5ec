/*
 * Turns the engine's brushes, raster operations and constant alpha into operators on the PDEV's
 * operator layer. SetBrush is the main path: it fetches the realised record when the brush has no
 * solid colour, writes the mix code, then branches to a hatch, a plain colour, an image brush or a
 * 1-bit pattern. Brush colours pass through ConvertBrushColor, which feeds the page's colour
 * detection before converting, and its RGB or gray answer picks the colour space of the operator;
 * only the colour behind an unchanged background skips this. AlphaBlendRop is separate: it writes
 * a ternary code and, for partial alpha, a halftone pattern on target 3.
 */
#include "render/draw/Brushes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "render/color/ColorConversion.h"
#include "render/color/ColorDetection.h"
#include "render/entry/DdiHooks.h"
#include "render/job/JobControl.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace Qvrend {

namespace {

// The raster-operation bytes the device has a mix code for, in the order they are searched: the code of row
// i is i + 1, but for 0xFF (white), which is code 16.
struct RopRow {
    uint8_t rop;
    uint8_t code;
};
constexpr RopRow kRopMap[] = {
    {0xFF, 16}, {0x00, 1}, {0x05, 2},  {0x0A, 3},  {0x0F, 4},  {0x50, 5},  {0x55, 6},  {0x5A, 7},
    {0x5F, 8},  {0xA0, 9}, {0xA5, 10}, {0xAA, 11}, {0xAF, 12}, {0xF0, 13}, {0xF5, 14}, {0xFA, 15},
};
constexpr uint8_t kUnknownRopCode = 13;
// The mix code of a background left as it is (0xAA, destination unchanged).
constexpr uint8_t kMixLeaveDestination = 11;
// Compared with the whole 32-bit word, so a word with other bits set above the low 16 is not
// accepted as an inversion.
constexpr uint32_t kRopInvertDestination = 0x5555;

// Halftone patterns of constant alpha, by alpha >> 5: the resolution they are drawn at (0: the layer's own) and
// the byte of all 8 rows.
struct AlphaRow {
    int resolution;
    uint8_t bits;
};
// All 8 rows share one byte, so the patterns are vertical lines: 0x11 sets one column in four,
// 0x55 every second one, 0x77 three in four.
constexpr AlphaRow kAlphaPatterns[8] = {
    {0, 0x00}, {600, 0x11}, {600, 0x11}, {300, 0x55}, {300, 0x55}, {600, 0x77}, {600, 0x77}, {0, 0xFF},
};
constexpr int kAlphaTarget = 3;

// Two sides at this limit times 3 bytes give 3221028867, which still fits 32 bits, so the size
// products below cannot wrap even with a 32-bit size_t.
constexpr int32_t kMaxBrushSide = 32767;
// The most bytes an expanded brush may take: the engine realises patterns of at most 4096 x 4096 pixels.
constexpr size_t kMaxBrushBytes = size_t{4096} * 4096 * 3;
constexpr size_t kRealizedHeader = sizeof(RealizedBrush);

// A linear search that falls back to the copy code: 0xCC has no row and gets 13, the same code as
// 0xF0.
uint8_t MapRopByte(uint8_t rop)
{
    for (const RopRow& row : kRopMap)
        if (row.rop == rop) return row.code;
    return kUnknownRopCode;
}

PdlPoint Origin(const POINTL* origin) { return origin ? PdlPoint{origin->x, origin->y} : PdlPoint{0, 0}; }

// A device colour as one pixel: blue, green, red.
void ColourPixel(uint32_t colour, uint8_t pixel[3])
{
    pixel[0] = static_cast<uint8_t>(colour);
    pixel[1] = static_cast<uint8_t>(colour >> 8);
    pixel[2] = static_cast<uint8_t>(colour >> 16);
}

// Red, green and blue of a device colour, as the colour operators take them.
void ColourBytes(uint32_t colour, uint8_t rgb[3])
{
    rgb[0] = static_cast<uint8_t>(colour >> 16);
    rgb[1] = static_cast<uint8_t>(colour >> 8);
    rgb[2] = static_cast<uint8_t>(colour);
}

// The answer 0 covers 1-bit brushes as well as unknown formats. ExpandBrushBits must test for it
// before it divides 24 by the result.
int BitsOfFormat(uint32_t format)
{
    switch (format) {
    case kBrushFormat4Bit: return 4;
    case kBrushFormat8Bit: return 8;
    case kBrushFormat24Bit: return 24;
    default: return 0;
    }
}

bool SideFits(int32_t side) { return side > 0 && side <= kMaxBrushSide; }

// Row stride of a realised pattern: rows padded to 32 bits.
size_t Stride(int32_t width, int bits)
{
    // Rounds up to whole 32-bit words: 5 pixels at 4 bits are 20 bits, (20 + 31) / 32 = 1 word, so
    // 4 bytes.
    return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4;
}

const uint8_t* Rows(const RealizedBrush* brush) { return reinterpret_cast<const uint8_t*>(brush) + kRealizedHeader; }

// The palette entries of a realised brush; null when it has fewer than `needed`, or when the palette would
// overlap the header.
const uint32_t* Palette(const RealizedBrush* brush, uint32_t needed)
{
    // An offset below 28 would point into the header fields. The count is checked here once, so
    // callers that need two entries ask for 2 and can then read entries 0 and 1.
    if (brush->paletteCount < needed || brush->paletteOffset < kRealizedHeader) return nullptr;
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(brush) + brush->paletteOffset);
}

uint32_t PaletteEntry(const RealizedBrush* brush, uint32_t index)
{
    const uint32_t* palette = Palette(brush, 1);
    if (!palette || index >= brush->paletteCount) return 0;  // an index beyond the palette reads as black
    uint32_t entry;
    // Copied bytewise because nothing requires paletteOffset to be a multiple of 4.
    std::memcpy(&entry, palette + index, sizeof entry);
    return entry;
}

PdlOperatorLayer* Layer(RenderPdev* pdev) { return pdev ? pdev->operatorLayer : nullptr; }

}  // namespace

uint16_t MapRop(uint32_t rop)
{
    // The casts drop the bits above the low 16. Example: 0xAAF0 gives 11 for 0xAA and 13 for 0xF0,
    // so 0x0B0D.
    return static_cast<uint16_t>(MapRopByte(static_cast<uint8_t>(rop >> 8)) << 8 |
                                 MapRopByte(static_cast<uint8_t>(rop)));
}

int ConvertBrushColor(RenderPdev* pdev, const uint8_t* pixels, int width, int height, uint8_t* out)
{
    if (!pdev || !pixels || !out || width <= 0 || height <= 0) return 0;
    int detected = kColorUndecided;
    // Detection runs before the colour-state test, so the page's colour usage is updated even when
    // the pixels are then copied unconverted.
    if (DetectImageColor(&detected, &pdev->pageColorUsage, pdev, pixels, width, height, nullptr, 0, kImageFormatRgb,
                         24) != 0)
        return 0;
    // A job without a colour state converts nothing, as the solid fills of the bit-block transfers do.
    if (!pdev->colorState) {
        std::memcpy(out, pixels, size_t(width) * size_t(height) * 3);
        return 1;
    }
    const int result =
        ConvertBrushBitmap(pdev->colorState, detected, pdev, pixels, out, width, height, kConvertGraphics, 1);
    // Results 1 and 2 tell the caller how out is laid out (3 bytes or 1 byte a pixel); any other
    // result counts as failure.
    return result == 1 || result == 2 ? result : 0;
}

// Treats the colour as a 1 x 1 image, so a solid colour takes the same detection and conversion as
// a pattern. rgb and *space are left untouched on failure.
int ConvertSolidColor(RenderPdev* pdev, uint32_t colour, uint8_t rgb[3], int* space)
{
    uint8_t pixel[3], converted[3] = {};
    ColourPixel(colour, pixel);
    const int result = ConvertBrushColor(pdev, pixel, 1, 1, converted);
    if (result == 0) return 0;
    if (result == 2) {
        rgb[0] = converted[0];
        rgb[1] = rgb[2] = 0;
        *space = kPdlSpaceGray;
    } else {
        // The converter's pixels are blue first while the operators take red first, so the bytes
        // are swapped here.
        rgb[0] = converted[2];
        rgb[1] = converted[1];
        rgb[2] = converted[0];
        *space = kPdlSpaceRgb;
    }
    return 1;
}

int PdlWriteSolidFill(PdlOperatorLayer* layer, int target, int space, const uint8_t* colour, const POINTL* origin,
                      uint32_t kind)
{
    if (!layer) return -1;
    // Kind 0 (HS_HORIZONTAL) becomes 2 and kind 5 (HS_DIAGCROSS) becomes 7; kind 6 and above
    // become 1.
    const int hatch = kind <= HS_DIAGCROSS ? static_cast<int>(kind) + 2 : 1;
    if (PdlOpSetHatchBrush(layer, Origin(origin), target, space, colour, hatch) == 0) return 0;
    // What the printer holds is no longer known: the next colour or image brush goes out again.
    layer->state.colorValue = -1;
    layer->state.imageBrush = PdlImageBrush{};
    return -1;
}

int SetMonoBrushColors(RenderPdev* pdev, uint32_t colour, int target, const uint32_t* rop)
{
    PdlOperatorLayer* layer = Layer(pdev);
    if (!layer) return 0;
    // Only the high mix code, the background's, is tested. A null rop takes the converted path.
    if (rop && (MapRop(*rop) >> 8) == kMixLeaveDestination) {
        uint8_t rgb[3];
        ColourBytes(colour, rgb);
        return PdlOpSetMonoColors(layer, target, kPdlSpaceRgb, 2, rgb) == 0 ? 1 : 0;
    }
    uint8_t converted[3];
    int space = 0;
    if (!ConvertSolidColor(pdev, colour, converted, &space)) return 0;
    return PdlOpSetMonoColors(layer, target, space, 1, converted) == 0 ? 1 : 0;
}

int ExpandBrushBits(const RealizedBrush* brush, size_t* size, uint8_t* buffer)
{
    if (!brush || !size) return 0;
    const int bits = BitsOfFormat(brush->format);
    if (!bits || !SideFits(brush->width) || !SideFits(brush->height)) return 0;
    const size_t width = static_cast<size_t>(brush->width), height = static_cast<size_t>(brush->height);
    const size_t stride = Stride(brush->width, bits);
    // An upper bound on the packed size, because it includes row padding. A 5 x 1 brush at 4 bits
    // has a stride of 4, so 24 / 4 * 4 = 24 bytes are asked for while 15 are written.
    const size_t needed = static_cast<size_t>(24 / bits) * stride * height;
    if (width * 3 * height > kMaxBrushBytes) return 0;
    if (!buffer) {
        *size = needed;
        return 1;
    }
    // The buffer need only hold the packed pixels, not the padded bound that the size query
    // answered.
    if (*size < width * 3 * height) return 0;
    const uint8_t* rows = Rows(brush);
    for (size_t y = 0; y < height; ++y) {
        // Rows are stored bottom up unless the flag is set: with height 8, output row 0 comes from
        // stored row 7.
        const size_t from = (brush->flags & kBrushTopDown) ? y : height - 1 - y;
        const uint8_t* row = rows + from * stride;
        uint8_t* out = buffer + y * width * 3;
        for (size_t x = 0; x < width; ++x, out += 3) {
            if (bits == 24) {
                std::memcpy(out, row + x * 3, 3);
                continue;
            }
            // Two pixels share a byte at 4 bits, the left one in the high half: x = 3 reads the
            // low half of row[1].
            uint32_t index = bits == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
            ColourPixel(PaletteEntry(brush, index), out);
        }
    }
    *size = width * 3 * height;
    return 1;
}

int SetImageBrush(RenderPdev* pdev, const RealizedBrush* brush, int target, const POINTL* origin)
{
    PdlOperatorLayer* layer = Layer(pdev);
    size_t size = 0;
    if (!layer || !brush || !ExpandBrushBits(brush, &size, nullptr)) return 0;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]);
    std::unique_ptr<uint8_t[]> converted(new (std::nothrow) uint8_t[size]);
    // The second call replaces size with the packed byte count. That matters below, as size
    // becomes the data length given to the operator.
    if (!pixels || !converted || !ExpandBrushBits(brush, &size, pixels.get())) return 0;
    const int result = ConvertBrushColor(pdev, pixels.get(), brush->width, brush->height, converted.get());
    if (result == 0) return 0;
    int space = kPdlSpaceRgb;
    if (result == 2) {
        space = kPdlSpaceGray;
        // Gray output holds one byte a pixel instead of three: a 4 x 4 brush goes from 48 bytes to
        // 16.
        size /= 3;
    }
    if (size > std::numeric_limits<uint32_t>::max()) return 0;
    return PdlOpSetImageBrush(layer, Origin(origin), target, space, 8, brush->width, brush->height, 1,
                              static_cast<uint32_t>(size), converted.get()) == 0
               ? 1
               : 0;
}

// Takes the rows as 1 bit a pixel without looking at the format, so the caller must have checked
// it, as SetBrush does. The colour must already be converted and match space.
int SetPatternBrush(PdlOperatorLayer* layer, int target, int space, const uint8_t* colour, const POINTL* origin,
                    const RealizedBrush* brush)
{
    if (!layer || !brush || !colour || !SideFits(brush->width) || !SideFits(brush->height)) return 0;
    const size_t height = static_cast<size_t>(brush->height);
    // The stored rows are padded to 4 bytes, the operator's only to whole bytes: at width 33 the
    // stride is 8 and rowBytes is 5, so each row is copied on its own.
    const size_t stride = Stride(brush->width, 1), rowBytes = (static_cast<size_t>(brush->width) + 7) / 8;
    std::vector<uint8_t> rows;
    try {
        rows.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes the usual answer 0, so no exception leaves the function.
        return 0;
    }
    for (size_t y = 0; y < height; ++y) {
        const size_t from = (brush->flags & kBrushTopDown) ? y : height - 1 - y;
        std::memcpy(rows.data() + y * rowBytes, Rows(brush) + from * stride, rowBytes);
    }
    return PdlOpSetPatternBrush(layer, Origin(origin), target, space, colour, brush->width, brush->height,
                                rows.data()) == 0
               ? 1
               : 0;
}

int SetBrush(RenderPdev* pdev, int target, const POINTL* origin, BRUSHOBJ* brush, const uint32_t* rop)
{
    PdlOperatorLayer* layer = Layer(pdev);
    if (!layer) return 0;
    if (!brush) {
        if (!rop || *rop != kRopInvertDestination) return 0;
        return PdlOpSetRop(layer, kPdlRopMix, MapRop(*rop) & 0xFF) == 0 ? 1 : 0;
    }
    const RealizedBrush* realized = nullptr;
    uint32_t kind = kBrushKindSolid;
    // 0xFFFFFFFF is the engine's mark for a brush that is not a solid colour; only then is the
    // realised record fetched.
    if (brush->iSolidColor == 0xFFFFFFFF) {
        realized = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
        if (!realized) return 0;
        kind = realized->kind;
    }
    // Comes after the realisation, so a brush that cannot be realised fails before anything is
    // written to the layer.
    if (rop && PdlOpSetRop(layer, kPdlRopMix, MapRop(*rop) & 0xFF) != 0) return 0;

    // A hatch kind can only come from a realised record, since the default kind is 6, so realized
    // is not null here.
    if (kind <= HS_DIAGCROSS) {
        const uint32_t* palette = Palette(realized, 2);
        if (!palette) return 0;
        // For a hatch, entry 0 is the background colour and entry 1 the colour of the lines. The
        // 1-bit pattern below uses the two entries the other way round.
        if (!SetMonoBrushColors(pdev, PaletteEntry(realized, 0), target, rop)) return 0;
        uint8_t converted[3];
        int space = 0;
        if (!ConvertSolidColor(pdev, PaletteEntry(realized, 1), converted, &space)) return 0;
        return PdlWriteSolidFill(layer, target, space, converted, origin, kind) == 0 ? 1 : 0;
    }
    if (kind == kBrushKindSolid && !realized) {
        // Stamps and headers, which draw their solid colours as shading patterns, are not drawn by this
        // plug-in's jobs: every solid colour is set as the target's colour.
        uint8_t converted[3];
        int space = 0;
        if (!ConvertSolidColor(pdev, brush->iSolidColor, converted, &space)) return 0;
        return PdlOpSetColor(layer, target, space, converted) == 0 ? 1 : 0;
    }
    // realized is not null from here on: without a record the kind is still solid and the branch
    // above has returned.
    if (realized->format != kBrushFormat1Bit) return SetImageBrush(pdev, realized, target, origin);
    if (!Palette(realized, 2)) return 0;
    if (!SetMonoBrushColors(pdev, PaletteEntry(realized, 1), target, rop)) return 0;
    uint8_t converted[3];
    int space = 0;
    if (!ConvertSolidColor(pdev, PaletteEntry(realized, 0), converted, &space)) return 0;
    return SetPatternBrush(layer, target, space, converted, origin, realized);
}

int SetAlphaPattern(PdlOperatorLayer* layer, uint8_t alpha)
{
    if (!layer) return 0;
    // The top three bits choose the row: alpha 128 gives row 4, resolution 300 and byte 0x55.
    // Alphas 1 to 31 give an empty pattern, 224 to 254 a full one.
    const AlphaRow& row = kAlphaPatterns[alpha >> 5];
    if (row.resolution && PdlOpSetResolution(layer, row.resolution) != 0) return 0;
    static constexpr uint8_t kWhite[3] = {0xFF, 0xFF, 0xFF};
    static constexpr uint8_t kBlack[3] = {0, 0, 0};
    if (PdlOpSetMonoColors(layer, kAlphaTarget, kPdlSpaceRgb, 1, kWhite) != 0) return 0;
    uint8_t rows[8];
    std::fill(std::begin(rows), std::end(rows), row.bits);
    return PdlOpSetPatternBrush(layer, {0, 0}, kAlphaTarget, kPdlSpaceRgb, kBlack, 8, 8, rows) == 0 ? 1 : 0;
}

int AlphaBlendRop(SURFOBJ* surface, const BLENDFUNCTION* blend, uint32_t* rop)
{
    // AlphaFormat 0 and 1 both pass, but only the constant alpha is used below.
    if (!blend || !rop || blend->BlendOp != AC_SRC_OVER || blend->BlendFlags != 0 || blend->AlphaFormat >= 2)
        return 0;
    RenderPdev* pdev = RenderPdevOf(surface);  // sets ERROR_INVALID_PARAMETER when there is none
    PdlOperatorLayer* layer = Layer(pdev);
    if (!layer) return 0;
    const uint8_t alpha = blend->SourceConstantAlpha;
    if (alpha == 255 || alpha == 0) {
        *rop = alpha == 255 ? 0xCCCC : 0xAAAA;
        // The ternary operator gets the raster-operation byte itself (0xCC or 0xAA), not a mix
        // code from MapRop.
        return PdlOpSetRop(layer, kPdlRopTernary, *rop & 0xFF) == 0 ? 1 : 0;
    }
    if (PdlOpSetRop(layer, kPdlRopTernary, (*rop >> 8) & 0xFF) != 0 || !SetAlphaPattern(layer, alpha)) return 0;
    // The pattern's resolution holds for the pattern alone; what follows is drawn at the job's own, which the
    // job's beginning set.
    return PdlOpSetResolution(layer, GetOutputResolution(pdev)) == 0 ? 1 : 0;
}

}  // namespace Qvrend
