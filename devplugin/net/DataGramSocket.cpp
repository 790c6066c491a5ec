/*
 * Creates bound datagram sockets for UDP and IPX and sends and receives single datagrams through
 * the table of socket functions. The base class drives the common sequence, and its variants
 * supply the library startup, the wildcard address, the socket call and the conversion between
 * address objects and sockaddr. The factory must call init_local_address before create, because
 * create binds to the address held in m_local and then overwrites it with what the system really
 * assigned. Failures come back as status codes, those of the socket calls with a log line as well.
 */
#include "devplugin/net/DataGramSocket.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcNetworkService.h"
#include "devplugin/net/MgcSocketAPI.h"
#include "devplugin/net/MgcSocketLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using EProtocol = IMgcNetworkAddress::EProtocol;

namespace {

// Every socket address goes through a buffer of this size, the largest address the system knows.
constexpr int kSockaddrBuffer = 128;
constexpr SOCKET kInvalid = INVALID_SOCKET;

const NMgcSocketAPI::Functions& Api() { return NMgcSocketAPI::api(); }

bool StartsWithBroadcast(const char* text) { return text != nullptr && std::strncmp(text, "255.255.255.255", 15) == 0; }

// The result is never null, so it can be passed to a %s in the log calls.
const char* TextOf(const IMgcNetworkAddress* address)
{
    const char* text = address != nullptr ? address->get_text() : nullptr;
    return text != nullptr ? text : "";
}

}  // namespace

int create_datagram_socket(EProtocol protocol, uint16_t port, IMgcDataGramSocket** out)
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    *out = nullptr;
    // The guard owns the socket until the end, so the early returns below give up a half-built
    // object; the destructor therefore checks each resource separately.
    CMgcReleasePtr<DataGramSocket> socket;
    switch (protocol) {
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV4: socket.reset(new (std::nothrow) DataGramSocketIPv4); break;
    case IMgcNetworkAddress::PROTOCOL_IPX: socket.reset(new (std::nothrow) DataGramSocketIPX); break;
    // IPv6 text cannot go through inet_addr, so this protocol gets the variant built on
    // getaddrinfo and getnameinfo.
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV6: socket.reset(new (std::nothrow) DataGramSocketWs2); break;
    default: return MGC_E_INVALIDARG;
    }
    if (!socket) return MGC_E_OUTOFMEMORY;
    int status = socket->init_local_address(protocol, port);
    if (status != MGC_OK) return status;
    status = socket->create();
    if (status != MGC_OK) return status;
    *out = socket.release();
    return MGC_OK;
}

// Port 0 lets the system pick a free port, which create then reads back into the local address.
int mgc_create_datagram_socket(EProtocol protocol, IMgcDataGramSocket** out)
{
    return mgc_create_datagram_socket_on_port(protocol, 0, out);
}

int mgc_create_datagram_socket_on_port(EProtocol protocol, uint16_t port, IMgcDataGramSocket** out)
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    return create_datagram_socket(protocol, port, out);
}

// The socket must be closed before the library is released. Cleanup runs only if startup
// succeeded, which keeps the two calls balanced.
DataGramSocket::~DataGramSocket()
{
    if (m_local != nullptr) m_local->destroy();
    if (m_socket != kInvalid) Api().closesocket(m_socket);
    if (m_started) NMgcSocketAPI::cleanup();
}

void DataGramSocket::destroy() { delete this; }

int DataGramSocket::init_local_address(EProtocol protocol, uint16_t port)
{
    int status = MGC_OK;
    m_local = mgc_create_network_address(&status);
    if (m_local == nullptr) return MGC_E_OUTOFMEMORY;
    // The protocol has to be set before bind_any_address, because the address-information variant
    // chooses its wildcard text by it.
    m_local->set_protocol(protocol);
    m_local->set_port(port);
    return bind_any_address();
}

