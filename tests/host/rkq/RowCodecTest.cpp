// The row codec's decoder over bit streams written by hand from the code tables, and the image data of "Cq"
// through each decoder (uncompressed at every depth, row codec, JPEG, the outside codec).
#include <algorithm>

#include "host/rkq/Image.h"
#include "support/JpegWriter.h"
#include "support/RkqBuilder.h"

namespace {

// Bits written as text ("10 011 …", blanks ignored), packed first bit first; the last byte is completed
// with 1 bits, as after the end code.
std::vector<uint8_t> CodeBits(const std::string& text)
{
    std::vector<uint8_t> out;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
        ++n;
    }
    for (; n % 8; ++n) out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    return out;
}

std::string Binary(uint32_t value, int bits)
{
    std::string s;
    for (int i = bits - 1; i >= 0; --i) s += (value >> i) & 1 ? '1' : '0';
    return s;
}

// The length codes, transcribed: first length of the range, its code, its extra bits.
struct LengthRange {
    uint32_t first, last;
    const char* code;
    int extra;
};
constexpr LengthRange kLengthRanges[] = {
    {1, 1, "00", 0},         {2, 2, "010", 0},           {3, 3, "011", 0},      {4, 5, "100", 1},
    {6, 9, "101", 2},        {10, 25, "110", 4},         {26, 33, "111000", 3}, {34, 41, "111001", 3},
    {42, 49, "111010", 3},   {50, 65, "111011", 4},      {66, 97, "111100", 5}, {98, 161, "111101", 6},
    {162, 673, "111110", 9}, {674, 17057, "111111", 14},
};

std::string LengthBits(uint32_t n)
{
    for (const LengthRange& r : kLengthRanges)
        if (n >= r.first && n <= r.last) return std::string(r.code) + " " + Binary(n - r.first, r.extra);
    ADD_FAILURE() << "no length code for " << n;
    return "";
}

// The difference codes, transcribed: magnitude range, code, extra bits (after the sign bit).
std::string DifferenceBits(int d)
{
    if (d == 0) return "000";
    if (d == 1) return "001";
    if (d == -1) return "010";
    struct Range {
        int first, last;
        const char* code;
        int extra;
    };
    static constexpr Range kRanges[] = {{2, 3, "011", 1},   {4, 7, "100", 2},    {8, 15, "101", 3},
                                        {16, 47, "110", 5}, {48, 79, "1110", 5}, {80, 128, "1111", 6}};
    const int m = d < 0 ? -d : d;
    for (const Range& r : kRanges)
        if (m >= r.first && m <= r.last)
            return std::string(r.code) + (d < 0 ? " 1 " : " 0 ") +
                   Binary(static_cast<uint32_t>(m - r.first), r.extra);
    ADD_FAILURE() << "no difference code for " << d;
    return "";
}

const std::string kEnd = " 11111 111";

std::vector<uint8_t> Decode(const std::string& bits, uint32_t width, uint32_t height, unsigned bytes = 1)
{
    std::vector<uint8_t> data = CodeBits(bits);
    return qvrkq::DecodeRowCodec(data.data(), data.size(), width, height, bytes);
}

// The reason of the DecodeError that decoding throws, or "" when it decodes.
std::string DecodeFailure(const std::vector<uint8_t>& data, uint32_t width, uint32_t height, unsigned bytes = 1)
{
    try {
        qvrkq::DecodeRowCodec(data.data(), data.size(), width, height, bytes);
    } catch (const qvrkq::DecodeError& e) {
        return e.Reason();
    }
    return "";
}

TEST(RkqRowCodecTest, WorkedExample)
{
    const std::vector<uint8_t> data = {0x3A, 0x1F, 0xFF};
    EXPECT_EQ(qvrkq::DecodeRowCodec(data.data(), data.size(), 4, 1, 1), (std::vector<uint8_t>{0, 0, 0, 5}));
    EXPECT_EQ(CodeBits("0 011 10 100 0 01" + kEnd), data);
}

