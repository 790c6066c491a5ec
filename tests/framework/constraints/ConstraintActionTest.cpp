// The default action objects: one per action kind, Solve resolving and committing through the manager
// without a message, and the handler's CreateActionFor choosing the action by the explanation.
#include "framework/constraints/ConstraintAction.h"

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

TEST_F(ActionTest, CommitSolutionsSetsEveryPairInOrder)
{
    Qvpf::CFinalSolutionsInfo solutions;
    solutions.SetSolution("Duplex", "ShortEdge");
    solutions.SetSolution("Staple", "Sideways");  // refused by the manager; the rest goes on
    solutions.SetSolution("PaperSize", "A3");
    auto action = CreateConstraintAction(Qvpf::SILENTCHANGE);
    EXPECT_TRUE(action->CommitSolutions(&manager_, solutions));
    EXPECT_EQ(Current("Duplex"), "ShortEdge");
    EXPECT_EQ(Current("Staple"), "None");
    EXPECT_EQ(Current("PaperSize"), "A3");
    EXPECT_FALSE(action->CommitSolutions(nullptr, solutions));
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
