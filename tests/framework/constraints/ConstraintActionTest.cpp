// The action objects, one per action kind: Solve resolving and committing through the manager without a
// message, Apply with the messages of its kind under scripted answers, and the handler's CreateActionFor
// choosing the action by the explanation; over small rule sets and over the sample printer.
#include "framework/constraints/ConstraintAction.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstHandler_Override.h"
#include "framework/constraints/CstMessageCreator.h"
#include "framework/constraints/CstMessages.h"
#include "framework/description/DXDSingleton.h"
#include "framework/description/ResourceHandler.h"
#include "host/model/BoundManager.h"
#include "qvplatform/MessageBoxes.h"
#include "support/DescriptionFixture.h"
#include "support/EngineFixture.h"
#include "support/ForwardingDataMgr.h"
#include "support/SampleFiles.h"
#include "win/msgbox.h"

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

// Apply: what each kind tells or asks, with scripted answers, and what it commits. -----------------------

// A facade whose string DLL holds a few short texts, so that every box reads plainly.
class TextDataMgr : public qvtest::ForwardingDataMgr {
public:
    using ForwardingDataMgr::ForwardingDataMgr;
    bool LoadResourceString(const std::u16string&, DWORD id, std::u16string* text) override
    {
        static const std::map<DWORD, std::u16string> strings = {
            {4011, u"Not allowed"}, {4012, u"%1 cannot be %2 with"},
            {4013, u"Confirm"},     {4014, u"%1 to %2"},
            {4015, u" changes"},    {4079, u"Shared forms"},
            {4080, u"At most %1"},  {4106, u" [%1=%2]"},
            {4127, u"Changed"},     {4128, u"Also"},
            {4158, u"Conflict"},    {4159, u"Unresolved"},
            {4160, u"Conflict"},    {4161, u"Installable option"},
        };
        auto it = strings.find(id);
        if (it == strings.end()) return false;
        *text = it->second;
        return true;
    }
};

// Maps the key "WARNING_99" to the shared-forms question, which offers OK and Cancel.
class FormCreator : public Qvpf::CCstMessageCreator {
public:
    using CCstMessageCreator::CCstMessageCreator;
    std::unique_ptr<Qvpf::CCstMessage> CreateByAction(int kind, const std::string& key) override
    {
        if (key == "WARNING_99")
            return std::make_unique<Qvpf::CCstMessage_99>(GetDataMgr(), GetStringSource(), GetOwnerWindow());
        return CCstMessageCreator::CreateByAction(kind, key);
    }
};

class ApplyTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        manager_.AddFeature("WarningDisplaying", {"Show", "NotShow"});
        manager_.globalAttributes["*MaxCommonForm:"] = "30";
        qvp::ClearMessageBoxLog();
    }

    // The facade's calling order: the action for the explanation, Apply, delete.
    bool Apply(const std::string& feature, const std::string& option, Qvpf::CCstMessageCreator* creator,
               Qvpf::ICstHandler* handler = nullptr)
    {
        if (!handler) handler = handler_.get();
        Qvpf::CWhyCstInfo why;
        auto action = handler->CreateActionFor(feature, option, &why);
        return action->Apply(feature, option, &manager_, &why, handler, creator);
    }
    // The boxes shown since the last call, "caption|text|style".
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> boxes;
        for (const auto& box : qvp::MessageBoxLog())
            boxes.push_back(Qvpf::WideToUtf8(box.caption) + "|" + Qvpf::WideToUtf8(box.text) + "|" +
                            std::to_string(box.style));
        qvp::ClearMessageBoxLog();
        return boxes;
    }
    std::string Settings() { return Current("Duplex") + "," + Current("Staple"); }

    TextDataMgr data_{&manager_};
    Qvpf::CCstMessageCreator creator_{&data_, u"strings.dll", nullptr};
};

