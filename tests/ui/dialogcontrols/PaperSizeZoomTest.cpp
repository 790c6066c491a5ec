// The paper-size list's custom-size text and the zoom text of the paper choices: the generic and the RKQ texts,
// missing and hostile description strings, the trimmed paper names and the forced tooltips.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <string>

#include "support/ControlFixture.h"
#include "support/PaperModelMgr.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "ui/dialogcontrols/CtrlFeatureOption.h"
#include "ui/dialogcontrols/DspInfo_PaperSize.h"
#include "ui/dialogcontrols/StaticText_ZoomInfo_AdvancePaperSelection.h"

namespace {

using Qvui::CStaticText_ZoomInfo_AdvancePaperSelection;

// A data manager that cannot read the settings the test names.
class FailingDataMgr : public qvtest::ControlDataMgr {
public:
    using ControlDataMgr::ControlDataMgr;
    using ControlDataMgr::GetOption;
    HRESULT GetOption(const std::string& feature, int* value) override
    {
        return failGet.count(feature) ? E_FAIL : ControlDataMgr::GetOption(feature, value);
    }
    HRESULT GetOption(const std::string& feature, std::string* value) override
    {
        return failGet.count(feature) ? E_FAIL : ControlDataMgr::GetOption(feature, value);
    }
    std::set<std::string> failGet;
};

class PaperSizeZoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "S" fits "D" at 143 %; "A4 (210 x 297 mm)" has no size.
        model_.SetRect("PaperSize", "S", "ImageableArea", 0, 287000, 200000, 0);
        model_.SetSize("PaperSize", "S", "PaperDimension", 200000, 287000);
        model_.SetRect("PaperSize", "D", "ImageableArea", 0, 410000, 287000, 0);
        model_.SetSize("PaperSize", "D", "PaperDimension", 287000, 410000);
        Set("PDLKind", "PS");
        Set("PaperSize", "S");
        Set("OutputPaperSize", "D");
        Set("MultipleUp", "None");
        Set("PageLayout", "None");
        Set("FitToNewPage", "On");
        Set("ApplicationZoom", "Off");
        model_.AddTextFeature("SpecifyZoomValue");
        data_.SetOption("SpecifyZoomValue", 100);
        data_.descriptions[13500] = u" > ";
        data_.descriptions[13501] = u"(N-up)";
        data_.descriptions[13502] = u"Zoom %d%%";
        for (const char* name : {"TXT_D007_ZoomInfo", "TXT_T013_PaperSizeZoomInfo", "TXT_T016_PaperSizeZoomInfo",
                                 "TXT_D060_PaperSizeZoomInfo", "TXT_D061_PaperSizeZoomInfo"})
            data_.layout[name] = qvtest::FakeLayoutItem{5, 0, 0, "", {}};
    }
    void Set(const std::string& feature, const std::string& option)
    {
        model_.AddFeature(feature, {option});
        data_.SetOption(feature, option);
    }
    std::unique_ptr<CStaticText_ZoomInfo_AdvancePaperSelection> Text(const char* name = "TXT_T013_PaperSizeZoomInfo")
    {
        Qvui::CCtrCreator creator(&ui_, &data_);
        auto* made = dynamic_cast<CStaticText_ZoomInfo_AdvancePaperSelection*>(
            creator.CreateDialogControl(name, nullptr, "TAB_T013_Basic", nullptr));
        return std::unique_ptr<CStaticText_ZoomInfo_AdvancePaperSelection>(made);
    }
    // The text the refresh rule builds: RKQ's under "RKQ", the generic one otherwise.
    std::u16string Built()
    {
        auto text = Text();
        if (!text) return u"(no control)";
        if (Qvui::IsCtrlFeatureOption(text.get(), "PDLKind", "RKQ")) text->BuildZoomInfoTextRKQ();
        else text->BuildZoomInfoText();
        return text->Text();
    }

    qvtest::PaperModelMgr model_;
    FailingDataMgr data_{&model_};
    Qvui::CSystemUIInfo ui_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

TEST_F(PaperSizeZoomTest, TheZoomTextOfEachLanguage)
{
    const struct {
        const char* pdl;
        const char* fit;
        const char* output;
        const char* nup;
        const char* layout;
        const char* appZoom;
        int zoomValue;
        const char16_t* text;
    } kCases[] = {
        // Generic: the fit onto the output paper, or onto the paper itself; N-up and booklet give the note alone.
        {"PS", "On", "D", "None", "None", "Off", 100, u"143%"},
        {"PS", "Off", "D", "None", "None", "Off", 100, u"100%"},
        {"PS", "On", "D", "4Up", "None", "Off", 100, u"(N-up)"},
        {"PCL", "On", "D", "None", "Booklet", "Off", 100, u"(N-up)"},
        // RKQ: the names, then the note or the zoom in string 13502.
        {"RKQ", "Off", "D", "None", "None", "On", 75, u"S > DZoom 75%"},
        {"RKQ", "Off", "SameAsPaperSize", "None", "None", "On", 250, u"SZoom 250%"},
        {"RKQ", "Off", "D", "2Up", "None", "On", 75, u"S > D(N-up)"},
        {"RKQ", "Off", "SameAsPaperSize", "None", "Booklet", "Off", 75, u"S(N-up)"},
        // Settings from a tampered store show as numbers.
        {"RKQ", "Off", "SameAsPaperSize", "None", "None", "On", INT_MIN, u"SZoom -2147483648%"},
        {"RKQ", "Off", "SameAsPaperSize", "None", "None", "On", -5, u"SZoom -5%"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.output + " " + c.nup + " " + c.layout);
        Set("PDLKind", c.pdl);
        Set("FitToNewPage", c.fit);
        Set("OutputPaperSize", c.output);
        Set("MultipleUp", c.nup);
        Set("PageLayout", c.layout);
        Set("ApplicationZoom", c.appZoom);
        data_.SetOption("SpecifyZoomValue", c.zoomValue);
        EXPECT_EQ(Built(), c.text);
    }
}

