// The request objects: what init builds, queued OIDs, GET, SET and walks against Debian's snmpd (with
// community and SNMPv3 user), and against an agent in the test process that answers with error
// statuses or repeats itself in a walk.
#include <gtest/gtest.h>

#include "devplugin/api/MgsFindDeviceSnmp.h"
#include "devplugin/api/MgsGetData.h"
#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsStreamManager.h"
#include "support/FakeAgent.h"
#include "support/SnmpAgent.h"
#include "support/SnmpTestSupport.h"
#include "support/TempRoot.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace snmptest;

namespace {

constexpr MgsUsmSettings kNoUser{"", 0, 0, 0, "", "", ""};
constexpr MgsUsmSettings kShaAes{qvtest::SnmpAgent::kShaUser,        2, 2, 2, qvtest::SnmpAgent::kAuthPassphrase,
                                 qvtest::SnmpAgent::kPrivPassphrase, ""};

struct GetData {
    CMgsGetData* p = static_cast<CMgsGetData*>(mgc_create_get_data(nullptr));
    ~GetData() { p->destroy(); }
    CMgsGetData* operator->() { return p; }
};

TEST(MgsGetDataTest, InitChoosesTargetAndLimitsTheMessageSize)
{
    struct Case {
        const char* address;
        IMgcNetworkAddress::EProtocol protocol;
        int version;
        uint32_t maxSize;
        int kind;
        int32_t targetVersion;
        int64_t expectedSize;
    } cases[] = {
        {"127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, 0, 0, MGS_TARGET_COMMUNITY, MGS_VERSION_1, 1400},
        {"127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, 1, 9000, MGS_TARGET_COMMUNITY, MGS_VERSION_1, 1400},
        {"::1", IMgcNetworkAddress::PROTOCOL_UDP_IPV6, -1, 1000, MGS_TARGET_COMMUNITY, MGS_VERSION_1, 1000},
        {"127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, 2, 0, MGS_TARGET_USM, MGS_VERSION_3, 1400},
        {"00000001:00a0b0c0d0e0", IMgcNetworkAddress::PROTOCOL_IPX, 0, 500, MGS_TARGET_COMMUNITY, MGS_VERSION_1, 500},
        {"00000001:00a0b0c0d0e0", IMgcNetworkAddress::PROTOCOL_IPX, 0, 600, MGS_TARGET_COMMUNITY, MGS_VERSION_1, 546},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << " version " << c.version << " size " << c.maxSize);
        GetData g;
        ASSERT_EQ(g->init(c.address, c.protocol, 161, c.version, &kShaAes, 500, 1, c.maxSize), MGC_OK);
        ASSERT_NE(g->target(), nullptr);
        EXPECT_EQ(g->target()->get_kind(), c.kind);
        EXPECT_EQ(g->target()->get_version(), c.targetVersion);
        EXPECT_EQ(g->target()->get_max_message_size(), c.expectedSize);
    }
}

TEST(MgsGetDataTest, QueuedOids)
{
    GetData g;
    ASSERT_EQ(g->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, 161, 0, &kNoUser, 500, 0, 0), MGC_OK);
    ASSERT_EQ(g->add_oid_string("1.3.6.1.2.1.1.5", true), MGC_OK);
    ASSERT_EQ(g->add_oid_string("1.3.6.1.2.1.1.6", false), MGC_OK);
    EXPECT_EQ(g->add_oid_string("1.3.6.a.2", true), MGC_E_INVALIDARG);
    ASSERT_EQ(g->add_oid_integer("1.3.6.1.4.1.32473.2.5", "7.1", 4), MGC_OK);
    IMgsVarBindList* list = g->pdu()->get_varbind_list();
    ASSERT_EQ(list->count(), 3u);
    EXPECT_STREQ(list->get_at(0)->get_oid()->c_str(), "1.3.6.1.2.1.1.5.0");
    EXPECT_STREQ(list->get_at(1)->get_oid()->c_str(), "1.3.6.1.2.1.1.6");
    EXPECT_STREQ(list->get_at(2)->get_oid()->c_str(), "1.3.6.1.4.1.32473.2.5.7.1");
    int status = 0;
    EXPECT_EQ(list->get_at(2)->get_value()->get_int32(&status), 4);
}

class MgsGetDataAgentTest : public ::testing::Test {
protected:
    void SetUp() override { QV_START_SNMP_AGENT(agent_); }
    qvtest::TempRoot root_;  // Net-SNMP's own folder lies under it
    qvtest::SnmpAgent agent_;
};

TEST_F(MgsGetDataAgentTest, GetAsTextAndNumbersWithCommunityAndUser)
{
    for (int version : {0, 2}) {
        SCOPED_TRACE(version);
        GetData g;
        ASSERT_EQ(g->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, static_cast<uint16_t>(agent_.Port()),
                          version, &kShaAes, 1000, 1, 0),
                  MGC_OK);
        g->add_oid_string("1.3.6.1.2.1.1.1", true);
        char text[CMgsGetData::kTextSize] = "unchanged";
        ASSERT_EQ(g->get_data(text), MGC_OK);
        EXPECT_STREQ(text, qvtest::SnmpAgent::kSysDescr);

        GetData n;
        n->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, static_cast<uint16_t>(agent_.Port()), version,
                &kShaAes, 1000, 1, 0);
        n->add_oid_string("1.3.6.1.2.1.1.7", true);
        n->add_oid_string(qvtest::SnmpAgent::kTable, false);  // GET of a non-instance: no value
        int values[2] = {0, 0};
        int status = n->get_data(values, 2);
        if (version == 0) {
            // Version 1 refuses the whole request with noSuchName.
            EXPECT_EQ(status, MGC_E_NOTAVAILABLE);
        } else {
            // SNMPv3 answers the first and marks the missing one with an exception value.
            EXPECT_EQ(values[0], qvtest::SnmpAgent::kSysServices);
            EXPECT_NE(status, MGC_OK);
        }
    }
}

