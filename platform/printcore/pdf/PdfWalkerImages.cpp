// The walker's images: decoded (plain JPEG images straight into their pixmaps, kept for later drawings),
// turned to RGB and handed to the device as bit-block transfers, with their masks and coverage.
#include "PdfWalker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace qvp::pdf {

namespace {

constexpr ROP4 kSrcCopy = 0xCCCC;
// Device pixels of one band of a turned image drawn by the engine's way: its bitmaps take about nine bytes a pixel.
constexpr int64_t kTurnedBandPixels = int64_t(1) << 21;

// An engine bitmap made and locked for one drawing call, rows top down; PdfError when the engine cannot make it.
class LockedBitmap {
public:
    LockedBitmap(SIZEL size, ULONG format, LONG stride = 0, void* bits = nullptr)
        : handle_(gdi::SurfaceOf(EngCreateBitmap(size, stride, format, BMF_TOPDOWN, bits))),
          so_(handle_ ? EngLockSurface(handle_.get()) : nullptr)
    {
        if (!so_) throw PdfError("the engine cannot make an image's bitmap");
    }
    ~LockedBitmap() { EngUnlockSurface(so_); }
    LockedBitmap(const LockedBitmap&) = delete;
    LockedBitmap& operator=(const LockedBitmap&) = delete;
    SURFOBJ* get() const { return so_; }
    BYTE* Row(LONG y) const { return static_cast<BYTE*>(so_->pvScan0) + ptrdiff_t(y) * so_->lDelta; }

private:
    gdi::ScopedSurface handle_;
    SURFOBJ* so_;
};

// A 24-bit bitmap of an image's pixels and the translation of their order to the device's. Packed red, green,
// blue samples are that bitmap themselves, handed over with the translation from their order to the device's (none
// when they are blue first already); other samples are copied into a bitmap in DIB order (blue, green, red).
class ImageBitmap {
public:
    ImageBitmap(const Samples& pixels, int w, int h)
        : packed_(pixels.n == 3 && !pixels.alpha && pixels.stride == ptrdiff_t(w) * 3 && pixels.stride <= LONG_MAX),
          bitmap_(SIZEL{w, h}, BMF_24BPP, packed_ ? LONG(pixels.stride) : 0, packed_ ? pixels.data : nullptr)
    {
        if (packed_ && !pixels.blueFirst) {
            HPALETTE rgbOrder = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
            order_ = gdi::MakeXlate(rgbOrder, nullptr);
            EngDeletePalette(rgbOrder);
            if (!order_) throw PdfError("the engine cannot make an image's colour translation");
        }
        for (int y = 0; y < h && !packed_; ++y) {
            BYTE* row = bitmap_.Row(y);
            const unsigned char* in = pixels.data + y * pixels.stride;
            const int n = pixels.n;
            for (int x = 0; x < w; ++x) {
                row[3 * x + 0] = in[n * x + (pixels.blueFirst ? 0 : 2)];
                row[3 * x + 1] = in[n * x + 1];
                row[3 * x + 2] = in[n * x + (pixels.blueFirst ? 2 : 0)];
            }
        }
    }
    SURFOBJ* get() const { return bitmap_.get(); }
    XLATEOBJ* Order() const { return order_.get(); }

private:
    bool packed_;
    LockedBitmap bitmap_;
    gdi::XlatePtr order_;
};

// The colour of a pixel without its own alpha: blue, green, red.
void StraightColour(const Samples& pixels, int x, int y, BYTE* out)
{
    const unsigned char* in = pixels.data + y * pixels.stride + x * pixels.n;
    const unsigned a = pixels.alpha ? in[pixels.n - 1] : 255;
    for (int i = 0; i < 3; ++i) {
        const unsigned c = in[pixels.blueFirst ? i : 2 - i];
        out[i] = static_cast<BYTE>(a == 255 ? c : a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
    }
}

// The corners of an image's unit square under ctm as PlgBlt takes them (its upper left, upper right and lower left
// corners), in 28.4 fixed point from the device pixel (x, y).
void CornersOf(fz_matrix ctm, LONG x, LONG y, POINTFIX corners[3])
{
    const fz_point points[3] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const fz_point p = fz_transform_point(points[i], ctm);
        corners[i] = {ToFix(p.x - float(x)), ToFix(p.y - float(y))};
    }
}

}  // namespace

