// IpAddress (4 bytes a.b.c.d) and the library's own IPv4 address with a prefix length (6 bytes: the
// address, then the prefix length big-endian), which never goes on the wire.
#pragma once

#include "devplugin/snmp/MgsOctetString.h"

class CMgsIpAddress : public CMgsOctetString {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int get_type() const override { return MGS_TYPE_IP_ADDRESS; }
    void query_class(uint32_t classId, void** out) const override;
    uint32_t get_uint32(int* status) const override;
    int set_uint32(uint32_t value) override;
    int write_text(CMgcByteString* out) const override;
    int from_text(const char* text) override;

protected:
    CMgsSnmpValue* make_empty() const override;
    size_t fixed_size() const override { return 4; }
};

class CMgsIpPrefixAddress : public CMgsIpAddress {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int get_type() const override { return MGS_TYPE_IP_PREFIX_ADDRESS; }
    void query_class(uint32_t classId, void** out) const override;
    uint16_t get_uint16(int* status) const override;
    int set_uint16(uint16_t value) override;
    int write_text(CMgcByteString* out) const override;
    int from_text(const char* text) override;

protected:
    CMgsSnmpValue* make_empty() const override;
    size_t fixed_size() const override { return 6; }
    uint32_t index_marker() const override { return 1; }
};
