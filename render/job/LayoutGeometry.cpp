/*
 * Computes the matrix that carries a page, stamp or header into one cell of the output sheet. A
 * PageLayout is first turned into pixel values, and layouts without extent are refused there; the
 * steps are then multiplied together in pixels with y growing up, and a last step adds the
 * application's flipped origin and the scale to points. Pages and stamps share this path, a stamp
 * going through it as a one-cell layout built in a copy. The functions keep no state of their own,
 * so the result follows from the layout and the LayoutState taken from the record.
 */
#include "render/job/LayoutGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/job/DocumentFlow.h"
#include "render/job/Imposition.h"
#include "render/job/PageControl.h"
#include "render/pdev/RenderPdev.h"

namespace Qvrend {
namespace {

void Translation(float m[6], float x, float y) { m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1, m[4] = x, m[5] = y; }

// Appends a step: m becomes "m then next". The product is built in a local array, so no element of
// m is overwritten while it is still a factor.
void Then(float m[6], const float next[6])
{
    float out[6];
    MultiplyMatrix(out, m, next);
    std::copy(out, out + 6, m);
}

// The counts that are odd powers of two, whose grid cannot have as many columns as rows. The image
// shift uses this to find which way the pages lie on the sheet.
bool TurnedByCount(uint16_t count) { return count == 2 || count == 8 || count == 32; }

// The binding margin moves the output's printable area away from the binding edge; a back side of a duplex
// sheet has its binding on the other edge, with its own margin.
void ApplyBindingMargin(LayoutParams& q, uint32_t side)
{
    // b numbers the edges so that 3 - b is the opposite one: 0 left, 1 top, 2 bottom, 3 right.
    // Renumbering them would break the mirroring below.
    uint32_t b = 0;
    bool mirrorOnLongEdge = true;
    switch (q.bindingEdge) {
    case 1: b = 0; break;
    case 2: b = 3; break;
    case 3: b = 1, mirrorOnLongEdge = false; break;
    case 4: b = 2, mirrorOnLongEdge = false; break;
    default: return;
    }
    float m = q.marginA;
    // Sides count from 1, so an even side is a back. It takes marginB even when its edge is not
    // mirrored: left and right change places only with long-edge duplex, top and bottom only with
    // short-edge duplex.
    const bool back = q.duplexKind != 0 && side % 2 == 0;
    if (back) {
        m = q.marginB;
        const bool mirrored = mirrorOnLongEdge ? q.duplexKind == 2 : q.duplexKind == 1;
        if (mirrored) b = 3 - b;
    }
    switch (b) {
    case 0:
        if (m > q.outX0) {
            // A margin that already fits in the unprintable border changes nothing. Otherwise the
            // whole area moves and keeps its size, or with centring only the bound edge moves and
            // the area shrinks: with an area of 100 to 4800 and a margin of 250, the result is 250
            // to 4950, or 250 to 4800 with centring.
            if (!q.centring) q.outX1 += m - q.outX0;
            q.outX0 = m;
        }
        if (q.centring) q.outX1 -= q.centringInset;
        break;
    case 1: {
        // With y growing up, the top border is what lies between outYB and the paper's length; g
        // is the part of the margin that this border does not cover.
        const float g = m - (q.outputLength - q.outYB);
        if (g > 0) {
            q.outYB -= g;
            if (!q.centring) q.outYA -= g;
        }
        break;
    }
    case 2:
        if (m > q.outYA) {
            if (!q.centring) q.outYB += m - q.outYA;
            q.outYA = m;
        }
        break;
    default: {
        const float g = m - (q.outputWidth - q.outX1);
        if (g > 0) {
            q.outX1 -= g;
            if (!q.centring) q.outX0 -= g;
        }
        if (q.centring) q.outX0 += q.centringInset;
        break;
    }
    }
}

// How much the page is scaled to fit its cell: 1 with zoom, else the smaller ratio of the cell to the page.
float FitCellScale(const LayoutParams& q, const float cell[4])
{
    // The zoom factor is applied separately by the callers, and it is 1 whenever zoom is off, so
    // zoom and cell fitting never multiply each other.
    if (q.zoomOn) return 1;
    float a, b;
    if (q.customPrintableArea && q.imageableAreaSetting) {
        a = q.landscape ? std::fabs(q.W - q.marginLeft - q.marginRight)
                        : std::fabs(q.H - q.marginTop - q.marginBottom);
        b = q.landscape ? std::fabs(q.H - q.marginTop - q.marginBottom)
                        : std::fabs(q.W - q.marginLeft - q.marginRight);
    } else {
        a = q.landscape ? std::fabs(q.x1 - q.x0) : std::fabs(q.yB - q.yA);
        b = q.landscape ? std::fabs(q.yB - q.yA) : std::fabs(q.x1 - q.x0);
    }
    const float across = std::fabs(cell[2] - cell[0]), along = std::fabs(cell[3] - cell[1]);
    // a is the page's extent along the paper's length and b the one along its width, for both
    // orientations. When exactly one of the two turns is on, the length runs across the cell, so
    // the cell's sides change partners.
    const bool crossed = q.nupLandscape != q.cellsRotated;
    const float p = crossed ? across : along, r = crossed ? along : across;
    if (a <= 0 || b <= 0) return 1;
    // The smaller ratio keeps the whole page inside the cell: a page of 4800 by 6800 in a cell of
    // 2400 by 3000 gives min(3000/6800, 2400/4800), about 0.44.
    return std::min(p / a, r / b);
}

// The cell of number k (1-based) in the output's printable area: x0, y0, x1, y1 with y growing up, so that row 0
// lies at the bottom.
void CellRect(const LayoutParams& q, uint32_t k, float cell[4])
{
    const auto count = static_cast<uint16_t>(q.columns * q.rows);
    // Numbers beyond the grid start again at its first cell: number 5 in a 2 x 2 grid gives j = 0.
    // CellPosition needs this, since it does not bound the index itself.
    const auto j = static_cast<uint16_t>(static_cast<uint16_t>(k - 1) % count);
    uint16_t column = 0, row = 0;
    CellPosition(CellOrderCode(q.nupCount, q.cellsRotated, q.nupOrder), j, q.columns, q.rows, &column, &row);
    const float cw = (q.outX1 - q.outX0) / q.columns, ch = (q.outYB - q.outYA) / q.rows;
    cell[0] = column * cw + q.outX0;
    cell[2] = (column + 1) * cw + q.outX0;
    cell[1] = row * ch + q.outYA;
    cell[3] = (row + 1) * ch + q.outYA;
}

// Brings the page's printable area to the origin so that it extends right and down from there,
// with a quarter turn when page and grid differ in orientation, then scales it and sets it at a
// corner of the cell. AlignTransform later moves it from that corner to its placement.
void CellTransform(const LayoutParams& q, float s, const float cell[4], float k[6])
{
    if (!q.nupLandscape && q.landscape) {
        const float turn[6] = {0, 1, -1, 0, q.yB, -q.x1};
        std::copy(turn, turn + 6, k);
    } else if (q.nupLandscape && !q.landscape) {
        const float turn[6] = {0, -1, 1, 0, -q.yA, q.x0};
        std::copy(turn, turn + 6, k);
    } else {
        Translation(k, -q.x0, -q.yB);
    }
    if (q.fitToSize) {
        // The first scale goes along the page's length, the second across it.
        const float across = (q.landscape ? q.scaleA : q.scaleB) / 10000.0f;
        const float along = (q.landscape ? q.scaleB : q.scaleA) / 10000.0f;
        k[0] *= across, k[2] *= across, k[4] *= across;
        k[1] *= along, k[3] *= along, k[5] *= along;
    } else {
        for (int i = 0; i < 6; ++i) k[i] *= s;
    }
    const float f = q.fitToSize ? 1 : FitCellScale(q, cell);
    if (q.cellsRotated) {
        // The extra quarter turn makes the page extend right and up, so it starts at the cell's
        // lower left corner. The upright case starts at the upper left one. The factor tables in
        // AlignTransform depend on these two starting corners.
        const float place[6] = {0, f, -f, 0, cell[0], cell[1]};
        Then(k, place);
    } else {
        const float place[6] = {f, 0, 0, f, cell[0], cell[3]};
        Then(k, place);
    }
}

// Shifts the page by the room left in its cell. It must get the same s and cell as CellTransform,
// because it works out the placed page's size again from them.
void AlignTransform(const LayoutParams& q, float s, const float cell[4], uint32_t side, float out[6])
{
    uint32_t c = q.placement <= 4 ? q.placement : 0;
    if (side % 2 == 0 && q.duplexKind != 0 && c != 4) {
        // The back side mirrors the placement across the edge the sheet turns on.
        static constexpr uint32_t kRuleA[4] = {1, 0, 3, 2};
        // kRuleA swaps left and right, kRuleB top and bottom. An upright page placed top left (0)
        // goes to top right (1) on the back with long-edge duplex, and to bottom left (3) with
        // short-edge duplex.
        static constexpr uint32_t kRuleB[4] = {3, 2, 1, 0};
        const bool longEdge = q.duplexKind == 2;
        c = longEdge != q.cellsRotated ? kRuleA[c] : kRuleB[c];
    }
    // Indexed by cellsRotated, then placement: the share of the free width and height to move by.
    // Upright pages move right and down from the upper left corner, rotated ones right and up from
    // the lower left.
    static constexpr float kFactors[2][5][2] = {{{0, 0}, {1, 0}, {1, -1}, {0, -1}, {1, -1}},
                                                {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}}};
    const float f = q.fitToSize ? 1 : FitCellScale(q, cell);
    float pw = q.landscape ? q.yB - q.yA : q.x1 - q.x0;
    float ph = q.landscape ? q.x1 - q.x0 : q.yB - q.yA;
    if (q.fitToSize) {
        pw *= q.scaleB / 10000.0f;
        ph *= q.scaleA / 10000.0f;
    } else {
        pw *= s, ph *= s;
    }
    pw *= f, ph *= f;
    if (q.cellsTurnedByCount) std::swap(pw, ph);
    float gx = (q.outX1 - q.outX0) / q.columns - pw;
    float gy = (q.outYB - q.outYA) / q.rows - ph;
    // The gaps may be negative when zoom makes the page larger than its cell. Centring then
    // spreads the overhang evenly: a page 4400 wide in a cell of 2400 has a gap of -2000 and moves
    // by -1000.
    if (c == 4) gx /= 2, gy /= 2;
    Translation(out, kFactors[q.cellsRotated][c][0] * gx, kFactors[q.cellsRotated][c][1] * gy);
}

}  // namespace

