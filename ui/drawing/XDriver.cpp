/*
 * Common output half of the drawing back-ends. SetOutput must come before any write: it attaches
 * the spooler and empties its buffer, and WriteString hands its characters to WriteBytes, which
 * appends to that buffer. FillPathCopies moves the outline by each offset and passes it to the
 * derived class's FillPath.
 */
#include "ui/drawing/XDriver.h"

#include <cstring>
#include <new>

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
    // Tested after the empty case, so writing nothing succeeds even with no owner.
    if (!m_output) return false;
    return AppendToByteBuffer(m_output->BufferHolder(), bytes, uint32_t(count));
}

bool CXDriver::WriteString(const char* text)
{
    if (!text || !*text) return true;
    const size_t n = std::strlen(text);
    // WriteBytes counts in a signed 32-bit integer, so a longer string is refused, not cut.
    if (n > size_t(INT32_MAX)) return false;
    return WriteBytes(text, int32_t(n));
}

bool MovePoints(const PathPointList& points, POINT offset, PathPointList* moved)
{
    try {
        moved->assign(points.begin(), points.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Mapped points and their offsets stay far within 32 bits; anything else wraps rather than overflows.
    for (PathPoint& p : *moved) {
        p.x = int32_t(uint32_t(p.x) + uint32_t(offset.x));
        p.y = int32_t(uint32_t(p.y) + uint32_t(offset.y));
    }
    return true;
}

bool CXDriver::FillPathCopies(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                              const std::vector<POINT>& offsets, const BrushInfo* fill)
{
    if (!points || points->empty()) return false;
    PathPointList moved;
    bool ok = true;
    // The move and the fill stand before ok, so a failed copy does not stop the later ones from
    // being tried.
    for (const POINT& offset : offsets)
        ok = MovePoints(*points, offset, &moved) && FillPath(context, reserved, &moved, fill) && ok;
    return ok;
}

bool PrinterResolution(const DrawContext* context, int32_t* x, int32_t* y)
{
    if (!context || !context->devmode || !x || !y) return false;
    *x = *y = int16_t(context->devmode->dmPrintQuality);
    return true;
}

}  // namespace Qvui
