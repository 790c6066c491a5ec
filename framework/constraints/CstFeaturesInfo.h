// State levels of features, one entry per feature in order of first addition.
#pragma once

#include <vector>

#include "framework/constraints/CstEntries.h"

namespace Qvpf {

class CCstFeaturesInfo {
public:
    virtual ~CCstFeaturesInfo() = default;
    virtual const std::vector<FeatureStateEntry>& GetList() const { return list_; }
    // A known feature takes the level only when it is higher.
    virtual void Add(const std::string& feature, int level);
    // Marks the feature locked by the administrator; a feature not yet listed is added at NORMAL.
    void SetLocked(const std::string& feature);
    // The other record overrides this one (forced arrays over normal ones), except that a level of
    // kRefusingLevel or more is not replaced by a lower one below it.
    virtual void Merge(const CCstFeaturesInfo& other);
    virtual void Clear() { list_.clear(); }

private:
    std::vector<FeatureStateEntry> list_;
};

}  // namespace Qvpf
