// The local host's tables and adapter questions: the source-address choice over given tables, and the
// IP Helper back end and adapter lists over this machine's real interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcLocalInterfaces.h"
#include "devplugin/net/MgcLocalNetworkTables.h"
#include "devplugin/net/MgcSocketAPI.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "win/iphlpapi.h"
#include "win/module.h"

namespace {

// Tables given by the test.
class FixedTables : public IMgcLocalNetworkTables {
public:
    // One route as dotted texts; index ties it to the Address entries of the interface it leaves
    // through.
    struct Route {
        const char* destination;
        const char* mask;
        uint32_t index;
    };
    struct Address {
        uint32_t index;
        const char* address;
    };
    // Both lists are copied into members, so a test may pass temporaries.
    FixedTables(std::vector<Route> routes, std::vector<Address> addresses) : m_routes(routes), m_addresses(addresses) {}
    void destroy() override { delete this; }
    CMgcRouteTable* get_route_table(int* err) override
    {
        // Builds a new table on each call, and releasing it falls to the caller. The dotted texts
        // are turned into numbers here, so the tests can state routes readably.
        auto* t = new CMgcRouteTable;
        for (const Route& r : m_routes)
            t->add(new MgcRouteRow{parse_ipv4_number(r.destination), parse_ipv4_number(r.mask), 0, 3, r.index});
        *err = MGC_OK;
        return t;
    }
    int get_interface_count(int* err) override
    {
        *err = MGC_OK;
        return 3;
    }
    // Refuses this table on purpose: the source choice must succeed from routes and addresses
    // alone.
    CMgcInterfaceTable* get_interface_table(int* err) override
    {
        *err = MGC_E_NOTSUPPORTED;
        return nullptr;
    }
    CMgcIpAddressTable* get_address_table(int* err) override
    {
        auto* t = new CMgcIpAddressTable;
        for (const Address& a : m_addresses) t->add(new MgcIpAddressRow{a.index, 0xFFFFFF00u, 1, parse_ipv4_number(a.address)});
        *err = MGC_OK;
        return t;
    }

private:
    std::vector<Route> m_routes;
    std::vector<Address> m_addresses;
};

class ProviderTest : public ::testing::Test {
protected:
    // The provider is one shared instance, so a back end left in place would carry over into later
    // tests.
    void TearDown() override { CMgcLocalNetworkProvider::instance().set_backend(nullptr); }

    // Asks for the source address towards a destination on port 1161. The text and port are
    // written only when an address comes back, and the returned object is destroyed here.
    static int Source(const char* destination, std::string* text, uint16_t* port)
    {
        CMgcReleasePtr<IMgcNetworkAddress> to(mgc_create_network_address_from_text(destination, 1161, nullptr));
        IMgcNetworkAddress* out = nullptr;
        int status = mgc_net_get_source_address(to.get(), &out);
        if (out != nullptr) {
            *text = out->get_text();
            *port = out->get_port();
            out->destroy();
        }
        return status;
    }
};

TEST_F(ProviderTest, LongestPrefixThenDefaultRoute)
{
    // The test keeps no pointer to these tables; releasing them is left to the provider.
    CMgcLocalNetworkProvider::instance().set_backend(new FixedTables(
        {{"0.0.0.0", "0.0.0.0", 1}, {"10.0.0.0", "255.0.0.0", 2}, {"10.1.0.0", "255.255.0.0", 3}},
        {{1, "192.0.2.10"}, {2, "10.0.0.1"}, {3, "10.1.0.1"}}));
    struct Case {
        const char* destination;
        const char* source;
    } cases[] = {{"10.1.2.3", "10.1.0.1"}, {"10.9.9.9", "10.0.0.1"}, {"192.0.2.1", "192.0.2.10"}};
    for (const Case& c : cases) {
        std::string text;
        uint16_t port = 0;
        ASSERT_EQ(Source(c.destination, &text, &port), MGC_OK) << c.destination;
        EXPECT_EQ(text, c.source) << c.destination;
        EXPECT_EQ(port, 1161);  // the source carries the destination's port
    }
}

TEST_F(ProviderTest, RouteOverAnInterfaceWithoutAddressAndNoRouteAtAll)
{
    CMgcLocalNetworkProvider::instance().set_backend(
        new FixedTables({{"10.0.0.0", "255.0.0.0", 7}}, {{1, "192.0.2.10"}}));
    std::string text;
    uint16_t port = 0;
    // The route matches, but it leads to interface 7 and the only address belongs to interface 1.
    EXPECT_EQ(Source("10.2.3.4", &text, &port), MGC_E_INVALIDARG);
    EXPECT_EQ(Source("192.0.2.1", &text, &port), MGC_E_FAIL);
}

// A module that carries the agent's name where a bare name is searched would be loaded by anything
// that asks for it; the agent back end must leave it alone and still refuse.
TEST(LocalTablesTest, AgentBackEndLoadsNothingEvenWhenAModuleOfItsNameExists)
{
    qvtest::TempRoot root;
    std::string system32 = qvp::MapPath(u"C:\\Windows\\System32");
    std::filesystem::create_directories(system32);
    std::ofstream(system32 + "/inetmib1.dll") << R"({"format": "qvresources/1", "strings": {"1": "agent"}})";
    // Proves that the planted file can be loaded. Without this, the refusal below could come
    // merely from a broken fixture.
    HMODULE planted = LoadLibraryExA("inetmib1.dll", nullptr, 0);
    ASSERT_NE(planted, nullptr) << "the fixture must be loadable by its bare name";
    FreeLibrary(planted);

    // Taken after FreeLibrary, so the planted module is not in the baseline and a load by the back
    // end would raise the count.
    const size_t modules = qvp::OpenHandleCount(qvp::HandleKind::Module);
    CMgcInetMibTables* agent = new CMgcInetMibTables;
    EXPECT_EQ(agent->load(), MGC_E_CANNOTOPEN);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules);
    int err = 0;
    // A back end whose load failed must still answer calls, with null and the same error.
    EXPECT_EQ(agent->get_route_table(&err), nullptr);
    EXPECT_EQ(err, MGC_E_CANNOTOPEN);
    agent->destroy();

