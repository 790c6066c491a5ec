// The record classes of the constraint engine.
#include <algorithm>

#include "framework/constraints/CstFeaturesInfo.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/constraints/FinalSolutionsInfo.h"
#include "framework/constraints/WhyCstInfo.h"

namespace Qvpf {

namespace {

// Whether a merged level replaces an own level: a forced refusal always wins, and a forced lesser
// level does not undo a normal refusal.
bool MergeReplaces(int own, int other) { return !(other < kRefusingLevel && own >= kRefusingLevel); }

}  // namespace

// Levels only rise here, so the order of calls does not affect the final level: 1, then 3, then 2
// leaves 3. The list keeps the order in which features were first added.
void CCstFeaturesInfo::Add(const std::string& feature, int level)
{
    for (auto& entry : list_) {
        if (entry.feature == feature) {
            if (level > entry.level) entry.level = level;
            return;
        }
    }
    list_.push_back({feature, level});
}

// The lock needs an entry to sit on, so a feature not yet listed is first added at level 0;
// without that the loop would find nothing to mark.
void CCstFeaturesInfo::SetLocked(const std::string& feature)
{
    // Level 0 (NORMAL) raises nothing: the rules' level stays.
    Add(feature, 0);
    for (auto& entry : list_)
        if (entry.feature == feature) entry.locked = true;
}

// Unlike Add, this can lower a level: an own level below kRefusingLevel takes the incoming one
// even if that is smaller. The order of merges therefore matters.
void CCstFeaturesInfo::Merge(const CCstFeaturesInfo& other)
{
    for (const auto& incoming : other.GetList()) {
        auto it = std::find_if(list_.begin(), list_.end(),
                               [&](const FeatureStateEntry& e) { return e.feature == incoming.feature; });
        if (it == list_.end()) {
            list_.push_back(incoming);
            continue;
        }
        if (MergeReplaces(it->level, incoming.level)) it->level = incoming.level;
        // A lock from either side survives, even when the own level was kept.
        it->locked = it->locked || incoming.locked;
    }
}

void CCstOptionsInfo::Add(const std::string& option, int level, const std::string& messageKey)
{
    for (auto& entry : list_) {
        if (entry.option == option) {
            // On an equal level the first key stays: level 2 with "a", then level 2 with "b",
            // keeps "a".
            if (level > entry.level) {
                entry.level = level;
                entry.messageKey = messageKey;
            }
            return;
        }
    }
    list_.push_back({option, level, messageKey});
}

void CCstOptionsInfo::Merge(const CCstOptionsInfo& other)
{
    for (const auto& incoming : other.GetList()) {
        auto it = std::find_if(list_.begin(), list_.end(),
                               [&](const OptionStateEntry& e) { return e.option == incoming.option; });
        // An equal level does replace here, so in the same example a merged "b" would take the
        // place of "a".
        if (it == list_.end()) {
            list_.push_back(incoming);
        } else if (MergeReplaces(it->level, incoming.level)) {
            it->level = incoming.level;
            it->messageKey = incoming.messageKey;
        }
    }
}

// Needed before reuse, since AddTarget would otherwise ignore a new value for a feature left from
// the previous use.
void CWhyCstInfo::Clear()
{
    targets_.clear();
    conditions_.clear();
    switchValues_.clear();
    actionKind_ = 0;
    messageKey_.clear();
}

// The first target of a feature wins, even if a later call brings another value or a higher level.
void CWhyCstInfo::AddTarget(const std::string& feature, const std::string& value, int level)
{
    for (const auto& entry : targets_)
        if (entry.feature == feature) return;
    targets_.push_back({feature, value, level});
}

void CWhyCstInfo::AddSwitchValue(const std::string& reference, const std::string& value, int level)
{
    // Repeats are kept, in call order.
    switchValues_.push_back({reference, value, level});
}

void CWhyCstInfo::AddCondition(const std::string& feature, const std::string& option, int level)
{
    conditions_.push_back({feature, option, level});
}

// Both parts must match; a feature listed with another value gives false.
bool CFinalSolutionsInfo::Contains(const std::string& feature, const std::string& option) const
{
    return std::any_of(list_.begin(), list_.end(),
                       [&](const FeatureValueEntry& e) { return e.feature == feature && e.value == option; });
}

// The last value wins, the reverse of AddTarget. A known feature keeps its place and its level,
// and a new one starts at level 0.
void CFinalSolutionsInfo::SetSolution(const std::string& feature, const std::string& option)
{
    for (auto& entry : list_) {
        if (entry.feature == feature) {
            entry.value = option;
            return;
        }
    }
    list_.push_back({feature, option, 0});
}

}  // namespace Qvpf
