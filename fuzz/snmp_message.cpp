// Received SNMP messages: header peek, whole decode into a fresh packet and into a request's PDU
// (whose bindings are reused), and writing a decoded packet again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#define QVFUZZ_OWN_INITIALIZE
#include "FuzzPlatform.h"
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcLibrary.h"
#include "devplugin/snmp/MgsOid.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsSnmpTarget.h"
#include "devplugin/snmp/MgsStreamManager.h"

namespace {

IMgcByteBuffer* Buffer(const uint8_t* data, size_t size)
{
    IMgcByteBuffer* buffer = mgc_create_byte_buffer(nullptr);
    auto* copy = new unsigned char[size + 1];
    if (size != 0) std::memcpy(copy, data, size);
    buffer->attach(copy, size, MGC_BUFFER_OWNED_NEW);  // exactly the received bytes, as a datagram
    return buffer;
}

// The names a request asks for, parsed from text once; each input's request gets copies of them.
const IMgsOid* RequestedName(int i)
{
    static const IMgsOid* const names[] = {mgs_create_oid("1.3.6.1.2.1.1.1.0", nullptr),
                                           mgs_create_oid("1.3.6.1.2.1.1.2.0", nullptr)};
    return names[i];
}

}  // namespace

// The codec joins its registry when the library starts, as loading the plug-in would start it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::SetUpPlatform();
    CMgcLibrary::instance().start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMgsStreamManager* registry = CMgsStreamManager::instance();
    IMgcByteBuffer* buffer = Buffer(data, size);

    int errorStatus = 0, requestId = 0;
    registry->peek_response(buffer, &errorStatus, &requestId, 0);

    IMgsSnmpPacket* packet = mgs_create_snmp_packet(nullptr);
    if (registry->decode_packet(buffer, packet, 0) == 0) {
        packet->get_target()->set_max_message_size(65535);
        IMgcByteBuffer* out = mgc_create_byte_buffer(nullptr);
        int written = 0;
        registry->encode_packet(packet, out, &written);
        out->destroy();
    }
    packet->destroy();

    // Into a request that already has bindings and a target, as the request session decodes answers.
    IMgsPdu* pdu = mgs_create_pdu(nullptr);
    pdu->set_type(MGS_PDU_GET);
    pdu->append(RequestedName(0)->clone(nullptr), nullptr);
    pdu->append(RequestedName(1)->clone(nullptr), nullptr);
    IMgsCommunityTarget* target = mgs_create_community_target(nullptr);
    registry->decode(buffer, pdu, target, -1);
    target->destroy();
    pdu->destroy();

    buffer->destroy();
    return 0;
}
