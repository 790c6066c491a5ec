// The socket function table and the datagram socket: loaded from the platform's socket module, and
// through a socket layer the test puts in its place to make functions missing, to shorten a send, or to
// stand in for IPX, which this system does not have.
#include <gtest/gtest.h>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/DataGramSocket.h"
#include "devplugin/net/MgcNetworkService.h"
#include "devplugin/net/MgcSocketAPI.h"
#include "win/error.h"

#include <cstring>
#include <atomic>
#include <map>
#include <thread>
#include <vector>
#include <string>

namespace {

// The platform's module with some exports replaced or removed.
struct Layer {
    // Looked up after missing, so a name present in both maps counts as missing.
    std::map<std::string, FARPROC> replaced;
    std::map<std::string, DWORD> missing;  // name -> the error GetProcAddress reports
    // Loads that succeeded, and calls to free. The tests compare the two to see that a failed load
    // gives its library back.
    int loads = 0, frees = 0;
    // Set before the load is tried, so it also names a library that could not be loaded.
    std::string lastLoaded;
};
// The module functions are plain function pointers without a context argument, so they reach the
// running test's layer through this global. It is null outside a SocketLayerTest.
Layer* g_layer = nullptr;

HMODULE TestLoad(LPCSTR name)
{
    g_layer->lastLoaded = name;
    HMODULE h = LoadLibraryA(name);
    if (h != nullptr) ++g_layer->loads;
    return h;
}
// Counts like TestLoad, so the tests hold whichever of the two load calls the code under test
// uses.
HMODULE TestLoadEx(LPCSTR name, HANDLE file, DWORD flags)
{
    g_layer->lastLoaded = name;
    HMODULE h = LoadLibraryExA(name, file, flags);
    if (h != nullptr) ++g_layer->loads;
    return h;
}
// Looks a name up as missing first, then as replaced, and otherwise asks the real module. The name
// must be a string, not an ordinal, because it is turned into a map key.
FARPROC TestProc(HMODULE module, LPCSTR name)
{
    auto m = g_layer->missing.find(name);
    if (m != g_layer->missing.end()) {
        // The caller tells the failures apart by GetLastError: ERROR_PROC_NOT_FOUND on an optional
        // function is tolerated, another error is not. The code must therefore be set right before
        // the null return.
        SetLastError(m->second);
        return nullptr;
    }
    auto r = g_layer->replaced.find(name);
    return r != g_layer->replaced.end() ? r->second : GetProcAddress(module, name);
}
BOOL TestFree(HMODULE module)
{
    ++g_layer->frees;
    return FreeLibrary(module);
}
const MgcModuleFunctions kTestModules = {&TestLoad, &TestLoadEx, &TestProc, &TestFree};

// Lets functions of different signatures share one map. The pointer may only be called after it
// has been cast back to its exact type, so a replacement must match the signature and calling
// convention of the export it stands for.
template <class F>
FARPROC Untyped(F* f)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

class SocketLayerTest : public ::testing::Test {
protected:
    // The layer is set before the functions are installed, since they use g_layer without a null
    // check. TearDown undoes the two steps in reverse order for the same reason. The load counts
    // in the tests also rely on a table loaded by an earlier test not being reused.
    void SetUp() override
    {
        g_layer = &layer_;
        mgc_set_module_functions(&kTestModules);
    }
    void TearDown() override
    {
        mgc_set_module_functions(nullptr);
        g_layer = nullptr;
    }
    // GoogleTest builds a new fixture object for each test, so the maps start empty and the
    // counters at zero.
    Layer layer_;
};

TEST_F(SocketLayerTest, AllFunctionsFound)
{
    EXPECT_EQ(NMgcSocketAPI::load(), 0);
    EXPECT_TRUE(NMgcSocketAPI::is_ws2_available());
    EXPECT_TRUE(NMgcSocketAPI::is_loaded());
    EXPECT_EQ(layer_.lastLoaded, "ws2_32.dll");
    EXPECT_EQ(layer_.loads, 1);
    // Calls through the loaded table, which shows that the entry is usable and not just non-null.
    // On a little-endian machine the two bytes change places.
    EXPECT_EQ(NMgcSocketAPI::api().htons(0x1234), 0x3412);
}

TEST_F(SocketLayerTest, ConcurrentCallersLoadOnce)
{
    std::vector<std::thread> threads;
    // Atomic because eight threads may add to it. The layer's own load counter is a plain int and
    // depends on load() letting one thread at a time do the work.
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&failures] {
            if (NMgcSocketAPI::load() != 0) ++failures;
        });
    // The threads must have ended before the counters are read, and before TearDown sets g_layer
    // to null.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(layer_.loads, 1);
}

