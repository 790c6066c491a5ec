/*
 * Turns a library request and its SNMPv3 target into an open Net-SNMP session and a filled
 * Net-SNMP PDU. The target first calls back into visit_usm_target, which gathers the settings and
 * either takes over the offered session or opens a new one; build_pdu then creates the PDU and has
 * the value of each binding call back the visitor for its type. add_binding leaves the parsed OID
 * in m_oid and m_oidLength, and the visitors append to m_pdu under that name, so they depend on it
 * having run just before. The object owns its sessions and PDU until they are released or
 * detached, and building and destroying it belong inside a CMgsNetSnmpScope.
 */
#include "devplugin/snmp/MgsNetSnmpPdu.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgsVarBindList.h"
#include "devplugin/net/MgcNetworkAddress.h"
#include "devplugin/snmp/MgsNetSnmp.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsUsmKeyCache.h"

// m_oid is passed to Net-SNMP through a cast to oid*, with its length counted in elements.
// Elements of another size would make the library read and write the wrong sub-identifiers.
static_assert(sizeof(oid) == sizeof(unsigned long), "the OID buffer holds Net-SNMP sub-identifiers");

namespace {

constexpr size_t kMaxUserName = 32;  // the longest security name USM allows

// Counts sessions really opened; taking over an offered session does not raise it. The count
// orders no other data, so relaxed access is enough.
std::atomic<size_t> g_opened{0};

// Library PDU type to Net-SNMP command.
struct CommandRow {
    int32_t type;
    int command;
};
// Types without a row here are refused by build_pdu, so a new request type needs a row before it
// can be sent.
constexpr CommandRow kCommands[] = {
    {MGS_PDU_GET, SNMP_MSG_GET},
    {MGS_PDU_GETNEXT, SNMP_MSG_GETNEXT},
    {MGS_PDU_SET, SNMP_MSG_SET},
    {MGS_PDU_TRAP, SNMP_MSG_TRAP2},
};

// Keeps the copies of texts and keys given to the session settings until the session is open.
struct SessionSettings {
    netsnmp_session s;
    // snmp_sess_init clears the structure, so the pointers are null until they are set and the
    // destructor can run after an early return at any step.
    SessionSettings() { snmp_sess_init(&s); }
    // snmp_sess_open makes its own copies of these texts, so they are freed here whether the open
    // succeeded or not. The protocol OIDs point at Net-SNMP's static arrays and must not be freed.
    ~SessionSettings()
    {
        std::free(s.securityName);
        std::free(s.contextName);
        std::free(s.peername);
        std::free(s.securityEngineID);
        // The derived keys are secrets: nothing of them stays in freed memory.
        explicit_bzero(s.securityAuthKey, sizeof(s.securityAuthKey));
        explicit_bzero(s.securityPrivKey, sizeof(s.securityPrivKey));
    }
    SessionSettings(const SessionSettings&) = delete;
    SessionSettings& operator=(const SessionSettings&) = delete;
};

// The security level, protocols and keys of the target; the keys come from the cache when it knows them.
int SecuritySettings(IMgsUsmTarget* target, netsnmp_session* s, CMgsUsmKeyCache& keys)
{
    // The level decides how much of the target is read: level 0 returns before the protocols are
    // looked at, so their values do not matter there, and level 1 never reaches the privacy
    // protocol.
    switch (target->get_security_level()) {
    case 0:
        s->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
        return MGC_OK;
    case 1:
        s->securityLevel = SNMP_SEC_LEVEL_AUTHNOPRIV;
        break;
    case 2:
        s->securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
        break;
    default:
        return MGC_E_INVALIDARG;
    }
    switch (target->get_auth_protocol()) {
    case 1:
        s->securityAuthProto = usmHMACMD5AuthProtocol;
        s->securityAuthProtoLen = OID_LENGTH(usmHMACMD5AuthProtocol);
        break;
    case 2:
        s->securityAuthProto = usmHMACSHA1AuthProtocol;
        s->securityAuthProtoLen = OID_LENGTH(usmHMACSHA1AuthProtocol);
        break;
    default:
        return MGC_E_INVALIDARG;
    }
    // Both keys are derived with the authentication protocol's hash.
    const int hash = target->get_auth_protocol();
    // The length is set to the room in the key buffer before the call and passed by address with
    // it. OpenedWith later compares as many key octets as this field says.
    s->securityAuthKeyLen = USM_AUTH_KU_LEN;
    int status = keys.get_key(target->get_user_name(), hash, target->get_auth_passphrase(), s->securityAuthKey,
                              &s->securityAuthKeyLen);
    // Leaves in two cases: the key could not be had, or the level is authentication only and the
    // settings are complete.
    if (status != MGC_OK || s->securityLevel != SNMP_SEC_LEVEL_AUTHPRIV) return status;
    switch (target->get_priv_protocol()) {
    case 1:
        s->securityPrivProto = usmDESPrivProtocol;
        s->securityPrivProtoLen = OID_LENGTH(usmDESPrivProtocol);
        break;
    case 2:
        s->securityPrivProto = usmAESPrivProtocol;
        s->securityPrivProtoLen = OID_LENGTH(usmAESPrivProtocol);
        break;
    default:
        return MGC_E_INVALIDARG;
    }
    s->securityPrivKeyLen = USM_PRIV_KU_LEN;
    return keys.get_key(target->get_user_name(), hash, target->get_priv_passphrase(), s->securityPrivKey,
                        &s->securityPrivKeyLen);
}

// Two empty fields are equal whatever their pointers, so a null context matches an empty one of
// length 0. A null pointer with a length above 0 matches nothing and never reaches memcmp.
bool SameBytes(const void* a, size_t aLength, const void* b, size_t bLength)
{
    return aLength == bLength && (aLength == 0 || (a != nullptr && b != nullptr && std::memcmp(a, b, aLength) == 0));
}

// The same rule as SameBytes, but the lengths count sub-identifiers, not bytes.
bool SameOid(const oid* a, size_t aLength, const oid* b, size_t bLength)
{
    return aLength == bLength &&
           (aLength == 0 || (a != nullptr && b != nullptr && snmp_oid_compare(a, aLength, b, bLength) == 0));
}

// Whether the open session was opened with these settings: the same peer, timing, user, level,
// protocols, keys, context and engine (the engine the session learned by its probe counts). Anything
// that differs needs a session of its own.
bool OpenedWith(void* session, const netsnmp_session& want)
{
    const netsnmp_session* open = snmp_sess_session(session);
    if (open == nullptr || open->peername == nullptr || want.peername == nullptr) return false;
    // Protocols and keys are compared only as far as the wanted level uses them. The levels
    // themselves are compared earlier in the chain, so both sides are known to use the same ones.
    const bool auth = want.securityLevel != SNMP_SEC_LEVEL_NOAUTH;
    const bool priv = want.securityLevel == SNMP_SEC_LEVEL_AUTHPRIV;
    return open->version == want.version && open->retries == want.retries && open->timeout == want.timeout &&
           std::strcmp(open->peername, want.peername) == 0 && open->securityLevel == want.securityLevel &&
           SameBytes(open->securityName, open->securityNameLen, want.securityName, want.securityNameLen) &&
           SameBytes(open->contextName, open->contextNameLen, want.contextName, want.contextNameLen) &&
           SameBytes(open->securityEngineID, open->securityEngineIDLen, want.securityEngineID,
                     want.securityEngineIDLen) &&
           (!auth || (SameOid(open->securityAuthProto, open->securityAuthProtoLen, want.securityAuthProto,
                              want.securityAuthProtoLen) &&
                      SameBytes(open->securityAuthKey, open->securityAuthKeyLen, want.securityAuthKey,
                                want.securityAuthKeyLen))) &&
           (!priv || (SameOid(open->securityPrivProto, open->securityPrivProtoLen, want.securityPrivProto,
                              want.securityPrivProtoLen) &&
                      SameBytes(open->securityPrivKey, open->securityPrivKeyLen, want.securityPrivKey,
                                want.securityPrivKeyLen)));
}

}  // namespace

