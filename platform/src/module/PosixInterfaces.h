// The host's network interfaces, IPv4 routes and route choice, read from Linux (getifaddrs,
// /proc/net/route and the kernel's own choice of source for a connected datagram socket). Kept apart
// from the Windows types that the IP Helper module hands out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvp::net {

struct HostInterface {
    std::string name;
    uint32_t index = 0;
    uint32_t type = 1;  // Windows interface type: 6 Ethernet, 24 loopback, 131 tunnel, 1 other
    uint8_t mac[8] = {};
    uint32_t macLength = 0;
    uint32_t mtu = 0;
    bool up = false;
    struct V4 {
        uint32_t address;  // network byte order, as in a socket address
        uint32_t mask;
    };
    std::vector<V4> ipv4;
    struct V6 {
        uint8_t address[16];
        uint32_t scope;
    };
    std::vector<V6> ipv6;
};

struct HostRoute {
    uint32_t destination;  // network byte order
    uint32_t mask;
    uint32_t gateway;
    uint32_t index;
    uint32_t metric;
};

// Interfaces in index order.
std::vector<HostInterface> Interfaces();
std::vector<HostRoute> Ipv4Routes();
// The interface the kernel sends from towards the address (4 bytes for IPv4, 16 for IPv6); 0 when
// there is no route.
uint32_t BestInterface(bool ipv6, const uint8_t* address, uint32_t scope);

}  // namespace qvp::net
