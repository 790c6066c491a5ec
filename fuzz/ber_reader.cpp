// Feeds arbitrary bytes to the BER reader as a stream of elements, decodes every value element into
// its value class the way the message codec does, and takes decoded OIDs apart as table-row indexes.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "FuzzPlatform.h"
#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsBer.h"
#include "devplugin/snmp/MgsBerReader.h"
#include "devplugin/snmp/MgsBerWriter.h"
#include "devplugin/snmp/MgsOid.h"

namespace {

using ValuePtr = CMgcReleasePtr<IMgsSnmpValue>;
using OidPtr = CMgcReleasePtr<IMgsOid>;

// Reads the index parts of a row OID with every index type, as a table reader would.
void TakeApartIndex(const IMgsOid* oid)
{
    const int types[] = {MGS_TYPE_INTEGER,    MGS_TYPE_OCTET_STRING,      MGS_TYPE_IP_ADDRESS,
                         MGS_TYPE_IPV6_ADDRESS, MGS_TYPE_IP_PREFIX_ADDRESS, MGS_TYPE_IPX_ADDRESS,
                         MGS_TYPE_OID,        MGS_TYPE_GAUGE32};
    for (int type : types) {
        for (bool implied : {false, true}) {
            int status = MGC_OK;
            OidPtr work(oid->clone(&status));
            if (!work) {
                return;
            }
            ValuePtr value(work->pop_index_value(type, &status, implied, kMgsIndexAll));
            if (value) {
                OidPtr again(mgs_create_empty_oid(nullptr));
                value->to_index(again.get(), implied);
                CMgcByteString* text = value->to_string(&status);
                if (text != nullptr) {
                    text->destroy();
                }
            }
        }
    }
    OidPtr work(oid->clone(nullptr));
    if (work) {
        int status = MGC_OK;
        while (status == MGC_OK) {
            work->pop_front_subid(&status);
        }
    }
}

// Re-encodes a decoded OID: whatever the reader accepted, the writer must be able to write back.
void Reencode(const IMgsOid* oid)
{
    CMgcReleasePtr<IMgcByteBuffer> buffer(mgc_create_byte_buffer(nullptr));
    if (!buffer || !buffer->allocate(2048)) {
        return;
    }
    CMgsBerWriter writer(buffer.get());
    writer.write_oid_content(oid, nullptr);
}

// Decodes the contents of one value element; answers false when the reader failed.
bool DecodeValue(CMgsBerReader& reader, int type, uint32_t length)
{
    int status = MGC_OK;
    ValuePtr value(mgs_create_value(type, &status));
    if (!value) {
        return false;
    }
    switch (type) {
    case MGS_TYPE_INTEGER:
        status = value->set_int32(reader.read_signed_content(length, &status));
        break;
    case MGS_TYPE_COUNTER32:
    case MGS_TYPE_GAUGE32:
    case MGS_TYPE_TIME_TICKS: {
        const int32_t number = reader.read_integer_content(length, &status);
        if (status == MGC_OK) {
            value->set_uint32(static_cast<uint32_t>(number));
        }
        break;
    }
    case MGS_TYPE_COUNTER64: {
        uint32_t high = 0;
        uint32_t low = 0;
        status = reader.read_unsigned64_content(length, &high, &low);
        value->set_high32(high);
        value->set_low32(low);
        break;
    }
    case MGS_TYPE_OID: {
        status = reader.read_oid_content(length, value->as_oid());
        if (status == MGC_OK) {
            TakeApartIndex(value->as_oid());
            Reencode(value->as_oid());
        }
        break;
    }
    case MGS_TYPE_NULL:
    case MGS_TYPE_NO_SUCH_OBJECT:
    case MGS_TYPE_NO_SUCH_INSTANCE:
    case MGS_TYPE_END_OF_MIB_VIEW:
        status = length == 0 ? MGC_OK : MGS_E_DECODE;
        break;
    default: {
        CMgcByteString* bytes = reader.read_bytes(length, &status);
        if (bytes != nullptr) {
            value->set_data_from(bytes);  // the fixed-size classes refuse a wrong byte count
            bytes->destroy();
        }
        break;
    }
    }
    CMgcByteString* text = value->to_string(nullptr);
    if (text != nullptr) {
        text->destroy();
    }
    ValuePtr copy(value->clone(nullptr));
    return status == MGC_OK || status == MGC_E_INVALIDARG;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMgcReleasePtr<IMgcByteBuffer> buffer(mgc_create_byte_buffer(nullptr));
    if (!buffer) {
        return 0;
    }
    buffer->attach(const_cast<uint8_t*>(data), size, MGC_BUFFER_NOT_OWNED);
    CMgsBerReader reader(buffer.get());
    while (reader.get_remaining() > 0 && !reader.failed()) {
        int status = MGC_OK;
        const unsigned char tag = reader.peek_byte(&status);
        uint32_t length = 0;
        if (reader.read_header(tag, nullptr, &length) != MGC_OK) {
            break;
        }
        if (tag == 0x30 || mgs_ber_pdu_type(tag) >= 0) {
            continue;  // constructed: its elements follow
        }
        const int type = mgs_ber_check_value_type(tag);
        if (type == 0xFFFF) {
            CMgcByteString* skipped = reader.read_bytes(length, &status);
            if (skipped != nullptr) {
                skipped->destroy();
            }
            continue;
        }
        if (!DecodeValue(reader, type, length)) {
            break;
        }
    }
    return 0;
}
