#include "render/output/RowEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/rkq/ByteReader.h"
#include "host/rkq/Image.h"

namespace qvtest {
namespace {

using namespace Qvrend;

// Bytes of a bit string written most significant bit first ('0' and '1'; spaces are ignored), the last
// byte completed with 1 bits as the end of a band is.
std::vector<uint8_t> RowBits(const std::string& text)
{
    std::vector<uint8_t> bytes;
    int count = 0;
    uint8_t byte = 0;
    for (char c : text) {
        if (c == ' ') continue;
        byte = static_cast<uint8_t>(byte << 1 | (c == '1'));
        if (++count == 8) {
            bytes.push_back(byte);
            count = 0;
            byte = 0;
        }
    }
    if (count) bytes.push_back(static_cast<uint8_t>(byte << (8 - count) | ((1 << (8 - count)) - 1)));
    return bytes;
}

// The whole band through the encoder, in one output buffer.
std::vector<uint8_t> EncodeBand(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, int bits)
{
    RowEncoder* e = CreateRowEncoder(width, static_cast<int32_t>(height), bits);
    EXPECT_NE(e, nullptr);
    if (!e) return {};
    const size_t stride = size_t(width) * (bits / 8);
    std::vector<uint8_t> out(pixels.size() * 2 + 64 + height * 8);
    int32_t total = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const int32_t n = EncodeRowInto(e, pixels.data() + y * stride, out.data() + total,
                                        static_cast<int32_t>(out.size()) - total);
        EXPECT_GE(n, 0) << "row " << y;
        if (n < 0) {
            FinishRowEncoder(e, nullptr, 0);
            return {};
        }
        total += n;
    }
    const int32_t end = FinishRowEncoder(e, out.data() + total, static_cast<int32_t>(out.size()) - total);
    EXPECT_GT(end, 0);
    out.resize(size_t(total + std::max(end, 0)));
    return out;
}

std::string Ones(int n) { return std::string(size_t(n), '1'); }

struct RowCodecCase {
    const char* name;
    int bits;
    uint32_t width, height;
    std::vector<uint8_t> pixels;
    std::string expected;  // bit string
};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RowEncoderTest, CodesBandsBitForBit)
{
    const std::string end = "11111 111";
    const std::string fullChunk = "0 111111" + Ones(14);  // symbol 1 (mode 0), length 17057
    // 40,000 fill pixels: one left run, carried from row to row and written at the end in chunks of 17057,
    // 17057 and 5886 (674 + 5212).
    const std::string fillBand = fullChunk + fullChunk + "0 111111 01010001011100" + end;
    const std::vector<RowCodecCase> cases = {
        {"worked example", 8, 4, 1, {0, 0, 0, 5}, "0 011 10 100 0 01" + end},
        {"8-bit fill band", 8, 1000, 40, std::vector<uint8_t>(40000, 0), fillBand},
        {"24-bit white band", 24, 100, 400, std::vector<uint8_t>(120000, 0xFF), fillBand},
        // A literal, then a left run of exactly 17057: the after-run flag stays 0, so the above run that
        // follows (waiting at the row end) is sent as symbol 2 for list position 2.
        {"run of 17057", 8, 17061, 1, Concat(std::vector<uint8_t>(17058, 5), {0, 0, 0}),
         "10 100 0 01" + fullChunk + "110 011" + end},
        // Three differences; the pad byte is never coded. FE-FF = -1; 00-FF folds to +1; 7F-FF = -128.
        {"24-bit literal", 24, 1, 1, {0xFE, 0x00, 0x7F}, "10 010 001 1111 1 110000" + end},
        // Row 0: eight literals and a left run of two that waits at the row end: the balance is -8 (the
        // run is not counted yet), so the mode changes to 1 at the row end. Row 1 writes the run first
        // (symbol 1 is 10 in mode 1, and counts +1), a literal (0 in mode 1), and a run of nine that waits
        // for the end of the band.
        {"mode switch at a row end", 8, 10, 2, Concat({1, 2, 3, 4, 5, 6, 7, 8, 8, 8}, std::vector<uint8_t>(10, 5)),
         "10 001 10 001 10 001 10 001 10 001 10 001 10 001 10 001 11111 0"
         "10 010  0 100 0 01  10 101 11" +
             end},
    };
    for (const RowCodecCase& c : cases) {
        EXPECT_EQ(EncodeBand(c.pixels, c.width, c.height, c.bits), RowBits(c.expected)) << c.name;
    }
}

