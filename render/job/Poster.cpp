/*
 * Prints a page across several sheets by replaying its recorded item once per tile, each time with
 * a shifted matrix. BeginPosterItem opens the item when a side starts; EndPosterItem closes it
 * and, outside recorded jobs, hands it to OutputPosterTiles, which has the grid computed once and
 * then sends the tiles one by one. The crop marks take a separate path: EmitPosterMarks sets a
 * matrix without enlargement and DrawCropMarks draws the lines. The marks code clears the operator
 * layer's cached state for its own output and puts it back afterwards.
 */
#include "render/job/Poster.h"

#include <algorithm>

#include "framework/util/Log.h"
#include "render/items/DdmItems.h"
#include "render/job/LayoutGeometry.h"
#include "render/job/PageControl.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"

namespace Qvrend {
namespace {

// The item of a poster side keeps its page begin and its page matrix as records: the replay moves the matrix
// for each tile.
constexpr uint32_t kPosterItemKinds = 0x26;
// Room of the set that a recorded job keeps its sides in.
constexpr uint16_t kRecordedItemRoom = 80;
constexpr uint16_t kOpAR = 0x4152;
constexpr DdmId kItemResolution = 20;
// Crop marks are 10 mm long.
constexpr int32_t kMarkLength = 100;
constexpr float kIdentity[6] = {1, 0, 0, 1, 0, 0};

bool ItemOpen(const RenderPdev* pdev) { return (pdev->segmentState & kSegmentItemOpen) == kSegmentItemOpen; }

// Only an exact zero gives 0, without any tolerance: an entry of 0.0001 counts as 1, so
// InitPosterGrid refuses a matrix with even a slight skew.
int Sign(float v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Tenths of a millimetre to points.
float ToPoints(int32_t tenths) { return static_cast<float>(tenths) * 72.0f / 254.0f; }

// The line width of the marks on one axis, in device pixels: a quarter point.
float QuarterPoint(uint32_t resolution) { return static_cast<float>(resolution ? resolution : 600) * 0.25f / 72.0f; }

// A paper extent of the enlarged poster; sizes beyond what the layout can hold are refused.
bool Enlarged(int32_t value, int16_t* out)
{
    // The geometry's fields have 16 bits: 4 tiles of 8000 give 32000 and pass, while 4 of 8200
    // give 32800, above 32767, and are refused instead of wrapping to a negative size. *out is
    // left alone then.
    if (value <= 0 || value > INT16_MAX) return false;
    *out = static_cast<int16_t>(value);
    return true;
}

}  // namespace

int BeginPosterItem(RenderPdev* pdev)
{
    if (!pdev || !pdev->posterOn || pdev->bookletOn || pdev->jobNupCount > 1 || ItemOpen(pdev)) return -1;
    // A job that keeps its pages for the end of the document keeps them all in one set; otherwise each page is
    // written as soon as its side ends, from a set of its own.
    return BeginLaidOutItem(pdev, IsRecordedJob(pdev) ? kRecordedItemRoom : 1, kPosterItemKinds);
}

int EndPosterItem(RenderPdev* pdev)
{
    if (!pdev || !ItemOpen(pdev)) return -1;
    // Read before the item is closed, so that closing and replaying use the same index.
    const uint32_t index = pdev->physicalPageCount;
    int status = PdlSegmentItemEnd(pdev, index);
    // A job that keeps its pages writes them at the end of the document.
    if (IsRecordedJob(pdev)) return status ? -1 : 0;
    // An item that did not close properly is not replayed, but its set is closed all the same, so
    // that a failed page does not leave it open for the next side.
    if (status == 0) status = OutputPosterTiles(pdev, index);
    if (PdlSegmentEnd(pdev) != 0) status = -1;
    return status ? -1 : 0;
}

int OutputPosterTiles(RenderPdev* pdev, uint32_t item)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    // The tiles follow the layout loaded with the item, since the record's current layout may
    // already be that of a later page when a recorded job is written.
    PageLayout copy;
    if (LoadLaidOutItem(pdev, item, &copy) != 0) return -1;
    PosterGrid grid;
    if (ComputePosterGrid(pdev, copy, &grid) != 0) {
        // No tile is placed by a grid that cannot be walked: the page fails whole.
        Qvpf::CLog() << "<OutputPosterTiles> page " << item
                     << " cannot be laid out as poster tiles: its matrix is not axis-aligned or the poster is "
                        "too large\n";
        return -1;
    }
    const uint32_t n = static_cast<uint32_t>(grid.columns) * static_cast<uint32_t>(grid.rows);
    int status = 0;
    // In a reversed job a 2 x 2 poster goes out as tiles 3, 2, 1, 0. The statuses are or-ed, so an
    // early failure still reaches the result.
    for (uint32_t i = 0; i < n; ++i) status |= OutputPosterTile(pdev, grid, item, pdev->reverseOrder ? n - 1 - i : i);
    if (PdlOpResetState(pdev->operatorLayer) != 0) status = -1;
    return status ? -1 : 0;
}

int OutputPosterTile(RenderPdev* pdev, const PosterGrid& grid, uint32_t item, uint32_t n)
{
    if (!pdev || grid.columns < 1 || grid.rows < 1) return -1;
    const auto c = static_cast<uint32_t>(grid.columns), r = static_cast<uint32_t>(grid.rows);
    // Splits n into a column and a row position along the traversal. With 3 columns and 2 rows,
    // tile 4 is column 1, row 1 when columns go first (4 % 3, 4 / 3), but column 2, row 0
    // otherwise (4 / 2, 4 % 2).
    const uint32_t d = grid.columnFirst ? n % c : n / r;
    const uint32_t e = grid.columnFirst ? n / c : n % r;
    // Positions become grid indexes here. With 2 rows, firstRow 1 and rowStep -1, position 0 is
    // row 1 and position 1 is row 0.
    const int32_t g = grid.firstColumn + static_cast<int32_t>(d) * grid.columnStep;
    const int32_t h = grid.firstRow + static_cast<int32_t>(e) * grid.rowStep;
    float m[6] = {};
    bool placed = n < c * r && g >= 0 && h >= 0 && g < grid.columns && h < grid.rows;
    if (placed) {
        std::copy(grid.matrix, grid.matrix + 6, m);
        // The translation is in points, like the tile size, so the shift needs no scaling: a
        // printable width of 2032 tenths is 576 points, and column 1 moves the page 576 points
        // back so that its part lands on the sheet.
        m[4] -= static_cast<float>(g) * grid.tileWidth;
        m[5] -= static_cast<float>(h) * grid.tileHeight;
    }
    // A tile off the grid is still a sheet, left blank, and fails the page.
    const float(*list)[6] = &m;
    const int status = ReplayPage(pdev, item, kReplayPageBegin | kReplayMatrix, kNoItem, pdev->colorMode, -1,
                                  ReplayMatrices{list, 1});
    return placed && status == 0 ? 0 : -1;
}

int ComputePosterGrid(RenderPdev* pdev, const PageLayout& layout, PosterGrid* grid)
{
    if (!pdev || !grid) return -1;
    const int16_t c = layout.posterColumns, r = layout.posterRows;
    if (c < 1 || c > kPosterMaxTiles || r < 1 || r > kPosterMaxTiles) return -1;
    *grid = PosterGrid{};
    grid->columns = c, grid->rows = r;
    const PaperGeometry& out = layout.outputPaper;
    // The enlarged sizes go into a copy; `out` still refers to the caller's layout, so the tile
    // size taken from it below remains that of one sheet.
    PageLayout big = layout;
    PaperGeometry& o = big.outputPaper;
    int32_t width = 0, length = 0;
    // A 2 x 1 poster exchanges its axes: a printable area of 2000 x 2870 gives a poster of 2870 x
    // 4000, with mirrorKind chosen by the orientation. A 2 x 2 poster of the same sheets is 4000 x
    // 5740 with mirrorKind 0.
    if (c == 2 && r == 1) {
        big.mirrorKind = layout.landscape ? 2 : 1;
        width = out.printableLength;
        length = 2 * int32_t{out.printableWidth};
    } else {
        big.mirrorKind = 0;
        width = c * int32_t{out.printableWidth};
        length = r * int32_t{out.printableLength};
    }
    // The offsets are added once around the whole poster, not per tile: a width of 4000 with a
    // left offset of 50 makes a paper 4100 wide. Nothing is lost between adjoining tiles that way.
    if (!Enlarged(width, &o.printableWidth) || !Enlarged(length, &o.printableLength) ||
        !Enlarged(width + 2 * int32_t{out.leftOffset}, &o.width) ||
        !Enlarged(length + 2 * int32_t{out.topOffset}, &o.length))
        return -1;
    if (LayoutPageMatrix(LayoutStateOf(pdev), grid->matrix, big, 0, 0) != 0) return -1;
    grid->tileWidth = ToPoints(out.printableWidth);
    grid->tileHeight = ToPoints(out.printableLength);
    return InitPosterGrid(grid);
}

int InitPosterGrid(PosterGrid* grid)
{
    if (!grid) return -1;
    const int s11 = Sign(grid->matrix[0]), s12 = Sign(grid->matrix[1]);
    const int s21 = Sign(grid->matrix[2]), s22 = Sign(grid->matrix[3]);
    // Each matrix row must have exactly one non-zero entry. 1, 0, 0, 1 and 0, 1, -1, 0 pass; a
    // zero row or a turn by 45 degrees does not.
    if ((s11 != 0) == (s12 != 0) || (s21 != 0) == (s22 != 0)) return -1;
    grid->columnFirst = 1;
    grid->columnStep = 1;
    grid->rowStep = -1;
    // When the two off-diagonal entries have the same sign, as in 0, 1, 1, 0, tiles are numbered
    // along the rows first with the row index rising. A plain quarter turn such as 0, 1, -1, 0 has
    // opposite signs and keeps the order set above.
    if (s12 != 0 && s12 == s21 && !(s11 > 0 && s22 < 0)) {
        grid->rowStep = 1;
        grid->columnFirst = 0;
    }
    grid->firstColumn = 0;
    grid->lastColumn = static_cast<int16_t>(grid->columns - 1);
    // The start must agree with rowStep, or OutputPosterTile would compute rows off the grid: with
    // 3 rows, step -1 runs from 2 to 0 and step 1 from 0 to 2.
    grid->firstRow = grid->rowStep < 0 ? static_cast<int16_t>(grid->rows - 1) : 0;
    grid->lastRow = grid->rowStep < 0 ? 0 : static_cast<int16_t>(grid->rows - 1);
    return 0;
}

int PosterPageMatrix(RenderPdev* pdev, float out[6], uint32_t landscape)
{
    if (!pdev || !out) return -1;
    // Works on a copy in which the page is the output paper itself and zoom, N-up, binding edge
    // and mirroring are neutral, so the job's own layout stays as it is for the pages that follow.
    PageLayout copy = pdev->job.layout;
    copy.paper = copy.outputPaper;
    copy.landscape = landscape;
    copy.rotateKind = 0;
    copy.zoomOn = 0, copy.zoomPercent = 100;
    copy.nupCount = 1, copy.nupColumns = copy.nupRows = 1, copy.nupOrder = 0;
    copy.bindingEdge = 0;
    copy.mirrorKind = 0;
    PaperGeometry& p = copy.paper;
    // With margins equal to the centring offsets, the page's area inside the margins is the
    // sheet's printable area, whatever margins the job has.
    p.leftMargin = p.rightMargin = p.leftOffset;
    p.topMargin = p.bottomMargin = p.topOffset;
    return LayoutPageMatrix(LayoutStateOf(pdev), out, copy, pdev->job.sideCellCount,
                            pdev->job.sheetSide == 1 ? 1 : 0);
}

int EmitPosterMarks(RenderPdev* pdev)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    float m[6];
    if (PosterPageMatrix(pdev, m, pdev->job.layout.landscape) != 0) return -1;
    int status = 0;
    if (pdev->overlayMode) {
        const uint32_t state = pdev->segmentState;
        // The overlay flag holds for this one matrix only; the whole state word is put back
        // afterwards, also when SetPageMatrix fails.
        pdev->segmentState |= kSegmentMatrixOverlay;
        status = SetPageMatrix(pdev, m);
        pdev->segmentState = state;
    } else {
        // The matrix goes out whatever the layer last sent: the page's own was recorded, not sent.
        PdlStateCache& cache = pdev->operatorLayer->state;
        const int32_t valid = cache.valid;
        cache.valid = 0;
        status = PdlOpSetMatrix(pdev->operatorLayer, m);
        cache.valid = valid;
    }
    status |= DrawCropMarks(pdev);
    return status ? -1 : 0;
}