// Every rule asks for stapling on the left when printing on both sides, with the kind of the case; a
// condition on the paper size makes the targets that a refusal names.
TEST_F(ApplyTest, EachKindTellsAsksAndCommits)
{
    using Box = std::vector<std::string>;
    struct Case {
        const char* kind;
        const char* warnings;
        std::vector<int> answers;
        bool applied;
        const char* settings;
        Box boxes;
    } cases[] = {
        {"NORMAL", "Show", {}, true, "LongEdge,None", {}},
        {"MARKED", "Show", {}, true, "LongEdge,None", {}},
        {"SILENTCHANGE", "Show", {}, true, "LongEdge,Left", {}},
        {"CHANGE", "Show", {IDOK}, true, "LongEdge,Left", {"Changed|Also [Staple=Left]|48"}},
        {"CHANGE", "NotShow", {}, true, "LongEdge,Left", {}},
        {"SELECTIONCHANGE",
         "Show",
         {IDYES},
         true,
         "LongEdge,Left",
         {"Confirm|Duplex to LongEdge [PaperSize=A4] changes [Staple=Left]|68"}},
        {"SELECTIONCHANGE",
         "Show",
         {IDNO},
         false,
         "None,None",
         {"Confirm|Duplex to LongEdge [PaperSize=A4] changes [Staple=Left]|68"}},
        {"SELECTIONCHANGE", "NotShow", {}, true, "LongEdge,Left", {}},
        // The base creator's question has no conflict display of its own: consent without a box.
        {"SELECTION", "Show", {}, true, "LongEdge,Left", {}},
        {"SELECTION", "NotShow", {}, true, "LongEdge,Left", {}},
        {"NOTALLOW",
         "Show",
         {IDOK},
         false,
         "None,None",
         {"Not allowed|Duplex cannot be LongEdge with [PaperSize=A4]|48"}},
        // Shown and checked are states only: the change itself is set as it is.
        {"SHOW", "Show", {}, true, "LongEdge,None", {}},
        {"CHECKED", "Show", {}, true, "LongEdge,None", {}},
        {"DIMOUT", "Show", {}, false, "None,None", {}},
        {"HIDE", "Show", {}, false, "None,None", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.warnings);
        Engine(Array("Rule", {(std::string("LIST(Duplex.LongEdge,") + c.kind + ",Staple.Left)").c_str(),
                              "LIST(PaperSize.A4,NORMAL,NONE)"}));
        manager_.SetOption("Duplex", "None");
        manager_.SetOption("Staple", "None");
        manager_.SetOption("WarningDisplaying", c.warnings);
        std::vector<qvp::MessageBoxAnswer> answers;
        for (int button : c.answers) answers.push_back({button, false});
        qvp::SetMessageBoxAnswers(answers);
        EXPECT_EQ(Apply("Duplex", "LongEdge", &creator_), c.applied);
        EXPECT_EQ(Settings(), c.settings);
        EXPECT_EQ(Boxes(), c.boxes);
    }
}

TEST_F(ApplyTest, AMappedQuestionCanBeCancelled)
{
    FormCreator forms(&data_, u"strings.dll", nullptr);
    Engine(Array("Rule", {"LIST(Duplex.LongEdge,SELECTION,Staple.Left,WARNING_99)"}));
    for (int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        qvp::SetMessageBoxAnswers({{answer, false}});
        EXPECT_EQ(Apply("Duplex", "LongEdge", &forms), answer == IDOK);
        EXPECT_EQ(Settings(), answer == IDOK ? "LongEdge,Left" : "None,None");
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Shared forms|At most 30|65"}));
    }
}

TEST_F(ApplyTest, AFailedResolutionWarnsOnlyWhenTheEngineAsks)
{
    // Stapling needs one-sided printing, which the administrator locked off.
    manager_.customizedDriver = true;
    manager_.SetOption("Duplex", "LongEdge");
    manager_.featureAttributes[{"Duplex", "*CustomizeFlag:"}] = {"NotChange"};
    manager_.featureAttributes[{"Duplex", "DefaultOption"}] = {"LongEdge"};
    for (const char* kind : {"SILENTCHANGE", "CHANGE", "SELECTIONCHANGE", "SELECTION"}) {
        SCOPED_TRACE(kind);
        Engine(Array("Rule", {(std::string("LIST(Staple.Left,") + kind + ",Duplex.None)").c_str()}));
        EXPECT_FALSE(Apply("Staple", "Left", &creator_));
        EXPECT_EQ(Settings(), "LongEdge,None");
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Conflict|Unresolved|48"}));
    }
    // The lock is on an installable option: the second warning.
    manager_.AddFeature("InstallableOptionList", {"Duplex", "Finisher"});
    Engine(Array("Rule", {"LIST(Staple.Left,SILENTCHANGE,Duplex.None)"}));
    EXPECT_FALSE(Apply("Staple", "Left", &creator_));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Conflict|Installable option|48"}));

    // Without a lock a change that has no solution is refused silently, the question of a SELECTIONCHANGE
    // included: a yes to it would change nothing.
    manager_.customizedDriver = false;
    manager_.SetOption("Duplex", "None");
    Engine(Array("Rule", {"LIST(Duplex.LongEdge,SELECTIONCHANGE,Staple.Left)"}) +
           Array("NoLeftStaple", {"LIST(Staple.Left,NOTALLOW,NONE)"}));
    qvp::SetMessageBoxAnswers({{IDYES, false}});
    EXPECT_FALSE(Apply("Duplex", "LongEdge", &creator_));
    EXPECT_EQ(Settings(), "None,None");
    EXPECT_TRUE(Boxes().empty());
    qvp::SetMessageBoxAnswers({});
}

