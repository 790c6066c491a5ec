// The request session against Debian's snmpd on a loopback port (GET, GETNEXT, a table walk, missing
// objects, a wrong community, answers from elsewhere), and against an agent in the test process for
// what a real agent does not do on request (tooBig, duplicated answers).
#include <gtest/gtest.h>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/DataGramSocket.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsStreamManager.h"
#include "devplugin/snmp/RequestSession.h"
#include "support/FakeAgent.h"
#include "support/SnmpAgent.h"
#include "support/SnmpTestSupport.h"

#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcLogManager.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace snmptest;

namespace {

// Makes a community target for an agent on the loopback address, which the caller must release.
// The timeout is in milliseconds and applies to each try, and retries come on top of the first
// try, so the default 1 means up to two requests. The default size 1472 is what an Ethernet frame
// of 1500 bytes leaves after 20 bytes of IPv4 and 8 of UDP header.
IMgsCommunityTarget* Target(int port, int version = 0, const char* community = "public", int timeout = 1000,
                            int retries = 1, int64_t maxSize = 1472)
{
    IMgsCommunityTarget* target = Community(version, community, maxSize);
    target->set_timeout(timeout);
    target->set_retries(retries);
    CMgcReleasePtr<IMgcNetworkAddress> address(
        mgc_create_network_address_from_text("127.0.0.1", static_cast<uint16_t>(port), nullptr));
    // The target keeps its own copy of the address, so the local one may be released on return.
    target->set_address(address.get());
    return target;
}

// Neither this helper nor the next checks the index, so a test asserts the number of bindings
// first where it could be wrong.
std::string ValueText(IMgsPdu* pdu, size_t i) { return TextOf(pdu->get_varbind_list()->get_at(i)->get_value()); }
std::string OidText(IMgsPdu* pdu, size_t i) { return pdu->get_varbind_list()->get_at(i)->get_oid()->c_str(); }

// A fake agent's reply: the request decoded, made a response, changed by `change`, encoded (with room
// for the largest UDP datagram).
Bytes Reply(const Bytes& request, const std::function<void(IMgsSnmpPacket* packet)>& change)
{
    CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(nullptr));
    CMgcReleasePtr<IMgcByteBuffer> in(Buffer(request));
    // A request that does not decode gives an empty reply, and `change` is not called.
    if (CMgsStreamManager::instance()->decode_packet(in.get(), packet.get(), 0) != MGC_OK) return {};
    packet->get_pdu()->set_type(MGS_PDU_RESPONSE);
    change(packet.get());
    // This comes after `change` and before encoding, so the size limit is in force whatever the
    // callback did to the target. 65507 is 65535 less 20 bytes of IPv4 and 8 of UDP header.
    packet->get_target()->set_max_message_size(65507);
    CMgcReleasePtr<IMgcByteBuffer> out(mgc_create_byte_buffer(nullptr));
    if (CMgsStreamManager::instance()->encode_packet(packet.get(), out.get(), nullptr) != MGC_OK) return {};
    return Remaining(out.get());
}

// A fake agent's answer: the request made a response, each binding given by `fill`.
Bytes Answer(const Bytes& request, int errorStatus, int errorIndex,
             const std::function<IMgsSnmpValue*(size_t index)>& fill = nullptr, int32_t requestIdDelta = 0)
{
    return Reply(request, [&](IMgsSnmpPacket* packet) {
        IMgsPdu* pdu = packet->get_pdu();
        pdu->set_error_status(errorStatus);
        pdu->set_error_index(errorIndex);
        // With a delta other than 0 the answer belongs to another request, which the session has
        // to ignore.
        pdu->set_request_id(pdu->get_request_id() + requestIdDelta);
        IMgsVarBindList* list = pdu->get_varbind_list();
        // Without `fill` the bindings keep the values decoded from the request. With it each
        // binding takes over a newly made value.
        for (size_t i = 0; fill && i < list->count(); ++i) list->get_at(i)->set_value(fill(i));
    });
}

// The community a message was sent with, every octet of it ("" when it does not decode).
std::string CommunityOf(const Bytes& message)
{
    CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(nullptr));
    CMgcReleasePtr<IMgcByteBuffer> in(Buffer(message));
    if (CMgsStreamManager::instance()->decode_packet(in.get(), packet.get(), 0) != MGC_OK) return "";
    const void* community = nullptr;
    // The target comes as the general interface. The query gives the community view as an untyped
    // pointer, which must be cast to exactly that interface.
    packet->get_target()->query_interface(MGS_QUERY_COMMUNITY_CONST, &community);
    const auto* target = static_cast<const IMgsCommunityTarget*>(community);
    return target->get_community() != nullptr ? std::string(target->get_community(), target->get_community_length())
                                              : "";
}

