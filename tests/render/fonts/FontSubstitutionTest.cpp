// The choice of a resident font for a TrueType face: the substitution lists, the two search stages with their
// scores over name entries the tests lay out, and the font codes over the sample model's records.
#include <cstring>

#include "render/fonts/DeviceFontListing.h"
#include "render/fonts/FontSubstitution.h"
#include "support/DeviceFontFixture.h"

namespace qvtest {
namespace {

using namespace Qvrend;

struct NameRow {
    const char16_t* name;
    BYTE pitchAndFamily;
    BYTE charSet;
    uint16_t weight;
    BYTE italic;
    const char16_t* file = u"";  // the printer font's metrics file
};

class FontSubstitutionTest : public DeviceFontTest {
protected:
    // Lays out the record's name entries (records numbered 1, 2, …).
    void Names(std::initializer_list<NameRow> rows)
    {
        const size_t n = rows.size();
        record_->fontNames =
            static_cast<DeviceFontNameEntry*>(AllocFromRenderPdev(record_, sizeof(DeviceFontNameEntry) * n));
        record_->fontRecordNumbers = static_cast<uint32_t*>(AllocFromRenderPdev(record_, sizeof(uint32_t) * (n + 1)));
        size_t i = 0;
        for (const NameRow& row : rows) {
            DeviceFontNameEntry& e = record_->fontNames[i];
            std::memcpy(e.name, row.name, (std::char_traits<char16_t>::length(row.name) + 1) * sizeof(char16_t));
            std::memcpy(e.fileName, row.file, (std::char_traits<char16_t>::length(row.file) + 1) * sizeof(char16_t));
            e.pitchAndFamily = row.pitchAndFamily;
            e.charSet = row.charSet;
            e.weight = row.weight;
            e.italic = row.italic;
            record_->fontRecordNumbers[i] = static_cast<uint32_t>(i + 1);
            ++i;
        }
        record_->fontRecordCount = static_cast<uint32_t>(n);
    }
    // The printer's substitution table: face, printer font's metrics file, … (an empty table without pairs).
    void Table(std::initializer_list<const char16_t*> texts)
    {
        std::u16string table;
        for (const char16_t* t : texts) table.append(t).push_back(u'\0');
        table.push_back(u'\0');
        delete record_->fontSubstitution;
        record_->fontSubstitution = new std::u16string(table);
    }
    static SubstituteRequest Request(const char16_t* face, const char16_t* family, BYTE charSet, BYTE pitchFamily,
                                     USHORT weight = 400, bool italic = false)
    {
        SubstituteRequest r;
        r.face = face;
        r.family = family;
        r.charSet = charSet;
        r.pitchAndFamily = pitchFamily;
        r.weight = weight;
        r.italic = italic;
        return r;
    }
    uint32_t ByFamily(const SubstituteRequest& request)
    {
        uint32_t index = 99;
        EXPECT_EQ(SubstituteByFamilyName(record_, request, &index), kSubstituteFound);
        return index;
    }
};

TEST_F(FontSubstitutionTest, ListsOfTheJobsSetAndOnlyThatPdevsJob)
{
    uint32_t count = 0;
    std::u16string name;
    EXPECT_EQ(ReadSubstitutionList(record_, 1, &count, 0, 0, nullptr), 1);
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(ReadSubstitutionList(record_, 2, nullptr, 14, 5, &name), 1);
    EXPECT_EQ(name, u"Paratino");
    EXPECT_EQ(ReadSubstitutionList(record_, 2, nullptr, 14, 6, &name), 1);  // past the group's end
    EXPECT_EQ(name, u"");
    EXPECT_EQ(ReadSubstitutionList(record_, 2, nullptr, 15, 0, &name), 0);
    EXPECT_EQ(ReadSubstitutionList(record_, 3, &count, 0, 0, &name), 0);

    RenderPdev* other = CreateRenderPdev(nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetFontSubstitutionSet(record_, GetReducedSubstitutionSet());
    ReadSubstitutionList(record_, 1, &count, 0, 0, nullptr);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(ReadSubstitutionList(record_, 2, nullptr, 1, 0, &name), 1);
    EXPECT_EQ(name, u"@QV リョービ 本明朝-L");
    EXPECT_EQ(ReadSubstitutionList(record_, 2, nullptr, 6, 9, &name), 1);
    EXPECT_EQ(name, u"TimesNewRomanPS");
    ReadSubstitutionList(other, 1, &count, 0, 0, nullptr);
    EXPECT_EQ(count, 15u);  // another printer's job keeps its own set
    FreeRenderPdev(other);
}

TEST_F(FontSubstitutionTest, NamesCompareCaseInsensitivelyOverTheShorterLength)
{
    EXPECT_TRUE(CompareNamePrefix(u"Times", u"Times New Roman"));
    EXPECT_TRUE(CompareNamePrefix(u"ARIAL NARROW", u"arial"));
    EXPECT_FALSE(CompareNamePrefix(u"Arial", u"Arimo"));
    EXPECT_FALSE(CompareNamePrefix(u"Ärial", u"ärial"));  // only A-Z fold
}

TEST_F(FontSubstitutionTest, FaceStageScoresTheTablesDeviceFontByCharSetThenStyle)
{
    Names({{u"Helvetica", 0x21, 128, 400, 0, u"HELV.QFM"},
           {u"Helvetica", 0x21, 0, 700, 0, u"HELV.QFM"},
           {u"Helvetica", 0x21, 0, 400, 0, u"HELV.QFM"},
           {u"Helvetica", 0x21, 0, 400, 0, u"HELV.QFM"},
           {u"Courier", 0x30, 0, 400, 0, u"COURIER.QFM"}});
    Table({u"Arial", u"HELV.QFM", u"Symbol", u"NOWHERE.QFM"});
    uint32_t index = 99;
    const SubstituteRequest arial = Request(u"Arial", u"Arial", 0, 0x22);
    ASSERT_EQ(SubstituteByFaceName(record_, u"Arial", arial, &index), kSubstituteFound);
    EXPECT_EQ(index, 2u);  // the lighter of the ANSI ones, the first of two equal ones
    ASSERT_EQ(SubstituteByFaceName(record_, u"Arial", Request(u"Arial", u"Arial", 0, 0x22, 700), &index),
              kSubstituteFound);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(SubstituteByFaceName(record_, u"Courier New", arial, &index), kSubstituteNone);  // not in the table
    EXPECT_EQ(SubstituteByFaceName(record_, u"Symbol", arial, &index), kSubstituteNone);       // no such font
    // No entry of the table's font has a fitting character set (Greek against Shift-JIS and ANSI).
    EXPECT_EQ(SubstituteByFaceName(record_, u"Arial", Request(u"Arial", u"Arial", 161, 0x22), &index),
              kSubstituteNone);
}

// The table names printer fonts as the user-interface plug-in stores them, by their metrics files: an entry the
// user set is the font used, and a name of another kind (the font's face), an empty one or one longer than any
// entry keeps names nothing.
TEST_F(FontSubstitutionTest, TheTableNamesPrinterFontsByTheirMetricsFiles)
{
    Names({{u"Helvetica", 0x21, 0, 400, 0, u"HELV.QFM"},
           {u"Courier", 0x30, 0, 400, 0, u"COURIER.QFM"},
           {u"Unnamed", 0x30, 0, 400, 0, u""}});
    const std::u16string longName(200, u'C');
    Table({u"DejaVu Serif Bold", u"COURIER.QFM", u"Arial", u"Helvetica", u"Lost", u"", u"Long", longName.c_str(),
           u"Nearly", u"COURIER"});
    const struct {
        const char16_t* face;
        int result;
        uint32_t index;
    } cases[] = {
        {u"DejaVu Serif Bold", kSubstituteFound, 1},
        {u"Arial", kSubstituteNone, 0},
        {u"Lost", kSubstituteNone, 0},
        {u"Long", kSubstituteNone, 0},
        {u"Nearly", kSubstituteNone, 0},
    };
    for (const auto& c : cases) {
        uint32_t index = 0;
        EXPECT_EQ(SubstituteByFaceName(record_, c.face, Request(c.face, c.face, 0, 0x22), &index), c.result)
            << "case " << &c - cases;
        EXPECT_EQ(index, c.index) << "case " << &c - cases;
    }
}

TEST_F(FontSubstitutionTest, FamilyStageGroupsPitchAndVerticalFaces)
{
    Names({{u"Courier", 0x30, 0, 400, 0}, {u"Times New Roman", 0x11, 0, 400, 0}, {u"Arial", 0x21, 0, 400, 0}});
    Table({});
    // "Times" belongs to the Times group through "Times New Roman" over five characters.
    EXPECT_EQ(ByFamily(Request(u"Times", u"Times", 0, 0x12)), 1u);
    // No entry has the character set: the group points alone decide, and the one equal to a face in no group
    // wins.
    Names({{u"Courier", 0x30, 0, 400, 0}, {u"garamond", 0x11, 0, 400, 0}, {u"Arial", 0x21, 0, 400, 0}});
    EXPECT_EQ(ByFamily(Request(u"Garamond", u"Garamond", 128, 0x22)), 1u);
    // Without a family name there are no group points: pitch and family decide, with the swiss faces that a
    // roman or a modern font serves.
    Names({{u"Roman", 0x11, 0, 400, 0}, {u"Modern", 0x31, 0, 400, 0}});
    EXPECT_EQ(ByFamily(Request(u"Century Gothic", u"", 0, 0x22)), 0u);
    EXPECT_EQ(ByFamily(Request(u"Arial Black", u"", 0, 0x22)), 1u);

    Names({{u"平成明朝", 0x10, 128, 400, 0}, {u"@平成明朝", 0x10, 128, 400, 0}});
    EXPECT_EQ(ByFamily(Request(u"@ＭＳ 明朝", u"@ＭＳ 明朝", 128, 0x12)), 1u);
    EXPECT_EQ(ByFamily(Request(u"ＭＳ 明朝", u"ＭＳ 明朝", 128, 0x12)), 0u);
}

TEST_F(FontSubstitutionTest, TheReducedSetHasNoGroupForTheProportionalMincho)
{
    Names({{u"ＭＳ Ｐ明朝", 0x30, 128, 400, 0}, {u"QV リョービ 本明朝-L", 0x11, 128, 400, 0}});
    Table({});
    const SubstituteRequest request = Request(u"QV リョービ P本明朝-L", u"QV リョービ P本明朝-L", 128, 0x12);
    EXPECT_EQ(ByFamily(request), 0u);  // full set: a member of the face's group
    SetFontSubstitutionSet(record_, GetReducedSubstitutionSet());
    EXPECT_EQ(ByFamily(request), 1u);  // reduced set: no group, the variable-pitch roman font
}

TEST_F(FontSubstitutionTest, StyleBitsOfTheFontCode)
{
    const struct {
        uint32_t code;
        FLONG simulations;
        USHORT selection;
        USHORT weight;
        uint32_t expected;
    } cases[] = {
        {0x02, FO_SIM_BOLD, 0, 400, 0x32},           {0xE2, FO_SIM_BOLD, 0, 400, 0xF2},
        {0xF2, FO_SIM_BOLD, 0, 400, 0xF2},           {0x02, FO_SIM_ITALIC, 0, 400, 0x0A},
        {0x02, 0, FM_SEL_ITALIC, 400, 0x0A},         {0x42, 0, FM_SEL_BOLD, 700, 0x72},
        {0x02, FO_SIM_BOLD, FM_SEL_BOLD, 700, 0x32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyFontCodeStyle(c.code, c.simulations, c.selection, c.weight), c.expected) << std::hex << c.code;
}

class SampleSubstitutionTest : public FontSubstitutionTest {
protected:
    void SetUp() override
    {
        FontSubstitutionTest::SetUp();
        OpenSample();
        ASSERT_EQ(LoadDeviceFonts(record_), 1);
        Table({u"Arial", u"HELV.QFM"});
        manager_.values[17] = DMTT_SUBDEV;
        manager_.values[292] = 0;
    }
    std::string Code(const std::string& spec)
    {
        FontListingLines lines;
        if (!ListSubstitution(record_, 3, spec, &lines) || lines.size() != 2) return "failed";
        EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"substitute.3.face", spec}));
        EXPECT_EQ(lines[1].first, "substitute.3.code");
        return lines[1].second;
    }
};

TEST_F(SampleSubstitutionTest, CodesOfTheChosenFontsBySettings)
{
    EXPECT_EQ(Code("Arial"), "0x0002");
    EXPECT_EQ(Code("Arial,bold"), "0x0072");
    EXPECT_EQ(Code("Arial,bold,italic"), "0x007A");
    // Not in the printer's table: the family stage picks the first variable-pitch font.
    EXPECT_EQ(Code("Times New Roman"), "0x0002");
    EXPECT_EQ(Code("Arial,heavy"), "failed");
    manager_.values[292] = 2;
    EXPECT_EQ(Code("Times New Roman"), "none");
    EXPECT_EQ(Code("Arial"), "0x0002");
    manager_.values[292] = 1;
    EXPECT_EQ(Code("Arial"), "none");
    manager_.values[292] = 0;
    manager_.values[17] = 1;
    EXPECT_EQ(Code("Arial"), "none");
}

TEST_F(SampleSubstitutionTest, OnlyTrueTypeFontsAreSubstituted)
{
    auto device = EngineFont(1, 1.0f, FO_TYPE_DEVICE);
    uint32_t code = 0;
    EXPECT_EQ(ChooseSubstituteDeviceFont(record_, device.get(), &code, false, nullptr), 1);
    EXPECT_EQ(code, 0xFFFFu);
    // The engine's TrueType font of the test file has no face name: the family stage still picks a font.
    auto trueType = EngineFont(1, 1.0f, FO_TYPE_TRUETYPE);
    EXPECT_EQ(ChooseSubstituteDeviceFont(record_, trueType.get(), &code, true, nullptr), 1);
    EXPECT_NE(code, 0xFFFFu);
}

TEST_F(SampleSubstitutionTest, ListingOfEveryDeviceFont)
{
    FontListingLines lines;
    ListDeviceFonts(record_, &lines);
    auto value = [&](const std::string& name) -> std::string {
        for (const auto& [n, v] : lines)
            if (n == name) return v;
        return "(missing)";
    };
    EXPECT_EQ(lines.front(), (std::pair<std::string, std::string>{"fonts.records", "4"}));
    EXPECT_EQ(value("fonts.published"), "4");  // the host has no TrueType faces here
    EXPECT_EQ(value("font.1.face"), "Courier");
    EXPECT_EQ(value("font.1.pitchFamily"), "0x31");
    EXPECT_EQ(value("font.2.kerningPairs"), "3");
    EXPECT_EQ(value("font.2.average"), "521");
    EXPECT_EQ(value("font.4.name"), "平成明朝");
    EXPECT_EQ(value("font.3.family"), "DejaVu Sans");
    EXPECT_EQ(value("font.4.charSet"), "128");
    EXPECT_EQ(value("font.4.record"), "4");
    EXPECT_EQ(value("font.4.lookup"), "valid");
}

}  // namespace
}  // namespace qvtest
