#include "render/job/PageControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/util/Log.h"
#include "render/color/ColorDetection.h"
#include "render/description/DescriptionFile.h"
#include "render/description/DescriptionReader.h"
#include "render/items/DdmItems.h"
#include "render/items/StreamVersion.h"
#include "render/job/DocumentFlow.h"
#include "render/job/Imposition.h"
#include "render/job/JobControl.h"
#include "render/job/JobFacts.h"
#include "render/job/Overlay.h"
#include "render/job/PageSetup.h"
#include "render/job/Poster.h"
#include "render/output/JobSettingAccessors.h"
#include "render/output/QvJobInfo.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"
#include "render/support/FailureLog.h"
#include "render/support/IndexedLocks.h"

namespace Qvrend {
namespace {

constexpr DdmId kItemDefaultFontName = 340;
constexpr uint32_t kSpecOrientationOperator = 0x01020006;
constexpr size_t kDefaultFontChars = 9;
constexpr uint8_t kCustomPaperCode = 'Q';
// The newest data-stream version a side of an overlay-mode job is drawn in.
constexpr uint32_t kSpecOverlaySide = 0x01010901;

int WriteOpcode(RenderPdev* pdev, uint16_t opcode) { return PdlWriteU16(pdev->dataStream, opcode) < 0 ? -1 : 0; }

constexpr uint16_t kOpAR = 0x4152;
constexpr uint16_t kOpSideEnd = 0x4643;  // "FC": the device completes the sheet itself
constexpr uint32_t kSpecSideEnd = 0x01010903;
// From this version an empty page ends with "FE" 17 in place of "FB".
constexpr uint32_t kSpecBlankPageEnd = 0x01020000;
constexpr uint8_t kBlankPageEndOperand = 17;
// Trays and the settings whose description records say whether they can feed.
constexpr int kBinBypass = 4;
constexpr int kBinManualFeed = 7;
constexpr uint16_t kBinAutomatic = 7;
constexpr WORD kSettingInputBin = 32770;
constexpr WORD kSettingMediaType = 32771;
constexpr WORD kBinRecordType = 5;
constexpr WORD kMediaRecordType = 6;
constexpr DdmId kItemMediaType = 266;
constexpr uint32_t kItemKeepsPageBegin = kSegmentItemOpen | kSegmentRecordsPageSetup;

// The page begin as a recorded item keeps it: 60 bytes in memory order.
struct PageBeginRecord {
    uint8_t colour;
    uint8_t bin;
    uint8_t paperCode;
    uint8_t reserved;
    float width;
    float length;
    int32_t outputPaper[8];  // size, printable area, left and top margins of the output paper
    int16_t pageInputBin;
    int16_t reserved2;
    uint32_t pageMarkState;
    uint32_t orientationCode;
    uint32_t pageDuplexKind;
};
static_assert(sizeof(PageBeginRecord) == 60);

void StorePaper(const PaperGeometry& paper, int32_t out[8])
{
    const int32_t values[8] = {paper.width,          paper.length,          paper.leftOffset, paper.topOffset,
                               paper.printableWidth, paper.printableLength, paper.leftMargin, paper.topMargin};
    std::copy(values, values + 8, out);
}

void LoadPaper(const int32_t in[8], PaperGeometry* paper)
{
    const auto v = [&](int i) { return static_cast<int16_t>(in[i]); };
    paper->width = v(0), paper->length = v(1), paper->leftOffset = v(2), paper->topOffset = v(3);
    paper->printableWidth = v(4), paper->printableLength = v(5), paper->leftMargin = v(6), paper->topMargin = v(7);
}

bool ItemOpen(const RenderPdev* pdev) { return (pdev->segmentState & kSegmentItemOpen) == kSegmentItemOpen; }

// The open item keeps these operators as records, to be made again at its replay.
bool ItemKeeps(const RenderPdev* pdev, uint32_t kinds)
{
    return ItemOpen(pdev) && (pdev->segmentState & kinds) == kinds;
}

// A page matrix as a recorded item keeps it: 72 bytes in memory order.
struct MatrixRecord {
    float matrix[6];
    uint32_t flags[3];  // bits 0x40, 0x80 and 0x100 of the segment state
    PaperGeometry paper;
    uint32_t landscape;
};
static_assert(sizeof(MatrixRecord) == 72);

uint16_t Saturating(uint16_t value) { return value == 0xFFFF ? value : static_cast<uint16_t>(value + 1); }

bool JobOutputBegun(const RenderPdev* pdev) { return (pdev->jobFlags & kJobOutputBegun) != 0; }

}  // namespace

void MultiplyMatrix(float out[6], const float a[6], const float b[6])
{
    const float r[6] = {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                        a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                        a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    std::copy(r, r + 6, out);
}

int SetPageMatrix(RenderPdev* pdev, const float matrix[6])
{
    constexpr uint32_t kSideOpen = kJobStarted | kJobOutputBegun | kJobSheetOpen;
    if (!pdev || (pdev->jobFlags & kSideOpen) != kSideOpen) return 0;
    if (!ItemKeeps(pdev, kSegmentRecordsPageMatrix)) return PdlOpSetMatrix(pdev->operatorLayer, matrix);
    MatrixRecord r{};
    std::copy(matrix, matrix + 6, r.matrix);
    for (uint32_t i = 0; i < 3; ++i) r.flags[i] = (pdev->segmentState >> (6 + i)) & 1;
    r.paper = pdev->job.layout.paper;
    r.landscape = pdev->job.layout.landscape;
    int status = PdlWriteSegmentRecord(pdev->dataStream, kRecordPageMatrix, sizeof r, &r) < 0 ? -1 : 0;
    // The replay makes the matrix anew: what the layer holds is the matrix the page's drawing goes with.
    if (pdev->operatorLayer && pdev->operatorLayer->state.valid)
        std::copy(matrix, matrix + 6, pdev->operatorLayer->state.pageMatrix);
    return status;
}

int EmitPageTransform(RenderPdev* pdev)
{
    if (!pdev) return -1;
    // An item that keeps its matrices gets the identity: the replay puts the page where it goes, except for the
    // cells of booklet N-up, whose matrix places the page on its virtual page.
    float m[6] = {1, 0, 0, 1, 0, 0};
    const bool overlayCell = pdev->overlayMode && !pdev->bookletOn && !pdev->posterOn;
    if ((!ItemKeeps(pdev, kSegmentRecordsPageMatrix) || BookletNupOn(LayoutStateOf(pdev), pdev->job.layout) ||
         overlayCell) &&
        ComputeCellTransform(pdev, m) != 0)
        return -1;
    return SetPageMatrix(pdev, m);
}

uint8_t DualColorBits(uint32_t dualColor, uint32_t dualColorMode)
{
    static constexpr uint8_t kBits[] = {0x00, 0x01, 0x04, 0x02, 0x08, 0x10, 0x20};
    const uint8_t bits = dualColor < sizeof kBits ? kBits[dualColor] : 0;
    return static_cast<uint8_t>(bits | (dualColorMode == 1 ? 0x40 : 0));
}

int EmitPageSetup(RenderPdev* pdev, uint8_t colour, uint8_t bin, uint8_t paperCode, float width, float length,
                  uint32_t orientationCode)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    // A page replayed into its page file is drawn on the output paper in device pixels; its set-up as the
    // printer gets it is kept for the merged page, which alone is counted in the job information.
    const bool diverted = pdev->overlayMode && IsOverlayPageDiverted(pdev);
    const uint8_t requestedCode = paperCode;
    if (diverted)
        KeepOverlayPageSetup(pdev, colour, bin, requestedCode, width, length, orientationCode, &paperCode, &width,
                             &length);
    if (PdlOpSetPageSize(pdev->operatorLayer, colour, bin, paperCode, width, length) != 0) return -1;
    if (pdev->specVersion >= kSpecOrientationOperator && orientationCode >= 1 && orientationCode <= 4 &&
        PdlOpSetOrientation(pdev->operatorLayer, static_cast<int>(orientationCode)) != 0)
        return -1;
    if (pdev->dualColorCommand && pdev->dualColor) {
        const uint8_t ej[4] = {'E', 'J', 2, DualColorBits(pdev->dualColor, pdev->dualColorMode)};
        if (PdlWriteBytes(pdev->dataStream, sizeof ej, ej) < 0) return -1;
    }
    if (!pdev->job.qvJobInfo || diverted) return 0;
    QvPageProgress page;
    page.paperWidth = pdev->job.layout.outputPaper.width;
    page.paperLength = pdev->job.layout.outputPaper.length;
    page.customSize = requestedCode == kCustomPaperCode;
    page.pageMarkState = pdev->job.pageMarkState;
    page.pageColorCount = pdev->job.pageColorCount;
    page.pageInputBin = bin;
    page.pageDuplexKind = pdev->job.pageDuplexKind;
    page.layoutDuplexKind = pdev->job.layout.duplexKind;
    return AddJobInfoPage(pdev, pdev->job.qvJobInfo, page);
}

int EmitPageRecord(RenderPdev* pdev, uint8_t colour, uint8_t bin, uint8_t paperCode, float width, float length,
                   uint32_t orientationCode)
{
    if (!pdev) return -1;
    if ((pdev->segmentState & kItemKeepsPageBegin) != kItemKeepsPageBegin)
        return EmitPageSetup(pdev, colour, bin, paperCode, width, length, orientationCode);
    PageBeginRecord r{};
    r.colour = colour;
    r.bin = bin;
    r.paperCode = paperCode;
    r.width = width;
    r.length = length;
    StorePaper(pdev->job.layout.outputPaper, r.outputPaper);
    r.pageInputBin = static_cast<int16_t>(pdev->pageInputBin);
    r.pageMarkState = pdev->job.pageMarkState;
    r.orientationCode = orientationCode;
    r.pageDuplexKind = pdev->job.pageDuplexKind;
    return PdlWriteSegmentRecord(pdev->dataStream, kRecordPageSetup, sizeof r, &r) < 0 ? -1 : 0;
}

int EmitPageBegin(RenderPdev* pdev)
{
    if (!pdev || !JobOutputBegun(pdev)) return -1;
    uint8_t colour = pdev->colorMode == 2 ? 2 : pdev->colorMode == 1 ? 1 : 3;
    if (pdev->colorMode == 0) {
        // Automatic colour: what the side is known to be so far; the replay of its item decides.
        if (pdev->pageColorMode > 2) return -1;
        colour = pdev->pageColorMode == 2 ? 2 : 1;
    }
    pdev->job.pageMarkState = 2;
    const PageLayout& layout = pdev->job.layout;
    int status = EmitPageRecord(pdev, colour, layout.inputBin, layout.paperCode, layout.paperSize[0],
                                layout.paperSize[1], layout.orientationCode);
    // The page of an overlay-mode job is merged alone: it carries its resolution and starts from the defaults.
    if (status == 0 && pdev->overlayMode) {
        status = ResetGraphicsState(pdev, true);
        if (status == 0) status = EmitResolution(pdev);
    }
    return status;
}

int EmitLogicalPageEnd(RenderPdev* pdev)
{
    if (!pdev || !JobOutputBegun(pdev)) return -1;
    if (ItemKeeps(pdev, kSegmentRecordsFB))
        return PdlWriteSegmentRecord(pdev->dataStream, kRecordFB, 0, nullptr) < 0 ? -1 : 0;
    return WriteOpcode(pdev, kOpLogicalPageEnd);
}

int EmitPhysicalPageEnd(RenderPdev* pdev)
{
    if (!pdev || !JobOutputBegun(pdev)) return -1;
    if (ItemKeeps(pdev, kSegmentRecordsED))
        return PdlWriteSegmentRecord(pdev->dataStream, kRecordED, 0, nullptr) < 0 ? -1 : 0;
    return WriteOpcode(pdev, kOpPhysicalPageEnd);
}

int ResetGraphicsState(RenderPdev* pdev, bool force)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    // The font state is forgotten with the rest; the cache is trusted again from here on.
    if (force || pdev->defaultFontSet) pdev->operatorLayer->state.valid = 1;
    return PdlOpResetState(pdev->operatorLayer);
}