void Walker::FillImage(fz_image* image, fz_matrix ctm, float alpha, fz_colorspace* maskCs, const float* maskColor,
                       fz_color_params params, bool mask)
{
    if (Hidden() || alpha <= 0) return;
    fz_rect area = fz_transform_rect(fz_unit_rect, ctm);
    if (transparency_.Flattened(alpha)) return Flatten(area);
    Flush();
    RECTL dst = DeviceRect(area);
    if (dst.right <= dst.left || dst.bottom <= dst.top) return;
    if (int64_t(dst.right - dst.left) * (dst.bottom - dst.top) > kMaxImagePixels)
        throw PdfError("an image of the page is too large to print");

    // The image's pixels as MuPDF decodes them (a plain JPEG straight into its pixmap: PlainJpeg.h), turned
    // to RGB; pixels that are RGB already, without alpha, are taken as they are (the conversion would only
    // copy them). A plain JPEG of the device's RGB comes blue first, the order of the bitmap handed on.
    fz_pixmap* pix = nullptr;
    fz_pixmap* converted = nullptr;
    struct Drop {
        fz_context* ctx;
        fz_pixmap** p;
        ~Drop() { fz_drop_pixmap(ctx, *p); }
    } dropPix{ctx_, &pix}, dropConverted{ctx_, &converted};
    if (!mask) pix = DecodedJpeg(image, ctm);
    const bool blueFirst = pix && BlueFirst(ctx_, image);
    int w = 0, h = 0;
    fz_matrix m = ctm;
    Fz(ctx_, "an image of the page cannot be decoded", [&] {
        if (!pix) pix = fz_get_pixmap_from_image(ctx_, image, nullptr, &m, &w, &h);
        const bool plainRgb = fz_pixmap_colorspace(ctx_, pix) == fz_device_rgb(ctx_) && !fz_pixmap_alpha(ctx_, pix) &&
                              fz_pixmap_components(ctx_, pix) == 3;
        if (!mask && !plainRgb)
            converted = fz_convert_pixmap(ctx_, pix, fz_device_rgb(ctx_), nullptr, nullptr, params, 1);
    });
    fz_pixmap* rgb = converted ? converted : pix;
    int pw = fz_pixmap_width(ctx_, pix), ph = fz_pixmap_height(ctx_, pix);
    if (pw <= 0 || ph <= 0) return;
    if (int64_t(pw) * ph > kMaxImagePixels) throw PdfError("an image of the page is too large to print");

    // A quarter turn (the image's rows run across the page's columns): its pixels are turned over their
    // diagonal, which leaves a transform that scales and perhaps mirrors.
    if (ctm.b != 0 && ctm.c != 0 && std::fabs(ctm.a) <= 1e-3f * std::fabs(ctm.c) &&
        std::fabs(ctm.d) <= 1e-3f * std::fabs(ctm.b)) {
        fz_pixmap* turned = Transposed(pix);
        fz_drop_pixmap(ctx_, pix);
        pix = turned;
        if (converted) {
            turned = Transposed(converted);
            fz_drop_pixmap(ctx_, converted);
            converted = turned;
        }
        rgb = converted ? converted : pix;
        ctm = fz_make_matrix(ctm.c, ctm.d, ctm.a, ctm.b, ctm.e, ctm.f);
        std::swap(pw, ph);
    }

    // MuPDF's unit square maps the image's top row to (0, 0) before the transform; a transform that flips
    // the image draws it mirrored, one that turns or skews it draws it on a parallelogram.
    const bool flipX = ctm.a < 0, flipY = ctm.d < 0;
    const bool turned = std::fabs(ctm.b) > 1e-3f * std::fabs(ctm.a) || std::fabs(ctm.c) > 1e-3f * std::fabs(ctm.d);
    if (mask) {
        const ULONG colour = Rgb(ctx_, maskCs, maskColor, params);
        if (turned) DrawTurnedMask(pix, pw, ph, ctm, dst, colour);
        else DrawMask(pix, pw, ph, dst, colour, flipX, flipY);
        return;
    }
    const std::vector<uint8_t> coverage = Coverage(rgb, pw, ph, ctm);
    const Samples pixels = SamplesOf(rgb, blueFirst);
    if (turned) DrawTurned(pixels, coverage, pw, ph, ctm, dst);
    else if (coverage.empty()) DrawRgb(pixels, pw, ph, dst, flipX, flipY);
    else DrawTransparent(pixels, coverage, pw, ph, dst, flipX, flipY);
}

