// The job and page control's part of the render record: the page layout of the job, the counters of sheets and
// pages, and the objects one job owns. The job options it reads are the record's own (render/job/JobOptions.h). RenderPdev holds
// one JobState (RenderPdev::job), zero-filled with the record; ResetPDEV moves it whole to the newer record.
//
// The job options are filled by the job-option loader at the document start and the page layout by the page
// set-up at the first page (JobSetupServices below); the rest belongs to render/job.
#pragma once

#include <cstdint>

#include "render/job/PaperGeometry.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;
struct QvJobInfoData;
struct CompressionCodecTable;
struct BandSpoolState;
struct BandQueue;
struct FormOverlay;

// The layout of the job's pages: the paper the application draws on, the paper that is printed, and how one
// goes onto the other (tenths of a millimetre). The page set-up fills it at the first page of a job, its
// imposition values (N-up, zoom, fit to size, binding, image shift, turns, booklet) from the settings
// (render/job/Imposition.h). Copies of it travel with recorded items.
struct PageLayout {
    PaperGeometry paper;
    uint32_t landscape;  // the page is drawn landscape
    PaperGeometry outputPaper;
    uint8_t rotateKind;    // setting item 437: 0 none, 1 landscape pages, 2 portrait pages, 3 all turned 180°
    uint32_t duplexKind;   // 0 simplex, 1 short edge, 2 long edge
    uint32_t bindingEdge;  // 0 none, 1 left, 2 right, 3 top, 4 bottom
    int16_t bindingMargins[2];
    uint32_t zoomOn;
    uint16_t zoomPercent;
    uint32_t fitToSize;
    uint16_t scaleX;  // hundredths of a percent
    uint16_t scaleY;
    uint32_t centring;
    int16_t tray;  // the tray the pages come from
    uint32_t nupOrder;
    uint16_t nupCount;
    uint32_t cellsTurnedByCount;  // the grid's cells have the other orientation than the sheet
    uint16_t nupColumns;
    uint16_t nupRows;
    uint32_t nupLandscape;
    uint32_t cellsRotated;
    uint32_t resolutionX;  // dots per inch
    uint32_t resolutionY;
    int16_t posterColumns;
    int16_t posterRows;
    uint32_t placement;  // where the page sits in its cell: 0 top left, 1 top right, 2 bottom right,
                         // 3 bottom left, 4 centred
    uint32_t customPrintableArea;
    uint32_t imageableAreaSetting;  // "ImageableAreaSetting" is "On"
    uint32_t imageShiftKind;        // 1 or 2, else 0
    int16_t shiftX;
    int16_t shiftY;
    uint16_t mirrorKind;
    // What the page begin sends for the layout's tray and output paper.
    uint8_t paperCode;  // 'Q' carries its size
    uint8_t inputBin;
    float paperSize[2];        // millimetres; 0 x 0 for a paper the device knows by its code
    uint32_t orientationCode;  // 1 portrait, 3 landscape, 2 and 4 turned
    // Booklet imposition: the booklet's own binding, the gutter between its halves and the creep that moves the
    // pages of outer sheets away from the fold (tenths of a millimetre); all 0 outside booklets.
    uint32_t bookletBinding;  // 1 or 2
    uint32_t bookletNup;      // the booklet's pages carry more than one logical page each; stamps and headers
                              // are then placed on the cells (the output's printable area fitted into half
                              // the sheet, less the gutter and, with creep, the creep margin)
    uint32_t gutterOn;
    int16_t gutterWidth;
    uint32_t creepOn;
    int16_t creepSize;
    uint32_t creepMarginOn;
    int16_t creepMargin;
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

    // Page layout.
    PageLayout layout;
    PageLayout savedLayout;  // the job-start copy

    // Counters and page state.
    int32_t bookletSideCount;
    uint16_t sideCellCount;
    uint16_t sheetSide;
    uint16_t physicalPageNumber;
    uint16_t pageDuplexKind;
    uint32_t sheetOrientation;  // 1 portrait, 2 turned portrait, 3 landscape, 4 turned landscape
    uint32_t logicalPageCountValid;
    uint32_t pageMarkState;
    uint32_t pageNotCounted;
    uint16_t pageColorCount;  // colours counted on the last page whose colour was decided
    // The output paper and duplex kind of the last page begin a replay wrote (per-page duplex); a paper of
    // width 0 is none, as at the job start and after "FC".
    PaperGeometry lastReplayPaper;
    uint32_t lastReplayDuplex;
    uint32_t documentCount;

    // What the job holds.
    const JobSetupServices* setup;  // not owned; null: no job can start
    DWORD spoolerJobId;
    DWORD logClock;
    DWORD monitorJobId;
    void* jobMonitor;  // the job-monitor library's handle
    CompressionCodecTable* glyphCodec;
    CompressionCodecTable* bandCodec;
    BandSpoolState* bandState;  // the raster band state (CreateBandState); freed with the job's resources
    BandQueue* bandList;        // images held back until the next raster flush; freed with the band state
    QvJobInfoData* qvJobInfo;
    uint32_t* colorClassification;
    void* pageFrameState;
    WCHAR outputName[260];  // the second name buffer: empty, the spooler names the output
    // Copies of the two security-marking blocks that came with the job information (the settings, and the
    // data the marking needs), taken at the first page; null and 0 when the job brought none.
    BYTE* swbSettings;
    BYTE* swbExtra;
    uint32_t swbSettingsSize;
    uint32_t swbExtraSize;
    // The temporary file a security-marked job is written into for the hand-over; empty when none.
    WCHAR swbJobFile[260];
    // Overlay mode's records, component and diverted page (render/job/Overlay.h), from InitFormOverlay to
    // FreeFormOverlay.
    FormOverlay* formOverlay;
};

}  // namespace Qvrend
