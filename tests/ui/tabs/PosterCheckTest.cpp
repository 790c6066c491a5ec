/*
 * Tests the poster checker against a printer model filled by hand, and the poster and booklet
 * handlers beside it. Settings and paper sizes go from the model through PosterDataMgr into a
 * CCstPosterChecker: Init records them, Evaluate compares the zoomed page with the grid of sheets,
 * and Check turns a bad verdict into a message box. The tests read either the verdict or the box
 * texts in the message box log. That log outlives a checker, so it is reset before each
 * PosterCheck test. The booklet test builds its own model and data manager for each case.
 */
#include "ui/tabs/CstPosterChecker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/MessageBoxes.h"
#include "support/ControlFixture.h"
#include "support/MessageDataMgr.h"
#include "support/PaperModelMgr.h"
#include "ui/tabs/CstHandler_Booklet.h"
#include "ui/tabs/CstHandler_Poster.h"
#include "win/msgbox.h"

namespace Qvui {
namespace {

// Messages as MessageDataMgr shows them, one setting the test makes unreadable, and layout items with features.
class PosterDataMgr : public qvtest::MessageDataMgr {
public:
    using MessageDataMgr::MessageDataMgr;
    using MessageDataMgr::GetOption;
    HRESULT GetOption(const std::string& feature, std::string* option) override
    {
        // Fails before the base class is asked, so a setting can be present in the model and still
        // be unreadable to the checker. The option string keeps what the caller passed in.
        if (feature == unreadable) return E_FAIL;
        return MessageDataMgr::GetOption(feature, option);
    }
    bool GetFeature(const std::string& element, std::string* feature) override
    {
        auto it = layoutFeatures.find(element);
        // A miss leaves the output untouched, so the return value has to be looked at first.
        if (it == layoutFeatures.end()) return false;
        *feature = it->second;
        return true;
    }
    std::string unreadable;
    std::map<std::string, std::string> layoutFeatures;
};

// A printer of its own language with the poster settings and papers whose printable areas are round numbers.
class PosterCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::ResetMessageBoxes();
        // A box that lists PaperSize as A4 gains the text "|PaperSize:A4" from this. Strings that
        // no test fills come out as their number in brackets, such as [4129].
        data_.strings[4106] = u"|%1:%2";  // one line per listed setting
        model_.Set("PDLKind", "RKQ");
        model_.Set("PaperSize", "A4");
        model_.Set("OutputPaperSize", "A4");
        model_.Set("ApplicationZoom", "On");
        model_.Set("SpecifyZoomValue", "100");
        model_.Set("PageLayout", "Poster");
        model_.Set("PosterMode", "2x2");
        // The grid is packed into one number, with the sheets across in the high byte and the
        // sheets along the length in the low byte: 258 is 0x0102, so 1 x 2, and 771 is 0x0303.
        // Decimal and hexadecimal spellings both occur, so both have to be parsed. The value 3 is
        // 0x0003, which has no sheets across.
        model_.SetText("PosterMode", "1x2", "*DdmMap:", "258");
        model_.SetText("PosterMode", "2x2", "*DdmMap:", "0x0202");
        model_.SetText("PosterMode", "3x3", "*DdmMap:", "771");
        model_.SetText("PosterMode", "0x3", "*DdmMap:", "3");
        // Sizes are in thousandths of a millimetre, so this A4 prints on 200 mm by 300 mm.
        Paper("A4", 200000, 300000);
        Paper("A3", 300000, 400000);
        Paper("Wide", 400000, 100000);
        Paper("Huge", 3000000, 3000000);                                        // a 3 m custom sheet
        model_.SetSize("PaperSize", "Bare", "PaperDimension", 100000, 100000);  // no printable area
    }
    // A paper whose printable area is width x length (1 mm margins round it).
    void Paper(const std::string& paper, int32_t width, int32_t length)
    {
        model_.SetSize("PaperSize", paper, "PaperDimension", width + 2000, length + 2000);
        // The rectangle runs left, top, right, bottom, with the top larger than the bottom. For A4
        // that is 1000, 301000, 201000, 1000, which gives 200000 across and 300000 in length.
        model_.SetRect("PaperSize", paper, "ImageableArea", 1000, length + 1000, width + 1000, 1000);
    }
    int Evaluate(const std::string& feature = "DocProp", const std::string& value = "OPEN")
    {
        // Init records the settings, so a new checker for each call picks up what the test has
        // just put into the model. A failed Init is reported with EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        CCstPosterChecker checker(&data_, nullptr);
        EXPECT_TRUE(checker.Init(feature, value));
        return checker.Evaluate();
    }
    std::vector<std::u16string> Boxes()
    {
        std::vector<std::u16string> shown;
        for (const auto& box : qvp::MessageBoxLog()) shown.push_back(box.caption + u"|" + box.text);
        return shown;
    }

