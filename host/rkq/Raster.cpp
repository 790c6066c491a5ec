/*
 * Replays a print job's operators through cairo and hands each finished page on as packed RGB.
 * DecodeStream calls Op for one operator after another: State keeps pens, brushes, path, matrices
 * and raster operation in members, and Draw uses them on the open page. A page lives from "Ec" to
 * "ED", during which cr_ is non-null, while the state members carry over from page to page.
 * Shapes, stencils and text go through Paint, which lets cairo draw plain copies and sends other
 * raster operations to Composite, where the page's pixels are combined by hand. Finish must follow
 * the stream to catch a page left open.
 */
#include "host/rkq/Raster.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <iconv.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <string_view>

#include "host/rkq/GlyphCoverage.h"
#include "host/rkq/Image.h"
#include "host/rkq/ImageSurface.h"
#include "host/rkq/Stream.h"

namespace qvrkq {

namespace {

using PatternPtr = std::shared_ptr<cairo_pattern_t>;

// Takes over the reference that the caller got from cairo; the last copy to go releases it.
// Sharing lets pen_ and brush_ hold one pattern, and a new pen or brush can be set without regard
// to who else still uses the old one.
PatternPtr Own(cairo_pattern_t* p) { return PatternPtr(p, cairo_pattern_destroy); }

// Word gives 0x00RRGGBB, the layout of a CAIRO_FORMAT_RGB24 pixel: {255, 128, 0} becomes 0xFF8000.
// For an ARGB32 tile the caller adds the alpha byte 0xFF itself.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    uint32_t Word() const { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
};

PatternPtr SolidPattern(Rgb c) { return Own(cairo_pattern_create_rgb(c.r / 255.0, c.g / 255.0, c.b / 255.0)); }

// The mix codes 1 to 16 as ternary codes with the pen as the pattern.
constexpr uint8_t kMixToTernary[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                       0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
// Each code is its own truth table under Ternary's bit numbering: 0xF0 sets bits 4 to 7, where P
// is 1, so the result is P; 0xCC sets bits 2, 3, 6 and 7, where S is 1; 0xAA sets the odd bits,
// where D is 1, so the page stays as it is.
constexpr uint8_t kPatternCopy = 0xF0, kSourceCopy = 0xCC, kLeave = 0xAA;
constexpr double kLargestCoordinate = 1e7;

// A ternary raster operation on three 24-bit words, bit by bit: bit (P·4 + S·2 + D) of the code.
uint32_t Ternary(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    // Every i stands for one combination of P, S and D, and the combinations exclude each other,
    // so OR-ing the chosen terms gives the result for 24 bits at once. Code 0x5A has bits 1, 3, 4
    // and 6 set: the result is 1 where P and D differ, whatever S is, which is P XOR D.
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (code >> i & 1) out |= (i & 4 ? p : ~p) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d);
    // The complements above also set the top byte, which is no colour, so it is cut off.
    return out & 0xFFFFFF;
}

// A code applied without a source takes the pattern for it: only the bits where S equals P count.
constexpr uint8_t WithoutSource(uint8_t code) { return code & 0xC3; }

// One step of the path in drawing coordinates, kept untransformed: the page matrix in force when
// the path is drawn or clipped applies, not the one at the time the step was added. Move and Line
// use pts[0] and pts[1], Curve all six, Close none.
struct PathSegment {
    enum Kind : uint8_t { Move, Line, Curve, Close } kind;
    double pts[6];
};

// Conversions of resident-font codes to UTF-8, each opened once.
class CodePages {
public:
    // iconv_open reports failure with the same value as kNone, so a converter that could not be
    // opened is passed over here like one never asked for.
    ~CodePages()
    {
        for (iconv_t cd : {single_, dual_})
            if (cd != kNone) iconv_close(cd);
    }
    // Codes above 0xFF are double-byte (code page 932), others single-byte (code page 1252); "?" for a code
    // that does not convert.
    std::string Utf8(int code)
    {
        // A reference, so that the descriptor opened below stays in the member for the next code.
        // After a failed open the member is still kNone, and the next code of that kind tries
        // again.
        iconv_t& cd = code > 0xFF ? dual_ : single_;
        if (cd == kNone) cd = iconv_open("UTF-8", code > 0xFF ? "CP932" : "CP1252");
        if (cd == kNone) return "?";
        char in[2];
        size_t inLeft = 0;
        // A double-byte code goes in high byte first: 0x82A0 becomes the bytes 82 A0. A
        // single-byte code fills only in[0].
        if (code > 0xFF) in[inLeft++] = static_cast<char>(code >> 8);
        in[inLeft++] = static_cast<char>(code & 0xFF);
        char out[16];
        char* ip = in;
        char* op = out;
        size_t outLeft = sizeof out;
        // Puts the descriptor back in its initial state, since it is used again and an earlier
        // code may have failed half-way through.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A conversion that succeeds without writing a byte also counts as none, so the caller
        // never gets an empty string.
        if (iconv(cd, &ip, &inLeft, &op, &outLeft) == size_t(-1) || op == out) return "?";
        return std::string(out, op);
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t single_ = kNone, dual_ = kNone;
};

}  // namespace

// Memory that outlives a single Render call, so that a run of jobs need not allocate a sheet anew
// for each page. The Rasterizer borrows it, and its cairo surface points into pixels, so pixels
// may be replaced only while no page is open.
struct PageRasterizer::Buffers {
    std::unique_ptr<uint8_t[]> pixels;  // the cairo surface's memory
    // The bytes allocated in pixels, which can be more than the current page uses; BeginPage grows
    // it and does not shrink it.
    size_t size = 0;
    RasterPage page;
};

namespace {

class Rasterizer : public StreamHandler {
public:
    Rasterizer(const uint8_t* data, const RasterOptions& options,
               const std::function<void(int, const RasterPage&)>& page, PageRasterizer::Buffers& buffers)
        : data_(data), options_(options), pageDone_(page), buffers_(buffers)
    {
        // A job that draws before it sets a pen or brush draws in black.
        brush_ = pen_ = SolidPattern({0, 0, 0});
    }
    // Frees the context and surface when an error leaves a page open; the pixels belong to
    // buffers_ and stay.
    ~Rasterizer() override { EndSurface(); }

    void HeaderLine(std::string_view) override {}
    void IdLine(std::string_view) override {}
    void TrailerLine(std::string_view) override {}

    void Op(const Operator& op) override
    {
        // From here on every error and note names this operator's place in the file.
        at_ = op.offset;
        const std::string_view c(op.code, 2);
        // Comes before any use of the operands, so the code below can compute with them without
        // testing for NaN or infinity again.
        CheckFinite(op);
        if (c == "Ec") return BeginPage(op);
        if (c == "ED") return EndPage();
        if (c == "FA") {
            jobDpi_ = static_cast<int>(op.Int(1));
            return;
        }
        if (c == "DH" || c == "DL") {
            // "DL" gives the address in units of 64, so its 3 and the 192 of "DH" are the same
            // key. The record is copied into the map and replaces an earlier glyph at that
            // address. This happens before the page test, so glyphs may be stored between pages.
            stored_[c == "DH" ? uint64_t(op.Int(0)) : uint64_t(op.Int(0)) * 64] = *op.glyph;
            return;
        }
        // State also runs outside a page, so a job may set its pens, matrices or path before the
        // first "Ec".
        if (State(op, c)) return;
        // Outside a page a drawing operator is an error, while the clip operators and unknown
        // codes are passed over: without a context there is nothing to clip.
        if (!cr_) {
            if (IsDrawing(c)) throw DecodeError(at_, std::string(c) + " draws outside a page (no \"Ec\" before it)");
            return;
        }
        Draw(op, c);
        // A cairo context keeps its first error and ignores later calls, so without a test after
        // each operator the rest of the page would be lost silently and the error would not name
        // the operator that caused it.
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
            throw DecodeError(at_, std::string("cannot draw ") + std::string(c) + ": " +
                                       cairo_status_to_string(cairo_status(cr_)));
    }

