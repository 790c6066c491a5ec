// PDUs, packets and targets: what equal means, copying between target kinds, the trap fields' types,
// and the request ids handed out to concurrent callers.
#include <gtest/gtest.h>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsPacketChannel.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "support/SnmpTestSupport.h"

#include <algorithm>
#include <thread>
#include <vector>

using namespace snmptest;

namespace {

TEST(MgsPduTest, Equality)
{
    // Both PDUs hold the same single binding, so each later change in the result comes from the
    // type, the request id or the trap fields.
    CMgcReleasePtr<IMgsPdu> a(Request(MGS_PDU_NONE, {"1.3.6.1.2.1.1.1.0"}));
    CMgcReleasePtr<IMgsPdu> b(Request(MGS_PDU_NONE, {"1.3.6.1.2.1.1.1.0"}));
    EXPECT_FALSE(a->equals(b.get()));  // no type: never equal
    a->set_type(MGS_PDU_GET);
    b->set_type(MGS_PDU_GET);
    a->set_request_id(1);
    b->set_request_id(1);
    EXPECT_TRUE(a->equals(b.get()));
    b->set_request_id(2);
    EXPECT_FALSE(a->equals(b.get()));

    // Traps compare by time stamp, enterprise and bindings, not by request id.
    a->set_type(MGS_PDU_TRAP);
    b->set_type(MGS_PDU_TRAP);
    // A value that is accepted passes to the PDU, so nothing here destroys it. The fresh value
    // made for each PDU matters for the same reason: one object shared by both would have two
    // owners.
    for (IMgsPdu* p : {a.get(), b.get()}) {
        ASSERT_EQ(p->set_time_stamp(mgs_create_value_uint(100, MGS_TYPE_TIME_TICKS, nullptr)), MGC_OK);
        ASSERT_EQ(p->set_enterprise(mgs_create_oid("1.3.6.1.4.1.32473.0.1", nullptr)), MGC_OK);
    }
    // The request ids are still 1 and 2 here, so this result shows that they no longer count once
    // the type is a trap.
    EXPECT_TRUE(a->equals(b.get()));

    // A time stamp must be TimeTicks, an enterprise an OID; a refused value leaves the old one.
    IMgsSnmpValue* wrong = mgs_create_value_int(5, MGS_TYPE_INTEGER, nullptr);
    // A refused value stays with the caller, which is why the test destroys it itself. The same
    // holds for the text value below.
    EXPECT_EQ(a->set_time_stamp(wrong), MGC_E_INVALIDARG);
    wrong->destroy();
    int status = 0;
    EXPECT_EQ(a->get_time_stamp()->get_uint32(&status), 100u);
    IMgsSnmpValue* text = mgs_create_value_text("x", MGS_TYPE_OCTET_STRING, nullptr);
    EXPECT_EQ(a->set_enterprise(text), MGC_E_INVALIDARG);
    text->destroy();
}

TEST(MgsPduTest, CloneAndClear)
{
    CMgcReleasePtr<IMgsPdu> a(Request(MGS_PDU_GETNEXT, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0"}));
    a->set_request_id(9);
    a->set_error_status(2);
    a->set_error_index(2);
    int status = -1;
    CMgcReleasePtr<IMgsPdu> b(a->clone(&status));
    ASSERT_EQ(status, MGC_OK);
    EXPECT_TRUE(b->equals(a.get()));
    // The clone has a binding list of its own. If the two PDUs shared one, clearing the clone
    // would also empty the original, which the last check rules out.
    EXPECT_NE(b->get_varbind_list(), a->get_varbind_list());
    b->clear();
    EXPECT_EQ(b->get_type(), MGS_PDU_NONE);
    // A cleared PDU reports -1, not 0, because 0 is what an answer without an error carries.
    EXPECT_EQ(b->get_error_status(), -1);
    EXPECT_EQ(b->get_varbind_list(), nullptr);
    EXPECT_EQ(a->get_varbind_list()->count(), 2u);
}

TEST(MgsTargetTest, KindsCopyAndCompare)
{
    CMgcReleasePtr<IMgsCommunityTarget> c1(Community(1, "public"));
    c1->set_timeout(1500);
    c1->set_retries(2);
    c1->set_port(1161);
    CMgcReleasePtr<IMgcNetworkAddress> address(mgc_create_network_address_from_text("192.0.2.7", 161, nullptr));
    ASSERT_EQ(c1->set_address(address.get()), MGC_OK);
    EXPECT_NE(c1->get_address(), address.get());  // the target keeps its own copy

    int status = -1;
    // The clone is held through the general target interface, so the comparison below has to find
    // the community fields behind it.
    CMgcReleasePtr<IMgsSnmpTarget> c2(c1->clone(&status));
    ASSERT_EQ(status, MGC_OK);
    EXPECT_TRUE(c2->equals(c1.get()));
    EXPECT_EQ(c2->get_timeout(), 1500);
    EXPECT_STREQ(c2->get_address()->get_text(), "192.0.2.7");

    CMgcReleasePtr<IMgsUsmTarget> u1(mgs_create_usm_target(nullptr));
    EXPECT_FALSE(c1->equals(u1.get()));
    EXPECT_FALSE(u1->equals(c1.get()));
    // Copying between the two kinds is refused in both directions, just as they never compare
    // equal in either direction.
    EXPECT_EQ(u1->copy_from(c1.get()), MGC_E_INVALIDARG);
    EXPECT_EQ(c2->copy_from(u1.get()), MGC_E_INVALIDARG);

    // USM targets that differ only in the engine id are the same user.
    u1->set_user_name("operator");
    u1->set_security_level(2);
    CMgcReleasePtr<IMgsSnmpTarget> u2(u1->clone(&status));
    ASSERT_EQ(status, MGC_OK);
    const unsigned char engine[] = {0x80, 0x00, 0x1f, 0x88};
    // The engine id is set after the clone was made, so u2 has none and the two targets really
    // differ at this point.
    u1->set_engine_id(engine, sizeof(engine));
    EXPECT_TRUE(u1->equals(u2.get()));

    // A community target forgets its community when cleared.
    c1->clear();
    EXPECT_EQ(c1->get_community(), nullptr);
    EXPECT_EQ(c1->get_address(), nullptr);
    EXPECT_EQ(c1->get_version(), -1);
    // No target object comes back for this argument. The status was MGC_OK after the last clone,
    // so the next check also shows that the failing factory writes it.
    EXPECT_EQ(mgs_create_target(1, &status), nullptr);
    EXPECT_EQ(status, MGC_E_INVALIDARG);
}

TEST(MgsPacketTest, CloneAndDetach)
{
    CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(nullptr));
    // The packet takes over the PDU and, below, the target. Neither is wrapped in a release
    // pointer here, since that would release them twice.
    packet->set_pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0"}));
    packet->get_pdu()->set_request_id(3);
    packet->set_target(Community(0, "public"));
    int status = -1;
    CMgcReleasePtr<IMgsSnmpPacket> copy(packet->clone(&status));
    ASSERT_EQ(status, MGC_OK);
    EXPECT_TRUE(copy->equals(packet.get()));
    // Detaching hands ownership back to the caller, so the PDU needs its own release pointer. The
    // packet is left without one and no longer equals its original.
    CMgcReleasePtr<IMgsPdu> pdu(copy->detach_pdu());
    EXPECT_EQ(copy->get_pdu(), nullptr);
    EXPECT_FALSE(copy->equals(packet.get()));
}

TEST(PacketChannelIdTest, ConcurrentCallersNeverShareAnId)
{
    constexpr int kThreads = 4, kEach = 2000;
    // The outer vector gets its full size before a thread starts, and each thread appends to its
    // own inner vector, so the test needs no lock that could hide a race in the id counter.
    std::vector<std::vector<uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kEach; ++i) ids[t].push_back(mgs_next_request_id());
        });
    // The joins must come before the lists are read, as the threads write to them until they end.
    for (auto& t : threads) t.join();
    std::vector<uint32_t> all;
    for (auto& v : ids) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    // Sorting puts equal ids side by side, so finding no equal neighbours proves that all 8000 ids
    // (4 times 2000) differ.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
