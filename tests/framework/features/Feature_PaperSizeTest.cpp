// The paper-size features over the sample printer under both cores: the paper records (sizes, printable
// areas, ids, names), the option list and its source flags, selection of description sizes, common and
// local forms and user sizes with the DEVMODE paper fields they write, the current option read back, the
// locale default and the unit conversions. Expected lengths are worked out by hand from the sample's GPD
// (1/1200 inch: v × 254 / 12) and PPD (points: v × 25400 / 72, rounded).
#include "framework/features/Feature_PaperSize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/description/DXDSingleton.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "support/DescriptionFixture.h"
#include "support/FeatureModelMgr.h"
#include "support/ModelFolder.h"
#include "support/SampleFiles.h"
#include "windows.h"

namespace {

using namespace Qvpf;  // the paper list flags
using Qvpf::CFeature_PaperSize;
using qvp::CoreKind;

// Build hands these names to the manager as its stored settings. The names that the tests pass to
// Store and Setting all stand here, so a test that uses a further setting should add it.
const std::set<std::string> kStored = {"SelectedFormName",
                                       "SelectedFormType",
                                       "pfsst_DisplayUserSize",
                                       "DisplayOversizedPaper",
                                       "PaperType_CustomForm",
                                       "CustomPageWidth",
                                       "CustomPageLength",
                                       "Margins",
                                       "SpecifyMargins",
                                       "SpecifyMarginsPaperSize",
                                       "Margins_Left",
                                       "Margins_Right",
                                       "Margins_Top",
                                       "Margins_Bottom",
                                       "MarginsEntry1_PaperSize",
                                       "MarginsEntry1_Left",
                                       "MarginsEntry1_Right",
                                       "MarginsEntry1_Top",
                                       "MarginsEntry1_Bottom"};

// Lengths are thousandths of a millimetre, measured from the lower left corner of the sheet, so
// top is the larger number and bottom the smaller. Imageable copies the attribute's raw bytes over
// this structure, so the order and the width of the four members must stay as they are.
struct Area {
    int32_t left, top, right, bottom;
    bool operator==(const Area&) const = default;
};
// Lets a failed comparison print the four numbers; without it the test library would show the
// bytes of the structure.
std::ostream& operator<<(std::ostream& o, const Area& a)
{
    return o << "(" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom << ")";
}

// Tests written with TEST_P run under both cores. Those written with TEST_F name their core to
// Build outright, since GetParam has no value in them.
class PaperSizeTest : public qvtest::DescriptionTest, public ::testing::WithParamInterface<CoreKind> {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        for (const char* f : qvtest::kSampleDescriptionIncludes) CopySample(f);
        CopySample("qvsample.cfg");
        // The resource bundle is a JSON file, put under the DLL name that Build later lists among
        // the printer's files.
        std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/qvsample_res.json",
                                   DriverPath("qvsample_res.dll"));
        // The bundle's picture files lie beside it.
        std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/customform_shared.bmp",
                                   DriverPath("customform_shared.bmp"));
    }
    void TearDown() override
    {
        // The manager owns the feature, so this pointer dies with it. The manager goes before the
        // helpers because it was given plain pointers to them. If Build stopped early, the helpers
        // are still null and are passed over.
        paper_ = nullptr;
        manager_.reset();
        if (uni_) uni_->Release();
        if (ps_) ps_->Release();
        DescriptionTest::TearDown();
    }

    // Installs the sample printer with the sample description, changed by the replacements given, and
    // makes the manager with the paper-size feature of the core.
    void Build(CoreKind kind, const std::vector<std::pair<std::string, std::string>>& edits = {},
               bool withPrinter = true)
    {
        std::ifstream in(qvtest::SourceDir() + "/models/qvsample/qvsample.dxd");
        std::stringstream text;
        text << in.rdbuf();
        std::string description = text.str();
        std::erase(description, '\r');  // the sample keeps Windows line ends; the edits are written without
        for (const auto& [from, to] : edits) {
            // An edit replaces the first match, and later edits see the result of earlier ones.
            // Text that is not found fails the test, so a changed sample cannot turn an edit into
            // nothing unnoticed.
            size_t at = description.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            description.replace(at, from.size(), to);
        }
        // The edited text has to be on disk before the printer is added and its description
        // loaded.
        WriteDriverFile("qvsample.dxd", description);
        HANDLE printer = AddPrinter("QV Sample", "QV Sample Printer",
                                    {"qvsample.dxd", "qvsample.cfg", "qvsample_res.dll", "render.dll"});
        Qvpf::CDeviceDescription_PlugIn* loaded = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer);
        ASSERT_NE(loaded, nullptr);

        std::string error;
        std::string file = kind == CoreKind::Unidrv ? "qvsample.gpd" : "qvsample.ppd";
        // The core reads its GPD or PPD from the source folder, so the edits change the
        // description and leave the core's data as it is.
        core_ = qvp::PrintCore::Open(kind, qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/" + file),
                                     nullptr, 0, 0, &error);
        ASSERT_NE(core_, nullptr) << error;
        // The printer is installed in either case; withPrinter decides whether the manager gets
        // its handle and with it the spooler's forms.
        manager_ = std::make_unique<qvtest::FeatureModelMgr>(loaded, withPrinter ? printer : nullptr, kStored);
        if (kind == CoreKind::Unidrv) {
            uni_ = core_->CreateUniHelper();
            manager_->UseUniCore(uni_);
        } else {
            ps_ = core_->CreatePSHelper();
            manager_->UsePsCore(ps_);
        }
        // Manager and core share one DEVMODE, so what the feature writes there can be checked
        // through Dm.
        manager_->UsePublicDevmode(core_->Devmode());
        if (kind == CoreKind::Unidrv)
            paper_ = manager_->Add(std::make_unique<Qvpf::CFeature_PaperSize_Uni>(manager_.get(), manager_->Models(),
                                                                                  "PaperSize",
                                                                                  manager_->Node("PaperSize")));
        else
            paper_ = manager_->Add(std::make_unique<Qvpf::CFeature_PaperSize_PS>(manager_.get(), manager_->Models(),
                                                                                 "PaperSize",
                                                                                 manager_->Node("PaperSize")));
    }

    // Success is expected even where the list comes out empty, so an empty result means that
    // nothing is offered and not that the call failed.
    std::vector<std::string> List(int flags)
    {
        PCSTR* options = nullptr;
        DWORD count = 0;
        EXPECT_EQ(paper_->GetOptionList(&options, &count, flags), S_OK);
        return options ? std::vector<std::string>(options, options + count) : std::vector<std::string>{};
    }
    // Gives the result back unchecked, so that tests can expect failures as well. The size may be
    // left out by callers that know it from the type.
    HRESULT Attribute(const char* option, const char* attribute, DWORD* type, PBYTE* data, DWORD* size = nullptr)
    {
        DWORD ignored = 0;
        return paper_->GetOptionAttribute(option, attribute, type, data, size ? size : &ignored);
    }
    std::pair<int32_t, int32_t> Dimension(const char* option)
    {
        DWORD type = 0;
        PBYTE data = nullptr;
        // A wrong type counts as a failure too, and -1, -1 matches no expected size.
        if (Attribute(option, "PaperDimension", &type, &data) != S_OK || type != kADT_SIZE) return {-1, -1};
        int32_t v[2];
        std::memcpy(v, data, sizeof v);
        return {v[0], v[1]};
    }
    Area Imageable(const char* option)
    {
        DWORD type = 0;
        PBYTE data = nullptr;
        if (Attribute(option, "ImageableArea", &type, &data) != S_OK || type != kADT_RECT) return {-1, -1, -1, -1};
        Area a;
        std::memcpy(&a, data, sizeof a);
        return a;
    }
    DWORD Number(const char* option, const char* attribute)
    {
        DWORD type = 0;
        PBYTE data = nullptr;
        // The mark for a failed read. The test without a printer compares against it to show that
        // a paper has no record.
        if (Attribute(option, attribute, &type, &data) != S_OK) return 0xFFFFFFFF;
        DWORD v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    std::u16string Text(const char* option, const char* attribute)
    {
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        if (Attribute(option, attribute, &type, &data, &size) != S_OK || type != kADT_UNICODE) return u"(failed)";
        // The size is in bytes, and a UTF-16 unit takes two.
        return std::u16string(reinterpret_cast<const char16_t*>(data), size / 2);
    }
    std::string Setting(const char* feature)
    {
        std::string value;
        return SUCCEEDED(manager_->GetOption(std::string(feature), &value)) ? value : "(failed)";
    }
    void Store(const char* feature, const std::string& value)
    {
        // Goes straight into the settings and bypasses the feature, so a stored value triggers
        // none of the work of a selection.
        ASSERT_EQ(manager_->Settings().SetValue(nullptr, 0, feature, value.c_str()), S_OK);
    }
    std::string Current(const DEVMODEW* devmode = nullptr, DWORD size = 0)
    {
        // With a DEVMODE its paper fields are judged. Without one the answer depends on the
        // manager's loadedKind, so tests set that first where it matters.
        PCSTR option = nullptr;
        HRESULT hr = devmode ? paper_->GetCurrentOptionFor(devmode, size, &option)
                             : paper_->GetCurrentOption(&option);
        return hr == S_OK && option ? option : "(failed)";
    }
    std::string CoreOption(const char* feature)
    {
        // Asks the core itself, past the feature, to prove what reached it. Both casts are needed
        // because the two helper types have no common type for the conditional operator without
        // them.
        IPrintCoreHelper* helper = uni_ ? static_cast<IPrintCoreHelper*>(uni_) : static_cast<IPrintCoreHelper*>(ps_);
        PCSTR option = nullptr;
        return helper->GetOption(nullptr, 0, feature, &option) == S_OK && option ? option : "(failed)";
    }
    // The live DEVMODE, not a copy: writing to it changes what the core and the feature see next.
    // Tests that must leave it alone copy it first.
    DEVMODEW& Dm() { return *core_->Devmode(); }

    // A spooler user form of the size in thousandths, the whole sheet imageable.
    void AddSpoolerForm(const std::u16string& name, LONG width, LONG length)
    {
        // Needs the printer handle, so Build has to run before this.
        FORM_INFO_1W form{};
        form.Flags = FORM_USER;
        form.pName = const_cast<LPWSTR>(name.c_str());
        form.Size = {width, length};
        form.ImageableArea = {0, 0, width, length};
        ASSERT_TRUE(AddFormW(handles_.front(), 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
    }
    // A local form as the form database keeps it: a key named by the name's UTF-16 units in hexadecimal.
    void AddLocalForm(const std::u16string& hexName, DWORD width, DWORD length)
    {
        std::u16string key = u"Software\\QV Sample Printer\\CustomForms\\" + hexName;
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                  nullptr),
                  ERROR_SUCCESS);
        // Thousandths of a millimetre, as in the spooler's forms. No name is stored with them: the
        // feature gets it by decoding the key.
        RegSetValueExW(h, u"FormWidth", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), 4);
        RegSetValueExW(h, u"FormLength", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&length), 4);
        RegCloseKey(h);
    }

    std::shared_ptr<qvp::PrintCore> core_;
    // Build fills one of the two helpers, according to the core, and the other stays null.
    // CoreOption and TearDown rely on that.
    IPrintCoreHelperUni* uni_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
    std::unique_ptr<qvtest::FeatureModelMgr> manager_;
    // Owned by the manager; null until Build has succeeded.
    CFeature_PaperSize* paper_ = nullptr;
};

