#include "framework/constraints/ConstraintAction.h"

#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstMessageCreator.h"
#include "framework/constraints/CstMessages.h"
#include "framework/constraints/FollowUps.h"
#include "framework/constraints/WhyCstInfo.h"
#include "framework/features/FeatureLogic.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// The warnings after a failed resolution: the first, or the second when a locked installable option
// blocks the solution.
constexpr char kWarningUnresolved[] = "WARNING_113";
constexpr char kWarningInstallable[] = "WARNING_115";

const std::string& KeyOf(const CWhyCstInfo* why)
{
    static const std::string none;
    return why ? why->GetMessageKey() : none;
}

const std::vector<FeatureValueEntry>& TargetsOf(const CWhyCstInfo* why)
{
    static const std::vector<FeatureValueEntry> none;
    return why ? why->GetTargets() : none;
}

}  // namespace

// A pair that no constraint governs (or that is only marked) is set as it is.
class CConstraintAction_Normal : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Apply(const std::string& feature, const std::string& option, IDeviceModelMgr* model, CWhyCstInfo*,
               ICstHandler* handler, CCstMessageCreator*) override
    {
        return Solve(feature, option, model, handler);
    }
    bool Solve(const std::string& feature, const std::string& option, IDeviceModelMgr* model, ICstHandler*) override
    {
        // S_FALSE is a lock refusing the option: not a change that was made.
        return model && model->SetOption(feature, option) == S_OK;
    }
};

// The follow-up changes are made without a word.
class CConstraintAction_SilentChange : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Apply(const std::string& feature, const std::string& option, IDeviceModelMgr* model, CWhyCstInfo*,
               ICstHandler* handler, CCstMessageCreator* creator) override
    {
        if (!model || !handler) return false;
        CFinalSolutionsInfo solutions;
        if (!Resolve(handler, feature, option, &solutions)) return RefuseUnresolved(model, solutions, creator);
        return CommitOrWarn(model, solutions, creator);
    }
};

// The follow-up changes are made, and the user is told which (while warnings are on). The notice comes
// after the commit, so that it only ever lists changes that were made.
class CConstraintAction_Change : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Apply(const std::string& feature, const std::string& option, IDeviceModelMgr* model, CWhyCstInfo* why,
               ICstHandler* handler, CCstMessageCreator* creator) override
    {
        if (!model || !handler) return false;
        CFinalSolutionsInfo solutions;
        if (!Resolve(handler, feature, option, &solutions)) return RefuseUnresolved(model, solutions, creator);
        if (!CommitOrWarn(model, solutions, creator)) return false;
        if (creator && IsWarningDisplayOn(model)) {
            std::unique_ptr<CCstMessage> notice = creator->CreateByAction(CHANGE, KeyOf(why));
            if (notice) notice->ShowConflict(feature, option, solutions.GetList());
        }
        return true;
    }
};

// The user is asked (in a box that offers not to ask again) before the follow-up changes are made.
class CConstraintAction_SelectionChange : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Apply(const std::string& feature, const std::string& option, IDeviceModelMgr* model, CWhyCstInfo* why,
               ICstHandler* handler, CCstMessageCreator* creator) override
    {
        if (!model || !handler) return false;
        CFinalSolutionsInfo solutions;
        // A change without a solution is refused: a yes to it would change nothing, and an alternative the
        // follow-ups put in its place is committed once, here.
        if (!Resolve(handler, feature, option, &solutions)) return RefuseUnresolved(model, solutions, creator);
        if (IsWarningDisplayOn(model)) {
            // Without a question there is no consent.
            std::unique_ptr<CCstMessage> message = creator ? creator->CreateByAction(SELECTIONCHANGE, KeyOf(why))
                                                           : nullptr;
            auto* question = dynamic_cast<CCstMessage_08*>(message.get());
            if (!question) return false;
            if (!question->ShowWithArgs(feature, option, TargetsOf(why), solutions.GetList())) return false;
        }
        return CommitOrWarn(model, solutions, creator);
    }
};

// The user is asked through the message's conflict display, whatever the warning setting.
class CConstraintAction_Selection : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Apply(const std::string& feature, const std::string& option, IDeviceModelMgr* model, CWhyCstInfo* why,
               ICstHandler* handler, CCstMessageCreator* creator) override
    {
        if (!model || !handler) return false;
        CFinalSolutionsInfo solutions;
        if (!Resolve(handler, feature, option, &solutions)) return RefuseUnresolved(model, solutions, creator);
        std::unique_ptr<CCstMessage> question = creator ? creator->CreateByAction(SELECTION, KeyOf(why)) : nullptr;
        if (!question || !question->ShowConflict(feature, option, solutions.GetList())) return false;
        return CommitOrWarn(model, solutions, creator);
    }
};

