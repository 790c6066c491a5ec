/*
 * Converts a 12-byte address held by the octet string to and from text of the form
 * network:node/socket, all in hexadecimal. The first ten bytes are handled one by one as two-digit
 * pairs; the last two go through get_uint16 and set_uint16, which keep the high byte first.
 */
#include "devplugin/snmp/MgsIpxAddress.h"

#include <cstdio>
#include <new>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsTextScan.h"

int CMgsIpxAddress::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_ipx_address(this) : MGC_E_INVALIDARG;
}

CMgsSnmpValue* CMgsIpxAddress::make_empty() const
{
    return new (std::nothrow) CMgsIpxAddress;
}

void CMgsIpxAddress::query_class(uint32_t classId, void** out) const
{
    // The id is a constant of its own, not derived from the type code as for IpAddress.
    if (out != nullptr && classId == MGS_CLASS_IPX) {
        *out = const_cast<CMgsIpxAddress*>(this);
        return;
    }
    CMgsOctetString::query_class(classId, out);
}

uint16_t CMgsIpxAddress::get_uint16(int* status) const
{
    const unsigned char* b = bytes();
    mgc_set_status(status, MGC_OK);
    return static_cast<uint16_t>((b[10] << 8) | b[11]);
}

int CMgsIpxAddress::set_uint16(uint16_t value)
{
    unsigned char* b = bytes();
    b[10] = static_cast<unsigned char>(value >> 8);
    b[11] = static_cast<unsigned char>(value);
    return MGC_OK;
}

int CMgsIpxAddress::write_text(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    const unsigned char* b = bytes();
    char text[40];
    // The socket has no leading zeros: bytes 0x04 and 0x51 end the text with /451.
    const int length = std::snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x/%x", b[0], b[1],
                                     b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], get_uint16(nullptr));
    // This bound also covers the + 1 below: a length under 40 leaves the terminating zero inside
    // the array.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text) {
        return MGC_E_INVALIDARG;
    }
    return out->assign(text, static_cast<size_t>(length) + 1);
}

int CMgsIpxAddress::from_text(const char* text)
{
    clear();
    if (text == nullptr) {
        return MGC_E_INVALIDARG;
    }
    int64_t fields[11];
    // The width of 2 splits an unbroken run of digits into bytes: 0000000a is read as 0, 0, 0 and
    // 10.
    if (mgs_scan_fields(text, "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x/%x", fields, 11) < 11) {
        return MGC_E_INVALIDARG;
    }
    unsigned char* b = bytes();
    for (size_t i = 0; i < 10; ++i) {
        // Fields are stored as they pass, so a refusal here or at the socket leaves the earlier
        // bytes written.
        if (fields[i] < 0 || fields[i] > 255) {
            return MGC_E_INVALIDARG;
        }
        b[i] = static_cast<unsigned char>(fields[i]);
    }
    // The socket fills two bytes, so 65535 (ffff) is the largest that passes.
    if (fields[10] < 0 || fields[10] > 65535) {
        return MGC_E_INVALIDARG;
    }
    return set_uint16(static_cast<uint16_t>(fields[10]));
}
