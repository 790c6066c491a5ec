// The local-host lookups against a stand-in sockets module that plays hosts with chosen addresses,
// and once against the platform's own module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/util/LocalHost.h"
#include "qvplatform/Modules.h"
#include "support/TempRoot.h"
#include "win/module.h"
#include "win/winsock.h"

namespace {

using namespace Qvpf;

// Runs GetLocalIPv4Address and GetLocalIPv6Address against a replacement Ws2_32.dll export table,
// so a test can choose which addresses the host has and which call fails. SetUp captures the
// platform's exports in g_real, starts the real Winsock, resets g_host and registers the fakes;
// each test then fills g_host, which the fakes read when called. Numeric conversions still reach
// the platform through g_real. The names' order is part of the contract: SetUp and TearDown call
// entries 0 and 1 of the captured table as WSAStartup and WSACleanup.
const char* const kExportNames[] = {"WSAStartup", "WSACleanup", "WSAGetLastError", "gethostname",  "gethostbyname",
                                    "inet_ntoa",  "inet_addr",  "getaddrinfo",     "freeaddrinfo", "getnameinfo"};

// The platform's own exports, which the stand-in borrows for the address arithmetic.
struct Real {
    HOSTENT* (*gethostbyname)(const char*);
    char* (*inetNtoa)(IN_ADDR);
    ULONG (*inetAddr)(const char*);
    INT (*getaddrinfo)(PCSTR, PCSTR, const ADDRINFOA*, PADDRINFOA*);
    void (*freeaddrinfo)(PADDRINFOA);
    INT (*getnameinfo)(const SOCKADDR*, int, PCHAR, DWORD, PCHAR, DWORD, INT);
    // The captured table in kExportNames order. TearDown registers it again, and the last test
    // registers it to get the platform's own answers.
    std::vector<qvp::BuiltinExport> exports;
} g_real;

// What the stand-in host is.
struct Host {
    // A nonzero value is returned from WSAStartup as it is, and that call is not counted in
    // startups.
    int startupResult = 0;
    // The Winsock version reported back, major number in the low byte: MAKEWORD(2, 2) is 2.2,
    // MAKEWORD(1, 1) is 1.1.
    WORD granted = MAKEWORD(2, 2);
    bool hostNameFails = false;
    bool v4LookupFails = false;
    bool v6LookupFails = false;
    std::vector<std::string> v4;  // dotted
    std::vector<std::string> v6;  // any numeric addresses, IPv4 ones included
    // Counts successful starts, so comparing it with cleanups shows whether a lookup released each
    // start it was granted.
    int startups = 0;
    int cleanups = 0;
} g_host;

int FakeStartup(WORD, LPWSADATA data)
{
    // A failed start leaves before the counter, because Winsock wants no cleanup for it.
    if (g_host.startupResult) return g_host.startupResult;
    std::memset(data, 0, sizeof *data);
    data->wVersion = g_host.granted;
    data->wHighVersion = g_host.granted;
    ++g_host.startups;
    return 0;
}

int FakeCleanup()
{
    ++g_host.cleanups;
    return 0;
}

int FakeHostName(char* name, int length)
{
    // "testhost" needs 9 bytes, 8 letters and the terminator; a shorter buffer fails as the real
    // call would.
    if (g_host.hostNameFails || length < 9) return SOCKET_ERROR;
    std::strcpy(name, "testhost");
    return 0;
}

HOSTENT* FakeHostByName(const char* name)
{
    // Static storage keeps the answer alive after the return, as callers of gethostbyname expect;
    // the next call overwrites it.
    static std::vector<IN_ADDR> addresses;
    static std::vector<char*> list;
    static HOSTENT host;
    if (g_host.v4LookupFails || std::strcmp(name, "testhost") != 0) return nullptr;
    addresses.clear();
    for (const auto& text : g_host.v4) {
        IN_ADDR a;
        a.S_un.S_addr = g_real.inetAddr(text.c_str());
        addresses.push_back(a);
    }
    list.clear();
    // Pointers are taken in a second pass, when addresses has stopped growing: a push_back could
    // move the elements and leave earlier pointers dangling.
    for (auto& a : addresses) list.push_back(reinterpret_cast<char*>(&a));
    // The null ends the list. With no v4 addresses it is the sole entry, which is a successful
    // lookup with nothing in it, unlike the nullptr of a failed one.
    list.push_back(nullptr);
    host = {};
    host.h_name = const_cast<char*>("testhost");
    host.h_addrtype = AF_INET;
    host.h_length = 4;
    host.h_addr_list = list.data();
    return &host;
}

// Numeric lookups go to the platform; the host's own name answers the chosen addresses, chained.
INT FakeGetAddrInfo(PCSTR node, PCSTR service, const ADDRINFOA* hints, PADDRINFOA* result)
{
    if (hints && (hints->ai_flags & AI_NUMERICHOST)) return g_real.getaddrinfo(node, service, hints, result);
    *result = nullptr;
    if (g_host.v6LookupFails || std::strcmp(node, "testhost") != 0) return WSAHOST_NOT_FOUND;
    // tail points at the link to fill next. One numeric lookup may return several entries, so
    // after each part it moves on to that part's last ai_next, and the next address is hung there.
    // Text the platform can't parse is skipped.
    PADDRINFOA* tail = result;
    for (const auto& text : g_host.v6) {
        ADDRINFOA numeric{};
        numeric.ai_flags = AI_NUMERICHOST;
        PADDRINFOA part = nullptr;
        if (g_real.getaddrinfo(text.c_str(), nullptr, &numeric, &part) != 0) continue;
        *tail = part;
        while (*tail) tail = &(*tail)->ai_next;
    }
    // Success even when v6 is empty: the result then stays null, and the lookup under test must
    // cope with that.
    return 0;
}

class LocalHostTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        if (g_real.exports.empty()) {
            HMODULE module = LoadLibraryA("Ws2_32");
            ASSERT_NE(module, nullptr);
            for (const char* name : kExportNames) {
                g_real.exports.push_back({name, reinterpret_cast<void*>(GetProcAddress(module, name))});
            }
            g_real.gethostbyname = reinterpret_cast<decltype(g_real.gethostbyname)>(
                reinterpret_cast<void*>(GetProcAddress(module, "gethostbyname")));
            g_real.inetNtoa = reinterpret_cast<decltype(g_real.inetNtoa)>(
                reinterpret_cast<void*>(GetProcAddress(module, "inet_ntoa")));
            g_real.inetAddr = reinterpret_cast<decltype(g_real.inetAddr)>(
                reinterpret_cast<void*>(GetProcAddress(module, "inet_addr")));
            g_real.getaddrinfo = reinterpret_cast<decltype(g_real.getaddrinfo)>(
                reinterpret_cast<void*>(GetProcAddress(module, "getaddrinfo")));
            g_real.freeaddrinfo = reinterpret_cast<decltype(g_real.freeaddrinfo)>(
                reinterpret_cast<void*>(GetProcAddress(module, "freeaddrinfo")));
            g_real.getnameinfo = reinterpret_cast<decltype(g_real.getnameinfo)>(
                reinterpret_cast<void*>(GetProcAddress(module, "getnameinfo")));
            FreeLibrary(module);
        }
        // The stand-in borrows the platform's numeric services, which want a started Winsock.
        WSADATA data;
        // Entry 0 is WSAStartup. This start goes straight to the platform, so it does not disturb
        // the counts in g_host.
        reinterpret_cast<int (*)(WORD, LPWSADATA)>(g_real.exports[0].address)(MAKEWORD(2, 2), &data);
        // g_host is global, so a previous test's addresses and failures would carry over without
        // this reset.
        g_host = Host{};
        UseStandIn({});
    }

    void TearDown() override
    {
        // Entry 1 is WSACleanup, the partner of the start in SetUp.
        reinterpret_cast<int (*)()>(g_real.exports[1].address)();
        qvp::RegisterBuiltinModule(u"Ws2_32.dll", g_real.exports);
    }

    // The stand-in module, without the exports named in missing.
    void UseStandIn(const std::vector<std::string>& missing)
    {
        std::vector<qvp::BuiltinExport> exports = {
            {"WSAStartup", reinterpret_cast<void*>(&FakeStartup)},
            {"WSACleanup", reinterpret_cast<void*>(&FakeCleanup)},
            {"gethostname", reinterpret_cast<void*>(&FakeHostName)},
            {"gethostbyname", reinterpret_cast<void*>(&FakeHostByName)},
            {"inet_ntoa", reinterpret_cast<void*>(g_real.inetNtoa)},
            {"inet_addr", reinterpret_cast<void*>(g_real.inetAddr)},
            {"getaddrinfo", reinterpret_cast<void*>(&FakeGetAddrInfo)},
            {"freeaddrinfo", reinterpret_cast<void*>(g_real.freeaddrinfo)},
            {"getnameinfo", reinterpret_cast<void*>(g_real.getnameinfo)},
        };
        // Dropping an entry makes GetProcAddress find nothing for that name. The table is rebuilt
        // in full on each call, so an export dropped earlier is back the next time.
        std::erase_if(exports, [&](const qvp::BuiltinExport& e) {
            return std::find(missing.begin(), missing.end(), e.name) != missing.end();
        });
        qvp::RegisterBuiltinModule(u"Ws2_32.dll", exports);
    }
};