// "My Card" and "Big Card" as the form database names their keys.
constexpr char16_t kMyCard[] = u"004d007900200043006100720064";
constexpr char16_t kBigCard[] = u"00420069006700200043006100720064";

// --- records of the description's papers -------------------------------------------------------------------

struct PaperCase {
    const char* option;
    DWORD id;
    std::u16string formName;
    int32_t width, length;
    Area area;
};

TEST_P(PaperSizeTest, SizesAreasAndIdsOfTheSamplePapers)
{
    // Unidrv: the GPD keywords in 1/1200 inch, each rounded to the nearest thousandth (A4's 9921 units are
    // 209994.5); area = (origin x, origin y + printable length, origin x + printable width, origin y), the origin
    // 200 units = 4233 thousandths.
    const std::vector<PaperCase> uni = {
        {"A4", 9, u"A4", 209995, 296990, {4233, 4233 + 288523, 4233 + 201528, 4233}},
        {"Letter", 1, u"Letter", 215900, 279400, {4233, 4233 + 270933, 4233 + 207433, 4233}},
        {"Envelope", 27, u"Envelope DL", 110003, 220006, {4233, 4233 + 211540, 4233 + 101537, 4233}},
    };
    // PostScript: the PPD's sizes and imageable areas in points; the area as the core gives it.
    const std::vector<PaperCase> ps = {
        {"A4", 9, u"A4", 209903, 297039, {4233, 292806, 205669, 4233}},
        {"Letter", 1, u"Letter", 215900, 279400, {4233, 275167, 211667, 4233}},
        {"Envelope", 27, u"Envelope DL", 110067, 220133, {4233, 215900, 105833, 4233}},
    };
    // The two cores give different sizes for the same A4 because their files round differently:
    // the PPD's 595 x 842 points are 595 x 25400 / 72 = 209903 and 842 x 25400 / 72 = 297039
    // thousandths, where the GPD's units give 209995 and 296990.
    Build(GetParam());
    for (const PaperCase& c : GetParam() == CoreKind::Unidrv ? uni : ps) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(Number(c.option, "FormID"), c.id);
        EXPECT_EQ(Number(c.option, "FormType"), 0u);
        EXPECT_EQ(Text(c.option, "FormName"), c.formName);
        EXPECT_EQ(Dimension(c.option), std::make_pair(c.width, c.length));
        EXPECT_EQ(Imageable(c.option), c.area);
    }
    // The user size has its own paper number.
    EXPECT_EQ(Number("SpecifySize", "FormID"), GetParam() == CoreKind::Unidrv ? 256u : 32767u);
    // The form types seen in these tests are 0 for a description paper, 1 for a common form and 3
    // for the user size.
    EXPECT_EQ(Number("SpecifySize", "FormType"), 3u);
    // Its paper type is the envelope setting's; every other paper keeps its record's.
    EXPECT_EQ(Number("SpecifySize", "FormPaperType"), 0u);
    Store("PaperType_CustomForm", "SideopeningEnvelope");
    EXPECT_EQ(Number("SpecifySize", "FormPaperType"), 2u);
    Store("PaperType_CustomForm", "EndopeningEnvelope");
    EXPECT_EQ(Number("SpecifySize", "FormPaperType"), 1u);
    // The envelope setting is still stored here, so this shows that it does not spill over to
    // other papers.
    EXPECT_EQ(Number("A4", "FormPaperType"), 0u);
}

