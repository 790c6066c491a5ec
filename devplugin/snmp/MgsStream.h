// A message codec ("stream"): an encoder that turns a packet into a message and a decoder that fills a
// packet from one, each made for one call. Both also visit targets (for the message header) and values.
#pragma once

#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsSnmpValue.h"

class IMgcByteBuffer;
class IMgsPdu;
class IMgsSnmpPacket;
class IMgsVarBind;
class IMgsVarBindList;

class IMgsStreamEncoder : public IMgsTargetVisitor, public IMgsValueVisitor {
public:
    virtual int encode_community_header(IMgsCommunityTarget* target) = 0;
    virtual int encode_usm_header(IMgsUsmTarget* target) = 0;
    virtual void destroy() = 0;
    virtual int encode_message(IMgsSnmpPacket* packet) = 0;
    virtual int encode_pdu(IMgsPdu* pdu) = 0;
    virtual int encode_varbind_list(IMgsVarBindList* list) = 0;
    virtual int encode_varbind(IMgsVarBind* binding) = 0;
    virtual int encode_pdu_fields(IMgsPdu* pdu) = 0;
    virtual int encode_v1_trap_fields(IMgsPdu* pdu) = 0;
    virtual int encode_v2_trap_fields(IMgsPdu* pdu) = 0;

    // The output buffer (not owned) and, after encode_message, how many bindings from the end of the
    // list were written (after -211: how many fitted).
    virtual void set_buffer(IMgcByteBuffer* buffer) = 0;
    virtual int get_varbinds_written() const = 0;

    int visit_community_target(IMgsCommunityTarget* target) override { return encode_community_header(target); }
    int visit_usm_target(IMgsUsmTarget* target) override { return encode_usm_header(target); }

protected:
    ~IMgsStreamEncoder() override = default;
};

class IMgsStreamDecoder : public IMgsTargetVisitor, public IMgsValueVisitor {
public:
    virtual int decode_community_header(IMgsCommunityTarget* target) = 0;
    virtual int decode_usm_header(IMgsUsmTarget* target) = 0;
    virtual void destroy() = 0;
    virtual int decode_message(IMgsSnmpPacket* packet) = 0;
    virtual int decode_pdu(IMgsPdu* pdu) = 0;
    virtual int decode_varbind_list(IMgsVarBindList* list) = 0;
    virtual int decode_varbind(IMgsVarBind* binding) = 0;
    virtual int decode_pdu_fields(IMgsPdu* pdu) = 0;
    virtual int decode_v1_trap_fields(IMgsPdu* pdu) = 0;
    virtual int decode_v2_trap_fields(IMgsPdu* pdu) = 0;

    // The input buffer (not owned; the message runs from its read position), the kind of target to
    // make for a packet without one (-1: none may be made), and whether to stop after the PDU fields.
    virtual void set_buffer(const IMgcByteBuffer* buffer) = 0;
    virtual void set_translate_type(int type) = 0;
    virtual void set_header_only(bool on) = 0;

    int visit_community_target(IMgsCommunityTarget* target) override { return decode_community_header(target); }
    int visit_usm_target(IMgsUsmTarget* target) override { return decode_usm_header(target); }

protected:
    ~IMgsStreamDecoder() override = default;
};

// A registered codec: its name and its two factories (-3 when no memory is left).
struct MgsStreamDescriptor {
    const char* name;
    IMgsStreamEncoder* (*create_encoder)(int* status);
    IMgsStreamDecoder* (*create_decoder)(int* status);
};

// The SNMP version 1 and 2c codec "TransStream".
const MgsStreamDescriptor* mgs_trans_stream_descriptor();
