// NULL and the three SNMPv2 exception values (noSuchObject, noSuchInstance, endOfMibView): values
// without contents, equal when their type codes are.
#pragma once

#include "devplugin/snmp/MgsSnmpValue.h"

// Keeps no state: get_type is a constant and clear has nothing to reset, so any two objects of
// this class are equal.
class CMgsNull : public CMgsSnmpValue {
public:
    int accept(IMgsValueVisitor* visitor) override;
    int copy_from(const IMgsSnmpValue* other) override;
    void clear() override {}
    int get_type() const override { return MGS_TYPE_NULL; }
    bool equals(const IMgsSnmpValue* other) const override;
    void query_class(uint32_t classId, void** out) const override;

protected:
    CMgsSnmpValue* make_empty() const override;
};

// One class serves the three exceptions and tells them apart by the stored code. A visitor gets
// them through the single visit_exception and must call get_type to distinguish them.
class CMgsExceptionValue : public CMgsSnmpValue {
public:
    explicit CMgsExceptionValue(int type) : m_type(type) {}
    int accept(IMgsValueVisitor* visitor) override;
    int copy_from(const IMgsSnmpValue* other) override;
    void clear() override {}
    int get_type() const override { return m_type; }
    bool equals(const IMgsSnmpValue* other) const override;
    void query_class(uint32_t classId, void** out) const override;

protected:
    CMgsSnmpValue* make_empty() const override;

private:
    // Survives clear(), since it is the value's identity and not its contents.
    int m_type;
};
