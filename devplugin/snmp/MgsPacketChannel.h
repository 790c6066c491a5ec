// The packet channel joins the library's own codec to its datagram socket for the version 1 and 2c
// sessions: it owns the socket, numbers every request, encodes, sends, receives and decodes.
#pragma once

#include "devplugin/net/MgcNetworkAddress.h"

#include <cstdint>

class IMgcByteBuffer;
class IMgcDataGramSocket;
class IMgsPdu;
class IMgsSnmpPacket;
class IMgsSnmpTarget;

// The next request id of the library: one counter for all sessions, the first id handed out is 0.
uint32_t mgs_next_request_id();

class CMgsPacketChannel {
public:
    CMgsPacketChannel() = default;
    ~CMgsPacketChannel();
    CMgsPacketChannel(const CMgsPacketChannel&) = delete;
    CMgsPacketChannel& operator=(const CMgsPacketChannel&) = delete;

    // Replaces the socket by a new one of the protocol on the port (0: any free port).
    int open(IMgcNetworkAddress::EProtocol protocol, uint16_t port);
    // A new buffer with the encoded request; the PDU gets a fresh request id first. On -211 *count tells
    // how many bindings from the end of the list fitted.
    IMgcByteBuffer* encode(IMgsPdu* pdu, IMgsSnmpTarget* target, int* err, int* count);
    // Sends the buffer from its read position to its end.
    int send(IMgcByteBuffer* buffer, const IMgcNetworkAddress* destination);
    int decode(IMgcByteBuffer* buffer, IMgsPdu* pdu, IMgsSnmpTarget* target);
    // Waits up to the time-out for one datagram: a new buffer with all its bytes (any size UDP can carry)
    // and the sender (both owned by the caller); null with the code in *err (-203 when nothing came).
    IMgcByteBuffer* receive(int timeout, IMgcNetworkAddress** sender, int* err);
    // Receives and decodes one whole message into a new packet whose target's address is the sender.
    int receive_packet(int timeout, IMgsSnmpPacket** packet);

    IMgcDataGramSocket* socket() const { return m_socket; }

private:
    IMgcDataGramSocket* m_socket = nullptr;
};