int EmitPrintModeFlags(RenderPdev* pdev)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    // Stream versions that do not know the two modes leave them at 0xFFFFFFFF.
    if (pdev->printModeA == 0xFFFFFFFF || pdev->printModeB == 0xFFFFFFFF) return 0;
    const bool a = pdev->printModeA == 1, b = pdev->printModeB == 1;
    int status = PdlOpSetPageModes(pdev->operatorLayer, a, b);
    status |= PdlOpSetAiFlag(pdev->operatorLayer, a ? 1 : 0);
    return status ? -1 : 0;
}

int SelectDefaultFont(RenderPdev* pdev)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    uint32_t kind = 0, size = 0;
    const char16_t* text = nullptr;
    if (QueryDdmItem(kItemDefaultFontName, pdev, &kind, &size, &text) != kDdmOk || !text || !*text) return -1;
    std::u16string name(text);
    if (name.size() > kDefaultFontChars) name.resize(kDefaultFontChars);
    PdlFontNameRecord record;
    return PdlOpSelectFontByName(pdev->operatorLayer, record, name.c_str());
}

namespace {

// The bin byte of a blank page: the layout's for its own tray; otherwise the description's for the tray, or the
// automatic tray's where the description has no bin record for it. The current side keeps its own tray.
int BlankPageBin(RenderPdev* pdev, int16_t tray, uint8_t* bin)
{
    const PageLayout& layout = pdev->job.layout;
    if (tray == layout.tray) {
        *bin = layout.inputBin;
        return 0;
    }
    const uint16_t sideTray = pdev->pageInputBin;
    int status = GetInputBinCode(pdev, static_cast<uint16_t>(tray), bin);
    if (status != 0) {
        Qvpf::CLog() << "<EmitBlankPage> the description has no bin record for tray " << tray
                     << ": the automatic tray feeds the blank page\n";
        status = GetInputBinCode(pdev, kBinAutomatic, bin);
    }
    pdev->pageInputBin = sideTray;
    return status;
}

// The item that records a side of automatic colour; its page begin is kept as a record.
int BeginPageItem(RenderPdev* pdev)
{
    if (ItemOpen(pdev)) return -1;
    if (!(pdev->segmentState & kSegmentSetOpen) && PdlSegmentBegin(pdev, pdev->physicalPageCount, 1) != 0) return -1;
    return BeginSideItem(pdev, pdev->physicalPageCount, kSegmentRecordsPageSetup);
}

// The item that records a side of a recorded job: items follow the sides one for one.
int BeginStoredItem(RenderPdev* pdev)
{
    if (ItemOpen(pdev)) return -1;
    constexpr uint16_t kStoredItemRoom = 80;
    if (!(pdev->segmentState & kSegmentSetOpen) &&
        PdlSegmentBegin(pdev, pdev->physicalPageCount, kStoredItemRoom) != 0)
        return -1;
    if (uint32_t{pdev->segmentBaseIndex} + pdev->segmentItemCount != pdev->physicalPageCount) return -1;
    return BeginSideItem(pdev, pdev->physicalPageCount, kSegmentRecordsPageSetup | 0x02);
}

}  // namespace