int DataGramSocket::create()
{
    int status = startup();
    if (status != MGC_OK) return status;
    // Set at once after startup, so that the destructor undoes it even when a later step fails.
    m_started = true;
    status = create_socket();
    if (status != MGC_OK) return status;
    // The create_socket variants answer MGC_OK without looking at the handle; this check catches a
    // refused socket for all of them.
    if (m_socket == kInvalid) {
        mgc_socket_log(1, "fail socket(). WSAGetLastError()=%d", Api().WSAGetLastError());
        return MGS_E_SOCKET;
    }
    alignas(8) char local[kSockaddrBuffer] = {};
    int length = kSockaddrBuffer;
    if (!to_sockaddr(m_local, reinterpret_cast<sockaddr*>(local), &length)) return MGS_E_BIND;
    // The whole buffer size is passed rather than the length from to_sockaddr; the bytes behind
    // the address are zero from the initialisation.
    if (Api().bind(m_socket, reinterpret_cast<sockaddr*>(local), kSockaddrBuffer) != 0) {
        mgc_socket_log(1, "fail bind(). WSAGetLastError()=%d", Api().WSAGetLastError());
        return MGS_E_BIND;
    }
    alignas(8) char bound[kSockaddrBuffer] = {};
    int boundLength = kSockaddrBuffer;
    // After a bind to port 0 only the system knows the real port. Storing it in m_local makes the
    // port shown by the log lines the true one.
    if (Api().getsockname(m_socket, reinterpret_cast<sockaddr*>(bound), &boundLength) != 0 ||
        !from_sockaddr(reinterpret_cast<sockaddr*>(bound), m_local))
        return MGC_E_FAIL;
    mgc_socket_log(8, "create socket. id:0x%x port:%d(0x%x)", static_cast<unsigned>(m_socket), m_local->get_port(),
                   m_local->get_port());
    return MGC_OK;
}

// Sends the buffer as one datagram. The destination must be in a form that this variant's
// to_sockaddr can convert, otherwise nothing is sent and the answer is MGC_E_INVALIDARG.
int DataGramSocket::send(const void* buffer, size_t length, const IMgcNetworkAddress* destination)
{
    if (buffer == nullptr || destination == nullptr) return MGC_E_INVALIDARG;
    // sendto takes the length as an int, so anything above 0x7fffffff could not be passed on
    // intact.
    if (length > 0x7fffffff) return MGC_E_INVALIDARG;
    mgc_socket_log(8, "[DataGramSocket::send] send packet. port:%d(0x%x) -> %s:%d(0x%x).", m_local->get_port(),
                   m_local->get_port(), TextOf(destination), destination->get_port(), destination->get_port());
    alignas(8) char address[kSockaddrBuffer] = {};
    int addressLength = kSockaddrBuffer;
    if (!to_sockaddr(destination, reinterpret_cast<sockaddr*>(address), &addressLength)) return MGC_E_INVALIDARG;
    int sent = Api().sendto(m_socket, static_cast<const char*>(buffer), static_cast<int>(length), 0,
                            reinterpret_cast<sockaddr*>(address), kSockaddrBuffer);
    if (sent == SOCKET_ERROR) {
        mgc_socket_log(1, "fail send(). WSAGetLastError()=%d", Api().WSAGetLastError());
        return MGS_E_SEND;
    }
    if (static_cast<size_t>(sent) != length) {
        // A datagram that left cut short is not the message; the peer would only see garbage.
        mgc_socket_log(2, "send(). size of sended bytes is not same that of buffer.");
        return MGS_E_SEND;
    }
    return MGC_OK;
}

