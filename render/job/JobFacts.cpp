/*
 * Turns the render record and the caller's progress into plain fact structures for the
 * job-information record. MakeQvJobFacts and MakeQvPageFacts only read their inputs and return a
 * new structure; AddJobInfoPage and FinishJobInfo pass it on. Pages are added one at a time, and
 * the job is finished last, when the counters have their final values.
 */
#include "render/job/JobFacts.h"

#include "render/pdev/RenderPdev.h"

namespace Qvrend {

// Switches stored as integers become booleans by a test against 0, and codes are copied as they
// are. Without a render record the default facts come back, even when the progress is filled in.
// With pages begun, a sheetCount of 2 gives 3 sheets begun.
QvJobFacts MakeQvJobFacts(const RenderPdev* pdev, const QvJobProgress& progress)
{
    QvJobFacts job;
    if (!pdev) return job;
    job.specVersion = pdev->specVersion;
    job.formRegistrationJob = pdev->formRegistrationJob != 0;
    job.directFax = pdev->directFax != 0;
    job.faxKind = progress.faxKind;
    job.faxDeferred = progress.faxDeferred;
    job.faxCoverPage = progress.faxCoverPage;
    job.jobOutputType = pdev->jobOutputType;
    job.hostCopies = pdev->hostCopies != 0;
    job.collate = pdev->collate != 0;
    job.copies = pdev->copies;
    job.bookletOn = pdev->bookletOn != 0;
    job.bookletDivision = pdev->bookletDivision;
    job.bookletDivisionSheets = pdev->bookletDivisionSheets;
    job.layoutDuplexKind = progress.layoutDuplexKind;
    job.colorMode = pdev->colorMode;
    job.dualColor = pdev->dualColor;
    // The layout's count wins when it is known: a progress count of 0 with a job option of 4 gives
    // 4.
    job.nupCount = progress.nupCount != 0 ? progress.nupCount : pdev->jobNupCount;
    job.nupOrder = progress.nupOrder;
    job.posterOn = pdev->posterOn != 0;
    job.posterColumns = pdev->posterColumns;
    job.posterRows = pdev->posterRows;
    job.reverseOrder = pdev->reverseOrder != 0;
    job.stapleOn = pdev->stapleOn != 0;
    job.punchOn = pdev->punchOn != 0;
    job.slipSheet = pdev->slipSheet;
    job.tonerSave = pdev->tonerSave != 0;
    job.logicalPageCount = pdev->logicalPageCount;
    job.logicalPageCountValid = progress.logicalPageCountValid;
    job.physicalPageCount = pdev->physicalPageCount;
    // The sheet counter is the index of the current sheet: it moves on from the second sheet.
    job.sheetsBegun = pdev->physicalPageCount > 0 ? pdev->sheetCount + 1 : 0;
    job.securityMarking = pdev->securityMarking;
    job.jobInfoExtended = pdev->jobInfoExtended != 0;
    job.sheetOrientation = progress.sheetOrientation;
    job.saddleStitch = pdev->saddleStitch != 0;
    job.stapleCode = pdev->stapleCode;
    job.punchHoleKind = pdev->punchHoleKind;
    job.punchEdgeCode = pdev->punchEdgeCode;
    job.mixedSizeKind = pdev->mixedSizeKind;
    job.bindMarginEdge = progress.bindMarginEdge;
    job.redTextEmphasis = pdev->redTextEmphasis;
    return job;
}

QvPageFacts MakeQvPageFacts(const RenderPdev* pdev, const QvPageProgress& page)
{
    QvPageFacts facts;
    facts.paperWidth = page.paperWidth;
    facts.paperLength = page.paperLength;
    facts.customSize = page.customSize;
    facts.pageMarkState = page.pageMarkState;
    facts.pageColorCount = page.pageColorCount;
    facts.pageInputBin = page.pageInputBin;
    facts.pageDuplexKind = page.pageDuplexKind;
    facts.layoutDuplexKind = page.layoutDuplexKind;
    // The page's own values are already set here, so they are returned even without a render
    // record, unlike in MakeQvJobFacts.
    if (!pdev) return facts;
    facts.colorMode = pdev->colorMode;
    facts.pageColorMode = pdev->pageColorMode;
    facts.pageColorCounting = pdev->pageColorCounting != 0;
    facts.bookletOn = pdev->bookletOn != 0;
    facts.perPageDuplex = pdev->perPageDuplex != 0;
    return facts;
}

int AddJobInfoPage(const RenderPdev* pdev, QvJobInfoData* record, const QvPageProgress& page)
{
    if (!pdev || !record) return -1;
    return AddQvJobInfoPage(record, MakeQvPageFacts(pdev, page), pdev->formRegistrationJob != 0);
}

// No status is taken from FinishQvJobInfo, so 0 means only that both pointers were given.
int FinishJobInfo(const RenderPdev* pdev, QvJobInfoData* record, const QvJobProgress& progress)
{
    if (!pdev || !record) return -1;
    FinishQvJobInfo(record, MakeQvJobFacts(pdev, progress));
    return 0;
}

}  // namespace Qvrend
