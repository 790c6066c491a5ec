// "qvhost ddm": a printer's settings by number (DDMID), as the rendering plug-in reads and writes them
// through its data manager. The manager is the render side's, bound to the printer; FEATURE=OPTION pairs are
// set as current settings first, straight through the manager (no constraint rules), and then each id is
// asked without a DEVMODE, so that the current settings answer. "item" and "caps" ask the render side's item
// resolver instead, over a plug-in PDEV and a render record made as a PDEV makes them.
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
#include "host/RenderSide.h"
#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"

namespace qvhost {
namespace {

enum class Verb { Get, Text, Set, Item, Caps };

// An id of "item" with the kind and size of the call, when it gives them (a size of 0: the table's).
struct ItemRequest {
    Qvpf::DDMID id = 0;
    uint32_t kind = 0;
    uint32_t size = 0;
    bool given = false;
};

struct Request {
    std::string printer;
    std::vector<FeaturePair> pairs;
    Verb verb = Verb::Get;
    std::vector<Qvpf::DDMID> ids;
    std::vector<int> values;  // for Set, one per id
    std::vector<ItemRequest> items;
    std::vector<std::pair<std::string, uint32_t>> caps;  // as written, and the code
};

Qvpf::DDMID ReadId(const std::string& text) { return static_cast<Qvpf::DDMID>(ReadNumber(text, "id", 0, 65535)); }

// ID or ID:KIND:SIZE, each a decimal number.
ItemRequest ReadItem(const std::string& text)
{
    ItemRequest item;
    size_t first = text.find(':');
    item.id = ReadId(text.substr(0, first));
    if (first == std::string::npos) return item;
    size_t second = text.find(':', first + 1);
    if (second == std::string::npos) throw UsageError("an item is ID or ID:KIND:SIZE, not \"" + text + "\"");
    item.kind = static_cast<uint32_t>(ReadNumber(text.substr(first + 1, second - first - 1), "kind", 0, 65535));
    item.size = static_cast<uint32_t>(ReadNumber(text.substr(second + 1), "size", 0, 65535));
    item.given = true;
    return item;
}

// A capability code in decimal or, after "0x", in hexadecimal.
uint32_t ReadCapability(const std::string& text)
{
    uint32_t code = 0;
    if (text.empty() || !Qvpf::ParseNumber(text.c_str(), &code))
        throw UsageError("a capability code is a 32-bit number in decimal or 0x hexadecimal, not \"" + text + "\"");
    return code;
}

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
    else if (verb == "item") request.verb = Verb::Item;
    else if (verb == "caps") request.verb = Verb::Caps;
    else throw UsageError("unknown ddm operation \"" + verb + "\" (get, text, set, item or caps)");
    if (i == args.size())
        throw UsageError("ddm " + verb + " needs at least one " + (request.verb == Verb::Caps ? "code" : "id"));
    if (request.verb == Verb::Item) {
        for (; i < args.size(); ++i) request.items.push_back(ReadItem(args[i]));
        return request;
    }
    if (request.verb == Verb::Caps) {
        for (; i < args.size(); ++i) request.caps.emplace_back(args[i], ReadCapability(args[i]));
        return request;
    }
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

// One line per item: "ID KIND SIZE VALUE", the kind and size of the call or else the item table's, and the
// value as the render side's GetDdmValue answers it.
int Items(Qvrend::RenderPdev* record, const Request& request)
{
    for (const ItemRequest& item : request.items) {
        uint32_t kind = item.kind;
        uint32_t size = item.size;
        if (!item.given || size == 0) {
            Qvrend::DdmItemInfo info = Qvrend::ResolveDdmItem(record, item.id);
            kind = info.known ? info.kind : static_cast<uint16_t>(Qvrend::kDdmUInt16);
            size = info.known ? info.size : 0;
        }
        uint64_t value = Qvrend::GetDdmValue(record, item.id, item.kind, item.size);
        std::cout << item.id << " " << kind << " " << size << " ";
        if (value == Qvrend::kDdmNotSet) std::cout << "-";
        else if (kind == Qvrend::kDdmText && value != 0)
            std::cout << Quoted(Qvpf::WideToUtf8(reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value))));
        else std::cout << value;
        std::cout << "\n";
    }
    return 0;
}

