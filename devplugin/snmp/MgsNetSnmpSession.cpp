/*
 * Fills library objects from one Net-SNMP answer PDU. read() first lets the target take the
 * answer's version 3 header through its accept call, then read_pdu walks the linked list of
 * variables. For each variable, read_bindings points m_variable at it and read_binding gives the
 * binding a value of the matching type, whose accept call comes back to one of the visit methods
 * to copy the contents. Those visit methods use m_variable without testing it, so they work only
 * while read_binding runs. The first failing status ends the read and leaves filled what was
 * filled before it.
 */
#include "devplugin/snmp/MgsNetSnmpSession.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/core/MgsVarBindList.h"
#include "devplugin/net/MgcNetworkAddress.h"
#include "devplugin/snmp/MgsNetSnmp.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpPacket.h"

namespace {

// Pairs a Net-SNMP command with the library's PDU type. A command without a row, such as
// SNMP_MSG_TRAP, does not fail the read: read_pdu then leaves the type at MGS_PDU_NONE.
struct CommandRow {
    int command;
    int32_t type;
};
constexpr CommandRow kAnswerTypes[] = {
    {SNMP_MSG_GET, MGS_PDU_GET},         {SNMP_MSG_GETNEXT, MGS_PDU_GETNEXT}, {SNMP_MSG_RESPONSE, MGS_PDU_RESPONSE},
    {SNMP_MSG_SET, MGS_PDU_SET},         {SNMP_MSG_GETBULK, MGS_PDU_GETBULK}, {SNMP_MSG_INFORM, MGS_PDU_INFORM},
    {SNMP_MSG_TRAP2, MGS_PDU_TRAP},      {SNMP_MSG_REPORT, MGS_PDU_REPORT},
};

// Pairs an ASN.1 tag of a variable with the library's value type. Several tags may lead to one
// type, as ASN_GAUGE and ASN_UINTEGER both do.
struct TypeRow {
    int asn;
    int type;
};
// A tag missing here makes read_binding return MGC_E_CANNOTOPEN, which ends the whole read, so a
// new value type needs a row here as well as a visit method.
constexpr TypeRow kValueTypes[] = {
    {ASN_INTEGER, MGS_TYPE_INTEGER},
    {ASN_OCTET_STR, MGS_TYPE_OCTET_STRING},
    {ASN_PRIV_IMPLIED_OCTET_STR, MGS_TYPE_OCTET_STRING},
    {ASN_NULL, MGS_TYPE_NULL},
    {ASN_OBJECT_ID, MGS_TYPE_OID},
    {ASN_IPADDRESS, MGS_TYPE_IP_ADDRESS},
    {ASN_COUNTER, MGS_TYPE_COUNTER32},
    {ASN_GAUGE, MGS_TYPE_GAUGE32},
    {ASN_UINTEGER, MGS_TYPE_GAUGE32},
    {ASN_TIMETICKS, MGS_TYPE_TIME_TICKS},
    {ASN_OPAQUE, MGS_TYPE_OPAQUE},
    {ASN_COUNTER64, MGS_TYPE_COUNTER64},
    {SNMP_NOSUCHOBJECT, MGS_TYPE_NO_SUCH_OBJECT},
    {SNMP_NOSUCHINSTANCE, MGS_TYPE_NO_SUCH_INSTANCE},
    {SNMP_ENDOFMIBVIEW, MGS_TYPE_END_OF_MIB_VIEW},
};

// Writes sub-identifiers in dotted form without a leading dot: 1, 3, 6 give "1.3.6", and a length
// of zero gives an empty string.
std::string OidText(const oid* subids, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        if (i != 0) text += '.';
        text += std::to_string(subids[i]);
    }
    return text;
}

}  // namespace

// Only keeps the pointer, so the answer must stay alive until the last read. A null answer is
// accepted here and refused later by read, read_pdu and visit_usm_target with MGC_E_INVALIDARG.
CMgsNetSnmpSession::CMgsNetSnmpSession(snmp_pdu* answer, int targetKind) : m_answer(answer), m_targetKind(targetKind)
{
}

