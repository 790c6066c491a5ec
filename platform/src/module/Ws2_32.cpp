// The built-in socket module "ws2_32.dll": Windows Sockets functions with Windows' constants, error codes
// and structure layouts, carried out by POSIX sockets (PosixSocket.h). They are reached only by name
// through the module (GetProcAddress), never linked, because their names are the C library's.
// Differences from Windows: only IPv4 and IPv6 exist (IPX and other families fail with
// WSAEAFNOSUPPORT); the classic host look-ups answer from the address-information functions.
#include "module/BuiltinModules.h"
#include "module/PosixSocket.h"

#include "win/error.h"
#include "win/socket.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>
#include <string>

namespace qvp::ws2 {
namespace net = qvp::posixnet;
namespace {

// Implements a complete Windows Sockets module with its own start-up count and its own set of
// descriptors. A socket call checks its handle with Fd, converts addresses with FromWin and ToWin,
// and lets a net function do the work; WsaFromErrno or WsaFromGai then turns a failure into the
// Windows code kept as the thread's last error. The classic look-ups answer from per-thread
// storage that a later call overwrites, while getaddrinfo_ builds a heap list that the caller
// gives back to freeaddrinfo_. g_socketsLock guards the descriptor set alone and is not held
// during a network call. Ws2_32Exports hands out the table of functions.
std::atomic<int> g_startups{0};
std::mutex g_socketsLock;
std::set<int> g_sockets;  // the descriptors this module made; nothing else may be closed through it

void SetWsaError(int code) { SetLastError(static_cast<DWORD>(code)); }

// Searches a table from top to bottom. Different host errors may end in one Winsock code, as
// EMFILE and ENFILE do, and an unlisted number gives WSAEINVAL. So does 0, which is why a caller
// must not pass "no error" through here.
int WsaFromErrno(int e) {
    struct Map {
        int err;
        int wsa;
    };
    static constexpr Map kMap[] = {
        {EINTR, WSAEINTR},           {EBADF, WSAENOTSOCK},          {EACCES, WSAEACCES},
        {EPERM, WSAEACCES},          {EFAULT, WSAEFAULT},           {EINVAL, WSAEINVAL},
        {EMFILE, WSAEMFILE},         {ENFILE, WSAEMFILE},           {EWOULDBLOCK, WSAEWOULDBLOCK},
        {EINPROGRESS, WSAEINPROGRESS}, {EALREADY, WSAEALREADY},     {ENOTSOCK, WSAENOTSOCK},
        {EDESTADDRREQ, WSAEDESTADDRREQ}, {EMSGSIZE, WSAEMSGSIZE},   {EPROTOTYPE, WSAEPROTOTYPE},
        {ENOPROTOOPT, WSAENOPROTOOPT}, {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
        {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT}, {EOPNOTSUPP, WSAEOPNOTSUPP},
        {EPFNOSUPPORT, WSAEPFNOSUPPORT}, {EAFNOSUPPORT, WSAEAFNOSUPPORT}, {EADDRINUSE, WSAEADDRINUSE},
        {EADDRNOTAVAIL, WSAEADDRNOTAVAIL}, {ENETDOWN, WSAENETDOWN},  {ENETUNREACH, WSAENETUNREACH},
        {ENETRESET, WSAENETRESET},   {ECONNABORTED, WSAECONNABORTED}, {ECONNRESET, WSAECONNRESET},
        {ENOBUFS, WSAENOBUFS},       {ENOMEM, WSAENOBUFS},          {EISCONN, WSAEISCONN},
        {ENOTCONN, WSAENOTCONN},     {ESHUTDOWN, WSAESHUTDOWN},     {EPIPE, WSAESHUTDOWN},
        {ETIMEDOUT, WSAETIMEDOUT},   {ECONNREFUSED, WSAECONNREFUSED}, {EHOSTUNREACH, WSAEHOSTUNREACH},
    };
    for (const Map& m : kMap)
        if (m.err == e) return m.wsa;
    return WSAEINVAL;
}

// Translates the outcome of the address-information functions, whose errors are not errno values.
// System has no match among the EAI codes and becomes WSANO_RECOVERY.
int WsaFromGai(net::GaiError g) {
    switch (g) {
    case net::GaiError::None: return 0;
    case net::GaiError::Again: return EAI_AGAIN;
    case net::GaiError::BadFlags: return EAI_BADFLAGS;
    case net::GaiError::Fail: return EAI_FAIL;
    case net::GaiError::Family: return EAI_FAMILY;
    case net::GaiError::Memory: return EAI_MEMORY;
    case net::GaiError::Service: return EAI_SERVICE;
    case net::GaiError::SockType: return EAI_SOCKTYPE;
    case net::GaiError::System: return WSANO_RECOVERY;
    case net::GaiError::NoName: return EAI_NONAME;
    }
    // Reached only for a value outside the enumerators. As the switch has no default, compilers
    // that warn about unhandled enumerators will point here when one is added.
    return EAI_FAIL;
}

// Also records WSANOTINITIALISED, so the exported functions can return their failure value at
// once.
bool Started() {
    if (g_startups.load() > 0) return true;
    SetWsaError(WSANOTINITIALISED);
    return false;
}

// A handle this module made, as a descriptor; else WSAENOTSOCK.
bool Fd(SOCKET s, int* fd) {
    // An unstarted module is reported before a bad handle, and neither case writes *fd.
    if (!Started()) return false;
    std::lock_guard<std::mutex> lock(g_socketsLock);
    // The upper limit is tested before the value is narrowed to int; a handle such as 0x100000005
    // would otherwise shrink to 5 and might match a descriptor in the set.
    if (s == INVALID_SOCKET || s > 0x7fffffff || !g_sockets.count(static_cast<int>(s))) {
        SetWsaError(WSAENOTSOCK);
        return false;
    }
    *fd = static_cast<int>(s);
    return true;
}

// Windows socket address -> ours. Answers false (with the Windows error set) for what cannot be used.
bool FromWin(const sockaddr* sa, int len, net::Addr* a) {
    // Enough bytes for the family must be there before sa_family is read. The full structure is
    // checked later, once the family tells which one it is.
    if (!sa || len < static_cast<int>(sizeof(ADDRESS_FAMILY))) {
        SetWsaError(WSAEFAULT);
        return false;
    }
    *a = net::Addr{};
    if (sa->sa_family == AF_INET) {
        if (len < static_cast<int>(sizeof(sockaddr_in))) {
            SetWsaError(WSAEFAULT);
            return false;
        }
        sockaddr_in in;
        // Copying the checked number of bytes into a local structure avoids reading the caller's
        // memory through another structure type.
        std::memcpy(&in, sa, sizeof(in));
        a->family = net::Family::V4;
        // Both sides keep the port in network byte order, so it is copied without a swap.
        a->portNet = in.sin_port;
        std::memcpy(a->bytes, &in.sin_addr, 4);
        return true;
    }
    if (sa->sa_family == AF_INET6) {
        if (len < static_cast<int>(sizeof(sockaddr_in6))) {
            SetWsaError(WSAEFAULT);
            return false;
        }
        sockaddr_in6 in6;
        std::memcpy(&in6, sa, sizeof(in6));
        a->family = net::Family::V6;
        a->portNet = in6.sin6_port;
        a->flowinfo = in6.sin6_flowinfo;
        std::memcpy(a->bytes, &in6.sin6_addr, 16);
        a->scope = in6.sin6_scope_id;
        return true;
    }
    SetWsaError(WSAEAFNOSUPPORT);
    return false;
}

// Ours -> Windows socket address into a caller's buffer of *len bytes; *len becomes the size used.
bool ToWin(const net::Addr& a, sockaddr* sa, int* len) {
    if (!sa || !len) {
        SetWsaError(WSAEFAULT);
        return false;
    }
    // The family decides the layout, and whatever is not V4 takes the IPv6 path below. A caller
    // has to sort out Family::None before it comes here.
    if (a.family == net::Family::V4) {
        // On a short buffer the call fails before writing, so the caller's bytes and *len stay
        // unchanged.
        if (*len < static_cast<int>(sizeof(sockaddr_in))) {
            SetWsaError(WSAEFAULT);
            return false;
        }
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = a.portNet;
        std::memcpy(&in.sin_addr, a.bytes, 4);
        std::memcpy(sa, &in, sizeof(in));
        *len = sizeof(in);
        return true;
    }
    if (*len < static_cast<int>(sizeof(sockaddr_in6))) {
        SetWsaError(WSAEFAULT);
        return false;
    }
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = a.portNet;
    in6.sin6_flowinfo = a.flowinfo;
    std::memcpy(&in6.sin6_addr, a.bytes, 16);
    in6.sin6_scope_id = a.scope;
    std::memcpy(sa, &in6, sizeof(in6));
    *len = sizeof(in6);
    return true;
}

// Combines setting the error with the usual failure value; socket_ and accept_ use it for the
// error alone and return INVALID_SOCKET.
int ErrnoFail(int e) {
    SetWsaError(WsaFromErrno(e));
    return SOCKET_ERROR;
}

// Per-thread answers of the functions that hand out static storage on Windows.
thread_local char t_ntoa[16];
// Owns all that the hostent points to: aliasPtrs leads into aliases and addrPtrs into addrs, each
// ended by a null. Whoever changes one of the owning vectors has to rebuild its pointer list too.
struct HostStorage {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<char*> aliasPtrs;
    std::vector<std::array<char, 4>> addrs;
    std::vector<char*> addrPtrs;
    hostent he{};
};
thread_local HostStorage t_host;
// Keeps the texts behind a servent alive after the call; the alias list consists of its null end
// mark alone.
struct ServStorage {
    std::string name, proto;
    char* aliases[1] = {nullptr};
    servent se{};
};
thread_local ServStorage t_serv;

// Copies a look-up's answer into the thread's storage, because e is a local of the caller and is
// gone once it returns. gethostbyname_ and gethostbyaddr_ share this storage, so either one
// replaces the other's answer.
hostent* FillHost(const net::HostEntry& e) {
    HostStorage& h = t_host;
    h.name = e.name;
    h.aliases = e.aliases;
    h.aliasPtrs.clear();
    // Pointers are taken only when the strings are all in place: a vector that grows may move its
    // strings, and a short string keeps its text inside itself.
    for (auto& a : h.aliases) h.aliasPtrs.push_back(a.data());
    h.aliasPtrs.push_back(nullptr);
    h.addrs.clear();
    // Addresses follow the same two steps, first the bytes and then, in a second loop, the
    // pointers to them.
    for (const auto& a : e.addresses) h.addrs.push_back({char(a.bytes[0]), char(a.bytes[1]), char(a.bytes[2]), char(a.bytes[3])});
    h.addrPtrs.clear();
    for (auto& a : h.addrs) h.addrPtrs.push_back(a.data());
    // The null ends the list, as callers walk it without a count; two addresses make three items.
    h.addrPtrs.push_back(nullptr);
    h.he.h_name = h.name.data();
    h.he.h_aliases = h.aliasPtrs.data();
    // Family and length are fixed because each stored address is four bytes of IPv4.
    h.he.h_addrtype = AF_INET;
    h.he.h_length = 4;
    h.he.h_addr_list = h.addrPtrs.data();
    return &h.he;
}

// --- The exported functions ------------------------------------------------------------------------

int WSAAPI WSAStartup(WORD version, LPWSADATA data) {
    // Tested before the version, because even a refused version writes to data.
    if (!data) return WSAEFAULT;
    // The major version sits in the low byte: 0x0101 is 1.1, and 0x0001 is 1.0.
    BYTE major = static_cast<BYTE>(version & 0xff), minor = static_cast<BYTE>(version >> 8);
    // The lowest version accepted is 1.1, so 1.0 and 0.x are refused. The count is not raised for
    // them, and no WSACleanup is due.
    if (major < 1 || (major == 1 && minor < 1)) {
        // Windows answers the highest version it offers and refuses the request.
        data->wVersion = 0x0202;
        data->wHighVersion = 0x0202;
        return WSAVERNOTSUPPORTED;
    }
    std::memset(data, 0, sizeof(*data));
    // Each request from 2.0 up is granted as 2.2, while 1.1 is given back as asked.
    data->wVersion = major >= 2 ? 0x0202 : version;
    data->wHighVersion = 0x0202;
    std::snprintf(data->szDescription, sizeof(data->szDescription), "WinSock 2.0");
    std::snprintf(data->szSystemStatus, sizeof(data->szSystemStatus), "Running");
    // Counted only once nothing can fail any more, so one WSACleanup belongs to each call that
    // returned 0.
    g_startups.fetch_add(1);
    return 0;
}

int WSAAPI WSACleanup() {
    int n = g_startups.load();
    // When another thread changes the count in between, the exchange fails and puts the current
    // value into n, and the loop tries again or stops at zero. The count therefore cannot go
    // negative, even if more threads clean up than started.
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    // A successful exchange leaves the old count in n, which is 1 or more, so this tests whether
    // there was anything to take.
    if (n <= 0) {
        SetWsaError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

// The slot is shared with GetLastError, so a later SetLastError on the thread replaces the socket
// error. getnameinfo_ relies on it to see why FromWin failed.
int WSAAPI WSAGetLastError() { return static_cast<int>(GetLastError()); }

SOCKET WSAAPI socket_(int af, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    // A family that is neither AF_INET nor AF_INET6 becomes None, which is refused in the next
    // step.
    net::Family f = af == AF_INET ? net::Family::V4 : af == AF_INET6 ? net::Family::V6 : net::Family::None;
    if (f == net::Family::None) {
        SetWsaError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    // Here Any means a type that is not supported, so types other than stream and datagram stop
    // below.
    net::Type t = type == SOCK_STREAM ? net::Type::Stream : type == SOCK_DGRAM ? net::Type::Dgram : net::Type::Any;
    if (t == net::Type::Any) {
        SetWsaError(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    // Zero leaves the protocol to the system. A pair that does not fit, such as SOCK_STREAM with
    // IPPROTO_UDP, gets past this test and is left to net::Socket.
    if (protocol != 0 && protocol != IPPROTO_TCP && protocol != IPPROTO_UDP) {
        SetWsaError(WSAEPROTONOSUPPORT);
        return INVALID_SOCKET;
    }
    int err = 0;
    int fd = net::Socket(f, t, protocol, &err);
    if (fd < 0) {
        ErrnoFail(err);
        return INVALID_SOCKET;
    }
    std::lock_guard<std::mutex> lock(g_socketsLock);
    // Without this entry Fd would answer WSAENOTSOCK for the handle just handed out.
    g_sockets.insert(fd);
    return static_cast<SOCKET>(fd);
}

int WSAAPI closesocket_(SOCKET s) {
    int fd;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    {
        // The order matters: a closed number can be reused at once by another thread's new socket,
        // so the entry has to be gone before net::Close, or the erase could hit the newcomer.
        std::lock_guard<std::mutex> lock(g_socketsLock);
        g_sockets.erase(fd);
    }
    net::Close(fd);
    return 0;
}

int WSAAPI bind_(SOCKET s, const sockaddr* name, int namelen) {
    int fd, err = 0;
    net::Addr a;
    // Handle first, then address; the one that fails has set the error, so SOCKET_ERROR is all
    // that is left to return.
    if (!Fd(s, &fd) || !FromWin(name, namelen, &a)) return SOCKET_ERROR;
    return net::Bind(fd, a, &err) ? 0 : ErrnoFail(err);
}

int WSAAPI connect_(SOCKET s, const sockaddr* name, int namelen) {
    int fd, err = 0;
    net::Addr a;
    if (!Fd(s, &fd) || !FromWin(name, namelen, &a)) return SOCKET_ERROR;
    return net::Connect(fd, a, &err) ? 0 : ErrnoFail(err);
}

int WSAAPI listen_(SOCKET s, int backlog) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    return net::Listen(fd, backlog, &err) ? 0 : ErrnoFail(err);
}

SOCKET WSAAPI accept_(SOCKET s, sockaddr* addr, int* addrlen) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return INVALID_SOCKET;
    net::Addr peer;
    int c = net::Accept(fd, &peer, &err);
    if (c < 0) {
        ErrnoFail(err);
        return INVALID_SOCKET;
    }
    // The peer's address is optional. When it is wanted but cannot be written, the connection is
    // closed again, since the caller will not get its handle. It was not registered yet, so the
    // set needs no change.
    if (addr && addrlen && !ToWin(peer, addr, addrlen)) {
        net::Close(c);
        return INVALID_SOCKET;
    }
    std::lock_guard<std::mutex> lock(g_socketsLock);
    g_sockets.insert(c);
    return static_cast<SOCKET>(c);
}

int WSAAPI getsockname_(SOCKET s, sockaddr* name, int* namelen) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    net::Addr a;
    if (!net::GetSockName(fd, &a, &err)) return ErrnoFail(err);
    // ToWin also covers a null name or namelen, with WSAEFAULT.
    return ToWin(a, name, namelen) ? 0 : SOCKET_ERROR;
}

int WSAAPI recvfrom_(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    // from is of no use without the size that fromlen holds, so that pair is refused; both null is
    // the recv_ case.
    if (!buf || len < 0 || (from && !fromlen)) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    net::Addr a;
    long n = net::RecvFrom(fd, buf, static_cast<size_t>(len), flags, &a, &err);
    if (n < 0) return ErrnoFail(err);
    // Family::None means that no sender was given, and from and *fromlen then keep their contents.
    if (from && a.family != net::Family::None && !ToWin(a, from, fromlen)) return SOCKET_ERROR;
    return static_cast<int>(n);
}

int WSAAPI recv_(SOCKET s, char* buf, int len, int flags) { return recvfrom_(s, buf, len, flags, nullptr, nullptr); }

int WSAAPI sendto_(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    // Only a null buffer with bytes to send is an error; null with length 0 is an empty message.
    if ((!buf && len > 0) || len < 0) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    net::Addr a;
    if (to && !FromWin(to, tolen, &a)) return SOCKET_ERROR;
    // A null address tells net::SendTo that the caller named no target, which is the way send_
    // uses it.
    long n = net::SendTo(fd, buf, static_cast<size_t>(len), flags, to ? &a : nullptr, &err);
    return n < 0 ? ErrnoFail(err) : static_cast<int>(n);
}

int WSAAPI send_(SOCKET s, const char* buf, int len, int flags) { return sendto_(s, buf, len, flags, nullptr, 0); }

// Works in three steps: add turns the sets into one poll list, net::Poll waits, and keep removes
// from each set what is not ready. A socket has the same index in items and in handles. The
// unnamed first argument has no meaning on Windows either.
int WSAAPI select_(int, FD_SET* readfds, FD_SET* writefds, FD_SET* exceptfds, const TIMEVAL* timeout) {
    if (!Started()) return SOCKET_ERROR;
    std::vector<net::PollItem> items;
    std::vector<SOCKET> handles;
    auto add = [&](FD_SET* set, int which) -> bool {
        if (!set) return true;
        // fd_count is the caller's number and must not lead the loop past the end of fd_array.
        if (set->fd_count > WIN_FD_SETSIZE) {
            SetWsaError(WSAEINVAL);
            return false;
        }
        for (UINT i = 0; i < set->fd_count; ++i) {
            int fd;
            if (!Fd(set->fd_array[i], &fd)) return false;
            // If k stops short of the end, the socket is already listed and just gets one more
            // wish. A handle in all three sets is polled once, with three wishes.
            size_t k = 0;
            while (k < handles.size() && handles[k] != set->fd_array[i]) ++k;
            if (k == handles.size()) {
                handles.push_back(set->fd_array[i]);
                items.push_back(net::PollItem{});
                items.back().fd = fd;
            }
            (which == 0 ? items[k].wantRead : which == 1 ? items[k].wantWrite : items[k].wantExcept) = true;
        }
        return true;
    };
    if (!add(readfds, 0) || !add(writefds, 1) || !add(exceptfds, 2)) return SOCKET_ERROR;
    if (items.empty()) {
        // Windows refuses a select without any socket.
        SetWsaError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    // With no timeout given, -1 stays, poll's value for an endless wait.
    int ms = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
            SetWsaError(WSAEINVAL);
            return SOCKET_ERROR;
        }
        // Rounding up keeps a wait from ending early or vanishing: 250 microseconds give (250 +
        // 999) / 1000 = 1 ms, and 2 s with 2001 microseconds give 2000 + 3 = 2003 ms. A timeout of
        // zero stays zero.
        long long total = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        // Long waits are cut to the largest int, and the 64-bit sum before it cannot wrap for a
        // seconds value of 32 bits.
        ms = total > 0x7fffffff ? 0x7fffffff : static_cast<int>(total);
    }
    int err = 0;
    int rc = net::Poll(items, ms, &err);
    // A failed poll returns before keep runs, so the caller's sets are unchanged.
    if (rc < 0) return ErrnoFail(err);
    // Moves the ready handles forward inside the same array; the write position is never beyond
    // the read position. From 4, 6, 8 with 4 and 8 ready, the set becomes 4, 8 and its count 2.
    auto keep = [&](FD_SET* set, int which) {
        if (!set) return;
        UINT out = 0;
        for (UINT i = 0; i < set->fd_count; ++i) {
            // Each handle was listed by add, so this search is bound to find it.
            size_t k = 0;
            while (handles[k] != set->fd_array[i]) ++k;
            bool ready = which == 0 ? items[k].read : which == 1 ? items[k].write : items[k].except;
            if (ready) set->fd_array[out++] = set->fd_array[i];
        }
        set->fd_count = out;
    };
    keep(readfds, 0);
    keep(writefds, 1);
    keep(exceptfds, 2);
    return rc;
}

// Called by the Windows headers' FD_ISSET under the export name __WSAFDIsSet, usually on a set
// that select_ has just cut down. A null set holds nothing, and the array size limits the search
// besides the count.
int WSAAPI WSAFDIsSet(SOCKET s, FD_SET* set) {
    if (!set) return 0;
    for (UINT i = 0; i < set->fd_count && i < WIN_FD_SETSIZE; ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}

// Links a Windows level and name to the neutral option. Both numbers are needed, as option numbers
// are only unique within their level.
struct OptionMap {
    int level, name;
    net::Option option;
};
// What is not listed here fails with WSAENOPROTOOPT in setsockopt_ and getsockopt_ alike.
constexpr OptionMap kOptions[] = {
    {SOL_SOCKET, SO_REUSEADDR, net::Option::ReuseAddr}, {SOL_SOCKET, SO_BROADCAST, net::Option::Broadcast},
    {SOL_SOCKET, SO_SNDBUF, net::Option::SndBuf},       {SOL_SOCKET, SO_RCVBUF, net::Option::RcvBuf},
    {SOL_SOCKET, SO_ERROR, net::Option::Error},         {SOL_SOCKET, SO_TYPE, net::Option::Type},
    {IPPROTO_IP, IP_ADD_MEMBERSHIP, net::Option::AddMembershipV4},
    {IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, net::Option::AddMembershipV6},
};

// Returns a pointer into the static table, so the result stays valid; null comes with the error
// already set.
const OptionMap* FindOption(int level, int name) {
    for (const OptionMap& o : kOptions)
        if (o.level == level && o.name == name) return &o;
    SetWsaError(WSAENOPROTOOPT);
    return nullptr;
}

int WSAAPI setsockopt_(SOCKET s, int level, int optname, const char* optval, int optlen) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    const OptionMap* o = FindOption(level, optname);
    if (!o) return SOCKET_ERROR;
    if (!optval || optlen < 0) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // Windows takes a BOOL option of fewer than four bytes too; widen it.
    int small = 0;
    const void* value = optval;
    size_t size = static_cast<size_t>(optlen);
    // Membership options are excluded because their value is a structure, which must reach
    // net::SetOption with its real size. A one-byte TRUE, by contrast, becomes the int 1.
    if (optlen < 4 && o->option != net::Option::AddMembershipV4 && o->option != net::Option::AddMembershipV6) {
        if (optlen == 0) {
            SetWsaError(WSAEFAULT);
            return SOCKET_ERROR;
        }
        small = optval[0] != 0;
        value = &small;
        size = sizeof(small);
    }
    if (!net::SetOption(fd, o->option, value, size, &err)) return err == EFAULT ? (SetWsaError(WSAEFAULT), SOCKET_ERROR) : ErrnoFail(err);
    return 0;
}

int WSAAPI getsockopt_(SOCKET s, int level, int optname, char* optval, int* optlen) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    const OptionMap* o = FindOption(level, optname);
    if (!o) return SOCKET_ERROR;
    // Each answer is an int of four bytes, and a smaller buffer is refused instead of being filled
    // in part.
    if (!optval || !optlen || *optlen < 4) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    int v = 0;
    if (!net::GetIntOption(fd, o->option, &v, &err)) return ErrnoFail(err);
    // SO_ERROR delivers a host error number as its value, so ECONNREFUSED has to become
    // WSAECONNREFUSED. Zero means no error and must skip the translation, which would give
    // WSAEINVAL.
    if (o->option == net::Option::Error) v = v ? WsaFromErrno(v) : 0;
    // Only two kinds of socket are created here, so what is not 1, the stream value, is reported
    // as a datagram socket.
    if (o->option == net::Option::Type) v = v == 1 ? SOCK_STREAM : SOCK_DGRAM;
    std::memcpy(optval, &v, 4);
    *optlen = 4;
    return 0;
}

int WSAAPI ioctlsocket_(SOCKET s, LONG cmd, ULONG* argp) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    if (!argp) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // The argument is a switch: zero means blocking, another value non-blocking.
    if (cmd == FIONBIO) return net::SetNonBlocking(fd, *argp != 0, &err) ? 0 : ErrnoFail(err);
    if (cmd == static_cast<LONG>(FIONREAD)) {
        // net::BytesAvailable fills a host unsigned long, whose width can differ from ULONG, so
        // the result goes through a local and *argp is set only on success.
        unsigned long n = 0;
        if (!net::BytesAvailable(fd, &n, &err)) return ErrnoFail(err);
        *argp = static_cast<ULONG>(n);
        return 0;
    }
    SetWsaError(WSAEINVAL);
    return SOCKET_ERROR;
}

// Exchanges the bytes whatever the host's order, so it fits little-endian machines: 443 is 0x01BB
// and becomes 0xBB01. The reverse direction is the same exchange.
USHORT WSAAPI htons_(USHORT v) { return static_cast<USHORT>((v >> 8) | (v << 8)); }
USHORT WSAAPI ntohs_(USHORT v) { return htons_(v); }
// Reverses the four bytes, again for a little-endian host: 0x7F000001 becomes 0x0100007F.
ULONG WSAAPI htonl_(ULONG v) { return __builtin_bswap32(v); }
ULONG WSAAPI ntohl_(ULONG v) { return __builtin_bswap32(v); }

// Windows' inet_addr: one to four parts in decimal, octal (leading 0) or hex (0x); trailing blank allowed.
ULONG WSAAPI inet_addr_(const char* cp) {
    if (!cp || !*cp) return INADDR_NONE;
    unsigned long parts[4];
    int n = 0;
    const char* p = cp;
    while (true) {
        // Refuses a fifth part before it is read, which also keeps the writes inside parts. The
        // text "1.2.3.4." fails here because of its last dot.
        if (n == 4) return INADDR_NONE;
        int base = 10;
        if (*p == '0') {
            base = 8;
            ++p;
            if (*p == 'x' || *p == 'X') {
                base = 16;
                ++p;
            }
        }
        unsigned long long v = 0;
        bool digits = base == 8;  // the lone "0" is a number
        while (true) {
            int d;
            char c = *p;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            // Catches 8 and 9 in an octal part, so "08" is not an address. Letters are taken as
            // digits only in hex; elsewhere they end the number and fail the test for what follows
            // it.
            if (d >= base) return INADDR_NONE;
            v = v * base + d;
            // Tested after each digit, so v never gets near the limit of its 64 bits however long
            // the text is.
            if (v > 0xffffffffULL) return INADDR_NONE;
            digits = true;
            ++p;
        }
        // Refuses a part without digits: the gap in "1..2", the end of "1.2.3." and a bare "0x".
        if (!digits) return INADDR_NONE;
        parts[n++] = static_cast<unsigned long>(v);
        if (*p == '.') {
            ++p;
            continue;
        }
        // A part has to end at a dot, a blank or the end of the text. Reading stops at the first
        // blank, and what comes after it is not looked at.
        if (*p != '\0' && *p != ' ' && *p != '\t') return INADDR_NONE;
        break;
    }
    unsigned long host;
    switch (n) {
    case 1: host = parts[0]; break;
    case 2:
        if (parts[0] > 0xff || parts[1] > 0xffffff) return INADDR_NONE;
        host = parts[0] << 24 | parts[1];
        break;
    case 3:
        if (parts[0] > 0xff || parts[1] > 0xff || parts[2] > 0xffff) return INADDR_NONE;
        host = parts[0] << 24 | parts[1] << 16 | parts[2];
        break;
    default:
        for (int i = 0; i < 4; ++i)
            if (parts[i] > 0xff) return INADDR_NONE;
        host = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    }
    return htonl_(static_cast<ULONG>(host));
}

char* WSAAPI inet_ntoa_(in_addr in) {
    // The bytes are printed in the order they lie in the address, so no swap is needed. At most 15
    // characters and the end mark fill the 16 bytes, and the thread's next call overwrites them.
    std::snprintf(t_ntoa, sizeof(t_ntoa), "%u.%u.%u.%u", in.S_un.S_un_b.s_b1, in.S_un.S_un_b.s_b2,
                  in.S_un.S_un_b.s_b3, in.S_un.S_un_b.s_b4);
    return t_ntoa;
}

int WSAAPI gethostname_(char* name, int namelen) {
    if (!Started()) return SOCKET_ERROR;
    std::string h;
    int err = 0;
    if (!name || namelen <= 0) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (!net::GetHostName(&h, &err)) return ErrnoFail(err);
    // The end mark counts too: a name of five characters needs a buffer of six. A name that does
    // not fit is not cut short, and nothing is copied.
    if (h.size() + 1 > static_cast<size_t>(namelen)) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(name, h.c_str(), h.size() + 1);
    return 0;
}

hostent* WSAAPI gethostbyname_(const char* name) {
    if (!Started()) return nullptr;
    net::HostEntry e;
    // Declared outside the branch below because name may point into it until the look-up is done.
    std::string local;
    if (!name || !*name) {
        int err = 0;
        if (!net::GetHostName(&local, &err)) {
            ErrnoFail(err);
            return nullptr;
        }
        name = local.c_str();
    }
    // The look-up says only whether it worked, so each failure is reported as WSAHOST_NOT_FOUND.
    if (!net::GetHostByName(name, &e)) {
        SetWsaError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    return FillHost(e);
}

hostent* WSAAPI gethostbyaddr_(const char* addr, int len, int type) {
    if (!Started()) return nullptr;
    if (!addr) {
        SetWsaError(WSAEFAULT);
        return nullptr;
    }
    // Only IPv4 passes, and its length of 4 is what makes the copy below stay within the caller's
    // bytes.
    if (type != AF_INET || len != 4) {
        SetWsaError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    uint8_t v4[4];
    std::memcpy(v4, addr, 4);
    net::HostEntry e;
    if (!net::GetHostByAddr(v4, &e)) {
        SetWsaError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    // FillHost copies the answer, since e ends with this function.
    return FillHost(e);
}

servent* WSAAPI getservbyname_(const char* name, const char* proto) {
    if (!Started()) return nullptr;
    if (!name) {
        SetWsaError(WSAEFAULT);
        return nullptr;
    }
    uint16_t port;
    std::string p;
    if (!net::GetServByName(name, proto, &port, &p)) {
        SetWsaError(WSANO_DATA);
        return nullptr;
    }
    // Written only after a successful look-up, so a failed one leaves the thread's earlier answer
    // as it was.
    ServStorage& s = t_serv;
    s.name = name;
    s.proto = p;
    s.se.s_name = s.name.data();
    s.se.s_aliases = s.aliases;
    s.se.s_proto = s.proto.data();
    // Stored without a swap: s_port is defined in network byte order, so the look-up has to give
    // the port that way.
    s.se.s_port = static_cast<SHORT>(port);
    return &s.se;
}

// The list handed out by getaddrinfo: each entry owns its socket address and canonical name.
struct OwnedAddrInfo {
    // Has to stay the first member, because the list is freed by casting an addrinfo pointer back
    // to its owner; at another offset the delete would get a wrong address.
    addrinfo ai{};
    // ai_addr points here and ai_canonname into canon, so an entry must not be copied or moved
    // once it is filled.
    SOCKADDR_STORAGE storage{};
    std::string canon;
};

int WSAAPI getaddrinfo_(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    if (!res) return EAI_FAIL;
    *res = nullptr;
    // Either one may be null, but not both, as there would be nothing to look up.
    if (!node && !service) {
        SetWsaError(EAI_NONAME);
        return EAI_NONAME;
    }
    int flags = 0, family = AF_UNSPEC, type = 0, protocol = 0;
    if (hints) {
        flags = hints->ai_flags;
        family = hints->ai_family;
        type = hints->ai_socktype;
        protocol = hints->ai_protocol;
    }
    // Other families have to be stopped here, because the call below turns each value but the two
    // known ones into None, its value for no preference.
    if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) {
        SetWsaError(EAI_FAMILY);
        return EAI_FAMILY;
    }
    // The same holds for the type, which would otherwise pass as Any.
    if (type != 0 && type != SOCK_STREAM && type != SOCK_DGRAM) {
        SetWsaError(EAI_SOCKTYPE);
        return EAI_SOCKTYPE;
    }
    // Flags are translated one by one, as the two sides number them differently; one without a
    // counterpart here is dropped. The entries still carry the caller's original flags.
    int nflags = ((flags & AI_PASSIVE) ? net::kPassive : 0) | ((flags & AI_CANONNAME) ? net::kCanonName : 0) |
                 ((flags & AI_NUMERICHOST) ? net::kNumericHost : 0) | ((flags & AI_NUMERICSERV) ? net::kNumericServ : 0);
    std::vector<net::AddrInfoEntry> list;
    net::GaiError g = net::GetAddrInfo(
        node, service, nflags, family == AF_INET ? net::Family::V4 : family == AF_INET6 ? net::Family::V6 : net::Family::None,
        type == SOCK_STREAM ? net::Type::Stream : type == SOCK_DGRAM ? net::Type::Dgram : net::Type::Any, protocol, &list);
    if (g != net::GaiError::None) {
        int code = WsaFromGai(g);
        SetWsaError(code);
        return code;
    }
    addrinfo* head = nullptr;
    // Points at the link that takes the next entry, so the list keeps the order of the answer and
    // the first entry needs no special case.
    addrinfo** tail = &head;
    for (const auto& e : list) {
        // Running out of memory comes back as null and is returned as EAI_MEMORY, so this
        // allocation throws no exception into the caller.
        auto* o = new (std::nothrow) OwnedAddrInfo;
        if (!o) {
            // The entries linked so far would be lost to the caller, as *res is still null, so
            // they are deleted here.
            while (head) {
                addrinfo* next = head->ai_next;
                delete reinterpret_cast<OwnedAddrInfo*>(head);
                head = next;
            }
            SetWsaError(EAI_MEMORY);
            return EAI_MEMORY;
        }
        // len goes in as the room available and comes back as the size used, 16 for IPv4 and 28
        // for IPv6. The storage is large enough for both, so the result of ToWin is not needed.
        int len = sizeof(o->storage);
        ToWin(e.addr, reinterpret_cast<sockaddr*>(&o->storage), &len);
        o->ai.ai_flags = flags;
        o->ai.ai_family = e.addr.family == net::Family::V4 ? AF_INET : AF_INET6;
        o->ai.ai_socktype = e.type == net::Type::Stream ? SOCK_STREAM : e.type == net::Type::Dgram ? SOCK_DGRAM : 0;
        o->ai.ai_protocol = e.protocol;
        o->ai.ai_addrlen = static_cast<SIZE_T>(len);
        o->ai.ai_addr = reinterpret_cast<sockaddr*>(&o->storage);
        // Only the first entry carries the canonical name: head is null until the first one is
        // linked, and the others keep a null pointer.
        if (!e.canonName.empty() && head == nullptr) {
            o->canon = e.canonName;
            o->ai.ai_canonname = o->canon.data();
        }
        *tail = &o->ai;
        tail = &o->ai.ai_next;
    }
    *res = head;
    return 0;
}

// Takes only lists made by getaddrinfo_, since each entry is deleted as an OwnedAddrInfo, which
// releases its address and name with it. The link is read before the delete, and null is an empty
// list.
void WSAAPI freeaddrinfo_(addrinfo* ai) {
    while (ai) {
        addrinfo* next = ai->ai_next;
        delete reinterpret_cast<OwnedAddrInfo*>(ai);  // ai is the first member of its owner
        ai = next;
    }
}

int WSAAPI getnameinfo_(const sockaddr* sa, int salen, char* host, DWORD hostlen, char* serv, DWORD servlen,
                        int flags) {
    net::Addr a;
    if (!FromWin(sa, salen, &a)) {
        // FromWin tells its reason only through the last error, so that is read back. An unknown
        // family becomes EAI_FAMILY, and a bad pointer or length stays WSAEFAULT.
        int code = WSAGetLastError() == WSAEAFNOSUPPORT ? EAI_FAMILY : WSAEFAULT;
        SetWsaError(code);
        return code;
    }
    // A null buffer or one of size 0 means that part is not wanted; at least one has to be.
    if ((!host || hostlen == 0) && (!serv || servlen == 0)) {
        SetWsaError(EAI_NONAME);
        return EAI_NONAME;
    }
    // As in getaddrinfo_, each flag is translated on its own and unlisted ones are dropped.
    int nflags = ((flags & NI_NOFQDN) ? net::kNoFqdn : 0) | ((flags & NI_NUMERICHOST) ? net::kNiNumericHost : 0) |
                 ((flags & NI_NAMEREQD) ? net::kNameReqd : 0) | ((flags & NI_NUMERICSERV) ? net::kNiNumericServ : 0) |
                 ((flags & NI_DGRAM) ? net::kDgram : 0);
    bool wantHost = host && hostlen > 0, wantServ = serv && servlen > 0;
    std::string h, s;
    // The texts arrive in strings first, so their lengths are known before the caller's buffers
    // are touched.
    net::GaiError g = net::GetNameInfo(a, nflags, &h, &s, wantHost, wantServ);
    if (g != net::GaiError::None) {
        int code = WsaFromGai(g);
        SetWsaError(code);
        return code;
    }
    // Both lengths are tested before either copy, so a failure leaves both buffers unchanged. A
    // service text of "http" needs five bytes with its end mark.
    if ((wantHost && h.size() + 1 > hostlen) || (wantServ && s.size() + 1 > servlen)) {
        SetWsaError(WSAEFAULT);
        return WSAEFAULT;
    }
    if (wantHost) std::memcpy(host, h.c_str(), h.size() + 1);
    if (wantServ) std::memcpy(serv, s.c_str(), s.size() + 1);
    return 0;
}

// Exports are handed out untyped, as GetProcAddress does; the caller casts back to the real type.
template <typename F>
FARPROC Untyped(F* fn) {
    // The step through void (*)() uses the function type that GCC's cast warning accepts as a
    // match for all others.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}
#define QV_EXPORT(name, fn) {name, Untyped(&fn)}
// The one list of what the module offers. The text is the name callers ask for, so it has no
// trailing underscore even where the function does.
const BuiltinExport kExports[] = {
    QV_EXPORT("WSAStartup", WSAStartup),
    QV_EXPORT("WSACleanup", WSACleanup),
    QV_EXPORT("WSAGetLastError", WSAGetLastError),
    QV_EXPORT("socket", socket_),
    QV_EXPORT("bind", bind_),
    QV_EXPORT("htons", htons_),
    QV_EXPORT("ntohs", ntohs_),
    QV_EXPORT("getsockname", getsockname_),
    QV_EXPORT("gethostname", gethostname_),
    QV_EXPORT("gethostbyname", gethostbyname_),
    QV_EXPORT("getsockopt", getsockopt_),
    QV_EXPORT("setsockopt", setsockopt_),
    QV_EXPORT("inet_addr", inet_addr_),
    QV_EXPORT("inet_ntoa", inet_ntoa_),
    QV_EXPORT("sendto", sendto_),
    QV_EXPORT("recvfrom", recvfrom_),
    QV_EXPORT("select", select_),
    QV_EXPORT("closesocket", closesocket_),
    QV_EXPORT("gethostbyaddr", gethostbyaddr_),
    QV_EXPORT("getservbyname", getservbyname_),
    QV_EXPORT("htonl", htonl_),
    QV_EXPORT("ntohl", ntohl_),
    QV_EXPORT("connect", connect_),
    QV_EXPORT("listen", listen_),
    QV_EXPORT("ioctlsocket", ioctlsocket_),
    QV_EXPORT("recv", recv_),
    QV_EXPORT("send", send_),
    QV_EXPORT("accept", accept_),
    QV_EXPORT("__WSAFDIsSet", WSAFDIsSet),
    QV_EXPORT("getaddrinfo", getaddrinfo_),
    QV_EXPORT("getnameinfo", getnameinfo_),
    QV_EXPORT("freeaddrinfo", freeaddrinfo_),
};
#undef QV_EXPORT

}  // namespace
}  // namespace qvp::ws2

namespace qvp {
// The span views the static table without copying it and takes its length from the array, so a new
// row needs no change here.
std::span<const BuiltinExport> Ws2_32Exports() { return ws2::kExports; }
}  // namespace qvp