LayoutState LayoutStateOf(const RenderPdev* pdev)
{
    LayoutState state;
    if (!pdev) return state;
    state.booklet = pdev->bookletOn != 0;
    state.stampDrawing = IsStampOrHeaderMode(pdev) != 0;
    state.headerMode = pdev->escapeState.headerMode != 0;
    state.offsetDrawing = pdev->escapeState.offsetDrawing != 0;
    state.logicalPageCount = pdev->logicalPageCount;
    return state;
}

// Both conditions must hold, so PlaceStampMatrix can take a stamp off the booklet path by clearing
// bookletNup in its copy while the state still says booklet.
bool BookletNupOn(const LayoutState& state, const PageLayout& layout) { return state.booklet && layout.bookletNup; }

// An inch is 254 tenths of a millimetre: 2100 tenths at 600 dpi are about 4960.6 pixels, which
// ToDeviceUnits cuts to 4960. Without a layout this returns the tenths unchanged, while the
// integer form returns 0.
float ToDeviceUnitsF(const PageLayout* layout, int32_t tenths, LayoutAxis axis)
{
    const uint32_t r = !layout ? 0 : axis == kLayoutAxisX ? layout->resolutionX : layout->resolutionY;
    if (r == 0) return static_cast<float>(tenths);
    return static_cast<float>(tenths) * static_cast<float>(r) / 254.0f;
}

