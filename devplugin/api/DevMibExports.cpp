// The exported functions: argument checks and out-of-order calls are answered here, everything else
// goes to the handle's objects.
#include "devplugin/api/LMXExports.h"

#include "devplugin/api/LMXPlugin.h"
#include "devplugin/api/LMXText.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcLocalInterfaces.h"

namespace {

// Turns a flat C interface into calls on the CLMXPlugin object that the caller holds as an opaque
// handle. LMXInit makes the object and LMXUnInit deletes it; in between, searches go through the
// plugin and its finder, while option and table calls first ask the plugin for the object that
// answers them and return MGC_E_NOTINITIALIZED when it has none. Results travel through the
// caller's pointers and the return value carries the status, except in the int16_t functions,
// which answer yes or no. The cast is unchecked, so a handle must come from LMXInit and not be
// used after LMXUnInit.
CLMXPlugin* Plugin(void* handle) { return static_cast<CLMXPlugin*>(handle); }

// Zero-filled settings that the calls without a version or settings argument pass on, so that the
// Ex variants never get a null block from them.
constexpr LMXUsmParam kNoSettings{};

// The device tables of an opened printer, or the status that tells why there are none.
template <class Out, class Call>
int WithTables(void* handle, Out* out, Call call)
{
    // The pointers are tested before the tables are fetched, so a null argument is reported as
    // such even when no printer is open.
    if (handle == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    CLMXDeviceTables* tables = Plugin(handle)->tables();
    return tables == nullptr ? MGC_E_NOTINITIALIZED : call(tables);
}

// The type of out picks the get_option overload, so bool, signed, unsigned and text options share
// one set of checks. The 16-bit index widens to int without ever turning negative.
template <class Out>
int GetOption(void* handle, const char* key, uint16_t index, Out* out)
{
    if (handle == nullptr || key == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    ILMXDeviceOption* options = Plugin(handle)->options();
    if (options == nullptr) return MGC_E_NOTINITIALIZED;
    return options->get_option(key, out, static_cast<int>(index));
}

}  // namespace

extern "C" {

int LMXInit(void** handle)
{
    if (handle == nullptr) return MGC_E_INVALIDARG;
    CLMXPlugin* plugin = CLMXPlugin::create();
    // On failure *handle keeps its old value, so callers must go by the status and not by the
    // handle.
    if (plugin == nullptr) return MGC_E_OUTOFMEMORY;
    *handle = plugin;
    return MGC_OK;
}

// Deleting null does nothing, so a handle that was never filled in may be passed if it was set to
// null. Pointers into the plugin's objects must not be kept past this call.
void LMXUnInit(void* handle) { delete Plugin(handle); }

int LMXCommandString(void* handle, const char* command, const char* value)
{
    // Only the handle is tested here; command and value go on as they came, null included.
    if (handle == nullptr) return MGC_E_INVALIDARG;
    return Plugin(handle)->command_string(command, value);
}

int LMXCommandInteger(void* handle, const char*, void* value)
{
    if (handle == nullptr || value == nullptr) return MGC_E_INVALIDARG;
    // Valid arguments get this answer too, and nothing is written through value.
    return MGC_E_NOTSUPPORTED;
}

int LMXFindDeviceSNMP(void* handle, const char* destination, int transport, int timeout, int retries, int* count)
{
    // The null checks are left to the Ex function, which gets version 0 and the empty settings.
    return LMXFindDeviceSNMPEx(handle, destination, transport, 0, &kNoSettings, timeout, retries, count);
}

int LMXFindDeviceSNMPEx(void* handle, const char* destination, int transport, int version,
                        const LMXUsmParam* settings, int timeout, int retries, int* count)
{
    if (handle == nullptr || count == nullptr || settings == nullptr) return MGC_E_INVALIDARG;
    // The block is the caller's: a copy is used.
    LMXUsmParam copy = *settings;
    return Plugin(handle)->find_devices(destination, transport, version, &copy, timeout, retries, count);
}

int LMXFindAddFilter(void* handle, const char* prefix)
{
    if (handle == nullptr || prefix == nullptr) return MGC_E_INVALIDARG;
    Plugin(handle)->finder()->add_filter(prefix);
    return MGC_OK;
}

void LMXFindClearFilter(void* handle)
{
    if (handle != nullptr) Plugin(handle)->finder()->clear_filters();
}

void LMXFindResetPosition(void* handle)
{
    if (handle != nullptr) Plugin(handle)->finder()->reset_position();
}

int16_t LMXGetDeviceNext(void* handle, char* address, char* modelName, char* reserved, char* sysObjectId)
{
    // The result 0 stands for a null argument as well as for no further device, so a loop over the
    // devices ends in both cases.
    if (handle == nullptr || address == nullptr || modelName == nullptr || reserved == nullptr ||
        sysObjectId == nullptr)
        return 0;
    return Plugin(handle)->finder()->get_next(address, modelName, reserved, sysObjectId) ? 1 : 0;
}

int LMXInitDevice(void* handle, const char* address, int transport, int timeout, int retries)
{
    return LMXInitDeviceEx(handle, address, transport, 0, &kNoSettings, timeout, retries);
}

int LMXInitDeviceEx(void* handle, const char* address, int transport, int version, const LMXUsmParam* settings,
                    int timeout, int retries)
{
    if (handle == nullptr || address == nullptr || settings == nullptr) return MGC_E_INVALIDARG;
    LMXUsmParam copy = *settings;
    return Plugin(handle)->init_device(address, transport, version, &copy, timeout, retries);
}

int16_t LMXIsSupportedOID(void* handle, const char* oid)
{
    if (handle == nullptr) return MGC_E_INVALIDARG;
    ILMXDeviceOption* options = Plugin(handle)->options();
    if (options == nullptr) return 0;
    // With options present, a null or empty OID is answered with yes, so such a call asks only
    // whether there are options to query.
    if (oid == nullptr || *oid == '\0') return 1;
    return options->is_supported_OID(oid) ? 1 : 0;
}

int LMXRefreshOptions(void* handle)
{
    if (handle == nullptr) return MGC_E_INVALIDARG;
    ILMXDeviceOption* options = Plugin(handle)->options();
    return options == nullptr ? MGC_E_NOTINITIALIZED : options->refresh_options();
}

int LMXGetOptionValueBoolean(void* handle, const char* key, uint16_t index, int16_t* value)
{
    // GetOption is handed the address of a local, which is never null, so the caller's pointer has
    // to be tested here.
    if (value == nullptr) return MGC_E_INVALIDARG;
    bool flag = false;
    int status = GetOption(handle, key, index, &flag);
    // The option is read as bool and widened to 16 bits as exactly 1 or 0; after a failure *value
    // is left unchanged.
    if (status == MGC_OK) *value = flag ? 1 : 0;
    return status;
}

int LMXGetOptionValueInteger(void* handle, const char* key, uint16_t index, int32_t* value)
{
    return GetOption(handle, key, index, value);
}

int LMXGetOptionValueUInteger(void* handle, const char* key, uint16_t index, uint32_t* value)
{
    return GetOption(handle, key, index, value);
}

int LMXGetOptionValueString(void* handle, const char* key, uint16_t index, char* buffer)
{
    // As with the boolean getter, GetOption sees only a local pointer and could not notice a null
    // buffer.
    if (buffer == nullptr) return MGC_E_INVALIDARG;
    const char* text = nullptr;
    int status = GetOption(handle, key, index, &text);
    // The caller's buffer holds 256 bytes; the option texts are at most 255 characters.
    if (status == MGC_OK) LMXCopyText(buffer, 256, text);
    return status;
}

int16_t LMXTransportAvailable(int transport)
{
    IMgcNetworkAddress::EProtocol protocol{};
    // Needs no handle, so it can be asked before LMXInit. A number without a protocol, or one that
    // maps to no transport, counts as unavailable.
    if (!CLMXPlugin::protocol_of(transport, &protocol) || protocol == IMgcNetworkAddress::PROTOCOL_NO_TRANSPORT)
        return 0;
    bool available = false;
    // The conditional applies to the whole && expression: a failed query gives 0, whatever it left
    // in available.
    return mgc_net_is_transport_available(protocol, &available) == MGC_OK && available ? 1 : 0;
}

// Each use defines one exported function whose null and not-initialized answers come from
// WithTables; only the name and the table method differ.
#define LMX_COUNT_EXPORT(Name, method)                                                            \
    int Name(void* handle, int* count)                                                            \
    {                                                                                             \
        return WithTables(handle, count, [&](CLMXDeviceTables* t) { return t->method(count); }); \
    }
LMX_COUNT_EXPORT(LMXGetNumberOfStorageInfo, get_number_of_storage_info)
LMX_COUNT_EXPORT(LMXGetNumberOfDeviceInfo, get_number_of_device_info)
LMX_COUNT_EXPORT(LMXGetNumberOfInputTrayInfo, get_number_of_input_tray_info)
LMX_COUNT_EXPORT(LMXGetNumberOfInputTrayInfoEx, get_number_of_input_tray_info_ex)
LMX_COUNT_EXPORT(LMXGetNumberOfOutputTrayInfo, get_number_of_output_tray_info)
LMX_COUNT_EXPORT(LMXGetNumberOfTonerInfo, get_number_of_toner_info)
LMX_COUNT_EXPORT(LMXGetNumberOfAlertInfo, get_number_of_alert_info)
#undef LMX_COUNT_EXPORT

#define LMX_RECORD_EXPORT(Name, Record, method)                                                    \
    int Name(void* handle, int index, Record* out)                                                 \
    {                                                                                              \
        return WithTables(handle, out,                                                             \
                          [&](CLMXDeviceTables* t) { return t->method(static_cast<unsigned>(index), out); }); \
    }
LMX_RECORD_EXPORT(LMXGetStorageInfo, LMXStorageInfo, get_storage_info)
LMX_RECORD_EXPORT(LMXGetDeviceInfo, LMXDeviceInfo, get_device_info)
LMX_RECORD_EXPORT(LMXGetInputTrayInfo, LMXInputTrayInfo, get_input_tray_info)
LMX_RECORD_EXPORT(LMXGetInputTrayInfoEx, LMXInputTrayInfoEx, get_input_tray_info_ex)
LMX_RECORD_EXPORT(LMXGetOutputTrayInfo, LMXOutputTrayInfo, get_output_tray_info)
LMX_RECORD_EXPORT(LMXGetTonerInfo, LMXTonerInfo, get_toner_info)
LMX_RECORD_EXPORT(LMXGetAlertInfo, LMXAlertInfo, get_alert_info)
LMX_RECORD_EXPORT(LMXGetJobInfo, LMXJobInfo, get_job_info)
#undef LMX_RECORD_EXPORT

int LMXGetNumberOfJobInfo(void* handle, unsigned kind, int* count)
{
    // Tested before the handle, so a bad kind is MGC_E_INVALIDARG even with no printer open. As
    // kind is unsigned, a caller's -1 arrives as a huge number and is refused too; what passes is
    // 0 to 2 and fits the int cast.
    if (kind > 2) return MGC_E_INVALIDARG;
    return WithTables(handle, count,
                      [&](CLMXDeviceTables* t) { return t->get_number_of_job_info(static_cast<int>(kind), count); });
}

int LMXGetPrinterInfo(void* handle, LMXPrinterInfo* out)
{
    return WithTables(handle, out, [&](CLMXDeviceTables* t) { return t->get_printer_info(out); });
}

int LMXCancelJob(void* handle, const char* jobId)
{
    // The job id takes the place of the output pointer, which gives it the same null check.
    return WithTables(handle, jobId, [&](CLMXDeviceTables* t) { return t->cancel_job(jobId); });
}

int LMXGetCharSet(void* handle, unsigned kind, int* charSet)
{
    if (kind > 1) return MGC_E_INVALIDARG;
    return WithTables(handle, charSet,
                      [&](CLMXDeviceTables* t) { return t->get_char_set(static_cast<int>(kind), charSet); });
}

}  // extern "C"
