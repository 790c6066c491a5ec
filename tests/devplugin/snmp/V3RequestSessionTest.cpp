// The SNMPv3 session through Net-SNMP against Debian's snmpd on a loopback port with USM users made for
// the test: GET with both protocol pairs, a wrong pass phrase, a closed port and engine discovery.
#include <gtest/gtest.h>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsNetSnmp.h"
#include "devplugin/snmp/MgsNetSnmpPdu.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsUsmKeyCache.h"
#include "devplugin/snmp/RequestSession.h"
#include "devplugin/snmp/SessionDispatcher.h"
#include "devplugin/snmp/V3RequestSession.h"
#include "support/SnmpAgent.h"
#include "support/SnmpTestSupport.h"
#include "support/TempRoot.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace snmptest;

namespace {

constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";

struct UsmCase {
    const char* name;
    const char* user;
    int level;
    int auth;
    int priv;
};

IMgsUsmTarget* UsmTarget(int port, const UsmCase& c, const char* authPassphrase, int timeout = 1000, int retries = 1)
{
    IMgsUsmTarget* target = mgs_create_usm_target(nullptr);
    target->set_version(MGS_VERSION_3);
    target->set_timeout(timeout);
    target->set_retries(retries);
    target->set_user_name(c.user);
    target->set_security_level(c.level);
    target->set_auth_protocol(c.auth);
    target->set_priv_protocol(c.priv);
    target->set_auth_passphrase(authPassphrase);
    target->set_priv_passphrase(qvtest::SnmpAgent::kPrivPassphrase);
    CMgcReleasePtr<IMgcNetworkAddress> address(
        mgc_create_network_address_from_text("127.0.0.1", static_cast<uint16_t>(port), nullptr));
    target->set_address(address.get());
    return target;
}

constexpr UsmCase kShaAes{"SHA-1/AES-128", qvtest::SnmpAgent::kShaUser, 2, 2, 2};
constexpr UsmCase kMd5Des{"MD5/DES", qvtest::SnmpAgent::kMd5User, 2, 1, 1};

class V3AgentTest : public ::testing::Test {
protected:
    void SetUp() override { QV_START_SNMP_AGENT(agent_); }

    qvtest::TempRoot root_;  // Net-SNMP's own folder lies under it
    qvtest::SnmpAgent agent_;
    CMgcReleasePtr<IMgsSession> session_{mgs_create_v3_request_session(nullptr)};
};

TEST_F(V3AgentTest, AuthPrivGetWithBothProtocolPairs)
{
    for (const UsmCase& c : {kShaAes, kMd5Des}) {
        SCOPED_TRACE(c.name);
        CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(agent_.Port(), c, qvtest::SnmpAgent::kAuthPassphrase));
        CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0, "1.3.6.1.2.1.1.2.0"}));
        ASSERT_EQ(session_->send_sync(pdu.get(), target.get()), MGC_OK);
        EXPECT_EQ(pdu->get_type(), MGS_PDU_RESPONSE);
        EXPECT_EQ(pdu->get_error_status(), 0);
        ASSERT_EQ(pdu->get_varbind_list()->count(), 2u);
        EXPECT_EQ(TextOf(pdu->get_varbind_list()->get_at(0)->get_value()), qvtest::SnmpAgent::kSysDescr);
        EXPECT_EQ(TextOf(pdu->get_varbind_list()->get_at(1)->get_value()), qvtest::SnmpAgent::kSysObjectId);
        // The target took over the answer's security data: the agent's engine id and the level.
        ASSERT_NE(target->get_engine_id(), nullptr);
        EXPECT_GT(target->get_engine_id()->length(), 0u);
        EXPECT_EQ(target->get_security_level(), 2);
        EXPECT_STREQ(target->get_user_name(), c.user);
    }
}

