// "qvhost ddm": a printer's settings by number (DDMID), as the rendering plug-in reads and writes them
// through its data manager. The manager is the render side's, bound to the printer; FEATURE=OPTION pairs are
// set as current settings first, straight through the manager (no constraint rules), and then each id is
// asked without a DEVMODE, so that the current settings answer.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/model/DeviceModel_public.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"

namespace qvhost {
namespace {

enum class Verb { Get, Text, Set };

struct Request {
    std::string printer;
    std::vector<FeaturePair> pairs;
    Verb verb = Verb::Get;
    std::vector<Qvpf::DDMID> ids;
    std::vector<int> values;  // for Set, one per id
};

Qvpf::DDMID ReadId(const std::string& text) { return static_cast<Qvpf::DDMID>(ReadNumber(text, "id", 0, 65535)); }

Request Parse(const Args& args)
{
    if (args.empty()) throw UsageError("ddm needs a printer name");
    Request request;
    request.printer = args[0];
    size_t i = 1;
    for (; i < args.size() && args[i].find('=') != std::string::npos; ++i)
        request.pairs.push_back(ReadFeaturePair(args[i]));
    if (i == args.size()) throw UsageError("ddm needs get, text or set after the printer and its pairs");
    const std::string& verb = args[i++];
    if (verb == "get") request.verb = Verb::Get;
    else if (verb == "text") request.verb = Verb::Text;
    else if (verb == "set") request.verb = Verb::Set;
    else throw UsageError("unknown ddm operation \"" + verb + "\" (get, text or set)");
    if (i == args.size()) throw UsageError("ddm " + verb + " needs at least one id");
    for (; i < args.size(); ++i) {
        request.ids.push_back(ReadId(args[i]));
        if (request.verb != Verb::Set) continue;
        if (++i == args.size()) throw UsageError("ddm set needs a value after id " + args[i - 1]);
        request.values.push_back(ReadNumber(args[i], "value", INT32_MIN, INT32_MAX));
    }
    return request;
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

int Get(Qvpf::CDeviceModelMgr& manager, const Request& request)
{
    int code = 0;
    for (Qvpf::DDMID id : request.ids) {
        int value = 0;
        HRESULT hr = manager.GetDdmValue(nullptr, 0, id, &value);
        if (hr == S_OK) {
            std::cout << id << " " << value << "\n";
        } else {
            std::cout << id << " error " << Hex(hr) << "\n";
            code = 1;
        }
    }
    return code;
}

int Text(Qvpf::CDeviceModelMgr& manager, const Request& request)
{
    int code = 0;
    for (Qvpf::DDMID id : request.ids) {
        // A buffer of the id's own capacity; an id that is no text has none, and the manager says so.
        int typeClass = -1;
        DWORD capacity = manager.GetDdmValueType(id, &typeClass);
        if (typeClass != 1) capacity = 0;
        std::vector<char> buffer(capacity + 1, '\0');
        DWORD length = capacity;
        HRESULT hr = manager.GetDdmString(nullptr, 0, id, buffer.data(), &length);
        if (hr == S_OK) {
            std::cout << id << " " << Quoted(Qvpf::AnsiToUtf8(buffer.data())) << "\n";
        } else {
            std::cout << id << " error " << Hex(hr) << "\n";
            code = 1;
        }
    }
    return code;
}

// Sets each id in order, then lists the settings whose option changed, as FEATURE=OPTION in name order. An
// id whose write is ignored (S_FALSE) is named as such; one that fails, with its code.
int Set(Qvpf::CDeviceModelMgr& manager, const Request& request)
{
    const Qvpf::SettingsSnapshot before = AllSettings(manager);
    int code = 0;
    for (size_t i = 0; i < request.ids.size(); ++i) {
        HRESULT hr = manager.SetDdmValue(nullptr, 0, request.ids[i], request.values[i]);
        if (hr == S_FALSE) {
            std::cout << request.ids[i] << " ignored\n";
        } else if (hr != S_OK) {
            std::cout << request.ids[i] << " error " << Hex(hr) << "\n";
            code = 1;
        }
    }
    for (const auto& [feature, option] : AllSettings(manager)) {
        auto old = before.find(feature);
        if (old == before.end() || old->second != option)
            std::cout << feature << "=" << ShownOption(manager, feature, option) << "\n";
    }
    return code;
}

int Run(const Args& args)
{
    const Request request = Parse(args);
    return WithPrinterManager(
        request.printer,
        [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn*) {
            if (!SetFeaturePairs(manager, request.pairs)) return 1;
            auto& ddm = static_cast<Qvpf::CDeviceModelMgrDdm&>(manager);
            // The adapter set is chosen by the settings as they now are, as a render-side load would.
            ddm.EnsureDdmAdapters();
            switch (request.verb) {
            case Verb::Get: return Get(manager, request);
            case Verb::Text: return Text(manager, request);
            case Verb::Set: return Set(manager, request);
            }
            return 1;
        },
        [] { return std::make_unique<Qvpf::CDeviceModelMgrDdm>(); });
}

Registration reg({"ddm", "read or write a printer's settings by number, as the rendering plug-in does",
                  "usage: qvhost ddm PRINTER [FEATURE=OPTION ...] get ID ...\n"
                  "       qvhost ddm PRINTER [FEATURE=OPTION ...] text ID ...\n"
                  "       qvhost ddm PRINTER [FEATURE=OPTION ...] set ID VALUE ...\n"
                  "  The printer's render-side manager answers each id (decimal, 1 to 65535) from the current\n"
                  "  settings, after the FEATURE=OPTION pairs are set (without the constraint rules; the pairs\n"
                  "  also choose the adapters, as \"PDLKind\" does).\n"
                  "  get:  one line per id, \"ID VALUE\" (signed decimal) or \"ID error 0xXXXXXXXX\".\n"
                  "  text: one line per id, \"ID \\\"TEXT\\\"\" (UTF-8, '\"' and '\\' escaped by a backslash),\n"
                  "        read into a buffer of the id's own capacity, or \"ID error 0xXXXXXXXX\".\n"
                  "  set:  sets each id to its value (signed decimal), names ids whose write is ignored\n"
                  "        (\"ID ignored\") or fails (\"ID error 0xXXXXXXXX\"), then lists the settings that\n"
                  "        changed as FEATURE=OPTION.\n"
                  "  Exit code 0 when every id answered, 1 when any answered an error, 2 on a usage error.\n",
                  Run});

}  // namespace
}  // namespace qvhost
