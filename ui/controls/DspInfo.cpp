/*
 * Keeps what bindings have in common: the feature's name and display name, and a display state
 * translated from the constraint engine's level. Update binds the name first, because the state
 * and option queries that follow ask about the feature just bound. CreateDspInfo probes the
 * model's attributes only to choose a class, so the caller still has to bind the feature.
 */
#include "ui/controls/DspInfo.h"

#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/model/IDataMgr.h"
#include "ui/controls/DspInfo_Select.h"
#include "ui/controls/DspInfo_SelectText.h"
#include "ui/controls/DspInfo_Text.h"
#include "ui/controls/DspInfo_Value.h"

namespace Qvui {

bool ReadFirstFeatureValue(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& key,
                           std::string* value)
{
    if (!dataMgr) return false;
    std::vector<std::string> values;
    if (FAILED(dataMgr->GetFeatureAttribute(feature, key, &values)) || values.empty()) return false;
    *value = values.front();
    return true;
}

bool CDspInfo::SetFeature(const std::string& name)
{
    if (name == feature_) return false;
    feature_ = name;
    // A failed lookup clears the text, so the previous feature's display name cannot linger.
    if (!dataMgr_ || !dataMgr_->GetFeatureDisplayName(feature_, &displayName_)) displayName_.clear();
    // UpdateState keeps the old state for some levels, so without this reset a hidden feature's
    // state would pass to the next one bound.
    state_ = kStateNormal;
    return true;
}

bool CDspInfo::UpdateState()
{
    Qvpf::ICstHandler* handler = GetModelContext();
    if (!handler) return false;
    int next = state_;
    // Engine levels and display states are numbered differently: level 7 gives kStateNormal,
    // although 7 is kStateDimmed. After level 10 gave kStateHidden, level 3 keeps it and reports
    // no change.
    switch (handler->GetFeatureState(feature_)) {
    case 0:
    case 7: next = kStateNormal; break;
    case 8: next = kStateChecked; break;
    case 9: next = kStateDimmed; break;
    case 10: next = kStateHidden; break;
    default: break;  // option-level answers keep the state the feature had
    }
    const bool changed = next != state_;
    state_ = next;
    return changed;
}

bool CDspInfo::Update(const std::string& name)
{
    // Three separate results, because a short-circuit in the return would skip the later updates
    // once one reported a change.
    const bool bound = SetFeature(name);
    const bool state = UpdateState();
    const bool options = UpdateOptionStates();
    return bound || state || options;
}

Qvpf::ICstHandler* CDspInfo::GetModelContext() const
{
    if (context_) return context_;
    return dataMgr_ ? dataMgr_->GetCstHandler() : nullptr;
}

CDspInfo* CreateDspInfo(Qvpf::IDataMgr* dataMgr, const std::string& feature, Qvpf::ICstHandler* modelContext)
{
    std::string unused;
    std::vector<std::string> options;
    // Options are tested first, so a feature with both options and "*MaxValue:" is bound as a
    // list.
    if (dataMgr && SUCCEEDED(dataMgr->EnumOptions(feature, &options, 0)) && !options.empty()) {
        if (ReadFirstFeatureValue(dataMgr, feature, "*MaxLength:", &unused))
            return new CDspInfo_SelectText(dataMgr, modelContext);
        return new CDspInfo_Select(dataMgr, modelContext);
    }
    if (ReadFirstFeatureValue(dataMgr, feature, "*MaxValue:", &unused))
        return new CDspInfo_Value(dataMgr, modelContext);
    if (ReadFirstFeatureValue(dataMgr, feature, "*MaxLength:", &unused))
        return new CDspInfo_Text(dataMgr, modelContext);
    return new CDspInfo(dataMgr, modelContext);
}

}  // namespace Qvui
