/*
 * Fills a buffer from its last byte toward its first, so m_position is both the number of free
 * bytes and the index of the newest byte. The number methods emit their lowest byte first, which
 * puts the highest one in front. Once a write does not fit, m_overflow stays set and later writes
 * store nothing, while the number methods still return the size they would need. Callers can
 * therefore write a whole element and test for overflow once.
 */
#include "devplugin/snmp/MgsBerWriter.h"

#include <cstring>
#include <new>
#include <vector>

#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsBer.h"
#include "devplugin/snmp/MgsOid.h"

CMgsBerWriter::CMgsBerWriter(IMgcByteBuffer* buffer)
    : m_data(buffer != nullptr ? buffer->get_data() : nullptr),
      m_position(buffer != nullptr && m_data != nullptr ? buffer->get_length() : 0),
      m_end(m_position)
{
}

bool CMgsBerWriter::write_byte(unsigned char byte)
{
    if (m_overflow || m_position == 0) {
        m_overflow = true;
        return false;
    }
    m_data[--m_position] = byte;
    return true;
}

bool CMgsBerWriter::write_bytes(const unsigned char* data, size_t n)
{
    // All or nothing: a block that does not fit leaves no part of itself behind.
    if (m_overflow || n > m_position) {
        m_overflow = true;
        return false;
    }
    if (n != 0) {
        m_position -= n;
        std::memcpy(m_data + m_position, data, n);
    }
    return true;
}

size_t CMgsBerWriter::write_length(size_t n)
{
    if (n < 128) {
        write_byte(static_cast<unsigned char>(n));
        return 1;
    }
    size_t k = 0;
    // For 300 this writes 2C, then 01, then 82 below, which read forward as 82 01 2C.
    for (size_t rest = n; rest != 0; rest >>= 8) {
        write_byte(static_cast<unsigned char>(rest & 0xFF));
        ++k;
    }
    write_byte(static_cast<unsigned char>(0x80 + k));
    return k + 1;
}

size_t CMgsBerWriter::write_subid(uint32_t value)
{
    size_t count = 1;
    // The last byte of a sub-id has its top bit clear and is written first. Doing it outside the
    // loop gives zero its one byte.
    write_byte(static_cast<unsigned char>(value & 0x7F));
    for (value >>= 7; value != 0; value >>= 7) {
        write_byte(static_cast<unsigned char>(0x80 | (value & 0x7F)));
        ++count;
    }
    return count;
}

size_t CMgsBerWriter::write_signed(int32_t value)
{
    const uint32_t count = mgs_ber_signed_size(value);
    int64_t rest = value;
    for (uint32_t i = 0; i < count; ++i) {
        write_byte(static_cast<unsigned char>(rest & 0xFF));
        rest >>= 8;  // arithmetic: a negative value fills with 0xFF
    }
    return count;
}

size_t CMgsBerWriter::write_unsigned(uint32_t value)
{
    const uint32_t count = mgs_ber_unsigned_size(value);
    uint64_t rest = value;
    for (uint32_t i = 0; i < count; ++i) {
        write_byte(static_cast<unsigned char>(rest & 0xFF));
        rest >>= 8;  // logical: supplies the leading zero byte
    }
    return count;
}

size_t CMgsBerWriter::write_unsigned64(uint32_t low, uint32_t high)
{
    const uint32_t count = mgs_ber_unsigned64_size(low, high);
    // When nine bytes are called for, eight shifts have emptied the value, so the ninth is the
    // leading zero.
    uint64_t rest = (static_cast<uint64_t>(high) << 32) | low;
    for (uint32_t i = 0; i < count; ++i) {
        write_byte(static_cast<unsigned char>(rest & 0xFF));
        rest >>= 8;
    }
    return count;
}

int CMgsBerWriter::write_oid_content(const IMgsOid* oid, size_t* written)
{
    if (written != nullptr) {
        *written = 0;
    }
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    const size_t count = oid->get_length();
    if (count == 0) {
        return MGC_OK;
    }
    if (count == 1) {
        return MGC_E_INVALIDARG;
    }
    // The reader delivers sub-ids from the front but they are written from the back, so they are
    // collected first. Every refusal comes before the first write and leaves the buffer as it was.
    std::vector<uint32_t> subids;
    try {
        subids.reserve(count);
    } catch (const std::bad_alloc&) {
        return MGC_E_OUTOFMEMORY;
    }
    CMgsSubidReader reader(oid);
    for (size_t i = 0; i < count; ++i) {
        int status = MGC_OK;
        subids.push_back(reader.next(&status));
        if (status != MGC_OK) {
            return MGC_E_INVALIDARG;
        }
    }
    // Computed in 64 bits so that a large second sub-id is refused, not wrapped. For 1.3 the
    // result is 43.
    const uint64_t first = 40ull * subids[0] + subids[1];
    if (first > 0xFFFFFFFFull) {
        return MGC_E_INVALIDARG;
    }
    size_t total = 0;
    // Runs from count - 1 down to 2; the first two sub-ids follow as one number.
    for (size_t i = count; i-- > 2;) {
        total += write_subid(subids[i]);
    }
    total += write_subid(static_cast<uint32_t>(first));
    if (written != nullptr) {
        *written = total;
    }
    return MGC_OK;
}
