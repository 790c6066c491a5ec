// CXDriverPS: the PostScript back-end. It writes program text in device coordinates (dots at the job's print
// quality, y down) into the output owner's buffer; the code that embeds the text sets up the page matrix.
#pragma once

#include <string>

#include "ui/drawing/XDriver.h"

namespace Qvui {

class CXDriverPS : public CXDriver {
public:
    bool GetResolution(const DrawContext* context, int32_t* x, int32_t* y) override;
    // The path stroked: line join, the pen colour's colour block, the pen width, the path, "stroke". False,
    // writing nothing, for a null or empty point list.
    bool StrokePath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                    const BrushInfo* penColor, const PenInfo* pen) override;
    // The path filled (pen and pen colour are not used): the path, "gsave", "initmatrix", the fill's colour
    // block, "fill", "grestore". False, writing nothing, for a null or empty point list.
    bool StrokeAndFillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                           const BrushInfo* penColor, const PenInfo* pen, const BrushInfo* fill) override;
    bool FillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                  const BrushInfo* fill) override;
    // A 24-bit image as one program with its rows in ASCII85; false, writing nothing, for another depth or an
    // image IsDrawableImage refuses.
    bool DrawImage(const DrawContext* context, const ReservedBlock* reserved, const RECT* destination,
                   const ImageRef* image, int32_t unused, DWORD rop) override;
    // One offset: FillPath of the moved points. More: the path text once as the procedure "qvwmoutline", and a
    // procedure "qvwmcopy" that fills it as FillPath does under a translation by the offset on the stack; then one
    // line "dx dy qvwmcopy" per offset. The page shows what a FillPath of each moved copy shows.
    bool FillPathCopies(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                        const std::vector<POINT>& offsets, const BrushInfo* fill) override;
    bool WritesCopiesOnce() const override { return true; }

    // The pieces, for the writers above and their tests: the colour block of a brush (solid: the RGB colour;
    // hatched: the pattern and its colour; another kind: nothing) and the path text.
    static void AppendColorBlock(const BrushInfo& brush, std::string* out);
    static void AppendPathText(const PathPointList& points, std::string* out);
    // ASCII85 of the bytes, as PostScript's ASCII85Decode reads it, with the end-of-data marker.
    static void AppendAscii85(const unsigned char* bytes, size_t count, std::string* out);
};

}  // namespace Qvui
