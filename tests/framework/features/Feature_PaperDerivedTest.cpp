#include "framework/features/Feature_PaperDerived.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/features/PaperTexts.h"
#include "qvplatform/Platform.h"
#include "support/FakeDeviceModel.h"
#include "support/PaperModelMgr.h"
#include "support/TempRoot.h"

namespace {

using qvtest::FakeDeviceModel;

// "PaperSize" as the manager lists it: three description sizes, a common form and two local forms, custom
// sizes from 100 x 148 mm to 300 x 450 mm.
class DerivedPaper : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        m.Set("PaperSize", "A4");
        // The lists are kept by the flag value they are asked for with. A local form (QVL) stands
        // under 12 alone, so its presence in a feature's list shows which forms the feature asked
        // for.
        m.SetOptionsForFlag("PaperSize", 33, {"Letter", "A4", "A3"});
        m.SetOptionsForFlag("PaperSize", 12, {"QVC_1", "QVL_1", "QVL_2"});
        m.SetOptionsForFlag("PaperSize", 4, {"QVC_1", "QVC_2"});
        m.SetSize("PaperSize", "QVC_1", "PaperDimension", 100000, 150000);
        // Narrower than the least width by 1 mm: 99000 thousandths against 1000 tenths, which is
        // 100000.
        m.SetSize("PaperSize", "QVC_2", "PaperDimension", 99000, 150000);
        m.SetSize("PaperSize", "QVL_1", "PaperDimension", 300000, 450000);  // the limits themselves
        // One thousandth of a millimetre too wide, with a length inside the limits, so the width
        // alone rules it out.
        m.SetSize("PaperSize", "QVL_2", "PaperDimension", 300001, 200000);
        m.SetSize("PaperSize", "A4", "PaperDimension", 210000, 297000);
        // Limits are in tenths of a millimetre and paper sizes in thousandths, so they meet at a
        // factor of 100: 3000 here is 300000 there.
        m.SetFeatureText("CustomPageWidth", "*MinValue:", "1000");
        m.SetFeatureText("CustomPageWidth", "*MaxValue:", "3000");
        m.SetFeatureText("CustomPageLength", "*MinValue:", "1480");
        m.SetFeatureText("CustomPageLength", "*MaxValue:", "4500");
        m.freeValues = {"SelectedOutputFormCRC", "SelectedLocalFormWidth", "SelectedLocalFormLength", "OldOutput"};
        // Under mode 1 a local form reads back by its own name; the rendering side test switches
        // to 0.
        m.Initialize(1);
        own = models.Add(0);
    }
    // The feature gets plain pointers to m and models, so it must not outlive the fixture. Tests
    // hold it in a local, which goes before TearDown.
    template <class F>
    std::unique_ptr<F> Make(const char* name, BYTE update = 1)
    {
        return std::make_unique<F>(&m, &models, name, own->Node(name), update);
    }
    static std::vector<std::string> List(Qvpf::CFeature* f, HRESULT expected = S_OK)
    {
        PCSTR* options = nullptr;
        DWORD count = 0;
        EXPECT_EQ(f->GetOptionList(&options, &count, 0), expected);
        // After a failure that was expected the list is not looked at, since the call need not
        // have filled it.
        if (FAILED(expected)) return {};
        return {options, options + count};
    }
    static std::string Current(Qvpf::CFeature* f)
    {
        PCSTR option = nullptr;
        EXPECT_EQ(f->GetCurrentOptionRaw(&option), S_OK);
        // A null option becomes empty text, so it shows up as a failed comparison and never
        // reaches the std::string constructor.
        return option ? option : "";
    }
    static std::pair<int32_t, int32_t> Dimension(Qvpf::CFeature* f, const char* option)
    {
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        EXPECT_EQ(f->GetOptionAttribute(option, "PaperDimension", &type, &value, &size), S_OK) << option;
        // A size is two 32-bit numbers, hence 8 bytes. Anything else gives -1, -1, which no
        // expected size equals. The copy below avoids reading integers through a byte pointer that
        // may not be aligned for them.
        if (!value || size != 8) return {-1, -1};
        int32_t pair[2];
        std::memcpy(pair, value, sizeof pair);
        return {pair[0], pair[1]};
    }
    std::string Stored(const char* feature)
    {
        std::string value;
        m.GetOption(feature, &value);
        return value;
    }

    qvtest::PaperModelMgr m;
    qvtest::FakeModelContainer models;
    FakeDeviceModel* own = nullptr;
};