TEST_P(PaperSizeTest, OptionListJoinsTheSourcesTheFlagsSelect)
{
    Build(GetParam());
    AddSpoolerForm(u"QV Test Card", 100000, 150000);  // the first form after the 118 standard ones
    AddSpoolerForm(u"QV Tiny Card", 50000, 50000);    // narrower than the custom size allows
    AddLocalForm(kMyCard, 120000, 180000);

    using V = std::vector<std::string>;
    // The order is that of the description, and the lists below must keep it.
    const V fixed{"A4", "Letter", "A3", "A5", "Envelope"};
    EXPECT_EQ(List(PaperList_Fixed), fixed);
    EXPECT_EQ(List(PaperList_Custom), V{"SpecifySize"});
    // The tiny card would be QVC_120. At 500 tenths it is below the sample's least width of 889
    // and so is left out.
    EXPECT_EQ(List(PaperList_CommonForms), V{"QVC_119"});
    EXPECT_EQ(List(PaperList_LocalForms), V{"QVL_1"});
    EXPECT_EQ(List(PaperList_ExtraForms), V{}) << "other spooler forms only under DEVMODE emulation";
    V all = fixed;
    // The sources are joined in a fixed order: description sizes, common forms, local forms and
    // the user size last.
    all.insert(all.end(), {"QVC_119", "QVL_1", "SpecifySize"});
    // Zero stands for all sources, so it must give the same list as the flag for all.
    EXPECT_EQ(List(0), all);
    EXPECT_EQ(List(PaperList_All), all);

    // Common forms only while the user sizes are shown; local forms regardless.
    Store("pfsst_DisplayUserSize", "Off");
    EXPECT_EQ(List(PaperList_CommonForms | PaperList_LocalForms), V{"QVL_1"});

    // The forms' records.
    EXPECT_EQ(Number("QVC_119", "FormID"), 119u);
    EXPECT_EQ(Number("QVC_119", "FormType"), 1u);
    EXPECT_EQ(Dimension("QVC_119"), std::make_pair(100000, 150000));
    // Local forms share paper number 256, so the number alone does not tell which form is meant.
    EXPECT_EQ(Number("QVL_1", "FormID"), 256u);
    EXPECT_EQ(Text("QVL_1", "FormName"), u"My Card");
    EXPECT_EQ(Dimension("QVL_1"), std::make_pair(120000, 180000));
}

