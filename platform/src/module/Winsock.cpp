// The built-in module "Ws2_32": the Windows Sockets functions the system loads by name, over the
// host's own name and address services. New exports join the table at the end of this file.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "module/PosixNet.h"
#include "module/Winsock.h"
#include "qvplatform/Modules.h"
#include "win/winsock.h"

namespace {

// Answers the start-up, name and address calls of Windows Sockets: each checks its arguments,
// leaves the look-up to qvp::net and stores a failure as the thread's last error. g_startups
// counts the successful WSAStartup calls that no WSACleanup has matched yet, and the calls that
// ask Started are refused while it is zero. The count is atomic because threads of the program may
// start up and clean up at once. A static object joins these functions with the socket functions'
// table and registers the lot as one module during static initialisation.
std::atomic<int> g_startups{0};

// Sets the error itself, so a caller only has to return its own failure value, such as
// SOCKET_ERROR or a null pointer.
bool Started()
{
    if (g_startups.load() > 0) return true;
    SetLastError(WSANOTINITIALISED);
    return false;
}

// WSAStartup: grants the asked version up to 2.2; a version below 1.0 is refused.
int WSAStartupImpl(WORD wVersionRequested, LPWSADATA lpWSAData)
{
    // The low byte is the major version and the high byte the minor one: 0x0101 asks for 1.1 and
    // 0x0002 for 2.0.
    BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
    // Both refusals are given as the return value and leave the count alone, so a refused call
    // must not be paired with a WSACleanup.
    if (major < 1) return WSAVERNOTSUPPORTED;
    if (!lpWSAData) return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    // A request for 2.0 is granted as 2.0, since its minor version is below 2; 2.2, 2.3 and 3.0
    // all get 2.2.
    lpWSAData->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? MAKEWORD(2, 2) : wVersionRequested;
    lpWSAData->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    ++g_startups;
    return 0;
}

// WSACleanup: one call per successful WSAStartup; more answer WSANOTINITIALISED.
int WSACleanupImpl()
{
    int n = g_startups.load();
    // A failed exchange reloads n, so the loop either takes the count down by one or sees zero and
    // stops. With a count of 1 and two threads cleaning up, one gets 1 to 0 and the other finds 0;
    // a plain decrement would leave -1.
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    // After a successful exchange n still holds the count from before it, at least 1, so zero here
    // means nothing was taken.
    if (n <= 0) {
        SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

// WSAGetLastError: the thread's last error, which Winsock shares with GetLastError as on Windows.
int WSAGetLastErrorImpl() { return static_cast<int>(GetLastError()); }

// gethostname: WSAEFAULT when the name does not fit.
int gethostnameImpl(char* name, int namelen)
{
    if (!Started()) return SOCKET_ERROR;
    if (!name || namelen <= 0) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // A nonzero result becomes the last error unchanged, so HostName has to answer in Windows
    // error codes.
    int rc = qvp::net::HostName(name, static_cast<size_t>(namelen));
    if (rc) {
        SetLastError(static_cast<DWORD>(rc));
        return SOCKET_ERROR;
    }
    return 0;
}

// gethostbyname: IPv4 addresses only, in a per-thread record valid until the thread's next call.
HOSTENT* gethostbynameImpl(const char* name)
{
    if (!Started()) return nullptr;
    // The returned record holds only pointers: into entry for the name and addresses, and into the
    // two vectors for the lists. All of them therefore have to outlive the call together.
    thread_local qvp::net::HostEntry entry;
    thread_local std::vector<char*> aliases, addresses;
    thread_local HOSTENT host;
    char local[256];
    // A null or empty name asks for this machine, which is looked up under its own host name.
    if (!name || !*name) {
        if (qvp::net::HostName(local, sizeof local) != 0) {
            SetLastError(WSANO_RECOVERY);
            return nullptr;
        }
        name = local;
    }
    // From here on the thread's previous answer is gone, even if the look-up below fails.
    entry = {};
    int rc = qvp::net::HostByName(name, &entry);
    if (rc) {
        SetLastError(static_cast<DWORD>(rc));
        return nullptr;
    }
    // The list holds just its null end mark, so a caller can walk it and finds no aliases.
    aliases.assign(1, nullptr);
    addresses.clear();
    // The pointers lead into entry.addresses, so that vector must not change after this loop. Two
    // addresses give three list items, the last one null.
    for (auto& a : entry.addresses) addresses.push_back(reinterpret_cast<char*>(a.data()));
    addresses.push_back(nullptr);
    host.h_name = entry.name.data();
    host.h_aliases = aliases.data();
    host.h_addrtype = AF_INET;
    host.h_length = 4;
    host.h_addr_list = addresses.data();
    return &host;
}

// inet_ntoa: dotted text in a per-thread buffer.
char* inet_ntoaImpl(IN_ADDR in)
{
    thread_local char text[16];
    const auto& b = in.S_un.S_un_b;
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
    return text;
}

// inet_addr: INADDR_NONE for text that is not an address.
ULONG inet_addrImpl(const char* cp) { return qvp::net::InetAddr(cp); }

// Releases three blocks per node with free, which matches the calloc, malloc and strdup in
// getaddrinfoImpl. It serves freeaddrinfo as well as a list left half built, and does nothing for
// null.
void FreeList(PADDRINFOA list)
{
    while (list) {
        // The link has to be read before its node is freed.
        PADDRINFOA next = list->ai_next;
        std::free(list->ai_canonname);
        std::free(list->ai_addr);
        std::free(list);
        list = next;
    }
}

// getaddrinfo: the answer is built in Windows' layout (ADDRINFOA orders its fields unlike POSIX,
// and AF_INET6 is 23); freed with freeaddrinfo.
INT getaddrinfoImpl(PCSTR pNodeName, PCSTR pServiceName, const ADDRINFOA* pHints, PADDRINFOA* ppResult)
{
    // This check comes first because the result is cleared right after it; each later failure then
    // leaves the caller a null list.
    if (!ppResult) {
        SetLastError(WSAEINVAL);
        return WSAEINVAL;
    }
    *ppResult = nullptr;
    if (!Started()) return WSANOTINITIALISED;
    if (!pNodeName && !pServiceName) {
        SetLastError(WSAHOST_NOT_FOUND);
        return WSAHOST_NOT_FOUND;
    }
    std::vector<qvp::net::AddrEntry> entries;
    // The hints go through with Windows' own values, and missing hints mean no flags, any family
    // and any type.
    int rc = qvp::net::GetAddrInfo(pNodeName, pServiceName, pHints ? pHints->ai_flags : 0,
                                   pHints ? pHints->ai_family : AF_UNSPEC, pHints ? pHints->ai_socktype : 0,
                                   pHints ? pHints->ai_protocol : 0, &entries);
    if (rc) {
        SetLastError(static_cast<DWORD>(rc));
        return rc;
    }
    // tail points at the link to fill next, first head and then each node's ai_next, so the list
    // keeps the order of entries.
    PADDRINFOA head = nullptr, *tail = &head;
    for (const auto& e : entries) {
        // The zeroed node has a null ai_next, so the list is properly ended after each step.
        auto* a = static_cast<PADDRINFOA>(std::calloc(1, sizeof(ADDRINFOA)));
        void* addr = std::malloc(e.addr.size());
        char* canon = e.canonName.empty() ? nullptr : strdup(e.canonName.c_str());
        // A null canon is a failure only if there was a name to copy. The new node is not linked
        // yet, so its blocks are freed here and FreeList takes the earlier nodes.
        if (!a || !addr || (!e.canonName.empty() && !canon)) {
            std::free(a);
            std::free(addr);
            std::free(canon);
            FreeList(head);
            SetLastError(WSA_NOT_ENOUGH_MEMORY);
            return WSA_NOT_ENOUGH_MEMORY;
        }
        std::memcpy(addr, e.addr.data(), e.addr.size());
        a->ai_flags = pHints ? pHints->ai_flags : 0;
        a->ai_family = e.family;
        a->ai_socktype = e.socktype;
        a->ai_protocol = e.protocol;
        a->ai_addrlen = e.addr.size();
        a->ai_canonname = canon;
        a->ai_addr = static_cast<sockaddr*>(addr);
        *tail = a;
        tail = &a->ai_next;
    }
    *ppResult = head;
    return 0;
}

void freeaddrinfoImpl(PADDRINFOA pAddrInfo) { FreeList(pAddrInfo); }

// getnameinfo: a Windows socket address to host and service texts.
INT getnameinfoImpl(const SOCKADDR* pSockaddr, int SockaddrLength, PCHAR pNodeBuffer, DWORD NodeBufferSize,
                    PCHAR pServiceBuffer, DWORD ServiceBufferSize, INT Flags)
{
    if (!Started()) return WSANOTINITIALISED;
    if (!pSockaddr || SockaddrLength <= 0 || (!pNodeBuffer && !pServiceBuffer)) {
        SetLastError(WSAEINVAL);
        return WSAEINVAL;
    }
    // A null buffer is passed with size 0, whatever size the caller gave for it.
    int rc = qvp::net::GetNameInfo(pSockaddr, static_cast<size_t>(SockaddrLength), pNodeBuffer,
                                   pNodeBuffer ? NodeBufferSize : 0, pServiceBuffer,
                                   pServiceBuffer ? ServiceBufferSize : 0, Flags);
    if (rc) SetLastError(static_cast<DWORD>(rc));
    return rc;
}

// Drops the function's type for the table, so whoever calls the export has to cast back to the
// exact signature.
template <typename F>
void* Export(F f)
{
    return reinterpret_cast<void*>(f);
}

// The constructor does the registering, so defining the one static object below is enough and no
// other code has to call it.
struct Registrar {
    Registrar()
    {
        std::vector<qvp::BuiltinExport> exports = {
                                                      {"WSAStartup", Export(&WSAStartupImpl)},
                                                      {"WSACleanup", Export(&WSACleanupImpl)},
                                                      {"WSAGetLastError", Export(&WSAGetLastErrorImpl)},
                                                      {"gethostname", Export(&gethostnameImpl)},
                                                      {"gethostbyname", Export(&gethostbynameImpl)},
                                                      {"inet_ntoa", Export(&inet_ntoaImpl)},
                                                      {"inet_addr", Export(&inet_addrImpl)},
                                                      {"getaddrinfo", Export(&getaddrinfoImpl)},
                                                      {"freeaddrinfo", Export(&freeaddrinfoImpl)},
                                                      {"getnameinfo", Export(&getnameinfoImpl)},
                                                  };
        // Both halves go into one list because the module is registered once, under one name.
        std::vector<qvp::BuiltinExport> sockets = qvp::ws2::SocketExports();
        exports.insert(exports.end(), sockets.begin(), sockets.end());
        qvp::RegisterBuiltinModule(u"Ws2_32.dll", std::move(exports));
    }
} g_registrar;

}  // namespace

// The leading :: selects the function in the unnamed namespace above; without it the name would
// mean this very function, which would call itself without end.
bool qvp::ws2::Started() { return ::Started(); }
