/*
 * Paints the transparent parts of a page as opaque pixels. Walker::Flatten collects clipped device
 * rectangles in flattened_, and FlattenPage, which has work only once they are collected, records
 * the page as a display list and cuts the rectangles into bands. Each band is drawn twice from
 * that list: in colour on white, and through a filtering device whose target's alpha shows where
 * flattened drawing lies. SendFlattened joins the two and passes on the covered pixels. The filter
 * follows groups, masks and clips in its own TransparencyState, so begin and end calls must reach
 * it in nesting order.
 */
#include "PdfFlatten.h"

#include "PdfWalker.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace qvp::pdf {

// Counts the group in blending_ only if it changes how its content blends, but stacks a bit for it
// either way, so that EndGroup takes back exactly what was added. A plain group at alpha 1 adds 0,
// the same group at alpha 0.5 adds 1. At kMaxClipDepth open groups it answers false and changes
// nothing.
bool TransparencyState::BeginGroup(bool knockout, int blendmode, float alpha)
{
    if (groups_ >= kMaxClipDepth) return false;
    const bool blends = knockout || (blendmode & FZ_BLEND_MODEMASK) != FZ_BLEND_NORMAL || alpha < 1.0f;
    blendingGroups_[groups_++] = blends;
    blending_ += blends;
    return true;
}

void TransparencyState::EndGroup()
{
    if (groups_ == 0) return;  // MuPDF ends only what it began; an extra end changes nothing
    blending_ -= blendingGroups_[--groups_];
}

// Goes from drawing a mask to drawing through it. MuPDF ends a masked stretch with the same
// pop_clip as a clip, so the mask takes a clip level here. maskDrawing_ is a count, so a mask
// ending inside another mask's drawing leaves the outer one in force.
bool TransparencyState::EndMask()
{
    if (maskDrawing_ > 0) --maskDrawing_;
    return PushClipLevel(/*masked=*/true);
}

// A masked level keeps blending_ raised until its PopClip; a plain clip is stacked as false and
// adds nothing. Both share one stack because the pop does not say which kind it ends.
bool TransparencyState::PushClipLevel(bool masked)
{
    if (clips_ >= kMaxClipDepth) return false;
    maskedClips_[clips_++] = masked;
    blending_ += masked;
    return true;
}

void TransparencyState::PopClip()
{
    if (clips_ == 0) return;
    blending_ -= maskedClips_[--clips_];
}

// Cuts the box around the areas into bands of at most kFlattenBandPixels pixels, or of one row
// where a single row is wider than that. Were the limit 1,000,000, a box 3000 wide and 1000 high
// would get 333 rows a band: three such bands and a last one of a single row.
std::vector<RECTL> FlattenBands(const std::vector<RECTL>& areas)
{
    // Starts inside out, so the first area replaces every side; if no area counts, left stays
    // above right and the result is empty.
    RECTL all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const RECTL& a : areas) {
        if (a.left >= a.right || a.top >= a.bottom) continue;
        all = {std::min(all.left, a.left), std::min(all.top, a.top), std::max(all.right, a.right),
               std::max(all.bottom, a.bottom)};
    }
    std::vector<RECTL> bands;
    if (all.left >= all.right) return bands;
    // Taken in 64 bits, since the distance between two far apart 32-bit coordinates may not fit in
    // 32.
    const int64_t width = int64_t(all.right) - all.left;
    // The lower bound of 1 keeps the loop below moving when the division gives 0.
    const LONG rows = LONG(std::clamp<int64_t>(kFlattenBandPixels / width, 1, int64_t(all.bottom) - all.top));
    // The step is cut to the rows that remain, so top lands exactly on all.bottom and cannot
    // overflow near the largest coordinate.
    for (LONG top = all.top; top < all.bottom; top += std::min<LONG>(rows, all.bottom - top)) {
        const LONG bottom = top + std::min<LONG>(rows, all.bottom - top);
        // Shrinks the band to the areas that reach its rows. In rows 0 to 50, areas {10, 5, 20, 8}
        // and {40, 30, 60, 35} give the band {10, 5, 60, 35}.
        RECTL band{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const RECTL& a : areas) {
            if (a.left >= a.right || a.bottom <= top || a.top >= bottom) continue;
            band = {std::min(band.left, a.left), std::min(band.top, std::max(a.top, top)),
                    std::max(band.right, a.right), std::max(band.bottom, std::min(a.bottom, bottom))};
        }
        // A band that no area reaches is still inside out and is left out.
        if (band.left < band.right) bands.push_back(band);
    }
    return bands;
}