// A user's Net-SNMP configuration names another context, another user and its own persistent folder;
// read, it would send the request for a context the agent does not have. The request must go out as
// the target says, and nothing is written anywhere.
TEST_F(V3AgentTest, AUsersNetSnmpConfigurationChangesNothing)
{
    const std::string home = root_.Path() + "/home";
    const std::string confPath = root_.Path() + "/conf";
    const std::string persist = root_.Path() + "/persist";
    std::filesystem::create_directories(home + "/.snmp");
    std::filesystem::create_directories(confPath);
    const std::string hostile = "defContext hostile\ndefSecurityName hostile\ndefVersion 1\npersistentDir " +
                                persist + "\nmibdirs " + confPath + "\n";
    std::ofstream(home + "/.snmp/snmp.conf") << hostile;
    std::ofstream(confPath + "/snmp.conf") << hostile;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    setenv("SNMPCONFPATH", confPath.c_str(), 1);
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(agent_.Port(), kShaAes, qvtest::SnmpAgent::kAuthPassphrase));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0}));
    int status = session_->send_sync(pdu.get(), target.get());
    unsetenv("SNMPCONFPATH");
    if (oldHome != nullptr) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
    ASSERT_EQ(status, MGC_OK);
    ASSERT_EQ(pdu->get_varbind_list()->count(), 1u);
    EXPECT_EQ(TextOf(pdu->get_varbind_list()->get_at(0)->get_value()), qvtest::SnmpAgent::kSysDescr);
    EXPECT_STREQ(target->get_context_name(), "");
    EXPECT_STREQ(target->get_user_name(), qvtest::SnmpAgent::kShaUser);
    EXPECT_FALSE(std::filesystem::exists(persist));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path() + "/netsnmp"))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home + "/.snmp"), {}), 1);
}

// Every table read makes its own request objects and sessions: the keys derived for a user and pass
// phrases serve every later session for as long as the library runs, and its stop drops them. The agent
// accepting each request shows the kept keys are the right ones.
TEST_F(V3AgentTest, KeysAreDerivedOncePerUserAndPassPhraseForTheLibrarysLife)
{
    CMgcLibrary& library = CMgcLibrary::instance();
    library.stop();
    ASSERT_TRUE(library.start());
    const CMgsUsmKeyCache& keys = mgs_library_usm_keys();
    const size_t before = keys.derivations();
    auto get = [&](const UsmCase& c, const char* authPassphrase) {
        CMgcReleasePtr<IMgsSession> session(mgs_create_v3_request_session(nullptr));
        CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(agent_.Port(), c, authPassphrase));
        CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0}));
        int status = session->send_sync(pdu.get(), target.get());
        if (status == MGC_OK) {
            EXPECT_EQ(TextOf(pdu->get_varbind_list()->get_at(0)->get_value()), qvtest::SnmpAgent::kSysDescr);
        }
        return status;
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(get(kShaAes, qvtest::SnmpAgent::kAuthPassphrase), MGC_OK) << i;
    EXPECT_EQ(keys.derivations() - before, 2u);  // the authentication and the privacy key, once each
    ASSERT_EQ(get(kMd5Des, qvtest::SnmpAgent::kAuthPassphrase), MGC_OK);
    EXPECT_EQ(keys.derivations() - before, 4u);  // another user with another hash
    EXPECT_EQ(get(kShaAes, "not-the-pass-phrase"), MGS_E_SECURITY);
    EXPECT_EQ(keys.derivations() - before, 5u);  // only the new authentication key
    ASSERT_EQ(get(kShaAes, qvtest::SnmpAgent::kAuthPassphrase), MGC_OK);
    EXPECT_EQ(keys.derivations() - before, 5u);
    library.stop();
    ASSERT_TRUE(library.start());
    ASSERT_EQ(get(kShaAes, qvtest::SnmpAgent::kAuthPassphrase), MGC_OK);
    EXPECT_EQ(keys.derivations() - before, 7u);  // derived again: the stop wiped them
}

// A pass phrase under 8 characters makes no key: the request is refused as a bad argument, not as a
// failure of the SNMP engine.
TEST_F(V3AgentTest, APassPhraseUnderEightCharactersIsABadArgument)
{
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(agent_.Port(), kShaAes, "seven77"));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0}));
    EXPECT_EQ(session_->send_sync(pdu.get(), target.get()), MGC_E_INVALIDARG);
}

TEST_F(V3AgentTest, WrongPassPhraseIsASecurityFailure)
{
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(agent_.Port(), kShaAes, "not-the-pass-phrase"));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0}));
    EXPECT_EQ(session_->send_sync(pdu.get(), target.get()), MGS_E_SECURITY);
}

TEST_F(V3AgentTest, UnknownUserIsASecurityFailure)
{
    UsmCase nobody = kShaAes;
    nobody.user = "nobody";
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(agent_.Port(), nobody, qvtest::SnmpAgent::kAuthPassphrase));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0}));
    EXPECT_EQ(session_->send_sync(pdu.get(), target.get()), MGS_E_SECURITY);
}