    // To be called once the whole stream has been decoded. The pages that were completed have been
    // delivered by then, even when this throws.
    void Finish()
    {
        if (cr_) throw DecodeError(at_, "the job ends inside a page (no \"ED\")");
    }

private:
    // Coordinates, matrices and glyph points that are no finite number, or lie beyond ten million pixels,
    // are an error of the file, not something to hand to cairo.
    void CheckFinite(const Operator& op) const
    {
        auto check = [&](float v, const char* what) {
            if (!std::isfinite(v) || std::fabs(v) > kLargestCoordinate)
                throw DecodeError(at_, std::string(op.code, 2) + " has " + what +
                                           " that is not a finite number of at most 1e7");
        };
        // Integer operands cannot be NaN or infinite and are not limited here. Positions,
        // transforms and glyph points are kept outside the operand list, so they get their own
        // checks below.
        for (const Operand& o : op.operands)
            if (o.kind == Operand::Kind::Float) check(o.f, "an operand");
        if (op.image) {
            check(op.image->x, "a position");
            check(op.image->y, "a position");
            for (float v : op.image->m) check(v, "a transform");
        }
        if (op.glyph) {
            check(op.glyph->originX, "an origin");
            check(op.glyph->originY, "an origin");
            for (float v : op.glyph->points) check(v, "a point");
        }
    }

    // Has to match the drawing branches of Draw. "AR", "AB", "Ab" and "AC" are handled there too
    // but are left out here, because a clip outside a page is ignored and not an error.
    static bool IsDrawing(std::string_view c)
    {
        static constexpr const char* kDrawing[] = {"BD", "CG", "Cg", "Cc", "Cp", "Cq", "DE", "DI",
                                                   "Di", "DM", "Dm", "DC", "Dc", "DD", "Dd"};
        for (const char* d : kDrawing)
            if (c == d) return true;
        return false;
    }

    // --- pages ---------------------------------------------------------------------------------------

    void BeginPage(const Operator& op)
    {
        if (cr_) throw DecodeError(at_, "\"Ec\" inside a page (no \"ED\" before it)");
        // The paper code is cut to one byte. 'Q' means that the operator carries its own width and
        // height in millimetres; for other codes the size comes from the caller's paperSize
        // function, if there is one.
        const uint8_t code = static_cast<uint8_t>(op.Int(2));
        SheetSize size;
        if (code == 'Q') {
            size = {op.Num(3), op.Num(4)};
        } else {
            std::optional<SheetSize> known = options_.paperSize ? options_.paperSize(code) : std::nullopt;
            if (!known)
                throw DecodeError(at_,
                                  "paper code " + std::to_string(code) + " is unknown (give --printer or --page)");
            size = *known;
        }
        // A resolution asked for in the options wins over the job's "FA". jobDpi_ still counts
        // then, as the unit of drawing coordinates before the first page matrix.
        dpi_ = options_.dpi > 0 ? options_.dpi : jobDpi_;
        if (dpi_ <= 0) throw DecodeError(at_, "no resolution: the job has no \"FA\" and none was given");
        // Millimetres to pixels by way of inches: 210 mm at 600 dpi are 210 / 25.4 * 600 = 4960.6,
        // so 4961 pixels.
        const double w = std::round(size.widthMm / 25.4 * dpi_), h = std::round(size.heightMm / 25.4 * dpi_);
        // Written as the negation of what is wanted, so that a NaN size, which fails every
        // comparison, is refused too. The product is formed in double and cannot overflow, and the
        // casts to int come only after this test.
        if (!(w >= 1 && h >= 1 && w <= 32767 && h <= 32767 && w * h <= double(options_.maxSheetPixels)))
            throw DecodeError(at_, "a sheet of " + std::to_string(size.widthMm) + " x " +
                                       std::to_string(size.heightMm) + " mm cannot be drawn at " +
                                       std::to_string(dpi_) + " dpi");
        width_ = static_cast<int>(w);
        height_ = static_cast<int>(h);
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width_);
        const size_t bytes = size_t(stride) * height_;
        // The old block is freed before the new one is asked for, so two sheets are never held at
        // once. When the allocation fails, size goes to 0 and surface_ stays null, which the test
        // below turns into a DecodeError.
        if (buffers_.size < bytes) {
            buffers_.pixels.reset();
            buffers_.pixels.reset(new (std::nothrow) uint8_t[bytes]);
            buffers_.size = buffers_.pixels ? bytes : 0;
        }
        if (buffers_.pixels)
            surface_ = cairo_image_surface_create_for_data(buffers_.pixels.get(), CAIRO_FORMAT_RGB24, width_, height_,
                                                           stride);
        if (!surface_ || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            // On failure cairo returns an error object rather than null, so there may be something
            // to release, and surface_ must be null again for the next page.
            EndSurface();
            throw DecodeError(at_, "no memory for a sheet of " + std::to_string(width_) + " x " +
                                       std::to_string(height_) + " pixels");
        }
        // White paper, written directly: cairo's paint of a whole page costs a hundred times as much.
        cairo_surface_flush(surface_);
        std::memset(cairo_image_surface_get_data(surface_), 0xFF,
                    size_t(cairo_image_surface_get_stride(surface_)) * height_);
        // Tells cairo that the pixels were changed behind its back; this has to come before it
        // draws on them again.
        cairo_surface_mark_dirty(surface_);
        // A new context starts without a clip, so clips end with their page, whereas pens, path
        // and raster operation in the members go on.
        cr_ = cairo_create(surface_);
        if (!haveMatrix_) {
            // Before any page matrix, drawing coordinates are pixels of the job's resolution from the top.
            const double r = jobDpi_ > 0 ? jobDpi_ : dpi_;
            // Turns y over and shifts it by the sheet's height in points, which ApplyMatrix then
            // undoes, leaving a scale of dpi_ / r. For a 600 dpi job drawn at 100 dpi, coordinate
            // 600 lands on pixel 100. haveMatrix_ stays false, so each page gets this anew with
            // its own height.
            cairo_matrix_init(&pageMatrix_, 72 / r, 0, 0, -72 / r, 0, height_ * 72.0 / dpi_);
        }
        ApplyMatrix();
    }

    void EndPage()
    {
        if (!cr_) throw DecodeError(at_, "\"ED\" outside a page");
        // Finishes cairo's pending drawing, so that the pixels read below are complete.
        cairo_surface_flush(surface_);
        RasterPage& page = buffers_.page;
        page.width = width_;
        page.height = height_;
        page.rgb.resize(size_t(width_) * height_ * 3);
        const uint8_t* src = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        for (int y = 0; y < height_; ++y) {
            // Pixels are read as native 32-bit words and split by shifts, so the byte order of the
            // machine does not matter. Rows are found by cairo's stride, while the output rows
            // follow each other without padding.
            const auto* row = reinterpret_cast<const uint32_t*>(src + size_t(y) * stride);
            uint8_t* out = page.rgb.data() + size_t(y) * width_ * 3;
            for (int x = 0; x < width_; ++x) {
                out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
                out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
                out[3 * x + 2] = static_cast<uint8_t>(row[x]);
            }
        }
        // The page is closed before the callback runs, so a callback that throws leaves no page
        // open. The RasterPage handed out is the shared buffer, which the next page overwrites: a
        // callback must copy what it wants to keep. Page numbers start at 1.
        EndSurface();
        pageDone_(++pageNumber_, page);
    }

    // May be called with nothing open, or twice, because the pointers are cleared. Clearing cr_ is
    // also what marks the page as closed for Op, Finish and ApplyMatrix.
    void EndSurface()
    {
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
        cr_ = nullptr;
        surface_ = nullptr;
    }

    // The page matrix maps drawing coordinates to points on the sheet from its lower-left corner; the
    // raster's rows run from the top.
    void ApplyMatrix()
    {
        // Outside a page the matrix is only remembered; BeginPage calls this again once it has a
        // context.
        if (!cr_) return;
        const double s = dpi_ / 72.0;
        cairo_matrix_t flip, ctm;
        // Points to pixels, with y turned over: at 100 dpi the point (72, 72) lands 100 pixels
        // from the left and 100 above the bottom edge. In the product below the page matrix acts
        // first, then this one.
        cairo_matrix_init(&flip, s, 0, 0, -s, 0, height_);
        cairo_matrix_multiply(&ctm, &pageMatrix_, &flip);
        // A matrix without an inverse would put the context into its lasting error state and end
        // the page, so it is caught here by its determinant.
        if (std::fabs(ctm.xx * ctm.yy - ctm.xy * ctm.yx) < 1e-12) {
            Note("a page matrix that cannot be inverted; the identity is used");
            cairo_matrix_init_identity(&ctm);
        }
        cairo_set_matrix(cr_, &ctm);
    }

    // --- state ---------------------------------------------------------------------------------------

