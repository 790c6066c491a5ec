/*
 * Implements the byte string and the double-byte-aware searches beneath it. Constructors and
 * assignment operators funnel into assign, and growth goes through append; both reuse the buffer
 * while text and NUL fit and otherwise take a new one sized by storage_size. A capacity of 0 means
 * the data pointer is the shared empty text, which must be neither written nor freed. Running out
 * of memory raises nothing: the string ends up empty. The member searches pass the current code
 * page's lead byte test to the free functions.
 */
#include "devplugin/core/MgcString.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "devplugin/core/MgcSystem.h"

char CMgcString::s_empty[1] = {'\0'};

namespace {

// True when position p falls on the second byte of a double-byte character: the run of lead bytes
// just before it has odd length.
bool is_trail_position(const char* data, size_t p, MgcLeadByteTest isLead)
{
    // Lead bytes pair up from the left, so only the parity of the run counts. After two lead bytes
    // the position starts a new character; after one or three it is a second byte.
    size_t leads = 0;
    while (p > 0 && isLead(static_cast<unsigned char>(data[p - 1]))) {
        ++leads;
        --p;
    }
    return (leads % 2) == 1;
}

size_t char_size(const char* data, size_t length, size_t p, MgcLeadByteTest isLead)
{
    // A lead byte that ends the text counts as one byte, so a forward walk never steps beyond
    // length.
    return (isLead(static_cast<unsigned char>(data[p])) && p + 1 < length) ? 2 : 1;
}

int compare_bytes(const char* a, const char* b)
{
    // Bytes compare as unsigned, so those from 0x80 up sort after ASCII even where char is signed.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a != nullptr ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b != nullptr ? b : "");
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return *x < *y ? -1 : (*x > *y ? 1 : 0);
}

}  // namespace

// Walks whole characters from the starting position, which must itself be a character boundary, as
// it is not checked here. An empty text matches at once, even at from equal to length.
size_t mgc_mb_find_text(const char* data, size_t length, const char* text, size_t textLength, size_t from,
                        MgcLeadByteTest isLead)
{
    if (from > length) {
        return CMgcString::npos;
    }
    for (size_t p = from; p + textLength <= length; p += char_size(data, length, p, isLead)) {
        if (std::memcmp(data + p, text, textLength) == 0) {
            return p;
        }
    }
    return CMgcString::npos;
}

size_t mgc_mb_find_char(const char* data, size_t length, char c, size_t from, MgcLeadByteTest isLead)
{
    // The NUL is not part of the text, so looking for it finds nothing.
    if (c == '\0' || from >= length) {
        return CMgcString::npos;
    }
    for (size_t p = from; p < length; p += char_size(data, length, p, isLead)) {
        if (data[p] == c) {
            return p;
        }
    }
    return CMgcString::npos;
}

size_t mgc_mb_rfind_text(const char* data, size_t length, const char* text, size_t textLength, size_t from,
                         MgcLeadByteTest isLead)
{
    if (textLength > length) {
        return CMgcString::npos;
    }
    // Starts at the last position where the text still fits, or at from if that is lower: length
    // 10 and a text of 3 start at 7. The check above keeps this subtraction from wrapping.
    size_t p = length - textLength;
    if (from < p) {
        p = from;
    }
    for (;; --p) {
        if (!is_trail_position(data, p, isLead) && std::memcmp(data + p, text, textLength) == 0) {
            return p;
        }
        // Tested before the decrement, since p is unsigned and would wrap below 0.
        if (p == 0) {
            return CMgcString::npos;
        }
    }
}

size_t mgc_mb_rfind_char(const char* data, size_t length, char c, MgcLeadByteTest isLead)
{
    // p stays one above the byte examined, so the loop can end at 0 without wrapping.
    for (size_t p = length; p > 0; --p) {
        if (data[p - 1] == c && !is_trail_position(data, p - 1, isLead)) {
            return p - 1;
        }
    }
    return CMgcString::npos;
}

