// Counter64: two unsigned 32-bit words. It has no index form. Its text form is the unsigned decimal
// 64-bit number.
#pragma once

#include "devplugin/snmp/MgsSnmpValue.h"

// Stores the number in two words that start at zero and joins the value family by overriding its
// type code, visitor, copy, text and word access. The type code ties these together: copy_from and
// equals accept only a value that reports the same one.
class CMgsCounter64 : public CMgsSnmpValue {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int copy_from(const IMgsSnmpValue* other) override;
    void clear() override { m_high = m_low = 0; }
    int get_type() const override { return MGS_TYPE_COUNTER64; }
    bool equals(const IMgsSnmpValue* other) const override;
    void query_class(uint32_t classId, void** out) const override;
    uint32_t get_uint32(int* status) const override;
    int set_uint32(uint32_t value) override;
    uint32_t get_high32(int* status) const override;
    uint32_t get_low32(int* status) const override;
    int set_high32(uint32_t value) override;
    int set_low32(uint32_t value) override;
    int write_text(CMgcByteString* out) const override;
    int from_text(const char* text) override;
    size_t get_length() const override { return 1; }
    size_t get_index_length(bool) const override { return 1; }

protected:
    CMgsSnmpValue* make_empty() const override;

private:
    // The whole value is m_high * 2^32 + m_low, so 1 and 5 stand for 4294967301.
    uint32_t m_high = 0;
    uint32_t m_low = 0;
};