size_t RequestCount(const Bytes& request)
{
    CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(nullptr));
    CMgcReleasePtr<IMgcByteBuffer> in(Buffer(request));
    // A request that can't be decoded counts as having no bindings, so the agent that limits their
    // number treats it as small.
    if (CMgsStreamManager::instance()->decode_packet(in.get(), packet.get(), 0) != MGC_OK) return 0;
    return packet->get_pdu()->get_varbind_list()->count();
}

class RequestSessionAgentTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so each one starts an agent and a session of
    // its own.
    void SetUp() override { QV_START_SNMP_AGENT(agent_); }

    qvtest::SnmpAgent agent_;
    // Declared after the agent, so the session is gone before the agent is taken down.
    CMgcReleasePtr<IMgsSession> session_{mgs_create_request_session(nullptr)};
};

TEST_F(RequestSessionAgentTest, GetReadsTheConfiguredSystemObjects)
{
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.7.0"}));
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent_.Port()));
    // The PDU is both input and output: on success the request object has become the response,
    // bindings included. This is why the tests build a new PDU for each request.
    ASSERT_EQ(session_->send_sync(pdu.get(), target.get()), MGC_OK);
    EXPECT_EQ(pdu->get_type(), MGS_PDU_RESPONSE);
    EXPECT_EQ(pdu->get_error_status(), 0);
    EXPECT_EQ(ValueText(pdu.get(), 0), qvtest::SnmpAgent::kSysDescr);
    EXPECT_EQ(ValueText(pdu.get(), 1), qvtest::SnmpAgent::kSysObjectId);
    int status = 0;
    EXPECT_EQ(pdu->get_varbind_list()->get_at(2)->get_value()->get_int32(&status), qvtest::SnmpAgent::kSysServices);
    // The target still names the agent it was given.
    EXPECT_STREQ(target->get_address()->get_text(), "127.0.0.1");
    EXPECT_EQ(target->get_address()->get_port(), agent_.Port());
}

TEST_F(RequestSessionAgentTest, GetOverIpv6)
{
    if (!agent_.Ipv6()) GTEST_SKIP() << "no UDP over IPv6 on ::1 here";
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0"}));
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent_.Port(), 1));
    CMgcReleasePtr<IMgcNetworkAddress> six(
        mgc_create_network_address_from_text("::1", static_cast<uint16_t>(agent_.Port()), nullptr));
    // This replaces the IPv4 address that Target has set. The version, community and timing stay.
    target->set_address(six.get());
    ASSERT_EQ(session_->send_sync(pdu.get(), target.get()), MGC_OK);
    EXPECT_EQ(ValueText(pdu.get(), 0), qvtest::SnmpAgent::kSysDescr);
}

TEST_F(RequestSessionAgentTest, WalkOfATableWithGetNext)
{
    std::string table = qvtest::SnmpAgent::kTable;
    std::string next = table;
    std::vector<std::string> rows;
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent_.Port(), 1));
    // The limit of 20 steps keeps an agent that repeats the same OID from making the test run
    // forever. Four rows need five requests, the fifth finding the end.
    for (int guard = 0; guard < 20; ++guard) {
        CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GETNEXT, {next.c_str()}));
        ASSERT_EQ(session_->send_sync(pdu.get(), target.get()), MGC_OK);
        next = OidText(pdu.get(), 0);
        // The dot is part of the comparison, so a neighbour whose last number merely starts with
        // the same digits does not count as part of the table. The first OID outside ends the
        // walk.
        if (next.compare(0, table.size() + 1, table + ".") != 0) break;
        // One more than the table's length is cut off, to drop the dot as well. What stays is
        // column and row, such as 1.2.
        rows.push_back(next.substr(table.size() + 1) + "=" + ValueText(pdu.get(), 0));
    }
    // GETNEXT goes through the first column completely before it starts the second, hence this
    // order.
    EXPECT_EQ(rows, (std::vector<std::string>{"1.1=1", "1.2=2", "2.1=tray one", "2.2=tray two"}));
}

