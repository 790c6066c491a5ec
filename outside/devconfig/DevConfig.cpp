// The driver family's device-configuration library, built over this system's own device plug-in: it loads
// the plug-in by the file name the caller gives (from the driver folder, like any dependent file), opens the
// printer behind a port over SNMP through the plug-in's exports, and answers option values and input-tray
// records from what the plug-in read.
//
// Where the printer is: the try-address attribute when the caller set one, else the route that the host (the
// port monitor's stand-in) registered for the port, else the port name itself when it is a numeric address
// ("IP_" in front allowed, as TCP/IP ports are often named). The library never opens a web page, starts a
// program or shows a window, whatever the printer answers.
//
// Thread safety: every export takes the library's one lock; a call that talks to the printer holds it for as
// long as the plug-in waits for the printer (at most timeout × (retries + 1) per request).
#include "framework/devquery/KvrInterface.h"

#include <dlfcn.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "devplugin/api/LMXExports.h"
#include "devplugin/core/MgcStatus.h"
#include "win/module.h"

#define QV_OUTSIDE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char kDefaultCommunity[] = "public";
constexpr int kDefaultTimeoutMs = 2000;
constexpr int kDefaultRetries = 1;
// The retry attributes are bounded so that one select cannot block its caller for long.
constexpr int32_t kMaxTimeoutSeconds = 60;
constexpr int32_t kMaxRetries = 10;
// Media units of the Printer MIB.
constexpr int32_t kTenThousandthsOfInches = 3;
constexpr int32_t kMicrometers = 4;

// The plug-in's exports the library calls, looked up once per loaded plug-in.
struct PluginEntries {
    decltype(&LMXInit) init = nullptr;
    decltype(&LMXUnInit) uninit = nullptr;
    decltype(&LMXCommandString) commandString = nullptr;
    decltype(&LMXInitDeviceEx) initDevice = nullptr;
    decltype(&LMXRefreshOptions) refresh = nullptr;
    decltype(&LMXIsSupportedOID) supportedOid = nullptr;
    decltype(&LMXGetOptionValueBoolean) getBoolean = nullptr;
    decltype(&LMXGetOptionValueInteger) getInteger = nullptr;
    decltype(&LMXGetOptionValueString) getString = nullptr;
    decltype(&LMXGetNumberOfInputTrayInfo) trayCount = nullptr;
    decltype(&LMXGetNumberOfInputTrayInfoEx) trayCountEx = nullptr;
    decltype(&LMXGetInputTrayInfo) tray = nullptr;
    decltype(&LMXGetInputTrayInfoEx) trayEx = nullptr;
};

struct Device {
    std::string pluginFile;  // loaded at the first select that has a printer to ask
    HMODULE module = nullptr;
    PluginEntries entries;
    const PluginEntries* plugin = &entries;
    void* lmx = nullptr;
    uint16_t languageId = 0;
    uint16_t mode = 0;
    std::string tryAddress;
    int32_t timeoutSeconds = 0;  // 0: not set
    int32_t retries = -1;        // below 0: not set
    std::string community;
    bool selected = false;
    std::string address;
    std::string usedCommunity;
};

struct Route {
    std::string address;
    std::string community;
    int32_t version = 0;
    int32_t timeout = 0;
    int32_t retries = -1;
    LMXUsmParam usm{};
};

struct State {
    std::mutex lock;
    std::set<Device*> devices;
    std::map<std::string, Route> routes;
};

State& Lib()
{
    static State state;
    return state;
}

// A zero-terminated text of at most limit - 1 bytes; false for null or longer.
bool FitsField(const char* text, size_t limit) { return text != nullptr && strnlen(text, limit) < limit; }

// A file name without any folder, drive or parent part, as a dependent file of the driver is named.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

// A numeric IPv4 or IPv6 address, with a port (IPv6 then in brackets): digits, hex letters, '.', ':' and
// brackets only, so that no name the printer or a port gives can reach a resolver or anything else.
bool IsAddressText(const std::string& text)
{
    if (text.empty() || text.size() >= sizeof(QvzKvrRoute::address)) return false;
    bool digit = false;
    for (unsigned char c : text) {
        if (std::isxdigit(c)) digit = digit || std::isdigit(c);
        else if (c != '.' && c != ':' && c != '[' && c != ']') return false;
    }
    return digit;
}

// The plug-in's transport number: 5 for IPv6, 1 for IPv4.
int Transport(const std::string& address)
{
    size_t colons = 0;
    for (char c : address) colons += c == ':';
    return (address[0] == '[' || colons > 1) ? 5 : 1;
}