namespace {

// A device that passes on to its target only the drawing the walker flattens (TransparencyState), each object with
// an alpha of 1, so that the target's alpha shows where that drawing covers the page. Clips, soft masks and tiles
// pass on whole, and everything that draws a soft mask as it is; groups only inside a soft mask's drawing, since
// outside one they change how the drawing blends, not where it lies. Nothing here allocates: a refused nesting
// ends the drawing with MuPDF's own error.
struct ShapeDevice {
    // Must stay the first member: MuPDF hands the callbacks a pointer to it, which Shape() casts
    // back to the whole structure.
    fz_device super;
    // Borrowed, not dropped with this device; it has to outlive it.
    fz_device* target;
    TransparencyState state;
    // For each open group, whether its beginning went to the target, so that its end goes there
    // too or not at all.
    std::bitset<kMaxClipDepth> passedGroups;
    size_t groups;
};

ShapeDevice* Shape(fz_device* dev) { return reinterpret_cast<ShapeDevice*>(dev); }

// Whether an object of this alpha is passed on, and with which alpha.
bool Passes(fz_device* dev, float alpha, float* passed)
{
    // In a mask's drawing the alpha helps to form the mask's values and is kept. Elsewhere only
    // the extent matters: a flattened object at alpha 0.5 goes on as 1, one at alpha 0 not at all.
    const TransparencyState& state = Shape(dev)->state;
    if (state.DrawingMask()) {
        *passed = alpha;
        return true;
    }
    *passed = 1.0f;
    return alpha > 0 && state.Flattened(alpha);
}

// fz_throw does not return, so whatever follows a Refuse in a callback runs only for nesting that
// was accepted.
void Refuse(fz_context* ctx, bool ok)
{
    if (!ok) fz_throw(ctx, FZ_ERROR_GENERIC, "the page nests transparency more than %d deep", int(kMaxClipDepth));
}

// The callbacks are lambdas without captures, as MuPDF's plain function pointers require; all they
// know comes through dev. The caller owns the device returned.
fz_device* NewShapeDevice(fz_context* ctx, fz_device* target)
{
    auto* d = fz_new_derived_device(ctx, ShapeDevice);
    // MuPDF gives the device zeroed memory; the members of our own are made in it (all trivially destroyed).
    d->target = target;
    new (&d->state) TransparencyState();
    new (&d->passedGroups) std::bitset<kMaxClipDepth>();
    d->groups = 0;
    // The colour goes on unchanged although only the target's alpha is read in the end: in the
    // drawing of a luminosity mask it decides what the mask lets through.
    d->super.fill_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                            fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
        if (float a; Passes(dev, alpha, &a))
            fz_fill_path(ctx, Shape(dev)->target, path, evenOdd, ctm, cs, color, a, params);
    };
    d->super.stroke_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                              fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                              fz_color_params params) {
        if (float a; Passes(dev, alpha, &a))
            fz_stroke_path(ctx, Shape(dev)->target, path, stroke, ctm, cs, color, a, params);
    };
    d->super.fill_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                            const float* color, float alpha, fz_color_params params) {
        if (float a; Passes(dev, alpha, &a)) fz_fill_text(ctx, Shape(dev)->target, text, ctm, cs, color, a, params);
    };
    d->super.stroke_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                              fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                              fz_color_params params) {
        if (float a; Passes(dev, alpha, &a))
            fz_stroke_text(ctx, Shape(dev)->target, text, stroke, ctm, cs, color, a, params);
    };
    d->super.fill_shade = [](fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                             fz_color_params params) {
        // A shading is flattened whatever its alpha.
        if (alpha <= 0 && !Shape(dev)->state.DrawingMask()) return;
        fz_fill_shade(ctx, Shape(dev)->target, shade, ctm, Shape(dev)->state.DrawingMask() ? alpha : 1.0f, params);
    };
    d->super.fill_image = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                             fz_color_params params) {
        if (float a; Passes(dev, alpha, &a)) fz_fill_image(ctx, Shape(dev)->target, image, ctm, a, params);
    };
    d->super.fill_image_mask = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                                  const float* color, float alpha, fz_color_params params) {
        if (float a; Passes(dev, alpha, &a))
            fz_fill_image_mask(ctx, Shape(dev)->target, image, ctm, cs, color, a, params);
    };
    d->super.clip_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                            fz_rect scissor) {
        // Counted before it is passed on, here and in the other clips, so a refused clip does not
        // reach the target.
        Refuse(ctx, Shape(dev)->state.PushClip());
        fz_clip_path(ctx, Shape(dev)->target, path, evenOdd, ctm, scissor);
    };
    d->super.clip_stroke_path = [](fz_context* ctx, fz_device* dev, const fz_path* path,
                                   const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
        Refuse(ctx, Shape(dev)->state.PushClip());
        fz_clip_stroke_path(ctx, Shape(dev)->target, path, stroke, ctm, scissor);
    };
    d->super.clip_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
        Refuse(ctx, Shape(dev)->state.PushClip());
        fz_clip_text(ctx, Shape(dev)->target, text, ctm, scissor);
    };
    d->super.clip_stroke_text = [](fz_context* ctx, fz_device* dev, const fz_text* text,
                                   const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
        Refuse(ctx, Shape(dev)->state.PushClip());
        fz_clip_stroke_text(ctx, Shape(dev)->target, text, stroke, ctm, scissor);
    };
    d->super.clip_image_mask = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
        Refuse(ctx, Shape(dev)->state.PushClip());
        fz_clip_image_mask(ctx, Shape(dev)->target, image, ctm, scissor);
    };
    // Also ends the level that end_mask pushed. The target gets every pop, as it got every clip
    // and mask.
    d->super.pop_clip = [](fz_context* ctx, fz_device* dev) {
        Shape(dev)->state.PopClip();
        fz_pop_clip(ctx, Shape(dev)->target);
    };
    d->super.begin_mask = [](fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                             const float* bc, fz_color_params params) {
        Shape(dev)->state.BeginMask();
        fz_begin_mask(ctx, Shape(dev)->target, area, luminosity, cs, bc, params);
    };
    d->super.end_mask = [](fz_context* ctx, fz_device* dev) {
        Refuse(ctx, Shape(dev)->state.EndMask());
        fz_end_mask(ctx, Shape(dev)->target);
    };
    d->super.begin_group = [](fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                              int knockout, int blendmode, float alpha) {
        ShapeDevice* s = Shape(dev);
        const bool passed = s->state.DrawingMask();
        // The depth is tested first, so a refusal for it leaves the state untouched, and the index
        // into passedGroups below stays in range.
        Refuse(ctx, s->groups < kMaxClipDepth && s->state.BeginGroup(knockout, blendmode, alpha));
        s->passedGroups[s->groups++] = passed;
        if (passed) fz_begin_group(ctx, s->target, area, cs, isolated, knockout, blendmode, alpha);
    };
    d->super.end_group = [](fz_context* ctx, fz_device* dev) {
        ShapeDevice* s = Shape(dev);
        // Without an open group there is no stored bit to read, and the target must not get an end
        // it had no beginning for.
        if (s->groups == 0) return;
        s->state.EndGroup();
        if (s->passedGroups[--s->groups]) fz_end_group(ctx, s->target);
    };
    d->super.begin_tile = [](fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
                             fz_matrix ctm, int id) {
        // The target's answer goes back to MuPDF as it is: nonzero says the tile is already cached
        // and its content need not be drawn again.
        return fz_begin_tile_id(ctx, Shape(dev)->target, area, view, xstep, ystep, ctm, id);
    };
    d->super.end_tile = [](fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, Shape(dev)->target); };
    d->super.set_default_colorspaces = [](fz_context* ctx, fz_device* dev, fz_default_colorspaces* spaces) {
        fz_set_default_colorspaces(ctx, Shape(dev)->target, spaces);
    };
    return &d->super;
}

