// CXDriverPCL: the PCL XL back-end. It writes binary operators (attribute values with their data-type tags, low
// byte first, coordinates as the low 16 bits of the device coordinates) into the output owner's buffer. It draws
// no images.
#pragma once

#include "ui/drawing/XDriver.h"

namespace Qvui {

class CXDriverPCL : public CXDriver {
public:
    bool GetResolution(const DrawContext* context, int32_t* x, int32_t* y) override;
    // The colour space, pen width (2 without a pen), pen source (the pen colour, else the fill colour, else no
    // pen), brush source (the fill, else no brush), the path and PaintPath. A hatch paints solid. False, writing
    // nothing, for a null or empty point list.
    bool StrokeAndFillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                           const BrushInfo* penColor, const PenInfo* pen, const BrushInfo* fill) override;
    bool StrokePath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                    const BrushInfo* penColor, const PenInfo* pen) override;
    bool FillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                  const BrushInfo* fill) override;
    // Writes nothing; false.
    bool DrawImage(const DrawContext* context, const ReservedBlock* reserved, const RECT* destination,
                   const ImageRef* image, int32_t unused, DWORD rop) override;
};

}  // namespace Qvui
