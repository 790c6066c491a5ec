// The special-pages rule run on the sample printer: a cover on paper the sample's punch macro does not list
// breaks the cover punch rule, and the sample's constraint on that rule dims the punch options of the sheet; an
// exception on a size the face-up tray does not take breaks the exceptions' face-up rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/facade/DataMgr.h"
#include "support/SampleManager.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "ui/specialpages/SP_CoverElement.h"
#include "ui/specialpages/SP_ExceptionElement.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "ui/specialpages/rules/SpecialPagesRules.h"

namespace qvtest {
namespace {

class SampleConflictsTest : public SampleManagerTest {
protected:
    void SetUp() override
    {
        SampleManagerTest::SetUp();
        if (HasFatalFailure()) return;
        handler_ = Qvpf::CCstHandler::Create(description_, &Manager());
        ASSERT_NE(handler_, nullptr);
        data_.SetDeviceModelMgr(&Manager());
        data_.SetCstHandler(handler_.get());
    }
    void TearDown() override
    {
        Qvui::DestroySPDisplayInfoRegistry();
        handler_.reset();
        SampleManagerTest::TearDown();
    }
    std::string Get(const std::string& feature)
    {
        std::string value;
        data_.GetOption(feature, &value);
        return value;
    }
    // The punch options the sheet shows dimmed.
    std::vector<std::string> DimmedPunchOptions()
    {
        data_.RefreshFeatureStates();
        Qvpf::CCstOptionsInfo states;
        EXPECT_TRUE(data_.CollectOptionStates(nullptr, 0, "PunchHoleInMenu", &states));
        std::vector<std::string> dimmed;
        for (const auto& entry : states.GetList())
            if (entry.level >= Qvpf::DIMOUT) dimmed.push_back(entry.option);
        return dimmed;
    }

    std::unique_ptr<Qvpf::CCstHandler> handler_;
    Qvpf::CDataMgr data_;
};

TEST_F(SampleConflictsTest, ACoverOnPaperThatCannotBePunchedDimsThePunchOptions)
{
    // A paper type of the sample that its punch macro leaves out.
    Qvpf::OptionList punchable;
    ASSERT_TRUE(data_.EvaluateMacro("@CM_PaperType_CanSelectWhen_Punch", "PaperType", &punchable));
    std::vector<std::string> types;
    ASSERT_EQ(data_.EnumOptions("PaperType", &types, 0), S_OK);
    auto unpunchable = std::find_if(types.begin(), types.end(), [&](const std::string& type) {
        return std::find(punchable.begin(), punchable.end(), type) == punchable.end();
    });
    ASSERT_NE(unpunchable, types.end());

    auto& list = *Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), 0);
    list.ClearElements();
    // Plain A4 special pages break no rule but the presence rules.
    list.AppendElement(std::make_unique<Qvui::CSP_CoverElement>("Both", "A4", "White", punchable.front(), "Blank",
                                                                "Off", "Millimeter", 2970, 2100, Qvui::kSPFrontCover,
                                                                0));
    Qvui::SPFeatureMacroMap context;
    Qvui::InitSPFeatureMacroMap(&context, &data_);
    Qvui::EvaluateSpecialPagesRules(context);
    EXPECT_EQ(Get("SP_CNST_6624"), "False");
    EXPECT_EQ(Get("SP_CNST_7031"), "True");
    EXPECT_TRUE(DimmedPunchOptions().empty());

    list.ClearElements();
    list.AppendElement(std::make_unique<Qvui::CSP_CoverElement>("Both", "A4", "White", *unpunchable, "Blank", "Off",
                                                                "Millimeter", 2970, 2100, Qvui::kSPFrontCover, 0));
    Qvui::InitSPFeatureMacroMap(&context, &data_);
    Qvui::EvaluateSpecialPagesRules(context);
    EXPECT_EQ(Get("SP_CNST_6624"), "True");
    const std::vector<std::string> dimmed = DimmedPunchOptions();
    EXPECT_FALSE(dimmed.empty());
    EXPECT_EQ(std::count(dimmed.begin(), dimmed.end(), "None"), 0);
}

TEST_F(SampleConflictsTest, AnExceptionOnASizeTheFaceUpTrayDoesNotTakeBreaksItsFaceUpRule)
{
    // The sample's face-up tray takes A4 and Letter only.
    Qvpf::OptionList faceUp;
    ASSERT_TRUE(data_.EvaluateMacro("@CM_PaperSize_CanOutput_OutputMethod_FaceUp", "PaperSize", &faceUp));
    EXPECT_EQ(faceUp, (Qvpf::OptionList{"A4", "Letter"}));

    auto& list = *Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), 0);
    for (const char* size : {"A3", "A4"}) {
        SCOPED_TRACE(size);
        list.ClearElements();
        list.AppendElement(std::make_unique<Qvui::CSP_ExceptionElement>(size, "White", "Plain", "Millimeter", 2970,
                                                                        2100, 0, "None", 2, 3));
        Qvui::SPFeatureMacroMap context;
        Qvui::InitSPFeatureMacroMap(&context, &data_);
        Qvui::EvaluateSpecialPagesRules(context);
        EXPECT_EQ(Get("SP_CNST_6689_FACEUP"), std::string(size) == "A3" ? "True" : "False");
        // The other output methods of the sample take both sizes.
        EXPECT_EQ(Get("SP_CNST_6689_TOP"), "False");
        EXPECT_EQ(Get("SP_CNST_6689_FACEDOWN"), "False");
    }
}

}  // namespace
}  // namespace qvtest