// The pixmaps and devices of one band's drawing, dropped when it ends unless handed on.
struct BandHolder {
    fz_context* ctx;
    fz_pixmap* composite = nullptr;
    fz_pixmap* shape = nullptr;
    fz_device* draw = nullptr;
    fz_device* filter = nullptr;
    // Users go before what they use: the filter points at the draw device, which writes into a
    // pixmap.
    ~BandHolder()
    {
        if (filter) fz_drop_device(ctx, filter);
        if (draw) fz_drop_device(ctx, draw);
        if (shape) fz_drop_pixmap(ctx, shape);
        if (composite) fz_drop_pixmap(ctx, composite);
    }
};

}  // namespace

// On success the caller owns both pixmaps. On a PdfError neither output is written, and the holder
// drops what was made.
void DrawFlattenedBand(fz_context* ctx, fz_display_list* list, fz_matrix ctm, RECTL band, fz_pixmap** composite,
                       fz_pixmap** shape)
{
    // Lives outside the callable, because MuPDF's longjmp would skip its destructor there.
    BandHolder hold{ctx};
    // The pixmaps carry the band's own position, so the page's matrix serves every band without a
    // shift.
    const fz_irect box = fz_make_irect(band.left, band.top, band.right, band.bottom);
    const fz_rect scissor = fz_rect_from_irect(box);
    Fz(ctx, "the page's transparency cannot be flattened", [&] {
        // No alpha channel, hence the three bytes a pixel that SendFlattened counts on. It is
        // filled with white so that transparent drawing blends with the paper.
        hold.composite = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, hold.composite, 255);
        hold.draw = fz_new_draw_device(ctx, fz_identity, hold.composite);
        fz_run_display_list(ctx, list, hold.draw, ctm, scissor, nullptr);
        fz_close_device(ctx, hold.draw);
        fz_drop_device(ctx, hold.draw);
        // Cleared because the next steps can throw before the member is set again, and the holder
        // would then drop the device twice.
        hold.draw = nullptr;

        // This one has alpha and starts at zero, so a pixel nobody draws on stays uncovered.
        hold.shape = fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), box, nullptr, 1);
        fz_clear_pixmap(ctx, hold.shape);
        hold.draw = fz_new_draw_device(ctx, fz_identity, hold.shape);
        hold.filter = NewShapeDevice(ctx, hold.draw);
        fz_run_display_list(ctx, list, hold.filter, ctm, scissor, nullptr);
        // Closing the filter does not close its target, so both are closed, the filter first since
        // it draws into the other.
        fz_close_device(ctx, hold.filter);
        fz_close_device(ctx, hold.draw);
    });
    *composite = std::exchange(hold.composite, nullptr);
    *shape = std::exchange(hold.shape, nullptr);
}

