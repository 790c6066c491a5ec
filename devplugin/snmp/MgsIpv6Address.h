// An IPv6 address: 16 bytes, group i in bytes 2i (high) and 2i+1 (low). It has no 32-bit form.
#pragma once

#include "devplugin/snmp/MgsOctetString.h"

class CMgsIpv6Address : public CMgsOctetString {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int get_type() const override { return MGS_TYPE_IPV6_ADDRESS; }
    void query_class(uint32_t classId, void** out) const override;
    int write_text(CMgcByteString* out) const override;
    int from_text(const char* text) override;

protected:
    CMgsSnmpValue* make_empty() const override;
    size_t fixed_size() const override { return 16; }
};