    static Rgb ColourOf(const Operator& op, size_t spaceIndex)
    {
        // Space 4 is followed by red, green and blue. Any other space is taken as one amount of
        // ink, which runs against light: 0 is white (255) and 255 is black (0).
        if (op.Int(spaceIndex) == 4)
            return {uint8_t(op.Int(spaceIndex + 1)), uint8_t(op.Int(spaceIndex + 2)),
                    uint8_t(op.Int(spaceIndex + 3))};
        const uint8_t white = static_cast<uint8_t>(255 - op.Int(spaceIndex + 1));
        return {white, white, white};
    }
    static Rgb FloatColourOf(const Operator& op, size_t spaceIndex)
    {
        auto byte = [&](size_t n) {
            // Rounds and then holds the value in 0 to 255: 0.5 gives 127.5, so 128, and 1.2 gives
            // 306, so 255. As gray ink, the 128 then becomes 255 - 128 = 127.
            return static_cast<uint8_t>(std::clamp(std::lround(op.Num(n) * 255), 0L, 255L));
        };
        if (op.Int(spaceIndex) == 4) return {byte(spaceIndex + 1), byte(spaceIndex + 2), byte(spaceIndex + 3)};
        const uint8_t white = static_cast<uint8_t>(255 - byte(spaceIndex + 1));
        return {white, white, white};
    }

    // Targets other than 1 and 2 change nothing. The pattern is complete when it gets here, so
    // later "AQ" settings do not alter a brush already made.
    void SetTarget(int64_t target, PatternPtr paint)
    {
        if (target == 1) pen_ = paint;
        if (target == 2) brush_ = paint;
    }

    // Answers true for an operator that only changes the state.
    bool State(const Operator& op, std::string_view c)
    {
        if (c == "Aa") {
            cairo_matrix_init(&pageMatrix_, op.Num(0), op.Num(1), op.Num(2), op.Num(3), op.Num(4), op.Num(5));
            // From now on BeginPage no longer makes its default matrix; this one holds for later
            // pages as well.
            haveMatrix_ = true;
            ApplyMatrix();
        } else if (c == "AD" || c == "Ad") {
            lineWidth_ = op.Num(0);
        } else if (c == "AE") {
            cap_ = static_cast<int>(op.Int(0));
        } else if (c == "AF") {
            join_ = static_cast<int>(op.Int(0));
        } else if (c == "AG" || c == "Ag") {
            miter_ = op.Num(0);
        } else if (c == "AH" || c == "Ah") {
            // Clearing first is what makes style 1 solid. Style 6 takes its offset from operand 1
            // and its lengths from operand 3 onwards; operand 2 is not read. SetStroke deals with
            // lengths that cairo would refuse.
            dashes_.clear();
            if (op.Int(0) == 6) {
                dashOffset_ = op.Num(1);
                for (size_t n = 3; n < op.operands.size(); ++n) dashes_.push_back(op.Num(n));
            } else if (op.Int(0) != 1) {
                Note("dash style " + std::to_string(op.Int(0)) + " drawn solid");
            }
        } else if (c == "AJ") {
            fillRule_ = static_cast<int>(op.Int(0));
        } else if (c == "AK") {
            paintMode_ = static_cast<int>(op.Int(0));
        } else if (c == "AL") {
            SetRop(op.Int(0), op.Int(1));
        } else if (c == "AM") {
            SetTarget(op.Int(0), SolidPattern(ColourOf(op, 1)));
        } else if (c == "AN" || c == "An") {
            const bool f = c == "An";
            const Rgb colour = f ? FloatColourOf(op, 3) : ColourOf(op, 3);
            // The hatch style is taken as the last operand, because the colour before it has one
            // component or three depending on its space.
            SetTarget(op.Int(2), HatchPattern(op.Num(0), op.Num(1), colour, op.Int(op.operands.size() - 1)));
        } else if (c == "AO" || c == "Ao") {
            SetTarget(op.Int(2), MonoPattern(op, c == "Ao"));
        } else if (c == "AP") {
            SetTarget(op.Int(2), ImageBrush(op));
        } else if (c == "AQ") {
            const int64_t target = op.Int(0);
            // Keeps the index within mono_. The setting is read by MonoPattern when a later "AO"
            // or "Ao" builds its tile.
            if (target >= 0 && target < 4) {
                mono_[target].transparent = op.Int(1) == 2;
                mono_[target].colour = ColourOf(op, 2);
            }
        } else if (c == "BA") {
            path_.clear();
            haveCurrent_ = false;
        } else if (c == "BB" || c == "Bb") {
            MoveTo(op.Num(0), op.Num(1));
        } else if (c == "BP" || c == "Bp") {
            // Operand 0 is not a coordinate and is skipped. The test on n + 1 takes whole pairs
            // only, so a single value left at the end is ignored.
            for (size_t n = 1; n + 1 < op.operands.size(); n += 2) LineTo(op.Num(n), op.Num(n + 1));
        } else if (c == "B0") {
            if (!haveCurrent_) throw DecodeError(at_, "\"B0\" without a current point");
            // Each offset counts from the point before it, since LineTo moves current_. From (10,
            // 10) the offsets (5, 0) and (0, 5) give (15, 10) and then (15, 15).
            for (size_t n = 1; n + 1 < op.operands.size(); n += 2)
                LineTo(current_[0] + double(op.Int(n)), current_[1] + double(op.Int(n + 1)));
        } else if (c == "BU" || c == "Bu") {
            for (size_t n = 1; n + 5 < op.operands.size(); n += 6) {
                PathSegment s{PathSegment::Curve, {}};
                for (int k = 0; k < 6; ++k) s.pts[k] = op.Num(n + k);
                path_.push_back(s);
                // The curve's end point becomes the current point, from which a following "B0"
                // counts.
                current_[0] = s.pts[4];
                current_[1] = s.pts[5];
                haveCurrent_ = true;
            }
        } else if (c == "BC") {
            // current_ stays at the last point added and does not go back to the start of the
            // closed figure.
            path_.push_back({PathSegment::Close, {}});
        } else if (c == "DA") {
            fontCode_ = static_cast<int>(op.Int(0));
        } else if (c == "Db") {
            for (int n = 0; n < 6; ++n) textMatrix_[n] = op.Num(n);
        } else {
            // Not a state operator: Op goes on to the page test and to Draw.
            return false;
        }
        return true;
    }

    void MoveTo(double x, double y)
    {
        path_.push_back({PathSegment::Move, {x, y}});
        current_[0] = x;
        current_[1] = y;
        haveCurrent_ = true;
    }
    void LineTo(double x, double y)
    {
        path_.push_back({PathSegment::Line, {x, y}});
        current_[0] = x;
        current_[1] = y;
        haveCurrent_ = true;
    }

    void SetRop(int64_t kind, int64_t code)
    {
        // Only kind 3 gives a background code, so the one left by an earlier operator must not
        // survive into the other kinds.
        ropBackground_ = kLeave;
        ropKind_ = static_cast<int>(kind);
        if (kind == 1 && code >= 1 && code <= 16) {
            // Mix codes count from 1: code 13 reads entry 12, 0xF0, a copy of the pen, and code 11
            // reads entry 10, 0xAA, which leaves the page alone.
            rop_ = kMixToTernary[code - 1];
            return;
        }
        if (kind == 2 && code >= 0 && code <= 0xFFFF) {
            rop_ = static_cast<uint8_t>(code & 0xFF);
            return;
        }
        if (kind == 3 && code >= 0 && code <= 0xFFFF) {
            // The low byte is the foreground code and the high byte the background code: 0xAACC
            // copies the source where the mask is set and leaves the page elsewhere.
            rop_ = static_cast<uint8_t>(code & 0xFF);
            ropBackground_ = static_cast<uint8_t>(code >> 8);
            return;
        }
        Note("raster operation kind " + std::to_string(kind) + " code " + std::to_string(code) + " drawn as a copy");
        // This works for shapes too: without a source, 0xCC acts like a copy of the brush (see
        // Paint).
        rop_ = kSourceCopy;
    }

    // A hatched brush: lines of the colour on a transparent 8 x 8 tile at the brush origin.
    PatternPtr HatchPattern(double ox, double oy, Rgb colour, int64_t hatch)
    {
        // Style 1 needs no tile. An unknown style fills the whole tile through the default case
        // below and so looks solid as well.
        if (hatch == 1) return SolidPattern(colour);
        SurfacePtr tile = NewSurface(CAIRO_FORMAT_ARGB32, 8, 8, at_);
        cairo_surface_flush(tile.get());
        uint8_t* px = cairo_image_surface_get_data(tile.get());
        const int stride = cairo_image_surface_get_stride(tile.get());
        // ARGB32 stores colours multiplied by their alpha. With alpha 255 the components stay as
        // they are, and the gaps are 0, fully transparent, so the page shows through them.
        const uint32_t ink = 0xFF000000u | colour.Word();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = false;
                switch (hatch) {
                case 2: on = y == 0; break;
                case 3: on = x == 0; break;
                case 4: on = x == y; break;
                case 5: on = x == 7 - y; break;
                case 6: on = x == 0 || y == 0; break;
                case 7: on = x == y || x == 7 - y; break;
                default: on = true; break;
                }
                reinterpret_cast<uint32_t*>(px + y * stride)[x] = on ? ink : 0;
            }
        cairo_surface_mark_dirty(tile.get());
        return TilePattern(tile.get(), ox, oy);
    }