int32_t ToDeviceUnits(const PageLayout* layout, int32_t tenths, LayoutAxis axis)
{
    if (!layout) return 0;
    return static_cast<int32_t>(ToDeviceUnitsF(layout, tenths, axis));
}

PaperPixels ToPaperPixels(const PageLayout& layout, const PaperGeometry& paper)
{
    PaperPixels p;
    p.width = ToDeviceUnitsF(&layout, paper.width, kLayoutAxisX);
    p.length = ToDeviceUnitsF(&layout, paper.length, kLayoutAxisY);
    p.x0 = ToDeviceUnitsF(&layout, paper.leftOffset, kLayoutAxisX);
    p.x1 = p.x0 + ToDeviceUnitsF(&layout, paper.printableWidth, kLayoutAxisX);
    p.yA = ToDeviceUnitsF(&layout, paper.topOffset, kLayoutAxisY);
    p.yB = p.yA + ToDeviceUnitsF(&layout, paper.printableLength, kLayoutAxisY);
    return p;
}

// The checks come before the first write, so a layout refused by them leaves params untouched; a
// failure in the booklet part leaves it half filled. Passing them means that later divisions by
// the resolution are possible.
int ComputeLayoutParams(const LayoutState& state, LayoutParams* params, const PageLayout& l)
{
    if (!params) return -1;
    const PaperGeometry& p = l.paper;
    const PaperGeometry& o = l.outputPaper;
    if (l.resolutionX == 0 || l.resolutionY == 0 || p.width <= 0 || p.length <= 0 || p.printableWidth <= 0 ||
        p.printableLength <= 0 || o.width <= 0 || o.length <= 0 || o.printableWidth <= 0 || o.printableLength <= 0)
        return -1;
    const auto x = [&](int32_t v) { return ToDeviceUnitsF(&l, v, kLayoutAxisX); };
    const auto y = [&](int32_t v) { return ToDeviceUnitsF(&l, v, kLayoutAxisY); };
    LayoutParams& q = *params;
    q = LayoutParams{};
    q.landscape = l.landscape != 0;
    if (!q.landscape) {
        q.W = x(p.width), q.H = y(p.length);
        q.x0 = x(p.leftOffset), q.x1 = q.x0 + x(p.printableWidth);
        q.yA = y(p.topOffset), q.yB = q.yA + y(p.printableLength);
        q.marginLeft = x(p.leftMargin), q.marginRight = x(p.rightMargin);
        q.marginTop = y(p.topMargin), q.marginBottom = y(p.bottomMargin);
    } else {
        // The paper's fields describe it upright. For a landscape page its length becomes the
        // width, converted with the horizontal resolution, and its top offset becomes the left
        // start of the printable area.
        q.W = x(p.length), q.H = y(p.width);
        q.x0 = x(p.topOffset), q.x1 = q.x0 + x(p.printableLength);
        q.yA = y(p.leftOffset), q.yB = q.yA + y(p.printableWidth);
        // The margins keep the names of the upright paper, but left and right now lie along y and
        // top and bottom along x. ComposePageMatrix therefore uses marginBottom horizontally and
        // marginLeft vertically for landscape pages.
        q.marginLeft = y(p.leftMargin), q.marginRight = y(p.rightMargin);
        q.marginTop = x(p.topMargin), q.marginBottom = x(p.bottomMargin);
    }
    const PaperPixels out = ToPaperPixels(l, o);
    q.outputWidth = out.width, q.outputLength = out.length;
    q.outX0 = out.x0, q.outX1 = out.x1, q.outYA = out.yA, q.outYB = out.yB;
    q.rotateKind = l.rotateKind;
    q.zoomOn = l.zoomOn != 0;
    q.zoomPercent = l.zoomPercent;
    q.fitToSize = l.fitToSize != 0;
    q.scaleA = l.scaleX, q.scaleB = l.scaleY;
    q.nupLandscape = l.nupLandscape != 0;
    q.duplexKind = l.duplexKind;
    q.nupOrder = l.nupOrder;
    // Counts of 0 mean a single cell here and for the grid below; they are divisors later on.
    q.nupCount = l.nupCount ? l.nupCount : 1;
    q.cellsTurnedByCount = l.cellsTurnedByCount != 0;
    q.columns = l.nupColumns ? l.nupColumns : 1;
    q.rows = l.nupRows ? l.nupRows : 1;
    q.cellsRotated = l.cellsRotated != 0;
    q.bindingEdge = l.bindingEdge;
    q.marginA = x(l.bindingMargins[0]), q.marginB = x(l.bindingMargins[1]);
    q.centring = l.centring != 0;
    q.placement = l.placement;
    q.customPrintableArea = l.customPrintableArea != 0;
    q.imageableAreaSetting = l.imageableAreaSetting != 0;
    q.imageShiftKind = l.imageShiftKind;
    q.shiftX = x(l.shiftX), q.shiftY = x(l.shiftY);
    if (!BookletNupOn(state, l)) return 0;

    // Booklet N-up: the cells lie on the virtual page of a booklet half.
    q.placement = BookletPlacement(state.logicalPageCount / q.nupCount, q.cellsRotated, l.placement);
    const bool stamp = state.stampDrawing;
    float rect[4], size[2];
    // A stamp's source page becomes the virtual page as well, fitted with the paper's offsets and
    // no gutter. The output below is fitted with its own offsets, which PlaceStampMatrix has moved
    // by the stamp's position.
    if (stamp) {
        if (FitPageToCell(l.resolutionX, o, p.leftOffset, p.topOffset, 0, 0, rect, size) != 0) return -1;
        q.W = size[0], q.H = size[1];
        q.x0 = rect[0], q.yA = rect[1], q.x1 = rect[2], q.yB = rect[3];
    }
    const bool marginOn = (l.gutterOn || l.creepOn) && l.creepMarginOn && !stamp;
    const int16_t gutter = marginOn ? l.gutterWidth : 0;
    const int16_t creepMargin = marginOn && l.creepOn ? l.creepMargin : 0;
    if (FitPageToCell(l.resolutionX, o, o.leftOffset, o.topOffset, gutter, creepMargin, rect, size) != 0) return -1;
    q.outputWidth = size[0], q.outputLength = size[1];
    q.outX0 = rect[0], q.outYA = rect[1], q.outX1 = rect[2], q.outYB = rect[3];
    return 0;
}