// Waits up to timeout milliseconds for one datagram; -1 waits without limit and 0 only looks. On
// success the caller owns the address in *from. On a timeout *received is not written, and after a
// failed recvfrom it holds the negative result.
int DataGramSocket::receive(void* buffer, size_t size, int timeout, int* received, IMgcNetworkAddress** from)
{
    if (buffer == nullptr || received == nullptr || from == nullptr) return MGC_E_INVALIDARG;
    *from = nullptr;
    // A larger buffer is simply used in part, because recvfrom takes an int.
    if (size > 0x7fffffff) size = 0x7fffffff;
    FD_SET readable{};
    // The set is filled by hand in the Windows layout, a count followed by socket handles. That is
    // also why the first argument of select, which Windows ignores, can be 0.
    readable.fd_count = 1;
    readable.fd_array[0] = m_socket;
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000. For -1 the
    // value is not used, as select then gets a null pointer.
    TIMEVAL wait{timeout / 1000, (timeout % 1000) * 1000};
    int ready = Api().select(0, &readable, nullptr, nullptr, timeout == -1 ? nullptr : &wait);
    if (ready == SOCKET_ERROR) {
        mgc_socket_log(1, "fail select(). WSAGetLastError()=%d", Api().WSAGetLastError());
        return MGS_E_RECEIVE;
    }
    if (ready == 0) {
        mgc_socket_log(16, "select API timeout.");
        return MGS_E_TIMEOUT;
    }
    alignas(8) char sender[kSockaddrBuffer] = {};
    int senderLength = kSockaddrBuffer;
    int count = Api().recvfrom(m_socket, static_cast<char*>(buffer), static_cast<int>(size), 0,
                               reinterpret_cast<sockaddr*>(sender), &senderLength);
    *received = count;
    // A count of 0 is no error here: an empty datagram is valid and still has a sender. On Windows
    // a datagram longer than the buffer makes recvfrom fail and ends in this branch.
    if (count < 0) {
        mgc_socket_log(1, "fail recvfrom(). WSAGetLastError()=%d", Api().WSAGetLastError());
        return MGS_E_RECEIVE;
    }
    int status = MGC_OK;
    CMgcReleasePtr<IMgcNetworkAddress> address(mgc_create_network_address(&status));
    // From here on the datagram has already been taken from the socket, so a failure to build the
    // sender's address cannot be repaired by receiving again.
    if (!address) return MGC_E_OUTOFMEMORY;
    if (!from_sockaddr(reinterpret_cast<sockaddr*>(sender), address.get())) {
        mgc_socket_log(1, "[DataGramSocket::receive] fail create CMgcNetworkAddress ( success recvfrom() ).");
        return MGC_E_FAIL;
    }
    mgc_socket_log(8, "[DataGramSocket::receive] receive packet port:%d(0x%x) <- %s:%d(0x%x).", m_local->get_port(),
                   m_local->get_port(), TextOf(address.get()), address->get_port(), address->get_port());
    *from = address.release();
    return MGC_OK;
}

int DataGramSocket::set_broadcast(bool on)
{
    EProtocol protocol = m_local->get_protocol();
    // IPv6 has no broadcast, so for other protocols the request succeeds without doing anything.
    if (protocol != IMgcNetworkAddress::PROTOCOL_UDP_IPV4 && protocol != IMgcNetworkAddress::PROTOCOL_IPX)
        return MGC_OK;
    // The option value must be a 32-bit integer, matching the length of 4 passed below.
    int32_t value = on ? 1 : 0;
    if (Api().setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value), 4) != 0) {
        mgc_socket_log(1, "fail setsockopt(). can't set broadcast flag. WSAGetLastError()=%d", Api().WSAGetLastError());
        return MGC_E_FAIL;
    }
    return MGC_OK;
}

// The kind of membership follows the protocol of the local address, so the group text must be of
// the same family as the socket. IPX has no branch and is refused as an invalid argument.
int DataGramSocket::join_multicast_group(const char* group)
{
    if (group == nullptr) return MGC_E_INVALIDARG;
    int result;
    EProtocol protocol = m_local->get_protocol();
    if (protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV4) {
        ULONG address = Api().inet_addr(group);
        if (address == INADDR_NONE && !StartsWithBroadcast(group)) {
            mgc_socket_log(1, "fail inet_addr(). WSAGetLastError()=%d", Api().WSAGetLastError());
            return MGC_E_FAIL;
        }
        IP_MREQ membership{};
        membership.imr_multiaddr.S_un.S_addr = address;
        // INADDR_ANY leaves the choice of the network interface to the system. The group needs no
        // byte swap, since inet_addr already answers in network order.
        membership.imr_interface.S_un.S_addr = INADDR_ANY;
        result = Api().setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
                                  sizeof(membership));
    } else if (protocol == IMgcNetworkAddress::PROTOCOL_UDP_IPV6) {
        IPV6_MREQ membership{};
        int status = ipv6_text_to_bytes(group, membership.ipv6mr_multiaddr.u.Byte);
        if (status != MGC_OK) return status;
        // Interface index 0 likewise means the system's default interface.
        membership.ipv6mr_interface = 0;
        result = Api().setsockopt(m_socket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP,
                                  reinterpret_cast<const char*>(&membership), sizeof(membership));
    } else {
        return MGC_E_INVALIDARG;
    }
    if (result != 0) {
        mgc_socket_log(1, "fail setsockopt(). can't set multicast flag. WSAGetLastError()=%d", Api().WSAGetLastError());
        return MGC_E_FAIL;
    }
    return MGC_OK;
}