    // Asked for the agent alone, the provider chooses no back end.
    CMgcLocalNetworkProvider::instance().set_backend(nullptr);
    EXPECT_EQ(CMgcLocalNetworkProvider::instance().select_backend(1), MGC_E_CANNOTOPEN);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules);
}

TEST(LocalTablesTest, IpHelperBackEndReadsThisHostsTables)
{
    CMgcIpHelperTables* helper = new CMgcIpHelperTables;
    ASSERT_EQ(helper->load(), MGC_OK);
    int err = 0;
    // The table belongs to the caller and is released at the end of the scope, independently of
    // helper.
    CMgcReleasePtr<CMgcInterfaceTable> interfaces(helper->get_interface_table(&err));
    ASSERT_TRUE(interfaces) << err;
    bool loopback = false;
    // One row must have both the type and the name; its place in the table doesn't matter.
    for (size_t i = 0; i < interfaces->count(); ++i)
        loopback = loopback || (interfaces->get_at(i)->type == 24 && std::string(interfaces->get_at(i)->description) == "lo");
    EXPECT_TRUE(loopback);
    // The count comes from a call of its own and must agree with the rows of the table.
    EXPECT_EQ(helper->get_interface_count(&err), static_cast<int>(interfaces->count()));
    CMgcReleasePtr<CMgcIpAddressTable> addresses(helper->get_address_table(&err));
    ASSERT_TRUE(addresses) << err;
    bool local = false;
    for (size_t i = 0; i < addresses->count(); ++i) {
        const MgcIpAddressRow* row = addresses->get_at(i);
        if (row->address == 0x7F000001u) {
            local = true;
            EXPECT_EQ(row->mask, 0xFF000000u);  // first dotted part in the high byte
            EXPECT_EQ(row->broadcast, 1u);      // as delivered
        }
    }
    EXPECT_TRUE(local);
    helper->destroy();
}