TEST_F(MgsGetDataAgentTest, WalkOfATableColumnWithCommunityAndUser)
{
    for (int version : {0, 2}) {
        SCOPED_TRACE(version);
        GetData g;
        ASSERT_EQ(g->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, static_cast<uint16_t>(agent_.Port()),
                          version, &kShaAes, 1000, 1, 0),
                  MGC_OK);
        std::string column = std::string(qvtest::SnmpAgent::kTable) + ".1";
        g->add_oid_string(column.c_str(), false);
        CMgcReleasePtr<IMgsPduList> rows(mgs_create_pdu_list(nullptr));
        ASSERT_EQ(g->get_data(rows.get(), column.c_str()), MGC_OK);
        EXPECT_EQ(rows->get_count(), 2u);
    }
}

// The cells of walked rows as "OID=value", a cell the row lacks as "OID=noSuchInstance".
std::vector<std::string> Cells(IMgsPduList* rows)
{
    std::vector<std::string> out;
    int status = 0;
    IMgcListPosition<IMgsPdu>* position = rows->get_head_position(&status);
    for (IMgsPdu* row; position != nullptr && (row = rows->get_at(position)) != nullptr; rows->get_next(position)) {
        IMgsVarBindList* list = row->get_varbind_list();
        for (size_t i = 0; i < list->count(); ++i) {
            const IMgsSnmpValue* value = list->get_at(i)->get_value();
            out.push_back(std::string(list->get_at(i)->get_oid()->c_str()) + "=" +
                          (value->get_type() == MGS_TYPE_NO_SUCH_INSTANCE ? "noSuchInstance" : TextOf(value)));
        }
    }
    if (position != nullptr) rows->release_position(position);
    return out;
}

class MgsGetDataSparseTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A third column of the agent's table with a row for the first index only.
        agent_.Override(std::string(qvtest::SnmpAgent::kTable) + ".3.1", "integer", "31");
        QV_START_SNMP_AGENT(agent_);
    }
    qvtest::SnmpAgent agent_;
};

TEST_F(MgsGetDataSparseTableTest, AColumnThatRunsOutLeavesTheSameRowsWithCommunityAndUser)
{
    const std::string t = qvtest::SnmpAgent::kTable;
    const std::vector<std::string> expected = {t + ".1.1=1", t + ".2.1=tray one", t + ".3.1=31",
                                               t + ".1.2=2", t + ".2.2=tray two", t + ".3.2=noSuchInstance"};
    for (int version : {0, 2}) {
        SCOPED_TRACE(version);
        GetData g;
        ASSERT_EQ(g->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, static_cast<uint16_t>(agent_.Port()),
                          version, &kShaAes, 1000, 1, 0),
                  MGC_OK);
        for (const char* column : {".1", ".2", ".3"}) g->add_oid_string((t + column).c_str(), false);
        CMgcReleasePtr<IMgsPduList> rows(mgs_create_pdu_list(nullptr));
        ASSERT_EQ(g->get_data(rows.get(), (t + ".1").c_str()), MGC_OK);
        EXPECT_EQ(Cells(rows.get()), expected);
    }
}

