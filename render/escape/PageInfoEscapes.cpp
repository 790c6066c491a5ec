// The page-information, stamp and header/footer escapes: where the current page and its printable area lie,
// the stamp and header modes in which the document events draw onto a page without beginning a new one, the
// header/footer texts they hand over, and the placement of their drawing on the page.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "render/draw/Paths.h"
#include "render/entry/BitBlt.h"
#include "render/escape/RenderEscape.h"
#include "render/items/DdmItemTable.h"
#include "render/items/DdmItems.h"
#include "render/job/DocumentFlow.h"
#include "render/job/Imposition.h"
#include "render/job/LayoutGeometry.h"
#include "render/job/PageControl.h"
#include "render/output/JobSettingAccessors.h"
#include "render/paper/PaperRecords.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlSegments.h"

namespace Qvrend {

namespace {

constexpr uint32_t kSheetOpen = 0x1 | 0x2 | 0x4;
constexpr DdmId kItemCountClosedPages = 1334;
constexpr int64_t kPaperUnitsPerInch = 18432;

bool SheetOpen(const RenderPdev* pdev) { return (pdev->jobFlags & kSheetOpen) == kSheetOpen; }
bool LogicalPageOpen(const RenderPdev* pdev) { return (pdev->jobFlags & kJobPageOpen) != 0; }

uint32_t ReadU32At(const void* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
void PutU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }
void PutU16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }
int64_t ClampToInt32(double value)
{
    constexpr double kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(std::clamp(value, kLow, kHigh));
}

// The whole page in device dots (the page's paper, turned for landscape).
PdlRect PageRect(const RenderPdev* pdev)
{
    const PageLayout& layout = pdev->job.layout;
    const int32_t r = static_cast<int32_t>(layout.resolutionX);
    int32_t width = layout.paper.width * r / 254, height = layout.paper.length * r / 254;
    if (layout.landscape) std::swap(width, height);
    return {0, 0, width, height};
}

// A clip reset ("AR") whatever the clip state says; the state becomes none.
int ResetClip(RenderPdev* pdev)
{
    pdev->clipState = kClipUnknown;
    return SetClipState(pdev, nullptr, nullptr) == 1 ? 0 : -1;
}

// Stamps and headers of booklet N-up are placed on the booklet's cell: its virtual page is the output paper's
// printable area fitted into half the sheet.
bool StampOnCell(const RenderPdev* pdev) { return BookletNupOn(LayoutStateOf(pdev), pdev->job.layout); }

// Sets the page transform with the given bits of the segment state, which a recorded matrix carries to its
// replay.
int SetFlaggedMatrix(RenderPdev* pdev, const float matrix[6], uint32_t bits)
{
    const uint32_t saved = pdev->segmentState;
    pdev->segmentState |= bits;
    const int status = SetPageMatrix(pdev, matrix);
    pdev->segmentState = saved;
    return status;
}

// The booklet cell's printable rectangle on its virtual page, in device dots; -1 for a cell without extent.
int StampCellRect(const RenderPdev* pdev, PdlRect* rect)
{
    const PageLayout& layout = pdev->job.layout;
    const PaperGeometry& o = layout.outputPaper;
    float box[4], size[2];
    if (FitPageToCell(layout.resolutionX, o, o.leftOffset, o.topOffset, 0, 0, box, size) != 0) return -1;
    for (const float v : box) {
        if (!std::isfinite(v) || std::fabs(v) > static_cast<float>(std::numeric_limits<int32_t>::max() / 2))
            return -1;
    }
    *rect = {static_cast<int32_t>(box[0]), static_cast<int32_t>(box[1]), static_cast<int32_t>(box[2]),
             static_cast<int32_t>(box[3])};
    return 0;
}

// The clip of a stamp: the whole page, from a clip reset, with the current page transform kept to be put
// back when the header follows.
int SetupStampClip(RenderPdev* pdev)
{
    PdlOperatorLayer* layer = pdev->operatorLayer;
    if (!layer) return -1;
    std::memcpy(pdev->escapeState.stampClipOrigin, layer->state.pageMatrix, sizeof pdev->escapeState.stampClipOrigin);
    if (ResetClip(pdev) != 0) return -1;
    return PdlOpSetClipRect(layer, PageRect(pdev)) == 0 ? 0 : -1;
}

// The name the header/footer shows: a name from the settings replaces the record's where the job's
// authentication settings say so.
void SubstituteName(RenderPdev* pdev, uint8_t* name)
{
    auto number = [pdev](DdmId id, uint32_t kind, uint32_t size) {
        const uint64_t value = GetDdmValue(pdev, id, kind, size);
        return value == kDdmNotSet ? 0 : value;
    };
    DdmId source = 0;
    char capability[16] = {};
    const bool jba = pdev->dddFile && pdev->oemPdev &&
                     GetSettingValue(pdev->oemPdev, "*CapSupport_JBA:", sizeof capability, capability) &&
                     std::strcmp(capability, "True") == 0;
    const uint64_t alternate = number(5163, kDdmUInt16, 2);
    if (jba) {
        const int f = alternate != 0 ? 1 : 0;
        if (number(static_cast<DdmId>(5164 + f), 0, 0) == 1) {
            source = 5174;
        } else if (number(f ? 5178 : 5127, 0, 0) == 7) {
            source = f ? 5150 : 5121;
        }
    } else if (alternate == 0 && number(5127, 0, 0) == 7) {
        source = 5121;
    } else if (alternate == 1 && number(5178, 0, 0) == 7) {
        source = 5150;
    }
    if (!source) return;
    const uint64_t text = GetDdmValue(pdev, source, kDdmText, 8);
    if (text == kDdmNotSet || text == 0) return;
    const auto* chars = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(text));
    if (!chars[0]) return;
    // 66 bytes: 32 characters and a terminator.
    std::memset(name, 0, kHeaderFooterNameBytes);
    for (size_t i = 0; i < kHeaderFooterNameBytes / 2 - 1 && chars[i]; ++i) {
        std::memcpy(name + 2 * i, &chars[i], 2);
    }
}

}  // namespace

