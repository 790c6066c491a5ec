#include "framework/constraints/ConstraintAction.h"

#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/FollowUps.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

// A pair that no constraint governs (or that is only marked) is set as it is.
class CConstraintAction_Normal : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Solve(const std::string& feature, const std::string& option, IDeviceModelMgr* model, ICstHandler*) override
    {
        // S_FALSE is a lock refusing the option: not a change that was made.
        return model && model->SetOption(feature, option) == S_OK;
    }
};

// The kinds whose follow-up changes are resolved and committed: they differ only in what they tell or
// ask the user, which Solve never does.
class CConstraintAction_SilentChange : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
};

class CConstraintAction_Change : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
};

class CConstraintAction_SelectionChange : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
};

class CConstraintAction_Selection : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
};

// A refused change.
class CConstraintAction_NotAllow : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Solve(const std::string&, const std::string&, IDeviceModelMgr*, ICstHandler*) override { return false; }
};

// States that no change may reach (shown, checked, dimmed, hidden) and kinds this system does not know.
class CConstraintAction_NoSolution : public CConstraintAction {
public:
    using CConstraintAction::CConstraintAction;
    bool Solve(const std::string&, const std::string&, IDeviceModelMgr*, ICstHandler*) override { return false; }
};

bool CConstraintAction::Solve(const std::string& feature, const std::string& option, IDeviceModelMgr* model,
                              ICstHandler* handler)
{
    if (!model || !handler) return false;
    CFinalSolutionsInfo solutions;
    if (ResolveWithFollowUps(handler, nullptr, 0, feature, option, &solutions)) {
        return CommitSolutions(model, solutions);
    }
    // The follow-up resolution may have put an alternative in place of a change a lock blocks.
    if (solutions.commitAnyway) CommitSolutions(model, solutions);
    return false;
}

bool CConstraintAction::CommitSolutions(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions)
{
    if (!model) return false;
    // A solution is only consistent as a whole: when the manager fails or refuses one pair (a lock answers
    // S_FALSE), the pairs set before it get their previous options back, newest first, and nothing of the
    // solution stays.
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
