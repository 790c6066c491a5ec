/*
 * Checks how paper options and their numbers convert in both directions, along with data type
 * sizes, model families and country groups. The paper tests share a fixture whose manager is
 * filled afresh before each test, so a test may replace lists, add texts or make the lists fail
 * without affecting the next. Most checks run a table of inputs and name the failing one. The
 * country checks instead go through a setting that must be written before each call.
 */
#include "framework/features/PaperMapping.h"

#include <gtest/gtest.h>

#include "qvplatform/Platform.h"
#include "support/ModelFolder.h"
#include "support/PaperModelMgr.h"
#include "support/TempRoot.h"

namespace {

// Three description sizes, two common forms and three local forms in their selections' lists.
class PaperNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.Set("PaperSize", "A4");
        // The flag picks the list, and a form's place in its list gives its number: 20000 plus the
        // index under flag 20, 10000 plus the index under flag 8. QVC_2 at index 1 is 20001 and
        // QVL_3 at index 2 is 10002.
        m.SetOptionsForFlag("PaperSize", 1, {"Letter", "A4", "B4"});
        m.SetOptionsForFlag("PaperSize", 20, {"QVC_1", "QVC_2"});
        m.SetOptionsForFlag("PaperSize", 8, {"QVL_1", "QVL_2", "QVL_3"});
        m.SetText("PaperSize", "Letter", "*DdmMap:", "1");
        // Hexadecimal is accepted here, but the number comes back in decimal, as "9".
        m.SetText("PaperSize", "A4", "*DdmMap:", "0x9");
        // Extra is in none of the lists, yet its number is still found.
        m.SetText("PaperSize", "Extra", "*DdmMap:", "300");
    }
    qvtest::PaperModelMgr m;
};

TEST_F(PaperNumbers, OptionToDevmodeNumber)
{
    struct Case {
        const char* option;
        const char* number;
    } cases[] = {
        {"NotDefined", "0"}, {"Letter", "1"},    {"A4", "9"},        {"B4", "256"},  // a size without "*DdmMap:"
        {"QVC_1", "20000"},  {"QVC_2", "20001"}, {"QVL_1", "10000"}, {"QVL_3", "10002"},
        {"Extra", "300"},    {"Nothing", "256"},
    };
    for (const Case& c : cases) EXPECT_EQ(Qvpf::GetPaperDdmValue(&m, c.option), c.number) << c.option;

    EXPECT_EQ(Qvpf::GetPaperDdmValue(nullptr, "A4"), "0");
    // Must follow the table, whose cases need the lists. A4 has its own number, but failing lists
    // still give "0".
    m.FailOptions("PaperSize");
    EXPECT_EQ(Qvpf::GetPaperDdmValue(&m, "A4"), "0");
}

TEST_F(PaperNumbers, DevmodeNumberToOption)
{
    // 20005 would be index 5 of the common forms, which hold only two.
    m.SetText("PaperSize", "B4", "*DdmMap:", "20005");
    struct Case {
        const char* number;
        const char* option;
    } cases[] = {
        {"1", "Letter"},         {"9", "A4"},          {"10002", "QVL_3"},           {"20001", "QVC_2"},
        {"20005", "B4"},  // past the common forms: the description sizes are searched
        {"10003", "NotDefined"}, {"0", "NotDefined"},  {"abc", "NotDefined"},        {"", "NotDefined"},
        {"0x9", "NotDefined"},   {"-1", "NotDefined"}, {"4294967296", "NotDefined"},
    };
    // Only plain decimal text within 32 bits matches: "0x9" finds nothing, although A4 stores its
    // number that way. 10003 is index 3 of three local forms, one past the end.
    for (const Case& c : cases) EXPECT_EQ(Qvpf::FindPaperByDdmValue(&m, c.number), c.option) << c.number;

    m.SetOptionsForFlag("PaperSize", 20, {});
    EXPECT_EQ(Qvpf::FindPaperByDdmValue(&m, "20000"), "NotDefined");
    m.FailOptions("PaperSize");
    EXPECT_EQ(Qvpf::FindPaperByDdmValue(&m, "10000"), "NotDefined");
}

TEST_F(PaperNumbers, LocalFormsBeyondTheirRangeHaveNoNumberOfTheirOwn)
{
    std::vector<std::string> forms;
    // Indexes run from 0 to 10000, so the last form is the first whose sum, 10000 + 10000, leaves
    // the local range.
    for (int i = 0; i < 10001; ++i) forms.push_back("QVL_" + std::to_string(i));
    m.SetOptionsForFlag("PaperSize", 8, forms);
    EXPECT_EQ(Qvpf::GetPaperDdmValue(&m, "QVL_9999"), "19999");
    EXPECT_EQ(Qvpf::GetPaperDdmValue(&m, "QVL_10000"), "256") << "20000 would read back as a common form";
    EXPECT_EQ(Qvpf::FindPaperByDdmValue(&m, "19999"), "QVL_9999");
}

