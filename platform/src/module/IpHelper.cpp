// The built-in module "iphlpapi.dll": the IP Helper functions the system loads by name, answered from
// the host's interfaces and IPv4 routes. Sizes follow Windows' contract: a call with no buffer or too
// small a buffer answers the size it needs.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "module/PosixInterfaces.h"
#include "qvplatform/Modules.h"
#include "win/iphlpapi.h"

namespace {

using qvp::net::HostInterface;

// Every piece of the adapter buffer starts on an 8-byte boundary, as its pointers need.
constexpr size_t kSocketSlot = (sizeof(SOCKADDR_IN6) + 7) & ~size_t(7);

// Network order to a number that sorts like the address.
uint32_t ntohl_(uint32_t networkOrder)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&networkOrder);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

// Cuts text that is too long and always leaves a closing zero, so size must be at least 1.
void CopyText(char* out, size_t size, const std::string& text)
{
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

// The bytes already lie in written order in memory, so no swap is needed before printing them.
std::string Dotted(uint32_t networkOrder)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&networkOrder);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// As on Windows: every adapter but loopback, each with its IPv4 addresses ("0.0.0.0" when it has none).
ULONG GetAdaptersInfoImpl(PIP_ADAPTER_INFO pAdapterInfo, PULONG SizePointer)
{
    // The size pointer is needed even for a pure size query, because the answer goes through it.
    if (SizePointer == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<HostInterface> adapters;
    for (HostInterface& i : qvp::net::Interfaces())
        if (i.type != MIB_IF_TYPE_LOOPBACK) adapters.push_back(std::move(i));
    if (adapters.empty()) return ERROR_NO_DATA;
    size_t extra = 0;
    // The first address of an adapter lives inside its IP_ADAPTER_INFO; only further ones need an
    // entry of their own. Adapters with three, one and no addresses need two extra entries.
    for (const HostInterface& i : adapters) extra += i.ipv4.size() > 1 ? i.ipv4.size() - 1 : 0;
    size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING);
    if (pAdapterInfo == nullptr || *SizePointer < needed) {
        *SizePointer = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    // Clearing the whole block also ends each address list, since a Next that is not set below
    // stays null.
    std::memset(pAdapterInfo, 0, needed);
    // The extra address entries start right behind the adapter array, and more moves on by one for
    // each entry used. Their number must agree with the count in extra, or the writes pass the end
    // of the buffer.
    auto* more = reinterpret_cast<IP_ADDR_STRING*>(pAdapterInfo + adapters.size());
    for (size_t n = 0; n < adapters.size(); ++n) {
        const HostInterface& i = adapters[n];
        IP_ADAPTER_INFO& a = pAdapterInfo[n];
        a.Next = n + 1 < adapters.size() ? &pAdapterInfo[n + 1] : nullptr;
        a.ComboIndex = i.index;
        a.Index = i.index;
        CopyText(a.AdapterName, sizeof(a.AdapterName), i.name);
        CopyText(a.Description, sizeof(a.Description), i.name);
        a.AddressLength = i.macLength;
        std::memcpy(a.Address, i.mac, i.macLength);
        a.Type = i.type;
        IP_ADDR_STRING* entry = &a.IpAddressList;
        if (i.ipv4.empty()) {
            CopyText(entry->IpAddress.String, sizeof(entry->IpAddress.String), "0.0.0.0");
            CopyText(entry->IpMask.String, sizeof(entry->IpMask.String), "0.0.0.0");
        }
        // The first address fills the embedded entry; each later one takes the next spare entry
        // and is linked from the one before.
        for (size_t k = 0; k < i.ipv4.size(); ++k) {
            if (k != 0) {
                entry->Next = more;
                entry = more++;
            }
            CopyText(entry->IpAddress.String, sizeof(entry->IpAddress.String), Dotted(i.ipv4[k].address));
            CopyText(entry->IpMask.String, sizeof(entry->IpMask.String), Dotted(i.ipv4[k].mask));
        }
        a.CurrentIpAddress = &a.IpAddressList;
    }
    return ERROR_SUCCESS;
}

// Adapters (loopback included, as on Windows) with their unicast addresses of the family (AF_INET,
// AF_INET6 or AF_UNSPEC for both); an adapter without such an address is left out.
ULONG GetAdaptersAddressesImpl(ULONG Family, ULONG Flags, PVOID, PIP_ADAPTER_ADDRESSES AdapterAddresses,
                               PULONG SizePointer)
{
    if (SizePointer == nullptr || (Family != AF_UNSPEC && Family != AF_INET && Family != AF_INET6))
        return ERROR_INVALID_PARAMETER;
    // With the skip flag the family still decides which adapters are listed, but no address
    // records are counted or written for them.
    bool unicast = (Flags & GAA_FLAG_SKIP_UNICAST) == 0;
    // Points into the vector all, which must stay unchanged while entries is in use. The counts
    // are kept so that the filling pass writes exactly what the sizing pass measured.
    struct Entry {
        const HostInterface* i;
        size_t v4, v6;
    };
    std::vector<HostInterface> all = qvp::net::Interfaces();
    std::vector<Entry> entries;
    size_t needed = 0;
    for (const HostInterface& i : all) {
        size_t v4 = Family != AF_INET6 ? i.ipv4.size() : 0;
        size_t v6 = Family != AF_INET ? i.ipv6.size() : 0;
        // Tested before the counts are cleared for the skip flag; the other way round, that flag
        // would drop every adapter.
        if (v4 + v6 == 0) continue;
        if (!unicast) v4 = v6 = 0;
        entries.push_back({&i, v4, v6});
        // The name takes its length plus a closing zero, rounded up to 8: "eth0" needs 5 bytes and
        // gets 8, a name of 8 letters gets 16. The filling loop must advance by the same sums.
        needed += sizeof(IP_ADAPTER_ADDRESSES) + ((i.name.size() + 8) & ~size_t(7)) +
                  (v4 + v6) * (sizeof(IP_ADAPTER_UNICAST_ADDRESS) + kSocketSlot);
    }
    if (entries.empty()) return ERROR_NO_DATA;
    if (AdapterAddresses == nullptr || *SizePointer < needed) {
        *SizePointer = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(AdapterAddresses, 0, needed);
    // Hands out the buffer piece by piece: for each adapter its record, its name, then a record
    // and a socket slot for each address.
    auto* cursor = reinterpret_cast<unsigned char*>(AdapterAddresses);
    IP_ADAPTER_ADDRESSES* previous = nullptr;
    for (const Entry& e : entries) {
        auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(cursor);
        cursor += sizeof(IP_ADAPTER_ADDRESSES);
        if (previous != nullptr) previous->Next = a;
        previous = a;
        a->Length = sizeof(IP_ADAPTER_ADDRESSES);
        // The two indexes tell which protocols the adapter has at all, whatever family was asked
        // for; zero means it has no address of that kind.
        a->IfIndex = e.i->ipv4.empty() ? 0 : e.i->index;
        a->Ipv6IfIndex = e.i->ipv6.empty() ? 0 : e.i->index;
        a->AdapterName = reinterpret_cast<PCHAR>(cursor);
        std::memcpy(cursor, e.i->name.c_str(), e.i->name.size() + 1);
        cursor += (e.i->name.size() + 8) & ~size_t(7);
        std::memcpy(a->PhysicalAddress, e.i->mac, e.i->macLength);
        a->PhysicalAddressLength = e.i->macLength;
        a->IfType = e.i->type;
        a->OperStatus = e.i->up ? 1 : 2;
        // Points at the pointer that the next address must be stored in: first the head of the
        // adapter's list, later the Next of the last record. The list thus keeps the host's order
        // without a special case for its first entry.
        PIP_ADAPTER_UNICAST_ADDRESS* link = &a->FirstUnicastAddress;
        auto add = [&](const void* socketAddress, size_t length) {
            auto* u = reinterpret_cast<IP_ADAPTER_UNICAST_ADDRESS*>(cursor);
            cursor += sizeof(IP_ADAPTER_UNICAST_ADDRESS);
            u->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
            std::memcpy(cursor, socketAddress, length);
            u->Address.lpSockaddr = reinterpret_cast<LPSOCKADDR>(cursor);
            u->Address.iSockaddrLength = static_cast<INT>(length);
            // Advances by a whole slot even for the shorter IPv4 address, which keeps the next
            // record aligned and matches the size computed above.
            cursor += kSocketSlot;
            *link = u;
            link = &u->Next;
        };
        for (size_t k = 0; k < e.v4; ++k) {
            SOCKADDR_IN in{};
            in.sin_family = AF_INET;
            std::memcpy(&in.sin_addr, &e.i->ipv4[k].address, 4);
            add(&in, sizeof(in));
        }
        for (size_t k = 0; k < e.v6; ++k) {
            SOCKADDR_IN6 in6{};
            in6.sin6_family = AF_INET6;
            std::memcpy(&in6.sin6_addr, e.i->ipv6[k].address, 16);
            // A link-local IPv6 address is ambiguous without its scope, so the scope travels with
            // it.
            in6.sin6_scope_id = e.i->ipv6[k].scope;
            add(&in6, sizeof(in6));
        }
    }
    return ERROR_SUCCESS;
}

// The interface the host would send from towards the destination.
DWORD GetBestInterfaceExImpl(SOCKADDR* pDestAddr, PDWORD pdwBestIfIndex)
{
    // Only sa_family is read before the family is known; the caller's structure must then be as
    // long as that family's socket address.
    if (pDestAddr == nullptr || pdwBestIfIndex == nullptr) return ERROR_INVALID_PARAMETER;
    uint32_t index = 0;
    if (pDestAddr->sa_family == AF_INET)
        index = qvp::net::BestInterface(false, reinterpret_cast<const uint8_t*>(
                                                   &reinterpret_cast<SOCKADDR_IN*>(pDestAddr)->sin_addr), 0);
    else if (pDestAddr->sa_family == AF_INET6)
        index = qvp::net::BestInterface(true,
                                        reinterpret_cast<const uint8_t*>(
                                            &reinterpret_cast<SOCKADDR_IN6*>(pDestAddr)->sin6_addr),
                                        reinterpret_cast<SOCKADDR_IN6*>(pDestAddr)->sin6_scope_id);
    else
        return ERROR_INVALID_PARAMETER;
    // Zero stands for no interface found, and the caller's index is left untouched in that case.
    if (index == 0) return ERROR_NOT_FOUND;
    *pdwBestIfIndex = index;
    return ERROR_SUCCESS;
}

// The size-then-fill contract of the three MIB tables; no rows answers ERROR_NO_DATA.
template <class Table, class Row>
DWORD FillTable(Table* table, PULONG size, const std::vector<Row>& rows)
{
    // The empty table is reported before the buffer is looked at, so a size query can answer
    // ERROR_NO_DATA too. A short buffer gives ERROR_INSUFFICIENT_BUFFER here, where the adapter
    // functions give ERROR_BUFFER_OVERFLOW.
    if (size == nullptr) return ERROR_INVALID_PARAMETER;
    if (rows.empty()) return ERROR_NO_DATA;
    // Counts the bytes in front of the row array plus the real rows; the array length that the
    // struct declares does not enter the sum.
    size_t needed = offsetof(Table, table) + rows.size() * sizeof(Row);
    if (table == nullptr || *size < needed) {
        *size = static_cast<ULONG>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    std::memcpy(table->table, rows.data(), rows.size() * sizeof(Row));
    return ERROR_SUCCESS;
}

DWORD GetIpForwardTableImpl(PMIB_IPFORWARDTABLE pIpForwardTable, PULONG pdwSize, BOOL bOrder)
{
    std::vector<MIB_IPFORWARDROW> rows;
    for (const qvp::net::HostRoute& r : qvp::net::Ipv4Routes()) {
        MIB_IPFORWARDROW row{};
        row.dwForwardDest = r.destination;
        row.dwForwardMask = r.mask;
        row.dwForwardNextHop = r.gateway;
        row.dwForwardIfIndex = r.index;
        // A route without a gateway leads straight to its own network.
        row.dwForwardType = r.gateway == 0 ? 3 : 4;  // direct, indirect
        row.dwForwardProto = 3;                      // static
        row.dwForwardMetric1 = r.metric;
        rows.push_back(row);
    }
    if (bOrder)
        std::stable_sort(rows.begin(), rows.end(), [](const MIB_IPFORWARDROW& a, const MIB_IPFORWARDROW& b) {
            return ntohl_(a.dwForwardDest) < ntohl_(b.dwForwardDest);
        });
    return FillTable(pIpForwardTable, pdwSize, rows);
}

DWORD GetIfTableImpl(PMIB_IFTABLE pIfTable, PULONG pdwSize, BOOL)
{
    std::vector<MIB_IFROW> rows;
    for (const HostInterface& i : qvp::net::Interfaces()) {
        MIB_IFROW row{};
        // Stops one short of the array, so the zeroed row leaves a terminator. The cast through
        // unsigned char keeps bytes above 127 from being sign-extended.
        for (size_t k = 0; k < i.name.size() && k + 1 < MAX_INTERFACE_NAME_LEN; ++k)
            row.wszName[k] = static_cast<WCHAR>(static_cast<unsigned char>(i.name[k]));
        row.dwIndex = i.index;
        row.dwType = i.type;
        row.dwPhysAddrLen = i.macLength;
        std::memcpy(row.bPhysAddr, i.mac, i.macLength);
        // The two status fields use different scales: an interface that is up gets 1 in the first
        // and 5 in the second.
        row.dwAdminStatus = i.up ? 1 : 2;
        row.dwOperStatus = i.up ? 5 : 1;
        // The description is cut to leave at least one zero byte behind it, and the length counts
        // the text alone.
        row.dwDescrLen = static_cast<DWORD>(std::min<size_t>(i.name.size(), MAXLEN_IFDESCR - 1));
        std::memcpy(row.bDescr, i.name.data(), row.dwDescrLen);
        rows.push_back(row);
    }
    return FillTable(pIfTable, pdwSize, rows);
}

DWORD GetIpAddrTableImpl(PMIB_IPADDRTABLE pIpAddrTable, PULONG pdwSize, BOOL)
{
    std::vector<MIB_IPADDRROW> rows;
    // Makes a row for each address, not each interface: two addresses give two rows with the same
    // index, and an interface without IPv4 gives none.
    for (const HostInterface& i : qvp::net::Interfaces())
        for (const HostInterface::V4& v4 : i.ipv4) {
            MIB_IPADDRROW row{};
            row.dwAddr = v4.address;
            row.dwIndex = i.index;
            row.dwMask = v4.mask;
            row.dwBCastAddr = 1;  // Windows reports the low bit of the broadcast address
            row.dwReasmSize = 65535;
            rows.push_back(row);
        }
    return FillTable(pIpAddrTable, pdwSize, rows);
}

// Counts the host's list unfiltered, so the number can be larger than the number of adapters
// GetAdaptersInfo lists, which leaves loopback out.
DWORD GetNumberOfInterfacesImpl(PDWORD pdwNumIf)
{
    if (pdwNumIf == nullptr) return ERROR_INVALID_PARAMETER;
    *pdwNumIf = static_cast<DWORD>(qvp::net::Interfaces().size());
    return ERROR_SUCCESS;
}

// Drops the function's type, so whoever looks the export up must cast it back to the exact
// signature before calling.
template <typename F>
void* Export(F f)
{
    return reinterpret_cast<void*>(f);
}

// Registers the module while static objects are constructed. This works in any order of
// construction because the module table is made on its first use.
struct Registrar {
    Registrar()
    {
        qvp::RegisterBuiltinModule(u"iphlpapi.dll", {
                                                        {"GetAdaptersInfo", Export(&GetAdaptersInfoImpl)},
                                                        {"GetAdaptersAddresses", Export(&GetAdaptersAddressesImpl)},
                                                        {"GetBestInterfaceEx", Export(&GetBestInterfaceExImpl)},
                                                        {"GetIpForwardTable", Export(&GetIpForwardTableImpl)},
                                                        {"GetIfTable", Export(&GetIfTableImpl)},
                                                        {"GetIpAddrTable", Export(&GetIpAddrTableImpl)},
                                                        {"GetNumberOfInterfaces", Export(&GetNumberOfInterfacesImpl)},
                                                    });
    }
} g_registrar;

}  // namespace
