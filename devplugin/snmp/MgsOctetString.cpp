/*
 * Stores a byte string in a growing heap buffer and converts it to and from the sub-identifiers of
 * a table index. Subclasses shape it through two hooks: fixed_size, where nonzero demands exactly
 * that many bytes, and index_marker, where nonzero puts an extra sub-identifier in front of the
 * index. Contents from copy_from, from_text and from_index go through set_data, which checks the
 * length and calls reserve before writing. A fixed-size value needs init first to get its zeroed
 * buffer.
 */
#include "devplugin/snmp/MgsOctetString.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"

CMgsOctetString::~CMgsOctetString()
{
    std::free(m_data);
}

int CMgsOctetString::accept(IMgsValueVisitor* visitor)
{
    return visitor != nullptr ? visitor->visit_octet_string(this) : MGC_E_INVALIDARG;
}

CMgsSnmpValue* CMgsOctetString::make_empty() const
{
    return new (std::nothrow) CMgsOctetString;
}

CMgsSnmpValue* CMgsOpaque::make_empty() const
{
    return new (std::nothrow) CMgsOpaque;
}

int CMgsOctetString::init()
{
    // Zero means variable length; such a value starts without a buffer and gets one from the first
    // reserve that needs it.
    const size_t size = fixed_size();
    if (size == 0) {
        return MGC_OK;
    }
    if (reserve(size) != MGC_OK) {
        return MGC_E_OUTOFMEMORY;
    }
    std::memset(m_data, 0, size);
    m_length = size;
    return MGC_OK;
}

int CMgsOctetString::reserve(size_t needed)
{
    if (needed <= m_capacity) {
        return MGC_OK;
    }
    // Rounds up to a multiple of 128 that is larger than the request: 5 gives 128, 128 gives 256.
    // Small growth then needs no new allocation.
    const size_t capacity = (needed / 128 + 1) * 128;
    // The result goes to its own variable because a failed realloc leaves the old block valid;
    // m_data, m_capacity and the contents stay as they were.
    void* grown = std::realloc(m_data, capacity);
    if (grown == nullptr) {
        return MGC_E_OUTOFMEMORY;
    }
    m_data = static_cast<unsigned char*>(grown);
    m_capacity = capacity;
    return MGC_OK;
}

void CMgsOctetString::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_OCTET_STRING)) {
        *out = const_cast<CMgsOctetString*>(this);
        return;
    }
    CMgsSnmpValue::query_class(classId, out);
}

// Falls back to the octet string's query, so an opaque value also answers to that class id.
// copy_from relies on this to reach the source's bytes.
void CMgsOpaque::query_class(uint32_t classId, void** out) const
{
    if (out != nullptr && classId == mgs_class_of(MGS_TYPE_OPAQUE)) {
        *out = const_cast<CMgsOpaque*>(this);
        return;
    }
    CMgsOctetString::query_class(classId, out);
}

// A fixed-size value is zeroed and keeps its length; a variable one becomes empty but keeps its
// buffer for reuse.
void CMgsOctetString::clear()
{
    if (fixed_size() != 0) {
        if (m_data != nullptr) {
            std::memset(m_data, 0, m_length);
        }
        return;
    }
    m_length = 0;
}

int CMgsOctetString::copy_from(const IMgsSnmpValue* other)
{
    // The type must match exactly, so an opaque value is not copied into an octet string although
    // both share this class.
    if (other == nullptr || other->get_type() != get_type()) {
        return MGC_E_INVALIDARG;
    }
    void* view = nullptr;
    other->query_class(mgs_class_of(MGS_TYPE_OCTET_STRING), &view);
    const CMgsOctetString* source = static_cast<const CMgsOctetString*>(view);
    if (source == nullptr) {
        return MGC_E_INVALIDARG;
    }
    if (source == this) {
        return MGC_OK;
    }
    // An empty source may have no buffer at all, so it is handled before set_data. A fixed-size
    // value cannot become empty and refuses it.
    if (source->m_length == 0) {
        return fixed_size() != 0 ? MGC_E_INVALIDARG : (m_length = 0, MGC_OK);
    }
    return set_data(source->m_data, source->m_length);
}

bool CMgsOctetString::equals(const IMgsSnmpValue* other) const
{
    if (other == nullptr || other->get_type() != get_type()) {
        return false;
    }
    size_t length = 0;
    const unsigned char* data = other->get_data(&length, nullptr);
    // Two empty values are equal without memcmp, whose pointers could be null here.
    return length == m_length && (length == 0 || std::memcmp(data, m_data, length) == 0);
}

// An empty value may return null together with MGC_OK, so callers must go by the length or the
// status, not by the pointer.
const unsigned char* CMgsOctetString::get_data(size_t* length, int* status) const
{
    if (length == nullptr) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return nullptr;
    }
    *length = m_length;
    mgc_set_status(status, MGC_OK);
    return m_data;
}

