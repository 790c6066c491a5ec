// The request builder of the SNMPv3 path: turns a USM target into an open Net-SNMP single session and
// a library PDU into a Net-SNMP request PDU. It owns both until the request PDU is handed over.
#pragma once

#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsSnmpValue.h"

#include <cstddef>

class CMgsUsmKeyCache;
class IMgsPdu;
class IMgsSnmpPacket;
class IMgsVarBind;
class IMgsVarBindList;
struct snmp_pdu;

class CMgsNetSnmpPdu : public IMgsTargetVisitor, public IMgsValueVisitor {
public:
    // probe: build the engine-id probe PDU instead of converting a library PDU.
    explicit CMgsNetSnmpPdu(bool probe = false);
    virtual ~CMgsNetSnmpPdu();
    CMgsNetSnmpPdu(const CMgsNetSnmpPdu&) = delete;
    CMgsNetSnmpPdu& operator=(const CMgsNetSnmpPdu&) = delete;

    void destroy() { delete this; }
    // Communities never travel through Net-SNMP: -5.
    int visit_community_target(IMgsCommunityTarget* target) override;
    // Opens the Net-SNMP session for the target (version 2 only).
    int visit_usm_target(IMgsUsmTarget* target) override;
    // Target's accept, then build_pdu; -2 without both.
    int build(IMgsSnmpPacket* packet);
    int build(IMgsPdu* pdu, IMgsSnmpTarget* target);
    int build_pdu(IMgsPdu* pdu);
    int add_bindings(IMgsVarBindList* bindings);
    int add_binding(IMgsVarBind* binding);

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

    // The Net-SNMP single-session handle (null until opened).
    void* session() const { return m_session; }
    snmp_pdu* request() const { return m_pdu; }
    // Hands the request PDU over (Net-SNMP owns it once it is sent).
    snmp_pdu* detach_request();
    // An open session of an earlier exchange (owned by the builder from now on): visit_usm_target uses it
    // when it was opened with the very settings the target gives now, and closes it before opening
    // another otherwise; the destructor closes it when it was not used.
    void offer_session(void* session);
    // Hands the open session over to the caller (who closes or keeps it), or null.
    void* release_session();
    bool is_probe() const { return m_probe; }
    // The keys of the session this builder works for; not owned, and it must outlive the builder's
    // next visit_usm_target. Without one, each opening derives its keys anew.
    void set_key_cache(CMgsUsmKeyCache* keys) { m_keys = keys; }

    // How many Net-SNMP sessions builders have opened in the process (not counting the ones reused).
    static size_t sessions_opened();

    // The Net-SNMP peer name of an address ("udp6:[a]:p", "a:p", "ipx:a/p"); -2 for other protocols.
    static int peer_name(const IMgcNetworkAddress* address, uint16_t targetPort, char* out, size_t size);

private:
    int add_text_var(IMgsSnmpValue* value, char type);

    void* m_session = nullptr;
    void* m_offered = nullptr;
    snmp_pdu* m_pdu = nullptr;
    unsigned long m_oid[128];
    size_t m_oidLength = 0;
    bool m_probe;
    CMgsUsmKeyCache* m_keys = nullptr;
};