// A refused change: the user is shown which settings stand in the way.
class CConstraintAction_NotAllow : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Apply(const std::string& feature, const std::string& option, IDeviceModelMgr*, CWhyCstInfo* why,
               ICstHandler*, CCstMessageCreator* creator) override
    {
        std::unique_ptr<CCstMessage> message = creator ? creator->CreateByAction(NOTALLOW, KeyOf(why)) : nullptr;
        if (message) message->ShowConflict(feature, option, TargetsOf(why));
        return false;
    }
    bool Solve(const std::string&, const std::string&, IDeviceModelMgr*, ICstHandler*) override { return false; }
};

// States that no change may reach (shown, checked, dimmed, hidden) and kinds this system does not know:
// refused without a word.
class CConstraintAction_NoSolution : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Apply(const std::string&, const std::string&, IDeviceModelMgr*, CWhyCstInfo*, ICstHandler*,
               CCstMessageCreator*) override
    {
        return false;
    }
    bool Solve(const std::string&, const std::string&, IDeviceModelMgr*, ICstHandler*) override { return false; }
};

bool CConstraintAction::Resolve(ICstHandler* handler, const std::string& feature, const std::string& option,
                                CFinalSolutionsInfo* solutions)
{
    return ResolveWithFollowUps(handler, nullptr, 0, feature, option, solutions);
}

bool CConstraintAction::RefuseUnresolved(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions,
                                         CCstMessageCreator* creator)
{
    if (solutions.commitAnyway) CommitSolutions(model, solutions);
    if (solutions.IsMessageWanted())
        ShowByKey(creator, solutions.UsesSecondWarning() ? kWarningInstallable : kWarningUnresolved);
    return false;
}

bool CConstraintAction::CommitOrWarn(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions,
                                     CCstMessageCreator* creator)
{
    if (CommitSolutions(model, solutions)) return true;
    ShowByKey(creator, kWarningUnresolved);
    return false;
}

void CConstraintAction::ShowByKey(CCstMessageCreator* creator, const std::string& key)
{
    if (!creator) return;
    if (std::unique_ptr<CCstMessage> message = creator->CreateByKey(key)) message->Show();
}

bool CConstraintAction::Solve(const std::string& feature, const std::string& option, IDeviceModelMgr* model,
                              ICstHandler* handler)
{
    if (!model || !handler) return false;
    CFinalSolutionsInfo solutions;
    if (Resolve(handler, feature, option, &solutions)) return CommitSolutions(model, solutions);
    // The follow-up resolution may have put an alternative in place of a change a lock blocks.
    if (solutions.commitAnyway) CommitSolutions(model, solutions);
    return false;
}
bool CConstraintAction::CommitSolutions(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions)
{
    return CommitAllOrNone(model, solutions);
}

bool CommitAllOrNone(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions)
{
    if (!model) return false;
    // A solution is only consistent as a whole.
    struct Previous {
        const std::string* feature;
        std::string option;
    };
    std::vector<Previous> previous;
    previous.reserve(solutions.GetList().size());
    for (const auto& entry : solutions.GetList()) {
        std::string before;
        // A feature whose option cannot be read has nothing to go back to.
        if (SUCCEEDED(model->GetOption(entry.feature, &before))) previous.push_back({&entry.feature, before});
        if (model->SetOption(entry.feature, entry.value) != S_OK) {
            for (auto it = previous.rbegin(); it != previous.rend(); ++it) model->SetOption(*it->feature, it->option);
            return false;
        }
    }
    return true;
}

std::unique_ptr<CConstraintAction> CreateConstraintAction(int kind)
{
    switch (kind) {
    case NORMAL:
    case MARKED: return std::make_unique<CConstraintAction_Normal>(kind);
    case SILENTCHANGE: return std::make_unique<CConstraintAction_SilentChange>(kind);
    case CHANGE: return std::make_unique<CConstraintAction_Change>(kind);
    case SELECTIONCHANGE: return std::make_unique<CConstraintAction_SelectionChange>(kind);
    case SELECTION: return std::make_unique<CConstraintAction_Selection>(kind);
    case NOTALLOW: return std::make_unique<CConstraintAction_NotAllow>(kind);
    default: return std::make_unique<CConstraintAction_NoSolution>(kind);
    }
}

}  // namespace Qvpf
