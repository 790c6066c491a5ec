// The job and page control's part of the render record: the page layout of the job, the counters of sheets and
// pages, and the objects one job owns. The job options it reads are the record's own (render/job/JobOptions.h). RenderPdev holds
// one JobState (RenderPdev::job), zero-filled with the record; ResetPDEV moves it whole to the newer record.
//
// The job options are filled by the job-option loader at the document start and the page layout by the page
// set-up at the first page (JobSetupServices below); the rest belongs to render/job.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace Qvrend {

struct RenderPdev;
struct QvJobInfoData;
struct CompressionCodecTable;

// One paper of the page layout, in tenths of a millimetre, portrait: its size and its printable area
// (offsets of the centred printable area from the left and top edges, and its size), and the margins that
// the page's drawing keeps from the edges.
struct LayoutPaper {
    int32_t width;
    int32_t length;
    int32_t printableLeft;
    int32_t printableTop;
    int32_t printableWidth;
    int32_t printableLength;
    int32_t marginLeft;
    int32_t marginTop;
    int32_t marginRight;
    int32_t marginBottom;
    uint32_t bypass;  // the paper may be fed from the bypass tray
};

// The layout of the job's pages: the paper the application draws on, the paper that is printed, and how one
// goes onto the other. One logical page per sheet side.
struct PageLayout {
    LayoutPaper paper;
    LayoutPaper outputPaper;
    uint32_t landscape;    // the page is drawn landscape
    uint32_t resolutionX;  // dots per inch
    uint32_t resolutionY;
    uint32_t placement;        // where the page sits in its cell: 0 top left, 1 top right, 2 bottom right,
                               // 3 bottom left, 4 centred
    uint8_t paperCode;         // the page-begin paper code of the output paper; 'Q' carries its size
    uint8_t inputBin;          // the page-begin input bin byte
    int16_t tray;              // the tray the pages come from
    uint32_t orientationCode;  // the page-begin orientation code, 1 to 4
    uint32_t duplexKind;       // 0 simplex, 1 short edge, 2 long edge
};

// The two job set-up steps another part of the render side carries out: the job options at every document
// start, and the paper, layout and counters at the first page. Each answers 0, or -1 with the reason in the
// debug log.
struct JobSetupServices {
    int (*loadJobOptions)(RenderPdev* pdev, uint32_t specVersion);
    int (*setupJobFromSettings)(RenderPdev* pdev);
};

struct JobState {
    // What the job's escapes and hand-over data ask of the page control (the job options proper are the
    // RenderPdev's own fields, which LoadJobOptions fills).
    uint32_t formFileDisabled;
    uint32_t pageFrame;
    uint32_t blankLeadingSide;  // 2: a blank side precedes the pages
    uint32_t trailingBlankPage;
    int16_t trailingBlankTray;

    // Page layout.
    PageLayout layout;
    PageLayout savedLayout;  // the job-start copy

    // Counters and page state.
    int32_t bookletSideCount;
    uint16_t sideCellCount;
    uint16_t sheetSide;
    uint16_t physicalPageNumber;
    uint16_t pageDuplexKind;
    uint32_t logicalPageCountValid;
    uint32_t pageMarkState;
    uint32_t pageNotCounted;
    uint16_t pageColorCount;  // colours counted on the last page whose colour was decided
    uint32_t documentCount;

    // What the job holds.
    const JobSetupServices* setup;  // not owned; null: no job can start
    DWORD spoolerJobId;
    DWORD logClock;
    DWORD monitorJobId;
    void* jobMonitor;  // the job-monitor library's handle
    CompressionCodecTable* glyphCodec;
    CompressionCodecTable* bandCodec;
    QvJobInfoData* qvJobInfo;
    uint32_t* colorClassification;
    void* pageFrameState;
    WCHAR outputName[260];  // the second name buffer: empty, the spooler names the output
};

}  // namespace Qvrend
