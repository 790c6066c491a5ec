// The library's OBJECT IDENTIFIER, held as its dotted decimal text with a cached sub-id count. It is an
// SNMP value (type 6) and at the same time the object through which OIDs are built, compared and taken
// apart (table walks strip column prefixes and read row indexes back as typed values).
#pragma once

#include "devplugin/core/MgcString.h"
#include "devplugin/snmp/MgsSnmpValue.h"

// Comparison codes of compare_text and compare_oid.
enum : uint32_t {
    MGS_OID_EQUAL = 0,
    MGS_OID_PREFIX_OF_ARGUMENT = 1,  // this OID is a proper prefix of the argument
    MGS_OID_ARGUMENT_IS_PREFIX = 2,  // the argument is a proper prefix of this OID
    MGS_OID_BEFORE = 3,
    MGS_OID_AFTER = 4,
    MGS_OID_COMPARE_ERROR = 0xFFFFFFFFu,
};

class IMgsOid : public virtual IMgsSnmpValue {
public:
    IMgsOid* clone(int* status) const override = 0;
    virtual uint32_t compare_text(const char* text, int* status) const = 0;
    virtual uint32_t compare_oid(const IMgsOid* other, int* status) const = 0;
    virtual int remove_prefix_text(const char* prefix) = 0;
    virtual int remove_prefix_oid(const IMgsOid* prefix) = 0;
    virtual int append_text(const char* text) = 0;
    virtual int append_subid(uint32_t subid) = 0;
    virtual int append_oid(const IMgsOid* other) = 0;
    virtual int append_index_text(const char* text, int type, bool implied) = 0;
    virtual int append_index(const IMgsSnmpValue* value, bool implied) = 0;
    virtual IMgsOid* pop_front(size_t n, int* status) = 0;
    virtual int pop_front_into(IMgsOid* out, size_t n) = 0;
    virtual uint32_t pop_front_subid(int* status) = 0;
    virtual CMgcByteString* pop_front_text(size_t n, int* status) = 0;
    virtual int pop_front_text_into(CMgcByteString* out, size_t n) = 0;
    virtual IMgsSnmpValue* pop_index_value(int type, int* status, bool implied, uint32_t length) = 0;
    virtual int pop_index_value_into(IMgsSnmpValue* value, bool implied, uint32_t length) = 0;
    virtual int remove(size_t start, size_t n) = 0;
    virtual IMgsSnmpValue* index_value(int type, int* status, bool implied) const = 0;
    virtual int index_value_into(IMgsSnmpValue* value, bool implied) const = 0;
    virtual int set_from_value(const IMgsSnmpValue* value, bool implied) = 0;

    // The dotted text (never null).
    virtual const char* c_str() const = 0;
};

class CMgsOid : public CMgsSnmpValue, public IMgsOid {
public:
    CMgsOid() = default;
    // Public so that the OID can hold short-lived copies of itself on the stack; shared OIDs are
    // still released through destroy.
    ~CMgsOid() override = default;

    // Value side.
    int accept(IMgsValueVisitor* visitor) override;
    CMgsOid* clone(int* status) const override;
    int copy_from(const IMgsSnmpValue* other) override;
    void clear() override;
    int get_type() const override { return MGS_TYPE_OID; }
    bool equals(const IMgsSnmpValue* other) const override;
    IMgsOid* as_oid() override { return this; }
    void query_class(uint32_t classId, void** out) const override;
    bool is_valid() const override;
    uint32_t get_uint32(int* status) const override;
    int set_uint32(uint32_t value) override;
    int from_text(const char* text) override;
    int set_data(const unsigned char* bytes, size_t length) override;
    int write_text(CMgcByteString* out) const override;
    const unsigned char* get_data(size_t* length, int* status) const override;
    size_t get_length() const override;
    size_t get_index_length(bool implied) const override;
    uint32_t get_index_subid(size_t i, int* status) const override;
    int append_to_index(IMgsOid* oid, bool implied) const override;
    int to_index(IMgsOid* oid, bool implied) const override;
    int from_index(const IMgsOid* oid, bool implied, uint32_t length) override;

    // OID side.
    uint32_t compare_text(const char* text, int* status) const override;
    uint32_t compare_oid(const IMgsOid* other, int* status) const override;
    int remove_prefix_text(const char* prefix) override;
    int remove_prefix_oid(const IMgsOid* prefix) override;
    int append_text(const char* text) override;
    int append_subid(uint32_t subid) override;
    int append_oid(const IMgsOid* other) override;
    int append_index_text(const char* text, int type, bool implied) override;
    int append_index(const IMgsSnmpValue* value, bool implied) override;
    IMgsOid* pop_front(size_t n, int* status) override;
    int pop_front_into(IMgsOid* out, size_t n) override;
    uint32_t pop_front_subid(int* status) override;
    CMgcByteString* pop_front_text(size_t n, int* status) override;
    int pop_front_text_into(CMgcByteString* out, size_t n) override;
    IMgsSnmpValue* pop_index_value(int type, int* status, bool implied, uint32_t length) override;
    int pop_index_value_into(IMgsSnmpValue* value, bool implied, uint32_t length) override;
    int remove(size_t start, size_t n) override;
    IMgsSnmpValue* index_value(int type, int* status, bool implied) const override;
    int index_value_into(IMgsSnmpValue* value, bool implied) const override;
    int set_from_value(const IMgsSnmpValue* value, bool implied) override;
    const char* c_str() const override { return m_text.c_str(); }

protected:
    CMgsSnmpValue* make_empty() const override;

private:
    // Position of sub-id i in the text, or npos when the OID has no such sub-id.
    size_t subid_position(size_t i) const;
    // The text of the first n sub-ids (n below the count).
    size_t front_end(size_t n) const;
    int take_front(size_t n, CMgcString* front);

    CMgcString m_text;
    mutable int64_t m_count = 0;  // -1: not known
};

// Reads the sub-ids of an OID one after the other from the front, scanning its text once. A read past
// the last sub-id answers -7, any read of the empty OID -8, and a sub-id whose text is no unsigned
// 32-bit number -2.
class CMgsSubidReader {
public:
    explicit CMgsSubidReader(const IMgsOid* oid) : m_text(oid != nullptr ? oid->c_str() : "") {}
    uint32_t next(int* status);

private:
    const char* m_text;
    size_t m_position = 0;
    bool m_done = false;
};

// A new OID from dotted text; a text that is no valid OID gives -2; a null text the empty OID.
IMgsOid* mgs_create_oid(const char* text, int* status);
IMgsOid* mgs_create_empty_oid(int* status);
