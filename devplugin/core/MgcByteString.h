// A byte string handed across the library's interfaces (address bytes, value texts). Its bytes are
// followed by a NUL so that a text can be read in place; the data is null while it is empty.
#pragma once

#include <cstddef>

class CMgcByteString {
public:
    // Frees the data and the object.
    virtual void destroy();
    virtual size_t length() const;
    virtual const unsigned char* data() const;
    // Copies into fresh storage; length 0 empties. -3 keeps the old contents.
    virtual int assign(const void* bytes, size_t length);
    virtual int assign(const char* text);
    virtual int append(const void* bytes, size_t length);
    virtual int append(const char* text);
    virtual int append(const CMgcByteString* other);
    // A new byte string with the same bytes in *out; -3 and a null copy when it cannot be made.
    virtual int clone(CMgcByteString** out) const;
    virtual bool equals(const void* bytes, size_t length) const;
    virtual bool equals(const char* text) const;
    virtual bool equals(const CMgcByteString* other) const;

    // The bytes read as a text (never null).
    const char* c_str() const { return m_data != nullptr ? reinterpret_cast<const char*>(m_data) : ""; }

    CMgcByteString() = default;
    CMgcByteString(const CMgcByteString&) = delete;
    CMgcByteString& operator=(const CMgcByteString&) = delete;

protected:
    virtual ~CMgcByteString();

private:
    unsigned char* m_data = nullptr;
    size_t m_length = 0;
};

// A new empty byte string, or null with -3.
CMgcByteString* mgc_create_byte_string(int* err);
