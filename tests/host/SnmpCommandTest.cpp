// "qvhost snmp" against Debian's snmpd on a loopback port.
#include <gtest/gtest.h>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcLibrary.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsSnmpValue.h"
#include "devplugin/snmp/MgsStreamManager.h"
#include "support/FakeAgent.h"
#include "support/SnmpAgent.h"
#include "support/SnmpTestSupport.h"
#include "support/TempRoot.h"

#include <string>

namespace {

// Each test gets a root folder and a running agent of its own, runs the command through RunHost
// and judges it by its exit status and the text it printed.
class SnmpCommandTest : public ::testing::Test {
protected:
    void SetUp() override { QV_START_SNMP_AGENT(agent_); }

    int Run(const std::string& args, std::string* out)
    {
        return qvtest::RunHost(root_.Path(), args, out);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(agent_.Port()); }

    qvtest::TempRoot root_;
    qvtest::SnmpAgent agent_;
};

TEST_F(SnmpCommandTest, GetPrintsTheConfiguredSystemObjects)
{
    std::string out;
    // The third OID is written with a leading dot and is expected back without one. The whole
    // output is compared, so the lines must also stand in the order the OIDs were asked for.
    ASSERT_EQ(Run("snmp get -c public " + Host() + " 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.2.0 .1.3.6.1.2.1.1.7.0", &out), 0)
        << out;
    EXPECT_EQ(out, std::string("1.3.6.1.2.1.1.1.0 ") + qvtest::SnmpAgent::kSysDescr + "\n" + "1.3.6.1.2.1.1.2.0 " +
                       qvtest::SnmpAgent::kSysObjectId + "\n" + "1.3.6.1.2.1.1.7.0 " +
                       std::to_string(qvtest::SnmpAgent::kSysServices) + "\n");
}

TEST_F(SnmpCommandTest, GetOverIpv6)
{
    if (!agent_.Ipv6()) GTEST_SKIP() << "no UDP over IPv6 on ::1 here";
    std::string out;
    // The brackets keep the colons of the IPv6 address apart from the one before the port. No -c
    // is given, so this also relies on the command's default community being one the agent
    // answers.
    ASSERT_EQ(Run("snmp get -v 2c [::1]:" + std::to_string(agent_.Port()) + " 1.3.6.1.2.1.1.4.0", &out), 0) << out;
    EXPECT_EQ(out, std::string("1.3.6.1.2.1.1.4.0 ") + qvtest::SnmpAgent::kSysContact + "\n");
}

TEST_F(SnmpCommandTest, WalkPrintsTheTableInOrder)
{
    for (const char* version : {"1", "2c"}) {
        std::string out;
        ASSERT_EQ(Run(std::string("snmp walk -v ") + version + " " + Host() + " " + qvtest::SnmpAgent::kTable, &out), 0)
            << out;
        std::string t = qvtest::SnmpAgent::kTable;
        // OIDs sort column first: both rows of column 1 come before those of column 2. Either
        // version must stop at the table's end without printing what follows it or failing.
        EXPECT_EQ(out, t + ".1.1 1\n" + t + ".1.2 2\n" + t + ".2.1 tray one\n" + t + ".2.2 tray two\n") << version;
    }
}

TEST_F(SnmpCommandTest, FailuresExitNonZeroWithTheStatusText)
{
    struct Case {
        std::string args;
        int code;
        const char* message;
    };
    // Status 1 means the request failed, 2 that the command line was refused. An agent does not
    // answer a wrong community, so that case ends as a time-out, kept short by -t and -r. SNMPv2c
    // reports a missing object as a special value inside a normal response, not as an error of the
    // whole request, yet it must end in the same -7.
    const Case cases[] = {
        {"snmp get -c wrong -t 100 -r 1 " + Host() + " 1.3.6.1.2.1.1.1.0", 1, "timeout (-203)"},
        {"snmp get " + Host() + " 1.3.6.1.4.1.32473.9.9.0", 1, "not available (-7)"},
        {"snmp get -v 2c " + Host() + " 1.3.6.1.4.1.32473.9.9.0", 1, "not available (-7)"},
        {"snmp get -v 4 " + Host() + " 1.3.6.1.2.1.1.1.0", 2, "bad version"},
        {"snmp get printer1 1.3.6.1.2.1.1.1.0", 2, "not a numeric address"},
        {"snmp get " + Host(), 2, "missing OID"},
        {"snmp get " + Host() + " 1.x.2", 2, "bad OID"},
        {"snmp get -t 0 " + Host() + " 1.3.6.1.2.1.1.1.0", 2, "bad time-out"},
        {"snmp frob", 2, "unknown subcommand"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Run(c.args, &out), c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    }
}

}  // namespace

namespace {

// An agent in the test process that answers each GET with the bindings it was asked for, one fewer,
// or one more.
class CountingAgent {
public:
    // The handler runs after this constructor has returned, so extra is captured by value.
    explicit CountingAgent(int extra)
        : m_agent([extra](const snmptest::Bytes& request, int from, snmptest::FakeAgent& agent) {
              CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(nullptr));
              CMgcReleasePtr<IMgcByteBuffer> in(snmptest::Buffer(request));
              // A datagram that cannot be decoded gets no answer, which the command sees as a
              // time-out.
              if (CMgsStreamManager::instance()->decode_packet(in.get(), packet.get(), 0) != MGC_OK) return;
              IMgsPdu* pdu = packet->get_pdu();
              // The decoded request itself becomes the response, so whatever is not set here, such
              // as the OIDs asked for, goes back as it came.
              pdu->set_type(MGS_PDU_RESPONSE);
              IMgsVarBindList* list = pdu->get_varbind_list();
              // Each value is the binding's position counted from 1, so the printed text shows
              // which bindings arrived and in what order.
              for (size_t i = 0; i < list->count(); ++i)
                  list->get_at(i)->set_value(
                      mgs_create_value_int(static_cast<int32_t>(i + 1), MGS_TYPE_INTEGER, nullptr));
              // With two OIDs asked and extra -1, the second binding goes and only the value 1 is
              // left. The list must hold at least one binding here.
              if (extra < 0) list->remove_at(list->count() - 1, nullptr);
              if (extra > 0)
                  pdu->append(snmptest::MakeOid("1.3.6.1.2.1.1.7.0"),
                              mgs_create_value_int(9, MGS_TYPE_INTEGER, nullptr));
              packet->get_target()->set_max_message_size(1472);
              CMgcReleasePtr<IMgcByteBuffer> out(mgc_create_byte_buffer(nullptr));
              if (CMgsStreamManager::instance()->encode_packet(packet.get(), out.get(), nullptr) != MGC_OK) return;
              agent.Socket().SendTo(snmptest::Remaining(out.get()), from);
          })
    {
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_agent.Port()); }

private:
    snmptest::FakeAgent m_agent;
};