TEST(DataTypeSize, ElementSizeTimesCount)
{
    // A missing or unopened count means one element, while an empty or non-numeric count gives 0.
    // Type names are case-sensitive, but trailing characters are tolerated, as in DWORDX.
    struct Case {
        std::string type;
        // The product must fit 32 bits: 2 * 2147483647 is 4294967294, and one more element would
        // reach 2^32, so the result is 0.
        uint32_t size;
    } cases[] = {
        {"BOOL", 1},
        {"BYTE", 1},
        {"CHAR(10)", 10},
        {"WORD(4)", 8},
        {"SHORT(3)", 6},
        {"DWORD", 4},
        {"LONG", 4},
        {"FLOAT(2)", 8},
        {"DOUBLE(2)", 16},
        {"STR(64)", 128},
        {"STR( 8)", 16},
        {"WORD(", 2},
        {"WORD)(3", 2},
        {"STR()", 0},
        {"BYTE(x)", 0},
        {"QWORD", 0},
        {"word", 0},
        {"", 0},
        {"DWORDX", 4},
        {"STR(2147483647)", 4294967294u},
        {"STR(2147483648)", 0},
        {"BYTE(99999999999999999999999)", 0},
        {"BYTE(" + std::string(57, '1') + ")", 0},  // 63 characters, a count beyond 32 bits
        {"BYTE(1)" + std::string(56, ' '), 1},      // 63 characters
        {"BYTE(1)" + std::string(57, ' '), 0},      // 64 characters
    };
    for (const Case& c : cases) EXPECT_EQ(Qvpf::GetDataTypeSize(c.type), c.size) << c.type;
}

TEST(ModelIdentity, FamilyOfTheDescriptionsModelId)
{
    qvtest::TempRoot root;
    qvtest::ModelFolder folder(u"C:\\Model\\");
    auto description = folder.Load("*ModelID: \"0x07DA\"\n");
    EXPECT_EQ(Qvpf::GetModelIdFamily(description.get()), 0x07D0);  // 2010 -> 2000
    EXPECT_TRUE(Qvpf::IsSpecialPaperId(Qvpf::GetModelIdFamily(description.get())));
    // Without "0x" the ID is decimal. The family is the ID rounded down to a multiple of 16: 134 *
    // 16 = 2144.
    auto decimal = folder.Load("*ModelID: \"2150\"\n", "b.dxd");
    EXPECT_EQ(Qvpf::GetModelIdFamily(decimal.get()), 2144);
    auto none = folder.Load("*Other: \"1\"\n", "c.dxd");
    EXPECT_EQ(Qvpf::GetModelIdFamily(none.get()), 0);
    EXPECT_EQ(Qvpf::GetModelIdFamily(nullptr), 0);

    for (uint16_t family : {1968, 1984, 2000, 2048, 2064, 2080, 2096, 2112, 2128, 2144})
        EXPECT_TRUE(Qvpf::IsSpecialPaperId(family)) << family;
    // Membership is by exact value, not by range: 2016 and 2032 lie between accepted families, and
    // 1969 is just past one.
    for (uint16_t family : {0, 1952, 2016, 2032, 2160, 1969}) EXPECT_FALSE(Qvpf::IsSpecialPaperId(family)) << family;
}

TEST(CountryConventions, LetterAndCyrillicGreekCountries)
{
    for (uint32_t c : {7u, 30u, 359u}) EXPECT_TRUE(Qvpf::IsCyrillicGreekCountryNumber(c)) << c;
    for (uint32_t c : {1u, 31u, 358u}) EXPECT_FALSE(Qvpf::IsCyrillicGreekCountryNumber(c)) << c;

    qvtest::TempRoot root;
    for (const char* c : {"1", "2", "50", "54", "56", "59", "500", "592", "594", "599"}) {
        qvp::SetSetting("locale.icountry", c);
        EXPECT_TRUE(Qvpf::IsLetterCountry()) << c;
    }
    // 55 and 593 are exceptions inside the accepted fifties and five hundreds; 49, 60, 499 and 600
    // border them.
    for (const char* c : {"3", "49", "55", "60", "499", "593", "600", "81"}) {
        qvp::SetSetting("locale.icountry", c);
        EXPECT_FALSE(Qvpf::IsLetterCountry()) << c;
    }
    // The form without an argument follows the current setting, so a changed country takes effect
    // on the next call.
    qvp::SetSetting("locale.icountry", "1");
    EXPECT_FALSE(Qvpf::IsCyrillicGreekCountry());
    qvp::SetSetting("locale.icountry", "30");
    EXPECT_TRUE(Qvpf::IsCyrillicGreekCountry());
}

}  // namespace