uint32_t CellOrderCode(uint16_t nupCount, bool cellsRotated, uint32_t order)
{
    if (nupCount <= 1) return 4;
    if (nupCount == 2) {
        const bool firstKind = order == 1 || order == 3 || order == 4;
        // For two pages the rotation of the cells swaps the two orders: order 3 gives code 5
        // upright and code 1 with rotated cells.
        return firstKind != cellsRotated ? 5 : 1;
    }
    static constexpr uint32_t kUpright[4] = {4, 5, 6, 7};
    static constexpr uint32_t kRotated[4] = {1, 0, 5, 4};
    // Orders that name no corner fill the grid row by row from its first corner.
    if (order < 3 || order > 6) return 0;
    return cellsRotated ? kRotated[order - 3] : kUpright[order - 3];
}

// Codes 4 to 7 count rows from the last one, which CellRect draws at the top. With code 4 in a 2 x
// 2 grid, index 0 is column 0, row 1, and index 2 is column 0, row 0. j must be below columns *
// rows, or the 16-bit subtraction in `last` wraps.
void CellPosition(uint32_t code, uint16_t j, uint16_t columns, uint16_t rows, uint16_t* column, uint16_t* row)
{
    if (columns == 0 || rows == 0) {
        *column = *row = 0;
        return;
    }
    const auto last = [](uint16_t n, uint16_t v) { return static_cast<uint16_t>(n - 1 - v); };
    const auto byRow = static_cast<uint16_t>(j % columns), rowOf = static_cast<uint16_t>(j / columns);
    const auto byColumn = static_cast<uint16_t>(j / rows), inColumn = static_cast<uint16_t>(j % rows);
    switch (code) {
    case 1: *column = byColumn, *row = inColumn; break;
    case 2: *column = last(columns, byRow), *row = rowOf; break;
    case 3: *column = last(columns, byColumn), *row = inColumn; break;
    case 4: *column = byRow, *row = last(rows, rowOf); break;
    case 5: *column = byColumn, *row = last(rows, inColumn); break;
    case 6: *column = last(columns, byRow), *row = last(rows, rowOf); break;
    case 7: *column = last(columns, byColumn), *row = last(rows, inColumn); break;
    default: *column = byRow, *row = rowOf; break;
    }
}