TEST_F(V3AgentTest, EngineDiscoveryFindsTheAgentAndTheBroadcastAsksIt)
{
    CMgcReleasePtr<IMgsUsmTarget> target(
        UsmTarget(agent_.Port(), kShaAes, qvtest::SnmpAgent::kAuthPassphrase, 300, 0));
    auto* v3 = dynamic_cast<v3RequestSession*>(session_.get());
    ASSERT_NE(v3, nullptr);
    {
        MgsEngineList engines;
        ASSERT_EQ(v3->get_engine_id_broad_cast(target.get(), &engines), MGC_OK);
        ASSERT_EQ(engines.get_count(), 1u);
        EXPECT_STREQ(engines.get_front()->get_address()->get_text(), "127.0.0.1");
        ASSERT_NE(engines.get_front()->get_engine_id(), nullptr);
        EXPECT_GT(engines.get_front()->get_engine_id()->length(), 0u);
    }
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0}));
    IMgsSnmpPacketList* raw = nullptr;
    ASSERT_EQ(session_->send_broad_cast_sync(pdu.get(), target.get(), &raw), MGC_OK);
    CMgcReleasePtr<IMgsSnmpPacketList> answers(raw);
    ASSERT_EQ(answers->get_count(), 1u);
    IMgcListPosition<IMgsSnmpPacket>* position = answers->get_head_position(nullptr);
    IMgsSnmpPacket* answer = answers->get_at(position);
    answers->release_position(position);
    EXPECT_EQ(TextOf(answer->get_pdu()->get_varbind_list()->get_at(0)->get_value()), qvtest::SnmpAgent::kSysDescr);
    // The caller's PDU is left as it was: each answer lives in its own clone.
    EXPECT_EQ(pdu->get_type(), MGS_PDU_GET);
}

// The messages the agent has received (snmpInPkts), read over SNMPv1 through the library's own codec,
// which does not touch Net-SNMP; the read itself is one more message.
long ReceivedMessages(int port)
{
    CMgcReleasePtr<IMgsSession> session(mgs_create_request_session(nullptr));
    CMgcReleasePtr<IMgsCommunityTarget> target(Community(MGS_VERSION_1, qvtest::SnmpAgent::kCommunity));
    CMgcReleasePtr<IMgcNetworkAddress> address(
        mgc_create_network_address_from_text("127.0.0.1", static_cast<uint16_t>(port), nullptr));
    target->set_address(address.get());
    target->set_timeout(1000);
    target->set_retries(1);
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {"1.3.6.1.2.1.11.1.0"}));
    if (session->send_sync(pdu.get(), target.get()) != MGC_OK) return -1;
    int status = 0;
    return pdu->get_varbind_list()->get_at(0)->get_value()->get_uint32(&status);
}

int GetSysDescr(IMgsSession* session, IMgsSnmpTarget* target)
{
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0}));
    int status = session->send_sync(pdu.get(), target);
    if (status == MGC_OK && TextOf(pdu->get_varbind_list()->get_at(0)->get_value()) != qvtest::SnmpAgent::kSysDescr)
        return MGC_E_FAIL;
    return status;
}

// A walk is a run of exchanges of one session object with one target: they share one Net-SNMP session
// (one socket, the library kept running) and send exactly the messages separate sessions sent: the
// engine probe once, then one request each. The object's end closes it and shuts the library down; a
// second object starts with a session of its own.
TEST_F(V3AgentTest, ExchangesOfOneObjectWithOneTargetShareOneNetSnmpSession)
{
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(agent_.Port(), kShaAes, qvtest::SnmpAgent::kAuthPassphrase));
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        CMgcReleasePtr<IMgsSession> session(mgs_create_v3_request_session(nullptr));
        const size_t opened = CMgsNetSnmpPdu::sessions_opened();
        const long received = ReceivedMessages(agent_.Port());
        for (int i = 0; i < 5; ++i) ASSERT_EQ(GetSysDescr(session.get(), target.get()), MGC_OK) << i;
        EXPECT_TRUE(CMgsNetSnmpScope::library_running());
        EXPECT_EQ(CMgsNetSnmpPdu::sessions_opened() - opened, 1u);
        // The first walk finds the engine first; the second has its id on the target already.
        EXPECT_EQ(ReceivedMessages(agent_.Port()) - received, (walk == 0 ? 1 : 0) + 5 + 1);
        session.reset();
        EXPECT_FALSE(CMgsNetSnmpScope::library_running());
    }
}

