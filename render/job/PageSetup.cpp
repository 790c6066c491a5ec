#include "render/job/PageSetup.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/features/FeatureLogic.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/util/Log.h"
#include "render/color/ColorSetup.h"
#include "render/description/DescriptionReader.h"
#include "render/escape/RenderEscape.h"
#include "render/items/DdmItems.h"
#include "render/job/Imposition.h"
#include "render/job/JobOptions.h"
#include "render/job/LayoutGeometry.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/support/FailureLog.h"

namespace Qvrend {

namespace {

constexpr uint32_t kAutomaticByForm = 15;
constexpr uint32_t kCoverFirstPage = 1;
constexpr WORD kBinItem = 32770;

uint32_t Number(RenderPdev* pdev, DdmId id, uint32_t kind = 0, uint32_t size = 0)
{
    return GetSettingNumber(pdev, id, kind, size);
}

// Sizes, printable extents, centred offsets and margins of a paper of the record.
void FillFromRecord(const PaperRecord& record, bool allowTurn, PaperGeometry* paper)
{
    int32_t width = PaperUnitsToTenths(static_cast<uint32_t>(record.width));
    int32_t length = PaperUnitsToTenths(static_cast<uint32_t>(record.length));
    // The extents are taken as unsigned, as the sizes are: a record of a custom size from outside whose edges
    // lie far apart must not overflow the subtraction.
    int32_t printableWidth =
        PaperUnitsToTenths(static_cast<uint32_t>(record.right) - static_cast<uint32_t>(record.left));
    int32_t printableLength =
        PaperUnitsToTenths(static_cast<uint32_t>(record.bottom) - static_cast<uint32_t>(record.top));
    if (allowTurn && record.turned) {
        std::swap(width, length);
        std::swap(printableWidth, printableLength);
    }
    paper->width = static_cast<int16_t>(width);
    paper->length = static_cast<int16_t>(length);
    paper->printableWidth = static_cast<int16_t>(printableWidth);
    paper->printableLength = static_cast<int16_t>(printableLength);
    paper->leftOffset = static_cast<int16_t>((width - printableWidth + 1) / 2);
    paper->topOffset = static_cast<int16_t>((length - printableLength + 1) / 2);
    paper->reserved[0] = paper->reserved[1] = 0;
}

void EdgeToEdge(PaperGeometry* paper)
{
    paper->leftOffset = paper->topOffset = 0;
    paper->printableWidth = paper->width;
    paper->printableLength = paper->length;
}

// The edge kind of a staple or punch position code: 1 across the top or bottom, 2 along the left or right, 0
// when the code does not decide.
uint32_t EdgeKind(uint16_t code, int32_t paperCode)
{
    switch (code) {
    case 0x0101:
    case 0x0202: return 1;
    case 0x0303:
    case 0x0404: return 2;
    case 0x0606:
        for (int32_t c : {1, 9, 13, 258, 283})
            if (paperCode == c) return 2;
        for (int32_t c : {3, 8, 12, 257, 282})
            if (paperCode == c) return 1;
        return 0;
    default: return 0;
    }
}

// The edge kind the tray's bin record gives the paper; 0 when the description does not say.
uint32_t BinEdgeKind(RenderPdev* pdev, uint16_t tray, int32_t paperCode)
{
    DescriptionRecord* record = nullptr;
    WORD type = 0;
    const WORD value = tray;
    if (FindDescriptionRecordForItem(FALSE, pdev->dddFile, pdev->cddFile, kBinItem, &value, &record, &type) !=
            kDescriptionOk ||
        !record || record->type != kDescriptionBinType) {
        FreeDescriptionRecord(&record, -1);
        return 0;
    }
    const auto* bin = static_cast<const DescriptionBinRecord*>(record);
    uint32_t kind = 0;
    for (size_t i = 0; i < bin->keys.size() && i < bin->values.size(); ++i) {
        if (bin->keys[i] != paperCode) continue;
        switch (bin->values[i]) {
        case 1: kind = 1; break;
        case 2: kind = 2; break;
        case 3: kind = tray == 4 && Number(pdev, 438) != 1 ? 1 : 2; break;
        default: kind = 0; break;
        }
        break;
    }
    FreeDescriptionRecord(&record, -1);
    return kind;
}

}  // namespace

int32_t PaperUnitsToTenths(uint32_t value)
{
    const float tenths = (static_cast<float>(value) * 254.0f + 9216.0f) / 18432.0f;
    return static_cast<int32_t>(std::trunc(tenths));
}

int ComputePaperGeometry(RenderPdev* pdev, PaperGeometry* paper, uint32_t* orientation, uint32_t* customSize)
{
    if (!pdev || !paper || !pdev->inputPaper.paper) return -1;
    const DescriptionPaperRecord* source = pdev->inputPaper.paper;
    paper->paperCode = static_cast<int16_t>(source->id);
    FillFromRecord(pdev->inputPaper, /*allowTurn=*/true, paper);
    paper->bypass = 1;
    if (customSize) *customSize = source->type == kDescriptionPaperType && source->code1 == 0xFFFF ? 1 : 0;
    uint32_t turned = 0;
    switch (Number(pdev, 7, kDdmInt16, 2)) {
    case 1: turned = 0; break;
    case 2: turned = 1; break;
    default: return -1;
    }
    if (orientation) *orientation = turned;
    if (pdev->edgeToEdge && paper->paperCode != 256) EdgeToEdge(paper);
    paper->leftMargin = paper->leftOffset;
    paper->topMargin = paper->topOffset;
    paper->rightMargin = static_cast<int16_t>(paper->width - paper->leftOffset - paper->printableWidth);
    paper->bottomMargin = static_cast<int16_t>(paper->length - paper->topOffset - paper->printableLength);
    // Margins of the application's own that leave no printable area are not taken.
    const int16_t* custom = pdev->customMargins;
    if (pdev->customPrintableArea && custom[1] && custom[2] + custom[3] < paper->width &&
        custom[4] + custom[5] < paper->length) {
        paper->leftMargin = custom[2];
        paper->rightMargin = custom[3];
        paper->topMargin = custom[4];
        paper->bottomMargin = custom[5];
    }
    return 0;
}

int ComputeImageableGeometry(RenderPdev* pdev, PaperGeometry* paper)
{
    if (!pdev || !paper) return -1;
    paper->paperCode = static_cast<int16_t>(Number(pdev, 262, kDdmUInt16, 2));
    FillFromRecord(pdev->outputPaper, /*allowTurn=*/false, paper);
    const DescriptionPaperRecord* source = pdev->outputPaper.paper;
    if (source && source->owner && source->owner->formatLevel >= kDescriptionLevelFeed &&
        source->type == kDescriptionPaperType) {
        switch (source->bypassRule) {
        case 0: paper->bypass = 0; break;
        case 1: paper->bypass = 1; break;
        case 2:
            paper->bypass = paper->width >= source->bypassSmallest.x && paper->width <= source->bypassLargest.x &&
                                    paper->length >= source->bypassSmallest.y &&
                                    paper->length <= source->bypassLargest.y
                                ? 1
                                : 0;
            break;
        default: paper->bypass = 1; break;
        }
    }
    if (pdev->edgeToEdge) EdgeToEdge(paper);
    paper->leftMargin = paper->rightMargin = paper->leftOffset;
    paper->topMargin = paper->bottomMargin = paper->topOffset;
    return 0;
}

int16_t SelectPageTray(RenderPdev* pdev, uint32_t side, bool duplex)
{
    if (!pdev) return 7;
    uint32_t tray;
    if (Number(pdev, 457, kDdmUInt8, 1) != 2) {
        tray = Number(pdev, 13);
        if (tray == kAutomaticByForm) tray = Number(pdev, 265);
        else if (pdev->coverMode == kCoverFirstPage) pdev->coverMode = 0;  // the application chose the tray
    } else {
        tray = Number(pdev, 265);
        if (tray == 258) {
            tray = Number(pdev, 13);
            if (pdev->coverMode == kCoverFirstPage) pdev->coverMode = 0;
        }
    }
    if (side == 0) pdev->firstPageTray = static_cast<int16_t>(tray);
    if (pdev->bookletOn) return pdev->firstPageTray;
    int16_t chosen = pdev->jobNupCount > 1 ? pdev->firstPageTray : static_cast<int16_t>(tray);
    if (pdev->coverMode == kCoverFirstPage) {
        // The cover is the first sheet: its front, and in duplex its back unless the cover is single-sided.
        const bool coverSide = side == 0 || (duplex && side == 1 && !pdev->coverSingleSided);
        if (coverSide) chosen = pdev->coverTray;
        else pdev->coverMode = 0;
    }
    return chosen;
}

int GetInputBinCode(RenderPdev* pdev, uint16_t tray, BYTE* bin)
{
    if (!pdev) return -1;
    pdev->pageInputBin = tray;
    DescriptionRecord* record = nullptr;
    WORD type = 0;
    const WORD value = tray;
    const WORD status =
        FindDescriptionRecordForItem(FALSE, pdev->dddFile, pdev->cddFile, kBinItem, &value, &record, &type);
    if (status != kDescriptionOk || !record || record->type != kDescriptionBinType) {
        FreeDescriptionRecord(&record, -1);
        return -1;
    }
    if (bin) *bin = static_cast<BYTE>(static_cast<const DescriptionBinRecord*>(record)->code & 0xFF);
    FreeDescriptionRecord(&record, -1);
    return 0;
}

bool QueryCapability(RenderPdev* pdev, uint32_t capability)
{
    return capability == 16 || IsCapabilitySupported(pdev, capability);
}

int GetPaperCode(const PaperGeometry& paper, const DescriptionPaperRecord* record, BYTE* code, int32_t* size)
{
    constexpr BYTE kCustom = 'Q';
    BYTE byte = kCustom;
    int32_t width = paper.width;
    int32_t length = paper.length;
    if (record && record->type == kDescriptionPaperType && record->code1 != 0) {
        byte = static_cast<BYTE>(record->code1 & 0xFF);
        const bool sameSize = record->paperSize.x == record->paperSizeSecond.x &&
                              record->paperSize.y == record->paperSizeSecond.y;
        if (sameSize) {
            if (byte != kCustom) width = length = 0;
        } else if (byte != kCustom) {
            return -1;
        } else if (paper.width == 2100 && paper.length == 2970) {
            byte = 5;
            width = length = 0;
        }
    }
    if (code) *code = byte;
    if (size) {
        size[0] = width;
        size[1] = length;
    }
    return 0;
}

int GetPaperOffsets(RenderPdev* pdev, const PaperGeometry& paper, BYTE* code, float* size)
{
    if (!pdev) return -1;
    int32_t tenths[2] = {};
    if (GetPaperCode(paper, pdev->outputPaper.paper, code, tenths) != 0) return -1;
    if (size) {
        size[0] = static_cast<float>(tenths[0]) / 10.0f;
        size[1] = static_cast<float>(tenths[1]) / 10.0f;
    }
    return 0;
}

void ComputeOrientationCode(const SideOrientation& side, uint32_t* code, bool full)
{
    if (!code) return;
    if (side.bookletOn) {
        if (!full) return;
        const uint32_t a = side.bookletNup ? side.cellsRotated : side.orientation;
        if (side.bookletBinding == 1) *code = a == 1 ? 2 : a == 0 ? 3 : 0;
        else if (side.bookletBinding == 2) *code = a == 1 ? 1 : a == 0 ? 4 : 0;
        else *code = 0;
        return;
    }
    uint32_t orientation;
    if (side.nupCount <= 1) {
        // A 2 x 1 poster prints each half turned against the page.
        orientation = side.posterTwoByOne ? (side.orientation == 0 ? 1 : 0) : side.orientation;
    } else {
        if (!full) return;
        orientation = side.cellsRotated;
    }
    *code = orientation == 1 ? 3 : orientation == 0 ? 1 : 0;
}

uint32_t SheetOrientationCode(uint32_t code, bool pageLandscape, uint8_t rotateKind)
{
    const bool turned = pageLandscape ? rotateKind == 1 || rotateKind == 3 : rotateKind == 2 || rotateKind == 3;
    if (!turned) return code;
    switch (code) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    default: return code;
    }
}

