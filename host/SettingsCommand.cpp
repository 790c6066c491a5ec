// "qvhost settings": an installed printer's features with their current options, read through the
// printer's device-model manager as the plug-ins read them; with FEATURE=OPTION pairs, each change first
// goes through the data-manager facade as the user interface makes it, constraint messages and all.
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/model/DeviceModel_public.h"
#include "host/ChangeRules.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/MessageAnswers.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "host/model/StoredSettings.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "win/msgbox.h"
#include "win/spooler.h"

namespace qvhost {
namespace {

using Pair = FeaturePair;

// Which sheet's save the change stands for: the user's printing preferences keep his document defaults (his
// key and his own default DEVMODE), the printer properties keep the printer's (printer data and the printer's
// default DEVMODE, which take full access to the printer).
enum Scope { kUserScope, kPrinterScope };

struct ScopeRule {
    const char* name;
    int settingsKind;    // of the sheet's save
    DWORD devmodeLevel;  // of SetPrinterW for the sheet's default DEVMODE
    const char* sheet;
};
constexpr ScopeRule kScopes[] = {
    {"user", 2, 9, "the printing preferences"},
    {"printer", 0, 8, "the printer properties"},
};

// Whether the features whose option cannot be read are named: a listing the user asked for names them in one
// line; the listing a change ends with leaves them out.
enum class NameUnread { No, Yes };

// Every listed feature as FEATURE=OPTION, in the manager's order, then the public DEVMODE's fields that the
// manager answers as features of their own. A feature whose option cannot be read (an action or a text without
// a value, a public field holding a number no option stands for) is not listed; with NameUnread::Yes they are
// named together in one line on stderr after the listing.
int Show(Qvpf::CDeviceModelMgr& manager, NameUnread nameUnread)
{
    std::vector<std::string> features;
    if (!ListedFeatures(manager, &features)) {
        std::cerr << "the printer's features cannot be listed\n";
        return 1;
    }
    std::string unread;
    for (const std::string& feature : features) {
        PCSTR option = nullptr;
        if (SUCCEEDED(manager.GetOption(feature.c_str(), &option)) && option) {
            std::cout << feature << "=" << ShownOption(manager, feature, option) << "\n";
            continue;
        }
        unread += (unread.empty() ? "" : ", ") + feature;
    }
    if (nameUnread == NameUnread::No || unread.empty()) return 0;
    // After the listing, so that the two streams read in order when they share one output.
    std::cout.flush();
    std::cerr << "no current option: " << unread << "\n";
    return 0;
}

// Applies the pairs in order as the user interface would, each through the constraint action that governs
// it; then lists the settings. A change that its action refuses (or that a message's answer declines) puts
// every setting back and exits 1.
using Saved = SavedSettings;

Saved Save(BoundManager& bound, const ScopeRule& scope, const Qvpf::SettingsSnapshot& before)
{
    return SaveSettingsAs(bound, scope.settingsKind, scope.settingsKind == kScopes[kPrinterScope].settingsKind,
                          scope.devmodeLevel, scope.sheet, before);
}

int Change(BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description, const std::vector<Pair>& pairs,
           const ScopeRule& scope)
{
    Qvpf::CDeviceModelMgr& manager = bound.Manager();
    StoredSettings& store = bound.Settings();
    const Qvpf::SettingsSnapshot before = AllSettings(manager);
    const bool made = MakeSheetChanges(
        bound, description, pairs,
        [&](const std::string& feature) -> std::string {
            if (store.Keeps(feature.c_str(), scope.settingsKind)) return {};
            return std::string("\"") + feature + "\" is not kept by " + scope.sheet +
                   (store.Keeps(feature.c_str(), kScopes[kPrinterScope].settingsKind) ? " (--scope printer keeps it)"
                                                                                      : "");
        },
        &before);
    if (!made) return 1;
    Saved saved = Save(bound, scope, before);
    if (!saved.kept) {
        if (!manager.ApplySettingsSnapshot(before)) std::cerr << "some settings could not be put back\n";
        return 1;
    }
    return Show(saved.kept->Manager(), NameUnread::No);
}

int Run(const Args& all)
{
    std::vector<std::string> answers;
    int scope = kUserScope;
    OptionReader reader;
    AddAnswerOption(reader, &answers);
    reader.Choice("--scope", "scope",
                  {{kScopes[kUserScope].name, kUserScope}, {kScopes[kPrinterScope].name, kPrinterScope}}, &scope);
    Args args = reader.Read(all, 0, Placement::Anywhere);
    if (args.empty()) throw UsageError("settings needs a printer name");
    std::vector<Pair> pairs;
    for (size_t i = 1; i < args.size(); ++i) pairs.push_back(ReadFeaturePair(args[i]));
    if (!answers.empty() && pairs.empty()) throw UsageError("--answer needs a FEATURE=OPTION change");
    if (pairs.empty() && scope != kUserScope) throw UsageError("--scope needs a FEATURE=OPTION change");
    UseMessageBoxAnswers(answers);

    return WithPrinterBound(args[0], [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* d) {
        // As the sheet does when it opens: its kind of settings is loaded, so that the features that answer by
        // what was loaded (the paper size and its remembered form) read them.
        Qvpf::CDeviceModelMgr& manager = bound.Manager();
        manager.LoadSettings(manager.GetPrinter(), kScopes[scope].settingsKind, /*markLoaded=*/true, /*force=*/false);
        return pairs.empty() ? Show(manager, NameUnread::Yes) : Change(bound, d, pairs, kScopes[scope]);
    });
}

Registration reg(
    {"settings", "show a printer's features with their current options, or change them",
     std::string("usage: qvhost settings PRINTER [FEATURE=OPTION ...] [--scope user|printer]\n"
                 "                        [--answer yes|no|ok|cancel ...]\n"
                 "  one FEATURE=OPTION line per feature, in the order the printer's settings list them:\n"
                 "  the model description's features, then the core's own (GPD or PPD), then the fields\n"
                 "  of the public DEVMODE that have no feature of their own. The features whose option\n"
                 "  cannot be read are left out and named in one line on stderr:\n"
                 "  \"no current option: FEATURE, FEATURE ...\".\n"
                 "  With FEATURE=OPTION pairs, each change is first made in order as the settings dialogs\n"
                 "  make it: the printer's constraint rules change other settings, and their messages are\n"
                 "  shown on stderr with the answer each got. A change that the rules refuse or an answer\n"
                 "  declines exits 1 and leaves every setting as it was.\n"
                 "  The settings are then saved as the printing preferences save them (--scope user, the\n"
                 "  default: the user's own document defaults) or as the printer properties do (--scope\n"
                 "  printer: the printer's settings and default DEVMODE for every user; this needs full\n"
                 "  access to the printer), and a later run lists what was kept. A feature that the scope\n"
                 "  does not keep, or an option its settings cannot hold, exits 1 and saves nothing.\n"
                 "  The settings it lists then leave out the features whose option cannot be read\n"
                 "  without naming them.\n") +
         kAnswerHelp,
     Run});

}  // namespace
}  // namespace qvhost
