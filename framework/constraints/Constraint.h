// One entry of a constraints array, LIST(subject, action, items, message): the subject names a feature
// and optionally a target of it; the action says what happens when the subject matches; the items are
// the settings that follow or are required; the message key names the explanation shown to the user.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/CstEntries.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/constraints/Target.h"
#include "framework/constraints/WhyCstInfo.h"

namespace Qvpf {

class CCstDMM;

// The parts of an entry text; false when it has no "(" or fewer than three parts.
bool SplitConstraintText(const std::string& text, std::string* subject, std::string* action, std::string* items,
                         std::string* message);

class CConstraint {
public:
    // Neither the view nor the access is owned.
    CConstraint(CCstDMM* view, CDXDAccess* access) : view_(view), access_(access) {}
    virtual ~CConstraint() = default;
    CConstraint(const CConstraint&) = delete;
    CConstraint& operator=(const CConstraint&) = delete;

    virtual int GetAction() const { return action_; }
    virtual int GetTargetKind() const { return targetKind_; }
    virtual const std::string& GetFeature() const { return feature_; }
    // A length target of this feature accepts the text.
    virtual bool IsMatchText(const std::string& feature, const std::u16string& text);
    // The subject target of this feature accepts the option.
    virtual bool IsMatch(const std::string& feature, const std::string& option);
    // Adds the subject's options with this entry's action and message key.
    virtual bool GetAllowedOptions(CCstOptionsInfo* info);
    // Adds this entry's feature and its current value as a target of the explanation.
    virtual bool DescribeTo(CWhyCstInfo* why);
    // Raises the explanation's kind, sets its key and adds the items as conditions.
    virtual bool ApplyTo(CWhyCstInfo* why);
    // Copies what the macros looked at into the explanation; false when nothing was recorded.
    virtual bool ReportSwitchValues(CWhyCstInfo* why);
    // Reads and parses the description entry; false when its text cannot be read or split.
    virtual bool Load(const DxdNode& entry);
    // Parses an entry text.
    bool LoadText(const std::string& text);

    const std::vector<SolutionEntry>& GetItems() const { return items_; }
    // The subject's target; null for a whole-feature entry.
    CTarget* GetTarget() const { return target_.get(); }
    const std::string& GetMessageKey() const { return messageKey_; }

private:
    int ReadAction(const std::string& word);
    void ReadItems(const std::string& text);
    bool ResolveItemOption(const SolutionEntry& item, std::string* option);

    CCstDMM* view_;
    CDXDAccess* access_;
    int action_ = 0;
    int targetKind_ = 0;
    std::string feature_;
    std::unique_ptr<CTarget> target_;
    std::vector<SolutionEntry> items_;
    std::string messageKey_;
    bool excludesSameAsPaperSize_ = false;
};

}  // namespace Qvpf
