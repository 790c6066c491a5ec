// Follow-up resolution on a customized driver: a solution that would change a locked setting is
// refused with the warning flags set, a paper-size change gets an alternative paper size, and the page
// order lock of more pages per sheet is repaired when it stays consistent.
#include "framework/constraints/FollowUps.h"

#include "framework/constraints/CstHandler.h"
#include "support/EngineFixture.h"

namespace {

using qvtest::Array;
using Texts = std::vector<std::string>;
using SettingPairs = std::vector<std::pair<std::string, std::string>>;

// Extends the base fixture with the features the rules below refer to. PaperSize, Duplex and
// Staple aren't added here and have to come from EngineTest.
class FollowUpTest : public qvtest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The order of the options matters: Reset selects the first one, so a case starts with one
        // page per sheet, left to right, portrait, margin at the left and no finisher unless it
        // says otherwise.
        manager_.AddFeature("MultipleUp", {"1", "2", "4"});
        manager_.AddFeature("ImageOrder", {"LeftToRight", "RightToLeft"});
        manager_.AddFeature("Orientation", {"Portrait", "Landscape"});
        manager_.AddFeature("MarginShiftPosition", {"Left", "Top"});
        manager_.AddFeature("Finisher", {"None", "Installed"});
        // Makes Finisher an installable option, which is what the cases expecting the second
        // warning depend on.
        manager_.AddFeature("InstallableOptionList", {"Finisher"});
    }

    // Every feature back at its first option, nothing locked, a customized driver.
    void Reset()
    {
        // The table test runs all its rows on one manager_, so a feature that a row changes must
        // be named here, or its setting leaks into the next row.
        for (const char* name : {"PaperSize", "Duplex", "Staple", "MultipleUp", "ImageOrder", "Orientation",
                                 "MarginShiftPosition", "Finisher"}) {
            std::vector<std::string> options;
            manager_.EnumOptions(name, &options, 0);
            manager_.SetOption(name, options.front());
        }
        // Drops the locks and also the "DefaultOption" of PaperSize that a row may have stored.
        manager_.featureAttributes.clear();
        manager_.customizedDriver = true;
    }

    // The administrator fixes the feature to the value.
    void Lock(const std::string& feature, const std::string& value)
    {
        // A lock consists of two attributes, the mark and the locked value. The current setting
        // isn't touched, so a case can lock Duplex to None while it still stands at LongEdge.
        manager_.featureAttributes[{feature, "*CustomizeFlag:"}] = {"NotChange"};
        manager_.featureAttributes[{feature, "DefaultOption"}] = {value};
    }
};

// A change of paper size silently makes a job single-sided; B5 (and in one variant A4) cannot be
// printed double-sided.
const std::string kPaperDuplex = Array("SimplexPapers", {"LIST(PaperSize.LIST(A3,Letter),SILENTCHANGE,Duplex.None)"});
// The two entries describe one forbidden pair: B5 is refused while Duplex is LongEdge.
const std::string kB5Duplex =
    Array("NoDuplexB5", {"LIST(PaperSize.B5,NOTALLOW,NONE)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"});
const std::string kB5A4Duplex =
    Array("NoDuplexB5A4", {"LIST(PaperSize.LIST(B5,A4),NOTALLOW,NONE)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"});
// Stapling pulls in an installable option, so a lock on Finisher blocks a change of Staple.
const std::string kStapleFinisher =
    Array("StapleNeedsFinisher", {"LIST(Staple.Left,SILENTCHANGE,Finisher.Installed)"});
// Used alone, this rule lets a locked RightToLeft stay beside two pages per sheet. Together with
// kOrderNUp, the locked order itself asks for one page per sheet, so a request for 2 contradicts
// the lock and is blocked.
const std::string kNUpOrder = Array("NUp", {"LIST(MultipleUp.LIST(2,4),SILENTCHANGE,ImageOrder.LeftToRight)"});
const std::string kOrderNUp = Array("Order", {"LIST(ImageOrder.RightToLeft,SILENTCHANGE,MultipleUp.1)"});
const std::string kMargins = Array("Margins", {"LIST(Orientation.Landscape,SILENTCHANGE,MarginShiftPosition.Top)"});
// Gives the proposed A4 a consequence of its own, so that the alternative has to be resolved like
// a normal change.
const std::string kA4Unstapled = Array("A4Unstapled", {"LIST(PaperSize.A4,SILENTCHANGE,Staple.None)"});
// Refuses A4 while Staple is Left, which makes the paper already set the refused one.
const std::string kNoStapleA4 =
    Array("NoStapleA4", {"LIST(PaperSize.A4,DIMOUT,NONE)", "LIST(Staple.Left,NORMAL,NONE)"});