int ComposePageMatrix(float out[6], const LayoutParams& params, uint32_t cell, uint32_t side, float rect[4])
{
    if (!out || cell == 0 || params.columns == 0 || params.rows == 0) return -1;
    if (params.x1 - params.x0 == 0 || params.yB - params.yA == 0) return -1;
    // Binding and image shift move the output area, so they work on a copy and the caller's params
    // stay as they were. Both must come before CellRect, which cuts the cells out of the moved
    // area.
    LayoutParams q = params;
    // Moves the page by the difference between its margins and its printable offsets. With x0 and
    // both margins at 100, H at 7000 and yB at 6900, the step is zero.
    if (!q.landscape) Translation(out, q.marginLeft - q.x0, q.H - q.yB - q.marginTop);
    else Translation(out, q.marginBottom - q.x0, q.H - q.yB - q.marginLeft);
    if (q.bindingEdge != 0) ApplyBindingMargin(q, side);
    if (q.imageShiftKind == 1) {
        const bool along = !q.nupLandscape != TurnedByCount(q.nupCount);
        if (along) {
            q.outX0 += q.shiftX, q.outX1 += q.shiftX;
            q.outYA += q.shiftY, q.outYB += q.shiftY;
        } else {
            // The pages lie across the sheet here, so the shift is turned by a quarter too: with
            // two pages on a grid that is not landscape, a shift of (30, 10) moves the area by
            // (-10, 30).
            q.outX0 -= q.shiftY, q.outX1 -= q.shiftY;
            q.outYA += q.shiftX, q.outYB += q.shiftX;
        }
    }
    if ((q.rotateKind == 1 && q.landscape) || (q.rotateKind == 2 && !q.landscape) || q.rotateKind == 3) {
        // A half turn about the centre of the page's printable area maps that area onto itself, so
        // the cell steps after it need not know of the turn.
        const float turn[6] = {-1, 0, 0, -1, q.x1 + q.x0, q.yA + q.yB};
        Then(out, turn);
    }
    const float s = q.zoomOn ? q.zoomPercent / 100.0f : 1.0f;
    float box[4];
    CellRect(q, cell, box);
    float step[6];
    CellTransform(q, s, box, step);
    Then(out, step);
    AlignTransform(q, s, box, side, step);
    Then(out, step);
    if (rect) {
        // The caller gets the cell with y growing down, so its top comes from box[3]: on a length
        // of 7000, a cell from 3500 to 6900 becomes 100 to 3500. Binding margin and image shift
        // are already included.
        rect[0] = box[0], rect[1] = q.outputLength - box[3];
        rect[2] = box[2], rect[3] = q.outputLength - box[1];
    }
    return 0;
}

