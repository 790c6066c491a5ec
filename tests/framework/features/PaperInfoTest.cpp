/*
 * Checks the paper arithmetic: dimensions and margins, the printable area, the usable area after
 * margin shift and poster tiling, and the zoom that fits one paper onto another. Lengths are in
 * thousandths of a millimetre, while origins are stored in 1200ths of an inch and converted when
 * read. The fixture describes a few papers in a model manager, and each test then changes the
 * settings that choose between origin and margins. The results build on one another, so a wrong
 * origin or margin also shows in the usable area and the zoom. Number parsing, regional defaults
 * and option comparison are covered on their own.
 */
#include "framework/features/PaperInfo.h"

#include <gtest/gtest.h>

#include <memory>

#include "qvplatform/Platform.h"
#include "support/PaperModelMgr.h"
#include "support/TempRoot.h"

namespace {

using Qvpf::CPaperInfo;

// Two description papers with 4 mm margins all round and a printable origin of 96/1200 inch (2.032 mm),
// a local form, and the settings that leave margin shift and poster off on a page-description printer.
class PaperGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current paper, which "SameAsPaperSize" stands for in the tests below.
        m.Set("PaperSize", "A4");
        m.Set("PDLKind", "RKQ");
        AddPaper("A4", 210000, 297000, 4000);
        AddPaper("A3", 297000, 420000, 4000);
        AddPaper("QVL_1", 100000, 150000, 4000);
        // 96 * 25400 / 1200 = 2032 and 48 * 25400 / 1200 = 1016. A3 has two different values so
        // that swapped axes would show.
        m.SetText("PaperSize", "A4", "*PrintableOrigin:", "PAIR(96, 96)");
        m.SetText("PaperSize", "A3", "*PrintableOrigin:", "PAIR(96, 48)");
        // 120/1200 inch = 2.54 mm, 240/1200 inch = 5.08 mm.
        m.SetText("PaperSize", "SpecifySize", "*CustPrintableOriginX:", "120");
        m.SetText("PaperSize", "SpecifySize", "*CustPrintableOriginY:", "240");
    }
    void AddPaper(const std::string& paper, int32_t width, int32_t length, int32_t margin)
    {
        m.SetSize("PaperSize", paper, "PaperDimension", width, length);
        // The order is left, top, right, bottom, with heights measured up from the bottom edge. A4
        // with a 4000 margin becomes 4000, 293000, 206000, 4000.
        m.SetRect("PaperSize", paper, "ImageableArea", margin, length - margin, width - margin, margin);
    }
    std::pair<int32_t, int32_t> Printable(const std::string& paper)
    {
        // Starts at -1 so that an output left unwritten cannot pass for a real size. A failed call
        // is recorded, and the calling test still goes on to its comparison.
        int32_t size[2] = {-1, -1};
        EXPECT_TRUE(Qvpf::GetPaperPrintableArea(&m, paper, size));
        return {size[0], size[1]};
    }
    // The area after margin shift and poster, where Printable stops before both.
    std::pair<int32_t, int32_t> Usable(const std::string& paper)
    {
        int32_t size[2] = {-1, -1};
        EXPECT_TRUE(Qvpf::ComputeMarginShift(&m, paper, size));
        return {size[0], size[1]};
    }

    qvtest::PaperModelMgr m;
};

using Size = std::pair<int32_t, int32_t>;

