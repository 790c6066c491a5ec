// The socket functions of the built-in module "Ws2_32", used as the device plug-in uses them: loaded by
// name, functions by name, Windows' structures and error codes, on the loopback addresses only.
#include <gtest/gtest.h>

#include "win/error.h"
#include "win/module.h"
#include "win/winsock.h"

#include <cstring>
#include <string>

#include "support/TempRoot.h"

namespace {

// F is the plain function type and the answer a pointer to it. A missing function is reported by
// name and the test goes on, so one run lists every name that is missing.
template <class F>
F* Proc(HMODULE m, const char* name)
{
    FARPROC p = GetProcAddress(m, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(p));
}

// Members are initialised in the order they are declared, so m has to stay first: each lookup
// after it uses the handle.
struct Ws2 {
    HMODULE m = LoadLibraryA("ws2_32.dll");
    int (*startup)(WORD, LPWSADATA) = Proc<int(WORD, LPWSADATA)>(m, "WSAStartup");
    int (*cleanup)() = Proc<int()>(m, "WSACleanup");
    int (*lastError)() = Proc<int()>(m, "WSAGetLastError");
    SOCKET (*socket)(int, int, int) = Proc<SOCKET(int, int, int)>(m, "socket");
    int (*bind)(SOCKET, const sockaddr*, int) = Proc<int(SOCKET, const sockaddr*, int)>(m, "bind");
    int (*getsockname)(SOCKET, sockaddr*, int*) = Proc<int(SOCKET, sockaddr*, int*)>(m, "getsockname");
    int (*sendto)(SOCKET, const char*, int, int, const sockaddr*, int) =
        Proc<int(SOCKET, const char*, int, int, const sockaddr*, int)>(m, "sendto");
    int (*recvfrom)(SOCKET, char*, int, int, sockaddr*, int*) =
        Proc<int(SOCKET, char*, int, int, sockaddr*, int*)>(m, "recvfrom");
    int (*select)(int, FD_SET*, FD_SET*, FD_SET*, const TIMEVAL*) =
        Proc<int(int, FD_SET*, FD_SET*, FD_SET*, const TIMEVAL*)>(m, "select");
    int (*closesocket)(SOCKET) = Proc<int(SOCKET)>(m, "closesocket");
    ULONG (*inet_addr)(const char*) = Proc<ULONG(const char*)>(m, "inet_addr");
    ~Ws2() { FreeLibrary(m); }
};

// ws is a member, so the module is loaded before SetUp runs and freed after TearDown has called
// its cleanup function.
class SocketModuleTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(ws.m, nullptr);
        WSADATA data;
        // 0x0202 is version 2.2. Each test runs between this startup and the cleanup in TearDown.
        ASSERT_EQ(ws.startup(0x0202, &data), 0);
        EXPECT_EQ(data.wVersion, 0x0202);
    }
    void TearDown() override { ws.cleanup(); }

    // A UDP socket bound to the loopback address on a free port; its address in *bound.
    SOCKET Bound(SOCKADDR_IN* bound)
    {
        SOCKET s = ws.socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_NE(s, INVALID_SOCKET);
        SOCKADDR_IN in{};
        in.sin_family = AF_INET;
        in.sin_addr.S_un.S_addr = ws.inet_addr("127.0.0.1");
        EXPECT_EQ(ws.bind(s, reinterpret_cast<sockaddr*>(&in), 128), 0);  // Windows takes a longer buffer
        // The length goes in as the buffer's size and comes back as the address's, 16 for IPv4.
        int len = sizeof(*bound);
        EXPECT_EQ(ws.getsockname(s, reinterpret_cast<sockaddr*>(bound), &len), 0);
        EXPECT_EQ(len, 16);
        return s;
    }

    Ws2 ws;
};

