/*
 * Walks a printer job from its first byte to its last and hands each piece to a StreamHandler:
 * job-control header lines, two '%' identification lines, binary operators up to "EB", then
 * trailer lines. Each operator starts with a two-byte opcode that is looked up in a table. Most
 * operators are read by interpreting a short operand string, the rest by a function of their own,
 * and both fill the one operator record that is passed to the handler. The records for images,
 * stencils and glyphs are members reused from operator to operator, and a palette sent by "AV"
 * stays in force for later images. Lengths and counts are compared with what the sizes imply, and
 * a mismatch ends decoding with a DecodeError that carries the offset.
 */
#include "host/rkq/Stream.h"

#include <array>
#include <cstring>
#include <string>

#include "host/rkq/Image.h"

namespace qvrkq {

namespace {

// The operands of each operator, transcribed from the opcode table. Letters: b u8, s i16, w u16, u u32,
// f f32, v variable-length integer, S u8 colour space (3 or 4), c the colour bytes of that space (one gray
// byte, or red, green, blue), C the same as f32 components, N u16 length and that many bytes of text.
// "k(…)" repeats the group k times the last integer read (k is 1 when left out). An empty spec is an operator
// without operands; a null spec is read by its own function below.
struct OpSpec {
    const char* code;
    const char* operands;
};

// Codes are case-sensitive, so "AA" and "Aa" are separate entries. Letters are read from left to
// right and 'c' or 'C' depends on the 'S' before it: "AN" in RGB reads s, s, b, S, three colour
// bytes and b, which is 10 bytes and 8 operands, while in gray it reads 8 bytes and 6 operands. A
// group must directly follow the integer that counts it.
constexpr OpSpec kOps[] = {
    {"AA", "ssssss"}, {"Aa", "ffffff"}, {"AB", "ssss"},   {"Ab", "ffff"},   {"AC", ""},      {"AD", "s"},
    {"Ad", "f"},      {"AE", "b"},      {"AF", "b"},      {"AG", "b"},      {"Ag", "f"},     {"AH", nullptr},
    {"Ah", nullptr},  {"AI", "b"},      {"AJ", "b"},      {"AK", "b"},      {"AL", "bu"},    {"AM", "bSc"},
    {"AN", "ssbScb"}, {"An", "ffbSCb"}, {"AO", nullptr},  {"Ao", nullptr},  {"AP", nullptr}, {"AQ", "bbSc"},
    {"AR", ""},       {"AV", nullptr},  {"BA", ""},       {"BB", "ss"},     {"Bb", "ff"},    {"BP", "w(ss)"},
    {"Bp", "w(ff)"},  {"B0", "w(vv)"},  {"BU", "w3(ss)"}, {"Bu", "w3(ff)"}, {"BC", ""},      {"BD", ""},
    {"CG", "ssss"},   {"Cg", "ffff"},   {"Cc", "ffffff"}, {"Cp", nullptr},  {"Cq", nullptr}, {"DA", "s"},
    {"Db", "ffffff"}, {"DC", nullptr},  {"Dc", nullptr},  {"DD", nullptr},  {"Dd", nullptr}, {"DE", nullptr},
    {"DH", nullptr},  {"DL", nullptr},  {"DI", "ssu"},    {"Di", "ffu"},    {"DM", "ssw"},   {"Dm", "ffw"},
    {"EA", "b"},      {"EB", ""},       {"Ec", nullptr},  {"ED", ""},       {"EE", "N"},     {"EF", ""},
    {"EH", "wN"},     {"EJ", "bb"},     {"Eg", nullptr},  {"EP", nullptr},  {"FA", "bs"},    {"FB", ""},
    {"FC", ""},       {"FE", "b"},      {"FF", "b"},      {"FH", "bb"},
};

// The first character becomes the high byte, matching the split in ReadOperator: "EB" gives
// 0x4542. The uint8_t casts keep a negative char from spreading its sign into the high bits.
uint16_t Opcode(const char* code) { return static_cast<uint16_t>(uint8_t(code[0]) << 8 | uint8_t(code[1])); }

// The table indexed by opcode, built once.
const std::array<const OpSpec*, 65536>& OpTable()
{
    // The braces set every slot to null, which ReadOperator takes as an unknown opcode. This
    // differs from a slot whose operands are null, which is a known operator that ReadSpecial
    // reads. The array is built at the first call and is not freed, so the reference stays valid
    // for the whole run.
    static const auto* table = [] {
        auto* t = new std::array<const OpSpec*, 65536>{};
        for (const OpSpec& op : kOps) (*t)[Opcode(op.code)] = &op;
        return t;
    }();
    return *table;
}

// Bytes one group item takes at least, so that a count can be checked against the data before anything is
// allocated for it.
size_t MinimumSize(const char* spec, const char* end)
{
    // For "ss" this gives 4 bytes and for "vv" 2, since a variable-length integer takes at least
    // one byte. The result is a lower bound only; the reads that follow still have to find their
    // own bytes.
    size_t n = 0;
    for (const char* p = spec; p < end; ++p) switch (*p) {
        case 'b':
        case 'S':
        case 'v': n += 1; break;
        case 's':
        case 'w': n += 2; break;
        case 'u':
        case 'f': n += 4; break;
        default: n += 1; break;
        }
    return n;
}

std::string Hex4(uint16_t v)
{
    // The highest digit comes first because the shift runs 12, 8, 4, 0. Leading zeros stay, so
    // 0x0A is written "0x000A".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[(v >> shift) & 15];
    return s;
}

// Holds the state of one pass over one stream. The bytes are borrowed, and the lines given to the
// handler are views into them, so the buffer must outlive any view the handler keeps. op_ may
// point to image_, stencil_ or glyph_, which the next operator of that sort overwrites; a handler
// that needs them after its Op call has to copy them.
class Decoder {
public:
    Decoder(const uint8_t* data, size_t size, StreamHandler& handler) : data_(data), size_(size), handler_(handler) {}

