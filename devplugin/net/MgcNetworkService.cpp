/*
 * Turns address texts into protocols, normal forms, host names and ports, through one shared
 * service object that has two implementations. The mgc_net_ functions at the end create the object
 * on first use, choosing the getaddrinfo-based class when Winsock 2 is available and otherwise the
 * one built on gethostbyname and its relatives, and then forward the call. Validity and comparison
 * are shared by both classes and rest on their own get_protocol and normalize_address. Methods
 * that call Winsock first construct a startup guard and give up if it reports a failure. Strings,
 * addresses and lists come back as new objects owned by the caller.
 */
#include "devplugin/net/MgcNetworkService.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcSocketAPI.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

using EProtocol = IMgcNetworkAddress::EProtocol;

namespace {

// NameInfo reports these sizes to getnameinfo, so each buffer passed to it must be at least this
// large.
constexpr int kHostBuffer = 1025;
constexpr int kServiceBuffer = 32;

std::atomic<IMgcNetworkService*> g_service{nullptr};
std::mutex g_serviceLock;

// Valid only after mgc_net_initialize succeeded. The pointer is used without the lock, so
// mgc_net_release must not overlap a running call.
CMgcNetworkService* Service() { return static_cast<CMgcNetworkService*>(g_service.load()); }

int NewString(const char* text, CMgcByteString** out)
{
    int err = MGC_OK;
    CMgcReleasePtr<CMgcByteString> s(mgc_create_byte_string(&err));
    if (!s) return err;
    err = s->assign(text);
    if (err != MGC_OK) return err;
    *out = s.release();
    return MGC_OK;
}

// getaddrinfo hints for numeric host texts.
addrinfo NumericHints()
{
    addrinfo hints{};
    // AI_NUMERICHOST makes getaddrinfo refuse anything but a literal address, so a host name fails
    // here instead of starting a lookup.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    return hints;
}

// The first answer of getaddrinfo, freed with the object.
class AddrInfoList {
public:
    // Call once per object, as a second answer would overwrite m_list without freeing the first. A
    // missing getaddrinfo entry counts as an ordinary failure.
    int resolve(const char* host, const char* service, const addrinfo& hints)
    {
        const auto& api = NMgcSocketAPI::api();
        if (api.getaddrinfo == nullptr || api.getaddrinfo(host, service, &hints, &m_list) != 0 || m_list == nullptr)
            return MGC_E_FAIL;
        return MGC_OK;
    }
    const addrinfo* first() const { return m_list; }
    ~AddrInfoList()
    {
        if (m_list != nullptr) NMgcSocketAPI::api().freeaddrinfo(m_list);
    }

private:
    addrinfo* m_list = nullptr;
};

// Either buffer may be null, and its size is then passed as 0, so that getnameinfo leaves that
// half out.
int NameInfo(const addrinfo* ai, int flags, char* host, char* service)
{
    const auto& api = NMgcSocketAPI::api();
    if (api.getnameinfo == nullptr) return MGC_E_FAIL;
    return api.getnameinfo(ai->ai_addr, static_cast<int>(ai->ai_addrlen), host, host ? kHostBuffer : 0, service,
                           service ? kServiceBuffer : 0, flags) == 0
               ? MGC_OK
               : MGC_E_FAIL;
}

uint16_t PortOfText(const char* text) { return static_cast<uint16_t>(std::strtoul(text, nullptr, 10)); }

int NewAddress(const char* text, EProtocol protocol, uint16_t port, IMgcNetworkAddress** out)
{
    int err = MGC_OK;
    CMgcReleasePtr<IMgcNetworkAddress> address(mgc_create_network_address(&err));
    if (!address) return err;
    err = address->set(text, protocol, port);
    if (err != MGC_OK) return err;
    *out = address.release();
    return MGC_OK;
}

bool StartsWithBroadcast(const char* text) { return std::strncmp(text, "255.255.255.255", 15) == 0; }

}  // namespace

EProtocol protocol_of_family(int family)
{
    switch (family) {
    case AF_INET: return IMgcNetworkAddress::PROTOCOL_UDP_IPV4;
    case AF_IPX: return IMgcNetworkAddress::PROTOCOL_IPX;
    case AF_INET6: return IMgcNetworkAddress::PROTOCOL_UDP_IPV6;
    default: return IMgcNetworkAddress::PROTOCOL_UNSET;
    }
}

