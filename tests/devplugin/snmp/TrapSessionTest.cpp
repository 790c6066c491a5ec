// The observer invoker and the trap session: traps sent over loopback reach each attached observer
// once, in order, and cancelling ends the receive thread within about a second.
#include <gtest/gtest.h>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/ObserverInvoker.h"
#include "devplugin/snmp/TrapSession.h"
#include "support/FakeAgent.h"
#include "support/SnmpTestSupport.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace snmptest;
using namespace std::chrono_literals;

namespace {

// Remembers the first binding's value text of every trap it is given.
class Recorder : public IMgsObserver {
public:
    // Runs on the delivering thread while the test reads the list, hence the lock. A packet with
    // no PDU or no bindings is stored as an empty string, so it still counts as one delivery.
    void notify(IMgsSnmpPacket* packet) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        IMgsVarBindList* list = packet->get_pdu() != nullptr ? packet->get_pdu()->get_varbind_list() : nullptr;
        m_seen.push_back(list != nullptr && list->count() != 0 ? TextOf(list->get_at(0)->get_value()) : "");
    }
    // Returns a copy made under the lock, so the test can compare it while further traps arrive.
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_seen;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_seen;
};

// Polls every 5 ms until the condition holds or the limit passes. The check after the loop catches
// a condition that came true during the last sleep, and means it is tested at least once even with
// a zero limit.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Builds a trap with a single text binding, the one Recorder reads back. The raw packet goes to
// the caller, and nothing created here is released here.
IMgsSnmpPacket* TrapPacket(const char* text)
{
    IMgsSnmpPacket* packet = mgs_create_snmp_packet(nullptr);
    IMgsPdu* pdu = Request(MGS_PDU_TRAP, {});
    pdu->append(MakeOid("1.3.6.1.2.1.1.5.0"), mgs_create_value_text(text, MGS_TYPE_OCTET_STRING, nullptr));
    packet->set_pdu(pdu);
    return packet;
}

ObserverRequest* Fire(const char* text) { return new ObserverRequest{ObserverRequest::kFireTrap, TrapPacket(text)}; }

// Everything is posted before start(), so the worker finds a, b, c and then kDestroy already
// queued, and the expected order doesn't depend on timing.
TEST(ObserverInvokerTest, DeliversInOrderTwiceToADoubleAttachAndEndsAfterEarlierTraps)
{
    auto* invoker = new ObserverInvoker;
    Recorder twice, once;
    // Attaching does not filter duplicates. Two entries mean two notify calls per trap, made
    // before the next trap is taken, so this recorder sees a, a, b, b, c, c.
    ASSERT_EQ(invoker->attach(&twice), MGC_OK);
    ASSERT_EQ(invoker->attach(&twice), MGC_OK);
    ASSERT_EQ(invoker->attach(&once), MGC_OK);
    EXPECT_EQ(invoker->attach(nullptr), MGC_E_INVALIDARG);
    ASSERT_EQ(invoker->create_thread(), MGC_OK);
    for (const char* t : {"a", "b", "c"}) ASSERT_EQ(invoker->post(Fire(t)), MGC_OK);
    // The end request carries no packet and travels through the same queue as the traps, which is
    // why it cannot overtake them.
    ASSERT_EQ(invoker->post(new ObserverRequest{ObserverRequest::kDestroy, nullptr}), MGC_OK);
    invoker->start();
    invoker->join();  // kDestroy ends the worker only after the three traps
    EXPECT_EQ(once.Seen(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(twice.Seen(), (std::vector<std::string>{"a", "a", "b", "b", "c", "c"}));
    invoker->destroy();
}

TEST(ObserverInvokerTest, DetachRemovesEveryEntryAndQueuedRequestsGoWithTheInvoker)
{
    auto* invoker = new ObserverInvoker;
    Recorder r;
    invoker->attach(&r);
    invoker->attach(&r);
    // One detach has to remove both entries: if either stayed, the trap posted below would reach
    // the recorder.
    EXPECT_EQ(invoker->detach(&r), MGC_OK);
    EXPECT_EQ(invoker->detach(&r), MGC_OK);  // not attached any more: still 0
    ASSERT_EQ(invoker->create_thread(), MGC_OK);
    invoker->start();
    ASSERT_EQ(invoker->post(Fire("x")), MGC_OK);
    // There is no event to wait for when nothing should arrive, so a fixed pause gives the worker
    // time to take the trap.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(r.Seen().empty());
    // Traps still queued when the invoker goes are released with it (the sanitizer sees any leak).
    for (int i = 0; i < 5; ++i) invoker->post(Fire("later"));
    invoker->destroy();
}

TEST(ObserverInvokerTest, FullQueueBlocksThePosterUntilTheWorkerTakesOne)
{
    auto* invoker = new ObserverInvoker;
    ASSERT_EQ(invoker->create_thread(), MGC_OK);
    // The worker has been created but not started, so nothing leaves the queue and exactly
    // kQueueSize posts fit without blocking.
    for (int i = 0; i < ObserverInvoker::kQueueSize; ++i) ASSERT_EQ(invoker->post(Fire("q")), MGC_OK);
    // Atomic because the poster thread writes it while the test thread polls it.
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        invoker->post(Fire("201st"));
        posted = true;
    });
    std::this_thread::sleep_for(100ms);
    // Still false after 100 ms means the extra post has not returned.
    EXPECT_FALSE(posted);
    invoker->start();
    EXPECT_TRUE(WaitFor([&] { return posted.load(); }));
    // The poster uses the invoker and captures locals by reference, so it must finish before
    // either goes away.
    poster.join();
    invoker->destroy();
}

class TrapSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int status = 0;
        // Port 0 lets the system choose a free port. The real number is read back from the local
        // address, which the caller must destroy.
        session_ = mgs_create_trap_session(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, 0, &status);
        ASSERT_NE(session_, nullptr) << status;
        IMgcNetworkAddress* local = nullptr;
        ASSERT_EQ(session_->get_local_address(&local), MGC_OK);
        port_ = local->get_port();
        local->destroy();
    }
    void TearDown() override
    {
        // The pointer is null when creation failed or when a test has already destroyed the
        // session itself.
        if (session_ != nullptr) session_->destroy();
    }

    // An SNMPv1 trap with one binding whose value is the text.
    void SendTrap(const char* text)
    {
        // The fields follow the SNMPv1 trap layout: enterprise OID, agent address, generic trap 6
        // (enterprise specific), specific trap 1, time stamp, then the binding list. Their order
        // is fixed by the protocol.
        Bytes trap = Tlv(0xA4, Cat({Oid("1.3.6.1.4.1.32473.9"), Tlv(0x40, {127, 0, 0, 1}), Int(6), Int(1),
                                    Tlv(0x43, {0x01}),
                                    Tlv(0x30, VarBind("1.3.6.1.2.1.1.5.0", Str(text)))}));
        // The message wraps version 0, which means SNMPv1, the community and the trap in one
        // sequence.
        sender_.SendTo(Tlv(0x30, Cat({Int(0), Str("public"), trap})), port_);
    }

    TrapSession* session_ = nullptr;
    int port_ = 0;
    UdpSocket sender_;
};

TEST_F(TrapSessionTest, ATrapReachesTheObserverOnceAndCancelEndsTheThreadWithinASecond)
{
    // This local is gone before TearDown destroys the session, so the test stops the thread and
    // detaches the recorder before it returns.
    Recorder recorder;
    ASSERT_EQ(session_->attach(&recorder), MGC_OK);
    EXPECT_EQ(session_->attach(nullptr), MGC_E_INVALIDARG);
    EXPECT_EQ(session_->get_state(), IMgcThread::STATE_CREATED);
    session_->start();
    SendTrap("paper jam");
    ASSERT_TRUE(WaitFor([&] { return !recorder.Seen().empty(); }));
    // The wait above ends at the first delivery. This pause gives a second, unwanted one time to
    // show up before the exact comparison.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.Seen(), (std::vector<std::string>{"paper jam"}));

    auto start = std::chrono::steady_clock::now();
    session_->cancel();
    // cancel() only asks the thread to stop; join() waits for it, so the time measured covers the
    // whole shutdown.
    session_->join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    SendTrap("after cancel");
    std::this_thread::sleep_for(100ms);
    // The size is still 1, from the trap received before the cancel.
    EXPECT_EQ(recorder.Seen().size(), 1u);
    EXPECT_EQ(session_->detach(&recorder), MGC_OK);
}

TEST_F(TrapSessionTest, SessionNeverStartedIsDestroyedAtOnce)
{
    auto start = std::chrono::steady_clock::now();
    session_->destroy();
    // Cleared so that TearDown does not destroy the session a second time.
    session_ = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST(TrapSessionCreateTest, PortInUseGivesTheSocketsStatus)
{
    UdpSocket holder;  // bound to 127.0.0.1; the trap session binds every address of the port
    int status = 0;
    // The first session takes a free port and must stay alive until the second attempt, since it
    // is what keeps the port occupied.
    TrapSession* first = mgs_create_trap_session(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, 0, &status);
    ASSERT_NE(first, nullptr);
    IMgcNetworkAddress* local = nullptr;
    first->get_local_address(&local);
    uint16_t port = local->get_port();
    local->destroy();
    TrapSession* second = mgs_create_trap_session(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, port, &status);
    // A failed creation returns null and gives its reason only through the status argument.
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(status, MGS_E_BIND);
    first->destroy();
}

}  // namespace
