// State levels and message keys of the options of one feature, one entry per option in order of
// first addition.
#pragma once

#include <vector>

#include "framework/constraints/CstEntries.h"

namespace Qvpf {

class CCstOptionsInfo {
public:
    virtual ~CCstOptionsInfo() = default;
    virtual const std::vector<OptionStateEntry>& GetList() const { return list_; }
    // A known option takes level and key only when the level is higher.
    virtual void Add(const std::string& option, int level, const std::string& messageKey);
    // As CCstFeaturesInfo::Merge; a replaced entry takes level and key together.
    virtual void Merge(const CCstOptionsInfo& other);
    // Empty again, as made (the list keeps its storage for the next use).
    void Clear() { list_.clear(); }

private:
    std::vector<OptionStateEntry> list_;
};

}  // namespace Qvpf