// The strict comparison leaves room for the NUL: 63 bytes get 64, 64 bytes get 128, and 1024 bytes
// get 1025.
size_t CMgcString::storage_size(size_t n)
{
    for (size_t step : {64u, 128u, 256u, 512u, 1024u}) {
        if (n < step) {
            return step;
        }
    }
    return n + 1;
}

CMgcString::CMgcString(const char* text)
{
    // The member initialisers have already made this a valid empty string, which assign relies on.
    assign(text);
}

CMgcString::CMgcString(const char* bytes, size_t n)
{
    assign(bytes, n);
}

CMgcString::CMgcString(const CMgcString& other)
{
    assign(other.m_data, other.m_length);
}

CMgcString::~CMgcString()
{
    free_storage();
}

void CMgcString::free_storage()
{
    // Capacity is the ownership mark: at 0 the pointer is the shared empty text and must not be
    // deleted.
    if (m_capacity != 0) {
        delete[] m_data;
    }
    m_data = s_empty;
    m_length = 0;
    m_capacity = 0;
}

CMgcString& CMgcString::operator=(const CMgcString& other)
{
    return assign(other.m_data, other.m_length);
}

CMgcString& CMgcString::operator=(const char* text)
{
    return assign(text);
}

CMgcString& CMgcString::assign(const char* text)
{
    return assign(text, text != nullptr ? std::strlen(text) : 0);
}

CMgcString& CMgcString::assign(const char* bytes, size_t n)
{
    if (bytes == m_data && n == m_length) {
        return *this;  // its own contents: nothing to do
    }
    // Empty text gives the buffer back instead of keeping it for reuse.
    if (bytes == nullptr || n == 0) {
        free_storage();
        return *this;
    }
    // Never true at capacity 0, so the shared empty text is not written. The move tolerates bytes
    // that point into this string's own buffer.
    if (n < m_capacity) {
        std::memmove(m_data, bytes, n);
        m_data[n] = '\0';
        m_length = n;
        return *this;
    }
    const size_t size = storage_size(n);
    char* storage = new (std::nothrow) char[size];
    if (storage != nullptr) {
        std::memcpy(storage, bytes, n);
        storage[n] = '\0';
    }
    // The old buffer goes only after the copy, because bytes may point into it. If the allocation
    // failed, the string is left empty.
    free_storage();
    if (storage != nullptr) {
        m_data = storage;
        m_length = n;
        m_capacity = size;
    }
    return *this;
}

CMgcString& CMgcString::append(const char* text)
{
    return append(text, text != nullptr ? std::strlen(text) : 0);
}

CMgcString& CMgcString::append(const char* bytes, size_t n)
{
    if (bytes == nullptr || n == 0) {
        return *this;
    }
    // Strictly less, to keep a byte for the NUL: with capacity 64, a length of 60 can take 3 more
    // bytes but not 4.
    if (m_length + n < m_capacity) {
        std::memmove(m_data + m_length, bytes, n);
        m_length += n;
        m_data[m_length] = '\0';
        return *this;
    }
    const size_t size = storage_size(m_length + n);
    char* storage = new (std::nothrow) char[size];
    // Without memory the existing text is dropped too, so the result is empty rather than a
    // truncated text.
    if (storage == nullptr) {
        free_storage();
        return *this;
    }
    std::memcpy(storage, m_data, m_length);
    std::memcpy(storage + m_length, bytes, n);  // bytes may lie in the old storage: still alive here
    // Saved now because free_storage resets the length to 0.
    const size_t length = m_length + n;
    storage[length] = '\0';
    free_storage();
    m_data = storage;
    m_length = length;
    m_capacity = size;
    return *this;
}

// Stops at the first NUL and orders by byte value, without regard to the code page.
int CMgcString::compare(const char* text) const
{
    return compare_bytes(m_data, text);
}

