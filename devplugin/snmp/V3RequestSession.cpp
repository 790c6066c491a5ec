/*
 * Carries SNMPv3 exchanges over net-snmp. A single request is built by CMgsNetSnmpPdu, sent
 * synchronously, and its answer read back into the caller's own PDU and target; the open session
 * is then kept for the next exchange of the same object. A broadcast has two stages: a discovery
 * request, during which broadcast_callback collects one engine per agent address, and then an
 * ordinary exchange with each engine in turn, on clones of the caller's PDU and target. Work with
 * the library runs inside a CMgsNetSnmpScope, which may be nested.
 */
#include "devplugin/snmp/V3RequestSession.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <sys/socket.h>

#include <cstring>
#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcNetworkAddress.h"
#include "devplugin/snmp/MgsNetSnmp.h"
#include "devplugin/snmp/MgsNetSnmpPdu.h"
#include "devplugin/snmp/MgsNetSnmpSession.h"
#include "devplugin/snmp/MgsPacketChannel.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsUsmKeyCache.h"

namespace {

// Failures of one engine that leave the others of a broadcast to be asked.
bool SkipsEngine(int status)
{
    return status == MGS_E_DECODE || status == MGS_E_SECURITY || status == MGS_E_RECEIVE || status == MGS_E_TIMEOUT;
}

// Status of a failed synchronous request: the session's own error number when the result says nothing
// more precise.
int FailureStatus(void* session, int result)
{
    int status = mgs_map_session_status(result);
    if (status != MGC_E_FAIL) return status;
    // The error number sits in the session structure behind the opaque handle. broadcast_callback
    // stores its time-out and abort codes there too, so they can be read here.
    netsnmp_session* s = session != nullptr ? snmp_sess_session(session) : nullptr;
    return mgs_map_netsnmp_error(s != nullptr ? s->s_snmp_errno : 0);
}

}  // namespace

