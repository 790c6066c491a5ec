// The papers of a render record: the input paper (the paper of the settings, turned for landscape) and the
// output paper (the sheet the printer feeds), each with its printable rectangle and the render description's
// paper record that the page control reads later; and the printable area that GDIINFO and the
// GetPDEVAdjustment sizes are made of.
//
// A paper is found from the settings ("PaperSize", "OutputPaperSize" and their attributes), the spooler's form
// of the paper, the render description's paper records (by number; 262 is the description's custom paper),
// the custom-size settings, and, when nothing else answers, the default paper.
//
// Units: geometry in a PaperRecord is in 1/18432 inch; paper records of the description, form sizes, custom
// sizes, margins and the printable area in tenths of a millimetre.
#pragma once

#include <cstdint>

#include "win/types.h"

struct DescriptionFile;
struct DescriptionPaperRecord;

namespace Qvrend {

struct RenderPdev;
struct UserPaperMargins;

// One paper of the render record. paper is owned by the render record: RenderDisablePdev releases it.
struct PaperRecord {
    WCHAR formName[32];  // the spooler form or the text of setting item 19; terminated
    char keyword[32];    // the "PaperSize" (input) or "OutputPaperSize" (output) keyword; terminated
    LONG left;           // printable rectangle from the paper's top-left corner
    LONG top;
    LONG right;
    LONG bottom;
    LONG width;  // paper width and length
    LONG length;
    uint32_t turned;        // 1 when turned for landscape
    uint32_t defaultPaper;  // 1 when made from the default paper because the wanted one was not there
    DescriptionPaperRecord* paper;
};

// The printable area in tenths of a millimetre: the paper (W, H), the printable size (w, h) and its offset
// (x, y) from the paper's top-left corner.
struct PrintableArea {
    LONG paperWidth;
    LONG paperHeight;
    LONG width;
    LONG height;
    LONG x;
    LONG y;
};

// Conversions into 1/18432 inch from thousandths and from tenths of a millimetre (single precision,
// truncated).
LONG ThousandthsToPaperUnits(int32_t value);
LONG TenthsToPaperUnits(int32_t value);

// Fills the record's input and output papers (the input paper turned when setting item 7 is 2); 1, or 0 when
// even the default paper cannot be read.
int LoadPaperRecords(RenderPdev* record);
// The description's paper record of that id; the reader's status (0 found, *paper set; kDescriptionNotFound
// when no record has the id); 1 when an argument is missing.
WORD FindPaperRecordById(DescriptionFile* ddd, DescriptionFile* cdd, WORD paperId, DescriptionPaperRecord** paper);
// Both values lie between the record's paper size and its largest size, inclusive (in 1/18432 inch).
bool IsPaperSizeInRange(const DescriptionPaperRecord* paper, LONG width, LONG length);
// The record made from the description's paper: its name, size and margins (all 0 with edge), not turned; the
// paper stays in the record.
void BuildPaperRecord(DescriptionPaperRecord* paper, PaperRecord* out, bool edge);
// The printable area of the record's input paper with the edge-to-edge settings and the user margins (when
// given and setting item 387 is 1). false when a form-based paper's description record or form size cannot be
// read.
bool ComputePrintableArea(RenderPdev* record, const UserPaperMargins* margins, PrintableArea* area);

}  // namespace Qvrend