int BeginSideItem(RenderPdev* pdev, uint32_t index, uint32_t recordKinds)
{
    if (!pdev) return -1;
    // The usage block holds 15 colours: a larger limit counts as many as it holds.
    constexpr uint32_t kNoUsageBlock = 0xFF, kUsageSlots = 15;
    const bool counting = pdev->pageColorCounting != 0;
    const uint32_t slots = counting ? std::min<uint32_t>(pdev->pageColorCountLimit, kUsageSlots) : kNoUsageBlock;
    return PdlSegmentItemBegin(pdev, index, pdev->pageColorMode, recordKinds, counting ? 1 : 0, slots,
                               counting ? pdev->pageColorCountKind : 0);
}

int BeginLaidOutItem(RenderPdev* pdev, uint16_t room, uint32_t recordKinds)
{
    if (!pdev) return -1;
    if (!(pdev->segmentState & kSegmentSetOpen) && PdlSegmentBegin(pdev, pdev->physicalPageCount, room) != 0)
        return -1;
    // Items follow the sheet sides one for one: the page order is computed from their indices.
    const uint32_t index = pdev->physicalPageCount;
    if (uint32_t{pdev->segmentBaseIndex} + pdev->segmentItemCount != index) return -1;
    if (BeginSideItem(pdev, index, recordKinds) != 0) return -1;
    uint8_t info[32];
    static_assert(sizeof(PaperGeometry) == sizeof info);
    std::memcpy(info, &pdev->job.layout.paper, sizeof info);
    return PdlStoreSegmentInfo(pdev, info, pdev->job.layout.landscape, index);
}

