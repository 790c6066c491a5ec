// The pixels a filled path covers, as runs of pixels per row: worked out from the path's edges row by row, the
// way a clip region needs them, instead of drawn into a mask and read back a pixel at a time. The pixels are
// the ones the engine's fills (cairo without antialiasing) paint, so that a clip of a path and a fill of the
// same path meet without a seam.
#pragma once

#include <vector>

#include "gdi/Objects.h"

namespace qvp::gdi {

// Row crossings (one edge in one row) that a path may cost; a path beyond it is refused rather than worked
// through for minutes (a million zigzags across a page).
constexpr size_t kMaxFillCrossings = size_t{1} << 24;

struct FillSpans {
    // The covered pixels as y-x banded boxes in device pixels: within a row, runs left to right; rows with the
    // same runs share one band.
    std::vector<pixman_box32_t> boxes;
    // No row's sample lies inside two turns of the figures at once, so both fill rules cover these pixels.
    bool oneTurn = true;
};

enum class SpanOutcome {
    Done,
    Unsure,    // the rasteriser's rounding of some row cannot be told from the edges: draw the mask instead
    TooLarge,  // more than kMaxFillCrossings row crossings
};

// The largest side of an area worked out row by row, in pixels: the crossings' products stay within 64 bits.
constexpr int64_t kMaxFillSide = int64_t{1} << 20;

// The pixels of area (device pixels, at most kMaxFillSide on a side) that polys fill under fillMode
// (FP_ALTERNATEMODE or FP_WINDINGMODE), each figure closed. Unsure for a path with slanted edges that leaves
// area, or with a corner on a row's sample point whose edge's slope would decide a pixel; with `settle`, the
// rows' own answer instead (at such places it may differ from cairo's by a pixel).
SpanOutcome PathFillSpans(const std::vector<Polygon>& polys, FLONG fillMode, const RECTL& area, FillSpans* out,
                          bool settle = false);

// The same pixels drawn into a 1-bit mask of area with cairo and read back a word at a time, for the paths
// PathFillSpans is unsure of. False when the mask cannot be made (area above 2^28 pixels, no memory, no
// cairo); oneTurn is left false.
bool DrawnFillSpans(const std::vector<Polygon>& polys, FLONG fillMode, const RECTL& area, FillSpans* out);

}  // namespace qvp::gdi