TEST_F(RequestSessionAgentTest, MissingObjectInBothVersions)
{
    CMgcReleasePtr<IMgsPdu> v1(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.4.1.32473.9.9.0"}));
    CMgcReleasePtr<IMgsCommunityTarget> t1(Target(agent_.Port(), 0));
    ASSERT_EQ(session_->send_sync(v1.get(), t1.get()), MGC_OK);
    EXPECT_EQ(v1->get_error_status(), 2);  // noSuchName
    EXPECT_EQ(v1->get_error_index(), 2);
    // The error index counts from one and get_at from zero, so index 2 marks the binding at
    // position 1. The other binding gets 100 and not the PDU's error status.
    EXPECT_EQ(v1->get_varbind_list()->get_at(1)->get_status(), 2);
    EXPECT_EQ(v1->get_varbind_list()->get_at(0)->get_status(), 100);

    CMgcReleasePtr<IMgsPdu> v2(Request(MGS_PDU_GET, {"1.3.6.1.4.1.32473.9.9.0"}));
    CMgcReleasePtr<IMgsCommunityTarget> t2(Target(agent_.Port(), 1));
    ASSERT_EQ(session_->send_sync(v2.get(), t2.get()), MGC_OK);
    // In SNMPv2c a missing object is no error of the whole PDU. The binding's own value says so,
    // and the other bindings could still be answered.
    EXPECT_EQ(v2->get_error_status(), 0);
    EXPECT_EQ(v2->get_varbind_list()->get_at(0)->get_value()->get_type(), MGS_TYPE_NO_SUCH_OBJECT);
}

TEST_F(RequestSessionAgentTest, WrongCommunityTimesOutAfterEveryTry)
{
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0"}));
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent_.Port(), 0, "not-the-community", 200, 2));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session_->send_sync(pdu.get(), target.get()), MGS_E_TIMEOUT);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Two retries make three tries, 600 ms in all. The 20 ms taken off allow for timer rounding,
    // and the upper bound of 2100 ms leaves room for a slow machine.
    EXPECT_GE(ms, 3 * 200 - 20);  // three tries of 200 ms each
    EXPECT_LT(ms, 3 * 200 + 1500);
}

TEST_F(RequestSessionAgentTest, RequestTooBigForTheTargetIsSplitAndMerged)
{
    const auto oids = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.4.0",
                       "1.3.6.1.2.1.1.6.0", "1.3.6.1.2.1.1.7.0", "1.3.6.1.4.1.32473.9.9.0"};
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, oids));
    // Room for about two bindings per message (the answers still fit, the agent sends them whole).
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent_.Port(), 0, "public", 1000, 1, 70));
    ASSERT_EQ(session_->send_sync(pdu.get(), target.get()), MGC_OK);
    ASSERT_EQ(pdu->get_varbind_list()->count(), 6u);
    size_t i = 0;
    // The bindings come back from several messages, so this order holds only if the answers are
    // merged in the order of the pieces.
    for (const char* oid : oids) EXPECT_EQ(OidText(pdu.get(), i++), oid);
    EXPECT_EQ(ValueText(pdu.get(), 0), qvtest::SnmpAgent::kSysDescr);
    EXPECT_EQ(ValueText(pdu.get(), 5), "");  // the missing object keeps its NULL
    EXPECT_EQ(pdu->get_error_status(), 2);
    EXPECT_EQ(pdu->get_error_index(), 6);  // counted in the whole request
}

TEST_F(RequestSessionAgentTest, AnswerFromAnotherPortIsIgnored)
{
    // A relay in front of the agent: it passes the request on and hands the real answer back first from
    // a second socket (another port), then, when `honest`, from the port the request went to.
    qvtest::SnmpAgent& agent = agent_;
    for (bool honest : {true, false}) {
        // Both sockets and the counter are declared before the relay, whose handler uses them by
        // reference, so they are still there when the relay is destroyed.
        UdpSocket foreign;
        UdpSocket upstream;
        // Atomic, because the handler counts while the test's own thread is blocked in send_sync.
        std::atomic<int> foreignSent{0};
        FakeAgent relay([&](const Bytes& request, int from, FakeAgent& self) {
            upstream.SendTo(request, agent.Port());
            Bytes answer;
            int port = 0;
            // If the real agent gives no answer within a second, the relay sends nothing, and the
            // count checked below stays at 0.
            if (!upstream.Receive(&answer, &port, 1000)) return;
            foreign.SendTo(answer, from);
            ++foreignSent;
            // The pause makes the answer from the wrong port arrive first, so the session must
            // pass over it and go on waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (honest) self.Socket().SendTo(answer, from);
        });
        CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0"}));
        // Without retries there is exactly one request, which the count of foreign answers below
        // depends on.
        CMgcReleasePtr<IMgsCommunityTarget> target(Target(relay.Port(), 0, "public", 400, 0));
        int status = session_->send_sync(pdu.get(), target.get());
        EXPECT_EQ(foreignSent.load(), 1);
        if (honest) {
            ASSERT_EQ(status, MGC_OK);
            EXPECT_EQ(ValueText(pdu.get(), 0), qvtest::SnmpAgent::kSysDescr);
            // The target still names the relay's port and has not taken on the port of the foreign
            // sender.
            EXPECT_EQ(target->get_address()->get_port(), relay.Port());
        } else {
            EXPECT_EQ(status, MGS_E_TIMEOUT);  // the foreign answer was dropped, nothing else came
            // After a failed send the PDU is still the request it was before.
            EXPECT_EQ(pdu->get_type(), MGS_PDU_GET);
        }
    }
}