// Works on a copy of the socket address and leaves protocol unset unless a complete IPv4 or IPv6
// address was found; that one variable decides at the end between an address and
// MGC_E_NOTAVAILABLE.
IMgcNetworkAddress* CMgsNetSnmpSession::sender_of(const snmp_pdu* pdu, int* status)
{
    // Net-SNMP's UDP transports keep the sender's socket address at the start of the transport data.
    char text[INET6_ADDRSTRLEN] = "";
    uint16_t port = 0;
    IMgcNetworkAddress::EProtocol protocol = IMgcNetworkAddress::PROTOCOL_UNSET;
    const void* data = pdu != nullptr ? pdu->transport_data : nullptr;
    size_t length = pdu != nullptr ? static_cast<size_t>(pdu->transport_data_length) : 0;
    if (data != nullptr && length >= sizeof(sockaddr_in)) {
        sockaddr_storage address{};
        // The transport data has no declared type, so it is copied into properly aligned storage
        // before its fields are read. The copy is cut to that storage because the data can be
        // longer than a socket address.
        std::memcpy(&address, data, length < sizeof(address) ? length : sizeof(address));
        if (address.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
            port = ntohs(in->sin_port);
            protocol = IMgcNetworkAddress::PROTOCOL_UDP_IPV4;
        } else if (address.ss_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
            // An IPv6 socket address is longer than the IPv4 size tested first, hence the second
            // length test; a shorter block would give an address partly made of zeros.
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
            // Ports are held in network byte order: the bytes 0x00 0xA1 become 161.
            port = ntohs(in6->sin6_port);
            protocol = IMgcNetworkAddress::PROTOCOL_UDP_IPV6;
        }
    }
    if (protocol == IMgcNetworkAddress::PROTOCOL_UNSET) {
        mgc_set_status(status, MGC_E_NOTAVAILABLE);
        return nullptr;
    }
    return mgc_create_network_address_with_protocol(text, protocol, port, status);
}

// The level, user and engine id read here exist only in version 3, so a community target gets a
// refusal, and read() returns a failing accept before any binding is touched.
int CMgsNetSnmpSession::visit_community_target(IMgsCommunityTarget*) { return MGC_E_NOTSUPPORTED; }

// Writes the fields one after the other and stops at the first setter that fails, so a target may
// be left with the new user but the old context or engine id.
int CMgsNetSnmpSession::visit_usm_target(IMgsUsmTarget* target)
{
    if (target == nullptr || m_answer == nullptr || m_answer->version != SNMP_VERSION_3) return MGC_E_INVALIDARG;
    // Net-SNMP's three levels become 0, 1 and 2. An unknown level returns before the first setter
    // runs, so the target is still unchanged then.
    int level = 0;
    switch (m_answer->securityLevel) {
    case SNMP_SEC_LEVEL_NOAUTH:
        level = 0;
        break;
    case SNMP_SEC_LEVEL_AUTHNOPRIV:
        level = 1;
        break;
    case SNMP_SEC_LEVEL_AUTHPRIV:
        level = 2;
        break;
    default:
        return MGC_E_INVALIDARG;
    }
    target->set_version(MGS_VERSION_3);
    // Net-SNMP gives the name as pointer and length. The string takes exactly that many bytes and
    // adds the terminator that c_str() needs; a missing name becomes an empty one, whatever its
    // length field says.
    std::string user(m_answer->securityName != nullptr ? m_answer->securityName : "",
                     m_answer->securityName != nullptr ? m_answer->securityNameLen : 0);
    int status = target->set_user_name(user.c_str());
    if (status != MGC_OK) return status;
    target->set_security_level(level);
    std::string context(m_answer->contextName != nullptr ? m_answer->contextName : "",
                        m_answer->contextName != nullptr ? m_answer->contextNameLen : 0);
    status = target->set_context_name(context.c_str());
    if (status != MGC_OK) return status;
    // An unknown sender is no error: the target keeps its address, and the status left by
    // sender_of is overwritten by set_engine_id below.
    IMgcNetworkAddress* sender = sender_of(m_answer, &status);
    if (sender != nullptr) {
        status = target->set_address(sender);
        // sender_of gives a new object to its caller, so it is destroyed here before the status is
        // looked at, on success and failure alike.
        sender->destroy();
        if (status != MGC_OK) return status;
    }
    status = target->set_engine_id(m_answer->securityEngineID, m_answer->securityEngineIDLen);
    if (status != MGC_OK) return status;
    // Net-SNMP has taken the engine's boots and time from this answer (when it was authenticated); the
    // next exchange starts from them.
    mgs_store_engine_time(target);
    return MGC_OK;
}

