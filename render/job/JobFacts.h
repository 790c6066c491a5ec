// The job-information lines of a real job: the facts that the job-information record (render/output/QvJobInfo.h)
// takes at each physical page and at the end of a job, made from the job options and the counters of the
// render record, and from what the page control knows of the job's layout and of the page.
#pragma once

#include <cstdint>

#include "render/output/QvJobInfo.h"

namespace Qvrend {

struct RenderPdev;

// What the page control holds at the end of a job besides the job options and the record's counters.
struct QvJobProgress {
    uint32_t layoutDuplexKind = 0;  // the layout's duplex: 1 short edge, 2 long edge, else simplex
    uint32_t nupCount = 0;          // the layout's pages per sheet side; 0: the job options' count
    uint32_t nupOrder = 0;          // 1 to 6
    uint32_t sheetOrientation = 0;  // 1 portrait, 2 rotated portrait, 3 landscape, 4 rotated landscape
    uint32_t bindMarginEdge = 0;    // 0 none, 1 left, 2 right, 3 top, 4 bottom
    bool logicalPageCountValid = true;
    uint32_t faxKind = 0;
    bool faxDeferred = false;
    bool faxCoverPage = false;
};

// What the page set-up knows of one physical page.
struct QvPageProgress {
    int32_t paperWidth = 0;  // tenths of a millimetre
    int32_t paperLength = 0;
    bool customSize = false;
    uint32_t pageMarkState = 0;  // 0 nothing drawn, 1 drawn in black only, 2 drawn in the page's colour mode
    uint32_t pageColorCount = 0;
    uint16_t pageInputBin = 0;
    uint32_t pageDuplexKind = 0;    // 1 simplex, 2 long edge, 3 short edge
    uint32_t layoutDuplexKind = 0;  // as in QvJobProgress
};

// The job's facts: the job options, the record's counters (sheets begun: the current sheet's index plus one
// once a physical page was begun, 0 without pages) and the progress.
QvJobFacts MakeQvJobFacts(const RenderPdev* pdev, const QvJobProgress& progress);
// The page's facts: the page with the record's colour mode, page colour and booklet and duplex options.
QvPageFacts MakeQvPageFacts(const RenderPdev* pdev, const QvPageProgress& page);

// AddQvJobInfoPage and FinishQvJobInfo with the facts above; -1 (and nothing) without a record.
int AddJobInfoPage(const RenderPdev* pdev, QvJobInfoData* record, const QvPageProgress& page);
int FinishJobInfo(const RenderPdev* pdev, QvJobInfoData* record, const QvJobProgress& progress);

}  // namespace Qvrend
