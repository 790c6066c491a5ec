/*
 * Reads BER from front to back through offsets from m_start, keeping m_position <= m_end <=
 * m_limit. Numbers and lengths are built from read_byte, which tests the end for each byte, while
 * read_bytes and read_oid_content first test their whole run. Malformed input goes through fail(),
 * which sets m_error, and read_byte then reports an error even where bytes remain. A caller reads
 * a header first and passes its length to the content method that fits the type.
 */
#include "devplugin/snmp/MgsBerReader.h"

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcByteString.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"

CMgsBerReader::CMgsBerReader(const IMgcByteBuffer* buffer)
{
    // Without a buffer or data the offsets stay zero, so the first byte read fails.
    if (buffer != nullptr && buffer->get_data() != nullptr) {
        m_start = buffer->get_position();
        m_limit = buffer->get_remaining();
        m_end = m_limit;
    }
}

int CMgsBerReader::fail()
{
    m_error = true;
    return MGS_E_DECODE;
}

bool CMgsBerReader::set_end(size_t offset)
{
    // Compared with m_limit, not m_end, so the end can be moved out again after an inner element.
    // Refusing an offset behind the position keeps m_end - m_position from wrapping. A refusal
    // does not set m_error, so the result has to be checked.
    if (offset > m_limit || offset < m_position) {
        return false;
    }
    m_end = offset;
    return true;
}

unsigned char CMgsBerReader::read_byte(int* status)
{
    if (m_position >= m_end) {
        mgc_set_status(status, fail());
        return 0;
    }
    // After an earlier failure the byte is still returned and the position still moves; only the
    // status tells that the value must not be used.
    mgc_set_status(status, m_error ? MGS_E_DECODE : MGC_OK);
    return m_start[m_position++];
}

unsigned char CMgsBerReader::peek_byte(int* status)
{
    // Peeking at the end counts as a failure and sets the error flag, so test get_remaining()
    // first where the end is a normal case.
    if (m_position >= m_end) {
        mgc_set_status(status, fail());
        return 0;
    }
    mgc_set_status(status, m_error ? MGS_E_DECODE : MGC_OK);
    return m_start[m_position];
}

// The bytes 82 01 2C give k = 2 and a length of 0x012C, which is 300. The result is not compared
// with the bytes that remain; that is left to whoever uses it.
uint32_t CMgsBerReader::read_length(int* status)
{
    int result = MGC_OK;
    const unsigned char first = read_byte(&result);
    if (result != MGC_OK) {
        mgc_set_status(status, MGS_E_DECODE);
        return 0;
    }
    if (first < 0x80) {
        mgc_set_status(status, MGC_OK);
        return first;
    }
    const unsigned k = first - 0x80u;
    // Indefinite lengths and length fields wider than 32 bits are not SNMP: refuse them rather than
    // keep some of the bytes and read a different length.
    if (k == 0 || k > 4) {
        mgc_set_status(status, fail());
        return 0;
    }
    uint32_t length = 0;
    for (unsigned i = 0; i < k; ++i) {
        const unsigned char byte = read_byte(&result);
        if (result != MGC_OK) {
            mgc_set_status(status, MGS_E_DECODE);
            return 0;
        }
        length = (length << 8) | byte;
    }
    mgc_set_status(status, MGC_OK);
    return length;
}

// The found tag is reported even when it is the wrong one, but its byte is then consumed and the
// reader has failed. Where several tags are possible, look with peek_byte before calling this.
int CMgsBerReader::read_header(unsigned char expectedTag, unsigned char* tag, uint32_t* length)
{
    int status = MGC_OK;
    const unsigned char found = read_byte(&status);
    if (tag != nullptr) {
        *tag = found;
    }
    if (status != MGC_OK) {
        return MGS_E_DECODE;
    }
    if (found != expectedTag) {
        return fail();
    }
    const uint32_t value = read_length(&status);
    if (length != nullptr) {
        *length = value;
    }
    return status;
}

int32_t CMgsBerReader::read_integer_content(uint32_t n, int* status)
{
    if (n == 0) {
        return 0;
    }
    if (n > 5) {
        mgc_set_status(status, fail());
        return 0;
    }
    int result = MGC_OK;
    const unsigned char first = read_byte(&result);
    if (result != MGC_OK) {
        mgc_set_status(status, MGS_E_DECODE);
        return 0;
    }
    // Five bytes fit 32 bits only when the first is zero: 00 FF FF FF FF is the pattern
    // 0xFFFFFFFF.
    if (n == 5 && first != 0) {
        mgc_set_status(status, fail());
        return 0;
    }
    // Starts from all ones when the sign bit is set, so short negative numbers keep their sign:
    // the single byte FF gives -1, not 255. With four bytes or more this fill is shifted out
    // completely.
    uint32_t value = (first & 0x80) != 0 ? 0xFFFFFFFFu : 0;
    value = (value << 8) | first;
    for (uint32_t i = 1; i < n; ++i) {
        const unsigned char byte = read_byte(&result);
        if (result != MGC_OK) {
            mgc_set_status(status, MGS_E_DECODE);
            return 0;
        }
        value = (value << 8) | byte;
    }
    mgc_set_status(status, MGC_OK);
    return static_cast<int32_t>(value);
}