uint32_t CheckBindingRotation(RenderPdev* pdev, const PaperGeometry& paper, const PaperGeometry& outputPaper,
                              uint32_t orientation, uint16_t tray, uint16_t nupCount)
{
    if (!pdev) return 0;
    const int32_t code = outputPaper.paperCode == 267 ? paper.paperCode : outputPaper.paperCode;
    uint32_t edge = EdgeKind(pdev->stapleEdgeCode, code);
    if (edge == 0) edge = EdgeKind(pdev->punchEdgeCodeSetting, code);
    if (edge == 0) edge = BinEdgeKind(pdev, tray, code);
    uint32_t result = 0;
    if (edge != 0) {
        uint32_t kind = orientation == 0 ? 1 : 2;
        // These grids turn their cells against the sheet; a booklet is two pages to a side.
        if (nupCount == 2 || nupCount == 8 || pdev->bookletOn) kind = kind == 1 ? 2 : 1;
        result = edge != kind ? 1 : 0;
    }
    pdev->imageQuarterTurn = result;
    return result;
}

SideOrientation SideOrientationOf(const RenderPdev* pdev)
{
    const PageLayout& layout = pdev->job.layout;
    SideOrientation side;
    side.orientation = layout.landscape;
    side.nupCount = layout.nupCount ? layout.nupCount : 1;
    side.cellsRotated = layout.cellsRotated;
    side.bookletOn = pdev->bookletOn != 0;
    side.posterTwoByOne = pdev->posterOn && layout.posterColumns == 2 && layout.posterRows == 1;
    side.bookletNup = side.bookletOn && layout.bookletNup;
    side.bookletBinding = layout.bookletBinding;
    return side;
}
namespace {

constexpr uint32_t kDefaultResolution = 600;
constexpr int16_t kAutomaticTray = 7;

// The page-begin bin byte and the paper code and size of the layout's tray and output paper. A tray without a
// bin record is sent as the automatic tray, which every description knows.
int RefreshPageBeginValues(RenderPdev* pdev)
{
    PageLayout& layout = pdev->job.layout;
    BYTE bin = 0;
    if (GetInputBinCode(pdev, static_cast<uint16_t>(layout.tray), &bin) != 0) {
        layout.tray = kAutomaticTray;
        if (GetInputBinCode(pdev, kAutomaticTray, &bin) != 0) {
            FailureLog("<SetupJobFromSettings> ") << "the description has no bin record for the job's tray\n";
            return -1;
        }
    }
    layout.inputBin = bin;
    BYTE code = 0;
    float size[2] = {};
    if (GetPaperOffsets(pdev, layout.outputPaper, &code, size) != 0) {
        FailureLog("<SetupJobFromSettings> ") << "the output paper cannot be sent to the device\n";
        return -1;
    }
    layout.paperCode = code;
    layout.paperSize[0] = size[0];
    layout.paperSize[1] = size[1];
    return 0;
}


// A copy of a block the job information holds; null and 0 for an empty one.
void CopyJobBlock(const Qvpf::JobByteBlock& block, BYTE** copy, uint32_t* size)
{
    delete[] * copy;
    *copy = nullptr;
    *size = 0;
    if (block.bytes.empty() || block.bytes.size() > UINT32_MAX) return;
    *copy = new BYTE[block.bytes.size()];
    std::memcpy(*copy, block.bytes.data(), block.bytes.size());
    *size = static_cast<uint32_t>(block.bytes.size());
}

// The destination list of a direct-fax job (the application's, checked here whole): the job is then recorded
// and written once per destination, each with its cover page. A list whose count is 0 or whose entries do not
// all lie within it fails the job. Any other job, and a direct-fax job without a list, has no destinations.
int TakeFaxDestinations(RenderPdev* pdev, const std::vector<BYTE>& list)
{
    pdev->faxJobSetList = nullptr;
    pdev->faxJobSetListSize = 0;
    pdev->faxJobCount = 0;
    pdev->faxJobSets = 0;
    pdev->faxCoverPage = 0;
    if (!pdev->directFax || list.empty()) return 0;
    uint16_t count = 0;
    if (list.size() >= kFaxListHeaderSize) std::memcpy(&count, list.data() + kFaxListCountOffset, sizeof count);
    if (count == 0 || list.size() > UINT32_MAX || (list.size() - kFaxListHeaderSize) / kFaxListEntrySize < count) {
        FailureLog("<SetupJobFromSettings> ") << "the fax destination list of " << list.size()
                                              << " bytes is damaged: its destinations do not lie within it\n";
        return -1;
    }
    pdev->faxJobSetList = list.data();
    pdev->faxJobSetListSize = static_cast<uint32_t>(list.size());
    pdev->faxJobCount = count;
    pdev->faxJobSets = 1;
    pdev->faxCoverPage = 1;
    return 0;
}

// The job information record of the document: bound to the settings with their text encoding, and given the
// job-owner texts the application set through its escapes; then the security-marking blocks that came with it.
// 0, or -1 when the job-owner texts cannot be stored.
int TakeJobInformation(RenderPdev* pdev)
{
    JobState& job = pdev->job;
    pdev->swbJobFlag = 0;
    pdev->swbOutputCount = 0;
    DocumentInfoBase* info = pdev->oemPdev ? pdev->oemPdev->GetDocumentInfo() : nullptr;
    // A job without a spooler job has no document information: nothing to bind and no blocks.
    if (!info) {
        TakeFaxDestinations(pdev, {});
        CopyJobBlock({}, &job.swbSettings, &job.swbSettingsSize);
        CopyJobBlock({}, &job.swbExtra, &job.swbExtraSize);
        return 0;
    }
    int status = 0;
    Qvpf::IDeviceModelMgr* manager = pdev->oemPdev->GetDataManager();
    info->jobInfo.SetManager(manager);
    info->jobInfo.SetUtf8(Qvpf::IsPjlUtf8EnabledForModel(manager));
    if (!info->jobInfo.ApplyJobOwnerInfo(Qvpf::kJobOwnerInfoSize, pdev->jobOwnerInfo)) {
        FailureLog("<SetupJobFromSettings> ") << "the job-owner texts cannot be stored in the job information\n";
        status = -1;
    }
    if (TakeFaxDestinations(pdev, info->jobInfo.faxCoverSheet.bytes) != 0) status = -1;
    CopyJobBlock(info->jobInfo.securityMarkingSettings, &job.swbSettings, &job.swbSettingsSize);
    CopyJobBlock(info->jobInfo.securityMarkingData, &job.swbExtra, &job.swbExtraSize);
    if (job.swbSettings || job.swbExtra) {
        pdev->swbJobFlag = 1;
        // The outputs the settings asked for; a stream's record of the two values {1, outputs} gives them when
        // the document information has no count of its own.
        pdev->swbOutputCount = info->swbOutputCount;
        const auto* uni = dynamic_cast<const DocumentInfoUni*>(info);
        if (pdev->swbOutputCount == 0 && uni) pdev->swbOutputCount = static_cast<int32_t>(uni->extraValues[1]);
    }
    return status;
}

// LoadJobOptions; with security-marking data, setting item 1339 (the marking) is on while the options are read,
// and afterwards back at its value. -1 when the options fail or the item cannot be switched or put back.
int LoadOptionsForJob(RenderPdev* pdev, const void* settings, const DEVMODEW* devmode)
{
    constexpr DdmId kItemSecurityMarking = 1339;
    bool switched = false;
    int32_t previous = 0;
    int status = 0;
    if (pdev->job.swbExtra) {
        const uint64_t value = GetDdmValue(pdev, kItemSecurityMarking, kDdmInt16, 2);
        const int32_t on = 1;
        if (value == kDdmNotSet || SetDdmValue(kItemSecurityMarking, pdev, &on) != kDdmOk) {
            // Without the item the job would go out unmarked although its data asks for the marking.
            FailureLog("<SetupJobFromSettings> ") << "the security marking cannot be switched on for the job\n";
            status = -1;
        } else {
            previous = static_cast<int16_t>(value & 0xFFFF);
            switched = true;
        }
    }
    if (LoadJobOptions(pdev, pdev->specVersion, settings, devmode) != 0) status = -1;
    if (switched && SetDdmValue(kItemSecurityMarking, pdev, &previous) != kDdmOk) {
        FailureLog("<SetupJobFromSettings> ") << "the security-marking setting cannot be put back\n";
        status = -1;
    }
    return status;
}

}  // namespace

