// Gauge32 and the two unsigned 32-bit types built on it, Counter32 and TimeTicks. They share storage
// and behaviour and differ only in their type code, so a Counter32 never equals a Gauge32.
#pragma once

#include "devplugin/snmp/MgsSnmpValue.h"

// Keeps an unsigned 32-bit number and supplies its access, text, index form, copy and comparison.
// The two classes derived from it inherit all of that and replace the type code together with the
// visitor, class-id and make_empty hooks that must agree with it. Because the shared methods call
// get_type virtually, a derived object is checked against its own code.
class CMgsGauge32 : public CMgsSnmpValue {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int copy_from(const IMgsSnmpValue* other) override;
    void clear() override { m_value = 0; }
    int get_type() const override { return MGS_TYPE_GAUGE32; }
    bool equals(const IMgsSnmpValue* other) const override;
    void query_class(uint32_t classId, void** out) const override;
    uint32_t get_uint32(int* status) const override;
    int set_uint32(uint32_t value) override;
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
    // Private, so the derived types reach it through the inherited methods.
    uint32_t m_value = 0;
};

// Another type built this way needs the same four overrides; without its own get_type, its values
// would pass as Gauge32 in copy_from and equals.
class CMgsCounter32 : public CMgsGauge32 {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int get_type() const override { return MGS_TYPE_COUNTER32; }
    void query_class(uint32_t classId, void** out) const override;

protected:
    CMgsSnmpValue* make_empty() const override;
};

class CMgsTimeTicks : public CMgsGauge32 {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int get_type() const override { return MGS_TYPE_TIME_TICKS; }
    void query_class(uint32_t classId, void** out) const override;

protected:
    CMgsSnmpValue* make_empty() const override;
};
