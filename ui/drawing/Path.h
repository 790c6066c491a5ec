// CPath: a point list in the logical units of the DC it was made on, filled from GDI's own path of that DC: the
// outlines of a text, an ellipse or a rectangle.
#pragma once

#include <string_view>

#include "ui/drawing/DrawingTypes.h"
#include "ui/drawing/GDIObject.h"

namespace Qvui {

class CPath : public CGDIObject {
public:
    // Empty; remembers the HDC of this thread's current DC.
    CPath();

    // The text's outlines with the font, its cell's top left at the origin; false when GDI captured nothing or
    // the capture failed. The DC keeps no path afterwards.
    bool AddString(std::u16string_view text, const CFont& font, POINT origin);
    // The same with a GDI font the caller made from a CFont's LOGFONTW (and keeps).
    bool AddString(std::u16string_view text, HFONT font, POINT origin);
    // The outline of the ellipse in the rectangle: a move-to and twelve Bézier points, closed.
    bool AddEllipse(const RECT& rect);
    // The rectangle's outline: a move-to and three line-tos, closed.
    bool AddRectangle(const RECT& rect);
    // Appends the HDC's current GDI path; false for an empty path, one that would take the list past
    // kMaxPathPoints, or memory that is short (nothing is appended then).
    bool CopyGdiPath();
    // The points in reverse order; the new first point is a move-to and the new last one takes the type of the
    // point before it (a reversed figure loses its close flag). Fewer than two points stay as they are.
    void Reverse();

    const PathPointList& Points() const { return m_points; }
    HDC Hdc() const { return m_hdc; }

private:
    PathPointList m_points;
    HDC m_hdc = nullptr;
};

}  // namespace Qvui