TEST_F(RequestSessionAgentTest, BroadcastCollectsOneAnswerPerAgent)
{
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.2.0"}));
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent_.Port(), 0, "public", 300, 1));
    IMgsSnmpPacketList* answers = nullptr;
    ASSERT_EQ(session_->send_broad_cast_sync(pdu.get(), target.get(), &answers), MGC_OK);
    // The list belongs to the caller from here on, and its packets live as long as it does.
    CMgcReleasePtr<IMgsSnmpPacketList> owned(answers);
    ASSERT_EQ(answers->get_count(), 1u);  // answered on both tries, kept once
    int status = 0;
    // The position is an object of its own and has to be handed back to the list. The packet found
    // through it stays with the list and may be used after that.
    IMgcListPosition<IMgsSnmpPacket>* position = answers->get_head_position(&status);
    IMgsSnmpPacket* answer = answers->get_at(position);
    answers->release_position(position);
    EXPECT_EQ(answer->get_target()->get_address()->get_port(), agent_.Port());
    EXPECT_EQ(ValueText(answer->get_pdu(), 0), qvtest::SnmpAgent::kSysObjectId);

    // The number of tries is retries plus one, so -1 means none: nothing is sent, and the result
    // is an empty list with MGC_OK. The pointer can be reused because `owned` still holds the
    // first list, and the second is destroyed by hand.
    target->set_retries(-1);
    ASSERT_EQ(session_->send_broad_cast_sync(pdu.get(), target.get(), &answers), MGC_OK);
    EXPECT_EQ(answers->get_count(), 0u);
    answers->destroy();
}

// --- An agent in the test process -----------------------------------------------------------------------

TEST(RequestSessionFakeAgentTest, TooBigAnswersSplitTheRequestAndMergeTheAnswers)
{
    // Six bindings are too many for this agent; three are fine. The second half reports an error at its
    // own index 2, which is index 5 of the whole request.
    FakeAgent agent([](const Bytes& request, int from, FakeAgent& self) {
        size_t n = RequestCount(request);
        bool second = false;
        {
            CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(nullptr));
            CMgcReleasePtr<IMgcByteBuffer> in(Buffer(request));
            CMgsStreamManager::instance()->decode_packet(in.get(), packet.get(), 0);
            // Six bindings are split into three and three, so the second half is the one that
            // begins with the fourth OID.
            second = std::string(packet->get_pdu()->get_varbind_list()->get_at(0)->get_oid()->c_str()) ==
                     "1.3.6.1.4.1.32473.1.4";
        }
        // Error status 1 is tooBig in SNMP. It names no single binding, so the error index is 0.
        if (n > 3)
            self.Socket().SendTo(Answer(request, 1, 0), from);
        else
            self.Socket().SendTo(Answer(request, second ? 5 : 0, second ? 2 : 0,
                                        [&](size_t i) {
                                            // The first half gets the values 1 to 3 and the second
                                            // 4 to 6. Merged in the right order, binding i then
                                            // holds i + 1, which the loop below checks.
                                            return mgs_create_value_int(static_cast<int32_t>(i + (second ? 4 : 1)),
                                                                        MGS_TYPE_INTEGER, nullptr);
                                        }),
                                 from);
    });
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.4.1.32473.1.1", "1.3.6.1.4.1.32473.1.2",
                                                      "1.3.6.1.4.1.32473.1.3", "1.3.6.1.4.1.32473.1.4",
                                                      "1.3.6.1.4.1.32473.1.5", "1.3.6.1.4.1.32473.1.6"}));
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent.Port(), 0, "public", 500, 0));
    CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
    ASSERT_EQ(session->send_sync(pdu.get(), target.get()), MGC_OK);
    // One request for the whole and one for each half.
    EXPECT_EQ(agent.Requests(), 3);
    EXPECT_EQ(pdu->get_type(), MGS_PDU_RESPONSE);
    ASSERT_EQ(pdu->get_varbind_list()->count(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(ValueText(pdu.get(), i), std::to_string(i + 1));
    EXPECT_EQ(pdu->get_error_status(), 5);
    // The second half's index 2 is moved on by the three bindings before it, which gives 5.
    EXPECT_EQ(pdu->get_error_index(), 5);
}

TEST(RequestSessionFakeAgentTest, OneBindingAnsweredTooBigCannotBeSplit)
{
    FakeAgent agent([](const Bytes& request, int from, FakeAgent& self) { self.Socket().SendTo(Answer(request, 1, 0), from); });
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.4.1.32473.1.1"}));
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent.Port(), 0, "public", 500, 0));
    CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
    // The agent did answer, but a single binding can't be halved, so the session gives up with
    // this status instead of asking again.
    EXPECT_EQ(session->send_sync(pdu.get(), target.get()), MGS_E_NOFRAGMENT);
    EXPECT_EQ(pdu->get_varbind_list()->count(), 1u);  // the request keeps its binding
}