    // Drives the whole pass in stream order. The handler is called as soon as each piece is read,
    // so when a DecodeError is thrown midway it has already received everything before the failing
    // operator.
    void Run()
    {
        // The job-control header is everything before the first line that begins with '%'.
        size_t idStart = FindIdLine();
        // The search answers size_ when nothing is found, which also covers empty input. When the
        // '%' is the first byte, idStart is 0 and no header line is reported.
        if (idStart == size_) throw DecodeError(0, "no identification line (a line that begins with '%')");
        for (std::string_view line : Lines(0, idStart)) handler_.HeaderLine(line);
        size_t pos = idStart;
        for (int n = 0; n < 2; ++n) {
            // The first line passes this by the way it was found; the test matters for the second,
            // which must follow directly. It also keeps pos inside the data before memchr gets the
            // remaining length.
            if (pos >= size_ || data_[pos] != '%')
                throw DecodeError(pos, "identification line " + std::to_string(n + 1) + " does not begin with '%'");
            const void* lf = std::memchr(data_ + pos, '\n', size_ - pos);
            if (!lf) throw DecodeError(pos, "identification line " + std::to_string(n + 1) + " has no line feed");
            size_t end = static_cast<const uint8_t*>(lf) - data_;
            handler_.IdLine(std::string_view(reinterpret_cast<const char*>(data_ + pos), end - pos));
            // Steps over the line feed, which is not part of the view given to the handler. After
            // the second line pos is the first opcode byte, and it may equal size_, in which case
            // the loop below does not run and the missing "EB" is reported.
            pos = end + 1;
        }
        // The third argument is the reader's base offset, so its offsets count from the start of
        // the stream. That is why reader.Offset() can serve directly as an index for Lines below.
        ByteReader reader(data_ + pos, size_ - pos, pos);
        while (!reader.AtEnd()) {
            // Each call consumes at least the two opcode bytes, so the loop moves forward. After
            // "EB" the rest is text, and decoding must stop there, or trailer characters would be
            // taken for opcodes.
            if (ReadOperator(reader)) {
                for (std::string_view line : Lines(reader.Offset(), size_)) handler_.TrailerLine(line);
                return;
            }
        }
        throw DecodeError(size_, "the data end before \"EB\"");
    }

private:
    size_t FindIdLine() const
    {
        // A '%' counts only at the very start or right after a line feed, so one inside a header
        // line is passed over.
        for (size_t i = 0; i < size_; ++i)
            if (data_[i] == '%' && (i == 0 || data_[i - 1] == '\n')) return i;
        return size_;
    }

    // The lines of [from, to) split at LF, without the LF; a last piece without LF counts when it is not empty.
    std::vector<std::string_view> Lines(size_t from, size_t to) const
    {
        // "a\n\nb" gives "a", an empty line and "b", while "a\n" gives "a" alone. A carriage
        // return before the line feed stays in the line.
        std::vector<std::string_view> lines;
        size_t start = from;
        for (size_t i = from; i < to; ++i)
            if (data_[i] == '\n') {
                lines.emplace_back(reinterpret_cast<const char*>(data_ + start), i - start);
                start = i + 1;
            }
        if (start < to) lines.emplace_back(reinterpret_cast<const char*>(data_ + start), to - start);
        return lines;
    }

    // Reads one operator and hands it on; answers true for "EB".
    bool ReadOperator(ByteReader& r)
    {
        // op_ is reused, so whatever the previous operator left is cleared first; without this the
        // handler could see an old image or glyph pointer beside a new opcode. Resetting space_
        // keeps a colour space from carrying over into the next operator.
        op_.offset = r.Offset();
        op_.opcode = r.U16("opcode");
        op_.code[0] = static_cast<char>(op_.opcode >> 8);
        op_.code[1] = static_cast<char>(op_.opcode & 0xFF);
        op_.operands.clear();
        op_.image = nullptr;
        op_.stencil = nullptr;
        op_.glyph = nullptr;
        space_ = 0;
        const OpSpec* spec = OpTable()[op_.opcode];
        if (!spec) throw DecodeError(op_.offset, "unknown opcode " + Hex4(op_.opcode));
        if (spec->operands) {
            ReadSpec(r, spec->operands, spec->operands + std::strlen(spec->operands));
        } else {
            ReadSpecial(r);
        }
        // Reached only when all operands have been read and checked, so the handler does not get a
        // half-read operator. "EB" itself is handed on too, before the true answer ends the loop.
        handler_.Op(op_);
        return op_.opcode == Opcode("EB");
    }

