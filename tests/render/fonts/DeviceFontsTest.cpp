// The device fonts of a render record: which records are published, the entries built from the font bodies
// (metrics, widths, kerning pairs, the width lookup), the bodies of the engine's font calls, the glyph sets
// and the default font; most over the sample model's own font records.
#include <cstring>
#include <limits>

#include "render/fonts/DeviceFonts.h"
#include "support/DeviceFontFixture.h"

namespace qvtest {
namespace {

using json = nlohmann::json;
using namespace Qvrend;

// Offsets in IFIMETRICS count bytes from the start of the structure, hence the cast to BYTE first.
// The string is copied up to its terminating zero, so the offset must point at a terminated name.
std::u16string FaceOf(const IFIMETRICS* ifi, PTRDIFF offset)
{
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
}

// Two levels of offsets are followed: dpFontSim counts from the IFIMETRICS, but the offsets inside
// FONTSIM count from the FONTSIM itself. which picks 0 bold, 1 italic or 2 both, which works
// because dpBold and the two offsets after it lie next to each other. The copies by memcpy put no
// demand on the alignment of the block.
FONTDIFF DiffAt(const IFIMETRICS* ifi, PTRDIFF which)
{
    FONTSIM sim{};
    std::memcpy(&sim, reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim, sizeof(sim));
    FONTDIFF diff{};
    std::memcpy(&diff, reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim + (&sim.dpBold)[which], sizeof(diff));
    return diff;
}

class SampleFontsTest : public DeviceFontTest {
protected:
    // The sample's records: 1 Courier (fixed), 2 Helvetica (proportional, kerning), 3 DejaVu Sans, 4 a
    // Shift-JIS font; the host has DejaVu Sans, so record 3 is not published.
    void SetUp() override
    {
        DeviceFontTest::SetUp();
        // The host font has to be there before LoadDeviceFonts, because that call decides which
        // device fonts a host face shadows. Added later, it would leave record 3 published and
        // shift the face numbers used by the tests.
        AddHostFont("DejaVuSans.ttf");
        OpenSample();
        ASSERT_EQ(LoadDeviceFonts(record_), 1);
    }
    // Face numbers start at 1 and count only published fonts, so they part from the font numbers
    // after a gap: face 3 is font number 4 here.
    DeviceFontEntry* Face(ULONG face) { return GetPublishedDeviceFont(record_, face); }
};

// Two orders are kept side by side. The entries put the published fonts first, while the names and
// numbers stay in record order, and fontEntryRecords leads from one to the other. Entry 2, for
// instance, holds font 4 and record index 3, so its name is fontNames[3], not fontNames[2].
TEST_F(SampleFontsTest, TheHostsTrueTypeFaceShadowsItsDeviceFontWhichStillGetsAnEntry)
{
    EXPECT_EQ(record_->fontRecordCount, 4u);
    EXPECT_EQ(record_->publishedFontCount, 3u);
    const uint32_t numbers[] = {1, 2, 3, 4, 0};
    // The comparison takes in the closing 0 that ends the list of numbers.
    EXPECT_EQ(std::memcmp(record_->fontRecordNumbers, numbers, sizeof(numbers)), 0);
    // Published first in record order, then the others.
    const uint32_t fontNumbers[] = {1, 2, 4, 3};
    const uint32_t recordIndexes[] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(record_->fontEntries[i]->fontNumber, fontNumbers[i]) << i;
        EXPECT_EQ(record_->fontEntryRecords[i], recordIndexes[i]) << i;
    }
    EXPECT_EQ(std::u16string(record_->fontNames[2].name), u"DejaVu Sans");
    EXPECT_EQ(std::u16string(record_->fontNames[3].name), u"\u5E73\u6210\u660E\u671D");
    EXPECT_EQ(record_->fontNames[3].charSet, 128);
    // The name entry carries its own pitch byte: 0x21 here, against 0x22 in the metrics of the
    // same font. The default LOGFONTW further down shows the value of the name entry.
    EXPECT_EQ(record_->fontNames[1].pitchAndFamily, 0x21);
}

TEST_F(SampleFontsTest, MetricsOfTheFixedProportionalAndShiftJisFonts)
{
    const IFIMETRICS* courier = DeviceFontMetrics(Face(1));
    EXPECT_EQ(courier->flInfo, 0x00483010u);
    EXPECT_EQ(courier->jWinPitchAndFamily, 0x31);
    EXPECT_EQ(courier->usWinWeight, 400);
    EXPECT_EQ(courier->fwdWinAscender, 800);
    // The Win descender is a positive distance, the Typo descender a signed position below the
    // baseline, so the same 200 appears with both signs.
    EXPECT_EQ(courier->fwdWinDescender, 200);
    EXPECT_EQ(courier->fwdTypoDescender, -200);
    EXPECT_EQ(courier->fwdTypoLineGap, 0);
    EXPECT_EQ(courier->fwdAveCharWidth, 600);
    EXPECT_EQ(courier->fwdMaxCharInc, 600);
    EXPECT_EQ(courier->fwdUnderscorePosition, -25);
    EXPECT_EQ(courier->fwdStrikeoutPosition, 260);
    EXPECT_EQ(courier->fwdSuperscriptYOffset, 300);
    EXPECT_EQ(courier->chDefaultChar, '?');
    EXPECT_EQ(courier->wcDefaultChar, u'?');
    EXPECT_EQ(courier->wcFirstChar, 0);
    EXPECT_EQ(courier->wcLastChar, 0x2122);  // the trade mark sign, byte 0x99
    EXPECT_EQ(courier->panose.bProportion, 3);
    EXPECT_EQ(courier->panose.bWeight, 5);
    EXPECT_EQ(courier->ptlAspect.x, 300);
    EXPECT_EQ(courier->rclFontBox.right, 600);
    EXPECT_EQ(courier->rclFontBox.bottom, -200);
    // Names: face at 192, family after it, style and unique name on the family's terminator, FONTSIM after.
    EXPECT_EQ(courier->dpwszFaceName, 192);
    EXPECT_EQ(FaceOf(courier, courier->dpwszFaceName), u"Courier");
    EXPECT_EQ(courier->dpwszFamilyName, 208);
    EXPECT_EQ(courier->dpwszStyleName, 222);
    EXPECT_EQ(courier->dpFontSim, 224);
    // The FONTSIM starts at 224 with three 4-byte offsets, followed by three FONTDIFF of 20 bytes:
    // 224 + 12 + 60 = 296. The face name takes 7 characters and a terminator, 16 bytes, which is
    // why the family starts at 192 + 16 = 208.
    EXPECT_EQ(courier->cjThis, 296u);
    // The simulated styles differ from the base by small steps: bold widens the average from 600
    // to 601, and bold italic raises the PANOSE weight from 5 to 6. The selection of the combined
    // style is the two single ones joined, 0x20 | 0x01 = 0x21.
    const FONTDIFF bold = DiffAt(courier, 0), italic = DiffAt(courier, 1), both = DiffAt(courier, 2);
    EXPECT_EQ(bold.usWinWeight, 700);
    EXPECT_EQ(bold.fsSelection, 0x20);
    EXPECT_EQ(bold.fwdAveCharWidth, 601);
    EXPECT_EQ(italic.fsSelection, 0x01);
    EXPECT_EQ(italic.ptlCaret.x, 1);
    EXPECT_EQ(italic.ptlCaret.y, 3);
    EXPECT_EQ(both.fsSelection, 0x21);
    EXPECT_EQ(both.bWeight, 6);

    const IFIMETRICS* helvetica = DeviceFontMetrics(Face(2));
    EXPECT_EQ(helvetica->flInfo, 0x00082010u);
    EXPECT_EQ(helvetica->jWinPitchAndFamily, 0x22);
    EXPECT_EQ(helvetica->fwdWinDescender, 212);
    EXPECT_EQ(helvetica->fwdTypoLineGap, 33);
    // The body's average is 0: the rounded mean of the 96 table widths (one of them 0).
    EXPECT_EQ(helvetica->fwdAveCharWidth, 521);
    EXPECT_EQ(helvetica->fwdMaxCharInc, 1015);
    EXPECT_EQ(helvetica->fwdStrikeoutPosition, 250);  // a base above 880 is quartered
    EXPECT_EQ(helvetica->fwdUnderscorePosition, -36);
    EXPECT_EQ(helvetica->panose.bSerifStyle, 11);
    EXPECT_EQ(helvetica->cKerningPairs, 3u);

    const IFIMETRICS* mincho = DeviceFontMetrics(Face(3));
    EXPECT_EQ(mincho->flInfo, 0x10482010u);
    EXPECT_EQ(mincho->jWinCharSet, 128);
    // The default character is given twice, as a Shift-JIS byte and as Unicode. Byte 0xA5 is the
    // half-width katakana middle dot, U+FF65, so the two fields have to change together.
    EXPECT_EQ(mincho->chDefaultChar, 0xA5);
    EXPECT_EQ(mincho->wcDefaultChar, 0xFF65);
    EXPECT_EQ(mincho->wcLastChar, 0xFFE5);
    EXPECT_EQ(FaceOf(mincho, mincho->dpwszFaceName), u"\u5E73\u6210\u660E\u671D");
}

// The 256 widths of an entry are filled for every byte code, whether or not the body has a table.
// Codes outside the table's range take the width of the default character, so 0x10 and 0xC0 both
// get the 556 of '?'. A stored width with bit 15 set counts as 0 here, though the lookup returns
// it raw.
TEST_F(SampleFontsTest, WidthsWithAndWithoutTableAndForTheDefaultCharacter)
{
    EXPECT_EQ(Face(1)->widths[0x41], 600);  // no table: the maximum everywhere
    EXPECT_EQ(Face(1)->widths[0xF0], 600);
    EXPECT_EQ(Face(2)->widths[0x41], 667);
    EXPECT_EQ(Face(2)->widths[0x7F], 0);    // bit 15 set
    EXPECT_EQ(Face(2)->widths[0x10], 556);  // outside the range: the default character '?'
    EXPECT_EQ(Face(2)->widths[0xC0], 556);
}

// The codes are chosen to reach each kind of table and both ends of the pair table. An exact pair
// has to win over a range: 0x8145 gives 500 although a range covers it too. 0xFFFF means that no
// table knows the code, which is different from a width of 0.
TEST_F(SampleFontsTest, LookupOfPairsRangesAndBlocks)
{
    DeviceFontEntry* mincho = Face(3);
    ASSERT_EQ(mincho->lookupValid, 1u);
    const struct {
        uint16_t code;
        uint16_t width;
    } cases[] = {
        {0x41, 500},     // the width table
        {0x8145, 500},   // the pair table's first entry, ahead of the range that holds it
        {0x92A9, 1000},  // a middle entry
        {0x96BE, 1000},  // the last entry
        {0x8150, 1000},  // the range table
        {0x88A1, 980},   // the block-range table
        {0x9000, 0xFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(LookupCharWidth(&mincho->cursor, c.code), c.width) << std::hex << c.code;
    DeviceFontEntry* helvetica = Face(2);
    EXPECT_EQ(LookupCharWidth(&helvetica->cursor, 0x7F), 0x8000);    // as stored
    EXPECT_EQ(LookupCharWidth(&helvetica->cursor, 0x8140), 0xFFFF);  // no lookup header
}

// Widths come back in 28.4 fixed point, 16 units to the pixel. At this scale one font unit is one
// pixel, so 600 becomes 600 * 16 = 9600. The modes 0 and 1 are accepted, and mode 2 is refused
// with an error code.
TEST_F(SampleFontsTest, AdvanceWidthsInWholePixelsOfTheTransform)
{
    auto font = EngineFont(1);  // (4096, 0) becomes (65536, 0)
    HGLYPH glyphs[] = {0x41, 0x9000};
    // The start values differ from any expected width, so a slot that was never written shows up.
    USHORT widths[2] = {1, 1};
    EXPECT_TRUE(QueryDeviceAdvanceWidths(record_, font.get(), 0, glyphs, widths, 2));
    EXPECT_EQ(widths[0], 9600);
    EXPECT_EQ(widths[1], 9600);
    // Helvetica: 'A' 667, and a code no table has takes the average width, 521.
    font->iFace = 2;
    EXPECT_TRUE(QueryDeviceAdvanceWidths(record_, font.get(), 1, glyphs, widths, 2));
    EXPECT_EQ(widths[0], 667 * 16);
    EXPECT_EQ(widths[1], 521 * 16);
    // Half the scale: 667 * 8 = 5336 rounds to 5344 (28.4 to whole pixels).
    auto half = EngineFont(2, 0.5f);
    EXPECT_TRUE(QueryDeviceAdvanceWidths(record_, half.get(), 0, glyphs, widths, 1));
    // 5336 / 16 is 333.5 pixels, which rounds up to 334, and 334 * 16 = 5344. The fraction bits of
    // a returned width are therefore zero.
    EXPECT_EQ(widths[0], 5344);

    // A count of zero succeeds and leaves the output alone.
    USHORT untouched = 7;
    EXPECT_TRUE(QueryDeviceAdvanceWidths(record_, font.get(), 0, glyphs, &untouched, 0));
    EXPECT_EQ(untouched, 7);
    SetLastError(0);
    EXPECT_FALSE(QueryDeviceAdvanceWidths(record_, font.get(), 2, glyphs, widths, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    font->iFace = 4;  // the unpublished font has no face number
    EXPECT_FALSE(QueryDeviceAdvanceWidths(record_, font.get(), 0, glyphs, widths, 1));
}

TEST_F(SampleFontsTest, FontDataMaxExtentsAndGlyphs)
{
    manager_.values[21] = 600;
    auto font = EngineFont(1);
    // The query works in two steps: with no buffer it returns the size needed, and with one it
    // fills it and returns the same size. A buffer that is too short, 100 bytes against 124, gives
    // -1.
    EXPECT_EQ(QueryDeviceFontData(record_, font.get(), QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 124);
    FD_DEVICEMETRICS m{};
    EXPECT_EQ(QueryDeviceFontData(record_, font.get(), QFD_MAXEXTENTS, 0, nullptr, &m, 100), -1);
    ASSERT_EQ(QueryDeviceFontData(record_, font.get(), QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m), 124);
    EXPECT_FLOAT_EQ(m.pteBase.x, 1.0f);
    // The ascender side points up the page, as the notional (0, -em) maps; underline below the baseline,
    // strike-out above it.
    EXPECT_FLOAT_EQ(m.pteSide.y, -1.0f);
    // The units are mixed within the structure: cxMax, lD and the line positions are whole pixels,
    // while the members with fx and the two leadings are 28.4. lD holds the common advance of a
    // fixed-pitch font and is 0 for a proportional one.
    EXPECT_EQ(m.cxMax, 600u);
    EXPECT_EQ(m.lD, 600);
    EXPECT_EQ(m.fxMaxAscender, 800 * 16);
    EXPECT_EQ(m.fxMaxDescender, 200 * 16);
    EXPECT_EQ(m.lNonLinearExtLeading, 0);  // fixed pitch
    // Device y grows downward, so the signs of the font metrics turn round: an underline at -25
    // becomes 25 and a strike-out at 260 becomes -260.
    EXPECT_EQ(m.ptlUnderline1.y, 25);
    EXPECT_EQ(m.ptlStrikeOut.y, -260);
    EXPECT_EQ(m.ptlULThickness.y, 50);
    // Helvetica at 1000 pixels per em and 600 dpi: 120 points, leading 4 points (33 pixels), internal
    // leading 117 pixels, so no external leading.
    font->iFace = 2;
    ASSERT_EQ(QueryDeviceFontData(record_, font.get(), QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m), 124);
    EXPECT_EQ(m.lNonLinearIntLeading, 117 * 16);
    EXPECT_EQ(m.lNonLinearExtLeading, 0);
    EXPECT_EQ(m.lD, 0);

    font->iFace = 1;
    GLYPHDATA glyph{};
    EXPECT_EQ(QueryDeviceFontData(record_, font.get(), QFD_GLYPHANDBITMAP, 0x41, &glyph, nullptr, 0), 0);
    EXPECT_EQ(glyph.hg, 0x41u);
    EXPECT_EQ(glyph.fxD, 9600);
    // The ink box is that of the font, ascender 800 and descender 200, not the shape of the letter
    // 'A'.
    EXPECT_EQ(glyph.fxInkTop, 800 * 16);
    EXPECT_EQ(glyph.fxInkBottom, -200 * 16);
    EXPECT_EQ(QueryDeviceFontData(record_, font.get(), QFD_GLYPHANDOUTLINE, 0x41, &glyph, nullptr, 0), -1);
    SetLastError(0);
    // A missing font returns 0, which is also what a successful glyph query returns, so the last
    // error is what tells the two apart.
    EXPECT_EQ(QueryDeviceFontData(record_, nullptr, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(SampleFontsTest, FontTreeKerningPairsAndGlyphSets)
{
    // Any value but 0 will do here, as the call has to clear it.
    ULONG_PTR id = 5;
    const auto* pairs = static_cast<const FD_KERNINGPAIR*>(QueryDeviceFontTree(record_, 2, QFT_KERNPAIRS, &id));
    EXPECT_EQ(id, 0u);
    ASSERT_NE(pairs, nullptr);
    // The caller gets a bare pointer with no count, so a pair of zeros ends the array. That
    // closing pair is not part of cKerningPairs, which is 3 for this font.
    const FD_KERNINGPAIR expected[] = {{u'A', u'V', -80}, {u'T', u'o', -60}, {u'V', u'A', -80}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pairs[i].wcFirst, expected[i].wcFirst) << i;
        EXPECT_EQ(pairs[i].wcSecond, expected[i].wcSecond) << i;
        EXPECT_EQ(pairs[i].fwdKern, expected[i].fwdKern) << i;
    }
    EXPECT_EQ(QueryDeviceFontTree(record_, 1, QFT_KERNPAIRS, &id), nullptr);
    // Face 0 lies before the first valid number and face 4 just after the last, as three fonts are
    // published.
    for (ULONG face : {0u, 4u}) {
        SetLastError(0);
        EXPECT_EQ(QueryDeviceFontTree(record_, face, QFT_KERNPAIRS, &id), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << face;
    }
    SetLastError(0);
    EXPECT_EQ(QueryDeviceFontTree(record_, 1, QFT_LIGATURES, &id), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    auto* generic = static_cast<FD_GLYPHSET*>(QueryDeviceFontTree(record_, 1, QFT_GLYPHSET, &id));
    ASSERT_NE(generic, nullptr);
    // Both faces return the same pointer, so the generic set is shared, and a change made through
    // one face would show in the other.
    EXPECT_EQ(generic, QueryDeviceFontTree(record_, 2, QFT_GLYPHSET, &id));
    EXPECT_EQ(generic->cGlyphsSupported, 256u);
    // Without the resource-string module the Shift-JIS font has no glyph set.
    EXPECT_EQ(QueryDeviceFontTree(record_, 3, QFT_GLYPHSET, &id), nullptr);
    UseSampleResources();
    // This face was asked a moment ago and had no set. The null from then must not stick once the
    // resources are there.
    auto* sjis = static_cast<FD_GLYPHSET*>(QueryDeviceFontTree(record_, 3, QFT_GLYPHSET, &id));
    ASSERT_NE(sjis, nullptr);
    EXPECT_EQ(sjis->cRuns, 8u);
    EXPECT_EQ(sjis->cGlyphsSupported, 164u);
    EXPECT_EQ(sjis->awcrun[0].wcLow, 0x20);
    // The handles are Shift-JIS codes, the same codes that the width lookup takes. Within a run
    // the handle at index i belongs to character wcLow + i: in the last run index 62 is U+FF61 +
    // 62 = U+FF9F, whose byte is 0xA1 + 62 = 0xDF.
    EXPECT_EQ(sjis->awcrun[0].phg[1], 0x21u);
    EXPECT_EQ(sjis->awcrun[3].wcLow, 0x5E73);    // the first character of the face name
    EXPECT_EQ(sjis->awcrun[3].phg[0], 0x95BDu);  // and its Shift-JIS code
    EXPECT_EQ(sjis->awcrun[7].wcLow, 0xFF61);
    EXPECT_EQ(sjis->awcrun[7].phg[62], 0xDFu);
}

TEST_F(SampleFontsTest, DefaultFontTakesTheNameEntryOfItsOwnRecord)
{
    manager_.values[20] = 600;
    manager_.values[0x181] = 100;  // 10 points
    // The setting names a font number, not a face number: 4 below picks the Shift-JIS font, whose
    // face number is 3.
    manager_.values[0x180] = 2;
    LOGFONTW font{};
    ASSERT_EQ(FillDefaultDeviceLogfont(record_, &font), 1);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Helvetica");
    // 10 points at 600 dpi are 10 * 600 / 72 = 83.3 pixels, cut to 83. A negative lfHeight asks
    // for the height of the em rather than of the cell.
    EXPECT_EQ(font.lfHeight, -83);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfPitchAndFamily, 0x21);
    // The Shift-JIS font is the third published font, but the third record is DejaVu Sans.
    manager_.values[0x180] = 4;
    // The cache is reset between the change of the setting and the next fill, so that the fill
    // works from the new value and not from one read before.
    ResetDdmCache(record_, false);
    ASSERT_EQ(FillDefaultDeviceLogfont(record_, &font), 1);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"\u5E73\u6210\u660E\u671D");
    EXPECT_EQ(font.lfCharSet, 128);
    // The unpublished font is never the default.
    manager_.values[0x180] = 3;
    ResetDdmCache(record_, false);
    // The odd height shows that a refused default leaves the caller's structure as it was.
    font.lfHeight = 99;
    EXPECT_EQ(FillDefaultDeviceLogfont(record_, &font), 0);
    EXPECT_EQ(font.lfHeight, 99);
}

// The three Sans records share the group SANS, and only the first record of a group is published.
// Serif is the fourth record but the second published font, so its entry moves ahead of the two
// styles.
TEST_F(DeviceFontTest, WithoutHostFacesEveryFamilyIsPublishedButFurtherStylesAreNot)
{
    OpenFonts(json::array({
        FontRecord(1, "Sans", SmallBody("Sans", "SANS", "1")),
        FontRecord(2, "Sans Bold", SmallBody("Sans Bold", "SANS", "2")),
        FontRecord(3, "Sans Italic", SmallBody("Sans Italic", "SANS", "3")),
        FontRecord(4, "Serif", SmallBody("Serif", "SERIF", "4")),
    }));
    ASSERT_EQ(LoadDeviceFonts(record_), 1);
    EXPECT_EQ(record_->fontRecordCount, 4u);
    EXPECT_EQ(record_->publishedFontCount, 2u);
    EXPECT_EQ(record_->fontEntries[1]->fontNumber, 4u);
    EXPECT_EQ(record_->fontEntries[2]->fontNumber, 2u);
    EXPECT_EQ(record_->fontEntries[3]->fontNumber, 3u);
    FreeDeviceFonts(record_);
    EXPECT_EQ(record_->fontEntries, nullptr);
    EXPECT_EQ(record_->publishedFontCount, 0u);
}

TEST_F(DeviceFontTest, HostFacesAreEveryTrueTypeFacesFullNameOnce)
{
    auto block = EnumHostTrueTypeFonts();
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(*block, std::u16string(1, u'\0'));  // no faces: only the closing terminator
    AddHostFont("DejaVuSans.ttf");
    AddHostFont("DejaVuSans-Bold.ttf");
    AddHostFont("DejaVuSansMono.ttf");
    // A second file with the same full name must not add a second name to the block.
    std::filesystem::copy_file(fonts_ + "/DejaVuSans.ttf", fonts_ + "/again.ttf");
    block = EnumHostTrueTypeFonts();
    ASSERT_TRUE(block.has_value());
    // Each name ends in a zero and one more zero closes the block: 12 + 17 + 17 + 1 = 47. The
    // length is given because the string would otherwise stop at the first zero.
    EXPECT_EQ(*block, std::u16string(u"DejaVu Sans\0DejaVu Sans Bold\0DejaVu Sans Mono\0\0", 47));
    // A device font named as a face of a family, not as the family, is shadowed all the same.
    OpenFonts(json::array({FontRecord(1, "DejaVu Sans Bold", SmallBody("Bold", "BOLD", "1")),
                           FontRecord(2, "DejaVu Serif", SmallBody("Serif", "SERIF", "2"))}));
    ASSERT_EQ(LoadDeviceFonts(record_), 1);
    // The record's name is what matches the host face here, as the body calls itself only "Bold".
    EXPECT_EQ(record_->publishedFontCount, 1u);
    EXPECT_EQ(record_->fontEntries[0]->fontNumber, 2u);
}

TEST_F(DeviceFontTest, NoFontRecordsNoDeviceFonts)
{
    OpenFonts(json::array());
    // Having no fonts returns 0, not the 1 of a successful load. The record then holds no entries,
    // and asking it for a face gives null.
    EXPECT_EQ(LoadDeviceFonts(record_), 0);
    EXPECT_EQ(record_->publishedFontCount, 0u);
    EXPECT_EQ(record_->fontEntries, nullptr);
    EXPECT_EQ(GetPublishedDeviceFont(record_, 1), nullptr);
}

TEST_F(DeviceFontTest, ADamagedBodyIsLeftOutAndTheOtherFontsStay)
{
    json broken = SmallBody("Broken", "BROKEN", "2");
    broken["number"] = "2";
    json fonts = json::array({FontRecord(1, "Good", SmallBody("Good", "GOOD", "1")), FontRecord(2, "Broken", broken),
                              FontRecord(3, "Also", SmallBody("Also", "ALSO", "3"))});
    // The broken body's kerning count claims more pairs than it holds.
    std::vector<uint8_t> bytes = Body(broken);
    // Table offsets count from byte 6, so size - 6 - 2 puts the kerning table on the last two
    // bytes of the body, and only the two bytes appended next follow it. One byte of the field is
    // written, so the body has to be small enough for the offset to fit.
    bytes[71] = static_cast<uint8_t>(bytes.size() - 6 - 2);
    bytes.push_back(0x10);
    bytes.push_back(0);
    std::string hex;
    for (uint8_t b : bytes) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
    // The described body is removed so that the record carries only the raw bytes, given as hex
    // with the high digit first.
    fonts[1].erase("body");
    fonts[1]["data"] = hex;
    OpenFonts(fonts);
    ASSERT_EQ(LoadDeviceFonts(record_), 1);
    // A damaged record drops out of the record count and the arrays close up behind it, so font 3
    // has index 1. A shadowed font, by contrast, still counts as a record.
    EXPECT_EQ(record_->fontRecordCount, 2u);
    EXPECT_EQ(record_->publishedFontCount, 2u);
    const uint32_t numbers[] = {1, 3, 0};
    EXPECT_EQ(std::memcmp(record_->fontRecordNumbers, numbers, sizeof(numbers)), 0);
    EXPECT_EQ(std::u16string(record_->fontNames[1].name), u"Also");
}

// Writes a little-endian u16 or u32 into a body.
void Put16(std::vector<uint8_t>* b, size_t at, uint32_t v)
{
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The low half goes first. Writing byte by byte matters because the fields of a body sit at odd
// positions such as 45 and 63.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

TEST_F(DeviceFontTest, BodiesWhoseOffsetsOrLengthsLeaveThemAreRefused)
{
    const json kerned = [] {
        json b = SmallBody("K", "K", "1A");
        b["kerning"] = json::array({json::array({65, 86, -80})});
        return b;
    }();
    const std::vector<uint8_t> good = Body(kerned);
    // The untouched body has to be accepted first. Otherwise the refusals below could come from
    // something other than the field that each case changes.
    ASSERT_NE(BuildDeviceFontEntry(record_, good.data(), static_cast<uint32_t>(good.size())), nullptr);
    const uint32_t end = static_cast<uint32_t>(good.size()) - 6;  // offsets count from byte 6
    // The cases cover offsets that start outside the body as well as blocks that start inside it
    // and run over its end, such as a metrics block with 40 bytes left. wide selects a four-byte
    // field, otherwise a single byte is written.
    const struct {
        const char* what;
        size_t field;
        uint32_t value;
        bool wide;
    } cases[] = {
        {"names beyond the end", 45, end, true},
        {"metrics block past the end", 59, end - 40, true},
        {"width table past the end", 63, end - 4, true},
        {"width table beyond the lookup's reach", 63, 0x10000, true},
        {"kerning table past the end", 71, end - 3, true},
        {"font number beyond the end", 79, end + 2, true},
        {"first code above the last", 35, 0x30, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so only one field is wrong at a time.
        std::vector<uint8_t> bytes = good;
        if (c.wide) Put32(&bytes, c.field, c.value);
        else bytes[c.field] = static_cast<uint8_t>(c.value);
        EXPECT_EQ(BuildDeviceFontEntry(record_, bytes.data(), static_cast<uint32_t>(bytes.size())), nullptr)
            << c.what;
    }
    std::vector<uint8_t> notHex = Body(SmallBody("K", "K", "1"));
    // The text's one digit stands just before its terminator, hence size - 2. The font number is
    // read as hex, and G is the first letter that is not a hex digit.
    notHex[notHex.size() - 2] = 'G';  // the number text is the body's last text
    EXPECT_EQ(BuildDeviceFontEntry(record_, notHex.data(), static_cast<uint32_t>(notHex.size())), nullptr);
    // The length passed in sets the limit, even though the whole valid body lies behind the
    // pointer.
    EXPECT_EQ(BuildDeviceFontEntry(record_, good.data(), 86), nullptr);

    // A lookup table that leaves the body makes the lookup invalid; the font keeps its widths.
    json looked = SmallBody("L", "L", "1");
    looked["lookup"] = {{"pairs", json::array({json::array({0x8140, 1000})})}};
    std::vector<uint8_t> bytes = Body(looked);
    // The lookup ends the body with a 2-byte count and one pair of 4 bytes, so the count lies 6
    // bytes before the end. With 200 pairs the table would need 800 bytes.
    Put16(&bytes, bytes.size() - 6, 200);  // the pair count
    DeviceFontEntry* entry = BuildDeviceFontEntry(record_, bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->lookupValid, 0u);
    EXPECT_EQ(entry->widths[0x21], 400);
    // Even the pair that is stored is not found, because an invalid lookup is not searched at all.
    EXPECT_EQ(LookupCharWidth(&entry->cursor, 0x8140), 0xFFFF);
}

TEST_F(DeviceFontTest, WidthsWithoutTableWeightsAndFontNumbers)
{
    // Without a width table the character set decides: the double-byte sets 128, 129 and 136 take
    // half the maximum, 700 / 2 = 350, and the others take all of it. Weights from 1 to 1000 are
    // kept, while 0 and 1001 fall back to 400.
    const struct {
        int charSet;
        int weight;
        uint16_t width;
        USHORT usWinWeight;
    } cases[] = {
        {0, 0, 700, 400}, {128, 1001, 350, 400}, {129, 700, 350, 700}, {136, 1000, 350, 1000}, {161, 1, 700, 1},
    };
    for (const auto& c : cases) {
        json body = {{"maximum", 700}, {"average", 500},       {"first", 32},        {"last", 126},   {"key", "X"},
                     {"group", "X"},   {"charSet", c.charSet}, {"weight", c.weight}, {"number", "7f"}};
        const std::vector<uint8_t> bytes = Body(body);
        DeviceFontEntry* entry = BuildDeviceFontEntry(record_, bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_NE(entry, nullptr) << c.charSet;
        // Codes 0 and 255 lie outside the range 32 to 126, so the fallback width is seen to fill
        // the whole array.
        EXPECT_EQ(entry->widths[0], c.width) << c.charSet;
        EXPECT_EQ(entry->widths[255], c.width) << c.charSet;
        EXPECT_EQ(DeviceFontMetrics(entry)->usWinWeight, c.usWinWeight) << c.weight;
        EXPECT_EQ(entry->fontNumber, 0x7Fu);
        EXPECT_EQ(DeviceFontKerningPairs(entry), nullptr);
    }
}

// The extremes test the arithmetic. The lowest LONG has no positive counterpart in LONG, so the
// result is unsigned. With both parts at that value the squares add up to 2^63, one more than a
// signed 64-bit integer holds, and the root 3037000499.98 rounds up to 3037000500.
TEST(DeviceFontVectorLength, IsTheCeilingOfTheLength)
{
    const struct {
        LONG x, y;
        ULONG length;
    } cases[] = {
        {3, 4, 5},
        {1, 1, 2},
        {0, -7, 7},
        {-7, 0, 7},
        {0, 0, 0},
        {-3, -4, 5},
        {std::numeric_limits<LONG>::min(), 0, 2147483648u},
        {std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min(), 3037000500u},
    };
    for (const auto& c : cases) EXPECT_EQ(VectorLength(c.x, c.y), c.length) << c.x << "," << c.y;
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Glyph-set resources written into bundles of the driver folder, each under its own file name: the
// process keeps one set per module file.
class GlyphSetResourceTest : public DeviceFontTest {
protected:
    HMODULE Bundle(const std::string& name, const std::string& hex)
    {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before LoadLibraryExW opens it.
        std::ofstream(DriverPath(name))
            << json{{"format", "qvresources/1"}, {"data", {{"260", {{"6", {{"hex", hex}}}}}}}}.dump();
        HMODULE module = LoadLibraryExW(WindowsPath(name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_NE(module, nullptr) << name;
        modules_.push_back(module);
        return module;
    }
    void TearDown() override
    {
        for (HMODULE m : modules_) FreeLibrary(m);
        DeviceFontTest::TearDown();
    }
    std::vector<HMODULE> modules_;
};

// Little-endian hex of u32 values.
std::string U32s(std::initializer_list<uint32_t> values)
{
    std::string hex;
    // Bytes go out lowest first, and within a byte the high digit comes first: 0x20041 becomes
    // 41000200.
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            hex += "0123456789ABCDEF"[(v >> (8 * i + 4)) & 15], hex += "0123456789ABCDEF"[(v >> (8 * i)) & 15];
    return hex;
}

TEST_F(GlyphSetResourceTest, ResourcesWhoseRunsOrHandlesDoNotFitAreRefused)
{
    // Header {cjThis, flAccel, cGlyphsSupported, cRuns}, runs {wcLow | cGlyphs << 16, unused}, handles.
    const struct {
        const char* name;
        std::string hex;
    } refused[] = {
        {"short.dll", U32s({40, 0, 2})},
        {"runs.dll", U32s({40, 0, 2, 2, 0x20041, 0})},
        {"handles.dll", U32s({40, 0, 3, 1, 0x30041, 0, 0x8260, 0x8261})},
        {"wraps.dll", U32s({40, 0, 2, 1, 0x2FFFF, 0, 1, 2})},
        {"none.dll", U32s({16, 0, 0, 0})},
    };
    for (const auto& r : refused) EXPECT_EQ(GetShiftJisGlyphSet(Bundle(r.name, r.hex)), nullptr) << r.name;

    HMODULE first = Bundle("first.dll", U32s({40, 0, 2, 1, 0x20041, 0, 0x8260, 0x8261}));
    // 0x13042 is one glyph starting at U+3042. Character and handle differ from those of the first
    // module, so a set returned for the wrong module would be noticed.
    HMODULE second = Bundle("second.dll", U32s({40, 0, 1, 1, 0x13042, 0, 0x82A0}));
    FD_GLYPHSET* a = GetShiftJisGlyphSet(first);
    FD_GLYPHSET* b = GetShiftJisGlyphSet(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->cRuns, 1u);
    EXPECT_EQ(a->awcrun[0].wcLow, u'A');
    EXPECT_EQ(a->awcrun[0].cGlyphs, 2);
    EXPECT_EQ(a->awcrun[0].phg[1], 0x8261u);
    // Each model's module has its own set, kept for the process.
    EXPECT_EQ(b->awcrun[0].wcLow, 0x3042);
    EXPECT_EQ(b->awcrun[0].phg[0], 0x82A0u);
    // Asking again gives the same pointer, so the set is not built anew for each call. A null
    // module has no set.
    EXPECT_EQ(GetShiftJisGlyphSet(first), a);
    EXPECT_EQ(GetShiftJisGlyphSet(nullptr), nullptr);
}

}  // namespace
}  // namespace qvtest
