/*
 * Draws on a device context by replaying point lists as GDI paths. The three path methods check
 * their pointers and then share Play, which records the path, selects the pen and brush, paints,
 * and puts the old objects back. Images bypass the path and go straight to StretchDIBits.
 */
#include "ui/drawing/XDriverDisp.h"

#include "ui/drawing/GDIInfo.h"
#include "win/gdi.h"
#include "win/gdidraw.h"

namespace Qvui {

bool CXDriverDisp::GetResolution(const DrawContext* /*context*/, int32_t* x, int32_t* y)
{
    if (!x || !y) return false;
    GDIInfo info;
    *x = info.HorizontalResolution();
    *y = info.VerticalResolution();
    return true;
}

// A null pen means fill only and a null fill means stroke only. penColor is read whenever pen is
// set, so callers must check both pointers together.
bool CXDriverDisp::Play(HDC hdc, const PathPointList& points, const BrushInfo* penColor, const PenInfo* pen,
                        const BrushInfo* fill)
{
    if (!BeginPath(hdc)) return false;
    ForEachPathElement(points, [&](PathElement e, const PathPoint* p, bool close) {
        switch (e) {
        case PathElement::Move: MoveToEx(hdc, p[0].x, p[0].y, nullptr); break;
        case PathElement::Line: LineTo(hdc, p[0].x, p[0].y); break;
        case PathElement::Bezier: {
            // PolyBezierTo starts at the current position, so the curve needs just two control
            // points and the end point, which becomes the new current position.
            const POINT three[3] = {{p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y}};
            PolyBezierTo(hdc, three, 3);
            break;
        }
        case PathElement::Empty: break;
        }
        // Runs after the element is drawn, so the closing line goes from its last point back to
        // the figure's start.
        if (close) CloseFigure(hdc);
    });
    // The stroke and fill calls below need a finished path. They use the pen and brush selected
    // when they run, so selecting these after recording is enough.
    if (!EndPath(hdc)) return false;
    HPEN created = nullptr;
    HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
    COLORREF oldColor = CLR_INVALID;
    if (pen) {
        created = CreatePen(pen->style, pen->width, penColor->color);
        if (!created) {
            // Discards the recorded path, which would otherwise stay in the caller's device
            // context.
            AbortPath(hdc);
            return false;
        }
        oldPen = SelectObject(hdc, created);
    }
    if (fill) {
        // The stock DC brush takes its colour from the device context, so there is no brush to
        // create or delete, but the colour must be restored as well as the selection.
        oldBrush = SelectObject(hdc, GetStockObject(DC_BRUSH));
        oldColor = SetDCBrushColor(hdc, fill->color);
    }
    // The :: reaches the GDI functions; without it the members of the same names would be found.
    const BOOL drawn = pen && fill ? ::StrokeAndFillPath(hdc) : pen ? ::StrokePath(hdc) : ::FillPath(hdc);
    if (fill) {
        // CLR_INVALID means the colour was never changed, so there is nothing to put back.
        if (oldColor != CLR_INVALID) SetDCBrushColor(hdc, oldColor);
        SelectObject(hdc, oldBrush);
    }
    if (created) {
        // The old pen goes back first, because a pen must not be deleted while it is selected.
        SelectObject(hdc, oldPen);
        DeleteObject(created);
    }
    return drawn != FALSE;
}

bool CXDriverDisp::StrokePath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                              const BrushInfo* penColor, const PenInfo* pen)
{
    if (!context || !reserved || !points || !penColor || !pen) return false;
    return Play(context->hdc, *points, penColor, pen, nullptr);
}

bool CXDriverDisp::StrokeAndFillPath(const DrawContext* context, const ReservedBlock* reserved,
                                     const PathPointList* points, const BrushInfo* penColor, const PenInfo* pen,
                                     const BrushInfo* fill)
{
    if (!context || !reserved || !points || !penColor || !pen || !fill) return false;
    return Play(context->hdc, *points, penColor, pen, fill);
}

bool CXDriverDisp::FillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                            const BrushInfo* fill)
{
    if (!context || !reserved || !points || !fill) return false;
    return Play(context->hdc, *points, nullptr, nullptr, fill);
}

bool CXDriverDisp::DrawImage(const DrawContext* context, const ReservedBlock* /*reserved*/, const RECT* destination,
                             const ImageRef* image, int32_t /*unused*/, DWORD rop)
{
    if (!context || !destination || !image || !IsDrawableImage(*image)) return false;
    const BITMAPINFOHEADER& h = *image->header;
    return StretchDIBits(context->hdc, destination->left, destination->top, destination->right - destination->left,
                         destination->bottom - destination->top, 0, 0, h.biWidth, h.biHeight, image->bits,
                         reinterpret_cast<const BITMAPINFO*>(image->header), DIB_RGB_COLORS, rop) != int(GDI_ERROR);
}

}  // namespace Qvui