int family_of_protocol(EProtocol protocol)
{
    switch (protocol) {
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV4: return AF_INET;
    case IMgcNetworkAddress::PROTOCOL_IPX: return AF_IPX;
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV6: return AF_INET6;
    default: return AF_UNSPEC;  // unset, and the protocols without an address family
    }
}

bool is_ipv4_address_text(const char* text)
{
    if (text == nullptr) return false;
    unsigned a, b, c, d;
    char extra;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4) return false;
    return a <= 255 && b <= 255 && c <= 255 && d <= 255;
}

// Expects eight hexadecimal digits, a colon and twelve more, 21 characters in all, as in
// "00000001:00a0c9123456". The %2x fields take up to two digits each, four before the colon and
// six after; the values are discarded and only their count matters.
bool is_ipx_address_text(const char* text)
{
    if (text == nullptr || std::strlen(text) != 21) return false;
    unsigned f[10];
    return std::sscanf(text, "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                       &f[7], &f[8], &f[9]) == 10;
}

// Writes the 16 bytes high byte first, and only when all eight groups were read. A "::" is first
// written out as zero groups, because the scan below needs every group present.
int ipv6_text_to_bytes(const char* text, uint8_t (&bytes)[16])
{
    if (text == nullptr) return MGC_E_INVALIDARG;
    // The expanded text is read from at most 43 characters, whatever the length of the input: a longer
    // text is cut there, with or without "::" (eight groups of four digits need only 39).
    constexpr size_t kLimit = 43;
    std::string expanded;
    const char* gap = std::strstr(text, "::");
    if (gap == nullptr) {
        expanded.assign(text, strnlen(text, kLimit));
    } else {
        // Counting the colons tells how many groups the gap hides; the loop stops at 8, so neither
        // count of zero groups below can turn negative.
        int colons = 0;
        for (const char* p = text; *p != '\0' && colons < 8; ++p)
            if (*p == ':') ++colons;
        if (colons < 2) return MGC_E_INVALIDARG;
        const char* after = gap + 2;
        if (gap != text) {
            // A gap in the middle: "fe80::1" has two colons, so "fe80:" gets 8 - 2 = 6 zero groups
            // and then "1", eight in total.
            expanded.assign(text, static_cast<size_t>(gap - text));
            expanded += ':';
            for (int i = 0; i < 8 - colons; ++i) expanded += "0:";
        } else {
            // A leading gap has no group before it and needs one more zero: "::1" gets 9 - 2 = 7
            // of them before "1".
            for (int i = 0; i < 9 - colons; ++i) expanded += "0:";
        }
        expanded += after;
        if (expanded.size() > kLimit) expanded.resize(kLimit);
    }
    unsigned g[8];
    if (std::sscanf(expanded.c_str(), "%x:%x:%x:%x:%x:%x:%x:%x", &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6],
                    &g[7]) < 8)
        return MGC_E_INVALIDARG;
    for (int i = 0; i < 8; ++i) {
        bytes[2 * i] = static_cast<uint8_t>((g[i] >> 8) & 0xff);
        bytes[2 * i + 1] = static_cast<uint8_t>(g[i] & 0xff);
    }
    return MGC_OK;
}

// Text that get_protocol cannot place comes back as its error code with *out untouched, so callers
// must look at the status before the flag.
int CMgcNetworkService::is_valid_address(const char* text, bool* out)
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    EProtocol protocol = IMgcNetworkAddress::PROTOCOL_UNSET;
    int status = get_protocol(text, &protocol);
    if (status != MGC_OK) return status;
    *out = protocol != IMgcNetworkAddress::PROTOCOL_UNSET;
    return MGC_OK;
}

// Both texts go through normalize_address first, so different spellings of one address compare
// equal, for instance "::1" and "0:0:0:0:0:0:0:1" under the getaddrinfo service. *equal is written
// only when both succeed.
int CMgcNetworkService::compare_address(const char* a, const char* b, bool* equal)
{
    if (equal == nullptr) return MGC_E_INVALIDARG;
    CMgcReleasePtr<CMgcByteString> na;
    CMgcReleasePtr<CMgcByteString> nb;
    int status = normalize_address(a, na.put());
    if (status != MGC_OK) return status;
    status = normalize_address(b, nb.put());
    if (status != MGC_OK) return status;
    *equal = na->equals(nb.get());
    return MGC_OK;
}