// Creates only what the packet lacks; a target or PDU already there is refilled in place. When the
// PDU cannot be created, a target made just before stays in the packet.
int CMgsNetSnmpSession::read(IMgsSnmpPacket* packet)
{
    if (packet == nullptr || m_answer == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    if (packet->get_target() == nullptr) {
        IMgsSnmpTarget* target = mgs_create_target(m_targetKind, &status);
        if (target == nullptr) return status;
        packet->set_target(target);
    }
    if (packet->get_pdu() == nullptr) {
        IMgsPdu* pdu = mgs_create_pdu(&status);
        if (pdu == nullptr) return status;
        packet->set_pdu(pdu);
    }
    return read(packet->get_pdu(), packet->get_target());
}

// The target goes first, so an answer that is not version 3 or has an unknown security level is
// turned down while the PDU still holds its old contents.
int CMgsNetSnmpSession::read(IMgsPdu* pdu, IMgsSnmpTarget* target)
{
    if (pdu == nullptr || target == nullptr || m_answer == nullptr) return MGC_E_INVALIDARG;
    int status = target->accept(this);
    return status != MGC_OK ? status : read_pdu(pdu);
}

int CMgsNetSnmpSession::read_pdu(IMgsPdu* pdu)
{
    if (pdu == nullptr || m_answer == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    if (pdu->get_varbind_list() == nullptr) {
        IMgsVarBindList* list = mgs_create_varbind_list(&status);
        if (list == nullptr) return status;
        pdu->set_varbind_list(list);
    }
    // The bindings are read before anything else of the PDU because the error marks set at the end
    // apply to them. If one fails, type, request id and error fields keep their old values.
    status = read_bindings(pdu->get_varbind_list());
    if (status != MGC_OK) return status;
    int32_t type = MGS_PDU_NONE;
    for (const CommandRow& row : kAnswerTypes)
        if (row.command == m_answer->command) type = row.type;
    pdu->set_type(type);
    pdu->set_request_id(static_cast<int32_t>(m_answer->reqid));
    long error = m_answer->errstat;
    // SNMP defines error statuses 0 to 18. Others are folded into 100: 5 stays 5, while 19 and -1
    // both become 100 and still count as an error below.
    int32_t errorStatus = error >= 0 && error <= 18 ? static_cast<int32_t>(error) : 100;
    pdu->set_error_status(errorStatus);
    pdu->set_error_index(m_answer->errindex);
    // A list may be reused from an earlier exchange, so an answer without error sets the mark of
    // its bindings back to 0 instead of leaving them alone.
    if (errorStatus != 0)
        pdu->get_varbind_list()->mark_error(errorStatus, static_cast<size_t>(m_answer->errindex));
    else
        pdu->get_varbind_list()->mark_all(0);
    return MGC_OK;
}

// Matches variables and bindings by position: existing bindings are refilled, missing ones
// appended, surplus ones removed from the end. With five bindings and three variables, positions 0
// to 2 are refilled, then 4 and 3 are removed. A failure returns before that trimming, so old and
// new bindings may then stand side by side.
int CMgsNetSnmpSession::read_bindings(IMgsVarBindList* bindings)
{
    if (bindings == nullptr) return MGC_E_INVALIDARG;
    size_t index = 0;
    for (variable_list* v = m_answer->variables; v != nullptr; v = v->next_variable, ++index) {
        int status = MGC_OK;
        IMgsVarBind* binding = bindings->get_at(index);
        if (binding == nullptr) {
            // The release pointer keeps the new binding until append has succeeded, so a failed
            // append does not leak it.
            CMgcReleasePtr<IMgsVarBind> created(mgs_create_varbind(&status));
            if (!created) return status;
            status = bindings->append(created.get());
            if (status != MGC_OK) return status;
            binding = created.release();  // the list holds it now
        }
        m_variable = v;
        status = read_binding(binding);
        // Cleared before the status is tested, so a failed binding leaves no pointer into an
        // answer that this object does not own.
        m_variable = nullptr;
        if (status != MGC_OK) return status;
    }
    while (bindings->count() > index) bindings->remove_at(bindings->count() - 1, nullptr);
    return MGC_OK;
}

// Needs m_variable, so a call from outside read_bindings ends with MGC_E_INVALIDARG.
int CMgsNetSnmpSession::read_binding(IMgsVarBind* binding)
{
    if (binding == nullptr || m_variable == nullptr) return MGC_E_INVALIDARG;
    int type = -1;
    for (const TypeRow& row : kValueTypes)
        if (row.asn == m_variable->type) type = row.type;
    if (type < 0) return MGC_E_CANNOTOPEN;
    int status = MGC_OK;
    if (binding->get_oid() == nullptr) {
        IMgsOid* name = mgs_create_empty_oid(&status);
        if (name == nullptr) return status;
        binding->set_oid(name);
    }
    // A value is kept only if its type fits the answer. A binding that held an integer and is
    // answered with noSuchObject gets a new exception value, so that accept reaches the right
    // visit method.
    if (binding->get_value() == nullptr || binding->get_value()->get_type() != type) {
        IMgsSnmpValue* value = mgs_create_value(type, &status);
        if (value == nullptr) return status;
        binding->set_value(value);
    }
    binding->get_oid()->clear();
    status = binding->get_oid()->from_text(OidText(m_variable->name, m_variable->name_length).c_str());
    if (status != MGC_OK) return status;
    return binding->get_value()->accept(this);
}

// val_len counts bytes, not sub-identifiers: with an 8-byte oid type, 80 bytes are 10
// sub-identifiers.
int CMgsNetSnmpSession::visit_oid(IMgsOid* value)
{
    if (m_variable->val.objid == nullptr) return value->from_text("");
    return value->from_text(OidText(m_variable->val.objid, m_variable->val_len / sizeof(oid)).c_str());
}

// A missing string is passed on with length 0, whatever val_len says, so no bytes are read through
// a null pointer.
int CMgsNetSnmpSession::set_bytes(IMgsSnmpValue* value)
{
    return value->set_data(m_variable->val.string, m_variable->val.string != nullptr ? m_variable->val_len : 0);
}

// Net-SNMP keeps these numbers in a long, which may have 64 bits. The cast takes the low 32, so
// 4294967295 comes out right even when the long holds -1. Missing data reads as 0.
int CMgsNetSnmpSession::set_unsigned(IMgsSnmpValue* value)
{
    return value->set_uint32(m_variable->val.integer != nullptr ? static_cast<uint32_t>(*m_variable->val.integer) : 0);
}

int CMgsNetSnmpSession::visit_octet_string(IMgsSnmpValue* value) { return set_bytes(value); }

int CMgsNetSnmpSession::visit_integer(IMgsSnmpValue* value)
{
    return value->set_int32(m_variable->val.integer != nullptr ? static_cast<int32_t>(*m_variable->val.integer) : 0);
}

// The type is the whole content, and read_binding has already seen to it.
int CMgsNetSnmpSession::visit_null(IMgsSnmpValue*) { return MGC_OK; }
int CMgsNetSnmpSession::visit_counter32(IMgsSnmpValue* value) { return set_unsigned(value); }
int CMgsNetSnmpSession::visit_gauge32(IMgsSnmpValue* value) { return set_unsigned(value); }
int CMgsNetSnmpSession::visit_time_ticks(IMgsSnmpValue* value) { return set_unsigned(value); }

// Net-SNMP keeps the two 32-bit halves; the full 64-bit value is taken, not only the low word.
int CMgsNetSnmpSession::visit_counter64(IMgsSnmpValue* value)
{
    // Missing data is an error here, unlike the 32-bit numbers, which fall back to 0. With high 1
    // and low 5 the value is 4294967301.
    if (m_variable->val.counter64 == nullptr) return MGC_E_INVALIDARG;
    int status = value->set_high32(static_cast<uint32_t>(m_variable->val.counter64->high));
    return status != MGC_OK ? status : value->set_low32(static_cast<uint32_t>(m_variable->val.counter64->low));
}

int CMgsNetSnmpSession::visit_ip_address(IMgsSnmpValue* value) { return set_bytes(value); }
int CMgsNetSnmpSession::visit_ipv6_address(IMgsSnmpValue* value) { return set_bytes(value); }
// kValueTypes has no row for prefix or IPX addresses, so there is nothing in an answer to fill
// them from.
int CMgsNetSnmpSession::visit_ip_prefix_address(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
int CMgsNetSnmpSession::visit_ipx_address(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
int CMgsNetSnmpSession::visit_exception(IMgsSnmpValue*) { return MGC_OK; }