TEST(RequestSessionFakeAgentTest, NoRoomForEvenOneBindingFailsWithoutDividing)
{
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.4.1.32473.1.1", "1.3.6.1.4.1.32473.1.2"}));
    // A limit of 8 bytes has no room for a message with even one binding. The result must be the
    // failed division and not a timeout, though no agent is set up here.
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(9, 0, "public", 100, 0, 8));
    CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
    EXPECT_EQ(session->send_sync(pdu.get(), target.get()), MGS_E_NOFRAGMENT);
    // The cast gives access to fragment_pdu, and relies on the factory returning a RequestSession.
    auto* direct = static_cast<RequestSession*>(session.get());
    int status = 0;
    // Asking for 0 pieces is refused, and the PDU keeps its bindings. This matters because a
    // successful call takes them out.
    EXPECT_EQ(direct->fragment_pdu(pdu.get(), 0, &status), nullptr);
    EXPECT_EQ(status, MGS_E_NOFRAGMENT);
    EXPECT_EQ(pdu->get_varbind_list()->count(), 2u);
}

TEST(RequestSessionFakeAgentTest, FragmentsKeepTheRequestOrder)
{
    CMgcReleasePtr<IMgsPdu> pdu(mgs_create_pdu(nullptr));
    pdu->set_type(MGS_PDU_GET);
    for (int i = 1; i <= 10; ++i) pdu->append(MakeOid(("1.3.6.1.4.1.32473.1." + std::to_string(i)).c_str()), nullptr);
    CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
    int status = -1;
    // The number is how many pieces to make, not how large they are. Ten bindings in three pieces
    // give 3 each with 1 left over, which goes to the first: 4, 3, 3.
    CMgcReleasePtr<IMgsPduList> pieces(static_cast<RequestSession*>(session.get())->fragment_pdu(pdu.get(), 3, &status));
    ASSERT_EQ(status, MGC_OK);
    std::vector<size_t> sizes;
    IMgcListPosition<IMgsPdu>* position = pieces->get_head_position(&status);
    // get_at returns null once the position has moved past the last piece, which ends the loop.
    // The position must be released after that.
    for (IMgsPdu* p = pieces->get_at(position); p; pieces->get_next(position), p = pieces->get_at(position))
        sizes.push_back(p->get_varbind_list()->count());
    pieces->release_position(position);
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 3, 3}));
    // The bindings were moved to the pieces and not copied, so the request is empty until answers
    // are merged back into it.
    EXPECT_EQ(pdu->get_varbind_list()->count(), 0u);
}

TEST(RequestSessionFakeAgentTest, StaleAndDuplicatedAnswersAreDropped)
{
    // First an answer to some other request, then the right one twice.
    FakeAgent agent([](const Bytes& request, int from, FakeAgent& self) {
        // The id is 1000 higher than the one asked for. This answer also lacks the value 7, so
        // accepting it would show in the check of the value.
        self.Socket().SendTo(Answer(request, 0, 0, nullptr, 1000), from);
        Bytes right = Answer(request, 0, 0, [](size_t) { return mgs_create_value_int(7, MGS_TYPE_INTEGER, nullptr); });
        self.Socket().SendTo(right, from);
        self.Socket().SendTo(right, from);
    });
    CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent.Port(), 0, "public", 500, 0));
    // The second round uses the same session, so the spare answer left from the first must not
    // disturb the next request.
    for (int round = 0; round < 2; ++round) {
        CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.4.1.32473.1.1"}));
        ASSERT_EQ(session->send_sync(pdu.get(), target.get()), MGC_OK) << round;
        EXPECT_EQ(ValueText(pdu.get(), 0), "7");
    }
    // One request for each round: neither the stale nor the doubled answer made the session send
    // again.
    EXPECT_EQ(agent.Requests(), 2);
}