TEST_P(PaperSizeTest, UnderDevmodeEmulationTheSpoolersOtherFormsAreOfferedApart)
{
    Build(GetParam());
    AddSpoolerForm(u"QV Test Card", 100000, 150000);
    manager_->emulation = true;
    // The standard forms are the spooler's other forms: "Letter Small" (position 2) is offered with bit 16;
    // "Letter" and "A4" are description papers already and only lend them their names.
    const auto extra = List(PaperList_ExtraForms);
    EXPECT_NE(std::find(extra.begin(), extra.end(), "QVC_2"), extra.end());
    EXPECT_EQ(std::find(extra.begin(), extra.end(), "QVC_1"), extra.end());
    EXPECT_EQ(std::find(extra.begin(), extra.end(), "QVC_9"), extra.end());
    EXPECT_EQ(std::find(extra.begin(), extra.end(), "QVC_119"), extra.end());
    // The added form stays under its own flag and is absent from the extra list above, so joining
    // both sources does not offer it twice.
    EXPECT_EQ(List(PaperList_CommonForms), std::vector<std::string>{"QVC_119"});
    EXPECT_EQ(Text("A4", "DisplayName"), u"A4") << "the spooler's name of a description paper";
    EXPECT_EQ(Text("QVC_2", "FormName"), u"Letter Small");

    Store("pfsst_DisplayUserSize", "Off");
    // Hiding the user sizes also hides these forms, as it does the common ones.
    EXPECT_EQ(List(PaperList_ExtraForms), std::vector<std::string>{});
}

TEST_P(PaperSizeTest, LimitsOfTheCustomSizeBoundTheFormsOffered)
{
    // Limits 100.0 to 120.0 mm wide, 150.0 to 180.0 mm long, bounds included.
    Build(GetParam(), {{"*MinValue: 889\n    *MaxValue: 2970", "*MinValue: 1000\n    *MaxValue: 1200"},
                       {"*MinValue: 1270\n    *MaxValue: 4572", "*MinValue: 1500\n    *MaxValue: 1800"}});
    // Exactly on both lower limits: 1000 x 1500 tenths are 100000 x 150000 thousandths.
    AddSpoolerForm(u"Lower Bounds", 100000, 150000);
    // One thousandth of a millimetre over the greatest length.
    AddSpoolerForm(u"Too Long", 100000, 180001);
    AddLocalForm(kMyCard, 120000, 180000);
    AddLocalForm(kBigCard, 120100, 180000);
    // Local forms are numbered by the order of their keys, not by when they were added: the key of
    // Big Card begins with 0042 and comes before 004d. So Big Card is QVL_1, left out for being
    // 0.1 mm too wide, and My Card is QVL_2, exactly on the upper limits.
    EXPECT_EQ(List(PaperList_CommonForms | PaperList_LocalForms), (std::vector<std::string>{"QVC_119", "QVL_2"}));
}

TEST_P(PaperSizeTest, LimitsThatCannotBeReadOfferNoForms)
{
    // Takes away the greatest length while the other three limits stay readable.
    Build(GetParam(), {{"*MaxValue: 4572", "*Unbounded: 4572"}});
    AddSpoolerForm(u"QV Test Card", 100000, 150000);
    AddLocalForm(kMyCard, 120000, 180000);
    // One missing limit removes common and local forms alike, but the list itself succeeds and
    // keeps the description sizes and the user size.
    EXPECT_EQ(List(0), (std::vector<std::string>{"A4", "Letter", "A3", "A5", "Envelope", "SpecifySize"}));
}

TEST_P(PaperSizeTest, OversizedPapersAndTheFeaturesOwnMacroNarrowOnlyDescriptionSizes)
{
    // Two macros are put in before an existing one: the first names the papers counted as
    // oversized, the second the papers the feature allows.
    Build(GetParam(), {{"*ConstraintMacro: AllowedMediaTypes",
                        "*ConstraintMacro: CM_PaperSize_Fixed_CannotOutput\n{\n    *Return: LIST(A3)\n}\n"
                        "*ConstraintMacro: CM_PaperSize\n{\n    *Return: LIST(A4,A3,Letter,QVL_1)\n}\n"
                        "*ConstraintMacro: AllowedMediaTypes"}});
    AddLocalForm(kMyCard, 120000, 180000);
    using V = std::vector<std::string>;
    // A5 and Envelope are missing from the feature's own macro and go. The rest keeps the order of
    // the description, not that of the macro, which names A3 before Letter.
    EXPECT_EQ(List(PaperList_Fixed), (V{"A4", "Letter", "A3"}));
    EXPECT_EQ(List(PaperList_Fixed | PaperList_NoOwnMacro), (V{"A4", "Letter", "A3", "A5", "Envelope"}));
    Store("DisplayOversizedPaper", "Off");
    // Both filters work together: the own macro leaves A4, Letter and A3, and hiding oversized
    // papers then takes A3 away.
    EXPECT_EQ(List(PaperList_Fixed), (V{"A4", "Letter"}));
    // Forms are never narrowed by the feature's own macro.
    EXPECT_EQ(List(PaperList_LocalForms | PaperList_Custom), (V{"QVL_1", "SpecifySize"}));
}

