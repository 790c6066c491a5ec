// The socket and IP-helper function tables and the library loading around them.
#include "devplugin/net/MgcSocketAPI.h"

#include "devplugin/net/MgcSocketLog.h"
#include "win/error.h"

#include <atomic>
#include <mutex>

namespace {

const MgcModuleFunctions kPlatformModules = {&LoadLibraryA, &LoadLibraryExA, &GetProcAddress, &FreeLibrary};
// Holds a table from the start and stays non-null, since mgc_set_module_functions turns null into
// the platform set; Modules can therefore dereference it unchecked.
std::atomic<const MgcModuleFunctions*> g_modules{&kPlatformModules};

const MgcModuleFunctions& Modules() { return *g_modules.load(); }

// The table is published by its library handle: a thread that sees the handle sees a complete table.
NMgcSocketAPI::Functions g_socket{};
// Set by load only after set_api has answered 0, so a non-null handle can be tested without taking
// the lock.
std::atomic<HMODULE> g_socketLibrary{nullptr};
// True when set_api resolved all three optional functions; a failed or reset table leaves it
// without meaning until the next load.
bool g_ws2 = false;
std::mutex g_socketLock;

NMgcIpHelpAPI::Functions g_ipHelp{};
std::atomic<HMODULE> g_ipHelpLibrary{nullptr};
std::mutex g_ipHelpLock;

// Going through a plain void function pointer keeps the compiler from warning about a cast between
// unrelated function types. Nothing checks the signature, so the name looked up must belong to the
// field it is assigned to.
template <class F>
void Assign(F*& slot, FARPROC proc)
{
    slot = reinterpret_cast<F*>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

HMODULE mgc_load_library(const char* fileName, int mode)
{
    if (fileName == nullptr) return nullptr;
    const MgcModuleFunctions& m = Modules();
    if (mode == 1) return m.load_library(fileName);
    if (mode == 2) return m.load_library_ex(fileName, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    HMODULE h = m.load_library(fileName);
    return h != nullptr ? h : m.load_library_ex(fileName, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

int mgc_free_library(HMODULE module, int mode)
{
    // Mode 1 frees only on the NT platform, which is the only one this platform layer plays.
    if (mode == 0 || mode == 1) return Modules().free_library(module);
    return 0;
}

void mgc_set_module_functions(const MgcModuleFunctions* functions)
{
    // Both locks are taken together, without risk of deadlock, so that neither table can be filled
    // while the functions change.
    std::scoped_lock lock(g_socketLock, g_ipHelpLock);
    g_modules.store(functions != nullptr ? functions : &kPlatformModules);
    // The handles go first: a load that starts now finds nothing loaded and waits for the lock
    // instead of relying on a table about to be emptied.
    g_socketLibrary.store(nullptr);
    g_ipHelpLibrary.store(nullptr);
    g_socket = {};
    g_ipHelp = {};
    g_ws2 = false;
}

namespace NMgcSocketAPI {

const Functions& api() { return g_socket; }

// Writes straight into g_socket and takes no lock itself, because load calls it while holding
// g_socketLock, which is not recursive.
int set_api(HMODULE library)
{
    CMgcSocketTrace trace("NMgcSocketAPI::set_api");
    struct Entry {
        const char* name;
        // The fields differ in type, so no single member-pointer type fits them; each entry
        // carries a captureless lambda that casts to its own field's type.
        void (*assign)(Functions&, FARPROC);
    };
#define QV_ENTRY(field, name) {name, [](Functions& f, FARPROC p) { Assign(f.field, p); }}
    static constexpr Entry kRequired[] = {
        QV_ENTRY(WSAStartup, "WSAStartup"),       QV_ENTRY(WSACleanup, "WSACleanup"),
        QV_ENTRY(WSAGetLastError, "WSAGetLastError"), QV_ENTRY(socket, "socket"),
        QV_ENTRY(bind, "bind"),                   QV_ENTRY(htons, "htons"),
        QV_ENTRY(ntohs, "ntohs"),                 QV_ENTRY(getsockname, "getsockname"),
        QV_ENTRY(gethostname, "gethostname"),     QV_ENTRY(gethostbyname, "gethostbyname"),
        QV_ENTRY(getsockopt, "getsockopt"),       QV_ENTRY(setsockopt, "setsockopt"),
        QV_ENTRY(inet_addr, "inet_addr"),         QV_ENTRY(inet_ntoa, "inet_ntoa"),
        QV_ENTRY(sendto, "sendto"),               QV_ENTRY(recvfrom, "recvfrom"),
        QV_ENTRY(select, "select"),               QV_ENTRY(closesocket, "closesocket"),
        QV_ENTRY(gethostbyaddr, "gethostbyaddr"), QV_ENTRY(getservbyname, "getservbyname"),
        QV_ENTRY(htonl, "htonl"),                 QV_ENTRY(ntohl, "ntohl"),
        QV_ENTRY(connect, "connect"),             QV_ENTRY(listen, "listen"),
        QV_ENTRY(ioctlsocket, "ioctlsocket"),     QV_ENTRY(recv, "recv"),
        QV_ENTRY(send, "send"),                   QV_ENTRY(accept, "accept"),
        QV_ENTRY(WSAFDIsSet, "__WSAFDIsSet"),
    };
    static constexpr Entry kOptional[] = {
        QV_ENTRY(getaddrinfo, "getaddrinfo"),
        QV_ENTRY(getnameinfo, "getnameinfo"),
        QV_ENTRY(freeaddrinfo, "freeaddrinfo"),
    };
#undef QV_ENTRY
    const MgcModuleFunctions& m = Modules();
    // The first missing function ends the filling. Entries assigned before it stay in g_socket
    // until load empties the table.
    for (const Entry& e : kRequired) {
        FARPROC p = m.get_proc_address(library, e.name);
        if (p == nullptr) {
            mgc_socket_log(1, "[NMgcSocketAPI::set_api] fail GetProcAddress \"%s\": GetLastError()=%d", e.name,
                           static_cast<int>(GetLastError()));
            return -1;
        }
        e.assign(g_socket, p);
    }
    for (const Entry& e : kOptional) {
        FARPROC p = m.get_proc_address(library, e.name);
        if (p == nullptr) {
            // Read at once and kept, because the log call below could change the thread's last
            // error.
            DWORD error = GetLastError();
            // Absence is a success that selects the older service. If getaddrinfo was found but
            // getnameinfo was not, the first entry stays filled, so callers must go by
            // is_ws2_available and not by a single entry.
            if (error == ERROR_MOD_NOT_FOUND || error == ERROR_PROC_NOT_FOUND) {
                g_ws2 = false;
                return 0;
            }
            mgc_socket_log(1, "[NMgcSocketAPI::set_api] fail GetProcAddress \"%s\": GetLastError()=%d", e.name,
                           static_cast<int>(error));
            return -1;
        }
        e.assign(g_socket, p);
    }
    g_ws2 = true;
    return 0;
}

int load()
{
    if (g_socketLibrary.load() != nullptr) return 0;
    std::lock_guard<std::mutex> lock(g_socketLock);
    // Checked again under the lock: another thread may have finished loading while this one
    // waited.
    if (g_socketLibrary.load() != nullptr) return 0;
    HMODULE h = mgc_load_library("ws2_32.dll", 0);
    // The older library is asked for only when the newer one does not load at all.
    if (h == nullptr) h = mgc_load_library("wsock32.dll", 0);
    if (h == nullptr) return -10;
    int status = set_api(h);
    if (status != 0) {
        // The other library is not tried: one that loads but lacks a function is a broken system.
        mgc_free_library(h, 0);
        // The entries filled so far point into the library just freed, so they must not stay
        // behind.
        g_socket = {};
        return status;
    }
    g_socketLibrary.store(h);
    return 0;
}

// The load has to come first, as the flag is set while the table is filled; a failed load reads as
// false.
bool is_ws2_available() { return load() == 0 && g_ws2; }

namespace {
// The failure text is a printf format that takes one int, the socket error code. A loading failure
// is returned as it is, before any table entry is called.
int Startup(WORD version, const char* failure)
{
    int status = load();
    if (status != 0) return status;
    WSADATA data;
    if (g_socket.WSAStartup(version, &data) != 0) {
        mgc_socket_log(1, failure, g_socket.WSAGetLastError());
        return -1;
    }
    return 0;
}
}  // namespace

// The version word carries the major number in its low byte and the minor number in its high byte.
int startup_v1() { return Startup(0x0101, "fail WSAStartup(1.1). WSAGetLastError()=%d"); }
int startup_v2() { return Startup(0x0202, "fail WSAStartup(2.2). WSAGetLastError()=%d"); }

void cleanup()
{
    // With no library loaded the WSACleanup entry is null, so the call must be skipped.
    if (g_socketLibrary.load() != nullptr) g_socket.WSACleanup();
}

bool is_loaded() { return g_socketLibrary.load() != nullptr; }

void release()
{
    std::lock_guard<std::mutex> lock(g_socketLock);
    // The exchange takes the handle and clears it in one step, so a second release finds null and
    // frees nothing. Callers must be done with the functions of api() by now.
    if (HMODULE h = g_socketLibrary.exchange(nullptr)) mgc_free_library(h, 0);
    g_socket = {};
    g_ws2 = false;
}

}  // namespace NMgcSocketAPI

namespace NMgcIpHelpAPI {

const Functions& api() { return g_ipHelp; }

int set_api(HMODULE library)
{
    CMgcSocketTrace trace("NMgcIpHelpAPI::set_api");
    struct Entry {
        const char* name;
        // All three slots share the type FARPROC, so a member pointer is enough here.
        FARPROC Functions::*slot;
    };
    static constexpr Entry kEntries[] = {
        {"GetBestInterfaceEx", &Functions::GetBestInterfaceEx},
        {"GetAdaptersInfo", &Functions::GetAdaptersInfo},
        {"GetAdaptersAddresses", &Functions::GetAdaptersAddresses},
    };
    // A missing function is logged and stored as null and the loop goes on, so the others remain
    // usable; a caller must test an entry before calling it.
    for (const Entry& e : kEntries) {
        FARPROC p = Modules().get_proc_address(library, e.name);
        if (p == nullptr)
            mgc_socket_log(1, "[NMgcIpHelpAPI::set_api] fail GetProcAddress \"%s\": GetLastError()=%d", e.name,
                           static_cast<int>(GetLastError()));
        g_ipHelp.*e.slot = p;
    }
    return 0;
}

int load()
{
    if (g_ipHelpLibrary.load() != nullptr) return 0;
    std::lock_guard<std::mutex> lock(g_ipHelpLock);
    if (g_ipHelpLibrary.load() != nullptr) return 0;
    HMODULE h = mgc_load_library("iphlpapi.dll", 0);
    if (h == nullptr) return -10;
    // The result is not needed, since this set_api answers 0 even when functions are missing.
    set_api(h);
    g_ipHelpLibrary.store(h);
    return 0;
}

bool is_loaded() { return g_ipHelpLibrary.load() != nullptr; }

void release()
{
    std::lock_guard<std::mutex> lock(g_ipHelpLock);
    if (HMODULE h = g_ipHelpLibrary.exchange(nullptr)) mgc_free_library(h, 0);
    g_ipHelp = {};
}

}  // namespace NMgcIpHelpAPI

CMgcWinsock1Startup::CMgcWinsock1Startup(int* status)
{
    int s = NMgcSocketAPI::startup_v1();
    // Remembered apart from the status, which the caller may decline to receive by passing null.
    m_started = s == 0;
    if (status != nullptr) *status = s;
}

CMgcWinsock1Startup::~CMgcWinsock1Startup()
{
    // Windows Sockets counts start-ups per process, so a clean-up after a failed start-up would
    // undo one made elsewhere.
    if (m_started) NMgcSocketAPI::cleanup();
}

CMgcWinsock2Startup::CMgcWinsock2Startup(int* status)
{
    int s = NMgcSocketAPI::startup_v2();
    m_started = s == 0;
    if (status != nullptr) *status = s;
}

CMgcWinsock2Startup::~CMgcWinsock2Startup()
{
    if (m_started) NMgcSocketAPI::cleanup();
}
