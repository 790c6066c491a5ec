// The render description reader of the rasteriser over a hand-made ".ddd": a paper record's size by its device
// paper code, a device font's face by its font code, and files cut short.
#include "host/rkq/RenderDescription.h"

namespace {

// Little-endian writing at fixed offsets of a growing file.
struct DddFile {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(600, 0);
    void U8(size_t at, unsigned v) { bytes.at(at) = static_cast<uint8_t>(v); }
    void U16(size_t at, unsigned v)
    {
        U8(at, v & 0xFF);
        U8(at + 1, v >> 8);
    }
    void U32(size_t at, uint32_t v)
    {
        U16(at, v & 0xFFFF);
        U16(at + 2, v >> 16);
    }
    // A record text stored complemented, with its terminator; answers the offset after it.
    size_t Text(size_t at, const std::string& text)
    {
        U16(at, static_cast<unsigned>(text.size() + 1));
        for (size_t i = 0; i < text.size(); ++i) U8(at + 2 + i, static_cast<uint8_t>(~text[i]));
        U8(at + 2 + text.size(), 0xFF);
        return at + 3 + text.size();
    }
    // A type block at `at` with one entry (in this file) per (id, record offset).
    void Block(size_t at, std::vector<std::pair<unsigned, uint32_t>> entries)
    {
        U16(at + 4, static_cast<unsigned>(entries.size()));
        for (size_t n = 0; n < entries.size(); ++n) {
            U8(at + 6 + 7 * n, 2);
            U16(at + 7 + 7 * n, entries[n].first);
            U32(at + 9 + 7 * n, entries[n].second);
        }
    }
};

DddFile SampleDdd()
{
    DddFile f;
    f.U32(224, 0);  // the directory starts at 228
    // Slots in the order 3, 4, 5, 6, 17, 7, 8, 9, 10, 11: type 17 is slot 4, type 10 slot 8, type 11 slot 9.
    f.U32(228 + 6 + 7 * 4 + 3, 400);
    f.U32(228 + 6 + 7 * 8 + 3, 420);
    f.U32(228 + 6 + 7 * 9 + 3, 440);
    f.Block(400, {{7, 460}});
    f.Block(420, {{3, 480}, {4, 500}});
    f.Block(440, {{0x0100, 530}});
    // Size pair 7: 2100 x 2970 tenths of a millimetre.
    f.U16(464, 7);
    f.U16(466, 2100);
    f.U16(468, 2970);
    // Paper 3 with device code 0x0105 (code byte 5), paper 4 with code 0x0109 and a size pair that is missing.
    size_t at = f.Text(486, "A4");
    f.U16(at + 1, 7);
    f.U16(at + 3, 7);
    f.U16(at + 5, 7);
    f.U16(at + 7, 0x0105);
    at = f.Text(506, "B5");
    f.U16(at + 1, 8);
    f.U16(at + 7, 0x0109);
    // Font 0x0100 with the face "DejaVu Serif".
    at = f.Text(536, "Mincho");
    at = f.Text(at, "");
    f.U16(at, 1);
    f.U16(at + 2, 13);
    f.Text(at + 2, "DejaVu Serif");
    return f;
}

TEST(RkqRenderDescriptionTest, PaperSizesAndFontFaces)
{
    qvrkq::RenderDescription description(SampleDdd().bytes, {});
    std::optional<qvrkq::SheetSize> a4 = description.PaperSize(5);
    ASSERT_TRUE(a4.has_value());
    EXPECT_DOUBLE_EQ(a4->widthMm, 210);
    EXPECT_DOUBLE_EQ(a4->heightMm, 297);
    EXPECT_FALSE(description.PaperSize(9).has_value());  // its size pair does not exist
    EXPECT_FALSE(description.PaperSize(6).has_value());
    // The font code carries bit 0, italic (bit 3) and a weight class (bits 4-7) over the font number.
    EXPECT_EQ(description.FontFace(0x01F9), "DejaVu Serif");
    EXPECT_EQ(description.FontFace(0x0101), "DejaVu Serif");
    EXPECT_EQ(description.FontFace(0x0201), "");
}

TEST(RkqRenderDescriptionTest, FilesCutShortFindNothing)
{
    const std::vector<uint8_t> whole = SampleDdd().bytes;
    for (size_t size : {size_t(0), size_t(100), size_t(230), size_t(425), size_t(470), size_t(490), size_t(545)}) {
        qvrkq::RenderDescription description(std::vector<uint8_t>(whole.begin(), whole.begin() + size), {});
        // The paper's records lie before byte 530, the font's face after it.
        EXPECT_EQ(description.PaperSize(5).has_value(), size > 530) << size;
        EXPECT_EQ(description.FontFace(0x0101), "") << size;
    }
}

}  // namespace
