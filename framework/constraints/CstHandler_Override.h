// A handler that wraps another and passes every question on to it. Dialogs that need the engine's answers
// bent for a few features of their own derive from it and answer those questions themselves; everything
// else stays the engine's.
#pragma once

#include <memory>
#include <string>

#include "framework/constraints/CstHandler.h"

namespace Qvpf {

class CCstHandler_Override : public ICstHandler {
public:
    // The wrapped handler is not owned and must outlive the wrapper.
    explicit CCstHandler_Override(ICstHandler* inner) : inner_(inner) {}
    // Frees the wrapper only; the wrapped handler stays usable.
    ~CCstHandler_Override() override = default;
    CCstHandler_Override(const CCstHandler_Override&) = delete;
    CCstHandler_Override& operator=(const CCstHandler_Override&) = delete;

    // Passed on to the wrapped handler unchanged (false, 0 or null without one).
    bool CollectFeatureStates(void* context, int contextValue, CCstFeaturesInfo* states) override;
    bool GetForcedFeatureStates(CCstFeaturesInfo** states) override;
    bool CollectOptionStates(void* context, int contextValue, const std::string& feature,
                             CCstOptionsInfo* states) override;
    bool GetConstraint(void* context, int contextValue, const std::string& feature, const std::string& option,
                       CWhyCstInfo* why, bool restore) override;
    bool GetConstraintWithSwitches(void* context, int contextValue, const std::string& feature,
                                   const std::string& option, CWhyCstInfo* why) override;
    // The engine's resolution of the wrapped handler followed by its follow-up resolution.
    bool ResolveChange(void* context, int contextValue, const std::string& feature, const std::string& option,
                       CFinalSolutionsInfo* solutions) override;
    bool RefreshFeatureStates() override;
    int GetFeatureState(const std::string& feature) override;
    bool EvaluateMacro(const std::string& macroText, const std::string& feature, OptionList* options) override;
    CCstDMM* GetDMM() override;
    bool IsActionAcceptable(int kind) override;
    // GetConstraintDefault and CreateActionFor keep the interface's bodies, which ask this object's own
    // (possibly overridden) GetConstraint and GetConstraintDefault.

    // The wrapped handler, for a subclass that needs the engine's own answer.
    virtual ICstHandler* GetInner() { return inner_; }

private:
    ICstHandler* inner_;
};

}  // namespace Qvpf
