// "qvhost describe": what the description model of a printer offers, with the display names that the
// model's resource DLLs give, read through the same classes the drivers use.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/model/DeviceModel_PlugIn.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "qvplatform/Platform.h"
#include "win/spooler.h"

namespace qvhost {
namespace {

// A UTF-16 or UTF-8 attribute answer as UTF-8 text.
std::string AnswerText(DWORD type, PBYTE data, DWORD size)
{
    if (!data) return {};
    if (type == kADT_UNICODE) {
        std::u16string text(reinterpret_cast<const char16_t*>(data), size / sizeof(char16_t));
        while (!text.empty() && text.back() == u'\0') text.pop_back();
        return Qvpf::WideToUtf8(text);
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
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

int Run(const Args& args)
{
    if (args.empty() || args.size() > 2) throw UsageError("describe needs a printer name and at most one feature");
    std::u16string name = qvp::ToUtf16(args[0]);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.c_str(), &printer, nullptr)) {
        std::cerr << "no printer named \"" << args[0] << "\"\n";
        return 1;
    }
    int code = 1;
    try {
        Qvpf::CDeviceDescription_PlugIn* description = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer);
        if (!description) {
            std::cerr << "the description of \"" << args[0] << "\" cannot be loaded\n";
        } else {
            // Only names and defaults are read: the model needs no settings store here.
            Qvpf::CDeviceModel_PlugIn model(description, nullptr, printer);
            code = Describe(model, args);
        }
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << "\n";
    }
    ClosePrinter(printer);
    return code;
}

Registration reg({"describe", "show a printer's features with their display names and defaults",
                  "usage: qvhost describe PRINTER [FEATURE]\n"
                  "  without FEATURE: every feature of the printer's model description, its display name and\n"
                  "  default option; with FEATURE: that feature's options and their display names\n",
                  Run});

}  // namespace
}  // namespace qvhost