int LoadLaidOutItem(RenderPdev* pdev, uint32_t item, PageLayout* layout)
{
    if (!pdev || !layout) return -1;
    *layout = pdev->job.layout;
    uint8_t info[32];
    uint32_t landscape = 0;
    if (PdlLoadSegmentInfo(pdev, info, &landscape, item) != 0) return -1;
    std::memcpy(&layout->paper, info, sizeof info);
    layout->landscape = landscape;
    return 0;
}

bool IsRecordedJob(const RenderPdev* pdev) { return pdev && (pdev->storedJob || pdev->formRegistrationJob); }

int StartLogicalPage(RenderPdev* pdev)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    const uint16_t previousDuplex = pdev->job.pageDuplexKind;
    pdev->jobFlags |= kJobSheetOpen;
    pdev->pageColorMode = pdev->colorMode;
    pdev->pageColorFlag = pdev->pageColorMode ? 2 : 0;
    int status = ResetGraphicsState(pdev, false);
    // The side's orientation follows the page's, which a reset between pages may have turned.
    ComputeOrientationCode(SideOrientationOf(pdev), &pdev->job.layout.orientationCode, /*full=*/false);
    const PageSettingsChange change = RefreshPageSettings(pdev);
    if (change.failed) status = -1;
    if (change.changed && pdev->jobDuplex == 2) {
        status |= SkipDuplexBackface(pdev, NeedsDuplexBackface(pdev, 0));
        pdev->jobFlags |= kJobSheetOpen;
    }
    const uint16_t sides = pdev->jobDuplex > 1 ? pdev->jobDuplex : 1;
    if (pdev->physicalPageCount != 0) {
        if (change.changed) {
            // A new paper, tray or duplex kind begins a new sheet.
            pdev->sheetCount += 1;
            if (pdev->job.sheetSide >= sides) pdev->job.sheetSide = 0;
        } else if (pdev->job.sheetSide >= sides) {
            pdev->sheetCount += 1;
            pdev->job.sheetSide = 0;
        }
    }
    // Blank sheets due before this sheet; a reversed job inserts them behind its pages at their ends.
    bool openItem = true;
    if (status == 0 && pdev->insertSheetsOn && !pdev->bookletOn) {
        if (pdev->reverseOrder) {
            status = BeginStoredItem(pdev);
            openItem = false;
        } else {
            status = InsertSheets(pdev, &openItem);
        }
    }
    if (status == 0 && pdev->posterOn) status = BeginPosterItem(pdev);
    else if (status == 0 && pdev->bookletOn) status = BeginBookletItem(pdev);
    else if (status == 0 && openItem && IsRecordedJob(pdev)) status = BeginStoredItem(pdev);
    else if (status == 0 && openItem && pdev->colorMode == 0) status = BeginPageItem(pdev);
    // Per-page duplex: a new paper or duplex kind ends the sheet before it; a recorded job does this when its
    // pages are replayed.
    if (status == 0 && pdev->perPageDuplex && !IsRecordedJob(pdev) && (change.sizeChanged || change.duplexChanged)) {
        if (previousDuplex != 0) status |= EmitSideEnd(pdev);
        if (change.duplexChanged) status |= EmitDuplexPrintMode(pdev, pdev->job.pageDuplexKind);
    }
    // The side of an overlay-mode job is drawn in a stream version the merge reads; its end restores the job's.
    if (pdev->overlayMode && pdev->specVersion > kSpecOverlaySide) {
        pdev->specVersion = kSpecOverlaySide;
        pdev->operatorLayer->specVersion = kSpecOverlaySide;
    }
    status |= EmitPageBegin(pdev);
    return status ? -1 : 0;
}

int EndPhysicalPage(RenderPdev* pdev)
{
    if (!pdev || (pdev->jobFlags & kJobPageOpen)) return -1;
    int status = 0;
    if (pdev->posterOn && pdev->posterMarks) status |= EmitPosterMarks(pdev);
    if (!pdev->formRegistrationJob) {
        status |= EmitLogicalPageEnd(pdev);
        status |= EmitPhysicalPageEnd(pdev);
    }
    status |= WriteJobLogComment(pdev, u"EndPage of Physical", kLogElapsed);
    if (pdev->overlayMode) {
        pdev->specVersion = GetSpecVersion(pdev);
        if (pdev->operatorLayer) pdev->operatorLayer->specVersion = pdev->specVersion;
    }
    if (pdev->reverseOrder && pdev->insertSheetsOn) status |= InsertSheets(pdev, nullptr);
    if (ItemOpen(pdev)) {
        if (pdev->posterOn) {
            status |= EndPosterItem(pdev);
        } else if (IsRecordedJob(pdev)) {
            status |= PdlSegmentItemEnd(pdev, pdev->physicalPageCount);
        } else if (pdev->bookletOn) {
            status |= EndBookletItem(pdev);
        } else if (pdev->colorMode == 0) {
            status |= FlushSegmentPage(pdev);
        } else {
            // Only sides of automatic colour and of recorded jobs are recorded: anything else is a fault.
            return -1;
        }
    }
    pdev->job.sideCellCount = 0;
    pdev->physicalPageCount = Saturating(pdev->physicalPageCount);
    pdev->job.sheetSide += 1;
    pdev->job.physicalPageNumber += 1;
    pdev->jobFlags &= ~(kJobSheetOpen | kJobPageDrawn);
    return status ? -1 : 0;
}

