// The render side's driver-file helpers: the font substitution table from printer data or the description,
// the ".cfg" path and model name from the description's header, INI sections and the spooler's forms.
#include "render/driverfiles/DriverFiles.h"
#include "support/RenderDescriptionFixture.h"

namespace qvtest {
namespace {

using json = nlohmann::json;

// A pair with three device fonts and the printer that lists it; the third has no metrics file.
class DriverFilesTest : public RenderDescriptionTest {
protected:
    void SetUp() override
    {
        RenderDescriptionTest::SetUp();
        json source = MinimalSource(1280);
        source["fonts"] = json::array({
            {{"id", 1},
             {"name", "Courier"},
             {"secondText", "COURIER.QFM"},
             {"faces", {"Courier New", "Lucida Console"}}},
            {{"id", 2}, {"name", "Helvetica"}, {"secondText", "HELV.QFM"}, {"faces", {"Arial"}}},
            {{"id", 3}, {"name", "Nameless"}, {"faces", {"Verdana"}}},
        });
        WritePair(source, "fonts");
        printer_ = AddPrinter("Fonts", "Fonts Driver", {"fonts.ddd", "fonts.cdd"});
    }

    void SetTable(const std::u16string& table, DWORD declared)
    {
        ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData", u"FontSubTable", REG_BINARY,
                                    reinterpret_cast<const BYTE*>(table.data()),
                                    static_cast<DWORD>(table.size() * sizeof(char16_t))),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData", u"FontSubTableSize", REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&declared), sizeof declared),
                  ERROR_SUCCESS);
    }

    HANDLE printer_ = nullptr;
};

// The units of a literal with its embedded zeros, without the literal's own terminator.
template <size_t N>
std::u16string TableUnits(const char16_t (&text)[N])
{
    return std::u16string(text, N - 1);
}

// The fonts named by their metrics files, as the user-interface plug-in's table names them.
const std::u16string kDescriptionTable =
    TableUnits(u"Courier New\0COURIER.QFM\0Lucida Console\0COURIER.QFM\0Arial\0HELV.QFM\0\0");

TEST_F(DriverFilesTest, TheTableIsBuiltFromTheDescriptionsFonts)
{
    auto table = GetFontSubstitutionTable(printer_);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(*table, kDescriptionTable);
    EXPECT_EQ(std::u16string(FindFontSubstitute(*table, u"Arial")), u"HELV.QFM");
    EXPECT_EQ(std::u16string(FindFontSubstitute(*table, u"Lucida Console")), u"COURIER.QFM");
    EXPECT_EQ(FindFontSubstitute(*table, u"arial"), nullptr);    // letter case counts
    EXPECT_EQ(FindFontSubstitute(*table, u"Courier"), nullptr);  // a device font is no face
    EXPECT_EQ(FindFontSubstitute(*table, u"Verdana"), nullptr);  // its font has no name the table can give

    // A description without fonts gives a table of one empty string.
    WritePair(MinimalSource(1280), "nofonts");
    HANDLE bare = AddPrinter("Bare", "Bare Driver", {"nofonts.ddd"});
    table = GetFontSubstitutionTable(bare);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(*table, std::u16string(1, u'\0'));
}

TEST_F(DriverFilesTest, PrinterDataServesWhenItHoldsAWholeTable)
{
    const std::u16string stored(u"Times\0Dutch\0\0", 13);
    SetTable(stored, 26);
    auto table = GetFontSubstitutionTable(printer_);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(*table, stored);
    EXPECT_EQ(std::u16string(FindFontSubstitute(*table, u"Times")), u"Dutch");
}

