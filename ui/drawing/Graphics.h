// CGraphics: one drawing session on a DC. It opens the layer on the calling thread (drawing objects can be made
// while it is open), takes the DC's back-end, maps the paths' logical points through its world transform to
// device units and hands them to the back-end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/drawing/DrawingTypes.h"

namespace Qvui {

class CDC;
class IXDriver;
class CBrush;
class CPen;
class CPath;

class CGraphics {
public:
    // Opens the layer on this thread with the DC as the current DC (a CGraphics already open here is given back
    // its DC when this one closes), creates the DC's back-end and asks it for the resolution.
    explicit CGraphics(CDC* dc);
    // Ends the back-end's drawing and deletes it; closes this CGraphics' entry on its thread's token.
    virtual ~CGraphics();
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;

    // The path filled with the brush; false without a back-end or when the back-end or the mapping fails.
    bool FillPath(const CBrush* brush, const CPath* path);
    // The path stroked with the pen (its colour and width; a hatched pen's hatch); false for a pen of another
    // kind, without a back-end or when the back-end or the mapping fails.
    bool StrokePath(const CPen* pen, const CPath* path);
    // The path filled with the brush under each transform in turn, as FillPath under each would fill it, for a
    // repeated item. On a back-end that writes copies once, where a transform differs from the first one only in
    // its translation, the back-end gets the first copy's device points moved by whole device units (those the
    // path's first point moves by): each point then lies within one device unit of where mapping it anew puts it.
    // False when a fill or a mapping fails (the other copies are still drawn), for a null or empty path, or
    // without a back-end; no transforms draw nothing and are true.
    bool FillPathCopies(const CBrush* brush, const CPath* path, const std::vector<XFORM>& transforms);
    // The image stretched to the rectangle, whose two corners alone are mapped (so an image is never rotated);
    // false for an image that IsDrawableImage refuses, without a back-end or when the back-end fails.
    bool DrawImage(const ImageRef& image, const RECT& destination);

    // Each step applies after everything composed so far. Scaling by 0 answers false and changes nothing.
    bool ScaleTransform(float sx, float sy);
    bool TranslateTransform(float dx, float dy);

    bool HasBackEnd() const { return m_driver != nullptr; }

    // Callers set the world transform to the identity before composing, and may write it directly.
    XFORM worldTransform{1, 0, 0, 1, 0, 0};
    // Device units per inch as the back-end reports them; 0 when it reports none.
    int32_t resolutionX = 0;
    int32_t resolutionY = 0;

private:
    bool Combine(const XFORM& step);
    // The points into the working list, mapped to device units; false when GDI refuses the transform.
    bool Transform(const PathPointList& points);
    // The working buffer's first count points mapped in place through the world transform.
    bool Map(size_t count);

    CDC* m_dc;
    std::unique_ptr<IXDriver> m_driver;
    DrawContext m_context;
    BrushInfo m_penColor;
    ReservedBlock m_reserved;
    PenInfo m_pen;
    PathPointList m_points;
    std::vector<POINT> m_mapped;
    BrushInfo m_fill;
};

}  // namespace Qvui