int EndLogicalPage(RenderPdev* pdev)
{
    if (!pdev) return -1;
    if (!(pdev->jobFlags & kJobPageOpen)) {
        if (pdev->skipBlankPages) return 0;
        // A page without drawing is still written, empty.
        const uint32_t drawn = pdev->jobFlags & kJobPageDrawn;
        if (PrepareDrawing(pdev) != 0) return -1;
        pdev->jobFlags = (pdev->jobFlags & ~kJobPageDrawn) | drawn;
    }
    int status = WriteJobLogComment(pdev, u"EndPage of Logical", kLogElapsed);
    pdev->jobFlags &= ~(kJobPageOpen | kJobGeometryDue);
    if (!pdev->job.pageNotCounted) {
        if (pdev->logicalPageCount == 0xFFFF) pdev->job.logicalPageCountValid = 0;
        pdev->logicalPageCount = Saturating(pdev->logicalPageCount);
        pdev->job.sideCellCount += 1;
    }
    const uint16_t cells = pdev->jobNupCount > 1 ? pdev->jobNupCount : 1;
    if (pdev->job.sideCellCount >= cells) status |= EndPhysicalPage(pdev);
    return status ? -1 : 0;
}

bool IsDescriptionEntryUsable(RenderPdev* pdev, uint16_t value, uint16_t setting)
{
    if (!pdev || !pdev->dddFile) return true;
    DescriptionRecord* record = nullptr;
    WORD type = 0;
    const WORD key = value;
    FindDescriptionRecordForItem(FALSE, pdev->dddFile, pdev->cddFile, setting, &key, &record, &type);
    if (!record) return true;
    EnterIndexedLock(0);
    const DWORD level = pdev->dddFile->formatLevel;
    LeaveIndexedLock(0);
    bool usable = true;
    if (level >= kDescriptionLevelFeed && (type == kBinRecordType || type == kMediaRecordType))
        usable = static_cast<const DescriptionBinRecord*>(record)->usable != 0;
    FreeDescriptionRecord(&record, -1);
    return usable;
}

bool IsPaperSourceUsable(RenderPdev* pdev, const PaperGeometry* paper, int bin)
{
    if (!pdev) return false;
    if (bin == kBinManualFeed) {
        if (paper && !paper->bypass) return false;
    } else {
        if (bin != 0 && !IsDescriptionEntryUsable(pdev, static_cast<uint16_t>(bin), kSettingInputBin)) return false;
        if (bin == kBinBypass) {
            if (!paper || !paper->bypass) return false;
            char type[256] = {};
            if (pdev->oemPdev && GetSettingString(pdev->oemPdev, "BypassPaperType", sizeof type, type) &&
                !IsBypassPaperTypeAllowed(pdev->oemPdev, type))
                return false;
        }
    }
    const auto media = static_cast<uint16_t>(GetSettingItemU16(pdev, kItemMediaType) & 0xFFFF);
    return media == 0 || IsDescriptionEntryUsable(pdev, media, kSettingMediaType);
}

bool NeedsDuplexBackface(RenderPdev* pdev, int kind)
{
    if (!pdev || pdev->jobDuplex != 2) return false;
    const PageLayout& layout = pdev->job.layout;
    if (kind == 2) return IsPaperSourceUsable(pdev, &layout.outputPaper, pdev->coverTray);
    if (pdev->job.sheetSide != 1 || !IsPaperSourceUsable(pdev, &layout.outputPaper, layout.tray) || pdev->bookletOn)
        return false;
    return pdev->reverseOrder || (kind == 1 && pdev->hostCopies && pdev->specVersion < kSpecSideEnd);
}

int EmitBlankPage(RenderPdev* pdev, int16_t tray)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    const PageLayout& layout = pdev->job.layout;
    pdev->jobFlags |= kJobSheetOpen;
    int status = 0;
    uint8_t bin = 0;
    if (JobOutputBegun(pdev) && BlankPageBin(pdev, tray, &bin) == 0) {
        status |= UpdatePageDuplex(pdev);
        pdev->job.pageMarkState = pdev->specVersion < kSpecBlankPageEnd ? 1 : 0;
        status |= EmitPageRecord(pdev, pdev->colorMode != 0 ? 3 : 1, bin, layout.paperCode, layout.paperSize[0],
                                 layout.paperSize[1], layout.orientationCode);
    } else {
        // Without job output, or from a tray no bin can be had for, the page is still closed.
        status = -1;
    }
    static constexpr float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    status |= SetPageMatrix(pdev, kIdentity);
    if (pdev->specVersion < kSpecBlankPageEnd) {
        status |= EmitLogicalPageEnd(pdev);
    } else {
        const uint8_t fe[3] = {0x46, 0x45, kBlankPageEndOperand};
        status |= PdlWriteBytes(pdev->dataStream, sizeof fe, fe) < 0 ? -1 : 0;
    }
    status |= EmitPhysicalPageEnd(pdev);
    pdev->jobFlags &= ~kJobSheetOpen;
    return status ? -1 : 0;
}

int EmitSideEnd(RenderPdev* pdev)
{
    if (!pdev || !pdev->dataStream) return -1;
    pdev->job.lastReplayPaper = {};
    return WriteOpcode(pdev, kOpSideEnd);
}

int EmitDuplexPrintMode(RenderPdev* pdev, uint32_t kind)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    static constexpr int kModes[3][2] = {{0, 2}, {1, 2}, {1, 1}};
    if (kind < 1 || kind > 3) return 0;
    return PdlOpSetPrintMode(pdev->operatorLayer, kModes[kind - 1][0], kModes[kind - 1][1]);
}

int UpdatePageDuplex(RenderPdev* pdev)
{
    if (!pdev || !pdev->perPageDuplex || IsRecordedJob(pdev)) return 0;
    PageLayout& layout = pdev->job.layout;
    if (pdev->job.pageDuplexKind == 0) {
        pdev->job.pageDuplexKind = PageDuplexKindSetting(pdev);
        return EmitDuplexPrintMode(pdev, pdev->job.pageDuplexKind);
    }
    const PaperGeometry& page = layout.paper;
    const PaperGeometry& output = layout.outputPaper;
    const bool differs = page.paperCode != output.paperCode || page.width != output.width ||
                         page.length != output.length;
    if (!pdev->outputSizeSameAsPage || !differs || pdev->customPaperSize) return 0;
    // The blank page goes on the page's paper, which a reset since the last side may have changed.
    int status = EmitSideEnd(pdev);
    BYTE code = 0;
    float size[2] = {};
    if (GetPaperOffsets(pdev, page, &code, size) != 0) return -1;
    layout.outputPaper = page;
    layout.paperCode = code;
    layout.paperSize[0] = size[0];
    layout.paperSize[1] = size[1];
    return status;
}