TEST(RkqRowCodecTest, EveryLengthCodeRange)
{
    // A run over the fill pixel of exactly n pixels, then a literal 7: the band is full only when the run
    // has the length the code says.
    for (const LengthRange& r : kLengthRanges) {
        for (uint32_t n : {r.first, r.last}) {
            std::vector<uint8_t> out = Decode("0 " + LengthBits(n) + " 10 " + DifferenceBits(7) + kEnd, n + 1, 1);
            ASSERT_EQ(out.size(), n + 1u) << n;
            EXPECT_EQ(out[n - 1], 0) << n;
            EXPECT_EQ(out[n], 7) << n;
        }
    }
}

TEST(RkqRowCodecTest, EveryDifferenceCodeRange)
{
    const std::vector<int> differences = {0,   1,  -1, 2,   3,  -2, -3,  4,  7,   -7,   8,   15,
                                          -15, 16, 47, -47, 48, 79, -79, 80, 128, -128, 100, -100};
    std::string bits;
    std::vector<uint8_t> expected;
    int value = 0;  // the fill pixel left of column 0
    for (int d : differences) {
        bits += " 10 " + DifferenceBits(d);
        value = (value + d + 256) % 256;
        expected.push_back(static_cast<uint8_t>(value));
    }
    EXPECT_EQ(Decode(bits + kEnd, static_cast<uint32_t>(differences.size()), 1), expected);
}

TEST(RkqRowCodecTest, CodeModesAndTheSwitch)
{
    // Mode 0: literal 10, run 0. After the escape and a 0 bit, mode 1: literal 0, run 10. A second switch
    // returns to mode 0.
    const std::string bits = "10 " + DifferenceBits(4) +    // 4
                             " 11111 0" +                   // to mode 1
                             " 0 " + DifferenceBits(1) +    // 5
                             " 10 " + LengthBits(2) +       // after a literal: left, 5 5
                             " 11111 0" +                   // to mode 0
                             " 10 " + DifferenceBits(-2) +  // 3
                             " 0 " + LengthBits(1) + kEnd;  // after a literal: left, 3
    EXPECT_EQ(Decode(bits, 6, 1), (std::vector<uint8_t>{4, 5, 5, 5, 3, 3}));
}

TEST(RkqRowCodecTest, RunOf17057AndItsContinuation)
{
    // After a run of exactly 17057 the after-run flag stays 0, so symbol 1 is the left kind again.
    std::vector<uint8_t> out =
        Decode("10 " + DifferenceBits(9) + " 0 " + LengthBits(17057) + " 0 " + LengthBits(2) + kEnd, 17060, 1);
    ASSERT_EQ(out.size(), 17060u);
    EXPECT_EQ(out[17057], 9);
    EXPECT_EQ(out[17059], 9);
    // After any other run symbol 1 is list position 2: above, the fill pixel in the first row.
    EXPECT_EQ(Decode("10 " + DifferenceBits(9) + " 0 " + LengthBits(5) + " 0 " + LengthBits(2) + kEnd, 8, 1),
              (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 0, 0}));
}

TEST(RkqRowCodecTest, FillPixelAtRowAndColumnEdges)
{
    // Left at column 0 is the fill pixel, not the last pixel of the row before; above-right at the last
    // column is the fill pixel (list position 4, symbol 3 after a run).
    EXPECT_EQ(Decode("10 " + DifferenceBits(5) + " 10 " + DifferenceBits(1) + " 0 " + LengthBits(1) + " 11100 " +
                         LengthBits(1) + kEnd,
                     2, 2),
              (std::vector<uint8_t>{5, 6, 0, 0}));
    // Runs go on over row ends in raster order: a left run, and an above run.
    EXPECT_EQ(Decode("10 " + DifferenceBits(7) + " 0 " + LengthBits(5) + kEnd, 3, 2),
              (std::vector<uint8_t>{7, 7, 7, 0, 0, 0}));
    EXPECT_EQ(Decode("10 " + DifferenceBits(3) + " 110 " + LengthBits(5) + kEnd, 3, 2),
              (std::vector<uint8_t>{3, 0, 0, 3, 0, 0}));
    // Far for 8-bit pixels is 8 to the left: the fill pixel before column 8, then the pixel itself.
    std::string bits;
    for (int x = 0; x < 8; ++x) bits += " 10 " + DifferenceBits(1);
    bits += " 11110 " + LengthBits(2);  // far, at list position 5
    EXPECT_EQ(Decode(bits + kEnd, 10, 1), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));
}

