// A byte buffer that carries encoded SNMP messages, with a read position and an explicit ownership
// mode that says how its data is freed.
#pragma once

#include <cstddef>

enum : int {
    MGC_BUFFER_OWNED_NEW = 1,     // storage the library allocated (operator delete[])
    MGC_BUFFER_OWNED_MALLOC = 2,  // storage from malloc or realloc (free)
    MGC_BUFFER_NOT_OWNED = 3,     // any other mode: never freed by the buffer
};

class IMgcByteBuffer {
public:
    // Releases the data by its mode and deletes the buffer.
    virtual void destroy() = 0;
    // Releases the current data first, then takes the new data; read position at its start.
    virtual void attach(unsigned char* data, size_t length, int mode) = 0;
    // Hands data and length to the caller, who owns them from then on; the buffer is empty afterwards.
    virtual unsigned char* detach(size_t* length) = 0;
    virtual void release() = 0;
    virtual unsigned char* get_data() = 0;
    virtual const unsigned char* get_data() const = 0;
    virtual size_t get_length() const = 0;
    // New storage of that many bytes, attached with mode 1; false when no memory is left.
    virtual bool allocate(size_t length) = 0;
    virtual const unsigned char* get_position() const = 0;
    // Read position = data + offset; an offset past the end is held at the end.
    virtual void set_position(size_t offset) = 0;
    virtual size_t get_remaining() const = 0;

protected:
    virtual ~IMgcByteBuffer() = default;
};

class CMgcByteBuffer : public IMgcByteBuffer {
public:
    CMgcByteBuffer() = default;
    CMgcByteBuffer(const CMgcByteBuffer&) = delete;
    CMgcByteBuffer& operator=(const CMgcByteBuffer&) = delete;

    void destroy() override;
    void attach(unsigned char* data, size_t length, int mode) override;
    unsigned char* detach(size_t* length) override;
    void release() override;
    unsigned char* get_data() override { return m_data; }
    const unsigned char* get_data() const override { return m_data; }
    size_t get_length() const override { return m_length; }
    bool allocate(size_t length) override;
    const unsigned char* get_position() const override { return m_data + m_position; }
    void set_position(size_t offset) override;
    size_t get_remaining() const override { return m_length - m_position; }
    int get_mode() const { return m_mode; }

protected:
    ~CMgcByteBuffer() override;

private:
    unsigned char* m_data = nullptr;
    size_t m_position = 0;  // kept as an offset so the position can never leave the data
    size_t m_length = 0;
    int m_mode = MGC_BUFFER_OWNED_NEW;
};

IMgcByteBuffer* mgc_create_byte_buffer(int* err);
