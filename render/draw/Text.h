// Text output: one text call of the engine written as operators of the device data stream. The opaque
// background, the text colour, the glyphs and the extra rectangles (underline, strike-out) go out in that order.
// Each glyph prints either as a character of a printer-resident font ("DA", the text matrix and a glyph run) or
// as graphics: its bitmap or outline downloaded into the printer's glyph memory and placed by address, or drawn
// in place when the job has no glyph memory. Red text printed in monochrome gets a mark (a shading pattern
// behind it or an underline) when the job asks for one.
//
// Threads: the calls of one PDEV come on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/ddi.h"

namespace Qvrend {

struct RenderPdev;

// The body of DrvTextOut: TRUE when the text was written, FALSE on a refused argument, a failed job or a failed
// write (what was already written stays).
BOOL RenderTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                   BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

// The same on the surface's checked render record (null fails), for callers that hold the record.
BOOL RenderTextOnRecord(RenderPdev* pdev, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                        RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

// Hue, saturation and lightness of a colour 0x00RRGGBB on a 0-255 scale, in whole numbers. False for a gray
// (red, green and blue equal), which has no hue: nothing is computed then.
bool TextColorHsl(uint32_t rgb, int* hue, int* saturation, int* lightness);
// Whether a colour counts as red text: hue 0-8 or 250-255, saturation 220-255, lightness 118-148. Never a gray.
bool IsRedTextColor(uint32_t rgb);

// The code units of a device run as the printer's font takes them: for a Shift-JIS font (character set 128)
// the yen sign U+00A5 becomes U+005C and the no-break space U+00A0 a space; for other fonts U+F000-U+FFFF keep
// their low 12 bits.
void MapDeviceCodeUnits(uint8_t charSet, uint16_t* codes, size_t count);

// The ternary raster operation of a binary mix code (1-16, taken modulo 16), the pen being the pattern.
uint8_t MixToTernary(uint32_t mixCode);

}  // namespace Qvrend