TEST(RkqRowCodecTest, TwentyFourBitPixels)
{
    // Three differences per literal in stored order from the white fill pixel; far is above two to the
    // right; the decoded rows carry three bytes a pixel (the encoder's pad byte is never coded).
    const std::string bits =
        "10 " + DifferenceBits(1) + " " + DifferenceBits(17) + " " + DifferenceBits(0) +    // 00 10 ff
        " 10 " + DifferenceBits(0) + " " + DifferenceBits(0) + " " + DifferenceBits(-1) +   // 00 10 fe
        " 10 " + DifferenceBits(2) + " " + DifferenceBits(-16) + " " + DifferenceBits(2) +  // 02 00 00
        " 11110 " + LengthBits(1) +                                                         // far of (1, 0): (0, 2)
        " 0 " + LengthBits(2) + kEnd;  // after a run symbol 1 is position 2: left
    EXPECT_EQ(Decode(bits, 3, 2, 3), (std::vector<uint8_t>{0x00, 0x10, 0xFF, 0x00, 0x10, 0xFE, 0x02, 0x00, 0x00, 0x02,
                                                           0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00}));
    // A 24-bit band of the white fill pixel only.
    EXPECT_EQ(Decode("0 " + LengthBits(4) + kEnd, 2, 2, 3), std::vector<uint8_t>(12, 0xFF));
}

TEST(RkqRowCodecTest, BadStreamsAreErrorsNotLoops)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t width, height;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no end code", {0x3A}, 4, 1, "end before the end code"},
        {"empty data", {}, 1, 1, "end before the end code"},
        {"run beyond the band", CodeBits("0 " + LengthBits(5) + kEnd), 4, 1,
         "run of 5 pixels beyond the band (4 left)"},
        {"literal beyond the band", CodeBits("0 " + LengthBits(4) + " 10 000" + kEnd), 4, 1,
         "literal beyond the band"},
        {"band ends early", CodeBits("0 " + LengthBits(3) + kEnd), 4, 1, "ends after 3 of 4 pixels"},
        {"symbol 5 after a run", CodeBits("0 " + LengthBits(1) + " 11110 " + LengthBits(1) + kEnd), 2, 1,
         "run symbol 5 after a run"},
        {"escape that is neither", CodeBits("0 " + LengthBits(1) + " 11111 101" + kEnd), 1, 1,
         "neither a mode switch"},
        {"difference beyond 128", CodeBits("10 1111 0 111111" + kEnd), 1, 1, "difference 143 beyond 128"},
        {"padding with a 0 bit", {0x3A, 0x1F, 0xFE}, 4, 1, "padding"},
        {"data after the end code", {0x3A, 0x1F, 0xFF, 0xFF}, 4, 1, "data after"},
        {"a band too large for its data", {0x3A, 0x1F, 0xFF}, 65535, 65535, "cannot come from 3 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_NE(DecodeFailure(c.data, c.width, c.height).find(c.reason), std::string::npos) << c.name;
    // Mode switches alone, over and over, end with the data.
    std::string switches;
    for (int i = 0; i < 64; ++i) switches += " 11111 0";
    EXPECT_NE(DecodeFailure(CodeBits(switches), 1, 1).find("end before the end code"), std::string::npos);
}