int Caps(Qvrend::RenderPdev* record, const Request& request)
{
    for (const auto& [text, code] : request.caps)
        std::cout << text << " " << (Qvrend::IsCapabilitySupported(record, code) ? "true" : "false") << "\n";
    return 0;
}

// Makes the plug-in PDEV over the bound manager and its render record as a PDEV makes them (the model
// variant from the description, the cache filled), then answers through the render side's resolver.
int RunRenderSide(Qvpf::CDeviceModelMgrDdm& manager, Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer,
                  const Request& request)
{
    Qvrend::COemPDEVUni pdev(printer, description);
    pdev.AttachDataManager(&manager);
    Qvrend::RenderPdev* record = AttachRenderRecord(pdev, printer);
    if (!record) return 1;
    return request.verb == Verb::Item ? Items(record, request) : Caps(record, request);
}

int Run(const Args& args)
{
    const Request request = Parse(args);
    return WithRenderManager(request.printer, request.pairs,
                             [&](Qvpf::CDeviceModelMgrDdm& ddm, Qvpf::CDeviceDescription_PlugIn* description,
                                 HANDLE printer) {
                                 Qvpf::CDeviceModelMgr& manager = ddm;
                                 switch (request.verb) {
                                 case Verb::Get: return Get(manager, request);
                                 case Verb::Text: return Text(manager, request);
                                 case Verb::Set: return Set(manager, request);
                                 case Verb::Item:
                                 case Verb::Caps: return RunRenderSide(ddm, description, printer, request);
                                 }
                                 return 1;
                             });
}

Registration reg({"ddm", "read or write a printer's settings by number, as the rendering plug-in does",
                  "usage: qvhost ddm PRINTER [FEATURE=OPTION ...] get ID ...\n"
                  "       qvhost ddm PRINTER [FEATURE=OPTION ...] text ID ...\n"
                  "       qvhost ddm PRINTER [FEATURE=OPTION ...] set ID VALUE ...\n"
                  "       qvhost ddm PRINTER [FEATURE=OPTION ...] item ID[:KIND:SIZE] ...\n"
                  "       qvhost ddm PRINTER [FEATURE=OPTION ...] caps CODE ...\n"
                  "  The printer's render-side manager answers each id (decimal, 1 to 65535) from the current\n"
                  "  settings, after the FEATURE=OPTION pairs are set (without the constraint rules; the pairs\n"
                  "  also choose the adapters, as \"PDLKind\" does).\n"
                  "  get:  one line per id, \"ID VALUE\" (signed decimal) or \"ID error 0xXXXXXXXX\".\n"
                  "  text: one line per id, \"ID \\\"TEXT\\\"\" (UTF-8, '\"' and '\\' escaped by a backslash),\n"
                  "        read into a buffer of the id's own capacity, or \"ID error 0xXXXXXXXX\".\n"
                  "  set:  sets each id to its value (signed decimal), names ids whose write is ignored\n"
                  "        (\"ID ignored\") or fails (\"ID error 0xXXXXXXXX\"), then lists the settings that\n"
                  "        changed as FEATURE=OPTION.\n"
                  "  item: the render side's item resolver over a render record with its cache filled, as a PDEV\n"
                  "        makes it (the model variant from \"*RMColorDevice:\"); one line per id, in order,\n"
                  "        \"ID KIND SIZE VALUE\": the kind and size of the call (KIND and SIZE in decimal; a\n"
                  "        size of 0 takes the item table's), else the table's (3 and 0 for an id it does not\n"
                  "        list); VALUE decimal, a text in double quotes, or \"-\" for \"not set\".\n"
                  "  caps: \"CODE true|false\" for each capability code (decimal or 0x hexadecimal).\n"
                  "  Exit code 0 when every id answered, 1 when any answered an error (get, text, set), for a\n"
                  "  bad printer or pair, 2 on a usage error.\n",
                  Run});

}  // namespace
}  // namespace qvhost
