/*
 * Keeps one block of bytes with its length, a read offset and the mode that decides how it is
 * freed. Attaching or allocating frees the old block before the new one is held, while detaching
 * hands the block out unfreed. A block whose mode is neither of the two owned ones is simply
 * forgotten.
 */
#include "devplugin/core/MgcByteBuffer.h"

#include <cstdlib>
#include <new>

#include "devplugin/core/MgcStatus.h"

IMgcByteBuffer* mgc_create_byte_buffer(int* err)
{
    CMgcByteBuffer* created = new (std::nothrow) CMgcByteBuffer;
    mgc_set_status(err, created != nullptr ? MGC_OK : MGC_E_OUTOFMEMORY);
    return created;
}

CMgcByteBuffer::~CMgcByteBuffer()
{
    release();
}

void CMgcByteBuffer::destroy()
{
    delete this;
}

void CMgcByteBuffer::release()
{
    if (m_data != nullptr) {
        if (m_mode == MGC_BUFFER_OWNED_NEW) {
            delete[] m_data;
        } else if (m_mode == MGC_BUFFER_OWNED_MALLOC) {
            std::free(m_data);
        }
    }
    m_data = nullptr;
    m_length = 0;
    m_position = 0;
}

void CMgcByteBuffer::attach(unsigned char* data, size_t length, int mode)
{
    // Must run before m_mode changes, since release frees the old block by its own mode; data must
    // not be an owned block already held here.
    release();
    m_data = data;
    m_length = data != nullptr ? length : 0;
    m_position = 0;
    m_mode = mode;
}

unsigned char* CMgcByteBuffer::detach(size_t* length)
{
    unsigned char* data = m_data;
    if (length != nullptr) {
        *length = m_length;
    }
    m_data = nullptr;
    m_length = 0;
    m_position = 0;
    return data;
}

bool CMgcByteBuffer::allocate(size_t length)
{
    // Length 0 still reserves one byte, so success gives a non-null pointer with length 0.
    unsigned char* storage = new (std::nothrow) unsigned char[length != 0 ? length : 1];
    if (storage == nullptr) {
        return false;
    }
    attach(storage, length, MGC_BUFFER_OWNED_NEW);
    return true;
}

void CMgcByteBuffer::set_position(size_t offset)
{
    m_position = offset <= m_length ? offset : m_length;
}
