// Brushes and raster operations of the drawing bodies: the mapping of the engine's raster operations to the
// device's 16 mix codes, the choice between a solid colour, a hatch, a 1-bit pattern and a colour image brush
// for the pen (target 1) or the brush (target 2), the conversion of brush colours through the job's colour
// conversion, and constant alpha drawn as halftone patterns.
//
// Colours of the engine's objects are the device's 24-bit values 0x00RRGGBB (the palette the PDEV gives the
// engine); as pixels they are the value's bytes in memory order: blue, green, red.
//
// Operations answer 1 for success and 0 for failure unless said otherwise. Threads: the calls of one PDEV
// come on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/stream/PdlOperatorLayer.h"
#include "win/ddi.h"

namespace Qvrend {

struct RenderPdev;

// The record a pattern or hatch brush is realised into (BRUSHOBJ_pvAllocRbrush), read by SetBrush. The
// pattern rows follow the header, each padded to a multiple of 4 bytes; the palette (32-bit entries) lies at
// paletteOffset from the record's start. Hatch brushes carry only the palette.
struct RealizedBrush {
    int32_t width;
    int32_t height;
    uint32_t format;  // kBrushFormat…
    uint32_t flags;   // kBrushTopDown
    uint32_t paletteCount;
    uint32_t paletteOffset;
    uint32_t kind;  // 0-5 the hatch styles (HS_*), 6 solid, other values a pattern
    // The pattern rows start here.
};
static_assert(sizeof(RealizedBrush) == 28);

inline constexpr uint32_t kBrushFormat1Bit = 1;
inline constexpr uint32_t kBrushFormat4Bit = 2;
inline constexpr uint32_t kBrushFormat8Bit = 3;
inline constexpr uint32_t kBrushFormat24Bit = 5;
inline constexpr uint32_t kBrushTopDown = 0x1;
inline constexpr uint32_t kBrushKindSolid = 6;

// Targets of the colour and brush operators.
inline constexpr int kBrushTargetPen = 1;
inline constexpr int kBrushTargetFill = 2;

// The two device mix codes of a 16-bit raster-operation word: (code of the high byte) << 8 | code of the low
// byte; a byte the device has no code for maps to 13 (copy).
uint16_t MapRop(uint32_t rop);

// Selects the brush of a target. Without a brush only the word 0x5555 (invert the destination) is accepted.
// With a raster-operation word its low mix code is set first. origin may be null ((0, 0)).
int SetBrush(RenderPdev* pdev, int target, const POINTL* origin, BRUSHOBJ* brush, const uint32_t* rop);
// The colour slot of 1-bit brushes: with a background left unchanged (high mix code 11) the colour goes
// unconverted into slot 2, otherwise converted into slot 1.
int SetMonoBrushColors(RenderPdev* pdev, uint32_t colour, int target, const uint32_t* rop);
// A 4-, 8- or 24-bit pattern as an image brush ("AP"); a 1-bit one as a pattern brush ("AO").
int SetImageBrush(RenderPdev* pdev, const RealizedBrush* brush, int target, const POINTL* origin);
int SetPatternBrush(PdlOperatorLayer* layer, int target, int space, const uint8_t* colour, const POINTL* origin,
                    const RealizedBrush* brush);
// The pixels of a 4-, 8- or 24-bit realised brush as 3-byte colours (blue, green, red), rows top down, width x 3
// bytes a row. Without a buffer *size gets the bytes needed; with one, *size is its size on entry. 0 for
// another format, a size that does not fit, or a buffer too small.
int ExpandBrushBits(const RealizedBrush* brush, size_t* size, uint8_t* buffer);
// Converts width x height pixels (blue, green, red) for output after the page's colour detection saw them:
// 1 with RGB pixels (blue, green, red) in out, 2 with one gray ink value a pixel, 0 on failure. out holds
// width x height x 3 bytes.
int ConvertBrushColor(RenderPdev* pdev, const uint8_t* pixels, int width, int height, uint8_t* out);
// One device colour 0x00RRGGBB converted for an operator: *space becomes 4 with red, green, blue in rgb, or 3
// with the gray ink value in rgb[0]. 1 or 0.
int ConvertSolidColor(RenderPdev* pdev, uint32_t colour, uint8_t rgb[3], int* space);
// A solid or hatched brush ("AN"/"An"): hatch code kind + 2 for the hatch kinds 0-5, else 1 (solid). On a
// failed write the layer forgets the colour and image brush it sent. 0 or -1.
int PdlWriteSolidFill(PdlOperatorLayer* layer, int target, int space, const uint8_t* colour, const POINTL* origin,
                      uint32_t kind);
// Constant alpha of a blend (AC_SRC_OVER, no flags): alpha 255 makes *rop 0xCCCC (copy the source), alpha 0
// 0xAAAA (leave the destination), written as the ternary code; any other alpha keeps *rop, writes its second
// byte and draws through the halftone pattern of the alpha. 1 or 0 (ERROR_INVALID_PARAMETER for a surface
// without a valid record).
int AlphaBlendRop(SURFOBJ* surface, const BLENDFUNCTION* blend, uint32_t* rop);
// The 8 x 8 halftone pattern of a constant alpha on target 3, black on white, at its own resolution.
int SetAlphaPattern(PdlOperatorLayer* layer, uint8_t alpha);

}  // namespace Qvrend