// The values that came are printed, and the count that does not match is said in words.
TEST(SnmpGetCountTest, AnAnswerWithFewerOrMoreValuesThanAskedFails)
{
    qvtest::TempRoot root;
    // Declared outside the loop, the scope outlives every agent whose handler uses the codec.
    CMgcLibraryScope library;  // the agent here encodes with the library's codec
    struct Case {
        int extra;
        const char* oids;
        const char* printed;
        // Null means the counts match and the command must exit with 0.
        const char* message;
    } cases[] = {
        {-1, "1.3.6.1.2.1.1.5.0 1.3.6.1.2.1.1.6.0", "1.3.6.1.2.1.1.5.0 1\n",
         "the answer holds 1 value where 2 OIDs were asked for"},
        {1, "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.5.0 1\n1.3.6.1.2.1.1.7.0 9\n",
         "the answer holds 2 values where 1 OID was asked for"},
        {0, "1.3.6.1.2.1.1.5.0 1.3.6.1.2.1.1.6.0", "1.3.6.1.2.1.1.5.0 1\n1.3.6.1.2.1.1.6.0 2\n", nullptr},
    };
    for (const Case& c : cases) {
        CountingAgent agent(c.extra);
        std::string out;
        int code = qvtest::RunHost(root.Path(), "snmp get -t 500 -r 0 " + agent.Host() + " " + c.oids, &out);
        EXPECT_EQ(code, c.message != nullptr ? 1 : 0) << out;
        // A search back from position 0 can match only at the start, so the values must be printed
        // ahead of any complaint about their number.
        EXPECT_EQ(out.rfind(c.printed, 0), 0u) << out;
        if (c.message != nullptr) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

}  // namespace
