// Why one change is constrained: the highest action kind of the entries that applied, the features
// whose values made them apply, the changes or requirements they name, the message key, and the values
// macros looked at.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/CstEntries.h"

namespace Qvpf {

class CWhyCstInfo {
public:
    virtual ~CWhyCstInfo() = default;
    virtual void Clear();
    virtual const std::vector<FeatureValueEntry>& GetTargets() const { return targets_; }
    virtual const std::vector<FeatureValueEntry>& GetSwitchValues() const { return switchValues_; }
    virtual const std::vector<FeatureValueEntry>& GetConditions() const { return conditions_; }
    virtual int GetActionKind() const { return actionKind_; }
    virtual const std::string& GetMessageKey() const { return messageKey_; }
    virtual void SetActionKind(int kind) { actionKind_ = kind; }
    virtual void SetMessageKey(const std::string& key) { messageKey_ = key; }
    // Appends unless the feature is listed already (the first value stays).
    virtual void AddTarget(const std::string& feature, const std::string& value, int level);
    virtual void AddSwitchValue(const std::string& reference, const std::string& value, int level);
    virtual void AddCondition(const std::string& feature, const std::string& option, int level);

private:
    int actionKind_ = 0;
    std::vector<FeatureValueEntry> targets_;
    std::vector<FeatureValueEntry> conditions_;
    std::string messageKey_;
    std::vector<FeatureValueEntry> switchValues_;
};

}  // namespace Qvpf