// One host and the answer expected for it, used for both address families. Status 0 goes with a
// return value of 1, any other status with 0 and an empty text.
struct LookupCase {
    std::vector<std::string> addresses;
    uint16_t status;
    std::string text;
};

TEST_F(LocalHostTest, IPv4AddressChoice)
{
    const LookupCase cases[] = {
        {{"192.168.1.5"}, 0, "192.168.1.5"},
        {{"127.0.0.1", "192.168.1.5", "10.0.0.1"}, 0, "192.168.1.5"},
        {{"127.0.0.1"}, 10, ""},
        {{"169.254.10.20"}, 0, "169.254.10.20"},
        {{"169.254.10.20", "127.0.0.1"}, 0, "169.254.10.20"},
        {{"169.254.1.1", "169.254.2.2"}, 0, "169.254.2.2"},  // only the first link-local waits aside
        {{}, 9, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addresses.empty() ? "none" : c.addresses[0]);
        g_host.v4 = c.addresses;
        // Neither "stale" nor 77 is an expected answer, so a lookup that leaves an output
        // untouched fails the case.
        std::string text = "stale";
        uint16_t status = 77;
        EXPECT_EQ(GetLocalIPv4Address(&text, &status), c.status == 0 ? 1 : 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(g_host.startups, g_host.cleanups);
}

TEST_F(LocalHostTest, IPv6AddressChoice)
{
    const LookupCase cases[] = {
        {{"2001:db8::5"}, 0, "20010db8000000000000000000000005"},
        {{"::1", "127.0.0.1", "2001:db8::5"}, 0, "20010db8000000000000000000000005"},
        {{"::1"}, 10, ""},
        {{"::1", "fe80::1"}, 10, ""},
        {{"fe80::ffff:ffff:ffff:fffd"}, 10, ""},
        {{"fe80::1", "fe80::abcd"}, 0, "fe80000000000000000000000000abcd"},
        {{"fe80::abcd", "fe80::1", "::1"}, 0, "fe80000000000000000000000000abcd"},
        {{"fe80::abcd", "fe80::beef"}, 0, "fe80000000000000000000000000abcd"},
        {{"127.0.0.1"}, 9, ""},
        {{}, 9, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addresses.empty() ? "none" : c.addresses[0]);
        g_host.v6 = c.addresses;
        std::string text = "stale";
        uint16_t status = 77;
        EXPECT_EQ(GetLocalIPv6Address(&text, &status), c.status == 0 ? 1 : 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(g_host.startups, g_host.cleanups);
}

TEST_F(LocalHostTest, FailureStatuses)
{
    uint16_t status = 0;
    std::string text;
    // Both families have a usable address, so each failure below comes from the switch just set
    // and not from an empty host.
    g_host.v4 = {"192.168.1.5"};
    g_host.v6 = {"2001:db8::5"};

    g_host.startupResult = WSASYSNOTREADY;
    EXPECT_EQ(GetLocalIPv4Address(&text, &status), 0);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(GetLocalIPv6Address(&text, &status), 0);
    EXPECT_EQ(status, 5);
    g_host.startupResult = 0;

    // The start succeeds but grants 1.1, which the lookup must refuse with the same status as a
    // failed start.
    g_host.granted = MAKEWORD(1, 1);
    EXPECT_EQ(GetLocalIPv4Address(&text, &status), 0);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(g_host.startups, g_host.cleanups);  // a started Winsock is cleaned up even so
    g_host.granted = MAKEWORD(2, 2);

    g_host.hostNameFails = true;
    EXPECT_EQ(GetLocalIPv4Address(&text, &status), 0);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(GetLocalIPv6Address(&text, &status), 0);
    EXPECT_EQ(status, 6);
    g_host.hostNameFails = false;

    g_host.v4LookupFails = true;
    EXPECT_EQ(GetLocalIPv4Address(&text, &status), 0);
    EXPECT_EQ(status, 7);
    g_host.v6LookupFails = true;
    EXPECT_EQ(GetLocalIPv6Address(&text, &status), 0);
    EXPECT_EQ(status, 113);
    g_host.v4LookupFails = g_host.v6LookupFails = false;
    EXPECT_EQ(g_host.startups, g_host.cleanups);

    UseStandIn({"inet_addr"});
    EXPECT_EQ(GetLocalIPv4Address(&text, &status), 0);
    EXPECT_EQ(status, 8);
    EXPECT_EQ(GetLocalIPv6Address(&text, &status), 1);  // it needs no inet_addr
    // inet_addr is back in this table and getnameinfo is gone.
    UseStandIn({"getnameinfo"});
    EXPECT_EQ(GetLocalIPv6Address(&text, &status), 0);
    EXPECT_EQ(status, 8);
    // The successful IPv6 lookup above had filled text, so an empty string shows that the failure
    // cleared it.
    EXPECT_EQ(text, "");

    // getnameinfo is still missing here, so this also shows that the IPv4 lookup works without it.
    EXPECT_EQ(GetLocalIPv4Address(nullptr, nullptr), 1);  // either pointer may be left out
}

TEST_F(LocalHostTest, ThePlatformsOwnModuleAnswers)
{
    qvp::RegisterBuiltinModule(u"Ws2_32.dll", g_real.exports);
    std::string text;
    uint16_t status = 77;
    int found = GetLocalIPv4Address(&text, &status);
    // What this computer's addresses are is not known here; the answer must be one of these.
    if (found) {
        EXPECT_EQ(status, 0);
        IN_ADDR parsed;
        parsed.S_un.S_addr = g_real.inetAddr(text.c_str());
        // inet_addr gives INADDR_NONE for text that is no dotted address.
        EXPECT_NE(parsed.S_un.S_addr, INADDR_NONE) << text;
        EXPECT_NE(text, "127.0.0.1");
    } else {
        EXPECT_TRUE(status == 7 || status == 9 || status == 10) << status;
    }
    found = GetLocalIPv6Address(&text, &status);
    if (found) {
        EXPECT_EQ(text.size(), 32u);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    } else {
        EXPECT_TRUE(status == 9 || status == 10 || status == 113) << status;
    }
}

}  // namespace