// The length counts bytes, not characters: the wide text is UTF-16 with the low byte first, 6
// bytes for three letters, and its zero bytes change the result. A null pointer is accepted with
// length 0 and gives 0.
TEST(FormNameChecksum, KnownValues)
{
    const BYTE ascii[] = {'a', 'b', 'c'};
    const BYTE wide[] = {'a', 0, 'b', 0, 'c', 0};
    EXPECT_EQ(Qvpf::ComputeFormNameCrc16(ascii, 3), 0xB788);
    EXPECT_EQ(Qvpf::ComputeFormNameCrc16(wide, 6), 0x9BCB);
    EXPECT_EQ(Qvpf::ComputeFormNameCrc16(nullptr, 0), 0);
}

// QVL_1 lies on the upper limits and stays, QVL_2 exceeds one and goes. The description sizes are
// listed whatever the limits are.
TEST_F(DerivedPaper, OutputPaperListsSameAsThenSizesThenFormsWithinTheLimits)
{
    auto output = Make<Qvpf::CFeature_OutputPaperSize>("OutputPaperSize");
    EXPECT_EQ(List(output.get()),
              (std::vector<std::string>{"SameAsPaperSize", "Letter", "A4", "A3", "QVC_1", "QVL_1"}));
    // A limit that is no number fails the whole list, including the sizes that need no limit.
    m.SetFeatureText("CustomPageLength", "*MaxValue:", "x");
    List(output.get(), E_FAIL);
    m.FailOptions("PaperSize");
    List(output.get(), E_FAIL);
}

TEST_F(DerivedPaper, OutputPaperRemembersTheFormAndNoticesWhenItChanged)
{
    own->current["OutputPaperSize"] = "Letter";
    own->featureAttributes[{"OutputPaperSize", "*FactoryDefault:"}] = "SameAsPaperSize";
    // This name gives the checksum 0x9BCB of the test above, as it is taken over the UTF-16 bytes.
    m.SetWideText("PaperSize", "A4", "FormName", u"abc");
    m.SetWideText("PaperSize", "QVL_1", "FormName", u"Mine");
    m.SetInt("PaperSize", "QVL_1", "FormType", 2);
    auto output = Make<Qvpf::CFeature_OutputPaperSize>("OutputPaperSize");

    DWORD result = 0;
    ASSERT_EQ(output->SetCurrentOptionRaw("A4", &result), S_OK);
    // The checksum is kept as a signed 16-bit number in decimal: 0x9BCB is 39883, and 39883 -
    // 65536 = -25653. Reading back must therefore compare the low 16 bits, not the whole number.
    EXPECT_EQ(Stored("SelectedOutputFormCRC"), "-25653") << "0x9BCB, sign-extended";
    EXPECT_EQ(Current(output.get()), "A4") << "the low 16 bits compare equal";

    ASSERT_EQ(output->SetCurrentOptionRaw("SameAsPaperSize", &result), S_OK);
    // The form name of this option is a single backslash, the bytes 5C 00. Its checksum 0x3A00 is
    // below 32768 and so stays positive.
    EXPECT_EQ(Stored("SelectedOutputFormCRC"), "14848") << "the checksum of 5C 00";

    ASSERT_EQ(output->SetCurrentOptionRaw("QVL_1", &result), S_OK);
    // A local form's size is stored beside the checksum, in thousandths as the paper record gives
    // it; the rendering side test reads its size from these two settings.
    EXPECT_EQ(Stored("SelectedLocalFormWidth"), "300000");
    EXPECT_EQ(Stored("SelectedLocalFormLength"), "450000");
    EXPECT_EQ(Current(output.get()), "QVL_1");

    // The local form was renamed behind the setting's back: back to the factory default.
    m.SetWideText("PaperSize", "QVL_1", "FormName", u"Renamed");
    // Reading also writes here: the new name no longer matches the stored checksum, so the option
    // returns to the factory default and that option's checksum replaces the old one.
    EXPECT_EQ(Current(output.get()), "SameAsPaperSize");
    EXPECT_EQ(Stored("SelectedOutputFormCRC"), "14848");

    // No checksum stored: no check.
    m.Set("SelectedOutputFormCRC", "0");
    // Put into the model directly, past the setter, so no checksum is stored for A3. The stored 0
    // lets it read back as it is.
    own->current["OutputPaperSize"] = "A3";
    EXPECT_EQ(Current(output.get()), "A3");
}

