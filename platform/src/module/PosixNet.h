// The host's name and address services, spoken in Windows Sockets values: families, flags and error
// codes are translated here, so that the Winsock module never meets the POSIX headers (both name
// their structures alike).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvp::net {

struct AddrEntry {
    int family = 0;  // Windows value
    int socktype = 0;
    int protocol = 0;
    std::vector<uint8_t> addr;  // a Windows SOCKADDR_IN / SOCKADDR_IN6
    std::string canonName;
};

// getaddrinfo with Windows flags and family; answers 0 or a Winsock error code.
int GetAddrInfo(const char* node, const char* service, int flags, int family, int socktype, int protocol,
                std::vector<AddrEntry>* out);
// getnameinfo over a Windows socket address; answers 0 or a Winsock error code.
int GetNameInfo(const void* addr, size_t length, char* host, size_t hostLength, char* service, size_t serviceLength,
                int flags);
// The host's name; 0, or WSAEFAULT when it does not fit (with its terminator) in length bytes.
int HostName(char* name, size_t length);

struct HostEntry {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::vector<uint8_t>> addresses;  // IPv4, network order
};
// The IPv4 addresses of a host; 0 or a Winsock error code.
int HostByName(const char* name, HostEntry* out);
// Dotted IPv4 text to a network-order address; 0xffffffff when it is not one.
uint32_t InetAddr(const char* text);

}  // namespace qvp::net