TEST_F(PaperGeometry, PaperInformationTakesDimensionsAndMarginsFromTheManager)
{
    // Four different distances from the paper's edges, except that left and top are both 5000. The
    // far margins are derived: 297000 - 290000 = 7000 on the right and 420000 - 415000 = 5000 at
    // the top.
    m.SetRect("PaperSize", "A3", "ImageableArea", 5000, 415000, 290000, 3000);
    // Create returns an object that the caller owns, hence the unique_ptr.
    std::unique_ptr<CPaperInfo> info(CPaperInfo::Create(&m, "A3"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->paper, "A3");
    EXPECT_EQ(info->width, 297000);
    EXPECT_EQ(info->length, 420000);
    EXPECT_EQ(info->imageableWidth, 285000);
    EXPECT_EQ(info->imageableLength, 412000);
    EXPECT_EQ(info->leftMargin, 5000);
    EXPECT_EQ(info->bottomMargin, 3000);
    EXPECT_EQ(info->rightMargin, 7000);
    EXPECT_EQ(info->topMargin, 5000);

    std::unique_ptr<CPaperInfo> same(CPaperInfo::Create(&m, "SameAsPaperSize"));
    // The placeholder is replaced by the real paper name in the stored information.
    EXPECT_EQ(same->paper, "A4");
    EXPECT_EQ(same->width, 210000);

    // An unknown paper still yields an object, with zeros in it; a missing manager yields null.
    // Callers have to tell the two apart.
    std::unique_ptr<CPaperInfo> unknown(CPaperInfo::Create(&m, "Folio"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->width, 0);
    EXPECT_EQ(unknown->topMargin, 0);
    EXPECT_EQ(CPaperInfo::Create(nullptr, "A4"), nullptr);
}

TEST_F(PaperGeometry, PrintableSizeFollowsCoreOriginAndMargins)
{
    // Description paper: width less twice its own origin.
    EXPECT_EQ(Printable("A4"), Size(210000 - 2 * 2032, 297000 - 2 * 2032));
    EXPECT_EQ(Printable("A3"), Size(297000 - 2 * 2032, 420000 - 2 * 1016));
    // "SameAsPaperSize" is the current paper, origin included.
    EXPECT_EQ(Printable("SameAsPaperSize"), Printable("A4"));
    // A local form takes the custom-size origins, not "*PrintableOrigin:".
    m.SetText("PaperSize", "QVL_1", "*PrintableOrigin:", "PAIR(1200, 1200)");
    // 120 and 240 units are 2540 and 5080. Had the pair set above been used, 25400 would have gone
    // from every side.
    EXPECT_EQ(Printable("QVL_1"), Size(100000 - 2 * 2540, 150000 - 2 * 5080));
    // No origin at all counts as 0.
    m.SetSize("PaperSize", "B5", "PaperDimension", 182000, 257000);
    EXPECT_EQ(Printable("B5"), Size(182000, 257000));

    // Without margins the origin is ignored and the whole sheet is printable.
    m.Set("Margins", "None");
    EXPECT_EQ(Printable("A4"), Size(210000, 297000));

    // The PostScript core's imageable area, whatever the margins setting.
    m.Set("PDLKind", "PS");
    // 4000 is taken off each side: 210000 - 8000 and 297000 - 8000. Margins still stands at "None"
    // here.
    EXPECT_EQ(Printable("A4"), Size(202000, 289000));
    // Arbitrary values that must survive the failing call: B5 has dimensions but no imageable
    // area.
    int32_t size[2] = {7, 8};
    Qvpf::CPaperInfo* info = CPaperInfo::Create(&m, "B5");
    EXPECT_FALSE(Qvpf::GetPrintableSizeOfPaper(&m, "B5", *info, size));
    EXPECT_EQ(Size(size[0], size[1]), Size(7, 8)) << "an unreadable area leaves the output";
    delete info;
}

TEST_F(PaperGeometry, SourceUsesUserMarginsOnlyWhenAllFourSettingsAgree)
{
    // Margins of 10 mm all round give 190000 x 277000, clearly different from the 205936 x 292936
    // that the origin gives.
    m.SetRect("PaperSize", "A4", "ImageableArea", 10000, 287000, 200000, 10000);
    const Size margins(190000, 277000);
    const Size origin(210000 - 4064, 297000 - 4064);
    // The fourth condition, PDLKind "RKQ", already holds from SetUp.
    m.Set("ImageableAreaSetting", "On");
    m.Set("SpecifyMargins", "On");
    m.Set("Margins", "Standard");
    EXPECT_EQ(Printable("A4"), margins);
    // One setting is spoiled at a time and restored afterwards, so every pass tests a single
    // condition with the other three in place. If it were not restored, later passes would succeed
    // for the wrong reason.
    for (auto [feature, other] : {std::pair{"ImageableAreaSetting", "Off"},
                                  {"SpecifyMargins", "Off"},
                                  {"PDLKind", "PCL"},
                                  {"Margins", "Wide"}}) {
        std::string was;
        m.GetOption(feature, &was);
        m.Set(feature, other);
        EXPECT_EQ(Printable("A4"), origin) << feature;
        m.Set(feature, was);
    }
}

TEST_F(PaperGeometry, MarginShiftWidensOnlyTheNarrowerMarginOfItsEdge)
{
    m.SetRect("PaperSize", "A4", "ImageableArea", 3000, 293000, 205000, 6000);  // margins l3 t4 r5 b6 mm
    const Size plain(210000 - 4064, 297000 - 4064);
    m.Set("MarginShiftAutoFit", "On");
    // The shift is in tenths of a millimetre, so "10" is 1 mm, less than the 4 mm already at the
    // top.
    m.Set("MarginShiftSide1", "10");
    m.Set("MarginShiftPosition", "Portrait_Top");
    EXPECT_EQ(Usable("A4"), plain) << "the top margin is not narrower than 1 mm";

    // Landscape names refer to the turned sheet: Landscape_Right is the top edge of the portrait
    // paper, Landscape_Top its left edge. The affected axis is measured from its margins, so for
    // the top the 4 mm grow to 5 and the length is 297000 - 6000 - 5000 = 286000. The other axis
    // keeps its size from the origin.
    struct Case {
        const char* position;
        Size usable;
    } cases[] = {
        {"Portrait_Top", {plain.first, 297000 - 6000 - 5000}},
        {"Landscape_Right", {plain.first, 297000 - 6000 - 5000}},
        {"Portrait_Bottom", plain},  // the bottom margin is already 6 mm
        {"Landscape_Left", plain},
        {"Portrait_Left", {210000 - 5000 - 5000, plain.second}},
        {"Landscape_Top", {210000 - 5000 - 5000, plain.second}},
        {"Portrait_Right", {plain.first, plain.second}},  // the right margin is already 5 mm
        {"Landscape_Bottom", {plain.first, plain.second}},
        {"NoShift", plain},
    };
    // 5 mm equals the right margin exactly, and an equal margin is not widened.
    m.Set("MarginShiftSide1", "50");
    for (const Case& c : cases) {
        m.Set("MarginShiftPosition", c.position);
        EXPECT_EQ(Usable("A4"), c.usable) << c.position;
    }
    m.Set("MarginShiftSide1", "70");
    m.Set("MarginShiftPosition", "Portrait_Right");
    // Now the right margin grows from 5 to 7 mm while the left keeps its 3: 210000 - 3000 - 7000 =
    // 200000.
    EXPECT_EQ(Usable("A4"), Size(210000 - 3000 - 7000, plain.second));
    m.Set("MarginShiftPosition", "Landscape_Left");
    EXPECT_EQ(Usable("A4"), Size(plain.first, 297000 - 4000 - 7000));

    // The shift amount stays at 70, so this switch alone turns the widening off.
    m.Set("MarginShiftAutoFit", "Off");
    EXPECT_EQ(Usable("A4"), plain);
    m.Set("MarginShiftAutoFit", "On");
    m.Set("PDLKind", "PS");
    // The plain imageable area: 205000 - 3000 by 293000 - 6000.
    EXPECT_EQ(Usable("A4"), Size(202000, 287000)) << "no shift on the PostScript core";
}

TEST_F(PaperGeometry, PosterMultipliesTheUsableArea)
{
    // On this core the printable area is the imageable area, so the poster figures come from round
    // numbers.
    m.Set("PDLKind", "PS");
    m.SetRect("PaperSize", "A4", "ImageableArea", 5000, 292000, 205000, 5000);  // 200000 x 287000
    m.Set("PageLayout", "Poster");
    // 2x2 doubles both sides. 1x2 uses the sheet turned, so its result is 1 * 287000 by 2 * 200000
    // and not 200000 x 574000. In the last row the tile counts are held at 32767, and 200000 *
    // 32767 still exceeds the 32-bit range, so both sides stop at its maximum.
    struct Case {
        const char* mode;
        Size usable;
    } cases[] = {
        {"1x2", {287000, 400000}},
        {"2x2", {400000, 574000}},
        {"3x1", {600000, 287000}},
        {"2x", {200000, 287000}},  // unreadable tiles leave the area
        {"40000x40000", {2147483647, 2147483647}},
    };
    for (const Case& c : cases) {
        m.Set("PosterMode", c.mode);
        EXPECT_EQ(Usable("A4"), c.usable) << c.mode;
    }
    m.Set("PosterMode", "2x2");
    // The tile setting remains but counts only while the layout is "Poster".
    m.Set("PageLayout", "1Up");
    EXPECT_EQ(Usable("A4"), Size(200000, 287000));
}

TEST(PosterTiles, ReadsColumnsAndRows)
{
    // The text is split at the first x and each part read as a leading number. A part without
    // leading digits gives 0, as in "x2"; nothing after the x is a failure. "1x2x3" gives 1 and 2
    // because reading stops at the second x. Counts beyond 16 bits are held at 32767.
    struct Case {
        const char* mode;
        bool ok;
        int16_t columns, rows;
    } cases[] = {
        {"2x2", true, 2, 2},  {" 3x 4", true, 3, 4}, {"x2", true, 0, 2},
        {"ax3b", true, 0, 3}, {"2x", false, 0, 0},   {"22", false, 0, 0},
        {"", false, 0, 0},    {"1x2x3", true, 1, 2}, {"99999x1", true, 32767, 1},
    };
    for (const Case& c : cases) {
        qvtest::PaperModelMgr m;
        m.Set("PosterMode", c.mode);
        // The values are compared only for readable modes; a failing call is judged by its return
        // value.
        int16_t tiles[2] = {-1, -1};
        ASSERT_EQ(Qvpf::GetPosterTiles(&m, tiles), c.ok) << c.mode;
        if (c.ok) {
            EXPECT_EQ(tiles[0], c.columns) << c.mode;
            EXPECT_EQ(tiles[1], c.rows) << c.mode;
        }
    }
    qvtest::PaperModelMgr none;
    int16_t tiles[2];
    EXPECT_FALSE(Qvpf::GetPosterTiles(&none, tiles));
}

TEST_F(PaperGeometry, FitZoom)
{
    // Equal papers give 100, whether the target is named directly or through the placeholder.
    EXPECT_EQ(Qvpf::ComputeFitZoom(&m, "A4", "A4"), 100);
    EXPECT_EQ(Qvpf::ComputeFitZoom(&m, "A4", "SameAsPaperSize"), 100);
    // A4 onto A3: 292936/205936 -> 142.2 %, 417968/292936 -> 142.6 %; the smaller, truncated.
    EXPECT_EQ(Qvpf::ComputeFitZoom(&m, "A4", "A3"), 142);
    // A3 onto A4: 205936/292936 -> 70.3 %, 292936/417968 -> 70.08 %.
    EXPECT_EQ(Qvpf::ComputeFitZoom(&m, "A3", "A4"), 70);

    // 200000 x 287000 onto 287000 x 410000: 1435 + 5 -> 144 and 1428.57 + 5 -> 143.
    m.Set("PDLKind", "PS");
    // The imageable area covers the whole sheet here, so the ratios follow straight from the paper
    // sizes. The length has the smaller ratio, 410000 / 287000, and decides the result.
    m.SetRect("PaperSize", "S", "ImageableArea", 0, 287000, 200000, 0);
    m.SetSize("PaperSize", "S", "PaperDimension", 200000, 287000);
    m.SetRect("PaperSize", "D", "ImageableArea", 0, 410000, 287000, 0);
    m.SetSize("PaperSize", "D", "PaperDimension", 287000, 410000);
    EXPECT_EQ(Qvpf::ComputeFitZoom(&m, "S", "D"), 143);
}

TEST_F(PaperGeometry, FitZoomWithoutAPrintableExtentIsZero)
{
    // A paper whose origin eats the whole width, a paper of zero length, an unknown paper and a missing
    // manager: none of them has a zoom.
    m.SetSize("PaperSize", "Strip", "PaperDimension", 4064, 297000);
    // 96 units are 2032 on each side, and 4064 - 2 * 2032 = 0 leaves no width.
    m.SetText("PaperSize", "Strip", "*PrintableOrigin:", "PAIR(96, 96)");
    m.SetSize("PaperSize", "Flat", "PaperDimension", 210000, 0);
    m.SetSize("PaperSize", "Huge", "PaperDimension", 2000000000, 2000000000);
    // Each paper is tried as source and as target: an empty source would mean a division by zero,
    // an empty target a zoom of nothing.
    for (const char* source : {"Strip", "Flat", "Folio"}) {
        EXPECT_EQ(Qvpf::ComputeFitZoom(&m, source, "A4"), 0) << source;
        EXPECT_EQ(Qvpf::ComputeFitZoom(&m, "A4", source), 0) << source;
    }
    m.SetSize("PaperSize", "Tiny", "PaperDimension", 1, 1);
    // The ratio of 2000000000 to 1 as a percentage is 200000000000, so the result is 0 and not a
    // wrapped number.
    EXPECT_EQ(Qvpf::ComputeFitZoom(&m, "Tiny", "Huge"), 0) << "a zoom beyond 32 bits";
    EXPECT_EQ(Qvpf::ComputeFitZoom(nullptr, "A4", "A4"), 0);
}

TEST_F(PaperGeometry, OriginsComeIn1200thsOfAnInch)
{
    int32_t x = -1, y = -1;
    EXPECT_TRUE(Qvpf::GetPrintableOrigin(&m, "SameAsPaperSize", &x, &y));
    EXPECT_EQ(x, 2032);
    EXPECT_EQ(y, 2032);
    // A failed read sets both outputs to 0, so the 2032 from the call before does not linger.
    EXPECT_FALSE(Qvpf::GetPrintableOrigin(&m, "Folio", &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    int32_t v = -1;
    EXPECT_TRUE(Qvpf::GetSpecifySizeOrigin(&m, "*CustPrintableOriginY:", &v));
    EXPECT_EQ(v, 5080);
    EXPECT_FALSE(Qvpf::GetSpecifySizeOrigin(&m, "*MaxPrintableWidth:", &v));
    EXPECT_EQ(v, 0);

    // The word and the brackets are optional. A letter or a minus sign in place of digits gives 0,
    // a missing second number gives 0, and a number too large for 32 bits is held at the maximum.
    struct Case {
        const char* text;
        int32_t first, second;
    } pairs[] = {
        {"PAIR(5100, 6600)", 5100, 6600},
        {"(12,34)", 12, 34},
        {"7, 8", 7, 8},
        {"PAIR(a, -3)", 0, 0},
        {"PAIR(5)", 5, 0},
        {"(1,2", 1, 2},
        {"(99999999999,1)", 2147483647, 1},
    };
    for (const Case& c : pairs) {
        int32_t a = -1, b = -1;
        Qvpf::ReadNumberPair(c.text, &a, &b);
        EXPECT_EQ(a, c.first) << c.text;
        EXPECT_EQ(b, c.second) << c.text;
    }
    // The wide form, which the Unidrv paper sizes read, holds a number beyond 32 bits at 2^32 instead.
    uint64_t big = 0, small = 0;
    // Blanks and tabs around the numbers are skipped.
    Qvpf::ReadNumberPair("PAIR( 99999999999 ,\t42)", &big, &small);
    EXPECT_EQ(big, uint64_t{1} << 32);
    EXPECT_EQ(small, 42u);
    // 1200 units are one inch, or 25400. A product beyond 32 bits is held at the maximum, as the
    // last line checks.
    EXPECT_EQ(Qvpf::GpdUnitsToMicrons(1200), 25400);
    EXPECT_EQ(Qvpf::GpdUnitsToMicrons(5), 106);  // 105.83 rounded
    EXPECT_EQ(Qvpf::GpdUnitsToMicrons(2147483647), 2147483647);
}

TEST(RegionalDefaults, TableRowsAndTheUsersCountry)
{
    size_t count = 0;
    const Qvpf::RegionalPaperDefaults* rows = Qvpf::RegionalDefaultsTable(&count);
    ASSERT_EQ(count, 68u);
    // Strictly ascending, so a country can have one row at most. A new row has to go in at its
    // sorted place, and the count above changes with it.
    for (size_t i = 1; i < count; ++i) EXPECT_LT(rows[i - 1].country, rows[i].country);

    // A null regional setting marks a country that must have no row.
    struct Case {
        uint32_t country;
        const char* regional;
        const char* switching;
    } cases[] = {
        {1, "Inch", "Taiwan"},    {2, "Inch", "Taiwan"},     {7, "Legal13", "Taiwan"},   {81, "Mm", "Taiwan"},
        {852, "Kai", "GCO"},      {86, "Kai", "GCO"},        {886, "Kai", "Taiwan"},     {55, "Legal", "Taiwan"},
        {593, "Legal", "Taiwan"}, {61, "Legal13", "Taiwan"}, {981, "Legal13", "Taiwan"}, {3, nullptr, nullptr},
        {50, nullptr, nullptr},   {964, nullptr, nullptr},   {0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const Qvpf::RegionalPaperDefaults* row = Qvpf::FindRegionalDefaults(c.country);
        if (!c.regional) {
            EXPECT_EQ(row, nullptr) << c.country;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.country;
        EXPECT_STREQ(row->regionalPaperSetting, c.regional) << c.country;
        EXPECT_STREQ(row->switchPaperSize, c.switching) << c.country;
    }

    qvtest::TempRoot root;
    // The country arrives as text and has to lead to the same row as the number 852 in the table
    // above.
    qvp::SetSetting("locale.icountry", "852");
    const Qvpf::RegionalPaperDefaults* row = Qvpf::FindCountryRegionalDefaults();
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->switchPaperSize, "GCO");
    qvp::SetSetting("locale.icountry", "3");
    EXPECT_EQ(Qvpf::FindCountryRegionalDefaults(), nullptr);
}

TEST(OptionEquals, ComparesTheReadableCurrentOptionExactly)
{
    qvtest::PaperModelMgr m;
    m.Set("Margins", "None");
    EXPECT_TRUE(Qvpf::OptionEquals(&m, "Margins", "None"));
    EXPECT_FALSE(Qvpf::OptionEquals(&m, "Margins", "none"));
    // A feature that cannot be read is not equal even to empty text, so a failed read never passes
    // as an empty option.
    EXPECT_FALSE(Qvpf::OptionEquals(&m, "Unknown", ""));
    EXPECT_FALSE(Qvpf::OptionEquals(nullptr, "Margins", "None"));
}

}  // namespace
