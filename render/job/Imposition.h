// Imposition: the settings that say how logical pages go onto sheets (N-up, zoom, fit to size, binding, image
// shift, half turns, poster grid, booklet binding, gutter and creep) read into the page layout at the start of a
// job, and the booklet: every page recorded as an item, replayed at the end of the document (or of each subset of
// sheets) two by two onto the halves of landscape sheet sides, in the order that makes the folded stack read page
// after page.
//
// Operations answer 0 on success and -1 on failure unless said otherwise. Settings out of range refuse the job
// at its start; page counts come from the pages recorded, so a booklet costs time and spool space in proportion
// to its pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/job/JobState.h"
#include "render/job/LayoutGeometry.h"

namespace Qvrend {

struct RenderPdev;

// Where ComputeImposition reads the settings: the value of a setting item by number (0 when it cannot be read),
// and the "*MinValue:" and "*MaxValue:" of a named setting (false when it has none).
struct ImpositionSettings {
    void* context = nullptr;
    uint32_t (*item)(void* context, uint32_t id, uint32_t kind, uint32_t size) = nullptr;
    bool (*limits)(void* context, const char* setting, int32_t* minimum, int32_t* maximum) = nullptr;
};
// The job options and description answers ComputeImposition needs.
struct ImpositionJob {
    bool poster = false;
    bool booklet = false;
    uint16_t posterColumns = 1, posterRows = 1;
    uint32_t jobOutputType = 0;
    uint32_t customPrintableArea = 0;
    bool imageableAreaOn = false;  // "ImageableAreaSetting" is "On"
    bool boxPrint = false;         // the description's "*CapSupport_CONST_BOXPRINT:" is "True"
};
// Fills the imposition fields of the layout; -1 with *reason (when given) naming the value out of range.
int ComputeImposition(PageLayout* layout, const ImpositionJob& job, const ImpositionSettings& settings,
                      const char** reason = nullptr);
// ComputeImposition from the record's settings and job options, with the reason in the debug log.
int ComputeImpositionFromSettings(RenderPdev* pdev, PageLayout* layout);

// A booklet page's placement in its half: for an odd page the code mirrored across the fold (turned: with the
// cells rotated), for an even page the code itself; 4 (centred) for a code above 4.
uint32_t BookletPlacement(uint32_t page, bool turned, uint32_t code);
// The virtual page of a booklet half (booklet N-up) at resolution r from the paper's printable area: rect (x0,
// yA, x1, yB) at the offsets (tenths of a millimetre), size (width, length), both in device pixels; the gutter and
// the creep margin (tenths of a millimetre) narrow it. -1 for a paper without printable extent.
int FitPageToCell(uint32_t r, const PaperGeometry& paper, int32_t leftOffset, int32_t topOffset, int32_t gutter,
                  int32_t creepMargin, float rect[4], float size[2]);
// m then a half turn about the middle of a w x l paper (tenths of a millimetre; device pixels for a stamp of a
// booklet N-up job).
int TurnHalf180(const PageLayout& layout, const LayoutState& state, float out[6], const float m[6], float w, float l);

// One subset of a booklet: its first and last page.
struct BookletRange {
    uint32_t first;
    uint32_t last;
};
// Divides n pages into subsets of about `sheets` sheets (4 pages a sheet; 0: one subset), the sheets shared out
// evenly, the first subsets taking one more. Without `out` the number of subsets; with it (room for `capacity`)
// the subsets, from the last element backwards with `reverse`; -1 when they do not fit.
int SplitBooklet(uint32_t pages, bool reverse, uint32_t sheets, BookletRange* out, size_t capacity);
// Sheet sides of the subset of pages first to last; a single-sided cover (first 0) leaves out its back.
int32_t BookletSideCount(uint32_t first, uint32_t last, bool cover);
// The page on half h (0 or 1) of side i, or kBookletEmptyHalf; binding 1 or 2; faceDown: output order.
inline constexpr int32_t kBookletEmptyHalf = -100;
int32_t BookletPagePosition(uint32_t first, uint32_t last, uint32_t side, uint32_t binding, uint32_t half,
                            bool faceDown, bool cover);

// One half of a booklet sheet side, in device pixels on the x axis unless said.
struct BookletParams {
    // The page: the recorded page's paper and printable area (as if portrait), or the virtual page of booklet N-up.
    float W = 0, H = 0, x0 = 0, yB = 0, x1 = 0, yA = 0;
    uint32_t landscape = 0;  // the recorded page's orientation; 0 with booklet N-up
    // The output paper (x across, y along) and its printable area.
    float outW = 0, outH = 0, outX0 = 0, outYB = 0, outX1 = 0, outYA = 0;
    uint32_t nupLandscape = 0;
    float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    uint32_t placement = 0;
    uint16_t resolutionX = 0, resolutionY = 0;
    float gutter = 0, creepMargin = 0, creepSize = 0;
    uint32_t half = 0;
    bool binding2 = false;
    uint8_t rotateKind = 0;
    bool creepMarginOn = false;
    uint32_t imageShiftKind = 0;
    float shiftX = 0, shiftY = 0;
    uint16_t nupCount = 1, creepBase = 0, creepIndex = 0;
};
// The params of a half from the layout copy (its page paper and orientation those of the recorded item) and
// the item's index in the booklet. -1 for a layout without resolution or printable extent.
int BuildBookletParams(BookletParams* params, const RenderPdev* pdev, const PageLayout& layout, uint32_t half,
                       bool binding2, uint32_t item, uint16_t creepBase, uint16_t creepIndex);
// The matrix that places the half's page on the sheet: in points one-up; in device pixels with booklet N-up,
// whose recorded cell matrices are combined with it at replay. -1 for a page or half without extent.
int BookletCellMatrix(float out[6], const BookletParams& params);

// The booklet's recording: an item for every sheet side (its paper and orientation kept with it); the item's
// end, which with manual division writes a completed subset.
int BeginBookletItem(RenderPdev* pdev);
int EndBookletItem(RenderPdev* pdev);
// The recorded booklet written at the end of the document; -1 outside booklet jobs.
int OutputImposedPages(RenderPdev* pdev);
// The recorded pages divided into subsets and written.
int OutputBookletSubsets(RenderPdev* pdev);
// The pages first to last (item indices) written as one folded subset; creepBase: the creep steps of its
// outermost sheet.
int OutputBookletSubset(RenderPdev* pdev, uint32_t first, uint32_t last, uint16_t creepBase);
// One recorded page replayed onto its half of the sheet side, with the replay flags (kReplay…) and the page that
// shares the side (kNoItem for none) for the colour of the side.
int OutputBookletHalf(RenderPdev* pdev, uint32_t half, bool binding2, uint32_t item, uint32_t flags, uint32_t other,
                      uint32_t colourKind, int binOverride, uint16_t creepBase, uint16_t creepIndex);

}  // namespace Qvrend