fz_pixmap* Walker::Transposed(fz_pixmap* pix)
{
    const int w = fz_pixmap_width(ctx_, pix), h = fz_pixmap_height(ctx_, pix);
    const int n = fz_pixmap_components(ctx_, pix);
    fz_pixmap* out = nullptr;
    Fz(ctx_, "an image of the page cannot be turned", [&] {
        out = fz_new_pixmap(ctx_, fz_pixmap_colorspace(ctx_, pix), h, w, nullptr, fz_pixmap_alpha(ctx_, pix));
    });
    if (fz_pixmap_components(ctx_, out) != n) {
        fz_drop_pixmap(ctx_, out);
        throw PdfError("an image of the page cannot be turned");
    }
    const unsigned char* in = fz_pixmap_samples(ctx_, pix);
    unsigned char* to = fz_pixmap_samples(ctx_, out);
    const ptrdiff_t inStride = fz_pixmap_stride(ctx_, pix), outStride = fz_pixmap_stride(ctx_, out);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(to + x * outStride + ptrdiff_t(y) * n, in + y * inStride + ptrdiff_t(x) * n, size_t(n));
    return out;
}

fz_pixmap* Walker::DecodedJpeg(fz_image* image, fz_matrix ctm)
{
    if (int64_t(image->w) * image->h > kMaxImagePixels) return nullptr;
    const int reduction = ReductionOf(image, ctm);
    KeptImage* kept = FindKept(image);
    if (reduction > 0) {
        const unsigned closer = (2u << reduction) - 2;  // reductions 1 to the one asked
        if (kept && kept->pix && !(kept->reductions & closer)) return fz_keep_pixmap(ctx_, kept->pix);
        // MuPDF's path: it takes its closest reduced decoding, or makes and keeps one of the size asked.
        if (!kept && IsPlainJpegImage(ctx_, image)) kept = AddKept(image);
        if (kept && !(kept->reductions & closer)) kept->reductions |= 1u << reduction;
        return nullptr;
    }
    if (kept && kept->pix) return fz_keep_pixmap(ctx_, kept->pix);
    if (kept && kept->refused) return nullptr;
    const bool blueFirst = BlueFirst(ctx_, image);
    fz_pixmap* pix = nullptr;
    if (!prefetch_ || !prefetch_->Take(image, blueFirst, &pix)) pix = DecodePlainJpeg(ctx_, image, blueFirst);
    if (!pix) {
        // Data libjpeg finds damaged is not tried again: MuPDF's store keeps what MuPDF makes of it.
        if (!kept) kept = AddKept(image);
        kept->refused = true;
        return nullptr;
    }
    const size_t bytes = size_t(pix->stride) * size_t(pix->h);
    if (bytes > kKeptImageBytes) return pix;
    if (!kept) kept = AddKept(image);
    for (size_t i = 0; keptBytes_ + bytes > kKeptImageBytes && i < keptImages_.size();) {
        if (keptImages_[i].pix && &keptImages_[i] != kept) {
            if (&keptImages_[i] < kept) --kept;
            DropKept(i);
        } else {
            ++i;
        }
    }
    kept->pix = fz_keep_pixmap(ctx_, pix);
    kept->bytes = bytes;
    keptBytes_ += bytes;
    return pix;
}

Walker::KeptImage* Walker::FindKept(fz_image* image)
{
    for (auto it = keptImages_.begin(); it != keptImages_.end(); ++it) {
        if (it->image != image) continue;
        std::rotate(it, it + 1, keptImages_.end());
        return &keptImages_.back();
    }
    return nullptr;
}

