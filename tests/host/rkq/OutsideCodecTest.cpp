// The outside codec's run-length data, decoded from bytes worked out by hand from the stand-in's documented
// format, and damaged data refused at the right offset.
#include <gtest/gtest.h>

#include "host/rkq/Image.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(RkqOutsideCodecTest, DecodesLiteralAndRunItemsOfBothTypes)
{
    // The documented example: 16 x 2 with the rows FF FF and FF 00. Type 1: three copies of FF, one literal
    // 00; type 2: four literal bytes, the second row stored as its XOR with the first (00 FF).
    EXPECT_EQ(qvrkq::DecodeOutsideCodec(Bytes{0x81, 0xFF, 0x00, 0x00}.data(), 4, 16, 2, false),
              (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(qvrkq::DecodeOutsideCodec(Bytes{0x03, 0xFF, 0xFF, 0x00, 0xFF}.data(), 5, 16, 2, true),
              (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
    // Type 2 XORs each row with the row decoded before it, not with the stored one: 0F, F0, FF stored give
    // 0F, 0F ^ F0 = FF, FF ^ FF = 00.
    EXPECT_EQ(qvrkq::DecodeOutsideCodec(Bytes{0x02, 0x0F, 0xF0, 0xFF}.data(), 4, 8, 3, true),
              (Bytes{0x0F, 0xFF, 0x00}));

    // The longest items: 0xFF is 129 copies, 0x7F 128 literal bytes; 12 pixels a row are 2 bytes (257 rows
    // hold 514 bytes: 129 + 128 + 257 more from two runs of 129 and 128).
    Bytes data = {0xFF, 0xAA, 0x7F};
    for (int n = 0; n < 128; ++n) data.push_back(uint8_t(n));
    data.insert(data.end(), {0xFF, 0x55, 0xFE, 0x01});
    Bytes expected(129, 0xAA);
    for (int n = 0; n < 128; ++n) expected.push_back(uint8_t(n));
    expected.insert(expected.end(), 129, 0x55);
    expected.insert(expected.end(), 128, 0x01);
    EXPECT_EQ(qvrkq::DecodeOutsideCodec(data.data(), data.size(), 12, 257, false), expected);

    // An empty bitmap has empty data.
    EXPECT_TRUE(qvrkq::DecodeOutsideCodec(nullptr, 0, 0, 5, true).empty());
}

TEST(RkqOutsideCodecTest, DamagedDataNameTheOffset)
{
    // All 16 x 2 bitmaps (4 bytes) unless given; offsets counted from a base of 100.
    struct Case {
        const char* name;
        Bytes data;
        size_t offset;
        const char* reason;
        uint32_t width = 16, height = 2;
    };
    const std::vector<Case> cases = {
        {"ends between items", {0x81, 0xFF}, 102, "end after 3 of 4 bytes"},
        {"ends inside a literal item", {0x03, 0xFF, 0xFF}, 100, "runs past the end"},
        {"run control without its byte", {0x02, 0xFF, 0xFF, 0x00, 0x80}, 104, "runs past the end"},
        {"run past the bitmap", {0x83, 0xFF}, 100, "decodes past the bitmap's 4 bytes"},
        {"literal past the bitmap", {0x00, 0xFF, 0x03, 1, 2, 3, 4}, 102, "decodes past"},
        {"bytes after the bitmap", {0x81, 0xFF, 0x00, 0x00, 0x00}, 104, "1 bytes follow"},
        // 65535 x 65535 pixels from 4 bytes: refused before anything is allocated.
        {"more than the data can make", {0xFF, 0, 0xFF, 0}, 100, "cannot make a bitmap", 65535, 65535},
    };
    for (const Case& c : cases) {
        try {
            qvrkq::DecodeOutsideCodec(c.data.data(), c.data.size(), c.width, c.height, true, 100);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const qvrkq::DecodeError& e) {
            EXPECT_EQ(e.Offset(), c.offset) << c.name << ": " << e.what();
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

}  // namespace