int SetStampHeaderMode(RenderPdev* pdev, bool stamp, bool header)
{
    if (!pdev || !SheetOpen(pdev)) return -1;
    RenderEscapeState& state = pdev->escapeState;
    if (stamp) {
        if (!state.stampMode) state.stampMode = 1;
        if (!pdev->stampKindA && !pdev->stampKindB && !pdev->headerFooterOn) return -1;
    } else {
        state.stampMode = 0;
    }
    state.headerMode = header ? 1 : 0;
    return 0;
}

int GetSetStampMode(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output)
{
    if (!pdev) return -1;
    if (output && outputSize == 4) PutU32(static_cast<uint8_t*>(output), IsStampOrHeaderMode(pdev) ? 1 : 0);
    if (!input || inputSize != 4) return 1;
    if (ReadU32At(input) != 1) return SetStampHeaderMode(pdev, false, false) == 0 ? 1 : -1;
    if (!SheetOpen(pdev)) return -1;
    const bool clip = (pdev->headerFooterOn && pdev->stampKindA) || (pdev->bookletOn && pdev->stampKindB) ||
                      (pdev->job.layout.nupCount > 1 && pdev->stampKindB);
    int status = 0;
    if (clip && SetupStampClip(pdev) != 0) status = -1;
    if (SetStampHeaderMode(pdev, true, false) != 0) status = -1;
    return status == 0 ? 1 : -1;
}

int GetSetHeaderMode(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output)
{
    if (!pdev) return -1;
    if (output && outputSize == 4) PutU32(static_cast<uint8_t*>(output), pdev->escapeState.headerMode);
    if (!input || inputSize != 4) return 1;
    if (ReadU32At(input) != 1) return SetStampHeaderMode(pdev, false, false) == 0 ? 1 : -1;
    int status = 0;
    if (pdev->headerFooterOn && pdev->stampKindA && SetPageMatrix(pdev, pdev->escapeState.stampClipOrigin) != 0) {
        status = -1;
    }
    if (SetStampHeaderMode(pdev, false, true) != 0) status = -1;
    return status == 0 ? 1 : -1;
}

