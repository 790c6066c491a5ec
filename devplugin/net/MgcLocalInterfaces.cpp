/*
 * Answers questions about the local host's adapters from the IP Helper lists and picks the local
 * address to use towards a destination. The adapter questions build a short-lived CMgcAdapterList,
 * walk its linked records and copy out what they need before the list frees its buffers. For IPv6
 * the source comes from the adapter of the interface the system calls best. For IPv4 it comes from
 * the single CMgcLocalNetworkProvider, which keeps its back end between calls but reads the route
 * and address tables afresh for each question, so its lock must be held from refresh to
 * release_tables.
 */
#include "devplugin/net/MgcLocalInterfaces.h"

#include <windows.h>
#include <win/iphlpapi.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/DataGramSocket.h"
#include "devplugin/net/MgcNetworkService.h"
#include "devplugin/net/MgcSocketAPI.h"

namespace {

// The size query and the fetch in get_ipv6_adapters must pass the same flags, or the size reported
// would not fit the list written.
constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_PREFIX;

using GetAdaptersInfoFn = ULONG (*)(PIP_ADAPTER_INFO, PULONG);
using GetAdaptersAddressesFn = ULONG (*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, PULONG);
using GetBestInterfaceExFn = DWORD (*)(SOCKADDR*, PDWORD);

// Byte texts compared without regard to case, as the address and MAC texts are.
bool SameText(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    // The loop stops at the end of the shorter text, so this is true only when both ended
    // together: "ab" against "abc" compares the terminator with 'c' and fails.
    return *a == *b;
}

// Nothing checks that F matches the real function, so each use must name the alias declared for
// it. The step through void (*)() is the usual way to convert between unrelated function pointer
// types without a compiler warning.
template <class F>
F As(FARPROC p)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

// A missing socket address counts as zero too, so a false result also tells the caller that
// lpSockaddr may be dereferenced. Families other than AF_INET6 are read as IPv4.
bool AllZero(const SOCKET_ADDRESS& a)
{
    if (a.lpSockaddr == nullptr) return true;
    if (a.lpSockaddr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const SOCKADDR_IN6*>(a.lpSockaddr);
        static const unsigned char zero[16] = {};
        return std::memcmp(&in6->sin6_addr, zero, 16) == 0;
    }
    const auto* in = reinterpret_cast<const SOCKADDR_IN*>(a.lpSockaddr);
    return std::memcmp(&in->sin_addr, "\0\0\0\0", 4) == 0;
}

// Loopback and tunnel adapters are left out, as are adapters without a unicast address. Callers
// rely on the last part when they dereference FirstUnicastAddress without a check of their own.
bool CountsAsIpv6(const IP_ADAPTER_ADDRESSES* a)
{
    return a->FirstUnicastAddress != nullptr && a->IfType != MIB_IF_TYPE_LOOPBACK && a->IfType != IF_TYPE_TUNNEL;
}

// The IPv6 text of a socket address in the library's normal form, with "%scope" when scoped.
bool Ipv6Texts(const SOCKADDR_IN6* in6, std::string* plain, std::string* scoped)
{
    // The address is written out in full, eight groups of four digits (39 characters), and the
    // library's normaliser then brings it to the form that other address texts are compared in.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&in6->sin6_addr);
    char text[64];
    std::snprintf(text, sizeof(text), "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    CMgcByteString* normal = nullptr;
    if (mgc_net_normalize_address(text, &normal) != MGC_OK || normal == nullptr) return false;
    *plain = normal->c_str();
    // The text has been copied into plain, so the normaliser's object can go. scoped stays empty
    // for scope id 0; for scope id 12 it is plain followed by "%12".
    normal->destroy();
    *scoped = in6->sin6_scope_id != 0 ? *plain + "%" + std::to_string(in6->sin6_scope_id) : "";
    return true;
}

// Hands the caller a new string object. *out is written only once the text is in place, and a
// failed assign is reported as lack of memory.
int NewText(const char* text, CMgcByteString** out)
{
    CMgcReleasePtr<CMgcByteString> s(new (std::nothrow) CMgcByteString);
    if (!s) return MGC_E_OUTOFMEMORY;
    if (s->assign(text) != MGC_OK) return MGC_E_OUTOFMEMORY;
    *out = s.release();
    return MGC_OK;
}

// Creates a datagram socket of the protocol to learn whether the protocol can be used at all.
bool SocketWorks(IMgcNetworkAddress::EProtocol protocol)
{
    IMgcDataGramSocket* socket = nullptr;
    if (mgc_create_datagram_socket(protocol, &socket) != MGC_OK || socket == nullptr) return false;
    socket->destroy();
    return true;
}

}  // namespace

// Six pairs of digits and five dashes make 17 characters, which with the terminator fill the
// 18-byte array exactly: 0A 1B 2C 3D 4E 5F gives "0A-1B-2C-3D-4E-5F". The caller must supply at
// least six bytes.
void mgc_mac_text(const unsigned char* b, char (&out)[18])
{
    std::snprintf(out, sizeof(out), "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
}

CMgcAdapterList::~CMgcAdapterList()
{
    delete[] m_ipv4;
    delete[] m_ipv6;
}

int CMgcAdapterList::init() { return NMgcIpHelpAPI::load() == MGC_OK ? MGC_OK : MGC_E_CANNOTOPEN; }

// The records live in m_ipv4, so *first and everything linked from it are valid only until the
// next call of this method or the end of the list object.
int CMgcAdapterList::get_ipv4_adapters(_IP_ADAPTER_INFO** first)
{
    FARPROC f = NMgcIpHelpAPI::api().GetAdaptersInfo;
    if (f == nullptr) return MGC_E_CANNOTOPEN;
    ULONG size = 0;
    // With a null buffer the expected answer is an overflow that sets size. Any other answer, a
    // host without adapters included, becomes MGC_E_NOTAVAILABLE and leaves an earlier list
    // untouched.
    if (As<GetAdaptersInfoFn>(f)(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return MGC_E_NOTAVAILABLE;
    delete[] m_ipv4;
    m_ipv4 = size != 0 ? new (std::nothrow) unsigned char[size] : nullptr;
    if (m_ipv4 == nullptr) return MGC_E_OUTOFMEMORY;
    if (As<GetAdaptersInfoFn>(f)(reinterpret_cast<PIP_ADAPTER_INFO>(m_ipv4), &size) != ERROR_SUCCESS)
        return MGC_E_NOTAVAILABLE;
    *first = reinterpret_cast<PIP_ADAPTER_INFO>(m_ipv4);
    return MGC_OK;
}

// Works like get_ipv4_adapters but on a buffer of its own, so a caller may hold an IPv4 and an
// IPv6 list at the same time.
int CMgcAdapterList::get_ipv6_adapters(_IP_ADAPTER_ADDRESSES** first)
{
    FARPROC f = NMgcIpHelpAPI::api().GetAdaptersAddresses;
    if (f == nullptr) return MGC_E_CANNOTOPEN;
    ULONG size = 0;
    if (As<GetAdaptersAddressesFn>(f)(AF_INET6, kFlags, nullptr, nullptr, &size) != ERROR_BUFFER_OVERFLOW)
        return MGC_E_NOTAVAILABLE;
    delete[] m_ipv6;
    m_ipv6 = size != 0 ? new (std::nothrow) unsigned char[size] : nullptr;
    if (m_ipv6 == nullptr) return MGC_E_OUTOFMEMORY;
    if (As<GetAdaptersAddressesFn>(f)(AF_INET6, kFlags, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(m_ipv6),
                                      &size) != ERROR_SUCCESS)
        return MGC_E_NOTAVAILABLE;
    *first = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(m_ipv6);
    return MGC_OK;
}

// Looks for an adapter with a usable address and falls back to opening a socket when the adapter
// list can't decide. *out is false from the start, so error returns leave it false as well.
int mgc_net_is_transport_available(IMgcNetworkAddress::EProtocol protocol, bool* out)
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    *out = false;
    CMgcAdapterList list;
    if (protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV4 && list.init() == MGC_OK &&
        NMgcIpHelpAPI::api().GetAdaptersInfo != nullptr) {
        // The size is queried here as well as in get_ipv4_adapters because that method reports "no
        // adapters" and "query failed" alike. ERROR_NO_DATA is a definite no, while other failures
        // leave first null and lead to the socket attempt below.
        ULONG size = 0;
        ULONG rc = As<GetAdaptersInfoFn>(NMgcIpHelpAPI::api().GetAdaptersInfo)(nullptr, &size);
        if (rc == ERROR_NO_DATA) return MGC_OK;
        PIP_ADAPTER_INFO first = nullptr;
        if (rc == ERROR_BUFFER_OVERFLOW) {
            int status = list.get_ipv4_adapters(&first);
            if (status == MGC_E_OUTOFMEMORY) return status;
        }
        if (first != nullptr) {
            for (PIP_ADAPTER_INFO a = first; a != nullptr; a = a->Next)
                if (a->Type != MIB_IF_TYPE_LOOPBACK && std::strcmp(a->IpAddressList.IpAddress.String, "0.0.0.0") != 0) {
                    *out = true;
                    break;
                }
            return MGC_OK;
        }
    } else if (protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV6) {
        // IPv6 doesn't reach the socket attempt: without the library or a list the answer is false
        // with MGC_OK, and only lack of memory is returned as an error.
        PIP_ADAPTER_ADDRESSES first = nullptr;
        if (list.init() != MGC_OK) return MGC_OK;
        int status = list.get_ipv6_adapters(&first);
        if (status == MGC_E_OUTOFMEMORY) return status;
        for (PIP_ADAPTER_ADDRESSES a = status == MGC_OK ? first : nullptr; a != nullptr; a = a->Next)
            if (CountsAsIpv6(a) && !AllZero(a->FirstUnicastAddress->Address)) {
                *out = true;
                break;
            }
        return MGC_OK;
    }
    // No adapter list to go by: whether a socket of the protocol opens.
    *out = SocketWorks(protocol);
    return MGC_OK;
}

int mgc_net_get_adapter_count(IMgcNetworkAddress::EProtocol protocol, int* count)
{
    if (count == nullptr) return MGC_E_INVALIDARG;
    if (protocol != IMgcNetworkAddress::PROTOCOL_UDP_IPV4 && protocol != IMgcNetworkAddress::PROTOCOL_UDP_IPV6)
        return MGC_E_INVALIDARG;
    CMgcAdapterList list;
    int status = list.init();
    if (status != MGC_OK) return status;
    int n = 0;
    if (protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV4) {
        PIP_ADAPTER_INFO first = nullptr;
        if ((status = list.get_ipv4_adapters(&first)) != MGC_OK) return status;
        for (PIP_ADAPTER_INFO a = first; a != nullptr; a = a->Next)
            if (a->Type != MIB_IF_TYPE_LOOPBACK) ++n;
    } else {
        PIP_ADAPTER_ADDRESSES first = nullptr;
        if ((status = list.get_ipv6_adapters(&first)) != MGC_OK) return status;
        for (PIP_ADAPTER_ADDRESSES a = first; a != nullptr; a = a->Next)
            if (CountsAsIpv6(a)) ++n;
    }
    *count = n;
    return MGC_OK;
}

// An empty address asks for the first adapter that qualifies; otherwise the adapter carrying that
// address is sought. The address is compared as text and isn't normalised here, so an IPv6 address
// has to come in the library's normal form, with or without its "%scope". The string in *out
// belongs to the caller.
int mgc_net_get_mac_address(IMgcNetworkAddress::EProtocol protocol, const char* address, CMgcByteString** out)
{
    if (out == nullptr || address == nullptr) return MGC_E_INVALIDARG;
    if (protocol != IMgcNetworkAddress::PROTOCOL_UDP_IPV4 && protocol != IMgcNetworkAddress::PROTOCOL_UDP_IPV6)
        return MGC_E_INVALIDARG;
    CMgcAdapterList list;
    int status = list.init();
    if (status != MGC_OK) return status;
    char mac[18];
    if (protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV4) {
        PIP_ADAPTER_INFO first = nullptr;
        if ((status = list.get_ipv4_adapters(&first)) != MGC_OK) return status;
        for (PIP_ADAPTER_INFO a = first; a != nullptr; a = a->Next) {
            if (a->Type == MIB_IF_TYPE_LOOPBACK) continue;
            if (*address == '\0' || std::strcmp(address, a->IpAddressList.IpAddress.String) == 0) {
                mgc_mac_text(a->Address, mac);
                return NewText(mac, out);
            }
        }
        return MGC_E_NOTAVAILABLE;
    }
    PIP_ADAPTER_ADDRESSES first = nullptr;
    if ((status = list.get_ipv6_adapters(&first)) != MGC_OK) return status;
    for (PIP_ADAPTER_ADDRESSES a = first; a != nullptr; a = a->Next) {
        if (!CountsAsIpv6(a)) continue;
        for (PIP_ADAPTER_UNICAST_ADDRESS u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
            // AllZero has to come first, because it also catches the null lpSockaddr that the
            // family test would dereference.
            if (AllZero(u->Address) || u->Address.lpSockaddr->sa_family != AF_INET6) continue;
            std::string plain, scoped;
            // The texts are needed only for a comparison, so an empty address skips making them.
            // An address that can't be normalised is passed over and the search goes on.
            if (*address != '\0' &&
                !Ipv6Texts(reinterpret_cast<const SOCKADDR_IN6*>(u->Address.lpSockaddr), &plain, &scoped))
                continue;
            if (*address == '\0' || SameText(address, plain.c_str()) ||
                (!scoped.empty() && SameText(address, scoped.c_str()))) {
                mgc_mac_text(a->PhysicalAddress, mac);
                return NewText(mac, out);
            }
        }
    }
    return MGC_E_NOTAVAILABLE;
}

// Compares with the form mgc_mac_text writes, ignoring case: "0a-1b-2c-3d-4e-5f" can match, the
// same digits with colons can't.
int mgc_net_has_mac_address(const char* wanted, bool* out)
{
    if (wanted == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    *out = false;
    CMgcAdapterList list;
    int status = list.init();
    if (status != MGC_OK) return status;
    char mac[18];
    PIP_ADAPTER_INFO v4 = nullptr;
    // A failed IPv4 list is passed over because the IPv6 list may still hold the adapter. If that
    // one fails too, its status is returned, since "not found" would then be unproven.
    if (list.get_ipv4_adapters(&v4) == MGC_OK)
        for (PIP_ADAPTER_INFO a = v4; a != nullptr; a = a->Next) {
            if (a->Type == MIB_IF_TYPE_LOOPBACK) continue;
            mgc_mac_text(a->Address, mac);
            if (SameText(mac, wanted)) {
                *out = true;
                return MGC_OK;
            }
        }
    PIP_ADAPTER_ADDRESSES v6 = nullptr;
    if ((status = list.get_ipv6_adapters(&v6)) != MGC_OK) return status;
    for (PIP_ADAPTER_ADDRESSES a = v6; a != nullptr; a = a->Next) {
        if (!CountsAsIpv6(a)) continue;
        mgc_mac_text(a->PhysicalAddress, mac);
        if (SameText(mac, wanted)) {
            *out = true;
            break;
        }
    }
    return MGC_OK;
}

namespace {

// The IPv6 source: the first unicast address of the adapter of the best interface towards it.
int Ipv6Source(const IMgcNetworkAddress* destination, IMgcNetworkAddress** out)
{
    // Loading here fills the function pointers that list.get_ipv6_adapters reads further down,
    // which is why list.init isn't called.
    if (NMgcIpHelpAPI::load() != MGC_OK || NMgcIpHelpAPI::api().GetBestInterfaceEx == nullptr ||
        NMgcIpHelpAPI::api().GetAdaptersAddresses == nullptr)
        return MGC_E_NOTSUPPORTED;
    uint8_t bytes[16];
    if (destination->get_text() == nullptr || ipv6_text_to_bytes(destination->get_text(), bytes) != MGC_OK)
        return MGC_E_FAIL;
    SOCKADDR_IN6 to{};
    to.sin6_family = AF_INET6;
    std::memcpy(&to.sin6_addr, bytes, 16);
    DWORD index = 0;
    if (As<GetBestInterfaceExFn>(NMgcIpHelpAPI::api().GetBestInterfaceEx)(reinterpret_cast<SOCKADDR*>(&to), &index) !=
        ERROR_SUCCESS)
        return MGC_E_NOTSUPPORTED;
    CMgcAdapterList list;
    PIP_ADAPTER_ADDRESSES first = nullptr;
    if (list.get_ipv6_adapters(&first) != MGC_OK) return MGC_E_FAIL;
    // Only the adapter with the chosen IPv6 index is used, and only its first unicast address.
    // CountsAsIpv6 isn't applied, so a tunnel can supply the source.
    for (PIP_ADAPTER_ADDRESSES a = first; a != nullptr; a = a->Next) {
        PIP_ADAPTER_UNICAST_ADDRESS u = a->FirstUnicastAddress;
        if (u == nullptr || u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET6 ||
            a->Ipv6IfIndex != index)
            continue;
        std::string plain, scoped;
        if (!Ipv6Texts(reinterpret_cast<const SOCKADDR_IN6*>(u->Address.lpSockaddr), &plain, &scoped))
            return MGC_E_FAIL;
        int status = MGC_OK;
        CMgcReleasePtr<IMgcNetworkAddress> source(mgc_create_network_address(&status));
        if (!source) return MGC_E_OUTOFMEMORY;
        // The source gets the address without its scope, together with the destination's protocol
        // and port.
        status = source->set(plain.c_str(), destination->get_protocol(), destination->get_port());
        if (status != MGC_OK) return status;
        *out = source.release();
        return MGC_OK;
    }
    return MGC_E_FAIL;
}

}  // namespace

int mgc_net_get_source_address(const IMgcNetworkAddress* destination, IMgcNetworkAddress** out)
{
    if (destination == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    switch (destination->get_protocol()) {
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV4:
    case IMgcNetworkAddress::PROTOCOL_IPX: {
        CMgcLocalNetworkProvider& provider = CMgcLocalNetworkProvider::instance();
        // The provider's tables are members shared by all callers, and its get_source_address
        // takes no lock over the whole lookup itself. IPX takes this path too and is turned down
        // there with MGC_E_NOTSUPPORTED.
        CMgcAutoLock hold(&provider.lock());
        return provider.get_source_address(destination, out);
    }
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV6:
        return Ipv6Source(destination, out);
    default:
        return MGC_E_INVALIDARG;
    }
}

CMgcLocalNetworkProvider& CMgcLocalNetworkProvider::instance()
{
    static CMgcLocalNetworkProvider provider;  // made once, under the language's own guard
    return provider;
}

CMgcLocalNetworkProvider::~CMgcLocalNetworkProvider()
{
    release_tables();
    if (m_backend != nullptr) m_backend->destroy();
}

void CMgcLocalNetworkProvider::set_backend(IMgcLocalNetworkTables* backend)
{
    CMgcAutoLock hold(&m_lock);
    if (m_backend != nullptr) m_backend->destroy();
    m_backend = backend;
}

int CMgcLocalNetworkProvider::select_backend(int mode)
{
    // Callers may already hold this lock, and mode 0 calls this method again while holding it, so
    // the lock must allow the same thread to enter repeatedly.
    CMgcAutoLock hold(&m_lock);
    // A back end already in place wins whatever the mode, even an invalid one. To change it,
    // set_backend must drop it first.
    if (m_backend != nullptr) return MGC_OK;
    if (mode == 0) {
        int status = select_backend(2);
        return status == MGC_OK ? status : select_backend(1);
    }
    if (mode != 1 && mode != 2) return MGC_E_INVALIDARG;
    if (mode == 1) {
        CMgcReleasePtr<CMgcInetMibTables> agent(new (std::nothrow) CMgcInetMibTables);
        if (!agent) return MGC_E_OUTOFMEMORY;
        // Only a back end that loaded reaches m_backend. After a failure the member stays null and
        // the next refresh tries again.
        int status = agent->load();
        if (status != MGC_OK) return status;
        m_backend = agent.release();
        return MGC_OK;
    }
    CMgcReleasePtr<CMgcIpHelperTables> helper(new (std::nothrow) CMgcIpHelperTables);
    if (!helper) return MGC_E_OUTOFMEMORY;
    int status = helper->load();
    if (status != MGC_OK) return status;
    m_backend = helper.release();
    return MGC_OK;
}

// The pointers are cleared because this runs repeatedly, from refresh, after each lookup and in
// the destructor. A null m_addresses also makes address_of_interface read the table anew.
void CMgcLocalNetworkProvider::release_tables()
{
    if (m_addresses != nullptr) m_addresses->destroy();
    if (m_routes != nullptr) m_routes->destroy();
    m_addresses = nullptr;
    m_routes = nullptr;
}

int CMgcLocalNetworkProvider::refresh()
{
    release_tables();
    int status = select_backend(0);
    if (status != MGC_OK) return status;
    m_routes = m_backend->get_route_table(&status);
    return m_routes != nullptr ? MGC_OK : status;
}

// The address table is read only when a route has been found, and kept until release_tables.
// m_backend must be set, so refresh has to succeed first. An interface with several addresses
// yields the first one listed.
int CMgcLocalNetworkProvider::address_of_interface(uint32_t index, uint32_t* address)
{
    if (m_addresses == nullptr) {
        int status = MGC_OK;
        m_addresses = m_backend->get_address_table(&status);
        if (m_addresses == nullptr) return status;
    }
    for (size_t i = 0; i < m_addresses->count(); ++i)
        if (m_addresses->get_at(i)->interfaceIndex == index) {
            *address = m_addresses->get_at(i)->address;
            return MGC_OK;
        }
    return MGC_E_INVALIDARG;
}

// Chooses a route in three passes: a destination equal to the target, then the matching route with
// the largest mask, then a default route. The address of that route's interface becomes the
// source.
int CMgcLocalNetworkProvider::find_source(const IMgcNetworkAddress* destination, IMgcNetworkAddress* address)
{
    uint32_t target = parse_ipv4_number(destination->get_text());
    const MgcRouteRow* chosen = nullptr;
    for (size_t i = 0; i < m_routes->count() && chosen == nullptr; ++i)
        if (m_routes->get_at(i)->destination == target)
            chosen = m_routes->get_at(i);
    if (chosen == nullptr) {
        uint32_t best = 0;
        for (size_t i = 0; i < m_routes->count(); ++i) {
            const MgcRouteRow* r = m_routes->get_at(i);
            if (r->mask > best && (target & r->mask) == (r->destination & r->mask)) {
                chosen = r;
                best = r->mask;
            }
        }
    }
    for (size_t i = 0; i < m_routes->count() && chosen == nullptr; ++i)
        if (m_routes->get_at(i)->destination == 0) chosen = m_routes->get_at(i);
    if (chosen == nullptr) return MGC_E_FAIL;
    uint32_t source = 0;
    int status = address_of_interface(chosen->interfaceIndex, &source);
    if (status != MGC_OK) return status;
    char text[16];
    format_ipv4_number(source, text, sizeof(text));
    return address->set(text, destination->get_protocol(), destination->get_port());
}

int CMgcLocalNetworkProvider::get_source_address(const IMgcNetworkAddress* destination, IMgcNetworkAddress** out)
{
    if (destination == nullptr || out == nullptr || !destination->is_valid()) return MGC_E_INVALIDARG;
    *out = nullptr;
    if (destination->get_protocol() != IMgcNetworkAddress::PROTOCOL_UDP_IPV4) return MGC_E_NOTSUPPORTED;
    // When refresh fails no table is held, so returning at once is enough. After it succeeds, each
    // way out has to call release_tables.
    int status = refresh();
    if (status != MGC_OK) return status;
    CMgcReleasePtr<IMgcNetworkAddress> address(mgc_create_network_address(&status));
    if (!address) {
        release_tables();
        return status;
    }
    status = find_source(destination, address.get());
    release_tables();
    if (status != MGC_OK) return status;
    *out = address.release();
    return MGC_OK;
}
