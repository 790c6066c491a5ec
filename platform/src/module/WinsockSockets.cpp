// The socket functions of the built-in module "Ws2_32" (Winsock.cpp registers them with the rest):
// Windows' constants, error codes and structure layouts, carried out by POSIX sockets (PosixSocket.h).
// Differences from Windows: only IPv4 and IPv6 exist (IPX and other families fail with
// WSAEAFNOSUPPORT); a socket handle is the descriptor's number, and only handles made here are taken.
#include "module/PosixNet.h"
#include "module/PosixSocket.h"
#include "module/Winsock.h"

#include "win/error.h"
#include "win/winsock.h"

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

// Carries out socket calls on POSIX descriptors. A call on a socket checks its handle with Fd,
// converts addresses with FromWin and ToWin, lets a net function do the work and reports failure
// through ErrnoFail as a Winsock code. socket_ and accept_ enter new descriptors into g_sockets
// and closesocket_ takes them out; g_socketsLock guards that set and is not held during a network
// call, so a blocked receive does not stop other threads. WSAStartup has to come first, since Fd,
// socket_, select_ and the look-ups ask Started. SocketExports hands the functions out as a table
// of names.
std::mutex g_socketsLock;
std::set<int> g_sockets;  // the descriptors this module made; nothing else may be closed through it

void SetWsaError(int code) { SetLastError(static_cast<DWORD>(code)); }