Walker::KeptImage* Walker::AddKept(fz_image* image)
{
    if (keptImages_.size() >= kKeptImages) DropKept(0);
    // Reserved in full by the constructor: adding never allocates.
    keptImages_.push_back({fz_keep_image(ctx_, image), nullptr, 0, 0, false});
    return &keptImages_.back();
}

void Walker::DropKept(size_t i)
{
    fz_drop_pixmap(ctx_, keptImages_[i].pix);
    fz_drop_image(ctx_, keptImages_[i].image);
    keptBytes_ -= keptImages_[i].bytes;
    keptImages_.erase(keptImages_.begin() + ptrdiff_t(i));
}

Samples Walker::SamplesOf(fz_pixmap* pix, bool blueFirst)
{
    return {fz_pixmap_samples(ctx_, pix), fz_pixmap_stride(ctx_, pix), fz_pixmap_components(ctx_, pix), blueFirst,
            fz_pixmap_alpha(ctx_, pix) != 0};
}

void Walker::DrawRgb(const Samples& pixels, int w, int h, RECTL dst, bool flipX, bool flipY)
{
    ImageBitmap source(pixels, w, h);
    // The source rectangle of DrvStretchBlt is always well ordered; a mirrored image is a destination whose
    // left lies right of its right edge, or its top below its bottom.
    RECTL srcRect{0, 0, w, h};
    RECTL to = dst;
    if (flipX) std::swap(to.left, to.right);
    if (flipY) std::swap(to.top, to.bottom);
    Count();
    BOOL ok;
    if (dst.right - dst.left == w && dst.bottom - dst.top == h && !flipX && !flipY) {
        POINTL at{0, 0};
        if (auto fn = Hook<PFN_BitBlt>(INDEX_DrvBitBlt))
            ok = fn(device_.Surface(), source.get(), nullptr, Clip(), source.Order(), &dst, &at, nullptr, nullptr,
                    nullptr, kSrcCopy);
        else
            ok = EngBitBlt(Bitmap(), source.get(), nullptr, Clip(), source.Order(), &dst, &at, nullptr, nullptr,
                           nullptr, kSrcCopy);
        Check(ok, "DrvBitBlt");
        return;
    }
    POINTL ht{0, 0};
    if (auto fn = Hook<PFN_StretchBlt>(INDEX_DrvStretchBlt))
        ok = fn(device_.Surface(), source.get(), nullptr, Clip(), source.Order(), nullptr, &ht, &to, &srcRect,
                nullptr, COLORONCOLOR);
    else
        ok = EngStretchBlt(Bitmap(), source.get(), nullptr, Clip(), source.Order(), nullptr, &ht, &to, &srcRect,
                           nullptr, COLORONCOLOR);
    Check(ok, "DrvStretchBlt");
}

std::vector<uint8_t> Walker::Coverage(fz_pixmap* rgb, int w, int h, fz_matrix ctm)
{
    const bool alpha = fz_pixmap_alpha(ctx_, rgb);
    if (!alpha && std::none_of(clips_.begin(), clips_.end(), [](const ClipState& state) { return bool(state.mask); }))
        return {};
    const size_t count = size_t(w) * size_t(h);
    std::vector<uint8_t> cover(count, 255);
    bool partial = false;
    if (alpha) {
        const unsigned char* samples = fz_pixmap_samples(ctx_, rgb);
        const int n = fz_pixmap_components(ctx_, rgb);
        const ptrdiff_t stride = fz_pixmap_stride(ctx_, rgb);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                cover[size_t(y) * w + x] = samples[y * stride + x * n + (n - 1)];
                partial = partial || cover[size_t(y) * w + x] != 255;
            }
    }
    for (const ClipState& state : clips_) {
        if (!state.mask) continue;
        ApplyMask(state, w, h, ctm, cover);
        partial = true;
    }
    if (!partial || std::all_of(cover.begin(), cover.end(), [](uint8_t c) { return c == 255; })) cover.clear();
    return cover;
}

