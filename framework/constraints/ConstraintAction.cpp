#include "framework/constraints/ConstraintAction.h"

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
        return model && SUCCEEDED(model->SetOption(feature, option));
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
        CommitSolutions(model, solutions);
        return true;
    }
    // The follow-up resolution may have put an alternative in place of a change a lock blocks.
    if (solutions.commitAnyway) CommitSolutions(model, solutions);
    return false;
}

bool CConstraintAction::CommitSolutions(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions)
{
    if (!model) return false;
    // A single pair the manager refuses does not stop the others.
    for (const auto& entry : solutions.GetList()) model->SetOption(entry.feature, entry.value);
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