int SetCropMarkStyle(RenderPdev* pdev, int32_t widthX, int32_t widthY)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    PdlOperatorLayer* layer = pdev->operatorLayer;
    const auto resolution = static_cast<int32_t>(GetSettingNumber(pdev, kItemResolution, 0, 0) & 0xFFFF);
    // The dash is made for 600 dpi and scaled in whole pixels: 40 on and 10 off at 600, 80 and 20
    // at 1200, so it keeps its length on paper.
    const float dash[2] = {static_cast<float>(resolution * 40 / 600), static_cast<float>(resolution * 10 / 600)};
    constexpr uint8_t kBlack[3] = {0, 0, 0};
    // One width serves both axes, the mean rounded up: 2 and 3 give 3.
    int status = PdlOpSetLineWidth(layer, static_cast<float>((widthX + widthY + 1) / 2));
    status |= PdlOpSetLineJoin(layer, 2);
    status |= PdlOpSetLineCap(layer, 2);
    status |= PdlOpSetDash(layer, 6, 0, 2, dash);
    status |= PdlOpSetPaintMode(layer, 1);
    status |= PdlOpSetRop(layer, kPdlRopMix, 13);
    status |= PdlOpSetColor(layer, 1, kPdlSpaceRgb, kBlack);
    return status ? -1 : 0;
}

