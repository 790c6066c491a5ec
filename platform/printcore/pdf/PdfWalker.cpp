/*
 * Turns the drawing of a PDF page into DDI calls on a print device. WalkPage loads the page, runs
 * it through a MuPDF device whose callbacks hand each drawing step to the Walker, and closes with
 * EndPage. A fill is not sent at once but held in pending_, because a stroke of the same path may
 * follow and join it; the steps that change the clip or the transparency flush it first, so that
 * the page's order holds. Clips form a stack that moves in step with transparency_. Drawing that
 * Flattens takes is not sent directly, and EndPage calls FlattenPage after the last held fill has
 * gone out.
 */
#include "PdfWalker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PdfGlyphs.h"

namespace qvp::pdf {

namespace {

constexpr MIX kCopyPen = 0x0D0D;  // R2_COPYPEN in both halves

// Builds a PATHOBJ in device space (28.4 fixed point) from a MuPDF path under a transform.
struct PathBuild {
    fz_matrix ctm;
    PATHOBJ* ppo;
    // Counted over the whole path and not per figure, so that many small figures cannot add up
    // past the bound unnoticed.
    size_t points = 0;
    // The callbacks have no way to return an error, so MuPDF walks on to the path's end and
    // MakeDevicePath looks at this flag afterwards.
    bool failed = false;
    bool open = false;