CMgsNetSnmpPdu::CMgsNetSnmpPdu(bool probe) : m_probe(probe) {}

// Whatever was not released or detached ends here. Closing a session needs an open
// CMgsNetSnmpScope, so the object must be destroyed before the scope around it ends.
CMgsNetSnmpPdu::~CMgsNetSnmpPdu()
{
    if (m_pdu != nullptr) snmp_free_pdu(m_pdu);
    mgs_close_session(m_session);
    mgs_close_session(m_offered);
}

size_t CMgsNetSnmpPdu::sessions_opened()
{
    return g_opened.load(std::memory_order_relaxed);
}

// Takes ownership of a session that the next visit_usm_target may use again. An earlier offer
// still held is closed, as only one is kept.
void CMgsNetSnmpPdu::offer_session(void* session)
{
    mgs_close_session(m_offered);
    m_offered = session;
}

// The caller now owns the session and has to close or keep it; clearing the member stops the
// destructor from closing it too.
void* CMgsNetSnmpPdu::release_session()
{
    void* session = m_session;
    m_session = nullptr;
    return session;
}

// Passes the PDU to the caller, who must send or free it. Take it only after a successful build,
// since a failed one can leave a PDU with part of its bindings.
snmp_pdu* CMgsNetSnmpPdu::detach_request()
{
    snmp_pdu* pdu = m_pdu;
    m_pdu = nullptr;
    return pdu;
}

