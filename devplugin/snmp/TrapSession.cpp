/*
 * Listens for traps on one thread and passes them to another: run receives packets from the
 * channel and posts each one to the ObserverInvoker, which has its own thread. The factory opens
 * the channel, starts the invoker and only then creates the receive thread, so run finds both
 * ready. Attaching and detaching observers goes straight to the invoker.
 */
#include "devplugin/snmp/TrapSession.h"

#include <cstdint>
#include <new>

#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/DataGramSocket.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/ObserverInvoker.h"

namespace {

// run looks at is_cancelled only between receives, so this wait also bounds how long a quiet
// session takes to stop: about one second.
constexpr int kReceiveWaitMs = 1000;

}  // namespace

TrapSession* mgs_create_trap_session(IMgcNetworkAddress::EProtocol protocol, uint16_t port, int* status)
{
    TrapSession* session = new (std::nothrow) TrapSession;
    if (session == nullptr) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    int result = session->m_channel.open(protocol, port);
    if (result == MGC_OK) {
        session->m_invoker = new (std::nothrow) ObserverInvoker;
        result = session->m_invoker == nullptr ? MGC_E_OUTOFMEMORY : session->m_invoker->create_thread();
    }
    if (result == MGC_OK) {
        session->m_invoker->start();
        result = session->create(nullptr, 0) == MGC_OK ? MGC_OK : MGC_E_OUTOFMEMORY;
    }
    if (result != MGC_OK) {
        // The destructor copes with a partly built session: m_invoker may still be null, or its
        // thread not yet started.
        session->destroy();
        mgc_set_status(status, result);
        return nullptr;
    }
    mgc_set_status(status, MGC_OK);
    return session;
}

TrapSession::~TrapSession()
{
    // The receive thread posts to the invoker: it ends first, then the invoker, then the socket.
    stop_thread();
    if (m_invoker != nullptr) {
        if (m_invoker->get_state() != STATE_CREATED) {
            ObserverRequest* request = new (std::nothrow) ObserverRequest{ObserverRequest::kDestroy, nullptr};
            // A posted request belongs to the invoker. One that could not be made or posted is
            // deleted here, and cancel ends the thread instead, or the join could wait forever.
            if (request == nullptr || m_invoker->post(request) != MGC_OK) {
                delete request;
                m_invoker->cancel();
            }
            m_invoker->join();
        }
        m_invoker->destroy();
        m_invoker = nullptr;
    }
}

int TrapSession::get_local_address(IMgcNetworkAddress** out)
{
    if (out == nullptr) return MGC_E_INVALIDARG;
    *out = nullptr;
    IMgcNetworkAddress* local = m_channel.socket() != nullptr ? m_channel.socket()->get_local_address() : nullptr;
    if (local == nullptr) return MGC_E_NOTAVAILABLE;
    return local->clone(out);
}

int TrapSession::attach(IMgsObserver* observer)
{
    if (observer == nullptr) return MGC_E_INVALIDARG;
    return m_invoker->attach(observer);
}

int TrapSession::detach(IMgsObserver* observer)
{
    if (observer == nullptr) return MGC_E_INVALIDARG;
    return m_invoker->detach(observer);
}

int TrapSession::run()
{
    CMgsSnmpTrace trace("TrapSession::run");
    IMgsSnmpPacket* packet = nullptr;
    int status = m_channel.receive_packet(kReceiveWaitMs, &packet);
    while (!is_cancelled()) {
        if (status == MGC_OK && packet != nullptr) {
            mgs_snmp_log(4, "[TrapSession]: receive packet(0x%x).",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(packet)));
            ObserverRequest* request = new (std::nothrow) ObserverRequest{ObserverRequest::kFireTrap, packet};
            // The invoker takes over the request and its packet only on MGC_OK. Otherwise both are
            // freed here, one by one, because deleting the request leaves the packet alive.
            if (request == nullptr || m_invoker->post(request) != MGC_OK) {
                if (request != nullptr) delete request;
                packet->destroy();
            }
            // Cleared so that neither a later pass nor the destroy after the loop touches this
            // packet again.
            packet = nullptr;
        }
        status = m_channel.receive_packet(kReceiveWaitMs, &packet);
    }
    // A packet that arrived just as the cancel came was never posted and is dropped here.
    if (packet != nullptr) packet->destroy();
    mgs_snmp_log(4, "[TrapSession]: canceled.");
    return 0;
}
