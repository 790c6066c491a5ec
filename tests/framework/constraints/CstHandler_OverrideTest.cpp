// The forwarding wrapper handler and the output-bin handler built on it.
#include "framework/constraints/CstHandler_Override.h"

#include <utility>
#include <vector>

#include "framework/constraints/ConstraintAction.h"
#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstHandler_OutputBin.h"
#include "support/EngineFixture.h"

namespace {

using qvtest::Array;
using Settings = std::vector<std::pair<const char*, const char*>>;

// Fixture shared by the tests that need a real engine. A test loads its constraint text with
// Engine() first and builds a wrapper on handler_.get() afterwards, because the wrapper holds just
// that pointer. The settings live in manager_, which the output-bin handler reads as well, so
// changing an option there affects the next answer without building anything anew.
class OverrideTest : public qvtest::EngineTest {
protected:
    // Flattens the proposed settings to "Feature=Option" strings in list order, so one comparison
    // checks both content and order. Each call starts from a fresh info object, so nothing carries
    // over from an earlier resolution. The answer goes out separately through the optional solved
    // pointer, because a resolution may succeed and still propose nothing.
    std::vector<std::string> Solutions(Qvpf::ICstHandler& handler, const std::string& feature,
                                       const std::string& option, bool* solved = nullptr)
    {
        Qvpf::CFinalSolutionsInfo info;
        bool answer = handler.ResolveChange(nullptr, 0, feature, option, &info);
        if (solved) *solved = answer;
        std::vector<std::string> list;
        for (const auto& entry : info.GetList()) list.push_back(entry.feature + "=" + entry.value);
        return list;
    }
};

// A wrapper that makes every change of "Staple" to "Left" a NOTALLOW one.
class NoLeftStaple : public Qvpf::CCstHandler_Override {
public:
    using CCstHandler_Override::CCstHandler_Override;
    // The wrapped handler is asked first and the kind is overwritten afterwards; the other way
    // round, the engine's own kind could replace NOTALLOW. The return value stays the engine's.
    // For Staple=Left the method writes through why, so that pair needs a real info object.
    bool GetConstraint(void* context, int contextValue, const std::string& feature, const std::string& option,
                       Qvpf::CWhyCstInfo* why, bool restore) override
    {
        bool answer = GetInner()->GetConstraint(context, contextValue, feature, option, why, restore);
        if (feature == "Staple" && option == "Left") why->SetActionKind(Qvpf::NOTALLOW);
        return answer;
    }
};

// A wrapper that only replaces the default explanation: Duplex changes are silent ones.
class SilentDuplex : public Qvpf::CCstHandler_Override {
public:
    using CCstHandler_Override::CCstHandler_Override;
    // Starts from the base class's explanation, called by its qualified name so that the call does
    // not come back to this override, and then replaces only the action kind. For any feature
    // other than Duplex the result is exactly what the plain wrapper gives.
    bool GetConstraintDefault(void* context, int contextValue, const std::string& feature, const std::string& option,
                              Qvpf::CWhyCstInfo* why) override
    {
        bool answer = CCstHandler_Override::GetConstraintDefault(context, contextValue, feature, option, why);
        if (feature == "Duplex") why->SetActionKind(Qvpf::SILENTCHANGE);
        return answer;
    }
};

TEST_F(OverrideTest, ForwardsEveryQuestionToTheWrappedEngine)
{
    // Each part of this text serves different questions below: the macro is for EvaluateMacro, the
    // "Silent" record for GetConstraint and the resolution, and the "Hidden" record for the option
    // states and the question with switches.
    Engine("*ConstraintMacro: Sides\n{\n*Return: LIST(LongEdge,ShortEdge)\n}\n" +
           Array("Silent", {"LIST(Duplex.LongEdge,SILENTCHANGE,Staple.Left,KEY_SILENT)"}) +
           Array("Hidden", {"LIST(Staple.Right,HIDE,NONE)"}));
    // Held by a unique_ptr so that the wrapper can be destroyed in the middle of the test while
    // the fixture's engine lives on. The wrapper borrows the engine and must not delete it.
    auto wrapper = std::make_unique<Qvpf::CCstHandler_Override>(handler_.get());
    EXPECT_EQ(wrapper->GetInner(), handler_.get());
    EXPECT_EQ(wrapper->GetDMM(), handler_->GetDMM());

    Qvpf::CWhyCstInfo why;
    EXPECT_TRUE(wrapper->GetConstraint(nullptr, 0, "Duplex", "LongEdge", &why, true));
    EXPECT_EQ(why.GetActionKind(), Qvpf::SILENTCHANGE);
    EXPECT_EQ(why.GetMessageKey(), "KEY_SILENT");
    // A second info object keeps the SILENTCHANGE of the first question from being mistaken for an
    // answer to this one.
    Qvpf::CWhyCstInfo withSwitches;
    EXPECT_TRUE(wrapper->GetConstraintWithSwitches(nullptr, 0, "Staple", "Right", &withSwitches));
    EXPECT_EQ(withSwitches.GetActionKind(), Qvpf::HIDE);

    Qvpf::CCstOptionsInfo options;
    EXPECT_TRUE(wrapper->CollectOptionStates(nullptr, 0, "Staple", &options));
    // Asserted rather than expected, because the next two lines index element 0. Only "Right" is
    // listed: "Left" appears in the "Silent" record as the option that comes with Duplex=LongEdge,
    // not as an option with a state of its own.
    ASSERT_EQ(options.GetList().size(), 1u);
    EXPECT_EQ(options.GetList()[0].option, "Right");
    EXPECT_EQ(options.GetList()[0].level, Qvpf::HIDE);

    Qvpf::OptionList sides;
    // The macro is declared as "Sides" but asked for as "@Sides". The options come back in the
    // order of its LIST, which the next comparison relies on.
    EXPECT_TRUE(wrapper->EvaluateMacro("@Sides", "Duplex", &sides));
    EXPECT_EQ(sides, (Qvpf::OptionList{"LongEdge", "ShortEdge"}));
    EXPECT_FALSE(wrapper->IsActionAcceptable(Qvpf::DIMOUT));
    EXPECT_TRUE(wrapper->IsActionAcceptable(Qvpf::SELECTION));

    bool solved = false;
    // The list holds the requested change first and then what the matching record brings with it:
    // Duplex=LongEdge matches the "Silent" record, which adds Staple=Left.
    EXPECT_EQ(Solutions(*wrapper, "Duplex", "LongEdge", &solved),
              (std::vector<std::string>{"Duplex=LongEdge", "Staple=Left"}));
    EXPECT_TRUE(solved);

    // Deleting the wrapper leaves the engine as it was.
    wrapper.reset();
    EXPECT_EQ(Kind("Duplex", "LongEdge"), Qvpf::SILENTCHANGE);
    EXPECT_TRUE(Resolve("Duplex", "LongEdge"));
}

TEST_F(OverrideTest, ResolutionIncludesTheFollowUpsForLocks)
{
    // Double-sided printing locked on: the engine alone finds a solution, the follow-ups refuse it.
    manager_.customizedDriver = true;
    // The lock takes several entries together: the driver counts as customized, the feature's
    // "*CustomizeFlag:" is "NotChange", and "DefaultOption" names the value it is held at, here
    // the same LongEdge that is set as current.
    manager_.SetOption("Duplex", "LongEdge");
    manager_.featureAttributes[{"Duplex", "*CustomizeFlag:"}] = {"NotChange"};
    manager_.featureAttributes[{"Duplex", "DefaultOption"}] = {"LongEdge"};
    // Staple=Left can only be had by silently setting Duplex to None. That satisfies the record
    // but contradicts the lock on LongEdge, so the engine's own resolution succeeds and the
    // wrapper's fails for the same request.
    Engine(Array("Simplex", {"LIST(Staple.Left,SILENTCHANGE,Duplex.None)"}));
    EXPECT_TRUE(Resolve("Staple", "Left"));
    Qvpf::CCstHandler_Override wrapper(handler_.get());
    Qvpf::CFinalSolutionsInfo info;
    EXPECT_FALSE(wrapper.ResolveChange(nullptr, 0, "Staple", "Left", &info));
    // The refusal is not a silent one: the info object also tells the caller that a message is
    // wanted.
    EXPECT_TRUE(info.IsMessageWanted());
}

TEST_F(OverrideTest, OwnAnswersDecideTheAction)
{
    Engine(Array("Silent", {"LIST(Staple.Left,SILENTCHANGE,Duplex.None)"}));
    // Overriding GetConstraint reaches the default explanation and the action made for it.
    NoLeftStaple noLeft(handler_.get());
    Qvpf::CWhyCstInfo why;
    // The engine's record alone would give SILENTCHANGE for this pair, so NOTALLOW can only come
    // from the override. CreateActionFor therefore has to reach GetConstraint through the virtual
    // call and not ask the wrapped handler directly.
    EXPECT_EQ(noLeft.CreateActionFor("Staple", "Left", &why)->GetKind(), Qvpf::NOTALLOW);
    // No record mentions Staple=Right and the override leaves it alone, so the action is the
    // NORMAL one.
    EXPECT_EQ(noLeft.CreateActionFor("Staple", "Right", nullptr)->GetKind(), Qvpf::NORMAL);
    // Asked directly, the engine still answers SILENTCHANGE: the override changes what its wrapper
    // says, not the engine underneath.
    EXPECT_EQ(handler_->CreateActionFor("Staple", "Left", nullptr)->GetKind(), Qvpf::SILENTCHANGE);
    // Overriding only GetConstraintDefault does the same.
    SilentDuplex silent(handler_.get());
    // The caller passes no info object, yet the override writes through why for Duplex.
    // CreateActionFor must therefore hand GetConstraintDefault an object of its own when it is
    // given null.
    EXPECT_EQ(silent.CreateActionFor("Duplex", "ShortEdge", nullptr)->GetKind(), Qvpf::SILENTCHANGE);
    // Here the kind comes from the record and not from the override, which acts on Duplex only. It
    // shows that other features still get the engine's answer through the overridden method.
    EXPECT_EQ(silent.CreateActionFor("Staple", "Left", nullptr)->GetKind(), Qvpf::SILENTCHANGE);
}

// A null inner handler is a supported state. Each question then gets a neutral answer: false, a
// state of 0, a null manager, or a NORMAL action. CreateActionFor still returns an object, so its
// result can be used without a null check.
TEST_F(OverrideTest, WithoutAWrappedHandlerNothingIsAnswered)
{
    Qvpf::CCstHandler_Override wrapper(nullptr);
    Qvpf::CWhyCstInfo why;
    Qvpf::CFinalSolutionsInfo info;
    Qvpf::OptionList list;
    EXPECT_FALSE(wrapper.GetConstraint(nullptr, 0, "Duplex", "LongEdge", &why, true));
    EXPECT_FALSE(wrapper.ResolveChange(nullptr, 0, "Duplex", "LongEdge", &info));
    EXPECT_FALSE(wrapper.EvaluateMacro("@Any", "Duplex", &list));
    EXPECT_EQ(wrapper.GetFeatureState("Duplex"), 0);
    EXPECT_EQ(wrapper.GetDMM(), nullptr);
    EXPECT_EQ(wrapper.CreateActionFor("Duplex", "LongEdge", nullptr)->GetKind(), Qvpf::NORMAL);
}

// A manager that holds just the given settings; every other feature cannot be read.
std::unique_ptr<qvtest::AttributeMgr> ManagerWith(const Settings& settings)
{
    auto manager = std::make_unique<qvtest::AttributeMgr>();
    // Each feature gets the given option as its only one. Leaving a feature out of the settings is
    // an input in its own right, since the bin rules react to features they cannot read.
    for (const auto& [feature, option] : settings) manager->AddFeature(feature, {option});
    return manager;
}

// Runs the bin rules on settings alone: the inner handler is null, so no engine can take part.
// Choosing takes two steps, reading the finisher state and then picking a bin from it. The manager
// is declared before the handler because the handler uses it by raw pointer and must be destroyed
// first.
std::string BinFor(const Settings& settings, std::map<std::string, std::string> globals = {})
{
    auto manager = ManagerWith(settings);
    manager->globalAttributes = std::move(globals);
    Qvpf::CCstHandler_OutputBin handler(nullptr, manager.get());
    return handler.ChooseOutputBin(handler.ReadFinisherState());
}

// The groups show which rule goes first. A mailbox job ignores the output method: BFinisher with
// FaceUp still gives CenterTrayALT. Otherwise a method that names a bin decides, and the finisher
// rows all set OutputMethod to "None" to get past it. An unlisted method such as MailBin11, or an
// unreadable one, ends in CenterTray even with DFinisher and Staple2.
TEST(OutputBinRules, ChooseTheBinForFinisherMethodAndFinishing)
{
    // Rows list only the settings they depend on, and adding one can change the bin. An unreadable
    // Stacker counts as present, so a row without a stacker must say "False"; an unreadable
    // OffsetCatchTray counts as absent, so Light with Shift gives FinisherTray until the tray is
    // set to "True", which gives CenterTray.
    struct Case {
        // Neighbouring rows often differ in one setting to pin one condition. DFinisher with a
        // stacker and no offset gives HCSTopTray; 2Holes moves it to TopTray, CoilPunch does not.
        // A back cover from the Interposer moves it too, one from Tray1 does not.
        Settings settings;
        const char* bin;
    } cases[] = {
        // Mailbox jobs: the finisher alone.
        {{{"JobType", "SaveToMailBox"}, {"Finisher", "DFinisher"}, {"StapleInMenu", "Staple2"}}, "CenterTray"},
        {{{"JobType", "SaveToMailBox"}, {"Finisher", "BFinisher"}, {"OutputMethod", "FaceUp"}}, "CenterTrayALT"},
        {{{"JobType", "SaveToMailBox"}, {"Finisher", "AFinisher"}}, "FinisherTray"},
        // The output method names the bin.
        {{{"OutputMethod", "LargeStack"}, {"Finisher", "None"}}, "FinisherTray"},
        {{{"OutputMethod", "FaceUp"}, {"Finisher", "CFinisher"}}, "SideTray"},
        {{{"OutputMethod", "MailBin1"}}, "MainBin1"},
        {{{"OutputMethod", "MailBin10"}}, "MainBin10"},
        {{{"OutputMethod", "FaceDown"}, {"Finisher", "None"}, {"InnerOutputTray", "True"}}, "CenterTrayUpper"},
        {{{"OutputMethod", "FaceDown"}, {"Finisher", "Light"}, {"InnerOutputTray", "True"}}, "CenterTray"},
        {{{"OutputMethod", "Top"}, {"Finisher", "None"}}, "CenterTray"},
        {{{"OutputMethod", "Top"}, {"Finisher", "CFinisher"}}, "TopTray"},
        {{{"OutputMethod", "HCStack"}}, "HCSTray"},
        {{{"OutputMethod", "MailBin11"}, {"Finisher", "DFinisher"}, {"StapleInMenu", "Staple2"}}, "CenterTray"},
        {{{"Finisher", "DFinisher"}, {"StapleInMenu", "Staple2"}}, "CenterTray"},  // method unreadable
        // No finisher.
        {{{"OutputMethod", "None"}, {"Finisher", "None"}}, "HCSTopTray"},  // stacker unreadable counts as one
        {{{"OutputMethod", "None"}, {"Finisher", "None"}, {"EnablePerfectBinding", "True"}}, "PerfectBindingTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "None"}, {"Stacker", "False"}, {"InnerOutputTray", "True"}},
         "CenterTrayLower"},
        {{{"OutputMethod", "None"}, {"Finisher", "None"}, {"Stacker", "False"}}, "CenterTray"},
        // Light and B finishers: stapling, or offset stacking without its catch tray.
        {{{"OutputMethod", "None"}, {"Finisher", "Light"}, {"OffsetStacking", "None"}}, "CenterTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "Light"}, {"StapleInMenu", "Staple1"}, {"OffsetStacking", "None"}},
         "FinisherTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "Light"}, {"OffsetStacking", "Shift"}, {"OffsetCatchTray", "True"}},
         "CenterTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "Light"}, {"OffsetStacking", "Shift"}}, "FinisherTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "BFinisher"}, {"OffsetStacking", "None"}}, "CenterTrayALT"},
        {{{"OutputMethod", "None"}, {"Finisher", "BFinisher"}, {"StapleInMenu", "Staple2"}}, "FinisherTray"},
        // C finishers.
        {{{"OutputMethod", "None"},
          {"Finisher", "CFinisher"},
          {"FoldingType", "BiFoldAndStapleMultiple"},
          {"StapleInMenu", "Off"}},
         "BookletTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "CFinisher"}, {"OffsetStacking", "None"}}, "TopTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "CFinisherBooklet"},
          {"PunchHoleInMenu", "2Holes"},
          {"OffsetStacking", "Shift"}},
         "FinisherTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "C3Finisher"},
          {"ZFoldHalfSheet", "On"},
          {"OffsetStacking", "Shift"}},
         "FinisherTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "CFinisher"}, {"ZFoldHalfSheet", "On"}, {"OffsetStacking", "Shift"}},
         "TopTray"},  // the half-sheet fold counts for the C3 finisher only
        {{{"OutputMethod", "None"}, {"Finisher", "CFinisher"}, {"FoldingType", "ZTriFoldSingleInside"}}, "FoldTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "CFinisher"},
          {"PageLayout", "Booklet"},
          {"BookletFinishing", "FoldAndStaple"}},
         "BookletTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "CFinisher"},
          {"PageLayout", "Poster"},
          {"BookletFinishing", "FoldAndStaple"}},
         "TopTray"},
        // D finishers.
        {{{"OutputMethod", "None"}, {"Finisher", "DFinisher"}, {"Stacker", "True"}, {"OffsetStacking", "None"}},
         "HCSTopTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "DFinisher"}, {"Stacker", "True"}, {"OffsetStacking", "Shift"}},
         "FinisherTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "DFinisherFold"}, {"Stacker", "False"}, {"OffsetStacking", "None"}},
         "TopTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "DFinisher"},
          {"Stacker", "True"},
          {"OffsetStacking", "None"},
          {"PunchHoleInMenu", "2Holes"}},
         "TopTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "DFinisher"},
          {"Stacker", "True"},
          {"OffsetStacking", "None"},
          {"PunchHoleInMenu", "CoilPunch"}},
         "HCSTopTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "DFinisher"},
          {"Stacker", "True"},
          {"OffsetStacking", "None"},
          {"AddBackCover", "On"},
          {"BackCoverTray", "Interposer"}},
         "TopTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "DFinisher"},
          {"Stacker", "True"},
          {"OffsetStacking", "None"},
          {"AddBackCover", "On"},
          {"BackCoverTray", "Tray1"}},
         "HCSTopTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "DFinisher"},
          {"Stacker", "True"},
          {"OffsetStacking", "None"},
          {"Separators", "Tray8"}},
         "TopTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "DFinisher"},
          {"EnablePerfectBinding", "True"},
          {"StapleInMenu", "Staple2"}},
         "PerfectBindingTray"},
        {{{"OutputMethod", "None"}, {"Finisher", "DFinisher"}, {"FoldingType", "BiFoldSingleInside"}}, "BookletTray"},
        // SB finisher: any finishing, or offset stacking that uses the finisher tray.
        {{{"OutputMethod", "None"}, {"Finisher", "SBFinisher"}, {"OffsetStacking", "None"}}, "CenterTrayALT"},
        {{{"OutputMethod", "None"},
          {"Finisher", "SBFinisher"},
          {"FoldingType", "BiFoldAndStapleMultiple"},
          {"StapleInMenu", "Off"},
          {"OffsetStacking", "None"}},
         "FinisherTray"},
        {{{"OutputMethod", "None"},
          {"Finisher", "SBFinisher"},
          {"OffsetStacking", "Shift"},
          {"OffsetCatchTray", "True"}},
         "CenterTrayALT"},
        {{{"OutputMethod", "None"}, {"Finisher", "SBFinisher"}, {"OffsetStacking", "Shift"}}, "FinisherTray"},
        // Any other finisher.
        {{{"OutputMethod", "None"}, {"Finisher", "ZFinisher"}, {"StapleInMenu", "Staple2"}}, "CenterTray"},
        {{{"OutputMethod", "None"}, {"StapleInMenu", "Staple2"}}, "CenterTray"},
        // A side output tray turned off sends the A finisher's jobs to its finisher tray.
        {{{"OutputMethod", "None"}, {"Finisher", "AFinisher"}, {"SideOutputTray", "False"}}, "FinisherTray"},
    };
    for (const auto& c : cases) {
        std::string trace;
        // All rows share one expectation, so the settings are joined into a text that tells which
        // row failed. SCOPED_TRACE keeps it attached until the end of the iteration.
        for (const auto& [feature, option] : c.settings) trace += std::string(feature) + "=" + option + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(BinFor(c.settings), c.bin);
    }
}

