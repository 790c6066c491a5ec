// "qvhost constraints": what the constraint engine says about one change of a printer's settings, over the
// installed printer's device-model manager (as the plug-ins have it) and the settings given on the command
// line.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/util/TextConversion.h"
#include "host/ChangeRules.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"

namespace qvhost {
namespace {

using Pair = FeaturePair;

// The leading whole number of a feature's limit ("*MinValue:", "*MaxValue:"); false when it has none.
bool ReadLimit(Qvpf::CDeviceModelMgr& manager, const std::string& feature, const char* key, int32_t* limit)
{
    std::vector<std::string> values;
    if (FAILED(manager.GetFeatureAttribute(feature, key, &values)) || values.empty()) return false;
    return Qvpf::ParseSigned(values.front().c_str(), limit);
}

// Whether the option may be the feature's: one of its listed options, a whole number within its limits, or
// any text, by the feature's input type. The manager stores what it is given, so the command checks first.
bool Accepts(Qvpf::CDeviceModelMgr& manager, const std::string& feature, const std::string& option)
{
    switch (manager.GetInputType(feature)) {
    case Qvpf::FeatureInputType_Integer: {
        int32_t value = 0, limit = 0;
        if (!Qvpf::ParseSigned(option.c_str(), &value)) return false;
        if (ReadLimit(manager, feature, "*MinValue:", &limit) && value < limit) return false;
        if (ReadLimit(manager, feature, "*MaxValue:", &limit) && value > limit) return false;
        return true;
    }
    case Qvpf::FeatureInputType_Text: return true;
    default: {
        std::vector<std::string> options;
        if (FAILED(manager.EnumOptions(feature, &options, 0))) return false;
        return std::find(options.begin(), options.end(), option) != options.end();
    }
    }
}

// Whether the manager knows the feature and takes the option; says why not on stderr.
bool Check(Qvpf::CDeviceModelMgr& manager, const Pair& pair)
{
    if (!manager.FindFeature(pair.first.c_str())) {
        std::cerr << "the printer has no feature \"" << pair.first << "\"\n";
        return false;
    }
    if (!Accepts(manager, pair.first, pair.second)) {
        std::cerr << "feature \"" << pair.first << "\" has no option \"" << pair.second << "\"\n";
        return false;
    }
    return true;
}

int Explain(Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn* description,
            const std::vector<Pair>& pairs)
{
    for (const Pair& pair : pairs)
        if (!Check(manager, pair)) return 1;
    for (size_t i = 0; i + 1 < pairs.size(); ++i) {
        // S_FALSE is a feature the administrator locked: the option was not taken.
        if (manager.SetOption(pairs[i].first, pairs[i].second) != S_OK) {
            std::cerr << "\"" << pairs[i].first << "\" cannot be set to \"" << pairs[i].second << "\"\n";
            return 1;
        }
    }
    const auto& [feature, option] = pairs.back();
    std::unique_ptr<Qvpf::CCstHandler> handler = Qvpf::CCstHandler::Create(description, &manager);
    // The questions go through the facade, as the settings dialogs ask them: its feature states carry the
    // administrator's locks and its resolution the follow-ups that respect them.
    Qvpf::CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    data.SetCstHandler(handler.get());

    // The states are those of the current settings, before the change is looked at.
    Qvpf::CCstFeaturesInfo featureStates;
    data.CollectFeatureStates(nullptr, 0, &featureStates);
    Qvpf::CCstOptionsInfo optionStates;
    data.CollectOptionStates(nullptr, 0, feature, &optionStates);

    Qvpf::CWhyCstInfo why;
    data.GetConstraintDefault(nullptr, 0, feature, option, &why);
    // What the settings path does: a sheet does not change a feature it shows disabled or locked; the
    // actions of the refusing kinds change nothing; the others commit the resolution with its follow-ups.
    std::string reason = SheetRefusal(data, feature, option);
    Qvpf::CFinalSolutionsInfo solutions;
    const int kind = why.GetActionKind();
    const bool acting = kind <= Qvpf::SELECTION || kind == Qvpf::MARKED;
    const bool resolved = reason.empty() && acting &&
                          data.ResolveWithFollowUps(nullptr, 0, feature, option, &solutions);
    if (reason.empty() && acting && !resolved) reason = solutions.failure;

    std::cout << "explain " << KindWord(kind) << "\n";
    std::cout << "resolve " << (resolved ? "true" : "false") << "\n";
    if (resolved)
        for (const auto& entry : solutions.GetList())
            std::cout << "solution " << entry.feature << "=" << ShownOption(manager, entry.feature, entry.value)
                      << "\n";
    if (!reason.empty()) std::cout << "reason " << reason << "\n";
    std::vector<Qvpf::FeatureStateEntry> features = featureStates.GetList();
    std::stable_sort(features.begin(), features.end(),
                     [](const auto& a, const auto& b) { return a.feature < b.feature; });
    for (const auto& entry : features)
        if (entry.level != Qvpf::NORMAL || entry.locked)
            std::cout << "feature " << entry.feature << " " << KindWord(entry.level)
                      << (entry.locked ? " locked" : "") << "\n";
    // Only the feature's own options: a rule may name others (a misspelt one, or one the model lacks).
    std::vector<std::string> own;
    const bool listed = manager.GetInputType(feature) == Qvpf::FeatureInputType_PickOne &&
                        SUCCEEDED(manager.EnumOptions(feature, &own, 0));
    for (const auto& entry : optionStates.GetList()) {
        if (entry.level == Qvpf::NORMAL) continue;
        if (listed && std::find(own.begin(), own.end(), entry.option) == own.end()) continue;
        std::cout << "option " << feature << "=" << entry.option << " " << KindWord(entry.level) << "\n";
    }
    return 0;
}

int Run(const Args& all)
{
    // It takes no options: a word that looks like one is refused rather than taken for a name.
    Args args = OptionReader().Read(all, 0, Placement::Anywhere);
    if (args.size() < 2) throw UsageError("constraints needs a printer name and at least one FEATURE=OPTION");
    std::vector<Pair> pairs;
    for (size_t i = 1; i < args.size(); ++i) pairs.push_back(ReadFeaturePair(args[i]));

    return WithPrinterManager(args[0],
                              [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn* description) {
                                  return Explain(manager, description, pairs);
                              });
}

Registration reg({"constraints", "explain and resolve one change of a printer's settings by its constraint rules",
                  "usage: qvhost constraints PRINTER [FEATURE=OPTION ...] FEATURE=OPTION\n"
                  "  the leading pairs become the current settings (the others keep their defaults); the last\n"
                  "  pair is the change. Prints, one item per line:\n"
                  "    explain KIND              the action kind that governs the change\n"
                  "    resolve true|false        whether \"qvhost settings\" makes the change: a feature\n"
                  "                              the sheet shows disabled, hidden or locked is not\n"
                  "                              changed, and the rest needs a consistent set of changes\n"
                  "    solution FEATURE=OPTION   each change of that set (only under resolve true)\n"
                  "    reason TEXT               why not, when more is known than the kind says\n"
                  "    feature FEATURE KIND [locked]  each feature whose state is not NORMAL or that the\n"
                  "                              administrator locked, by name\n"
                  "    option FEATURE=OPTION KIND  each option of the changed feature whose state is not NORMAL\n"
                  "  (states are those of the current settings, before the change)\n",
                  Run});

}  // namespace
}  // namespace qvhost