    POINTFIX Point(float x, float y) const
    {
        fz_point p = fz_transform_point(fz_make_point(x, y), ctm);
        return {ToFix(p.x), ToFix(p.y)};
    }
    // Adds before it tests: a path of exactly 1,048,576 points passes and the next point fails it.
    // It also answers false after an engine call failed, so the remaining segments are skipped.
    bool Count(size_t n)
    {
        points += n;
        if (points > kMaxPathPoints) failed = true;
        return !failed;
    }
};

// The first four entries are moveto, lineto, curveto and closepath. The null ones are MuPDF's
// optional short forms, such as rectangles, which it then breaks down into the first four, so
// their points are counted too.
const fz_path_walker kPathWalker = {[](fz_context*, void* arg, float x, float y) {
                                        auto* b = static_cast<PathBuild*>(arg);
                                        if (!b->Count(1)) return;
                                        if (!PATHOBJ_bMoveTo(b->ppo, b->Point(x, y))) b->failed = true;
                                        b->open = true;
                                    },
                                    [](fz_context*, void* arg, float x, float y) {
                                        auto* b = static_cast<PathBuild*>(arg);
                                        if (!b->Count(1)) return;
                                        POINTFIX p = b->Point(x, y);
                                        if (!PATHOBJ_bPolyLineTo(b->ppo, &p, 1)) b->failed = true;
                                    },
                                    [](fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3,
                                       float y3) {
                                        auto* b = static_cast<PathBuild*>(arg);
                                        if (!b->Count(3)) return;
                                        // A curve costs three points, its two control points and
                                        // its end; it starts at the path's current position.
                                        POINTFIX p[3] = {b->Point(x1, y1), b->Point(x2, y2), b->Point(x3, y3)};
                                        if (!PATHOBJ_bPolyBezierTo(b->ppo, p, 3)) b->failed = true;
                                    },
                                    [](fz_context*, void* arg) {
                                        auto* b = static_cast<PathBuild*>(arg);
                                        if (!PATHOBJ_bCloseFigure(b->ppo)) b->failed = true;
                                    },
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};

// A stroke's LINEATTRS: geometric, its width in the units of the transform that takes them to the device.
struct LineState {
    LINEATTRS attrs{};
    // Owns the array that attrs.pstyle points into, so it must not grow once the constructor has
    // set that pointer, and a copied LineState would still point at the original's dashes.
    std::vector<FLOAT_LONG> dashes;
    gdi::XformPtr xform;
    LineState(const fz_stroke_state* s, fz_matrix ctm)
    {
        attrs.fl = LA_GEOMETRIC;
        // Both tables are indexed by MuPDF's own enum values. The fourth join (the XPS miter) and
        // the fourth cap (triangle) have no value of their own here and become a plain miter and a
        // square cap; the clamp keeps a value outside 0 to 3 inside the table.
        static constexpr ULONG kJoins[] = {JOIN_MITER, JOIN_ROUND, JOIN_BEVEL, JOIN_MITER};
        static constexpr ULONG kCaps[] = {ENDCAP_BUTT, ENDCAP_ROUND, ENDCAP_SQUARE, ENDCAP_SQUARE};
        attrs.iJoin = kJoins[std::clamp<int>(s->linejoin, 0, 3)];
        // LINEATTRS has a single cap for a line, so the start cap stands for the end and dash caps
        // as well.
        attrs.iEndCap = kCaps[std::clamp<int>(s->start_cap, 0, 3)];
        // The width stays unscaled, because the scale travels in xform: a width of 2 under a
        // transform of 600/72 comes out about 16.7 pixels wide.
        attrs.elWidth.e = s->linewidth;
        attrs.eMiterLimit = s->miterlimit;
        // A pattern of more than 32 entries is cut to its first 32.
        for (int i = 0; i < std::min(s->dash_len, 32); ++i) {
            FLOAT_LONG d;
            d.e = s->dash_list[i];
            dashes.push_back(d);
        }
        if (!dashes.empty()) {
            attrs.fl |= LA_STYLED;
            attrs.cstyle = static_cast<ULONG>(dashes.size());
            attrs.pstyle = dashes.data();
            attrs.elStyleState.e = s->dash_phase;
        }
        // The translation is left out: the path's points are already in device space, and this
        // transform only shapes the pen around them.
        XFORML x{ctm.a, ctm.b, ctm.c, ctm.d, 0, 0};
        xform = gdi::MakeXform(x);
        if (!xform) throw PdfError("a stroke's transform cannot be used");
    }
};

}  // namespace

FIX ToFix(float v)
{
    v = std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
    return static_cast<FIX>(std::lround(v * 16.0f));
}

gdi::BrushPtr SolidBrush(ULONG colorref)
{
    // Swaps red and blue, since a COLORREF has red in its low byte and the pixel has it in the
    // third: 0x000080FF (red 255, green 128) becomes 0x00FF8000.
    ULONG pixel = ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
    gdi::BrushPtr brush = gdi::MakeSolidBrush(pixel, colorref);
    if (!brush) throw PdfError("the engine cannot make a brush");
    return brush;
}

// Gives a COLORREF with red in the low byte. Without a colour space or a colour the answer is
// black. Components are clamped to 0..1 and then rounded, so 0.5 gives 127.5 and ends as 128.
ULONG Rgb(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params)
{
    float rgb[3] = {0, 0, 0};
    if (cs && color)
        Fz(ctx, "colour", [&] { fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params); });
    auto c = [](float v) { return static_cast<ULONG>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return c(rgb[0]) | (c(rgb[1]) << 8) | (c(rgb[2]) << 16);
}

Walker::Walker(fz_context* ctx, PrintDevice& device, Prefetch* prefetch)
    : ctx_(ctx), device_(device), prefetch_(prefetch)
{
    SIZE page = device.PageSize();
    pageRect_ = {0, 0, page.cx, page.cy};
    RECTL all = pageRect_;
    // This clip lies under the whole stack: Clip() falls back to it, so a drawing call has a clip
    // even when the page has set none.
    pageClip_ = gdi::MakeRectClip(std::span<const RECTL>(&all, 1));
    if (!pageClip_) throw PdfError("the engine cannot make the page's clip");
    keptImages_.reserve(kKeptImages);
}

// Resets what belongs to one page. The font caches and the kept images are left alone and carry
// over to later pages. The page is only borrowed, so the caller must keep it until EndPage has
// run.
void Walker::BeginPage(fz_page* page, fz_matrix ctm)
{
    calls_ = 0;
    clips_.clear();
    transparency_ = TransparencyState{};
    flattened_.clear();
    page_ = page;
    pageCtm_ = ctm;
}

void Walker::FillPath(const fz_path* path, int evenOdd, fz_matrix ctm, fz_colorspace* cs, const float* color,
                      float alpha, fz_color_params params)
{
    // Comes before the alpha test because the text's colour brings its own alpha, which may be 0
    // where the glyph's is not.
    InTextColour(type3Fill_, &cs, &color, &alpha, &params);
    if (Hidden() || alpha <= 0) return;
    if (Flattens(alpha, [&] { return fz_bound_path(ctx_, path, nullptr, ctm); })) return;
    Flush();
    pending_.path = MakeDevicePath(path, ctm);
    pending_.brush = SolidBrush(Rgb(ctx_, cs, color, params));
    // A set source is what marks a fill as held, for Flush and the destructor alike, so it is set
    // after the path and brush, whose making can throw. The reference also keeps the path's
    // address from being reused while StrokePath may still compare against it.
    pending_.source = fz_keep_path(ctx_, path);
    pending_.ctm = ctm;
    pending_.options = evenOdd ? FP_ALTERNATEMODE : FP_WINDINGMODE;
}

void Walker::StrokePath(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                        const float* color, float alpha, fz_color_params params)
{
    InTextColour(type3Stroke_, &cs, &color, &alpha, &params);
    if (Hidden() || alpha <= 0) return;
    if (Flattens(alpha, [&] { return fz_bound_path(ctx_, path, stroke, ctm); })) return;
    // The brush and the line are made while the fill is still held, so if either throws, the
    // destructor can release the fill's path.
    auto brush = SolidBrush(Rgb(ctx_, cs, color, params));
    LineState line(stroke, ctm);
    // The address is enough to know the path, as the held reference keeps it alive. The transforms
    // must match bit for bit; the slightest difference sends a fill and a stroke as two calls. No
    // clip can have changed in between, since clip changes flush the fill.
    if (pending_.source == path && std::memcmp(&pending_.ctm, &ctm, sizeof ctm) == 0) {
        // The same path filled and stroked: one DrvStrokeAndFillPath, as GDI's StrokeAndFillPath gives.
        Pending p = std::move(pending_);
        pending_ = Pending{};
        Count();
        POINTL org{0, 0};
        BOOL ok;
        if (auto fn = Hook<PFN_SAF>(INDEX_DrvStrokeAndFillPath))
            ok = fn(device_.Surface(), p.path.get(), Clip(), line.xform.get(), brush.get(), &line.attrs,
                    p.brush.get(), &org, kCopyPen, p.options);
        else
            ok = EngStrokeAndFillPath(Bitmap(), p.path.get(), Clip(), line.xform.get(), brush.get(), &line.attrs,
                                      p.brush.get(), &org, kCopyPen, p.options);
        // Dropped before Check, which may throw: pending_ is already empty, so the destructor
        // would no longer find this reference.
        fz_drop_path(ctx_, p.source);
        Check(ok, "DrvStrokeAndFillPath");
        return;
    }
    // The held fill is of another path or transform and was drawn earlier, so it has to reach the
    // device before this stroke.
    Flush();
    auto ppo = MakeDevicePath(path, ctm);
    Count();
    POINTL org{0, 0};
    BOOL ok;
    if (auto fn = Hook<PFN_Stroke>(INDEX_DrvStrokePath))
        ok = fn(device_.Surface(), ppo.get(), Clip(), line.xform.get(), brush.get(), &org, &line.attrs, kCopyPen);
    else ok = EngStrokePath(Bitmap(), ppo.get(), Clip(), line.xform.get(), brush.get(), &org, &line.attrs, kCopyPen);
    Check(ok, "DrvStrokePath");
}

void Walker::ClipPath(const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    // Flush reads the clip at the moment it sends, so the held fill must go out while the clip it
    // was drawn under is still on top.
    Flush();
    // Pushed before it is known whether the path touches the page: MuPDF pairs each clip with one
    // pop, and PopClip takes an entry off both stacks.
    if (!transparency_.PushClip()) ThrowTooDeep("clips");
    Count();  // a clip costs work of its own, drawn under or not
    // A path that misses what the current clip lets through lets nothing through: no path is made and
    // nothing is scanned. Its bounds are grown by a pixel for the rasteriser's rounding.
    fz_rect bounds{};
    Fz(ctx_, "a path of the page cannot be read", [&] { bounds = fz_bound_path(ctx_, path, nullptr, ctm); });
    if (Misses(DeviceRect(fz_expand_rect(bounds, 1)))) return PushNothing();
    auto ppo = MakeDevicePath(path, ctm);
    auto clip = gdi::MakePathClip(ppo.get(), evenOdd ? FP_ALTERNATEMODE : FP_WINDINGMODE, pageRect_);
    if (!clip)
        throw PdfError(
            "a clip path of the page is too complex for the engine (its edges cross the page's rows "
            "more than 16,777,216 times)");
    PushClip(std::move(clip), scissor);
}

void Walker::ClipRect(fz_rect scissor, fz_rect bounds)
{
    Flush();
    if (!transparency_.PushClip()) ThrowTooDeep("clips");
    Count();
    fz_rect r = fz_intersect_rect(scissor, bounds);
    RECTL rect = DeviceRect(r);
    if (Misses(rect)) return PushNothing();
    auto clip = gdi::MakeRectClip(std::span<const RECTL>(&rect, 1));
    // When the engine makes no clip of the rectangle, an empty one takes its place and hides what
    // is drawn under it; if that fails too, PushClip throws.
    PushClip(clip ? std::move(clip) : EmptyClip(), scissor);
}

// Clips to the box around the image first, then hangs the image on the entry ClipRect has just
// pushed. MuPDF draws an image into the unit square, so transforming that square gives the image's
// place on the page.
void Walker::ClipImageMask(fz_image* image, fz_matrix ctm, fz_rect scissor)
{
    const size_t depth = clips_.size();
    ClipRect(scissor, fz_transform_rect(fz_unit_rect, ctm));
    // An entry made by PushNothing has only a shared clip, and gets no mask because nothing shows
    // through it.
    if (clips_.size() == depth || !clips_.back().clip) return;  // nothing of it on the page
    ClipState& top = clips_.back();
    // The deleter carries the context, so the image's reference goes with the last holder of the
    // mask. The context must therefore outlive the clip stack.
    top.mask =
        std::shared_ptr<fz_image>(fz_keep_image(ctx_, image), [ctx = ctx_](fz_image* i) { fz_drop_image(ctx, i); });
    top.maskCtm = ctm;
}

void Walker::PopClip()
{
    // Same order as when a clip is pushed: the held fill belongs under the clip that is about to
    // go.
    Flush();
    if (!clips_.empty()) clips_.pop_back();  // MuPDF pops only what it pushed; an extra pop changes nothing
    transparency_.PopClip();
}

void Walker::BeginMask()
{
    Flush();
    transparency_.BeginMask();
}

void Walker::EndMask()
{
    Flush();
    Count();
    if (!transparency_.EndMask()) ThrowTooDeep("clips");
    // MuPDF treats the end of a mask as a clip that a later pop removes. This entry has no clip of
    // its own, so Clip() looks past it, but it keeps the stack's depth right for that pop.
    Push(ClipState{});
}

void Walker::BeginGroup(bool knockout, int blendmode, float alpha)
{
    // Without this, a fill made before the group could be joined with a stroke made inside it.
    Flush();
    if (!transparency_.BeginGroup(knockout, blendmode, alpha)) ThrowTooDeep("transparency groups");
}

void Walker::EndGroup()
{
    Flush();
    transparency_.EndGroup();
}

void Walker::FillText(const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                      const float* color, float alpha, fz_color_params params)
{
    InTextColour(type3Fill_, &cs, &color, &alpha, &params);
    if (Hidden() || alpha <= 0) return;
    // Text that blends is flattened whole, Type 3 glyphs with it: a glyph that paints its own colours would
    // otherwise lose the text's alpha.
    if (Flattens(alpha, [&] { return fz_bound_text(ctx_, text, stroke, ctm); })) return;
    Flush();
    auto fore = SolidBrush(Rgb(ctx_, cs, color, params));
    // Lives in this frame. Type3Span points type3Fill_ and type3Stroke_ at it while the glyphs run
    // and puts the old pointers back before it returns.
    const TextColour colour{cs, color, alpha, params};
    for (const fz_text_span* span = text->head; span; span = span->next) {
        if (IsType3Font(ctx_, span->font)) Type3Span(span, ctm, colour);
        else Span(span, ctm, fore.get());
    }
}

void Walker::Flush()
{
    if (!pending_.source) return;
    // Taken out of pending_ before the call, so that a failure on the way cannot lead to the same
    // fill being sent again.
    Pending p = std::move(pending_);
    pending_ = Pending{};
    Count();
    POINTL org{0, 0};
    BOOL ok;
    if (auto fn = Hook<PFN_Fill>(INDEX_DrvFillPath))
        ok = fn(device_.Surface(), p.path.get(), Clip(), p.brush.get(), &org, kCopyPen, p.options);
    else ok = EngFillPath(Bitmap(), p.path.get(), Clip(), p.brush.get(), &org, kCopyPen, p.options);
    fz_drop_path(ctx_, p.source);
    Check(ok, "DrvFillPath");
}

void Walker::FillShade(fz_shade* shade, fz_matrix ctm, float alpha)
{
    if (Hidden() || alpha <= 0) return;
    // A shading has no DDI call of its own, whatever its alpha.
    Flattens(0, [&] { return fz_bound_shade(ctx_, shade, ctm); });
}

void Walker::EndPage()
{
    // The last fill goes out first, while its clip is still on the stack. Only then are the clips
    // and the transparency state cleared, so that FlattenPage starts from the whole page, and
    // flattened_ is emptied only after it has run.
    Flush();
    clips_.clear();
    transparency_ = TransparencyState{};
    FlattenPage();
    flattened_.clear();
    // The caller may release the page from here on.
    page_ = nullptr;
}

Walker::~Walker()
{
    // A fill is still held here when a page ended with an error before EndPage; its path is
    // released without being drawn.
    if (pending_.source) fz_drop_path(ctx_, pending_.source);
    while (!keptImages_.empty()) DropKept(keptImages_.size() - 1);
}

void Walker::Count()
{
    // BeginPage sets the count back to 0, so the bound holds for each page by itself. Callers
    // count before the costly step, so the call over the limit is not made.
    if (++calls_ > kMaxCallsPerPage) throw PdfError("the page makes more than a million drawing calls");
}

void Walker::Check(BOOL ok, const char* call)
{
    if (!ok) throw PdfError(device_.HookFailure(call));
}

SURFOBJ* Walker::Bitmap()
{
    SURFOBJ* pso = device_.PageBitmap();
    if (!pso) throw PdfError("the page bitmap for the engine's drawing cannot be made");
    return pso;
}

// The topmost entry with a clip is enough, because PushClip has already cut it down to everything
// below it. Entries from EndMask have neither kind of clip and are passed over. The pointer is
// borrowed and ends with its entry.
CLIPOBJ* Walker::Clip()
{
    for (auto it = clips_.rbegin(); it != clips_.rend(); ++it) {
        if (it->clip) return it->clip.get();
        if (it->shared) return it->shared;
    }
    return pageClip_.get();
}

// Compares with the bounding box of the current clip only, so false does not prove that anything
// shows. Right and bottom edges are exclusive: a rectangle starting at x 100 misses a clip that
// ends at x 100. An inverted rectangle, as DeviceRect gives for one off the page, misses too.
bool Walker::Misses(const RECTL& r)
{
    const RECTL& e = Clip()->rclBounds;
    return std::max(r.left, e.left) >= std::min(r.right, e.right) ||
           std::max(r.top, e.top) >= std::min(r.bottom, e.bottom);
}

// Pushes an entry although nothing can show, because the matching pop will come. The entries
// borrow one empty clip, made at the first need and owned by the walker.
void Walker::PushNothing()
{
    if (!emptyClip_) emptyClip_ = EmptyClip();
    if (!emptyClip_) throw PdfError("the engine cannot make a clip of the page");
    ClipState nothing;
    nothing.shared = emptyClip_.get();
    Push(std::move(nothing));
}

void Walker::Push(ClipState state)
{
    clips_.push_back(std::move(state));
    // Tested after the push, so exactly kMaxClipDepth entries fit.
    if (clips_.size() > kMaxClipDepth) ThrowTooDeep("clips");
}

void Walker::ThrowTooDeep(const char* what)
{
    throw PdfError(std::string("the page nests ") + what + " more than " + std::to_string(kMaxClipDepth) + " deep");
}

gdi::ClipPtr Walker::EmptyClip()
{
    RECTL none{0, 0, 0, 0};
    return gdi::MakeRectClip(std::span<const RECTL>(&none, 1));
}

void Walker::PushClip(gdi::ClipPtr clip, fz_rect)
{
    if (!clip) throw PdfError("the engine cannot make a clip of the page");
    // Joined with the current clip before the push, while Clip() still finds the outer one. This
    // is what lets Clip() stop at the first entry it meets.
    auto joined = gdi::IntersectClips(Clip(), clip.get());
    if (!joined) throw PdfError("the engine cannot make a clip of the page");
    ClipState state;
    state.clip = std::move(joined);
    Push(std::move(state));
}

// Rounds outwards, so that a partly covered pixel counts: 10.2 to 20.7 becomes 10 to 21. Cutting
// to the page can leave left greater than right: on a page 5000 wide, 6000 to 6100 becomes 6000 to
// 5000, which Misses takes as nothing.
RECTL Walker::DeviceRect(fz_rect r) const
{
    // A coordinate that overflowed to NaN under a document's transforms counts as 0.
    auto c = [](float v) {
        // Converting a float beyond LONG's range is undefined, hence the clamp before the cast and
        // the separate answer for NaN, which a clamp would let through.
        return std::isnan(v) ? 0 : static_cast<LONG>(std::clamp(v, -kMaxCoordinate, kMaxCoordinate));
    };
    RECTL out{c(std::floor(r.x0)), c(std::floor(r.y0)), c(std::ceil(r.x1)), c(std::ceil(r.y1))};
    out.left = std::max(out.left, pageRect_.left);
    out.top = std::max(out.top, pageRect_.top);
    out.right = std::min(out.right, pageRect_.right);
    out.bottom = std::min(out.bottom, pageRect_.bottom);
    return out;
}

gdi::PathPtr Walker::MakeDevicePath(const fz_path* path, fz_matrix ctm)
{
    gdi::PathPtr ppo = gdi::MakePath();
    if (!ppo) throw PdfError("the engine cannot make a path");
    // Stands outside the callable and has no destructor, so MuPDF's jump out of the walk skips
    // nothing; the path itself is released when Fz throws afterwards.
    PathBuild build{ctm, ppo.get()};
    Fz(ctx_, "a path of the page cannot be read", [&] { fz_walk_path(ctx_, path, &kPathWalker, &build); });
    if (build.failed) throw PdfError("a path of the page has more than a million points");
    return ppo;
}

void Walker::InTextColour(const TextColour* text, fz_colorspace** cs, const float** color, float* alpha,
                          fz_color_params* params)
{
    // Null means that no Type 3 glyph is taking its text's colour, and the arguments stay as they
    // are. Otherwise all four change together, since the components mean nothing without their
    // colour space.
    if (!text) return;
    *cs = text->cs;
    *color = text->color;
    *alpha = text->alpha;
    *params = text->params;
}

void Walker::Type3Span(const fz_text_span* span, fz_matrix ctm, const TextColour& colour)
{
    if (span->len <= 0 || !dev_) return;
    const std::string name = FontName(ctx_, span->font);
    // Glyph procedures can show text in Type 3 fonts again, which comes back here through
    // FillText. Without a bound, a font that draws itself would recurse until the stack ran out.
    if (type3Depth_ >= kMaxType3Depth)
        throw PdfError("the Type 3 font \"" + name + "\" draws glyphs inside glyphs more than " +
                       std::to_string(kMaxType3Depth) + " deep");
    const std::string what = "a glyph of the Type 3 font \"" + name + "\" cannot be drawn";
    // Puts back the outer glyph's colours and depth on every way out, also when a glyph throws.
    // Nothing between making it and raising the depth can fail, so its decrement has a matching
    // increment.
    struct Scope {
        Walker* w;
        const TextColour* fill;
        const TextColour* stroke;
        ~Scope()
        {
            w->type3Fill_ = fill;
            w->type3Stroke_ = stroke;
            --w->type3Depth_;
        }
    } scope{this, type3Fill_, type3Stroke_};
    ++type3Depth_;
    for (int i = 0; i < span->len; ++i) {
        const fz_text_item& item = span->items[i];
        Type3Paint paint;
        if (!PrepareType3Glyph(ctx_, span->font, item.gid, &paint)) continue;
        const fz_matrix trm = Type3GlyphMatrix(span, item, ctm);
        // A glyph that sets its own colours falls back to the outer setting and not to null:
        // inside another glyph, that glyph's choice still applies.
        type3Fill_ = paint.fillInTextColour ? &colour : scope.fill;
        type3Stroke_ = paint.strokeInTextColour ? &colour : scope.stroke;
        // Runs the glyph's drawing through the same MuPDF device, so its paths, images and text
        // arrive at this walker's methods like the page's own.
        Fz(ctx_, what.c_str(), [&] { fz_run_t3_glyph(ctx_, span->font, item.gid, trm, dev_); });
        Flush();
    }
}

void Walker::Span(const fz_text_span* span, fz_matrix ctm, BRUSHOBJ* fore)
{
    if (span->len <= 0 || !span->font) return;
    // A font whose glyphs the document does not hold (a program MuPDF cannot read) would print nothing.
    if (!HasGlyphs(ctx_, span->font))
        throw PdfError("the font \"" + FontName(ctx_, span->font) +
                       "\" cannot be read: its glyphs are not in the document");
    // At 12 points and 600 dpi trm.a is 12 times 600/72, or 100, and dividing by 1000 gives 0.1: a
    // glyph 500 units wide covers 50 pixels.
    fz_matrix trm = fz_concat(span->trm, ctm);
    // Font units (1/1000 em, y up) to device pixels, without the glyph's position.
    XFORML toDevice{trm.a / 1000.0f, trm.b / 1000.0f, trm.c / 1000.0f, trm.d / 1000.0f, 0, 0};
    FONTOBJ* pfo = Font(span->font, toDevice);
    if (!pfo) return;  // a size the engine cannot draw (singular or beyond 16384 pixels an em)
    std::vector<HGLYPH> glyphs;
    std::vector<POINTFIX> positions;
    std::u16string text;
    // Sends the glyphs gathered so far and empties the lists for the next batch. With nothing
    // gathered it does nothing, so the closing call is harmless after a batch that came out
    // exactly full.
    auto send = [&] {
        if (glyphs.empty()) return;
        auto str = gdi::MakePlacedString(pfo, glyphs, positions, text);
        if (!str) throw PdfError("the engine cannot make a string of the page");
        Count();
        POINTL org{0, 0};
        BOOL ok;
        if (auto fn = Hook<PFN_Text>(INDEX_DrvTextOut))
            ok = fn(device_.Surface(), str.get(), pfo, Clip(), nullptr, nullptr, fore, nullptr, &org, kCopyPen);
        else ok = EngTextOut(Bitmap(), str.get(), pfo, Clip(), nullptr, nullptr, fore, nullptr, &org, kCopyPen);
        Check(ok, "DrvTextOut");
        glyphs.clear();
        positions.clear();
        text.clear();
    };
    for (int i = 0; i < span->len; ++i) {
        const fz_text_item& item = span->items[i];
        // Characters are gathered apart from glyphs, so the counts can differ: an ffi ligature
        // gives one glyph and three characters. A negative value means the glyph has no character
        // of its own.
        if (item.ucs >= 0 && item.ucs <= 0x10FFFF) {
            if (item.ucs >= 0x10000) {
                // UTF-16 needs two units above U+FFFF: for U+1F600 the rest is 0xF600, which gives
                // 0xD83D and 0xDE00.
                text += static_cast<char16_t>(0xD800 + ((item.ucs - 0x10000) >> 10));
                text += static_cast<char16_t>(0xDC00 + ((item.ucs - 0x10000) & 0x3FF));
            } else {
                text += static_cast<char16_t>(item.ucs);
            }
        }
        if (item.gid < 0) continue;  // a further character of the glyph before
        // Uses ctm and not trm: the item's position already includes the text matrix, and trm
        // would apply the font size a second time.
        fz_point p = fz_transform_point(fz_make_point(item.x, item.y), ctm);
        glyphs.push_back(static_cast<HGLYPH>(item.gid));
        positions.push_back({ToFix(p.x), ToFix(p.y)});
        // Each glyph has its own absolute position, so splitting a long span into several calls
        // moves nothing.
        if (glyphs.size() == 65536) send();
    }
    send();
}

// The font for one MuPDF font under one matrix, made at first use. The pointer is borrowed from
// fonts_ and can end at a later call that clears the cache, so Span uses it for its own span only.
FONTOBJ* Walker::Font(fz_font* font, const XFORML& toDevice)
{
    auto key =
        std::make_tuple(static_cast<const void*>(font), toDevice.eM11, toDevice.eM12, toDevice.eM21, toDevice.eM22);
    // A null font is kept as well, so a size the engine refuses is not tried again for each span.
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    // Cleared before the new font is added, so the one returned stays valid. The glyph sources
    // remain, and a size needed again is built from them.
    if (fonts_.size() > 4096) fonts_.clear();  // a document of endless sizes: start over
    auto source = sources_.find(font);
    // One glyph source per MuPDF font, shared by all the sizes and rotations made from it.
    if (source == sources_.end()) source = sources_.emplace(font, std::make_shared<MuPdfGlyphs>(ctx_, font)).first;
    gdi::FontPtr pfo = gdi::MakeFont(source->second, toDevice, 0, ++fontUniq_, device_.Resolution());
    FONTOBJ* raw = pfo.get();
    fonts_.emplace(key, std::move(pfo));
    return raw;
}

namespace {

// The MuPDF device whose callbacks feed the walker.
struct WalkDevice {
    // Must stay the first member: MuPDF allocates and passes the whole as an fz_device, and W
    // casts that pointer back.
    fz_device super;
    Walker* walker;
};

Walker* W(fz_device* dev) { return reinterpret_cast<WalkDevice*>(dev)->walker; }

// After a failed Guard the walker's text goes to MuPDF as the error that ends the page; nothing with a destructor
// lives in the callbacks' own frames.
#define QV_GUARDED(ctx, dev, body) \
    if (!W(dev)->Guard([&] { body; })) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", W(dev)->Error())

void NewWalkDevice(fz_context* ctx, Walker* walker, fz_device** out)
{
    auto* d = fz_new_derived_device(ctx, WalkDevice);
    // Callbacks not set below stay null and MuPDF skips them, so invisible text, for one, draws
    // nothing.
    d->walker = walker;
    // Type3Span needs the device to run glyph procedures through it.
    walker->SetDevice(&d->super);
    d->super.fill_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                            fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->FillPath(path, evenOdd, ctm, cs, color, alpha, params));
    };
    d->super.stroke_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                              fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                              fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->StrokePath(path, stroke, ctm, cs, color, alpha, params));
    };
    d->super.clip_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                            fz_rect scissor) { QV_GUARDED(ctx, dev, W(dev)->ClipPath(path, evenOdd, ctm, scissor)); };
    d->super.clip_stroke_path = [](fz_context* ctx, fz_device* dev, const fz_path* path,
                                   const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
        // Called in the callback's own frame, where MuPDF's jump on an error passes no C++ object;
        // the clip functions for text do the same.
        fz_rect bounds = fz_bound_path(ctx, path, stroke, ctm);
        QV_GUARDED(ctx, dev, W(dev)->ClipRect(scissor, bounds));
    };
    d->super.fill_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                            const float* color, float alpha, fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->FillText(text, nullptr, ctm, cs, color, alpha, params));
    };
    d->super.stroke_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                              fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                              fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->FillText(text, stroke, ctm, cs, color, alpha, params));
    };
    d->super.fill_shade = [](fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                             fz_color_params) { QV_GUARDED(ctx, dev, W(dev)->FillShade(shade, ctm, alpha)); };
    d->super.clip_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
        fz_rect bounds = fz_bound_text(ctx, text, nullptr, ctm);
        QV_GUARDED(ctx, dev, W(dev)->ClipRect(scissor, bounds));
    };
    d->super.clip_stroke_text = [](fz_context* ctx, fz_device* dev, const fz_text* text,
                                   const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
        fz_rect bounds = fz_bound_text(ctx, text, stroke, ctm);
        QV_GUARDED(ctx, dev, W(dev)->ClipRect(scissor, bounds));
    };
    d->super.fill_image = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                             fz_color_params params) {
        // An image brings its own colours, so none are passed; the mask form below paints the fill
        // colour through the image's shape.
        QV_GUARDED(ctx, dev, W(dev)->FillImage(image, ctm, alpha, nullptr, nullptr, params, /*mask=*/false));
    };
    d->super.fill_image_mask = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                                  const float* color, float alpha, fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->FillImage(image, ctm, alpha, cs, color, params, /*mask=*/true));
    };
    d->super.clip_image_mask = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
        QV_GUARDED(ctx, dev, W(dev)->ClipImageMask(image, ctm, scissor));
    };
    d->super.pop_clip = [](fz_context* ctx, fz_device* dev) { QV_GUARDED(ctx, dev, W(dev)->PopClip()); };
    d->super.begin_mask = [](fz_context* ctx, fz_device* dev, fz_rect, int, fz_colorspace*, const float*,
                             fz_color_params) { QV_GUARDED(ctx, dev, W(dev)->BeginMask()); };
    d->super.end_mask = [](fz_context* ctx, fz_device* dev) { QV_GUARDED(ctx, dev, W(dev)->EndMask()); };
    d->super.begin_group = [](fz_context* ctx, fz_device* dev, fz_rect, fz_colorspace*, int, int knockout,
                              int blendmode, float alpha) {
        QV_GUARDED(ctx, dev, W(dev)->BeginGroup(knockout != 0, blendmode, alpha));
    };
    d->super.end_group = [](fz_context* ctx, fz_device* dev) { QV_GUARDED(ctx, dev, W(dev)->EndGroup()); };
    *out = &d->super;
}

}  // namespace