// A resource is a text, never a printf format: 13502's "%s" shows as written, "%%" as "%", only the first "%d"
// takes the zoom; missing separators and notes give nothing, a missing format "N%".
TEST_F(PaperSizeZoomTest, DescriptionStringsAreTextsAndMayBeMissing)
{
    Set("PDLKind", "RKQ");
    Set("ApplicationZoom", "On");
    data_.SetOption("SpecifyZoomValue", 90);
    const struct {
        const char16_t* format;
        const char16_t* text;
    } kFormats[] = {
        {u"%s%%", u"S > D%s%"},
        {u"%d %d %n %x", u"S > D90 %d %n %x"},
        {u"no number", u"S > Dno number"},
        {u"%", u"S > D%"},
        {u"%%d", u"S > D%d"},
    };
    for (const auto& c : kFormats) {
        data_.descriptions[13502] = c.format;
        EXPECT_EQ(Built(), c.text);
    }
    data_.descriptions.clear();
    EXPECT_EQ(Built(), u"SD90%");
    Set("MultipleUp", "4Up");
    EXPECT_EQ(Built(), u"SD");
}

TEST_F(PaperSizeZoomTest, AnUnreadableSettingKeepsWhatWasBuilt)
{
    Set("PDLKind", "RKQ");
    Set("ApplicationZoom", "On");
    data_.failGet.insert("SpecifyZoomValue");
    EXPECT_EQ(Built(), u"S > D");
    data_.failGet.insert("OutputPaperSize");
    EXPECT_EQ(Built(), u"");
}

TEST_F(PaperSizeZoomTest, PaperNamesAreCutBeforeTheirSize)
{
    const struct {
        const char16_t* name;
        const char16_t* trimmed;
    } kCases[] = {
        {u"A4 (210 x 297 mm)", u"A4"},
        {u"A4   (210)", u"A4"},
        {u"Letter", u"Letter"},
        {u"(x)", u""},
        {u"B5 ", u"B5 "},
        {u"a(b(c", u"a"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CStaticText_ZoomInfo_AdvancePaperSelection::TrimPaperDisplayName(c.name), c.trimmed);
}

TEST_F(PaperSizeZoomTest, TheFourPageTextsAlwaysHaveATipUnderRKQ)
{
    Set("pfsst_UseToolTip", "Off");
    Set("PDLKind", "RKQ");
    for (const char* name : {"TXT_T013_PaperSizeZoomInfo", "TXT_T016_PaperSizeZoomInfo", "TXT_D060_PaperSizeZoomInfo",
                             "TXT_D061_PaperSizeZoomInfo"})
        EXPECT_TRUE(Text(name)->WantsToolTip()) << name;
    EXPECT_FALSE(Text("TXT_D007_ZoomInfo")->WantsToolTip());
    Set("PDLKind", "PS");
    EXPECT_FALSE(Text("TXT_T013_PaperSizeZoomInfo")->WantsToolTip());
    Set("pfsst_UseToolTip", "On");
    EXPECT_TRUE(Text("TXT_D007_ZoomInfo")->WantsToolTip());
}

// The custom size's text fills the first "%s" with the width and the second with the length in whole
// millimetres; any other "%" stays as written.
TEST_F(PaperSizeZoomTest, TheCustomSizeEntryShowsTheSize)
{
    model_.AddFeature("PaperSize", {"A4", "SpecifySize"});
    model_.AddTextFeature("CustomPageWidth");
    model_.AddTextFeature("CustomPageLength");
    data_.SetOption("PaperSize", std::string("A4"));
    Qvui::CDspInfo_PaperSize info(&data_, nullptr);
    info.AddOption("A4", u"A4 %s", 0);
    info.AddOption("SpecifySize", u"Custom (%s x %s mm) %n %d", 0);
    const struct {
        int width;
        int length;
        const char16_t* text;
    } kCases[] = {
        {2159, 2794, u"Custom (215 x 279 mm) %n %d"},
        {-55, 9, u"Custom (-5 x 0 mm) %n %d"},
        {INT_MIN, INT_MAX, u"Custom (-214748364 x 214748364 mm) %n %d"},
    };
    for (const auto& c : kCases) {
        data_.SetOption("CustomPageWidth", c.width);
        data_.SetOption("CustomPageLength", c.length);
        EXPECT_EQ(info.GetOptionDisplayName(1), c.text);
    }
    EXPECT_EQ(info.GetOptionDisplayName(0), u"A4 %s");
}

}  // namespace