// Community targets do not go through this builder: build ends with this status before a PDU is
// made.
int CMgsNetSnmpPdu::visit_community_target(IMgsCommunityTarget*) { return MGC_E_NOTSUPPORTED; }

int CMgsNetSnmpPdu::peer_name(const IMgcNetworkAddress* address, uint16_t targetPort, char* out, size_t size)
{
    if (address == nullptr || address->get_text() == nullptr || out == nullptr) return MGC_E_INVALIDARG;
    // The port in the address wins over the target's: address port 0 with target port 161 gives
    // 161, address port 1161 gives 1161. When both are 0 the name carries no port and Net-SNMP
    // uses its default.
    unsigned port = address->get_port() != 0 ? address->get_port() : targetPort;
    int n = 0;
    switch (address->get_protocol()) {
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV6:
        // The brackets keep the colons of the IPv6 text apart from the one before the port.
        n = port != 0 ? std::snprintf(out, size, "udp6:[%s]:%u", address->get_text(), port)
                      : std::snprintf(out, size, "udp6:[%s]", address->get_text());
        break;
    case IMgcNetworkAddress::PROTOCOL_UDP_IPV4:
        n = port != 0 ? std::snprintf(out, size, "%s:%u", address->get_text(), port)
                      : std::snprintf(out, size, "%s", address->get_text());
        break;
    case IMgcNetworkAddress::PROTOCOL_IPX:
        n = port != 0 ? std::snprintf(out, size, "ipx:%s/%u", address->get_text(), port)
                      : std::snprintf(out, size, "ipx:%s", address->get_text());
        break;
    default:
        return MGC_E_INVALIDARG;
    }
    // snprintf answers the length the whole text needs, without the terminator. With a buffer of
    // 600, a result of 599 fits and 600 was cut, so it is refused rather than naming a wrong peer.
    return n > 0 && static_cast<size_t>(n) < size ? MGC_OK : MGC_E_INVALIDARG;
}