int SetPaperOffset(RenderPdev* pdev, uint32_t inputSize, const void* input)
{
    if (!pdev) return -1;
    if (!input || inputSize != 8) return 1;
    int32_t x, y;
    std::memcpy(&x, input, 4);
    std::memcpy(&y, static_cast<const uint8_t*>(input) + 4, 4);
    RenderEscapeState& state = pdev->escapeState;
    const auto stampOnCell = [pdev, &state] { return state.stampMode && pdev->stampKindA && StampOnCell(pdev); };
    // Offsets the layout cannot hold, and a layout or cell without extent, are refused before anything is
    // written (a layout not yet set up is set up by the page begin and checked after it).
    float matrix[6];
    PdlRect cell{};
    const auto placeable = [&] {
        const bool turned = IsReverseSideLayout(pdev);
        if (PlaceStampMatrix(pdev, matrix, x, y, turned) != 0) return false;
        if (!stampOnCell()) return true;
        state.offsetDrawing = 1;
        const bool fits = PlaceStampMatrix(pdev, matrix, 0, 0, turned) == 0 && StampCellRect(pdev, &cell) == 0;
        state.offsetDrawing = 0;
        return fits;
    };
    if (pdev->job.layout.resolutionX != 0 && !placeable()) return -1;
    if (!LogicalPageOpen(pdev) && BeginPageOutput(pdev) != 0) return -1;
    if (FlushPendingRaster(pdev, 1) != 0) return -1;
    if (!pdev->operatorLayer || !placeable()) return -1;
    const bool turned = IsReverseSideLayout(pdev);
    const uint32_t overlay = pdev->overlayMode ? kSegmentMatrixOverlay : 0;
    int status = 0;
    // A stamp on a booklet cell: the cell is placed on its half of the sheet and clipped to.
    if (stampOnCell()) {
        state.offsetDrawing = 1;
        if (PlaceStampMatrix(pdev, matrix, 0, 0, turned) != 0 ||
            SetFlaggedMatrix(pdev, matrix, kSegmentMatrixStamp | kSegmentMatrixCell | overlay) != 0 ||
            StampCellRect(pdev, &cell) != 0 || ResetClip(pdev) != 0 ||
            PdlOpSetClipRect(pdev->operatorLayer, cell) != 0)
            status = -1;
        state.offsetDrawing = 0;
    }
    if (PlaceStampMatrix(pdev, matrix, x, y, turned) != 0) {
        status = -1;
    } else if (StampOnCell(pdev) && state.headerMode) {
        if (SetFlaggedMatrix(pdev, matrix, kSegmentMatrixStamp | overlay) != 0) status = -1;
    } else if (overlay) {
        if (SetFlaggedMatrix(pdev, matrix, overlay) != 0) status = -1;
    } else if (PdlOpSetMatrix(pdev->operatorLayer, matrix) != 0) {
        status = -1;
    }
    if (stampOnCell()) {
        // A recorded page gets its clip reset at the replay, after the cell's matrix.
        if (!(pdev->jobFlags & kJobOutputBegun)) {
            status = -1;
        } else if ((pdev->segmentState & kSegmentItemOpen) == kSegmentItemOpen) {
            if (PdlWriteSegmentRecord(pdev->dataStream, kRecordAR, 0, nullptr) < 0) status = -1;
        } else if (ResetClip(pdev) != 0) {
            status = -1;
        }
    }
    if (!(pdev->headerFooterOn && pdev->stampKindA) && ResetClip(pdev) != 0) status = -1;
    return status == 0 ? 1 : -1;
}