TEST_P(PaperSizeTest, HidingOversizedPaperWithoutAMacroHidesNothing)
{
    Build(GetParam());
    // The papers to hide come from the macro that the test above adds; the sample as it stands
    // gives none, so the setting has nothing to remove.
    Store("DisplayOversizedPaper", "Off");
    EXPECT_EQ(List(PaperList_Fixed), (std::vector<std::string>{"A4", "Letter", "A3", "A5", "Envelope"}));
}

TEST_P(PaperSizeTest, WithoutSpoolerFormsOnlyFormsAreOffered)
{
    Build(GetParam(), {}, /*withPrinter=*/false);
    // Description sizes need a matching spooler form for their record. Without a printer there is
    // none, so they are not listed, their attributes cannot be read and selecting them fails. No
    // local form was added either, which leaves the list empty.
    EXPECT_EQ(List(0), std::vector<std::string>{});
    EXPECT_EQ(Number("A4", "FormID"), 0xFFFFFFFFu);
    DWORD result = 0;
    EXPECT_EQ(paper_->SetCurrentOption("A4", &result), E_FAIL);
}

TEST_F(PaperSizeTest, ADescriptionPaperTheSpoolerDoesNotKnowIsNeverListed)
{
    // Adds a paper whose registered name, Sample B5, belongs to no spooler form.
    Build(CoreKind::Unidrv, {{"    *Option: SpecifySize\n",
                              "    *Option: B5\n    {\n        *GPDKeywordMap: B5\n"
                              "        *rcRegisterNameID: \"Sample B5\"\n    }\n    *Option: SpecifySize\n"}});
    EXPECT_EQ(List(0), (std::vector<std::string>{"A4", "Letter", "A3", "A5", "Envelope", "SpecifySize"}));
    DWORD type = 0;
    PBYTE data = nullptr;
    // The paper stands in the description but has no record, so even its size cannot be read.
    EXPECT_EQ(Attribute("B5", "PaperDimension", &type, &data), E_FAIL);
}

// --- selection ----------------------------------------------------------------------------------------------

TEST_P(PaperSizeTest, SelectingADescriptionSizeReachesTheCore)
{
    Build(GetParam());
    DWORD result = 0;
    ASSERT_EQ(paper_->SetCurrentOption("A3", &result), S_OK);
    // The cores name the feature differently: PaperSize in the GPD and PageSize in the PPD.
    EXPECT_EQ(CoreOption(GetParam() == CoreKind::Unidrv ? "PaperSize" : "PageSize"), "A3");
    // A selection leaves the form's name and its kind in two settings, beside what it tells the
    // core.
    EXPECT_EQ(Setting("SelectedFormName"), "A3");
    EXPECT_EQ(Setting("SelectedFormType"), "Fixed");
    EXPECT_EQ(Current(), "A3") << "nothing loaded: the core's option, named as the description names it";
}

TEST_P(PaperSizeTest, SelectingACommonFormWritesItsPaperNumber)
{
    Build(GetParam());
    AddSpoolerForm(u"QV Test Card", 100000, 150000);
    // The form name and the length and width flags are set beforehand to show that the selection
    // clears them: with them left on, the DEVMODE would describe a second paper beside number 119.
    // The orientation has nothing to do with the paper and must survive.
    Dm().dmFields = DM_PAPERSIZE | DM_FORMNAME | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION;
    DWORD result = 0;
    ASSERT_EQ(paper_->SetCurrentOption("QVC_119", &result), S_OK);
    EXPECT_EQ(Dm().dmPaperSize, 119);
    EXPECT_EQ(Dm().dmFields, static_cast<DWORD>(DM_PAPERSIZE | DM_ORIENTATION));
    EXPECT_EQ(Setting("SelectedFormName"), "QV Test Card");
    EXPECT_EQ(Setting("SelectedFormType"), "Common");

    // Marks settings as loaded. With nothing loaded the core's own option would answer, as in the
    // test above.
    manager_->loadedKind = 1;
    EXPECT_EQ(Current(), "QVC_119");
}

TEST_P(PaperSizeTest, SelectingALocalFormWritesTheUserPaperAndItsSize)
{
    Build(GetParam());
    AddLocalForm(kMyCard, 120000, 180000);
    Dm().dmFields = DM_PAPERSIZE | DM_FORMNAME;
    DWORD result = 0;
    ASSERT_EQ(paper_->SetCurrentOption("QVL_1", &result), S_OK);
    // The number is 256 under both cores, although the user size itself has number 32767 under
    // PostScript.
    EXPECT_EQ(Dm().dmPaperSize, 256);
    // DEVMODE lengths are tenths of a millimetre: 120000 / 100 = 1200.
    EXPECT_EQ(Dm().dmPaperWidth, 1200);
    EXPECT_EQ(Dm().dmPaperLength, 1800);
    // The form name flag is dropped, and the two size flags are added, because number 256 says
    // nothing without a size.
    EXPECT_EQ(Dm().dmFields, static_cast<DWORD>(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH));
    EXPECT_EQ(Setting("SelectedFormName"), "My Card");
    EXPECT_EQ(Setting("SelectedFormType"), "Local");

    // Settings loaded (kind 0, the printer's own, as any other), no DEVMODE: the remembered local form.
    for (int kind : {0, 2}) {
        manager_->loadedKind = kind;
        EXPECT_EQ(Current(), "QVL_1") << kind;
    }
    // With a DEVMODE: its paper fields decide.
    EXPECT_EQ(Current(&Dm(), core_->DevmodeSize()), "QVL_1");
}