    // Operands are appended in the order they are read, and a handler finds them by position, so
    // adding or moving a call in any reader shifts the indexes after it. Text and Block store a
    // position and a length instead of the bytes.
    void Int(int64_t v) { op_.operands.push_back({Operand::Kind::Int, v, 0, 0, 0}); }
    void Float(float v) { op_.operands.push_back({Operand::Kind::Float, 0, v, 0, 0}); }
    void Text(size_t at, size_t n) { op_.operands.push_back({Operand::Kind::Text, 0, 0, at, n}); }
    void Block(size_t at, size_t n) { op_.operands.push_back({Operand::Kind::Block, 0, 0, at, n}); }

    void ReadSpace(ByteReader& r)
    {
        // The offset is taken before the read so that the error points at the colour space byte
        // itself. space_ must be set here before a 'c' or 'C' is read, since it decides between
        // one and three components.
        size_t at = r.Offset();
        space_ = r.U8();
        if (space_ != 3 && space_ != 4)
            throw DecodeError(at, "colour space " + std::to_string(space_) + " (3 gray or 4 RGB expected)");
        Int(space_);
    }

    // Interprets the operand string from p to end, one letter at a time. It calls itself for the
    // inside of a repeated group, with the closing parenthesis as the end.
    void ReadSpec(ByteReader& r, const char* p, const char* end)
    {
        while (p < end) {
            char c = *p++;
            switch (c) {
            case 'b': Int(r.U8()); break;
            case 's': Int(r.I16()); break;
            case 'w': Int(r.U16()); break;
            case 'u': Int(r.U32()); break;
            case 'f': Float(r.F32()); break;
            case 'v': Int(r.VarInt()); break;
            case 'S': ReadSpace(r); break;
            case 'c':
                for (int n = space_ == 4 ? 3 : 1; n > 0; --n) Int(r.U8("colour"));
                break;
            case 'C':
                for (int n = space_ == 4 ? 3 : 1; n > 0; --n) Float(r.F32("colour"));
                break;
            case 'N': {
                size_t n = r.U16("name length");
                // The length becomes an operand of its own before the text, so 'N' adds two
                // operands.
                Int(static_cast<int64_t>(n));
                Text(r.Skip(n, "name"), n);
                break;
            }
            default: {
                // A repeated group: an optional factor, then "(…)".
                uint64_t factor = 1;
                // A digit before the parenthesis multiplies the count: "w3(ss)" with w = 2 reads 6
                // pairs, 12 integers in 24 bytes. After this step c holds the '(' and p stands on
                // the first letter of the group.
                if (c >= '1' && c <= '9') {
                    factor = static_cast<uint64_t>(c - '0');
                    c = *p++;
                }
                // Takes the first ')' after p, so a group cannot hold another group.
                const char* close = std::strchr(p, ')');
                const uint64_t count = factor * static_cast<uint64_t>(op_.operands.back().i);
                // Checked before the reserve below, so a large count in a short stream fails here
                // and not in a huge allocation. With w = 65535 in "BU", 196605 pairs need 786420
                // bytes to be present.
                r.Need(count * MinimumSize(p, close), "counted operands");
                // The group length in letters equals its operand count only because the letters
                // used in groups give one operand each; 'N' or a colour letter would give more.
                op_.operands.reserve(op_.operands.size() + count * static_cast<size_t>(close - p));
                for (uint64_t n = 0; n < count; ++n) ReadSpec(r, p, close);
                p = close + 1;
                break;
            }
            }
        }
    }

    void ReadSpec(ByteReader& r, const char* spec) { ReadSpec(r, spec, spec + std::strlen(spec)); }

    // Every entry of kOps with null operands needs a branch here. Without one, no operand would be
    // read and the operand bytes would be taken as the next opcode.
    void ReadSpecial(ByteReader& r)
    {
        const std::string_view code(op_.code, 2);
        if (code == "AH" || code == "Ah") return ReadDash(r, code == "Ah");
        if (code == "AO" || code == "Ao") return ReadPattern(r, code == "Ao");
        if (code == "AP") return ReadImageBrush(r);
        if (code == "AV") return ReadPalette(r);
        if (code == "Cp") return ReadStencil(r);
        if (code == "Cq") return ReadImage(r);
        if (code == "DC" || code == "Dc" || code == "DD" || code == "Dd") return ReadGlyphRun(r);
        if (code == "DE" || code == "DH" || code == "DL") return ReadGlyphOperator(r, code);
        if (code == "Ec") return ReadPageSetup(r);
        if (code == "Eg") return ReadFontByName(r);
        if (code == "EP") return ReadComment(r);
    }

    // "AH"/"Ah": the style, and for the custom style 6 the offset and the lengths.
    void ReadDash(ByteReader& r, bool floats)
    {
        uint8_t style = r.U8();
        Int(style);
        // Any other style ends after its one byte, so the offset, count and lengths are operands
        // only for style 6.
        if (style != 6) return;
        floats ? Float(r.F32()) : Int(r.I16());
        uint8_t count = r.U8("dash count");
        Int(count);
        // One count byte allows up to 255 lengths, of 4 bytes each for "Ah" and 2 for "AH". They
        // are checked as a block before the first is read.
        r.Need(uint64_t(count) * (floats ? 4 : 2), "dash lengths");
        for (int n = 0; n < count; ++n) floats ? Float(r.F32()) : Int(r.I16());
    }

