// JPEG image data through libjpeg's decompressor. Every libjpeg error and warning (damaged or short data)
// becomes a DecodeError; the size is checked against the image header before anything is decoded.
#include <csetjmp>
#include <cstdio>
#include <string>

#include "host/rkq/Image.h"

#ifndef XMD_H
#define XMD_H
#endif
extern "C" {
#include <jpeglib.h>
}

namespace qvrkq {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    err->base.format_message(info, err->message);
    longjmp(err->jump, 1);
}

// Warnings (level -1) mark damaged data; the trace messages of other levels are not faults.
void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0) ErrorExit(info);
}

// The most pixels a baseline JPEG of n bytes can describe: an 8 x 8 block costs at least a few bits.
constexpr uint64_t kPixelsPerByte = 512;

}  // namespace

std::vector<uint8_t> DecodeJpeg(const uint8_t* data, size_t size, uint32_t width, uint32_t height, size_t base,
                                unsigned* components, unsigned denominator, uint32_t* outWidth, uint32_t* outHeight)
{
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)
        throw DecodeError(base, "JPEG data cannot be decoded at 1/" + std::to_string(denominator) + " of their size");
    if (uint64_t(width) * height > uint64_t(size) * kPixelsPerByte + 4096)
        throw DecodeError(base, "JPEG data of " + std::to_string(size) + " bytes cannot hold " +
                                    std::to_string(width) + " x " + std::to_string(height) + " pixels");
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = ErrorExit;
    err.base.emit_message = EmitMessage;
    std::vector<uint8_t> out;
    std::string failure;
    // Nothing with a destructor is made between setjmp and the calls that may jump back.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        throw DecodeError(base, std::string("JPEG data do not decode: ") + err.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width != width || info.image_height != height ||
        (info.num_components != 1 && info.num_components != 3)) {
        failure = "JPEG image of " + std::to_string(info.image_width) + " x " + std::to_string(info.image_height) +
                  " with " + std::to_string(info.num_components) + " components in a header of " +
                  std::to_string(width) + " x " + std::to_string(height);
        jpeg_destroy_decompress(&info);
        throw DecodeError(base, failure);
    }
    *components = static_cast<unsigned>(info.num_components);
    // The components come back as they went in: for three, the stored blue, green, red.
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    // libjpeg's scaled decoding: each output pixel from its block of denominator x denominator pixels, at a
    // fraction of the work of decoding them all.
    info.scale_num = 1;
    info.scale_denom = denominator;
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(info.output_width) * *components;
    out.resize(rowBytes * info.output_height);
    if (outWidth) *outWidth = info.output_width;
    if (outHeight) *outHeight = info.output_height;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.data() + size_t(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

}  // namespace qvrkq