int SetupJobFromSettings(RenderPdev* pdev, const void* settings, const DEVMODEW* devmode)
{
    if (!pdev) return -1;
    int status = 0;
    if (TakeJobInformation(pdev) != 0) status = -1;
    // What the application's escapes asked for replaces the settings before the options are read from them.
    ApplyEscapeLayoutOverrides(pdev);
    if (LoadOptionsForJob(pdev, settings, devmode) != 0) status = -1;
    PageLayout& layout = pdev->job.layout;
    const auto resolution = static_cast<int16_t>(Number(pdev, 20, kDdmInt16, 2));
    layout.resolutionX = layout.resolutionY = resolution > 0 ? static_cast<uint32_t>(resolution) : kDefaultResolution;
    uint32_t customSize = 0;
    if (ComputePaperGeometry(pdev, &layout.paper, &layout.landscape, &customSize) != 0) {
        FailureLog("<SetupJobFromSettings> ") << "the page's paper or orientation setting cannot be used\n";
        status = -1;
    }
    pdev->customPaperSize = customSize;
    if (ComputeImageableGeometry(pdev, &layout.outputPaper) != 0) {
        FailureLog("<SetupJobFromSettings> ") << "the job has no output paper\n";
        status = -1;
    }
    if (ComputeImpositionFromSettings(pdev, &layout) != 0) status = -1;
    layout.mirrorKind = 0;
    LayoutParams params;
    if (status == 0 && ComputeLayoutParams(LayoutStateOf(pdev), &params, layout) != 0) {
        FailureLog("<SetupJobFromSettings> ") << "the page's paper or the output paper has no printable extent\n";
        status = -1;
    }
    // The counters start before the tray is chosen: the first side's tray is recorded as such.
    pdev->sheetCount = 0;
    pdev->physicalPageCount = 0;
    pdev->logicalPageCount = 0;
    pdev->segmentBaseIndex = 0;
    pdev->segmentItemCount = 0;
    pdev->imageQuarterTurn = 0;
    JobState& job = pdev->job;
    job.sideCellCount = 0;
    job.sheetSide = 0;
    job.pageDuplexKind = 0;
    job.physicalPageNumber = 1;
    job.logicalPageCountValid = 1;
    layout.tray = SelectPageTray(pdev, 0, pdev->jobDuplex == 2);
    if (status == 0 && RefreshPageBeginValues(pdev) != 0) status = -1;
    layout.orientationCode = 0;
    ComputeOrientationCode(SideOrientationOf(pdev), &layout.orientationCode, /*full=*/true);
    const bool pageLandscape = (layout.nupCount <= 1 ? layout.landscape : layout.nupLandscape) != 0;
    job.sheetOrientation = SheetOrientationCode(layout.orientationCode, pageLandscape, layout.rotateKind);
    FreeColorConversion(pdev->colorState);
    pdev->colorState = nullptr;
    if (InitColorConversion(&pdev->colorState, pdev, pdev->descriptionData, pdev->resourceDll, pdev->printerHandle) !=
        0) {
        FailureLog("<SetupJobFromSettings> ") << "the job's colour conversions cannot be set up\n";
        status = -1;
    }
    return status;
}