// An SNMPv3 walk sends one request per row and one that finds the end, after the engine discovery of its
// first exchange: every request carries the engine's boots and time learned from the one before, so the
// agent refuses none as outside its time window (which would make every request go out twice), as the
// agent's own counters show.
TEST(MgsGetDataV3WalkTest, OneRequestPerRowAndNoneOutsideTheTimeWindow)
{
    qvtest::TempRoot root;
    qvtest::SnmpAgent agent;
    const std::string column = "1.3.6.1.4.1.32473.9.1";
    constexpr int kRows = 20;
    for (int i = 1; i <= kRows; ++i) agent.Override(column + "." + std::to_string(i), "integer", std::to_string(i));
    QV_START_SNMP_AGENT(agent);
    const uint16_t port = static_cast<uint16_t>(agent.Port());
    auto counter = [&](const char* oid) {
        GetData g;
        g->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, port, 0, &kNoUser, 1000, 1, 0);
        g->add_oid_string(oid, true);
        char text[CMgsGetData::kTextSize] = {};
        EXPECT_EQ(g->get_data(text), MGC_OK) << oid;
        return std::stol(text);
    };
    constexpr const char* kInPackets = "1.3.6.1.2.1.11.1";
    constexpr const char* kNotInTimeWindows = "1.3.6.1.6.3.15.1.1.2";
    const long late = counter(kNotInTimeWindows);
    const long received = counter(kInPackets);
    GetData g;
    ASSERT_EQ(g->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, port, 2, &kShaAes, 1000, 1, 0), MGC_OK);
    g->add_oid_string(column.c_str(), false);
    CMgcReleasePtr<IMgsPduList> rows(mgs_create_pdu_list(nullptr));
    ASSERT_EQ(g->get_data(rows.get(), column.c_str()), MGC_OK);
    EXPECT_EQ(rows->get_count(), static_cast<size_t>(kRows));
    // The counter reads count themselves: the first one read, the last one too.
    EXPECT_EQ(counter(kInPackets) - received, 1 + kRows + 1 + 1);
    EXPECT_EQ(counter(kNotInTimeWindows) - late, 0);
}

TEST_F(MgsGetDataAgentTest, BroadcastWithAUserFindsTheAgent)
{
    IMgsFindDeviceSnmp* find = mgc_create_find_device_snmp(nullptr);
    ASSERT_EQ(find->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, static_cast<uint16_t>(agent_.Port()), 2,
                         &kShaAes, 300, 0, 0),
              MGC_OK);
    ASSERT_EQ(find->add_oid_string("1.3.6.1.2.1.1.2"), MGC_OK);
    IMgsSnmpPacketList* raw = nullptr;
    ASSERT_EQ(find->send_broad_cast(&raw), MGC_OK);
    CMgcReleasePtr<IMgsSnmpPacketList> answers(raw);
    EXPECT_EQ(answers->get_count(), 1u);
    find->destroy();
}

// An agent in the test process: the handler gets each decoded request PDU and fills the answer.
class ScriptedAgent {
public:
    using Script = std::function<void(IMgsPdu* answer)>;
    explicit ScriptedAgent(Script script)
        : m_script(std::move(script)),
          m_agent([this](const Bytes& request, int from, FakeAgent& agent) {
              CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(nullptr));
              CMgcReleasePtr<IMgcByteBuffer> in(Buffer(request));
              if (CMgsStreamManager::instance()->decode_packet(in.get(), packet.get(), 0) != MGC_OK) return;
              packet->get_pdu()->set_type(MGS_PDU_RESPONSE);
              m_script(packet->get_pdu());
              packet->get_target()->set_max_message_size(1472);
              CMgcReleasePtr<IMgcByteBuffer> out(mgc_create_byte_buffer(nullptr));
              if (CMgsStreamManager::instance()->encode_packet(packet.get(), out.get(), nullptr) != MGC_OK) return;
              agent.Socket().SendTo(Remaining(out.get()), from);
          })
    {
    }
    int Port() const { return m_agent.Port(); }
    int Requests() const { return m_agent.Requests(); }

private:
    Script m_script;
    FakeAgent m_agent;
};

GetData* Against(const ScriptedAgent& agent)
{
    auto* g = new GetData;
    (*g)->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, static_cast<uint16_t>(agent.Port()), 0, &kNoUser,
               500, 0, 0);
    return g;
}

// An OID's sub-identifiers, which compare in the agent's order as vectors do.
std::vector<unsigned long> SubIds(const std::string& text)
{
    std::vector<unsigned long> ids;
    for (size_t at = 0; at < text.size();) {
        size_t dot = text.find('.', at);
        ids.push_back(std::stoul(text.substr(at, dot - at)));
        at = dot == std::string::npos ? text.size() : dot + 1;
    }
    return ids;
}