    // "AO"/"Ao": origin, target, space, colour, u8 1, width, height, the rows.
    void ReadPattern(ByteReader& r, bool floats)
    {
        ReadSpec(r, floats ? "ffbSC" : "ssbSc");
        Int(r.U8());
        int16_t w = r.I16("pattern width");
        int16_t h = r.I16("pattern height");
        Int(w);
        Int(h);
        // The sizes are signed, and a negative one converted to uint64_t below would become an
        // enormous length. Both values have just been read, so four bytes back is where the width
        // starts.
        if (w < 0 || h < 0) throw DecodeError(r.Offset() - 4, "negative pattern size");
        // Rows hold one bit per pixel and are padded to whole bytes: a width of 10 and a height of
        // 4 give 2 x 4 = 8 bytes.
        uint64_t n = uint64_t((w + 7) / 8) * uint64_t(h);
        Block(r.Skip(n, "pattern rows"), static_cast<size_t>(n));
    }

    // "AP": origin, target, space, 8, width, height, 1, length, the pixels.
    void ReadImageBrush(ByteReader& r)
    {
        ReadSpec(r, "ssbSbssbu");
        const auto& o = op_.operands;
        // The indexes follow the spec string above, where each letter gives one operand: 5 and 6
        // are the width and height, 8 is the length. Changing the string means changing them as
        // well.
        const int64_t w = o[5].i, h = o[6].i, length = o[8].i;
        // Width, height, one byte and the u32 length take 2 + 2 + 1 + 4 = 9 bytes, so the error
        // points at the width. The sign test has to come before the unsigned product below.
        if (w < 0 || h < 0) throw DecodeError(r.Offset() - 9, "negative image brush size");
        if (uint64_t(w) * uint64_t(h) * (space_ == 4 ? 3 : 1) != uint64_t(length))
            throw DecodeError(r.Offset() - 4, "image brush length " + std::to_string(length) +
                                                  " is not width x height x " + (space_ == 4 ? "3" : "1"));
        Block(r.Skip(static_cast<uint64_t>(length), "image brush pixels"), static_cast<size_t>(length));
    }

    // "AV": format kind, entry bits, entry count, byte count, the palette; kept for the headers of kind 15.
    void ReadPalette(ByteReader& r)
    {
        // The later errors add 2 and 4 to this offset because the kind and the entry bits take one
        // byte each and the count two.
        const size_t at = r.Offset();
        uint8_t kind = r.U8();
        uint8_t bits = r.U8();
        int16_t count = r.I16();
        uint16_t bytes = r.U16();
        Int(kind);
        Int(bits);
        Int(count);
        Int(bytes);
        if (kind != kFormatGrayPalette && kind != kFormatRgbPalette)
            throw DecodeError(at, "palette format kind " + std::to_string(kind) + " (10 or 11 expected)");
        if (count < 0 || count > 256) throw DecodeError(at + 2, "palette entry count " + std::to_string(count));
        // An RGB entry takes three bytes and a gray one takes one, so 256 RGB entries need exactly
        // 768 bytes.
        if (bytes != count * (kind == kFormatRgbPalette ? 3 : 1))
            throw DecodeError(at + 4, "palette byte count " + std::to_string(bytes) + " does not match its " +
                                          std::to_string(count) + " entries");
        size_t where = r.Skip(bytes, "palette");
        Block(where, bytes);
        // Stored only after all checks and the skip have passed. Each further "AV" replaces the
        // palette, so an image of kind 15 gets the latest one sent before it.
        paletteKind_ = kind;
        paletteEntries_ = static_cast<uint16_t>(count);
        paletteAt_ = where;
    }

    void ReadMatrix(ByteReader& r, float* m)
    {
        // Each value goes both into the caller's array and into the operand list, so the two
        // agree.
        for (int n = 0; n < 6; ++n) Float(m[n] = r.F32("transform"));
    }

    // "Cp": position, size, polarity, transform, length, the rows.
    void ReadStencil(ByteReader& r)
    {
        Stencil& s = stencil_;
        Float(s.x = r.F32());
        Float(s.y = r.F32());
        Int(s.width = r.U16());
        Int(s.height = r.U16());
        Int(s.polarity = r.U8());
        ReadMatrix(r, s.m);
        // Remembered before the length is read, so that a mismatch is reported at the length
        // field. A stencil 20 wide and 10 high has 3 bytes per row and must give 30.
        const size_t lengthAt = r.Offset();
        Int(s.length = r.U32());
        const uint64_t expected = uint64_t((s.width + 7) / 8) * s.height;
        if (s.length != expected)
            throw DecodeError(lengthAt, "stencil length " + std::to_string(s.length) +
                                            " is not height x row bytes (" + std::to_string(expected) + ")");
        s.dataAt = r.Skip(s.length, "stencil rows");
        Block(s.dataAt, s.length);
        op_.stencil = &s;
    }