void WalkPage(Context& context, fz_document* doc, int number, Walker& walker, PrintDevice& device,
              const PrintOptions& options)
{
    fz_context* ctx = context.get();
    PageHolder holder{ctx};
    fz_rect bounds{};
    std::string what = "page " + std::to_string(number + 1) + " cannot be read";
    // Set before the page is loaded, so that the faults read after the run include those of the
    // loading.
    context.faults().Mark(ctx);
    Fz(ctx, what.c_str(), [&] {
        holder.page = fz_load_page(ctx, doc, number);
        bounds = fz_bound_page(ctx, holder.page);
    });
    // Written as a negation so that NaN bounds fail as well. At 72 units an inch, 14400 is 200
    // inches; a side of exactly that passes.
    if (!(bounds.x1 > bounds.x0 && bounds.y1 > bounds.y0) || bounds.x1 - bounds.x0 > 14400 ||
        bounds.y1 - bounds.y0 > 14400)
        throw PdfError("page " + std::to_string(number + 1) + " has no usable size");
    // The surface is the printable area, at the printable offset on the paper.
    POINT offset = device.PrintableOffset();
    // Places the page on the whole paper, then moves the origin to the printable area: with an
    // offset of 100 by 100, paper pixel (250, 300) becomes (150, 200) on the surface.
    fz_matrix ctm = fz_concat(PageMatrix(bounds, device.Resolution(), device.PaperSize()),
                              fz_translate(float(-offset.x), float(-offset.y)));
    walker.BeginPage(holder.page, ctm);
    std::string failed = "page " + std::to_string(number + 1);
    // The device is kept in holder, outside the callable, so it is released whether the run
    // succeeds or throws.
    Fz(ctx, failed.c_str(), [&] {
        NewWalkDevice(ctx, &walker, &holder.dev);
        fz_run_page(ctx, holder.page, holder.dev, ctm, nullptr);
        fz_close_device(ctx, holder.dev);
    });
    // MuPDF can report an error and still finish the run, so a run without a throw is not enough.
    // Checked before EndPage, so that a faulty page's held fill and flattened parts are not sent.
    if (!context.faults().PageFault().empty()) throw PdfError(what + ": " + context.faults().PageFault());
    walker.EndPage();
    if (options.pageCut) {
        const double cut = CutShare(bounds, device.Resolution(), device.PaperSize());
        // A square page counts as not landscape, as the width must be strictly greater.
        if (cut > 0) options.pageCut(number + 1, bounds.x1 - bounds.x0 > bounds.y1 - bounds.y0, cut);
    }
}

}  // namespace qvp::pdf