TEST(OutputBinRules, DescriptionFlagsSteerTheCAndSBFinishers)
{
    // These settings give TopTray in the table above, where no global attribute is set. "True"
    // moves the job to CenterTrayALT, while "False" acts like a missing attribute.
    const Settings cFinisher{{"OutputMethod", "None"}, {"Finisher", "CFinisher"}, {"OffsetStacking", "None"}};
    EXPECT_EQ(BinFor(cFinisher, {{"*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:", "True"}}), "CenterTrayALT");
    EXPECT_EQ(BinFor(cFinisher, {{"*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:", "False"}}), "TopTray");
    // An offset catch tray normally keeps SBFinisher's offset jobs in CenterTrayALT. Only the type
    // USEFOROFFSET overrides that and sends them to FinisherTray; another value leaves the normal
    // rule in force.
    const Settings sbOffset{{"OutputMethod", "None"},
                            {"Finisher", "SBFinisher"},
                            {"OffsetStacking", "Shift"},
                            {"OffsetCatchTray", "True"}};
    EXPECT_EQ(BinFor(sbOffset, {{"*SBFinisherType:", "USEFOROFFSET"}}), "FinisherTray");
    EXPECT_EQ(BinFor(sbOffset, {{"*SBFinisherType:", "OTHER"}}), "CenterTrayALT");
}

