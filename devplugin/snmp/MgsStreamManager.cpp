/*
 * Keeps a process-wide list of codec descriptors and runs SNMP messages through the current one.
 * Registering a descriptor also makes it current. The calls that take a PDU and a target wrap them
 * in a temporary packet and go on to encode_packet or decode_packet, which make a codec object,
 * use it for one message and destroy it. The peek calls decode in the same way but stop after the
 * PDU fields. Registration or selection has to come first, since without a current codec these
 * calls end in an error.
 */
#include "devplugin/snmp/MgsStreamManager.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsBerDecoder.h"
#include "devplugin/snmp/MgsBerEncoder.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsSnmpTarget.h"

#include <cstring>
#include <new>

const MgsStreamDescriptor* mgs_trans_stream_descriptor()
{
    // Static storage keeps the address valid after the return, which matters because the registry
    // stores the pointer itself.
    static const MgsStreamDescriptor kTransStream = {"TransStream", &mgs_create_ber_encoder, &mgs_create_ber_decoder};
    return &kTransStream;
}

namespace {

// Wraps a PDU and a target in a packet for one call and takes them back out afterwards, so the caller
// keeps ownership of both.
class BorrowedPacket {
public:
    // If no packet can be made, status holds the reason and get() returns null, so callers test
    // get() before going on.
    BorrowedPacket(IMgsPdu* pdu, IMgsSnmpTarget* target, int* status) : m_packet(mgs_create_snmp_packet(status))
    {
        if (m_packet != nullptr) {
            m_packet->set_pdu(pdu);
            m_packet->set_target(target);
        }
    }
    // Both objects are detached before destroy, so that the packet no longer holds the caller's
    // PDU and target when it goes away.
    ~BorrowedPacket()
    {
        if (m_packet != nullptr) {
            m_packet->detach_pdu();
            m_packet->detach_target();
            m_packet->destroy();
        }
    }
    IMgsSnmpPacket* get() const { return m_packet; }

private:
    IMgsSnmpPacket* m_packet;
};

}  // namespace

CMgsStreamManager::CMgsStreamManager()
    : m_streams(new (std::nothrow) CMgcObjectList<MgsStreamDescriptor, CMgsDescriptorPolicy>)
{
}

CMgsStreamManager::~CMgsStreamManager()
{
    if (m_streams != nullptr) m_streams->destroy();
}

CMgsStreamManager* CMgsStreamManager::instance()
{
    static CMgsStreamManager registry;
    return &registry;
}

// Adds at the head, so among descriptors of the same name the latest is found first. The current
// codec changes after the list has accepted the descriptor; a failed add leaves the former one in
// use. The descriptor must outlive its registration.
int CMgsStreamManager::register_stream(const MgsStreamDescriptor* descriptor)
{
    if (descriptor == nullptr) return MGC_E_INVALIDARG;
    if (m_streams == nullptr) return MGC_E_OUTOFMEMORY;
    int status = m_streams->add_head(const_cast<MgsStreamDescriptor*>(descriptor));
    if (status != MGC_OK) return status;
    m_current = descriptor;
    return MGC_OK;
}

void CMgsStreamManager::clear()
{
    if (m_streams != nullptr) m_streams->remove_all();
    m_current = nullptr;
}

// A null name yields null with MGC_OK, so a null result alone does not mean failure. Names are
// compared with strcmp, so case matters: "transstream" does not find "TransStream".
const MgsStreamDescriptor* CMgsStreamManager::find_stream(const char* name, int* status)
{
    if (name == nullptr) {
        mgc_set_status(status, MGC_OK);
        return nullptr;
    }
    if (m_streams == nullptr) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return nullptr;
    }
    int err = MGC_OK;
    IMgcListPosition<MgsStreamDescriptor>* position = m_streams->get_head_position(&err);
    if (position == nullptr) {
        mgc_set_status(status, err);
        return nullptr;
    }
    const MgsStreamDescriptor* found = nullptr;
    for (MgsStreamDescriptor* d = m_streams->get_at(position); d != nullptr; m_streams->get_next(position),
                             d = m_streams->get_at(position)) {
        if (std::strcmp(d->name, name) == 0) {
            found = d;
            break;
        }
    }
    // A match and the end of the list both lead here, so the position is given back in either
    // case.
    m_streams->release_position(position);
    mgc_set_status(status, found != nullptr ? MGC_OK : MGC_E_INVALIDARG);
    return found;
}