TEST(RequestSessionFakeAgentTest, DatagramsOfAnySizeAreReadWhole)
{
    // Before each answer another sender sends a datagram far over 2,048 bytes; the answer itself, a
    // 3,000-octet text, is over 2,048 bytes as well.
    const std::string text(3000, 'q');
    // Declared before the agent, whose handler sends through it.
    UdpSocket stranger;
    FakeAgent agent([&](const Bytes& request, int from, FakeAgent& self) {
        stranger.SendTo(Bytes(60000, 0x30), from);
        // The pause lets the large foreign datagram arrive before the answer, so it has to be read
        // and dropped first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        self.Socket().SendTo(Answer(request, 0, 0,
                                    [&](size_t) {
                                        return mgs_create_value_text(text.c_str(), MGS_TYPE_OCTET_STRING, nullptr);
                                    }),
                             from);
    });
    CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
    // The target's size of 1472 limits what is sent. The answer of more than 3,000 bytes must
    // still be accepted.
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent.Port(), 0, "public", 1000, 0));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.4.1.32473.1.1"}));
    ASSERT_EQ(session->send_sync(pdu.get(), target.get()), MGC_OK);
    EXPECT_EQ(ValueText(pdu.get(), 0), text);

    // A discovery goes on as well and keeps the agent's whole answer.
    CMgcReleasePtr<IMgsPdu> find(Request(MGS_PDU_GET, {"1.3.6.1.4.1.32473.1.1"}));
    IMgsSnmpPacketList* answers = nullptr;
    ASSERT_EQ(session->send_broad_cast_sync(find.get(), target.get(), &answers), MGC_OK);
    CMgcReleasePtr<IMgsSnmpPacketList> owned(answers);
    // The stranger's datagram reached the same socket, yet it is not in the list.
    ASSERT_EQ(answers->get_count(), 1u);
    int status = 0;
    IMgcListPosition<IMgsSnmpPacket>* position = answers->get_head_position(&status);
    IMgsSnmpPacket* answer = answers->get_at(position);
    answers->release_position(position);
    EXPECT_EQ(answer->get_target()->get_address()->get_port(), agent.Port());
    EXPECT_EQ(ValueText(answer->get_pdu(), 0), text);
}

TEST(RequestSessionFakeAgentTest, OnlyAResponseOfTheRequestsVersionAndCommunityIsTheAnswer)
{
    // Before the answer the agent sends, with the request's id, a message that is no answer to it.
    struct Case {
        const char* what;
        // Each function builds its message from the request just received, so the request id is
        // right and the message must be refused for another reason.
        std::function<Bytes(const Bytes& request)> make;
    } cases[] = {{"the request itself", [](const Bytes& request) { return request; }},
                 {"a response with another community",
                  [](const Bytes& request) {
                      return Reply(request, [](IMgsSnmpPacket* p) {
                          void* community = nullptr;
                          // The query for the changeable community view is used here, as the
                          // decoded target is to be altered before encoding.
                          p->get_target()->query_interface(MGS_QUERY_COMMUNITY, &community);
                          static_cast<IMgsCommunityTarget*>(community)->set_community("secret");
                      });
                  }},
                 {"a response whose community is the request's followed by a zero octet and more",
                  [](const Bytes& request) {
                      return Reply(request, [](IMgsSnmpPacket* p) {
                          void* community = nullptr;
                          p->get_target()->query_interface(MGS_QUERY_COMMUNITY, &community);
                          const unsigned char octets[] = {'p', 'u', 'b', 'l', 'i', 'c', 0,
                                                          'h', 'a', 'c', 'k', 'e', 'r'};
                          // The octets are set with their length, 13. Compared as C strings, this
                          // community and "public" would be the same, so the session has to
                          // compare lengths too.
                          static_cast<IMgsCommunityTarget*>(community)->set_community_octets(octets, sizeof(octets));
                      });
                  }},
                 {"a response of SNMPv2c", [](const Bytes& request) {
                      // The request went out as SNMPv1, so the version is the one thing that does
                      // not match.
                      return Reply(request, [](IMgsSnmpPacket* p) { p->get_target()->set_version(MGS_VERSION_2C); });
                  }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list and its lock come before the agent, because the handler uses both from another
        // thread until the agent is gone.
        std::vector<std::string> communities;
        std::mutex lock;
        FakeAgent agent([&](const Bytes& request, int from, FakeAgent& self) {
            {
                std::lock_guard<std::mutex> hold(lock);
                communities.push_back(CommunityOf(request));
            }
            self.Socket().SendTo(c.make(request), from);
            // The pause puts the wrong message ahead of the real answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            self.Socket().SendTo(Answer(request, 0, 0,
                                        [](size_t) { return mgs_create_value_int(7, MGS_TYPE_INTEGER, nullptr); }),
                                 from);
        });
        CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
        CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent.Port(), 0, "public", 1000, 0));
        // The second step uses the same target. If the session had taken over a version or
        // community from the wrong message, this request would go out with it.
        for (int step = 0; step < 2; ++step) {
            CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GETNEXT, {"1.3.6.1.4.1.32473.1.1"}));
            ASSERT_EQ(session->send_sync(pdu.get(), target.get()), MGC_OK);
            EXPECT_EQ(pdu->get_type(), MGS_PDU_RESPONSE);
            EXPECT_EQ(ValueText(pdu.get(), 0), "7");
        }
        EXPECT_EQ(target->get_version(), MGS_VERSION_1);
        EXPECT_STREQ(target->get_community(), "public");
        // The agent is still running, so reading the list needs the lock. The guard is declared
        // after the agent and is released before the agent is destroyed.
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(communities, (std::vector<std::string>{"public", "public"}));  // the walk's next step too
    }
}