// Null bytes empty a variable value whatever the length, while a fixed-size value accepts only its
// exact size and otherwise keeps its contents.
int CMgsOctetString::set_data(const unsigned char* bytes, size_t length)
{
    const size_t size = fixed_size();
    if (size != 0) {
        if (bytes == nullptr || length != size) {
            return MGC_E_INVALIDARG;
        }
    } else if (bytes == nullptr) {
        m_length = 0;
        return MGC_OK;
    }
    if (reserve(length) != MGC_OK) {
        return MGC_E_OUTOFMEMORY;
    }
    if (length != 0) {
        // memmove allows the bytes to overlap the value's own buffer.
        std::memmove(m_data, bytes, length);
    }
    m_length = length;
    return MGC_OK;
}

int CMgsOctetString::write_text(CMgcByteString* out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    return out->assign(m_data, m_length);
}

int CMgsOctetString::from_text(const char* text)
{
    if (text == nullptr) {
        m_length = 0;
        return MGC_OK;
    }
    return set_data(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

// Counts the optional marker, the length unless implied, and one sub-identifier per byte: "ab"
// without a marker takes 3, or 2 when implied.
size_t CMgsOctetString::get_index_length(bool implied) const
{
    return (index_marker() != 0 ? 1 : 0) + (implied ? 0 : 1) + m_length;
}

// Counts content bytes only, not the marker or length. The failure result 0xFFFFFFFF cannot be
// mistaken for a byte.
uint32_t CMgsOctetString::get_index_subid(size_t i, int* status) const
{
    if (i >= m_length) {
        mgc_set_status(status, MGC_E_INVALIDARG);
        return 0xFFFFFFFFu;
    }
    mgc_set_status(status, MGC_OK);
    return m_data[i];
}

// Without a marker "ab" appends 2.97.98, or 97.98 when implied. The first failing append ends the
// work and leaves the earlier sub-identifiers in the OID.
int CMgsOctetString::append_to_index(IMgsOid* oid, bool implied) const
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    int status = MGC_OK;
    if (index_marker() != 0) {
        status = oid->append_subid(index_marker());
    }
    if (status == MGC_OK && !implied) {
        status = oid->append_subid(static_cast<uint32_t>(m_length));
    }
    for (size_t i = 0; status == MGC_OK && i < m_length; ++i) {
        status = oid->append_subid(m_data[i]);
    }
    return status;
}

int CMgsOctetString::to_index(IMgsOid* oid, bool implied) const
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    oid->clear();
    return append_to_index(oid, implied);
}

// Reads in the order append_to_index writes: marker, length, bytes. A variable value is emptied at
// the start and stays empty on failure; a fixed-size one keeps its old bytes until all new ones
// have been read.
int CMgsOctetString::from_index(const IMgsOid* oid, bool implied, uint32_t length)
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    const size_t fixed = fixed_size();
    if (fixed == 0) {
        m_length = 0;
    }
    CMgsSubidReader reader(oid);
    int status = MGC_OK;
    const uint32_t marker = index_marker();
    if (marker != 0) {
        const uint32_t first = reader.next(&status);
        if (status != MGC_OK) {
            return status;
        }
        if (first != marker) {
            return MGS_E_INDEX;
        }
    }
    size_t n = 0;
    if (fixed != 0) {
        if (!implied) {
            const uint32_t size = reader.next(&status);
            if (status != MGC_OK) {
                return status;
            }
            // The size is known beforehand, but a length present in the index must still agree
            // with it.
            if (size != fixed) {
                return MGS_E_INDEX;
            }
        }
        n = fixed;
    } else if (implied) {
        const size_t count = oid->get_length();
        n = (length == kMgsIndexAll || length > count) ? count : length;
    } else {
        const uint32_t size = reader.next(&status);
        if (status != MGC_OK) {
            return status;
        }
        // Checked in 64 bits so that a length of 0xFFFFFFFF from a device cannot wrap the test.
        if (static_cast<uint64_t>(size) + 1 > oid->get_length()) {
            return MGS_E_INDEX;
        }
        n = size;
    }
    // Tested before the allocation, so the length in an index cannot ask for an arbitrarily large
    // block.
    if (n > kMaxIndexBytes) {
        return MGS_E_INDEX;
    }
    // Up to 64 bytes are collected on the stack; only longer values need malloc and the matching
    // free at the end.
    unsigned char stack[64];
    unsigned char* read = n <= sizeof stack ? stack : static_cast<unsigned char*>(std::malloc(n));
    if (read == nullptr) {
        return MGC_E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t subid = reader.next(&status);
        // A sub-identifier can have 32 bits, but here it stands for one byte: 255 is taken, while
        // 256 is refused instead of being cut to 0.
        if (status == MGC_OK && subid > 255) {
            status = MGS_E_INDEX;
        }
        if (status != MGC_OK) {
            break;
        }
        read[i] = static_cast<unsigned char>(subid);
    }
    if (status == MGC_OK) {
        status = n != 0 ? set_data(read, n) : MGC_OK;
    }
    if (read != stack) {
        std::free(read);
    }
    return status;
}
