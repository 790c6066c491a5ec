/*
 * Reaches the outside device-configuration library by loading it on demand and calling its exports
 * by name. The loader functions are bound once into a record shared by the whole process. Each
 * QVZKVR_ method then goes through CallExport, which loads the library from the remembered path,
 * finds the export, runs a small lambda that supplies the arguments, and releases the library
 * again. The path must be set first, since without it calls answer only their failure value.
 * Opening a device stores one more library reference in held_, and closing that device gives it
 * back.
 */
#include "framework/devquery/KvrClient.h"

#include <cstring>
#include <mutex>

namespace Qvpf {
namespace {

using LoadLibraryExA_t = HMODULE(LPCSTR, HANDLE, DWORD);
using FreeLibrary_t = BOOL(HMODULE);
using GetProcAddress_t = FARPROC(HMODULE, LPCSTR);

// The module field doubles as the mark that binding is complete. Once it is set the pointers never
// change again, which is why callers may read them without the lock after BindLoaderFunctions has
// returned true.
struct Loader {
    std::mutex lock;
    HMODULE module = nullptr;
    LoadLibraryExA_t* load = nullptr;
    FreeLibrary_t* release = nullptr;
    GetProcAddress_t* lookup = nullptr;
};

Loader& TheLoader()
{
    static Loader loader;
    return loader;
}

// F must be the exact signature of the export, because the casts switch off any type check. A
// failed lookup stays null and has to be tested by the caller.
template <class F>
F* Entry(GetProcAddress_t* lookup, HMODULE module, const char* name)
{
    return reinterpret_cast<F*>(reinterpret_cast<void*>(lookup(module, name)));
}

}  // namespace

// QVZKVR_CloseDevice erases the map entry even when the library reports a failure, so the map
// shrinks on each pass and the loop ends.
CKvrClient::~CKvrClient()
{
    while (!held_.empty()) QVZKVR_CloseDevice(held_.begin()->first);
}

bool CKvrClient::SetKvrLibraryPath(const char* path)
{
    if (!path) return false;
    // The path is fixed once accepted, because handles in held_ belong to the library loaded from
    // it. The comparison is exact, so another spelling of the same file is refused.
    if (!path_.empty()) return path_ == path;
    // At most 260 bytes are examined: a path of 259 characters passes, while a result of 260 means
    // that no terminator was found in that range.
    const size_t length = strnlen(path, kPathSize);
    // A path that would be cut names another file: it is refused, not shortened.
    if (length == 0 || length >= kPathSize) return false;
    path_.assign(path, length);
    return true;
}

bool CKvrClient::BindLoaderFunctions()
{
    Loader& l = TheLoader();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.module) return true;
    // GetModuleHandleA adds no reference, so there is nothing to release on the failure returns
    // below.
    HMODULE kernel = GetModuleHandleA("KERNEL32");
    if (!kernel) return false;
    auto* lookup =
        reinterpret_cast<GetProcAddress_t*>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcAddress")));
    if (!lookup) return false;
    auto* load = Entry<LoadLibraryExA_t>(lookup, kernel, "LoadLibraryExA");
    auto* release = Entry<FreeLibrary_t>(lookup, kernel, "FreeLibrary");
    if (!load || !release) return false;
    // The shared record is written only after all three lookups have succeeded, so a failed
    // attempt leaves it untouched and the next call starts afresh.
    l.load = load;
    l.release = release;
    l.lookup = lookup;
    l.module = kernel;
    return true;
}