int CMgsNetSnmpPdu::visit_usm_target(IMgsUsmTarget* target)
{
    if (target == nullptr || target->get_version() != MGS_VERSION_3) return MGC_E_INVALIDARG;
    // The old session goes before anything can fail, so after an error m_session is null and not a
    // session for an earlier target. An offered session is untouched by the early returns below
    // and stays owned by this object.
    mgs_close_session(m_session);
    m_session = nullptr;
    SessionSettings settings;
    netsnmp_session& s = settings.s;
    s.version = SNMP_VERSION_3;
    s.retries = target->get_retries();
    // Net-SNMP counts time-outs in microseconds: a target value of 2000 becomes 2000000, two
    // seconds. The cast comes first so that the product is computed as long.
    s.timeout = static_cast<long>(target->get_timeout()) * 1000;

    const char* user = target->get_user_name();
    if (user != nullptr && *user != '\0') {
        // USM names are at most 32 octets; a longer name cannot be sent and is refused, not cut.
        if (std::strlen(user) > kMaxUserName) return MGC_E_INVALIDARG;
        s.securityName = strdup(user);
        if (s.securityName == nullptr) return MGC_E_OUTOFMEMORY;
        s.securityNameLen = std::strlen(user);
    }
    int status = MGC_OK;
    if (m_keys != nullptr) {
        status = SecuritySettings(target, &s, *m_keys);
    } else {
        // The keys are written into the arrays of the settings, so this cache may end with the
        // block.
        CMgsUsmKeyCache once;  // derived for this session alone
        status = SecuritySettings(target, &s, once);
    }
    if (status != MGC_OK) return status;
    const char* context = target->get_context_name();
    if (context != nullptr && *context != '\0') {
        s.contextName = strdup(context);
        if (s.contextName == nullptr) return MGC_E_OUTOFMEMORY;
        s.contextNameLen = std::strlen(context);
    }
    char peer[600];
    status = peer_name(target->get_address(), target->get_port(), peer, sizeof(peer));
    if (status != MGC_OK) return status;
    s.peername = strdup(peer);
    if (s.peername == nullptr) return MGC_E_OUTOFMEMORY;
    // Without an engine id the field stays empty, and Net-SNMP discovers the engine itself unless
    // this is a probe.
    const CMgcByteString* engine = target->get_engine_id();
    if (engine != nullptr && engine->length() != 0) {
        s.securityEngineID = static_cast<u_char*>(std::malloc(engine->length()));
        if (s.securityEngineID == nullptr) return MGC_E_OUTOFMEMORY;
        std::memcpy(s.securityEngineID, engine->data(), engine->length());
        s.securityEngineIDLen = engine->length();
    }
    // A probe session finds its engines itself; Net-SNMP must not probe on opening it.
    if (m_probe) s.flags |= SNMP_FLAGS_DONT_PROBE;
    if (m_offered != nullptr) {
        // The library's table already holds the engine's boots and time from the session's last
        // authenticated answer, which is at least as new as what the target carries.
        if (!m_probe && OpenedWith(m_offered, s)) {
            m_session = m_offered;
            m_offered = nullptr;
            return MGC_OK;
        }
        // Closed first: its user must not stand in for the one the new session makes.
        mgs_close_session(m_offered);
        m_offered = nullptr;
    }
    // All settings must be in place by now, because Net-SNMP copies them here; later changes to
    // the local structure would not reach the session.
    m_session = snmp_sess_open(&s);
    if (m_session == nullptr) {
        mgs_log_netsnmp_open_failure(&s, "snmp_open");
        status = mgs_map_netsnmp_error(s.s_snmp_errno);
        // A communication status from a failed open is answered as an invalid argument; other
        // statuses pass through unchanged.
        return status == MGS_E_COMM ? MGC_E_INVALIDARG : status;
    }
    g_opened.fetch_add(1, std::memory_order_relaxed);
    // Done before the PDU is even built, so the first request to a known engine can already carry
    // its boots and time.
    mgs_load_engine_time(target);
    return MGC_OK;
}

int CMgsNetSnmpPdu::build(IMgsSnmpPacket* packet)
{
    if (packet == nullptr) return MGC_E_INVALIDARG;
    return build(packet->get_pdu(), packet->get_target());
}

