/*
 * Prints a decoded print stream as text lines. DumpStream hands a DumpWriter to DecodeStream,
 * whose callbacks format items and send them out through Emit as decoding proceeds, so the lines
 * before a DecodeError are already written. Operands and glyph records refer to their bytes by
 * offset into the input buffer, which has to stay in place throughout.
 */
#include "host/rkq/Dump.h"

#include <zlib.h>

#include <charconv>

#include "host/rkq/Image.h"
#include "host/rkq/Stream.h"

namespace qvrkq {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Two lowercase digits a byte, high half first and without separators: 0x1B adds "1b".
void AppendHex(std::string& line, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        line += kHex[p[i] >> 4];
        line += kHex[p[i] & 15];
    }
}

class DumpWriter : public StreamHandler {
public:
    DumpWriter(const uint8_t* data, const DumpOptions& options, std::ostream& out)
        : data_(data), options_(options), out_(out)
    {
    }

    void HeaderLine(std::string_view line) override { Emit("header " + EscapeText(line, false)); }
    void IdLine(std::string_view line) override { Emit("id " + EscapeText(line, false)); }
    void TrailerLine(std::string_view line) override { Emit("trailer " + EscapeText(line, false)); }

    // Starts line_ afresh with the code; ImageLine or AppendOperand then append to it. The line
    // goes out only once complete, so a DecodeError from decoding pixels in ImageLine leaves no
    // half line. A glyph record follows on its own line.
    void Op(const Operator& op) override
    {
        line_.assign(op.code, 2);
        if (op.image) {
            ImageLine(*op.image);
        } else {
            for (const Operand& o : op.operands) {
                line_ += ' ';
                AppendOperand(o);
            }
        }
        Emit(line_);
        if (op.glyph) GlyphLine(*op.glyph);
    }

    void Flush() { out_.flush(); }

private:
    void Emit(const std::string& line)
    {
        out_.write(line.data(), static_cast<std::streamsize>(line.size()));
        out_.put('\n');
    }

    // Text is quoted because spaces separate the operands and a text may contain them. Without
    // options_.data a block of 12 bytes shows as "<12 bytes>".
    void AppendOperand(const qvrkq::Operand& o)
    {
        switch (o.kind) {
        case Operand::Kind::Int: line_ += std::to_string(o.i); break;
        case Operand::Kind::Float: line_ += FloatText(o.f); break;
        case Operand::Kind::Text:
            line_ += EscapeText(std::string_view(reinterpret_cast<const char*>(data_ + o.at), o.size), true);
            break;
        case Operand::Kind::Block:
            if (options_.data) {
                AppendHex(line_, data_ + o.at, o.size);
            } else {
                line_ += '<' + std::to_string(o.size) + " bytes>";
            }
            break;
        }
    }

    void ImageLine(const ImageHeader& h)
    {
        line_ += " x=" + FloatText(h.x) + " y=" + FloatText(h.y) + " m=[";
        for (int n = 0; n < 6; ++n) line_ += (n ? " " : "") + FloatText(h.m[n]);
        line_ += "] w=" + std::to_string(h.width) + " h=" + std::to_string(h.height) +
                 " mask=" + std::to_string(h.maskFlag) + " src=" + std::to_string(h.sourceFlag) +
                 " fmt=" + std::to_string(h.format) + " bpc=" + std::to_string(h.bitsPerComponent) +
                 " method=" + std::to_string(h.method) + " bytes=" + std::to_string(h.dataBytes);
        if (h.ownPalette) line_ += " pal=" + std::to_string(h.paletteCount);
        if (h.maskFlag == 2) line_ += " maskbytes=" + std::to_string(h.maskBytes);
        // DecodeImagePixels throws for a sourceFlag other than 2, so such images are passed over.
        // This overload copies even uncompressed pixels into px.bytes, which the checksum reads;
        // indexed images are summed as palette indices, not colours.
        if (options_.pixels && h.sourceFlag == 2) {
            ImagePixels px = DecodeImagePixels(h, data_);
            uLong crc = crc32_z(0L, Z_NULL, 0);
            crc = crc32_z(crc, px.bytes.data(), px.bytes.size());
            char text[9];
            // Takes the low 32 bits from the top digit down and keeps leading zeros: 0xAB12CD
            // gives "00ab12cd".
            for (int n = 0; n < 8; ++n) text[n] = kHex[(crc >> (28 - 4 * n)) & 15];
            text[8] = 0;
            line_ += " pixels=";
            line_ += text;
        }
    }