// Looks the number up in a short table. Several errors share one code, as EACCES and EPERM do, and
// a number without a row becomes WSAEINVAL. That holds for 0 too, so a caller has to keep "no
// error" away from it, as getsockopt_ does.
int WsaFromErrno(int e) {
    struct Map {
        int err;
        int wsa;
    };
    // Where EAGAIN and EWOULDBLOCK are the same number, the one row for EWOULDBLOCK serves both.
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

// The qualified name finds the function declared directly in qvp::ws2, which reads the shared
// start-up count, and not this one, so there is no recursion.
bool Started() { return qvp::ws2::Started(); }

// A handle this module made, as a descriptor; else WSAENOTSOCK.
bool Fd(SOCKET s, int* fd) {
    // Start-up is checked before the handle, so after the last WSACleanup even a good handle gets
    // WSANOTINITIALISED.
    if (!Started()) return false;
    std::lock_guard<std::mutex> lock(g_socketsLock);
    // The range is checked before the cast to int. Otherwise a wide handle such as 0x100000003
    // would be cut down to 3 and could pass for descriptor 3.
    if (s == INVALID_SOCKET || s > 0x7fffffff || !g_sockets.count(static_cast<int>(s))) {
        SetWsaError(WSAENOTSOCK);
        return false;
    }
    *fd = static_cast<int>(s);
    return true;
}

// Windows socket address -> ours. Answers false (with the Windows error set) for what cannot be used.
bool FromWin(const sockaddr* sa, int len, net::Addr* a) {
    // The length has to cover the family field before that field is read; each branch below then
    // asks for the full size of its own structure.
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
        // The fields are read from a local copy of exactly the size checked above, not through the
        // caller's pointer.
        std::memcpy(&in, sa, sizeof(in));
        a->family = net::Family::V4;
        // The port stays in network byte order in both forms, so neither this function nor ToWin
        // swaps it.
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
    // Other families are refused with their own code, which lets a caller tell them from a bad
    // pointer or length.
    SetWsaError(WSAEAFNOSUPPORT);
    return false;
}

// Ours -> Windows socket address into a caller's buffer of *len bytes; *len becomes the size used.
bool ToWin(const net::Addr& a, sockaddr* sa, int* len) {
    if (!sa || !len) {
        SetWsaError(WSAEFAULT);
        return false;
    }
    if (a.family == net::Family::V4) {
        // A buffer that is too small fails the call and nothing is written; the address is not cut
        // short and *len keeps its value.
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
    // Whatever is not V4 is written as IPv6, so a caller that may hold Family::None has to test
    // for it first, as recvfrom_ does.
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

// Returns SOCKET_ERROR so that a caller can set the error and return in one expression. Functions
// that return a SOCKET ignore the result and answer INVALID_SOCKET.
int ErrnoFail(int e) {
    SetWsaError(WsaFromErrno(e));
    return SOCKET_ERROR;
}

// Per-thread answers of the look-ups that hand out static storage on Windows.
struct HostStorage {
    std::string name;
    char* aliases[1] = {nullptr};
    char address[4] = {};
    // The first item points into this same object, so a copy of the structure would still refer to
    // the original's address; it is used in place, through a reference.
    char* addresses[2] = {address, nullptr};
    hostent he{};
};
thread_local HostStorage t_host;
// Owns the texts that the servent points to. A later successful getservbyname_ on the same thread
// replaces them, and aliases is an empty list made of its null end mark.
struct ServStorage {
    std::string name, proto;
    char* aliases[1] = {nullptr};
    servent se{};
};
thread_local ServStorage t_serv;

// --- The exported functions ------------------------------------------------------------------------

SOCKET WSAAPI socket_(int af, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    // None stands for each family other than the two supported ones and is refused before a
    // descriptor is made.
    net::Family f = af == AF_INET ? net::Family::V4 : af == AF_INET6 ? net::Family::V6 : net::Family::None;
    if (f == net::Family::None) {
        SetWsaError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    // Any serves here as the mark for an unsupported type, so SOCK_RAW, for one, is refused.
    net::Type t = type == SOCK_STREAM ? net::Type::Stream : type == SOCK_DGRAM ? net::Type::Dgram : net::Type::Any;
    if (t == net::Type::Any) {
        SetWsaError(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    // Only the protocol number is checked; whether it suits the type, as TCP does not suit
    // SOCK_DGRAM, is left to net::Socket.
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
    // The descriptor has to be in the set before the caller gets it, or Fd would refuse its first
    // use.
    g_sockets.insert(fd);
    return static_cast<SOCKET>(fd);
}

int WSAAPI closesocket_(SOCKET s) {
    int fd;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    {
        // The entry goes before the descriptor is closed. Once closed, the same number may be
        // given to a socket another thread is making, and a late erase would take out that new
        // socket's entry.
        std::lock_guard<std::mutex> lock(g_socketsLock);
        g_sockets.erase(fd);
    }
    net::Close(fd);
    return 0;
}

int WSAAPI bind_(SOCKET s, const sockaddr* name, int namelen) {
    int fd, err = 0;
    net::Addr a;
    // The handle is checked before the address, so a call with both wrong reports WSAENOTSOCK.
    // Whichever check fails has already set the error.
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
    // A null addr or addrlen skips the address. If it does not fit, the new connection is closed,
    // because the caller gets no handle to close it with; it is not in g_sockets yet, so nothing
    // has to be erased.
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
    // Null pointers are not checked earlier because ToWin answers them with WSAEFAULT.
    return ToWin(a, name, namelen) ? 0 : SOCKET_ERROR;
}

int WSAAPI recvfrom_(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    // A sender buffer needs fromlen, which tells its size; fromlen without from is simply not
    // used.
    if (!buf || len < 0 || (from && !fromlen)) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    net::Addr a;
    long n = net::RecvFrom(fd, buf, static_cast<size_t>(len), flags, &a, &err);
    if (n < 0) return ErrnoFail(err);
    // If no sender was reported, from and *fromlen are left as they were.
    if (from && a.family != net::Family::None && !ToWin(a, from, fromlen)) return SOCKET_ERROR;
    return static_cast<int>(n);
}

// The null from makes recvfrom_ skip the sender's address.
int WSAAPI recv_(SOCKET s, char* buf, int len, int flags) { return recvfrom_(s, buf, len, flags, nullptr, nullptr); }

int WSAAPI sendto_(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    int fd, err = 0;
    if (!Fd(s, &fd)) return SOCKET_ERROR;
    // A null buffer is allowed for length 0, so an empty datagram can be sent.
    if ((!buf && len > 0) || len < 0) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    net::Addr a;
    if (to && !FromWin(to, tolen, &a)) return SOCKET_ERROR;
    // Without a target the null address is passed on, which is how send_ sends on a connected
    // socket.
    long n = net::SendTo(fd, buf, static_cast<size_t>(len), flags, to ? &a : nullptr, &err);
    return n < 0 ? ErrnoFail(err) : static_cast<int>(n);
}

int WSAAPI send_(SOCKET s, const char* buf, int len, int flags) { return sendto_(s, buf, len, flags, nullptr, 0); }

// Merges the three sets into one poll list, waits, then cuts each set down to its ready handles.
// items and handles run in step: the same index means the same socket. The first argument is
// ignored, as on Windows.
int WSAAPI select_(int, FD_SET* readfds, FD_SET* writefds, FD_SET* exceptfds, const TIMEVAL* timeout) {
    if (!Started()) return SOCKET_ERROR;
    std::vector<net::PollItem> items;
    std::vector<SOCKET> handles;
    auto add = [&](FD_SET* set, int which) -> bool {
        if (!set) return true;
        // The count comes from the caller and bounds the reads of fd_array, so it is checked
        // before the loop.
        if (set->fd_count > WIN_FD_SETSIZE) {
            SetWsaError(WSAEINVAL);
            return false;
        }
        for (UINT i = 0; i < set->fd_count; ++i) {
            int fd;
            if (!Fd(set->fd_array[i], &fd)) return false;
            // The search ends at the handle's item or at the end of the list, which means it is
            // new. A socket in both the read and the write set thus gets one item with both
            // wishes.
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
    // Without a timeout the wait is -1, which poll takes as waiting without limit.
    int ms = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
            SetWsaError(WSAEINVAL);
            return SOCKET_ERROR;
        }
        // Microseconds are rounded up, so a tiny wait does not turn into none: 1 gives (1 + 999) /
        // 1000 = 1 ms, while 0 stays 0. One second and 1500 microseconds give 1000 + 2 = 1002 ms.
        long long total = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        // The sum is kept in 64 bits and capped to the largest int, about 24 days.
        ms = total > 0x7fffffff ? 0x7fffffff : static_cast<int>(total);
    }
    int err = 0;
    int rc = net::Poll(items, ms, &err);
    // The sets are still as the caller passed them, because they are rewritten only after a
    // successful poll.
    if (rc < 0) return ErrnoFail(err);
    // Packs the ready handles to the front in place. out never runs ahead of i, so no unread
    // handle is overwritten: with 5, 7, 9 and only 9 ready, 9 moves to slot 0 and the count
    // becomes 1.
    auto keep = [&](FD_SET* set, int which) {
        if (!set) return;
        UINT out = 0;
        for (UINT i = 0; i < set->fd_count; ++i) {
            // The search needs no end check because add has entered each handle of each set.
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

// Backs the FD_ISSET macro of the Windows headers, which calls it as __WSAFDIsSet. It only reads
// the caller's set, so it needs no start-up, and the second bound keeps a wrong count inside the
// array.
int WSAAPI WSAFDIsSet(SOCKET s, FD_SET* set) {
    if (!set) return 0;
    for (UINT i = 0; i < set->fd_count && i < WIN_FD_SETSIZE; ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}

// An option is known by level and name together, since the same number can mean something else at
// another level.
struct OptionMap {
    int level, name;
    net::Option option;
};
// The full list of options accepted for both reading and setting; a new one needs a row here and a
// matching net::Option.
constexpr OptionMap kOptions[] = {
    {SOL_SOCKET, SO_REUSEADDR, net::Option::ReuseAddr}, {SOL_SOCKET, SO_BROADCAST, net::Option::Broadcast},
    {SOL_SOCKET, SO_SNDBUF, net::Option::SndBuf},       {SOL_SOCKET, SO_RCVBUF, net::Option::RcvBuf},
    {SOL_SOCKET, SO_ERROR, net::Option::Error},         {SOL_SOCKET, SO_TYPE, net::Option::Type},
    {IPPROTO_IP, IP_ADD_MEMBERSHIP, net::Option::AddMembershipV4},
    {IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, net::Option::AddMembershipV6},
};

// Sets WSAENOPROTOOPT itself, so on null a caller just returns SOCKET_ERROR.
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
    // The membership options carry a structure and not a flag, so they are left out and go on with
    // the caller's own size.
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
    // The answer is written as a four-byte int for each option, so a smaller buffer is refused.
    if (!optval || !optlen || *optlen < 4) {
        SetWsaError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    int v = 0;
    if (!net::GetIntOption(fd, o->option, &v, &err)) return ErrnoFail(err);
    // The value of SO_ERROR is itself a host error number and has to be translated. Zero is kept
    // apart, as WsaFromErrno would make WSAEINVAL of it.
    if (o->option == net::Option::Error) v = v ? WsaFromErrno(v) : 0;
    // The value 1 is reported as a stream and another value as a datagram; socket_ makes no other
    // types.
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
    // A nonzero argument turns non-blocking mode on and zero turns it off.
    if (cmd == FIONBIO) return net::SetNonBlocking(fd, *argp != 0, &err) ? 0 : ErrnoFail(err);
    if (cmd == static_cast<LONG>(FIONREAD)) {
        // The count is taken in the host's unsigned long, which can be wider than ULONG, and
        // narrowed afterwards.
        unsigned long n = 0;
        if (!net::BytesAvailable(fd, &n, &err)) return ErrnoFail(err);
        *argp = static_cast<ULONG>(n);
        return 0;
    }
    SetWsaError(WSAEINVAL);
    return SOCKET_ERROR;
}

// Swaps the two bytes unconditionally, which is right for a little-endian host: port 80 is 0x0050
// and becomes 0x5000. Swapping twice gives the value back, so ntohs_ uses the same code.
USHORT WSAAPI htons_(USHORT v) { return static_cast<USHORT>((v >> 8) | (v << 8)); }
USHORT WSAAPI ntohs_(USHORT v) { return htons_(v); }
ULONG WSAAPI htonl_(ULONG v) { return __builtin_bswap32(v); }
ULONG WSAAPI ntohl_(ULONG v) { return __builtin_bswap32(v); }

// gethostbyaddr: IPv4 only; the name comes from the host's address-to-name service.
hostent* WSAAPI gethostbyaddr_(const char* addr, int len, int type) {
    if (!Started()) return nullptr;
    if (!addr) {
        SetWsaError(WSAEFAULT);
        return nullptr;
    }
    // The length has to match the family, because four bytes are copied from addr below.
    if (type != AF_INET || len != 4) {
        SetWsaError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    SOCKADDR_IN in{};
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_addr, addr, 4);
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise the digits would come back as if
    // they were a name.
    int rc = qvp::net::GetNameInfo(&in, sizeof(in), name, sizeof(name), nullptr, 0, NI_NAMEREQD);
    if (rc != 0) {
        SetWsaError(rc);
        return nullptr;
    }
    // The thread's record is changed only after the look-up succeeded, so a failed call leaves the
    // previous answer readable.
    HostStorage& h = t_host;
    h.name = name;
    std::memcpy(h.address, addr, 4);
    h.he.h_name = h.name.data();
    h.he.h_aliases = h.aliases;
    h.he.h_addrtype = AF_INET;
    h.he.h_length = 4;
    h.he.h_addr_list = h.addresses;
    return &h.he;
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
    ServStorage& s = t_serv;
    // The answer repeats the name that was asked for, while the protocol is the one the look-up
    // found.
    s.name = name;
    s.proto = p;
    s.se.s_name = s.name.data();
    s.se.s_aliases = s.aliases;
    s.se.s_proto = s.proto.data();
    // The port is stored without a swap, so GetServByName has to deliver it in network byte order,
    // as s_port requires. The cast to the signed field keeps the bits, though a high value reads
    // as negative.
    s.se.s_port = static_cast<SHORT>(port);
    return &s.se;
}


}  // namespace
}  // namespace qvp::ws2

// Built when asked, not as a table of its own: the module registers while the program starts, before
// any other file's tables are sure to exist.
std::vector<qvp::BuiltinExport> qvp::ws2::SocketExports()
{
    using namespace qvp::ws2;
// The exported name is given apart from the function because most functions here carry a trailing
// underscore that the export must not show.
#define QV_EXPORT(name, fn) {name, reinterpret_cast<void*>(&fn)}
    // A function is offered under exactly the text in its row, and one without a row is not
    // exported.
    return {
        QV_EXPORT("socket", socket_),
        QV_EXPORT("bind", bind_),
        QV_EXPORT("htons", htons_),
        QV_EXPORT("ntohs", ntohs_),
        QV_EXPORT("getsockname", getsockname_),
        QV_EXPORT("getsockopt", getsockopt_),
        QV_EXPORT("setsockopt", setsockopt_),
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
    };
#undef QV_EXPORT
}