int CMgsNetSnmpPdu::build(IMgsPdu* pdu, IMgsSnmpTarget* target)
{
    if (pdu == nullptr || target == nullptr) return MGC_E_INVALIDARG;
    // The session comes first: when the target is refused no PDU is built, and the failure logs of
    // build_pdu have a session to refer to.
    int status = target->accept(this);
    return status != MGC_OK ? status : build_pdu(pdu);
}

int CMgsNetSnmpPdu::build_pdu(IMgsPdu* pdu)
{
    // Frees the PDU of an earlier build, complete or not, so the object can be used for several
    // requests in turn.
    if (m_pdu != nullptr) {
        snmp_free_pdu(m_pdu);
        m_pdu = nullptr;
    }
    // A probe has a fixed form, so the type and bindings of the given PDU are not read.
    if (m_probe) {
        m_pdu = mgs_build_probe_pdu();
        if (m_pdu == nullptr) {
            mgs_log_netsnmp_failure(m_session, "snmpv3_build_probe_pdu");
            return MGC_E_OUTOFMEMORY;
        }
        return MGC_OK;
    }
    if (pdu == nullptr) return MGC_E_INVALIDARG;
    int command = 0;
    for (const CommandRow& row : kCommands)
        if (row.type == pdu->get_type()) command = row.command;
    // No Net-SNMP command has the value 0, so 0 here means that no row matched.
    if (command == 0) return MGC_E_INVALIDARG;
    m_pdu = snmp_pdu_create(command);
    if (m_pdu == nullptr) {
        mgs_log_netsnmp_failure(m_session, "snmp_pdu_create");
        return MGC_E_OUTOFMEMORY;
    }
    // A request without a list is valid and goes out without bindings. The caller's PDU is
    // changed: it holds an empty list afterwards.
    if (pdu->get_varbind_list() == nullptr) {
        int status = MGC_OK;
        IMgsVarBindList* empty = mgs_create_varbind_list(&status);
        if (empty == nullptr) return status;
        pdu->set_varbind_list(empty);
        return MGC_OK;
    }
    return add_bindings(pdu->get_varbind_list());
}

int CMgsNetSnmpPdu::add_bindings(IMgsVarBindList* bindings)
{
    if (bindings == nullptr) return MGC_E_INVALIDARG;
    // Bindings are appended in list order, and the first failure stops the loop. Those already
    // added stay in m_pdu until the next build_pdu or the destructor frees it.
    for (size_t i = 0; i < bindings->count(); ++i) {
        IMgsVarBind* binding = bindings->get_at(i);
        if (binding == nullptr) return MGC_E_INVALIDARG;
        int status = add_binding(binding);
        if (status != MGC_OK) return status;
    }
    return MGC_OK;
}

int CMgsNetSnmpPdu::add_binding(IMgsVarBind* binding)
{
    if (binding == nullptr || binding->get_oid() == nullptr || binding->get_value() == nullptr || m_pdu == nullptr)
        return MGC_E_INVALIDARG;
    // The length goes in as the capacity of m_oid and comes back as the number of parsed
    // sub-identifiers: 1.3.6.1.2.1.1.3.0 gives 9. Without this reset the next binding would have
    // only 9 places to parse into.
    m_oidLength = sizeof(m_oid) / sizeof(m_oid[0]);
    // The leading dot marks the OID as absolute; without it Net-SNMP may read the text as relative
    // to its default prefix.
    std::string text = std::string(".") + binding->get_oid()->c_str();
    if (snmp_parse_oid(text.c_str(), reinterpret_cast<oid*>(m_oid), &m_oidLength) == nullptr) {
        mgs_log_netsnmp_failure(m_session, "snmp_parse_oid");
        return MGC_E_INVALIDARG;
    }
    // The value picks the visitor for its own type, which appends the variable under the OID just
    // parsed.
    return binding->get_value()->accept(this);
}

