// "qvhost describe": what the description model of a printer offers, with the display names that the
// model's resource DLLs give, read through the same classes the drivers use.
#include <iostream>
#include <string>
#include <vector>

#include "framework/model/DeviceModel_PlugIn.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "host/model/MemoryModelMgr.h"

namespace qvhost {
namespace {

// A UTF-16 or UTF-8 attribute answer as UTF-8 text.
std::string AnswerText(DWORD type, PBYTE data, DWORD size)
{
    std::vector<std::string> values;
    return AppendAnswerValues(type, data, size, &values) && !values.empty() ? values.front() : std::string();
}

std::string FeatureAttribute(Qvpf::CDeviceModel_PlugIn& model, const char* feature, const char* key)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    if (FAILED(model.GetFeatureAttribute(feature, key, &type, &data, &size))) return {};
    return AnswerText(type, data, size);
}

// The features with display names and defaults, or one feature's options with their display names.
int Describe(Qvpf::CDeviceModel_PlugIn& model, const Args& args)
{
    if (args.size() == 1) {
        PCSTR* features = nullptr;
        DWORD count = 0;
        if (FAILED(model.EnumFeatures(&features, &count))) {
            std::cerr << "the description lists no features\n";
            return 1;
        }
        for (DWORD i = 0; i < count; ++i) {
            std::string line = std::string(features[i]) + ": \"" + FeatureAttribute(model, features[i], "DisplayName") + "\"";
            std::string defaultOption = FeatureAttribute(model, features[i], "DefaultOption");
            if (!defaultOption.empty()) line += ", default " + defaultOption;
            std::cout << line << "\n";
        }
        return 0;
    }
    const char* feature = args[1].c_str();
    PCSTR* options = nullptr;
    DWORD count = 0;
    if (FAILED(model.EnumOptions(feature, &options, &count))) {
        std::cerr << "the printer has no feature \"" << args[1] << "\"\n";
        return 1;
    }
    const std::string defaultOption = FeatureAttribute(model, feature, "DefaultOption");
    std::cout << args[1] << ": \"" << FeatureAttribute(model, feature, "DisplayName") << "\"";
    if (!defaultOption.empty()) std::cout << ", default " << defaultOption;
    std::cout << "\n";
    for (DWORD i = 0; i < count; ++i) {
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        std::string name;
        if (SUCCEEDED(model.GetOptionAttribute(feature, options[i], "DisplayName", &type, &data, &size)))
            name = AnswerText(type, data, size);
        std::cout << "  " << options[i] << ": \"" << name << "\"" << (defaultOption == options[i] ? " (default)" : "")
                  << "\n";
    }
    return 0;
}

int Run(const Args& all)
{
    // It takes no options: a word that looks like one is refused rather than taken for a name.
    Args args = OptionReader().Read(all, 0, Placement::Anywhere);
    if (args.empty() || args.size() > 2) throw UsageError("describe needs a printer name and at most one feature");
    return WithPrinterDescription(args[0], [&](Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer) {
        // Only names and defaults are read: the model needs no settings store here.
        Qvpf::CDeviceModel_PlugIn model(description, nullptr, printer);
        return Describe(model, args);
    });
}

Registration reg({"describe", "show a printer's features with their display names and defaults",
                  "usage: qvhost describe PRINTER [FEATURE]\n"
                  "  without FEATURE: every feature of the printer's model description, its display name and\n"
                  "  default option; with FEATURE: that feature's options and their display names\n",
                  Run});

}  // namespace
}  // namespace qvhost
