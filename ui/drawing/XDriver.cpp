#include "ui/drawing/XDriver.h"

#include <cstring>

#include "ui/drawing/XSpooler.h"

namespace Qvui {

void CXDriver::SetOutput(CXSpooler* owner)
{
    m_output = owner;
    if (owner) EmptyByteBuffer(*owner->BufferHolder());
}

bool CXDriver::WriteBytes(const void* bytes, int32_t count)
{
    if (!bytes || count <= 0) return true;
    if (!m_output) return false;
    return AppendToByteBuffer(m_output->BufferHolder(), bytes, uint32_t(count));
}

bool CXDriver::WriteString(const char* text)
{
    if (!text || !*text) return true;
    const size_t n = std::strlen(text);
    if (n > size_t(INT32_MAX)) return false;
    return WriteBytes(text, int32_t(n));
}

bool PrinterResolution(const DrawContext* context, int32_t* x, int32_t* y)
{
    if (!context || !context->devmode || !x || !y) return false;
    *x = *y = int16_t(context->devmode->dmPrintQuality);
    return true;
}

}  // namespace Qvui
