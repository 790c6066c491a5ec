#include "host/ChangeRules.h"

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstFeaturesInfo.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/FinalSolutionsInfo.h"
#include "framework/settings/CustomizeInfo.h"
#include "win/error.h"

namespace qvhost {

std::string KindWord(int kind)
{
    for (const auto& word : Qvpf::kActionWords)
        if (word.kind == kind) return word.word;
    return std::to_string(kind);
}

std::string SheetRefusal(Qvpf::IDataMgr& data, const std::string& feature, const std::string& option)
{
    std::string current;
    if (SUCCEEDED(data.GetOption(feature, &current)) && current == option) return {};
    Qvpf::CCstFeaturesInfo states;
    if (!data.CollectFeatureStates(nullptr, 0, &states)) return {};
    for (const auto& entry : states.GetList()) {
        if (entry.feature != feature) continue;
        if (entry.locked) {
            Qvpf::CCustomizeInfo customize(data.GetDeviceModelMgr());
            if (customize.IsLockedTo(feature, option)) return {};
            std::string locked;
            return "the administrator locked \"" + feature + "\"" +
                   (customize.GetDefaultOption(feature, &locked) ? " to \"" + locked + "\"" : std::string());
        }
        Qvpf::ICstHandler* handler = data.GetCstHandler();
        if (handler && !handler->IsActionAcceptable(entry.level))
            return "\"" + feature + "\" is " + KindWord(entry.level) + " with the current settings";
        return {};
    }
    return {};
}

std::string ResolutionFailure(Qvpf::IDataMgr& data, const std::string& feature, const std::string& option)
{
    Qvpf::CFinalSolutionsInfo solutions;
    if (data.ResolveWithFollowUps(nullptr, 0, feature, option, &solutions)) return {};
    return solutions.failure;
}

}  // namespace qvhost
