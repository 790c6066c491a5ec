// Address texts and the two network services: which protocol a text names, its normal form, and the
// address object built on them.
#include <gtest/gtest.h>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcNetworkService.h"

#include <cstring>
#include <string>

namespace {

using EProtocol = IMgcNetworkAddress::EProtocol;

// One text with the status and protocol expected from each service. The columns differ on purpose:
// a text the older service cannot read gives -7 there, while the same text may be valid for the
// newer one, or refused by it with -1.
struct ProtocolCase {
    const char* text;
    int ws2Status;
    EProtocol ws2;
    int ws1Status;
    EProtocol ws1;
};

TEST(NetworkServiceTest, ProtocolOfATextInBothServices)
{
    const ProtocolCase cases[] = {
        {"192.168.1.10", 0, IMgcNetworkAddress::PROTOCOL_UDP_IPV4, 0, IMgcNetworkAddress::PROTOCOL_UDP_IPV4},
        {"FE80::1", 0, IMgcNetworkAddress::PROTOCOL_UDP_IPV6, -7, IMgcNetworkAddress::PROTOCOL_UNSET},
        {"fe80::1%4", 0, IMgcNetworkAddress::PROTOCOL_UDP_IPV6, -7, IMgcNetworkAddress::PROTOCOL_UNSET},
        {"0000000A:0000C0A80101", 0, IMgcNetworkAddress::PROTOCOL_IPX, 0, IMgcNetworkAddress::PROTOCOL_IPX},
        {"1.2.3.4x", -1, IMgcNetworkAddress::PROTOCOL_UNSET, -7, IMgcNetworkAddress::PROTOCOL_UNSET},
        {"256.1.1.1", -1, IMgcNetworkAddress::PROTOCOL_UNSET, -7, IMgcNetworkAddress::PROTOCOL_UNSET},
        {"printer1", -1, IMgcNetworkAddress::PROTOCOL_UNSET, -7, IMgcNetworkAddress::PROTOCOL_UNSET},
        {"1.2.3", 0, IMgcNetworkAddress::PROTOCOL_UDP_IPV4, -7, IMgcNetworkAddress::PROTOCOL_UNSET},
    };
    CMgcNetworkServiceWs2 ws2;
    CMgcNetworkServiceWs1 ws1;
    for (const ProtocolCase& c : cases) {
        // The start value appears in no expected column, so a match proves that get_protocol wrote
        // its output, also on failure, where PROTOCOL_UNSET is expected.
        EProtocol p = IMgcNetworkAddress::PROTOCOL_NO_TRANSPORT;
        EXPECT_EQ(ws2.get_protocol(c.text, &p), c.ws2Status) << c.text;
        EXPECT_EQ(p, c.ws2) << c.text;
        // Set back so that the Ws1 check cannot pass on the value the Ws2 call left behind.
        p = IMgcNetworkAddress::PROTOCOL_NO_TRANSPORT;
        EXPECT_EQ(ws1.get_protocol(c.text, &p), c.ws1Status) << c.text;
        EXPECT_EQ(p, c.ws1) << c.text;
    }
}

// Runs normalize_address and hands the result over as a std::string, so that the tests need not
// release anything. A call that yields no string gives an empty text, which matches none of the
// expected forms below.
std::string Normal(IMgcNetworkService& service, const char* text, int* status)
{
    CMgcByteString* out = nullptr;
    *status = service.normalize_address(text, &out);
    // The text has to be copied before destroy, because c_str points into the object that destroy
    // ends.
    std::string s = out != nullptr ? out->c_str() : "";
    if (out != nullptr) out->destroy();
    return s;
}

TEST(NetworkServiceTest, NormalForms)
{
    CMgcNetworkServiceWs2 ws2;
    CMgcNetworkServiceWs1 ws1;
    int status = 0;
    // Leading zeros are dropped and the part is read as decimal: "010" becomes 10, not the 8 that
    // an octal reading would give.
    EXPECT_EQ(Normal(ws1, "010.1.1.001", &status), "10.1.1.1");
    EXPECT_EQ(Normal(ws2, "0:0:0:0:0:0:0:1", &status), "::1");
    // The zone after the percent sign is part of the normal form. Dropping it would make
    // link-local addresses on different interfaces look the same.
    EXPECT_EQ(Normal(ws2, "fe80::1%4", &status), "fe80::1%4");
    EXPECT_EQ(Normal(ws2, "0000000A:0000C0A80101", &status), "0000000A:0000C0A80101");
    bool equal = false;
    // The two texts differ as strings but share the normal form "::1", so a plain string
    // comparison would fail here.
    EXPECT_EQ(ws2.compare_address("::1", "0:0:0:0:0:0:0:1", &equal), 0);
    EXPECT_TRUE(equal);
    // A text that the service cannot read makes the comparison fail with -7. It is not reported as
    // a mere difference, so callers must look at the status before the flag.
    EXPECT_EQ(ws1.compare_address("10.0.0.1", "::1", &equal), -7);
}

TEST(NetworkServiceTest, ServicePortsAndLocalHost)
{
    CMgcNetworkServiceWs2 ws2;
    CMgcNetworkServiceWs1 ws1;
    uint16_t port = 0;
    // The port comes back in host order: 161 is 0x00A1, and without the swap from network order
    // the result would be 0xA100, or 41216.
    EXPECT_EQ(ws2.get_service_port("snmp", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &port), 0);
    EXPECT_EQ(port, 161);
    port = 0;
    EXPECT_EQ(ws1.get_service_port("snmp", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, &port), 0);
    EXPECT_EQ(port, 161);
    // The casts give both list elements one type. Without them the braces would hold two unrelated
    // pointer types and the loop would not compile.
    for (IMgcNetworkService* service : {static_cast<IMgcNetworkService*>(&ws2), static_cast<IMgcNetworkService*>(&ws1)}) {
        IMgcAddressList* list = nullptr;
        ASSERT_EQ(service->resolve_addresses("localhost", &list), 0);
        // Takes the list at once, so it is released at the end of each pass.
        CMgcReleasePtr<IMgcAddressList> owned(list);
        int status = 0;
        IMgcListPosition<IMgcNetworkAddress>* position = list->get_head_position(&status);
        bool loopback = false;
        // get_next moves the position in place and get_at gives null past the last entry, which
        // ends the loop. Either loopback form counts, since the system decides which ones
        // "localhost" resolves to.
        for (IMgcNetworkAddress* a = list->get_at(position); a; list->get_next(position), a = list->get_at(position))
            loopback = loopback || std::string(a->get_text()) == "127.0.0.1" || std::string(a->get_text()) == "::1";
        // The position is a separate object handed out by the list and goes back to it while the
        // list still exists.
        list->release_position(position);
        EXPECT_TRUE(loopback);
    }
    IMgcNetworkAddress* local = nullptr;
    EXPECT_EQ(ws2.get_local_address(IMgcNetworkAddress::PROTOCOL_IPX, &local), -5);
    EXPECT_EQ(local, nullptr);
}

TEST(NetworkAddressTest, TextsProtocolsAndPorts)
{
    int status = 0;
    CMgcReleasePtr<IMgcNetworkAddress> a(mgc_create_network_address(&status));
    // The new address has no protocol yet, so set_address accepts the text and derives the
    // protocol from it, storing the letters in lower case.
    EXPECT_EQ(a->set_address("FE80::AB"), 0);
    EXPECT_STREQ(a->get_text(), "fe80::ab");
    EXPECT_EQ(a->get_protocol(), IMgcNetworkAddress::PROTOCOL_UDP_IPV6);
    EXPECT_EQ(a->set("ABG", IMgcNetworkAddress::PROTOCOL_UNSET, 0), 0);  // set takes any text, lowering A-F only
    EXPECT_STREQ(a->get_text(), "abG");

    CMgcReleasePtr<IMgcNetworkAddress> v4(mgc_create_network_address_from_text("10.0.0.1", 161, &status));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(v4->get_protocol(), IMgcNetworkAddress::PROTOCOL_UDP_IPV4);
    // A refused text must leave the address as it was, which the next check confirms.
    EXPECT_EQ(v4->set_address("::1"), -2);  // another protocol than the address has
    EXPECT_STREQ(v4->get_text(), "10.0.0.1");
    EXPECT_EQ(mgc_create_network_address_from_text("printer1", 161, &status), nullptr);
    EXPECT_EQ(status, -1);

    // A port of 0 on the other side matches any port; not the other way round.
    CMgcReleasePtr<IMgcNetworkAddress> any(mgc_create_network_address_from_text("10.0.0.1", 0, &status));
    EXPECT_TRUE(v4->equals(any.get()));
    EXPECT_FALSE(any->equals(v4.get()));
    IMgcNetworkAddress* copy = nullptr;
    // The clone is a separate object that the caller has to release, hence the second owner below.
    ASSERT_EQ(v4->clone(&copy), 0);
    CMgcReleasePtr<IMgcNetworkAddress> owned(copy);
    EXPECT_TRUE(copy->equals(v4.get()));
    EXPECT_TRUE(v4->is_valid());

    CMgcReleasePtr<IMgcNetworkAddress> empty(mgc_create_network_address(&status));
    EXPECT_EQ(empty->get_text(), nullptr);
    EXPECT_FALSE(empty->is_valid());
    // An address without text equals nothing here and cannot be cloned either; both calls have to
    // cope with the null text.
    EXPECT_FALSE(empty->equals(v4.get()));
    EXPECT_EQ(empty->clone(&copy), -2);
}

TEST(Ipv6TextTest, ToBytes)
{
    // Expected values of bytes 0, 1 and 15 of the 16-byte result. They are compared only when the
    // status is 0.
    struct Case {
        const char* text;
        int status;
        uint8_t first, second, last;
    };
    // Each group fills two bytes, high byte first, so group 1 of "1:2:3:4:5:6:7:8" gives 0x00,
    // 0x01. Of a group with more than four digits the low 16 bits remain: 12345 becomes 0x2345. A
    // text that ends in "::" is refused with -2.
    const Case cases[] = {
        {"ff02::1", 0, 0xff, 0x02, 0x01},       {"::1", 0, 0, 0, 0x01},
        {"1:2:3:4:5:6:7:8", 0, 0x00, 0x01, 0x08}, {"fe80::", -2, 0, 0, 0},
        {"::", -2, 0, 0, 0},                      {"1:2:3:4:5:6:7::8", 0, 0x00, 0x01, 0x08},
        {"12345::1", 0, 0x23, 0x45, 0x01},        {"::ffff:1", 0, 0, 0, 0x01},
    };
    for (const Case& c : cases) {
        uint8_t bytes[16] = {};
        EXPECT_EQ(ipv6_text_to_bytes(c.text, bytes), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(bytes[0], c.first) << c.text;
            EXPECT_EQ(bytes[1], c.second) << c.text;
            EXPECT_EQ(bytes[15], c.last) << c.text;
        }
    }
    uint8_t bytes[16];
    // Compares the whole array once, so that the 13 zero bytes filled in for "::" are checked too,
    // which the table above leaves out.
    uint8_t expected[16] = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    ASSERT_EQ(ipv6_text_to_bytes("ff02::1", bytes), 0);
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
    EXPECT_EQ(ipv6_text_to_bytes(nullptr, bytes), -2);

    // Texts of any length are read within their bounds, with or without "::".
    for (size_t n : {40u, 44u, 100u, 5000u}) {
        std::string longGroups = "1:" + std::string(n, '0') + "::2";
        // Wherever a run of f is cut, its last digits are still f, so byte 15 is 0xff for each
        // length.
        std::string longTail = "::" + std::string(n, 'f');
        std::string manyColons = std::string(n, ':') + "1";
        EXPECT_EQ(ipv6_text_to_bytes(longGroups.c_str(), bytes), -2) << n;  // cut inside its second group
        EXPECT_EQ(ipv6_text_to_bytes(manyColons.c_str(), bytes), -2) << n;
        ASSERT_EQ(ipv6_text_to_bytes(longTail.c_str(), bytes), 0) << n;
        EXPECT_EQ(bytes[15], 0xff) << n;
    }
}

}  // namespace
