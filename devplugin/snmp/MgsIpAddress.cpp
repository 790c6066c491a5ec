/*
 * Gives two address types a number form, a text form and their visitor and class-id hooks, on top
 * of the octet string that holds the bytes. The first four bytes are the address in both; the
 * prefix type adds bytes 4 and 5 and inherits the 32-bit access, which leaves those two alone.
 * Text is scanned into 64-bit fields that are then checked and stored in turn. Both text readers
 * call clear before looking at the text, so a caller cannot count on the earlier address after a
 * refusal.
 */
#include "devplugin/snmp/MgsIpAddress.h"

#include <cstdio>
#include <new>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsTextScan.h"

int CMgsIpAddress::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_ip_address(this) : MGC_E_INVALIDARG;
}

int CMgsIpPrefixAddress::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_ip_prefix_address(this) : MGC_E_INVALIDARG;
}

CMgsSnmpValue* CMgsIpAddress::make_empty() const
{
    return new (std::nothrow) CMgsIpAddress;
}

CMgsSnmpValue* CMgsIpPrefixAddress::make_empty() const
{
    return new (std::nothrow) CMgsIpPrefixAddress;
}

void CMgsIpAddress::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_IP_ADDRESS)) {
        *out = const_cast<CMgsIpAddress*>(this);
        return;
    }
    CMgsOctetString::query_class(classId, out);
}

void CMgsIpPrefixAddress::query_class(uint32_t classId, void** out) const
{
    // This id is a constant of its own, not one derived from the type code. Other ids go on to the
    // IpAddress test, so a prefix address can also be asked for as a plain address.
    if (out != nullptr && classId == MGS_CLASS_IP_PREFIX) {
        *out = const_cast<CMgsIpPrefixAddress*>(this);
        return;
    }
    CMgsIpAddress::query_class(classId, out);
}

uint32_t CMgsIpAddress::get_uint32(int* status) const
{
    // The bytes are read without a length check, so the octet string has to hold the 4 that
    // fixed_size announces.
    const unsigned char* b = bytes();
    mgc_set_status(status, MGC_OK);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

int CMgsIpAddress::set_uint32(uint32_t value)
{
    unsigned char* b = bytes();
    b[0] = static_cast<unsigned char>(value >> 24);
    b[1] = static_cast<unsigned char>(value >> 16);
    b[2] = static_cast<unsigned char>(value >> 8);
    b[3] = static_cast<unsigned char>(value);
    return MGC_OK;
}

int CMgsIpAddress::write_text(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    const unsigned char* b = bytes();
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return out->assign(text, static_cast<size_t>(length));
}

namespace {

// Stores the converted fields one by one; a field out of range ends with -2 and leaves the fields
// before it stored.
bool in_range(int64_t field, uint64_t limit)
{
    // The limit itself is excluded: with 256, 255 passes and 256 does not. The sign is tested
    // before the cast, which would turn -1 into a huge number.
    return field >= 0 && static_cast<uint64_t>(field) < limit;
}

}  // namespace

int CMgsIpAddress::from_text(const char* text)
{
    clear();
    if (text == nullptr) {
        return MGC_E_INVALIDARG;
    }
    int64_t fields[4];
    // With fewer than four conversions part of the array has no value, so it must not be read.
    if (mgs_scan_fields(text, "%d.%d.%d.%d", fields, 4) < 4) {
        return MGC_E_INVALIDARG;
    }
    unsigned char* b = bytes();
    for (size_t i = 0; i < 4; ++i) {
        if (!in_range(fields[i], 256)) {
            return MGC_E_INVALIDARG;
        }
        b[i] = static_cast<unsigned char>(fields[i]);
    }
    return MGC_OK;
}

uint16_t CMgsIpPrefixAddress::get_uint16(int* status) const
{
    const unsigned char* b = bytes();
    mgc_set_status(status, MGC_OK);
    return static_cast<uint16_t>((b[4] << 8) | b[5]);
}

int CMgsIpPrefixAddress::set_uint16(uint16_t value)
{
    // The address in bytes 0 to 3 stays as it is. A length of 24 is stored as 0 and 24, high byte
    // first.
    unsigned char* b = bytes();
    b[4] = static_cast<unsigned char>(value >> 8);
    b[5] = static_cast<unsigned char>(value);
    return MGC_OK;
}

int CMgsIpPrefixAddress::write_text(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    const unsigned char* b = bytes();
    char text[40];
    const int length =
        std::snprintf(text, sizeof text, "%d.%d.%d.%d/%d", b[0], b[1], b[2], b[3], get_uint16(nullptr));
    return out->assign(text, static_cast<size_t>(length));
}

int CMgsIpPrefixAddress::from_text(const char* text)
{
    clear();
    if (text == nullptr) {
        return MGC_E_INVALIDARG;
    }
    int64_t fields[5];
    if (mgs_scan_fields(text, "%d.%d.%d.%d/%d", fields, 5) < 5) {
        return MGC_E_INVALIDARG;
    }
    unsigned char* b = bytes();
    for (size_t i = 0; i < 4; ++i) {
        if (!in_range(fields[i], 256)) {
            return MGC_E_INVALIDARG;
        }
        b[i] = static_cast<unsigned char>(fields[i]);
    }
    // Checked when the address bytes are already stored. The limit is that of the two-byte field,
    // so the cast below loses nothing.
    if (!in_range(fields[4], 65536)) {
        return MGC_E_INVALIDARG;
    }
    return set_uint16(static_cast<uint16_t>(fields[4]));
}