// --- UDP over IPv4 ---------------------------------------------------------------------------------------

int DataGramSocketIPv4::startup() { return NMgcSocketAPI::startup_v1(); }

int DataGramSocketIPv4::bind_any_address() { return m_local->set_address("0.0.0.0"); }

int DataGramSocketIPv4::create_socket()
{
    // Protocol 0 with a datagram socket of this family selects UDP.
    m_socket = Api().socket(AF_INET, SOCK_DGRAM, 0);
    return MGC_OK;
}

bool DataGramSocketIPv4::to_sockaddr(const IMgcNetworkAddress* address, sockaddr* out, int* length)
{
    const char* text = address->get_text();
    if (text == nullptr) return false;
    ULONG ip = Api().inet_addr(text);
    if (ip == INADDR_NONE && !StartsWithBroadcast(text)) return false;
    SOCKADDR_IN in{};
    in.sin_family = AF_INET;
    // Only the port is swapped to network order; the address from inet_addr has it already. Port
    // 161 (0x00a1) is stored as the bytes 00 a1.
    in.sin_port = Api().htons(address->get_port());
    in.sin_addr.S_un.S_addr = ip;
    // Copying a complete local structure avoids writing through a pointer of another type. The
    // caller's buffer must have room for it, as the kSockaddrBuffer arrays do.
    std::memcpy(out, &in, sizeof(in));
    *length = sizeof(in);
    return true;
}

bool DataGramSocketIPv4::from_sockaddr(const sockaddr* address, IMgcNetworkAddress* out)
{
    SOCKADDR_IN in;
    std::memcpy(&in, address, sizeof(in));
    const char* text = Api().inet_ntoa(in.sin_addr);
    if (text != nullptr && out->set_address(text) != MGC_OK) return false;
    out->set_port(Api().ntohs(in.sin_port));
    out->set_protocol(IMgcNetworkAddress::PROTOCOL_UDP_IPV4);
    return true;
}

// --- IPX ---------------------------------------------------------------------------------------------------
// This system has no IPX: socket() refuses the family and creation answers -201. The conversions stay
// for a socket library that offers it.

int DataGramSocketIPX::startup() { return NMgcSocketAPI::startup_v1(); }

int DataGramSocketIPX::bind_any_address() { return m_local->set_address("00000000:000000000000"); }

int DataGramSocketIPX::create_socket()
{
    m_socket = Api().socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX);
    return MGC_OK;
}

bool DataGramSocketIPX::to_sockaddr(const IMgcNetworkAddress* address, sockaddr* out, int* length)
{
    const char* text = address->get_text();
    // Each %2x reads one byte, four for the network and six for the node: "00000001:0000000000ff"
    // gives f[3] = 1 and f[9] = 255. Fields that are not read stay 0.
    unsigned f[10] = {};
    if (text != nullptr)
        std::sscanf(text, "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7],
                    &f[8], &f[9]);
    SOCKADDR_IPX ipx{};
    ipx.sa_family = AF_IPX;
    for (int i = 0; i < 4; ++i) ipx.sa_netnum[i] = static_cast<char>(f[i]);
    for (int i = 0; i < 6; ++i) ipx.sa_nodenum[i] = static_cast<char>(f[4 + i]);
    ipx.sa_socket = Api().htons(address->get_port());
    std::memcpy(out, &ipx, sizeof(ipx));
    *length = sizeof(ipx);
    return true;
}

