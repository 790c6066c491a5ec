// The walker: MuPDF's device calls for one page turned into the DDI calls a Windows application's drawing hands
// the core, sent to the rendering plug-in's hooks or, for the calls it does not hook, to the engine's fallbacks on
// the device's page bitmap.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

#include "PdfContext.h"
#include "PdfFlatten.h"
#include "PdfPrefetch.h"
#include "qvplatform/Engine.h"

namespace qvp::pdf {

// A solid brush of a COLORREF for the device's 24-bit surfaces, whose pixel value is 0x00RRGGBB.
gdi::BrushPtr SolidBrush(ULONG colorref);
// A COLORREF (0x00BBGGRR) of a MuPDF colour.
ULONG Rgb(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params);
// A device coordinate in 28.4 fixed point, kept within kMaxCoordinate pixels.
FIX ToFix(float v);

// Pixels as the walker hands them on: n bytes a pixel, rows `stride` bytes apart, red first, or blue first when
// blueFirst; with alpha (the last byte, the colours premultiplied by it) when `alpha`.
struct Samples {
    unsigned char* data;
    ptrdiff_t stride;
    int n;
    bool blueFirst;
    bool alpha;
};

class Walker {
public:
    // prefetch, when given, holds images of the document decoded ahead; it outlives the walker.
    Walker(fz_context* ctx, PrintDevice& device, Prefetch* prefetch);

    // Each callback runs its work under Guard: a C++ failure is kept as text and reported to MuPDF, which then
    // stops the page, once the callback's own objects are gone.
    template <class F>
    bool Guard(F&& f) noexcept
    {
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            std::snprintf(error_, sizeof error_, "%s", e.what());
        } catch (...) {
            std::snprintf(error_, sizeof error_, "drawing failed");
        }
        return false;
    }
    const char* Error() const { return error_; }

    // The page MuPDF walks under ctm (kept until EndPage, which draws its flattened transparency again).
    void BeginPage(fz_page* page, fz_matrix ctm);

    void FillPath(const fz_path* path, int evenOdd, fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                  fz_color_params params);

    void StrokePath(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                    const float* color, float alpha, fz_color_params params);

    void ClipPath(const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect scissor);

    // Clips whose region is not a filled path (stroked outlines, text, image masks) are taken as the rectangle
    // MuPDF bounds them by: drawing inside them is kept whole.
    void ClipRect(fz_rect scissor, fz_rect bounds);

    // An image mask as a clip: MuPDF draws an image with a soft mask or a stencil mask inside one. Paths and
    // text in it are kept to the mask's rectangle; images drawn in it keep the mask's coverage (FillImage).
    void ClipImageMask(fz_image* image, fz_matrix ctm, fz_rect scissor);

    void PopClip();

    // Soft masks: what draws the mask is not printed; the drawing under the mask is flattened (PdfFlatten.h).
    void BeginMask();
    void EndMask();
    // Transparency groups: what a group that blends draws is flattened.
    void BeginGroup(bool knockout, int blendmode, float alpha);
    void EndGroup();

    // Text filled, or stroked with `stroke`.
    void FillText(const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                  const float* color, float alpha, fz_color_params params);

    // A shading has no DDI call of its own: it is flattened.
    void FillShade(fz_shade* shade, fz_matrix ctm, float alpha);

    void FillImage(fz_image* image, fz_matrix ctm, float alpha, fz_colorspace* maskCs, const float* maskColor,
                   fz_color_params params, bool mask);

    // A new pixmap of `pix` turned over its diagonal: its pixel (x, y) is pix's (y, x).
    fz_pixmap* Transposed(fz_pixmap* pix);

    void Flush();

    void EndPage();