// Whatever differs from the settings the kept session was opened with opens another, and the one
// before is closed with the user it made: a wrong pass phrase for a user and engine that just worked
// fails, whether the same object or another one asks, and the right one works again afterwards.
TEST_F(V3AgentTest, OtherSettingsOpenASessionOfTheirOwnAndAWrongPassPhraseStillFails)
{
    CMgcReleasePtr<IMgsSession> other(mgs_create_v3_request_session(nullptr));
    // One target per user and pass phrase, as callers hold them: each carries its engine id after its
    // first answer. The last is the MD5 user's target once it knows its engine, with another time-out.
    CMgcReleasePtr<IMgsSnmpTarget> targets[4] = {
        CMgcReleasePtr<IMgsSnmpTarget>(UsmTarget(agent_.Port(), kShaAes, qvtest::SnmpAgent::kAuthPassphrase)),
        CMgcReleasePtr<IMgsSnmpTarget>(UsmTarget(agent_.Port(), kShaAes, "not-the-pass-phrase")),
        CMgcReleasePtr<IMgsSnmpTarget>(UsmTarget(agent_.Port(), kMd5Des, qvtest::SnmpAgent::kAuthPassphrase)),
        CMgcReleasePtr<IMgsSnmpTarget>(),
    };
    struct Step {
        const char* name;
        IMgsSession* session;
        int target;
        int expected;
        size_t opens;
    } steps[] = {
        {"first", session_.get(), 0, MGC_OK, 1},
        {"same again", session_.get(), 0, MGC_OK, 0},
        {"wrong pass phrase", session_.get(), 1, MGS_E_SECURITY, 1},
        {"right one after it", session_.get(), 0, MGC_OK, 1},
        {"another object, wrong", other.get(), 1, MGS_E_SECURITY, 1},
        {"right one", session_.get(), 0, MGC_OK, 1},
        {"another user", session_.get(), 2, MGC_OK, 1},
        {"another time-out", session_.get(), 3, MGC_OK, 1},
        {"the same time-out", session_.get(), 3, MGC_OK, 0},
        {"another object, same target", other.get(), 3, MGC_OK, 1},
        {"back to the first object", session_.get(), 3, MGC_OK, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.target == 3 && !targets[3]) {
            const auto* md5 = dynamic_cast<const IMgsUsmTarget*>(targets[2].get());
            ASSERT_TRUE(md5 != nullptr && md5->get_engine_id() != nullptr && md5->get_engine_id()->length() != 0);
            targets[3].reset(targets[2]->clone(nullptr));
            targets[3]->set_timeout(900);
        }
        const size_t opened = CMgsNetSnmpPdu::sessions_opened();
        EXPECT_EQ(GetSysDescr(step.session, targets[step.target].get()), step.expected);
        EXPECT_EQ(CMgsNetSnmpPdu::sessions_opened() - opened, step.opens);
    }
}

// After a failure nothing is kept: the library stops, and the next exchange starts afresh. An agent
// that stops answering a kept session costs every try its whole time-out, as with a new session.
TEST(V3KeptSessionTest, AnAgentThatStopsAnsweringTimesOutAndNothingIsKept)
{
    qvtest::TempRoot root;
    auto agent = std::make_unique<qvtest::SnmpAgent>();
    QV_START_SNMP_AGENT(*agent);
    const int port = agent->Port();
    CMgcReleasePtr<IMgsSession> session(mgs_create_v3_request_session(nullptr));
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(port, kShaAes, qvtest::SnmpAgent::kAuthPassphrase, 200, 2));
    ASSERT_EQ(GetSysDescr(session.get(), target.get()), MGC_OK);
    ASSERT_TRUE(CMgsNetSnmpScope::library_running());
    agent.reset();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetSysDescr(session.get(), target.get()), MGS_E_TIMEOUT);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(elapsed.count(), 600);
    EXPECT_LT(elapsed.count(), 3000);
    EXPECT_FALSE(CMgsNetSnmpScope::library_running());
    qvtest::SnmpAgent again;
    QV_START_SNMP_AGENT(again);
    CMgcReleasePtr<IMgsUsmTarget> fresh(UsmTarget(again.Port(), kShaAes, qvtest::SnmpAgent::kAuthPassphrase));
    const size_t opened = CMgsNetSnmpPdu::sessions_opened();
    EXPECT_EQ(GetSysDescr(session.get(), fresh.get()), MGC_OK);
    EXPECT_EQ(CMgsNetSnmpPdu::sessions_opened() - opened, 1u);
}

