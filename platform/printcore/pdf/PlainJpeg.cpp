#include "PlainJpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <algorithm>
#include <climits>
#include <cmath>

extern "C" {
#include <jpeglib.h>
}

namespace qvp::pdf {

namespace {

// libjpeg's failures come back here by longjmp; its warnings are only counted, since a damaged image goes to
// MuPDF's path, which reports it.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0) ++info->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}

// One decoding. Everything that changes between a setjmp and libjpeg's longjmp lives here, in memory, never in
// a local of the function that called setjmp.
struct Decoding {
    jpeg_decompress_struct info{};
    ErrorManager err{};
};

// The extent MuPDF takes for an image's side drawn by (x, y): the length truncated to an int, where a length
// that an int cannot hold (or not a number) counts as none at all, as the processor's conversion makes it.
int64_t DrawnExtent(float x, float y)
{
    float v = std::sqrt(x * x + y * y);
    if (!(v < 2147483648.0f)) return INT_MIN;
    return static_cast<int64_t>(v);
}

// Reads the header and starts the decompression with the settings of MuPDF's DCT filter: the colour transform
// of the filter's parameters (unset is a transform for three components), full size. False when libjpeg fails
// or the data is not a plain baseline JPEG of the image's size and components. With blueFirst, three components
// come out blue first (libjpeg's colour conversion writes the same values in that order).
bool Start(Decoding& d, const PlainJpegSource& source, bool blueFirst)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_mem_src(&d.info, source.data, static_cast<unsigned long>(source.size));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
    if (d.info.progressive_mode || d.info.arith_code || d.info.saw_Adobe_marker || d.info.data_precision != 8)
        return false;
    if (d.info.num_components != source.components || d.info.image_width != JDIMENSION(source.width) ||
        d.info.image_height != JDIMENSION(source.height))
        return false;
    if (d.info.num_components == 3) {
        d.info.jpeg_color_space = source.colorTransform != 0 ? JCS_YCbCr : JCS_RGB;
        d.info.out_color_space = blueFirst ? JCS_EXT_BGR : JCS_RGB;
    } else if (d.info.jpeg_color_space != JCS_GRAYSCALE || d.info.out_color_space != JCS_GRAYSCALE) {
        return false;
    }
    d.info.scale_num = 8;
    d.info.scale_denom = 8;
    if (!jpeg_start_decompress(&d.info)) return false;
    return d.info.output_width == JDIMENSION(source.width) && d.info.output_height == JDIMENSION(source.height) &&
           d.info.output_components == source.components && d.err.base.num_warnings == 0;
}

// Decodes every row into rows of stride bytes from samples. False when libjpeg fails or warns.
bool ReadRows(Decoding& d, unsigned char* samples, ptrdiff_t stride)
{
    if (setjmp(d.err.jump)) return false;
    constexpr JDIMENSION kRowsAtOnce = 16;
    JSAMPROW rows[kRowsAtOnce];
    while (d.info.output_scanline < d.info.output_height) {
        JDIMENSION count = std::min(kRowsAtOnce, d.info.output_height - d.info.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = samples + ptrdiff_t(d.info.output_scanline + i) * stride;
        if (jpeg_read_scanlines(&d.info, rows, count) == 0) return false;
    }
    return d.err.base.num_warnings == 0;
}

}  // namespace

// The pixmap MuPDF decodes such an image into: the image's colour space, no alpha, its interpolation flag.
size_t PlainJpegStride(const fz_image* image) { return size_t(image->w) * size_t(image->n); }

fz_pixmap* NewPlainJpegPixmap(fz_context* ctx, fz_image* image, unsigned char* samples)
{
    fz_pixmap* volatile pix = nullptr;
    fz_try(ctx)
    {
        if (samples) {
            pix = fz_new_pixmap_with_data(ctx, image->colorspace, image->w, image->h, nullptr, 0,
                                          int(PlainJpegStride(image)), samples);
            pix->flags |= FZ_PIXMAP_FLAG_FREE_SAMPLES;
        } else {
            pix = fz_new_pixmap(ctx, image->colorspace, image->w, image->h, nullptr, 0);
        }
        if (image->interpolate) pix->flags |= FZ_PIXMAP_FLAG_INTERPOLATE;
        else pix->flags &= ~FZ_PIXMAP_FLAG_INTERPOLATE;
    }
    fz_catch(ctx)
    {
        if (samples) fz_free(ctx, samples);
        return nullptr;
    }
    return pix;
}

// Whether the image is one DecodePlainJpeg serves, before its data is read; its JPEG parameters if so.
bool PlainJpegSourceOf(fz_context* ctx, fz_image* image, PlainJpegSource* source)
{
    // (invert_cmyk_jpeg, set on most images, acts on CMYK only.)
    if (!ctx || !image || image->w <= 0 || image->h <= 0 || image->bpc != 8 || image->imagemask ||
        image->use_colorkey || image->use_decode || image->decoded || image->scalable || image->orientation ||
        image->mask || !image->colorspace)
        return false;
    const enum fz_colorspace_type type = fz_colorspace_type(ctx, image->colorspace);
    const bool gray = type == FZ_COLORSPACE_GRAY && image->n == 1;
    const bool rgb = type == FZ_COLORSPACE_RGB && image->n == 3;
    if ((!gray && !rgb) || fz_colorspace_n(ctx, image->colorspace) != image->n) return false;
    fz_compressed_buffer* compressed = fz_compressed_image_buffer(ctx, image);
    if (!compressed || !compressed->buffer || compressed->params.type != FZ_IMAGE_JPEG) return false;
    const int colorTransform = compressed->params.u.jpeg.color_transform;
    if (colorTransform < -1 || colorTransform > 1) return false;
    unsigned char* bytes = nullptr;
    size_t length = fz_buffer_storage(ctx, compressed->buffer, &bytes);
    // MuPDF's filter passes over line ends and blanks ahead of the data.
    size_t skip = 0;
    while (skip < length && (bytes[skip] == '\n' || bytes[skip] == '\r' || bytes[skip] == ' ')) ++skip;
    if (length - skip < 4 || length - skip > ULONG_MAX) return false;
    *source = {compressed->buffer, bytes + skip, length - skip, colorTransform, image->w, image->h, image->n};
    return true;
}

int ReductionOf(const fz_image* image, fz_matrix ctm)
{
    if (image->decoded || image->scalable) return 0;
    const int64_t w = std::min<int64_t>(DrawnExtent(ctm.a, ctm.b), image->w);
    const int64_t h = std::min<int64_t>(DrawnExtent(ctm.c, ctm.d), image->h);
    if (w <= 0 || h <= 0) return 0;
    int l = 0;
    while (l < 6 && (image->w >> (l + 1)) >= w + 2 && (image->h >> (l + 1)) >= h + 2) ++l;
    return l;
}

bool IsPlainJpegImage(fz_context* ctx, fz_image* image)
{
    PlainJpegSource source;
    return PlainJpegSourceOf(ctx, image, &source);
}

bool DecodePlainJpegRows(const PlainJpegSource& source, unsigned char* samples, ptrdiff_t stride, bool blueFirst)
{
    Decoding d;
    d.info.err = jpeg_std_error(&d.err.base);
    d.err.base.error_exit = ErrorExit;
    d.err.base.emit_message = EmitMessage;
    d.err.base.output_message = OutputMessage;
    if (setjmp(d.err.jump)) return false;  // the creation itself failed: nothing to release
    jpeg_create_decompress(&d.info);
    const bool ok = Start(d, source, blueFirst) && ReadRows(d, samples, stride);
    jpeg_destroy_decompress(&d.info);
    return ok;
}

fz_pixmap* DecodePlainJpeg(fz_context* ctx, fz_image* image, bool blueFirst)
{
    PlainJpegSource source;
    if (!PlainJpegSourceOf(ctx, image, &source)) return nullptr;
    fz_pixmap* pix = NewPlainJpegPixmap(ctx, image);
    if (pix && !DecodePlainJpegRows(source, pix->samples, pix->stride, blueFirst)) {
        fz_drop_pixmap(ctx, pix);
        pix = nullptr;
    }
    return pix;
}

}  // namespace qvp::pdf
