// INTEGER: a signed 32-bit value; its index form is the value's 32-bit pattern as one sub-id.
#pragma once

#include "devplugin/snmp/MgsSnmpValue.h"

// Stores one signed number that starts at zero and is reached through get_int32 and set_int32,
// through text or through an index sub-id. It counts as one element both in length and in an
// index, so the implied and length arguments of the index methods have nothing to decide. The type
// code it reports determines which values it can be copied from or be equal to.
class CMgsInteger : public CMgsSnmpValue {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int copy_from(const IMgsSnmpValue* other) override;
    void clear() override { m_value = 0; }
    int get_type() const override { return MGS_TYPE_INTEGER; }
    bool equals(const IMgsSnmpValue* other) const override;
    void query_class(uint32_t classId, void** out) const override;
    int32_t get_int32(int* status) const override;
    int set_int32(int32_t value) override;
    int write_text(CMgcByteString* out) const override;
    int from_text(const char* text) override;
    size_t get_length() const override { return 1; }
    size_t get_index_length(bool) const override { return 1; }
    uint32_t get_index_subid(size_t i, int* status) const override;
    int append_to_index(IMgsOid* oid, bool implied) const override;
    int to_index(IMgsOid* oid, bool implied) const override;
    int from_index(const IMgsOid* oid, bool implied, uint32_t length) override;

protected:
    CMgsSnmpValue* make_empty() const override;

private:
    int32_t m_value = 0;
};
