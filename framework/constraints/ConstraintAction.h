// Action objects carry out a change of a setting once the engine has said which constraint governs it:
// one class per action kind. Apply resolves the change through the follow-up resolution, tells the user
// or asks for consent through a constraint message, and commits the solutions to the device model
// manager, or refuses the change. Solve does the same without ever showing a message.
#pragma once

#include <memory>
#include <string>

#include "framework/constraints/FinalSolutionsInfo.h"

namespace Qvpf {

class CCstMessageCreator;
class CWhyCstInfo;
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
    // Carries the change out with its consequences and the messages of the kind; true when the change and
    // all its consequences were committed. why is the explanation CreateActionFor filled (its message key
    // and targets; null counts as an empty one); the creator makes the messages (without one, a kind that
    // must ask refuses and the others show nothing).
    virtual bool Apply(const std::string& feature, const std::string& option, IDeviceModelMgr* model,
                       CWhyCstInfo* why, ICstHandler* handler, CCstMessageCreator* creator) = 0;
    // Resolves and commits the change without messages; true when the change and all its consequences
    // were committed.
    virtual bool Solve(const std::string& feature, const std::string& option, IDeviceModelMgr* model,
                       ICstHandler* handler);
    // CommitAllOrNone.
    virtual bool CommitSolutions(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions);

protected:
    // The engine's resolution with its follow-ups for locked settings; true when a consistent set of
    // changes was found.
    static bool Resolve(ICstHandler* handler, const std::string& feature, const std::string& option,
                        CFinalSolutionsInfo* solutions);
    // After a failed resolution: commits an alternative the follow-ups put in place of the change (once),
    // shows the warning the engine asked for, and answers false.
    bool RefuseUnresolved(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions, CCstMessageCreator* creator);
    // Commits the solutions; when that fails (nothing of them stays), warns that the settings could not be
    // adjusted and answers false.
    bool CommitOrWarn(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions, CCstMessageCreator* creator);
    // Shows the message the creator makes for the key; nothing without a creator.
    static void ShowByKey(CCstMessageCreator* creator, const std::string& key);

private:
    int kind_;
};

// Sets every pair of the solutions in list order through the manager; true when every pair was set. When
// the manager fails or refuses one (a lock answers S_FALSE), the pairs set before it get their previous
// options back, newest first, and the answer is false: nothing of the solutions stays.
bool CommitAllOrNone(IDeviceModelMgr* model, const CFinalSolutionsInfo& solutions);

// A new action object of the class for the kind; the caller owns it.
std::unique_ptr<CConstraintAction> CreateConstraintAction(int kind);

}  // namespace Qvpf