TEST_F(DerivedPaper, OutputPaperOnTheRenderingSideAndInheritance)
{
    auto output = Make<Qvpf::CFeature_OutputPaperSize>("OutputPaperSize");
    own->current["OutputPaperSize"] = "QVL_7";
    m.Set("SelectedLocalFormWidth", "123000");
    m.Set("SelectedLocalFormLength", "234000");
    m.Initialize(0);
    // In mode 0 the local form is reported as the user size, and its dimension comes from the two
    // stored settings. QVL_7 is in none of the lists, so no paper record could supply it.
    EXPECT_EQ(Current(output.get()), "SpecifySize");
    EXPECT_EQ(Dimension(output.get(), "SpecifySize"), std::make_pair(123000, 234000));
    m.Initialize(1);
    EXPECT_EQ(Current(output.get()), "QVL_7");

    own->featureAttributes[{"OutputPaperSize", "*InheritFrom:"}] = "OldOutput";
    m.Set("OldOutput", "A3");
    // The inherited setting wins over the feature's own QVL_7. Taking it replaces the old setting
    // with INITIAL, which is why the next read finds the feature's own value again.
    EXPECT_EQ(Current(output.get()), "A3");
    EXPECT_EQ(Stored("OldOutput"), "INITIAL");
    own->current["OutputPaperSize"] = "Letter";
    EXPECT_EQ(Current(output.get()), "Letter") << "the inherited value is taken once";
}

TEST_F(DerivedPaper, OutputPaperAttributes)
{
    auto output = Make<Qvpf::CFeature_OutputPaperSize>("OutputPaperSize");
    m.SetWideText("PaperSize", "A4", "DisplayNameBase", u"A4 own");
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    ASSERT_EQ(output->GetOptionAttribute("SameAsPaperSize", "FormName", &type, &value, &size), S_OK);
    EXPECT_EQ(type, static_cast<DWORD>(kADT_UNICODE));
    // Two bytes are one UTF-16 unit: the size counts no terminating zero.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(value), 1), u"\\");
    // Any other attribute of "SameAsPaperSize" is that of the current paper.
    EXPECT_EQ(Dimension(output.get(), "SameAsPaperSize"), std::make_pair(210000, 297000));
    // The display name is answered from the manager's DisplayNameBase of the same paper.
    ASSERT_EQ(output->GetOptionAttribute("A4", "DisplayName", &type, &value, &size), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(value), size / 2), u"A4 own");
}

TEST_F(DerivedPaper, CustomSizeLimitsFromTheDescriptionOrThePostScriptCore)
{
    own->featureAttributes[{"CustomPageWidth", "*MinValue:"}] = "900";
    own->featureAttributes[{"CustomPageWidth", "*MaxValue:"}] = "3100";
    FakeDeviceModel* core = models.Add(1);
    // The core gives its limits in thousandths and the feature answers in tenths: 98000 becomes
    // 980 and 488000 becomes 4880. A least value is rounded up, so that the limit reported is
    // never below the core's own.
    CUSTOMSIZEPARAM params[CUSTOMPARAM_MAX] = {};
    params[CUSTOMPARAM_WIDTH] = {0, 98000, 488000};
    params[CUSTOMPARAM_HEIGHT] = {1, 140099, 1200000};
    // The explicit length keeps the zero bytes inside the structures, at which a plain C string
    // would end.
    core->optionAttributes[{"PageSize", "CustomPageSize", "ParamCustomPageSize"}] =
        std::string(reinterpret_cast<const char*>(params), sizeof params);

    auto limit = [](Qvpf::CFeature* f, const char* key) -> std::string {
        DWORD type = 77, size = 0;
        PBYTE value = nullptr;
        HRESULT hr = f->GetAttributeRaw(key, &type, &value, &size);
        if (FAILED(hr)) return "<fail>";
        EXPECT_EQ(type, 77u) << "the type is left as the caller set it";
        // The comparison below takes in all bytes counted by size, so a counted terminating zero
        // would fail it.
        return std::string(reinterpret_cast<char*>(value), size);
    };
    // Unidrv uses the description's limits. PostScript uses the core's when the version is absent
    // or below 1.2, otherwise the description's. 1.1996 is 0.0004 short of 1.2 and counts as 1.2;
    // 1.199 is 0.001 short and does not.
    struct Case {
        bool unidrv;
        const char* version;  // nullptr: no "*DXDSpecVersion:"
        const char* width;
        const char* widthMax;
        const char* length;
    } cases[] = {
        // The core's least length, 140099 thousandths, is 1401 tenths: 1400 would lie below it.
        {true, nullptr, "900", "3100", "<fail>"},  // the description has no length limits
        {false, nullptr, "980", "4880", "1401"},    {false, "1.1", "980", "4880", "1401"},
        {false, "1.2", "900", "3100", "<fail>"},    {false, "1.3", "900", "3100", "<fail>"},
        {false, "1.1996", "900", "3100", "<fail>"},  // within the tolerance
        {false, "1.199", "980", "4880", "1401"},
    };
    for (const Case& c : cases) {
        models.unidrv = c.unidrv;
        // Without the erase, a row with no version would still see the one set by the row before.
        if (c.version) m.globalAttributes["*DXDSpecVersion:"] = c.version;
        else m.globalAttributes.erase("*DXDSpecVersion:");
        auto width = Make<Qvpf::CFeature_CustomSize>("CustomPageWidth", 0);
        auto length = Make<Qvpf::CFeature_CustomSize>("CustomPageLength", 0);
        EXPECT_EQ(limit(width.get(), "*MinValue:"), c.width) << (c.version ? c.version : "-");
        EXPECT_EQ(limit(width.get(), "*MaxValue:"), c.widthMax) << (c.version ? c.version : "-");
        EXPECT_EQ(limit(length.get(), "*MinValue:"), c.length) << (c.version ? c.version : "-");
    }
    models.unidrv = false;
    auto other = Make<Qvpf::CFeature_CustomSize>("CustomPageDepth", 0);
    // A name that is neither the width nor the length has no limit, even with the core's
    // parameters at hand.
    EXPECT_EQ(limit(other.get(), "*MaxValue:"), "<fail>");
}

