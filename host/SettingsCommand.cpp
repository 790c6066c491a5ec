// "qvhost settings": an installed printer's features with their current options, read through the
// printer's device-model manager as the plug-ins read them.
#include <iostream>
#include <set>
#include <string>

#include "framework/model/DeviceModel_public.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"

namespace qvhost {
namespace {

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

int Run(const Args& all)
{
    // It takes no options: a word that looks like one is refused rather than taken for a name.
    Args args = OptionReader().Read(all, 0, Placement::Anywhere);
    if (args.size() != 1) throw UsageError("settings needs one printer name");
    return WithPrinterManager(args[0], [](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn*) {
        return Show(manager);
    });
}

Registration reg({"settings", "show a printer's features with their current options",
                  "usage: qvhost settings PRINTER\n"
                  "  one FEATURE=OPTION line per feature, in the order the printer's settings list them: the\n"
                  "  model description's features, then the core's own (GPD or PPD), then the fields of the\n"
                  "  public DEVMODE that have no feature of their own. A feature whose option cannot be read\n"
                  "  is named on stderr.\n",
                  Run});

}  // namespace
}  // namespace qvhost