// A handler whose resolution fails but puts an alternative in place of the change for the caller to
// commit, without asking for a warning.
class AlternativeHandler : public Qvpf::CCstHandler_Override {
public:
    using CCstHandler_Override::CCstHandler_Override;
    bool ResolveChange(void*, int, const std::string&, const std::string&,
                       Qvpf::CFinalSolutionsInfo* solutions) override
    {
        solutions->SetSolution("Staple", "Right");
        solutions->commitAnyway = true;
        return false;
    }
};

TEST_F(ApplyTest, AnAlternativeIsCommittedOnceAndNoQuestionAsked)
{
    LockingMgr counting;
    counting.AddFeature("Duplex", {"None", "LongEdge"});
    counting.AddFeature("Staple", {"None", "Left", "Right"});
    counting.AddFeature("WarningDisplaying", {"Show"});
    Engine(Array("Rule", {"LIST(Duplex.LongEdge,SELECTIONCHANGE,Staple.Left)"}));
    AlternativeHandler alternative(handler_.get());
    qvp::SetMessageBoxAnswers({{IDYES, false}});
    Qvpf::CWhyCstInfo why;
    auto action = alternative.CreateActionFor("Duplex", "LongEdge", &why);
    ASSERT_EQ(action->GetKind(), Qvpf::SELECTIONCHANGE);
    EXPECT_FALSE(action->Apply("Duplex", "LongEdge", &counting, &why, &alternative, &creator_));
    EXPECT_EQ(counting.sets, (std::vector<std::string>{"Staple=Right"}));
    EXPECT_TRUE(Boxes().empty());
    qvp::SetMessageBoxAnswers({});
}

TEST_F(ApplyTest, ASolutionTheManagerRefusesIsTakenBackWithAWarning)
{
    // The rule names a staple position the printer does not offer.
    for (const char* kind : {"SILENTCHANGE", "CHANGE", "SELECTIONCHANGE"}) {
        SCOPED_TRACE(kind);
        Engine(Array("Rule", {(std::string("LIST(Duplex.LongEdge,") + kind + ",Staple.Centre)").c_str()}));
        qvp::SetMessageBoxAnswers({{IDYES, false}});
        EXPECT_FALSE(Apply("Duplex", "LongEdge", &creator_));
        EXPECT_EQ(Settings(), "None,None");
        std::vector<std::string> boxes = Boxes();
        // The question comes first where there is one; the notice of a change only after a commit.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), "Conflict|Unresolved|48");
        EXPECT_EQ(boxes.size(), std::string(kind) == "SELECTIONCHANGE" ? 2u : 1u);
    }
    qvp::SetMessageBoxAnswers({});
}

TEST_F(ApplyTest, WithoutACreatorNoConsentCanBeHad)
{
    for (const char* kind : {"SELECTION", "SELECTIONCHANGE"}) {
        SCOPED_TRACE(kind);
        Engine(Array("Rule", {(std::string("LIST(Duplex.LongEdge,") + kind + ",Staple.Left)").c_str()}));
        EXPECT_FALSE(Apply("Duplex", "LongEdge", nullptr));
        EXPECT_EQ(Settings(), "None,None");
    }
    // A notice is only a notice: the change is made.
    Engine(Array("Rule", {"LIST(Duplex.LongEdge,CHANGE,Staple.Left)"}));
    EXPECT_TRUE(Apply("Duplex", "LongEdge", nullptr));
    EXPECT_EQ(Settings(), "LongEdge,Left");
    EXPECT_TRUE(Boxes().empty());
}