int FinishSheetSide(RenderPdev* pdev, int16_t tray, int kind)
{
    if (!pdev) return -1;
    if (pdev->specVersion >= kSpecSideEnd) return EmitSideEnd(pdev);
    return NeedsDuplexBackface(pdev, kind) ? EmitBlankPage(pdev, tray) : 0;
}

int InsertSheets(RenderPdev* pdev, bool* openItem)
{
    if (!pdev) return -1;
    int status = 0;
    for (uint16_t& entry : pdev->insertSheetPages) {
        if (entry == 0 || entry != pdev->sheetCount + 1) continue;
        if (openItem && *openItem) {
            *openItem = false;
            if (IsRecordedJob(pdev)) status |= BeginStoredItem(pdev);
            else if (pdev->colorMode == 0) status |= BeginPageItem(pdev);
        }
        const bool sideEnd = pdev->specVersion >= kSpecSideEnd;
        if (sideEnd) status |= EmitSideEnd(pdev);
        status |= ResetGraphicsState(pdev, false);
        status |= EmitBlankPage(pdev, pdev->insertSheetTray);
        if (sideEnd) status |= EmitSideEnd(pdev);
        else if (NeedsDuplexBackface(pdev, 2)) status |= EmitBlankPage(pdev, pdev->insertSheetTray);
        // Each sheet is inserted once, however often its number comes round again.
        entry = 0;
        pdev->jobFlags |= kJobSheetOpen;
    }
    return status ? -1 : 0;
}

int SkipDuplexBackface(RenderPdev* pdev, bool force)
{
    if (!pdev) return -1;
    if (pdev->job.sheetSide != 1) return 0;
    const bool recorded = IsRecordedJob(pdev);
    int status = 0;
    if (recorded && (!(pdev->segmentState & kSegmentSetOpen) || BeginStoredItem(pdev) != 0)) return -1;
    if (pdev->reverseOrder || force) status |= EmitBlankPage(pdev, pdev->job.layout.tray);
    status |= WriteJobLogComment(pdev, u"skip backface of duplex", kLogElapsed);
    if (recorded) status |= PdlSegmentItemEnd(pdev, pdev->physicalPageCount);
    pdev->job.sideCellCount = 0;
    pdev->physicalPageCount = Saturating(pdev->physicalPageCount);
    pdev->job.sheetSide += 1;
    return status ? -1 : 0;
}

int FlushSegmentPage(RenderPdev* pdev)
{
    if (!pdev || pdev->segmentItemCount != 0) return -1;
    const uint32_t item = pdev->segmentBaseIndex;
    int status = PdlSegmentItemEnd(pdev, item);
    if (status == 0) status = ReplayPage(pdev, item, kReplayPageBegin, kNoItem, 0, -1);
    if (PdlSegmentEnd(pdev) != 0) status = -1;
    return status ? -1 : 0;
}

int DeterminePageColor(RenderPdev* pdev, uint8_t* colour, uint32_t item, uint32_t other, uint32_t colourKind)
{
    if (!pdev || !colour) return -1;
    const uint8_t fallback = colourKind == 1 ? 1 : 3;
    const bool hasItem = !(item & kNoItem), hasOther = !(other & kNoItem);
    if (!hasItem && !hasOther) {
        *colour = colourKind == 0 ? 1 : colourKind == 2 ? 2 : fallback;
        pdev->job.pageColorCount = 0;
        pdev->pageColorMode = 1;
        return 0;
    }
    SegmentEntry first{}, second{};
    if (hasItem && PdlGetSegmentEntry(pdev->dataStream, item, &first) != 0) return -1;
    if (hasOther && PdlGetSegmentEntry(pdev->dataStream, other, &second) != 0) return -1;
    if (!hasItem) first = second;
    uint32_t mode = first.pageColorMode;
    PageColorUsage usage = first.colorUsage;
    if (hasItem && hasOther) {
        mode = first.pageColorMode == 2 || second.pageColorMode == 2 ? 2 : 1;
        // The second page's colours join the first's while it still counts; a slot it never filled is white,
        // which is not counted.
        const uint16_t filled = std::min<uint16_t>(second.colorUsage.count, 16);
        for (uint16_t i = 0; i < filled && usage.active; ++i)
            if (AddUsedColor(&usage, static_cast<uint32_t>(second.colorUsage.colors[i])) != 0) return -1;
    }
    uint8_t byte = 0;
    if (colourKind == 2) byte = 2;
    else if (colourKind == 1 || colourKind == 3) byte = fallback;
    else if (mode <= 1) byte = 1;
    else if (mode == 2) byte = 2;
    else return -1;
    const bool counts = usage.active != 0 && usage.count <= usage.capacity;
    if (byte == 2 && counts) byte = static_cast<uint8_t>(16 * std::min<uint16_t>(usage.count, 15) + 2);
    pdev->job.pageColorCount = counts ? usage.count : 0;
    pdev->pageColorMode = mode;
    *colour = byte;
    return 0;
}

