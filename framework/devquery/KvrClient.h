// CKvrClient: the thin client through which the device query reaches the outside device-configuration
// library. One client serves one query: it remembers the library's path, and each call loads the library,
// calls one export by name and releases the library again; from a successful QVZKVR_OpenDevice to the
// matching QVZKVR_CloseDevice the client keeps one more reference, so the library (and the device object it
// handed out) stays loaded for as long as the handle is alive. Two queries of printers of different models
// each have their own client and their own library path.
//
// Each call blocks for as long as the library talks to the printer.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/devquery/KvrInterface.h"
#include "win/module.h"
#include "win/types.h"

namespace Qvpf {

// Statuses 0 and 8 of the library both mean success.
inline bool IsKvrSuccess(int32_t status) { return status == QVZKVR_OK || status == QVZKVR_S_IDENTITYONLY; }

class CKvrClient {
public:
    // Room for the path in ANSI characters, terminator included.
    static constexpr size_t kPathSize = 260;

    CKvrClient() = default;
    // Closes every handle still open (which releases its library reference).
    virtual ~CKvrClient();
    CKvrClient(const CKvrClient&) = delete;
    CKvrClient& operator=(const CKvrClient&) = delete;

    // Remembers the path the first time; afterwards true only when the path equals the remembered one. A
    // null path, an empty one, or one that does not fit kPathSize - 1 characters is refused (never cut).
    bool SetKvrLibraryPath(const char* path);
    const std::string& GetKvrLibraryPath() const { return path_; }

    // Binds LoadLibraryExA, FreeLibrary and GetProcAddress of the loaded "KERNEL32" once per process; after
    // a failure the next call tries again.
    static bool BindLoaderFunctions();

    // The exports, with their arguments passed unchanged. Missing library or export: 0 for the open, 1
    // (QVZKVR_E_FAIL) for the others.
    intptr_t QVZKVR_OpenDevice(const char* addResoDll, const char* deviceDll, intptr_t options);
    int32_t QVZKVR_CloseDevice(intptr_t device);
    int32_t QVZKVR_SelectDevice(intptr_t device, HWND owner, const char* portName, const char* driverName,
                                const char* sysObjectId);
    int32_t QVZKVR_SetAttribute(intptr_t device, const char* name, const void* value);
    int32_t QVZKVR_GetValueBoolean(intptr_t device, const char* name, uint16_t index, int16_t* value);
    int32_t QVZKVR_GetValueInteger(intptr_t device, const char* name, uint16_t index, int32_t* value);
    // buffer holds kQvzKvrTextSize bytes; it always ends in a zero afterwards, whatever the library wrote.
    int32_t QVZKVR_GetValueString(intptr_t device, const char* name, uint16_t index, char* buffer);
    int32_t QVZKVR_GetNumberOfInputTrayInfo(intptr_t device, int32_t* count);
    // record holds at least kQvzKvrTrayRecordExSize bytes.
    int32_t QVZKVR_GetInputTrayInfo(intptr_t device, uint16_t index, void* record);
    int32_t QVZKVR_GetNumberOfInputTrayInfoEx(intptr_t device, int32_t* count);
    int32_t QVZKVR_GetInputTrayInfoEx(intptr_t device, uint16_t index, void* record);

private:
    // Loads the library, calls the export through call and releases the library; missing when either
    // is not there.
    template <class F, class Call, class R>
    R CallExport(const char* name, R missing, Call call);

    std::string path_;
    // The library reference held for each open device handle.
    std::map<intptr_t, HMODULE> held_;
};

}  // namespace Qvpf