// Puts the application's side of the conversion before m and the scale to points after it. out
// must not be the same array as m, because it is written before m is read. The layout's
// resolutions must not be 0.
void FinalizeMatrix(const PageLayout& layout, const LayoutParams& q, const float m[6], float out[6])
{
    // The application's page has its origin at the printable corner and y growing down; the sheet's points
    // grow up from its bottom edge.
    Translation(out, q.x0, q.yA);
    const float flip[6] = {1, 0, 0, -1, 0, q.H};
    Then(out, flip);
    Then(out, m);
    const float points[6] = {72.0f / static_cast<float>(layout.resolutionX), 0, 0,
                             72.0f / static_cast<float>(layout.resolutionY), 0, 0};
    Then(out, points);
}

// Takes the cell and side from 0 and hands them on from 1. The unsigned comparisons also refuse
// negative values that were converted on the way in.
int LayoutPageMatrix(const LayoutState& state, float out[6], const PageLayout& layout, uint32_t cell, uint32_t side)
{
    if (!out || cell > 31 || side > 1) return -1;
    LayoutParams params;
    if (ComputeLayoutParams(state, &params, layout) != 0) return -1;
    float m[6];
    if (ComposePageMatrix(m, params, cell + 1, side + 1) != 0) return -1;
    // The enlarged page of a 2 x 1 poster is turned onto the two sheets that lie across it, a quarter turn one
    // way for a portrait page (kind 1) and the other way for a landscape one (kind 2). The turned printable area
    // starts where the sheets' own does, at the left offset across and the top offset along, whatever the
    // difference between the two offsets.
    const float x0 = params.outX0, x1 = params.outX1, yA = params.outYA, yB = params.outYB;
    if (layout.mirrorKind == 1) {
        // With x0 = 100, yA = 150 and yB = 6750, the corner (100, 6750) lands on (100, 150), the
        // start of the sheet's area. These values come from params, so they hold neither binding
        // margin nor image shift.
        const float turn[6] = {0, 1, -1, 0, x0 + yB, yA - x0};
        Then(m, turn);
    } else if (layout.mirrorKind == 2) {
        const float turn[6] = {0, -1, 1, 0, x0 - yA, yA + x1};
        Then(m, turn);
    }
    // The cells of booklet N-up are recorded in device pixels and made points at their replay; everything else,
    // stamps and headers drawn on the sheet as well, is sent in points.
    if (BookletNupOn(state, layout)) {
        // This matrix also lacks the application's offset and flip, not just the scale to points,
        // so it cannot be used like the finished one.
        std::copy(m, m + 6, out);
        return 0;
    }
    FinalizeMatrix(layout, params, m, out);
    return 0;
}

