// "qvhost describe": what an installed printer offers, read through its device-model manager as the
// plug-ins read it, with the display names that the model's resource DLLs (or the core) give.
#include <iostream>
#include <string>
#include <vector>

#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"

namespace qvhost {
namespace {

std::string DisplayName(Qvpf::CDeviceModelMgr& manager, const std::string& feature)
{
    std::u16string name;
    return manager.GetFeatureDisplayName(feature, &name) ? Qvpf::WideToUtf8(name) : std::string();
}

// An administrator's default of a secret (a community, a password) is shown as protected, like its current value.
std::string DefaultOption(Qvpf::CDeviceModelMgr& manager, const std::string& feature)
{
    std::vector<std::string> values;
    if (FAILED(manager.GetFeatureAttribute(feature, "DefaultOption", &values)) || values.empty()) return {};
    return ShownOption(manager, feature, values.front());
}

// The features with display names and defaults, or one feature's options with their display names.
int Describe(Qvpf::CDeviceModelMgr& manager, const Args& args)
{
    if (args.size() == 1) {
        std::vector<std::string> features;
        if (FAILED(manager.EnumFeatures(&features))) {
            std::cerr << "the printer's features cannot be listed\n";
            return 1;
        }
        for (const auto& feature : features) {
            std::string line = feature + ": \"" + DisplayName(manager, feature) + "\"";
            std::string defaultOption = DefaultOption(manager, feature);
            if (!defaultOption.empty()) line += ", default " + defaultOption;
            std::cout << line << "\n";
        }
        return 0;
    }
    const std::string& feature = args[1];
    std::vector<std::string> options;
    if (FAILED(manager.EnumOptions(feature, &options, 0))) {
        std::cerr << "the printer has no feature \"" << feature << "\"\n";
        return 1;
    }
    const std::string defaultOption = DefaultOption(manager, feature);
    std::cout << feature << ": \"" << DisplayName(manager, feature) << "\"";
    if (!defaultOption.empty()) std::cout << ", default " << defaultOption;
    std::cout << "\n";
    for (const auto& option : options) {
        std::u16string name;
        manager.GetOptionDisplayName(feature, option, &name);
        std::cout << "  " << option << ": \"" << Qvpf::WideToUtf8(name) << "\""
                  << (defaultOption == option ? " (default)" : "") << "\n";
    }
    return 0;
}

int Run(const Args& all)
{
    // It takes no options: a word that looks like one is refused rather than taken for a name.
    Args args = OptionReader().Read(all, 0, Placement::Anywhere);
    if (args.empty() || args.size() > 2) throw UsageError("describe needs a printer name and at most one feature");
    return WithPrinterManager(args[0], [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn*) {
        return Describe(manager, args);
    });
}

Registration reg({"describe", "show a printer's features with their display names and defaults",
                  "usage: qvhost describe PRINTER [FEATURE]\n"
                  "  without FEATURE: every feature of the printer (its model description's, then its core's\n"
                  "  own), its display name and default option; with FEATURE: that feature's options and\n"
                  "  their display names\n",
                  Run});

}  // namespace
}  // namespace qvhost