TEST_F(OverrideTest, AFinisherAsksTheEngineWhichPapersTheFinisherTrayTakes)
{
    // The macro lists the papers the finisher tray takes, A4 and Letter. A paper outside the list,
    // such as A3, sends the job to SideTray.
    const std::string macro =
        "*ConstraintMacro: CM_PaperSize_All_CanOutput_OutputBin_AFinisher\n{\n"
        "*Return: LIST(A4,Letter)\n}\n";
    manager_.AddFeature("Finisher", {"AFinisher"});
    manager_.AddFeature("OutputMethod", {"None"});
    manager_.AddFeature("PDLKind", {"RKQ", "PCL", "PS"});
    manager_.AddFeature("FitToNewPage", {"Off", "On"});
    Engine(macro);
    Qvpf::CCstHandler_OutputBin handler(handler_.get(), &manager_);
    // Sets all four options on every call, because manager_ keeps them from one call to the next.
    // The finisher state is read again each time, so one handler can follow the changing settings.
    auto bin = [&](const char* pdl, const char* fit, const char* paper, const char* outputPaper) {
        manager_.SetOption("PDLKind", pdl);
        manager_.SetOption("FitToNewPage", fit);
        manager_.SetOption("PaperSize", paper);
        manager_.SetOption("OutputPaperSize", outputPaper);
        return handler.ChooseOutputBin(handler.ReadFinisherState());
    };
    EXPECT_EQ(bin("RKQ", "Off", "A3", "SameAsPaperSize"), "SideTray");
    EXPECT_EQ(bin("RKQ", "Off", "A4", "SameAsPaperSize"), "FinisherTray");
    EXPECT_EQ(bin("RKQ", "Off", "A4", "A3"), "SideTray");  // the output paper decides
    // For PCL, FitToNewPage selects the paper that is checked. With "Off" it is PaperSize, Letter,
    // which the macro lists; with "On" it is OutputPaperSize, A3, which it does not list, so the
    // same papers give SideTray.
    EXPECT_EQ(bin("PCL", "Off", "Letter", "A3"), "FinisherTray");
    EXPECT_EQ(bin("PCL", "On", "Letter", "A3"), "SideTray");
    // No paper feature decides for another page-description kind: the finisher tray.
    EXPECT_EQ(bin("PS", "Off", "A3", "A3"), "FinisherTray");
    // Nor when the macro cannot be worked out.
    Engine("");
    // Built anew so that it wraps the handler belonging to the Engine("") call just made.
    Qvpf::CCstHandler_OutputBin withoutMacro(handler_.get(), &manager_);
    // The last bin() call left both papers at A3. With RKQ and the macro that would give SideTray,
    // so the FinisherTray expected next can only come from the missing macro.
    manager_.SetOption("PDLKind", "RKQ");
    EXPECT_EQ(withoutMacro.ChooseOutputBin(withoutMacro.ReadFinisherState()), "FinisherTray");
}

