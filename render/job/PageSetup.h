// The page set-up of a render job: the page's paper and the paper the device prints on as PaperGeometry (tenths of
// a millimetre) from the record's papers, the tray of each sheet side with the cover tray, the input bin byte of a
// tray, and whether the page's images go turned by a quarter turn because the binding edge lies across the sheet.
//
// The record's papers (RenderPdev::inputPaper and outputPaper) are in 1/18432 inch, that is 1/256 point.
// Threads: one record is used by one thread at a time.
#pragma once

#include <cstdint>

#include "render/job/PaperGeometry.h"
#include "win/types.h"

struct DescriptionPaperRecord;

namespace Qvrend {

struct RenderPdev;

// 1/256 point to tenths of a millimetre, truncated, in single precision as the device's own tables were made.
int32_t PaperUnitsToTenths(uint32_t value);

// The page's paper from the record's input paper: sizes, the centred printable area and its margins (edge to
// edge: the whole paper; custom margins when they are on and leave a printable area). orientation: 0 portrait,
// 1 landscape from setting item 7; customSize: the description's paper is a custom size (device code 0xFFFF).
// 0, or -1 without a description paper or for an orientation setting other than 1 or 2.
int ComputePaperGeometry(RenderPdev* pdev, PaperGeometry* paper, uint32_t* orientation, uint32_t* customSize);
// The paper the device prints on, from the record's output paper and setting item 262, never turned. Its bypass
// flag follows the description paper's bypass rule (format level 512 on) and is left as it was otherwise.
// 0, or -1 without a paper.
int ComputeImageableGeometry(RenderPdev* pdev, PaperGeometry* paper);

// The tray of a sheet side: side is the side's index in the job (0 the first), duplex whether two sides make a
// sheet. The tray of the settings, the first side's tray for booklets and N-up, the cover tray for the cover's
// sides; cover mode 1 ends after the cover and whenever the application chose a tray. Sets firstPageTray at the
// first side.
int16_t SelectPageTray(RenderPdev* pdev, uint32_t side, bool duplex);
// The input bin byte of the tray from the description's bin record; pageInputBin takes the tray in every case.
// 0, or -1 when the description has no record for the tray.
int GetInputBinCode(RenderPdev* pdev, uint16_t tray, BYTE* bin);
// Capability 16 is always there; the others as the item resolver answers them.
bool QueryCapability(RenderPdev* pdev, uint32_t capability);

// The page-begin paper code and size of a paper: 'Q' (a custom size) with the geometry's width and length, or the
// description paper's device code (the low byte of its first code). A paper whose nominal size (size pair 1's
// first pair) differs from its device size (the second pair) goes by its code only when that is 'Q': an A4 paper
// (2100 x 2970) then as code 5 without a size. 0, or -1 for a paper that cannot be sent.
int GetPaperCode(const PaperGeometry& paper, const DescriptionPaperRecord* record, BYTE* code, int32_t* size);
// GetPaperCode with the description paper of the record's output paper, the size in millimetres.
int GetPaperOffsets(RenderPdev* pdev, const PaperGeometry& paper, BYTE* code, float* size);

// What the orientation code of a sheet side depends on.
struct SideOrientation {
    uint32_t orientation = 0;  // the layout's: 0 portrait, 1 landscape
    uint16_t nupCount = 1;
    uint32_t cellsRotated = 0;
    bool bookletOn = false;
    bool bookletNup = false;      // booklet with more than one page per cell side
    uint32_t bookletBinding = 0;  // 1 or 2
    bool posterTwoByOne = false;  // a poster of 2 x 1 tiles
};
// The side's orientation code: 1 portrait, 3 landscape, for booklets 1 to 4 by the binding; 0 when unknown.
// Without full (a later side) booklets and N-up leave *code as it is.
void ComputeOrientationCode(const SideOrientation& side, uint32_t* code, bool full);
// The sheet's orientation from the side's code: pages that the device turns by half a turn (setting item 437: 1
// landscape pages, 2 portrait pages, 3 all) swap 1 with 2 and 3 with 4.
uint32_t SheetOrientationCode(uint32_t code, bool pageLandscape, uint8_t rotateKind);

// Whether the staple or punch edge (or the tray's bin record) lies across the sheet's orientation: 1 when the
// edge kind differs from the orientation kind, else 0; the answer becomes imageQuarterTurn. orientation: 0
// portrait, 1 landscape; nupCount 2 and 8 (and booklets) exchange the orientation kinds.
uint32_t CheckBindingRotation(RenderPdev* pdev, const PaperGeometry& paper, const PaperGeometry& outputPaper,
                              uint32_t orientation, uint16_t tray, uint16_t nupCount);

// The job's page layout at its first page: the document's job information record bound to the settings, with
// the job-owner texts of the record's block and copies of its security-marking blocks (whose presence sets
// swbJobFlag and swbOutputCount); the job options again (LoadJobOptions with the settings record and DEVMODE;
// with security-marking data, setting item 1339 is 1 while they are read and then put back), the resolution (setting item 20, 600 when not above 0), the page's paper and orientation, the output
// paper, the tray with the page-begin bin byte and paper code, the values of one page per side, the counters,
// the orientation codes and the colour conversions. Every step runs; 0, or -1 with the reason in the debug log
// when any failed.
int SetupJobFromSettings(RenderPdev* pdev, const void* settings, const DEVMODEW* devmode);
// The page's paper and orientation computed again into the layout, as at a reset between pages, whose newer
// DEVMODE may turn the page. 0, or -1 (the layout unchanged) as ComputePaperGeometry fails.
int RecomputePageGeometry(RenderPdev* pdev);

// What a new sheet side changed: the tray or paper (changed), the output paper's size, the duplex kind; failed
// when the page begin's values cannot be had for the new tray or paper.
struct PageSettingsChange {
    bool changed = false;
    bool sizeChanged = false;
    bool duplexChanged = false;
    bool failed = false;
};
// The duplex kind of a page from the DEVMODE's duplex setting: 2 long edge, 3 short edge, 1 (simplex) else.
uint16_t PageDuplexKindSetting(RenderPdev* pdev);
// At each new sheet side: the tray of per-page trays and covers, the output paper of jobs printed on the page's
// size, the duplex kind of per-page duplex.
PageSettingsChange RefreshPageSettings(RenderPdev* pdev);
// What the orientation code of the record's current side depends on.
SideOrientation SideOrientationOf(const RenderPdev* pdev);

}  // namespace Qvrend
