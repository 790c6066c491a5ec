// The POSIX side of the built-in socket module. Windows' socket structures carry the same names as the
// C library's, so the two never meet in one source file: this interface speaks neither, only plain
// numbers and bytes. Every function answers -1 (or false) on failure with the errno value in *err, or for
// the address-information functions a GaiError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvp::posixnet {

enum class Family { None, V4, V6 };
enum class Type { Any, Stream, Dgram };

// An IP socket address; port and address bytes in network byte order.
struct Addr {
    Family family = Family::None;
    uint16_t portNet = 0;
    uint8_t bytes[16] = {};
    uint32_t flowinfo = 0;
    uint32_t scope = 0;
};

enum class Option { ReuseAddr, Broadcast, SndBuf, RcvBuf, Error, Type, AddMembershipV4, AddMembershipV6 };

enum class GaiError { None, Again, BadFlags, Fail, Family, Memory, NoName, Service, SockType, System };

enum GaiFlags : int { kPassive = 1, kCanonName = 2, kNumericHost = 4, kNumericServ = 8 };
enum NiFlags : int { kNoFqdn = 1, kNiNumericHost = 2, kNameReqd = 4, kNiNumericServ = 8, kDgram = 16 };

struct AddrInfoEntry {
    Addr addr;
    Type type = Type::Any;
    int protocol = 0;  // 0, 6 (TCP) or 17 (UDP); the same numbers on both systems
    std::string canonName;
};

struct PollItem {
    int fd = -1;
    bool wantRead = false, wantWrite = false, wantExcept = false;
    bool read = false, write = false, except = false;
};

struct HostEntry {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<Addr> addresses;  // IPv4 only
};

int Socket(Family family, Type type, int protocol, int* err);
int Close(int fd);
bool Bind(int fd, const Addr& addr, int* err);
bool Connect(int fd, const Addr& addr, int* err);
bool Listen(int fd, int backlog, int* err);
int Accept(int fd, Addr* peer, int* err);
bool GetSockName(int fd, Addr* addr, int* err);
// A datagram longer than the buffer fills it and fails with EMSGSIZE, as Windows reports it.
long RecvFrom(int fd, void* buffer, size_t size, int flags, Addr* from, int* err);
long SendTo(int fd, const void* buffer, size_t size, int flags, const Addr* to, int* err);
// timeoutMs -1 waits without limit. Answers the number of ready items.
int Poll(std::vector<PollItem>& items, int timeoutMs, int* err);
bool SetOption(int fd, Option option, const void* value, size_t size, int* err);
bool GetIntOption(int fd, Option option, int* value, int* err);
bool SetNonBlocking(int fd, bool on, int* err);
bool BytesAvailable(int fd, unsigned long* count, int* err);
bool IsSocket(int fd);

GaiError GetAddrInfo(const char* host, const char* service, int flags, Family family, Type type, int protocol,
                     std::vector<AddrInfoEntry>* out);
GaiError GetNameInfo(const Addr& addr, int flags, std::string* host, std::string* service, bool wantHost,
                     bool wantService);
bool GetHostName(std::string* name, int* err);
bool GetHostByName(const char* name, HostEntry* out);
bool GetHostByAddr(const uint8_t (&v4)[4], HostEntry* out);
bool GetServByName(const char* name, const char* proto, uint16_t* portNet, std::string* protoOut);

}  // namespace qvp::posixnet
