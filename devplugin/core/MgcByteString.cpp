/*
 * Implements a byte string on the heap whose new contents are completed in a fresh block before
 * the old one is deleted. The text and object overloads work out a length and pass on to the byte
 * versions, which do the copying and comparing. Assigning null or zero bytes empties the string,
 * and appending them changes nothing; both count as success.
 */
#include "devplugin/core/MgcByteString.h"

#include <cstring>
#include <new>

#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"

CMgcByteString* mgc_create_byte_string(int* err)
{
    CMgcByteString* created = new (std::nothrow) CMgcByteString;
    mgc_set_status(err, created != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return created;
}

CMgcByteString::~CMgcByteString()
{
    delete[] m_data;
}

void CMgcByteString::destroy()
{
    delete this;
}

size_t CMgcByteString::length() const
{
    return m_length;
}

const unsigned char* CMgcByteString::data() const
{
    return m_length != 0 ? m_data : nullptr;
}

int CMgcByteString::assign(const void* bytes, size_t length)
{
    if (bytes == nullptr || length == 0) {
        delete[] m_data;
        m_data = nullptr;
        m_length = 0;
        return MGC_OK;
    }
    unsigned char* storage = new (std::nothrow) unsigned char[length + 1];
    if (storage == nullptr) {
        return MGC_E_OUTOFMEMORY;
    }
    std::memcpy(storage, bytes, length);
    storage[length] = 0;
    // Deleting only after the copy lets bytes point into this string's own block.
    delete[] m_data;
    m_data = storage;
    m_length = length;
    return MGC_OK;
}

int CMgcByteString::assign(const char* text)
{
    return assign(text, text != nullptr ? std::strlen(text) : 0);
}

int CMgcByteString::append(const void* bytes, size_t length)
{
    if (bytes == nullptr || length == 0) {
        return MGC_OK;
    }
    // Appending "cd" to "ab" allocates 5 bytes, copies to offsets 0 and 2, puts the NUL at 4 and
    // sets the length to 4.
    unsigned char* storage = new (std::nothrow) unsigned char[m_length + length + 1];
    if (storage == nullptr) {
        return MGC_E_OUTOFMEMORY;
    }
    if (m_length != 0) {
        std::memcpy(storage, m_data, m_length);
    }
    std::memcpy(storage + m_length, bytes, length);
    storage[m_length + length] = 0;
    // When a string is appended to itself, bytes is m_data, so the old block has to outlive both
    // copies.
    delete[] m_data;
    m_data = storage;
    m_length += length;
    return MGC_OK;
}

int CMgcByteString::append(const char* text)
{
    return append(text, text != nullptr ? std::strlen(text) : 0);
}

int CMgcByteString::append(const CMgcByteString* other)
{
    if (other == nullptr) {
        return MGC_OK;
    }
    return append(other->data(), other->length());
}

int CMgcByteString::clone(CMgcByteString** out) const
{
    if (out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    *out = nullptr;
    // The scoped owner destroys the copy if assign fails below; an empty source still yields an
    // object, not null.
    CMgcReleasePtr<CMgcByteString> copy(new (std::nothrow) CMgcByteString);
    if (!copy) {
        return MGC_E_OUTOFMEMORY;
    }
    const int status = copy->assign(data(), m_length);
    if (status != MGC_OK) {
        return status;
    }
    *out = copy.release();
    return MGC_OK;
}

bool CMgcByteString::equals(const void* bytes, size_t length) const
{
    // Settled before memcmp, so a null pointer with length 0 equals an empty string.
    if (length == 0) {
        return m_length == 0;
    }
    return bytes != nullptr && length == m_length && std::memcmp(m_data, bytes, length) == 0;
}

bool CMgcByteString::equals(const char* text) const
{
    // A null text equals nothing, not even an empty string, unlike null bytes with length 0.
    return text != nullptr && equals(text, std::strlen(text));
}

bool CMgcByteString::equals(const CMgcByteString* other) const
{
    return other != nullptr && equals(other->data(), other->length());
}