    // The pattern takes its own reference to the tile, so the caller's SurfacePtr may go at the
    // end of its function. The nearest filter keeps the tile's pixels sharp when the page is
    // scaled.
    static PatternPtr TilePattern(cairo_surface_t* tile, double ox, double oy)
    {
        PatternPtr p = Own(cairo_pattern_create_for_surface(tile));
        cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(p.get(), CAIRO_FILTER_NEAREST);
        cairo_matrix_t m;
        // A pattern matrix maps drawing coordinates to tile pixels, hence the minus signs, and one
        // tile pixel covers one drawing unit. With the origin at (100, 50) and a tile 8 wide, the
        // point (109, 50) falls on column 9, which repeats as column 1.
        cairo_matrix_init_translate(&m, -ox, -oy);
        cairo_pattern_set_matrix(p.get(), &m);
        return p;
    }

    // A 1-bit pattern: 0 bits in its own colour, 1 bits in the colour of "AQ" slot 1 of its target, or
    // transparent when slot 2 was set.
    PatternPtr MonoPattern(const Operator& op, bool floats)
    {
        const Rgb zero = floats ? FloatColourOf(op, 3) : ColourOf(op, 3);
        const size_t n = op.operands.size();
        // Width, height and rows are counted from the end of the operand list, because the colour
        // before them varies in length.
        const int w = static_cast<int>(op.Int(n - 3)), h = static_cast<int>(op.Int(n - 2));
        const Operand& rows = op.operands[n - 1];
        const int64_t target = op.Int(2);
        // A target outside the table borrows slot 0 so that the read stays in range; SetTarget
        // then drops the finished pattern anyway.
        const Mono& mono = mono_[target >= 0 && target < 4 ? target : 0];
        if (w == 0 || h == 0) return SolidPattern(zero);
        SurfacePtr tile = NewSurface(CAIRO_FORMAT_ARGB32, w, h, at_);
        cairo_surface_flush(tile.get());
        uint8_t* px = cairo_image_surface_get_data(tile.get());
        const int stride = cairo_image_surface_get_stride(tile.get());
        const size_t rowBytes = (size_t(w) + 7) / 8;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows start on whole bytes and the first pixel is the high bit: x = 10 reads byte
                // 1, shifted right by 5.
                const bool one = data_[rows.at + y * rowBytes + x / 8] >> (7 - x % 8) & 1;
                uint32_t v = 0xFF000000u | zero.Word();
                if (one) v = mono.transparent ? 0 : 0xFF000000u | mono.colour.Word();
                reinterpret_cast<uint32_t*>(px + y * stride)[x] = v;
            }
        cairo_surface_mark_dirty(tile.get());
        return TilePattern(tile.get(), op.Num(0), op.Num(1));
    }

    // An image brush: blue, green, red bytes (space 4) or gray ink (space 3), repeated from its origin.
    PatternPtr ImageBrush(const Operator& op)
    {
        const int w = static_cast<int>(op.Int(5)), h = static_cast<int>(op.Int(6));
        const bool rgb = op.Int(3) == 4;
        if (w == 0 || h == 0) return SolidPattern({255, 255, 255});
        SurfacePtr tile = NewSurface(CAIRO_FORMAT_RGB24, w, h, at_);
        cairo_surface_flush(tile.get());
        uint8_t* px = cairo_image_surface_get_data(tile.get());
        const int stride = cairo_image_surface_get_stride(tile.get());
        // The pixel rows lie in the job data and are read without padding, so pixel (x, y) begins
        // at (y * w + x) * 3 for colours and at y * w + x for gray.
        const uint8_t* src = data_ + op.operands[9].at;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Rgb c;
                if (rgb) {
                    const uint8_t* p = src + (size_t(y) * w + x) * 3;
                    c = {p[2], p[1], p[0]};
                } else {
                    // Gray is stored as ink, as in ColourOf, and is turned into light here.
                    const uint8_t v = static_cast<uint8_t>(255 - src[size_t(y) * w + x]);
                    c = {v, v, v};
                }
                reinterpret_cast<uint32_t*>(px + y * stride)[x] = c.Word();
            }
        cairo_surface_mark_dirty(tile.get());
        return TilePattern(tile.get(), op.Num(0), op.Num(1));
    }

    // --- drawing -------------------------------------------------------------------------------------

    void Draw(const Operator& op, std::string_view c)
    {
        if (c == "AR") {
            // The other clip operators can only narrow the clip, since cairo intersects each with
            // the last. This is the one that widens it again within a page.
            cairo_reset_clip(cr_);
        } else if (c == "AB" || c == "Ab") {
            cairo_new_path(cr_);
            // The operands are two opposite corners, from which the rectangle's width and height
            // are taken; either may be negative.
            cairo_rectangle(cr_, op.Num(0), op.Num(1), op.Num(2) - op.Num(0), op.Num(3) - op.Num(1));
            cairo_clip(cr_);
        } else if (c == "AC") {
            cairo_new_path(cr_);
            AppendPath();
            cairo_set_fill_rule(cr_, FillRule());
            cairo_clip(cr_);
        } else if (c == "BD") {
            // The path itself stays until "BA", so it can be drawn again or used as a clip. Only
            // the current point is dropped, so a "B0" that follows needs a new point first.
            PaintShape([this] { AppendPath(); });
            haveCurrent_ = false;
        } else if (c == "CG" || c == "Cg") {
            const double l = op.Num(0), t = op.Num(1), r = op.Num(2), b = op.Num(3);
            PaintShape([=, this] { cairo_rectangle(cr_, l, t, r - l, b - t); });
        } else if (c == "Cc") {
            const double cx = op.Num(0), cy = op.Num(1), rx = op.Num(2), ry = op.Num(3);
            // A sweep of a whole turn or more is the whole ellipse; any other starts within one turn.
            const double sweep = double(op.Num(5)) - op.Num(4);
            // Angles from 725 to 755 give a sweep of 30 and a start of 5, so the arc runs from 5
            // to 35 degrees. When the end lies before the start, cairo_arc adds whole turns to the
            // end until it is larger, so the arc goes round the other part of the ellipse.
            const double start = std::fabs(sweep) >= 360 ? 0 : std::fmod(double(op.Num(4)), 360.0);
            const double a0 = start * std::numbers::pi / 180;
            const double a1 = (std::fabs(sweep) >= 360 ? 360 : start + sweep) * std::numbers::pi / 180;
            // A scale by zero would put the context into its error state, so an ellipse without
            // area is left out.
            if (rx <= 0 || ry <= 0) return;
            PaintShape([=, this] {
                // The ellipse is a unit circle built under a temporary scale. The restore keeps
                // the path but drops the scale, so the outline is later stroked with a pen of even
                // width and not one stretched by rx and ry.
                cairo_save(cr_);
                cairo_translate(cr_, cx, cy);
                cairo_scale(cr_, rx, ry);
                cairo_arc(cr_, 0, 0, 1, a0, a1);
                cairo_close_path(cr_);
                cairo_restore(cr_);
            });
        } else if (c == "Cq") {
            DrawImage(*op.image);
        } else if (c == "Cp") {
            DrawStencil(*op.stencil);
        } else if (c == "DE") {
            DrawGlyph(*op.glyph, op.Num(0), op.Num(1));
        } else if (c == "DI" || c == "Di" || c == "DM" || c == "Dm") {
            // The same key as for "DH" and "DL": the 64-unit form is multiplied out before the
            // lookup.
            const uint64_t address = c == "DI" || c == "Di" ? uint64_t(op.Int(2)) : uint64_t(op.Int(2)) * 64;
            auto it = stored_.find(address);
            if (it == stored_.end()) throw DecodeError(at_, "no glyph stored at address " + std::to_string(address));
            DrawGlyph(it->second, op.Num(0), op.Num(1));
        } else if (c == "DC" || c == "Dc" || c == "DD" || c == "Dd") {
            DrawResidentRun(op, c == "DD" || c == "Dd");
        }
    }

    // Used for filling and for the "AC" clip; outline glyphs do not follow it.
    cairo_fill_rule_t FillRule() const { return fillRule_ == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD; }

    // Adds to cairo's current path without clearing it, so callers begin with cairo_new_path.
    // path_ is not consumed, which lets PaintShape build the same path once for the fill and again
    // for the outline.
    void AppendPath()
    {
        for (const PathSegment& s : path_) switch (s.kind) {
            case PathSegment::Move: cairo_move_to(cr_, s.pts[0], s.pts[1]); break;
            case PathSegment::Line: cairo_line_to(cr_, s.pts[0], s.pts[1]); break;
            case PathSegment::Curve:
                cairo_curve_to(cr_, s.pts[0], s.pts[1], s.pts[2], s.pts[3], s.pts[4], s.pts[5]);
                break;
            case PathSegment::Close: cairo_close_path(cr_); break;
            }
    }

    void SetStroke()
    {
        double w = lineWidth_;
        if (w <= 0) {
            // A width of 0 is the thinnest line the device draws: one pixel.
            double dx = 1, dy = 0;
            // Measures how long a step of one device pixel is in drawing units: on a page scaled
            // by 1/6 the width becomes 6. hypot makes it right for a turned page as well, where
            // both parts are non-zero.
            cairo_device_to_user_distance(cr_, &dx, &dy);
            w = std::hypot(dx, dy);
        }
        cairo_set_line_width(cr_, w);
        cairo_set_line_cap(cr_, cap_ == 2   ? CAIRO_LINE_CAP_ROUND
                                : cap_ == 3 ? CAIRO_LINE_CAP_SQUARE
                                            : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, join_ == 2   ? CAIRO_LINE_JOIN_ROUND
                                 : join_ == 3 ? CAIRO_LINE_JOIN_BEVEL
                                              : CAIRO_LINE_JOIN_MITER);
        // A limit below 1 has no meaning for a miter, so cairo's own default of 10 is used.
        cairo_set_miter_limit(cr_, miter_ >= 1 ? miter_ : 10);
        bool positive = false;
        // cairo treats a negative dash length, or a list of nothing but zeros, as an error that
        // would end the page. So dashes are used only if one is positive, and negative ones become
        // 0.
        for (double d : dashes_) positive = positive || d > 0;
        if (positive) {
            std::vector<double> dashes;
            for (double d : dashes_) dashes.push_back(std::max(0.0, d));
            cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), dashOffset_);
        } else {
            // The context keeps its dashes between strokes, so a solid line has to clear those of
            // an earlier one.
            cairo_set_dash(cr_, nullptr, 0, 0);
        }
    }

    // Paints a shape by the paint mode: the fill with the brush, the outline with the pen.
    void PaintShape(const std::function<void()>& shape)
    {
        // Bit 2 asks for the fill and bit 1 for the outline, so 3 draws both, and 0, the value
        // before any "AK", is taken as a fill. The fill comes first so that the outline lies on
        // top of it.
        const int mode = paintMode_ == 0 ? 2 : paintMode_;
        if (mode & 2) {
            Paint(brush_, [&] {
                cairo_new_path(cr_);
                shape();
                cairo_set_fill_rule(cr_, FillRule());
                cairo_fill(cr_);
            });
        }
        if (mode & 1) {
            Paint(pen_, [&] {
                cairo_new_path(cr_);
                shape();
                SetStroke();
                cairo_stroke(cr_);
            });
        }
    }

    // Paints `paint` where `cover` draws (it fills, strokes or masks with the source set), under the clip,
    // by the current raster operation without a source.
    void Paint(const PatternPtr& paint, const std::function<void()>& cover)
    {
        // WithoutSource keeps bits 0, 1, 6 and 7, where S equals P. 0xF0 and 0xCC both become
        // 0xC0, so either counts as a copy of the paint, which cairo draws directly with its own
        // antialiasing; 0xAA becomes 0x82, which leaves the page as it is.
        const uint8_t code = WithoutSource(rop_);
        if (code == WithoutSource(kPatternCopy)) {
            // The source is set under the page matrix before `cover` runs. cairo fixes the
            // pattern's place at this moment, so a `cover` that changes the matrix does not shift
            // the brush.
            cairo_set_source(cr_, paint.get());
            cover();
            return;
        }
        if (code == WithoutSource(kLeave)) return;
        // With no source given, Composite takes the paint for S, and since both codes are rop_ no
        // mask is needed.
        Composite(cover, paint, nullptr, rop_, rop_);
    }

    // Whole page pixels, from the top left corner; a width of 0 means empty.
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
    };

    // Draws into a group under the page's clip and answers it as an image surface of the box in page pixels.
    SurfacePtr Capture(cairo_format_t format, const Box& box, const std::function<void()>& draw)
    {
        // The group takes over the page's matrix and clip, so `draw` works in the same coordinates
        // as on the page, yet touches only the group. Coverage and masks need no colour, so they
        // get an alpha-only group.
        cairo_push_group_with_content(cr_,
                                      format == CAIRO_FORMAT_A8 ? CAIRO_CONTENT_ALPHA : CAIRO_CONTENT_COLOR_ALPHA);
        draw();
        cairo_matrix_t ctm;
        cairo_get_matrix(cr_, &ctm);
        cairo_identity_matrix(cr_);
        PatternPtr group = Own(cairo_pop_group(cr_));
        cairo_set_matrix(cr_, &ctm);
        SurfacePtr out = NewSurface(format, box.w, box.h, at_);
        cairo_t* c = cairo_create(out.get());
        // Moves the box's corner to pixel (0, 0): with a box at (100, 30), page pixel (120, 40) is
        // found at (20, 10) of the result. The surface is flushed below because the callers read
        // its bytes directly.
        cairo_translate(c, -box.x, -box.y);
        cairo_set_source(c, group.get());
        cairo_paint(c);
        cairo_destroy(c);
        cairo_surface_flush(out.get());
        return out;
    }

    // The smallest box (in page pixels) around the coverage's non-zero pixels; width 0 when there are none.
    static Box CoveredBox(cairo_surface_t* coverage, const Box& box)
    {
        // Starts with an inverted box that the first covered pixel turns right; x1 still at -1
        // afterwards means that there was none. Rows are visited from the top, so the last covered
        // one is simply the latest y.
        int x0 = box.w, y0 = box.h, x1 = -1, y1 = -1;
        const uint8_t* data = cairo_image_surface_get_data(coverage);
        const int stride = cairo_image_surface_get_stride(coverage);
        for (int y = 0; y < box.h; ++y) {
            const uint8_t* r = data + size_t(y) * stride;
            for (int x = 0; x < box.w; ++x)
                if (r[x]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = y;
                }
        }
        if (x1 < 0) return Box{};
        // The coverage's own pixel numbers start at the box's corner, which is added back to give
        // page pixels.
        return Box{box.x + x0, box.y + y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // The general path: coverage, pattern and source drawn apart, then combined with the page pixel by pixel
    // by the ternary codes (`foreground` where the source's mask is set, `background` elsewhere).
    void Composite(const std::function<void()>& cover, const PatternPtr& paint, const std::function<void()>* source,
                   uint8_t foreground, uint8_t background, const std::function<void()>* sourceMask = nullptr)
    {
        double x0, y0, x1, y1;
        cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
        // The extents come in drawing units. The page matrix usually turns y over, so the smaller
        // y may be the lower row: hence min and max below. The edges are rounded outwards and held
        // to the page, so 10.2 to 19.5 becomes x = 10 and a width of 10.
        cairo_user_to_device(cr_, &x0, &y0);
        cairo_user_to_device(cr_, &x1, &y1);
        Box box;
        box.x = std::clamp(static_cast<int>(std::floor(std::min(x0, x1))), 0, width_);
        box.y = std::clamp(static_cast<int>(std::floor(std::min(y0, y1))), 0, height_);
        box.w = std::clamp(static_cast<int>(std::ceil(std::max(x0, x1))), 0, width_) - box.x;
        box.h = std::clamp(static_cast<int>(std::ceil(std::max(y0, y1))), 0, height_) - box.y;
        // The clip leaves nothing of the page, so no surface is made.
        if (box.w <= 0 || box.h <= 0) return;
        SurfacePtr coverage = Capture(CAIRO_FORMAT_A8, box, [&] {
            cairo_set_source_rgba(cr_, 0, 0, 0, 1);
            cover();
        });
        // The pattern, the source and its mask are drawn only over what the coverage reaches.
        Box inner = CoveredBox(coverage.get(), box);
        // Nothing was covered; the costlier pattern, source and mask are then not drawn at all.
        if (inner.w <= 0) return;
        SurfacePtr pattern = Capture(CAIRO_FORMAT_ARGB32, inner, [&] {
            cairo_set_source(cr_, paint.get());
            cairo_paint(cr_);
        });
        SurfacePtr src = source ? Capture(CAIRO_FORMAT_ARGB32, inner, *source)
                                : SurfacePtr(nullptr, cairo_surface_destroy);
        SurfacePtr mask = sourceMask ? Capture(CAIRO_FORMAT_A8, inner, *sourceMask)
                                     : SurfacePtr(nullptr, cairo_surface_destroy);
        // cairo must finish its own drawing before the page's pixels are read and written
        // directly; the mark_dirty after the loop is the other half of this.
        cairo_surface_flush(surface_);
        uint8_t* page = cairo_image_surface_get_data(surface_);
        const int pageStride = cairo_image_surface_get_stride(surface_);
        auto row = [](cairo_surface_t* s, int y) {
            return cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s);
        };
        for (int y = 0; y < inner.h; ++y) {
            // The coverage was captured for the larger box and the rest for `inner`, so only the
            // coverage needs an offset: with box.x = 100 and inner.x = 112 its row starts 12 bytes
            // in.
            const uint8_t* cov = row(coverage.get(), y + inner.y - box.y) + (inner.x - box.x);
            const auto* pat = reinterpret_cast<const uint32_t*>(row(pattern.get(), y));
            const auto* s = src ? reinterpret_cast<const uint32_t*>(row(src.get(), y)) : nullptr;
            const uint8_t* m = mask ? row(mask.get(), y) : nullptr;
            auto* d = reinterpret_cast<uint32_t*>(page + size_t(y + inner.y) * pageStride) + inner.x;
            for (int x = 0; x < inner.w; ++x) {
                const unsigned a = cov[x];
                // Where the pattern is less than half opaque, as in the gaps of a hatch or the
                // transparent bits of a 1-bit pattern, the page keeps its pixel whatever the code
                // says.
                if (a == 0 || (pat[x] >> 24) < 128) continue;
                const uint32_t p = pat[x] & 0xFFFFFF;
                const uint32_t sv = s ? s[x] & 0xFFFFFF : p;
                // A mask value below 128 selects the background code. Without a mask the
                // foreground code holds everywhere.
                const uint8_t code = m && m[x] < 128 ? background : foreground;
                const uint32_t old = d[x] & 0xFFFFFF;
                const uint32_t r = Ternary(code, p, sv, old);
                if (a == 255) {
                    d[x] = r;
                    continue;
                }
                uint32_t out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    // An edge pixel moves from old to new by its share of coverage: old 200, new
                    // 100 and coverage 128 give 200 + (-100 * 128 / 255) = 150. The arithmetic is
                    // signed because the new value may be the smaller one.
                    const int ov = old >> shift & 0xFF, rv = r >> shift & 0xFF;
                    out |= uint32_t(ov + (rv - ov) * int(a) / 255) << shift;
                }
                d[x] = out;
            }
        }
        cairo_surface_mark_dirty(surface_);
    }

    // The matrix that maps drawing coordinates onto an image's pixels: (P - (x, y)) x M. An M that puts the
    // image beyond ten million pixels is an error.
    cairo_matrix_t ImageMatrix(float x, float y, const float m[6]) const
    {
        cairo_matrix_t t, mm, both;
        cairo_matrix_init_translate(&t, -x, -y);
        cairo_matrix_init(&mm, m[0], m[1], m[2], m[3], m[4], m[5]);
        cairo_matrix_multiply(&both, &t, &mm);
        // The inverse is what is tested, because it tells where image pixels land in drawing
        // coordinates; its x0 and y0 are the place of the image's first corner. The later
        // inversions in ImageToDevice and ImageClip do not check their result and rely on this
        // test.
        cairo_matrix_t inverse = both;
        const bool invertible = cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
        for (double v : {inverse.xx, inverse.yx, inverse.xy, inverse.yy, inverse.x0, inverse.y0})
            if (!invertible || !std::isfinite(v) || std::fabs(v) > kLargestCoordinate)
                throw DecodeError(at_, "an image transform that puts the image beyond the page's range");
        return both;
    }

    // Image pixels to device pixels for a pattern matrix (drawing coordinates to image pixels).
    cairo_matrix_t ImageToDevice(const cairo_matrix_t& pattern) const
    {
        // Goes from image pixels back to drawing units and then through the context's present
        // matrix, so it must be called while the page matrix is in force.
        cairo_matrix_t toDrawing = pattern, ctm, out;
        cairo_matrix_invert(&toDrawing);
        cairo_get_matrix(cr_, &ctm);
        cairo_matrix_multiply(&out, &toDrawing, &ctm);
        return out;
    }

    // A pattern of a surface that stands for an image of the pattern matrix's pixels reduced by r. Drawn smaller
    // than its pixels, it is sampled by area (cairo's box filter for what the reduction left), and then extends
    // past its edges with its edge pixels (the caller clips to the image, ImageClip): sampling past an edge would
    // fade it, and bands of one image would show a seam between them.
    PatternPtr ReducedPattern(cairo_surface_t* surface, cairo_matrix_t matrix, Reduction r) const
    {
        PatternPtr p = Own(cairo_pattern_create_for_surface(surface));
        cairo_matrix_t scale;
        // The incoming matrix leads to full-size image pixels, while the surface has 1 / r as
        // many: at a reduction of 6, image pixel 600 is surface pixel 100.
        cairo_matrix_init_scale(&scale, 1.0 / r.x, 1.0 / r.y);
        cairo_matrix_multiply(&matrix, &matrix, &scale);
        cairo_pattern_set_matrix(p.get(), &matrix);
        const cairo_matrix_t toDevice = ImageToDevice(matrix);
        // The two lengths are the size of one surface pixel on the device along each axis. A 600
        // dpi image on a 250 dpi page has 2.4 pixels to one; a reduction by 2 leaves 1.2, a size
        // of 0.83, so the smoothing filter is used. At 100 dpi the reduction by 6 leaves exactly
        // 1, and the 0.99 keeps rounding errors from blurring it.
        const bool smaller = std::hypot(toDevice.xx, toDevice.yx) < 0.99 ||
                             std::hypot(toDevice.xy, toDevice.yy) < 0.99;
        cairo_pattern_set_filter(p.get(), smaller ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
        return p;
    }

    // Clips to the device pixels whose centres lie in the image's width x height pixels under the pattern matrix,
    // so that two images that meet share no pixel.
    void ImageClip(const cairo_matrix_t& pattern, uint32_t width, uint32_t height)
    {
        // The corners go through the inverse into drawing coordinates and are joined as a polygon,
        // since a turned or skewed image is no upright rectangle there. The clip adds to the
        // page's own, so the caller has to put save and restore around it.
        cairo_matrix_t toDrawing = pattern;
        cairo_matrix_invert(&toDrawing);
        cairo_new_path(cr_);
        const double corners[4][2] = {{0, 0},
                                      {double(width), 0},
                                      {double(width), double(height)},
                                      {0, double(height)}};
        for (const auto& c : corners) {
            double x = c[0], y = c[1];
            cairo_matrix_transform_point(&toDrawing, &x, &y);
            cairo_line_to(cr_, x, y);
        }
        cairo_close_path(cr_);
        const cairo_antialias_t antialias = cairo_get_antialias(cr_);
        // Without antialiasing a pixel is wholly in or out. The old setting is put back at once,
        // as it belongs to the context and would also affect later shapes.
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_clip(cr_);
        cairo_set_antialias(cr_, antialias);
    }

    // A 1-bit mask's pattern (a glyph's or a stencil's): drawn smaller than its pixels, its coverage is sampled by
    // area, so that thin stems and hyphens come out as the share of the pixel they cover, as MuPDF's anti-aliased
    // drawing shows them; otherwise each pixel is its bit. Past its edges it paints nothing.
    PatternPtr MaskPattern(cairo_surface_t* bits, const cairo_matrix_t& matrix) const
    {
        PatternPtr p = Own(cairo_pattern_create_for_surface(bits));
        cairo_pattern_set_matrix(p.get(), &matrix);
        const cairo_matrix_t toDevice = ImageToDevice(matrix);
        const bool smaller = std::hypot(toDevice.xx, toDevice.yx) < 0.99 ||
                             std::hypot(toDevice.xy, toDevice.yy) < 0.99;
        cairo_pattern_set_filter(p.get(), smaller ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        return p;
    }

    // The products are formed in double, so nearly equal float products do not lose their
    // difference. Tested before ImageMatrix, this lets a flat image be skipped with a note instead
    // of ending the job with an error.
    static bool Invertible(const float m[6]) { return std::fabs(double(m[0]) * m[3] - double(m[1]) * m[2]) > 1e-12; }

    void DrawImage(const ImageHeader& h)
    {
        // An image with no pixels, or whose sourceFlag is not 2, draws nothing and raises no
        // error.
        if (h.sourceFlag != 2 || h.width == 0 || h.height == 0) return;
        if (!Invertible(h.m)) {
            Note("an image whose transform cannot be inverted is not drawn");
            return;
        }
        const cairo_matrix_t matrix = ImageMatrix(h.x, h.y, h.m);
        const Reduction r = ReductionOf(ImageToDevice(matrix), h.width, h.height);
        SurfacePtr colour = ImageSurface(h, data_, r, at_);
        PatternPtr image = ReducedPattern(colour.get(), matrix, r);
        PatternPtr mask;
        SurfacePtr maskSurface(nullptr, cairo_surface_destroy);
        if (h.maskFlag == 2) {
            // The mask is reduced by the same r and placed by the same matrix as the colours, so
            // each mask pixel lies exactly over its colour pixel.
            maskSurface = BitSurface(data_ + h.maskAt, h.width, h.height, /*paintOnes=*/true, r, at_);
            mask = ReducedPattern(maskSurface.get(), matrix, r);
        }
        // Holds the page's clip, which ImageClip narrows; both ways out below restore it.
        cairo_save(cr_);
        ImageClip(matrix, h.width, h.height);
        // A mix (kind 1) concerns the pen: an image drawn under one, or before any raster operation, is copied.
        const bool imageRop = ropKind_ == 2 || ropKind_ == 3;
        const uint8_t foreground = imageRop ? rop_ : kSourceCopy, background = imageRop ? ropBackground_ : kLeave;
        // The plain case is left to cairo: colours where the mask is set and an untouched page
        // elsewhere is just what a masked paint does, with soft edges where the mask was reduced.
        if (foreground == kSourceCopy && background == kLeave) {
            cairo_set_source(cr_, image.get());
            mask ? cairo_mask(cr_, mask.get()) : cairo_paint(cr_);
            cairo_restore(cr_);
            return;
        }
        std::function<void()> source = [&] {
            cairo_set_source(cr_, image.get());
            cairo_paint(cr_);
        };
        std::function<void()> maskDraw = [&] { mask ? cairo_mask(cr_, mask.get()) : cairo_paint(cr_); };
        // The coverage is the image's area, which the clip holds: painting the image itself gives it.
        std::function<void()> area = [&] {
            cairo_set_source(cr_, image.get());
            cairo_paint(cr_);
        };
        // The current brush serves as P in the code, so raster operations that mix brush, image
        // and page work here. The lambdas hold references to locals, which is sound because
        // Composite runs them before it returns.
        Composite(area, brush_, &source, foreground, background, &maskDraw);
        cairo_restore(cr_);
    }

    // "Cp": the brush painted where the stencil selects: polarity 1 where a bit is 0, polarity 0 where it is 1.
    void DrawStencil(const Stencil& s)
    {
        if (s.width == 0 || s.height == 0) return;
        if (!Invertible(s.m)) {
            Note("a stencil whose transform cannot be inverted is not drawn");
            return;
        }
        // The stencil is kept at full size, with no reduction; MaskPattern's filter does the
        // shrinking. Drawing then goes through Paint, so the raster operation applies to stencils
        // too.
        SurfacePtr bits = BitSurface(data_ + s.dataAt, s.width, s.height, /*paintOnes=*/s.polarity == 0, {}, at_);
        PatternPtr mask = MaskPattern(bits.get(), ImageMatrix(s.x, s.y, s.m));
        Paint(brush_, [&] { cairo_mask(cr_, mask.get()); });
    }

    // A glyph at (x, y): bitmap rows from its origin, or an outline, filled with the brush.
    void DrawGlyph(const GlyphRecord& g, double x, double y)
    {
        if (g.bitmap) {
            if (g.width == 0 || g.height == 0) return;
            std::vector<uint8_t> decoded;
            // Unpacks a compressed glyph only when its bits are asked for, and at most once in
            // this call. The pointer leads either into the job data or into `decoded`, which lasts
            // until DrawGlyph returns.
            auto bits = [&] {
                if (!g.compressed) return data_ + g.dataAt;
                if (decoded.empty())
                    decoded = DecodeOutsideCodec(data_ + g.dataAt, g.dataSize, g.width, g.height, /*xorRows=*/true,
                                                 g.dataAt);
                return static_cast<const uint8_t*>(decoded.data());
            };
            cairo_matrix_t ctm;
            cairo_get_matrix(cr_, &ctm);
            if (ctm.xy == 0 && ctm.yx == 0 && GlyphCoverage::Takes(g.width, g.height, ctm.xx, ctm.yy)) {
                // An upright page drawn at or below the job's resolution: the glyph's kept coverage, at whole
                // device pixels. Its record's place in the file tells it apart.
                double left = x + g.originX, top = y + g.originY;
                // From drawing units to device pixels, in which the coverage is kept and placed.
                cairo_user_to_device(cr_, &left, &top);
                const GlyphCoverage::Mask mask =
                    coverage_.Get(g.dataAt, bits, g.width, g.height, left, top, ctm.xx, ctm.yy);
                if (!mask.surface) throw DecodeError(at_, "a glyph's coverage cannot be made");
                Paint(brush_, [&] {
                    cairo_save(cr_);
                    // The mask's place is in device pixels, so the page matrix must not act on it.
                    // Paint has already set the brush under the page matrix, and the brush
                    // therefore stays where it belongs.
                    cairo_identity_matrix(cr_);
                    cairo_mask_surface(cr_, mask.surface, mask.x, mask.y);
                    cairo_restore(cr_);
                });
                return;
            }
            // A turned page, or a glyph that GlyphCoverage does not take: the bitmap becomes a
            // mask in which one glyph pixel covers one drawing unit, with its first pixel at the
            // glyph's origin.
            SurfacePtr surface = BitSurface(bits(), g.width, g.height, /*paintOnes=*/true, {}, at_);
            cairo_matrix_t m;
            cairo_matrix_init_translate(&m, -(x + g.originX), -(y + g.originY));
            PatternPtr mask = MaskPattern(surface.get(), m);
            Paint(brush_, [&] { cairo_mask(cr_, mask.get()); });
            return;
        }
        Paint(brush_, [&] {
            cairo_new_path(cr_);
            size_t p = 0, t = 0;
            // With `extra` set, the first two points and the first four type codes are not part of
            // the outline and are stepped over.
            if (g.extra) {
                p = 2;
                t = 4;
            }
            auto pt = [&](size_t n) {
                return std::pair<double, double>(x + g.points[2 * n], y + g.points[2 * n + 1]);
            };
            // Types and points are read side by side: a move (1) or line (2) uses one point, a
            // curve (4) three, a close (5) none. Other codes are passed over without using up a
            // point.
            for (; t < g.types.size(); ++t) {
                switch (g.types[t]) {
                case 1: {
                    auto [px, py] = pt(p++);
                    cairo_move_to(cr_, px, py);
                    break;
                }
                case 2: {
                    auto [px, py] = pt(p++);
                    cairo_line_to(cr_, px, py);
                    break;
                }
                case 4: {
                    auto [ax, ay] = pt(p);
                    auto [bx, by] = pt(p + 1);
                    auto [cx, cy] = pt(p + 2);
                    p += 3;
                    cairo_curve_to(cr_, ax, ay, bx, by, cx, cy);
                    break;
                }
                case 5: cairo_close_path(cr_); break;
                default: break;
                }
            }
            // Outline glyphs are filled by the winding rule whatever "AJ" has set.
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr_);
        });
    }

    // "DC"/"Dc"/"DD"/"Dd": codes of a resident font drawn with a host font by the text matrix, at the
    // advances given.
    void DrawResidentRun(const Operator& op, bool each)
    {
        const double x = op.Num(0), y = op.Num(1);
        std::vector<double> advances;
        size_t n = 3;
        if (each) {
            // "DD" and "Dd" give a count and that many advances, the others one advance for all
            // codes. With a count of 2 the advances are operands 4 and 5, the byte length is
            // operand 6 and the codes start at 7; with a single advance they start at 5.
            const int64_t count = op.Int(3);
            for (int64_t k = 0; k < count; ++k) advances.push_back(op.Num(4 + k));
            n = 4 + static_cast<size_t>(count);
        } else {
            advances.push_back(op.Num(3));
            n = 4;
        }
        const size_t first = n + 1;  // after the byte length
        std::string family = options_.fontFamily ? options_.fontFamily(fontCode_) : std::string();
        if (family.empty()) family = "sans-serif";
        // Style is read from the font code's bits: 0x08 is italic, and bits 4 to 7 are a weight
        // that counts as bold from 7 up. 0x78 is thus bold italic.
        const bool italic = fontCode_ & 0x08;
        const bool bold = ((fontCode_ >> 4) & 15) >= 7;
        cairo_font_face_t* face = FontFace(family, italic, bold);
        cairo_save(cr_);
        cairo_set_font_face(cr_, face);
        cairo_matrix_t fm;
        // The text matrix maps the em square (y up) to drawing coordinates; cairo's font space runs down.
        cairo_matrix_init(&fm, textMatrix_[0], textMatrix_[1], -textMatrix_[2], -textMatrix_[3], 0, 0);
        // A font that the page would show smaller than a thousandth of a pixel or larger than ten thousand
        // pixels is not drawn: cairo cannot make the largest (and leaks what it began).
        cairo_matrix_t ctm, device;
        cairo_get_matrix(cr_, &ctm);
        // The font matrix acts first, then the page matrix, which gives the size in pixels. The
        // determinant is an area, so the limit of a thousandth of a pixel appears below as 1e-6.
        cairo_matrix_multiply(&device, &fm, &ctm);
        const double scale = std::fabs(device.xx * device.yy - device.xy * device.yx);
        bool drawable = scale > 1e-6;
        for (double v : {device.xx, device.yx, device.xy, device.yy}) drawable = drawable && std::fabs(v) < 1e4;
        if (!drawable) {
            // Balances the save above, which this early way out would otherwise leave open.
            cairo_restore(cr_);
            Note("a resident-font run of a size that cannot be drawn is left out");
            return;
        }
        cairo_set_font_matrix(cr_, &fm);
        // Fetched only after face and matrix are set, because it is made for both. It belongs to
        // the context and must not be released here.
        cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
        std::vector<cairo_glyph_t> glyphs;
        double pen = x;
        for (size_t k = first; k < op.operands.size(); ++k) {
            const std::string text = codePages_.Utf8(static_cast<int>(op.Int(k)));
            cairo_glyph_t* run = nullptr;
            int count = 0;
            // One code may give several glyphs, all starting at the pen. cairo allocates the
            // array, since `run` is null, and it is freed below. A code that fails adds no glyph,
            // but the pen still moves on, so the rest of the run keeps its place.
            if (cairo_scaled_font_text_to_glyphs(font, pen, y, text.data(), static_cast<int>(text.size()), &run,
                                                 &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS)
                glyphs.insert(glyphs.end(), run, run + count);
            cairo_glyph_free(run);
            const size_t index = k - first;
            // The advances in the job, not the host font's own widths, place the next code, so the
            // layout holds with a substitute font. Codes beyond the list of advances get 0 and
            // stay at the same spot.
            pen += each ? (index < advances.size() ? advances[index] : 0) : advances[0];
        }
        // The run is painted in one go, so under a raster operation that reads the page,
        // overlapping glyphs are combined with it once and not one after the other.
        Paint(brush_, [&] { cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size())); });
        cairo_restore(cr_);
    }

    // The host font face of a family and style, made once.
    cairo_font_face_t* FontFace(const std::string& family, bool italic, bool bold)
    {
        // Style is part of the key: bold italic "serif" is "serif/ib" and the plain face "serif/".
        // The map owns the face, and callers only borrow the pointer.
        const std::string key = family + (italic ? "/i" : "/") + (bold ? "b" : "");
        auto it = faces_.find(key);
        if (it != faces_.end()) return it->second.get();
        cairo_font_face_t* face =
            cairo_toy_font_face_create(family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                       bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        faces_.emplace(key, std::unique_ptr<cairo_font_face_t,
                                            decltype(&cairo_font_face_destroy)>(face, cairo_font_face_destroy));
        return face;
    }

    void Note(const std::string& text)
    {
        if (options_.notes) *options_.notes << "offset " << at_ << ": " << text << "\n";
    }

    // The look of a 1-bit pattern's 1 bits, one entry for each target; opaque white until "AQ"
    // changes it.
    struct Mono {
        bool transparent = false;
        Rgb colour{255, 255, 255};
    };

    // These are borrowed and must outlive the rasterizer. data_ is needed throughout and not only
    // while decoding: image, pattern and glyph records hold offsets into it.
    const uint8_t* data_;
    const RasterOptions& options_;
    const std::function<void(int, const RasterPage&)>& pageDone_;
    PageRasterizer::Buffers& buffers_;
    size_t at_ = 0;
    // jobDpi_ is what the job was made for, 0 until "FA"; dpi_ is what the current page is drawn
    // at.
    int jobDpi_ = 0, dpi_ = 0;
    int width_ = 0, height_ = 0, pageNumber_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    cairo_matrix_t pageMatrix_{};
    bool haveMatrix_ = false;
    PatternPtr pen_, brush_;
    Mono mono_[4];
    double lineWidth_ = 0, miter_ = 10, dashOffset_ = 0;
    // 0 means not set yet and falls to the defaults where they are used: butt caps, miter joins,
    // the even-odd rule and filling.
    int cap_ = 0, join_ = 0, fillRule_ = 0, paintMode_ = 0;
    std::vector<double> dashes_;
    uint8_t rop_ = kPatternCopy, ropBackground_ = kLeave;
    // 0 until the first "AL". DrawImage needs the kind besides the code, because a mix changes
    // shapes but not images.
    int ropKind_ = 0;
    std::vector<PathSegment> path_;
    double current_[2] = {};
    bool haveCurrent_ = false;
    std::map<uint64_t, GlyphRecord> stored_;
    GlyphCoverage coverage_;
    CodePages codePages_;
    std::map<std::string, std::unique_ptr<cairo_font_face_t, decltype(&cairo_font_face_destroy)>> faces_;
    int fontCode_ = 0;
    double textMatrix_[6] = {1, 0, 0, 1, 0, 0};
};

}  // namespace