int GetPageInfo(RenderPdev* pdev, uint32_t inputSize, const void* input, uint32_t outputSize, void* output)
{
    if (!pdev || !output || outputSize != kPageInfoSize) return -1;
    auto* out = static_cast<uint8_t*>(output);
    std::memset(out, 0, kPageInfoSize);
    if (!SheetOpen(pdev)) return 1;
    const uint32_t d = pdev->job.layout.nupCount;
    if (d == 0) return -1;
    const bool endedPage = input && inputSize == 4 && ReadU32At(input) != 0;
    uint32_t k = pdev->logicalPageCount;
    uint32_t n = pdev->sheetCount & 0xFFFF;
    const uint64_t countClosed = GetDdmValue(pdev, kItemCountClosedPages, 0, 0);
    const bool pageOpen = LogicalPageOpen(pdev) || countClosed == 0 || countClosed == kDdmNotSet;
    uint32_t stamp = 0, header = 0;
    if (!endedPage) {
        k = std::min<uint32_t>(k + 1, 0xFFFF);
        if (k % d == 0) {
            n = std::min<uint32_t>(n + 1, 0xFFFF);
            stamp = pageOpen ? 1 : 0;
        }
        header = 1;
    } else {
        if (k % d == 0) {
            stamp = pageOpen ? 1 : 0;
        } else {
            n = std::min<uint32_t>(n + 1, 0xFFFF);
        }
        stamp ^= 1;
    }
    if (!pdev->stampKindB || !LogicalPageOpen(pdev) || (pdev->stampFirstPageOnly && k != 1)) header = 0;
    if (!(pdev->jobFlags & kJobPageDrawn)) stamp = 0;
    uint32_t kind = 0;
    if (stamp) {
        if (!pdev->stampKindA || (pdev->stampFirstPageOnly && n != 1)) {
            stamp = 0;
        } else {
            kind = pdev->headerFooterOn;
        }
    }
    PutU32(out, stamp);
    PutU32(out + 4, header);
    PutU32(out + 8, kind);
    // The page's paper and its printable area from the record's input paper (1/18432 inch, turned for
    // landscape). A header/footer is kept within the layout's paper margins as well.
    const PageLayout& layout = pdev->job.layout;
    const RenderEscapeState& state = pdev->escapeState;
    const int64_t r = layout.resolutionX;
    const PaperRecord& record = pdev->inputPaper;
    int64_t paper[4] = {0, 0, record.width, record.length};
    int64_t printable[4] = {record.left, record.top, record.right, record.bottom};
    if (header || pdev->headerFooterOn) {
        const PaperGeometry& p = layout.paper;
        int64_t margins[4] = {TenthsToPaperUnits(p.leftMargin), TenthsToPaperUnits(p.topMargin),
                              TenthsToPaperUnits(p.rightMargin), TenthsToPaperUnits(p.bottomMargin)};
        if (layout.landscape) {
            std::swap(margins[0], margins[1]);
            std::swap(margins[2], margins[3]);
        }
        printable[0] += margins[0];
        printable[1] += margins[1];
        printable[2] -= margins[2];
        printable[3] -= margins[3];
    }
    for (int i = 0; i < 4; ++i) {
        paper[i] = paper[i] * r / kPaperUnitsPerInch;
        printable[i] = printable[i] * r / kPaperUnitsPerInch;
    }
    // A header on a booklet cell: the paper is the cell's virtual page, the output's printable area fitted
    // into half the sheet, less the gutter and the creep margin. A cell without extent leaves the paper as it
    // is.
    if (state.headerMode && StampOnCell(pdev)) {
        const PaperGeometry& o = layout.outputPaper;
        const double v = ToDeviceUnitsF(&layout, o.printableWidth, kLayoutAxisX);
        const double u = ToDeviceUnitsF(&layout, o.printableLength, kLayoutAxisY);
        if (v > 0 && u > 0) {
            const double s = std::min(v / u, u / (2 * v));
            const double left = static_cast<double>(paper[0]), top = static_cast<double>(paper[1]);
            const double right = static_cast<double>(paper[2]), bottom = static_cast<double>(paper[3]);
            double newRight = ((bottom + top) / 2 - top) / s + top;
            const double newBottom = (right - left) / s + left;
            if (layout.gutterOn) newRight -= ToDeviceUnitsF(&layout, layout.gutterWidth, kLayoutAxisX) / s;
            if (layout.creepOn && layout.creepMarginOn)
                newRight -= ToDeviceUnitsF(&layout, layout.creepMargin, kLayoutAxisX) / s;
            paper[2] = ClampToInt32(newRight);
            paper[3] = ClampToInt32(newBottom);
        }
    }
    if (IsReverseSideLayout(pdev)) {
        std::swap(paper[0], paper[2]);
        std::swap(paper[1], paper[3]);
    }
    for (int i = 0; i < 4; ++i) {
        PutU32(out + 12 + 4 * i, static_cast<uint32_t>(printable[i]));
        PutU32(out + 28 + 4 * i, static_cast<uint32_t>(paper[i]));
    }
    return 1;
}