    qvtest::PaperModelMgr model_;
    PosterDataMgr data_{&model_};
};

TEST_F(PosterCheck, ComparesTheZoomedPageWithTheGrid)
{
    struct Case {
        const char* paper;
        const char* output;
        const char* mode;
        const char* zoom;
        int verdict;
    };
    // At 150 % the A4 page is 300000 by 450000 on a 2 x 2 grid of 400000 by 600000. That leaves
    // 100000 and 150000 free, less than one sheet each way, so it fits. At 100 % exactly 200000
    // and 300000 stay free, which already counts as too small. At 200 % the grid is filled to its
    // edge and still fits, while 201 % needs 402000 across.
    const Case cases[] = {
        {"A4", "A4", "2x2", "150", CCstPosterChecker::kFits},
        {"A4", "A4", "2x2", "100", CCstPosterChecker::kTooSmall},  // exactly one sheet left over each way
        {"A4", "A4", "3x3", "50", CCstPosterChecker::kTooSmall},
        {"A4", "A4", "2x2", "201", CCstPosterChecker::kTooLarge},
        {"A4", "A4", "2x2", "200", CCstPosterChecker::kFits},
        // 1 x 2: 400000 × 80 passes 300000 × 100 (dx < 0), but the length leaves more than a sheet: too small wins.
        {"Wide", "A4", "1x2", "80", CCstPosterChecker::kTooSmall},
        {"Wide", "A4", "1x2", "300", CCstPosterChecker::kTooLarge},
        // 3 m at 1000 %: the zoomed width passes 2^31 and must stay far too large.
        {"Huge", "Huge", "2x2", "1000", CCstPosterChecker::kTooLarge},
        {"Huge", "Huge", "2x2", "150", CCstPosterChecker::kFits},
        {"A4", "SameAsPaperSize", "2x2", "100", CCstPosterChecker::kTooSmall},
        // Nothing to say: a grid without sheets across, a mode without "*DdmMap:", papers without an area.
        {"A4", "A4", "0x3", "100", CCstPosterChecker::kCannotEvaluate},
        {"A4", "A4", "4x4", "100", CCstPosterChecker::kCannotEvaluate},
        {"Bare", "A4", "2x2", "100", CCstPosterChecker::kCannotEvaluate},
        {"A4", "Bare", "2x2", "100", CCstPosterChecker::kCannotEvaluate},
    };
    // The rows share one model, so each row sets all four inputs. For the Wide rows an A4 sheet
    // counts as 300000 across and 200000 long. At 300 % the page needs 1200000 across, and 300000
    // of the 400000 in length; only 100000 stays free there, less than a sheet, so the width
    // decides and the result is too large.
    for (const Case& c : cases) {
        model_.Set("PaperSize", c.paper);
        model_.Set("OutputPaperSize", c.output);
        model_.Set("PosterMode", c.mode);
        model_.Set("SpecifyZoomValue", c.zoom);
        EXPECT_EQ(Evaluate(), c.verdict) << c.paper << " " << c.output << " " << c.mode << " " << c.zoom;
    }
}