// The sample model: its rules through the real manager, its texts from its own string DLL. ------------

// A facade over the manager, the engine and the model's string DLL, as the user interface has it.
class SampleDataMgr : public qvtest::ForwardingDataMgr {
public:
    SampleDataMgr(Qvpf::IDeviceModelMgr* manager, Qvpf::ICstHandler* handler, const std::u16string& folder)
        : ForwardingDataMgr(manager), handler_(handler), resources_(folder)
    {
    }
    bool LoadResourceString(const std::u16string& dlls, DWORD id, std::u16string* text) override
    {
        return resources_.LoadResourceString(dlls, id, text);
    }
    bool EvaluateMacro(const std::string& macro, const std::string& feature, Qvpf::OptionList* options) override
    {
        return handler_->EvaluateMacro(macro, feature, options);
    }

private:
    Qvpf::ICstHandler* handler_;
    Qvpf::CResourceHandler resources_;
};

class SampleActionTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        CopySample(qvtest::kSampleMainDescription);
        for (const char* f : qvtest::kSampleDescriptionIncludes) CopySample(f);
        for (const char* f : {"qvsample.cfg", "qvsample.gpd"}) CopySample(f);
        if (!extraDescription_.empty()) std::ofstream(DriverPath("qvsample.dxd"), std::ios::app) << extraDescription_;
        std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/qvsample_res.json",
                                   DriverPath("qvsample_res.dll"));
        // The bundle's picture files lie beside it.
        std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/customform_shared.bmp",
                                   DriverPath("customform_shared.bmp"));
        printer_ = AddPrinter("QV Sample", "QV Sample Printer", {"qvsample.dxd", "qvsample.cfg", "qvsample_res.dll"});
        description_ = loader_.GetDescription(printer_);
        ASSERT_NE(description_, nullptr);
        std::string error;
        bound_ = qvhost::BoundManager::Open(description_, printer_, qvp::CoreKind::Unidrv,
                                            qvp::ImportHostPath(DriverPath("qvsample.gpd")), &error);
        ASSERT_NE(bound_, nullptr) << error;
        ASSERT_EQ(Manager().Initialize(1), S_OK);
        handler_ = Qvpf::CCstHandler::Create(description_, &Manager());
        data_ = std::make_unique<SampleDataMgr>(&Manager(), handler_.get(), description_->GetSourceFolder());
        creator_ = std::make_unique<Qvpf::CCstMessageCreator>(data_.get(), u"qvsample_res.dll", nullptr);
        qvp::ClearMessageBoxLog();
    }

    Qvpf::CDeviceModelMgr& Manager() { return bound_->Manager(); }
    // Sets the options directly, as settings read from a DEVMODE would be.
    void Given(const std::vector<std::pair<const char*, const char*>>& settings)
    {
        for (const auto& [feature, option] : settings)
            ASSERT_EQ(Manager().SetOption(feature, option), S_OK) << feature;
    }
    std::string Current(const char* feature)
    {
        std::string option;
        Manager().GetOption(feature, &option);
        return option;
    }
    int Kind(const std::string& feature, const std::string& option)
    {
        return handler_->CreateActionFor(feature, option, nullptr)->GetKind();
    }
    bool Apply(const std::string& feature, const std::string& option)
    {
        Qvpf::CWhyCstInfo why;
        auto action = handler_->CreateActionFor(feature, option, &why);
        return action->Apply(feature, option, &Manager(), &why, handler_.get(), creator_.get());
    }
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> boxes;
        for (const auto& box : qvp::MessageBoxLog())
            boxes.push_back(Qvpf::WideToUtf8(box.caption) + "|" + Qvpf::WideToUtf8(box.text) + "|" +
                            std::to_string(box.style));
        qvp::ClearMessageBoxLog();
        return boxes;
    }

    // Text appended to the sample description before it is loaded.
    std::string extraDescription_;
    HANDLE printer_ = nullptr;
    Qvpf::CDXDSingleton loader_;
    Qvpf::CDeviceDescription_PlugIn* description_ = nullptr;
    std::unique_ptr<qvhost::BoundManager> bound_;
    std::unique_ptr<Qvpf::CCstHandler> handler_;
    std::unique_ptr<SampleDataMgr> data_;
    std::unique_ptr<Qvpf::CCstMessageCreator> creator_;
};

