// Sheet sides and logical pages of a job of one logical page per sheet side: the page-begin and page-end
// operators, the page matrix that carries the application's page onto the sheet, the print-mode flags and
// the default font of a page.
//
// All operations answer 0 on success and -1 on failure unless said otherwise.
#pragma once

#include <cstdint>

#include "render/job/JobState.h"
#include "render/job/LayoutGeometry.h"

namespace Qvrend {

struct RenderPdev;

inline constexpr uint16_t kOpLogicalPageEnd = 0x4642;   // "FB"
inline constexpr uint16_t kOpPhysicalPageEnd = 0x4544;  // "ED"
inline constexpr uint16_t kOpDualColor = 0x454A;        // "EJ"

// Opens a sheet side and begins its page.
int StartLogicalPage(RenderPdev* pdev);
// Ends the open logical page (or writes an empty one when none was begun), counts it and ends the side when
// its cells are full.
int EndLogicalPage(RenderPdev* pdev);
// Ends the open sheet side; fails while a logical page is open.
int EndPhysicalPage(RenderPdev* pdev);
int EmitPageBegin(RenderPdev* pdev);
// "Ec", "AA" and "EJ" of a page begin, and the page's entry in the job information.
int EmitPageSetup(RenderPdev* pdev, uint8_t colour, uint8_t bin, uint8_t paperCode, float width, float length,
                  uint32_t orientationCode);
int EmitLogicalPageEnd(RenderPdev* pdev);
int EmitPhysicalPageEnd(RenderPdev* pdev);
int EmitPageTransform(RenderPdev* pdev);
int EmitPrintModeFlags(RenderPdev* pdev);
int SelectDefaultFont(RenderPdev* pdev);
int ResetGraphicsState(RenderPdev* pdev, bool force);
// The page matrix, written only while a sheet side is open; always 0.
int SetPageMatrix(RenderPdev* pdev, const float matrix[6]);

// Whether a tray can feed the paper (null: any paper): a bin and the job's media type that the description
// marks unusable, the bypass tray for a paper that may not go through it, are refused.
bool IsPaperSourceUsable(RenderPdev* pdev, const PaperGeometry* paper, int bin);
// Whether the description's record for the value of setting 32770 (bin) or 32771 (media type) is usable; a
// value without a record is.
bool IsDescriptionEntryUsable(RenderPdev* pdev, uint16_t value, uint16_t setting);
// Kind 0 or 1 (the end of a side, the end of the document): whether the back of the open duplex sheet must be
// written empty; kind 2 (after a cover): whether the cover sheet gets an empty back.
bool NeedsDuplexBackface(RenderPdev* pdev, int kind);
// On a back-side position, the empty back side; otherwise nothing.
int SkipDuplexBackface(RenderPdev* pdev, bool force);
// One complete empty page from the tray: the layout's bin byte for the layout's tray, the description's bin for
// another (the automatic tray's when the description has none for it); the page is closed in every case.
int EmitBlankPage(RenderPdev* pdev, int16_t tray);
// "FC": the device completes the sheet itself; the paper remembered by the replay is forgotten with it.
int EmitSideEnd(RenderPdev* pdev);
// Ends the side of a sheet that a blank page from `tray` began: "FC" on devices that take it, else an empty
// back side when NeedsDuplexBackface(kind) asks for one.
int FinishSheetSide(RenderPdev* pdev, int16_t tray, int kind);
// Per-page duplex before a blank page of a job that is not recorded: "FC" where the output paper follows the
// page's and differs from it (the output paper then becomes the page's), or the first page's print mode.
int UpdatePageDuplex(RenderPdev* pdev);
// The print mode ("FH") of a page duplex kind: 1 simplex, 2 long edge, 3 short edge; nothing for another kind.
int EmitDuplexPrintMode(RenderPdev* pdev, uint32_t kind);
// The blank sheets due before the next sheet (RenderPdev::sheetCount + 1), each once. With *openItem the
// side's recorded item is opened first (and *openItem cleared), so that the sheet goes into it.
int InsertSheets(RenderPdev* pdev, bool* openItem);

// Starts recording the side as item `index` with the record kinds. With colour counting the side's colour
// usage starts anew and counts up to the job's limit; without, it is left as it is.
int BeginSideItem(RenderPdev* pdev, uint32_t index, uint32_t recordKinds);
// Opens the side's item (its index the side's number) in a job whose pages are laid out anew at their replay
// (booklets, posters): a set with room for `room` items first when none is open; the page's paper and orientation
// are kept with the item. LoadLaidOutItem gives the job's layout with the paper and orientation of an item.
int BeginLaidOutItem(RenderPdev* pdev, uint16_t room, uint32_t recordKinds);
int LoadLaidOutItem(RenderPdev* pdev, uint32_t item, PageLayout* layout);

// A recorded job (stored pages, form registration) records every side and writes it at the end of the
// document.
bool IsRecordedJob(const RenderPdev* pdev);
// The recorded sides once for each copy the driver makes, last first for a reversed job, between the blank
// front cover (cover mode 2) and the back cover, which change places in a reversed job.
int OutputStoredPages(RenderPdev* pdev);
// The recorded items in page order, or last first for a reversed job.
int OutputPagesInOrder(RenderPdev* pdev);
// The blank front cover of a job that is not recorded, at its start: a page from the cover tray and the end of
// its side.
int EmitFrontCover(RenderPdev* pdev);
// The blank back cover after the last page; on the last page's tray its sheet is finished first.
int EmitBackCover(RenderPdev* pdev);

// Automatic colour: each sheet side is recorded while it is drawn, and written out with the colour found.
// The page begin of a side that is recorded as a record, else written.
int EmitPageRecord(RenderPdev* pdev, uint8_t colour, uint8_t bin, uint8_t paperCode, float width, float length,
                   uint32_t orientationCode);
// Ends the recorded item of the side and writes it out with its colour.
int FlushSegmentPage(RenderPdev* pdev);
// An item number with this bit set stands for none.
inline constexpr uint32_t kNoItem = 0x8000;
// Replay flags: what the records of an item give back.
inline constexpr uint32_t kReplayPageBegin = 0x01;
inline constexpr uint32_t kReplayLogicalEnd = 0x02;
inline constexpr uint32_t kReplayPhysicalEnd = 0x04;
inline constexpr uint32_t kReplayMatrix = 0x08;
inline constexpr uint32_t kReplayAR = 0x10;
// The colour byte of a page from its item (and a second one printed with it; kNoItem for none) under the
// colour kind (0 as found, 1 black and white unless known, 2 colour, 3 unspecified); -1 for a colour mode the
// byte cannot say.
int DeterminePageColor(RenderPdev* pdev, uint8_t* colour, uint32_t item, uint32_t other, uint32_t colourKind);
// The matrices a replayed page matrix is combined with (a booklet half's); count 0 keeps the recorded ones.
struct ReplayMatrices {
    const float (*m)[6] = nullptr;
    uint32_t count = 0;
};
int ReplayPage(RenderPdev* pdev, uint32_t item, uint32_t flags, uint32_t other, uint32_t colourKind, int binOverride,
               ReplayMatrices matrices = {});
// Copies one recorded item to the printer, its records made into operators as the flags ask. The operator
// layer's state cache is off while it runs and back as it was on every way out.
int ReplaySegment(RenderPdev* pdev, uint32_t item, uint32_t flags, uint8_t colour, int binOverride,
                  ReplayMatrices matrices = {});

// The "EJ" colour bits of a dual-colour job; 0 for none.
uint8_t DualColorBits(uint32_t dualColor, uint32_t dualColorMode);

// Matrices: six floats (m11, m12, m21, m22, dx, dy) applied to row vectors; `a then b` applies a first.
void MultiplyMatrix(float out[6], const float a[6], const float b[6]);

}  // namespace Qvrend
