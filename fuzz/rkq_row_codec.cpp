// The row codec's bit stream comes from the render plug-in's encoder: the decoder stops at the data's end and
// the band's end, whatever the codes say. The first five bytes choose the band: width and height (16 bits
// each, kept small) and the pixel size.
#include "host/rkq/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    const uint32_t width = (uint32_t(data[0]) << 8 | data[1]) % 4096;
    const uint32_t height = (uint32_t(data[2]) << 8 | data[3]) % 4096;
    const unsigned bytes = data[4] & 1 ? 3 : 1;
    try {
        std::vector<uint8_t> pixels = qvrkq::DecodeRowCodec(data + 5, size - 5, width, height, bytes, 5);
        if (pixels.size() != size_t(width) * height * bytes) __builtin_trap();
    } catch (const qvrkq::DecodeError& e) {
        if (e.Offset() > size) __builtin_trap();
    }
    return 0;
}
