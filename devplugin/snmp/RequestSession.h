// The request session carries every SNMP version 1 and 2c exchange: one request to one agent with a
// time-out per try and retries, requests split when they are too big and their answers merged, and
// broadcasts that collect one answer per agent.
#pragma once

#include "devplugin/snmp/MgsLists.h"
#include "devplugin/snmp/MgsPacketChannel.h"

#include <cstddef>

class IMgcByteBuffer;
class IMgsSnmpTarget;

class IMgsSession {
public:
    virtual void destroy() = 0;
    // One request; on 0 the PDU holds the answer.
    virtual int send_sync(IMgsPdu* pdu, IMgsSnmpTarget* target) = 0;
    // The same with the PDU and target of a packet, which then holds the answer.
    virtual int send_sync(IMgsSnmpPacket* packet) = 0;
    // One broadcast; on 0 *answers is a new list (owned by the caller) with one packet per agent.
    virtual int send_broad_cast_sync(IMgsSnmpPacket* packet, IMgsSnmpPacketList** answers) = 0;
    virtual int send_broad_cast_sync(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgsSnmpPacketList** answers) = 0;

protected:
    virtual ~IMgsSession() = default;
};

class RequestSession : public IMgsSession {
public:
    RequestSession() = default;
    RequestSession(const RequestSession&) = delete;
    RequestSession& operator=(const RequestSession&) = delete;

    void destroy() override;
    int send_sync(IMgsPdu* pdu, IMgsSnmpTarget* target) override;
    int send_sync(IMgsSnmpPacket* packet) override;
    int send_broad_cast_sync(IMgsSnmpPacket* packet, IMgsSnmpPacketList** answers) override;
    int send_broad_cast_sync(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgsSnmpPacketList** answers) override;

    // The steps, open to tests of splitting and merging.
    int _send_and_receive(IMgsPdu* pdu, IMgsSnmpTarget* target, size_t* fragments);
    int check_received_raw_packet(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgcByteBuffer* received);
    IMgsPduList* fragment_pdu(IMgsPdu* pdu, size_t n, int* status);
    int fragment_process(IMgsPdu* pdu, IMgsSnmpTarget* target, size_t n);
    int search_new_packet(IMgsSnmpPacketList* answers, const IMgcNetworkAddress* sender, bool* isNew);

protected:
    ~RequestSession() override = default;

private:
    int add_answer(IMgcByteBuffer* datagram, const IMgcNetworkAddress* sender, IMgsSnmpTarget* target,
                   int32_t requestId, IMgsSnmpPacketList* answers);

    CMgsPacketChannel m_channel;
};

IMgsSession* mgs_create_request_session(int* err);