// A plain TEST, because the fixture would already have called WSAStartup.
TEST(SocketModuleStartupTest, SocketsNeedStartup)
{
    // Declared before ws, so it is destroyed after the module has been freed.
    qvtest::TempRoot root;
    Ws2 ws;
    EXPECT_EQ(ws.socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(ws.lastError(), WSANOTINITIALISED);
    EXPECT_EQ(ws.cleanup(), SOCKET_ERROR);
}

TEST_F(SocketModuleTest, DatagramRoundTripWithWindowsLayouts)
{
    SOCKADDR_IN a{}, b{};
    SOCKET sa = Bound(&a), sb = Bound(&b);
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_NE(a.sin_port, 0);
    EXPECT_EQ(ws.sendto(sa, "hello", 5, 0, reinterpret_cast<sockaddr*>(&b), sizeof(b)), 5);

    // Windows' set is a count and an array of sockets, not a bit mask, so it can be filled by
    // hand.
    FD_SET readable{};
    readable.fd_count = 1;
    readable.fd_array[0] = sb;
    TIMEVAL wait{2, 0};
    // The first argument has no meaning on Windows. The assertion matters: recvfrom on a socket
    // with nothing to read would block the test.
    ASSERT_EQ(ws.select(0, &readable, nullptr, nullptr, &wait), 1);
    EXPECT_EQ(readable.fd_count, 1u);
    char buffer[16] = {};
    SOCKADDR_IN from{};
    int fromLength = 128;  // a caller's larger buffer is fine; the length becomes the address size
    // As long as the 128 that fromLength promises. The address is copied out afterwards, as a char
    // array need not be aligned for it.
    char big[128];
    EXPECT_EQ(ws.recvfrom(sb, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(big), &fromLength), 5);
    std::memcpy(&from, big, sizeof(from));
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(fromLength, 16);
    // The answer names the sender, socket sa, with the port it was given when bound.
    EXPECT_EQ(from.sin_port, a.sin_port);
    EXPECT_EQ(from.sin_addr.S_un.S_addr, ws.inet_addr("127.0.0.1"));

    // Nothing more: a zero wait polls and answers 0, leaving the set empty.
    readable.fd_count = 1;
    readable.fd_array[0] = sb;
    TIMEVAL poll{0, 0};
    EXPECT_EQ(ws.select(0, &readable, nullptr, nullptr, &poll), 0);
    EXPECT_EQ(readable.fd_count, 0u);

    // A datagram longer than the buffer fills it and reports WSAEMSGSIZE, as on Windows.
    EXPECT_EQ(ws.sendto(sa, "0123456789", 10, 0, reinterpret_cast<sockaddr*>(&b), sizeof(b)), 10);
    readable.fd_count = 1;
    readable.fd_array[0] = sb;
    // The timeout is const for select, so wait still holds its two seconds.
    ASSERT_EQ(ws.select(0, &readable, nullptr, nullptr, &wait), 1);
    // A caller that does not want the sender's address passes null for both arguments.
    EXPECT_EQ(ws.recvfrom(sb, buffer, 4, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(ws.lastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    EXPECT_EQ(ws.closesocket(sa), 0);
    EXPECT_EQ(ws.closesocket(sb), 0);
    // A closed socket's handle is no longer a socket, and using it again gives an error of its
    // own.
    EXPECT_EQ(ws.closesocket(sa), SOCKET_ERROR);
    EXPECT_EQ(ws.lastError(), WSAENOTSOCK);
}

TEST_F(SocketModuleTest, SecondBindOfOnePortFails)
{
    SOCKADDR_IN a{};
    SOCKET sa = Bound(&a);
    SOCKET sb = ws.socket(AF_INET, SOCK_DGRAM, 0);
    // Bound left the real port in a, so this asks for exactly the address sa already holds.
    EXPECT_EQ(ws.bind(sb, reinterpret_cast<sockaddr*>(&a), sizeof(a)), SOCKET_ERROR);
    EXPECT_EQ(ws.lastError(), WSAEADDRINUSE);
    ws.closesocket(sa);
    ws.closesocket(sb);
}

TEST_F(SocketModuleTest, IpxDoesNotExistHere)
{
    // The refusal concerns the address family, so a caller can tell a missing protocol from a
    // failed startup.
    EXPECT_EQ(ws.socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX), INVALID_SOCKET);
    EXPECT_EQ(ws.lastError(), WSAEAFNOSUPPORT);
}

TEST_F(SocketModuleTest, Ipv6DatagramOnLoopback)
{
    SOCKET s = ws.socket(AF_INET6, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    SOCKADDR_IN6 in{};
    in.sin6_family = AF_INET6;
    // A final byte of 1 after fifteen zeros is ::1, the loopback address; the port stays 0 for a
    // free one.
    in.sin6_addr.u.Byte[15] = 1;
    ASSERT_EQ(ws.bind(s, reinterpret_cast<sockaddr*>(&in), sizeof(in)), 0);
    SOCKADDR_IN6 bound{};
    int len = sizeof(bound);
    ASSERT_EQ(ws.getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len), 0);
    // 2 bytes family, 2 port, 4 flow information, 16 address and 4 scope make 28.
    EXPECT_EQ(len, 28);
    // The socket sends to its own address, so one socket serves both ends and the sender's port
    // must equal the bound one.
    EXPECT_EQ(ws.sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 1);
    char c = 0;
    SOCKADDR_IN6 from{};
    int fromLength = sizeof(from);
    EXPECT_EQ(ws.recvfrom(s, &c, 1, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 1);
    EXPECT_EQ(from.sin6_family, AF_INET6);
    EXPECT_EQ(from.sin6_port, bound.sin6_port);
    ws.closesocket(s);
}

}  // namespace
