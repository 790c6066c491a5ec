// POSIX sockets under the built-in socket module (see PosixSocket.h for why this file stands apart).
#include "module/PosixSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace qvp::posixnet {
namespace {

// Answers the length to hand to the kernel, or 0 for Family::None, which Bind, Connect and SendTo
// turn into EAFNOSUPPORT. Port and address are already in network order and are copied unswapped.
// Clearing the whole storage first leaves no stray bytes in the padding.
socklen_t ToSockaddr(const Addr& a, sockaddr_storage* ss) {
    std::memset(ss, 0, sizeof(*ss));
    if (a.family == Family::V4) {
        auto* in = reinterpret_cast<sockaddr_in*>(ss);
        in->sin_family = AF_INET;
        in->sin_port = a.portNet;
        std::memcpy(&in->sin_addr, a.bytes, 4);
        return sizeof(sockaddr_in);
    }
    if (a.family == Family::V6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(ss);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = a.portNet;
        in6->sin6_flowinfo = a.flowinfo;
        std::memcpy(&in6->sin6_addr, a.bytes, 16);
        in6->sin6_scope_id = a.scope;
        return sizeof(sockaddr_in6);
    }
    return 0;
}

// The length the kernel reported must cover the whole structure before its fields are read. On
// false the result has already been reset, so it reads as Family::None rather than as an older
// address.
bool FromSockaddr(const sockaddr* sa, socklen_t len, Addr* a) {
    *a = Addr{};
    if (sa->sa_family == AF_INET && len >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        a->family = Family::V4;
        a->portNet = in->sin_port;
        std::memcpy(a->bytes, &in->sin_addr, 4);
        return true;
    }
    if (sa->sa_family == AF_INET6 && len >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        a->family = Family::V6;
        a->portNet = in6->sin6_port;
        a->flowinfo = in6->sin6_flowinfo;
        std::memcpy(a->bytes, &in6->sin6_addr, 16);
        a->scope = in6->sin6_scope_id;
        return true;
    }
    return false;
}

// Family::None becomes AF_UNSPEC and, below, Type::Any becomes 0; whether such a socket can be
// made is left to the kernel.
int FamilyNumber(Family f) { return f == Family::V4 ? AF_INET : f == Family::V6 ? AF_INET6 : AF_UNSPEC; }
int TypeNumber(Type t) { return t == Type::Stream ? SOCK_STREAM : t == Type::Dgram ? SOCK_DGRAM : 0; }

// Must directly follow the failed call, before anything else can change errno. The constant false
// lets callers write "call == 0 || Fail(err)".
bool Fail(int* err) {
    *err = errno;
    return false;
}

// The socket options by our names: level and option number of this system.
bool OptionNumbers(Option o, int* level, int* name) {
    // There is no default case, so a value outside the enumeration falls through to false and its
    // callers report ENOPROTOOPT.
    switch (o) {
    case Option::ReuseAddr: *level = SOL_SOCKET; *name = SO_REUSEADDR; return true;
    case Option::Broadcast: *level = SOL_SOCKET; *name = SO_BROADCAST; return true;
    case Option::SndBuf: *level = SOL_SOCKET; *name = SO_SNDBUF; return true;
    case Option::RcvBuf: *level = SOL_SOCKET; *name = SO_RCVBUF; return true;
    case Option::Error: *level = SOL_SOCKET; *name = SO_ERROR; return true;
    case Option::Type: *level = SOL_SOCKET; *name = SO_TYPE; return true;
    case Option::AddMembershipV4: *level = IPPROTO_IP; *name = IP_ADD_MEMBERSHIP; return true;
    case Option::AddMembershipV6: *level = IPPROTO_IPV6; *name = IPV6_ADD_MEMBERSHIP; return true;
    }
    return false;
}

}  // namespace

int Socket(Family family, Type type, int protocol, int* err) {
    // SOCK_CLOEXEC is set in the same call, so no other thread can start a program between
    // creation and marking and let it inherit the descriptor. Accept does the same with accept4.
    int fd = ::socket(FamilyNumber(family), TypeNumber(type) | SOCK_CLOEXEC, protocol);
    if (fd < 0) *err = errno;
    return fd;
}