// A JPEG of width x height with 1 or 3 components (quality 100 and no subsampling, so that the decoded values
// stay close to the pixels).
std::vector<uint8_t> JpegOf(const std::vector<uint8_t>& pixels, int width, int height, int components)
{
    const std::string jpeg =
        qvtest::WriteJpeg({.width = width, .height = height, .components = components, .quality = 100},
                          [&](int y, unsigned char* row) {
                              std::copy_n(pixels.data() + size_t(y) * width * components, size_t(width) * components,
                                          row);
                          });
    return {jpeg.begin(), jpeg.end()};
}

TEST(RkqImageDataTest, EachDecoderGivesTheStoredRows)
{
    using qvtest::RkqBuilder;
    struct Case {
        const char* name;
        RkqBuilder::Image image;
        qvrkq::ImagePixels::Kind kind;
        unsigned bits;
        std::vector<uint8_t> pixels;
        int tolerance;
    };
    auto image = [](unsigned w, unsigned h, unsigned format, unsigned bpc, unsigned method, std::vector<uint8_t> data,
                    std::vector<uint8_t> palette = {}) {
        RkqBuilder::Image im;
        im.width = w;
        im.height = h;
        im.format = format;
        im.bpc = bpc;
        im.method = method;
        im.data = std::move(data);
        im.palette = std::move(palette);
        return im;
    };
    using Kind = qvrkq::ImagePixels::Kind;
    const std::vector<uint8_t> bgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 40, 80, 120};
    // Gray ink 10, 200, 30, 250 stored complemented in the JPEG: 245, 55, 225, 5.
    const std::vector<Case> cases = {
        {"1-bit indices",
         image(9, 2, 11, 1, 1, {0xA5, 0x80, 0x00, 0x00}, {0, 0, 0, 255, 255, 255}),
         Kind::Indexed,
         1,
         {0xA5, 0x80, 0x00, 0x00},
         0},
        {"4-bit gray palette",
         image(3, 1, 10, 4, 1, {0x12, 0x30}, {0, 85, 170, 255}),
         Kind::Indexed,
         4,
         {0x12, 0x30},
         0},
        {"8-bit indices",
         image(2, 2, 11, 8, 1, {0, 1, 1, 0}, {0, 0, 0, 255, 255, 255}),
         Kind::Indexed,
         8,
         {0, 1, 1, 0},
         0},
        // The outside codec, one literal item of 4 bytes; type 2 stores the second row XORed with the first:
        // A5 ^ 5A = FF, 80 ^ 00 = 80.
        {"outside codec type 1",
         image(9, 2, 11, 1, 7, {0x03, 0xA5, 0x80, 0x5A, 0x00}, {0, 0, 0, 255, 255, 255}),
         Kind::Indexed,
         1,
         {0xA5, 0x80, 0x5A, 0x00},
         0},
        {"outside codec type 2",
         image(9, 2, 11, 1, 6, {0x03, 0xA5, 0x80, 0xFF, 0x80}, {0, 0, 0, 255, 255, 255}),
         Kind::Indexed,
         1,
         {0xA5, 0x80, 0x5A, 0x00},
         0},
        {"gray", image(2, 2, 3, 8, 1, {10, 200, 30, 250}), Kind::Gray, 8, {10, 200, 30, 250}, 0},
        {"RGB", image(2, 2, 4, 8, 1, bgr), Kind::Bgr, 24, bgr, 0},
        {"row codec, 8 bits", image(4, 1, 3, 8, 8, {0x3A, 0x1F, 0xFF}), Kind::Gray, 8, {0, 0, 0, 5}, 0},
        {"row codec, 24 bits", image(2, 1, 4, 8, 8, CodeBits("0 " + LengthBits(2) + kEnd)), Kind::Bgr, 24,
         std::vector<uint8_t>(6, 0xFF), 0},
        {"JPEG, 3 components", image(2, 2, 5, 8, 4, JpegOf(bgr, 2, 2, 3)), Kind::Bgr, 24, bgr, 12},
        {"JPEG, gray",
         image(2, 2, 5, 8, 4, JpegOf({245, 55, 225, 5}, 2, 2, 1)),
         Kind::Gray,
         8,
         {10, 200, 30, 250},
         3},
    };
    for (const Case& c : cases) {
        RkqBuilder b;
        b.ImageOp(c.image);
        // The header as the decoder reads it, then the pixels.
        struct Catch : qvrkq::StreamHandler {
            qvrkq::ImageHeader header;
            void HeaderLine(std::string_view) override {}
            void IdLine(std::string_view) override {}
            void TrailerLine(std::string_view) override {}
            void Op(const qvrkq::Operator& op) override
            {
                if (op.image) header = *op.image;
            }
        } handler;
        RkqBuilder job;
        job.BeginJob().Bytes(b.bytes).EndJob();
        qvrkq::DecodeStream(job.bytes.data(), job.bytes.size(), handler);
        qvrkq::ImagePixels px = qvrkq::DecodeImagePixels(handler.header, job.bytes.data());
        EXPECT_EQ(px.kind, c.kind) << c.name;
        EXPECT_EQ(px.bitsPerPixel, c.bits) << c.name;
        ASSERT_EQ(px.bytes.size(), c.pixels.size()) << c.name;
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_NEAR(px.bytes[i], c.pixels[i], c.tolerance) << c.name << " byte " << i;
    }
}

