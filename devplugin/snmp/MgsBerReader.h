// Reads BER forward over a received message in place. Its error flag is sticky: once a read failed,
// every later read reports -250 too. Input comes from the network, so every read is checked against
// the end of the message and every number against the size of its type before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

class CMgcByteString;
class IMgcByteBuffer;
class IMgsOid;

class CMgsBerReader {
public:
    // Covers the buffer (not owned) from its read position to the end of its data.
    explicit CMgsBerReader(const IMgcByteBuffer* buffer);

    unsigned char read_byte(int* status);
    unsigned char peek_byte(int* status);
    // Definite lengths only: the short form, or 0x80 + k with k from 1 to 4 bytes. The indefinite form
    // and longer length fields are malformed.
    uint32_t read_length(int* status);
    // Reads a tag that must equal the expected one, then the length.
    int read_header(unsigned char expectedTag, unsigned char* tag, uint32_t* length);
    // Integer contents read as a 32-bit pattern: up to four bytes, or five with a leading zero byte
    // (an unsigned value with its top bit set). n = 0 gives 0 without touching the status.
    int32_t read_integer_content(uint32_t n, int* status);
    // Contents of a signed 32-bit INTEGER: at most four bytes.
    int32_t read_signed_content(uint32_t n, int* status);
    // Contents of a Counter64: up to eight bytes, or nine with a leading zero byte.
    int read_unsigned64_content(uint32_t n, uint32_t* high, uint32_t* low);
    // A copy of the next n bytes; -250 when fewer remain, -3 without memory.
    CMgcByteString* read_bytes(uint32_t n, int* status);
    // One base-128 sub-id that must end within the next limit bytes and fit 32 bits.
    uint32_t read_subid(size_t limit, int* status);
    // OID contents of n bytes, appended to the (cleared) OID.
    int read_oid_content(uint32_t n, IMgsOid* oid);

    bool failed() const { return m_error; }
    size_t get_position() const { return m_position; }  // offset from the message start
    size_t get_remaining() const { return m_end - m_position; }
    // Moves the end to offset bytes after the message start; an offset past the data is refused.
    bool set_end(size_t offset);

private:
    int fail();

    const unsigned char* m_start = nullptr;
    size_t m_position = 0;
    size_t m_end = 0;
    size_t m_limit = 0;  // bytes of data after the start
    bool m_error = false;
};
