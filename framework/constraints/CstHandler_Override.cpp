/*
 * Answers constraint questions by handing them to the handler in inner_ and returning its answer
 * as it stands. Every method tests the pointer first, so a wrapper built on null gives a fixed
 * answer instead of crashing. Two methods differ: ResolveChange goes through ResolveWithFollowUps,
 * and IsActionAcceptable falls back on the interface's own rule. The methods store nothing, so an
 * answer depends only on the wrapped handler and the arguments.
 */
#include "framework/constraints/CstHandler_Override.h"

#include "framework/constraints/FollowUps.h"

namespace Qvpf {

bool CCstHandler_Override::CollectFeatureStates(void* context, int contextValue, CCstFeaturesInfo* states)
{
    return inner_ && inner_->CollectFeatureStates(context, contextValue, states);
}

bool CCstHandler_Override::GetForcedFeatureStates(CCstFeaturesInfo** states)
{
    return inner_ && inner_->GetForcedFeatureStates(states);
}

bool CCstHandler_Override::CollectOptionStates(void* context, int contextValue, const std::string& feature,
                                               CCstOptionsInfo* states)
{
    return inner_ && inner_->CollectOptionStates(context, contextValue, feature, states);
}

bool CCstHandler_Override::GetConstraint(void* context, int contextValue, const std::string& feature,
                                         const std::string& option, CWhyCstInfo* why, bool restore)
{
    return inner_ && inner_->GetConstraint(context, contextValue, feature, option, why, restore);
}

bool CCstHandler_Override::GetConstraintWithSwitches(void* context, int contextValue, const std::string& feature,
                                                     const std::string& option, CWhyCstInfo* why)
{
    return inner_ && inner_->GetConstraintWithSwitches(context, contextValue, feature, option, why);
}

bool CCstHandler_Override::ResolveChange(void* context, int contextValue, const std::string& feature,
                                         const std::string& option, CFinalSolutionsInfo* solutions)
{
    // The helper is given inner_, not this object, so answers a subclass overrides are not
    // consulted during the resolution.
    return inner_ && ResolveWithFollowUps(inner_, context, contextValue, feature, option, solutions);
}

bool CCstHandler_Override::RefreshFeatureStates() { return inner_ && inner_->RefreshFeatureStates(); }

int CCstHandler_Override::GetFeatureState(const std::string& feature)
{
    // A caller cannot tell the 0 of a missing handler from a 0 the wrapped handler returned.
    return inner_ ? inner_->GetFeatureState(feature) : 0;
}

bool CCstHandler_Override::EvaluateMacro(const std::string& macroText, const std::string& feature,
                                         OptionList* options)
{
    return inner_ && inner_->EvaluateMacro(macroText, feature, options);
}

CCstDMM* CCstHandler_Override::GetDMM() { return inner_ ? inner_->GetDMM() : nullptr; }

bool CCstHandler_Override::IsActionAcceptable(int kind)
{
    // The qualified call picks the interface's body directly; an unqualified one would come back
    // to this override and recurse without end.
    return inner_ ? inner_->IsActionAcceptable(kind) : ICstHandler::IsActionAcceptable(kind);
}

}  // namespace Qvpf
