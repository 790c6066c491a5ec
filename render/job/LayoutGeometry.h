// The geometry of a logical page: the matrix that carries the application's page coordinates onto the sheet, in
// points. It takes the page's paper and printable area, the output paper, the N-up grid and its order, zoom or
// fit to size, binding margins, image shift, half turns and the page's placement in its cell, and composes them
// in a fixed order. The same engine places stamps and headers (a layout of one cell on the output paper); booklet
// imposition (render/job/Imposition.h) replaces the papers by the virtual page of a booklet half.
//
// Values are single-precision floats in device pixels unless said otherwise. Matrices are six floats (m11, m12,
// m21, m22, dx, dy) applied to row vectors; `a then b` applies a first (MultiplyMatrix).
//
// All operations answer 0 on success and -1 on failure unless said otherwise; nothing here divides by a zero
// extent: a layout without resolution, paper, printable area or cells is refused.
#pragma once

#include <cstdint>

#include "render/job/JobState.h"

namespace Qvrend {

struct RenderPdev;

// What the geometry of a page depends on beside its layout.
struct LayoutState {
    bool booklet = false;           // the job is a booklet
    bool stampDrawing = false;      // a stamp or a header is being drawn
    bool headerMode = false;        // headers and footers are being drawn
    bool offsetDrawing = false;     // a stamp is being placed on its booklet cell
    uint16_t logicalPageCount = 0;  // logical pages ended so far
};
LayoutState LayoutStateOf(const RenderPdev* pdev);
// Booklet N-up is on for the layout in this state.
bool BookletNupOn(const LayoutState& state, const PageLayout& layout);

// Tenths of a millimetre to device pixels on an axis of the layout (x: its horizontal resolution, y: its
// vertical one); a resolution of 0 leaves the value as it is. ToDeviceUnits truncates, 0 without a layout.
enum LayoutAxis : uint32_t { kLayoutAxisX = 0, kLayoutAxisY = 1 };
float ToDeviceUnitsF(const PageLayout* layout, int32_t tenths, LayoutAxis axis);
int32_t ToDeviceUnits(const PageLayout* layout, int32_t tenths, LayoutAxis axis);

// A paper and its printable area in device pixels of the layout, as the paper lies (x across, y along).
struct PaperPixels {
    float width = 0, length = 0, x0 = 0, x1 = 0, yA = 0, yB = 0;
};
PaperPixels ToPaperPixels(const PageLayout& layout, const PaperGeometry& paper);

// The values one page matrix is composed of, in device pixels.
struct LayoutParams {
    // The page's paper and printable area, turned for a landscape page (x0..x1 across, yA..yB down).
    float W = 0, H = 0, x0 = 0, yB = 0, x1 = 0, yA = 0;
    // The output paper and its printable area, never turned.
    float outputWidth = 0, outputLength = 0, outX0 = 0, outYB = 0, outX1 = 0, outYA = 0;
    uint8_t rotateKind = 0;
    bool zoomOn = false;
    uint16_t zoomPercent = 100;
    bool fitToSize = false;
    uint16_t scaleA = 10000, scaleB = 10000;  // hundredths of a percent
    bool landscape = false;
    bool nupLandscape = false;
    uint32_t duplexKind = 0;  // 0 simplex, 1 short edge, 2 long edge
    uint32_t nupOrder = 0;
    uint16_t nupCount = 1;
    bool cellsTurnedByCount = false;
    uint16_t columns = 1, rows = 1;
    bool cellsRotated = false;
    uint32_t bindingEdge = 0;
    float marginA = 0, marginB = 0;  // binding margins of the front and the back
    float centringInset = 0;         // 0 outside booklet halves
    bool centring = false;
    uint32_t placement = 0;  // 0 top left, 1 top right, 2 bottom right, 3 bottom left, 4 centred
    float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    bool customPrintableArea = false;
    bool imageableAreaSetting = false;
    uint32_t imageShiftKind = 0;
    float shiftX = 0, shiftY = 0;
};

// The params of the layout: -1 without resolution, or with a paper or printable area of no extent.
int ComputeLayoutParams(const LayoutState& state, LayoutParams* params, const PageLayout& layout);

// The order code of the cells (how the grid is filled): 0 row by row from the top left, 1 column by column, 2 to
// 7 the other corners. N-up counts of 4 and more whose order names no corner fill row by row (code 0).
uint32_t CellOrderCode(uint16_t nupCount, bool cellsRotated, uint32_t order);
// Column and row of the cell with 0-based index j in a grid filled by the code.
void CellPosition(uint32_t code, uint16_t j, uint16_t columns, uint16_t rows, uint16_t* column, uint16_t* row);

// The matrix of the page into cell `cell` (1-based) on side `side` (1 the front, 2 the back), in device pixels of
// the output paper with y growing up; the cell rectangle (x0, y0, x1, y1 with y growing down) when asked. -1 for a
// cell number 0, a grid without cells or a page without extent.
int ComposePageMatrix(float out[6], const LayoutParams& params, uint32_t cell, uint32_t side,
                      float rect[4] = nullptr);
// The composed matrix from the application's coordinates (origin at the printable corner, y growing down) to
// points on the sheet.
void FinalizeMatrix(const PageLayout& layout, const LayoutParams& params, const float m[6], float out[6]);
// The matrix of a page into cell index `cell` (0 to 31) on side 0 (front) or 1 (back), in points; in device
// pixels while booklet N-up is on (the booklet's replay finishes it).
int LayoutPageMatrix(const LayoutState& state, float out[6], const PageLayout& layout, uint32_t cell, uint32_t side);
// The matrix of the record's current logical page: its cell on the open side.
int ComputeCellTransform(RenderPdev* pdev, float out[6]);

// The matrix of a stamp or header on the output paper at device-pixel offsets (x, y); turned: the stamp is
// placed across the sheet (IsReverseSideLayout). -1 as well for offsets that move the output's printable area
// beyond the 16-bit fields of its paper.
int PlaceStampMatrix(RenderPdev* pdev, float out[6], int32_t x, int32_t y, bool turned);
bool IsReverseSideLayout(const RenderPdev* pdev);

}  // namespace Qvrend
