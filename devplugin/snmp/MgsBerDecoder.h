// The decoder of the SNMP version 1 and 2c codec: fills a packet (its target's version and community,
// its PDU's type, fields and bindings) from a received message, reusing the objects already there.
#pragma once

#include "devplugin/snmp/MgsStream.h"

class CMgsBerReader;

// Works both as a walker over the containers of a message, through the decode_ methods, and as a
// visitor over single values, through one visit_ method for each value type. The inline setters
// only store what they are given, so buffer, translation type and header-only mode have to be set
// before the decoding they are meant for.
class CMgsBerDecoder : public IMgsStreamDecoder {
public:
    CMgsBerDecoder() = default;
    // A copy would share the raw buffer and reader pointers with its source, so copying is off.
    CMgsBerDecoder(const CMgsBerDecoder&) = delete;
    CMgsBerDecoder& operator=(const CMgsBerDecoder&) = delete;

    int decode_community_header(IMgsCommunityTarget* target) override;
    int decode_usm_header(IMgsUsmTarget* target) override;
    void destroy() override;
    int decode_message(IMgsSnmpPacket* packet) override;
    int decode_pdu(IMgsPdu* pdu) override;
    int decode_varbind_list(IMgsVarBindList* list) override;
    int decode_varbind(IMgsVarBind* binding) override;
    int decode_pdu_fields(IMgsPdu* pdu) override;
    int decode_v1_trap_fields(IMgsPdu* pdu) override;
    int decode_v2_trap_fields(IMgsPdu* pdu) override;
    // Keeps the pointer, not the bytes; the buffer must stay alive and unchanged while a message
    // is decoded from it.
    void set_buffer(const IMgcByteBuffer* buffer) override { m_buffer = buffer; }
    void set_translate_type(int type) override { m_translateType = type; }
    void set_header_only(bool on) override { m_headerOnly = on; }

    int visit_oid(IMgsOid* value) override;
    int visit_octet_string(IMgsSnmpValue* value) override;
    int visit_integer(IMgsSnmpValue* value) override;
    int visit_null(IMgsSnmpValue* value) override;
    int visit_counter32(IMgsSnmpValue* value) override;
    int visit_gauge32(IMgsSnmpValue* value) override;
    int visit_time_ticks(IMgsSnmpValue* value) override;
    int visit_counter64(IMgsSnmpValue* value) override;
    int visit_ip_address(IMgsSnmpValue* value) override;
    int visit_ipv6_address(IMgsSnmpValue* value) override;
    int visit_ip_prefix_address(IMgsSnmpValue* value) override;
    int visit_ipx_address(IMgsSnmpValue* value) override;
    int visit_exception(IMgsSnmpValue* value) override;

protected:
    // Protected, so holders cannot use delete or a local object and have to go through destroy().
    ~CMgsBerDecoder() override = default;

private:
    int read_integer(int32_t* value);
    int read_empty(int type);

    const IMgcByteBuffer* m_buffer = nullptr;
    // -1 means no version yet; 0 could not say that, because it is SNMP version 1 on the wire.
    int m_version = -1;
    int m_translateType = -1;
    bool m_headerOnly = false;
    // A raw pointer that the defaulted destructor does not free.
    CMgsBerReader* m_reader = nullptr;
};

IMgsStreamDecoder* mgs_create_ber_decoder(int* status);
