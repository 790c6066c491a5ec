// The default action objects: one per action kind, Solve resolving and committing through the manager
// without a message, and the handler's CreateActionFor choosing the action by the explanation.
#include "framework/constraints/ConstraintAction.h"

#include <set>
#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "support/EngineFixture.h"

namespace {

using Qvpf::CreateConstraintAction;
using qvtest::Array;

class ActionTest : public qvtest::EngineTest {
protected:
    std::string Current(const std::string& feature)
    {
        std::string value;
        manager_.GetOption(feature, &value);
        return value;
    }
};

TEST_F(ActionTest, SolveCommitsThroughTheManagerByKind)
{
    struct Case {
        int kind;
        bool solved;
        const char* duplex;
        const char* staple;
    } cases[] = {
        {Qvpf::NORMAL, true, "LongEdge", "None"},  // set directly, nothing resolved
        {Qvpf::SILENTCHANGE, true, "LongEdge", "Left"},
        {Qvpf::CHANGE, true, "LongEdge", "Left"},
        {Qvpf::SELECTIONCHANGE, true, "LongEdge", "Left"},
        {Qvpf::SELECTION, true, "LongEdge", "Left"},
        {Qvpf::MARKED, true, "LongEdge", "None"},
        {Qvpf::NOTALLOW, false, "None", "None"},
        {Qvpf::SHOW, false, "None", "None"},
        {Qvpf::CHECKED, false, "None", "None"},
        {Qvpf::DIMOUT, false, "None", "None"},
        {Qvpf::HIDE, false, "None", "None"},
        {42, false, "None", "None"},
    };
    Engine(Array("Silent", {"LIST(Duplex.LongEdge,SILENTCHANGE,Staple.Left)"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        manager_.SetOption("Duplex", "None");
        manager_.SetOption("Staple", "None");
        auto action = CreateConstraintAction(c.kind);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->GetKind(), c.kind);
        EXPECT_EQ(action->Solve("Duplex", "LongEdge", &manager_, handler_.get()), c.solved);
        EXPECT_EQ(Current("Duplex"), c.duplex);
        EXPECT_EQ(Current("Staple"), c.staple);
        EXPECT_FALSE(action->Solve("Duplex", "LongEdge", nullptr, handler_.get()));
    }
    // NORMAL answers what the manager answers.
    EXPECT_FALSE(CreateConstraintAction(Qvpf::NORMAL)->Solve("Duplex", "Sideways", &manager_, handler_.get()));
}

TEST_F(ActionTest, FailedResolutionCommitsOnlyAnAlternative)
{
    Engine(Array("Refused", {"LIST(Duplex.LongEdge,SILENTCHANGE,Staple.Left)"}) +
           Array("NoLeftStaple", {"LIST(Staple.Left,NOTALLOW,NONE)"}));
    EXPECT_FALSE(CreateConstraintAction(Qvpf::SILENTCHANGE)->Solve("Duplex", "LongEdge", &manager_, handler_.get()));
    EXPECT_EQ(Current("Duplex"), "None");
    EXPECT_EQ(Current("Staple"), "None");

    // Paper A3 makes the job single-sided, but the administrator locked double-sided printing and B5 cannot
    // be printed that way: the default paper size is committed instead and the change reports failure.
    manager_.customizedDriver = true;
    manager_.SetOption("PaperSize", "B5");
    manager_.SetOption("Duplex", "LongEdge");
    manager_.featureAttributes[{"Duplex", "*CustomizeFlag:"}] = {"NotChange"};
    manager_.featureAttributes[{"Duplex", "DefaultOption"}] = {"LongEdge"};
    manager_.featureAttributes[{"PaperSize", "DefaultOption"}] = {"A4"};
    Engine(Array("Simplex", {"LIST(PaperSize.A3,SILENTCHANGE,Duplex.None)"}) +
           Array("NoDuplexB5", {"LIST(PaperSize.B5,NOTALLOW,NONE)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"}));
    EXPECT_FALSE(CreateConstraintAction(Qvpf::CHANGE)->Solve("PaperSize", "A3", &manager_, handler_.get()));
    EXPECT_EQ(Current("PaperSize"), "A4");
    EXPECT_EQ(Current("Duplex"), "LongEdge");
    // The paper size itself locked to A4, and A4 dimmed while stapling: no other paper takes its place.
    manager_.SetOption("PaperSize", "A4");
    manager_.SetOption("Staple", "Left");
    manager_.featureAttributes[{"PaperSize", "*CustomizeFlag:"}] = {"NotChange"};
    Engine(Array("NoStapleA4", {"LIST(PaperSize.A4,DIMOUT,NONE)", "LIST(Staple.Left,NORMAL,NONE)"}));
    EXPECT_FALSE(CreateConstraintAction(Qvpf::SILENTCHANGE)->Solve("PaperSize", "A3", &manager_, handler_.get()));
    EXPECT_EQ(Current("PaperSize"), "A4");
}

TEST_F(ActionTest, SolveReportsASolutionTheManagerRefuses)
{
    // The rule asks for a staple position the printer does not offer: the change is taken back.
    Engine(Array("Centre", {"LIST(Duplex.LongEdge,SILENTCHANGE,Staple.Centre)"}));
    for (int kind : {Qvpf::SILENTCHANGE, Qvpf::CHANGE, Qvpf::SELECTIONCHANGE, Qvpf::SELECTION}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(CreateConstraintAction(kind)->Solve("Duplex", "LongEdge", &manager_, handler_.get()));
        EXPECT_EQ(Current("Duplex"), "None");
        EXPECT_EQ(Current("Staple"), "None");
    }
}

// A manager on which the administrator locked features to their present options: another option is
// refused with S_FALSE, as a locked feature object answers.
class LockingMgr : public qvtest::AttributeMgr {
public:
    std::set<std::string> locked;
    std::vector<std::string> sets;  // every SetOption, "Feature=Option"
    using AttributeMgr::SetOption;
    HRESULT SetOption(PCSTR feature, PCSTR option, DWORD* result) override
    {
        sets.push_back(std::string(feature) + "=" + option);
        PCSTR current = nullptr;
        if (locked.count(feature) && SUCCEEDED(GetOption(feature, &current)) && std::string(current) != option)
            return S_FALSE;
        return AttributeMgr::SetOption(feature, option, result);
    }
};

TEST_F(ActionTest, CommitSolutionsSetsAllPairsOrNone)
{
    LockingMgr manager;
    manager.AddFeature("Duplex", {"None", "LongEdge", "ShortEdge"});
    manager.AddFeature("Staple", {"None", "Left", "Right"});
    manager.AddFeature("PaperSize", {"A4", "A3"});
    manager.AddFeature("OutputBin", {"Upper", "Lower"});
    auto current = [&] {
        std::string duplex, staple, paper, bin;
        manager.GetOption("Duplex", &duplex);
        manager.GetOption("Staple", &staple);
        manager.GetOption("PaperSize", &paper);
        manager.GetOption("OutputBin", &bin);
        return duplex + "," + staple + "," + paper + "," + bin;
    };
    auto action = CreateConstraintAction(Qvpf::SILENTCHANGE);

    Qvpf::CFinalSolutionsInfo all;
    all.SetSolution("Duplex", "ShortEdge");
    all.SetSolution("Staple", "Right");
    all.SetSolution("PaperSize", "A3");
    EXPECT_TRUE(action->CommitSolutions(&manager, all));
    EXPECT_EQ(manager.sets, (std::vector<std::string>{"Duplex=ShortEdge", "Staple=Right", "PaperSize=A3"}));
    EXPECT_EQ(current(), "ShortEdge,Right,A3,Upper");

    // The third pair fails (an option the feature does not have): the first two go back, newest first.
    struct Case {
        const char* name;
        const char* failing;
        bool lock;
    } cases[] = {{"option unknown", "Sideways", false}, {"feature locked", "Lower", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lock) manager.locked.insert("OutputBin");
        manager.sets.clear();
        Qvpf::CFinalSolutionsInfo partly;
        partly.SetSolution("Duplex", "None");
        partly.SetSolution("PaperSize", "A4");
        partly.SetSolution("OutputBin", c.failing);
        partly.SetSolution("Staple", "None");
        EXPECT_FALSE(action->CommitSolutions(&manager, partly));
        EXPECT_EQ(current(), "ShortEdge,Right,A3,Upper");
        EXPECT_EQ(manager.sets,
                  (std::vector<std::string>{"Duplex=None", "PaperSize=A4", std::string("OutputBin=") + c.failing,
                                            "OutputBin=Upper", "PaperSize=A3", "Duplex=ShortEdge"}));
    }
    // A locked feature set to its own option is no conflict.
    Qvpf::CFinalSolutionsInfo same;
    same.SetSolution("OutputBin", "Upper");
    same.SetSolution("Duplex", "LongEdge");
    EXPECT_TRUE(action->CommitSolutions(&manager, same));
    EXPECT_EQ(current(), "LongEdge,Right,A3,Upper");

    EXPECT_FALSE(action->CommitSolutions(nullptr, all));
    // A set pair directly: a lock's refusal is no success either.
    EXPECT_FALSE(CreateConstraintAction(Qvpf::NORMAL)->Solve("OutputBin", "Lower", &manager, nullptr));
    EXPECT_TRUE(CreateConstraintAction(Qvpf::MARKED)->Solve("Staple", "Left", &manager, nullptr));
    EXPECT_EQ(current(), "LongEdge,Left,A3,Upper");
}

// A wrapping handler whose own explanation refuses every change to the option "Left".
class NoLeftHandler : public Qvpf::CCstHandler {
public:
    using CCstHandler::CCstHandler;
    bool GetConstraintDefault(void* context, int contextValue, const std::string& feature, const std::string& option,
                              Qvpf::CWhyCstInfo* why) override
    {
        CCstHandler::GetConstraintDefault(context, contextValue, feature, option, why);
        if (option == "Left") why->SetActionKind(Qvpf::NOTALLOW);
        return true;
    }
};

TEST_F(ActionTest, CreateActionForFollowsTheExplanation)
{
    Engine(Array("Silent", {"LIST(Duplex.LongEdge,SILENTCHANGE,Staple.Left,MSG_SILENT)"}) +
           Array("Hidden", {"LIST(Staple.Right,HIDE,NONE)"}));
    Qvpf::CWhyCstInfo why;
    auto action = handler_->CreateActionFor("Duplex", "LongEdge", &why);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetKind(), Qvpf::SILENTCHANGE);
    EXPECT_EQ(why.GetMessageKey(), "MSG_SILENT");
    EXPECT_EQ(handler_->CreateActionFor("Staple", "Right", nullptr)->GetKind(), Qvpf::HIDE);
    EXPECT_EQ(handler_->CreateActionFor("Staple", "Left", nullptr)->GetKind(), Qvpf::NORMAL);

    NoLeftHandler wrapping(description_.get());
    wrapping.Init(&manager_);
    EXPECT_EQ(wrapping.CreateActionFor("Staple", "Left", nullptr)->GetKind(), Qvpf::NOTALLOW);
    EXPECT_EQ(wrapping.CreateActionFor("Duplex", "LongEdge", nullptr)->GetKind(), Qvpf::SILENTCHANGE);
}

}  // namespace