    ~Walker();

private:
    using PFN_Fill = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
    using PFN_Stroke = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
    using PFN_SAF = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                             FLONG);
    using PFN_Text = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                              MIX);
    using PFN_BitBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                                BRUSHOBJ*, POINTL*, ROP4);
    using PFN_StretchBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                    RECTL*, RECTL*, POINTL*, ULONG);
    using PFN_AlphaBlend = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*);
    using PFN_PlgBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                POINTFIX*, RECTL*, POINTL*, ULONG);

    struct Pending {
        gdi::PathPtr path;
        gdi::BrushPtr brush;
        const fz_path* source = nullptr;  // kept (fz_keep_path) while pending
        fz_matrix ctm{};
        FLONG options = FP_WINDINGMODE;
    };
    // A plain JPEG image the walker follows, kept (fz_keep_image) so that its address names no other image
    // while it is here: its full-size pixels if the walker decoded them (kept), and the reduced decodings MuPDF
    // made of it and keeps in its store.
    struct KeptImage {
        fz_image* image;
        fz_pixmap* pix;
        size_t bytes;         // of pix
        unsigned reductions;  // bit l: MuPDF decoded the image reduced by 2^l
        bool refused;         // the walker's decoding failed: the image is MuPDF's
    };
    struct ClipState {
        gdi::ClipPtr clip;               // null: the clip of the entry below (what a soft mask's group pops)
        CLIPOBJ* shared = nullptr;       // or a clip the walker keeps (the empty one), when clip is null
        std::shared_ptr<fz_image> mask;  // an image mask's coverage, for the images drawn inside it
        fz_matrix maskCtm{};
    };

    // A plain JPEG image's full-size pixels decoded straight into a pixmap (PlainJpeg.h), or null for MuPDF's
    // path. MuPDF's store keeps the images it decodes and hands a drawing the kept decoding closest to the size
    // it asks, down to full size; the walker keeps the full-size ones it decodes itself and answers as the
    // store would have: an image drawn again, on this page, a later one or another copy, is not decoded again,
    // and a reduced drawing gets the full-size pixels unless MuPDF keeps a reduced decoding of its own that
    // comes first. At most kKeptImages images and kKeptImageBytes bytes of pixels stay, the least recently
    // drawn going first. Pixels decoded ahead (Prefetch) stand for the walker's own decoding. Returns a kept
    // pixmap, blue first when BlueFirst(image).
    fz_pixmap* DecodedJpeg(fz_image* image, fz_matrix ctm);
    // The image's entry, made the most recently drawn; null if it has none.
    KeptImage* FindKept(fz_image* image);
    // A new entry for the image, the least recently drawn one going if all are taken.
    KeptImage* AddKept(fz_image* image);
    void DropKept(size_t i);

    bool Hidden() const { return transparency_.DrawingMask(); }
    // Whether drawing of this alpha is flattened; if it is, notes it (Flatten) with the bounds `bound` answers
    // (MuPDF's bounds of the drawing on the device).
    template <class Bound>
    bool Flattens(float alpha, Bound bound)
    {
        if (!transparency_.Flattened(alpha)) return false;
        fz_rect bounds{};
        Fz(ctx_, "a drawing of the page cannot be read", [&] { bounds = bound(); });
        Flatten(bounds);
        return true;
    }
    // Notes drawing the walker flattens: its device bounds (grown by a pixel for the rasteriser's rounding) within
    // the current clip's; past kMaxFlattenAreas rectangles, the one rectangle around them all.
    void Flatten(fz_rect bounds);
    // Draws the page's flattened areas again and hands them to the device (PdfFlatten.h).
    void FlattenPage();
    // One band of them: its pixels where the flattened drawing covers them, as an image cut to those pixels.
    void SendFlattened(fz_pixmap* composite, fz_pixmap* shape, RECTL band);
    void Count();
    void Check(BOOL ok, const char* call);
    template <class Fn>
    Fn Hook(ULONG index)
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(device_.Hook(index)));
    }
    SURFOBJ* Bitmap();
    CLIPOBJ* Clip();
    // Whether nothing of a device rectangle lies within the current clip's extents.
    bool Misses(const RECTL& r);
    // A clip that lets nothing through, one empty clip for all of them.
    void PushNothing();
    void Push(ClipState state);
    [[noreturn]] static void ThrowTooDeep(const char* what);
    gdi::ClipPtr EmptyClip();
    void PushClip(gdi::ClipPtr clip, fz_rect);
    RECTL DeviceRect(fz_rect r) const;

    gdi::PathPtr MakeDevicePath(const fz_path* path, fz_matrix ctm);

    // One span of text: the glyphs of one font under one matrix, as DrvTextOut calls of at most 65536 glyphs.
    void Span(const fz_text_span* span, fz_matrix ctm, BRUSHOBJ* fore);

    // One FONTOBJ per font and size for the document, as GDI realises a font once per size; iUniq tells them
    // apart in the driver's caches.
    FONTOBJ* Font(fz_font* font, const XFORML& toDevice);

    // The samples of a pixmap of the walker's.
    Samples SamplesOf(fz_pixmap* pix, bool blueFirst);

    // RGB pixels into the destination rectangle: DrvBitBlt when they land pixel for pixel, DrvStretchBlt
    // otherwise, from a 24-bit bitmap (ImageBitmap).
    void DrawRgb(const Samples& pixels, int w, int h, RECTL dst, bool flipX, bool flipY);

    // How much of each pixel of an image (w x h, drawn by ctm) covers the page, 0 to 255: its own alpha times
    // the coverage of every image mask it is drawn inside. Empty when the whole image covers the page.
    std::vector<uint8_t> Coverage(fz_pixmap* rgb, int w, int h, fz_matrix ctm);

    // Multiplies the coverage of an image's pixels by an image mask's: each pixel's centre is taken through the
    // image's transform to the page and from there into the mask, whose pixel there (sampled, none outside the
    // mask) says how much is kept.
    void ApplyMask(const ClipState& state, int w, int h, fz_matrix ctm, std::vector<uint8_t>& cover);

    // An image that covers the page only in part. A plug-in that hooks alpha blending gets it as DrvAlphaBlend
    // of a 32-bit bitmap with premultiplied alpha (AC_SRC_ALPHA), as GDI hands it on; otherwise the engine's way
    // is taken (DrawMaskedImage).
    void DrawTransparent(const Samples& pixels, const std::vector<uint8_t>& cover, int w, int h, RECTL dst,
                         bool flipX, bool flipY);
    // DrvBitBlt of the image scaled to the destination with a 1-bit mask of the pixels that are at least half
    // covered, the source where the mask is set and the page kept elsewhere (ROP4 0xAACC).
    void DrawMaskedImage(const Samples& pixels, const std::vector<uint8_t>& cover, int w, int h, RECTL dst,
                         bool flipX, bool flipY);

    // An image turned or skewed by ctm (its unit square on the page), within the destination rectangle dst. A
    // plug-in that hooks DrvPlgBlt gets it as Windows' PlgBlt hands it on: the image's bitmap and the
    // parallelogram of its corners, with a 1-bit mask of the pixels at least half covered when it covers the page
    // in part. Otherwise the engine's way is taken: band by band, the image turned by EngPlgBlt into a bitmap of
    // the band and its coverage with it (nothing outside the parallelogram), drawn as an upright image that covers
    // its band in part (DrawTransparent).
    void DrawTurned(const Samples& pixels, const std::vector<uint8_t>& cover, int w, int h, fz_matrix ctm, RECTL dst);

    // A stencil mask painted in one colour: its 1-bit mask scaled to the destination (BlitMask).
    void DrawMask(fz_pixmap* pix, int w, int h, RECTL dst, ULONG rgb, bool flipX, bool flipY);
    // A stencil mask turned or skewed by ctm: its 1-bit mask turned by EngPlgBlt into a mask of the destination
    // rectangle (BlitMask), as the engine hands a rotated transfer to a driver that does not hook DrvPlgBlt.
    void DrawTurnedMask(fz_pixmap* pix, int w, int h, fz_matrix ctm, RECTL dst, ULONG rgb);
    // DrvBitBlt of a 1-bit mask of the destination's size, the brush of the colour where the mask is set and the
    // page left as it is elsewhere (ROP4 0xAAF0).
    void BlitMask(SURFOBJ* mask, RECTL dst, ULONG rgb);

    fz_context* ctx_;
    PrintDevice& device_;
    Prefetch* prefetch_;
    RECTL pageRect_;
    gdi::ClipPtr pageClip_;
    gdi::ClipPtr emptyClip_;  // made at the first clip that misses the page
    std::vector<ClipState> clips_;
    TransparencyState transparency_;
    std::vector<RECTL> flattened_;  // device rectangles the page's flattened drawing reaches
    fz_page* page_ = nullptr;       // the page being walked, and its transform
    fz_matrix pageCtm_{};
    size_t calls_ = 0;
    Pending pending_;
    std::map<fz_font*, std::shared_ptr<gdi::GlyphSource>> sources_;
    std::map<std::tuple<const void*, float, float, float, float>, gdi::FontPtr> fonts_;
    ULONG fontUniq_ = 0;
    std::vector<KeptImage> keptImages_;  // least recently drawn first
    size_t keptBytes_ = 0;
    char error_[512] = {0};
};

// Walks one page (from 0) into the device's open page.
void WalkPage(fz_context* ctx, fz_document* doc, int number, Walker& walker, PrintDevice& device);

}  // namespace qvp::pdf
