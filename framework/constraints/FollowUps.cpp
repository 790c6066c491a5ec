#include "framework/constraints/FollowUps.h"

#include <algorithm>

#include "framework/constraints/CstHandler.h"
#include "framework/settings/CustomizeInfo.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
constexpr char kMultipleUp[] = "MultipleUp";
constexpr char kImageOrder[] = "ImageOrder";
constexpr char kInstallableOptionList[] = "InstallableOptionList";
constexpr char kDefaultOption[] = "DefaultOption";

IDeviceModelMgr* ManagerOf(ICstHandler* handler)
{
    CCstDMM* view = handler ? handler->GetDMM() : nullptr;
    return view ? view->GetModel() : nullptr;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the paper can take the place of a paper-size change that a lock blocks: it is the locked paper
// when the paper size itself is locked, the states allow it and what it brings, and its own follow-ups,
// resolved as those of any change, leave every locked setting alone. Committing a paper without its
// follow-ups would leave a combination the rules forbid. Its solutions are added to the record, if any.
bool StandsInFor(ICstHandler* handler, const std::string& paper, CFinalSolutionsInfo* solutions)
{
    CCustomizeInfo customize(ManagerOf(handler));
    if (customize.IsNotChange(kPaperSize) && !customize.IsLockedTo(kPaperSize, paper)) return false;
    if (!CheckSolutionAllowed(handler, nullptr, 0, kPaperSize, paper, true)) return false;
    CFinalSolutionsInfo own;
    if (!handler->ResolveChange(nullptr, 0, kPaperSize, paper, &own)) return false;
    std::vector<FeatureValueEntry> entries = own.GetList();
    std::vector<std::string> locked;
    if (SplitLockedSolutions(handler, &entries, &locked)) return false;
    if (solutions)
        for (const auto& entry : own.GetList()) solutions->SetSolution(entry.feature, entry.value);
    return true;
}

// The first paper of the manager's list that stands in for a blocked change.
bool FirstStandIn(ICstHandler* handler, std::string* paperSize, CFinalSolutionsInfo* solutions)
{
    IDeviceModelMgr* manager = ManagerOf(handler);
    std::vector<std::string> options;
    if (!manager || FAILED(manager->EnumOptions(kPaperSize, &options, 0))) return false;
    for (const auto& option : options) {
        if (StandsInFor(handler, option, solutions)) {
            *paperSize = option;
            return true;
        }
    }
    return false;
}

// The paper size to commit in place of a blocked change, with its own solutions; false when the present
// paper size stands or none can take its place.
bool FindStandIn(ICstHandler* handler, std::string* paperSize, CFinalSolutionsInfo* solutions)
{
    paperSize->clear();
    IDeviceModelMgr* manager = ManagerOf(handler);
    CCstDMM* view = handler->GetDMM();
    if (!manager || !view) return false;
    std::string current;
    if (SUCCEEDED(manager->GetOption(kPaperSize, &current)) &&
        CheckSolutionAllowed(handler, nullptr, 0, kPaperSize, current, true))
        return false;
    std::vector<std::string> defaults;
    if (FAILED(view->GetFeatureAttribute(kPaperSize, kDefaultOption, &defaults)) || defaults.empty()) return false;
    if (StandsInFor(handler, defaults.front(), solutions)) *paperSize = defaults.front();
    else FirstStandIn(handler, paperSize, solutions);
    return !paperSize->empty();
}

}  // namespace

bool ResolveWithFollowUps(ICstHandler* handler, void* context, int contextValue, const std::string& feature,
                          const std::string& option, CFinalSolutionsInfo* solutions)
{
    if (!handler || !solutions) return false;
    if (!handler->ResolveChange(context, contextValue, feature, option, solutions)) return false;
    IDeviceModelMgr* manager = ManagerOf(handler);
    if (manager && manager->IsCustomizedDriver())
        return FollowUpResolution(handler, context, contextValue, feature, solutions);
    return true;
}

bool FollowUpResolution(ICstHandler* handler, void* context, int contextValue, const std::string& feature,
                        CFinalSolutionsInfo* solutions)
{
    if (!handler || !solutions) return false;
    // Every feature of the solution is checked against the locks, whichever feature was changed: a
    // locked setting is never changed behind the administrator's back.
    std::vector<FeatureValueEntry> remaining = solutions->GetList();
    std::vector<std::string> locked;
    if (!SplitLockedSolutions(handler, &remaining, &locked)) return true;

    // More pages per sheet with a locked page order: the change stands when the locked order stays
    // consistent with everything else the change brings.
    if (feature == kMultipleUp && Contains(locked, kImageOrder) &&
        ResolveImageOrderLock(handler, context, contextValue, locked, remaining)) {
        solutions->Clear();
        for (const auto& entry : remaining) solutions->SetSolution(entry.feature, entry.value);
        return true;
    }

    FlagInstallableOptionLocks(handler, solutions, locked);
    std::string paperSize;
    CFinalSolutionsInfo standIn;
    if (feature == kPaperSize && FindStandIn(handler, &paperSize, &standIn)) {
        // The other paper comes with its own follow-ups, as any change does.
        solutions->Clear();
        for (const auto& entry : standIn.GetList()) solutions->SetSolution(entry.feature, entry.value);
        solutions->commitAnyway = true;
    } else {
        solutions->commitAnyway = false;
    }
    std::string names;
    for (const auto& name : locked) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    solutions->failure = "the rules would change " + names + ", which the administrator locked";
    return false;
}