// A sheetSide of 1 is the back and every other value the front. A sideCellCount above 31 makes the
// call fail.
int ComputeCellTransform(RenderPdev* pdev, float out[6])
{
    if (!pdev) return -1;
    return LayoutPageMatrix(LayoutStateOf(pdev), out, pdev->job.layout, pdev->job.sideCellCount,
                            pdev->job.sheetSide == 1 ? 1 : 0);
}

// Starts from the orientation of the page or grid and flips the answer for each further turn, so
// two flips cancel out: a portrait single-page booklet gives true, and with a 2 x 1 poster on as
// well it gives false again.
bool IsReverseSideLayout(const RenderPdev* pdev)
{
    if (!pdev) return false;
    const PageLayout& l = pdev->job.layout;
    const LayoutState state = LayoutStateOf(pdev);
    const bool b = (pdev->bookletOn ? l.nupLandscape : l.landscape) != 0;
    bool r;
    if (l.cellsTurnedByCount) r = !l.nupLandscape;
    else r = l.nupCount <= 1 ? b : l.nupLandscape != 0;
    if (pdev->bookletOn && !(BookletNupOn(state, l) && state.stampDrawing)) r = !r;
    if (pdev->posterOn && l.posterColumns == 2 && l.posterRows == 1) r = !r;
    return r;
}