size_t CMgcString::find(const char* text, size_t from) const
{
    const char* needle = text != nullptr ? text : "";
    return mgc_mb_find_text(m_data, m_length, needle, std::strlen(needle), from, mgc_sys_is_lead_byte);
}

size_t CMgcString::find(char c, size_t from) const
{
    return mgc_mb_find_char(m_data, m_length, c, from, mgc_sys_is_lead_byte);
}

size_t CMgcString::rfind(const char* text, size_t from) const
{
    const char* needle = text != nullptr ? text : "";
    return mgc_mb_rfind_text(m_data, m_length, needle, std::strlen(needle), from, mgc_sys_is_lead_byte);
}

size_t CMgcString::rfind(char c) const
{
    return mgc_mb_rfind_char(m_data, m_length, c, mgc_sys_is_lead_byte);
}

void CMgcString::erase(size_t pos, size_t n)
{
    if (pos >= m_length) {
        return;
    }
    // Comparing with the remaining length avoids the overflow that pos + n could give with a large
    // n.
    if (n == npos || n >= m_length - pos) {
        // Erasing everything releases the buffer, while cutting only the tail keeps its capacity.
        if (pos == 0) {
            free_storage();
            return;
        }
        m_length = pos;
        m_data[m_length] = '\0';
        return;
    }
    // Closes the gap: erasing 2 bytes at 1 from "abcdef" moves 3 bytes down and leaves "adef".
    // Positions count bytes, so a caller can split a double-byte character.
    std::memmove(m_data + pos, m_data + pos + n, m_length - pos - n);
    m_length -= n;
    m_data[m_length] = '\0';
}

void CMgcString::substr(CMgcString& target, size_t pos, size_t n) const
{
    if (pos >= m_length) {
        target.clear();
        return;
    }
    // With length 10 and pos 7, an n of npos is cut to 3.
    const size_t count = (n < m_length - pos) ? n : m_length - pos;
    if (&target == this) {
        CMgcString copy(m_data + pos, count);
        target.assign(copy);
        return;
    }
    target.assign(m_data + pos, count);
}

void CMgcString::clear()
{
    free_storage();
}

// All the operators rest on the sign of compare, so they agree with one another.
bool operator==(const CMgcString& a, const CMgcString& b) { return a.compare(b) == 0; }
bool operator!=(const CMgcString& a, const CMgcString& b) { return a.compare(b) != 0; }
bool operator<(const CMgcString& a, const CMgcString& b) { return a.compare(b) < 0; }
bool operator>(const CMgcString& a, const CMgcString& b) { return a.compare(b) > 0; }
bool operator<=(const CMgcString& a, const CMgcString& b) { return a.compare(b) <= 0; }
bool operator>=(const CMgcString& a, const CMgcString& b) { return a.compare(b) >= 0; }
bool operator==(const CMgcString& a, const char* b) { return a.compare(b) == 0; }
bool operator!=(const CMgcString& a, const char* b) { return a.compare(b) != 0; }
bool operator<(const CMgcString& a, const char* b) { return a.compare(b) < 0; }
bool operator>(const CMgcString& a, const char* b) { return a.compare(b) > 0; }
bool operator<=(const CMgcString& a, const char* b) { return a.compare(b) <= 0; }
bool operator>=(const CMgcString& a, const char* b) { return a.compare(b) >= 0; }
bool operator==(const char* a, const CMgcString& b) { return b.compare(a) == 0; }
bool operator!=(const char* a, const CMgcString& b) { return b.compare(a) != 0; }
// With the plain text on the left the operands are swapped, so the sign test is reversed.
bool operator<(const char* a, const CMgcString& b) { return b.compare(a) > 0; }
bool operator>(const char* a, const CMgcString& b) { return b.compare(a) < 0; }
bool operator<=(const char* a, const CMgcString& b) { return b.compare(a) >= 0; }
bool operator>=(const char* a, const CMgcString& b) { return b.compare(a) <= 0; }