TEST_F(FollowUpTest, LockedSettingsAreLeftAloneAndAlternativesProposed)
{
    // Each row sets up a state, asks for one change through ResolveWithFollowUps and lists the
    // full outcome. With Duplex locked to LongEdge, asking for A3 needs Duplex None, so the answer
    // is false; what happens next depends on whether the current paper is itself refused.
    struct Case {
        const char* name;
        std::string description;
        // Features not listed stay at their first option. The row that locks PaperSize relies on
        // this, as it expects A4 to be the current paper.
        SettingPairs settings;
        // Locks are compared by value: Duplex locked to None and set to LongEdge doesn't block A3,
        // because the follow-up Duplex=None is the locked value.
        SettingPairs locks;
        // Tried as the substitute when the current paper is refused: with B5 set and Duplex locked
        // to LongEdge, a request for A3 becomes PaperSize=A4. Without it, the blocked change stays
        // in the list as it was.
        const char* paperDefault;  // the "DefaultOption" of PaperSize, or none
        bool customized;
        const char *feature, *option;
        bool answer;
        // Written as "feature=value" and compared in order. In the rows with two entries the
        // feature names are in alphabetical order, whichever of them was asked for.
        Texts solutions;
        // In these rows commitAnyway goes with a false answer and a list that holds a substitute
        // paper with its follow-ups instead of the requested change. A blocked change without a
        // substitute sets messageWanted but leaves commitAnyway false.
        bool messageWanted, secondWarning, commitAnyway;
    } cases[] = {
        {"a driver that is not customized ignores locks",
         kPaperDuplex,
         {{"Duplex", "LongEdge"}},
         {{"Duplex", "LongEdge"}},
         nullptr,
         false,
         "PaperSize",
         "A3",
         true,
         {"Duplex=None", "PaperSize=A3"},
         false,
         false,
         false},
        {"a lock blocks the solution; the current paper size is allowed",
         kPaperDuplex,
         {{"Duplex", "LongEdge"}},
         {{"Duplex", "LongEdge"}},
         "A4",
         true,
         "PaperSize",
         "A3",
         false,
         {"Duplex=None", "PaperSize=A3"},
         true,
         false,
         false},
        {"the current paper size is refused: the default paper size is proposed",
         kPaperDuplex + kB5Duplex,
         {{"PaperSize", "B5"}, {"Duplex", "LongEdge"}},
         {{"Duplex", "LongEdge"}},
         "A4",
         true,
         "PaperSize",
         "A3",
         false,
         {"PaperSize=A4"},
         true,
         false,
         true},
        // A3 and Letter, the first papers the states allow, would make the job one-sided, which the lock
        // forbids: proposing one of them alone would leave a paper with a setting its rules change. The
        // first paper that resolves without touching a lock is proposed.
        {"the default is refused too: the first paper that resolves within the locks is proposed",
         kPaperDuplex + kB5A4Duplex,
         {{"PaperSize", "B5"}, {"Duplex", "LongEdge"}},
         {{"Duplex", "LongEdge"}},
         "B5",
         true,
         "PaperSize",
         "Letter",
         false,
         {"PaperSize=SpecifySize"},
         true,
         false,
         true},
        {"the proposed paper size brings its own follow-ups",
         kPaperDuplex + kB5Duplex + kA4Unstapled,
         {{"PaperSize", "B5"}, {"Duplex", "LongEdge"}, {"Staple", "Left"}},
         {{"Duplex", "LongEdge"}},
         "A4",
         true,
         "PaperSize",
         "A3",
         false,
         {"PaperSize=A4", "Staple=None"},
         true,
         false,
         true},
        {"a locked paper size refused where it is gets no other paper",
         kNoStapleA4,
         {{"Staple", "Left"}},
         {{"PaperSize", "A4"}},
         nullptr,
         true,
         "PaperSize",
         "A3",
         false,
         {"PaperSize=A3"},
         true,
         false,
         false},
        {"no readable default: no alternative",
         kPaperDuplex + kB5Duplex,
         {{"PaperSize", "B5"}, {"Duplex", "LongEdge"}},
         {{"Duplex", "LongEdge"}},
         nullptr,
         true,
         "PaperSize",
         "A3",
         false,
         {"Duplex=None", "PaperSize=A3"},
         true,
         false,
         false},
        {"only a paper-size change gets an alternative",
         kPaperDuplex + kB5Duplex + kStapleFinisher,
         {{"PaperSize", "B5"}, {"Duplex", "LongEdge"}},
         {{"Finisher", "None"}},
         "A4",
         true,
         "Staple",
         "Left",
         false,
         {"Finisher=Installed", "Staple=Left"},
         true,
         true,
         false},
        {"a locked installable option selects the second warning",
         kStapleFinisher,
         {},
         {{"Finisher", "None"}},
         nullptr,
         true,
         "Staple",
         "Left",
         false,
         {"Finisher=Installed", "Staple=Left"},
         true,
         true,
         false},
        {"setting a locked feature to its locked value is no conflict",
         kPaperDuplex,
         {{"Duplex", "LongEdge"}},
         {{"Duplex", "None"}},
         nullptr,
         true,
         "PaperSize",
         "A3",
         true,
         {"Duplex=None", "PaperSize=A3"},
         false,
         false,
         false},
        {"a locked page order that stays consistent is kept out of the solution",
         kNUpOrder,
         {{"ImageOrder", "RightToLeft"}},
         {{"ImageOrder", "RightToLeft"}},
         nullptr,
         true,
         "MultipleUp",
         "2",
         true,
         {"MultipleUp=2"},
         false,
         false,
         false},
        {"a locked page order that asks for other pages per sheet blocks",
         kNUpOrder + kOrderNUp,
         {{"ImageOrder", "RightToLeft"}},
         {{"ImageOrder", "RightToLeft"}},
         nullptr,
         true,
         "MultipleUp",
         "2",
         false,
         {"ImageOrder=LeftToRight", "MultipleUp=2"},
         true,
         false,
         false},
        {"the locked feature itself cannot be changed",
         kNUpOrder + kOrderNUp,
         {{"ImageOrder", "RightToLeft"}},
         {{"ImageOrder", "RightToLeft"}},
         nullptr,
         true,
         "ImageOrder",
         "LeftToRight",
         false,
         {"ImageOrder=LeftToRight"},
         true,
         false,
         false},
        {"a margin shift that Orientation brings is checked against its lock",
         kMargins,
         {},
         {{"MarginShiftPosition", "Left"}},
         nullptr,
         true,
         "Orientation",
         "Landscape",
         false,
         {"MarginShiftPosition=Top", "Orientation=Landscape"},
         true,
         false,
         false},
        {"an unlocked margin shift follows Orientation",
         kMargins,
         {},
         {},
         nullptr,
         true,
         "Orientation",
         "Landscape",
         true,
         {"MarginShiftPosition=Top", "Orientation=Landscape"},
         false,
         false,
         false},
        {"no solution at all: the locks are not looked at",
         kB5Duplex,
         {{"Duplex", "LongEdge"}},
         {{"Duplex", "LongEdge"}},
         "A4",
         true,
         "PaperSize",
         "B5",
         false,
         {},
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Settings are made before the locks and must succeed, or the row would test another
        // starting state than the one it describes.
        for (const auto& [feature, option] : c.settings) ASSERT_EQ(manager_.SetOption(feature, option), S_OK);
        for (const auto& [feature, value] : c.locks) Lock(feature, value);
        // Writes the same attribute that Lock fills for PaperSize, so a row giving both would end
        // up with this value.
        if (c.paperDefault) manager_.featureAttributes[{"PaperSize", "DefaultOption"}] = {c.paperDefault};
        // Has to follow Reset, which turns the flag on.
        manager_.customizedDriver = c.customized;
        Engine(c.description);

        // A new object per row is needed: Clear keeps the warning flags, so a reused one could
        // carry them into the next row.
        Qvpf::CFinalSolutionsInfo solutions;
        EXPECT_EQ(Qvpf::ResolveWithFollowUps(handler_.get(), nullptr, 0, c.feature, c.option, &solutions), c.answer);
        Texts got;
        for (const auto& entry : solutions.GetList()) got.push_back(entry.feature + "=" + entry.value);
        EXPECT_EQ(got, c.solutions);
        EXPECT_EQ(solutions.IsMessageWanted(), c.messageWanted);
        EXPECT_EQ(solutions.UsesSecondWarning(), c.secondWarning);
        EXPECT_EQ(solutions.commitAnyway, c.commitAnyway);
        // Whether the change was accepted or refused, the resolution must leave no trial values
        // behind in the overlay, where later queries could pick them up.
        EXPECT_TRUE(handler_->GetDMM()->GetOverlay().empty());
    }
}

// Calls FollowUpResolution directly with a list filled by hand. The current paper is allowed under
// kPaperDuplex, so no substitute is due.
TEST_F(FollowUpTest, BlockedPaperChangeWithoutAlternativeClearsCommitAnyway)
{
    Reset();
    manager_.SetOption("Duplex", "LongEdge");
    Lock("Duplex", "LongEdge");
    Engine(kPaperDuplex);
    Qvpf::CFinalSolutionsInfo solutions;
    // Set beforehand to prove that the function writes the flag itself instead of relying on its
    // initial value.
    solutions.commitAnyway = true;
    // The follow-up that A3 brings under kPaperDuplex; it contradicts the lock on LongEdge and so
    // blocks the change.
    solutions.SetSolution("Duplex", "None");
    solutions.SetSolution("PaperSize", "A3");
    EXPECT_FALSE(Qvpf::FollowUpResolution(handler_.get(), nullptr, 0, "PaperSize", &solutions));
    EXPECT_FALSE(solutions.commitAnyway);
    EXPECT_TRUE(solutions.IsMessageWanted());
}

TEST_F(FollowUpTest, Helpers)
{
    Reset();
    manager_.SetOption("PaperSize", "B5");
    manager_.SetOption("Duplex", "LongEdge");
    Lock("Duplex", "LongEdge");
    // Locked to the value that the entries below ask for, to show that a lock alone is no
    // conflict.
    Lock("Staple", "None");
    Engine(kPaperDuplex + kB5Duplex);

    // One entry for each outcome: Staple is locked but keeps its value, Duplex is locked to
    // another value, PaperSize isn't locked. Only Duplex may be taken out.
    std::vector<Qvpf::FeatureValueEntry> entries = {{"Staple", "None"}, {"Duplex", "None"}, {"PaperSize", "A3"}};
    std::vector<std::string> locked;
    EXPECT_TRUE(Qvpf::SplitLockedSolutions(handler_.get(), &entries, &locked));
    EXPECT_EQ(locked, Texts{"Duplex"});
    // The remaining entries keep their relative order.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].feature, "Staple");
    EXPECT_EQ(entries[1].feature, "PaperSize");
    // The first call already removed the conflicting entry, so a second pass over the same list
    // finds nothing and returns false.
    EXPECT_FALSE(Qvpf::SplitLockedSolutions(handler_.get(), &entries, &locked));

    // B5 is the current paper and is still refused, because Duplex is LongEdge: being set already
    // doesn't make an option allowed.
    EXPECT_FALSE(Qvpf::CheckOptionState(handler_.get(), nullptr, 0, "PaperSize", "B5"));
    EXPECT_TRUE(Qvpf::CheckOptionState(handler_.get(), nullptr, 0, "PaperSize", "A3"));  // SILENTCHANGE
    EXPECT_TRUE(Qvpf::CheckOptionState(handler_.get(), nullptr, 0, "PaperSize", "A4"));  // no state
    // A3 brings Duplex None, which is allowed; the conditions decide, not the kind of the change.
    EXPECT_TRUE(Qvpf::CheckSolutionAllowed(handler_.get(), nullptr, 0, "PaperSize", "A3", true));
    EXPECT_FALSE(Qvpf::CheckSolutionAllowed(handler_.get(), nullptr, 0, "PaperSize", "B5", true));

    // The old text shows that a failed search clears the output, so a caller can't take a leftover
    // for a proposal.
    std::string paper = "stale";
    EXPECT_FALSE(Qvpf::FindAlternativePaperSize(handler_.get(), &paper));  // no readable default
    EXPECT_TRUE(paper.empty());
    // Needs no default, unlike the search above: it goes by the option states, and no rule here
    // restricts A4.
    EXPECT_TRUE(Qvpf::FirstAllowedPaperSize(handler_.get(), &paper));
    EXPECT_EQ(paper, "A4");

    // A null handler or a null output must end in false, not in a crash.
    EXPECT_FALSE(Qvpf::ResolveWithFollowUps(nullptr, nullptr, 0, "PaperSize", "A3", nullptr));
    EXPECT_FALSE(Qvpf::FindAlternativePaperSize(handler_.get(), nullptr));
}

}  // namespace
