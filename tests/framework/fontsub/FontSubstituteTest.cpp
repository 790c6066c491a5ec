#include "framework/fontsub/FontSubstitute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/util/DriverInfo.h"
#include "support/ForwardingDataMgr.h"
#include "support/SampleManager.h"

namespace {

using namespace Qvpf;

const std::u16string kDont = u"Don't Substitute";

// The table's stored form: each string as UTF-16LE with its zero.
std::vector<BYTE> Utf16(std::initializer_list<std::u16string> strings, bool finalZero = true)
{
    std::vector<BYTE> bytes;
    for (const auto& s : strings) {
        for (char16_t c : s) {
            bytes.push_back(BYTE(c & 0xFF));
            bytes.push_back(BYTE(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    if (finalZero) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// The sample printer (Unidrv) with its three device fonts; the screen offers DejaVu Sans (regular, twice,
// and bold) and DejaVu Sans Mono only.
class FontSubstituteTest : public qvtest::SampleManagerTest {
protected:
    void SetUp() override
    {
        topLines_ += "*Feature: DontSubstiture\n{\n    *Name: \"Don't Substitute\"\n}\n";
        SampleManagerTest::SetUp();
        qvp::SetSetting("screen.systemfonts", "0");
        const std::string fonts = qvp::MapPath(u"C:\\Windows\\Fonts");
        std::filesystem::create_directories(fonts);
        const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
        for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"})
            std::filesystem::copy_file(dejavu + f, fonts + "/" + f);
        std::filesystem::copy_file(dejavu + "DejaVuSans.ttf", fonts + "/again.ttf");
        data_ = std::make_unique<qvtest::ForwardingDataMgr>(&Manager());
    }

    std::unique_ptr<CFontSubstitute> Make() { return CreateFontSubstitute(data_.get(), printer_); }
    std::vector<BYTE> Stored()
    {
        std::vector<BYTE> bytes;
        EXPECT_TRUE(GetPrinterDataBinary(printer_, u"", u"FontSubTable", &bytes));
        return bytes;
    }
    DWORD StoredSize()
    {
        DWORD size = 0;
        EXPECT_TRUE(GetPrinterDataDword(printer_, u"", u"FontSubTableSize", &size));
        return size;
    }
    void Store(std::vector<BYTE> bytes) { ASSERT_TRUE(SetPrinterDataBinary(printer_, u"", u"FontSubTable", &bytes)); }
    FontSubstitutionTable Table(CFontSubstitute& subst)
    {
        FontSubstitutionTable table;
        subst.GetTable(&table);
        return table;
    }

    std::unique_ptr<qvtest::ForwardingDataMgr> data_;
};

TEST_F(FontSubstituteTest, ScreenFontsAndChoices)
{
    auto subst = Make();
    ASSERT_NE(dynamic_cast<CFontSubstituteUni*>(subst.get()), nullptr);
    std::vector<std::u16string> fonts{u"(kept)"};
    ASSERT_EQ(subst->GetScreenFonts(&fonts), S_OK);
    EXPECT_EQ(fonts,
              (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Bold", u"DejaVu Sans Mono", u"(kept)"}));
    std::vector<std::u16string> choices{u"(replaced)"};
    ASSERT_EQ(subst->GetPrinterFontChoices(&choices), S_OK);
    EXPECT_EQ(choices,
              (std::vector<std::u16string>{kDont, u"Courier (printer)", u"Helvetica (printer)", u"Line Printer"}));
}

TEST_F(FontSubstituteTest, DefaultTableIsBuiltFromTheScreenAndSaved)
{
    auto subst = Make();
    subst->BuildDefaultTable();
    // DejaVu Sans Bold is on the screen, but no device font stands for it.
    EXPECT_EQ(Table(*subst), (FontSubstitutionTable{{u"DejaVu Sans", u"Helvetica (printer)"},
                                                    {u"DejaVu Sans Mono", u"Courier (printer)"}}));
    const auto expected = Utf16({u"DejaVu Sans", u"HELV.QFM", u"DejaVu Sans Mono", u"COURIER.QFM"});
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(StoredSize(), 102u);
    EXPECT_EQ(expected.size(), 102u);

    // A second object reads it back with the display names.
    auto again = Make();
    again->ReadStoredTable();
    EXPECT_EQ(Table(*again), Table(*subst));
}

TEST_F(FontSubstituteTest, EmptyTableIsTwoZeroBytes)
{
    auto subst = Make();
    ASSERT_TRUE(subst->SaveTable());
    EXPECT_EQ(Stored(), (std::vector<BYTE>{0, 0}));
    EXPECT_EQ(StoredSize(), 2u);
}

TEST_F(FontSubstituteTest, SetAndRemoveSubstitutes)
{
    auto subst = Make();
    std::u16string font;
    EXPECT_EQ(subst->GetSubstitute(u"DejaVu Sans", &font), S_FALSE);
    EXPECT_EQ(font, kDont);
    EXPECT_EQ(subst->SetSubstitute(u"DejaVu Sans", u"Courier (printer)"), S_OK);
    EXPECT_EQ(subst->GetSubstitute(u"DejaVu Sans", &font), S_OK);
    EXPECT_EQ(font, u"Courier (printer)");
    EXPECT_EQ(subst->GetSubstitute(u"dejavu sans", &font), S_FALSE);  // faces compare exactly
    EXPECT_EQ(subst->SetSubstitute(u"DejaVu Sans", kDont), S_OK);
    EXPECT_EQ(subst->GetSubstitute(u"DejaVu Sans", &font), S_FALSE);
    EXPECT_EQ(font, kDont);
    EXPECT_TRUE(Table(*subst).empty());
}

TEST_F(FontSubstituteTest, FontWithoutPrinterNameIsStoredEmptyAndReadBackEmpty)
{
    auto subst = Make();
    subst->SetSubstitute(u"DejaVu Sans", u"Line Printer");
    subst->SetSubstitute(u"Zeta", u"Courier (printer)");
    ASSERT_TRUE(subst->SaveTable());
    EXPECT_EQ(Stored(), Utf16({u"DejaVu Sans", u"", u"Zeta", u"COURIER.QFM"}));
    auto again = Make();
    again->ReadStoredTable();
    EXPECT_EQ(Table(*again), (FontSubstitutionTable{{u"DejaVu Sans", u""}, {u"Zeta", u"Courier (printer)"}}));
}

TEST_F(FontSubstituteTest, ReadingStopsAtTheEndOfTheStoredBytes)
{
    const struct {
        std::vector<BYTE> bytes;
        FontSubstitutionTable table;
    } cases[] = {
        // No final zero.
        {Utf16({u"A", u"HELV.QFM"}, false), {{u"A", u"Helvetica (printer)"}}},
        // The printer name cut by the end of the bytes, and an odd last byte.
        {[] {
             auto b = Utf16({u"A", u"HELV.QFM", u"B", u"COUR"}, false);
             b.resize(b.size() - 2);
             b.push_back(0x41);
             return b;
         }(),
         {{u"A", u"Helvetica (printer)"}, {u"B", u""}}},
        // An empty face name ends the table.
        {Utf16({u"A", u"HELV.QFM", u"", u"B", u"HELV.QFM"}), {{u"A", u"Helvetica (printer)"}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Store(c.bytes);
        auto subst = Make();
        subst->ReadStoredTable();
        EXPECT_EQ(Table(*subst), c.table) << c.bytes.size();
    }
}

TEST_F(FontSubstituteTest, StoredTableDoesNotOverwriteEntriesHeld)
{
    Store(Utf16({u"A", u"HELV.QFM", u"B", u"HELV.QFM"}));
    auto subst = Make();
    subst->SetSubstitute(u"A", u"Courier (printer)");
    subst->ReadStoredTable();
    EXPECT_EQ(Table(*subst), (FontSubstitutionTable{{u"A", u"Courier (printer)"}, {u"B", u"Helvetica (printer)"}}));
}

TEST_F(FontSubstituteTest, ResetReplacesTheStoredTable)
{
    Store(Utf16({u"Gone", u"HELV.QFM"}));
    auto subst = Make();
    subst->BuildDefaultTable();
    subst->ReadStoredTable();
    EXPECT_EQ(Table(*subst).count(u"Gone"), 0u);
    EXPECT_EQ(Table(*subst).size(), 2u);
}

TEST_F(FontSubstituteTest, TableOfAnotherTypeIsIgnored)
{
    const std::u16string text = u"A";
    ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData", u"FontSubTable", REG_SZ,
                                reinterpret_cast<const BYTE*>(text.c_str()), 4),
              ERROR_SUCCESS);
    auto subst = Make();
    subst->SetSubstitute(u"Kept", u"Line Printer");
    subst->ReadStoredTable();
    EXPECT_EQ(Table(*subst), (FontSubstitutionTable{{u"Kept", u"Line Printer"}}));
}

TEST_F(FontSubstituteTest, SetTableTakesTheEntriesAndEmptiesTheMap)
{
    auto subst = Make();
    FontSubstitutionTable given{{u"X", u"Line Printer"}};
    subst->SetTable(&given);
    EXPECT_TRUE(given.empty());
    EXPECT_EQ(Table(*subst), (FontSubstitutionTable{{u"X", u"Line Printer"}}));
}

// The PostScript variant, chosen by "PluginType": its table belongs to the core.
class PostScriptDataMgr : public qvtest::ForwardingDataMgr {
public:
    using ForwardingDataMgr::ForwardingDataMgr;
    HRESULT GetOption(const std::string& f, std::string* o) override
    {
        if (f != "PluginType") return ForwardingDataMgr::GetOption(f, o);
        *o = "PScript";
        return S_OK;
    }
    HRESULT GetFontSubstitution(PCWSTR face, PCWSTR* font) override
    {
        auto it = core.find(face);
        *font = it == core.end() ? nullptr : it->second.c_str();
        return S_OK;
    }
    HRESULT SetFontSubstitution(PCWSTR face, PCWSTR font) override
    {
        if (font) core[face] = font;
        else core.erase(face);
        return S_OK;
    }
    std::map<std::u16string, std::u16string> core;
};

TEST_F(FontSubstituteTest, PostScriptVariantUsesTheCoresTable)
{
    PostScriptDataMgr data(&Manager());
    Store(Utf16({u"A", u"HELV.QFM"}));
    auto subst = CreateFontSubstitute(&data, printer_);
    ASSERT_NE(dynamic_cast<CFontSubstitutePS*>(subst.get()), nullptr);
    // The screen's TrueType families.
    std::vector<std::u16string> fonts;
    ASSERT_EQ(subst->GetScreenFonts(&fonts), S_OK);
    EXPECT_EQ(fonts, (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Mono"}));
    // Reading and building do nothing: the stored Unidrv table stays as it is and no table appears.
    subst->ReadStoredTable();
    subst->BuildDefaultTable();
    EXPECT_TRUE(Table(*subst).empty());
    EXPECT_EQ(Stored(), Utf16({u"A", u"HELV.QFM"}));
    std::u16string font;
    EXPECT_EQ(subst->SetSubstitute(u"DejaVu Sans", u"Helvetica"), S_OK);
    EXPECT_EQ(subst->GetSubstitute(u"DejaVu Sans", &font), S_OK);
    EXPECT_EQ(font, u"Helvetica");
    EXPECT_EQ(subst->SetSubstitute(u"DejaVu Sans", kDont), S_OK);
    EXPECT_TRUE(data.core.empty());
    EXPECT_EQ(subst->SetSubstitute(u"DejaVu Sans", u"Helvetica"), S_OK);
    EXPECT_EQ(subst->SetSubstitute(u"DejaVu Sans", u""), S_OK);
    EXPECT_TRUE(data.core.empty());
}

// A face name holds at most LF_FACESIZE - 1 (31) characters and no control character, in both variants; a
// removal takes any face, so that an entry an older table kept can still be taken out.
TEST_F(FontSubstituteTest, FaceNamesThatNoFontCanHaveAreRefused)
{
    PostScriptDataMgr data(&Manager());
    std::unique_ptr<CFontSubstitute> variants[] = {Make(), CreateFontSubstitute(&data, printer_)};
    const std::u16string longest(31, u'F');
    for (auto& subst : variants) {
        SCOPED_TRACE(dynamic_cast<CFontSubstitutePS*>(subst.get()) ? "PostScript" : "Unidrv");
        const std::u16string font = dynamic_cast<CFontSubstitutePS*>(subst.get()) ? u"Helvetica" : u"Line Printer";
        EXPECT_EQ(subst->SetSubstitute(longest, font), S_OK);
        for (const std::u16string& face : {longest + u"F", std::u16string(5000, u'F'), std::u16string(u"Bad"),
                                           std::u16string(u"Tab	Face"), std::u16string(u"Del"), std::u16string()})
            EXPECT_EQ(subst->SetSubstitute(face, font), E_INVALIDARG) << face.size();
        EXPECT_EQ(subst->SetSubstitute(std::u16string(5000, u'F'), kDont), S_OK);
    }
    EXPECT_EQ(Table(*variants[0]), (FontSubstitutionTable{{longest, u"Line Printer"}}));
}

}  // namespace