int GetHeaderFooter(RenderPdev* pdev, uint32_t outputSize, void* output)
{
    if (!pdev || !output || outputSize != kHeaderFooterRecordSize) return -1;
    auto* out = static_cast<uint8_t*>(output);
    std::memset(out, 0, kHeaderFooterRecordSize);
    const HeaderFooterStore& store = pdev->escapeState.headerFooter;
    if (!store.present) {
        PutU16(out + 732, static_cast<uint16_t>(pdev->sheetCount));
        return -1;
    }
    PutU32(out, pdev->headerFooterOn);
    for (int i = 0; i < 6; ++i) PutU16(out + 4 + 2 * i, pdev->headerFooterPositions[i]);
    // Parts 0-2 follow the first three selectors, blocks A and B the fifth and sixth (the fourth is unused).
    const uint16_t* selectors = pdev->headerFooterPositions;
    if (selectors[0] != 0xFFFF) std::memcpy(out + 16, store.text, sizeof store.text);
    if (selectors[1] != 0xFFFF) std::memcpy(out + 144, store.name, sizeof store.name);
    if (selectors[2] != 0xFFFF) std::memcpy(out + 210, store.documentName, sizeof store.documentName);
    if (selectors[4] != 0xFFFF) std::memcpy(out + 734, store.blockA, sizeof store.blockA);
    if (selectors[5] != 0xFFFF) std::memcpy(out + 756, store.blockB, sizeof store.blockB);
    PutU16(out + 732, pdev->escapeState.headerFooterPageNumber);
    return 1;
}

int SetHeaderFooter(RenderPdev* pdev, uint32_t inputSize, const void* input)
{
    if (!pdev || !input) return -1;
    RenderEscapeState& state = pdev->escapeState;
    if (state.jobOptionLocks & kJobOwnerLockBit) return 1;
    if (inputSize != kHeaderFooterRecordSize) return -1;
    const auto* in = static_cast<const uint8_t*>(input);
    // The texts are used as texts: each must end within its field (the document name within its 520 bytes
    // and terminator).
    auto terminated = [in](size_t offset, size_t bytes) {
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            if (in[offset + i] == 0 && in[offset + i + 1] == 0) return true;
        }
        return false;
    };
    if (!terminated(16, 128) || !terminated(144, 66) || !terminated(210, 522)) return -1;
    HeaderFooterStore& store = state.headerFooter;
    struct Part {
        size_t offset;
        uint8_t* buffer;
        size_t bytes;
    };
    const Part parts[] = {{16, store.text, sizeof store.text},
                          {144, store.name, sizeof store.name},
                          {210, store.documentName, sizeof store.documentName},
                          {734, store.blockA, sizeof store.blockA},
                          {756, store.blockB, sizeof store.blockB}};
    for (size_t i = 0; i < 5; ++i) {
        const Part& part = parts[i];
        if (in[part.offset] == 0 && (i > 2 || in[part.offset + 1] == 0)) continue;
        std::memcpy(part.buffer, in + part.offset, part.bytes);
        store.parts |= 1u << i;
        if (i == 1) SubstituteName(pdev, store.name);
    }
    store.present = 1;
    return 1;
}

}  // namespace Qvrend
