// The interface of the driver family's device-configuration library as this system calls it: the QVZKVR_*
// exports the user-interface plug-in loads by name and calls to ask a printer for its installed options and tray papers, their
// status codes and the layout of the input-tray records they fill, and the one export by which whoever plays
// the port monitor (the host) tells the library where the device behind a port is and how to talk to it.
#pragma once

#include <cstddef>
#include <cstdint>

// Statuses of every export but QVZKVR_OpenDevice. 0 and QVZKVR_S_IDENTITYONLY both count as success.
enum : int32_t {
    QVZKVR_OK = 0,
    QVZKVR_E_FAIL = 1,          // the library or the export is missing (the client's answer), or no memory
    QVZKVR_E_INVALIDARG = 2,    // unknown handle, attribute or value name; a text that does not fit its field
    QVZKVR_E_NOTAVAILABLE = 3,  // the device has no such value, or no record at that index
    QVZKVR_E_UNREACHABLE = 4,   // the device did not answer, or no address is known for the port
    QVZKVR_E_NOTSELECTED = 5,   // a value was asked before QVZKVR_SelectDevice succeeded
    QVZKVR_E_PLUGIN = 6,        // the device plug-in cannot be loaded or lacks an export
    QVZKVR_E_DEVICE = 7,        // the device plug-in failed for another reason
    QVZKVR_S_IDENTITYONLY = 8,  // the device answers, but its configuration is not one this model reads
    // The device answered with an SNMP error status other than noSuchName, noAccess and tooBig: the status is
    // this plus the error status (3 to 18, QvzKvrAgentErrorStatus).
    QVZKVR_E_AGENTSTATUS = 100,
};

// The SNMP error status that a status of the library carries; 0 for every other status.
constexpr int32_t QvzKvrAgentErrorStatus(int32_t status)
{
    return status > QVZKVR_E_AGENTSTATUS + 2 && status <= QVZKVR_E_AGENTSTATUS + 18 ? status - QVZKVR_E_AGENTSTATUS
                                                                                    : 0;
}

// Value of the last argument of QVZKVR_OpenDevice.
inline constexpr intptr_t kQvzKvrNoOptions = 0;

// Texts the library answers (values, addresses) fit 256 bytes with their terminating zero.
inline constexpr size_t kQvzKvrTextSize = 256;

// Input-tray records: QVZKVR_GetInputTrayInfo fills kQvzKvrTrayRecordSize bytes, QVZKVR_GetInputTrayInfoEx
// kQvzKvrTrayRecordExSize. Integers are little-endian; texts are zero-filled fields that need not end in a
// zero. Dimensions are in micrometres whatever unit the printer reports them in.
inline constexpr size_t kQvzKvrTrayRecordSize = 552;
inline constexpr size_t kQvzKvrTrayRecordExSize = 564;
inline constexpr size_t kQvzKvrTrayFeedOffset = 8;     // int32: dimension in the feed direction
inline constexpr size_t kQvzKvrTrayCrossOffset = 12;   // int32: dimension across the feed direction
inline constexpr size_t kQvzKvrTrayTypeOffset = 424;   // media type name
inline constexpr size_t kQvzKvrTrayColorOffset = 488;  // media colour name
inline constexpr size_t kQvzKvrTrayTextWidth = 64;
inline constexpr size_t kQvzKvrTrayMediumOffset = 552;  // int32: medium-size code (extended record only)

// Where the device behind a printer port is, as a port monitor would know it. Texts are zero-terminated
// inside their fields. An empty community means the library's default ("public"); a version of 0 is
// SNMPv1, 1 SNMPv2c, 2 SNMPv3 with the user-based security fields (selectors below 0 keep the device
// plug-in's defaults); a timeout of 0 or less and retries below 0 keep the library's defaults.
struct QvzKvrRoute {
    char address[64];  // numeric IPv4 or IPv6 address, with ":PORT" (IPv6 in brackets) when not 161
    char community[64];
    int32_t version;
    int32_t timeout;  // milliseconds per try
    int32_t retries;
    char userName[64];
    int32_t securityLevel;
    int32_t authProtocol;
    int32_t privProtocol;
    char authPassphrase[64];
    char privPassphrase[64];
};

extern "C" {
using QVZKVR_OpenDevice_t = intptr_t(const char* addResoDll, const char* deviceDll, intptr_t options);
using QVZKVR_CloseDevice_t = int32_t(intptr_t device);
using QVZKVR_SelectDevice_t = int32_t(intptr_t device, void* ownerWindow, const char* portName,
                                      const char* driverName, const char* sysObjectId);
using QVZKVR_SetAttribute_t = int32_t(intptr_t device, const char* name, const void* value);
using QVZKVR_GetValueBoolean_t = int32_t(intptr_t device, const char* name, uint16_t index, int16_t* value);
using QVZKVR_GetValueInteger_t = int32_t(intptr_t device, const char* name, uint16_t index, int32_t* value);
using QVZKVR_GetValueString_t = int32_t(intptr_t device, const char* name, uint16_t index, char* buffer);
using QVZKVR_GetNumberOfInputTrayInfo_t = int32_t(intptr_t device, int32_t* count);
using QVZKVR_GetInputTrayInfo_t = int32_t(intptr_t device, uint16_t index, void* record);
// Sets (or, with a null route, forgets) the device behind a port for this process.
using QVZKVR_SetPortRoute_t = int32_t(const char* portName, const QvzKvrRoute* route);
}
