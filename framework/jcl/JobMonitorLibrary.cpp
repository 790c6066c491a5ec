/*
 * Loads the job-monitor library and puts a plain call in front of each thing it does.
 * ZorLibLoader_Init builds a ZorLibDll, whose constructor finds the folder in the registry, loads
 * the file and binds the entries; it then opens the connection and enters the handle in the live
 * set. The other ZorLibLoader_ calls that use a handle first pass it through ZorLibDll::Get, which
 * consults that set. Failures inside travel as exceptions and stop at the ZorLibLoader_ functions.
 * The set's mutex protects the set alone, not the members of a handle.
 */
#include "framework/jcl/JobMonitorLibrary.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "framework/util/Log.h"
#include "framework/util/ProgramFolderPath.h"
#include "framework/util/TextConversion.h"
#include "win/file.h"
#include "win/module.h"
#include "win/registry.h"

namespace Qvpf {

namespace {

// What a step throws once it has logged why it failed; the ZorLibLoader_ functions catch it (and anything
// else) and answer failure.
struct ZorLibFailure : std::runtime_error {
    ZorLibFailure() : std::runtime_error("job-monitor library step failed") {}
};

// The bytes of the folder buffer; a value of this size or more does not fit with its zero.
constexpr DWORD kFolderBytes = kZorLibFolderChars * sizeof(WCHAR);
// The longest text the library may hand the log method that is written; the rest is dropped.
constexpr size_t kMaxLogChars = 1024;

// The registry tries, in order.
struct RegistryTry {
    HKEY root;
    REGSAM access;
};
// The current user's value wins over the machine's. In a 64-bit process the default view already
// is the 64-bit one, so there the second and fourth tries repeat the first and third.
const RegistryTry kTries[] = {
    {HKEY_CURRENT_USER, KEY_READ},
    {HKEY_CURRENT_USER, KEY_READ | KEY_WOW64_64KEY},
    {HKEY_LOCAL_MACHINE, KEY_READ},
    {HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_64KEY},
};

// The handles this module made and has not released.
struct LiveHandles {
    std::mutex lock;
    std::set<const ZorLibDll*> handles;
};

LiveHandles& Live()
{
    static LiveHandles* live = new LiveHandles;  // never destroyed: a handle may still be released at exit
    return *live;
}

// Compares the pointer value only, so a released handle can be asked about without reading its
// memory. The answer holds after the lock is gone only because one thread at a time uses a handle.
bool IsLive(const ZorLibDll* handle)
{
    LiveHandles& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    return live.handles.count(handle) != 0;
}

void Note(const char* text) { ZorLibLog(Utf8ToWide(text).c_str()); }

// Logs before throwing because the catch blocks never read the exception's text.
[[noreturn]] void Fail(const char* text)
{
    Note(text);
    throw ZorLibFailure();
}

// A missing entry throws here, so a constructed ZorLibDll has no null entry pointer and the
// callers need not test for one.
template <typename T>
T Bind(HMODULE module, const char* name, const char* failure)
{
    // Through a plain pointer: the entry is called with its own type, never as FARPROC.
    T entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!entry) Fail(failure);
    return entry;
}

// The library answers success in the low byte of its result.
bool Succeeded(int result) { return (result & 0xFF) != 0; }

// The folder part of a path, with its trailing '\'.
std::u16string FolderOf(const std::u16string& path)
{
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

}  // namespace

extern "C" void ZorLibLog(LPCWSTR text)
{
    if (!text) return;
    // The count stops at the limit, so a text without a zero is read no further than that.
    size_t length = 0;
    while (length < kMaxLogChars && text[length]) ++length;
    CLog() << WideToUtf8(std::u16string(text, length)) << "\n";
}

bool IsAcceptedZorLibFolder(const std::u16string& folder)
{
    std::u16string_view path(folder);
    // Only one '\' is dropped; a second one stays in the path that IsProgramFolderPath judges.
    if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    return IsProgramFolderPath(path);
}

RegKey::~RegKey() { Close(); }

bool RegKey::Open(HKEY root, LPCWSTR subKey, REGSAM access)
{
    // A key still open is closed first, so one RegKey can be opened again without losing a key.
    Close();
    if (RegOpenKeyExW(root, subKey, 0, access, &key_) != ERROR_SUCCESS) {
        key_ = nullptr;
        Note("RegKey::Open: RegOpenKeyEx() failed");
        return false;
    }
    open_ = true;
    return true;
}

bool RegKey::Get(LPCWSTR valueName, WCHAR* buffer, DWORD size)
{
    if (!open_ || !buffer || size < sizeof(WCHAR)) return false;
    // The registry may hold a REG_SZ value without its zero; the cleared buffer supplies one
    // behind whatever is read.
    std::fill(buffer, buffer + size / sizeof(WCHAR), u'\0');
    DWORD type = 0, bytes = size;
    if (RegQueryValueExW(key_, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS) {
        Note("RegKey::Get: RegQueryValueEx() failed");
        return false;
    }
    if (type != REG_SZ) {
        Note("RegKey::Get: entry is not REG_SZ");
        return false;
    }
    // The text must end inside the buffer: a value that fills it could have been cut by the read.
    if (bytes == 0 || bytes >= size) {
        Note("RegKey::Get: insufficient buffer");
        return false;
    }
    // An odd byte count, such as 519 of 520, leaves half a character in the last place; this turns
    // it into the zero.
    buffer[size / sizeof(WCHAR) - 1] = u'\0';
    return true;
}

void RegKey::Close()
{
    if (!open_) return;
    if (RegCloseKey(key_) != ERROR_SUCCESS) Note("RegKey::~RegKey: RegCloseKey() failed");
    // Cleared even when the close failed, so the destructor does not try the same key again.
    open_ = false;
    key_ = nullptr;
}

void ZorLibDll::GetRegData(LPCWSTR* key, LPCWSTR* valueName)
{
    if (key) *key = kZorLibKey;
    if (valueName) *valueName = kZorLibValue;
}

void ZorLibDll::GetInstallDir(LPCWSTR key, LPCWSTR valueName, WCHAR* folder)
{
    if (!key || !valueName || !folder) Fail("ZorLibDll::GetInstallDir: failed");
    for (const RegistryTry& attempt : kTries) {
        RegKey regKey;
        if (!regKey.Open(attempt.root, key, attempt.access)) continue;
        WCHAR value[kZorLibFolderChars] = {};
        if (!regKey.Get(valueName, value, kFolderBytes)) continue;
        std::u16string path(value);
        // The form is tested before the file system is asked, so a refused value causes no file
        // access here.
        if (!IsAcceptedZorLibFolder(path)) {
            Note("ZorLibDll::GetInstallDir: not a folder below the program folders");
            continue;
        }
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        // A value naming a file inside the installation folder stands for that folder.
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) path = FolderOf(path);
        // This fits: Get accepts fewer than 520 bytes, so the path has at most 259 characters and
        // its zero lands at index 259 at the latest. FolderOf can only shorten it.
        std::copy(path.begin(), path.end(), folder);
        folder[path.size()] = u'\0';
        return;
    }
    Fail("ZorLibDll::GetInstallDir: failed");
}

ZorLibDll* ZorLibDll::Get(ZorLibDll* handle)
{
    // The order matters: IsLive must come before the size and module tests, which read the
    // handle's memory.
    if (!handle || !IsLive(handle) || handle->size != kZorLibDllSize || !handle->module)
        Fail("ZorLibDll::Get: Invalid handle");
    return handle;
}

ZorLibDll::ZorLibDll()
{
    try {
        WCHAR folder[kZorLibFolderChars] = {};
        LPCWSTR key = nullptr;
        LPCWSTR valueName = nullptr;
        GetRegData(&key, &valueName);
        try {
            GetInstallDir(key, valueName, folder);
        } catch (...) {
            Note("ZorLibDll::GetRegData: failed");
            throw;
        }
        std::u16string path(folder);
        if (!path.empty() && path.back() != u'\\') path += u'\\';
        // The name adds 12 characters: a folder of 246 without its '\' gives 259 and fits, one of
        // 247 gives 260 and is refused.
        path += kZorLibFileName;
        // The library itself must lie below the program folders too, and its path fit the path buffer.
        if (path.size() >= kZorLibFolderChars || !IsProgramFolderPath(path))
            Fail("ZorLibDll::ZorLibDll: _tmakepath_s() failed");
        module = LoadLibraryW(path.c_str());
        if (!module) Fail("ZorLibDll::ZorLibDll: LoadLibrary() failed");
        setLogMethod = Bind<ZorLibSetLogMethodW>(module, "ZorLib_SetLogMethodW",
                                                 "ZorLibDll::ZorLibDll: GetProcAddress(SetLogMethod) failed");
        init = Bind<ZorLibInit>(module, "ZorLib_Init", "ZorLibDll::ZorLibDll: GetProcAddress(Init) failed");
        uninit = Bind<ZorLibUninit>(module, "ZorLib_Uninit", "ZorLibDll::ZorLibDll: GetProcAddress(Uninit) failed");
        getClientId = Bind<ZorLibGetClientIdW>(module, "ZorLib_GetClientIdW",
                                               "ZorLibDll::ZorLibDll: GetProcAddress(GetClientId) failed");
        getJobId = Bind<ZorLibGetJobIdW>(module, "ZorLib_GetJobIdW",
                                         "ZorLibDll::ZorLibDll: GetProcAddress(GetJobId) failed");
        set = Bind<ZorLibSetW>(module, "ZorLib_SetW", "ZorLibDll::ZorLibDll: GetProcAddress(Set) failed");
        send = Bind<ZorLibSend>(module, "ZorLib_Send", "ZorLibDll::ZorLibDll: GetProcAddress(Send) failed");
        // Set once all entries are bound and before ZorLibLoader_Init calls init, so the library
        // can already log while it opens the connection.
        setLogMethod(ZorLibLog);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the module has to be freed here.
        if (module) FreeLibrary(module);
        module = nullptr;
        Note("ZorLibDll::ZorLibDll: failed");
        throw;
    }
}

// Does not end the connection: uninit is code inside the module, so it must have been called
// before this unloads it.
ZorLibDll::~ZorLibDll()
{
    if (module) FreeLibrary(module);
    module = nullptr;
    size = 0;
}

void FreeZorLibDll(ZorLibDll* handle)
{
    if (!handle) return;
    {
        LiveHandles& live = Live();
        std::lock_guard<std::mutex> hold(live.lock);
        // Erasing is both the test and the claim: of two calls with the same handle, only one gets
        // past this line.
        if (live.handles.erase(handle) == 0) return;
    }
    // Done outside the lock, so the library's unloading does not hold up other threads' handle
    // checks.
    delete handle;
}

ZorLibDll* ZorLibLoader_Init()
{
    Note("ZorLibLoader_Init");
    try {
        // Until release() below, the smart pointer owns the handle: a null connection or a failed
        // insert deletes it and unloads the library.
        auto handle = std::make_unique<ZorLibDll>();
        handle->connection = handle->init(handle->initValue);
        if (!handle->connection) throw ZorLibFailure();
        LiveHandles& live = Live();
        std::lock_guard<std::mutex> hold(live.lock);
        live.handles.insert(handle.get());
        return handle.release();
    } catch (...) {
        Note("ZorLibLoader_Init failed");
        return nullptr;
    }
}

int ZorLibLoader_Uninit(ZorLibDll* handle)
{
    Note("ZorLibLoader_Uninit");
    try {
        // A refused handle leaves here, before any of its members is used.
        ZorLibDll::Get(handle);
    } catch (...) {
        Note("ZorLibLoader_Uninit failed");
        return 0;
    }
    // Stays false when uninit throws, so that counts as a failure while the handle is still freed
    // below.
    bool ended = false;
    try {
        ended = Succeeded(handle->uninit(handle->connection));
    } catch (...) {
    }
    handle->connection = nullptr;
    FreeZorLibDll(handle);
    if (!ended) Note("ZorLibLoader_Uninit failed");
    return ended ? 1 : 0;
}

// The text is not copied; a caller that needs it later must copy it before ZorLibLoader_Uninit
// unloads the library.
LPCWSTR ZorLibLoader_GetClientId(ZorLibDll* handle)
{
    Note("ZorLibLoader_GetClientId");
    try {
        ZorLibDll* dll = ZorLibDll::Get(handle);
        LPCWSTR id = dll->getClientId(dll->connection);
        if (!id) throw ZorLibFailure();
        return id;
    } catch (...) {
        Note("ZorLibLoader_GetClientId failed");
        return nullptr;
    }
}

int ZorLibLoader_GetJobId(ZorLibDll* handle, WCHAR* buffer)
{
    Note("ZorLibLoader_GetJobId");
    try {
        if (!buffer) throw ZorLibFailure();
        // Emptied before the handle is checked, so a refused handle also leaves an empty text.
        buffer[0] = u'\0';
        ZorLibDll* dll = ZorLibDll::Get(handle);
        // The library fills a buffer of its own first: only an id that ends inside it is taken.
        WCHAR id[kZorLibJobIdChars] = {};
        if (!Succeeded(dll->getJobId(dll->connection, id, kZorLibJobIdChars))) throw ZorLibFailure();
        WCHAR* end = std::find(id, id + kZorLibJobIdChars, u'\0');
        if (end == id + kZorLibJobIdChars) Fail("ZorLibLoader_GetJobId: id not terminated");
        // Copies the id with its zero: 36 characters take 37 places, and the longest id, 64
        // characters, fills all 65. An empty id is accepted too.
        std::copy(id, id + (end - id) + 1, buffer);
        return 1;
    } catch (...) {
        Note("ZorLibLoader_GetJobId failed");
        return 0;
    }
}

// The record goes to the library as it stands; neither its size fields nor its extension pointer
// is checked here.
int ZorLibLoader_Set(ZorLibDll* handle, const void* record)
{
    Note("ZorLibLoader_Set");
    if (!record) {
        Note("ZorLibLoader_Set: info is null");
        return 0;
    }
    try {
        ZorLibDll* dll = ZorLibDll::Get(handle);
        if (!Succeeded(dll->set(dll->connection, record))) throw ZorLibFailure();
        return 1;
    } catch (...) {
        Note("ZorLibLoader_Set failed");
        return 0;
    }
}

// Does not check that ZorLibLoader_Set was accepted before; keeping that order is up to the
// caller.
int ZorLibLoader_Send(ZorLibDll* handle)
{
    Note("ZorLibLoader_Send");
    try {
        ZorLibDll* dll = ZorLibDll::Get(handle);
        if (!Succeeded(dll->send(dll->connection))) throw ZorLibFailure();
        return 1;
    } catch (...) {
        Note("ZorLibLoader_Send failed");
        return 0;
    }
}

}  // namespace Qvpf
