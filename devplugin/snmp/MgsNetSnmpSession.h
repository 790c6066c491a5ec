// The answer reader of the SNMPv3 path.
#pragma once

#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsSnmpValue.h"

class IMgcNetworkAddress;
class IMgsPdu;
class IMgsSnmpPacket;
class IMgsVarBind;
class IMgsVarBindList;
struct snmp_pdu;
struct variable_list;

// The answer reader: turns Net-SNMP's answer PDU back into the library's packet, PDU, bindings and
// target. It does not own the answer.
class CMgsNetSnmpSession : public IMgsTargetVisitor, public IMgsValueVisitor {
public:
    // targetKind: the kind of target made when a packet has none (0 community, 1 USM).
    CMgsNetSnmpSession(snmp_pdu* answer, int targetKind);
    virtual ~CMgsNetSnmpSession() = default;
    CMgsNetSnmpSession(const CMgsNetSnmpSession&) = delete;
    CMgsNetSnmpSession& operator=(const CMgsNetSnmpSession&) = delete;

    void destroy() { delete this; }
    void set_answer(snmp_pdu* answer) { m_answer = answer; }
    int visit_community_target(IMgsCommunityTarget* target) override;
    // Takes the answer's version, user, security level, context, sender and engine id.
    int visit_usm_target(IMgsUsmTarget* target) override;
    int read(IMgsSnmpPacket* packet);
    int read(IMgsPdu* pdu, IMgsSnmpTarget* target);
    int read_pdu(IMgsPdu* pdu);
    int read_bindings(IMgsVarBindList* bindings);
    int read_binding(IMgsVarBind* binding);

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

    // The sender of a received PDU as a library address (new, owned by the caller), or null.
    static IMgcNetworkAddress* sender_of(const snmp_pdu* pdu, int* status);

private:
    int set_unsigned(IMgsSnmpValue* value);
    int set_bytes(IMgsSnmpValue* value);

    snmp_pdu* m_answer;
    int m_targetKind;
    variable_list* m_variable = nullptr;
};
