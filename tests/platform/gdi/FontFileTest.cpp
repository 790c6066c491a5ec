// The FreeType glyph source over a font file the test builds itself: a TrueType font of two glyphs, one with
// a quadratic curve, and one kerning pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qvplatform/Engine.h"
#include "windows.h"

namespace {

using namespace qvp::gdi;

class Bytes {
public:
    Bytes& u16(int v)
    {
        b_.push_back(BYTE((v >> 8) & 0xFF));
        b_.push_back(BYTE(v & 0xFF));
        return *this;
    }
    Bytes& u32(uint32_t v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
    Bytes& zeros(size_t n)
    {
        b_.insert(b_.end(), n, 0);
        return *this;
    }
    const std::vector<BYTE>& data() const { return b_; }

private:
    std::vector<BYTE> b_;
};

// Glyphs: 0 .notdef (empty), 1 'A' the box (100, 0)-(500, 700), 2 'O' a quadratic arch from (0, 0) over the
// control point (300, 700) to (600, 0); advances 600; the pair A-O kerns by -50; 1000 units per em.
std::vector<BYTE> TinyTrueType()
{
    std::map<std::string, std::vector<BYTE>> tables;
    tables["head"] = Bytes()
                         .u32(0x00010000)
                         .u32(0x00010000)
                         .u32(0)
                         .u32(0x5F0F3CF5)
                         .u16(0)
                         .u16(1000)
                         .zeros(16)
                         .u16(0)
                         .u16(0)
                         .u16(600)
                         .u16(700)
                         .u16(0)
                         .u16(8)
                         .u16(2)
                         .u16(0)  // short loca offsets
                         .u16(0)
                         .data();
    tables["hhea"] = Bytes()
                         .u32(0x00010000)
                         .u16(800)
                         .u16(-200)
                         .u16(0)
                         .u16(600)
                         .u16(0)
                         .u16(0)
                         .u16(600)
                         .u16(1)
                         .u16(0)
                         .u16(0)
                         .zeros(8)
                         .u16(0)
                         .u16(3)
                         .data();
    tables["maxp"] = Bytes().u32(0x00010000).u16(3).u16(8).u16(1).u16(0).u16(0).u16(2).zeros(16).data();
    tables["hmtx"] = Bytes().u16(600).u16(0).u16(600).u16(100).u16(600).u16(0).data();
    // Simple glyphs: contour count, box, end points, no instructions, flags, x and y deltas (16 bits each).
    Bytes glyf;
    glyf.u16(1).u16(100).u16(0).u16(500).u16(700).u16(3).u16(0);
    std::vector<BYTE> a = glyf.data();
    for (BYTE f : {0x01, 0x01, 0x01, 0x01}) a.push_back(f);
    Bytes coords;
    coords.u16(100).u16(400).u16(0).u16(-400);  // x: 100, 500, 500, 100
    coords.u16(0).u16(0).u16(700).u16(0);       // y: 0, 0, 700, 700
    a.insert(a.end(), coords.data().begin(), coords.data().end());
    if (a.size() % 2) a.push_back(0);
    Bytes o;
    o.u16(1).u16(0).u16(0).u16(600).u16(700).u16(2).u16(0);
    std::vector<BYTE> arch = o.data();
    for (BYTE f : {0x01, 0x00, 0x01}) arch.push_back(f);  // on, off (the control point), on
    Bytes archCoords;
    archCoords.u16(0).u16(300).u16(300);   // x: 0, 300, 600
    archCoords.u16(0).u16(700).u16(-700);  // y: 0, 700, 0
    arch.insert(arch.end(), archCoords.data().begin(), archCoords.data().end());
    if (arch.size() % 2) arch.push_back(0);
    std::vector<BYTE> glyfTable = a;
    glyfTable.insert(glyfTable.end(), arch.begin(), arch.end());
    tables["glyf"] = glyfTable;
    tables["loca"] = Bytes().u16(0).u16(0).u16(int(a.size() / 2)).u16(int(glyfTable.size() / 2)).data();
    // cmap: one Windows Unicode subtable of format 4 with the segments 'A', 'O' and the closing 0xFFFF.
    Bytes cmap;
    cmap.u16(0).u16(1).u16(3).u16(1).u32(12);
    cmap.u16(4).u16(16 + 4 * 2 * 3).u16(0).u16(6).u16(4).u16(1).u16(2);
    cmap.u16(0x41).u16(0x4F).u16(0xFFFF).u16(0);
    cmap.u16(0x41).u16(0x4F).u16(0xFFFF);
    cmap.u16((1 - 0x41) & 0xFFFF).u16((2 - 0x4F) & 0xFFFF).u16(1);
    cmap.u16(0).u16(0).u16(0);
    tables["cmap"] = cmap.data();
    tables["kern"] =
        Bytes().u16(0).u16(1).u16(0).u16(14 + 6).u16(1).u16(1).u16(6).u16(0).u16(0).u16(1).u16(2).u16(-50).data();
    tables["name"] = Bytes().u16(0).u16(0).u16(6).data();

    Bytes font;
    int n = int(tables.size());
    font.u32(0x00010000).u16(n).u16(128).u16(3).u16(n * 16 - 128);
    uint32_t offset = 12 + 16 * uint32_t(n);
    std::vector<BYTE> body;
    for (auto& [tag, data] : tables) {
        font.u32(uint32_t(BYTE(tag[0])) << 24 | uint32_t(BYTE(tag[1])) << 16 | uint32_t(BYTE(tag[2])) << 8 |
                 BYTE(tag[3]));
        font.u32(0).u32(offset + uint32_t(body.size())).u32(uint32_t(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        while (body.size() % 4) body.push_back(0);
    }
    std::vector<BYTE> out = font.data();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(FontFile, FreeTypeGivesOutlinesAdvancesAndKerning)
{
    std::string error;
    std::vector<BYTE> file = TinyTrueType();
    std::shared_ptr<GlyphSource> source = OpenFontFile(file, 0, &error);
    ASSERT_TRUE(source) << error;
    const FaceInfo& face = source->Face();
    EXPECT_EQ(face.unitsPerEm, 1000);
    EXPECT_EQ(face.ascender, 800);
    EXPECT_EQ(face.descender, -200);
    EXPECT_TRUE(face.trueType);
    EXPECT_EQ(face.glyphCount, 3u);
    EXPECT_EQ(source->GlyphOf(U'A'), 1u);
    EXPECT_EQ(source->GlyphOf(U'O'), 2u);
    EXPECT_EQ(source->GlyphOf(U'Z'), 0u);
    EXPECT_EQ(source->Advance(1), 600);
    EXPECT_EQ(source->Kerning(1, 2), -50);
    EXPECT_EQ(source->Kerning(2, 1), 0);
    EXPECT_EQ(source->Advance(99), 0) << "no such glyph";

    // The arch: its quadratic curve becomes the cubic with control points two thirds of the way to (300, 700).
    GlyphOutline arch;
    ASSERT_TRUE(source->Outline(2, &arch));
    using Op = GlyphOutline::Op;
    ASSERT_EQ(arch.ops, (std::vector<Op>{Op::Move, Op::Cubic, Op::Line, Op::Close}));
    ASSERT_EQ(arch.points.size(), 5u);
    EXPECT_DOUBLE_EQ(arch.points[1].x, 200);
    EXPECT_NEAR(arch.points[1].y, 466.667, 0.001);
    EXPECT_DOUBLE_EQ(arch.points[2].x, 400);
    EXPECT_DOUBLE_EQ(arch.points[3].x, 600);
    EXPECT_DOUBLE_EQ(arch.points[4].x, 0) << "the closing line back to the start";
    EXPECT_FALSE(source->Outline(7, &arch));

    // Laid out at 20 pixels per em: 'O' follows 'A' by 12 pixels less the kerning of 1.
    FontPtr font = MakeFont(source, {0.02f, 0, 0, -0.02f, 0, 0}, 0, 0, {600, 600});
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->flFontType & FO_TYPE_TRUETYPE);
    StringPtr s = MakeLaidOutString(font.get(), u"AO", {0, LTOFX(20)}, true);
    ASSERT_TRUE(s);
    ULONG count = 0;
    GLYPHPOS* pos = nullptr;
    STROBJ_vEnumStart(s.get());
    EXPECT_FALSE(STROBJ_bEnum(s.get(), &count, &pos));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(pos[1].ptl.x, 11);
    // 'A' in bits: 8 pixels wide (2 to 10), 14 rows above the baseline.
    GLYPHBITS* gb = pos[0].pgdf->pgb;
    EXPECT_EQ(gb->ptlOrigin.x, 2);
    EXPECT_EQ(gb->ptlOrigin.y, -14);
    EXPECT_EQ(gb->sizlBitmap.cx, 8);
    EXPECT_EQ(gb->sizlBitmap.cy, 14);
    EXPECT_EQ(gb->aj[0], 0xFF);
}

TEST(FontFile, DamagedFilesAreRefused)
{
    std::vector<BYTE> file = TinyTrueType();
    std::string error;
    EXPECT_FALSE(OpenFontFile({}, 0, &error));
    EXPECT_FALSE(OpenFontFile(std::span<const BYTE>(file).first(40), 0, &error)) << "cut short";
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(OpenFontFile(file, 3, &error)) << "no fourth face";
}

}  // namespace