int32_t CMgsBerReader::read_signed_content(uint32_t n, int* status)
{
    // A fifth byte is for unsigned values. 00 80 00 00 00 is 2147483648 and would come back as a
    // negative number.
    if (n > 4) {
        mgc_set_status(status, fail());
        return 0;
    }
    return read_integer_content(n, status);
}

int CMgsBerReader::read_unsigned64_content(uint32_t n, uint32_t* high, uint32_t* low)
{
    if (n > 9) {
        return fail();
    }
    uint64_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        int status = MGC_OK;
        const unsigned char byte = read_byte(&status);
        if (status != MGC_OK) {
            return MGS_E_DECODE;
        }
        // The largest 64-bit values need a leading zero to stay positive, so a ninth byte is
        // allowed only as that zero; any other value would be shifted out and lost.
        if (n == 9 && i == 0 && byte != 0) {
            return fail();
        }
        value = (value << 8) | byte;
    }
    if (high != nullptr) {
        *high = static_cast<uint32_t>(value >> 32);
    }
    if (low != nullptr) {
        *low = static_cast<uint32_t>(value);
    }
    return MGC_OK;
}

CMgcByteString* CMgsBerReader::read_bytes(uint32_t n, int* status)
{
    // Subtracting avoids a sum that could overflow. The test stands before the allocation, so a
    // huge claimed length costs no memory.
    if (m_error || n > m_end - m_position) {
        mgc_set_status(status, fail());
        return nullptr;
    }
    int result = MGC_OK;
    CMgcReleasePtr<CMgcByteString> bytes(mgc_create_byte_string(&result));
    // Running out of memory is not malformed input: m_error stays clear and the position does not
    // move.
    if (!bytes || bytes->assign(m_start + m_position, n) != MGC_OK) {
        mgc_set_status(status, MGC_E_OUTOFMEMORY);
        return nullptr;
    }
    m_position += n;
    mgc_set_status(status, MGC_OK);
    // The caller takes over the string and has to release it.
    return bytes.release();
}

uint32_t CMgsBerReader::read_subid(size_t limit, int* status)
{
    uint32_t value = 0;
    for (size_t used = 0;; ++used) {
        if (used == limit) {
            mgc_set_status(status, fail());  // the sub-id runs past its element
            return 0;
        }
        int result = MGC_OK;
        const unsigned char byte = read_byte(&result);
        if (result != MGC_OK) {
            mgc_set_status(status, MGS_E_DECODE);
            return 0;
        }
        // A sub-id that passes 32 bits is refused, not wrapped into another number.
        if ((value >> 25) != 0) {
            mgc_set_status(status, fail());
            return 0;
        }
        // Each byte adds seven bits, and a set top bit means that more follow: 82 2C gives 2 * 128
        // + 44 = 300.
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80) == 0) {
            mgc_set_status(status, MGC_OK);
            return value;
        }
    }
}

int CMgsBerReader::read_oid_content(uint32_t n, IMgsOid* oid)
{
    if (oid == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // Clearing comes before the checks, so on failure the OID is empty or holds only the sub-ids
    // read so far, not its old value.
    oid->clear();
    if (m_error) {
        return MGS_E_DECODE;
    }
    if (n > m_end - m_position) {
        return fail();
    }
    const size_t stop = m_position + n;
    bool first = true;
    while (m_position < stop) {
        int status = MGC_OK;
        // The limit shrinks with each sub-id, so one that lacks its last byte cannot run on into
        // the next element.
        const uint32_t x = read_subid(stop - m_position, &status);
        if (status != MGC_OK) {
            return status;
        }
        if (first) {
            // The first number holds two sub-ids as 40 * s0 + s1. 43 gives 1 and 3; 120 gives 2
            // and 40, because s0 stops at 2 and the rest goes to s1.
            const uint32_t s0 = x / 40 < 2 ? x / 40 : 2;
            status = oid->append_subid(s0);
            if (status == MGC_OK) {
                status = oid->append_subid(x - 40 * s0);
            }
            first = false;
        } else {
            status = oid->append_subid(x);
        }
        if (status != MGC_OK) {
            return status;
        }
    }
    return MGC_OK;
}