// Lets Net-SNMP parse the value from its text, with the letter naming the SNMP type: the text "42"
// with 'i' becomes the INTEGER 42. The text must therefore have the form snmp_add_var expects for
// that letter.
int CMgsNetSnmpPdu::add_text_var(IMgsSnmpValue* value, char type)
{
    int status = MGC_OK;
    CMgcByteString* text = value->to_string(&status);
    if (text == nullptr) return status;
    if (status == MGC_OK) {
        int rc = snmp_add_var(m_pdu, reinterpret_cast<oid*>(m_oid), m_oidLength, type, text->c_str());
        if (rc != SNMPERR_SUCCESS) {
            mgs_snmp_log(1, "snmp_add_var(): ErrNo = 0, SnmpErrNo = %d, %s", rc, snmp_api_errstring(rc));
            status = mgs_map_netsnmp_error(rc);
        }
    }
    // The text belongs to this method and is destroyed on failure too, after Net-SNMP has parsed
    // what it needs.
    text->destroy();
    return status;
}

int CMgsNetSnmpPdu::visit_oid(IMgsOid* value) { return add_text_var(value, 'o'); }

// The bytes go over as they are: a text form would not carry binary octets.
int CMgsNetSnmpPdu::visit_octet_string(IMgsSnmpValue* value)
{
    size_t length = 0;
    int status = MGC_OK;
    const unsigned char* data = value->get_data(&length, &status);
    if (status != MGC_OK) return status;
    // Opaque and octet string carry their bytes alike and differ only in the tag, so one visitor
    // serves both.
    u_char type = value->get_type() == MGS_TYPE_OPAQUE ? ASN_OPAQUE : ASN_OCTET_STR;
    // Net-SNMP copies the bytes into the variable, so the value's buffer is needed only during the
    // call. A null data pointer is replaced so that the library gets a valid address.
    if (snmp_pdu_add_variable(m_pdu, reinterpret_cast<oid*>(m_oid), m_oidLength, type, data != nullptr ? data : 
                              reinterpret_cast<const u_char*>(""), length) == nullptr) {
        mgs_snmp_log(1, "snmp_add_var(): unknown");
        return MGC_E_OUTOFMEMORY;
    }
    return MGC_OK;
}

int CMgsNetSnmpPdu::visit_integer(IMgsSnmpValue* value) { return add_text_var(value, 'i'); }

// A null value has no text to parse, so it bypasses add_text_var. This is the usual value in GET
// and GETNEXT bindings, where only the OID matters.
int CMgsNetSnmpPdu::visit_null(IMgsSnmpValue*)
{
    if (snmp_add_null_var(m_pdu, reinterpret_cast<oid*>(m_oid), m_oidLength) == nullptr) {
        mgs_snmp_log(1, "snmp_add_var(): unknown");
        return MGC_E_OUTOFMEMORY;
    }
    return MGC_OK;
}

// The case of the letter counts: 'c' is the 32-bit counter and 'C' the 64-bit one.
int CMgsNetSnmpPdu::visit_counter32(IMgsSnmpValue* value) { return add_text_var(value, 'c'); }
// The letter 'u' means unsigned 32-bit, which has the same tag as Gauge32 on the wire.
int CMgsNetSnmpPdu::visit_gauge32(IMgsSnmpValue* value) { return add_text_var(value, 'u'); }
int CMgsNetSnmpPdu::visit_time_ticks(IMgsSnmpValue* value) { return add_text_var(value, 't'); }
int CMgsNetSnmpPdu::visit_counter64(IMgsSnmpValue* value) { return add_text_var(value, 'C'); }
int CMgsNetSnmpPdu::visit_ip_address(IMgsSnmpValue* value) { return add_text_var(value, 'a'); }
// For this and the three kinds below, the status passes back through add_binding and add_bindings,
// so one such value makes the whole build fail instead of being left out.
int CMgsNetSnmpPdu::visit_ipv6_address(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
int CMgsNetSnmpPdu::visit_ip_prefix_address(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
int CMgsNetSnmpPdu::visit_ipx_address(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
int CMgsNetSnmpPdu::visit_exception(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