int OutputPagesInOrder(RenderPdev* pdev)
{
    if (!pdev) return -1;
    int status = 0;
    const uint32_t base = pdev->segmentBaseIndex, count = pdev->segmentItemCount;
    for (uint32_t n = 0; n < count && status == 0; ++n) {
        const uint32_t item = pdev->reverseOrder ? base + count - 1 - n : base + n;
        if (pdev->posterOn) status |= OutputPosterTiles(pdev, item);
        else status |= ReplayPage(pdev, item, kReplayPageBegin, kNoItem, pdev->colorMode, -1);
    }
    return status;
}

int OutputStoredPages(RenderPdev* pdev)
{
    if (!pdev || !pdev->operatorLayer || !(pdev->segmentState & kSegmentSetOpen)) return -1;
    PdlStateCache& cache = pdev->operatorLayer->state;
    const int32_t valid = cache.valid;
    cache.valid = 0;
    const int copies = pdev->hostCopies && pdev->copies > 1 ? pdev->copies : 1;
    const bool blankFrontCover = pdev->coverMode == 2;
    int status = 0;
    for (int copy = 0; copy < copies && status == 0; ++copy) {
        if (copy > 0 && pdev->specVersion >= kSpecSideEnd) status |= EmitSideEnd(pdev);
        if (pdev->bookletOn) {
            status |= OutputImposedPages(pdev);
            continue;
        }
        // A reversed job ends with its first sheet: the covers change places.
        if (pdev->reverseOrder && pdev->backCoverOn) {
            status |= ResetGraphicsState(pdev, false);
            status |= EmitBlankPage(pdev, pdev->backCoverTray);
            status |= FinishSheetSide(pdev, pdev->backCoverTray, 2);
        } else if (!pdev->reverseOrder && blankFrontCover) {
            status |= EmitFrontCover(pdev);
        }
        status |= OutputPagesInOrder(pdev);
        if (pdev->reverseOrder && blankFrontCover) {
            status |= EmitBlankPage(pdev, pdev->coverTray);
            if (pdev->specVersion < kSpecSideEnd && NeedsDuplexBackface(pdev, 2))
                status |= EmitBlankPage(pdev, pdev->coverTray);
        } else if (!pdev->reverseOrder && pdev->backCoverOn) {
            status |= EmitBackCover(pdev);
        }
    }
    cache.valid = valid;
    return status ? -1 : 0;
}

int EmitBackCover(RenderPdev* pdev)
{
    if (!pdev) return -1;
    int status = ResetGraphicsState(pdev, false);
    // On the tray of the last page the device would go on with the open sheet: it is finished first.
    if (pdev->backCoverTray == pdev->job.layout.tray) status |= FinishSheetSide(pdev, pdev->backCoverTray, 2);
    status |= EmitBlankPage(pdev, pdev->backCoverTray);
    return status ? -1 : 0;
}

int EmitFrontCover(RenderPdev* pdev)
{
    if (!pdev) return -1;
    int status = EmitBlankPage(pdev, pdev->coverTray);
    status |= FinishSheetSide(pdev, pdev->coverTray, 2);
    return status ? -1 : 0;
}

int ReplayPage(RenderPdev* pdev, uint32_t item, uint32_t flags, uint32_t other, uint32_t colourKind, int binOverride,
               ReplayMatrices matrices)
{
    if (!pdev || !JobOutputBegun(pdev)) return -1;
    if (!(pdev->segmentState & kSegmentSetOpen)) return 0;
    if (!(other & kNoItem) && other == item) return -1;
    uint8_t colour = 0;
    if (DeterminePageColor(pdev, &colour, item, other, colourKind) != 0) return -1;
    // An overlay-mode page is replayed whole into its page file: its begin, matrices and physical end.
    if (pdev->overlayMode) flags |= kReplayMatrix | (pdev->bookletOn ? 0 : kReplayPageBegin | kReplayPhysicalEnd);
    return ReplaySegment(pdev, item, flags, colour, binOverride, matrices);
}

