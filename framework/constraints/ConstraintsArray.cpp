#include "framework/constraints/ConstraintsArray.h"

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstDMM.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// Whole-feature entries and ":" entries are results only: they never act as a condition.
bool IsCondition(const CConstraint& entry)
{
    return entry.GetTargetKind() != TargetKind_Feature && entry.GetTargetKind() != TargetKind_Event;
}

// An entry that gives its subject's options a state when it is active.
bool GivesOptionStates(const CConstraint& entry) { return entry.GetAction() != NORMAL && IsCondition(entry); }

}  // namespace

std::unique_ptr<CConstraintsArray> CConstraintsArray::Create(CDXDAccess* access, CCstDMM* view, const DxdNode& entry)
{
    auto array = std::make_unique<CConstraintsArray>(access, view);
    array->LoadConstraints(entry);
    return array;
}

bool CConstraintsArray::LoadConstraints(const DxdNode& entry)
{
    if (!access_) return false;
    // By position, so that two entries with the same text both count.
    DxdNode child;
    for (DWORD i = 0; access_->GetChildNode(&entry, kConstraintKey, i, &child); ++i) {
        auto constraint = std::make_unique<CConstraint>(view_, access_);
        // An entry that cannot be split constrains nothing; the rest of the array still holds.
        if (constraint->Load(child)) entries_.push_back(std::move(constraint));
    }
    return true;
}

bool CConstraintsArray::IsActive(const CConstraint& entry)
{
    if (!view_) return false;
    for (const auto& other : entries_) {
        if (other.get() == &entry || !IsCondition(*other)) continue;
        const std::string& feature = other->GetFeature();
        bool read = false, holds = false;
        if (other->GetTargetKind() == TargetKind_Length) {
            std::u16string value;
            read = SUCCEEDED(view_->GetCurrentValueW(feature, &value));
            holds = read && other->IsMatchText(feature, value);
        } else {
            std::string value;
            read = SUCCEEDED(view_->GetCurrentValue(feature, &value));
            holds = read && other->IsMatch(feature, value);
        }
        if (read && !holds) return false;
        // A condition on a feature this printer does not have counts as met; one on a feature it has but
        // whose value cannot be read does not.
        if (!read && view_->IsFeatureUsable(feature)) return false;
    }
    return true;
}

bool CConstraintsArray::CollectFeatureStates(void*, int, CCstFeaturesInfo* states)
{
    if (!states) return false;
    for (const auto& entry : entries_)
        if (entry->GetTargetKind() == TargetKind_Feature && IsActive(*entry))
            states->Add(entry->GetFeature(), entry->GetAction());
    return true;
}

bool CConstraintsArray::CollectOptionStates(void*, int, const std::string& feature, CCstOptionsInfo* states)
{
    if (!states) return false;
    for (const auto& entry : entries_) {
        if (GivesOptionStates(*entry) && entry->GetFeature() == feature && IsActive(*entry))
            entry->GetAllowedOptions(states);
    }
    return true;
}

void CConstraintsArray::CollectOptionSubjects(std::unordered_set<std::string>* features) const
{
    for (const auto& entry : entries_)
        if (GivesOptionStates(*entry)) features->insert(entry->GetFeature());
}

bool CConstraintsArray::Evaluate(void*, int, const std::string& feature, const std::string& option, CWhyCstInfo* why)
{
    if (!why) return false;
    for (const auto& entry : entries_) {
        CMacroSwitchMap* map = view_ ? view_->GetSwitchMap() : nullptr;
        if (map) map->Clear();
        if (entry->GetAction() == NORMAL || !entry->IsMatch(feature, option) || !IsActive(*entry)) continue;
        for (const auto& other : entries_)
            if (other != entry && IsCondition(*other)) other->DescribeTo(why);
        entry->ApplyTo(why);
        if (map) ReportSwitchValues(why);
    }
    return true;
}

bool CConstraintsArray::ReportSwitchValues(CWhyCstInfo* why)
{
    if (!why) return false;
    for (const auto& entry : entries_)
        if (entry->GetTargetKind() != TargetKind_Event) entry->ReportSwitchValues(why);
    return true;
}

bool CConstraintsArray::IsStaticHide()
{
    return entries_.size() == 1 && entries_.front()->GetAction() == HIDE &&
           entries_.front()->GetTargetKind() == TargetKind_Feature;
}

}  // namespace Qvpf