// R is deduced from missing as well as named by the result, so callers cast the enum status to
// int32_t to get the plain integer type. The caller cannot tell a missing library from an export
// that itself answered the same value.
template <class F, class Call, class R>
R CKvrClient::CallExport(const char* name, R missing, Call call)
{
    if (!BindLoaderFunctions() || path_.empty()) return missing;
    Loader& l = TheLoader();
    // Its own dependencies are looked for in the library's folder.
    HMODULE library = l.load(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return missing;
    auto* entry = Entry<F>(l.lookup, library, name);
    if (!entry) {
        l.release(library);
        return missing;
    }
    // The result is taken before the release, since the entry pointer may be invalid once the
    // library is unloaded.
    R result = call(entry);
    l.release(library);
    return result;
}

intptr_t CKvrClient::QVZKVR_OpenDevice(const char* addResoDll, const char* deviceDll, intptr_t options)
{
    if (!BindLoaderFunctions() || path_.empty()) return 0;
    // The device object lives in the library: the reference for the handle is taken before the open, so the
    // library is not unloaded between the open and the first use of the handle.
    Loader& l = TheLoader();
    HMODULE hold = l.load(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!hold) return 0;
    intptr_t device = CallExport<QVZKVR_OpenDevice_t>("QVZKVR_OpenDevice", intptr_t(0), [&](QVZKVR_OpenDevice_t* f) {
        return f(addResoDll, deviceDll, options);
    });
    // No handle means nothing to keep alive, so the additional reference is given back here
    // instead of in QVZKVR_CloseDevice.
    if (device == 0) {
        l.release(hold);
        return 0;
    }
    held_[device] = hold;
    return device;
}

int32_t CKvrClient::QVZKVR_CloseDevice(intptr_t device)
{
    int32_t status = CallExport<QVZKVR_CloseDevice_t>("QVZKVR_CloseDevice", int32_t(QVZKVR_E_FAIL),
                                                      [&](QVZKVR_CloseDevice_t* f) { return f(device); });
    // The reference is dropped only after the export has run, and whatever its status, so the
    // handle must not be used again even after a failed close. A handle that is not in the map
    // releases nothing.
    auto held = held_.find(device);
    if (held != held_.end()) {
        TheLoader().release(held->second);
        held_.erase(held);
    }
    return status;
}

int32_t CKvrClient::QVZKVR_SelectDevice(intptr_t device, HWND owner, const char* portName, const char* driverName,
                                        const char* sysObjectId)
{
    return CallExport<QVZKVR_SelectDevice_t>("QVZKVR_SelectDevice", int32_t(QVZKVR_E_FAIL),
                                             [&](QVZKVR_SelectDevice_t* f) {
                                                 return f(device, owner, portName, driverName, sysObjectId);
                                             });
}

int32_t CKvrClient::QVZKVR_SetAttribute(intptr_t device, const char* name, const void* value)
{
    return CallExport<QVZKVR_SetAttribute_t>("QVZKVR_SetAttribute", int32_t(QVZKVR_E_FAIL),
                                             [&](QVZKVR_SetAttribute_t* f) { return f(device, name, value); });
}

// When the library or export is missing, the value is left unwritten, so callers must check the
// status before using it. The same holds for the integer and count calls.
int32_t CKvrClient::QVZKVR_GetValueBoolean(intptr_t device, const char* name, uint16_t index, int16_t* value)
{
    return CallExport<QVZKVR_GetValueBoolean_t>("QVZKVR_GetValueBoolean", int32_t(QVZKVR_E_FAIL),
                                                [&](QVZKVR_GetValueBoolean_t* f) {
                                                    return f(device, name, index, value);
                                                });
}

int32_t CKvrClient::QVZKVR_GetValueInteger(intptr_t device, const char* name, uint16_t index, int32_t* value)
{
    return CallExport<QVZKVR_GetValueInteger_t>("QVZKVR_GetValueInteger", int32_t(QVZKVR_E_FAIL),
                                                [&](QVZKVR_GetValueInteger_t* f) {
                                                    return f(device, name, index, value);
                                                });
}

int32_t CKvrClient::QVZKVR_GetValueString(intptr_t device, const char* name, uint16_t index, char* buffer)
{
    int32_t status = CallExport<QVZKVR_GetValueString_t>("QVZKVR_GetValueString", int32_t(QVZKVR_E_FAIL),
                                                         [&](QVZKVR_GetValueString_t* f) {
                                                             return f(device, name, index, buffer);
                                                         });
    // The text is bounded by its buffer, whatever the library did with it.
    if (buffer) buffer[kQvzKvrTextSize - 1] = '\0';
    return status;
}

int32_t CKvrClient::QVZKVR_GetNumberOfInputTrayInfo(intptr_t device, int32_t* count)
{
    return CallExport<QVZKVR_GetNumberOfInputTrayInfo_t>("QVZKVR_GetNumberOfInputTrayInfo", int32_t(QVZKVR_E_FAIL),
                                                         [&](QVZKVR_GetNumberOfInputTrayInfo_t* f) {
                                                             return f(device, count);
                                                         });
}

int32_t CKvrClient::QVZKVR_GetInputTrayInfo(intptr_t device, uint16_t index, void* record)
{
    return CallExport<QVZKVR_GetInputTrayInfo_t>("QVZKVR_GetInputTrayInfo", int32_t(QVZKVR_E_FAIL),
                                                 [&](QVZKVR_GetInputTrayInfo_t* f) {
                                                     return f(device, index, record);
                                                 });
}

int32_t CKvrClient::QVZKVR_GetNumberOfInputTrayInfoEx(intptr_t device, int32_t* count)
{
    // The extended exports share the function types of the plain ones; only the export name
    // differs.
    return CallExport<QVZKVR_GetNumberOfInputTrayInfo_t>("QVZKVR_GetNumberOfInputTrayInfoEx", int32_t(QVZKVR_E_FAIL),
                                                         [&](QVZKVR_GetNumberOfInputTrayInfo_t* f) {
                                                             return f(device, count);
                                                         });
}

int32_t CKvrClient::QVZKVR_GetInputTrayInfoEx(intptr_t device, uint16_t index, void* record)
{
    return CallExport<QVZKVR_GetInputTrayInfo_t>("QVZKVR_GetInputTrayInfoEx", int32_t(QVZKVR_E_FAIL),
                                                 [&](QVZKVR_GetInputTrayInfo_t* f) {
                                                     return f(device, index, record);
                                                 });
}

}  // namespace Qvpf
