// "qvhost settings": an installed printer's features with their current options, read through the
// printer's device-model manager as the plug-ins read them; with FEATURE=OPTION pairs, each change first
// goes through the data-manager facade as the user interface makes it, constraint messages and all.
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/model/DeviceModel_public.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/MessageAnswers.h"
#include "host/PrinterDescription.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "win/msgbox.h"

namespace qvhost {
namespace {

using Pair = FeaturePair;

void Line(Qvpf::CDeviceModelMgr& manager, PCSTR feature)
{
    PCSTR option = nullptr;
    if (SUCCEEDED(manager.GetOption(feature, &option)) && option) {
        std::cout << feature << "=" << option << "\n";
        return;
    }
    // After the lines before it, so that the two streams read in order when they share one output.
    std::cout.flush();
    std::cerr << "no current option: " << feature << "\n";
}

// Every listed feature as FEATURE=OPTION, in the manager's order, then the public DEVMODE's fields that the
// manager answers as features of their own; a feature whose option cannot be read (an action without a
// value, a text without a default) is named on stderr instead.
int Show(Qvpf::CDeviceModelMgr& manager)
{
    PCSTR* features = nullptr;
    DWORD count = 0;
    if (FAILED(manager.EnumFeatures(&features, &count))) {
        std::cerr << "the printer's features cannot be listed\n";
        return 1;
    }
    std::set<std::string> listed;
    for (DWORD i = 0; i < count; ++i) {
        listed.insert(features[i]);
        Line(manager, features[i]);
    }
    // The public fields' names, from a view of the same DEVMODE.
    Qvpf::CDeviceModel_public fields(manager.GetPublicDevmode());
    PCSTR* names = nullptr;
    DWORD fieldCount = 0;
    if (SUCCEEDED(fields.EnumFeatures(&names, &fieldCount)) && names)
        for (DWORD i = 0; i < fieldCount; ++i)
            if (names[i] && !listed.count(names[i]) && manager.FindFeature(names[i])) Line(manager, names[i]);
    return 0;
}

// The option of every feature that Show lists, so that a refused change can put back all of them.
Qvpf::SettingsSnapshot Snapshot(Qvpf::CDeviceModelMgr& manager)
{
    std::unique_ptr<Qvpf::SettingsSnapshot> listed(manager.CreateSettingsSnapshot());
    Qvpf::SettingsSnapshot all = listed ? *listed : Qvpf::SettingsSnapshot();
    Qvpf::CDeviceModel_public fields(manager.GetPublicDevmode());
    PCSTR* names = nullptr;
    DWORD count = 0;
    if (SUCCEEDED(fields.EnumFeatures(&names, &count)) && names)
        for (DWORD i = 0; i < count; ++i) {
            std::string option;
            if (names[i] && manager.FindFeature(names[i]) && SUCCEEDED(manager.GetOption(names[i], &option)))
                all.emplace(names[i], option);
        }
    return all;
}

// Whether the printer has the feature and, for a feature with a list of options, the option is one of them.
bool Check(Qvpf::CDeviceModelMgr& manager, const Pair& pair)
{
    if (!manager.FindFeature(pair.first.c_str())) {
        std::cerr << "the printer has no feature \"" << pair.first << "\"\n";
        return false;
    }
    if (manager.GetInputType(pair.first) != Qvpf::FeatureInputType_PickOne) return true;
    std::vector<std::string> options;
    if (SUCCEEDED(manager.EnumOptions(pair.first, &options, 0)))
        for (const std::string& option : options)
            if (option == pair.second) return true;
    std::cerr << "feature \"" << pair.first << "\" has no option \"" << pair.second << "\"\n";
    return false;
}

// Applies the pairs in order as the user interface would, each through the constraint action that governs
// it; then lists the settings. A change that its action refuses (or that a message's answer declines) puts
// every setting back and exits 1.
int Change(Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn* description,
           const std::vector<Pair>& pairs)
{
    for (const Pair& pair : pairs)
        if (!Check(manager, pair)) return 1;
    std::unique_ptr<Qvpf::CCstHandler> handler = Qvpf::CCstHandler::Create(description, &manager);
    if (!handler) {
        std::cerr << "the printer's constraint rules cannot be read\n";
        return 1;
    }
    // The layout names the string DLLs that the messages take their texts from.
    Qvpf::CLayoutHandler layout;
    bool layoutRead = false;
    try {
        layoutRead = layout.Initialize(description, &manager);
    } catch (const std::invalid_argument& e) {
        std::cerr << "the printer's layout cannot be read (" << e.what() << "); messages show no texts\n";
    }
    Qvpf::CResourceHandler resources(description->GetSourceFolder());
    Qvpf::CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    data.SetCstHandler(handler.get());
    data.SetResourceHandler(&resources);
    if (layoutRead) data.SetLayoutHandler(&layout);

    const Qvpf::SettingsSnapshot before = Snapshot(manager);
    for (const auto& [feature, option] : pairs) {
        if (!data.ApplyConstraintAction(feature, option, handler.get(), HWND(nullptr))) {
            std::cout.flush();
            std::cerr << "the change " << feature << "=" << option << " was refused; no setting is changed\n";
            if (!manager.ApplySettingsSnapshot(before)) std::cerr << "some settings could not be put back\n";
            return 1;
        }
    }
    return Show(manager);
}

int Run(const Args& all)
{
    std::vector<std::string> answers;
    OptionReader reader;
    AddAnswerOption(reader, &answers);
    Args args = reader.Read(all, 0, Placement::Anywhere);
    if (args.empty()) throw UsageError("settings needs a printer name");
    std::vector<Pair> pairs;
    for (size_t i = 1; i < args.size(); ++i) pairs.push_back(ReadFeaturePair(args[i]));
    if (!answers.empty() && pairs.empty()) throw UsageError("--answer needs a FEATURE=OPTION change");
    UseMessageBoxAnswers(answers);

    return WithPrinterManager(args[0], [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn* d) {
        return pairs.empty() ? Show(manager) : Change(manager, d, pairs);
    });
}

Registration reg(
    {"settings", "show a printer's features with their current options, or change them",
     std::string("usage: qvhost settings PRINTER [FEATURE=OPTION ...] [--answer yes|no|ok|cancel ...]\n"
                 "  one FEATURE=OPTION line per feature, in the order the printer's settings list them:\n"
                 "  the model description's features, then the core's own (GPD or PPD), then the fields\n"
                 "  of the public DEVMODE that have no feature of their own. A feature whose option\n"
                 "  cannot be read is named on stderr.\n"
                 "  With FEATURE=OPTION pairs, each change is first made in order as the settings dialogs\n"
                 "  make it: the printer's constraint rules change other settings, and their messages are\n"
                 "  shown on stderr with the answer each got. A change that the rules refuse or an answer\n"
                 "  declines exits 1 and leaves every setting as it was. The host keeps settings in memory\n"
                 "  only, so a change lasts for the command.\n") +
         kAnswerHelp,
     Run});

}  // namespace
}  // namespace qvhost