TEST_P(PaperSizeTest, AUserPaperNumberMatchingNoFormIsTheUserSizeOnlyWhereItsNumberIsTheCoresOwn)
{
    Build(GetParam());
    manager_->loadedKind = 1;
    // The copy takes the core's full DEVMODE size, not just the public structure, as the feature
    // is given that size along with it. Working on a copy keeps the core's own paper as it was.
    std::vector<BYTE> copy(reinterpret_cast<BYTE*>(&Dm()), reinterpret_cast<BYTE*>(&Dm()) + core_->DevmodeSize());
    auto* dm = reinterpret_cast<DEVMODEW*>(copy.data());
    // No local form exists in this test, so the size 1000 x 1500 can match none.
    dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    dm->dmPaperSize = 256;
    dm->dmPaperWidth = 1000;
    dm->dmPaperLength = 1500;
    // The core's default paper is Letter.
    EXPECT_EQ(Current(dm, core_->DevmodeSize()), GetParam() == CoreKind::Unidrv ? "SpecifySize" : "Letter");
    dm->dmPaperSize = 32767;
    EXPECT_EQ(Current(dm, core_->DevmodeSize()), GetParam() == CoreKind::Unidrv ? "Letter" : "SpecifySize");
    // An ordinary number decides by itself: the length and width flags are still set and do not
    // stand in its way.
    dm->dmPaperSize = 9;
    EXPECT_EQ(Current(dm, core_->DevmodeSize()), "A4");
}

TEST_F(PaperSizeTest, UnidrvUserSizeGoesIntoTheDevmodeAndReadsBackWithItsArea)
{
    Build(CoreKind::Unidrv);
    // Settings and DEVMODE both count in tenths, so the numbers arrive unchanged.
    Store("CustomPageWidth", "1000");
    Store("CustomPageLength", "1500");
    DWORD result = 0;
    ASSERT_EQ(paper_->SetCurrentOption("SpecifySize", &result), S_OK);
    EXPECT_EQ(Dm().dmPaperSize, 256);
    EXPECT_EQ(Dm().dmPaperWidth, 1000);
    EXPECT_EQ(Dm().dmPaperLength, 1500);
    EXPECT_EQ(Setting("SelectedFormType"), "Custom");
    EXPECT_EQ(Current(), "SpecifySize") << "nothing loaded: paper 256 is the user size";

    // Size from the DEVMODE; origins 200 units = 4233; the maximum printable width 13631 units = 288523 (288522.8
    // rounded) does not narrow a 100 mm sheet.
    EXPECT_EQ(Dimension("SpecifySize"), std::make_pair(100000, 150000));
    EXPECT_EQ(Imageable("SpecifySize"), (Area{4233, 150000 - 4233, 100000 - 4233, 4233}));

    // While the manager initialises, the size comes from the settings. A3 width: 297000 − 2 × 4233 is wider
    // than 288523, so both side margins grow to (297000 − 288523) / 2 = 4238.5, rounded up to 4239 so that the
    // area (288522) stays within the maximum.
    manager_->initMode = 1;
    // The DEVMODE still holds 1000 x 1500 from the selection, so the size read below can come from
    // these settings alone.
    Store("CustomPageWidth", "2970");
    Store("CustomPageLength", "4200");
    EXPECT_EQ(Dimension("SpecifySize"), std::make_pair(297000, 420000));
    EXPECT_EQ(Imageable("SpecifySize"), (Area{4239, 420000 - 4233, 297000 - 4239, 4233}));
}

TEST_F(PaperSizeTest, PostScriptUserSizeIsTheCoresCustomPageSize)
{
    Build(CoreKind::PostScript);
    Store("CustomPageWidth", "2100");
    Store("CustomPageLength", "2970");
    DWORD result = 0;
    ASSERT_EQ(paper_->SetCurrentOption("SpecifySize", &result), S_OK);
    EXPECT_EQ(CoreOption("PageSize"), "CustomPageSize");
    // Whole points, rounded: 210000 x 72 / 25400 = 595.3 gives 595, and 297000 x 72 / 25400 =
    // 841.9 gives 842.
    EXPECT_EQ(CoreOption("%CustomPageSize"), "595 842 0 0 ShortEdge");
    EXPECT_EQ(Setting("SelectedFormType"), "Custom");

    // The hardware margins of the PPD (12 points = 4233) around the size of the settings.
    manager_->initMode = 1;
    EXPECT_EQ(Dimension("SpecifySize"), std::make_pair(210000, 297000));
    EXPECT_EQ(Imageable("SpecifySize"), (Area{4233, 297000 - 4233, 210000 - 4233, 4233}));
}

