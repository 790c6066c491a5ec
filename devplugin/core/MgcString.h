// The library's text value: single-byte (ANSI code page) text, NUL-terminated, length in bytes.
// An empty string allocates nothing and points at one shared empty text. Storage grows in steps of
// 64, 128, 256, 512 and 1024 bytes, and from 1024 bytes of text on to exactly the text plus its NUL.
#pragma once

#include <cstddef>

// Searches in multibyte text of a code page whose lead bytes the predicate names: a match starts only
// at a character boundary and never on the second byte of a double-byte character. They answer the
// position or npos; the string class calls them with the current code page's test.
using MgcLeadByteTest = bool (*)(unsigned char);
size_t mgc_mb_find_text(const char* data, size_t length, const char* text, size_t textLength, size_t from,
                        MgcLeadByteTest isLead);
size_t mgc_mb_find_char(const char* data, size_t length, char c, size_t from, MgcLeadByteTest isLead);
size_t mgc_mb_rfind_text(const char* data, size_t length, const char* text, size_t textLength, size_t from,
                         MgcLeadByteTest isLead);
size_t mgc_mb_rfind_char(const char* data, size_t length, char c, MgcLeadByteTest isLead);

class CMgcString {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    CMgcString() = default;
    CMgcString(const char* text);  // NOLINT: texts convert implicitly, as the library's callers expect
    CMgcString(const char* bytes, size_t n);
    CMgcString(const CMgcString& other);
    ~CMgcString();

    CMgcString& operator=(const CMgcString& other);
    CMgcString& operator=(const char* text);
    CMgcString& operator+=(const CMgcString& other) { return append(other); }
    CMgcString& operator+=(const char* text) { return append(text); }
    CMgcString& operator+=(char c) { return append(c); }

    // A null text counts as the empty text everywhere.
    CMgcString& assign(const char* bytes, size_t n);
    CMgcString& assign(const char* text);
    CMgcString& assign(const CMgcString& other) { return assign(other.m_data, other.m_length); }
    CMgcString& append(const char* bytes, size_t n);
    CMgcString& append(const char* text);
    CMgcString& append(const CMgcString& other) { return append(other.m_data, other.m_length); }
    CMgcString& append(char c) { return append(&c, 1); }

    const char* c_str() const { return m_data; }
    size_t length() const { return m_length; }
    bool empty() const { return m_length == 0; }
    // Bytes allocated, NUL included; 0 when nothing is allocated.
    size_t capacity() const { return m_capacity; }

    int compare(const char* text) const;
    int compare(const CMgcString& other) const { return compare(other.m_data); }

    size_t find(const char* text, size_t from = 0) const;
    size_t find(char c, size_t from = 0) const;
    size_t rfind(const char* text, size_t from = npos) const;
    size_t rfind(char c) const;

    void erase(size_t pos = 0, size_t n = npos);
    // Copies min(n, length - pos) bytes from pos into target; a position at or past the end clears it.
    void substr(CMgcString& target, size_t pos, size_t n = npos) const;
    void clear();

    // The allocation size for a text of n bytes.
    static size_t storage_size(size_t n);

private:
    void free_storage();

    static char s_empty[1];
    char* m_data = s_empty;
    size_t m_length = 0;
    size_t m_capacity = 0;
};

bool operator==(const CMgcString& a, const CMgcString& b);
bool operator!=(const CMgcString& a, const CMgcString& b);
bool operator<(const CMgcString& a, const CMgcString& b);
bool operator>(const CMgcString& a, const CMgcString& b);
bool operator<=(const CMgcString& a, const CMgcString& b);
bool operator>=(const CMgcString& a, const CMgcString& b);
bool operator==(const CMgcString& a, const char* b);
bool operator!=(const CMgcString& a, const char* b);
bool operator<(const CMgcString& a, const char* b);
bool operator>(const CMgcString& a, const char* b);
bool operator<=(const CMgcString& a, const char* b);
bool operator>=(const CMgcString& a, const char* b);
bool operator==(const char* a, const CMgcString& b);
bool operator!=(const char* a, const CMgcString& b);
bool operator<(const char* a, const CMgcString& b);
bool operator>(const char* a, const CMgcString& b);
bool operator<=(const char* a, const CMgcString& b);
bool operator>=(const char* a, const CMgcString& b);
