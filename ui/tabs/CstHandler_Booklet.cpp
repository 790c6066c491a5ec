/*
 * Narrows the wrapped handler's option states by adding HIDE entries for booklet options that
 * other settings rule out. The deciding states are asked of the inner handler, not of this object,
 * so the override never calls itself. The checks run from the widest to the narrowest, and the
 * first two return as soon as they hit.
 */
#include "ui/tabs/CstHandler_Booklet.h"

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/model/IDataMgr.h"

namespace Qvui {

namespace {

constexpr const char* kBookletOptions[] = {"On", "OnFold", "OnFoldAndStaple"};

void Hide(Qvpf::CCstOptionsInfo* states, const char* option) { states->Add(option, Qvpf::HIDE, ""); }

}  // namespace

int CCstHandler_Booklet::OptionLevel(const std::string& feature, const std::string& option)
{
    Qvpf::ICstHandler* inner = GetInner();
    // A separate list keeps the entries of the feature asked about here out of the caller's
    // states.
    Qvpf::CCstOptionsInfo options;
    if (!inner || !inner->CollectOptionStates(nullptr, 0, feature, &options)) return 0;
    for (const Qvpf::OptionStateEntry& entry : options.GetList())
        if (entry.option == option) return entry.level;
    return 0;
}

bool CCstHandler_Booklet::CollectOptionStates(void* context, int contextValue, const std::string& feature,
                                              Qvpf::CCstOptionsInfo* states)
{
    Qvpf::ICstHandler* inner = GetInner();
    if (!inner || !inner->CollectOptionStates(context, contextValue, feature, states)) return false;

    std::string button;
    // Without a data manager or the button's feature, the button counts as not refused.
    const bool buttonRefused = dataMgr_ && dataMgr_->GetFeature("BTN_T013_OpenPosterBooklet", &button) &&
                               IsRefused(inner->GetFeatureState(button));
    if (buttonRefused || IsRefused(inner->GetFeatureState("PageLayout")) ||
        IsRefused(OptionLevel("PageLayout", "Booklet"))) {
        for (const char* option : kBookletOptions) Hide(states, option);
        return true;
    }
    if (IsRefused(inner->GetFeatureState("BookletFinishing"))) {
        Hide(states, "OnFold");
        Hide(states, "OnFoldAndStaple");
        return true;
    }
    if (IsRefused(OptionLevel("BookletFinishing", "Fold"))) Hide(states, "OnFold");
    if (IsRefused(OptionLevel("BookletFinishing", "FoldAndStaple"))) Hide(states, "OnFoldAndStaple");
    return true;
}

}  // namespace Qvui
