/*
 * Converts the 16 bytes held by the octet string to and from eight hexadecimal groups separated by
 * colons. Writing joins each pair of bytes into a group, and reading splits the groups again in
 * the same order, so written text can be read back to the same bytes.
 */
#include "devplugin/snmp/MgsIpv6Address.h"

#include <cstdio>
#include <new>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsTextScan.h"

int CMgsIpv6Address::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_ipv6_address(this) : MGC_E_INVALIDARG;
}

CMgsSnmpValue* CMgsIpv6Address::make_empty() const
{
    return new (std::nothrow) CMgsIpv6Address;
}

void CMgsIpv6Address::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_IPV6_ADDRESS)) {
        *out = const_cast<CMgsIpv6Address*>(this);
        return;
    }
    CMgsOctetString::query_class(classId, out);
}

int CMgsIpv6Address::write_text(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    const unsigned char* b = bytes();
    unsigned groups[8];
    for (size_t i = 0; i < 8; ++i) {
        // Bytes 0x20 and 0x01 give 0x2001. Zero groups are written out and not shortened, as in
        // 2001:db8:0:0:0:0:0:1.
        groups[i] = (static_cast<unsigned>(b[2 * i]) << 8) | b[2 * i + 1];
    }
    // Eight groups of four digits and seven colons make 39 characters, plus the terminating zero.
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%x:%x:%x:%x:%x:%x:%x:%x", groups[0], groups[1], groups[2],
                                     groups[3], groups[4], groups[5], groups[6], groups[7]);
    return out->assign(text, static_cast<size_t>(length));
}

int CMgsIpv6Address::from_text(const char* text)
{
    clear();
    if (text == nullptr) {
        return MGC_E_INVALIDARG;
    }
    int64_t fields[8];
    // All eight groups are required, so a shortened address has to be expanded first; clear has
    // already run when it is refused.
    if (mgs_scan_fields(text, "%x:%x:%x:%x:%x:%x:%x:%x", fields, 8) < 8) {
        return MGC_E_INVALIDARG;
    }
    unsigned char* b = bytes();
    for (size_t i = 0; i < 8; ++i) {
        // Keeps the low 16 bits, which are exactly what the two bytes below can hold.
        const uint64_t group = static_cast<uint64_t>(fields[i]) & 0xFFFF;
        b[2 * i] = static_cast<unsigned char>(group >> 8);
        b[2 * i + 1] = static_cast<unsigned char>(group);
    }
    return MGC_OK;
}
