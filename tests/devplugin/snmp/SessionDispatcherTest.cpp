// The session dispatcher routes by target kind and version and makes each session only when needed.
#include <gtest/gtest.h>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/SessionDispatcher.h"
#include "support/SnmpAgent.h"
#include "support/SnmpTestSupport.h"

using namespace snmptest;

namespace {

// All four calls below must fail with MGC_E_INVALIDARG, and the two session flags are read once at
// the end, so a session made by any one of them would show up there.
TEST(SessionDispatcherTest, RefusesMismatchedTargetsWithoutMakingASession)
{
    CMgcReleasePtr<SessionDispatcher> dispatcher(mgs_create_session_dispatcher(nullptr));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0"}));
    CMgcReleasePtr<IMgsCommunityTarget> v3community(Community(MGS_VERSION_3, "public"));
    EXPECT_EQ(dispatcher->send_sync(pdu.get(), v3community.get()), MGC_E_INVALIDARG);
    // The mismatch the other way round: a user-based target, which belongs to version 3, is set to
    // version 1. The PDU itself is well formed, so the refusal comes from the target.
    CMgcReleasePtr<IMgsUsmTarget> v1user(mgs_create_usm_target(nullptr));
    v1user->set_version(MGS_VERSION_1);
    EXPECT_EQ(dispatcher->send_sync(pdu.get(), v1user.get()), MGC_E_INVALIDARG);
    // Nothing is set on this packet, so the one-argument send_sync has neither a PDU nor a target
    // to work from.
    CMgcReleasePtr<IMgsSnmpPacket> empty(mgs_create_snmp_packet(nullptr));
    EXPECT_EQ(dispatcher->send_sync(empty.get()), MGC_E_INVALIDARG);
    IMgsSnmpPacketList* answers = nullptr;
    EXPECT_EQ(dispatcher->send_broad_cast_sync(pdu.get(), nullptr, &answers), MGC_E_INVALIDARG);
    EXPECT_FALSE(dispatcher->has_request_session());
    EXPECT_FALSE(dispatcher->has_v3_session());
}

TEST(SessionDispatcherTest, CommunityTargetsOnlyEverMakeTheRequestSession)
{
    qvtest::SnmpAgent agent;
    QV_START_SNMP_AGENT(agent);
    CMgcReleasePtr<SessionDispatcher> dispatcher(mgs_create_session_dispatcher(nullptr));
    CMgcReleasePtr<IMgsCommunityTarget> target(Community(MGS_VERSION_2C, qvtest::SnmpAgent::kCommunity));
    target->set_timeout(1000);
    target->set_retries(1);
    // The agent's port is known only once it is running, so the address is built after the start
    // macro.
    CMgcReleasePtr<IMgcNetworkAddress> address(
        mgc_create_network_address_from_text("127.0.0.1", static_cast<uint16_t>(agent.Port()), nullptr));
    target->set_address(address.get());
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0"}));
    ASSERT_EQ(dispatcher->send_sync(pdu.get(), target.get()), MGC_OK);
    // The answer is read from the same PDU that was sent: send_sync puts the result into the
    // request's own binding list. The request named only an OID, so this text can only have come
    // from the agent.
    EXPECT_EQ(TextOf(pdu->get_varbind_list()->get_at(0)->get_value()), qvtest::SnmpAgent::kSysDescr);
    EXPECT_TRUE(dispatcher->has_request_session());
    EXPECT_FALSE(dispatcher->has_v3_session());
}

}  // namespace