TEST_F(OverrideTest, OutputBinResolutionProposesOnlyAChangedBin)
{
    manager_.AddFeature("OutputBin", {"CenterTray", "SideTray", "FinisherTray"});
    // FaceUp is the method in force and leads to SideTray, which differs from the OutputBin
    // setting at first. That difference is what makes the first resolution propose something.
    manager_.AddFeature("OutputMethod", {"FaceUp", "None"});
    Engine(Array("Silent", {"LIST(Duplex.LongEdge,SILENTCHANGE,Staple.Left)"}));
    Qvpf::CCstHandler_OutputBin handler(handler_.get(), &manager_);
    // Whatever changed, the engine is not asked: only the bin is proposed.
    bool solved = false;
    EXPECT_EQ(Solutions(handler, "Duplex", "LongEdge", &solved), (std::vector<std::string>{"OutputBin=SideTray"}));
    EXPECT_TRUE(solved);
    manager_.SetOption("OutputBin", "SideTray");
    // The current bin already equals the chosen one, so the list is empty. The answer stays true:
    // having nothing to change is a success, not a failed resolution.
    EXPECT_TRUE(Solutions(handler, "Duplex", "LongEdge", &solved).empty());
    EXPECT_TRUE(solved);
    // Every other question still goes to the engine.
    Qvpf::CWhyCstInfo why;
    EXPECT_TRUE(handler.GetConstraint(nullptr, 0, "Duplex", "LongEdge", &why, true));
    EXPECT_EQ(why.GetActionKind(), Qvpf::SILENTCHANGE);
}

}  // namespace