// Places the stamp by making page and output the same paper and then moving only the output's
// offsets; the difference between the two becomes the stamp's position. On -1 from the half turns
// at the end, out has already been written and must not be used.
int PlaceStampMatrix(RenderPdev* pdev, float out[6], int32_t x, int32_t y, bool turned)
{
    if (!pdev || !out) return -1;
    const PageLayout& layout = pdev->job.layout;
    if (layout.resolutionX == 0 || layout.resolutionY == 0) return -1;
    const LayoutState state = LayoutStateOf(pdev);
    PageLayout copy = layout;
    copy.paper = copy.outputPaper;
    // Pixels become tenths of a millimetre, 600 pixels at 600 dpi giving 254. The product is
    // formed in 64 bits so that a large offset cannot overflow before the range check.
    const int64_t a = int64_t{x} * 254 / layout.resolutionX;
    const int64_t b = int64_t{y} * 254 / layout.resolutionY;
    // The stamp's origin moves with the output's printable area; an origin beyond what the paper's fields hold
    // is refused rather than wrapped onto another place of the sheet.
    PaperGeometry& o = copy.outputPaper;
    const int64_t left = !turned ? o.leftOffset + a : o.leftOffset + b;
    // The top offset serves as the lower bound of a y that grows up, so subtracting b moves an
    // upright stamp down the sheet. For a turned stamp, x runs up the sheet and y across it.
    const int64_t top = !turned ? o.topOffset - b : o.topOffset + a;
    if (left < INT16_MIN || left > INT16_MAX || top < INT16_MIN || top > INT16_MAX) return -1;
    o.leftOffset = static_cast<int16_t>(left);
    o.topOffset = static_cast<int16_t>(top);
    copy.landscape = turned ? 1 : 0;
    copy.rotateKind = 0;
    copy.zoomOn = 0, copy.zoomPercent = 100;
    copy.fitToSize = 0;
    copy.nupCount = 1, copy.nupColumns = copy.nupRows = 1, copy.nupOrder = 0, copy.cellsTurnedByCount = 0;
    copy.nupLandscape = copy.cellsRotated = turned ? 1 : 0;
    // A header keeps to its booklet cell, and so does a stamp while it is placed on the cell; a stamp itself,
    // and anything placed outside both modes, lies on the sheet.
    if (!state.headerMode && !state.offsetDrawing) copy.bookletNup = 0;
    // These margins cancel the horizontal part of ComposePageMatrix's first step. The bottom
    // margin takes the top offset because a turned page sets marginBottom against x0, which is
    // then that offset. mirrorKind stays in the copy, so a poster's quarter turn applies to stamps
    // too.
    copy.paper.leftMargin = copy.paper.leftOffset, copy.paper.topMargin = copy.paper.topOffset;
    copy.paper.rightMargin = copy.paper.leftOffset, copy.paper.bottomMargin = copy.paper.topOffset;
    copy.bindingEdge = 0;
    copy.imageShiftKind = 0;
    if (LayoutPageMatrix(state, out, copy, 0, pdev->job.sheetSide == 1 ? 1 : 0) != 0) return -1;
    // Asks the original layout, since bookletNup may have been cleared in the copy.
    const bool bookletNupStamp = BookletNupOn(state, layout) && (state.headerMode || state.stampDrawing);
    bool turn;
    if (pdev->bookletOn) {
        turn = !turned && !bookletNupStamp;
    } else {
        const bool applies = (layout.rotateKind == 1 && turned) || (layout.rotateKind == 2 && !turned) ||
                             layout.rotateKind == 3;
        // Outside booklets a stamp follows the page's half turn only with one page per sheet. With
        // several, each page is turned within its own cell and the stamp stays as it is.
        turn = layout.nupCount <= 1 && applies;
    }
    const auto w = static_cast<float>(layout.outputPaper.width), l = static_cast<float>(layout.outputPaper.length);
    if (turn && TurnHalf180(layout, state, out, out, w, l) != 0) return -1;
    if (pdev->bookletOn && layout.bookletBinding == 2 && !bookletNupStamp &&
        TurnHalf180(layout, state, out, out, w, l) != 0)
        return -1;
    return 0;
}

}  // namespace Qvrend
