// The encoder of the SNMP version 1 and 2c codec: writes one packet as a BER message, backward from
// the end of a buffer of the target's maximum message size.
#pragma once

#include "devplugin/snmp/MgsStream.h"

#include <cstddef>

class CMgsBerWriter;

class CMgsBerEncoder : public IMgsStreamEncoder {
public:
    CMgsBerEncoder() = default;
    CMgsBerEncoder(const CMgsBerEncoder&) = delete;
    CMgsBerEncoder& operator=(const CMgsBerEncoder&) = delete;

    int encode_community_header(IMgsCommunityTarget* target) override;
    int encode_usm_header(IMgsUsmTarget* target) override;
    void destroy() override;
    int encode_message(IMgsSnmpPacket* packet) override;
    int encode_pdu(IMgsPdu* pdu) override;
    int encode_varbind_list(IMgsVarBindList* list) override;
    int encode_varbind(IMgsVarBind* binding) override;
    int encode_pdu_fields(IMgsPdu* pdu) override;
    int encode_v1_trap_fields(IMgsPdu* pdu) override;
    int encode_v2_trap_fields(IMgsPdu* pdu) override;
    void set_buffer(IMgcByteBuffer* buffer) override { m_buffer = buffer; }
    int get_varbinds_written() const override { return m_varbindsWritten; }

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
    ~CMgsBerEncoder() override = default;

private:
    // Writes the length of what was written since `mark` and the tag before it; -211 on overflow.
    int close_element(size_t mark, unsigned char tag);
    int write_integer(int32_t value);

    IMgcByteBuffer* m_buffer = nullptr;
    int m_version = -1;
    int m_varbindsWritten = 0;
    CMgsBerWriter* m_writer = nullptr;
    size_t m_lastSize = 0;
};

IMgsStreamEncoder* mgs_create_ber_encoder(int* status);
