// The exported functions of the device plug-in, by unmangled name. A host that loads the library by
// name uses these declarations for the types of the entry points it looks up.
#pragma once

#include <cstdint>

#include "devplugin/api/LMXExport.h"
#include "devplugin/api/LMXPluginUSM.h"
#include "devplugin/api/LMXRecords.h"

extern "C" {
// The handle crosses the interface as an untyped pointer, so the compiler cannot catch a wrong
// one. What LMXInit stores through its argument is what the functions with a handle parameter
// expect; LMXTransportAvailable alone takes none.
LMX_API int LMXInit(void** handle);
LMX_API void LMXUnInit(void* handle);
LMX_API int LMXCommandString(void* handle, const char* command, const char* value);
// The value is a bare void*: neither its type nor its size is visible to the compiler, so both
// sides must agree on them for each command.
LMX_API int LMXCommandInteger(void* handle, const char* command, void* value);
LMX_API int LMXFindDeviceSNMP(void* handle, const char* destination, int transport, int timeout, int retries,
                              int* count);
// Functions with C linkage cannot be overloaded, so the variant with an SNMP version and user
// settings needs a name of its own. The settings are the 716-byte LMXUsmParam.
LMX_API int LMXFindDeviceSNMPEx(void* handle, const char* destination, int transport, int version,
                                const LMXUsmParam* settings, int timeout, int retries, int* count);
LMX_API int LMXFindAddFilter(void* handle, const char* prefix);
LMX_API void LMXFindClearFilter(void* handle);
LMX_API void LMXFindResetPosition(void* handle);
// Four text buffers without lengths: the caller has to know how much room each needs. The answer
// is 16 bits wide, so a host must look the function up with exactly this type and not with int.
LMX_API int16_t LMXGetDeviceNext(void* handle, char* address, char* modelName, char* reserved, char* sysObjectId);
LMX_API int LMXInitDevice(void* handle, const char* address, int transport, int timeout, int retries);
LMX_API int LMXInitDeviceEx(void* handle, const char* address, int transport, int version,
                            const LMXUsmParam* settings, int timeout, int retries);
LMX_API int16_t LMXIsSupportedOID(void* handle, const char* oid);
LMX_API int LMXRefreshOptions(void* handle);
LMX_API int LMXGetOptionValueBoolean(void* handle, const char* key, uint16_t index, int16_t* value);
LMX_API int LMXGetOptionValueInteger(void* handle, const char* key, uint16_t index, int32_t* value);
LMX_API int LMXGetOptionValueUInteger(void* handle, const char* key, uint16_t index, uint32_t* value);
// The buffer comes without its size, so the function cannot tell how much room the caller has.
LMX_API int LMXGetOptionValueString(void* handle, const char* key, uint16_t index, char* buffer);
LMX_API int16_t LMXTransportAvailable(int transport);
LMX_API int LMXGetNumberOfStorageInfo(void* handle, int* count);
LMX_API int LMXGetNumberOfDeviceInfo(void* handle, int* count);
LMX_API int LMXGetNumberOfInputTrayInfo(void* handle, int* count);
LMX_API int LMXGetNumberOfInputTrayInfoEx(void* handle, int* count);
LMX_API int LMXGetNumberOfOutputTrayInfo(void* handle, int* count);
LMX_API int LMXGetNumberOfTonerInfo(void* handle, int* count);
LMX_API int LMXGetNumberOfAlertInfo(void* handle, int* count);
LMX_API int LMXGetNumberOfJobInfo(void* handle, unsigned kind, int* count);
LMX_API int LMXGetStorageInfo(void* handle, int index, LMXStorageInfo* out);
LMX_API int LMXGetDeviceInfo(void* handle, int index, LMXDeviceInfo* out);
LMX_API int LMXGetInputTrayInfo(void* handle, int index, LMXInputTrayInfo* out);
// Needs the 564-byte record, 12 bytes longer than that of LMXGetInputTrayInfo, so the two must not
// be mixed up through a cast.
LMX_API int LMXGetInputTrayInfoEx(void* handle, int index, LMXInputTrayInfoEx* out);
LMX_API int LMXGetOutputTrayInfo(void* handle, int index, LMXOutputTrayInfo* out);
LMX_API int LMXGetTonerInfo(void* handle, int index, LMXTonerInfo* out);
LMX_API int LMXGetAlertInfo(void* handle, int index, LMXAlertInfo* out);
LMX_API int LMXGetJobInfo(void* handle, int index, LMXJobInfo* out);
LMX_API int LMXGetPrinterInfo(void* handle, LMXPrinterInfo* out);
LMX_API int LMXCancelJob(void* handle, const char* jobId);
LMX_API int LMXGetCharSet(void* handle, unsigned kind, int* charSet);
}