void Walker::ApplyMask(const ClipState& state, int w, int h, fz_matrix ctm, std::vector<uint8_t>& cover)
{
    fz_pixmap* pix = nullptr;
    int mw = 0, mh = 0;
    fz_matrix m = state.maskCtm;
    Fz(ctx_, "an image mask of the page cannot be decoded",
       [&] { pix = fz_get_pixmap_from_image(ctx_, state.mask.get(), nullptr, &m, &mw, &mh); });
    struct Drop {
        fz_context* ctx;
        fz_pixmap* p;
        ~Drop() { fz_drop_pixmap(ctx, p); }
    } drop{ctx_, pix};
    mw = fz_pixmap_width(ctx_, pix);
    mh = fz_pixmap_height(ctx_, pix);
    const fz_matrix& k = state.maskCtm;
    const double det = double(k.a) * k.d - double(k.b) * k.c;
    if (mw <= 0 || mh <= 0 || !std::isfinite(det) || std::fabs(det) < 1e-12) {
        std::fill(cover.begin(), cover.end(), uint8_t{0});  // a mask of no area keeps nothing
        return;
    }
    if (int64_t(mw) * mh > kMaxImagePixels) throw PdfError("an image mask of the page is too large to print");
    // The page to the mask's unit square: the inverse of its transform.
    const double ia = k.d / det, ib = -k.b / det, ic = -k.c / det, id = k.a / det;
    const double ie = -(k.e * ia + k.f * ic), iff = -(k.e * ib + k.f * id);
    const unsigned char* samples = fz_pixmap_samples(ctx_, pix);
    const int n = fz_pixmap_components(ctx_, pix);
    const int channel = fz_pixmap_alpha(ctx_, pix) ? n - 1 : 0;  // a mask's alpha, or a gray mask's value
    const ptrdiff_t stride = fz_pixmap_stride(ctx_, pix);
    for (int y = 0; y < h; ++y) {
        const double v = (y + 0.5) / h;
        for (int x = 0; x < w; ++x) {
            uint8_t& c = cover[size_t(y) * w + x];
            if (c == 0) continue;
            const double u = (x + 0.5) / w;
            const double px = u * ctm.a + v * ctm.c + ctm.e, py = u * ctm.b + v * ctm.d + ctm.f;
            const double mu = px * ia + py * ic + ie, mv = px * ib + py * id + iff;
            const double mx = std::floor(mu * mw), my = std::floor(mv * mh);
            if (!(mx >= 0 && mx < mw && my >= 0 && my < mh)) {
                c = 0;
                continue;
            }
            const unsigned keep = samples[ptrdiff_t(my) * stride + ptrdiff_t(mx) * n + channel];
            c = static_cast<uint8_t>((c * keep + 127) / 255);
        }
    }
}

