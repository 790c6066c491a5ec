/*
 * Turns a BMP file held in memory into a packed DIB: info header, masks or colour table, then the
 * pixel bits with no gap. Parse reads the little-endian fields, checks each size against the
 * length of the data, and copies only after all checks have passed. A failed check sets the error
 * text and answers nullopt.
 */
#include "module/Bmp.h"

#include <cstring>

namespace qvp::bmp {

namespace {
// The top byte is widened to unsigned before its shift, since a value of 128 or more shifted by 24
// does not fit a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

std::optional<ImageData> Parse(const uint8_t* data, size_t size, std::string* error)
{
    auto fail = [&](const char* what) {
        *error = what;
        return std::nullopt;
    };
    constexpr size_t kFileHeader = 14;
    // 26 bytes cover the file header and the smallest info header, so the reads of offBits and
    // headerSize stay inside the data.
    if (size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') return fail("not a BMP file");
    uint32_t offBits = U32(data + 10);
    uint32_t headerSize = U32(data + kFileHeader);
    if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) return fail("unknown BMP header");
    if (kFileHeader + headerSize > size) return fail("BMP header cut short");
    const uint8_t* h = data + kFileHeader;
    int64_t width, height;
    uint32_t bitCount, compression = 0, colours = 0, imageSize = 0;
    if (headerSize == 12) {
        width = U16(h + 4);
        height = U16(h + 6);
        bitCount = U16(h + 10);
    } else {
        // Read as signed: a negative height marks rows stored from the top down, and the sign is
        // kept in the result.
        width = static_cast<int32_t>(U32(h + 4));
        height = static_cast<int32_t>(U32(h + 8));
        bitCount = U16(h + 14);
        compression = U32(h + 16);
        imageSize = U32(h + 20);
        colours = U32(h + 32);
    }
    if (width <= 0 || height == 0 || width > 65535 || height > 65535 || height < -65535)
        return fail("BMP size out of range");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return fail("BMP bit count not supported");
    // Up to 8 bits a count of zero means the full table, 256 entries at 8 bits; deeper images have
    // only the entries they declare.
    uint64_t tableEntries = bitCount <= 8 ? (colours ? colours : (1u << bitCount)) : colours;
    uint64_t tableBytes = tableEntries * (headerSize == 12 ? 3 : 4);
    if (compression == 3 && headerSize == 40) tableBytes += 12;  // the three masks of BI_BITFIELDS
    if (kFileHeader + headerSize + tableBytes > offBits || offBits > size) return fail("BMP colour table cut short");
    // Rows are padded to four bytes: width 3 at 24 bits is 72 bits, which rounds up to 96 bits or
    // 12 bytes.
    uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    uint64_t absHeight = height < 0 ? uint64_t(-height) : uint64_t(height);
    uint64_t bitsSize = compression == 0 || compression == 3 ? stride * absHeight : imageSize;
    if (bitsSize == 0 || offBits + bitsSize > size) return fail("BMP pixel data cut short");
    ImageData image;
    image.width = static_cast<LONG>(width);
    image.height = static_cast<LONG>(height);
    image.bitCount = static_cast<WORD>(bitCount);
    // A packed DIB has its bits right after the colour table; a file may leave a gap before them.
    size_t headerAndTable = kFileHeader + headerSize + static_cast<size_t>(tableBytes);
    image.dib.assign(data + kFileHeader, data + headerAndTable);
    image.dib.insert(image.dib.end(), data + offBits, data + offBits + bitsSize);
    return image;
}

}  // namespace qvp::bmp