    void GlyphLine(const GlyphRecord& g)
    {
        std::string line;
        if (g.bitmap) {
            line = "glyph bitmap x=" + FloatText(g.originX) + " y=" + FloatText(g.originY) +
                   " w=" + std::to_string(g.width) + " h=" + std::to_string(g.height) +
                   " compressed=" + (g.compressed ? "1" : "0") + " bytes=" + std::to_string(g.dataSize);
            if (options_.data) {
                line += " rows=[";
                // Compressed data go out as one run; plain rows are split every rowBytes, so two
                // rows of two bytes read like "ff00 0ff0".
                if (g.compressed) {
                    AppendHex(line, data_ + g.dataAt, g.dataSize);
                } else {
                    for (size_t r = 0; r < g.height; ++r) {
                        if (r) line += ' ';
                        AppendHex(line, data_ + g.dataAt + r * g.rowBytes, g.rowBytes);
                    }
                }
                line += ']';
            }
        } else {
            line = std::string("glyph outline float=") + (g.floatPoints ? "1" : "0") +
                   " shade=" + (g.shade ? "1" : "0") + " bold=" + (g.bold ? "1" : "0") +
                   " points=" + std::to_string(g.pointCount) + " types=" + std::to_string(g.typeCount);
            if (options_.data) {
                line += " xy=[";
                for (size_t n = 0; n < g.pointCount; ++n) {
                    if (n) line += ' ';
                    // Coordinates lie in pairs, x at 2n and y at 2n + 1; floatPoints chooses the
                    // array, and pointCount counts pairs.
                    line += g.floatPoints ? FloatText(g.points[2 * n]) : std::to_string(g.rawPoints[2 * n]);
                    line += ',';
                    line += g.floatPoints ? FloatText(g.points[2 * n + 1]) : std::to_string(g.rawPoints[2 * n + 1]);
                }
                line += "] flags=[";
                for (size_t n = 0; n < g.typeCount; ++n) {
                    if (n) line += ' ';
                    line += std::to_string(g.types[n]);
                }
                line += ']';
            }
        }
        Emit(line);
    }

    const uint8_t* data_;
    const DumpOptions& options_;
    std::ostream& out_;
    std::string line_;
};

}  // namespace

// The backslash and quote tests have to precede the printable range, which contains both
// characters. A line feed becomes "\x0a", so a text cannot split a dump line.
std::string EscapeText(std::string_view text, bool quote)
{
    std::string out;
    out.reserve(text.size() + 2);
    if (quote) out += '"';
    for (char ch : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and index kHex out of
        // bounds.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (quote && c == '"') {
            out += "\\\"";
        } else if (c >= 0x20 && c <= 0x7E) {
            out += ch;
        } else if (c == 0x1B) {
            out += "\\e";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (quote) out += '"';
    return out;
}

std::string FloatText(float value)
{
    char buffer[32];
    // to_chars writes no terminating zero, so the text ends at result.ptr; 32 bytes are ample for
    // a float's shortest form.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Only DecodeError becomes a false result; other exceptions pass through. On success *error keeps
// its old value.
bool DumpStream(const uint8_t* data, size_t size, const DumpOptions& options, std::ostream& out, std::string* error)
{
    DumpWriter writer(data, options, out);
    try {
        DecodeStream(data, size, writer);
    } catch (const DecodeError& e) {
        writer.Flush();
        *error = e.what();
        return false;
    }
    writer.Flush();
    return true;
}

}  // namespace qvrkq