TEST(RkqImageDataTest, DamagedOutsideCodecAndJpegAreClearErrors)
{
    qvrkq::ImageHeader h;
    h.width = 8;
    h.height = 1;
    h.sourceFlag = 2;
    h.format = 11;
    h.bitsPerComponent = 1;
    h.method = 7;
    h.dataBytes = 2;
    h.dataAt = 0;
    const uint8_t byte = 0;
    // Two literal bytes announced, one there.
    const uint8_t cut[2] = {0x01, 0xAA};
    try {
        qvrkq::DecodeImagePixels(h, cut);
        ADD_FAILURE() << "method 7 decoded";
    } catch (const qvrkq::DecodeError& e) {
        EXPECT_EQ(e.Reason(), "outside codec item runs past the end of the data");
    }
    // The codec takes 1-bit bitmaps only.
    h.bitsPerComponent = 8;
    try {
        qvrkq::DecodeImagePixels(h, &byte);
        ADD_FAILURE() << "8-bit outside codec data decoded";
    } catch (const qvrkq::DecodeError& e) {
        EXPECT_EQ(e.Reason(), "outside codec data with 8 bits a pixel");
    }
    // A header that asks for more than a decoded image may hold is refused before anything is allocated.
    h.width = h.height = 65535;
    h.format = 4;
    h.bitsPerComponent = 8;
    h.method = 8;
    try {
        qvrkq::DecodeImagePixels(h, &byte);
        ADD_FAILURE() << "a 65535 x 65535 image decoded";
    } catch (const qvrkq::DecodeError& e) {
        EXPECT_EQ(e.Reason(), "an image of 65535 x 65535 pixels is too large to decode");
    }
    std::vector<uint8_t> jpeg = JpegOf({1, 2, 3, 4}, 2, 2, 1);
    jpeg.resize(jpeg.size() / 2);
    unsigned components = 0;
    EXPECT_THROW(qvrkq::DecodeJpeg(jpeg.data(), jpeg.size(), 2, 2, 0, &components), qvrkq::DecodeError);
    std::vector<uint8_t> whole = JpegOf({1, 2, 3, 4}, 2, 2, 1);
    EXPECT_THROW(qvrkq::DecodeJpeg(whole.data(), whole.size(), 2, 3, 0, &components), qvrkq::DecodeError);
}

}  // namespace