void Walker::DrawTransparent(const Samples& pixels, const std::vector<uint8_t>& cover, int w, int h, RECTL dst,
                             bool flipX, bool flipY)
{
    if (auto fn = Hook<PFN_AlphaBlend>(INDEX_DrvAlphaBlend)) {
        LockedBitmap src(SIZEL{w, h}, BMF_32BPP);
        for (int y = 0; y < h; ++y) {
            const int sy = flipY ? h - 1 - y : y;
            BYTE* row = src.Row(y);
            for (int x = 0; x < w; ++x) {
                const int sx = flipX ? w - 1 - x : x;
                const unsigned a = cover[size_t(sy) * w + sx];
                BYTE bgr[3];
                StraightColour(pixels, sx, sy, bgr);
                for (int i = 0; i < 3; ++i) row[4 * x + i] = static_cast<BYTE>((bgr[i] * a + 127) / 255);
                row[4 * x + 3] = static_cast<BYTE>(a);
            }
        }
        gdi::XlatePtr xlate = gdi::MakeXlate(nullptr, nullptr);
        if (!xlate) throw PdfError("the engine cannot make an image's colour translation");
        RECTL srcRect{0, 0, w, h};
        BLENDOBJ blend{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
        Count();
        Check(fn(device_.Surface(), src.get(), Clip(), xlate.get(), &dst, &srcRect, &blend), "DrvAlphaBlend");
        return;
    }
    DrawMaskedImage(pixels, cover, w, h, dst, flipX, flipY);
}

void Walker::DrawMaskedImage(const Samples& pixels, const std::vector<uint8_t>& cover, int w, int h, RECTL dst,
                             bool flipX, bool flipY)
{
    const LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    LockedBitmap src(SIZEL{dw, dh}, BMF_24BPP), mask(SIZEL{dw, dh}, BMF_1BPP);
    for (LONG y = 0; y < dh; ++y) {
        int sy = static_cast<int>(int64_t(y) * h / dh);
        if (flipY) sy = h - 1 - sy;
        BYTE* row = src.Row(y);
        BYTE* bits = mask.Row(y);
        std::memset(bits, 0, static_cast<size_t>((dw + 7) / 8));
        for (LONG x = 0; x < dw; ++x) {
            int sx = static_cast<int>(int64_t(x) * w / dw);
            if (flipX) sx = w - 1 - sx;
            StraightColour(pixels, sx, sy, row + 3 * x);
            if (cover[size_t(sy) * w + sx] >= 128) bits[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    POINTL at{0, 0}, maskAt{0, 0};
    Count();
    BOOL ok;
    if (auto fn = Hook<PFN_BitBlt>(INDEX_DrvBitBlt))
        ok = fn(device_.Surface(), src.get(), mask.get(), Clip(), nullptr, &dst, &at, &maskAt, nullptr, nullptr,
                0xAACC);
    else
        ok =
            EngBitBlt(Bitmap(), src.get(), mask.get(), Clip(), nullptr, &dst, &at, &maskAt, nullptr, nullptr, 0xAACC);
    Check(ok, "DrvBitBlt");
}

void Walker::DrawTurned(const Samples& pixels, const std::vector<uint8_t>& cover, int w, int h, fz_matrix ctm,
                        RECTL dst)
{
    ImageBitmap source(pixels, w, h);
    RECTL from{0, 0, w, h};
    if (auto fn = Hook<PFN_PlgBlt>(INDEX_DrvPlgBlt)) {
        POINTFIX corners[3];
        CornersOf(ctm, 0, 0, corners);
        std::optional<LockedBitmap> mask;
        if (!cover.empty()) {
            mask.emplace(SIZEL{w, h}, BMF_1BPP);
            for (int y = 0; y < h; ++y) {
                BYTE* bits = mask->Row(y);
                std::memset(bits, 0, static_cast<size_t>((w + 7) / 8));
                for (int x = 0; x < w; ++x)
                    if (cover[size_t(y) * w + x] >= 128) bits[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
        POINTL maskAt{0, 0};
        Count();
        Check(fn(device_.Surface(), source.get(), mask ? mask->get() : nullptr, Clip(), source.Order(), nullptr,
                 nullptr, corners, &from, mask ? &maskAt : nullptr, COLORONCOLOR),
              "DrvPlgBlt");
        return;
    }
    // The coverage of the image's pixels as an 8-bit bitmap that turns with them; outside the parallelogram the
    // turned coverage stays 0.
    LockedBitmap coverage(SIZEL{w, h}, BMF_8BPP);
    for (int y = 0; y < h; ++y) {
        BYTE* row = coverage.Row(y);
        if (cover.empty()) std::memset(row, 255, size_t(w));
        else std::memcpy(row, cover.data() + size_t(y) * w, size_t(w));
    }
    const LONG width = dst.right - dst.left;
    const LONG rows = LONG(std::clamp<int64_t>(kTurnedBandPixels / width, 1, dst.bottom - dst.top));
    for (LONG top = dst.top; top < dst.bottom; top += rows) {
        const RECTL band{dst.left, top, dst.right, std::min(dst.bottom, top + rows)};
        const LONG height = band.bottom - band.top;
        POINTFIX corners[3];
        CornersOf(ctm, band.left, band.top, corners);
        LockedBitmap turned(SIZEL{width, height}, BMF_24BPP), turnedCover(SIZEL{width, height}, BMF_8BPP);
        for (LONG y = 0; y < height; ++y) std::memset(turnedCover.Row(y), 0, size_t(width));
        if (!EngPlgBlt(turned.get(), source.get(), nullptr, nullptr, source.Order(), nullptr, nullptr, corners, &from,
                       nullptr, COLORONCOLOR) ||
            !EngPlgBlt(turnedCover.get(), coverage.get(), nullptr, nullptr, nullptr, nullptr, nullptr, corners, &from,
                       nullptr, COLORONCOLOR))
            throw PdfError("the engine cannot turn an image of the page");
        std::vector<uint8_t> bandCover(size_t(width) * size_t(height));
        for (LONG y = 0; y < height; ++y)
            std::memcpy(bandCover.data() + size_t(y) * width, turnedCover.Row(y), size_t(width));
        if (std::all_of(bandCover.begin(), bandCover.end(), [](uint8_t c) { return c < 128; })) continue;
        // An image of its own pixels is a masked transfer, the mask the parallelogram's pixels.
        const Samples bandPixels{turned.Row(0), turned.get()->lDelta, 3, /*blueFirst=*/true, /*alpha=*/false};
        if (cover.empty()) DrawMaskedImage(bandPixels, bandCover, width, height, band, false, false);
        else DrawTransparent(bandPixels, bandCover, width, height, band, false, false);
    }
}

void Walker::DrawMask(fz_pixmap* pix, int w, int h, RECTL dst, ULONG rgb, bool flipX, bool flipY)
{
    LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    LockedBitmap mask(SIZEL{dw, dh}, BMF_1BPP);
    const unsigned char* samples = fz_pixmap_samples(ctx_, pix);
    int n = fz_pixmap_components(ctx_, pix);
    ptrdiff_t stride = fz_pixmap_stride(ctx_, pix);
    for (LONG y = 0; y < dh; ++y) {
        int sy = static_cast<int>(int64_t(y) * h / dh);
        if (flipY) sy = h - 1 - sy;
        BYTE* row = mask.Row(y);
        std::memset(row, 0, static_cast<size_t>((dw + 7) / 8));
        for (LONG x = 0; x < dw; ++x) {
            int sx = static_cast<int>(int64_t(x) * w / dw);
            if (flipX) sx = w - 1 - sx;
            // MuPDF's mask: the alpha (last) component, set where the colour paints.
            if (samples[sy * stride + sx * n + (n - 1)] >= 128) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    BlitMask(mask.get(), dst, rgb);
}

void Walker::DrawTurnedMask(fz_pixmap* pix, int w, int h, fz_matrix ctm, RECTL dst, ULONG rgb)
{
    LockedBitmap source(SIZEL{w, h}, BMF_1BPP);
    const unsigned char* samples = fz_pixmap_samples(ctx_, pix);
    const int n = fz_pixmap_components(ctx_, pix);
    const ptrdiff_t stride = fz_pixmap_stride(ctx_, pix);
    for (int y = 0; y < h; ++y) {
        BYTE* row = source.Row(y);
        std::memset(row, 0, static_cast<size_t>((w + 7) / 8));
        for (int x = 0; x < w; ++x)
            if (samples[y * stride + x * n + (n - 1)] >= 128) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
    const LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    LockedBitmap mask(SIZEL{dw, dh}, BMF_1BPP);
    for (LONG y = 0; y < dh; ++y) std::memset(mask.Row(y), 0, static_cast<size_t>((dw + 7) / 8));
    POINTFIX corners[3];
    CornersOf(ctm, dst.left, dst.top, corners);
    RECTL from{0, 0, w, h};
    if (!EngPlgBlt(mask.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, corners, &from, nullptr,
                   COLORONCOLOR))
        throw PdfError("the engine cannot turn an image mask of the page");
    BlitMask(mask.get(), dst, rgb);
}

void Walker::BlitMask(SURFOBJ* mask, RECTL dst, ULONG rgb)
{
    auto brush = SolidBrush(rgb);
    POINTL at{0, 0}, org{0, 0};
    Count();
    BOOL ok;
    if (auto fn = Hook<PFN_BitBlt>(INDEX_DrvBitBlt))
        ok = fn(device_.Surface(), nullptr, mask, Clip(), nullptr, &dst, nullptr, &at, brush.get(), &org, 0xAAF0);
    else ok = EngBitBlt(Bitmap(), nullptr, mask, Clip(), nullptr, &dst, nullptr, &at, brush.get(), &org, 0xAAF0);
    Check(ok, "DrvBitBlt");
}

}  // namespace qvp::pdf
