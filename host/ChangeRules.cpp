/*
 * Judges changes to a printer's settings and carries them out through the constraint rules.
 * MakeSheetChanges checks the whole list of pairs against the printer, builds the constraint
 * handler, layout and resources around the bound manager, then takes the pairs in order. For each
 * pair SheetRefusal can stop the change before a rule runs, ApplyConstraintAction makes it, and
 * ResolutionFailure is asked for a reason when that fails. The pairs share one manager and one
 * settings store, so a later pair is judged against what the earlier ones left.
 */
#include "host/ChangeRules.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstFeaturesInfo.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/FinalSolutionsInfo.h"
#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/features/Feature.h"
#include "framework/settings/CustomizeInfo.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "host/model/StoredSettings.h"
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
    // The present option is accepted before locks and rules are looked at, so asking for the value
    // a locked or hidden feature already has gives no refusal.
    if (SUCCEEDED(data.GetOption(feature, &current)) && current == option) return {};
    Qvpf::CCstFeaturesInfo states;
    // When the states cannot be collected there is no refusal here; in MakeSheetChanges the
    // constraint action then decides.
    if (!data.CollectFeatureStates(nullptr, 0, &states)) return {};
    for (const auto& entry : states.GetList()) {
        if (entry.feature != feature) continue;
        // A lock is decided before the level: a request for the locked option passes whatever the
        // level says, and another option gets the administrator's message, with the locked value
        // when it can be read.
        if (entry.locked) {
            Qvpf::CCustomizeInfo customize(data.GetDeviceModelMgr());
            if (customize.IsLockedTo(feature, option)) return {};
            std::string locked;
            return "the administrator locked \"" + feature + "\"" +
                   (customize.GetDefaultOption(feature, &locked) ? " to \"" + locked + "\"" : std::string());
        }
        // Without a handler the level cannot be judged and the change passes. The first entry for
        // the feature settles the answer; later entries are not read.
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
    // This runs the resolution for its explanation. Success gives an empty answer, and a failure
    // may also leave the text empty, so callers need a message of their own.
    if (data.ResolveWithFollowUps(nullptr, 0, feature, option, &solutions)) return {};
    return solutions.failure;
}

namespace {

// Whether the printer has the feature and, for a feature with a list of options, the option is one of them;
// for a number or a text, whether the value lies within the feature's limits.
bool Check(Qvpf::CDeviceModelMgr& manager, const FeaturePair& pair)
{
    Qvpf::CFeature* feature = manager.FindFeature(pair.first.c_str());
    if (!feature) {
        std::cerr << "the printer has no feature \"" << pair.first << "\"\n";
        return false;
    }
    if (manager.GetInputType(pair.first) != Qvpf::FeatureInputType_PickOne) {
        // E_INVALIDARG alone means a value outside the limits; another result, even a failure
        // code, lets the value through to the later steps.
        if (feature->CheckValueLimits(pair.second.c_str()) != E_INVALIDARG) return true;
        std::cerr << "feature \"" << pair.first << "\" takes " << feature->GetValueLimits().Describe() << ", not \""
                  << pair.second << "\"\n";
        return false;
    }
    std::vector<std::string> options;
    // If the options cannot be listed, nothing matches and the pair is reported as having no such
    // option.
    if (SUCCEEDED(manager.EnumOptions(pair.first, &options, 0)))
        for (const std::string& option : options)
            if (option == pair.second) return true;
    std::cerr << "feature \"" << pair.first << "\" has no option \"" << pair.second << "\"\n";
    return false;
}

}  // namespace

bool MakeSheetChanges(BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description,
                      const std::vector<FeaturePair>& pairs,
                      const std::function<std::string(const std::string& feature)>& notKept,
                      const Qvpf::SettingsSnapshot* putBack)
{
    Qvpf::CDeviceModelMgr& manager = bound.Manager();
    StoredSettings& store = bound.Settings();
    // The whole list is checked before the first change, so a misspelled name in the last pair
    // ends the call with nothing to put back.
    for (const FeaturePair& pair : pairs)
        if (!Check(manager, pair)) return false;
    std::unique_ptr<Qvpf::CCstHandler> handler = Qvpf::CCstHandler::Create(description, &manager);
    if (!handler) {
        std::cerr << "the printer's constraint rules cannot be read\n";
        return false;
    }
    // The layout names the string DLLs that the messages take their texts from; without it the facade takes
    // those that the description names.
    Qvpf::CLayoutHandler layout;
    bool layoutRead = false;
    try {
        layoutRead = layout.Initialize(description, &manager);
    } catch (const std::invalid_argument& e) {
        std::cerr << "the printer's layout cannot be read (" << e.what()
                  << "); messages take their texts from the description\n";
    }
    // The data manager below is handed plain pointers to the handler, layout and resources. They
    // are declared before it and so outlive it; keep that order.
    Qvpf::CResourceHandler resources(description->GetSourceFolder());
    Qvpf::CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    data.SetCstHandler(handler.get());
    data.SetResourceHandler(&resources);
    if (layoutRead) data.SetLayoutHandler(&layout);

    // Standard output is flushed first so that text already printed there comes before the reason.
    // The snapshot undoes the earlier pairs of the list as well as the current one. The answer is
    // always false, so callers can return it directly.
    auto giveUp = [&](const std::string& why) {
        std::cout.flush();
        std::cerr << why << "; no setting is changed\n";
        if (putBack && !manager.ApplySettingsSnapshot(*putBack)) std::cerr << "some settings could not be put back\n";
        return false;
    };
    for (const auto& [feature, option] : pairs) {
        // The result is dropped on purpose: a refusal recorded earlier must not be blamed on this
        // pair when the list is taken again after the action.
        store.TakeRefusals();
        const std::string change = "the change " + feature + "=" + option + " was refused";
        if (std::string refusal = SheetRefusal(data, feature, option); !refusal.empty())
            return giveUp(change + ": " + refusal);
        if (!data.ApplyConstraintAction(feature, option, handler.get(), HWND(nullptr))) {
            const std::string failure = ResolutionFailure(data, feature, option);
            return giveUp(failure.empty() ? change : change + ": " + failure);
        }
        // The rules may have made further changes; a value the settings store did not take is never passed
        // over as if it had been made.
        const std::vector<std::string> refused = store.TakeRefusals();
        if (!refused.empty())
            return giveUp("the printer's settings cannot hold " + refused.front() + " (asked for by " + feature +
                          "=" + option + ")");
        // An empty std::function throws when called, so it is tested first and counts as having no
        // objection.
        if (std::string why = notKept ? notKept(feature) : std::string(); !why.empty()) return giveUp(why);
    }
    return true;
}

}  // namespace qvhost
