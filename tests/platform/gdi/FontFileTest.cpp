// The FreeType glyph source over a font file the test builds itself: a TrueType font of two glyphs, one with
// a quadratic curve, and one kerning pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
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

// The family class of a face from its OS/2 table, as the engine's IFIMETRICS and the screen report it: the
// host's DejaVu faces (serif, sans serif, monospaced), then the rules over tables the faces do not cover.
TEST(FontFile, FamilyClassFromTheFacesOwnTables)
{
    const struct {
        const char* file;
        BYTE pitchAndFamily;
    } faces[] = {
        {"DejaVuSerif.ttf", VARIABLE_PITCH | FF_ROMAN},          {"DejaVuSerif-Bold.ttf", VARIABLE_PITCH | FF_ROMAN},
        {"DejaVuSans.ttf", VARIABLE_PITCH | FF_SWISS},           {"DejaVuSansMono.ttf", FIXED_PITCH | FF_MODERN},
        {"DejaVuMathTeXGyre.ttf", VARIABLE_PITCH | FF_DONTCARE},  // PANOSE and class say nothing
    };
    for (const auto& f : faces) {
        SCOPED_TRACE(f.file);
        std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + f.file, std::ios::binary);
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        std::string error;
        std::shared_ptr<GlyphSource> source = OpenFontFile(bytes, 0, &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->Face().family, f.pitchAndFamily & 0xF0);
        FontPtr font = MakeFont(source, {0.02f, 0, 0, -0.02f, 0, 0}, 0, 0, {600, 600});
        ASSERT_TRUE(font);
        EXPECT_EQ(FONTOBJ_pifi(font.get())->jWinPitchAndFamily, f.pitchAndFamily);
    }
    // The test's own font has no OS/2 table: no family.
    std::string error;
    EXPECT_EQ(OpenFontFile(TinyTrueType(), 0, &error)->Face().family, FF_DONTCARE);

    auto panose = [](BYTE kind, BYTE serif, BYTE proportion) {
        FaceClassData d;
        d.hasOs2 = true;
        d.panose[0] = kind;
        d.panose[1] = serif;
        d.panose[3] = proportion;
        return d;
    };
    auto ibm = [](int cls, int sub) {
        FaceClassData d;
        d.hasOs2 = true;
        d.ibmClass = int16_t(cls << 8 | sub);
        return d;
    };
    FaceClassData fixedWithoutTable;
    fixedWithoutTable.fixedPitch = true;
    const struct {
        const char* what;
        FaceClassData data;
        BYTE family;
    } rules[] = {
        {"no table", FaceClassData{}, FF_DONTCARE},
        {"one advance, no table", fixedWithoutTable, FF_MODERN},
        {"PANOSE script", panose(3, 0, 0), FF_SCRIPT},
        {"PANOSE decorative", panose(4, 0, 0), FF_DECORATIVE},
        {"PANOSE pictorial", panose(5, 0, 0), FF_DECORATIVE},
        {"PANOSE text, monospaced proportion", panose(2, 2, 9), FF_MODERN},
        {"PANOSE text, cove serifs", panose(2, 2, 3), FF_ROMAN},
        {"PANOSE text, triangle serifs", panose(2, 10, 3), FF_ROMAN},
        {"PANOSE text, perpendicular sans", panose(2, 13, 3), FF_SWISS},
        {"PANOSE text, rounded", panose(2, 15, 3), FF_SWISS},
        {"PANOSE text, any serif: the class decides",
         [] {
             FaceClassData d;
             d.hasOs2 = true;
             d.panose[0] = 2;
             d.ibmClass = 10 << 8;
             return d;
         }(),
         FF_SCRIPT},
        {"class oldstyle serif", ibm(1, 3), FF_ROMAN},
        {"class slab serif", ibm(5, 0), FF_ROMAN},
        {"class sans serif", ibm(8, 1), FF_SWISS},
        {"class ornamental", ibm(9, 0), FF_DECORATIVE},
        {"class symbolic", ibm(12, 0), FF_DECORATIVE},
        {"class reserved", ibm(6, 0), FF_DONTCARE},
        {"class out of range", ibm(0x7F, 0), FF_DONTCARE},
        {"class negative", ibm(-1, 0xFF), FF_DONTCARE},
    };
    for (const auto& r : rules) EXPECT_EQ(FaceFamilyClass(r.data), r.family) << r.what;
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