// An SNMPv1 agent in the test process serving a fixed view: GETNEXT answers the next OID of each
// binding, or noSuchName naming the first binding past the end of the view (the bindings as asked).
// `index`, when not negative, replaces the error index it names. `asked` gets each request's size.
ScriptedAgent::Script V1View(const std::map<std::string, int>& served, std::vector<size_t>* asked, int index = -1)
{
    std::map<std::vector<unsigned long>, std::pair<std::string, int>> view;
    for (const auto& [oid, value] : served) view[SubIds(oid)] = {oid, value};
    return [view, asked, index](IMgsPdu* answer) {
        IMgsVarBindList* list = answer->get_varbind_list();
        asked->push_back(list->count());
        std::vector<std::pair<std::string, int>> next;
        for (size_t i = 0; i < list->count(); ++i) {
            auto found = view.upper_bound(SubIds(list->get_at(i)->get_oid()->c_str()));
            if (found == view.end()) {
                answer->set_error_status(2);
                answer->set_error_index(index >= 0 ? index : static_cast<int64_t>(i + 1));
                return;
            }
            next.push_back(found->second);
        }
        for (size_t i = 0; i < next.size(); ++i) {
            list->get_at(i)->set_oid(MakeOid(next[i].first.c_str()));
            list->get_at(i)->set_value(mgs_create_value_int(next[i].second, MGS_TYPE_INTEGER, nullptr));
        }
    };
}

TEST(MgsGetDataFakeAgentTest, AColumnThatRunsOutOverSnmpV1IsDroppedAndTheWalkGoesOn)
{
    // Column 2 has a row for index 1 only and is the end of the agent's view.
    const std::string t = "1.3.6.1.4.1.32473.2.1";
    std::vector<size_t> asked;
    ScriptedAgent agent(V1View({{t + ".1.1", 11}, {t + ".1.2", 12}, {t + ".2.1", 21}}, &asked));
    std::unique_ptr<GetData> g(Against(agent));
    (*g)->add_oid_string((t + ".1").c_str(), false);
    (*g)->add_oid_string((t + ".2").c_str(), false);
    CMgcReleasePtr<IMgsPduList> rows(mgs_create_pdu_list(nullptr));
    ASSERT_EQ((*g)->get_data(rows.get(), (t + ".1").c_str()), MGC_OK);
    EXPECT_EQ(Cells(rows.get()),
              (std::vector<std::string>{t + ".1.1=11", t + ".2.1=21", t + ".1.2=12", t + ".2.2=noSuchInstance"}));
    // Both columns, then both again (noSuchName at the second), the first alone for its second row and
    // once more to learn that it ended.
    EXPECT_EQ(asked, (std::vector<size_t>{2, 2, 1, 1}));
}

