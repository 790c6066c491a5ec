// CXSpooler: the owner of the output buffer that a printer DC's back-end writes into, shared by the print-time
// output generators.
#pragma once

#include "ui/drawing/ByteBuffer.h"

namespace Qvui {

class CXSpooler {
public:
    // Makes an empty 1,024-byte buffer; Buffer() stays null when memory is short.
    CXSpooler();
    // Empties and frees the buffer.
    virtual ~CXSpooler();
    CXSpooler(const CXSpooler&) = delete;
    CXSpooler& operator=(const CXSpooler&) = delete;

    // The holder the back-ends append through (growth replaces the block).
    ByteBuffer** BufferHolder() { return &m_buffer; }
    const ByteBuffer* Buffer() const { return m_buffer; }

private:
    ByteBuffer* m_buffer = nullptr;
};

}  // namespace Qvui
