/*
 * Checks options against locks and constraints, and writes resolved or default values back through
 * the data manager. The selectability test goes in order through the feature's own lock, the
 * locked values that refuse the option and the locked features its solutions would move, and ends
 * at the first refusal. The tests on the current option read it first and then look it up in a
 * list fetched for that call. Follow-ups and resets write with SetOption and do not look at its
 * result.
 */
#include "framework/features/OptionStates.h"

#include <list>
#include <set>
#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/model/IDataMgr.h"
#include "framework/settings/CustomizeInfo.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// A layout deeper than this is not the description's own tree; the walk stops there.
constexpr int kMaxLayoutDepth = 64;

// Sets the features of each child and then descends into it, so the start node's own features are
// not touched. The visited set is shared by the whole walk: insert reports false for a node met
// before, which ends a cycle.
void ResetBelow(IDataMgr* data, const std::string& node, int depth, std::set<std::string>* visited)
{
    if (depth >= kMaxLayoutDepth || !visited->insert(node).second) return;
    std::list<std::string> children;
    if (!data->EnumLayout(node, &children, true)) return;
    for (const std::string& child : children) {
        std::vector<std::string> features;
        if (data->GetFeatures(child, &features)) {
            for (const std::string& feature : features) {
                std::vector<std::string> defaults;
                // A feature without a readable default keeps its current value.
                if (SUCCEEDED(data->GetFeatureAttribute(feature, "DefaultOption", &defaults)) && !defaults.empty())
                    data->SetOption(feature, defaults.front());
            }
        }
        ResetBelow(data, child, depth + 1, visited);
    }
}

}  // namespace

bool IsOptionSelectable(IDataMgr* data, const std::string& feature, const std::string& option)
{
    if (!data) return true;
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    CDriverCustomizeInfo driver(manager, data->GetPrinter());
    std::string current;
    if (!driver.IsCustomized()) return true;
    if (SUCCEEDED(data->GetOption(feature, &current)) && current == option) return true;

    CCustomizeInfo customize(manager);
    // A locked feature still accepts the one value it is locked to.
    if (customize.IsNotChange(feature) && !customize.IsLockedTo(feature, option)) return false;

    CWhyCstInfo why;
    if (data->GetConstraintDefault(nullptr, 0, feature, option, &why)) {
        const int kind = why.GetActionKind();
        if (kind == NOTALLOW || kind == DIMOUT || kind == HIDE) {
            // The option is refused because of a value the administrator holds in place.
            for (const FeatureValueEntry& target : why.GetTargets())
                if (customize.IsLockedTo(target.feature, target.value)) return false;
        }
    }

    // When no resolution is found there are no moves to check, and the option counts as
    // selectable.
    CFinalSolutionsInfo solutions;
    if (data->ResolveWithFollowUps(nullptr, 0, feature, option, &solutions)) {
        // A solution that moves a locked feature away from its value cannot be carried out.
        for (const FeatureValueEntry& solution : solutions.GetList())
            if (customize.IsNotChange(solution.feature) && !customize.IsLockedTo(solution.feature, solution.value))
                return false;
    }
    return true;
}

bool ApplyFollowUps(IDataMgr* data, const std::string& feature, const std::string& option)
{
    CFinalSolutionsInfo solutions;
    if (!data || !data->ResolveWithFollowUps(nullptr, 0, feature, option, &solutions)) return false;
    // A failed set neither stops the remaining ones nor changes the result.
    for (const FeatureValueEntry& entry : solutions.GetList()) data->SetOption(entry.feature, entry.value);
    return true;
}

bool IsOptionMarked(IDataMgr* data, const std::string& feature, const std::string& option)
{
    CCstOptionsInfo states;
    if (!data || !data->CollectOptionStates(nullptr, 0, feature, &states)) return false;
    // An option missing from the collected states counts as not marked.
    for (const OptionStateEntry& entry : states.GetList())
        if (entry.option == option && entry.level == MARKED) return true;
    return false;
}

bool IsCurrentOptionMarked(IDataMgr* data, const std::string& feature)
{
    std::string current;
    if (!data || FAILED(data->GetOption(feature, &current))) return false;
    return IsOptionMarked(data, feature, current);
}

bool IsCurrentOptionListed(IDataMgr* data, const std::string& feature)
{
    if (!data) return false;
    std::string current;
    // Unlike in IsCurrentOptionMarked, a failed read does not end the test: the empty text is
    // looked up instead.
    if (FAILED(data->GetOption(feature, &current))) current.clear();
    std::vector<std::string> options;
    if (FAILED(data->EnumOptions(feature, &options, 0))) return false;
    for (const std::string& option : options)
        if (option == current) return true;
    return false;
}

bool ResetGroupToDefaults(IDataMgr* data, const std::string& node)
{
    if (!data) return true;
    std::set<std::string> visited;
    ResetBelow(data, node, 0, &visited);
    return true;
}

}  // namespace Qvpf
