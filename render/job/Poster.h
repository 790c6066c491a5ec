// Posters: each logical page enlarged over a grid of 1 to 4 x 1 to 4 sheets. Every page is recorded as an item
// when its sheet side begins and replayed when the side ends, once per tile, each time with the page matrix moved
// so that the tile's part of the enlarged page falls on the sheet. With crop marks every tile sheet also gets
// dashed corner and middle marks at the edges of its printable area, so that the tiles can be trimmed and joined.
//
// Matrices are six floats (m11, m12, m21, m22, dx, dy) applied to row vectors, in points unless said otherwise.
// All operations answer 0 on success and -1 on failure unless said otherwise.
#pragma once

#include <cstdint>

#include "render/job/JobState.h"

namespace Qvrend {

struct RenderPdev;

// The tiles of one replayed page.
struct PosterGrid {
    float matrix[6] = {};                 // the whole page on the whole poster
    float tileWidth = 0, tileHeight = 0;  // the output paper's printable area, points
    int16_t columns = 1, rows = 1;
    uint32_t columnFirst = 1;  // tiles are numbered along columns first
    int16_t firstColumn = 0, lastColumn = 0, columnStep = 1;
    int16_t firstRow = 0, lastRow = 0, rowStep = -1;
};

// The largest poster grid either way.
inline constexpr int16_t kPosterMaxTiles = 4;

// Opens the side's item of a poster job: refused in booklet jobs, with more than one page to a side, or with an
// item open. Its page's paper and orientation are kept with it for the replay.
int BeginPosterItem(RenderPdev* pdev);
// Ends the side of a poster job: the item is closed and, unless the job keeps its pages for the end of the
// document, written now as its tiles and the set closed.
int EndPosterItem(RenderPdev* pdev);
// Replays one recorded page as all its tiles, last first in a reversed job; the other tiles are still written
// when one fails.
int OutputPosterTiles(RenderPdev* pdev, uint32_t item);
// Replays tile n (0 to columns x rows - 1) of the grid.
int OutputPosterTile(RenderPdev* pdev, const PosterGrid& grid, uint32_t item, uint32_t n);
// The grid of a page laid out by `layout` (the job's layout with the page's paper and orientation): -1 for a grid
// beyond 4 x 4, a poster too large for the layout's sizes, or a matrix that is not axis-aligned.
int ComputePosterGrid(RenderPdev* pdev, const PageLayout& layout, PosterGrid* grid);
// The traversal of the grid from its matrix; -1 (the grid left unusable) when the matrix is not axis-aligned.
int InitPosterGrid(PosterGrid* grid);
// Crop marks for the current sheet side: the matrix of the output paper without enlargement, then the marks.
int EmitPosterMarks(RenderPdev* pdev);
// The matrix for drawing on the output paper without enlargement, the page turned for `landscape`.
int PosterPageMatrix(RenderPdev* pdev, float out[6], uint32_t landscape);
// The twelve mark lines; every line is attempted even after a write failed.
int DrawCropMarks(RenderPdev* pdev);
// The line style of the marks: width, round join and cap, the dash, stroking, copy-pen and black.
int SetCropMarkStyle(RenderPdev* pdev, int32_t widthX, int32_t widthY);
// One stroked line between two points in device pixels.
int DrawLine(RenderPdev* pdev, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

}  // namespace Qvrend