TEST_F(SampleActionTest, ChangesFollowTheSampleRules)
{
    // No rule: set as it is.
    EXPECT_EQ(Kind("Orientation", "Landscape"), Qvpf::NORMAL);
    EXPECT_TRUE(Apply("Orientation", "Landscape"));
    EXPECT_EQ(Current("Orientation"), "Landscape");

    // Black and white takes grey output without halftoning along, from which the colour mode is worked out
    // again; colour takes the output back from grey and leaves the halftoning as it is.
    EXPECT_EQ(Kind("ColorMode", "Mono"), Qvpf::SILENTCHANGE);
    EXPECT_TRUE(Apply("ColorMode", "Mono"));
    EXPECT_EQ(Current("ColorMode"), "Mono");
    EXPECT_EQ(Current("OutputColor"), "Gray");
    EXPECT_EQ(Current("HalftonePrint"), "Off");
    EXPECT_EQ(Kind("ColorMode", "Color"), Qvpf::SILENTCHANGE);
    EXPECT_TRUE(Apply("ColorMode", "Color"));
    EXPECT_EQ(Current("ColorMode"), "Color");
    EXPECT_EQ(Current("OutputColor"), "Auto");
    EXPECT_EQ(Current("HalftonePrint"), "Off");
    // Colour while the output is already colour: nothing to take along.
    EXPECT_EQ(Kind("ColorMode", "Color"), Qvpf::NORMAL);

    // Envelopes take envelope media along without a word.
    EXPECT_EQ(Kind("PaperSize", "Envelope"), Qvpf::SILENTCHANGE);
    EXPECT_TRUE(Apply("PaperSize", "Envelope"));
    EXPECT_EQ(Current("PaperSize"), "Envelope");
    EXPECT_EQ(Current("MediaType"), "Envelope");
    // ... and cannot be stapled: the stapler is dimmed, and a change to it refused silently.
    EXPECT_EQ(Kind("Staple", "Corner"), Qvpf::DIMOUT);
    EXPECT_FALSE(Apply("Staple", "Corner"));
    EXPECT_EQ(Current("Staple"), "None");

    // Envelope media on both sides: one-sided printing comes along. The sample offers no warning setting,
    // so warnings are off and no notice is shown.
    Given({{"MediaType", "Plain"}, {"Duplex", "DuplexLongEdge"}});
    EXPECT_EQ(Kind("MediaType", "Envelope"), Qvpf::CHANGE);
    EXPECT_TRUE(Apply("MediaType", "Envelope"));
    EXPECT_EQ(Current("MediaType"), "Envelope");
    EXPECT_EQ(Current("Duplex"), "None");

    // Stapled jobs leave the face-up tray, and the face-up tray takes no stapled job.
    Given({{"PaperSize", "A4"}, {"MediaType", "Plain"}, {"OutputBin", "FaceUp"}});
    EXPECT_EQ(Kind("Staple", "Corner"), Qvpf::SELECTIONCHANGE);
    EXPECT_TRUE(Apply("Staple", "Corner"));
    EXPECT_EQ(Current("Staple"), "Corner");
    EXPECT_EQ(Current("OutputBin"), "Standard");
    EXPECT_EQ(Kind("OutputBin", "FaceUp"), Qvpf::SELECTION);
    EXPECT_TRUE(Apply("OutputBin", "FaceUp"));
    EXPECT_EQ(Current("OutputBin"), "FaceUp");
    EXPECT_EQ(Current("Staple"), "None");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SampleActionTest, ARefusalNamesTheSettingInTheWay)
{
    Given({{"PaperSize", "A5"}});
    EXPECT_EQ(Kind("Staple", "Corner"), Qvpf::NOTALLOW);
    qvp::SetMessageBoxAnswers({{IDOK, false}});
    EXPECT_FALSE(Apply("Staple", "Corner"));
    EXPECT_EQ(Current("Staple"), "None");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Setting conflict|Staple cannot be set to Top Left with the current "
                                                 "settings:\n    Paper Size: A5 (148 x 210 mm)|48"}));
}