TEST_P(PaperSizeTest, AFailedSelectionChangesNothing)
{
    Build(GetParam());
    // A local form whose length (3.3 m) a DEVMODE cannot hold.
    AddLocalForm(kMyCard, 120000, 3300000);
    DWORD result = 0;
    // A selection that works comes first, so the failures below have a known state they must not
    // disturb.
    ASSERT_EQ(paper_->SetCurrentOption("A5", &result), S_OK);
    const DEVMODEW before = Dm();

    // 3300000 thousandths are 33000 tenths, more than the 32767 that the signed 16-bit length
    // field holds.
    EXPECT_EQ(paper_->SetCurrentOption("QVL_1", &result), E_FAIL);
    Store("CustomPageWidth", "0");
    // A width of 0 is no paper size, so the selection is refused before anything is written.
    EXPECT_EQ(paper_->SetCurrentOption("SpecifySize", &result), E_FAIL);
    EXPECT_EQ(paper_->SetCurrentOption("NoSuchPaper", &result), E_FAIL);
    EXPECT_EQ(paper_->SetCurrentOptionFor(nullptr, 0, TRUE, nullptr, 0, nullptr, nullptr), E_INVALIDARG);

    // Compares the public part of the DEVMODE, byte by byte, with the copy taken after A5.
    EXPECT_EQ(std::memcmp(&before, &Dm(), sizeof before), 0);
    // The settings must stay with A5 too; a form name changed ahead of the failure would show
    // here.
    EXPECT_EQ(Setting("SelectedFormName"), "A5");
    EXPECT_EQ(Setting("SelectedFormType"), "Fixed");
}

// --- margins of the Unidrv variant --------------------------------------------------------------------------

TEST_F(PaperSizeTest, UnidrvMarginSettingsShapeTheImageableArea)
{
    Build(CoreKind::Unidrv);
    const Area standard{4233, 4233 + 288523, 4233 + 201528, 4233};
    Store("Margins", "Standard");
    Store("SpecifyMargins", "Off");
    EXPECT_EQ(Imageable("A4"), standard);

    Store("Margins", "None");
    // The whole sheet: both origins are 0, and right and top are the full width and length.
    EXPECT_EQ(Imageable("A4"), (Area{0, 296990, 209995, 0}));

    // The user's margins (tenths) win over "None".
    Store("SpecifyMargins", "On");
    Store("Margins_Left", "50");
    Store("Margins_Right", "60");
    Store("Margins_Top", "70");
    Store("Margins_Bottom", "80");
    // Settings in tenths become thousandths, and right and top are measured from the far edges:
    // 209995 - 6000 = 203995 and 296990 - 7000 = 289990.
    EXPECT_EQ(Imageable("A4"), (Area{5000, 296990 - 7000, 209995 - 6000, 8000}));

    // A margin entry for this paper takes over; one naming another paper does not.
    Store("SpecifyMarginsPaperSize", "On");
    Store("MarginsEntry1_PaperSize", "Letter");
    Store("MarginsEntry1_Left", "10");
    // The entry is switched on but names Letter, so A4 keeps the user's general margins, although
    // the entry already has a left margin of its own.
    EXPECT_EQ(Imageable("A4"), (Area{5000, 296990 - 7000, 209995 - 6000, 8000}));
    Store("MarginsEntry1_PaperSize", "A4");
    // The entry's other three margins are the description's 4.2 mm.
    EXPECT_EQ(Imageable("A4"), (Area{1000, 296990 - 4200, 209995 - 4200, 4200}));

    // Back to the standard area: the record itself never took the margins.
    Store("Margins", "Standard");
    Store("SpecifyMargins", "Off");
    // A margin written into the paper's record by one of the reads above would still show here.
    EXPECT_EQ(Imageable("A4"), standard);
}

TEST_F(PaperSizeTest, UnidrvFormsTakeTheUserSizeMarginsAndAMissingMaximumWidthSetsNoLimit)
{
    Build(CoreKind::Unidrv, {{"        *MaxPrintableWidth: 13631\n", ""}});
    AddLocalForm(kMyCard, 120000, 180000);
    // A form has no origins of its own in the description, so the user size's 4233 is used on all
    // four sides. Reading the area must succeed without the maximum width.
    EXPECT_EQ(Imageable("QVL_1"), (Area{4233, 180000 - 4233, 120000 - 4233, 4233}));
}

// The second argument gives the runs readable names, which appear after the test's name. TEST_F
// tests are not part of this and run once.
INSTANTIATE_TEST_SUITE_P(BothCores, PaperSizeTest, ::testing::Values(CoreKind::Unidrv, CoreKind::PostScript),
                         [](const auto& info) { return info.param == CoreKind::Unidrv ? "Unidrv" : "PostScript"; });

// --- master units, locale default and conversions, over small descriptions -------------------------------

class PaperUnitsTest : public qvtest::RootedTest {
protected:
    // A manager over the text as description (no printer, no core) with the Unidrv paper feature.
    Qvpf::CFeature_PaperSize_Uni* Make(const std::string& description)
    {
        // The manager holds a plain pointer to the description, so it must go before the next line
        // replaces that. A feature from an earlier call goes with it and must not be used any
        // more.
        manager_.reset();
        description_ = folder_.Load(description);
        manager_ = std::make_unique<qvtest::FeatureModelMgr>(description_.get(), nullptr, std::set<std::string>{});
        return manager_->Add(std::make_unique<Qvpf::CFeature_PaperSize_Uni>(manager_.get(), manager_->Models(),
                                                                            "PaperSize",
                                                                            manager_->Node("PaperSize")));
    }

    qvtest::ModelFolder folder_{u"C:\\Model\\"};
    // Declared before the manager, so that it is destroyed after it.
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<qvtest::FeatureModelMgr> manager_;
};

