// The FreeType glyph source over a font file the test builds itself: a TrueType font of two glyphs, one with
// a quadratic curve, and one kerning pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qvplatform/Engine.h"
#include "support/TinyTrueType.h"
#include "windows.h"

namespace {

using namespace qvp::gdi;
using qvtest::TinyTrueType;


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