    // "Cq": the image header of its own form, then the mask bytes and the image data.
    void ReadImage(ByteReader& r)
    {
        ImageHeader& h = image_;
        // The record is shared by all images, and the mask, palette and format fields are set only
        // when the header has them. Without this reset they would still hold the previous image's
        // values.
        h = ImageHeader{};
        h.x = r.F32("image header");
        h.y = r.F32("image header");
        for (float& v : h.m) v = r.F32("image header");
        h.width = r.U16("image header");
        h.height = r.U16("image header");
        size_t at = r.Offset();
        h.maskFlag = r.U8("image header");
        // Flag 2 brings a zero byte and the mask's byte count; flag 1 goes straight to the source
        // flag. The mask rows are padded to whole bytes, one bit per pixel.
        if (h.maskFlag == 2) {
            size_t reservedAt = r.Offset();
            if (r.U8("image header") != 0) throw DecodeError(reservedAt, "the byte after the mask flag is not 0");
            at = r.Offset();
            h.maskBytes = r.U32("image header");
            const uint64_t expected = uint64_t((h.width + 7) / 8) * h.height;
            if (h.maskBytes != expected)
                throw DecodeError(at, "mask byte count " + std::to_string(h.maskBytes) + " is not " +
                                          std::to_string(expected));
        } else if (h.maskFlag != 1) {
            throw DecodeError(at, "mask flag " + std::to_string(h.maskFlag) + " (1 or 2 expected)");
        }
        at = r.Offset();
        h.sourceFlag = r.U8("image header");
        if (h.sourceFlag != 1 && h.sourceFlag != 2)
            throw DecodeError(at, "source flag " + std::to_string(h.sourceFlag) + " (1 or 2 expected)");
        // The format part still belongs to the header, so it is read before any data is skipped.
        // The mask bytes then come ahead of the image data; swapping the two skips would give both
        // wrong positions.
        if (h.sourceFlag == 2) ReadImageFormat(r, h);
        if (h.maskFlag == 2) h.maskAt = r.Skip(h.maskBytes, "mask bytes");
        if (h.sourceFlag == 2) h.dataAt = r.Skip(h.dataBytes, "image data");
        // The header reaches the handler through this pointer only, as no operands are added for
        // "Cq".
        op_.image = &h;
    }

    void ReadImageFormat(ByteReader& r, ImageHeader& h)
    {
        h.hasFormat = true;
        size_t formatAt = r.Offset();
        h.format = r.U8("image header");
        switch (h.format) {
        case kFormatGray:
        case kFormatRgb:
        case kFormatJpeg:
        case kFormatPaletteSent: break;
        case kFormatGrayPalette:
        case kFormatRgbPalette: {
            // The image brings its palette inside the header, between the format byte and the bits
            // per component. It applies to this image alone and leaves the one kept from "AV"
            // untouched.
            h.ownPalette = true;
            size_t at = r.Offset();
            h.paletteBits = r.U8("image header");
            if (h.paletteBits != 8)
                throw DecodeError(at, "palette entry bits " + std::to_string(h.paletteBits) + " (8 expected)");
            at = r.Offset();
            h.paletteCount = r.U16("image header");
            if (h.paletteCount > 256) throw DecodeError(at, "palette entry count " + std::to_string(h.paletteCount));
            at = r.Offset();
            h.paletteBytes = r.U16("image header");
            if (h.paletteBytes != h.paletteCount * (h.format == kFormatRgbPalette ? 3 : 1))
                throw DecodeError(at, "palette byte count " + std::to_string(h.paletteBytes) +
                                          " does not match its " + std::to_string(h.paletteCount) + " entries");
            h.paletteAt = r.Skip(h.paletteBytes, "palette");
            h.paletteKind = h.format;
            h.paletteEntries = h.paletteCount;
            break;
        }
        default: throw DecodeError(formatAt, "format kind " + std::to_string(h.format));
        }
        // Kind 15 carries no palette bytes; the kind, entry count and position come from the last
        // "AV". A kept kind of 0 means that none has been sent.
        if (h.format == kFormatPaletteSent) {
            if (paletteKind_ == 0) throw DecodeError(formatAt, "format kind 15 without a palette sent by \"AV\"");
            h.paletteKind = paletteKind_;
            h.paletteEntries = paletteEntries_;
            h.paletteAt = paletteAt_;
        }
        size_t at = r.Offset();
        if (r.U8("image header") != 1) throw DecodeError(at, "the byte before the bits per component is not 1");
        at = r.Offset();
        h.bitsPerComponent = r.U8("image header");
        // paletteKind is set by both palette branches above, so this covers an own palette and one
        // from "AV". Indexes may be 1, 4 or 8 bits wide; everything else must have 8 bits per
        // component.
        const bool indexed = h.paletteKind != 0;
        const bool bpcFits = indexed ? (h.bitsPerComponent == 1 || h.bitsPerComponent == 4 || h.bitsPerComponent == 8)
                                     : h.bitsPerComponent == 8;
        if (!bpcFits)
            throw DecodeError(at, "bits per component " + std::to_string(h.bitsPerComponent) + " for format kind " +
                                      std::to_string(h.format));
        at = r.Offset();
        h.method = r.U8("image header");
        switch (h.method) {
        case kMethodNone:
        case kMethodRowCodec:
        case kMethodOutside1:
        case kMethodOutside2: break;
        case kMethodJpeg: break;
        default: throw DecodeError(at, "compression method " + std::to_string(h.method));
        }
        // The two sides must agree: JPEG data with another format kind fails, and so does the JPEG
        // format with another method.
        if ((h.method == kMethodJpeg) != (h.format == kFormatJpeg))
            throw DecodeError(at, "compression method " + std::to_string(h.method) + " with format kind " +
                                      std::to_string(h.format));
        at = r.Offset();
        h.dataBytes = r.U32("image header");
        if (h.method == kMethodNone) {
            // Evaluated from left to right, so each row is rounded up to whole bytes before the
            // multiplication by the height: 4 bits per pixel and a width of 5 give 20 bits, 3
            // bytes per row. Only uncompressed data have a size that follows from the header; for
            // other methods the count is taken as given.
            const uint64_t expected = (uint64_t(h.BitsPerPixel()) * h.width + 7) / 8 * h.height;
            if (h.dataBytes != expected)
                throw DecodeError(at, "data byte count " + std::to_string(h.dataBytes) + " is not " +
                                          std::to_string(expected) + " for uncompressed data");
        }
    }

