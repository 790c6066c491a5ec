/*
 * Turns a packet into one BER message by writing it back to front: the PDU, then community and
 * version, then the outer sequence. Since contents go in before their header, the length of an
 * element is known by the time close_element puts length and tag in front of it. Control runs from
 * encode_message down through the PDU and its bindings, while the target and the values are handed
 * the encoder through accept, which leads to the header and visit methods. They share m_writer,
 * which is set only while encode_message runs, so the methods that write depend on being reached
 * from there.
 */
#include "devplugin/snmp/MgsBerEncoder.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsBer.h"
#include "devplugin/snmp/MgsBerWriter.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpLog.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsVarBind.h"
#include "devplugin/core/MgsVarBindList.h"

#include <cstring>
#include <new>

namespace {
constexpr unsigned char kSequence = 0x30;
constexpr const char* kGenericTrapPrefix = "1.3.6.1.6.3.1.1.5";
}  // namespace

IMgsStreamEncoder* mgs_create_ber_encoder(int* status)
{
    // The nothrow form turns lack of memory into a null result with a status, so no exception
    // reaches the caller.
    IMgsStreamEncoder* encoder = new (std::nothrow) CMgsBerEncoder;
    mgc_set_status(status, encoder != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return encoder;
}

// The object must come from new, as in mgs_create_ber_encoder, and must not be touched after this
// call.
void CMgsBerEncoder::destroy() { delete this; }

// Finishes the element whose contents began at mark, a value of get_written_size() taken before
// they were written. For the integer 5 the contents are 05; then come length 01 and tag 02, so the
// bytes read 02 01 05.
int CMgsBerEncoder::close_element(size_t mark, unsigned char tag)
{
    // Must be measured before write_length, or the length bytes would count as contents.
    size_t contents = m_writer->get_written_size() - mark;
    m_writer->write_length(contents);
    m_writer->write_byte(tag);
    // The writer remembers an overflow, so this one test also covers the content writes before it,
    // whose results the callers ignore.
    if (m_writer->overflowed()) return MGS_E_MSGSIZE;
    m_lastSize = m_writer->get_written_size() - mark;
    return MGC_OK;
}

int CMgsBerEncoder::write_integer(int32_t value)
{
    size_t mark = m_writer->get_written_size();
    m_writer->write_signed(value);
    return close_element(mark, 0x02);
}

int CMgsBerEncoder::encode_message(IMgsSnmpPacket* packet)
{
    if (packet == nullptr || m_buffer == nullptr) return MGC_E_INVALIDARG;
    IMgsSnmpTarget* target = packet->get_target();
    IMgsPdu* pdu = packet->get_pdu();
    if (target == nullptr || pdu == nullptr) return MGC_E_INVALIDARG;
    // Needed before encode_pdu, which picks the trap layout and the PDU tag by version, although
    // the version field itself is written later.
    m_version = target->get_version();
    m_varbindsWritten = 0;
    // The buffer is exactly the largest message the agent takes, so running out of room is the test
    // for "too big". A size from the settings below zero allows nothing.
    int64_t maximum = target->get_max_message_size();
    size_t size = maximum > 0 ? static_cast<size_t>(maximum) : 0;
    if (!m_buffer->allocate(size) && size != 0) return MGC_E_OUTOFMEMORY;
    CMgsBerWriter writer(m_buffer);
    // Points at a local object, so it is cleared below before the status is looked at and no
    // return leaves it dangling.
    m_writer = &writer;
    size_t mark = writer.get_written_size();
    int status = encode_pdu(pdu);
    if (status == MGC_OK) status = target->accept(this);
    if (status == MGC_OK) status = close_element(mark, kSequence);
    m_writer = nullptr;
    if (status != MGC_OK) return status;
    if (writer.overflowed()) return MGS_E_MSGSIZE;
    // The message sits at the tail of the buffer, so the position moves to its first byte. A
    // 40-byte message in a 1500-byte buffer starts at offset 1460.
    m_buffer->set_position(static_cast<size_t>(writer.position() - m_buffer->get_data()));
    return MGC_OK;
}

int CMgsBerEncoder::encode_pdu(IMgsPdu* pdu)
{
    if (pdu == nullptr) return MGC_E_INVALIDARG;
    // A PDU always carries a binding list on the wire, so a missing one is replaced by a new list.
    // This changes the caller's PDU: the list stays set on it after encoding.
    if (pdu->get_varbind_list() == nullptr) {
        int status = MGC_OK;
        IMgsVarBindList* list = mgs_create_varbind_list(&status);
        if (list == nullptr) return status;
        pdu->set_varbind_list(list);
    }
    size_t mark = m_writer->get_written_size();
    // The bindings are the last field of a PDU and so are written first.
    int status = encode_varbind_list(pdu->get_varbind_list());
    if (status != MGC_OK) return status;
    // Version 0 is SNMP version 1, whose trap has its own field layout. A trap with another
    // version ends with MGC_E_NOTSUPPORTED.
    if (pdu->get_type() != MGS_PDU_TRAP)
        status = encode_pdu_fields(pdu);
    else if (m_version == 0)
        status = encode_v1_trap_fields(pdu);
    else
        status = encode_v2_trap_fields(pdu);
    if (status != MGC_OK) return status;
    int tag = mgs_ber_pdu_tag(pdu->get_type(), m_version);
    // Tested before the cast, which would turn a negative result into a tag that looks valid.
    if (tag < 0) return MGC_E_INVALIDARG;
    return close_element(mark, static_cast<unsigned char>(tag));
}

int CMgsBerEncoder::encode_varbind_list(IMgsVarBindList* list)
{
    if (list == nullptr) return MGC_E_INVALIDARG;
    size_t mark = m_writer->get_written_size();
    size_t count = list->count();
    // Goes from the last binding to the first so that they read in list order. The index runs from
    // count down to 1 because an unsigned one cannot pass below zero.
    for (size_t i = count; i > 0; --i) {
        int status = encode_varbind(list->get_at(i - 1));
        if (status != MGC_OK) return status;
        // Counts complete bindings from the end of the list: with three, i = 3 gives 1 and i = 1
        // gives 3. When the message gets too big, the count keeps how many fitted.
        m_varbindsWritten = static_cast<int>(count - i + 1);
    }
    return close_element(mark, kSequence);
}

int CMgsBerEncoder::encode_varbind(IMgsVarBind* binding)
{
    if (binding == nullptr || binding->get_oid() == nullptr) return MGC_E_INVALIDARG;
    size_t mark = m_writer->get_written_size();
    IMgsSnmpValue* value = binding->get_value();
    // A binding without a value is sent as NULL. The value comes before the name because the name
    // must end up in front.
    int status = value != nullptr ? value->accept(this) : visit_null(nullptr);
    if (status != MGC_OK) return status;
    status = visit_oid(binding->get_oid());
    if (status != MGC_OK) return status;
    return close_element(mark, kSequence);
}

int CMgsBerEncoder::encode_pdu_fields(IMgsPdu* pdu)
{
    // Written backward: error-index, error-status, request-id.
    int status = write_integer(static_cast<int32_t>(pdu->get_error_index()));
    if (status == MGC_OK) status = write_integer(pdu->get_error_status());
    if (status == MGC_OK) status = write_integer(pdu->get_request_id());
    return status;
}

// Splits a trap OID into the enterprise, generic and specific fields of version 1. On the wire the
// order is enterprise, agent address, generic, specific, time stamp, so the writes below run the
// other way.
int CMgsBerEncoder::encode_v1_trap_fields(IMgsPdu* pdu)
{
    IMgsSnmpValue* stamp = pdu->get_time_stamp();
    IMgsOid* enterprise = pdu->get_enterprise();
    if (stamp == nullptr || enterprise == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    // Works on a clone because remove() below would otherwise shorten the enterprise held by the
    // PDU.
    CMgcReleasePtr<IMgsOid> copy(enterprise->clone(&status));
    if (!copy) return status;
    size_t length = copy->get_length();
    int st = MGC_OK;
    // The length test comes first, since length - 2 would wrap around for a shorter OID.
    if (length < 2 || copy->get_index_subid(length - 2, &st) != 0 || st != MGC_OK) return MGC_E_INVALIDARG;
    uint32_t n = copy->get_index_subid(length - 1, &st);
    copy->remove(length - 2, 2);
    // Generic 6 means enterprise-specific. An OID ending in 0.7 loses those two sub-ids, and the 7
    // becomes the specific code.
    int32_t generic = 6;
    int32_t specific = static_cast<int32_t>(n);
    if (copy->compare_text(kGenericTrapPrefix, &st) == MGS_OID_EQUAL && st == MGC_OK) {
        generic = static_cast<int32_t>(n) - 1;
        specific = 0;
    }
    CMgcReleasePtr<IMgsSnmpValue> agent(mgs_create_value_text("0.0.0.0", MGS_TYPE_IP_ADDRESS, &status));
    if (!agent) return status;
    status = stamp->accept(this);
    if (status == MGC_OK) status = write_integer(specific);
    if (status == MGC_OK) status = write_integer(generic);
    if (status == MGC_OK) status = agent->accept(this);
    if (status == MGC_OK) status = visit_oid(copy.get());
    return status;
}

int CMgsBerEncoder::encode_v2_trap_fields(IMgsPdu*) { return MGC_E_NOTSUPPORTED; }

// Writes the community and then the version, so the version reads first. A null community becomes
// an empty string, 04 00, not an error.
int CMgsBerEncoder::encode_community_header(IMgsCommunityTarget* target)
{
    if (target == nullptr) return MGC_E_INVALIDARG;
    const char* community = target->get_community();
    size_t mark = m_writer->get_written_size();
    if (community != nullptr)
        m_writer->write_bytes(reinterpret_cast<const unsigned char*>(community), target->get_community_length());
    int status = close_element(mark, 0x04);
    if (status != MGC_OK) return status;
    return write_integer(target->get_version());
}

int CMgsBerEncoder::encode_usm_header(IMgsUsmTarget*) { return MGC_E_NOTSUPPORTED; }

int CMgsBerEncoder::visit_oid(IMgsOid* value)
{
    if (value == nullptr) return MGC_E_INVALIDARG;
    // The first two sub-ids share one encoded number, so a single one has no encoding. An OID with
    // none passes and gives empty contents, 06 00.
    if (value->get_length() == 1) {
        mgs_snmp_log(1, "encode error:oid size is 1.");
        return MGC_E_INVALIDARG;
    }
    size_t mark = m_writer->get_written_size();
    if (value->get_length() != 0) {
        size_t written = 0;
        int status = m_writer->write_oid_content(value, &written);
        if (status != MGC_OK) return status;
    }
    return close_element(mark, MGS_TYPE_OID);
}

int CMgsBerEncoder::visit_octet_string(IMgsSnmpValue* value)
{
    size_t length = 0;
    int status = MGC_OK;
    const unsigned char* data = value->get_data(&length, &status);
    size_t mark = m_writer->get_written_size();
    if (data != nullptr && length != 0) m_writer->write_bytes(data, length);
    // The tag comes from the value, which lets the IP address visitors share this method.
    return close_element(mark, static_cast<unsigned char>(value->get_type()));
}

int CMgsBerEncoder::visit_ip_address(IMgsSnmpValue* value) { return visit_octet_string(value); }
int CMgsBerEncoder::visit_ipv6_address(IMgsSnmpValue* value) { return visit_octet_string(value); }

int CMgsBerEncoder::visit_integer(IMgsSnmpValue* value)
{
    int status = MGC_OK;
    return write_integer(value->get_int32(&status));
}

// Also serves counters and time ticks, because the tag is taken from the value's own type. The
// unsigned write keeps values above 2147483647 from reading as negative.
int CMgsBerEncoder::visit_gauge32(IMgsSnmpValue* value)
{
    int status = MGC_OK;
    size_t mark = m_writer->get_written_size();
    m_writer->write_unsigned(value->get_uint32(&status));
    return close_element(mark, static_cast<unsigned char>(value->get_type()));
}

int CMgsBerEncoder::visit_counter32(IMgsSnmpValue* value) { return visit_gauge32(value); }
int CMgsBerEncoder::visit_time_ticks(IMgsSnmpValue* value) { return visit_gauge32(value); }

int CMgsBerEncoder::visit_counter64(IMgsSnmpValue* value)
{
    int status = MGC_OK;
    size_t mark = m_writer->get_written_size();
    m_writer->write_unsigned64(value->get_low32(&status), value->get_high32(&status));
    return close_element(mark, MGS_TYPE_COUNTER64);
}

int CMgsBerEncoder::visit_null(IMgsSnmpValue*)
{
    // The mark is the current size, so the contents are empty and the bytes are 05 00.
    return close_element(m_writer->get_written_size(), MGS_TYPE_NULL);
}

int CMgsBerEncoder::visit_exception(IMgsSnmpValue* value)
{
    // An exception has no contents either; its tag alone tells which one it is.
    return close_element(m_writer->get_written_size(), static_cast<unsigned char>(value->get_type()));
}

int CMgsBerEncoder::visit_ip_prefix_address(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
int CMgsBerEncoder::visit_ipx_address(IMgsSnmpValue*) { return MGC_E_NOTSUPPORTED; }
