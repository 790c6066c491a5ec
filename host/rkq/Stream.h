// The reader of an RKQ print file: the job-control header, the two identification lines, the operators of the
// device data stream with their operands, image headers and glyph records, and the trailer after "EB". It
// reads outside input: it never reads past the data, allocates only what the data present can fill, and
// throws DecodeError with the offset and the reason at the first fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/rkq/ByteReader.h"

namespace qvrkq {

// One operand as the opcode table lists it. Texts and blocks stay in the file: `at` and `size` locate them.
struct Operand {
    enum class Kind : uint8_t { Int, Float, Text, Block };
    Kind kind = Kind::Int;
    int64_t i = 0;
    float f = 0;
    size_t at = 0;
    size_t size = 0;
};

// Format kinds of an image header.
enum ImageFormat : uint8_t {
    kFormatGray = 3,
    kFormatRgb = 4,
    kFormatJpeg = 5,
    kFormatGrayPalette = 10,
    kFormatRgbPalette = 11,
    kFormatPaletteSent = 15,
};

// Compression methods of an image header.
enum ImageMethod : uint8_t {
    kMethodNone = 1,
    kMethodJpeg = 4,
    kMethodOutside2 = 6,
    kMethodOutside1 = 7,
    kMethodRowCodec = 8,
};

// The header of a "Cq" image and where its parts lie in the file.
struct ImageHeader {
    float x = 0, y = 0;
    float m[6] = {};
    uint16_t width = 0, height = 0;
    uint8_t maskFlag = 1;  // 2: mask bytes follow
    uint32_t maskBytes = 0;
    uint8_t sourceFlag = 1;  // 2: image data follow
    bool hasFormat = false;  // items 5 to 10 are present
    uint8_t format = 0;
    bool ownPalette = false;  // the header carries the palette itself
    uint8_t paletteBits = 0;
    uint16_t paletteCount = 0;
    uint16_t paletteBytes = 0;
    uint8_t bitsPerComponent = 0;
    uint8_t method = kMethodNone;
    uint32_t dataBytes = 0;
    // The palette in effect: the header's own, or for format 15 the last "AV"'s (paletteKind 10 or 11).
    uint8_t paletteKind = 0;
    uint16_t paletteEntries = 0;
    size_t paletteAt = 0;
    size_t maskAt = 0, dataAt = 0;  // where the mask bytes and the image data start in the file

    // Bits of one pixel of the data as stored uncompressed: 24 for RGB, else the bits per component.
    unsigned BitsPerPixel() const { return format == kFormatRgb ? 24u : bitsPerComponent; }
};

// The 1-bit image of "Cp".
struct Stencil {
    float x = 0, y = 0;
    uint16_t width = 0, height = 0;
    uint8_t polarity = 0;
    float m[6] = {};
    uint32_t length = 0;
    size_t dataAt = 0;
};

// A glyph record after "DE", "DH" or "DL".
struct GlyphRecord {
    bool bitmap = false;
    uint32_t header = 0;
    uint32_t length = 0;  // the record's length in bytes, header included
    // Bitmap: origin relative to the reference point, size, and the rows (or the compressed bytes).
    float originX = 0, originY = 0;
    uint16_t width = 0, height = 0;
    uint8_t rowBytes = 0;
    bool compressed = false;
    size_t dataAt = 0, dataSize = 0;
    // Outline: points in pixels (x, y pairs) and the point flags, the leading extra ones included.
    bool floatPoints = false, shade = false, bold = false;
    bool extra = false;  // begins with the two extra points and four extra flags
    uint16_t pointCount = 0, typeCount = 0;
    std::vector<float> points;       // 2 x pointCount: x, y in pixels
    std::vector<int32_t> rawPoints;  // 2 x pointCount as stored: i16 values, or the f32 bits
    std::vector<uint8_t> types;      // typeCount flags
};

// One operator: its two letters, where it starts, its operands in table order, and its structured parts.
struct Operator {
    char code[3] = {};
    uint16_t opcode = 0;
    size_t offset = 0;
    std::vector<Operand> operands;
    const ImageHeader* image = nullptr;  // "Cq"
    const Stencil* stencil = nullptr;    // "Cp"
    const GlyphRecord* glyph = nullptr;  // "DE", "DH", "DL"

    int64_t Int(size_t n) const
    {
        return operands[n].kind == Operand::Kind::Float ? int64_t(operands[n].f) : operands[n].i;
    }
    float Num(size_t n) const
    {
        return operands[n].kind == Operand::Kind::Float ? operands[n].f : float(operands[n].i);
    }
};

// What the decoder hands on, in stream order.
class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    virtual void HeaderLine(std::string_view line) = 0;
    virtual void IdLine(std::string_view line) = 0;
    virtual void Op(const Operator& op) = 0;
    virtual void TrailerLine(std::string_view line) = 0;
};

// Decodes the whole file; throws DecodeError at the first fault, after handing on everything before it.
void DecodeStream(const uint8_t* data, size_t size, StreamHandler& handler);

}  // namespace qvrkq
