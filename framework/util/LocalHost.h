// The address of the computer the driver runs on, for the job's host address: dotted IPv4 text, or
// the 16 bytes of an IPv6 address as 32 hex digits. The sockets library is loaded by name for each
// lookup, so that neither plug-in links against it.
#pragma once

#include <cstdint>
#include <string>

namespace Qvpf {

// Status codes of the lookups.
enum LocalHostStatus : uint16_t {
    kLocalHostOk = 0,
    kLocalHostNoWinsock = 5,          // Winsock did not start or did not grant version 2.2
    kLocalHostNoHostName = 6,         // the host name could not be read
    kLocalHostLookupFailed = 7,       // the IPv4 host lookup failed
    kLocalHostNoLibrary = 8,          // the sockets library or one of its functions is missing
    kLocalHostNoAddress = 9,          // no address was found
    kLocalHostOnlyLoopback = 10,      // only loopback (or excluded link-local IPv6) addresses
    kLocalHostIPv6LookupFailed = 113, // getaddrinfo failed
};

// 1 with the dotted address, or 0 with an empty text; *status tells why (either pointer may be null).
int GetLocalIPv4Address(std::string* address, uint16_t* status);
// 1 with 32 lower-case hex digits, or 0 with an empty text.
int GetLocalIPv6Address(std::string* address, uint16_t* status);

}  // namespace Qvpf
