// The registry of message codecs and the entry points through which the library encodes and decodes
// SNMP messages. The one codec, "TransStream", is registered by a start-up step of the library
// (CMgcLibrary) and forgotten when the library stops; without it every encode and decode answers
// MGC_E_NOTINITIALIZED.
#pragma once

#include "devplugin/core/MgcObjectList.h"
#include "devplugin/snmp/MgsStream.h"

class IMgcByteBuffer;
class IMgsPdu;
class IMgsSnmpPacket;
class IMgsSnmpTarget;

// The registry holds descriptors it never copies or frees.
struct CMgsDescriptorPolicy {
    static MgsStreamDescriptor* adopt(MgsStreamDescriptor* element) { return element; }
    static void release(MgsStreamDescriptor*) {}
};

class CMgsStreamManager {
public:
    static CMgsStreamManager* instance();

    // Null: no current codec (0). Else the first registered codec of that name; -2 when there is none.
    virtual int select(const char* name);
    virtual const char* get_current_name();
    virtual int encode(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgcByteBuffer* buffer, int* varbindsWritten);
    virtual int encode_packet(IMgsSnmpPacket* packet, IMgcByteBuffer* buffer, int* varbindsWritten);
    virtual int decode(IMgcByteBuffer* buffer, IMgsPdu* pdu, IMgsSnmpTarget* target, int translateType);
    virtual int decode_packet(IMgcByteBuffer* buffer, IMgsSnmpPacket* packet, int translateType);
    // Reads only the message header and the PDU fields: the answer's error status and request id.
    virtual int peek_response(IMgcByteBuffer* buffer, int* errorStatus, int* requestId, int translateType);
    // Reads only the message header and the PDU fields into the packet (its target, of the translate
    // type, gets the version and community; its PDU the type, request id and error fields, no bindings):
    // enough to tell whose answer a datagram is before it is decoded into anything of the caller's.
    virtual int peek_packet(IMgcByteBuffer* buffer, IMgsSnmpPacket* packet, int translateType);

    int register_stream(const MgsStreamDescriptor* descriptor);
    // Forgets every registered codec and the current one.
    void clear();
    const MgsStreamDescriptor* find_stream(const char* name, int* status);

    CMgsStreamManager();
    CMgsStreamManager(const CMgsStreamManager&) = delete;
    CMgsStreamManager& operator=(const CMgsStreamManager&) = delete;
    virtual ~CMgsStreamManager();

private:
    const MgsStreamDescriptor* m_current = nullptr;
    IMgcObjectList<MgsStreamDescriptor>* m_streams;  // most recently registered first; null without memory
};