TEST_F(PosterCheck, TheChangedValueIsRecordedInPlaceOfTheCurrentOne)
{
    // The output paper follows the document paper the change brings, not the current one.
    model_.Set("OutputPaperSize", "SameAsPaperSize");
    EXPECT_EQ(Evaluate("PaperSize", "A3"), CCstPosterChecker::kTooSmall);
    // The model still holds 100 %, which would be too small. The fit comes from the 150 % passed
    // in as the change.
    EXPECT_EQ(Evaluate("SpecifyZoomValue", "150"), CCstPosterChecker::kFits);
    // Without the poster layout, or with the zoom switched off as below, the 100 % that was too
    // small before brings no objection.
    EXPECT_EQ(Evaluate("PageLayout", "None"), CCstPosterChecker::kFits);
    model_.Set("ApplicationZoom", "Off");
    EXPECT_EQ(Evaluate(), CCstPosterChecker::kFits);
    // Another language records nothing and never objects.
    model_.Set("ApplicationZoom", "On");
    model_.Set("PDLKind", "PS");
    CCstPosterChecker checker(&data_, nullptr);
    // Init reports success here as well, so its result does not tell whether anything was
    // recorded. The empty PaperSize below does.
    EXPECT_TRUE(checker.Init("DocProp", "OPEN"));
    EXPECT_EQ(checker.GetRecordedValue("PaperSize"), "");
    EXPECT_EQ(checker.Evaluate(), CCstPosterChecker::kFits);
}

TEST_F(PosterCheck, MessagesNameTheSettingsButTheLayoutAndTheChangedOne)
{
    // At 300 % the A4 page needs 600000 of the 400000 across, which is too large. At 50 %, set
    // further down, it needs 100000 and leaves 300000 free, which is too small. Each size is
    // checked once after a change and once at the opening, and the boxes keep that order.
    model_.Set("SpecifyZoomValue", "300");
    CCstPosterChecker change(&data_, nullptr);
    ASSERT_TRUE(change.Init("PaperSize", "A4"));
    change.Check("PaperSize", "A4");
    CCstPosterChecker opening(&data_, nullptr);
    ASSERT_TRUE(opening.Init("DocProp", "OPEN"));
    opening.Check("DocProp", "OPEN");
    model_.Set("SpecifyZoomValue", "50");
    CCstPosterChecker small(&data_, nullptr);
    ASSERT_TRUE(small.Init("PosterMode", "2x2"));
    small.Check("PosterMode", "2x2");
    CCstPosterChecker smallOpening(&data_, nullptr);
    ASSERT_TRUE(smallOpening.Init("DocProp", "OPEN"));
    smallOpening.Check("DocProp", "OPEN");

    const std::vector<std::u16string> boxes = Boxes();
    // This has to be fatal, because the lines below index four entries and would read past the end
    // of a shorter list.
    ASSERT_EQ(boxes.size(), 4u);
    // 25 with 4129/4132 names the change, then the others (the changed paper and the layout left out).
    EXPECT_EQ(boxes[0].substr(0, 14), u"[4129]|[4132]|");
    for (const char16_t* name :
         {u"OutputPaperSize:A4", u"ApplicationZoom:On", u"SpecifyZoomValue:300", u"PosterMode:2x2"})
        EXPECT_NE(boxes[0].find(name), std::u16string::npos) << Qvpf::WideToUtf8(name);
    EXPECT_EQ(boxes[0].find(u"PageLayout"), std::u16string::npos);
    // "Output" has six characters, so the first hit for the paper lies inside OutputPaperSize. A
    // changed paper listed on its own before it would give an earlier hit.
    EXPECT_EQ(boxes[0].find(u"PaperSize:A4|"), boxes[0].find(u"OutputPaperSize:A4|") + 6);
    // 34 at the opening lists the five watched settings but the layout.
    EXPECT_EQ(boxes[1],
              u"[4135]|[4136]|PaperSize:A4|OutputPaperSize:A4|ApplicationZoom:On|SpecifyZoomValue:300|"
              u"PosterMode:2x2");
    // Fourteen characters cover two bracketed numbers of six characters each and the two bars
    // after them.
    EXPECT_EQ(boxes[2].substr(0, 14), u"[4133]|[4134]|");
    EXPECT_EQ(boxes[2].find(u"PosterMode:2x2|"), std::u16string::npos);
    EXPECT_EQ(boxes[3],
              u"[4137]|[4138]|PaperSize:A4|OutputPaperSize:A4|ApplicationZoom:On|SpecifyZoomValue:50|"
              u"PosterMode:2x2");
}

