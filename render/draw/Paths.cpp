/*
 * Turns the driver interface's path drawing calls and clip objects into operators of the device
 * data stream. RenderPath works in a fixed order: the page is made ready and pending raster
 * flushed, the clip is set, the path is classified, pen and brushes are set, and one of three draw
 * routines writes the shape. The render record carries the clip between calls, and SetClipState
 * changes clipState and clipRect after the matching operator has been written. Path objects and
 * copied records are both read through Runs, which EmitRuns turns into moves, lines, curves and
 * closes. Path coordinates stay in sixteenths of a pixel, except for ellipses and wide lines under
 * a world transform, which go out as floats.
 */
#include "render/draw/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "render/draw/Brushes.h"
#include "render/entry/BitBlt.h"
#include "render/entry/DdiHooks.h"
#include "render/items/DdmItems.h"
#include "render/job/DocumentFlow.h"
#include "render/job/PageControl.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "windows.h"

namespace Qvrend {

namespace {

// Operators this part writes itself.
constexpr uint16_t kOpResetClip = 0x4152;      // "AR": the clip becomes the whole page
constexpr uint16_t kOpClipToPath = 0x4143;     // "AC": the clip becomes the current path
constexpr uint16_t kOpEllipse = 0x4363;        // "Cc": centre, radii, start and end angle
constexpr uint16_t kOpMoveToFloat = 0x4262;    // "Bb"
constexpr uint16_t kOpLineToFloat = 0x4270;    // "Bp"
constexpr uint16_t kOpBezierToFloat = 0x4275;  // "Bu"

// Three points a curve: 21845 x 3 = 65535, so the points of a full operator still fit a u16 count.
constexpr size_t kBezierGroupRun = 21845;  // curves of one Bézier operator
constexpr size_t kMaxRunPoints = 0xFFFF;   // points of one operator (a u16 count)

// The raster-operation byte of each of the 16 binary mix codes (index 0 is code 16, white).
constexpr uint8_t kMixRops[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                  0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

// Cosmetic dashes: the unit of a style entry is setting item 467 (1 to 24, else 24) x resolution / 600 dots.
constexpr DdmId kItemDashUnit = 467;
constexpr DdmId kItemResolution = 20;
constexpr uint32_t kDefaultDashUnit = 24;

// The modes of RenderPath go to PdlOpSetPaintMode unchanged, so this has the same value as
// kPathFill; renumbering the modes would change what is written to the device.
constexpr int kPaintFill = 2;
constexpr int kDashSolid = 1;
constexpr int kDashCustom = 6;
constexpr size_t kMaxDashEntries = 255;

PdlOperatorLayer* Layer(RenderPdev* pdev) { return pdev ? pdev->operatorLayer : nullptr; }

// High byte first, so 0x4152 goes out as 0x41, 0x52. A short write counts as a failure, like a
// missing layer.
int WriteCode(PdlOperatorLayer* layer, uint16_t code)
{
    if (!layer) return -1;
    const uint8_t bytes[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    return PdlWriteBytes(layer->stream, sizeof bytes, bytes) == sizeof bytes ? 0 : -1;
}

// Appends the four bytes of PdlFloatBits, most significant first, in the same byte order as the
// operator codes.
void PutFloat(std::vector<uint8_t>& out, float v)
{
    uint32_t bits = PdlFloatBits(v);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

// An operator built whole, then written as one item.
int WriteOperator(PdlOperatorLayer* layer, const std::vector<uint8_t>& bytes)
{
    if (!layer || bytes.size() > std::numeric_limits<uint32_t>::max()) return -1;
    const auto length = static_cast<uint32_t>(bytes.size());
    return PdlWriteBytes(layer->stream, length, bytes.data()) == static_cast<int>(length) ? 0 : -1;
}

// Shared edges count as inside, so a rectangle is inside itself.
bool RectInside(const RECTL& inner, const RECTL& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool SameRect(const RECTL& a, const RECTL& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECTL CurrentClipRect(const RenderPdev* pdev)
{
    return {pdev->clipRect[0], pdev->clipRect[1], pdev->clipRect[2], pdev->clipRect[3]};
}

// "AR" unless the device has no clip; the state is none afterwards. 1 or 0.
int ResetDeviceClip(RenderPdev* pdev)
{
    if (pdev->clipState == kClipNone) return 1;
    if (WriteCode(Layer(pdev), kOpResetClip) != 0) return 0;
    pdev->clipState = kClipNone;
    return 1;
}

// The runs of a path object or of copied entries, one at a time.
class Runs {
public:
    // A path takes precedence over the entries. Its enumeration position lives in the path object,
    // not here, so enumerating the same path elsewhere while a Runs is in use would lose this
    // one's place.
    Runs(PATHOBJ* path, const CopiedSubPath* entries, uint32_t count) : path_(path), entries_(entries), count_(count)
    {
        if (path_) PATHOBJ_vEnumStart(path_);
    }
    // The next run; false when there is none.
    bool Next(FLONG* flags, ULONG* count, const POINTFIX** points)
    {
        if (path_) {
            if (done_) return false;
            PATHDATA data{};
            // PATHOBJ_bEnum answers FALSE together with the last run, not after it. The run in
            // hand is therefore still delivered, and done_ ends the enumeration on the following
            // call.
            done_ = !PATHOBJ_bEnum(path_, &data);
            // A count without points ends the enumeration. So does a final run with neither points
            // nor flags, which would otherwise be counted as an entry of an empty path.
            if (!data.pptfx && data.count) return false;
            if (!data.count && done_ && !data.flags) return false;
            *flags = data.flags;
            *count = data.count;
            *points = data.pptfx;
            return true;
        }
        if (!entries_ || index_ >= count_) return false;
        const CopiedSubPath& e = entries_[index_++];
        *flags = e.flags;
        *count = e.count;
        *points = e.points;
        // An entry without points is accepted only when its count is 0, as nothing will then be
        // read through the pointer.
        return e.points || !e.count;
    }

private:
    PATHOBJ* path_;
    const CopiedSubPath* entries_;
    uint32_t count_;
    uint32_t index_ = 0;
    bool done_ = false;
};

// The inverse of the linear part of a world transform, for points written under it.
struct Inverse {
    // Row-vector convention: x = px * a + py * c and y = px * b + py * d. Map first divides the
    // fixed-point input by 16, so a coordinate of 24 enters as 1.5 pixels.
    double a, b, c, d;
    void Map(const POINTFIX& p, float* x, float* y) const
    {
        const double px = p.x / 16.0, py = p.y / 16.0;
        *x = static_cast<float>(px * a + py * c);
        *y = static_cast<float>(px * b + py * d);
    }
};

// Splits the points into operators of a two-byte code, a u16 item count and two floats a point. An
// item is one point for lines (perItem 1) and a curve of three points for Béziers (perItem 3).
// count must be a multiple of perItem, which EmitRuns checks beforehand: a remainder would make
// items 0 and the loop would stop advancing.
int WritePointsFloat(PdlOperatorLayer* layer, uint16_t code, const POINTFIX* points, size_t count, size_t perItem,
                     const Inverse& inverse)
{
    std::vector<uint8_t> bytes;
    for (size_t done = 0; done < count;) {
        // With perItem 1, 70000 points become two operators, of 65535 and 4465 items.
        const size_t items = std::min((count - done) / perItem, perItem == 3 ? kBezierGroupRun : kMaxRunPoints);
        bytes.clear();
        bytes.push_back(static_cast<uint8_t>(code >> 8));
        bytes.push_back(static_cast<uint8_t>(code));
        bytes.push_back(static_cast<uint8_t>(items >> 8));
        bytes.push_back(static_cast<uint8_t>(items));
        for (size_t i = 0; i < items * perItem; ++i) {
            float x, y;
            inverse.Map(points[done + i], &x, &y);
            PutFloat(bytes, x);
            PutFloat(bytes, y);
        }
        // These bytes go round the layer's own move, line and curve calls, so the current point it
        // has on record no longer holds. It is dropped before the write, so that a failed write
        // leaves it unknown too.
        layer->currentPointKnown = false;
        if (WriteOperator(layer, bytes) != 0) return -1;
        done += items * perItem;
    }
    return 0;
}

// Copies the coordinates as they are, still in sixteenths of a pixel; only the type changes.
std::vector<PdlPoint> AsPoints(const POINTFIX* points, size_t count)
{
    std::vector<PdlPoint> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = {points[i].x, points[i].y};
    return out;
}

// 'BA' and the runs; with an inverse, the points mapped by it and written as floats.
int EmitRuns(PdlOperatorLayer* layer, Runs& runs, const Inverse* inverse)
{
    if (!layer || PdlOpBeginPath(layer) != 0) return 0;
    FLONG flags = 0;
    ULONG count = 0;
    const POINTFIX* points = nullptr;
    // The point vectors may run out of memory. The exception ends here as an ordinary failure and
    // does not reach the driver's callers.
    try {
        while (runs.Next(&flags, &count, &points)) {
            size_t first = 0;
            // The first point of a run that begins a sub-path is its start and goes out as a move;
            // the others are line or curve points. A run without the flag continues from the last
            // point of the run before it. For example, four points with PD_BEGINSUBPATH and
            // PD_BEZIERS give one move and one curve.
            if ((flags & PD_BEGINSUBPATH) && count > 0) {
                int status;
                if (inverse) {
                    std::vector<uint8_t> bytes{static_cast<uint8_t>(kOpMoveToFloat >> 8),
                                               static_cast<uint8_t>(kOpMoveToFloat)};
                    float x, y;
                    inverse->Map(points[0], &x, &y);
                    PutFloat(bytes, x);
                    PutFloat(bytes, y);
                    layer->currentPointKnown = false;
                    status = WriteOperator(layer, bytes);
                } else {
                    status = PdlOpMoveTo(layer, {points[0].x, points[0].y});
                }
                if (status != 0) return 0;
                first = 1;
            }
            const size_t rest = count - first;
            if (flags & PD_BEZIERS) {
                // Each curve takes two control points and an end point. This is checked before the
                // curves are written, but the path's beginning and its move are already in the
                // stream by then.
                if (rest % 3 != 0) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return 0;
                }
                if (inverse) {
                    if (WritePointsFloat(layer, kOpBezierToFloat, points + first, rest, 3, *inverse) != 0) return 0;
                } else {
                    const std::vector<PdlPoint> p = AsPoints(points + first, rest);
                    // done counts curves, not points, hence the factor of 3 on the pointer.
                    for (size_t done = 0; done < rest / 3;) {
                        const size_t groups = std::min(rest / 3 - done, kBezierGroupRun);
                        if (PdlOpBezierTo(layer, groups, p.data() + done * 3) != 0) return 0;
                        done += groups;
                    }
                }
            } else if (rest) {
                if (inverse) {
                    if (WritePointsFloat(layer, kOpLineToFloat, points + first, rest, 1, *inverse) != 0) return 0;
                } else {
                    const std::vector<PdlPoint> p = AsPoints(points + first, rest);
                    if (PdlOpPolyLineTo(layer, rest, p.data()) != 0) return 0;
                }
            }
            // Both flags are required: a figure is closed at the run that ends its sub-path, so a
            // sub-path spread over several runs is closed once, after its last point.
            if ((flags & (PD_CLOSEFIGURE | PD_ENDSUBPATH)) == (PD_CLOSEFIGURE | PD_ENDSUBPATH) &&
                PdlOpClosePath(layer) != 0)
                return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Sizes of a copied record: entries and points.
uint64_t RecordBytes(uint64_t entries, uint64_t points) { return (2 * entries + points) * 8; }

// The copied record's entries point into the record itself, in order after the entries.
bool LinkPoints(CopiedSubPath* entries, uint32_t count, uint32_t size)
{
    // Recomputes the points pointers from the counts alone, so it can be used after a plain memcpy
    // has brought over pointers into another buffer. It succeeds only if entries and points fill
    // size exactly; on failure, the entries already visited have been changed.
    auto* base = reinterpret_cast<uint8_t*>(entries);
    uint64_t offset = uint64_t{count} * sizeof(CopiedSubPath);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t bytes = uint64_t{entries[i].count} * sizeof(POINTFIX);
        if (offset + bytes > size) return false;
        entries[i].points = reinterpret_cast<POINTFIX*>(base + offset);
        offset += bytes;
    }
    return offset == size;
}

// Both records must have this count and size. The points pointers are left out of the comparison
// because each record points into itself and they differ even for equal paths. The point data lies
// in one block after the entries and is compared in one go.
bool RecordsEqual(const CopiedSubPath* a, const CopiedSubPath* b, uint32_t count, uint32_t size)
{
    for (uint32_t i = 0; i < count; ++i)
        if (a[i].flags != b[i].flags || a[i].count != b[i].count) return false;
    const size_t entries = size_t{count} * sizeof(CopiedSubPath);
    return std::memcmp(reinterpret_cast<const uint8_t*>(a) + entries, reinterpret_cast<const uint8_t*>(b) + entries,
                       size - entries) == 0;
}

// Leaves clipState alone: without a saved copy CompareClipPath cannot answer unchanged, even while
// the state is still kClipPath. The unique value of 0 matches no clip object, since SetClipState
// ignores an iUniq of 0.
void FreeSavedClip(RenderPdev* pdev)
{
    if (pdev->savedClipPath) FreeFromRenderPdev(pdev, pdev->savedClipPath);
    pdev->savedClipPath = nullptr;
    pdev->savedClipSize = 0;
    pdev->savedClipCount = 0;
    pdev->savedClipUniq = 0;
}

// The first run of a path, and whether it is the only one.
bool FirstRun(PATHOBJ* path, PATHDATA* first, bool* only)
{
    // Restarts the path's enumeration, so it must not be called while a Runs over the same path is
    // being read. A FALSE from PATHOBJ_bEnum means that no further run follows.
    PATHOBJ_vEnumStart(path);
    *first = PATHDATA{};
    *only = !PATHOBJ_bEnum(path, first);
    return first->count > 0 && first->pptfx;
}

// The first edge must be horizontal: (0,0), (160,0), (160,80), (0,80) passes, while the same
// rectangle begun along its vertical edge does not and is handled as a general path. Points 1 and
// 3 are then opposite corners. A rectangle of zero width or height passes as well.
bool IsAxisRectangle(const PATHDATA& run)
{
    if (run.count != 4 || !run.pptfx || !(run.flags & PD_CLOSEFIGURE) || (run.flags & PD_BEZIERS)) return false;
    const POINTFIX* p = run.pptfx;
    return p[1].y == p[0].y && p[2].x == p[1].x && p[3].y == p[2].y && p[0].x == p[3].x;
}

bool IsSingleAxisRectangle(PATHOBJ* path)
{
    PATHDATA first;
    bool only = false;
    return FirstRun(path, &first, &only) && only && IsAxisRectangle(first);
}

// A style needs both a count and an array; LA_ALTERNATE is a dash pattern without either.
bool HasDashStyle(const LINEATTRS* la) { return la && ((la->cstyle && la->pstyle) || (la->fl & LA_ALTERNATE)); }

// The linear part of a world transform, and whether it is the identity.
bool WorldMatrix(XFORMOBJ* transform, float m[6])
{
    // Without a transform, or when its kind cannot be had, the identity is assumed and the line is
    // drawn in device units. The translation entries of m are 0 in every case.
    XFORML x{};
    const ULONG kind = transform ? XFORMOBJ_iGetXform(transform, &x) : GX_IDENTITY;
    if (kind == GX_IDENTITY || kind == GX_OFFSET || kind == DDI_ERROR) {
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        std::memcpy(m, identity, sizeof identity);
        return true;
    }
    // A scale keeps only its two factors; translations never change the pen.
    const bool scale = kind == GX_SCALE;
    const float linear[6] = {x.eM11, scale ? 0.0f : x.eM12, scale ? 0.0f : x.eM21, x.eM22, 0, 0};
    std::memcpy(m, linear, sizeof linear);
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1;
}

// True for an axis rectangle that reaches beyond a rectangular clip. Such a fill is cut to the
// clip by arithmetic in DrawRectanglePath, and SetPathClip sets no device clip for it. Both ask
// this function with the same bounds and must keep agreeing, or the fill would go out with neither
// kind of clipping.
bool FitsRectClip(PATHOBJ* path, CLIPOBJ* clip, const RECTL& bounds)
{
    return clip && clip->iDComplexity == DC_RECT && !RectInside(bounds, clip->rclBounds) &&
           IsSingleAxisRectangle(path);
}

RECTL DeviceBounds(PATHOBJ* path)
{
    RECTFX b{};
    PATHOBJ_vGetBounds(path, &b);
    // Left and top are rounded down, while right and bottom go to the pixel after the one they
    // fall in: 31 gives 2, and 32, exactly on a pixel edge, gives 3. The sum is 64 bits wide so
    // that a coordinate near the limit does not overflow.
    auto up = [](FIX v) { return static_cast<LONG>((int64_t{v} + 16) >> 4); };
    return {b.xLeft >> 4, b.yTop >> 4, up(b.xRight), up(b.yBottom)};
}

int SetPathClip(RenderPdev* pdev, PATHOBJ* path, CLIPOBJ* clip, int mode)
{
    // The exceptions for stamps and headers/footers concern their own drawing, which only the page
    // information escapes switch on; IsStampOrHeaderMode stands for all of them here.
    const RECTL bounds = DeviceBounds(path);
    // Without bounds, SetClipState cannot leave out a rectangle clip on the ground that it holds
    // the whole drawing.
    const RECTL* given = IsStampOrHeaderMode(pdev) ? nullptr : &bounds;
    if (mode == kPathFill && FitsRectClip(path, clip, bounds)) clip = nullptr;
    return SetClipState(pdev, clip, given);
}

// elWidth, elStyleState and the style entries are unions: geometric lines use the float member,
// cosmetic lines the integer one. The LA_GEOMETRIC branch decides which is read, and the two must
// not be mixed. Joins, caps and the miter limit are set for geometric lines only.
int SetLineAttributes(RenderPdev* pdev, const LINEATTRS* la)
{
    PdlOperatorLayer* layer = Layer(pdev);
    if (!layer || !la) return 0;
    std::vector<float> dashes;
    float offset = 0;
    if (la->fl & LA_GEOMETRIC) {
        const int join = la->iJoin == JOIN_ROUND ? 2 : la->iJoin == JOIN_BEVEL ? 3 : 1;
        const int cap = la->iEndCap == ENDCAP_ROUND ? 2 : la->iEndCap == ENDCAP_SQUARE ? 3 : 1;
        // Limits below 1 are raised to 1. A NaN fails the comparison and becomes 1 too, while
        // infinity passes it and is refused by the check below.
        const float limit = la->eMiterLimit >= 1.0f ? la->eMiterLimit : 1.0f;
        const float width = la->elWidth.e;
        if (!std::isfinite(width) || !std::isfinite(limit)) return 0;
        if (PdlOpSetLineJoin(layer, join) != 0 || PdlOpSetLineCap(layer, cap) != 0 ||
            PdlOpSetMiterLimit(layer, limit) != 0 || PdlOpSetLineWidth(layer, width) != 0)
            return 0;
        if (la->cstyle && la->pstyle) {
            if (la->cstyle > kMaxDashEntries) return 0;
            for (ULONG i = 0; i < la->cstyle; ++i) dashes.push_back(la->pstyle[i].e);
            offset = la->elStyleState.e;
        }
    } else {
        if (PdlOpSetLineWidth(layer, static_cast<float>(la->elWidth.l)) != 0) return 0;
        if (la->fl & LA_ALTERNATE) {
            dashes = {1, 1};
            offset = static_cast<float>(la->elStyleState.l);
        } else if (la->cstyle && la->pstyle) {
            if (la->cstyle > kMaxDashEntries) return 0;
            // Only the low byte of the setting counts. Anything outside 1 to 24, including 0 for a
            // missing value, becomes 24.
            uint32_t unit = GetSettingNumber(pdev, kItemDashUnit, 0, 0) & 0xFF;
            if (unit < 1 || unit > 24) unit = kDefaultDashUnit;
            // Multiplied before the integer division, so that fractions are cut only once. A unit
            // of 24 is 24 dots at 600 and 12 at 300; style entries 3 and 1 at 600 then become
            // dashes of 72 and 24 dots.
            const int64_t dots = int64_t{unit} * (GetSettingNumber(pdev, kItemResolution, 0, 0) & 0xFFFF) / 600;
            for (ULONG i = 0; i < la->cstyle; ++i)
                dashes.push_back(static_cast<float>(static_cast<int64_t>(la->pstyle[i].l) * dots));
            offset = static_cast<float>(static_cast<int64_t>(la->elStyleState.l) * dots);
        }
    }
    // A line without a style sets solid explicitly, so that the dashes of an earlier line do not
    // carry over.
    if (dashes.empty()) return PdlOpSetDash(layer, kDashSolid, 0, 0, nullptr) == 0 ? 1 : 0;
    for (float d : dashes)
        if (!std::isfinite(d)) return 0;
    if (!std::isfinite(offset)) return 0;
    // Entries 4, 2 with a starting gap mean 4 off, 2 on. Rotated they are 2, 4, that is 2 on, 4
    // off, and an offset raised by 2 skips the first dash, so the line begins with the gap of 4.
    // This also holds for an odd number of entries.
    if (la->fl & LA_STARTGAP) {
        // The pattern starts with a gap: the last entry comes first and the offset moves by it.
        std::rotate(dashes.rbegin(), dashes.rbegin() + 1, dashes.rend());
        offset += dashes.front();
    }
    return PdlOpSetDash(layer, kDashCustom, offset, static_cast<int>(dashes.size()), dashes.data()) == 0 ? 1 : 0;
}

// The mode picks the parts: line attributes and pen brush unless it is a plain fill, fill brush
// and fill rule unless it is a plain stroke. la is thus needed for strokes only, and fillOptions
// is not looked at for them.
int SetPathBrushes(RenderPdev* pdev, BRUSHOBJ* strokeBrush, const LINEATTRS* la, BRUSHOBJ* fillBrush, POINTL* origin,
                   MIX mix, FLONG fillOptions, int mode)
{
    PdlOperatorLayer* layer = Layer(pdev);
    if (!layer) return 0;
    if (mode != kPathFill && !SetLineAttributes(pdev, la)) return 0;
    // The low byte of the mix is the foreground code and the next byte the background code.
    // Masking with 15 turns code 16 into index 0. A mix of 0x0D0D selects entry 13 twice and gives
    // 0xF0F0.
    const uint32_t rop = uint32_t{kMixRops[(mix >> 8) & 15]} << 8 | kMixRops[mix & 15];
    if (mode != kPathFill && !SetBrush(pdev, kBrushTargetPen, origin, strokeBrush, &rop)) return 0;
    if (mode != kPathStroke) {
        if (!SetBrush(pdev, kBrushTargetFill, origin, fillBrush, &rop)) return 0;
        int rule;
        if (fillOptions == FP_ALTERNATEMODE) rule = 1;
        else if (fillOptions == FP_WINDINGMODE) rule = 2;
        else return 0;
        if (PdlOpSetFillRule(layer, rule) != 0) return 0;
    }
    return 1;
}

// The bounds are in sixteenths of a pixel, the operator takes pixels. A left of 16 and a right of
// 176 give a half width of 5 and a centre at 1 + 5 = 6.
int DrawEllipse(PdlOperatorLayer* layer, int paintMode, const RECTFX& b)
{
    if (PdlOpSetPaintMode(layer, paintMode) != 0) return 0;
    const double w = (static_cast<double>(b.xRight) - b.xLeft) / 16 / 2;
    const double h = (static_cast<double>(b.yBottom) - b.yTop) / 16 / 2;
    // An ellipse without width or height has no usable radius and goes out as the flat rectangle
    // of its bounds, which PdlOpRectangle takes in sixteenths of a pixel.
    if (w > 0 && h > 0) {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(kOpEllipse >> 8), static_cast<uint8_t>(kOpEllipse)};
        for (double v : {b.xLeft / 16.0 + w, b.yTop / 16.0 + h, w, h, 0.0, 360.0})
            PutFloat(bytes, static_cast<float>(v));
        return WriteOperator(layer, bytes) == 0 ? 1 : 0;
    }
    return PdlOpRectangle(layer, {b.xLeft, b.yTop, b.xRight, b.yBottom}) == 0 ? 1 : 0;
}

int DrawRectanglePath(RenderPdev* pdev, PATHOBJ* path, CLIPOBJ* clip, int mode)
{
    PdlOperatorLayer* layer = Layer(pdev);
    PATHDATA first;
    bool only = false;
    if (!layer || mode < kPathStroke || mode > kPathStrokeAndFill || !FirstRun(path, &first, &only) || !only ||
        !IsAxisRectangle(first))
        return 0;
    if (PdlOpSetPaintMode(layer, mode) != 0) return 0;
    // Opposite corners, in either direction of travel, hence the min and max below. They are
    // copied out before FitsRectClip enumerates the path again.
    const POINTFIX a = first.pptfx[1], b = first.pptfx[3];
    PdlRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (r.left == r.right && r.top == r.bottom) {
        // A zero-size rectangle still marks its point: a sixteenth of a pixel each way.
        r.right += 1;
        r.bottom += 1;
    }
    if (mode == kPathFill && FitsRectClip(path, clip, DeviceBounds(path))) {
        const RECTL& c = clip->rclBounds;
        // The clip is in whole pixels, the rectangle in sixteenths: a clip of 10 to 50 cuts 0 to
        // 1600 down to 160 to 800. The products are 64 bits wide, as a large clip coordinate times
        // 16 would overflow 32 bits.
        const int64_t left = std::max<int64_t>(r.left, int64_t{c.left} * 16);
        const int64_t top = std::max<int64_t>(r.top, int64_t{c.top} * 16);
        const int64_t right = std::min<int64_t>(r.right, int64_t{c.right} * 16);
        const int64_t bottom = std::min<int64_t>(r.bottom, int64_t{c.bottom} * 16);
        // Nothing of the rectangle lies inside the clip: nothing is drawn.
        if (left >= right || top >= bottom) return 1;
        // The casts lose nothing: after the test above, all four values lie within the original
        // 32-bit rectangle.
        r = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
             static_cast<int32_t>(bottom)};
    }
    return PdlOpRectangle(layer, r) == 0 ? 1 : 0;
}

int DrawGeneralPath(RenderPdev* pdev, PATHOBJ* path, const LINEATTRS* la, XFORMOBJ* transform, int mode)
{
    PdlOperatorLayer* layer = Layer(pdev);
    if (!layer) return 0;
    // A fill has no pen, so the world transform plays no part and la, which may be null in this
    // mode, is not read.
    if (mode == kPathFill) {
        Runs runs(path, nullptr, 0);
        if (!EmitRuns(layer, runs, nullptr)) return 0;
        return PdlOpSetPaintMode(layer, kPaintFill) == 0 && PdlOpPaintPath(layer) == 0 ? 1 : 0;
    }
    float world[6];
    // For a cosmetic line WorldMatrix is not called and world stays unset; identity is true then,
    // and the determinant below does not read it.
    const bool identity = !(la->fl & LA_GEOMETRIC) || WorldMatrix(transform, world);
    const double det = identity ? 0 : double{world[0]} * world[3] - double{world[1]} * world[2];
    if (identity || !std::isfinite(det) || std::fabs(det) < 1e-12) {
        // A pen in device units; a world transform that cannot be inverted leaves it so as well.
        Runs runs(path, nullptr, 0);
        if (!EmitRuns(layer, runs, nullptr)) return 0;
        return PdlOpSetPaintMode(layer, mode) == 0 && PdlOpPaintPath(layer) == 0 ? 1 : 0;
    }
    // A wide line of a world transform: its width, joins and dashes are the world's, so the page transform
    // becomes the world's followed by the page's while it is painted. The path is given in device pixels and
    // the printer maps it by that transform when it paints, so its points go out mapped back into the world's
    // units (the inverse of the world transform).
    const Inverse inverse{world[3] / det, -world[1] / det, -world[2] / det, world[0] / det};
    // With a world transform that doubles both axes, det is 4 and the inverse has 2 / 4 = 0.5 on
    // its diagonal. A path coordinate of 1600 is pixel 100 and goes out as 50.0, which the doubled
    // transform brings back to 100.
    Runs runs(path, nullptr, 0);
    if (!EmitRuns(layer, runs, &inverse)) return 0;
    float page[6], combined[6];
    // The page matrix is copied before it is replaced, because this copy is what gets put back
    // after painting.
    std::memcpy(page, layer->state.pageMatrix, sizeof page);
    CombineTransforms(combined, world, page);
    int status = SetPageMatrix(pdev, combined);
    if (status == 0 && (PdlOpSetPaintMode(layer, mode) != 0 || PdlOpPaintPath(layer) != 0)) status = -1;
    // Put back even when setting the combined matrix or painting failed, since later drawings rely
    // on the page's own matrix. A failure to restore it fails the call.
    if (SetPageMatrix(pdev, page) != 0) status = -1;
    return status == 0 ? 1 : 0;
}

}  // namespace

void CombineTransforms(float out[6], const float m[6], const float p[6])
{
    // The result is built in a local array, so out may be the same array as m or p. Doubling
    // followed by a page scale of 3 with offset (10, 20) gives a scale of 6 with offset (10, 20);
    // the page's offset is not scaled by m.
    const float r[6] = {
        m[0] * p[0] + m[1] * p[2], m[0] * p[1] + m[1] * p[3],        m[2] * p[0] + m[3] * p[2],
        m[2] * p[1] + m[3] * p[3], m[4] * p[0] + m[5] * p[2] + p[4], m[4] * p[1] + m[5] * p[3] + p[5],
    };
    std::memcpy(out, r, sizeof r);
}

// The first of two passes: its size and count are what CopyPathRecords expects for the same path.
// On failure the count stays 0.
uint32_t MeasurePath(PATHOBJ* path, uint32_t* count)
{
    if (count) *count = 0;
    if (!path || !count) return 0;
    Runs runs(path, nullptr, 0);
    FLONG flags;
    ULONG n;
    const POINTFIX* points;
    uint64_t entries = 0, total = 0;
    while (runs.Next(&flags, &n, &points)) {
        ++entries;
        total += n;
        // An entry takes 16 bytes and a point 8, so 2 entries with 5 points need (4 + 5) * 8 = 72
        // bytes. The sum is checked at each run, so the 64-bit totals cannot wrap before the limit
        // is noticed.
        if (RecordBytes(entries, total) > std::numeric_limits<uint32_t>::max()) return 0;
    }
    if (!entries) return 0;
    *count = static_cast<uint32_t>(entries);
    return static_cast<uint32_t>(RecordBytes(entries, total));
}

int CopyPathRecords(void* buffer, PATHOBJ* path, uint32_t size, uint32_t count)
{
    if (!buffer || !path || size == 0 || count == 0 || uint64_t{count} * sizeof(CopiedSubPath) > size) return 0;
    std::memset(buffer, 0, size);
    auto* entries = static_cast<CopiedSubPath*>(buffer);
    auto* base = static_cast<uint8_t*>(buffer);
    uint64_t offset = uint64_t{count} * sizeof(CopiedSubPath);
    Runs runs(path, nullptr, 0);
    FLONG flags;
    ULONG n;
    const POINTFIX* points;
    uint32_t i = 0;
    while (runs.Next(&flags, &n, &points)) {
        const uint64_t bytes = uint64_t{n} * sizeof(POINTFIX);
        // Checked before anything of the run is written, so a path that yields more than was
        // measured cannot write past the buffer.
        if (i >= count || offset + bytes > size) return 0;
        entries[i] = {flags, n, reinterpret_cast<POINTFIX*>(base + offset)};
        if (bytes) std::memcpy(base + offset, points, bytes);
        offset += bytes;
        ++i;
    }
    // A path that yields less than was measured fails as well: count and size must both be used up
    // exactly.
    return i == count && offset == size ? 1 : 0;
}

int EmitPath(PdlOperatorLayer* layer, PATHOBJ* path, const CopiedSubPath* entries, uint32_t count)
{
    Runs runs(path, entries, count);
    return EmitRuns(layer, runs, nullptr);
}

// Works on a path object, or on the caller's copied record when path is null. Either way an
// unchanged answer needs clipState to be kClipPath: a saved copy can outlive a change of the
// device's clip to a rectangle or to none, and equality with it then says nothing about the
// device. The copied record must not be the saved one, which is freed before the new copy is made.
int CompareClipPath(RenderPdev* pdev, PATHOBJ* path, const CopiedSubPath* copy, uint32_t size, uint32_t count)
{
    if (!pdev) return kClipCompareFailed;
    if (!path) {
        // The size must be what the entries' counts make: nothing beyond it is read.
        if (!copy || !count || size < uint64_t{count} * sizeof(CopiedSubPath)) return kClipCompareFailed;
        uint64_t points = 0;
        for (uint32_t i = 0; i < count; ++i) points += copy[i].count;
        if (RecordBytes(count, points) != size) return kClipCompareFailed;
        if (pdev->clipState == kClipPath && pdev->savedClipPath && pdev->savedClipSize == size &&
            pdev->savedClipCount == count &&
            RecordsEqual(static_cast<const CopiedSubPath*>(pdev->savedClipPath), copy, count, size))
            return kClipUnchanged;
        FreeSavedClip(pdev);
        void* saved = AllocFromRenderPdev(pdev, size);
        if (!saved) return kClipNotSaved;
        // The copy's points lie after its entries in the same order: the new copy's entries point into it.
        std::memcpy(saved, copy, size);
        // After the memcpy the pointers still refer to the caller's record; they must be
        // redirected before that record goes away.
        if (!LinkPoints(static_cast<CopiedSubPath*>(saved), count, size)) {
            FreeFromRenderPdev(pdev, saved);
            return kClipCompareFailed;
        }
        pdev->savedClipPath = saved;
        pdev->savedClipSize = size;
        pdev->savedClipCount = count;
        return kClipSaved;
    }
    uint32_t entries = 0;
    const uint32_t bytes = MeasurePath(path, &entries);
    if (!bytes) return kClipCompareFailed;
    if (pdev->clipState == kClipPath && pdev->savedClipPath && pdev->savedClipSize == bytes &&
        pdev->savedClipCount == entries) {
        // The path is copied aside first, so the saved copy is still intact for the comparison,
        // and stays so if the enumeration does not match its measure.
        std::unique_ptr<uint8_t[]> temporary(new (std::nothrow) uint8_t[bytes]);
        if (!temporary) {
            // The caller will send this path to the device without keeping it. If the old copy
            // stayed, a later call would compare against a clip that the device no longer has.
            FreeSavedClip(pdev);
            return kClipNotSaved;
        }
        if (!CopyPathRecords(temporary.get(), path, bytes, entries)) return kClipCompareFailed;
        auto* saved = static_cast<CopiedSubPath*>(pdev->savedClipPath);
        const auto* fresh = reinterpret_cast<const CopiedSubPath*>(temporary.get());
        if (RecordsEqual(saved, fresh, entries, bytes)) return kClipUnchanged;
        std::memcpy(saved, fresh, bytes);
        // The pointers just copied refer to the temporary buffer, which is freed on return.
        LinkPoints(saved, entries, bytes);
        return kClipSaved;
    }
    FreeSavedClip(pdev);
    void* saved = AllocFromRenderPdev(pdev, bytes);
    if (!saved) return kClipNotSaved;
    if (!CopyPathRecords(saved, path, bytes, entries)) {
        FreeFromRenderPdev(pdev, saved);
        return kClipCompareFailed;
    }
    pdev->savedClipPath = saved;
    pdev->savedClipSize = bytes;
    pdev->savedClipCount = entries;
    return kClipSaved;
}

void ResetClipState(RenderPdev* pdev)
{
    if (!pdev) return;
    // This also clears the saved unique value, so a clip object used before the reset is not taken
    // for the device's clip by its number alone.
    FreeSavedClip(pdev);
    pdev->clipState = kClipUnknown;
}

int SetClipState(RenderPdev* pdev, CLIPOBJ* clip, const RECTL* bounds, const CopiedSubPath* copy, uint32_t copySize,
                 uint32_t copyCount)
{
    PdlOperatorLayer* layer = Layer(pdev);
    if (!layer) return 0;
    // An unknown state is settled first, so the code below deals only with none, rectangle and
    // path. The rectangle branch relies on this, as it has no reset of its own for an unknown
    // state.
    if (pdev->clipState == kClipUnknown) {
        if (WriteCode(layer, kOpResetClip) != 0) return 0;
        pdev->clipState = kClipNone;
    }
    if (!clip || clip->iDComplexity == DC_TRIVIAL) return ResetDeviceClip(pdev);

    if (clip->iDComplexity == DC_RECT) {
        const RECTL& c = clip->rclBounds;
        // The edges may come in either order; they are sorted, since the inside tests assume left
        // <= right and top <= bottom.
        const RECTL r{std::min(c.left, c.right), std::min(c.top, c.bottom), std::max(c.left, c.right),
                      std::max(c.top, c.bottom)};
        // A drawing that lies inside the clip needs none.
        if (bounds && RectInside(*bounds, r)) return ResetDeviceClip(pdev);
        if (pdev->clipState == kClipRect && SameRect(CurrentClipRect(pdev), r)) return 1;
        // A rectangle inside the current one narrows it; any other begins from the whole page.
        if ((pdev->clipState == kClipRect && !RectInside(r, CurrentClipRect(pdev))) || pdev->clipState == kClipPath) {
            if (!ResetDeviceClip(pdev)) return 0;
        }
        // From a clip of 0 to 100 each way, 10 to 50 is written directly. Going back from 10 to 50
        // to 0 to 100 needs the reset above first.
        if (PdlOpSetClipRect(layer, {r.left, r.top, r.right, r.bottom}) != 0) return 0;
        pdev->clipState = kClipRect;
        pdev->clipRect[0] = r.left;
        pdev->clipRect[1] = r.top;
        pdev->clipRect[2] = r.right;
        pdev->clipRect[3] = r.bottom;
        return 1;
    }
    if (clip->iDComplexity != DC_COMPLEX) return 0;

    if (copy && (!copyCount || !copySize)) return 0;
    // The engine gives a clip region a new unique value whenever it changes: the clip object the device's
    // clip path came from, unchanged, needs neither its path nor a comparison.
    if (!copy && clip->iUniq && pdev->clipState == kClipPath && pdev->savedClipUniq == clip->iUniq) return 1;
    // The path from CLIPOBJ_ppoGetPath belongs to the caller and must be given back with
    // EngDeletePath. The holder does so on each return below; with a copied record it stays null
    // and frees nothing.
    struct PathHolder {
        PATHOBJ* path = nullptr;
        ~PathHolder()
        {
            if (path) EngDeletePath(path);
        }
    } own;
    if (!copy) {
        own.path = CLIPOBJ_ppoGetPath(clip);
        if (!own.path) return 0;
    }
    // A null own.path is what makes CompareClipPath use the copied record.
    const int compared = CompareClipPath(pdev, own.path, copy, copySize, copyCount);
    if (compared == kClipCompareFailed) return 0;
    if (compared == kClipUnchanged) {
        // A different clip object, or a new state of the same one, turned out to have the same
        // path. Keeping its number lets the next call stop at the test above, without fetching the
        // path.
        if (!copy) pdev->savedClipUniq = clip->iUniq;
        return 1;
    }
    // Until the new path has been made the clip, the state is now none, so a failure below cannot
    // make the next call take this clip for the one in force.
    if (!ResetDeviceClip(pdev)) return 0;
    int written;
    // A saved copy is written from the saved copy itself, so the device receives exactly the data
    // that later calls are compared with.
    if (compared == kClipSaved)
        written =
            EmitPath(layer, nullptr, static_cast<const CopiedSubPath*>(pdev->savedClipPath), pdev->savedClipCount);
    else written = EmitPath(layer, own.path, copy, copyCount);
    if (!written || PdlOpSetPaintMode(layer, kPaintFill) != 0 || WriteCode(layer, kOpClipToPath) != 0) return 0;
    pdev->clipState = kClipPath;
    // Only a kept copy of the object's own path may stand for the object later.
    pdev->savedClipUniq = !copy && compared == kClipSaved ? clip->iUniq : 0;
    return 1;
}

// Ellipse and rectangle mean that one operator can draw the whole path; whatever is in doubt falls
// back to general. For strokes, an ellipse must have a plain cosmetic line, and a rectangle must
// be undashed.
int ClassifyPath(PATHOBJ* path, const LINEATTRS* lineAttributes, XFORMOBJ* transform, int mode)
{
    if (!path) return kPathGeneral;
    if (mode == kPathFill) {
        if (path->fl & PO_ELLIPSE) return kPathEllipse;
        return IsSingleAxisRectangle(path) ? kPathRectangle : kPathGeneral;
    }
    const bool geometric = lineAttributes && (lineAttributes->fl & LA_GEOMETRIC);
    const bool dashed = HasDashStyle(lineAttributes);
    if ((path->fl & PO_ELLIPSE) && !dashed && !geometric) return kPathEllipse;
    if (dashed || !IsSingleAxisRectangle(path)) return kPathGeneral;
    float world[6];
    // A wide line under a world transform needs the matrix change that only DrawGeneralPath makes,
    // so even a rectangle takes that way.
    if (geometric && !WorldMatrix(transform, world)) return kPathGeneral;
    return kPathRectangle;
}

int RenderPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
               LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG fillOptions,
               int mode)
{
    RenderPdev* pdev = RenderPdevOf(surface);
    if (!pdev) return -1;  // ERROR_INVALID_PARAMETER is set
    // Pending raster goes out before this path, or the path would end up beneath an image that was
    // drawn earlier.
    if ((pdev->stateFlags & kStateJobFailed) || PrepareDrawing(pdev) != 0 || FlushPendingRaster(pdev, 1) != 0) {
        // No page can be drawn on: the job failed or was never begun.
        SetLastError(ERROR_INVALID_FUNCTION);
        return -1;
    }
    if (!path || mode < kPathStroke || mode > kPathStrokeAndFill || (mode != kPathFill && !lineAttributes)) return 0;
    // The clip comes before the drawing's own path is begun, because a complex clip writes a path
    // of its own into the same stream.
    if (!SetPathClip(pdev, path, clip, mode)) return 0;
    const int kind = ClassifyPath(path, lineAttributes, transform, mode);
    LINEATTRS attributes{};
    if (lineAttributes) attributes = *lineAttributes;
    if (kind == kPathRectangle && mode != kPathFill) {
        PATHDATA first;
        bool only = false;
        // The answer needs no check: ClassifyPath has just found this path to be a single run of
        // four points.
        FirstRun(path, &first, &only);
        const POINTFIX a = first.pptfx[1], b = first.pptfx[3];
        // The corners coincide, so the rectangle has no size, and it gets a round join. Only the
        // local copy is changed; the caller's line attributes stay as they were.
        if (a.x == b.x && a.y == b.y) attributes.iJoin = JOIN_ROUND;
    }
    if (!SetPathBrushes(pdev, strokeBrush, lineAttributes ? &attributes : nullptr, fillBrush, brushOrigin, mix,
                        fillOptions, mode))
        return 0;
    int drawn;
    if (kind == kPathEllipse) {
        RECTFX bounds{};
        PATHOBJ_vGetBounds(path, &bounds);
        drawn = DrawEllipse(pdev->operatorLayer, mode, bounds);
    } else if (kind == kPathRectangle) {
        drawn = DrawRectanglePath(pdev, path, clip, mode);
    } else {
        drawn = DrawGeneralPath(pdev, path, lineAttributes, transform, mode);
    }
    return drawn ? 1 : 0;
}

}  // namespace Qvrend