// Takes no err argument: after -1 the reason is only in errno.
int Close(int fd) { return ::close(fd); }

bool Bind(int fd, const Addr& addr, int* err) {
    sockaddr_storage ss;
    socklen_t len = ToSockaddr(addr, &ss);
    if (len == 0) {
        *err = EAFNOSUPPORT;
        return false;
    }
    return ::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0 || Fail(err);
}

bool Connect(int fd, const Addr& addr, int* err) {
    sockaddr_storage ss;
    socklen_t len = ToSockaddr(addr, &ss);
    if (len == 0) {
        *err = EAFNOSUPPORT;
        return false;
    }
    // On a non-blocking socket a connection that has merely begun also answers false, with
    // EINPROGRESS in *err; its end can be awaited with Poll and wantWrite.
    return ::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0 || Fail(err);
}

bool Listen(int fd, int backlog, int* err) { return ::listen(fd, backlog) == 0 || Fail(err); }

int Accept(int fd, Addr* peer, int* err) {
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    int s = ::accept4(fd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    if (s < 0) {
        *err = errno;
        return -1;
    }
    // The peer is optional, and one of an unknown family does not fail the call: the new
    // descriptor is valid and must still reach the caller, with the address left as Family::None.
    if (peer) FromSockaddr(reinterpret_cast<sockaddr*>(&ss), len, peer);
    return s;
}

bool GetSockName(int fd, Addr* addr, int* err) {
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return Fail(err);
    // Here the address is the whole answer, so unlike in Accept a family that cannot be expressed
    // is a failure.
    if (!FromSockaddr(reinterpret_cast<sockaddr*>(&ss), len, addr)) {
        *err = EAFNOSUPPORT;
        return false;
    }
    return true;
}

long RecvFrom(int fd, void* buffer, size_t size, int flags, Addr* from, int* err) {
    sockaddr_storage ss{};
    iovec iov{buffer, size};
    // recvmsg is used because it hands back msg_flags, where the kernel marks a datagram that was
    // cut; a plain recvfrom would just answer the shortened length.
    msghdr msg{};
    msg.msg_name = &ss;
    msg.msg_namelen = sizeof(ss);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = ::recvmsg(fd, &msg, flags);
    if (n < 0) {
        *err = errno;
        return -1;
    }
    if (msg.msg_flags & MSG_TRUNC) {
        *err = EMSGSIZE;
        return -1;
    }
    // A connected stream socket supplies no sender address; the caller then gets an empty one and
    // the receive still succeeds.
    if (from && !FromSockaddr(reinterpret_cast<sockaddr*>(&ss), msg.msg_namelen, from)) *from = Addr{};
    return static_cast<long>(n);
}

long SendTo(int fd, const void* buffer, size_t size, int flags, const Addr* to, int* err) {
    ssize_t n;
    // Without this flag, sending on a stream whose other end has closed raises SIGPIPE, which ends
    // the process by default; with it the call fails with EPIPE.
    flags |= MSG_NOSIGNAL;
    if (to) {
        sockaddr_storage ss;
        socklen_t len = ToSockaddr(*to, &ss);
        if (len == 0) {
            *err = EAFNOSUPPORT;
            return -1;
        }
        n = ::sendto(fd, buffer, size, flags, reinterpret_cast<sockaddr*>(&ss), len);
    } else {
        n = ::send(fd, buffer, size, flags);
    }
    if (n < 0) *err = errno;
    return static_cast<long>(n);
}

int Poll(std::vector<PollItem>& items, int timeoutMs, int* err) {
    // The two lists run in parallel: fds[i] belongs to items[i]. A negative descriptor is skipped
    // by poll and comes back with nothing ready.
    std::vector<pollfd> fds(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        fds[i].fd = items[i].fd;
        fds[i].events = static_cast<short>((items[i].wantRead ? POLLIN : 0) | (items[i].wantWrite ? POLLOUT : 0) |
                                           (items[i].wantExcept ? POLLPRI : 0));
    }
    int rc;
    // Only an unlimited wait is restarted after a signal. A limited one would begin again with its
    // full time and could last longer than asked, so it answers EINTR instead.
    do {
        rc = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (rc < 0 && errno == EINTR && timeoutMs < 0);
    if (rc < 0) {
        *err = errno;
        return -1;
    }
    int ready = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        short r = fds[i].revents;
        // One descriptor that is not open fails the whole call, as select does, rather than
        // marking the item.
        if (r & POLLNVAL) {
            *err = EBADF;
            return -1;
        }
        // A socket in error or hung up is readable: the next receive reports what happened.
        items[i].read = items[i].wantRead && (r & (POLLIN | POLLERR | POLLHUP));
        // An error also wakes a waiting writer, so a connect that failed in the background is
        // noticed.
        items[i].write = items[i].wantWrite && (r & (POLLOUT | POLLERR));
        items[i].except = items[i].wantExcept && (r & POLLPRI);
        // Counts conditions, not sockets, as select does: an item both readable and writable adds
        // 2.
        ready += items[i].read + items[i].write + items[i].except;
    }
    return ready;
}

bool SetOption(int fd, Option option, const void* value, size_t size, int* err) {
    int level, name;
    if (!OptionNumbers(option, &level, &name)) {
        *err = ENOPROTOOPT;
        return false;
    }
    if (option == Option::AddMembershipV4) {
        // The value is read as the 4-byte group address followed by the 4-byte address of the
        // local interface, both in network order.
        if (size < 8) {
            *err = EFAULT;
            return false;
        }
        ip_mreq m{};
        std::memcpy(&m.imr_multiaddr, value, 4);
        std::memcpy(&m.imr_interface, static_cast<const uint8_t*>(value) + 4, 4);
        return ::setsockopt(fd, level, name, &m, sizeof(m)) == 0 || Fail(err);
    }
    if (option == Option::AddMembershipV6) {
        // Here it is the 16-byte group address and then a 4-byte interface index. The index is a
        // plain number in host order, and memcpy spares the caller any alignment.
        if (size < 20) {
            *err = EFAULT;
            return false;
        }
        ipv6_mreq m{};
        std::memcpy(&m.ipv6mr_multiaddr, value, 16);
        uint32_t index;
        std::memcpy(&index, static_cast<const uint8_t*>(value) + 16, 4);
        m.ipv6mr_interface = index;
        return ::setsockopt(fd, level, name, &m, sizeof(m)) == 0 || Fail(err);
    }
    // The remaining options are all set as an int; a longer value is accepted and only its first
    // bytes are used.
    if (size < sizeof(int)) {
        *err = EFAULT;
        return false;
    }
    int v;
    std::memcpy(&v, value, sizeof(v));
    return ::setsockopt(fd, level, name, &v, sizeof(v)) == 0 || Fail(err);
}

bool GetIntOption(int fd, Option option, int* value, int* err) {
    int level, name;
    // Joining a group can only be set, not read as a number, so the two membership options are
    // refused although they have option numbers.
    if (!OptionNumbers(option, &level, &name) || option == Option::AddMembershipV4 ||
        option == Option::AddMembershipV6) {
        *err = ENOPROTOOPT;
        return false;
    }
    socklen_t len = sizeof(*value);
    return ::getsockopt(fd, level, name, value, &len) == 0 || Fail(err);
}

bool SetNonBlocking(int fd, bool on, int* err) {
    // The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
    // alone would drop others such as O_APPEND.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0) return Fail(err);
    fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, fl) == 0 || Fail(err);
}

bool BytesAvailable(int fd, unsigned long* count, int* err) {
    // FIONREAD stores an int, so passing the wider count directly would leave its upper bytes
    // unset.
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) return Fail(err);
    *count = static_cast<unsigned long>(n);
    return true;
}

namespace {
// getservbyname keeps its answer in shared storage; one lock keeps two threads apart.
std::mutex g_servLock;
}  // namespace

bool GetServByName(const char* name, const char* proto, uint16_t* portNet, std::string* protoOut) {
    // Held until the return, because se points into the shared storage and both port and protocol
    // are copied out of it. The port is already in network order: 443 lies in memory as 01 BB.
    std::lock_guard<std::mutex> lock(g_servLock);
    const servent* se = ::getservbyname(name, proto);
    if (!se) return false;
    *portNet = static_cast<uint16_t>(se->s_port);
    *protoOut = se->s_proto ? se->s_proto : "";
    return true;
}

}  // namespace qvp::posixnet
