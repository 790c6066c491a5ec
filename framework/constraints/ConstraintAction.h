// Action objects carry out a change of a setting once the engine has said which constraint governs it:
// one class per action kind. Solve resolves the change through the follow-up resolution and commits the
// solutions to the device model manager without showing anything.
#pragma once

#include <memory>
#include <string>

#include "framework/constraints/FinalSolutionsInfo.h"

namespace Qvpf {

class ICstHandler;
class IDeviceModelMgr;

class CConstraintAction {
public:
    explicit CConstraintAction(int kind) : kind_(kind) {}
    virtual ~CConstraintAction() = default;
    CConstraintAction(const CConstraintAction&) = delete;
    CConstraintAction& operator=(const CConstraintAction&) = delete;

    // The kind the action was made for.
    int GetKind() const { return kind_; }
    // Resolves and commits the change without messages; true when the change and all its consequences
    // were committed.
    virtual bool Solve(const std::string& feature, const std::string& option, IDeviceModelMgr* model,
                       ICstHandler* handler);
    // Sets every pair in list order. True when every pair was set; when the manager fails or refuses one,
    // the pairs set before it are taken back and the answer is false.
    virtual bool CommitSolutions(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions);

private:
    int kind_;
};

// A new action object of the class for the kind; the caller owns it.
std::unique_ptr<CConstraintAction> CreateConstraintAction(int kind);

}  // namespace Qvpf
