// Random bands through band compression: the input's first five bytes choose the band (byte 0: bit 0-1 the
// requested method, row codec, JPEG, row codec through the spool file, JPEG under another raster
// operation; bit 2 24-bit pixels, else 8-bit; bits 3-4 the 8-bit format kind, gray, gray table or RGB
// palette; bytes 1-2 the width, byte 3 the height), the rest are its pixels, repeated to fill it. A band
// the row codec compressed must decode to its pixels with the print-file reader's decoder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzPlatform.h"
#include "host/rkq/ByteReader.h"
#include "host/rkq/Image.h"
#include "render/output/BandCompression.h"
#include "render/stream/SpoolFile.h"

namespace {

using namespace Qvrend;

SpoolFile* Spool()
{
    static SpoolFile* spool = [] {
        qvfuzz::PrivateFolder();
        auto* s = new SpoolFile;
        if (SpoolFileInit(s, false, nullptr, nullptr) != 0) abort();
        return s;
    }();
    return spool;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    const uint8_t choice = data[0];
    const bool rgb = choice & 4;
    static const uint8_t kKinds[] = {kBandFormatGray, kBandFormatGrayTable, kBandFormatRgbPalette, kBandFormatGray};
    uint8_t kind = rgb ? kBandFormatRgb : kKinds[(choice >> 3) & 3];
    const uint16_t width = static_cast<uint16_t>(1 + ((data[1] | data[2] << 8) % 700));
    const uint16_t height = static_cast<uint16_t>(1 + data[3] % 48);
    const size_t bytes = size_t(width) * height * (rgb ? 3 : 1);
    std::vector<uint8_t> pixels(bytes);
    const uint8_t* source = data + 4;
    const size_t sourceSize = size - 4;
    for (size_t i = 0; i < bytes; ++i) pixels[i] = source[i % sourceSize];

    std::vector<uint8_t> band = pixels;
    uint8_t method = kBandMethodNone;
    uint32_t count = static_cast<uint32_t>(bytes);
    static uint8_t grayTable[256];
    for (int i = 0; i < 256; ++i) grayTable[i] = static_cast<uint8_t>(i);
    BandCompressionRequest r;
    r.imageFlag = 1;
    r.bitsPerPixel = rgb ? 24 : 8;
    r.width = width;
    r.height = height;
    r.method = &method;
    r.requestedMethod = (choice & 1) ? kBandMethodJpeg : kBandMethodRowCodec;
    r.formatKind = &kind;
    r.byteCount = &count;
    r.spool = Spool();
    r.ropKind = 2;
    r.ropCode = (choice & 3) == 3 ? 0x66 : 0xCC;
    r.grayTable = grayTable;
    r.grayTableEntries = 256;

    if ((choice & 3) == 2) {
        if (CompressBandRowCodec(r, band.data(), RowCodecRoute::SpoolOnly) != kCodecDone) {
            if (band != pixels || count != bytes) abort();
            return 0;
        }
    } else if (CompressImageBand(r, band.data()) != kBandCompressed) {
        // Left as it was; a gray-table band chosen for JPEG stays gray, here equal to its indices.
        if (band != pixels || count != bytes || method != kBandMethodNone) abort();
        return 0;
    }
    if (count >= bytes) abort();
    if (method == kBandMethodRowCodec) {
        try {
            if (qvrkq::DecodeRowCodec(band.data(), count, width, height, rgb ? 3 : 1) != pixels) abort();
        } catch (const qvrkq::DecodeError&) {
            abort();
        }
    } else if (method != kBandMethodJpeg || kind != kBandFormatJpeg) {
        abort();
    }
    return 0;
}
