// OCTET STRING and Opaque: an octet buffer that grows in steps of 128 bytes. The address classes
// derive from it and keep their fixed number of bytes in the same buffer.
#pragma once

#include "devplugin/snmp/MgsSnmpValue.h"

class CMgsOctetString : public CMgsSnmpValue {
public:
    // The longest octet string an index may carry (the SMI size limit of OCTET STRING).
    static constexpr size_t kMaxIndexBytes = 65535;

    int accept(IMgsValueVisitor* visitor) override;
    int copy_from(const IMgsSnmpValue* other) override;
    void clear() override;
    int get_type() const override { return MGS_TYPE_OCTET_STRING; }
    bool equals(const IMgsSnmpValue* other) const override;
    void query_class(uint32_t classId, void** out) const override;
    const unsigned char* get_data(size_t* length, int* status) const override;
    int set_data(const unsigned char* bytes, size_t length) override;
    int write_text(CMgcByteString* out) const override;
    int from_text(const char* text) override;
    size_t get_length() const override { return m_length; }
    size_t get_index_length(bool implied) const override;
    uint32_t get_index_subid(size_t i, int* status) const override;
    int append_to_index(IMgsOid* oid, bool implied) const override;
    int to_index(IMgsOid* oid, bool implied) const override;
    int from_index(const IMgsOid* oid, bool implied, uint32_t length) override;
    int init() override;

protected:
    ~CMgsOctetString() override;
    CMgsSnmpValue* make_empty() const override;
    // Bytes of a fixed-size class (0: any length) and the marker sub-id its index form starts with
    // (0: none).
    virtual size_t fixed_size() const { return 0; }
    virtual uint32_t index_marker() const { return 0; }
    unsigned char* bytes() { return m_data; }
    const unsigned char* bytes() const { return m_data; }

private:
    int reserve(size_t needed);

    unsigned char* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
};

class CMgsOpaque : public CMgsOctetString {
public:
    int get_type() const override { return MGS_TYPE_OPAQUE; }
    void query_class(uint32_t classId, void** out) const override;

protected:
    CMgsSnmpValue* make_empty() const override;
};