TEST_F(PosterCheck, AFailedInitShowsNothingAndEvaluatesToCannotSay)
{
    // If it could be read, 300 % would be too large and bring up a box, so the empty log at the
    // end is due to the failed Init.
    model_.Set("SpecifyZoomValue", "300");
    data_.unreadable = "SpecifyZoomValue";
    CCstPosterChecker checker(&data_, nullptr);
    EXPECT_FALSE(checker.Init("DocProp", "OPEN"));
    // The poster mode, read after the zoom, stays empty.
    EXPECT_EQ(checker.GetRecordedValue("PosterMode"), "");
    EXPECT_EQ(checker.Evaluate(), CCstPosterChecker::kCannotEvaluate);
    checker.Check("DocProp", "OPEN");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PosterCheck, ThePosterHandlersActionSetsTheOptionAndChecks)
{
    model_.AddTextFeature("SpecifyZoomValue");
    // The start value matters. At 100 % the poster would be too small, while the box expected
    // below is the one for too large, so it shows that the action checked the new 300 %.
    ASSERT_EQ(model_.SetOption("SpecifyZoomValue", std::string("100")), S_OK);
    qvtest::LevelCstHandler engine;
    CCstHandler_Poster handler(&engine, &data_, nullptr);
    std::unique_ptr<Qvpf::CConstraintAction> action = handler.CreateActionFor("SpecifyZoomValue", "300", nullptr);
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->Apply("SpecifyZoomValue", "300", &model_, nullptr, &handler, nullptr));
    std::string zoom;
    ASSERT_EQ(model_.GetOption("SpecifyZoomValue", &zoom), S_OK);
    EXPECT_EQ(zoom, "300");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].substr(0, 14), u"[4129]|[4132]|");
    // A setting the checker cannot read: no check, and the action reports false.
    data_.unreadable = "ApplicationZoom";
    EXPECT_FALSE(handler.CheckPoster("PaperSize", "A4"));
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST(BookletHandler, HidesTheBookletOptionsTheLayoutAndFinishingRefuse)
{
    struct Case {
        const char* refusedFeature;
        std::pair<const char*, const char*> refusedOption;
        std::vector<std::string> hidden;
    };
    // Refusing the poster and booklet feature, the whole page layout or just its Booklet option
    // hides all three booklet modes. Refusing the finishing feature leaves plain On available, and
    // refusing a single finishing option hides only the mode that needs it.
    const Case cases[] = {
        {"", {"", ""}, {}},
        {"PosterBooklet", {"", ""}, {"On", "OnFold", "OnFoldAndStaple"}},
        {"PageLayout", {"", ""}, {"On", "OnFold", "OnFoldAndStaple"}},
        {"", {"PageLayout", "Booklet"}, {"On", "OnFold", "OnFoldAndStaple"}},
        {"BookletFinishing", {"", ""}, {"OnFold", "OnFoldAndStaple"}},
        {"", {"BookletFinishing", "Fold"}, {"OnFold"}},
        {"", {"BookletFinishing", "FoldAndStaple"}, {"OnFoldAndStaple"}},
        {"", {"BookletFinishing", "Off"}, {}},
    };
    for (const Case& c : cases) {
        qvtest::PaperModelMgr model;
        PosterDataMgr data(&model);
        // GetFeature answers PosterBooklet for this button, which is the feature the second case
        // refuses.
        data.layoutFeatures["BTN_T013_OpenPosterBooklet"] = "PosterBooklet";
        qvtest::LevelCstHandler engine;
        // Features are refused with HIDE and options with DIMOUT. Both have to end as HIDE on the
        // booklet modes.
        engine.featureLevels[c.refusedFeature] = Qvpf::HIDE;
        engine.optionLevels[{c.refusedOption.first, c.refusedOption.second}] = Qvpf::DIMOUT;
        engine.optionLevels[{"Booklet", "Off"}] = Qvpf::SHOW;
        CCstHandler_Booklet handler(&engine, &data);
        Qvpf::CCstOptionsInfo states;
        ASSERT_TRUE(handler.CollectOptionStates(nullptr, 0, "Booklet", &states));
        // Filled in list order, so the comparison also fixes the order On, OnFold,
        // OnFoldAndStaple.
        std::vector<std::string> hidden;
        for (const auto& entry : states.GetList())
            if (entry.level == Qvpf::HIDE) hidden.push_back(entry.option);
        EXPECT_EQ(hidden, c.hidden) << c.refusedFeature << c.refusedOption.first << c.refusedOption.second;
        EXPECT_EQ(states.GetList().front().option, "Off");  // the engine's own states come first
    }
}

}  // namespace
}  // namespace Qvui