TEST(RequestSessionFakeAgentTest, BroadcastKeepsOnlyAnswersToItsRequest)
{
    // The answer to keep comes last, so a discovery that stopped at the first datagram it could
    // not use would end up with an empty list.
    FakeAgent agent([](const Bytes& request, int from, FakeAgent& self) {
        self.Socket().SendTo(Bytes{0x30, 0x03, 0x02, 0x01, 0x00}, from);        // no SNMP message
        self.Socket().SendTo(Answer(request, 0, 0, nullptr, 1), from);          // another request's answer
        self.Socket().SendTo(Reply(request,
                                   [](IMgsSnmpPacket* p) {
                                       void* community = nullptr;
                                       p->get_target()->query_interface(MGS_QUERY_COMMUNITY, &community);
                                       static_cast<IMgsCommunityTarget*>(community)->set_community("secret");
                                   }),
                             from);                                             // another community's
        self.Socket().SendTo(Answer(request, 0, 0), from);                      // the answer
    });
    CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
    CMgcReleasePtr<IMgsCommunityTarget> target(Target(agent.Port(), 0, "public", 300, 0));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.4.1.32473.1.1"}));
    IMgsSnmpPacketList* answers = nullptr;
    // All four datagrams come from the same address and port, so the sender can't tell them apart.
    // The contents have to decide.
    ASSERT_EQ(session->send_broad_cast_sync(pdu.get(), target.get(), &answers), MGC_OK);
    CMgcReleasePtr<IMgsSnmpPacketList> owned(answers);
    ASSERT_EQ(answers->get_count(), 1u);
    int status = 0;
    IMgcListPosition<IMgsSnmpPacket>* position = answers->get_head_position(&status);
    IMgsSnmpPacket* kept = answers->get_at(position);
    answers->release_position(position);
    // The PDU carries the id it was sent with, so it can be compared after the call. The answer to
    // the other request would be 1 higher.
    EXPECT_EQ(kept->get_pdu()->get_request_id(), pdu->get_request_id());
    const void* community = nullptr;
    kept->get_target()->query_interface(MGS_QUERY_COMMUNITY_CONST, &community);
    EXPECT_STREQ(static_cast<const IMgsCommunityTarget*>(community)->get_community(), "public");
}

