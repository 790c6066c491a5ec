// A shorter way for a document's plain JPEG images from their compressed bytes to the pixels the print core
// hands the plug-in. MuPDF decodes a JPEG through its stream filters, which pass every row through two
// buffers and copy most of it byte by byte; for the images where its result is known, libjpeg writes the rows
// straight into the pixmap instead, with the settings MuPDF's filter gives it, so the pixels are the same.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace qvp::pdf {

// The power of two by which fz_get_pixmap_from_image asks the image's decoder to reduce the image for a drawing
// by ctm (0: full size, the only size DecodePlainJpeg serves). It halves the image while both halves stay
// larger than the drawn sides by 2, at most six times.
int ReductionOf(const fz_image* image, fz_matrix ctm);

// Whether the image is one DecodePlainJpeg may serve, judged before its data is read.
bool IsPlainJpegImage(fz_context* ctx, fz_image* image);

// The image's pixels as fz_get_pixmap_from_image gives them at full size, decoded straight into a new pixmap
// of the image's colour space: for an image of 8-bit gray or RGB components whose data is one baseline JPEG
// (Huffman coded, without an Adobe marker) of the image's own size and components, with no decode array, colour
// key, soft mask or orientation. Returns a pixmap the caller owns (fz_drop_pixmap), or null for every other
// image and for data that libjpeg finds damaged (warnings included): the caller then takes MuPDF's own path,
// which reports or mends the damage as it always did. Never throws; costs one decoding of the image and, beyond
// the pixmap, libjpeg's buffers of a few rows. With blueFirst, an RGB image's pixels are written blue, green, red
// (the same values, in the order of a 24-bit DIB); the pixmap still names the image's colour space, so only a
// caller that knows the order may read it. Gray images are written as they are either way.
fz_pixmap* DecodePlainJpeg(fz_context* ctx, fz_image* image, bool blueFirst = false);

// DecodePlainJpeg in two parts, for a caller that decodes on a thread of its own: what MuPDF knows of the image is
// read on the thread that uses its context (PlainJpegSourceOf, NewPlainJpegPixmap), and only libjpeg runs on the
// other (DecodePlainJpegRows). The source's data lies inside the image's compressed buffer: the caller keeps that
// buffer (fz_keep_buffer) as long as a decoding may read it.
struct PlainJpegSource {
    fz_buffer* buffer = nullptr;  // holds data
    const unsigned char* data = nullptr;
    size_t size = 0;
    int colorTransform = -1;  // of the image's DCT filter
    int width = 0, height = 0, components = 0;
};

// Whether the image is one DecodePlainJpeg may serve (IsPlainJpegImage), with its source if so.
bool PlainJpegSourceOf(fz_context* ctx, fz_image* image, PlainJpegSource* source);

// The bytes of one row of the pixmap DecodePlainJpeg decodes the image into: its components, no alpha.
size_t PlainJpegStride(const fz_image* image);

// The pixmap DecodePlainJpeg decodes the image into, not yet written; null when MuPDF cannot make it. The caller
// owns it (fz_drop_pixmap). With samples (rows of PlainJpegStride bytes, from the context's allocator), the pixmap
// is made around them and frees them as its own; they are freed at once when it cannot be made.
fz_pixmap* NewPlainJpegPixmap(fz_context* ctx, fz_image* image, unsigned char* samples = nullptr);

// Decodes the source's rows into samples, rows of stride bytes (those of a pixmap of NewPlainJpegPixmap), blue
// first as DecodePlainJpeg's blueFirst. Touches nothing of MuPDF, so it may run while another thread uses the
// image's context. False when libjpeg finds the data damaged (warnings included) or not a plain baseline JPEG of
// the source's size and components: the samples are then partly written and only fit to be dropped.
bool DecodePlainJpegRows(const PlainJpegSource& source, unsigned char* samples, ptrdiff_t stride, bool blueFirst);

}  // namespace qvp::pdf