    // "DC"/"Dc"/"DD"/"Dd": position, mode, the advances, the byte length and the glyph codes.
    void ReadGlyphRun(ByteReader& r)
    {
        // The second letter chooses the layout: lower case has float positions and advances, upper
        // case i16. 'D' and 'd' carry a counted list of advances, 'C' and 'c' a single one.
        const bool floats = op_.code[1] == 'c' || op_.code[1] == 'd';
        const bool each = op_.code[1] == 'D' || op_.code[1] == 'd';
        floats ? (Float(r.F32()), Float(r.F32())) : (Int(r.I16()), Int(r.I16()));
        size_t at = r.Offset();
        uint8_t mode = r.U8();
        Int(mode);
        if (mode != (each ? 2 : 1))
            throw DecodeError(at,
                              "glyph run mode " + std::to_string(mode) + " (" + (each ? "2" : "1") + " expected)");
        // Stays 1 for "DC" and "Dc", which have no count field, so the loop below reads their one
        // advance. No operand is added for this implied count.
        int64_t advances = 1;
        if (each) {
            advances = r.U16("advance count");
            Int(advances);
            r.Need(uint64_t(advances) * (floats ? 4 : 2), "advances");
        }
        for (int64_t n = 0; n < advances; ++n) floats ? Float(r.F32()) : Int(r.I16());
        at = r.Offset();
        uint16_t bytes = r.U16("glyph byte length");
        Int(bytes);
        // "Dd" also carries a text of its own: one advance per character and the text's bytes, double-byte
        // characters as two. Its lengths never match the glyph form's (2 x (advances + 1)).
        if (op_.code[1] == 'd' && advances > 0 && bytes >= advances && bytes <= 2 * advances) {
            // Runs with zero advances do not come here, since a length of 0 would fit the range as
            // well and belongs to the glyph form. With 3 advances, 3 to 6 bytes are text, while 4
            // glyph codes take 8.
            r.Need(bytes, "text bytes");
            ReadTextCodes(r, at, bytes, advances);
            return;
        }
        if (bytes % 2) throw DecodeError(at, "glyph byte length " + std::to_string(bytes) + " is odd");
        // The list holds the steps between glyphs, one fewer than the glyphs: 3 advances go with 4
        // glyphs. An empty run with neither is accepted too. The single-advance forms take any
        // even length.
        if (each && !(advances + 1 == bytes / 2 || (advances == 0 && bytes == 0)))
            throw DecodeError(at,
                              std::to_string(bytes / 2) + " glyphs with " + std::to_string(advances) + " advances");
        r.Need(bytes, "glyph codes");
        for (int n = 0; n < bytes / 2; ++n) Int(r.U16());
    }

    // The characters of a text run's bytes, one code each: a lead byte of code page 932 takes the byte after it
    // while there are more bytes left than characters.
    void ReadTextCodes(ByteReader& r, size_t at, int64_t bytes, int64_t characters)
    {
        // For 2 characters in the bytes 82 A0 41, two bytes are left after the first and two
        // characters are still open, so 82 joins A0 as 0x82A0 and 41 stands alone. For 2
        // characters in 82 41 only one byte is left, so both become single codes. The test thus
        // keeps one byte for each character still to come.
        const auto lead = [](uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
        int64_t left = bytes;
        for (int64_t c = characters; c > 0; --c) {
            const uint8_t first = r.U8();
            --left;
            if (left >= c && lead(first)) {
                Int(first << 8 | r.U8());
                --left;
            } else {
                Int(first);
            }
        }
        if (left != 0)
            throw DecodeError(at, std::to_string(bytes) + " text bytes for " + std::to_string(characters) +
                                      " characters");
    }

    // "DE" (integer layout), "DH", "DL": their operands, then one glyph record.
    void ReadGlyphOperator(ByteReader& r, std::string_view code)
    {
        // Only the operands before the record differ; the glyph record has the same form for all
        // three.
        if (code == "DE") {
            ReadSpec(r, "ssbss");
        } else if (code == "DH") {
            Int(r.U32());
        } else {
            Int(r.U16());
        }
        ReadGlyph(r);
        op_.glyph = &glyph_;
    }

    // Reads the common header word, then gives the body to the bitmap or outline reader. glyph_ is
    // not cleared between records, so fields of the other form can hold old values: look at bitmap
    // before using any of them.
    void ReadGlyph(ByteReader& r)
    {
        GlyphRecord& g = glyph_;
        const size_t start = r.Offset();
        g.header = r.U32("glyph record");
        // The low 18 bits hold the length of the whole record, this header word included. That is
        // why 4 is taken off for the body, and why less than 8 is refused.
        g.length = g.header & 0x3FFFF;
        if (g.length % 4 || g.length < 8)
            throw DecodeError(start, "glyph record length " + std::to_string(g.length) +
                                         " is not a multiple of 4 of at least 8");
        r.Need(g.length - 4, "glyph record");
        // The body gets a reader of its own, which keeps a faulty glyph from reading into the next
        // operator. It has to be made before the skip moves r past the body, and its base offset
        // keeps error positions relative to the stream.
        ByteReader rec(r.Here(), g.length - 4, r.Offset());
        r.Skip(g.length - 4, "glyph record");
        g.bitmap = (g.header & 0x00400000) != 0;
        if (g.bitmap) {
            ReadBitmapGlyph(rec, start);
        } else {
            ReadOutlineGlyph(rec, start);
        }
    }

    static void CheckFill(ByteReader& rec, uint8_t fill)
    {
        // Reads rec to its end. The callers have already matched the record length against the
        // rounded size, so at most three fill bytes remain.
        while (!rec.AtEnd()) {
            size_t at = rec.Offset();
            if (rec.U8() != fill) throw DecodeError(at, "glyph record fill byte is not " + Hex2(fill));
        }
    }
    static std::string Hex2(uint8_t v)
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        return std::string("0x") + kDigits[v >> 4] + kDigits[v & 15];
    }