TEST_F(SocketLayerTest, MissingAddressInformationSelectsTheOlderService)
{
    // An optional function that is not found does not fail the load, it only switches
    // is_ws2_available off. getaddrinfo is looked up before this one and stays set; freeaddrinfo
    // comes later and is left null.
    layer_.missing["getnameinfo"] = ERROR_PROC_NOT_FOUND;
    EXPECT_EQ(NMgcSocketAPI::load(), 0);
    EXPECT_FALSE(NMgcSocketAPI::is_ws2_available());
    EXPECT_NE(NMgcSocketAPI::api().getaddrinfo, nullptr);
    EXPECT_EQ(NMgcSocketAPI::api().freeaddrinfo, nullptr);  // the later optional entries stay empty
}

TEST_F(SocketLayerTest, OptionalFunctionFailingOtherwiseFailsTheLoad)
{
    // The same kind of optional function, but with an error other than "not found". That is no
    // sign of an older system, so the whole load fails.
    layer_.missing["getaddrinfo"] = ERROR_ACCESS_DENIED;
    EXPECT_EQ(NMgcSocketAPI::load(), -1);
    EXPECT_FALSE(NMgcSocketAPI::is_loaded());
}

TEST_F(SocketLayerTest, MissingRequiredFunctionFreesTheLibraryAndTriesNoOther)
{
    // The error code is the one tolerated for getnameinfo above, but select is required, so here
    // it ends the load.
    layer_.missing["select"] = ERROR_PROC_NOT_FOUND;
    EXPECT_EQ(NMgcSocketAPI::load(), -1);
    EXPECT_EQ(layer_.loads, 1);
    // One load and one free: the failed attempt keeps no reference to the library.
    EXPECT_EQ(layer_.frees, 1);
    EXPECT_EQ(layer_.lastLoaded, "ws2_32.dll");
    EXPECT_FALSE(NMgcSocketAPI::is_ws2_available());
    // The next call loads again, and succeeds once the function is there.
    layer_.missing.clear();
    EXPECT_EQ(NMgcSocketAPI::load(), 0);
}

int WSAAPI FailingStartup(WORD, LPWSADATA) { return WSASYSNOTREADY; }
// A global for the same reason as g_layer: the replacement takes no argument that could carry a
// counter.
int g_cleanups = 0;
int WSAAPI CountingCleanup()
{
    ++g_cleanups;
    return 0;
}

TEST_F(SocketLayerTest, FailedStartupIsNotCleanedUp)
{
    layer_.replaced["WSAStartup"] = Untyped(&FailingStartup);
    layer_.replaced["WSACleanup"] = Untyped(&CountingCleanup);
    g_cleanups = 0;
    int status = 0;
    {
        // The inner block makes the guard's destructor run before the count is checked. Winsock
        // wants one WSACleanup for each successful WSAStartup, so after a failed startup the
        // destructor must not call it.
        CMgcWinsock2Startup guard(&status);
        EXPECT_EQ(status, -1);
    }
    EXPECT_EQ(g_cleanups, 0);
    IMgcDataGramSocket* socket = nullptr;
    // Creating a socket needs the same startup, so its failure comes back as -1 and the output
    // stays null.
    EXPECT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &socket), -1);
    EXPECT_EQ(socket, nullptr);
}