bool SplitLockedSolutions(ICstHandler* handler, std::vector<FeatureValueEntry>* entries,
                          std::vector<std::string>* lockedFeatures)
{
    if (!handler || !entries || !lockedFeatures) return false;
    CCustomizeInfo customize(ManagerOf(handler));
    bool moved = false;
    std::vector<FeatureValueEntry> kept;
    for (auto& entry : *entries) {
        // Setting a locked feature to the very value it is locked to is no conflict.
        if (customize.IsNotChange(entry.feature) && !customize.IsLockedTo(entry.feature, entry.value)) {
            lockedFeatures->push_back(entry.feature);
            moved = true;
        } else {
            kept.push_back(std::move(entry));
        }
    }
    *entries = std::move(kept);
    return moved;
}

bool CheckOptionState(ICstHandler* handler, void* context, int contextValue, const std::string& feature,
                      const std::string& option)
{
    if (!handler) return false;
    CCstOptionsInfo states;
    handler->CollectOptionStates(context, contextValue, feature, &states);
    for (const auto& state : states.GetList())
        if (state.option == option) return handler->IsActionAcceptable(state.level);
    return true;
}

bool CheckSolutionAllowed(ICstHandler* handler, void* context, int contextValue, const std::string& feature,
                          const std::string& option, bool restore)
{
    if (!CheckOptionState(handler, context, contextValue, feature, option)) return false;
    CWhyCstInfo why;
    handler->GetConstraint(context, contextValue, feature, option, &why, restore);
    for (const auto& condition : why.GetConditions())
        if (!CheckOptionState(handler, context, contextValue, condition.feature, condition.value)) return false;
    return true;
}

bool FindAlternativePaperSize(ICstHandler* handler, std::string* paperSize)
{
    if (!handler || !paperSize) return false;
    return FindStandIn(handler, paperSize, nullptr);
}

bool FirstAllowedPaperSize(ICstHandler* handler, std::string* paperSize)
{
    if (!handler || !paperSize) return false;
    return FirstStandIn(handler, paperSize, nullptr);
}

bool ResolveImageOrderLock(ICstHandler* handler, void* context, int contextValue,
                           const std::vector<std::string>& lockedFeatures,
                           const std::vector<FeatureValueEntry>& remaining)
{
    CCstDMM* view = handler ? handler->GetDMM() : nullptr;
    if (!view) return false;
    view->ClearOverlay();
    for (const auto& entry : remaining) view->SetTentativeValue(entry.feature, entry.value);

    auto consistent = [&] {
        for (const auto& entry : remaining)
            if (!CheckSolutionAllowed(handler, context, contextValue, entry.feature, entry.value, false)) return false;
        for (const auto& name : lockedFeatures) {
            std::string value;
            // A locked value that cannot be read cannot be shown to fit.
            if (FAILED(view->GetCurrentValue(name, &value))) return false;
            CWhyCstInfo why;
            handler->GetConstraint(context, contextValue, name, value, &why, false);
            for (const auto& condition : why.GetConditions()) {
                bool clashes = std::any_of(remaining.begin(), remaining.end(), [&](const FeatureValueEntry& e) {
                    return e.feature == condition.feature && e.value != condition.value;
                });
                if (clashes) return false;
            }
            if (!CheckSolutionAllowed(handler, context, contextValue, name, value, false)) return false;
        }
        return true;
    };
    bool answer = consistent();
    view->ClearOverlay();
    return answer;
}

void FlagInstallableOptionLocks(ICstHandler* handler, CFinalSolutionsInfo* solutions,
                                const std::vector<std::string>& lockedFeatures)
{
    if (!solutions) return;
    solutions->SetMessageWanted(true);
    CCstDMM* view = handler ? handler->GetDMM() : nullptr;
    std::vector<std::string> installable;
    if (!view || FAILED(view->GetOptionList(kInstallableOptionList, &installable, 0))) return;
    for (const auto& name : lockedFeatures)
        if (Contains(installable, name)) solutions->SetSecondWarning(true);
}

}  // namespace Qvpf