TEST_F(SampleActionTest, TheManagerAppliesSolutionsWholeOrNotAtAll)
{
    Qvpf::CFinalSolutionsInfo solutions;
    solutions.SetSolution("Duplex", "DuplexLongEdge");
    solutions.SetSolution("Staple", "Corner");
    solutions.SetSolution("Puncher", "TwoHoles");  // the printer has no such feature
    EXPECT_FALSE(Manager().ApplySolutionOptions(solutions));
    EXPECT_EQ(Current("Duplex"), "None");
    EXPECT_EQ(Current("Staple"), "None");

    Qvpf::CFinalSolutionsInfo settable;
    settable.SetSolution("Duplex", "DuplexLongEdge");
    settable.SetSolution("Staple", "Corner");
    EXPECT_TRUE(Manager().ApplySolutionOptions(settable));
    EXPECT_EQ(Current("Duplex"), "DuplexLongEdge");
    EXPECT_EQ(Current("Staple"), "Corner");
}

// The sample with the user's warning setting, kept per printer by the shell's "do not show again" box.
class SampleWarningTest : public SampleActionTest {
protected:
    SampleWarningTest()
    {
        extraDescription_ =
            "*Feature: WarningDisplaying\n{\n*InputType: PickOne\n*DefaultOption: Show\n"
            "*Option: Show\n*Option: NotShow\n}\n";
    }
};

TEST_F(SampleWarningTest, ATickedBoxStopsTheQuestionsAndNotices)
{
    EXPECT_EQ(Current("WarningDisplaying"), "Show");
    // A notice after the change of media, and a question before the stapling.
    Given({{"PaperSize", "Envelope"}, {"MediaType", "Plain"}, {"Duplex", "DuplexLongEdge"}});
    qvp::SetMessageBoxAnswers({{IDOK, false}});
    EXPECT_TRUE(Apply("MediaType", "Envelope"));
    EXPECT_EQ(Current("Duplex"), "None");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Settings changed|The following settings were changed to match:"
                                                 "\n    2-Sided Printing: Off|48"}));

    Given({{"PaperSize", "A4"}, {"MediaType", "Plain"}, {"OutputBin", "FaceUp"}});
    qvp::SetMessageBoxAnswers({{IDNO, false}});
    EXPECT_FALSE(Apply("Staple", "Corner"));
    EXPECT_EQ(Current("Staple"), "None");
    EXPECT_EQ(Current("OutputBin"), "FaceUp");
    std::vector<qvp::MessageBoxRecord> shown = qvp::MessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].hasCheckBox);
    EXPECT_EQ(shown[0].style, 68u);
    EXPECT_EQ(Qvpf::WideToUtf8(shown[0].caption), "Change of settings");
    EXPECT_EQ(Qvpf::WideToUtf8(shown[0].text),
              "Setting Staple to Top Left changes the following settings:\n    Output Tray: Face Up"
              "\nDo you want to continue?\n    Output Tray: Face Down\n");
    qvp::ClearMessageBoxLog();

    // Yes, and do not ask again: committed, and the warnings are off from then on.
    qvp::SetMessageBoxAnswers({{IDYES, true}});
    EXPECT_TRUE(Apply("Staple", "Corner"));
    EXPECT_EQ(Current("Staple"), "Corner");
    EXPECT_EQ(Current("OutputBin"), "Standard");
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Current("WarningDisplaying"), "NotShow");

    Given({{"Staple", "None"}, {"OutputBin", "FaceUp"}});
    EXPECT_TRUE(Apply("Staple", "DualLeft"));
    EXPECT_EQ(Current("OutputBin"), "Standard");
    Given({{"PaperSize", "Envelope"}, {"MediaType", "Plain"}, {"Duplex", "DuplexLongEdge"}, {"Staple", "None"}});
    EXPECT_TRUE(Apply("MediaType", "Envelope"));
    EXPECT_EQ(Current("Duplex"), "None");
    EXPECT_TRUE(Boxes().empty());
    qvp::SetMessageBoxAnswers({});
}

}  // namespace
