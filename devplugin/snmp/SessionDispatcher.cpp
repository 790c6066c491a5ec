/*
 * Routes each SNMP exchange by the kind and version of its target to one of two sessions, kept
 * from first use until the dispatcher ends. The send methods refuse a null packet, PDU or target,
 * ask choose for the session and forward the call, or return the status choose set. The lock
 * covers lookup and creation only, so exchanges on different threads may overlap within one
 * session.
 */
#include "devplugin/snmp/SessionDispatcher.h"

#include <new>

#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/V3RequestSession.h"

SessionDispatcher* mgs_create_session_dispatcher(int* status)
{
    SessionDispatcher* dispatcher = new (std::nothrow) SessionDispatcher;
    mgc_set_status(status, dispatcher != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return dispatcher;
}

void SessionDispatcher::destroy() { delete this; }

SessionDispatcher::~SessionDispatcher()
{
    if (m_requestSession != nullptr) m_requestSession->destroy();
    if (m_v3Session != nullptr) m_v3Session->destroy();
}

IMgsSession* SessionDispatcher::choose(const IMgsSnmpTarget* target, int* status)
{
    if (target == nullptr) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return nullptr;
    }
    IMgsSession** slot = nullptr;
    int32_t version = target->get_version();
    if (target->get_kind() == MGS_TARGET_COMMUNITY && (version == MGS_VERSION_1 || version == MGS_VERSION_2C))
        slot = &m_requestSession;
    else if (target->get_kind() == MGS_TARGET_USM && version == MGS_VERSION_3)
        slot = &m_v3Session;
    // Kind and version must agree: a community target with version 3, or a USM target with version
    // 2c, leaves slot null and is refused before the lock is taken.
    if (slot == nullptr) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return nullptr;
    }
    // Read and written under the lock: several threads may share one dispatcher.
    CMgcAutoLock hold(&m_lock);
    if (*slot == nullptr) {
        int err = MGC_OK;
        *slot = slot == &m_requestSession ? mgs_create_request_session(&err) : mgs_create_v3_request_session(&err);
        // The slot stays null after a failed creation, so the next call for such a target tries
        // again.
        if (*slot == nullptr) {
            mgc_set_status(status, MGC_E_OUTOFMEMORY);
            return nullptr;
        }
    }
    mgc_set_status(status, MGC_OK);
    // The caller uses this pointer after the lock is released. It stays valid because only the
    // destructor destroys the sessions, so destroy must wait until no send is running.
    return *slot;
}

int SessionDispatcher::send_sync(IMgsPdu* pdu, IMgsSnmpTarget* target)
{
    if (pdu == nullptr || target == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    IMgsSession* session = choose(target, &status);
    return session != nullptr ? session->send_sync(pdu, target) : status;
}

int SessionDispatcher::send_sync(IMgsSnmpPacket* packet)
{
    if (packet == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    // A packet without a target is refused here too: choose answers a null target with
    // MGC_E_INVALIDARG.
    IMgsSession* session = choose(packet->get_target(), &status);
    return session != nullptr ? session->send_sync(packet) : status;
}

int SessionDispatcher::send_broad_cast_sync(IMgsSnmpPacket* packet, IMgsSnmpPacketList** answers)
{
    if (packet == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    IMgsSession* session = choose(packet->get_target(), &status);
    return session != nullptr ? session->send_broad_cast_sync(packet, answers) : status;
}

int SessionDispatcher::send_broad_cast_sync(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgsSnmpPacketList** answers)
{
    CMgsSnmpTrace trace("SessionDispatcher::send_broad_cast_sync");
    if (pdu == nullptr || target == nullptr || answers == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    IMgsSession* session = choose(target, &status);
    return session != nullptr ? session->send_broad_cast_sync(pdu, target, answers) : status;
}
