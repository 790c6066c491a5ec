// Transparency flattened as a Windows application prints it. Drawing that blends with what lies under it (a fill,
// stroke, text or image with a constant alpha below 1, anything inside a transparency group that has an alpha of its
// own, a blend mode or knocks out, anything under a soft mask) and shadings have no DDI call of their own: the
// walker leaves them out and notes the device rectangles they reach. Once the page's other drawing is handed on,
// MuPDF draws those rectangles again, band by band, with everything the page has there; the walker hands the device
// each band's pixels as an image, masked to the pixels the flattened drawing covers, so that the printed page shows
// the colours mixed as the document mixes them and keeps the rest of its drawing as it was sent.
#pragma once

#include <bitset>
#include <vector>

#include "PdfContext.h"

namespace qvp::pdf {

// Device pixels one flattened band may have: a band's pixels, their coverage and the bitmap handed on take about
// ten bytes each, so a band costs some twenty megabytes however much of the page is flattened.
constexpr int64_t kFlattenBandPixels = int64_t(1) << 21;
// Columns of a band that the flattened drawing leaves out that part what is handed on into two images.
constexpr int kFlattenGapPixels = 128;
// Rectangles a page notes before they are taken as the one rectangle around them all: a page of thousands of
// transparent objects costs no more than this many rectangles, and its bands at most the page once.
constexpr size_t kMaxFlattenAreas = 4096;

// Where a page's drawing stands in its transparency groups and soft masks, followed call by call. Nesting deeper
// than kMaxClipDepth is refused (false), as the walker refuses clips nested that deep; the state takes no memory of
// its own, so that it can follow MuPDF's calls from inside MuPDF.
class TransparencyState {
public:
    // A group that blends (alpha below 1, a blend mode other than normal, or knocking out) flattens what it draws.
    bool BeginGroup(bool knockout, int blendmode, float alpha);
    void EndGroup();
    // What is drawn from BeginMask to EndMask makes a soft mask, which is not printed; what follows EndMask is drawn
    // under the mask, and flattened, up to the pop of the clip EndMask pushes.
    void BeginMask() { ++maskDrawing_; }
    bool EndMask();
    bool PushClip() { return PushClipLevel(/*masked=*/false); }
    void PopClip();

    // Whether the drawing makes a soft mask rather than the page.
    bool DrawingMask() const { return maskDrawing_ > 0; }
    // Whether drawing of this constant alpha is flattened.
    bool Flattened(float alpha) const { return alpha < 1.0f || blending_ > 0; }

private:
    bool PushClipLevel(bool masked);

    std::bitset<kMaxClipDepth> maskedClips_;
    size_t clips_ = 0;
    std::bitset<kMaxClipDepth> blendingGroups_;
    size_t groups_ = 0;
    int blending_ = 0;     // blending groups and soft-masked clips open
    int maskDrawing_ = 0;  // soft masks being drawn
};

// The bands in which the areas are drawn again: rows of the rectangle around them all, each at most
// kFlattenBandPixels pixels (and at least one row), cut to the columns and rows of the areas that reach into it.
// Bands no area reaches are left out.
std::vector<RECTL> FlattenBands(const std::vector<RECTL>& areas);

// MuPDF's drawing of one band of the page's display list under ctm: *composite the band's pixels over white paper
// (RGB), *shape the band's gray and alpha pixels of the flattened drawing alone (its alpha above 0 where it covers
// the page). The caller drops both. PdfError when MuPDF fails.
void DrawFlattenedBand(fz_context* ctx, fz_display_list* list, fz_matrix ctm, RECTL band, fz_pixmap** composite,
                       fz_pixmap** shape);

}  // namespace qvp::pdf