// A sink that keeps the lines the "snmp" logger writes.
class RecordingSink : public virtual IMgcLogSink {
public:
    int query_interface(const char*, void**) override { return MGC_E_NOINTERFACE; }
    int command(int, void*) override { return MGC_E_NOTSUPPORTED; }
    // Does nothing on purpose: the sink is a local variable of the test, so it must not be deleted
    // through this interface.
    void destroy() override {}
    const char* get_type() override { return "record"; }
    const char* get_name() override { return "record"; }
    // Stores a copy of the line, so it doesn't matter how long the logger keeps its buffer.
    int write(const char* line) override
    {
        lines.push_back(line);
        return 0;
    }
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        // Adds 0 or 1 for each line, so the result is the number of lines with the text and not of
        // its occurrences.
        for (const std::string& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

TEST(RequestSessionLogTest, SilentAgentTimesOutOnEveryTryAndSaysSo)
{
    ASSERT_TRUE(CMgcLibrary::instance().is_started());  // by the test program
    // The logger only refers to the sink, so the sink has to outlive the stop of the library at
    // the end of the test.
    RecordingSink sink;
    IMgcLogger* logger = mgc_get_logger("snmp");
    ASSERT_NE(logger, nullptr);
    ASSERT_EQ(logger->add_sink(&sink), MGC_OK);
    // All levels are switched on, since the lines checked below would not reach the sink if their
    // level were masked.
    logger->set_level_mask(0xFFFFFFFFu);
    {
        UdpSocket silent;  // takes the requests and never answers
        CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
        CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0"}));
        CMgcReleasePtr<IMgsCommunityTarget> target(Target(silent.Port(), 0, "public", 100, 2));
        EXPECT_EQ(session->send_sync(pdu.get(), target.get()), MGS_E_TIMEOUT);
        // The requests wait in the socket's queue and are counted after the send has failed. With
        // a wait of 0 the loop ends at the first read that finds nothing.
        int requests = 0;
        Bytes request;
        int from = 0;
        while (silent.Receive(&request, &from, 0)) ++requests;
        // The first try and two retries, and they match the three timeout lines in the log.
        EXPECT_EQ(requests, 3);
    }
    EXPECT_EQ(sink.Count("_send_and_receive(): receive timeout."), 3u);
    // The settings are logged once for a send and not for each try. The search is for the exact
    // text, with the blank after "timeout=", so changing the log message breaks this check.
    EXPECT_EQ(sink.Count("_send_and_receive(): timeout= 100, retries=2"), 1u);
    EXPECT_EQ(sink.Count("_send_and_receive(): try 2, destination=127.0.0.1"), 1u);
    // The logger keeps the sink: a fresh library for the tests after this one.
    CMgcLibrary::instance().stop();
    // The library must be running again, as later tests in the same process may use it.
    ASSERT_TRUE(CMgcLibrary::instance().start());
}

TEST(PacketChannelTest, RequestIdsAndReceiving)
{
    CMgsPacketChannel channel;
    // Port 0 lets the system pick a free port. The test asks the socket for it below when the peer
    // needs a destination.
    ASSERT_EQ(channel.open(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, 0), MGC_OK);
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.1.1.0"}));
    CMgcReleasePtr<IMgsCommunityTarget> target(Community(0, "public"));
    int status = 0;
    // Encoding gives the PDU a new request id, even when the same PDU is encoded again.
    CMgcReleasePtr<IMgcByteBuffer> a(channel.encode(pdu.get(), target.get(), &status, nullptr));
    int32_t first = pdu->get_request_id();
    CMgcReleasePtr<IMgcByteBuffer> b(channel.encode(pdu.get(), target.get(), &status, nullptr));
    // Compared as unsigned numbers, so that a step past the largest int32_t wraps instead of
    // overflowing. The ids follow each other directly only while no other thread is taking any.
    EXPECT_EQ(static_cast<uint32_t>(pdu->get_request_id()), static_cast<uint32_t>(first) + 1);

    // A marker that is never followed. It lets the test see that receive sets the sender to null
    // when nothing arrives.
    IMgcNetworkAddress* sender = reinterpret_cast<IMgcNetworkAddress*>(1);
    EXPECT_EQ(channel.receive(0, &sender, &status), nullptr);
    EXPECT_EQ(status, MGS_E_TIMEOUT);
    EXPECT_EQ(sender, nullptr);

    // A datagram of exactly 2048 bytes arrives whole.
    UdpSocket peer;
    peer.SendTo(Bytes(2048, 0x5a), channel.socket()->get_local_address()->get_port());
    CMgcReleasePtr<IMgcByteBuffer> whole(channel.receive(1000, &sender, &status));
    ASSERT_EQ(status, MGC_OK);
    // On success the sender's address belongs to the caller, so it goes into a release pointer.
    CMgcReleasePtr<IMgcNetworkAddress> from(sender);
    EXPECT_EQ(whole->get_length(), 2048u);
    EXPECT_EQ(from->get_port(), peer.Port());

    // A datagram that is no message leaves no packet behind.
    peer.SendTo(Bytes{1, 2, 3}, channel.socket()->get_local_address()->get_port());
    IMgsSnmpPacket* packet = nullptr;
    // A datagram did arrive, so the status is the decoding error and not a timeout, and the caller
    // has nothing to release.
    EXPECT_EQ(channel.receive_packet(1000, &packet), MGS_E_DECODE);
    EXPECT_EQ(packet, nullptr);
}

}  // namespace