TEST_F(DerivedPaper, MarginEntriesStoreNumbers)
{
    m.SetText("PaperSize", "Letter", "*DdmMap:", "1");
    // The number may be written in hexadecimal; it is stored in decimal, so 0x9 becomes 9.
    m.SetText("PaperSize", "A4", "*DdmMap:", "0x9");
    // The highest number that still stands for a *DdmMap: entry. From 20000 up, a stored number is
    // a code made from a form's display name.
    m.SetText("PaperSize", "A3", "*DdmMap:", "19999");
    m.displayNames[{"PaperSize", "QVC_1"}] = u"My form (100 x 150 mm)";
    m.displayNames[{"PaperSize", "QVC_2"}] = u"(narrow)";
    auto entry = Make<Qvpf::CFeature_MarginsPaperSize>("MarginsEntry2_PaperSize");
    // QVC_2 is missing for its width of 99 mm, and local forms are not offered here.
    EXPECT_EQ(List(entry.get()), (std::vector<std::string>{"NotDefined", "Letter", "A4", "A3", "QVC_1"}));

    // Checksum of "My form " and one zero character is 21638, already 20000 or more.
    EXPECT_EQ(entry->DisplayNameCode("QVC_1"), 21638u);
    EXPECT_EQ(entry->DisplayNameCode("QVC_2"), 0u) << "a '(' at the start gives no code";

    struct Case {
        const char* option;
        const char* stored;
    } cases[] = {{"A4", "9"}, {"A3", "19999"}, {"QVC_1", "21638"}, {"NotDefined", "0"}};
    for (const Case& c : cases) {
        DWORD result = 0;
        ASSERT_EQ(entry->SetCurrentOptionRaw(c.option, &result), S_OK) << c.option;
        EXPECT_EQ(own->current["MarginsEntry2_PaperSize"], c.stored) << c.option;
        EXPECT_EQ(Current(entry.get()), c.option) << c.option;
    }
    // In turn: a name code that no form has, no number at all, a number no paper maps to, and a
    // negative one, which must not pass for A4's 9.
    for (const char* stored : {"20000", "abc", "77", "-9"}) {
        own->current["MarginsEntry2_PaperSize"] = stored;
        EXPECT_EQ(Current(entry.get()), "NotDefined") << stored;
    }

    PRINT_FEATURE_OPTION pair{"MarginsEntry2_PaperSize", "Letter"};
    DWORD written = 0, result = 0;
    ASSERT_EQ(entry->SetCurrentOptionForRaw(nullptr, 0, TRUE, &pair, 1, &written, &result), S_OK);
    // The pair names the option, but the number from its *DdmMap: entry is what gets written.
    EXPECT_EQ(own->writes.back(), "MarginsEntry2_PaperSize=1");
}