void Walker::Flatten(fz_rect bounds)
{
    const RECTL r = DeviceRect(fz_expand_rect(bounds, 1));
    // Drawing outside the current clip does not show, so only the part inside is noted.
    const RECTL& c = Clip()->rclBounds;
    const RECTL area{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
                     std::min(r.bottom, c.bottom)};
    if (area.left >= area.right || area.top >= area.bottom) return;
    if (flattened_.size() < kMaxFlattenAreas) {
        flattened_.push_back(area);
        return;
    }
    // The list is full: the new area and all kept ones become one box, and later areas are added
    // after it. The box may take in untouched page, but the coverage keeps those pixels from being
    // sent.
    RECTL all = area;
    for (const RECTL& a : flattened_)
        all = {std::min(all.left, a.left), std::min(all.top, a.top), std::max(all.right, a.right),
               std::max(all.bottom, a.bottom)};
    flattened_.assign(1, all);
}

void Walker::FlattenPage()
{
    if (flattened_.empty() || !page_) return;
    // Frees the list and the current band's pixmaps even if drawing or sending throws.
    struct Held {
        fz_context* ctx;
        fz_display_list* list = nullptr;
        fz_pixmap* composite = nullptr;
        fz_pixmap* shape = nullptr;
        void DropBand()
        {
            // Leaves null behind, so the destructor can call this again after the loop has;
            // MuPDF's drop functions accept null.
            fz_drop_pixmap(ctx, std::exchange(composite, nullptr));
            fz_drop_pixmap(ctx, std::exchange(shape, nullptr));
        }
        ~Held()
        {
            DropBand();
            fz_drop_display_list(ctx, list);
        }
    } held{ctx_};
    // The page once more, kept as MuPDF's list of its drawing for the bands to draw from.
    Fz(ctx_, "the page's transparency cannot be flattened",
       [&] { held.list = fz_new_display_list_from_page(ctx_, page_); });
    for (const RECTL& band : FlattenBands(flattened_)) {
        DrawFlattenedBand(ctx_, held.list, pageCtm_, band, &held.composite, &held.shape);
        SendFlattened(held.composite, held.shape, band);
        // Dropped before the next band is drawn, so the pixmaps of one band at most count against
        // the memory budget.
        held.DropBand();
    }
}