int DrawLine(RenderPdev* pdev, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    PdlOperatorLayer* layer = pdev->operatorLayer;
    // The layer takes path points in sixteenths of a pixel, so pixel 100 is sent as 1600.
    const PdlPoint to{x2 * 16, y2 * 16};
    if (PdlOpMoveTo(layer, PdlPoint{x1 * 16, y1 * 16}) != 0 || PdlOpPolyLineTo(layer, 1, &to) != 0) return -1;
    return PdlOpPaintPath(layer);
}

int DrawCropMarks(RenderPdev* pdev)
{
    if (!pdev || !pdev->operatorLayer || !pdev->dataStream) return -1;
    PdlOperatorLayer* layer = pdev->operatorLayer;
    const PageLayout& layout = pdev->job.layout;
    PdlStateCache& cache = layer->state;
    const int32_t valid = cache.valid;
    // With nothing marked valid, the line style is sent in full and not skipped as already set.
    cache.valid = 0;
    int status = PdlWriteU16(pdev->dataStream, kOpAR) < 0 ? -1 : 0;

    const PaperGeometry& o = layout.outputPaper;
    // Extents follow the page as it is read, so a landscape page swaps the sheet's printable width
    // and length.
    const int32_t across = layout.landscape ? o.printableLength : o.printableWidth;
    const int32_t along = layout.landscape ? o.printableWidth : o.printableLength;
    const int32_t X = ToDeviceUnits(&layout, across, kLayoutAxisX);
    int32_t Y = ToDeviceUnits(&layout, along, kLayoutAxisY);
    const int32_t gx = ToDeviceUnits(&layout, kMarkLength, kLayoutAxisX);
    const int32_t gy = ToDeviceUnits(&layout, kMarkLength, kLayoutAxisY);
    const float t = QuarterPoint(layout.resolutionX), u = QuarterPoint(layout.resolutionY);
    status |= SetCropMarkStyle(pdev, static_cast<int32_t>(t), static_cast<int32_t>(u));
    // Half the line width, rounded up, is the inset that keeps a stroke inside the printable area:
    // 600 dpi gives a width of 2.08 and an inset of 2, 1200 dpi gives 4.17 and 3.
    const auto v = static_cast<int32_t>((t + 1.999f) * 0.5f), w = static_cast<int32_t>((u + 1.999f) * 0.5f);
    // The full extent is kept from before the inset, because the side marks are centred on it.
    const int32_t Y0 = Y;
    Y -= w;
    const int32_t q = X - v, k = gy / 2;
    // Eight lines form the four corners, each running inwards from its corner; the next two are
    // centred on the horizontal edges and the last two on the vertical ones.
    const int32_t lines[12][4] = {
        {v, Y, v + gx, Y},
        {v, Y, v, Y - gy},
        {v, w, v + gx, w},
        {v, w, v, w + gy},
        {q, Y, q - gx, Y},
        {q, Y, q, Y - gy},
        {q, w, q - gx, w},
        {q, w, q, w + gy},
        {X / 2 - gx / 2, Y, X / 2 + gx / 2, Y},
        {X / 2 - gx / 2, w, X / 2 + gx / 2, w},
        {v, Y0 / 2 + k, v, Y0 / 2 - k},
        {q, Y0 / 2 + k, q, Y0 / 2 - k},
    };
    for (const auto& line : lines) status |= DrawLine(pdev, line[0], line[1], line[2], line[3]);

    // The order matters: the matrix goes back to identity while the marks' own cache state still
    // holds, then the earlier flags return, and the reset runs on those.
    status |= PdlOpSetMatrix(layer, kIdentity);
    cache.valid = valid;
    status |= PdlOpResetState(layer);
    return status ? -1 : 0;
}

}  // namespace Qvrend
