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

// Whether the staple or punch edge (or the tray's bin record) lies across the sheet's orientation: 1 when the
// edge kind differs from the orientation kind, else 0; the answer becomes imageQuarterTurn. orientation: 0
// portrait, 1 landscape; nupCount 2 and 8 (and booklets) exchange the orientation kinds.
uint32_t CheckBindingRotation(RenderPdev* pdev, const PaperGeometry& paper, const PaperGeometry& outputPaper,
                              uint32_t orientation, uint16_t tray, uint16_t nupCount);

}  // namespace Qvrend