int32_t FromPlugin(int status)
{
    if (status == MGC_OK) return QVZKVR_OK;
    if (int errorStatus = mgs_agent_error_status(status)) return QVZKVR_E_AGENTSTATUS + errorStatus;
    if (mgs_is_comm_status(status)) return QVZKVR_E_UNREACHABLE;
    switch (status) {
    case MGC_E_INVALIDARG: return QVZKVR_E_INVALIDARG;
    case MGC_E_NOTAVAILABLE:
    case MGC_E_NOTSUPPORTED:
    case MGC_E_NOTFOUND:
    case MGC_E_OUTOFRANGE: return QVZKVR_E_NOTAVAILABLE;
    case MGC_E_OUTOFMEMORY: return QVZKVR_E_FAIL;
    default: return QVZKVR_E_DEVICE;
    }
}

template <class F>
bool Bind(HMODULE module, const char* name, F* entry)
{
    *entry = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *entry != nullptr;
}

// Loads the plug-in of that file name for one device and binds its exports; false (nothing held) when it
// cannot be loaded or lacks an export. The plug-in's code is kept mapped for the rest of the process even
// after its last release: it loads Net-SNMP, whose tables must stay where they are once it ran.
bool LoadPlugin(const std::string& file, Device* d)
{
    HMODULE module = LoadLibraryExA(file.c_str(), nullptr, 0);
    if (module == nullptr) return false;
    PluginEntries& e = d->entries;
    if (!Bind(module, "LMXInit", &e.init) || !Bind(module, "LMXUnInit", &e.uninit) ||
        !Bind(module, "LMXCommandString", &e.commandString) || !Bind(module, "LMXInitDeviceEx", &e.initDevice) ||
        !Bind(module, "LMXRefreshOptions", &e.refresh) || !Bind(module, "LMXIsSupportedOID", &e.supportedOid) ||
        !Bind(module, "LMXGetOptionValueBoolean", &e.getBoolean) ||
        !Bind(module, "LMXGetOptionValueInteger", &e.getInteger) ||
        !Bind(module, "LMXGetOptionValueString", &e.getString) ||
        !Bind(module, "LMXGetNumberOfInputTrayInfo", &e.trayCount) ||
        !Bind(module, "LMXGetNumberOfInputTrayInfoEx", &e.trayCountEx) ||
        !Bind(module, "LMXGetInputTrayInfo", &e.tray) || !Bind(module, "LMXGetInputTrayInfoEx", &e.trayEx)) {
        FreeLibrary(module);
        return false;
    }
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(e.init), &where) && where.dli_fname)
        dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    d->module = module;
    return true;
}

// The live device of a handle, null for any other value. Lock held.
Device* Find(State& s, intptr_t handle)
{
    auto* device = reinterpret_cast<Device*>(handle);
    return s.devices.count(device) ? device : nullptr;
}

void CopyText(const std::string& text, char* buffer)
{
    size_t n = text.size() < kQvzKvrTextSize - 1 ? text.size() : kQvzKvrTextSize - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Dimensions in micrometres, whatever unit the printer reported them in; a unit that cannot be converted
// leaves them unknown (-1).
void ToMicrometres(LMXInputTrayInfo* tray)
{
    int32_t* dims[] = {&tray->mediaDimFeedDirDeclared, &tray->mediaDimXFeedDirDeclared, &tray->mediaDimFeedDirChosen,
                       &tray->mediaDimXFeedDirChosen};
    for (int32_t* d : dims) {
        if (tray->dimUnit == kMicrometers || *d < 0) continue;
        if (tray->dimUnit == kTenThousandthsOfInches) {
            int64_t um = (static_cast<int64_t>(*d) * 254 + 50) / 100;
            *d = um > INT32_MAX ? -1 : static_cast<int32_t>(um);
        } else {
            *d = -1;
        }
    }
    tray->dimUnit = kMicrometers;
}

// Where the device behind the port is, and how to reach it. Lock held.
bool Resolve(State& s, const Device& d, const char* port, Route* route)
{
    std::string portName = port ? port : "";
    auto found = s.routes.find(portName);
    if (found != s.routes.end()) *route = found->second;
    else if (portName.rfind("IP_", 0) == 0 && IsAddressText(portName.substr(3))) route->address = portName.substr(3);
    else if (IsAddressText(portName)) route->address = portName;
    if (!d.tryAddress.empty()) route->address = d.tryAddress;
    if (!d.community.empty()) route->community = d.community;
    if (route->community.empty()) route->community = kDefaultCommunity;
    if (d.timeoutSeconds > 0) route->timeout = d.timeoutSeconds * 1000;
    if (route->timeout <= 0) route->timeout = kDefaultTimeoutMs;
    if (d.retries >= 0) route->retries = d.retries;
    if (route->retries < 0) route->retries = kDefaultRetries;
    if (found == s.routes.end()) {
        route->usm.securityLevel = route->usm.authProtocol = route->usm.privProtocol = -1;
    }
    return !route->address.empty();
}

template <size_t N>
bool CopyField(char (&field)[N], const char* text)
{
    if (!FitsField(text, N)) return false;
    std::memcpy(field, text, std::strlen(text) + 1);
    return true;
}

// Loads and starts the device's plug-in unless it runs already. Lock held.
int32_t StartPlugin(Device* d)
{
    if (d->lmx) return QVZKVR_OK;
    if (!d->module && !LoadPlugin(d->pluginFile, d)) return QVZKVR_E_PLUGIN;
    if (d->plugin->init(&d->lmx) != MGC_OK || !d->lmx) {
        d->lmx = nullptr;
        return QVZKVR_E_FAIL;
    }
    return QVZKVR_OK;
}

}  // namespace

