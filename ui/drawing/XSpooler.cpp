/*
 * Ties the output buffer's lifetime to the object that owns it.
 */
#include "ui/drawing/XSpooler.h"

namespace Qvui {

CXSpooler::CXSpooler() { InitByteBuffer(&m_buffer); }

CXSpooler::~CXSpooler()
{
    EmptyByteBuffer(m_buffer);
    FreeByteBuffer(&m_buffer);
}

}  // namespace Qvui
