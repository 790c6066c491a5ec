// The POSIX sockets under the socket functions of the built-in module "Ws2_32". Windows' socket
// structures carry the same names as the C library's, so the two never meet in one source file: this
// interface speaks neither, only plain numbers and bytes. Every function answers -1 (or false) on
// failure with the errno value in *err. (Names and addresses are looked up in PosixNet.h.)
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

struct PollItem {
    int fd = -1;
    bool wantRead = false, wantWrite = false, wantExcept = false;
    bool read = false, write = false, except = false;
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

bool GetServByName(const char* name, const char* proto, uint16_t* portNet, std::string* protoOut);

}  // namespace qvp::posixnet