    void ReadBitmapGlyph(ByteReader& rec, size_t start)
    {
        GlyphRecord& g = glyph_;
        // The bits allowed are the length, the bitmap bit and the compressed bit 0x02000000. A bit
        // of the outline form in a bitmap header is an error.
        if (g.header & ~(0x3FFFFu | 0x00400000u | 0x02000000u))
            throw DecodeError(start, "bitmap glyph header " + Hex8(g.header) + " has unknown bits");
        g.compressed = (g.header & 0x02000000) != 0;
        g.originX = rec.F32("glyph record");
        g.originY = rec.F32("glyph record");
        g.height = rec.U16("glyph record");
        g.width = rec.U16("glyph record");
        size_t at = rec.Offset();
        g.rowBytes = rec.U8("glyph record");
        if (g.rowBytes != (g.width + 7) / 8)
            throw DecodeError(at, "bytes per row " + std::to_string(g.rowBytes) + " for a width of " +
                                      std::to_string(g.width));
        at = rec.Offset();
        if (rec.U8("glyph record") != 1) throw DecodeError(at, "the byte after the bytes per row is not 1");
        const uint64_t rows = uint64_t(g.rowBytes) * g.height;
        uint64_t dataSize = rows;
        // The output pointer is null here, so the call serves only to find how many coded bytes
        // the rows take up; the rows are not stored.
        if (g.compressed) {
            // The outside codec's data carry no length of their own: they end with the item that completes the
            // rows, and the fill follows. They are sent only when not longer than the rows.
            dataSize = DecodeOutsideCodecItems(rec.Here(), rec.Left(), nullptr, rows, rec.Offset());
            if (dataSize > rows)
                throw DecodeError(start, "compressed glyph of " + std::to_string(dataSize) +
                                             " bytes is longer than its " + std::to_string(rows) + " bytes of rows");
        }
        // 18 is the fixed part: header word 4, origin 8, height and width 4, bytes per row 1 and
        // the byte after it 1. For 27 data bytes, 45 is rounded up to 48, which leaves 3 fill
        // bytes.
        const uint64_t expected = (dataSize + 18 + 3) / 4 * 4;
        if (g.length != expected)
            throw DecodeError(start, "glyph record length " + std::to_string(g.length) + " does not fit " +
                                         std::to_string(dataSize) + " bytes of " +
                                         (g.compressed ? "compressed rows" : "rows") + " (" +
                                         std::to_string(expected) + ")");
        g.dataSize = static_cast<size_t>(dataSize);
        g.dataAt = rec.Skip(dataSize, "glyph rows");
        CheckFill(rec, 0x11);
    }

    static std::string Hex8(uint32_t v)
    {
        // The second part loses its own "0x", so the two halves join into one number of eight
        // digits.
        return Hex4(static_cast<uint16_t>(v >> 16)) + Hex4(static_cast<uint16_t>(v)).substr(2);
    }