TEST(RowEncoderTest, WorkedExampleBytes)
{
    EXPECT_EQ(EncodeBand({0, 0, 0, 5}, 4, 1, 8), (std::vector<uint8_t>{0x3A, 0x1F, 0xFF}));
}

TEST(RowEncoderTest, RefusesRowsBeyondTheBuffers)
{
    struct {
        uint32_t width;
        int bits;
        bool made;
    } const cases[] = {{65515, 8, true},   {65516, 8, false}, {16378, 24, true},
                       {16379, 24, false}, {10, 16, false},   {10, 32, true}};
    for (const auto& c : cases) {
        RowEncoder* e = CreateRowEncoder(c.width, 0, c.bits);
        EXPECT_EQ(e != nullptr, c.made) << c.width << " pixels of " << c.bits;
        if (e) FinishRowEncoder(e, nullptr, 0);
    }
}

TEST(RowEncoderTest, FullOutputAndRowLimitFailEveryLaterRow)
{
    const std::vector<uint8_t> row = {9, 200, 3, 77, 140, 12, 250, 31};
    uint8_t out[64];
    // Eight literals need more than two bytes.
    RowEncoder* e = CreateRowEncoder(8, 0, 8);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(EncodeRowInto(e, row.data(), out, 2), -1);
    EXPECT_EQ(EncodeRowInto(e, row.data(), out, sizeof out), -1);
    EXPECT_EQ(FinishRowEncoder(e, out, sizeof out), -1);  // bytes were lost: the stream would not decode

    e = CreateRowEncoder(8, 1, 8);
    ASSERT_NE(e, nullptr);
    EXPECT_GT(EncodeRowInto(e, row.data(), out, sizeof out), 0);
    EXPECT_EQ(EncodeRowInto(e, row.data(), out, sizeof out), -1);
    EXPECT_EQ(e->status, 0);
    EXPECT_EQ(FinishRowEncoder(e, nullptr, 0), -1);

    e = CreateRowEncoder(8, 0, 8);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(EncodeRowInto(e, nullptr, out, sizeof out), -1);
    EXPECT_EQ(EncodeRowInto(e, row.data(), nullptr, sizeof out), -1);
    EXPECT_EQ(FinishRowEncoder(e, out, 0), -1);  // the end code does not fit
}

// Random bands of runs, repeated rows and noise, coded here and decoded by the print-file reader.
TEST(RowEncoderTest, RandomBandsDecodeToTheirPixels)
{
    std::mt19937 rng(20261215);
    for (int round = 0; round < 300; ++round) {
        const int bits = round % 2 ? 24 : 8;
        const uint32_t bpp = uint32_t(bits / 8);
        const uint32_t width = 1 + rng() % 90;
        const uint32_t height = 1 + rng() % 40;
        std::vector<uint8_t> pixels(size_t(width) * height * bpp);
        const uint32_t palette = 1 + rng() % 6;  // few colours make runs and reference matches
        for (size_t p = 0; p < size_t(width) * height; ++p) {
            const uint32_t mode = rng() % 10;
            for (uint32_t b = 0; b < bpp; ++b) {
                uint8_t v;
                if (mode < 3 && p >= width) v = pixels[(p - width) * bpp + b];        // the row above
                else if (mode < 6 && p > 0) v = pixels[(p - 1) * bpp + b];            // the left pixel
                else if (mode < 9) v = static_cast<uint8_t>((rng() % palette) * 51);  // a few levels
                else v = static_cast<uint8_t>(rng());                                 // noise
                pixels[p * bpp + b] = v;
            }
        }
        const std::vector<uint8_t> coded = EncodeBand(pixels, width, height, bits);
        try {
            EXPECT_EQ(qvrkq::DecodeRowCodec(coded.data(), coded.size(), width, height, bpp), pixels)
                << "round " << round << ": " << width << "x" << height << "x" << bits;
        } catch (const qvrkq::DecodeError& error) {
            ADD_FAILURE() << "round " << round << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace qvtest
