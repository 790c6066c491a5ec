// JPEG band compression through libjpeg's compression interface (object version 62). The compressed bytes
// go through one buffer of kBandJpegBufferBytes into the band spool file, and are read back over the band
// once they are known to be shorter than it.
//
// libjpeg's error exit must not return, so it leaves compression with a long jump back to
// CompressBandJpeg, which destroys the compress object: a band that libjpeg cannot code, a spool file that
// cannot be written, and JPEG data that grow to the band's size all leave the band raw. No object with a
// destructor lives between the jump and its target.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/util/Log.h"
#include "render/output/BandCompression.h"
#include "render/stream/SpoolFile.h"
#include "windows.h"

// jpeglib.h expects size_t and FILE declared before it. The platform's INT32 stands; libjpeg's own is kept out
// as it is beside any other definition of it.
#define XMD_H
#include <jerror.h>
#include <jpeglib.h>

namespace Qvrend {

namespace {

struct JpegErrorExit {
    jpeg_error_mgr standard;
    jmp_buf target;
    int result;  // what the jump back answers
};

struct JpegSpoolDestination {
    jpeg_destination_mgr standard;
    uint64_t byteCount;  // compressed bytes written to the spool file
    SpoolFile* spool;
    uint32_t position;  // where the next bytes go in the spool file
    uint64_t limit;     // compressed data reaching this size no longer pay
    JOCTET* buffer;
};

[[noreturn]] void LeaveCompression(j_common_ptr cinfo)
{
    auto* exit = reinterpret_cast<JpegErrorExit*>(cinfo->err);
    std::longjmp(exit->target, 1);
}

void LogJpegMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    Qvpf::CLog() << "band compression: libjpeg: " << text << '\n';
}

// Fails compression with `result`, through the error exit.
[[noreturn]] void Fail(j_compress_ptr cinfo, int result, J_MESSAGE_CODE code)
{
    reinterpret_cast<JpegErrorExit*>(cinfo->err)->result = result;
    ERREXIT(cinfo, code);
    std::abort();  // the error exit never returns
}

void WriteOut(j_compress_ptr cinfo, uint32_t count)
{
    auto* d = reinterpret_cast<JpegSpoolDestination*>(cinfo->dest);
    if (d->byteCount + count >= d->limit) Fail(cinfo, kCodecNotSmaller, JERR_FILE_WRITE);
    if (SpoolFileSeek(d->spool, d->position) != d->position ||
        SpoolFileWrite(d->spool, d->buffer, count) != static_cast<int>(count))
        Fail(cinfo, kCodecNoSpoolFile, JERR_FILE_WRITE);
    d->position += count;
    d->byteCount += count;
}

void InitDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegSpoolDestination*>(cinfo->dest);
    d->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBandJpegBufferBytes));
    d->byteCount = 0;
    d->standard.next_output_byte = d->buffer;
    d->standard.free_in_buffer = kBandJpegBufferBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegSpoolDestination*>(cinfo->dest);
    WriteOut(cinfo, kBandJpegBufferBytes);
    d->standard.next_output_byte = d->buffer;
    d->standard.free_in_buffer = kBandJpegBufferBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegSpoolDestination*>(cinfo->dest);
    const auto waiting = static_cast<uint32_t>(kBandJpegBufferBytes - d->standard.free_in_buffer);
    if (waiting) WriteOut(cinfo, waiting);
}

void UseSpoolDestination(j_compress_ptr cinfo, SpoolFile* spool, uint64_t limit)
{
    auto* d =
        static_cast<JpegSpoolDestination*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                      JPOOL_PERMANENT, sizeof(JpegSpoolDestination)));
    std::memset(d, 0, sizeof *d);
    d->standard.init_destination = InitDestination;
    d->standard.empty_output_buffer = EmptyOutputBuffer;
    d->standard.term_destination = TermDestination;
    d->spool = spool;
    d->limit = limit;
    cinfo->dest = &d->standard;
}

}  // namespace

int CompressBandJpeg(const BandCompressionRequest& r, uint8_t* data)
{
    if (!data || !r.byteCount || !r.method || !r.formatKind) return kCodecMissingArgument;
    const int components = *r.formatKind == kBandFormatRgb ? 3 : 1;
    const uint64_t stride = uint64_t{r.width} * components;
    if (uint64_t{r.height} * stride > *r.byteCount) return kCodecMissingArgument;
    if (!EnsureBandSpoolFile(r.spool)) return kCodecNoSpoolFile;

    jpeg_compress_struct cinfo;
    JpegErrorExit error;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&error.standard);
    error.standard.error_exit = LeaveCompression;
    error.standard.output_message = LogJpegMessage;
    error.result = kCodecUnavailable;
    if (setjmp(error.target)) {
        jpeg_destroy_compress(&cinfo);
        return error.result;
    }
    jpeg_create_compress(&cinfo);
    UseSpoolDestination(&cinfo, r.spool, *r.byteCount);
    cinfo.image_width = r.width;
    cinfo.image_height = r.height;
    cinfo.input_components = components;
    // Three components as stored (blue first) under the RGB colour space: the printer takes them so.
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_IFAST;
    jpeg_set_quality(&cinfo, kBandJpegQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (uint32_t y = 0; y < r.height; ++y) {
        JSAMPROW row = data + y * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);

    const uint64_t length = reinterpret_cast<JpegSpoolDestination*>(cinfo.dest)->byteCount;
    if (length >= *r.byteCount) {
        jpeg_destroy_compress(&cinfo);
        return kCodecNotSmaller;
    }
    // Only the bytes written for this band are read back, never older ones beyond them.
    if (SpoolFileFlush(r.spool) != 0 || SpoolFileSeek(r.spool, 0) != 0) {
        jpeg_destroy_compress(&cinfo);
        return kCodecNoSpoolFile;
    }
    if (SpoolFileRead(r.spool, data, static_cast<uint32_t>(length)) != static_cast<int>(length)) {
        jpeg_destroy_compress(&cinfo);
        return kCodecReadBackFailed;
    }
    *r.byteCount = static_cast<uint32_t>(length);
    *r.formatKind = kBandFormatJpeg;
    *r.method = kBandMethodJpeg;
    jpeg_destroy_compress(&cinfo);
    return kCodecDone;
}

}  // namespace Qvrend
