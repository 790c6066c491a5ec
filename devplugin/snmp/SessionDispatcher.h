// The one entry for sending SNMP requests: community targets go to the request session, USM targets
// to the SNMPv3 session; each session is made on first use.
#pragma once

#include "devplugin/core/MgcCriticalSection.h"
#include "devplugin/snmp/RequestSession.h"

class SessionDispatcher : public IMgsSession {
public:
    SessionDispatcher() = default;
    SessionDispatcher(const SessionDispatcher&) = delete;
    SessionDispatcher& operator=(const SessionDispatcher&) = delete;

    void destroy() override;
    int send_sync(IMgsPdu* pdu, IMgsSnmpTarget* target) override;
    int send_sync(IMgsSnmpPacket* packet) override;
    int send_broad_cast_sync(IMgsSnmpPacket* packet, IMgsSnmpPacketList** answers) override;
    int send_broad_cast_sync(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgsSnmpPacketList** answers) override;

    // The session for the target's kind and version (made when missing), or null with -2 or -3.
    IMgsSession* choose(const IMgsSnmpTarget* target, int* status);
    bool has_request_session() const { return m_requestSession != nullptr; }
    bool has_v3_session() const { return m_v3Session != nullptr; }

protected:
    ~SessionDispatcher() override;

private:
    IMgsSession* m_requestSession = nullptr;
    IMgsSession* m_v3Session = nullptr;
    CMgcCriticalSection m_lock;
};

SessionDispatcher* mgs_create_session_dispatcher(int* status);
