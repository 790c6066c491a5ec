// Print files built operator by operator for the tests of the print-file reader, so that they need nothing of
// the render plug-in's writer: the opcode and each operand are written as the opcode table lists them,
// big-endian, with helpers for the job frame, image headers and glyph records.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace qvtest {

class RkqBuilder {
public:
    std::vector<uint8_t> bytes;

    size_t Size() const { return bytes.size(); }

    RkqBuilder& Text(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    RkqBuilder& U8(unsigned v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    RkqBuilder& U16(unsigned v) { return U8(v >> 8).U8(v); }
    RkqBuilder& I16(int v) { return U16(static_cast<uint16_t>(v)); }
    RkqBuilder& U24(uint32_t v) { return U8(v >> 16).U8(v >> 8).U8(v); }
    RkqBuilder& U32(uint32_t v) { return U8(v >> 24).U8(v >> 16).U8(v >> 8).U8(v); }
    RkqBuilder& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    RkqBuilder& Bytes(const std::vector<uint8_t>& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    RkqBuilder& Bytes(std::initializer_list<uint8_t> b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // The variable-length integer in its shortest form.
    RkqBuilder& VarInt(int64_t value)
    {
        const uint64_t m = value < 0 ? uint64_t(-value) : uint64_t(value);
        const int n = m < 64 ? 1 : m < 8192 ? 2 : m < 0x100000 ? 3 : m < 0x8000000 ? 4 : 5;
        uint8_t first = static_cast<uint8_t>((m >> (7 * (n - 1))) & 0x3F);
        if (value < 0) first |= 0x40;
        if (n > 1) first |= 0x80;
        U8(first);
        for (int i = n - 2; i >= 0; --i) U8(((m >> (7 * i)) & 0x7F) | (i > 0 ? 0x80 : 0));
        return *this;
    }
    // An opcode: its two letters.
    RkqBuilder& Op(const char* code) { return U8(uint8_t(code[0])).U8(uint8_t(code[1])); }

    // A job-control header, the two identification lines and "EA".
    RkqBuilder& BeginJob(const std::string& header = "\x1b%-12345X@PJL JOB\n@PJL ENTER LANGUAGE=RKQ\n")
    {
        return Text(header).Text("%QVRKQ-2.0.24%\n%WINNT-a.0,RKQDRV-6906.1%\n").Op("EA").U8(0x90);
    }
    // "EB" and the trailer without job information.
    RkqBuilder& EndJob() { return Op("EB").Text("\x1b%-12345X@PJL EOJ\n"); }

    // "Ec" with a paper code; 'Q' carries the size in millimetres.
    RkqBuilder& PageSetup(unsigned colour, unsigned source, char code, float width = 0, float height = 0)
    {
        Op("Ec").U8(colour).U8(source).U8(uint8_t(code));
        if (code == 'Q') F32(width).F32(height);
        return *this;
    }
    RkqBuilder& Matrix(const char* code, std::initializer_list<float> m)
    {
        Op(code);
        for (float v : m) F32(v);
        return *this;
    }
    RkqBuilder& Rgb(const char* code, unsigned target, unsigned r, unsigned g, unsigned b)
    {
        return Op(code).U8(target).U8(4).U8(r).U8(g).U8(b);
    }

    // "Cq" with its header: format, bits per component, method and data; mask bytes and a palette when given
    // (a palette of kind 10 or 11 goes into the header). The mask bytes come before the image data.
    struct Image {
        float x = 0, y = 0;
        float m[6] = {1, 0, 0, 1, 0, 0};
        unsigned width = 0, height = 0;
        unsigned format = 4, bpc = 8, method = 1;
        std::vector<uint8_t> palette;  // 3 bytes an entry (kind 11) or 1 (kind 10)
        std::vector<uint8_t> mask;     // present when not empty
        std::vector<uint8_t> data;
        bool source = true;
    };
    RkqBuilder& ImageOp(const Image& im)
    {
        Op("Cq").F32(im.x).F32(im.y);
        for (float v : im.m) F32(v);
        U16(im.width).U16(im.height);
        if (!im.mask.empty()) {
            U8(2).U8(0).U32(static_cast<uint32_t>(im.mask.size()));
        } else {
            U8(1);
        }
        U8(im.source ? 2 : 1);
        if (im.source) {
            U8(im.format);
            if (im.format == 10 || im.format == 11) {
                const unsigned per = im.format == 11 ? 3 : 1;
                U8(8)
                    .U16(static_cast<unsigned>(im.palette.size() / per))
                    .U16(static_cast<unsigned>(im.palette.size()));
                Bytes(im.palette);
            }
            U8(1).U8(im.bpc).U8(im.method).U32(static_cast<uint32_t>(im.data.size()));
        }
        Bytes(im.mask);
        if (im.source) Bytes(im.data);
        return *this;
    }

    // A bitmap glyph record: the header with its length, the origin as two f32, the size and the rows (or the
    // outside codec's bytes, flagged `compressed`), then the fill.
    RkqBuilder& BitmapGlyph(float ox, float oy, unsigned width, unsigned height, const std::vector<uint8_t>& rows,
                            bool compressed = false)
    {
        start_ = bytes.size();
        const uint32_t length = static_cast<uint32_t>((rows.size() + 18 + 3) / 4 * 4);
        U32(0x00400000u | (compressed ? 0x02000000u : 0u) | length)
            .F32(ox)
            .F32(oy)
            .U16(height)
            .U16(width)
            .U8((width + 7) / 8)
            .U8(1)
            .Bytes(rows);
        while ((bytes.size() - start_) % 4) U8(0x11);
        return *this;
    }
    // An outline glyph record: points as f32 pixels (floats) or i16 sixty-fourths, flags two a byte.
    RkqBuilder& OutlineGlyph(bool floats, uint32_t extraBits, const std::vector<float>& xy,
                             const std::vector<uint8_t>& types)
    {
        start_ = bytes.size();
        const size_t points = xy.size() / 2;
        const size_t length = (points * (floats ? 8 : 4) + (types.size() + 1) / 2 + 8 + 3) / 4 * 4;
        U32((floats ? 0x00200000u : 0u) | extraBits | static_cast<uint32_t>(length));
        U16(static_cast<unsigned>(points)).U16(static_cast<unsigned>(types.size()));
        for (float v : xy) floats ? F32(v) : I16(static_cast<int>(v * 64));
        for (size_t n = 0; n < types.size(); n += 2) U8(types[n] << 4 | (n + 1 < types.size() ? types[n + 1] : 0));
        while ((bytes.size() - start_) % 4) U8(0x22);
        return *this;
    }

private:
    size_t start_ = 0;
};

}  // namespace qvtest