TEST_F(DriverFilesTest, DamagedPrinterDataFallsBackToTheDescription)
{
    struct Case {
        const char* name;
        std::u16string table;
        DWORD declared;
    };
    const Case cases[] = {
        {"size 0", TableUnits(u"Times\0Dutch\0\0"), 0},
        {"no final empty string", TableUnits(u"Times\0Dutch\0"), 24},
        {"a face without its device font", TableUnits(u"Times\0Dutch"), 22},
        {"declared size beyond the value", TableUnits(u"Times\0Dutch\0\0"), 64},
        {"declared size smaller than the value", TableUnits(u"Times\0Dutch\0\0"), 12},
        {"declared size beyond the limit", TableUnits(u"Times\0Dutch\0\0"), kMaxFontSubTableBytes + 2},
        {"odd size", TableUnits(u"Times\0Dutch\0\0"), 25},
    };
    for (const Case& c : cases) {
        SetTable(c.table, c.declared);
        auto table = GetFontSubstitutionTable(printer_);
        ASSERT_TRUE(table.has_value()) << c.name;
        EXPECT_EQ(*table, kDescriptionTable) << c.name;
    }
    // Without the size value the table is not read either.
    ASSERT_EQ(DeletePrinterDataExW(printer_, u"PrinterDriverData", u"FontSubTableSize"), ERROR_SUCCESS);
    EXPECT_EQ(*GetFontSubstitutionTable(printer_), kDescriptionTable);
}

TEST_F(DriverFilesTest, TheHeaderGivesTheModelNameAndTheConfigPath)
{
    DescriptionData* data = OpenDescriptionData(printer_);
    ASSERT_NE(data, nullptr);
    WORD status = 9;
    EXPECT_EQ(GetDescriptionModelName(data, &status), u"Test Model");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(GetDriverConfigPath(data), WindowsPath("fonts.cfg"));
    CloseDescriptionData(data);
    GetDescriptionModelName(nullptr, &status);
    EXPECT_EQ(status, 1);
}

TEST_F(DriverFilesTest, IniSectionsAreReadWhole)
{
    std::ofstream(DriverPath("settings.ini")) << "[Main]\na=1\nb=two\n[Empty]\n";
    const std::u16string path = WindowsPath("settings.ini");
    EXPECT_EQ(ReadIniSection(path, u"Main").substr(0, 10), TableUnits(u"a=1\0b=two\0"));
    EXPECT_TRUE(ReadIniSection(path, u"Empty").empty());
    EXPECT_TRUE(ReadIniSection(path, u"Missing").empty());
    EXPECT_TRUE(ReadIniSection(WindowsPath("none.ini"), u"Main").empty());
    EXPECT_TRUE(ReadIniSection(path, u"").empty());
}

TEST_F(DriverFilesTest, FormsByNameAndByIndex)
{
    // The spooler's built-in forms come in paper-number order: form 9 is A4, 210,000 by 297,000 thousandths.
    FormRect rect;
    EXPECT_EQ(GetFormRect(printer_, nullptr, 0, &rect), kFormBadArgument);
    ASSERT_EQ(GetFormRect(printer_, nullptr, 9, &rect), kFormOk);
    EXPECT_EQ(std::u16string(rect.name), u"A4");
    EXPECT_EQ(rect.width, 2100);
    EXPECT_EQ(rect.height, 2970);
    EXPECT_EQ(rect.right, 2100);
    ASSERT_EQ(GetFormRect(printer_, u"A4", 0, &rect), kFormOk);
    EXPECT_EQ(rect.height, 2970);
    EXPECT_EQ(GetFormRect(printer_, u"No Such Form", 0, &rect), kFormSpoolerError);
    std::vector<BYTE> forms;
    DWORD bytes = 0, count = 0;
    ASSERT_EQ(EnumFormsAlloc(printer_, &forms, &bytes, &count), kFormOk);
    ASSERT_GT(count, 9u);
    FormCopy copy;
    EXPECT_EQ(GetFormByIndex(printer_, count + 1, &copy), kFormSpoolerError);
    ASSERT_EQ(GetFormByIndex(printer_, 1, &copy), kFormOk);
    EXPECT_EQ(std::u16string(copy.Get()->pName),
              std::u16string(reinterpret_cast<FORM_INFO_1W*>(forms.data())->pName));
    EXPECT_FALSE(GetPrinterDriverInfoAlloc(printer_, 3).empty());
    EXPECT_FALSE(GetPrinterInfo5Alloc(printer_).empty());
}

}  // namespace
}  // namespace qvtest