int RecomputePageGeometry(RenderPdev* pdev)
{
    if (!pdev) return -1;
    PageLayout& layout = pdev->job.layout;
    PaperGeometry paper = layout.paper;
    uint32_t landscape = layout.landscape, customSize = pdev->customPaperSize;
    if (ComputePaperGeometry(pdev, &paper, &landscape, &customSize) != 0) return -1;
    layout.paper = paper;
    layout.landscape = landscape;
    pdev->customPaperSize = customSize;
    return 0;
}

uint16_t PageDuplexKindSetting(RenderPdev* pdev)
{
    const uint32_t item = Number(pdev, 16, kDdmInt16, 2);
    return item == 2 || item == 3 ? static_cast<uint16_t>(item) : 1;
}

PageSettingsChange RefreshPageSettings(RenderPdev* pdev)
{
    PageSettingsChange change;
    if (!pdev) return change;
    PageLayout& layout = pdev->job.layout;
    const bool duplex = pdev->jobDuplex == 2;
    bool outputChanged = false;
    if (pdev->perPageTray || pdev->coverMode == kCoverFirstPage) {
        const int16_t tray = SelectPageTray(pdev, pdev->physicalPageCount, duplex);
        if (tray != layout.tray) {
            layout.tray = tray;
            change.changed = true;
        }
    }
    const PaperGeometry& page = layout.paper;
    PaperGeometry& output = layout.outputPaper;
    if (pdev->outputSizeSameAsPage &&
        (output.paperCode != page.paperCode || output.width != page.width || output.length != page.length)) {
        if (!pdev->customPaperSize) {
            output = page;
            outputChanged = true;
        }
        if (pdev->coverMode == kCoverFirstPage && duplex && pdev->job.sheetSide == 1 &&
            Number(pdev, 265) == static_cast<uint32_t>(kAutomaticTray))
            layout.tray = kAutomaticTray;
        if (layout.tray == kAutomaticTray) change.changed = change.sizeChanged = true;
    }
    if (pdev->perPageDuplex) {
        const uint16_t kind = PageDuplexKindSetting(pdev);
        if (kind != pdev->job.pageDuplexKind) {
            pdev->job.pageDuplexKind = kind;
            pdev->jobDuplex = kind == 1 ? 1 : 2;
            change.changed = change.duplexChanged = true;
        }
    }
    // A tray that the description does not know becomes the automatic tray.
    if ((change.changed || outputChanged) && RefreshPageBeginValues(pdev) != 0) change.failed = true;
    return change;
}

}  // namespace Qvrend
