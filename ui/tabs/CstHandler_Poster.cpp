/*
 * Carries out a settings change and then checks the poster against it. The handler makes the
 * action, and the action calls back the handler's CheckPoster once the change has been applied.
 */
#include "ui/tabs/CstHandler_Poster.h"

#include "framework/constraints/WhyCstInfo.h"
#include "framework/model/IDeviceModelMgr.h"
#include "ui/tabs/CstPosterChecker.h"

namespace Qvui {

std::unique_ptr<Qvpf::CConstraintAction> CCstHandler_Poster::CreateActionFor(const std::string& feature,
                                                                             const std::string& option,
                                                                             Qvpf::CWhyCstInfo* why)
{
    Qvpf::CWhyCstInfo local;
    // The kind is read from the explanation, so a caller that passes null gets a local one in its
    // place.
    if (!why) why = &local;
    GetConstraintDefault(nullptr, 0, feature, option, why);
    return std::make_unique<CConstraintAction_Poster>(why->GetActionKind(), this);
}

bool CCstHandler_Poster::CheckPoster(const std::string& feature, const std::string& option)
{
    CCstPosterChecker checker(dataMgr_, owner_);
    if (!checker.Init(feature, option)) return false;
    checker.Check(feature, option);
    return true;
}

bool CConstraintAction_Poster::Apply(const std::string& feature, const std::string& option,
                                     Qvpf::IDeviceModelMgr* model, Qvpf::CWhyCstInfo* why, Qvpf::ICstHandler* handler,
                                     Qvpf::CCstMessageCreator* creator)
{
    // Targets or conditions mean a constraint was hit; if the ordinary action then fails, the
    // poster check is skipped.
    if (why && (!why->GetTargets().empty() || !why->GetConditions().empty())) {
        std::unique_ptr<Qvpf::CConstraintAction> ordinary = Qvpf::CreateConstraintAction(why->GetActionKind());
        if (!ordinary || !ordinary->Apply(feature, option, model, why, handler, creator)) return false;
    } else if (model) {
        model->SetOption(feature, option);
    }
    // True says that the check ran, not that the poster fits: CheckPoster drops the verdict.
    return poster_ && poster_->CheckPoster(feature, option);
}

}  // namespace Qvui