// --- The service over the address-information functions ----------------------------------------------

int CMgcNetworkServiceWs2::get_protocol(const char* text, EProtocol* out)
{
    if (text == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    // The guard is declared before the address list, so the list is freed while the guard still
    // exists. Its status must be checked before the first socket function is called.
    CMgcWinsock2Startup guard(&status);
    if (status != MGC_OK) return status;
    if (is_ipx_address_text(text)) {
        *out = IMgcNetworkAddress::PROTOCOL_IPX;
        return MGC_OK;
    }
    AddrInfoList list;
    if (list.resolve(text, nullptr, NumericHints()) != MGC_OK) {
        *out = IMgcNetworkAddress::PROTOCOL_UNSET;
        return MGC_E_FAIL;
    }
    *out = protocol_of_family(list.first()->ai_family);
    return MGC_OK;
}

// get_protocol runs first to split off IPX, which is copied unchanged. Other text is turned into a
// binary address and back, which yields the system's own spelling: "0:0:0:0:0:0:0:1" becomes
// "::1".
int CMgcNetworkServiceWs2::normalize_address(const char* text, CMgcByteString** out)
{
    if (text == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcWinsock2Startup guard(&status);
    if (status != MGC_OK) return status;
    EProtocol protocol;
    status = get_protocol(text, &protocol);
    if (status != MGC_OK) return status;
    if (protocol == IMgcNetworkAddress::PROTOCOL_IPX) return NewString(text, out);
    AddrInfoList list;
    if (list.resolve(text, nullptr, NumericHints()) != MGC_OK) return MGC_E_FAIL;
    char host[kHostBuffer];
    if (NameInfo(list.first(), NI_NUMERICHOST, host, nullptr) != MGC_OK) return MGC_E_FAIL;
    return NewString(host, out);
}

int CMgcNetworkServiceWs2::resolve_addresses(const char* host, IMgcAddressList** out)
{
    if (host == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcWinsock2Startup guard(&status);
    if (status != MGC_OK) return status;
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    AddrInfoList list;
    if (list.resolve(host, nullptr, hints) != MGC_OK) return MGC_E_FAIL;
    CMgcReleasePtr<IMgcAddressList> addresses(mgc_create_address_list(&status));
    if (!addresses) return status;
    for (const addrinfo* ai = list.first(); ai != nullptr; ai = ai->ai_next) {
        char text[kHostBuffer];
        char service[kServiceBuffer];
        // An entry without a numeric form is skipped and does not fail the whole lookup. No
        // service was asked for, so the port text is "0" and the new address keeps port 0.
        if (NameInfo(ai, NI_NUMERICHOST | NI_NUMERICSERV, text, service) != MGC_OK) continue;
        CMgcReleasePtr<IMgcNetworkAddress> address;
        status = NewAddress(text, protocol_of_family(ai->ai_family), PortOfText(service), address.put());
        if (status != MGC_OK) return status;
        status = addresses->add_tail(address.get());
        if (status != MGC_OK) return status;
        address.release();  // the list holds it now
    }
    *out = addresses.release();
    return MGC_OK;
}

int CMgcNetworkServiceWs2::get_host_name(const char* text, CMgcByteString** out)
{
    if (text == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcWinsock2Startup guard(&status);
    if (status != MGC_OK) return status;
    AddrInfoList list;
    if (list.resolve(text, nullptr, NumericHints()) != MGC_OK) return MGC_E_FAIL;
    char host[kHostBuffer];
    // NI_NAMEREQD turns a missing name into a failure; without it getnameinfo would answer with
    // the numeric text.
    if (NameInfo(list.first(), NI_NAMEREQD, host, nullptr) != MGC_OK) return MGC_E_FAIL;
    return NewString(host, out);
}

// Resolves the machine's own name and takes the first answer; protocol narrows the family, and
// PROTOCOL_UNSET accepts whichever family comes first. The address returned carries the protocol
// of that answer, not the argument.
int CMgcNetworkServiceWs2::get_local_address(EProtocol protocol, IMgcNetworkAddress** out)
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcWinsock2Startup guard(&status);
    if (status != MGC_OK) return status;
    if (protocol == IMgcNetworkAddress::PROTOCOL_IPX) return MGC_E_NOTSUPPORTED;
    char name[kHostBuffer];
    if (NMgcSocketAPI::api().gethostname(name, sizeof(name)) != 0) return MGC_E_FAIL;
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = family_of_protocol(protocol);
    hints.ai_socktype = SOCK_DGRAM;
    AddrInfoList list;
    if (list.resolve(name, nullptr, hints) != MGC_OK) return MGC_E_FAIL;
    char host[kHostBuffer];
    char service[kServiceBuffer];
    if (NameInfo(list.first(), NI_NUMERICHOST | NI_NUMERICSERV, host, service) != MGC_OK) return MGC_E_FAIL;
    return NewAddress(host, protocol_of_family(list.first()->ai_family), PortOfText(service), out);
}

// Has getaddrinfo look up the service name for datagrams with no host, then reads the port back as
// numeric text: "snmp" gives "161" and so 161.
int CMgcNetworkServiceWs2::get_service_port(const char* service, EProtocol protocol, uint16_t* port)
{
    if (service == nullptr || port == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcWinsock2Startup guard(&status);
    if (status != MGC_OK) return status;
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = family_of_protocol(protocol);
    hints.ai_socktype = SOCK_DGRAM;
    AddrInfoList list;
    if (list.resolve(nullptr, service, hints) != MGC_OK) return MGC_E_FAIL;
    char text[kServiceBuffer];
    if (NameInfo(list.first(), NI_NUMERICSERV, nullptr, text) != MGC_OK) return MGC_E_FAIL;
    *port = PortOfText(text);
    return MGC_OK;
}

// --- The older service: IPv4 dotted text and IPX only ---------------------------------------------------

int CMgcNetworkServiceWs1::get_protocol(const char* text, EProtocol* out)
{
    if (text == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    if (is_ipv4_address_text(text)) {
        *out = IMgcNetworkAddress::PROTOCOL_UDP_IPV4;
        return MGC_OK;
    }
    if (is_ipx_address_text(text)) {
        *out = IMgcNetworkAddress::PROTOCOL_IPX;
        return MGC_OK;
    }
    *out = IMgcNetworkAddress::PROTOCOL_UNSET;
    return MGC_E_NOTAVAILABLE;
}

int CMgcNetworkServiceWs1::normalize_address(const char* text, CMgcByteString** out)
{
    if (text == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    EProtocol protocol;
    int status = get_protocol(text, &protocol);
    if (status != MGC_OK) return status;
    if (protocol == IMgcNetworkAddress::PROTOCOL_IPX) return NewString(text, out);
    unsigned a, b, c, d;
    std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d);
    char normal[16];
    std::snprintf(normal, sizeof(normal), "%u.%u.%u.%u", a, b, c, d);
    return NewString(normal, out);
}

int CMgcNetworkServiceWs1::resolve_addresses(const char* host, IMgcAddressList** out)
{
    if (host == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcWinsock1Startup guard(&status);
    if (status != MGC_OK) return status;
    const auto& api = NMgcSocketAPI::api();
    hostent* entry = api.gethostbyname(host);
    if (entry == nullptr) return MGC_E_FAIL;
    CMgcReleasePtr<IMgcAddressList> addresses(mgc_create_address_list(&status));
    if (!addresses) return status;
    // Entries whose addresses are not four bytes long are not read at all, which leaves an empty
    // list with MGC_OK.
    for (char** p = entry->h_addr_list; p != nullptr && *p != nullptr && entry->h_length == 4; ++p) {
        in_addr in;
        std::memcpy(&in, *p, 4);
        const char* text = api.inet_ntoa(in);
        if (text == nullptr) return MGC_E_FAIL;
        CMgcReleasePtr<IMgcNetworkAddress> address;
        // Winsock owns the hostent and the inet_ntoa buffer, so neither is freed, and the text has
        // to reach the new address before the next round reuses that buffer.
        status = NewAddress(text, protocol_of_family(entry->h_addrtype), 0, address.put());
        if (status != MGC_OK) return status;
        status = addresses->add_tail(address.get());
        if (status != MGC_OK) return status;
        address.release();  // the list holds it now
    }
    *out = addresses.release();
    return MGC_OK;
}

int CMgcNetworkServiceWs1::get_host_name(const char* text, CMgcByteString** out)
{
    if (text == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcWinsock1Startup guard(&status);
    if (status != MGC_OK) return status;
    const auto& api = NMgcSocketAPI::api();
    ULONG address = api.inet_addr(text);
    if (address == INADDR_NONE && !StartsWithBroadcast(text)) return MGC_E_FAIL;
    hostent* entry = api.gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
    if (entry == nullptr || entry->h_name == nullptr) return MGC_E_FAIL;
    return NewString(entry->h_name, out);
}

int CMgcNetworkServiceWs1::get_local_address(EProtocol protocol, IMgcNetworkAddress** out)
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcWinsock1Startup guard(&status);
    if (status != MGC_OK) return status;
    if (protocol == IMgcNetworkAddress::PROTOCOL_IPX) return MGC_E_NOTSUPPORTED;
    const auto& api = NMgcSocketAPI::api();
    char name[kHostBuffer];
    if (api.gethostname(name, sizeof(name)) != 0) return MGC_E_FAIL;
    hostent* entry = api.gethostbyname(name);
    // Unlike resolve_addresses, an entry without a four-byte address is a failure here, as there
    // is no first address to return.
    if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr || entry->h_length != 4)
        return MGC_E_FAIL;
    in_addr first;
    std::memcpy(&first, entry->h_addr_list[0], 4);
    const char* text = api.inet_ntoa(first);
    if (text == nullptr) return MGC_E_FAIL;
    return NewAddress(text, protocol_of_family(entry->h_addrtype), 0, out);
}

int CMgcNetworkServiceWs1::get_service_port(const char* service, EProtocol, uint16_t* port)
{
    if (service == nullptr || port == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcWinsock1Startup guard(&status);
    if (status != MGC_OK) return status;
    const auto& api = NMgcSocketAPI::api();
    // The protocol argument plays no part, as the lookup is fixed to UDP. s_port arrives in
    // network byte order and has to pass through ntohs before use as a number.
    servent* entry = api.getservbyname(service, "udp");
    if (entry == nullptr) return MGC_E_FAIL;
    *port = api.ntohs(static_cast<USHORT>(entry->s_port));
    return MGC_OK;
}

// --- The plain functions --------------------------------------------------------------------------------

int mgc_net_initialize()
{
    if (g_service.load() != nullptr) return MGC_OK;
    std::lock_guard<std::mutex> lock(g_serviceLock);
    // Checked again under the lock, because another thread may have created the service while this
    // one waited. Without it the first object would be replaced and leak.
    if (g_service.load() != nullptr) return MGC_OK;
    IMgcNetworkService* service = nullptr;
    // The choice holds until mgc_net_release; the next call after that makes it anew.
    if (NMgcSocketAPI::is_ws2_available())
        service = new (std::nothrow) CMgcNetworkServiceWs2;
    else
        service = new (std::nothrow) CMgcNetworkServiceWs1;
    if (service == nullptr) return MGC_E_OUTOFMEMORY;
    g_service.store(service);
    return MGC_OK;
}

void mgc_net_release()
{
    std::lock_guard<std::mutex> lock(g_serviceLock);
    // The pointer is cleared before the object is deleted; with no service this deletes null,
    // which does nothing.
    delete g_service.exchange(nullptr);
}

// Expands to a declaration and a return, so it must be the whole body of its function. A service
// that cannot be created gives its error code before Service() is used.
#define QV_FORWARD(call)                  \
    int status = mgc_net_initialize();    \
    if (status != MGC_OK) return status;  \
    return Service()->call

int mgc_net_normalize_address(const char* text, CMgcByteString** out) { QV_FORWARD(normalize_address(text, out)); }
int mgc_net_get_protocol(const char* text, EProtocol* out) { QV_FORWARD(get_protocol(text, out)); }
int mgc_net_resolve_addresses(const char* host, IMgcAddressList** out) { QV_FORWARD(resolve_addresses(host, out)); }
int mgc_net_get_host_name(const char* text, CMgcByteString** out) { QV_FORWARD(get_host_name(text, out)); }
int mgc_net_get_local_address(EProtocol protocol, IMgcNetworkAddress** out)
{
    QV_FORWARD(get_local_address(protocol, out));
}
int mgc_net_get_service_port(const char* service, EProtocol protocol, uint16_t* port)
{
    QV_FORWARD(get_service_port(service, protocol, port));
}
int mgc_net_is_valid_address(const char* text, bool* out) { QV_FORWARD(is_valid_address(text, out)); }
int mgc_net_compare_address(const char* a, const char* b, bool* equal) { QV_FORWARD(compare_address(a, b, equal)); }

#undef QV_FORWARD