int CMgsStreamManager::select(const char* name)
{
    if (name == nullptr) {
        m_current = nullptr;
        return MGC_OK;
    }
    int status = MGC_OK;
    const MgsStreamDescriptor* found = find_stream(name, &status);
    // In find_stream the error starts as MGC_OK, so a null position that leaves it unchanged would
    // look like success; that case becomes an error here. The current codec stays selected on
    // failure.
    if (found == nullptr) return status != MGC_OK ? status : MGC_E_INVALIDARG;
    m_current = found;
    return MGC_OK;
}

const char* CMgsStreamManager::get_current_name() { return m_current != nullptr ? m_current->name : nullptr; }

int CMgsStreamManager::encode(IMgsPdu* pdu, IMgsSnmpTarget* target, IMgcByteBuffer* buffer, int* varbindsWritten)
{
    int status = MGC_OK;
    BorrowedPacket packet(pdu, target, &status);
    if (packet.get() == nullptr) return status;
    return encode_packet(packet.get(), buffer, varbindsWritten);
}

int CMgsStreamManager::encode_packet(IMgsSnmpPacket* packet, IMgcByteBuffer* buffer, int* varbindsWritten)
{
    if (m_current == nullptr) return MGC_E_NOTINITIALIZED;
    if (packet == nullptr || buffer == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    IMgsStreamEncoder* encoder = m_current->create_encoder(&status);
    if (encoder == nullptr) return status;
    encoder->set_buffer(buffer);
    status = encoder->encode_message(packet);
    // Read before the encoder is destroyed, and also when encoding failed, because the count then
    // tells how many bindings fitted. Returns above this line leave *varbindsWritten unchanged.
    if (varbindsWritten != nullptr) *varbindsWritten = encoder->get_varbinds_written();
    encoder->destroy();
    return status;
}

int CMgsStreamManager::decode(IMgcByteBuffer* buffer, IMgsPdu* pdu, IMgsSnmpTarget* target, int translateType)
{
    int status = MGC_OK;
    BorrowedPacket packet(pdu, target, &status);
    if (packet.get() == nullptr) return status;
    return decode_packet(buffer, packet.get(), translateType);
}

int CMgsStreamManager::decode_packet(IMgcByteBuffer* buffer, IMgsSnmpPacket* packet, int translateType)
{
    if (m_current == nullptr) return MGC_E_NOTINITIALIZED;
    if (buffer == nullptr || packet == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    IMgsStreamDecoder* decoder = m_current->create_decoder(&status);
    if (decoder == nullptr) return status;
    decoder->set_buffer(buffer);
    decoder->set_translate_type(translateType);
    status = decoder->decode_message(packet);
    decoder->destroy();
    return status;
}

int CMgsStreamManager::peek_response(IMgcByteBuffer* buffer, int* errorStatus, int* requestId, int translateType)
{
    if (m_current == nullptr) return MGC_E_NOTINITIALIZED;
    if (buffer == nullptr || errorStatus == nullptr || requestId == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    // The packet lives for this call alone, so the two numbers are copied out of it before the
    // return. On failure neither output is written.
    CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(&status));
    if (!packet) return status;
    status = peek_packet(buffer, packet.get(), translateType);
    if (status == MGC_OK) {
        *requestId = packet->get_pdu()->get_request_id();
        *errorStatus = packet->get_pdu()->get_error_status();
    }
    return status;
}

int CMgsStreamManager::peek_packet(IMgcByteBuffer* buffer, IMgsSnmpPacket* packet, int translateType)
{
    if (m_current == nullptr) return MGC_E_NOTINITIALIZED;
    if (buffer == nullptr || packet == nullptr) return MGC_E_INVALIDARG;
    int status = MGC_OK;
    CMgcReleasePtr<IMgsStreamDecoder> decoder(m_current->create_decoder(&status));
    if (!decoder) return status;
    decoder->set_buffer(buffer);
    decoder->set_translate_type(translateType);
    // This flag is what separates a peek from decode_packet. The decoder is made anew for each
    // call, so the flag cannot carry over into a later full decode.
    decoder->set_header_only(true);
    return decoder->decode_message(packet);
}
