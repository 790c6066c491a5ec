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
    if (feature == kPaperSize && FindAlternativePaperSize(handler, &paperSize) && !paperSize.empty()) {
        solutions->Clear();
        solutions->SetSolution(kPaperSize, paperSize);
        solutions->commitAnyway = true;
    } else {
        solutions->commitAnyway = false;
    }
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
    if (CheckSolutionAllowed(handler, nullptr, 0, kPaperSize, defaults.front(), true)) *paperSize = defaults.front();
    else FirstAllowedPaperSize(handler, paperSize);
    return !paperSize->empty();
}

bool FirstAllowedPaperSize(ICstHandler* handler, std::string* paperSize)
{
    if (!handler || !paperSize) return false;
    IDeviceModelMgr* manager = ManagerOf(handler);
    std::vector<std::string> options;
    if (!manager || FAILED(manager->EnumOptions(kPaperSize, &options, 0))) return false;
    for (const auto& option : options) {
        if (CheckSolutionAllowed(handler, nullptr, 0, kPaperSize, option, true)) {
            *paperSize = option;
            return true;
        }
    }
    return false;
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