TEST_F(DerivedPaper, MarginEntryDefaults)
{
    qvp::SetSetting("locale.icountry", "1");
    auto first = Make<Qvpf::CFeature_MarginsPaperSize>("MarginsEntry1_PaperSize");
    auto second = Make<Qvpf::CFeature_MarginsPaperSize>("MarginsEntry2_PaperSize");
    auto cover = Make<Qvpf::CFeature_PaperSize_PerfectBinding_CoverPaperSize>("CoverPaperSize");
    auto text = [](Qvpf::CFeature* f) {
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        EXPECT_EQ(f->GetAttributeRaw("DefaultOption", &type, &value, &size), S_OK);
        // Unlike the custom size limits, this text is counted with its terminating zero.
        EXPECT_EQ(size, std::strlen(reinterpret_cast<char*>(value)) + 1);
        return std::string(reinterpret_cast<char*>(value));
    };
    EXPECT_EQ(text(first.get()), "Letter");
    EXPECT_EQ(text(second.get()), "NotDefined");
    EXPECT_EQ(text(cover.get()), "Tabloid");
    // The same objects answer differently after the change, so the country is looked up at the
    // call and not at construction.
    qvp::SetSetting("locale.icountry", "49");
    EXPECT_EQ(text(first.get()), "A4");
    EXPECT_EQ(text(cover.get()), "A3");
}

TEST_F(DerivedPaper, PreviewAndPerfectBindingPapers)
{
    // The list from the manager holds the user size twice, and one entry has to remain, here the
    // one at the end.
    m.SetOptionsForFlag("PaperSize", 15, {"Letter", "A4", "SpecifySize", "QVC_1", "SpecifySize"});
    auto preview = Make<Qvpf::CFeature_wmPreviewPaperSize>("wmPreviewPaperSize");
    EXPECT_EQ(List(preview.get()), (std::vector<std::string>{"Letter", "A4", "QVC_1", "SpecifySize"}))
        << "only the first SpecifySize goes";

    m.SetOptionsForFlag("PaperSize", 1, {"Letter", "A4"});
    // These are tenths of a millimetre, turned into thousandths: 2100 gives 210000.
    m.SetText("PaperSize", "A4", "*MMDimensions:", "(2100,2970)");
    auto body = Make<Qvpf::CFeature_PaperSize_PerfectBinding>("BodyPaperSize");
    EXPECT_EQ(Dimension(body.get(), "A4"), std::make_pair(210000, 297000));
    m.SetSize("PaperSize", "Letter", "PaperDimension", 215900, 279400);
    EXPECT_EQ(Dimension(body.get(), "Letter"), std::make_pair(215900, 279400)) << "no *MMDimensions: of its own";
}

TEST_F(DerivedPaper, FinishingSizeTrimsTheBodyPaperWithinItsLimits)
{
    m.SetFeatureText("FinishingSizeWidth", "*MinValue:", "1000");
    m.SetFeatureText("FinishingSizeWidth", "*MaxValue:", "2000");
    m.SetFeatureText("FinishingSizeLength", "*MinValue:", "1500");
    m.SetFeatureText("FinishingSizeLength", "*MaxValue:", "3000");
    m.Set("BodyPaperSize", "A4");
    m.AddFeature("CutMethod", {"CutMinThreeEdges", "CutMinForeEdge", "Auto", "None"});
    // The trims are in thousandths: *MinLength: takes 30 tenths off the width and *MaxLength: 60
    // tenths off the length.
    m.SetText("CutMethod", "CutMinThreeEdges", "*MinLength:", "3000");
    m.SetText("CutMethod", "CutMinThreeEdges", "*MaxLength:", "6000");
    m.Set("FinishingSizeWidth", "1500");
    m.Set("FinishingSizeLength", "2500");
    auto finishing = Make<Qvpf::CFeature_PaperSize_PerfectBinding_FinishingSize>("FinishingSize");

    // A4 is 2100 x 2970 tenths: 2100 - 30 is held at 2000, 2970 - 60 = 2910.
    EXPECT_EQ(Dimension(finishing.get(), "SpecifySize"), std::make_pair(200000, 291000));
    // The sides are ordered before trimming: 1200 - 30 = 1170 and 2970 - 60 = 2910, both within
    // the limits.
    m.SetSize("PaperSize", "A4", "PaperDimension", 297000, 120000);  // the shorter side is the width
    EXPECT_EQ(Dimension(finishing.get(), "SpecifySize"), std::make_pair(1170 * 100, 2910 * 100));
    m.Set("CutMethod", "CutMinForeEdge");
    EXPECT_EQ(Dimension(finishing.get(), "SpecifySize"), std::make_pair(120000, 297000 - 0)) << "no trims";
    // Auto ignores the body paper and takes the two finishing size settings, 1500 and 2500 tenths.
    m.Set("CutMethod", "Auto");
    EXPECT_EQ(Dimension(finishing.get(), "SpecifySize"), std::make_pair(150000, 250000));
    m.Set("CutMethod", "None");
    EXPECT_EQ(Dimension(finishing.get(), "SpecifySize"), std::make_pair(0, 0));
}

}  // namespace