TEST_F(PaperUnitsTest, MasterUnitsConvertGpdLengths)
{
    // On failure the two lengths are expected to remain 0, the values they were set to before the
    // call.
    struct Case {
        const char* masterUnits;  // the global entry, or empty for none
        HRESULT result;
        int32_t width, length;
    } cases[] = {
        // 4960 × 254 / 6 = 209973.3, 7016 × 254 / 6 = 297010.7, each rounded to the nearest thousandth.
        {"*MasterUnits: PAIR(600, 600)\n", S_OK, 209973, 297011},
        {"", S_OK, 104987, 148505},  // 1200 without the entry: 104986.7, 148505.3
        // 720 units per inch are no whole number of hundreds: 174977.8 and 247508.9, not a division by 7.
        {"*MasterUnits: PAIR(720, 720)\n", S_OK, 174978, 247509},
        {"*MasterUnits: PAIR(99, 99)\n", E_FAIL, 0, 0},  // fewer than 100 units per inch: no length at all
        {"*MasterUnits: PAIR(abc, 600)\n", E_FAIL, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masterUnits);
        auto* paper = Make(std::string(c.masterUnits) +
                           "*Feature: PaperSize\n{\n*Option: A4\n{\n*PageDimensions: PAIR(4960, 7016)\n}\n}\n");
        int32_t dimension[2] = {0, 0};
        EXPECT_EQ(paper->GetPaperDimension("A4", dimension), c.result);
        EXPECT_EQ(dimension[0], c.width);
        EXPECT_EQ(dimension[1], c.length);
        Qvpf::FormRecord record;
        // The record is filled by hand, so the margins are tried without a spooler form. Its area
        // holds four different values, which makes a change visible.
        record.internalName = "A4";
        record.width = 100000;
        record.length = 100000;
        record.area = {1, 2, 3, 4};
        EXPECT_EQ(paper->ApplyHardwareMargins(&record), c.result == S_OK);
        if (c.result != S_OK) {
            EXPECT_EQ(record.area.left, 1) << "the area stays as it was";
        }
    }
}

TEST_F(PaperUnitsTest, PairsReadAsTheGpdWritesThem)
{
    // No master units are given, so 1200 units make an inch: 1200 gives 25400 thousandths and 12
    // gives 254. Spaces and missing parentheses do not matter, as the first two options show.
    auto* paper = Make(
        "*Feature: PaperSize\n{\n"
        "*Option: Loose\n{\n*PageDimensions: \"  1200 ,  2400x)\"\n}\n"
        "*Option: NoParens\n{\n*PageDimensions: \"12, 24\"\n}\n"
        "*Option: Signed\n{\n*PageDimensions: PAIR(-1200, 99999999999999)\n}\n}\n");
    // Not initialised: it is filled by a successful call, and the assertions stop the test before
    // an unfilled pair is read.
    int32_t d[2];
    ASSERT_EQ(paper->GetPaperDimension("Loose", d), S_OK);
    EXPECT_EQ(d[0], 25400);
    EXPECT_EQ(d[1], 50800);
    ASSERT_EQ(paper->GetPaperDimension("NoParens", d), S_OK);
    EXPECT_EQ(d[0], 254);
    EXPECT_EQ(d[1], 508);
    ASSERT_EQ(paper->GetPaperDimension("Signed", d), S_OK);
    EXPECT_EQ(d[0], 0) << "a sign is no digit";
    EXPECT_EQ(d[1], INT32_MAX) << "a huge value is held, not wrapped";
}

TEST_F(PaperUnitsTest, DefaultPaperFollowsTheUsersCountry)
{
    auto* paper = Make("*Feature: PaperSize\n{\n*Option: A4\n*Option: Letter\n}\n");
    // The codes stand on both sides of the changes: 54 and 56 around 55, 592 and 594 around 593,
    // 59 before 60 and 599 before 600. A rule that judged by the leading 5 alone would fail on 55
    // and 593.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "Letter"},  {"2", "Letter"},   {"54", "Letter"},  {"55", "A4"},      {"56", "Letter"},
        {"59", "Letter"}, {"60", "A4"},      {"49", "A4"},      {"500", "Letter"}, {"592", "Letter"},
        {"593", "A4"},    {"594", "Letter"}, {"599", "Letter"}, {"600", "A4"},
    };
    for (const auto& [country, expected] : cases) {
        // One feature serves all the rows, so the country has to be read again at the call.
        qvp::SetSetting("locale.icountry", country);
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        ASSERT_EQ(paper->GetAttribute("DefaultOption", &type, &value, &size), S_OK) << country;
        EXPECT_STREQ(reinterpret_cast<const char*>(value), expected) << country;
        EXPECT_EQ(type, static_cast<DWORD>(kADT_ASCII));
        EXPECT_EQ(size, std::strlen(expected) + 1);
    }
}

TEST(PaperConversions, LengthsAndPoints)
{
    // The units are counted per millimetre: 1000 means thousandths and 10 means tenths. So 210000
    // at 1000 is 210 mm, or 595.3 points.
    struct Case {
        bool toPoints;
        int64_t value;
        int32_t units;
        bool rounding;
        int32_t expected;
    } cases[] = {
        {true, 210000, 1000, true, 595},  // A4 width
        {true, 297000, 1000, true, 842},
        {true, -100, 10, false, -28},  // 10 mm: 28.35 points, truncated toward zero
        {true, -100, 10, true, -28},
        {true, 100, 0, true, 0},            // no units: no division
        {false, 595, 10, true, 2099},       // tenths of a millimetre
        {false, 595, 1000, false, 209900},  // 2099.0 tenths, truncated
        {false, -72, 1000, true, -25400},
        {false, 72, -5, true, 0},
    };
    // From points the result is first brought to whole tenths and then scaled: 595 points are
    // 2099.03 tenths, which gives 209900 at 1000 units, not 209902. Units of zero or less give 0
    // in both directions.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.units));
        EXPECT_EQ(c.toPoints ? Qvpf::ToPoints(c.value, c.units, c.rounding)
                             : Qvpf::FromPoints(c.value, c.units, c.rounding),
                  c.expected);
    }
}

}  // namespace