namespace {

struct ReplayContext {
    RenderPdev* pdev;
    uint32_t flags;
    uint8_t colour;
    int binOverride;
    ReplayMatrices matrices;
};

// A recorded cell matrix of booklet N-up (device pixels of the virtual page) made into points on the sheet: the
// page's own corner and flip first, then the cell, then the half's matrix of the list.
void BookletNupReplayMatrix(const RenderPdev* pdev, const MatrixRecord& r, const ReplayMatrices& list, float out[6])
{
    const PageLayout& layout = pdev->job.layout;
    const float* chosen = list.m[r.flags[2] && list.count > 2 ? 2 : r.flags[1] && list.count > 1 ? 1 : 0];
    float k[6];
    MultiplyMatrix(k, r.matrix, chosen);
    const float res = static_cast<float>(layout.resolutionX);
    const auto px = [res](float tenths) { return tenths * res / 254.0f; };
    float o = 0, sx = px(r.paper.leftOffset), sy = px(r.paper.topOffset);
    if (r.flags[1]) {
        const PaperGeometry& g = layout.outputPaper;
        const float w = g.printableWidth, l = g.printableLength;
        const float q = w > 0 && l > 0 ? std::min(w / l, (l / 2) / w) : 1;
        o = px(layout.cellsRotated ? g.leftMargin + g.rightMargin + (l / 2) / q
                                   : g.topMargin + g.bottomMargin + w / q);
    } else if (!r.landscape) {
        o = px(r.paper.length);
    } else {
        o = px(r.paper.width);
        std::swap(sx, sy);
    }
    const float start[6] = {1, 0, 0, -1, sx, o - sy};
    MultiplyMatrix(out, start, k);
    const float points[6] = {72.0f / res, 0, 0, 72.0f / static_cast<float>(layout.resolutionY), 0, 0};
    float m[6];
    MultiplyMatrix(m, out, points);
    std::copy(m, m + 6, out);
}

// Per-page duplex of a recorded job: a page on another output paper than the page replayed before ends the
// sheet ("FC"), and a new duplex kind sets its print mode.
int ReplayPageDuplex(RenderPdev* pdev, const PageBeginRecord& r)
{
    JobState& job = pdev->job;
    int32_t last[8];
    StorePaper(job.lastReplayPaper, last);
    if (std::memcmp(last, r.outputPaper, sizeof last) != 0) {
        if (job.lastReplayPaper.width != 0 && WriteOpcode(pdev, kOpSideEnd) != 0) return -1;
        LoadPaper(r.outputPaper, &job.lastReplayPaper);
    }
    if (r.pageDuplexKind != job.lastReplayDuplex) {
        if (EmitDuplexPrintMode(pdev, r.pageDuplexKind) != 0) return -1;
        job.lastReplayDuplex = r.pageDuplexKind;
    }
    return 0;
}

int ReplayRecord(void* context, PdlOutputStream* stream, const SegmentRecordHeader& header, const uint8_t* data)
{
    auto* c = static_cast<ReplayContext*>(context);
    RenderPdev* pdev = c->pdev;
    switch (header.kind) {
    case kRecordPageSetup: {
        if (header.length != sizeof(PageBeginRecord)) return -1;
        if (!(c->flags & kReplayPageBegin)) return 0;
        PageBeginRecord r;
        std::memcpy(&r, data, sizeof r);
        LoadPaper(r.outputPaper, &pdev->job.layout.outputPaper);
        pdev->job.pageMarkState = r.pageMarkState;
        pdev->job.layout.orientationCode = r.orientationCode;
        pdev->pageInputBin = static_cast<uint16_t>(r.pageInputBin);
        pdev->job.pageDuplexKind = static_cast<uint16_t>(r.pageDuplexKind);
        if (pdev->perPageDuplex && IsRecordedJob(pdev) && ReplayPageDuplex(pdev, r) != 0) return -1;
        if (pdev->overlayMode && r.pageMarkState == 2 && BeginOverlayPage(pdev) != 0) return -1;
        const uint8_t bin = c->binOverride == -1 ? r.bin : static_cast<uint8_t>(c->binOverride);
        return EmitPageSetup(pdev, c->colour, bin, r.paperCode, r.width, r.length, r.orientationCode);
    }
    case kRecordFB:
    case kRecordAR:
        if (header.length != 0) return -1;
        if (header.kind == kRecordFB && (c->flags & kReplayLogicalEnd))
            return PdlWriteU16(stream, kOpLogicalPageEnd) < 0 ? -1 : 0;
        if (header.kind == kRecordAR && (c->flags & kReplayAR)) return PdlWriteU16(stream, kOpAR) < 0 ? -1 : 0;
        return 0;
    case kRecordED:
        if (header.length != 0) return -1;
        if (!(c->flags & kReplayPhysicalEnd)) return 0;
        if (PdlWriteU16(stream, kOpPhysicalPageEnd) < 0) return -1;
        // A page file ends with the physical page end written into it: the first half of a booklet side ends
        // without one, and its second half goes on in the same file.
        return IsOverlayPageDiverted(pdev) ? EndOverlayPage(pdev) : 0;
    case kRecordPageMatrix: {
        constexpr size_t kMatrixRecordSize = 72;
        if (header.length != kMatrixRecordSize) return -1;
        if (!(c->flags & kReplayMatrix)) return 0;
        MatrixRecord r;
        std::memcpy(&r, data, sizeof r);
        float m[6];
        std::copy(r.matrix, r.matrix + 6, m);
        const ReplayMatrices& list = c->matrices;
        const PageLayout& layout = pdev->job.layout;
        const bool bookletNup = list.count > 0 && BookletNupOn(LayoutStateOf(pdev), layout) && layout.resolutionX &&
                                layout.resolutionY;
        if (IsOverlayPageDiverted(pdev)) {
            // The page file is drawn in device pixels. A matrix of the overlay itself is kept as it was recorded,
            // unless it places a stamp on a booklet N-up cell.
            const bool own = r.flags[0] && !(bookletNup && r.flags[1]);
            if (bookletNup && !own) BookletNupReplayMatrix(pdev, r, list, m);
            else if (list.count > 0 && !own) MultiplyMatrix(m, r.matrix, list.m[0]);
            ToDeviceMatrix(pdev, m, m);
        } else if (bookletNup) {
            BookletNupReplayMatrix(pdev, r, list, m);
        } else if (list.count > 0) {
            MultiplyMatrix(m, r.matrix, list.m[0]);
        }
        return PdlOpSetMatrix(pdev->operatorLayer, m);
    }
    default: return -1;
    }
}

}  // namespace

int ReplaySegment(RenderPdev* pdev, uint32_t item, uint32_t flags, uint8_t colour, int binOverride,
                  ReplayMatrices matrices)
{
    if (!pdev || !pdev->dataStream || !pdev->operatorLayer) return -1;
    PdlStateCache& cache = pdev->operatorLayer->state;
    const int32_t valid = cache.valid;
    cache.valid = 0;
    ReplayContext context{pdev, flags, colour, binOverride, matrices};
    int status = PdlReplaySegmentItem(pdev->dataStream, item, &ReplayRecord, &context);
    // Every way out gives the cache back as it was.
    cache.valid = valid;
    // A page still going into its page file after a failed replay, or after the replay that was to end it, was
    // not replayed to its end: it is dropped, nothing of it merged.
    if (IsOverlayPageDiverted(pdev) && (status != 0 || (flags & kReplayPhysicalEnd))) {
        FailureLog("<ReplaySegment> ") << "a page of overlay mode ended before its physical page end\n";
        AbandonOverlayPage(pdev);
        status = -1;
    }
    return status == 0 ? 0 : -1;
}

}  // namespace Qvrend
