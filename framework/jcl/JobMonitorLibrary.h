// The binding of the outside job-monitor library "ZorLib64.dll": the driver reports each job to the
// job-monitoring product through it. The library is installed on its own; its folder is the value
// "InstallDir" of the key "SOFTWARE\Velquist\PageWarden\PgWrd", looked for under HKEY_CURRENT_USER, then
// HKEY_LOCAL_MACHINE, each in the default and in the 64-bit view.
//
// The folder must be an absolute Windows path below one of the program folders ("C:\Program Files\…",
// "C:\Program Files (x86)\…") with plain parts only; a value of any other form (relative, elsewhere on the
// drive, with "." or ".." parts, too long for its buffer) is passed over like a missing one, so nothing is
// ever loaded from a folder that an ordinary user's key could point anywhere.
//
// Every ZorLibLoader_ function catches each failure of its steps (not registered, folder or file missing,
// entry point missing, the library answering failure) and turns it into a null or 0 result; nothing here
// ends a print job. The texts of the steps go to the module's log method, which writes them into the debug
// log (nothing while logging is off); the same method is handed to the library.
//
// Handles: each ZorLibLoader_Init loads the library for that handle alone and holds one connection; the
// handle is used on one thread at a time from ZorLibLoader_Init to ZorLibLoader_Uninit. Handles are known
// to a process-wide list, so a released, foreign or damaged handle is refused instead of being read.
#pragma once

#include <cstdint>
#include <string>

#include "win/registry.h"
#include "win/types.h"

namespace Qvpf {

// The library's connection, 0 when none.
using ZorLibConnection = void*;

// The log method the module hands to the library: takes one UTF-16 text.
extern "C" {
using ZorLibLogMethod = void (*)(LPCWSTR text);
using ZorLibSetLogMethodW = void (*)(ZorLibLogMethod method);
using ZorLibInit = ZorLibConnection (*)(int value);
// These answer success in their low byte (nonzero), whatever the wider bits hold.
using ZorLibUninit = int (*)(ZorLibConnection connection);
using ZorLibGetClientIdW = LPCWSTR (*)(ZorLibConnection connection);
using ZorLibGetJobIdW = int (*)(ZorLibConnection connection, LPWSTR buffer, int size);
using ZorLibSetW = int (*)(ZorLibConnection connection, const void* record);
using ZorLibSend = int (*)(ZorLibConnection connection);
}

// Where the library's folder is registered.
inline constexpr char16_t kZorLibKey[] = u"SOFTWARE\\Velquist\\PageWarden\\PgWrd";
inline constexpr char16_t kZorLibValue[] = u"InstallDir";
// The library's file name in that folder.
inline constexpr char16_t kZorLibFileName[] = u"ZorLib64.dll";
// The folder buffer in characters, and the longest library path.
inline constexpr size_t kZorLibFolderChars = 260;
// The job id buffer the library fills, in characters with its terminating zero.
inline constexpr int kZorLibJobIdChars = 65;
// The size tag of a live handle.
inline constexpr uint64_t kZorLibDllSize = 88;

// An open registry key; closed when the holder goes.
class RegKey {
public:
    RegKey() = default;
    ~RegKey();
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Opens the key below the root with the access given; false (logged) when it cannot be opened.
    bool Open(HKEY root, LPCWSTR subKey, REGSAM access);
    // Reads a REG_SZ value into the buffer of size bytes; false (logged) when the read fails, the value is
    // of another type, empty, or does not end with its zero inside the buffer.
    bool Get(LPCWSTR valueName, WCHAR* buffer, DWORD size);
    void Close();
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
    HKEY key_ = nullptr;
};

// The handle the ZorLibLoader_ functions hand out. Its layout follows the library family's own handle.
struct ZorLibDll {
    // Loads the library from the registered folder and binds its seven entry points; throws (after logging
    // why) when any step fails, with nothing left loaded.
    ZorLibDll();
    ~ZorLibDll();
    ZorLibDll(const ZorLibDll&) = delete;
    ZorLibDll& operator=(const ZorLibDll&) = delete;

    // The registry pair the folder is read from.
    static void GetRegData(LPCWSTR* key, LPCWSTR* valueName);
    // Fills the folder buffer (kZorLibFolderChars characters) from the first of the four tries whose value
    // is an accepted folder (or a file in one, whose folder is taken) that exists; throws when none is.
    static void GetInstallDir(LPCWSTR key, LPCWSTR valueName, WCHAR* folder);
    // The handle when it is one this module made and still holds; throws otherwise.
    static ZorLibDll* Get(ZorLibDll* handle);

    uint64_t size = kZorLibDllSize;  // 0 once released
    int initValue = 1;
    HMODULE module = nullptr;
    ZorLibSetLogMethodW setLogMethod = nullptr;
    ZorLibInit init = nullptr;
    ZorLibUninit uninit = nullptr;
    ZorLibGetClientIdW getClientId = nullptr;
    ZorLibGetJobIdW getJobId = nullptr;
    ZorLibSetW set = nullptr;
    ZorLibSend send = nullptr;
    ZorLibConnection connection = nullptr;
};
static_assert(sizeof(void*) != 8 || sizeof(ZorLibDll) == 88);

// Whether a folder value has the accepted form: an absolute path below a program folder, plain parts, at
// most one trailing '\'. The folder itself is not looked at.
bool IsAcceptedZorLibFolder(const std::u16string& folder);

// The module's log method (also handed to the library): the text goes into the debug log.
extern "C" void ZorLibLog(LPCWSTR text);

// A new handle with the library loaded and a connection open; null on any failure. The caller releases it
// with ZorLibLoader_Uninit.
ZorLibDll* ZorLibLoader_Init();
// Ends the connection and releases the handle in every case (a handle this module does not hold is left
// alone); 1 when the library ended the connection, else 0.
int ZorLibLoader_Uninit(ZorLibDll* handle);
// The library's client id (owned by the library, valid until its next call), or null.
LPCWSTR ZorLibLoader_GetClientId(ZorLibDll* handle);
// Fills the buffer of kZorLibJobIdChars characters with a new job id; 1 when the library answered one that
// ends with its zero inside the buffer, else 0 (the buffer then holds an empty text).
int ZorLibLoader_GetJobId(ZorLibDll* handle, WCHAR* buffer);
// Hands the job record (a JobMonitorRecord, pointing at its extension) to the library; 1 when accepted.
int ZorLibLoader_Set(ZorLibDll* handle, const void* record);
// Sends the job report; 1 when the library sent it.
int ZorLibLoader_Send(ZorLibDll* handle);
// Frees the handle's library and the handle (without ending its connection); a handle this module does not
// hold is left alone.
void FreeZorLibDll(ZorLibDll* handle);

}  // namespace Qvpf