bool DataGramSocketIPX::from_sockaddr(const sockaddr* address, IMgcNetworkAddress* out)
{
    SOCKADDR_IPX ipx;
    std::memcpy(&ipx, address, sizeof(ipx));
    // The bytes are viewed as unsigned because a plain char of 0xff may be negative and would then
    // print as ffffffff instead of ff.
    const auto* n = reinterpret_cast<const unsigned char*>(ipx.sa_netnum);
    const auto* d = reinterpret_cast<const unsigned char*>(ipx.sa_nodenum);
    // Eight digits, a colon, twelve digits and the terminating NUL make exactly 22.
    char text[22];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", n[0], n[1], n[2], n[3], d[0], d[1],
                  d[2], d[3], d[4], d[5]);
    if (out->set_address(text) != MGC_OK) return false;
    out->set_port(Api().ntohs(ipx.sa_socket));
    out->set_protocol(IMgcNetworkAddress::PROTOCOL_IPX);
    return true;
}

// --- Any protocol through the address-information functions ------------------------------------------------

int DataGramSocketWs2::startup() { return NMgcSocketAPI::startup_v2(); }

// The text is chosen by the protocol stored in m_local, and each form is the all-zero address of
// its family, so the socket is bound to no particular interface.
int DataGramSocketWs2::bind_any_address()
{
    switch (m_local->get_protocol()) {
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV4: return m_local->set_address("0.0.0.0");
    case IMgcNetworkAddress::PROTOCOL_IPX: return m_local->set_address("00000000:000000000000");
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV6: return m_local->set_address("0000:0000:0000:0000:0000:0000:0000:0000");
    default: return MGC_E_NOTAVAILABLE;
    }
}

int DataGramSocketWs2::create_socket()
{
    m_socket = Api().socket(family_of_protocol(m_local->get_protocol()), SOCK_DGRAM, 0);
    return MGC_OK;
}

bool DataGramSocketWs2::to_sockaddr(const IMgcNetworkAddress* address, sockaddr* out, int* length)
{
    const auto& api = Api();
    const char* text = address->get_text();
    // Without the address-information functions this variant cannot place any address.
    if (text == nullptr || api.getaddrinfo == nullptr) return false;
    char port[16];
    // getaddrinfo takes the port as decimal text and puts it into the result in network order, so
    // no htons is needed here.
    std::snprintf(port, sizeof(port), "%d", address->get_port());
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    // With no family given, the text itself decides whether an IPv4 or IPv6 address comes back.
    // Numeric text is not demanded either, so a host name would be looked up, which can block.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (api.getaddrinfo(text, port, &hints, &list) != 0 || list == nullptr) return false;
    // Only the first result is used. The size check protects the copy into the caller's buffer,
    // which must hold kSockaddrBuffer bytes.
    bool fits = list->ai_addr != nullptr && list->ai_addrlen <= static_cast<SIZE_T>(kSockaddrBuffer);
    if (fits) {
        std::memcpy(out, list->ai_addr, list->ai_addrlen);
        *length = static_cast<int>(list->ai_addrlen);
    }
    // The list belongs to the socket library and is released whether or not the address fitted.
    api.freeaddrinfo(list);
    return fits;
}

bool DataGramSocketWs2::from_sockaddr(const sockaddr* address, IMgcNetworkAddress* out)
{
    const auto& api = Api();
    if (api.getnameinfo == nullptr) return false;
    int length;
    // getnameinfo wants the exact size of the address structure. It is taken from the protocol of
    // the local address, since a socket receives from its own family.
    switch (m_local->get_protocol()) {
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV4: length = 16; break;
    case IMgcNetworkAddress::PROTOCOL_IPX: length = 14; break;
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV6: length = 28; break;
    default: length = kSockaddrBuffer;
    }
    char host[1025];
    char service[32];
    // The numeric flags avoid a name lookup for each datagram received and make the service a
    // string of digits, which the strtoul below depends on.
    if (api.getnameinfo(address, length, host, sizeof(host), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    if (out->set_address(host) != MGC_OK) return false;
    out->set_port(static_cast<uint16_t>(std::strtoul(service, nullptr, 10)));
    // The protocol comes from the family in the received address, not from the local one.
    out->set_protocol(protocol_of_family(address->sa_family));
    return true;
}
