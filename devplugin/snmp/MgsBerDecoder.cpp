/*
 * Decodes a received SNMP message from a byte buffer into a packet object. Control goes from the
 * outer sequence to the target, which reads the version and community, then to the PDU fields and
 * the variable bindings; targets and values take part as visited objects that lead back into the
 * decoder. The steps share one reader, so each must consume exactly its own bytes before the next
 * begins. Objects already in the packet are filled again, and missing ones are created. The first
 * failing status ends the decoding and leaves what was set so far in the packet.
 */
#include "devplugin/snmp/MgsBerDecoder.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsBer.h"
#include "devplugin/snmp/MgsBerReader.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsVarBind.h"
#include "devplugin/core/MgsVarBindList.h"

#include <new>

namespace {
// The BER tag of a constructed sequence, used for the whole message, the binding list and each
// binding.
constexpr unsigned char kSequence = 0x30;
// The answer of mgs_ber_check_value_type for a refused tag; it lies above 0xFF, so no tag byte can
// equal it.
constexpr int kNoValueType = 0xFFFF;
}  // namespace

IMgsStreamDecoder* mgs_create_ber_decoder(int* status)
{
    IMgsStreamDecoder* decoder = new (std::nothrow) CMgsBerDecoder;
    mgc_set_status(status, decoder != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return decoder;
}

// Ends an object made with new, as mgs_create_ber_decoder does; the pointer must not be used
// afterwards.
void CMgsBerDecoder::destroy() { delete this; }

// If the header fails, the value is left untouched; if the content fails, it is still written.
// Callers must therefore look at the status before using it.
int CMgsBerDecoder::read_integer(int32_t* value)
{
    unsigned char tag = 0;
    uint32_t length = 0;
    int status = m_reader->read_header(0x02, &tag, &length);
    if (status != MGC_OK) return status;
    *value = m_reader->read_integer_content(length, &status);
    return status;
}

// Reads an element that consists of a tag and a zero length, such as 05 00 for null. A length
// other than zero is a decode error, and its content is not consumed.
int CMgsBerDecoder::read_empty(int type)
{
    unsigned char tag = 0;
    uint32_t length = 0;
    int status = m_reader->read_header(static_cast<unsigned char>(type), &tag, &length);
    if (status != MGC_OK) return status;
    return length == 0 ? MGC_OK : MGS_E_DECODE;
}

int CMgsBerDecoder::decode_message(IMgsSnmpPacket* packet)
{
    if (packet == nullptr || m_buffer == nullptr) return MGC_E_INVALIDARG;
    CMgsBerReader reader(m_buffer);
    // The visit and read methods reach the reader through this member. It points to a local
    // object, so the guard below sets it back to null on each way out; those methods work only
    // while decode_message is running.
    m_reader = &reader;
    struct Reset {
        CMgsBerReader*& r;
        ~Reset() { r = nullptr; }
    } reset{m_reader};

    unsigned char tag = 0;
    uint32_t length = 0;
    int status = reader.read_header(kSequence, &tag, &length);
    if (status != MGC_OK) return status;
    // Outside input: the total is computed in 64 bits so that no length can wrap it.
    uint64_t total = static_cast<uint64_t>(reader.get_position()) + length;
    // With a two-byte header and a length of 38 the total is 40. A buffer reporting 45 bytes is
    // cut to end at 40, which the later checks against the remaining bytes rely on; one reporting
    // 39 is refused.
    uint64_t remaining = m_buffer->get_remaining();
    if (remaining > total) {
        mgs_snmp_log(4, "received packet is redundancy. be cut down.");
        reader.set_end(static_cast<size_t>(total));
    } else if (remaining < total) {
        mgs_snmp_log(1, "decode error: lack of received packet. can't go on decoding any more.");
        return MGS_E_DECODE;
    }

    IMgsSnmpTarget* target = packet->get_target();
    // The translate type matters only when the packet brings no target of its own; -1 means that
    // none was chosen.
    if (target == nullptr) {
        if (m_translateType == -1) {
            mgs_snmp_log(1, "decode error: unknown translate type.");
            return MGC_E_INVALIDARG;
        }
        target = mgs_create_target(m_translateType, &status);
        if (target == nullptr) return status;
        packet->set_target(target);
    }
    IMgsPdu* pdu = packet->get_pdu();
    if (pdu == nullptr) {
        pdu = mgs_create_pdu(&status);
        if (pdu == nullptr) return status;
        packet->set_pdu(pdu);
    }
    // The target calls back into the header method for its kind. This has to come before
    // decode_pdu, both for the reading position and because the header sets m_version.
    status = target->accept(this);
    if (status != MGC_OK) return status;
    return decode_pdu(pdu);
}

int CMgsBerDecoder::decode_community_header(IMgsCommunityTarget* target)
{
    if (target == nullptr) return MGC_E_INVALIDARG;
    int32_t version = 0;
    int status = read_integer(&version);
    if (status != MGC_OK) return status;
    // The numbers on the wire are one behind the usual names: 0 is SNMPv1 and 1 is SNMPv2c.
    if (mgs_ber_check_version(version) < 0) {
        mgs_snmp_log(1, "decode error: unsupported snmp version.");
        return MGS_E_DECODE;
    }
    target->set_version(version);
    // Kept in the decoder as well, because decode_pdu chooses the trap layout by it.
    m_version = version;
    unsigned char tag = 0;
    uint32_t length = 0;
    status = m_reader->read_header(0x04, &tag, &length);
    if (status != MGC_OK) return status;
    CMgcByteString* community = m_reader->read_bytes(length, &status);
    // A null result must not pass for success, so an OK status beside it is turned into a decode
    // error.
    if (community == nullptr) return status != MGC_OK ? status : MGS_E_DECODE;
    // Every octet is kept, a zero octet too: the community's text ends there, but a check of the
    // community must see all of it.
    status = target->set_community_octets(community->data(), community->length());
    // The bytes belong to this method and are destroyed whether or not the target accepted them.
    community->destroy();
    return status;
}

int CMgsBerDecoder::decode_usm_header(IMgsUsmTarget*) { return MGC_E_NOTSUPPORTED; }

int CMgsBerDecoder::decode_pdu(IMgsPdu* pdu)
{
    int status = MGC_OK;
    unsigned char tag = m_reader->read_byte(&status);
    if (status != MGC_OK) return status;
    // Tags 0xA4 and 0xA7 both give the trap type, so from here on the version tells the trap
    // layouts apart.
    int type = mgs_ber_pdu_type(tag);
    if (type < 0) {
        mgs_snmp_log(1, "decode error: unknown pdu type.");
        return MGS_E_DECODE;
    }
    pdu->set_type(type);
    uint32_t length = m_reader->read_length(&status);
    if (status != MGC_OK) return status;
    // The PDU is the last part of the message and must fill it exactly. Surplus bytes after the
    // message were cut off earlier, so any difference here means a wrong inner length.
    if (length != m_reader->get_remaining()) {
        mgs_snmp_log(1, "decode error: pdu length is wrong.");
        return MGS_E_DECODE;
    }
    if (type != MGS_PDU_TRAP)
        status = decode_pdu_fields(pdu);
    else if (m_version == 0)
        status = decode_v1_trap_fields(pdu);
    else
        status = decode_v2_trap_fields(pdu);
    // In header-only mode the decoding ends successfully here: the PDU fields are set, but the
    // bindings are neither read nor changed.
    if (status != MGC_OK || m_headerOnly) return status;

    IMgsVarBindList* list = pdu->get_varbind_list();
    if (list == nullptr) {
        list = mgs_create_varbind_list(&status);
        if (list == nullptr) return status;
        pdu->set_varbind_list(list);
    }
    status = decode_varbind_list(list);
    if (status != MGC_OK) return status;
    // Traps carry no error status, so their bindings are marked with 0 like those of a PDU without
    // an error.
    if (type != MGS_PDU_TRAP && pdu->get_error_status() != 0)
        list->mark_error(pdu->get_error_status(), pdu->get_error_index());
    else
        list->mark_all(0);
    return MGC_OK;
}

// The three integers follow one another in a fixed order. Each is stored as soon as it is
// accepted, so a later failure leaves the earlier ones set.
int CMgsBerDecoder::decode_pdu_fields(IMgsPdu* pdu)
{
    int32_t requestId = 0, errorStatus = 0, errorIndex = 0;
    int status = read_integer(&requestId);
    if (status != MGC_OK) return status;
    pdu->set_request_id(requestId);
    status = read_integer(&errorStatus);
    if (status != MGC_OK) return status;
    if (mgs_ber_check_error_status(errorStatus) < 0) {
        mgs_snmp_log(1, "decode error: error_status's value is wrong.");
        return MGS_E_DECODE;
    }
    pdu->set_error_status(errorStatus);
    status = read_integer(&errorIndex);
    if (status != MGC_OK) return status;
    pdu->set_error_index(errorIndex);
    return MGC_OK;
}

int CMgsBerDecoder::decode_v1_trap_fields(IMgsPdu* pdu)
{
    int status = MGC_OK;
    IMgsOid* enterprise = pdu->get_enterprise();
    if (enterprise == nullptr) {
        enterprise = mgs_create_empty_oid(&status);
        if (enterprise == nullptr) return status;
        pdu->set_enterprise(enterprise);
    }
    status = visit_oid(enterprise);
    if (status != MGC_OK) return status;
    // The agent address is not kept in the PDU. A temporary value decodes it only to check its
    // form and move the reader on to the trap numbers.
    IMgsSnmpValue* agent = mgs_create_value(MGS_TYPE_IP_ADDRESS, &status);
    if (agent == nullptr) return status;
    status = agent->accept(this);
    agent->destroy();
    if (status != MGC_OK) return status;
    int32_t generic = 0, specific = 0;
    if ((status = read_integer(&generic)) != MGC_OK) return status;
    if ((status = read_integer(&specific)) != MGC_OK) return status;
    // The unsigned comparison covers negative numbers too: -1 becomes 4294967295 and is refused.
    if (static_cast<uint32_t>(generic) > 6) {
        mgs_snmp_log(1, "decode error: generic trap No. > 6. ");
        return MGS_E_DECODE;
    }
    // Generic number 6 means an enterprise-specific trap. The enterprise OID is extended into the
    // trap's identity: E with specific number 5 becomes E.0.5.
    if (generic == 6) {
        if ((status = enterprise->append_subid(0)) != MGC_OK) return status;
        if ((status = enterprise->append_subid(static_cast<uint32_t>(specific))) != MGC_OK) return status;
    } else {
        if ((status = enterprise->from_text("1.3.6.1.6.3.1.1.5.0")) != MGC_OK) return status;
        if ((status = enterprise->append_subid(static_cast<uint32_t>(generic) + 1)) != MGC_OK) return status;
    }
    IMgsSnmpValue* stamp = pdu->get_time_stamp();
    if (stamp == nullptr) {
        stamp = mgs_create_value(MGS_TYPE_TIME_TICKS, &status);
        if (stamp == nullptr) return status;
        pdu->set_time_stamp(stamp);
    }
    // The time stamp is the last field of the trap header; after it the reader stands at the
    // binding list.
    return stamp->accept(this);
}

int CMgsBerDecoder::decode_v2_trap_fields(IMgsPdu*) { return MGC_E_NOTSUPPORTED; }

int CMgsBerDecoder::decode_varbind_list(IMgsVarBindList* list)
{
    unsigned char tag = 0;
    uint32_t length = 0;
    int status = m_reader->read_header(kSequence, &tag, &length);
    if (status != MGC_OK) return status;
    // Nothing may follow the list inside the message, so its length must equal what is left.
    if (length != m_reader->get_remaining()) {
        mgs_snmp_log(1, "decode error: length of var bind list is wrong.");
        return MGS_E_DECODE;
    }
    // Counts the bindings read and also picks the one to fill again. If the list held five and the
    // message carries three, the entries at 3 and 4 are removed at the end.
    size_t index = 0;
    while (m_reader->get_remaining() > 0) {
        IMgsVarBind* binding = list->get_at(index);
        if (binding == nullptr) {
            // The holder releases the new binding if the append fails; only after a successful
            // append is it let go.
            CMgcReleasePtr<IMgsVarBind> created(mgs_create_varbind(&status));
            if (!created) return status;
            status = list->append(created.get());
            if (status != MGC_OK) return status;
            binding = created.release();  // the list holds it now
        }
        status = decode_varbind(binding);
        if (status != MGC_OK) return status;
        ++index;
    }
    while (list->count() > index) list->remove_at(index, nullptr);
    return MGC_OK;
}

int CMgsBerDecoder::decode_varbind(IMgsVarBind* binding)
{
    unsigned char tag = 0;
    uint32_t length = 0;
    int status = m_reader->read_header(kSequence, &tag, &length);
    if (status != MGC_OK) return status;
    // Taken after the header, because the length counts content bytes only.
    size_t start = m_reader->get_position();
    IMgsOid* oid = binding->get_oid();
    if (oid == nullptr) {
        oid = mgs_create_empty_oid(&status);
        if (oid == nullptr) return status;
        binding->set_oid(oid);
    }
    status = visit_oid(oid);
    if (status != MGC_OK) return status;
    // Only peeked at, since the visit method reads the tag again as part of the value's header.
    unsigned char next = m_reader->peek_byte(&status);
    if (status != MGC_OK) return status;
    int type = mgs_ber_check_value_type(next);
    if (type == kNoValueType) {
        mgs_snmp_log(1, "decode error: unknown asn type.");
        return MGS_E_DECODE;
    }
    IMgsSnmpValue* value = binding->get_value();
    // A value can be filled again only if its type matches the tag, because the visit methods
    // expect the type of the value as the tag.
    if (value == nullptr || value->get_type() != type) {
        value = mgs_create_value(type, &status);
        if (value == nullptr) return status;
        binding->set_value(value);
    }
    status = value->accept(this);
    if (status != MGC_OK) return status;
    // Name and value together must use the stated length. The OID 1.3.6.1.2.1.1.3.0 takes 2 + 8
    // bytes and the integer 5 takes 3, so the length must be 13.
    if (m_reader->get_position() - start != length) {
        mgs_snmp_log(1, "decode error: length of var bind is wrong.");
        return MGS_E_DECODE;
    }
    return MGC_OK;
}

int CMgsBerDecoder::visit_oid(IMgsOid* value)
{
    // Emptied first, so that an OID filled again keeps no old parts; a zero length then succeeds
    // with the OID left empty.
    value->clear();
    unsigned char tag = 0;
    uint32_t length = 0;
    int status = m_reader->read_header(MGS_TYPE_OID, &tag, &length);
    if (status != MGC_OK || length == 0) return status;
    // Worked out before the content is read, since reading moves the position. It only decides
    // whether the truncation is logged.
    bool enough = length <= m_reader->get_remaining();
    status = m_reader->read_oid_content(length, value);
    if (status == MGS_E_DECODE && !enough) mgs_snmp_log(1, "decode error. oid format is wrong.");
    return status;
}

int CMgsBerDecoder::visit_octet_string(IMgsSnmpValue* value)
{
    unsigned char tag = 0;
    uint32_t length = 0;
    // The expected tag comes from the value itself, which lets the address types share this
    // method.
    int status = m_reader->read_header(static_cast<unsigned char>(value->get_type()), &tag, &length);
    if (status != MGC_OK) return status;
    CMgcByteString* bytes = m_reader->read_bytes(length, &status);
    if (bytes == nullptr) return status != MGC_OK ? status : MGS_E_DECODE;
    status = value->set_data_from(bytes);
    bytes->destroy();
    return status;
}

int CMgsBerDecoder::visit_ip_address(IMgsSnmpValue* value) { return visit_octet_string(value); }
int CMgsBerDecoder::visit_ipv6_address(IMgsSnmpValue* value) { return visit_octet_string(value); }

int CMgsBerDecoder::visit_integer(IMgsSnmpValue* value)
{
    int32_t number = 0;
    int status = read_integer(&number);
    return status != MGC_OK ? status : value->set_int32(number);
}

int CMgsBerDecoder::visit_gauge32(IMgsSnmpValue* value)
{
    unsigned char tag = 0;
    uint32_t length = 0;
    int status = m_reader->read_header(static_cast<unsigned char>(value->get_type()), &tag, &length);
    if (status != MGC_OK) return status;
    int32_t pattern = m_reader->read_integer_content(length, &status);
    if (status != MGC_OK) return status;
    // The reader delivers a signed pattern, and the cast restores the unsigned number: -1 becomes
    // 4294967295.
    return value->set_uint32(static_cast<uint32_t>(pattern));
}

int CMgsBerDecoder::visit_counter32(IMgsSnmpValue* value) { return visit_gauge32(value); }
int CMgsBerDecoder::visit_time_ticks(IMgsSnmpValue* value) { return visit_gauge32(value); }

int CMgsBerDecoder::visit_counter64(IMgsSnmpValue* value)
{
    unsigned char tag = 0;
    uint32_t length = 0;
    int status = m_reader->read_header(MGS_TYPE_COUNTER64, &tag, &length);
    if (status != MGC_OK) return status;
    uint32_t high = 0, low = 0;
    status = m_reader->read_unsigned64_content(length, &high, &low);
    if (status != MGC_OK) {
        mgs_snmp_log(1, "decode error: counter64 format is wrong.");
        return status;
    }
    // The number is handed over in two halves: 4294967298 arrives as high 1 and low 2. The low
    // half is not set if the high one fails.
    status = value->set_high32(high);
    return status != MGC_OK ? status : value->set_low32(low);
}

int CMgsBerDecoder::visit_null(IMgsSnmpValue*) { return read_empty(MGS_TYPE_NULL); }
// The exception types differ only in their tag, which is taken from the value.
int CMgsBerDecoder::visit_exception(IMgsSnmpValue* value) { return read_empty(value->get_type()); }
int CMgsBerDecoder::visit_ip_prefix_address(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
int CMgsBerDecoder::visit_ipx_address(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
