// The changes that resolve a change, one per feature, and how the user is told about them.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/CstEntries.h"

namespace Qvpf {

class CFinalSolutionsInfo {
public:
    virtual ~CFinalSolutionsInfo() = default;
    virtual const std::vector<FeatureValueEntry>& GetList() const { return list_; }
    virtual bool Contains(const std::string& feature, const std::string& option) const;
    // A listed feature takes the new option in place; otherwise the pair is appended.
    virtual void SetSolution(const std::string& feature, const std::string& option);
    // Empties the list; the flags keep their values.
    virtual void Clear() { list_.clear(); }
    virtual void SetMessageWanted(bool wanted) { messageWanted_ = wanted; }
    virtual bool IsMessageWanted() const { return messageWanted_; }
    // The second warning text replaces the first when set.
    virtual bool UsesSecondWarning() const { return secondWarning_; }
    virtual void SetSecondWarning(bool second) { secondWarning_ = second; }

    // Set by the follow-up resolution when the list was replaced by an alternative that the caller
    // commits although the resolution failed.
    bool commitAnyway = false;
    // Why the engine found no solution, when it knows more than that the rules refuse the change (a
    // follow-up onto a feature the printer lacks, a search cut off); empty otherwise.
    std::string failure;

private:
    std::vector<FeatureValueEntry> list_;
    bool messageWanted_ = false;
    bool secondWarning_ = false;
};

}  // namespace Qvpf