// --- The datagram socket on loopback ------------------------------------------------------------------

IMgcNetworkAddress* Loopback(uint16_t port, const char* text = "127.0.0.1")
{
    // With no status pointer, a text that cannot be read shows only as a null result. The caller
    // releases the address.
    return mgc_create_network_address_from_text(text, port, nullptr);
}

TEST(DataGramSocketTest, RoundTripOnLoopback)
{
    IMgcDataGramSocket* a = nullptr;
    IMgcDataGramSocket* b = nullptr;
    ASSERT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &a), 0);
    // Each socket gets its owner right after the check, so a later ASSERT that leaves the test
    // early still releases it.
    CMgcReleasePtr<IMgcDataGramSocket> ownA(a);
    ASSERT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &b), 0);
    CMgcReleasePtr<IMgcDataGramSocket> ownB(b);
    uint16_t portB = b->get_local_address()->get_port();
    EXPECT_NE(portB, 0);  // the port the system chose
    EXPECT_STREQ(b->get_local_address()->get_text(), "0.0.0.0");

    CMgcReleasePtr<IMgcNetworkAddress> to(Loopback(portB));
    ASSERT_EQ(a->send("abc", 3, to.get()), 0);
    char buffer[8] = {};
    int received = 0;
    IMgcNetworkAddress* from = nullptr;
    ASSERT_EQ(b->receive(buffer, sizeof(buffer), 1000, &received, &from), 0);
    CMgcReleasePtr<IMgcNetworkAddress> sender(from);
    EXPECT_EQ(received, 3);
    EXPECT_STREQ(from->get_text(), "127.0.0.1");
    EXPECT_EQ(from->get_protocol(), IMgcNetworkAddress::PROTOCOL_UDP_IPV4);
    // The sender's port is the one the first socket was bound to, so an answer sent to this
    // address would reach it.
    EXPECT_EQ(from->get_port(), a->get_local_address()->get_port());

    // Nothing more: a zero time-out only polls.
    EXPECT_EQ(b->receive(buffer, sizeof(buffer), 0, &received, &from), MGS_E_TIMEOUT);
    EXPECT_EQ(from, nullptr);

    // A datagram longer than the buffer is reported as a receive failure with a negative count.
    ASSERT_EQ(a->send("0123456789", 10, to.get()), 0);
    EXPECT_EQ(b->receive(buffer, 4, 1000, &received, &from), MGS_E_RECEIVE);
    EXPECT_LT(received, 0);

    // Broadcasts: the limited broadcast text is a valid destination once allowed.
    EXPECT_EQ(a->set_broadcast(true), 0);
    // inet_addr returns the same value for this text as for an unreadable one, so the protocol
    // check shows that the two cases are kept apart. Nothing is sent to this address.
    CMgcReleasePtr<IMgcNetworkAddress> all(Loopback(9, "255.255.255.255"));
    EXPECT_EQ(all->get_protocol(), IMgcNetworkAddress::PROTOCOL_UDP_IPV4);

    // A null buffer with a length of 3 is refused as an argument error before it can reach sendto.
    EXPECT_EQ(a->send(nullptr, 3, to.get()), -2);
    EXPECT_EQ(a->join_multicast_group("239.255.0.1"), 0);
}

TEST(DataGramSocketTest, SecondSocketOnAPortFails)
{
    IMgcDataGramSocket* a = nullptr;
    ASSERT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &a), 0);
    CMgcReleasePtr<IMgcDataGramSocket> own(a);
    IMgcDataGramSocket* b = nullptr;
    // The first socket still holds the port, and a second one must get a bind error and no object,
    // not a share of the port.
    EXPECT_EQ(mgc_create_datagram_socket_on_port(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, a->get_local_address()->get_port(),
                                                 &b),
              MGS_E_BIND);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_NO_TRANSPORT, &b), -2);
    EXPECT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, nullptr), -2);
}

