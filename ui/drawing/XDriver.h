// The drawing back-ends' interface and their common output half: IXDriver is what a CGraphics calls, CXDriver
// writes into the buffer of a CXSpooler. Pointer arguments an operation does not use may be null.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/drawing/DrawingTypes.h"

namespace Qvui {

class CXSpooler;

class IXDriver {
public:
    virtual ~IXDriver() = default;
    // The device units per inch of the output.
    virtual bool GetResolution(const DrawContext* context, int32_t* x, int32_t* y) = 0;
    // Called when the CGraphics closes; true.
    virtual bool EndDrawing() = 0;
    virtual bool StrokePath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                            const BrushInfo* penColor, const PenInfo* pen) = 0;
    virtual bool StrokeAndFillPath(const DrawContext* context, const ReservedBlock* reserved,
                                   const PathPointList* points, const BrushInfo* penColor, const PenInfo* pen,
                                   const BrushInfo* fill) = 0;
    virtual bool FillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                          const BrushInfo* fill) = 0;
    // unused: always 0, read by no back-end.
    virtual bool DrawImage(const DrawContext* context, const ReservedBlock* reserved, const RECT* destination,
                           const ImageRef* image, int32_t unused, DWORD rop) = 0;
    virtual void SetOutput(CXSpooler* owner) = 0;
    virtual bool WriteBytes(const void* bytes, int32_t count) = 0;
    virtual bool WriteString(const char* text) = 0;
    // The points filled at each offset in turn, the offset's whole device units added to every point: a repeated
    // outline. False when a fill fails, or for a null or empty point list; no offsets fill nothing and are true.
    virtual bool FillPathCopies(const DrawContext* context, const ReservedBlock* reserved,
                                const PathPointList* points, const std::vector<POINT>& offsets,
                                const BrushInfo* fill) = 0;
    // Whether FillPathCopies writes less than a FillPath per copy: only then do the graphics hand a repeated
    // outline over as copies; other back-ends get each copy mapped anew.
    virtual bool WritesCopiesOnce() const = 0;
};

class CXDriver : public IXDriver {
public:
    bool EndDrawing() override { return true; }
    // Empties the owner's buffer and remembers the owner (not owned).
    void SetOutput(CXSpooler* owner) override;
    // Appends the bytes to the owner's buffer; nothing to write (null bytes or a count of 0 or less) is true.
    // False when there is no owner or buffer, or the buffer cannot take them.
    bool WriteBytes(const void* bytes, int32_t count) override;
    // The string's characters without the terminator, as WriteBytes.
    bool WriteString(const char* text) override;
    // A moved copy of the points through FillPath for each offset.
    bool FillPathCopies(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                        const std::vector<POINT>& offsets, const BrushInfo* fill) override;
    bool WritesCopiesOnce() const override { return false; }

protected:
    CXSpooler* Output() const { return m_output; }

private:
    CXSpooler* m_output = nullptr;
};

// The elements of a point list as every back-end walks it: the point type without its close bit decides a
// move-to, a line-to or a Bézier (this point and the next two); any other type, and a Bézier run cut short by
// the list's end, makes an empty element of one point. After each element the close bit of its last point
// closes the figure.
enum class PathElement { Move, Line, Bezier, Empty };
template <typename Visit>
void ForEachPathElement(const PathPointList& points, Visit&& visit)
{
    size_t i = 0;
    while (i < points.size()) {
        const uint8_t type = points[i].type & ~1;
        PathElement e = type == 6 ? PathElement::Move : type == 2 ? PathElement::Line : PathElement::Empty;
        size_t n = 1;
        if (type == 4 && points.size() - i >= 3) e = PathElement::Bezier, n = 3;
        visit(e, &points[i], (points[i + n - 1].type & 1) != 0);
        i += n;
    }
}

// The points moved by the offset into the list (whose capacity is kept); false when memory is short.
bool MovePoints(const PathPointList& points, POINT offset, PathPointList* moved);

// The resolution of a printer back-end: the DEVMODE's dmPrintQuality (signed, so the DMRES_ codes come out
// negative) for both; false without a context or DEVMODE.
bool PrinterResolution(const DrawContext* context, int32_t* x, int32_t* y);

}  // namespace Qvui
