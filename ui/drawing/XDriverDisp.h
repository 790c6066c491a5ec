// CXDriverDisp: the screen back-end; plays paths back through GDI on the context's HDC and stretches images onto
// it. It never writes to an output owner.
#pragma once

#include "ui/drawing/XDriver.h"

namespace Qvui {

class CXDriverDisp : public CXDriver {
public:
    // The screen's LOGPIXELSX and LOGPIXELSY.
    bool GetResolution(const DrawContext* context, int32_t* x, int32_t* y) override;
    // Each false, drawing nothing, when the context, the reserved block, the points or a brush or pen they use is
    // null; else GDI's answer. A hatched fill paints solid.
    bool StrokePath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                    const BrushInfo* penColor, const PenInfo* pen) override;
    bool StrokeAndFillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                           const BrushInfo* penColor, const PenInfo* pen, const BrushInfo* fill) override;
    bool FillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                  const BrushInfo* fill) override;
    // StretchDIBits of the whole image to the rectangle; false for an image IsDrawableImage refuses or GDI_ERROR.
    bool DrawImage(const DrawContext* context, const ReservedBlock* reserved, const RECT* destination,
                   const ImageRef* image, int32_t unused, DWORD rop) override;

private:
    bool Play(HDC hdc, const PathPointList& points, const BrushInfo* penColor, const PenInfo* pen,
              const BrushInfo* fill);
};

}  // namespace Qvui
