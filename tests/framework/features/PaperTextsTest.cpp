#include "framework/features/PaperTexts.h"

#include <gtest/gtest.h>

#include "framework/description/ResourceHandler.h"
#include "support/MapDeviceModelMgr.h"
#include "support/ModelFolder.h"

namespace {

TEST(PaperTextsTest, DimensionIsShorterSideFirstInTenthsOfAMillimetre)
{
    qvtest::MapDeviceModelMgr manager;
    manager.AddFeature("PaperSize", {"A4L", "Odd", "Text", "Broken"});
    manager.SetOptionSize("PaperSize", "A4L", "PaperDimension", 297000, 210000);
    manager.SetOptionText("PaperSize", "Text", "PaperDimension", "215900, 279400");
    manager.SetOptionText("PaperSize", "Broken", "PaperDimension", "215900");
    int32_t shorter = -1, longer = -1;
    EXPECT_TRUE(Qvpf::GetPaperDimension(&manager, "PaperSize", &shorter, &longer));
    EXPECT_EQ(shorter, 2100);
    EXPECT_EQ(longer, 2970);
    manager.SetOption("PaperSize", std::string("Text"));
    EXPECT_TRUE(Qvpf::GetPaperDimension(&manager, "PaperSize", &shorter, &longer));
    EXPECT_EQ(shorter, 2159);
    EXPECT_EQ(longer, 2794);
    for (const char* option : {"Odd", "Broken"}) {
        manager.SetOption("PaperSize", std::string(option));
        EXPECT_FALSE(Qvpf::GetPaperDimension(&manager, "PaperSize", &shorter, &longer)) << option;
        EXPECT_EQ(shorter, 0);
        EXPECT_EQ(longer, 0);
    }
    EXPECT_FALSE(Qvpf::GetPaperDimension(&manager, "Missing", &shorter, &longer));
}

TEST(PaperTextsTest, ImageableAreaClasses)
{
    struct Case {
        int32_t w, l;
        const char* expected;  // empty: not classified
    };
    const Case cases[] = {
        {2100, 2970, "OFF"}, {2000, 2970, "FACE"}, {2000, 2900, "FULLBLEED"},
        {2100, 2900, ""},    {2200, 2970, ""},     {2000, 3000, ""},
    };
    for (const Case& c : cases) {
        std::string text = "x";
        EXPECT_EQ(Qvpf::ClassifyImageableArea(2100, 2970, c.w, c.l, &text), *c.expected != 0) << c.w << "x" << c.l;
        EXPECT_EQ(text, c.expected);
    }
}

TEST(PaperTextsTest, FormNameChecksum)
{
    const BYTE ascii[] = {'a', 'b', 'c'};
    const BYTE wide[] = {'a', 0, 'b', 0, 'c', 0};
    EXPECT_EQ(Qvpf::ComputeFormNameCrc16(ascii, sizeof(ascii)), 0xB788);
    EXPECT_EQ(Qvpf::ComputeFormNameCrc16(wide, sizeof(wide)), 0x9BCB);
    EXPECT_EQ(Qvpf::ComputeFormNameCrc16(ascii, 0), 0);
}

TEST(PaperTextsTest, KeyedTextPicksTheEntryTheDefaultOrTheLead)
{
    struct Case {
        const char* key;
        std::u16string text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"A", u"plain text", u"plain text"},
        {"A", u"Lead\rA\rText A\rB\rText B", u"Text A"},
        {"B", u"Lead\rA\rText A\rB\rText B", u"Text B"},
        {"C", u"Lead\rA\rText A\rB\rText B", u"Lead"},
        // An empty key gives the default; a later one replaces an earlier one.
        {"C", u"Lead\r\rFirst\rA\rText A\r\rSecond\rB\rText B", u"Second"},
        {"C", u"Lead\rA\rText A\r\rDefault", u"Default"},
        // Keys and texts alternate: a text equal to the key is not a key.
        {"A", u"Lead\rX\rA\rA\rText A", u"Text A"},
        {"B", u"Lead\rA\r\rB\rText B", u"Text B"},
        // A separator at the end stops the scan; a key without its text is no entry.
        {"B", u"Lead\rA\rText A\r", u"Lead"},
        {"A", u"Lead\rA\r", u"Lead"},
        {"A", u"\rA\rText A", u"Text A"},
        {"\xE6\x97\xA5", u"Lead\r\u65E5\rSun", u"Sun"},
    };
    for (const Case& c : cases) EXPECT_EQ(Qvpf::PickKeyedText(c.key, c.text), c.expected) << c.key;
}

class LocalizedTextTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::RootedTest::SetUp();
        folder_.WriteStrings("papers.dll",
                             R"x("50126": "%1 (%2 x %3 mm)", "50127": "%1 (%2 x %3 in)", "50128": "%1.%2")x");
        description_ = folder_.Load(
            "*DefaultStringDLL: Strings\n*Feature: RESDLL\n{\n*Option: Strings\n{\n"
            "*Name: papers.dll\n}\n}\n");
    }
    qvtest::ModelFolder folder_{u"C:\\Papers\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
};

TEST_F(LocalizedTextTest, MetricUsersSeeWholeMillimetres)
{
    qvp::SetSetting("locale.imeasure", "0");
    Qvpf::CResourceHandler resources(folder_.Folder());
    EXPECT_EQ(Qvpf::LoadLocalizedText(&resources, description_.get(), u"A4", u",", 210000, 297000),
              u"A4 (210 x 297 mm)");
    // Thousandths are rounded to the nearest whole millimetre: 215.9 to 216, 279.4 to 279; A4 of a GPD in
    // 1200ths of an inch (209.9945 x 296.9895 mm) reads 210 x 297.
    EXPECT_EQ(Qvpf::LoadLocalizedText(&resources, description_.get(), u"Letter", u",", 215900, 279400),
              u"Letter (216 x 279 mm)");
    EXPECT_EQ(Qvpf::LoadLocalizedText(&resources, description_.get(), u"A4", u",", 209995, 296990),
              u"A4 (210 x 297 mm)");
}

TEST_F(LocalizedTextTest, InchUsersSeeTenthsWithTheirSeparator)
{
    qvp::SetSetting("locale.imeasure", "1");
    Qvpf::CResourceHandler resources(folder_.Folder());
    EXPECT_EQ(Qvpf::LoadLocalizedText(&resources, description_.get(), u"Letter", u",", 215900, 279400),
              u"Letter (8,5 x 11 in)");
    EXPECT_EQ(Qvpf::LoadLocalizedText(&resources, description_.get(), u"A4", u".", 210000, 297000),
              u"A4 (8.3 x 11.7 in)");
    EXPECT_EQ(Qvpf::FormatTenthsText(&resources, u"papers.dll", u".", -5), u"-0.5");
    EXPECT_EQ(Qvpf::FormatTenthsText(&resources, u"papers.dll", u".", 120), u"12");
    // No separator known: the number text's own point, never the digits run together.
    EXPECT_EQ(Qvpf::FormatTenthsText(&resources, u"papers.dll", u"", 79), u"7.9");
    EXPECT_EQ(Qvpf::LoadLocalizedText(&resources, description_.get(), u"Short", u"", 200000, 250000),
              u"Short (7.9 x 9.8 in)");
    // Without the strings there is no label.
    EXPECT_EQ(Qvpf::FormatTenthsText(&resources, u"none.dll", u".", 85), u"");
    EXPECT_EQ(Qvpf::LoadLocalizedText(nullptr, description_.get(), u"A4", u".", 210000, 297000), u"");
}

// A labeler reads the strings once and labels many sizes in a row as LoadLocalizedText labels each alone;
// the number text is read when a size first needs tenths.
TEST_F(LocalizedTextTest, ALabelerLabelsEverySizeOfARow)
{
    qvp::SetSetting("locale.imeasure", "1");
    Qvpf::CResourceHandler resources(folder_.Folder());
    Qvpf::CPaperLabeler labeler(&resources, description_.get(), u",");
    const struct {
        const char16_t* name;
        int32_t width, length;
        const char16_t* expected;
    } rows[] = {
        {u"Tabloid", 279400, 431800, u"Tabloid (11 x 17 in)"},
        {u"Letter", 215900, 279400, u"Letter (8,5 x 11 in)"},
        {u"A4", 210000, 297000, u"A4 (8,3 x 11,7 in)"},
        {u"Tabloid", 279400, 431800, u"Tabloid (11 x 17 in)"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(labeler.Label(row.name, row.width, row.length), row.expected);
        EXPECT_EQ(Qvpf::LoadLocalizedText(&resources, description_.get(), row.name, u",", row.width, row.length),
                  row.expected);
    }
    // Without a description there are no strings, and no label for any size.
    Qvpf::CPaperLabeler bare(&resources, nullptr, u",");
    EXPECT_EQ(bare.Label(u"A4", 210000, 297000), u"");
    EXPECT_EQ(bare.Label(u"Tabloid", 279400, 431800), u"");
}

}  // namespace