// Cells are paired by their row index, not by their place in the answer: a column without a cell in a
// row leaves that cell empty instead of moving its next row's value up, and a row that only a later
// column has is no row of the table. Indexes of two sub-ids compare as numbers (1.5 before 1.10).
TEST(MgsGetDataFakeAgentTest, CellsArePairedByTheirRowIndex)
{
    const std::string t = "1.3.6.1.4.1.32473.2.1";
    struct Case {
        const char* what;
        std::map<std::string, int> served;
        std::vector<std::string> cells;
    } cases[] = {
        {"a gap in the middle column",
         {{".1.1.5", 15}, {".1.1.10", 110}, {".2.1.10", 210}, {".3.1.5", 35}, {".3.1.10", 310}},
         {".1.1.5=15", ".2.1.5=noSuchInstance", ".3.1.5=35", ".1.1.10=110", ".2.1.10=210", ".3.1.10=310"}},
        {"gaps in different rows of two columns",
         {{".1.1.5", 15}, {".1.1.10", 110}, {".2.1.5", 25}, {".3.1.10", 310}},
         {".1.1.5=15", ".2.1.5=25", ".3.1.5=noSuchInstance", ".1.1.10=110", ".2.1.10=noSuchInstance", ".3.1.10=310"}},
        {"rows the first column lacks",
         {{".1.1.10", 110}, {".2.1.5", 25}, {".2.1.7", 27}, {".2.1.10", 210}, {".3.1.10", 310}, {".3.1.11", 311}},
         {".1.1.10=110", ".2.1.10=210", ".3.1.10=310"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, int> served;
        for (const auto& [oid, value] : c.served) served[t + oid] = value;
        std::vector<size_t> asked;
        ScriptedAgent agent(V1View(served, &asked));
        std::unique_ptr<GetData> g(Against(agent));
        for (const char* column : {".1", ".2", ".3"}) (*g)->add_oid_string((t + column).c_str(), false);
        CMgcReleasePtr<IMgsPduList> rows(mgs_create_pdu_list(nullptr));
        ASSERT_EQ((*g)->get_data(rows.get(), (t + ".1").c_str()), MGC_OK);
        std::vector<std::string> expected;
        for (const std::string& cell : c.cells) expected.push_back(t + cell);
        EXPECT_EQ(Cells(rows.get()), expected);
    }
}

TEST(MgsGetDataFakeAgentTest, NoSuchNameThatNamesNoBindingFailsTheWalk)
{
    const std::string t = "1.3.6.1.4.1.32473.2.1";
    for (int index : {0, 3}) {
        SCOPED_TRACE(index);
        std::vector<size_t> asked;
        ScriptedAgent agent(V1View({{t + ".1.1", 11}, {t + ".1.2", 12}}, &asked, index));
        std::unique_ptr<GetData> g(Against(agent));
        (*g)->add_oid_string((t + ".1").c_str(), false);
        (*g)->add_oid_string((t + ".2").c_str(), false);
        CMgcReleasePtr<IMgsPduList> rows(mgs_create_pdu_list(nullptr));
        EXPECT_EQ((*g)->get_data(rows.get(), (t + ".1").c_str()), MGS_E_DECODE);
    }
}

TEST(MgsGetDataFakeAgentTest, AWalkThatRepeatsItselfEndsWithAnError)
{
    const std::string row = "1.3.6.1.4.1.32473.2.1.1.1";
    ScriptedAgent agent([&](IMgsPdu* answer) {
        IMgsVarBind* b = answer->get_varbind_list()->get_at(0);
        b->set_oid(MakeOid(row.c_str()));  // always the same row
        b->set_value(mgs_create_value_int(1, MGS_TYPE_INTEGER, nullptr));
    });
    std::unique_ptr<GetData> g(Against(agent));
    (*g)->add_oid_string("1.3.6.1.4.1.32473.2.1.1", false);
    CMgcReleasePtr<IMgsPduList> rows(mgs_create_pdu_list(nullptr));
    EXPECT_EQ((*g)->get_data(rows.get(), "1.3.6.1.4.1.32473.2.1.1"), MGS_E_DECODE);
    EXPECT_EQ(rows->get_count(), 1u);
    EXPECT_EQ(agent.Requests(), 2);
}

TEST(MgsGetDataFakeAgentTest, AWalkThatGoesBackwardsEndsWithAnError)
{
    int call = 0;
    ScriptedAgent agent([&](IMgsPdu* answer) {
        const char* rows[] = {"1.3.6.1.4.1.32473.2.1.1.5", "1.3.6.1.4.1.32473.2.1.1.3"};
        IMgsVarBind* b = answer->get_varbind_list()->get_at(0);
        b->set_oid(MakeOid(rows[call++ % 2]));
        b->set_value(mgs_create_value_int(1, MGS_TYPE_INTEGER, nullptr));
    });
    std::unique_ptr<GetData> g(Against(agent));
    (*g)->add_oid_string("1.3.6.1.4.1.32473.2.1.1", false);
    CMgcReleasePtr<IMgsPduList> rows(mgs_create_pdu_list(nullptr));
    EXPECT_EQ((*g)->get_data(rows.get(), "1.3.6.1.4.1.32473.2.1.1"), MGS_E_DECODE);
}

// Every other refusal carries the agent's error status up: -300 minus it.
TEST(MgsGetDataFakeAgentTest, EveryErrorStatusOfAGetOrSetIsReported)
{
    struct Case {
        int errorStatus;
        int expected;
    } cases[] =
        {{0, MGC_OK}, {2, MGC_E_NOTAVAILABLE}, {6, MGC_E_NOTAVAILABLE}, {4, -304}, {3, -303}, {5, -305}, {16, -316},
         {18, -318}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorStatus);
        ScriptedAgent agent([&](IMgsPdu* answer) {
            answer->set_error_status(c.errorStatus);
            answer->set_error_index(c.errorStatus != 0 ? 1 : 0);
        });
        std::unique_ptr<GetData> set(Against(agent));
        (*set)->add_oid_integer("1.3.6.1.4.1.32473.2.5", "1", 4);
        EXPECT_EQ((*set)->set_data(), c.expected);
        std::unique_ptr<GetData> get(Against(agent));
        (*get)->add_oid_string("1.3.6.1.2.1.1.7", true);
        int value = 0;
        int status = (*get)->get_data(&value);
        if (c.errorStatus != 0) {
            EXPECT_EQ(status, c.expected);
        }
    }
}

}  // namespace