// Constructor and destructor stand here, after the definition of Buffers, because unique_ptr needs
// the complete type to delete it.
PageRasterizer::PageRasterizer() : buffers_(std::make_unique<Buffers>()) {}
PageRasterizer::~PageRasterizer() = default;

void PageRasterizer::Render(const uint8_t* data, size_t size, const RasterOptions& options,
                            const std::function<void(int, const RasterPage&)>& page)
{
    // State such as pens and stored glyphs lives in this local object and ends with the job; only
    // the page memory is kept for the next call. Two calls on one PageRasterizer must not overlap,
    // as they would draw into the same memory.
    Rasterizer r(data, options, page, *buffers_);
    DecodeStream(data, size, r);
    r.Finish();
}

void RasterizeStream(const uint8_t* data, size_t size, const RasterOptions& options,
                     const std::function<void(int, const RasterPage&)>& page)
{
    // The temporary lasts for this one job, so its page memory is given back on return. For many
    // jobs, a PageRasterizer that is kept saves that work.
    PageRasterizer().Render(data, size, options, page);
}

void ReleaseDrawingCaches()
{
    // cairo goes first because its font caches hold fontconfig objects, which FcFini expects to be
    // gone. To be called only when no cairo object is left in use.
    cairo_debug_reset_static_data();
    FcFini();
}

bool WritePng(const RasterPage& page, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // With no error functions given, libpng reports an error by jumping back to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // Nothing with a destructor lives between here and the calls that may jump back.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Pages are mostly paper: the fastest compression with the "up" filter keeps them small at a
        // tenth of the default's time.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_write_info(png, info);
        for (int y = 0; y < page.height; ++y)
            png_write_row(png, const_cast<png_bytep>(page.rgb.data() + size_t(y) * page.width * 3));
        png_write_end(png, nullptr);
        // Set after the last call that can jump, so it is true only for a file written to the end.
        ok = true;
    }
    // Reached both after success and after a jump, and copes with structures that were never made.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // The file is closed in every case because fclose stands first. Its result counts because
    // buffered bytes may be written only now, so a full disk can show up here. After a failure the
    // incomplete file stays on disk.
    return std::fclose(file) == 0 && ok;
}

}  // namespace qvrkq