// Two threads, each with its own session object and user, take turns with the one kept session: every
// exchange gets its own user's answer.
TEST_F(V3AgentTest, TwoThreadsWithTheirOwnObjectsAndUsers)
{
    auto run = [this](UsmCase user, int* failures) {
        CMgcReleasePtr<IMgsSession> session(mgs_create_v3_request_session(nullptr));
        CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(agent_.Port(), user, qvtest::SnmpAgent::kAuthPassphrase));
        for (int i = 0; i < 15; ++i)
            if (GetSysDescr(session.get(), target.get()) != MGC_OK ||
                std::string(target->get_user_name()) != user.user)
                ++*failures;
    };
    int failures[2] = {0, 0};
    std::thread sha(run, kShaAes, &failures[0]);
    std::thread md5(run, kMd5Des, &failures[1]);
    sha.join();
    md5.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    EXPECT_FALSE(CMgsNetSnmpScope::library_running());
}

// The library's stop (the plug-in's unload) closes a kept session and shuts Net-SNMP down while its
// object lives on; that object's next exchange after a new start opens a new session.
TEST_F(V3AgentTest, TheLibrarysStopClosesTheKeptSession)
{
    CMgcLibrary& library = CMgcLibrary::instance();
    ASSERT_TRUE(library.start());
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(agent_.Port(), kShaAes, qvtest::SnmpAgent::kAuthPassphrase));
    ASSERT_EQ(GetSysDescr(session_.get(), target.get()), MGC_OK);
    ASSERT_TRUE(CMgsNetSnmpScope::library_running());
    library.stop();
    EXPECT_FALSE(CMgsNetSnmpScope::library_running());
    ASSERT_TRUE(library.start());
    const size_t opened = CMgsNetSnmpPdu::sessions_opened();
    EXPECT_EQ(GetSysDescr(session_.get(), target.get()), MGC_OK);
    EXPECT_EQ(CMgsNetSnmpPdu::sessions_opened() - opened, 1u);
    session_.reset();
    EXPECT_FALSE(CMgsNetSnmpScope::library_running());
}

// Nothing listens on the port: every try waits its whole time-out.
TEST(V3RequestSessionTest, ClosedPortTimesOutAfterEveryTry)
{
    int port = qvtest::FreeUdpPort();
    CMgcReleasePtr<IMgsSession> session(mgs_create_v3_request_session(nullptr));
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(port, kShaAes, qvtest::SnmpAgent::kAuthPassphrase, 200, 2));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0}));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session->send_sync(pdu.get(), target.get()), MGS_E_TIMEOUT);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(elapsed.count(), 600);
    EXPECT_LT(elapsed.count(), 3000);
}

TEST(V3RequestSessionTest, DiscoveryWithoutAnswerEndsEmptyAfterItsBudget)
{
    int port = qvtest::FreeUdpPort();
    CMgcReleasePtr<IMgsSession> session(mgs_create_v3_request_session(nullptr));
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(port, kShaAes, qvtest::SnmpAgent::kAuthPassphrase, 200, 1));
    CMgcReleasePtr<IMgsPdu> pdu(Request(MGS_PDU_GET, {kSysDescr0}));
    IMgsSnmpPacketList* raw = nullptr;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(session->send_broad_cast_sync(pdu.get(), target.get(), &raw), MGC_OK);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    CMgcReleasePtr<IMgsSnmpPacketList> answers(raw);
    EXPECT_EQ(answers->get_count(), 0u);
    EXPECT_GE(elapsed.count(), 400);
    EXPECT_LT(elapsed.count(), 3000);
}

TEST(V3RequestSessionTest, NullArgumentsAreRefused)
{
    CMgcReleasePtr<IMgsSession> session(mgs_create_v3_request_session(nullptr));
    CMgcReleasePtr<IMgsUsmTarget> target(UsmTarget(161, kShaAes, "x"));
    EXPECT_EQ(session->send_sync(nullptr, target.get()), MGC_E_INVALIDARG);
    EXPECT_EQ(session->send_sync(static_cast<IMgsSnmpPacket*>(nullptr)), MGC_E_INVALIDARG);
    IMgsSnmpPacketList* answers = nullptr;
    EXPECT_EQ(session->send_broad_cast_sync(nullptr, target.get(), &answers), MGC_E_INVALIDARG);
    EXPECT_EQ(answers, nullptr);
}

}  // namespace