TEST(DataGramSocketTest, Ipv6OnLoopback)
{
    IMgcDataGramSocket* a = nullptr;
    ASSERT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_UDP_IPV6, &a), 0);
    CMgcReleasePtr<IMgcDataGramSocket> own(a);
    EXPECT_EQ(a->get_local_address()->get_protocol(), IMgcNetworkAddress::PROTOCOL_UDP_IPV6);
    EXPECT_EQ(a->set_broadcast(true), 0);  // nothing to do for IPv6
    // One socket sends to itself here, so the sender that receive reports must be its own loopback
    // address.
    CMgcReleasePtr<IMgcNetworkAddress> self(Loopback(a->get_local_address()->get_port(), "::1"));
    ASSERT_EQ(a->send("x", 1, self.get()), 0);
    char c = 0;
    int received = 0;
    IMgcNetworkAddress* from = nullptr;
    ASSERT_EQ(a->receive(&c, 1, 1000, &received, &from), 0);
    CMgcReleasePtr<IMgcNetworkAddress> sender(from);
    EXPECT_STREQ(from->get_text(), "::1");
    EXPECT_EQ(from->get_protocol(), IMgcNetworkAddress::PROTOCOL_UDP_IPV6);
    EXPECT_EQ(a->join_multicast_group("ff02::1:3"), 0);
    // The text ends in "::", a form that ipv6_text_to_bytes refuses with -2, and the join passes
    // that status on.
    EXPECT_EQ(a->join_multicast_group("ff02::"), -2);
}

TEST(DataGramSocketTest, IpxCannotBeOpenedHere)
{
    IMgcDataGramSocket* socket = nullptr;
    // This test does not use the fixture, so the platform's own socket function is asked. Its
    // refusal has a status of its own, apart from the -1 of a failed load or startup.
    EXPECT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_IPX, &socket), MGS_E_SOCKET);
    EXPECT_EQ(socket, nullptr);
}

// --- A socket layer that offers IPX, and one that sends short ------------------------------------------

SOCKADDR_IPX g_ipxSent{};
int g_ipxSentLength = 0;

// The handle 77 belongs to no real socket. It works because the other replacements ignore it, and
// it must never reach a real function, which is why closesocket is replaced as well.
SOCKET WSAAPI IpxSocket(int af, int type, int protocol)
{
    return af == AF_IPX && type == SOCK_DGRAM && protocol == NSPROTO_IPX ? 77 : INVALID_SOCKET;
}
int WSAAPI IpxBind(SOCKET, const sockaddr* name, int) { return name->sa_family == AF_IPX ? 0 : SOCKET_ERROR; }
// Network and node stay zero, so the local address reads as "00000000:000000000000".
int WSAAPI IpxGetSockName(SOCKET, sockaddr* name, int* length)
{
    SOCKADDR_IPX local{};
    local.sa_family = AF_IPX;
    local.sa_socket = 0x3412;  // 0x1234 in network order
    std::memcpy(name, &local, sizeof(local));
    *length = sizeof(local);
    return 0;
}
// Keeps the destination for the test to inspect. Returning the full length is what counts as a
// complete send.
int WSAAPI IpxSendTo(SOCKET, const char*, int length, int, const sockaddr* to, int)
{
    std::memcpy(&g_ipxSent, to, sizeof(g_ipxSent));
    g_ipxSentLength = length;
    return length;
}
// Reports the sockets in the set as ready at once, so receive goes straight on to recvfrom and the
// time-out plays no part.
int WSAAPI IpxSelect(int, FD_SET* readable, FD_SET*, FD_SET*, const TIMEVAL*) { return readable->fd_count; }
int WSAAPI IpxRecvFrom(SOCKET, char* buffer, int, int, sockaddr* from, int* length)
{
    SOCKADDR_IPX sender{};
    sender.sa_family = AF_IPX;
    const char net[4] = {0, 0, 0, 1};
    const char node[6] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, static_cast<char>(0xff)};
    std::memcpy(sender.sa_netnum, net, 4);
    std::memcpy(sender.sa_nodenum, node, 6);
    // Network order for port 161: 0x00A1 with its bytes swapped is 0xA100.
    sender.sa_socket = 0xa100;
    std::memcpy(from, &sender, sizeof(sender));
    *length = sizeof(sender);
    buffer[0] = 'i';
    return 1;
}
int WSAAPI IpxClose(SOCKET) { return 0; }