TEST(LocalInterfacesTest, MacTextsAndTheirLookUp)
{
    const unsigned char bytes[] = {0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0xef};
    // Six pairs of digits, five dashes and the terminator: 12 + 5 + 1 = 18.
    char text[18];
    mgc_mac_text(bytes, text);
    EXPECT_STREQ(text, "00-1A-2B-C3-D4-EF");

    int count = -1;
    int status = mgc_net_get_adapter_count(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &count);
    // What follows depends on the machine's adapters, so a host with none skips here, after the
    // text check that needs no adapter.
    if (status == MGC_E_NOTAVAILABLE) GTEST_SKIP() << "no IPv4 adapter besides loopback here";
    ASSERT_EQ(status, MGC_OK);
    EXPECT_EQ(mgc_net_get_adapter_count(IMgcNetworkAddress::PROTOCOL_IPX, &count), MGC_E_INVALIDARG);
    CMgcByteString* mac = nullptr;
    status = mgc_net_get_mac_address(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, "", &mac);
    // A successful count may still be zero; then there is no MAC address to fetch and the
    // remaining checks have nothing to work on.
    if (count == 0) {
        EXPECT_EQ(status, MGC_E_NOTAVAILABLE);
        return;
    }
    ASSERT_EQ(status, MGC_OK);
    std::string found = mac->c_str();
    mac->destroy();
    EXPECT_TRUE(std::regex_match(found, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << found;
    std::string lower = found;
    // std::tolower needs a value in the unsigned char range, hence the cast before the call.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    bool has = false;
    // The address was found in capitals and is looked up in small letters, so the comparison must
    // ignore case.
    EXPECT_EQ(mgc_net_has_mac_address(lower.c_str(), &has), MGC_OK);
    EXPECT_TRUE(has);
    // An unknown address is an answer, not an error: the status is OK, and has must be changed
    // from true to false.
    EXPECT_EQ(mgc_net_has_mac_address("00-00-5E-00-53-FF", &has), MGC_OK);
    EXPECT_FALSE(has);
    // This address is from a range reserved for documentation, so no adapter is expected to carry
    // it.
    EXPECT_EQ(mgc_net_get_mac_address(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, "198.51.100.77", &mac), MGC_E_NOTAVAILABLE);
    bool available = false;
    // Only the status is checked, since whether the transport is available depends on the machine;
    // the test with faked adapters covers the value.
    EXPECT_EQ(mgc_net_is_transport_available(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &available), MGC_OK);
}

TEST(LocalInterfacesTest, Ipv6SourceTowardsLoopbackIsLoopback)
{
    CMgcReleasePtr<IMgcNetworkAddress> to(mgc_create_network_address_from_text("::1", 161, nullptr));
    IMgcNetworkAddress* out = nullptr;
    int status = mgc_net_get_source_address(to.get(), &out);
    // IPv6 may be turned off on the host, which is no failure of the code under test.
    if (status != MGC_OK) GTEST_SKIP() << "no IPv6 on loopback here (" << status << ")";
    EXPECT_STREQ(out->get_text(), "::1");
    EXPECT_EQ(out->get_port(), 161);
    out->destroy();
    // An address object created without any text has no usable destination and must be refused.
    CMgcReleasePtr<IMgcNetworkAddress> none(mgc_create_network_address(nullptr));
    EXPECT_EQ(mgc_net_get_source_address(none.get(), &out), MGC_E_INVALIDARG);
}

// The adapters the IP Helper library lists, as the test sets them: type and first IPv4 address text.
std::vector<std::pair<UINT, const char*>> g_adapters;

// Stands in for the system call and keeps its two-step use: a call with no buffer or too small a
// one gets the needed size and ERROR_BUFFER_OVERFLOW, and a second call with enough room gets the
// list. With no adapters it reports ERROR_NO_DATA.
ULONG FakeGetAdaptersInfo(PIP_ADAPTER_INFO buffer, PULONG size)
{
    if (g_adapters.empty()) return ERROR_NO_DATA;
    ULONG needed = static_cast<ULONG>(g_adapters.size() * sizeof(IP_ADAPTER_INFO));
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    // Clears the fields that are not set below, so a reader finds zeros and null links there.
    std::memset(buffer, 0, needed);
    for (size_t i = 0; i < g_adapters.size(); ++i) {
        // Links the entries inside the caller's one block; the last gets null, which ends the
        // walk. With two adapters, entry 0 points to entry 1.
        buffer[i].Next = i + 1 < g_adapters.size() ? &buffer[i + 1] : nullptr;
        buffer[i].Index = static_cast<DWORD>(i + 1);
        buffer[i].Type = g_adapters[i].first;
        // The address field is a short fixed array, so g_adapters may hold only dotted IPv4 texts.
        std::strcpy(buffer[i].IpAddressList.IpAddress.String, g_adapters[i].second);
    }
    return ERROR_SUCCESS;
}

// Swaps in the fake for this one name and passes the others on, so the rest of the library keeps
// its real functions.
FARPROC AdapterProc(HMODULE module, LPCSTR name)
{
    if (std::strcmp(name, "GetAdaptersInfo") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FakeGetAdaptersInfo));
    return GetProcAddress(module, name);
}

// Loading and freeing go straight to the platform; they are wrapped only to fill the function
// table the test installs.
HMODULE AdapterLoad(LPCSTR name) { return LoadLibraryA(name); }
HMODULE AdapterLoadEx(LPCSTR name, HANDLE file, DWORD flags) { return LoadLibraryExA(name, file, flags); }
BOOL AdapterFree(HMODULE module) { return FreeLibrary(module); }

TEST(LocalInterfacesTest, OnlyAnAdapterWithAnAddressMakesIpv4Available)
{
    const MgcModuleFunctions modules = {&AdapterLoad, &AdapterLoadEx, &AdapterProc, &AdapterFree};
    // The replacement applies to the whole process until it is taken back at the end of the test.
    // The loop therefore uses EXPECT, which carries on after a failure, where ASSERT would return
    // and skip the reset.
    mgc_set_module_functions(&modules);
    // Loopback alone doesn't count, nor does an Ethernet adapter whose address is still 0.0.0.0.
    // In the last case the second adapter has a real address, so the search must not stop at the
    // first.
    struct Case {
        std::vector<std::pair<UINT, const char*>> adapters;
        bool available;
    } cases[] = {
        {{{MIB_IF_TYPE_LOOPBACK, "127.0.0.1"}}, false},
        {{{MIB_IF_TYPE_LOOPBACK, "127.0.0.1"}, {MIB_IF_TYPE_ETHERNET, "0.0.0.0"}}, false},
        {{{MIB_IF_TYPE_ETHERNET, "0.0.0.0"}, {MIB_IF_TYPE_ETHERNET, "192.0.2.7"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapters.size());
        g_adapters = c.adapters;
        // Starts with the opposite of the expected answer, so a call that leaves the value
        // unwritten fails.
        bool available = !c.available;
        EXPECT_EQ(mgc_net_is_transport_available(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &available), MGC_OK);
        EXPECT_EQ(available, c.available);
    }
    // Restores the real functions before modules, a local of this test, goes out of scope.
    mgc_set_module_functions(nullptr);
    g_adapters.clear();
}

}  // namespace
