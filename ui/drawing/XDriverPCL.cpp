/*
 * Turns point lists into PCL XL operators, each written after the attributes it takes. StrokePath
 * and FillPath are StrokeAndFillPath with the missing parts null. That method first sets colour
 * space, pen and brush, then builds the path element by element and paints it, sending each piece
 * through WriteBytes.
 */
#include "ui/drawing/XDriverPCL.h"

#include <cstdint>
#include <vector>

namespace Qvui {
namespace {

// Data-type tags, the attribute tag and the operators and attributes written here.
constexpr uint8_t kUByte = 0xC0, kUInt16 = 0xC1, kUByteArray = 0xC8, kSInt16XY = 0xD3, kAttribute = 0xF8;
// Operators come first, then the attribute names that follow kAttribute, and last the value given
// for the colour space.
constexpr uint8_t kSetColorSpace = 0x6A, kSetPenWidth = 0x7A, kSetPenSource = 0x79, kSetBrushSource = 0x63,
                  kNewPath = 0x85, kPaintPath = 0x86, kCloseSubPath = 0x84, kSetCursor = 0x6B, kLinePath = 0x9B,
                  kBezierPath = 0x93;
constexpr uint8_t kColorSpace = 0x03, kNullBrush = 0x04, kNullPen = 0x05, kRGBColor = 0x0B, kPenWidth = 0x4B,
                  kPoint = 0x4C, kEndPoint = 0x45, kControlPoint1 = 0x51, kControlPoint2 = 0x52;
constexpr uint8_t kRGB = 0x02;

// Appends the tag, then x and y, low byte first. For example, x = 300 (0x012C) becomes 2C 01 and
// -1 becomes FF FF. The tag marks signed 16-bit values, so only -32768 to 32767 keep their
// meaning.
void XY(std::vector<uint8_t>* out, const PathPoint& p)
{
    const auto x = uint16_t(uint32_t(p.x) & 0xFFFF), y = uint16_t(uint32_t(p.y) & 0xFFFF);
    out->insert(out->end(), {kSInt16XY, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)});
}

// An array of three bytes, its length itself a tagged byte, then the attribute and the operator
// op. A COLORREF keeps red in its low byte, so 0x000080FF is written as FF 80 00.
std::vector<uint8_t> RGBColor(COLORREF c, uint8_t op)
{
    return {kUByteArray, kUByte,    3, uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF),
            kAttribute,  kRGBColor, op};
}

}  // namespace

bool CXDriverPCL::GetResolution(const DrawContext* context, int32_t* x, int32_t* y)
{
    return PrinterResolution(context, x, y);
}

bool CXDriverPCL::StrokeAndFillPath(const DrawContext* /*context*/, const ReservedBlock* /*reserved*/,
                                    const PathPointList* points, const BrushInfo* penColor, const PenInfo* pen,
                                    const BrushInfo* fill)
{
    if (!points || points->empty()) return false;
    bool ok = true;
    auto write = [&](const std::vector<uint8_t>& bytes) {
        // WriteBytes runs before ok is tested, so later pieces are still attempted after a failure
        // and the result reports whether all were written.
        ok = WriteBytes(bytes.data(), int32_t(bytes.size())) && ok;
    };
    write({kUByte, kRGB, kAttribute, kColorSpace, kSetColorSpace});
    const auto width = uint16_t(pen ? uint32_t(pen->width) & 0xFFFF : 2);
    write({kUInt16, uint8_t(width), uint8_t(width >> 8), kAttribute, kPenWidth, kSetPenWidth});
    // With a fill but no pen colour the outline is stroked in the fill's colour, so FillPath also
    // paints an edge, 2 units wide because it passes no pen. Only when both are null is the null
    // pen written.
    if (penColor || fill) write(RGBColor((penColor ? penColor : fill)->color, kSetPenSource));
    else write({kUByte, 0, kAttribute, kNullPen, kSetPenSource});
    if (fill) write(RGBColor(fill->color, kSetBrushSource));
    else write({kUByte, 0, kAttribute, kNullBrush, kSetBrushSource});
    write({kNewPath});
    std::vector<uint8_t> element;
    ForEachPathElement(*points, [&](PathElement e, const PathPoint* p, bool close) {
        // One vector serves all elements, and clearing it keeps its storage.
        element.clear();
        switch (e) {
        case PathElement::Move:
            XY(&element, p[0]);
            element.insert(element.end(), {kAttribute, kPoint, kSetCursor});
            break;
        case PathElement::Line:
            XY(&element, p[0]);
            element.insert(element.end(), {kAttribute, kEndPoint, kLinePath});
            break;
        case PathElement::Bezier:
            // Each point is written before the attribute that names it: first and second control
            // point, then the end point, all consumed by the one operator.
            XY(&element, p[0]);
            element.insert(element.end(), {kAttribute, kControlPoint1});
            XY(&element, p[1]);
            element.insert(element.end(), {kAttribute, kControlPoint2});
            XY(&element, p[2]);
            element.insert(element.end(), {kAttribute, kEndPoint, kBezierPath});
            break;
        case PathElement::Empty: break;
        }
        // An empty element writes no point, yet its close bit still closes the subpath.
        if (!element.empty()) write(element);
        if (close) write({kCloseSubPath});
    });
    write({kPaintPath});
    return ok;
}

bool CXDriverPCL::StrokePath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                             const BrushInfo* penColor, const PenInfo* pen)
{
    // The null fill selects the null brush, so the interior stays unpainted.
    return StrokeAndFillPath(context, reserved, points, penColor, pen, nullptr);
}

bool CXDriverPCL::FillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                           const BrushInfo* fill)
{
    return StrokeAndFillPath(context, reserved, points, nullptr, nullptr, fill);
}

bool CXDriverPCL::DrawImage(const DrawContext* /*context*/, const ReservedBlock* /*reserved*/,
                            const RECT* /*destination*/, const ImageRef* /*image*/, int32_t /*unused*/, DWORD /*rop*/)
{
    return false;
}

}  // namespace Qvui