TEST_F(SocketLayerTest, IpxThroughASocketLayerThatHasIt)
{
    // The replacements have to be in place before the first socket is created, because creating it
    // loads the function table.
    layer_.replaced["socket"] = Untyped(&IpxSocket);
    layer_.replaced["bind"] = Untyped(&IpxBind);
    layer_.replaced["getsockname"] = Untyped(&IpxGetSockName);
    layer_.replaced["sendto"] = Untyped(&IpxSendTo);
    layer_.replaced["select"] = Untyped(&IpxSelect);
    layer_.replaced["recvfrom"] = Untyped(&IpxRecvFrom);
    layer_.replaced["closesocket"] = Untyped(&IpxClose);
    IMgcDataGramSocket* socket = nullptr;
    ASSERT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_IPX, &socket), 0);
    CMgcReleasePtr<IMgcDataGramSocket> own(socket);
    EXPECT_STREQ(socket->get_local_address()->get_text(), "00000000:000000000000");
    EXPECT_EQ(socket->get_local_address()->get_port(), 0x1234);

    CMgcReleasePtr<IMgcNetworkAddress> to(mgc_create_network_address_from_text("0000000A:0000C0A80101", 0x0455, nullptr));
    ASSERT_EQ(socket->send("hi", 2, to.get()), 0);
    EXPECT_EQ(g_ipxSentLength, 2);
    EXPECT_EQ(g_ipxSent.sa_family, AF_IPX);
    // The address fields are arrays of char, so 0xc0 would compare as -64 where char is signed.
    // The text splits into network bytes 00 00 00 0A and node bytes 00 00 C0 A8 01 01.
    EXPECT_EQ(static_cast<unsigned char>(g_ipxSent.sa_netnum[3]), 0x0a);
    EXPECT_EQ(static_cast<unsigned char>(g_ipxSent.sa_nodenum[2]), 0xc0);
    EXPECT_EQ(static_cast<unsigned char>(g_ipxSent.sa_nodenum[5]), 0x01);
    // Port 0x0455 in network order.
    EXPECT_EQ(g_ipxSent.sa_socket, 0x5504);

    char c = 0;
    int received = 0;
    IMgcNetworkAddress* from = nullptr;
    ASSERT_EQ(socket->receive(&c, 1, 100, &received, &from), 0);
    CMgcReleasePtr<IMgcNetworkAddress> sender(from);
    EXPECT_STREQ(from->get_text(), "00000001:0a0b0c0d0eff");
    EXPECT_EQ(from->get_protocol(), IMgcNetworkAddress::PROTOCOL_IPX);
    EXPECT_EQ(from->get_port(), 161);
    // Joining an IPv4 group on an IPX socket is an argument error.
    EXPECT_EQ(socket->join_multicast_group("239.255.0.1"), -2);
}

int WSAAPI ShortSendTo(SOCKET, const char*, int length, int, const sockaddr*, int) { return length - 1; }

TEST_F(SocketLayerTest, AShortSendIsAFailure)
{
    // Only sendto is replaced, so the socket itself is real. Of 3 bytes the replacement reports 2,
    // and since a datagram cannot be continued, this has to be a failure and not a partial
    // success.
    layer_.replaced["sendto"] = Untyped(&ShortSendTo);
    IMgcDataGramSocket* socket = nullptr;
    ASSERT_EQ(mgc_create_datagram_socket(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &socket), 0);
    CMgcReleasePtr<IMgcDataGramSocket> own(socket);
    CMgcReleasePtr<IMgcNetworkAddress> to(Loopback(9));
    EXPECT_EQ(socket->send("abc", 3, to.get()), MGS_E_SEND);
}

}  // namespace