void Walker::SendFlattened(fz_pixmap* composite, fz_pixmap* shape, RECTL band)
{
    const int w = band.right - band.left, h = band.bottom - band.top;
    const int n = fz_pixmap_components(ctx_, shape);
    const ptrdiff_t stride = fz_pixmap_stride(ctx_, shape);
    // Alpha is the last component. For gray with alpha n is 2, so pixel (3, 2) has its alpha at 2
    // * stride + 7 from the start of the samples.
    const unsigned char* alpha = fz_pixmap_samples(ctx_, shape) + (n - 1);
    // Any alpha above zero counts in full: the composite already holds the soft edge blended with
    // what lies beneath, and blending it again would lighten it.
    auto covers = [&](int x, int y) { return alpha[y * stride + x * n] != 0; };
    // The columns the flattened drawing reaches, handed on in runs: columns it leaves out over kFlattenGapPixels or
    // more part two runs, so that drawing far apart in one band is not sent with the page between it.
    std::vector<uint8_t> used(size_t(w), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) used[size_t(x)] |= covers(x, y);
    for (int left = 0; left < w;) {
        if (!used[size_t(left)]) {
            ++left;
            continue;
        }
        // The gap is measured from the last used column, as right moves along. With a gap of 3 and
        // columns 5, 8 and 12 used, 5 and 8 form one run ending before 9, and 12 starts the next.
        int right = left + 1;
        for (int x = right; x < w && x - right < kFlattenGapPixels; ++x)
            if (used[size_t(x)]) right = x + 1;
        // The run's rows, and whether it covers all of its rectangle.
        int top = h, bottom = 0;
        // The run starts at a used column, so at least one row is found and ch is above zero.
        for (int y = 0; y < h; ++y)
            for (int x = left; x < right; ++x)
                if (covers(x, y)) {
                    top = std::min(top, y);
                    bottom = y + 1;
                    break;
                }
        const int cw = right - left, ch = bottom - top;
        std::vector<uint8_t> cover(size_t(cw) * size_t(ch));
        bool whole = true;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const bool in = covers(x + left, y + top);
                cover[size_t(y) * cw + x] = in ? 255 : 0;
                whole = whole && in;
            }
        const ptrdiff_t rowBytes = fz_pixmap_stride(ctx_, composite);
        // Points into the composite without a copy: a run at left 10 and top 2 starts 2 * rowBytes
        // + 30 bytes in, and each row still steps by the whole band's stride.
        const Samples pixels{fz_pixmap_samples(ctx_, composite) + top * rowBytes + left * 3, rowBytes, 3,
                             /*blueFirst=*/false, /*alpha=*/false};
        // From positions in the band back to the page's device pixels: with band.left 100, columns
        // 10 to 30 become 110 to 130.
        const RECTL dst{band.left + left, band.top + top, band.left + right, band.top + bottom};
        // A fully covered rectangle needs no mask and goes out as a plain image; otherwise cover
        // keeps the uncovered pixels out.
        if (whole) DrawRgb(pixels, cw, ch, dst, false, false);
        else DrawTransparent(pixels, cover, cw, ch, dst, false, false);
        left = right;
    }
}

}  // namespace qvp::pdf
