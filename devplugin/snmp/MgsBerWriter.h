// Writes BER backward from the end of a byte buffer: contents first, then the length and the tag that
// precede them, so no length has to be known before its contents are written. Running out of room
// sets a flag that stays set; the codec checks it after each element.
#pragma once

#include <cstddef>
#include <cstdint>

class IMgcByteBuffer;
class IMgsOid;

class CMgsBerWriter {
public:
    // Starts one past the last byte of the buffer's data (not owned).
    explicit CMgsBerWriter(IMgcByteBuffer* buffer);

    bool write_byte(unsigned char byte);
    // Places the n bytes in their order just before the position; false (and the flag) when fewer
    // than n bytes remain.
    bool write_bytes(const unsigned char* data, size_t n);
    // Short form below 128, else 0x80 + k and the k significant bytes. Answers the bytes written.
    size_t write_length(size_t n);
    // Base-128 with bit 7 set on every group but the last. Answers the bytes written.
    size_t write_subid(uint32_t value);
    // Integer contents: count bytes from the value's low end (count from the size functions).
    size_t write_signed(int32_t value);
    size_t write_unsigned(uint32_t value);
    size_t write_unsigned64(uint32_t low, uint32_t high);
    // OID contents: the sub-ids from the last down to the third, then 40 x first + second. An OID of
    // one sub-id, or first sub-ids that do not fit one 32-bit number, answer -2; -3 without memory.
    int write_oid_content(const IMgsOid* oid, size_t* written);

    size_t get_written_size() const { return m_end - m_position; }
    bool overflowed() const { return m_overflow; }
    // The first byte written so far (the start of the finished message).
    const unsigned char* position() const { return m_data + m_position; }

private:
    unsigned char* m_data;
    size_t m_position;  // offset of the first written byte
    size_t m_end;
    bool m_overflow = false;
};
