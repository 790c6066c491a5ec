// The library's IPX address: 12 bytes, the network number (0-3), the node (4-9) and the socket (10-11).
// It never goes on the wire.
#pragma once

#include "devplugin/snmp/MgsOctetString.h"

class CMgsIpxAddress : public CMgsOctetString {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int get_type() const override { return MGS_TYPE_IPX_ADDRESS; }
    void query_class(uint32_t classId, void** out) const override;
    uint16_t get_uint16(int* status) const override;
    int set_uint16(uint16_t value) override;
    // The text is handed over with its terminating zero (length = characters + 1).
    int write_text(CMgcByteString* out) const override;
    int from_text(const char* text) override;

protected:
    CMgsSnmpValue* make_empty() const override;
    size_t fixed_size() const override { return 12; }
    uint32_t index_marker() const override { return 5; }
};
