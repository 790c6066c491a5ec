// SNMP values: the value half of a varbind, the time stamp and enterprise of a version 1 trap, and the
// typed parts of a table row's index. Every value converts itself to and from text, raw bytes,
// integers and the sub-ids of an OID index; the message codec reaches each class through the visitor.
#pragma once

#include <cstddef>
#include <cstdint>

class CMgcByteString;
class IMgsOid;
class IMgsValueVisitor;

// Type codes; for the ten types that travel in BER they are also the wire tags.
enum : int {
    MGS_TYPE_INTEGER = 0x02,
    MGS_TYPE_OCTET_STRING = 0x04,
    MGS_TYPE_NULL = 0x05,
    MGS_TYPE_OID = 0x06,
    MGS_TYPE_IP_ADDRESS = 0x40,
    MGS_TYPE_COUNTER32 = 0x41,
    MGS_TYPE_GAUGE32 = 0x42,
    MGS_TYPE_TIME_TICKS = 0x43,
    MGS_TYPE_OPAQUE = 0x44,
    MGS_TYPE_COUNTER64 = 0x46,
    MGS_TYPE_IPV6_ADDRESS = 0x48,
    MGS_TYPE_NO_SUCH_OBJECT = 0x80,
    MGS_TYPE_NO_SUCH_INSTANCE = 0x81,
    MGS_TYPE_END_OF_MIB_VIEW = 0x82,
    MGS_TYPE_IP_PREFIX_ADDRESS = 0xFF02,
    MGS_TYPE_IPX_ADDRESS = 0xFF03,
};

// Class identifiers answered by query_class.
constexpr uint32_t MGS_CLASS_VALUE_INTERFACE = 0x0000FF00u;
constexpr uint32_t MGS_CLASS_VALUE_BASE = 0xF000FF00u;
constexpr uint32_t MGS_CLASS_EXCEPTION = 0xF000FF01u;
constexpr uint32_t MGS_CLASS_IP_PREFIX = 0xF000FF02u;
constexpr uint32_t MGS_CLASS_IPX = 0xF000FF03u;
constexpr uint32_t MGS_CLASS_OID = 6u;
// The class of a type code (0xF0000004 is the octet-string class).
constexpr uint32_t mgs_class_of(int type) { return 0xF0000000u + static_cast<uint32_t>(type); }

// The index length that means "all the sub-ids there are".
constexpr uint32_t kMgsIndexAll = 0xFFFFFFFFu;

class IMgsSnmpValue {
public:
    virtual int accept(IMgsValueVisitor* visitor) = 0;
    virtual void destroy() = 0;
    virtual IMgsSnmpValue* clone(int* status) const = 0;
    virtual int copy_from(const IMgsSnmpValue* other) = 0;
    virtual void clear() = 0;
    virtual int get_type() const = 0;
    virtual bool equals(const IMgsSnmpValue* other) const = 0;
    virtual IMgsOid* as_oid() = 0;
    // Stores the view of this object that the class identifier names in *out, or null.
    virtual void query_class(uint32_t classId, void** out) const = 0;
    virtual bool is_valid() const = 0;
    virtual int32_t get_int32(int* status) const = 0;
    virtual uint32_t get_uint32(int* status) const = 0;
    // A new byte string with the text form; returned together with the status of write_text, also
    // when that status is an error. Null with -3 when no memory is left.
    virtual CMgcByteString* to_string(int* status) const = 0;
    virtual int write_text(CMgcByteString* out) const = 0;
    virtual const unsigned char* get_data(size_t* length, int* status) const = 0;
    virtual CMgcByteString* to_bytes(int* status) const = 0;
    virtual int write_bytes(CMgcByteString* out) const = 0;
    virtual uint16_t get_uint16(int* status) const = 0;
    virtual uint32_t get_high32(int* status) const = 0;
    virtual uint32_t get_low32(int* status) const = 0;
    virtual int set_int32(int32_t value) = 0;
    virtual int set_uint32(uint32_t value) = 0;
    virtual int from_text(const char* text) = 0;
    virtual int from_byte_string(const CMgcByteString* text) = 0;
    virtual int set_data(const unsigned char* bytes, size_t length) = 0;
    virtual int set_data_from(const CMgcByteString* bytes) = 0;
    virtual int set_uint16(uint16_t value) = 0;
    virtual int set_high32(uint32_t value) = 0;
    virtual int set_low32(uint32_t value) = 0;
    virtual size_t get_length() const = 0;
    // Number of sub-ids of the index form (implied: without a length sub-id).
    virtual size_t get_index_length(bool implied) const = 0;
    virtual uint32_t get_index_subid(size_t i, int* status) const = 0;
    virtual int append_to_index(IMgsOid* oid, bool implied) const = 0;
    virtual int to_index(IMgsOid* oid, bool implied) const = 0;
    // Reads this value from the start of the OID without removing anything.
    virtual int from_index(const IMgsOid* oid, bool implied, uint32_t length) = 0;

protected:
    virtual ~IMgsSnmpValue() = default;
};