// Opens a device object over the device plug-in of that file name (a plain name: the plug-in is looked for
// beside the library, in the driver folder). The plug-in, and Net-SNMP with it, is loaded only when a select
// has a printer to ask: a sheet whose printer has no address opens without it. Here its file is only looked
// for. The additional resource library would give the texts of the library's own windows; it shows none, so
// the name is only checked. Answers 0 on any failure.
QV_OUTSIDE_EXPORT intptr_t QVZKVR_OpenDevice(const char* addResoDll, const char* deviceDll, intptr_t options)
{
    if (options != kQvzKvrNoOptions || !FitsField(deviceDll, 260) || !IsPlainFileName(deviceDll)) return 0;
    if (addResoDll && *addResoDll && (!FitsField(addResoDll, 260) || !IsPlainFileName(addResoDll))) return 0;
    // Found as a file, as the later load will look for it, without running any of its code.
    HMODULE file = LoadLibraryExA(deviceDll, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (file == nullptr) return 0;
    FreeLibrary(file);
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    auto device = std::make_unique<Device>();
    device->pluginFile = deviceDll;
    s.devices.insert(device.get());
    return reinterpret_cast<intptr_t>(device.release());
}

QV_OUTSIDE_EXPORT int32_t QVZKVR_CloseDevice(intptr_t handle)
{
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    Device* d = Find(s, handle);
    if (!d) return QVZKVR_E_INVALIDARG;
    s.devices.erase(d);
    if (d->lmx) d->plugin->uninit(d->lmx);
    if (d->module) FreeLibrary(d->module);
    delete d;
    return QVZKVR_OK;
}

// The attributes: "_QVZKVR_LangId" and "_QVZKVR_Mode" (16-bit; the mode 1 to 3), "_QVZKVR_EWSTryAddress"
// (a numeric address text), "_QVZKVR_RetrTimeout" (32-bit seconds, 1 to 60), "_QVZKVR_RetrRetries" (32-bit,
// 0 to 10) and "_QVZKVR_CommunityName" (text of at most 255 bytes). Any other name or value:
// QVZKVR_E_INVALIDARG, and the device keeps what it had.
QV_OUTSIDE_EXPORT int32_t QVZKVR_SetAttribute(intptr_t handle, const char* name, const void* value)
{
    if (!FitsField(name, kQvzKvrTextSize) || !value) return QVZKVR_E_INVALIDARG;
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    Device* d = Find(s, handle);
    if (!d) return QVZKVR_E_INVALIDARG;
    const std::string key = name;
    auto text = static_cast<const char*>(value);
    if (key == "_QVZKVR_LangId") {
        std::memcpy(&d->languageId, value, sizeof d->languageId);
    } else if (key == "_QVZKVR_Mode") {
        uint16_t mode = 0;
        std::memcpy(&mode, value, sizeof mode);
        if (mode < 1 || mode > 3) return QVZKVR_E_INVALIDARG;
        d->mode = mode;
    } else if (key == "_QVZKVR_EWSTryAddress") {
        if (!FitsField(text, sizeof(QvzKvrRoute::address)) || !IsAddressText(text)) return QVZKVR_E_INVALIDARG;
        d->tryAddress = text;
    } else if (key == "_QVZKVR_RetrTimeout") {
        int32_t seconds = 0;
        std::memcpy(&seconds, value, sizeof seconds);
        if (seconds < 1 || seconds > kMaxTimeoutSeconds) return QVZKVR_E_INVALIDARG;
        d->timeoutSeconds = seconds;
    } else if (key == "_QVZKVR_RetrRetries") {
        int32_t retries = 0;
        std::memcpy(&retries, value, sizeof retries);
        if (retries < 0 || retries > kMaxRetries) return QVZKVR_E_INVALIDARG;
        d->retries = retries;
    } else if (key == "_QVZKVR_CommunityName") {
        if (!FitsField(text, kQvzKvrTextSize)) return QVZKVR_E_INVALIDARG;
        d->community = text;
    } else {
        return QVZKVR_E_INVALIDARG;
    }
    return QVZKVR_OK;
}

// Opens the printer behind the port and reads its options. QVZKVR_S_IDENTITYONLY when the printer answers
// but its options cannot all be read or the plug-in does not know the model's system object id: its address
// and community are then known, its values are not to be trusted for the model. QVZKVR_E_PLUGIN when the
// plug-in, loaded here the first time, cannot be loaded or lacks an export.
QV_OUTSIDE_EXPORT int32_t QVZKVR_SelectDevice(intptr_t handle, void* /*ownerWindow*/, const char* portName,
                                              const char* driverName, const char* sysObjectId)
{
    if ((portName && !FitsField(portName, 1024)) || (driverName && !FitsField(driverName, 1024)) ||
        (sysObjectId && !FitsField(sysObjectId, kQvzKvrTextSize)))
        return QVZKVR_E_INVALIDARG;
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    Device* d = Find(s, handle);
    if (!d) return QVZKVR_E_INVALIDARG;
    d->selected = false;
    Route route;
    if (!Resolve(s, *d, portName, &route)) return QVZKVR_E_UNREACHABLE;
    if (const int32_t started = StartPlugin(d); started != QVZKVR_OK) return started;
    const PluginEntries& p = *d->plugin;
    if (int status = p.commandString(d->lmx, "CmdSetCommunityGetOption", route.community.c_str()); status != MGC_OK)
        return FromPlugin(status);
    int status = p.initDevice(d->lmx, route.address.c_str(), Transport(route.address), route.version, &route.usm,
                              route.timeout, route.retries);
    if (status != MGC_OK) return FromPlugin(status);
    status = p.refresh(d->lmx);
    // An agent that refuses to be read is reported with its error status, not taken for a device of another model.
    if (mgs_is_comm_status(status) || mgs_agent_error_status(status)) return FromPlugin(status);
    d->address = route.address;
    d->usedCommunity = route.community;
    d->selected = true;
    if (status != MGC_OK) return QVZKVR_S_IDENTITYONLY;
    if (sysObjectId && *sysObjectId && p.supportedOid(d->lmx, sysObjectId) != 1) return QVZKVR_S_IDENTITYONLY;
    return QVZKVR_OK;
}

namespace {

// One number of a selected device from the plug-in; the caller's value is written only on success.
template <typename Number, typename Ask>
int32_t GetNumber(intptr_t handle, const char* name, Number* value, Ask ask)
{
    if (!FitsField(name, kQvzKvrTextSize) || !value) return QVZKVR_E_INVALIDARG;
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    Device* d = Find(s, handle);
    if (!d) return QVZKVR_E_INVALIDARG;
    if (!d->selected) return QVZKVR_E_NOTSELECTED;
    Number answer = 0;
    int status = ask(*d, &answer);
    if (status == MGC_OK) *value = answer;
    return FromPlugin(status);
}

}  // namespace

QV_OUTSIDE_EXPORT int32_t QVZKVR_GetValueBoolean(intptr_t handle, const char* name, uint16_t index, int16_t* value)
{
    return GetNumber(handle, name, value,
                     [&](Device& d, int16_t* answer) { return d.plugin->getBoolean(d.lmx, name, index, answer); });
}

QV_OUTSIDE_EXPORT int32_t QVZKVR_GetValueInteger(intptr_t handle, const char* name, uint16_t index, int32_t* value)
{
    return GetNumber(handle, name, value,
                     [&](Device& d, int32_t* answer) { return d.plugin->getInteger(d.lmx, name, index, answer); });
}

// Texts of at most 255 bytes and their zero into the caller's 256-byte buffer; besides the plug-in's option
// texts, "_QVZKVR_NetworkAddress" (the address the printer was reached at) and "_QVZKVR_CommunityName" (the
// community it answered).
QV_OUTSIDE_EXPORT int32_t QVZKVR_GetValueString(intptr_t handle, const char* name, uint16_t index, char* buffer)
{
    if (!FitsField(name, kQvzKvrTextSize) || !buffer) return QVZKVR_E_INVALIDARG;
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    Device* d = Find(s, handle);
    if (!d) return QVZKVR_E_INVALIDARG;
    if (!d->selected) return QVZKVR_E_NOTSELECTED;
    const std::string key = name;
    if (key == "_QVZKVR_NetworkAddress" || key == "_QVZKVR_CommunityName") {
        if (index != 0) return QVZKVR_E_NOTAVAILABLE;
        CopyText(key == "_QVZKVR_NetworkAddress" ? d->address : d->usedCommunity, buffer);
        return QVZKVR_OK;
    }
    char text[kQvzKvrTextSize + 1] = {};
    int status = d->plugin->getString(d->lmx, name, index, text);
    if (status != MGC_OK) return FromPlugin(status);
    text[kQvzKvrTextSize - 1] = '\0';
    CopyText(text, buffer);
    return QVZKVR_OK;
}

namespace {

int32_t TrayCount(intptr_t handle, int32_t* count, bool extended)
{
    if (!count) return QVZKVR_E_INVALIDARG;
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    Device* d = Find(s, handle);
    if (!d) return QVZKVR_E_INVALIDARG;
    if (!d->selected) return QVZKVR_E_NOTSELECTED;
    int answer = 0;
    int status = (extended ? d->plugin->trayCountEx : d->plugin->trayCount)(d->lmx, &answer);
    if (status != MGC_OK) return FromPlugin(status);
    if (answer < 0) return QVZKVR_E_DEVICE;
    *count = answer;
    return QVZKVR_OK;
}

int32_t TrayRecord(intptr_t handle, uint16_t index, void* record, bool extended)
{
    if (!record) return QVZKVR_E_INVALIDARG;
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    Device* d = Find(s, handle);
    if (!d) return QVZKVR_E_INVALIDARG;
    if (!d->selected) return QVZKVR_E_NOTSELECTED;
    LMXInputTrayInfoEx answer{};
    int status = extended ? d->plugin->trayEx(d->lmx, index, &answer) : d->plugin->tray(d->lmx, index, &answer.tray);
    if (status != MGC_OK) return FromPlugin(status);
    ToMicrometres(&answer.tray);
    std::memcpy(record, &answer, extended ? kQvzKvrTrayRecordExSize : kQvzKvrTrayRecordSize);
    return QVZKVR_OK;
}

}  // namespace

QV_OUTSIDE_EXPORT int32_t QVZKVR_GetNumberOfInputTrayInfo(intptr_t handle, int32_t* count)
{
    return TrayCount(handle, count, false);
}

QV_OUTSIDE_EXPORT int32_t QVZKVR_GetNumberOfInputTrayInfoEx(intptr_t handle, int32_t* count)
{
    return TrayCount(handle, count, true);
}

QV_OUTSIDE_EXPORT int32_t QVZKVR_GetInputTrayInfo(intptr_t handle, uint16_t index, void* record)
{
    return TrayRecord(handle, index, record, false);
}

QV_OUTSIDE_EXPORT int32_t QVZKVR_GetInputTrayInfoEx(intptr_t handle, uint16_t index, void* record)
{
    return TrayRecord(handle, index, record, true);
}

// Kept for this process while the library stays loaded; the caller that registers routes keeps a reference
// to the library for as long as they are to hold.
QV_OUTSIDE_EXPORT int32_t QVZKVR_SetPortRoute(const char* portName, const QvzKvrRoute* route)
{
    if (!FitsField(portName, 1024)) return QVZKVR_E_INVALIDARG;
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!route) {
        s.routes.erase(portName);
        return QVZKVR_OK;
    }
    Route r;
    if (!FitsField(route->address, sizeof route->address) || !IsAddressText(route->address) ||
        !FitsField(route->community, sizeof route->community) || route->version < 0 || route->version > 2 ||
        !CopyField(r.usm.userName, route->userName) || !CopyField(r.usm.authPassphrase, route->authPassphrase) ||
        !CopyField(r.usm.privPassphrase, route->privPassphrase))
        return QVZKVR_E_INVALIDARG;
    r.address = route->address;
    r.community = route->community;
    r.version = route->version;
    r.timeout = route->timeout;
    r.retries = route->retries;
    r.usm.securityLevel = route->securityLevel;
    r.usm.authProtocol = route->authProtocol;
    r.usm.privProtocol = route->privProtocol;
    s.routes[portName] = std::move(r);
    return QVZKVR_OK;
}