IMgsSession* mgs_create_v3_request_session(int* err)
{
    IMgsSession* session = new (std::nothrow) v3RequestSession;
    mgc_set_status(err, session != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return session;
}

void v3RequestSession::destroy() { delete this; }

v3RequestSession::~v3RequestSession()
{
    // The kept session is looked up by this object's pointer, so it must go now: a later object at
    // the same address could otherwise be offered it.
    mgs_release_kept_session(this);
}

int v3RequestSession::send_sync(IMgsPdu* pdu, IMgsSnmpTarget* target)
{
    CMgsSnmpTrace trace("v3RequestSession::send_sync(IMgsSnmpPacket*)");
    CMgsNetSnmpScope scope;
    return send_sync_internal(pdu, target);
}

int v3RequestSession::send_sync(IMgsSnmpPacket* packet)
{
    CMgsSnmpTrace trace("v3RequestSession::send_sync(IMgsSnmpPacket*)");
    if (packet == nullptr) return MGC_E_INVALIDARG;
    // The packet gives up its PDU and target for the exchange and gets both back whatever the
    // status, so ownership ends where it began. A missing one travels as null and is refused by
    // send_sync_internal.
    IMgsPdu* pdu = packet->detach_pdu();
    IMgsSnmpTarget* target = packet->detach_target();
    int status = send_sync(pdu, target);
    packet->set_pdu(pdu);
    packet->set_target(target);
    return status;
}

int v3RequestSession::send_broad_cast_sync(IMgsSnmpPacket* packet, IMgsSnmpPacketList** answers)
{
    CMgsSnmpTrace trace("v3RequestSession::send_broad_cast_sync(IMgsSnmpPacket*, IMgsSnmpPacketList**)");
    if (packet == nullptr) return MGC_E_INVALIDARG;
    IMgsPdu* pdu = packet->detach_pdu();
    IMgsSnmpTarget* target = packet->detach_target();
    int status = send_broad_cast_sync(pdu, target, answers);
    packet->set_pdu(pdu);
    packet->set_target(target);
    return status;
}

int v3RequestSession::send_sync_internal(IMgsPdu* pdu, IMgsSnmpTarget* target)
{
    CMgsSnmpTrace trace("v3RequestSession::send_sync_internal(IMgsPdu*, IMgsSnmpTarget*)");
    CMgsNetSnmpScope scope;
    if (pdu == nullptr || target == nullptr) return MGC_E_INVALIDARG;
    CMgcAutoPtr<CMgsNetSnmpSession> reader(new (std::nothrow) CMgsNetSnmpSession(nullptr, MGS_TARGET_USM));
    CMgcAutoPtr<CMgsNetSnmpPdu> builder(new (std::nothrow) CMgsNetSnmpPdu(false));
    if (reader.get() == nullptr || builder.get() == nullptr) return MGC_E_OUTOFMEMORY;
    builder->set_key_cache(&mgs_library_usm_keys());
    // The session the last exchange of this object left open serves this one when the target's settings
    // are still those it was opened with.
    builder->offer_session(mgs_take_kept_session(this));
    // Each exchange gets a fresh id, written into the caller's PDU over whatever id it had.
    pdu->set_request_id(static_cast<int32_t>(mgs_next_request_id()));
    int status = builder->build(pdu, target);
    if (status != MGC_OK) return status;

    snmp_pdu* answer = nullptr;
    // The request is detached because net-snmp frees it itself, even when sending fails; the
    // builder must not free it a second time.
    int result = snmp_sess_synch_response(builder->session(), builder->detach_request(), &answer);
    if (result != STAT_SUCCESS) {
        mgs_log_netsnmp_failure(builder->session(), "snmp_synch_response");
        status = FailureStatus(builder->session(), result);
    } else if (answer == nullptr) {
        status = MGS_E_RECEIVE;
    }
    if (answer != nullptr) {
        // An answer is read into the PDU and target even when the exchange failed, but the read
        // result counts only after a success, so the first failure is the one reported.
        reader->set_answer(answer);
        int read = reader->read(pdu, target);
        if (status == MGC_OK) status = read;
        snmp_free_pdu(answer);
    }
    // Only a session that just worked is kept; after any failure the next exchange starts afresh.
    if (status == MGC_OK) mgs_keep_session(this, builder->release_session());
    return status;
}

int v3RequestSession::broadcast_callback(int operation, snmp_session* session, int reqid, snmp_pdu* pdu, void* magic)
{
    CMgsSnmpTrace trace("broadcast_callback");
    auto* state = static_cast<MgsSynchState*>(magic);
    if (session == nullptr || state == nullptr) return 2;
    // An ordinary response must carry the id being waited for, while a report passes under any id:
    // waiting for 7, a response with 9 is ignored but a report with 9 still reveals its engine. A
    // call without a PDU passes as well.
    if (!(reqid == state->reqid || pdu == nullptr || pdu->command == SNMP_MSG_REPORT)) return 2;
    auto* engines = static_cast<MgsEngineList*>(session->myvoid);
    switch (operation) {
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE: {
        if (pdu == nullptr || engines == nullptr) break;
        int status = MGC_OK;
        CMgcReleasePtr<IMgcNetworkAddress> sender(CMgsNetSnmpSession::sender_of(pdu, &status));
        if (!sender) break;
        // The agent's port does not make another engine; the address text does.
        for (size_t i = 0; i < engines->get_count(); ++i) {
            const IMgcNetworkAddress* known = engines->get_at(i)->get_address();
            if (known != nullptr && known->get_text() != nullptr && std::strcmp(known->get_text(), sender->get_text()) == 0)
                return 2;
        }
        CMgcReleasePtr<IMgsUsmTarget> engine(mgs_create_usm_target(&status));
        if (!engine) break;
        // The engine id comes from the security fields of the received message. Until push_back
        // succeeds the engine is still owned here, so any failure frees it and only this agent is
        // left out.
        if (engine->set_address(sender.get()) != MGC_OK ||
            engine->set_engine_id(pdu->securityEngineID, pdu->securityEngineIDLen) != MGC_OK ||
            !engines->push_back(engine.get()))
            break;
        engine.release();  // the list of engines holds it now
        mgs_snmp_log(8, "broadcast_callback(): engine at %s", sender->get_text());
        break;
    }
    // The normal end of a discovery. Received messages leave state->waiting alone, so one answer
    // does not stop the collection and further agents can still be heard until the time runs out.
    // With at least one engine found that counts as success; with none it is a real time-out.
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
        state->waiting = 0;
        if (engines == nullptr || engines->is_empty()) {
            state->status = STAT_TIMEOUT;
            session->s_snmp_errno = SNMPERR_TIMEOUT;
        } else {
            state->status = STAT_SUCCESS;
        }
        break;
    case NETSNMP_CALLBACK_OP_DISCONNECT:
        state->waiting = 0;
        state->status = STAT_ERROR;
        state->pdu = nullptr;
        session->s_snmp_errno = SNMPERR_ABORT;
        break;
    default:
        break;
    }
    return 2;
}

int v3RequestSession::get_engine_id_broad_cast(IMgsSnmpTarget* target, MgsEngineList* engines)
{
    CMgsSnmpTrace trace("v3RequestSession::get_engine_id_broad_cast");
    CMgsNetSnmpScope scope;  // nested in the caller's scope; it keeps direct callers safe as well
    if (target == nullptr || engines == nullptr) return MGC_E_INVALIDARG;
    CMgcAutoPtr<CMgsNetSnmpSession> reader(new (std::nothrow) CMgsNetSnmpSession(nullptr, MGS_TARGET_USM));
    CMgcAutoPtr<CMgsNetSnmpPdu> builder(new (std::nothrow) CMgsNetSnmpPdu(true));
    if (reader.get() == nullptr || builder.get() == nullptr) return MGC_E_OUTOFMEMORY;
    builder->set_key_cache(&mgs_library_usm_keys());
    int status = MGC_OK;
    CMgcReleasePtr<IMgsPdu> pdu(mgs_create_pdu(&status));
    if (!pdu) return status;
    pdu->set_request_id(static_cast<int32_t>(mgs_next_request_id()));
    status = builder->build(pdu.get(), target);
    if (status != MGC_OK) return status;

    netsnmp_session* session = snmp_sess_session(builder->session());
    // Without this flag net-snmp would first probe for the engine id of a single peer; here the
    // broadcast itself is the discovery and many peers may answer.
    session->flags |= SNMP_FLAGS_DONT_PROBE;
    // This is how broadcast_callback reaches the list. The pointer is cleared again before
    // returning, since the list belongs to the caller and may not outlive the session.
    session->myvoid = engines;
    netsnmp_transport* transport = snmp_sess_transport(builder->session());
    // The socket layer refuses to send to a broadcast address unless SO_BROADCAST is set.
    if (transport != nullptr && transport->sock >= 0) {
        int on = 1;
        setsockopt(transport->sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    }
    snmp_pdu* answer = nullptr;
    int result = mgs_sess_synch_response_cb(builder->session(), builder->detach_request(), &answer, broadcast_callback);
    if (result != STAT_SUCCESS) {
        mgs_log_netsnmp_failure(builder->session(), "snmp_sess_synch_response_cb");
        status = FailureStatus(builder->session(), result);
    }
    if (answer != nullptr) snmp_free_pdu(answer);
    session->myvoid = nullptr;
    // Silence is not an error for a broadcast: MGS_E_TIMEOUT becomes MGC_OK, engines stays empty,
    // and send_broad_cast_sync returns an empty answer list.
    return status == MGS_E_TIMEOUT ? MGC_OK : status;
}

int v3RequestSession::send_broad_cast_sync(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgsSnmpPacketList** answers)
{
    CMgsSnmpTrace trace("v3RequestSession::send_broad_cast_sync(IMgsPdu*, IMgsSnmpTarget*, IMgsSnmpPacketList**)");
    CMgsNetSnmpScope scope;
    if (pdu == nullptr || target == nullptr || answers == nullptr) return MGC_E_INVALIDARG;
    MgsEngineList engines;
    int status = get_engine_id_broad_cast(target, &engines);
    if (status != MGC_OK) return status;
    CMgcReleasePtr<IMgsSnmpPacketList> list(mgs_create_packet_list(&status));
    if (!list) return status;
    int current = MGC_OK;
    for (size_t i = 0; i < engines.get_count(); ++i) {
        IMgsUsmTarget* engine = engines.get_at(i);
        CMgcReleasePtr<IMgsSnmpTarget> targetClone(target->clone(&current));
        if (!targetClone) continue;
        IMgsUsmTarget* usm = nullptr;
        targetClone->query_interface(MGS_QUERY_USM, reinterpret_cast<void**>(&usm));
        void* engineUsm = nullptr;
        engine->query_interface(MGS_QUERY_USM, &engineUsm);
        if (usm == nullptr || engineUsm == nullptr) return MGC_E_INVALIDARG;
        // The engine's address has no port: the request goes to the port the caller asked for.
        CMgcReleasePtr<IMgcNetworkAddress> address;
        {
            IMgcNetworkAddress* copy = nullptr;
            current = engine->get_address()->clone(&copy);
            address.reset(copy);
            if (current != MGC_OK) continue;
        }
        // If the caller's target has port 161, the copied address gets 161; with port 0 or no
        // address the copy stays as cloned. The engine's own address is not changed.
        if (target->get_address() != nullptr && target->get_address()->get_port() != 0)
            address->set_port(target->get_address()->get_port());
        current = targetClone->set_address(address.get());
        if (current != MGC_OK) continue;
        const CMgcByteString* id = engine->get_engine_id();
        // USM ties keys and message checks to one engine, so each clone must carry the id of the
        // engine it is sent to.
        current = usm->set_engine_id(id != nullptr ? id->data() : nullptr, id != nullptr ? id->length() : 0);
        if (current != MGC_OK) continue;
        CMgcReleasePtr<IMgsPdu> pduClone(pdu->clone(&current));
        if (!pduClone) continue;
        // Engines are asked one after another, so a silent one holds up those behind it. The
        // request id and the answer go into the clone, which leaves the caller's PDU unchanged.
        current = send_sync_internal(pduClone.get(), targetClone.get());
        if (current == MGC_OK) {
            CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(&current));
            if (!packet) break;
            packet->set_pdu(pduClone.release());
            packet->set_target(targetClone.release());
            // The packet, which now owns both clones, remains owned here until the list accepts
            // it; a failed add_tail therefore frees all three.
            current = list->add_tail(packet.get());
            if (current != MGC_OK) break;
            packet.release();  // the list holds it now
        } else if (!SkipsEngine(current)) {
            // A status such as MGC_E_OUTOFMEMORY would hit the other engines as well, so the
            // broadcast stops instead of moving on.
            break;
        }
    }
    // current holds the status of the last engine tried. If that one merely timed out, the answers
    // gathered before it are still returned; on any other failure the list is freed and *answers
    // is not written.
    if (current != MGC_OK && !SkipsEngine(current)) return current;
    *answers = list.release();
    return MGC_OK;
}