    void ReadOutlineGlyph(ByteReader& rec, size_t start)
    {
        GlyphRecord& g = glyph_;
        if (g.header & ~(0x3FFFFu | 0x00200000u | 0x01000000u | 0x38000000u))
            throw DecodeError(start, "outline glyph header " + Hex8(g.header) + " has unknown bits");
        // These three bits go together: all set means bold, none set means not bold, and a mixture
        // is refused.
        const uint32_t boldBits = g.header & 0x38000000u;
        if (boldBits != 0 && boldBits != 0x38000000u)
            throw DecodeError(start, "outline glyph header " + Hex8(g.header) + " has part of the bold bits");
        g.floatPoints = (g.header & 0x00200000) != 0;
        g.shade = (g.header & 0x01000000) != 0;
        g.bold = boldBits != 0;
        g.pointCount = rec.U16("glyph record");
        g.typeCount = rec.U16("glyph record");
        // A point is two floats or two i16 values. Flags take half a byte each, so an odd count is
        // rounded up. With 3 integer points and 5 flags, 12 + 3 bytes and the 8 of header word and
        // counts make 23, rounded up to 24.
        const uint64_t pointBytes = uint64_t(g.pointCount) * (g.floatPoints ? 8 : 4);
        const uint64_t typeBytes = (uint64_t(g.typeCount) + 1) / 2;
        const uint64_t expected = (pointBytes + typeBytes + 8 + 3) / 4 * 4;
        if (g.length != expected)
            throw DecodeError(start, "glyph record length " + std::to_string(g.length) + " does not fit " +
                                         std::to_string(g.pointCount) + " points and " + std::to_string(g.typeCount) +
                                         " flags (" + std::to_string(expected) + ")");
        // Two entries per point, stored one after the other. The counts have already been matched
        // to the record length, so these sizes are bounded by the bytes present.
        g.points.resize(size_t(g.pointCount) * 2);
        g.rawPoints.resize(size_t(g.pointCount) * 2);
        for (size_t n = 0; n < g.points.size(); ++n) {
            // rawPoints keeps what was sent: the float's bit pattern or the plain integer. points
            // has the usable value, where an integer counts 64ths, so -96 becomes -1.5.
            if (g.floatPoints) {
                float f = rec.F32("glyph points");
                g.points[n] = f;
                std::memcpy(&g.rawPoints[n], &f, 4);
            } else {
                int16_t v = rec.I16("glyph points");
                g.rawPoints[n] = v;
                g.points[n] = v / 64.0f;
            }
        }
        g.types.resize(g.typeCount);
        for (size_t n = 0; n < g.typeCount; n += 2) {
            uint8_t b = rec.U8("glyph flags");
            // The high half holds the earlier flag: a byte 0x12 gives flag 1, then flag 2. With an
            // odd count the last low half has no flag and must be 0.
            g.types[n] = b >> 4;
            if (n + 1 < g.typeCount) {
                g.types[n + 1] = b & 15;
            } else if (b & 15) {
                throw DecodeError(rec.Offset() - 1, "the unused low half of the last flag byte is not 0");
            }
        }
        CheckFill(rec, 0x22);
        // The extra leading points and flags: two equal points of one font metric and the flags 1, 5, 1, 5.
        g.extra = g.floatPoints && g.pointCount >= 2 && g.typeCount >= 4 && g.types[0] == 1 && g.types[1] == 5 &&
                  g.types[2] == 1 && g.types[3] == 5 && g.points[0] == g.points[1] && g.points[1] == g.points[2] &&
                  g.points[2] == g.points[3];
        // Comes last because it needs the complete flag list and the point count.
        CheckOutline(start);
    }

    // The flags must use exactly the points given: 1 and 2 take one point each, 4 (a Bézier) three, 5 and 6
    // none; 6 ends the outline and only the last flag may be 6.
    void CheckOutline(size_t start)
    {
        const GlyphRecord& g = glyph_;
        // Flags 1, 2, 4, 5, 6 use 1 + 1 + 3 + 0 + 0 = 5 points, so the record must hold exactly 5.
        // Anyone drawing the outline can then take points flag by flag without running out.
        uint64_t used = 0;
        for (size_t n = 0; n < g.types.size(); ++n) {
            switch (g.types[n]) {
            case 1:
            case 2: used += 1; break;
            case 4: used += 3; break;
            case 5: break;
            case 6:
                if (n + 1 != g.types.size()) throw DecodeError(start, "end-of-outline flag before the last flag");
                break;
            default: throw DecodeError(start, "outline flag " + std::to_string(g.types[n]));
            }
        }
        // An outline without any flags is accepted, and the count check below then requires that
        // it has no points either.
        if (!g.types.empty() && g.types.back() != 6) throw DecodeError(start, "the outline does not end with flag 6");
        if (used != g.pointCount)
            throw DecodeError(start, "the outline flags use " + std::to_string(used) + " points of " +
                                         std::to_string(g.pointCount));
    }

    // "Ec": colour, paper source, paper code; a custom size ('Q') adds width and height.
    void ReadPageSetup(ByteReader& r)
    {
        Int(r.U8());
        Int(r.U8());
        uint8_t code = r.U8();
        Int(code);
        if (code == 'Q') {
            Float(r.F32());
            Float(r.F32());
        }
    }

    // "Eg": the name, its transform, the style; style 2 adds a size code, 'Q' a size.
    void ReadFontByName(ByteReader& r)
    {
        ReadSpec(r, "Nffffffb");
        // The style is the last letter of the spec, so it is the last operand at this point. This
        // test has to stay ahead of any further Int or Float call.
        if (op_.operands.back().i != 2) return;
        uint8_t code = r.U8();
        Int(code);
        if (code == 'Q') {
            Float(r.F32());
            Float(r.F32());
        }
    }

    // "EP": one piece of a job-log comment, 1 to 255 bytes.
    void ReadComment(ByteReader& r)
    {
        // The length byte is both the limit and the first operand, so a zero is reported at its
        // own position.
        size_t at = r.Offset();
        uint8_t n = r.U8();
        if (n == 0) throw DecodeError(at, "empty job-log comment");
        Int(n);
        Text(r.Skip(n, "comment"), n);
    }

    const uint8_t* data_;
    size_t size_;
    StreamHandler& handler_;
    Operator op_;
    uint8_t space_ = 0;
    ImageHeader image_;
    Stencil stencil_;
    GlyphRecord glyph_;
    // Zero means that no "AV" has been read yet. These three outlive the single operator, unlike
    // space_, and are not reset in ReadOperator.
    uint8_t paletteKind_ = 0;
    uint16_t paletteEntries_ = 0;
    size_t paletteAt_ = 0;
};

}  // namespace

// Each call makes its own Decoder, so no palette or other state passes from one stream to the
// next. A DecodeError goes through to the caller.
void DecodeStream(const uint8_t* data, size_t size, StreamHandler& handler) { Decoder(data, size, handler).Run(); }

}  // namespace qvrkq