// Whether the value is one an agent answers for an object it does not have (noSuchObject,
// noSuchInstance, endOfMibView) rather than a value of the object.
inline bool mgs_is_exception(const IMgsSnmpValue* value)
{
    int type = value != nullptr ? value->get_type() : 0;
    return type == MGS_TYPE_NO_SUCH_OBJECT || type == MGS_TYPE_NO_SUCH_INSTANCE || type == MGS_TYPE_END_OF_MIB_VIEW;
}

class IMgsValueVisitor {
public:
    virtual int visit_oid(IMgsOid* value) = 0;
    virtual int visit_octet_string(IMgsSnmpValue* value) = 0;  // OCTET STRING and Opaque
    virtual int visit_integer(IMgsSnmpValue* value) = 0;
    virtual int visit_null(IMgsSnmpValue* value) = 0;
    virtual int visit_counter32(IMgsSnmpValue* value) = 0;
    virtual int visit_gauge32(IMgsSnmpValue* value) = 0;
    virtual int visit_time_ticks(IMgsSnmpValue* value) = 0;
    virtual int visit_counter64(IMgsSnmpValue* value) = 0;
    virtual int visit_ip_address(IMgsSnmpValue* value) = 0;
    virtual int visit_ipv6_address(IMgsSnmpValue* value) = 0;
    virtual int visit_ip_prefix_address(IMgsSnmpValue* value) = 0;
    virtual int visit_ipx_address(IMgsSnmpValue* value) = 0;
    virtual int visit_exception(IMgsSnmpValue* value) = 0;

protected:
    virtual ~IMgsValueVisitor() = default;
};

// The common base: the default of every operation, the shared text and byte conversions, and clone.
class CMgsSnmpValue : public virtual IMgsSnmpValue {
public:
    int accept(IMgsValueVisitor* visitor) override;
    void destroy() override;
    IMgsSnmpValue* clone(int* status) const override;
    IMgsOid* as_oid() override { return nullptr; }
    void query_class(uint32_t classId, void** out) const override;
    bool is_valid() const override { return true; }
    int32_t get_int32(int* status) const override;
    uint32_t get_uint32(int* status) const override;
    CMgcByteString* to_string(int* status) const override;
    int write_text(CMgcByteString* out) const override;
    const unsigned char* get_data(size_t* length, int* status) const override;
    CMgcByteString* to_bytes(int* status) const override;
    int write_bytes(CMgcByteString* out) const override;
    uint16_t get_uint16(int* status) const override;
    uint32_t get_high32(int* status) const override;
    uint32_t get_low32(int* status) const override;
    int set_int32(int32_t value) override;
    int set_uint32(uint32_t value) override;
    int from_text(const char* text) override;
    int from_byte_string(const CMgcByteString* text) override;
    int set_data(const unsigned char* bytes, size_t length) override;
    int set_data_from(const CMgcByteString* bytes) override;
    int set_uint16(uint16_t value) override;
    int set_high32(uint32_t value) override;
    int set_low32(uint32_t value) override;
    size_t get_length() const override { return 0; }
    size_t get_index_length(bool implied) const override;
    uint32_t get_index_subid(size_t i, int* status) const override;
    int append_to_index(IMgsOid* oid, bool implied) const override;
    int to_index(IMgsOid* oid, bool implied) const override;
    int from_index(const IMgsOid* oid, bool implied, uint32_t length) override;

    // Sets up fixed-size storage; 0 or -3.
    virtual int init() { return 0; }

protected:
    ~CMgsSnmpValue() override = default;
    // A new empty object of the same class (not yet initialised); null without memory.
    virtual CMgsSnmpValue* make_empty() const = 0;
};

// Factories. Each returns the new value, or null with the status.
IMgsSnmpValue* mgs_create_value(int type, int* status);
IMgsSnmpValue* mgs_create_value_int(int32_t value, int type, int* status);
IMgsSnmpValue* mgs_create_value_uint(uint32_t value, int type, int* status);
IMgsSnmpValue* mgs_create_value_text(const char* text, int type, int* status);
IMgsSnmpValue* mgs_create_counter64(uint32_t high, uint32_t low, int* status);
