/*
 * Reads the host's network interfaces, IPv4 routes and outgoing interface choice from Linux. The
 * three queries share no state and ask the system afresh on each call. They are tied together by
 * the interface index: routes carry it, and the lookup for a destination finds the kernel's chosen
 * source address and searches a new interface list for its owner. Failures show as an empty list
 * or index 0, not as an error code.
 */
#include "module/PosixInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace qvp::net {
namespace {

// Folds the kernel's hardware types into a few numbers. The five tunnel-like types share 131, and
// a type not listed gives 1. The loopback value has to match the one Interfaces sets from the
// interface flag.
uint32_t TypeOfHardware(unsigned short hatype)
{
    switch (hatype) {
    case ARPHRD_ETHER:
        return 6;
    case ARPHRD_LOOPBACK:
        return 24;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_NONE:
        return 131;
    default:
        return 1;
    }
}

}  // namespace

// getifaddrs gives a separate entry for each address, so one interface can appear several times.
// The map gathers these entries under the interface's name, whatever order they come in.
std::vector<HostInterface> Interfaces()
{
    std::map<std::string, HostInterface> byName;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr) continue;
        HostInterface& i = byName[a->ifa_name];
        i.name = a->ifa_name;
        i.index = if_nametoindex(a->ifa_name);
        i.up = (a->ifa_flags & IFF_UP) != 0;
        // Set from the flag so that loopback is typed even if no AF_PACKET entry turns up for it.
        if ((a->ifa_flags & IFF_LOOPBACK) != 0) i.type = 24;
        // An entry may have no address. The interface is still listed, with the name, index and
        // state taken above.
        if (a->ifa_addr == nullptr) continue;
        switch (a->ifa_addr->sa_family) {
        case AF_PACKET: {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            i.type = TypeOfHardware(link->sll_hatype);
            // The length is cut to the size of mac, which bounds the copy on the next line.
            i.macLength = std::min<uint32_t>(link->sll_halen, sizeof(i.mac));
            std::memcpy(i.mac, link->sll_addr, i.macLength);
            break;
        }
        case AF_INET: {
            // The address stays in network byte order, as BestInterface needs for its comparison.
            // The mask is 0 if the entry has none.
            HostInterface::V4 v4{reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr, 0};
            if (a->ifa_netmask != nullptr) v4.mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
            i.ipv4.push_back(v4);
            break;
        }
        case AF_INET6: {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            HostInterface::V6 v6{};
            std::memcpy(v6.address, &in6->sin6_addr, 16);
            v6.scope = in6->sin6_scope_id;
            i.ipv6.push_back(v6);
            break;
        }
        default:
            break;
        }
    }
    // The entries and the addresses they point to belong to this list, so it can be freed only
    // after the loop.
    freeifaddrs(list);
    std::vector<HostInterface> out;
    for (auto& [name, i] : byName) out.push_back(std::move(i));
    // The map yields names in alphabetical order; callers get the interfaces by rising index
    // instead.
    std::sort(out.begin(), out.end(), [](const HostInterface& a, const HostInterface& b) { return a.index < b.index; });
    return out;
}

std::vector<HostRoute> Ipv4Routes()
{
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT; the addresses
    // are the network-order words printed in hexadecimal.
    std::vector<HostRoute> routes;
    std::ifstream in("/proc/net/route");
    std::string line;
    // Drops the heading line. If the file cannot be opened, this read and the loop's both fail and
    // the result is empty.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refs, use, metric, mask;
        // A line with fewer than eight columns is skipped; the columns after the mask are not
        // read.
        if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
        unsigned long up = std::strtoul(flags.c_str(), nullptr, 16);
        if ((up & 0x1) == 0) continue;  // RTF_UP
        HostRoute r{};
        // Parsing the hexadecimal gives back the network-order word unchanged: on a little-endian
        // host 00FFFFFF is the mask 255.255.255.0. The metric below is decimal, hence its base 10.
        r.destination = static_cast<uint32_t>(std::strtoul(destination.c_str(), nullptr, 16));
        r.gateway = static_cast<uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        r.mask = static_cast<uint32_t>(std::strtoul(mask.c_str(), nullptr, 16));
        r.metric = static_cast<uint32_t>(std::strtoul(metric.c_str(), nullptr, 10));
        // Gives 0 if the interface has gone since the table was read; the route is kept all the
        // same.
        r.index = if_nametoindex(name.c_str());
        routes.push_back(r);
    }
    return routes;
}

// Lets the kernel do the routing, then maps the source address it picked back to an interface.
// address must hold 16 bytes for IPv6 or 4 for IPv4, in network order; scope is used only for
// IPv6.
uint32_t BestInterface(bool ipv6, const uint8_t* address, uint32_t scope)
{
    // Connecting a datagram socket sends nothing: the kernel only chooses route and source.
    int s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_storage to{};
    socklen_t length = 0;
    if (ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(9);
        std::memcpy(&in6->sin6_addr, address, 16);
        in6->sin6_scope_id = scope;
        length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&to);
        in->sin_family = AF_INET;
        in->sin_port = htons(9);
        std::memcpy(&in->sin_addr, address, 4);
        length = sizeof(sockaddr_in);
    }
    sockaddr_storage local{};
    socklen_t localLength = sizeof(local);
    // getsockname has to follow a successful connect, because connecting is what fixes the local
    // address.
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&to), length) == 0 &&
              getsockname(s, reinterpret_cast<sockaddr*>(&local), &localLength) == 0;
    // Closed before the result is tested, so the failing path releases the socket too.
    close(s);
    if (!ok) return 0;
    // The list is sorted by index, so if two interfaces hold the same address, the lower index is
    // returned.
    for (const HostInterface& i : Interfaces()) {
        if (ipv6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&local);
            for (const HostInterface::V6& v6 : i.ipv6)
                if (std::memcmp(v6.address, &in6->sin6_addr, 16) == 0) return i.index;
        } else {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&local);
            for (const HostInterface::V4& v4 : i.ipv4)
                if (v4.address == in->sin_addr.s_addr) return i.index;
        }
    }
    // Reached when no listed interface has the source address, for example if it was removed in
    // between.
    return 0;
}

}  // namespace qvp::net
