/*
 * Turns the imposition settings of a job into page layout values, and later writes recorded
 * booklet pages two to a sheet side. Settings are checked and reduced to a PageLayout; a half's
 * matrix is then built from the layout loaded with its recorded item, not from the job's current
 * one. Recorded items form a set, which is output as one or more subsets of sheets; a subset is
 * walked side by side, the two pages of a side are worked out and replayed. With manual division a
 * full set is written and closed while the document still runs, so the set's base index matters
 * throughout.
 */
#include "render/job/Imposition.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/util/Log.h"
#include "render/items/DdmItems.h"
#include "render/job/DocumentFlow.h"
#include "render/job/Overlay.h"
#include "render/job/PageControl.h"
#include "render/job/PageSetup.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlSegments.h"
#include "render/support/FailureLog.h"

namespace Qvrend {
namespace {

// Setting items of the imposition.
constexpr uint32_t kItemOrientation = 7;
constexpr uint32_t kItemDuplex = 16;
constexpr uint32_t kItemZoomPercent = 263;
constexpr uint32_t kItemNupOrder = 264;
constexpr uint32_t kItemBindingEdge = 267;
constexpr uint32_t kItemBindingMarginA = 268;
constexpr uint32_t kItemBindingMarginB = 269;
constexpr uint32_t kItemNupOrientation = 294;
constexpr uint32_t kItemNupCount = 295;
constexpr uint32_t kItemBookletBinding = 322;
constexpr uint32_t kItemGutterWidth = 324;
constexpr uint32_t kItemPlacement = 382;
constexpr uint32_t kItemRotate180 = 437;
constexpr uint32_t kItemImageShift = 459;
constexpr uint32_t kItemShiftX = 460;
constexpr uint32_t kItemShiftY = 461;
constexpr uint32_t kItemPaperWeight = 480;
constexpr uint32_t kItemCreepSize = 481;
constexpr uint32_t kItemCreepMargin = 482;
constexpr uint32_t kItemZoomOn = 1281;
constexpr uint32_t kItemCentring = 1283;
constexpr uint32_t kItemGutterOn = 1291;
constexpr uint32_t kItemCreepMarginOn = 1292;
constexpr uint32_t kItemCreepOn = 1363;
constexpr uint32_t kItemNormalCreep = 4370;
constexpr uint32_t kItemThickCreep = 4371;
constexpr uint32_t kItemFitToSize = 29243;
constexpr uint32_t kItemScaleA = 29244;
constexpr uint32_t kItemScaleB = 29245;
constexpr uint32_t kMailboxOutput = 3;
constexpr uint32_t kCapabilityBoxPrint = 0xFFFF002A;
constexpr uint32_t kCapabilityBookletFaceUp = 0x400;
// Booklet items keep their page begin, page ends and matrices as records; the set grows from this room.
constexpr uint32_t kBookletItemKinds = 0x3E;
constexpr uint16_t kBookletItemRoom = 80;
// Automatic division spreads the sheets evenly over the subsets through SplitBooklet; manual
// division fills subsets of exactly the set number of sheets and leaves the rest to the last one.
constexpr uint32_t kDivisionAutomatic = 1;
constexpr uint32_t kDivisionManual = 2;
constexpr uint32_t kCoverFirstPage = 1;
constexpr uint32_t kSpecSideEnd = 0x01010903;
constexpr uint32_t kReplayWhole = 31;
// The two halves of a side share one physical page, so the first replay only begins it and the
// second only ends it; each brings its own matrix.
constexpr uint32_t kReplayFirstOfTwo = kReplayPageBegin | kReplayMatrix;
constexpr uint32_t kReplaySecondOfTwo = kReplayLogicalEnd | kReplayPhysicalEnd | kReplayMatrix;

// Reads settings through the caller's callbacks, so the computation does not depend on a device
// record. Without an item callback every setting reads 0, which the duplex check then refuses.
struct Reader {
    const ImpositionSettings& settings;
    uint32_t operator()(uint32_t id, uint32_t kind = 0, uint32_t size = 0) const
    {
        return settings.item ? settings.item(settings.context, id, kind, size) : 0;
    }
    // Only the low 16 bits count and they are taken as signed, so a raw 0xFFF6 comes out as -10.
    int16_t Signed(uint32_t id) const { return static_cast<int16_t>((*this)(id, kDdmInt16, 2) & 0xFFFF); }
    // False means that no limits are known; callers then go on without a range check.
    bool Limits(const char* name, int32_t* low, int32_t* high) const
    {
        return settings.limits && settings.limits(settings.context, name, low, high);
    }
};

int Refuse(const char** reason, const char* why)
{
    if (reason) *reason = why;
    return -1;
}

// The grid of the upright arrangement, with rows never fewer than columns. Counts outside the list
// fall to 1 by 1, so the count must be validated before this is called.
void GridOf(uint16_t count, uint16_t* columns, uint16_t* rows)
{
    switch (count) {
    case 2: *columns = 1, *rows = 2; break;
    case 4: *columns = 2, *rows = 2; break;
    case 8: *columns = 2, *rows = 4; break;
    case 9: *columns = 3, *rows = 3; break;
    case 16: *columns = 4, *rows = 4; break;
    case 32: *columns = 4, *rows = 8; break;
    default: *columns = 1, *rows = 1; break;
    }
}

// The creep of one sheet, limited to what the description allows for the paper weight.
int16_t CreepSize(const Reader& read)
{
    uint32_t item = kItemCreepSize;
    const char* limits = "CreepSize";
    // Weights 0 and 1 have a creep item and limits of their own; any other weight uses the general
    // creep size.
    switch (read(kItemPaperWeight, kDdmUInt8, 1) & 0xFF) {
    case 0: item = kItemNormalCreep, limits = "NormalPaperCreepSize"; break;
    case 1: item = kItemThickCreep, limits = "ThickPaperCreepSize"; break;
    default: break;
    }
    int32_t value = read.Signed(item);
    int32_t low = 0, high = 0;
    // An excessive creep is pulled to the nearest limit instead of failing the job: with limits 0
    // to 50, a value of 80 becomes 50. Without limits only the 16-bit range holds.
    if (read.Limits(limits, &low, &high)) value = std::max(low, std::min(value, high));
    return static_cast<int16_t>(std::max<int32_t>(INT16_MIN, std::min<int32_t>(value, INT16_MAX)));
}

// The context of this callback and of RecordLimits must be the RenderPdev that
// ComputeImpositionFromSettings stores; the cast is not checked.
uint32_t RecordItem(void* context, uint32_t id, uint32_t kind, uint32_t size)
{
    return GetSettingNumber(static_cast<RenderPdev*>(context), static_cast<DdmId>(id), kind, size);
}

bool RecordLimits(void* context, const char* setting, int32_t* minimum, int32_t* maximum)
{
    auto* pdev = static_cast<RenderPdev*>(context);
    return pdev->oemPdev && GetSettingMinMax(pdev->oemPdev, setting, minimum, maximum);
}

}  // namespace

// Fields are written as their settings are read, so after -1 the layout may be partly filled and
// must not be used. The order matters: overrides by job kind come after the setting they replace
// and before the values derived from it.
int ComputeImposition(PageLayout* layout, const ImpositionJob& job, const ImpositionSettings& settings,
                      const char** reason)
{
    if (!layout) return Refuse(reason, "no layout");
    const Reader read{settings};
    PageLayout& l = *layout;

    const uint32_t rotate = read(kItemRotate180, kDdmUInt8, 1) & 0xFF;
    if (rotate > 3) return Refuse(reason, "the 180-degree turn setting is out of range");
    l.rotateKind = static_cast<uint8_t>(rotate);

    // The setting's values 2 and 3 change places in the layout: 2 stays 2, but 3 becomes 1 and 1
    // becomes 0. Anything else, 0 included, refuses the layout.
    switch (read(kItemDuplex, kDdmInt16, 2) & 0xFFFF) {
    case 1: l.duplexKind = 0; break;
    case 2: l.duplexKind = 2; break;
    case 3: l.duplexKind = 1; break;
    default: return Refuse(reason, "the duplex setting is out of range");
    }
    // This override follows the switch, so an out-of-range duplex setting is refused even for a
    // poster or booklet that would ignore it.
    if (job.poster || job.booklet || job.jobOutputType == kMailboxOutput) l.duplexKind = 0;

    switch (read(kItemBindingEdge, kDdmUInt16, 2) & 0xFFFF) {
    case 0: l.bindingEdge = 0; break;
    case 1:
    case 3: l.bindingEdge = 1; break;
    case 2:
    case 7: l.bindingEdge = 2; break;
    case 4:
    case 8: l.bindingEdge = 4; break;
    case 5:
    case 6: l.bindingEdge = 3; break;
    default: return Refuse(reason, "the binding edge setting is out of range");
    }
    // Must come before the margins are read: with the edge cleared, both binding margins become 0
    // whatever their settings hold.
    if (job.poster || job.booklet || (job.boxPrint && job.jobOutputType == kMailboxOutput)) l.bindingEdge = 0;
    l.bindingMargins[0] = l.bindingEdge ? read.Signed(kItemBindingMarginA) : int16_t{0};
    l.bindingMargins[1] = l.bindingEdge ? read.Signed(kItemBindingMarginB) : int16_t{0};

    const uint32_t shift = read(kItemImageShift, kDdmUInt8, 1) & 0xFF;
    // Kind 2 is kept as a kind but carries no offsets; only kind 1 reads them. Any other value
    // turns the shift off.
    l.imageShiftKind = shift == 1 || shift == 2 ? shift : 0;
    l.shiftX = l.imageShiftKind == 1 ? read.Signed(kItemShiftX) : int16_t{0};
    l.shiftY = l.imageShiftKind == 1 ? read.Signed(kItemShiftY) : int16_t{0};

    l.customPrintableArea = job.customPrintableArea;
    l.imageableAreaSetting = job.imageableAreaOn ? 1 : 0;

    l.fitToSize = read(kItemFitToSize) != 0 ? 1 : 0;
    // These defaults mean no scaling. Fit-to-size and zoom exclude each other, so the one not in
    // use keeps its default and passes the range checks below.
    uint32_t scaleA = 10000, scaleB = 10000, percent = 100;
    if (l.fitToSize) {
        scaleA = read(kItemScaleA);
        scaleB = read(kItemScaleB);
        l.zoomOn = 0;
    } else {
        l.zoomOn = read(kItemZoomOn) != 0 ? 1 : 0;
        if (l.zoomOn) percent = read(kItemZoomPercent, kDdmUInt16, 2) & 0xFFFF;
    }
    if (percent < 25 || percent > 400) return Refuse(reason, "the zoom percent is not within 25 to 400");
    if (scaleA < 2500 || scaleA > 40000 || scaleB < 2500 || scaleB > 40000)
        return Refuse(reason, "a fit-to-size scale is not within 2500 to 40000");
    // The scales count hundredths of a percent, so 2500 to 40000 is the same span as 25 to 400
    // percent. The upper limit of 40000 still fits the unsigned 16-bit fields.
    l.zoomPercent = static_cast<uint16_t>(percent);
    l.scaleX = static_cast<uint16_t>(scaleA);
    l.scaleY = static_cast<uint16_t>(scaleB);

    l.centring = read(kItemCentring) != 0 ? 1 : 0;

    const uint32_t order = read(kItemNupOrder);
    if (order > 6) return Refuse(reason, "the N-up order setting is out of range");
    l.nupOrder = order;
    // A model without the setting reads 0: one page per side, as the job options take it.
    uint32_t count = read(kItemNupCount, kDdmUInt16, 2) & 0xFFFF;
    if (count == 0) count = 1;
    if (count != 1 && count != 2 && count != 4 && count != 8 && count != 9 && count != 16 && count != 32)
        return Refuse(reason, "the N-up count setting is out of range");
    l.nupCount = static_cast<uint16_t>(count);

    uint32_t nupOrientation = read(kItemNupOrientation, kDdmInt16, 2) & 0xFFFF;
    // A 0 means that the N-up orientation is not set on its own, and the page orientation decides;
    // if that is not 1 or 2 either, the layout is refused.
    if (nupOrientation == 0) nupOrientation = read(kItemOrientation, kDdmInt16, 2) & 0xFFFF;
    if (nupOrientation != 1 && nupOrientation != 2) return Refuse(reason, "the N-up orientation is out of range");
    l.nupLandscape = nupOrientation == 2 ? 1 : 0;

    const uint32_t placement = read(kItemPlacement, kDdmInt16, 2) & 0xFFFF;
    // An unknown placement is not an error, unlike the settings above: it falls back to 0.
    l.placement = placement >= 1 && placement <= 4 ? placement : 0;

    // A poster spreads one page over several sheets, so N-up is dropped here, before the grid and
    // the rotation are derived from the count.
    if (job.poster) l.nupOrder = 0, l.nupCount = 1;
    GridOf(l.nupCount, &l.nupColumns, &l.nupRows);
    // Counts 2, 8 and 32 have twice as many rows as columns, so their cells lie across the sheet.
    l.cellsTurnedByCount = l.nupCount == 2 || l.nupCount == 8 || l.nupCount == 32 ? 1 : 0;
    // Two reasons to turn cancel each other: 2-up is rotated in portrait (1 ^ 0) but not in
    // landscape (1 ^ 1), while 4-up is rotated only in landscape (0 ^ 1).
    l.cellsRotated = l.cellsTurnedByCount ^ l.nupLandscape;

    // N-up does its own scaling, so zoom and fit-to-size are reset. The range checks have already
    // run: a zoom of 500 refuses a 2-up job as well.
    if (l.nupCount != 1) {
        l.zoomOn = 0, l.zoomPercent = 100;
        l.fitToSize = 0, l.scaleX = l.scaleY = 10000;
    }
    if (l.zoomOn || l.fitToSize) l.centring = 0;

    if (!job.poster) {
        l.posterColumns = l.posterRows = 1;
    } else {
        if (job.posterColumns < 1 || job.posterColumns > 4 || job.posterRows < 1 || job.posterRows > 4)
            return Refuse(reason, "the poster grid is not within 1 to 4 tiles each way");
        l.posterColumns = static_cast<int16_t>(job.posterColumns);
        l.posterRows = static_cast<int16_t>(job.posterRows);
        l.placement = 0;
    }

    // Cleared before the early return, so that a layout used earlier for a booklet carries no
    // gutter or creep into another job.
    l.creepOn = l.bookletNup = l.gutterOn = l.creepMarginOn = 0;
    l.gutterWidth = l.creepSize = l.creepMargin = 0;
    l.bookletBinding = 0;
    if (!job.booklet) return 0;

    l.gutterOn = read(kItemGutterOn) != 0 ? 1 : 0;
    if (l.gutterOn) {
        l.gutterWidth = read.Signed(kItemGutterWidth);
        l.creepMarginOn = read(kItemCreepMarginOn) != 0 ? 1 : 0;
    }
    switch (read(kItemBookletBinding)) {
    case 0: l.bookletBinding = 1; break;
    case 1: l.bookletBinding = 2; break;
    default: return Refuse(reason, "the booklet binding setting is out of range");
    }
    // Follows the final count. A booklet with more than one page per cell takes a different route
    // later, through the output paper and three matrices per half.
    l.bookletNup = l.nupCount > 1 ? 1 : 0;
    l.creepOn = read(kItemCreepOn) != 0 ? 1 : 0;
    if (!l.creepOn) return 0;

    // Read again because the gutter branch may not have run. With a gutter but no creep, the
    // switch can stay on while creepMargin remains 0.
    l.creepMarginOn = read(kItemCreepMarginOn) != 0 ? 1 : 0;
    l.creepSize = CreepSize(read);
    if (l.creepMarginOn) {
        const int16_t margin = read.Signed(kItemCreepMargin);
        int32_t low = 0, high = 0;
        // Unlike the creep size, a margin outside its limits is refused and not clamped.
        if (read.Limits("CreepMarginSize", &low, &high) && (margin < low || margin > high))
            return Refuse(reason, "the creep margin is out of its range");
        l.creepMargin = margin;
    }
    return 0;
}

int ComputeImpositionFromSettings(RenderPdev* pdev, PageLayout* layout)
{
    if (!pdev || !layout) return -1;
    ImpositionJob job;
    job.poster = pdev->posterOn != 0;
    job.booklet = pdev->bookletOn != 0;
    job.posterColumns = pdev->posterColumns;
    job.posterRows = pdev->posterRows;
    job.jobOutputType = pdev->jobOutputType;
    job.customPrintableArea = pdev->customPrintableArea;
    char option[64] = {};
    // Only the exact default option text "On" counts; a missing plug-in record or a failed lookup
    // leaves the setting off.
    job.imageableAreaOn =
        pdev->oemPdev &&
        GetOptionAttribute(pdev->oemPdev, "ImageableAreaSetting", "DefaultOption", sizeof option, option) &&
        std::strcmp(option, "On") == 0;
    job.boxPrint = IsCapabilitySupported(pdev, kCapabilityBoxPrint);
    ImpositionSettings settings;
    settings.context = pdev;
    settings.item = &RecordItem;
    settings.limits = &RecordLimits;
    const char* reason = nullptr;
    if (ComputeImposition(layout, job, settings, &reason) == 0) return 0;
    // The reason can be streamed without a check, because each failure return of ComputeImposition
    // sets it through Refuse.
    FailureLog("<SetupJobFromSettings> ") << "the imposition settings cannot be used: " << reason << "\n";
    return -1;
}

// Mirrors the placement code on odd pages so that facing pages match at the fold. Code 0 on an odd
// page becomes 1 upright and 3 turned; even pages keep their code, and codes from 4 up give 4.
uint32_t BookletPlacement(uint32_t page, bool turned, uint32_t code)
{
    if (page % 2 == 1) {
        static constexpr uint32_t kTurned[4] = {3, 2, 1, 0};
        static constexpr uint32_t kUpright[4] = {1, 0, 3, 2};
        return code < 4 ? (turned ? kTurned[code] : kUpright[code]) : 4;
    }
    return code <= 4 ? code : 4;
}

// Computes, in pixels, the page area that fills half of the printable length once it is scaled
// down. rect receives left, top, right and bottom, size the area plus its margins. Inputs are
// tenths of a millimetre, 254 to the inch.
int FitPageToCell(uint32_t r, const PaperGeometry& g, int32_t leftOffset, int32_t topOffset, int32_t gutter,
                  int32_t creepMargin, float rect[4], float size[2])
{
    const auto px = [r](int32_t v) { return static_cast<float>(v) * static_cast<float>(r) / 254.0f; };
    const float l = px(g.printableWidth), m = px(g.printableLength);
    if (!(l > 0) || !(m > 0)) return -1;
    // The smaller scale wins, so neither direction overflows. With 2000 by 2800 pixels the
    // candidates are 0.714 and 0.7; dividing the 1400 by 2000 half by 0.7 gives a page area of
    // 2000 by about 2857.
    const float ratio = std::min(l / m, (m / 2) / l);
    const float across = (m / 2) / ratio, along = l / ratio;
    rect[0] = px(leftOffset);
    rect[1] = px(topOffset);
    rect[2] = rect[0] + across;
    rect[3] = rect[1] + along;
    size[0] = px(g.leftMargin) + across + px(g.rightMargin);
    size[1] = px(g.topMargin) + along + px(g.bottomMargin);
    // The gutter and the creep margin are taken from the half's inner edge.
    for (const int32_t narrowing : {gutter, creepMargin}) {
        // Divided by the ratio because the area is shrunk afterwards: to lose 70 pixels on paper
        // at a ratio of 0.7, the unscaled area must lose 100.
        rect[2] -= px(narrowing) / ratio;
        size[0] -= px(narrowing) / ratio;
    }
    return 0;
}

int TurnHalf180(const PageLayout& layout, const LayoutState& state, float out[6], const float m[6], float w, float l)
{
    if (!out || !m) return -1;
    // While a stamp is drawn in a booklet with N-up the width and length already are pixels.
    // Otherwise they are tenths of a millimetre and become points, 2540 giving 720.
    const bool pixels = BookletNupOn(state, layout) && state.stampDrawing;
    const float dx = pixels ? w : w * 72.0f / 254.0f, dy = pixels ? l : l * 72.0f / 254.0f;
    // A half turn about the origin followed by a move by the full width and length, which brings
    // the turned half back onto the area it covered.
    const float turn[6] = {-1, 0, 0, -1, dx, dy};
    MultiplyMatrix(out, m, turn);
    return 0;
}

// Splits the pages into subsets of at most the given number of sheets, four pages to a sheet. With
// a null output it only answers the number of subsets, so a caller can size its array; too small a
// capacity gives -1.
int SplitBooklet(uint32_t pages, bool reverse, uint32_t sheets, BookletRange* out, size_t capacity)
{
    const uint64_t t = (uint64_t{pages} + 3) / 4;
    // No division asked: the whole booklet is one subset.
    const uint64_t s = sheets == 0 ? std::max<uint64_t>(t, 1) : sheets;
    // Both divisions round up: 38 pages make 10 sheets, and at 4 sheets per subset that is 3
    // subsets. No pages give 0 subsets, and the loop with its division by k does not run.
    const uint64_t k = (t + s - 1) / s;
    if (!out) return static_cast<int>(k);
    if (k > capacity) return -1;
    uint64_t next = 0;
    for (uint64_t i = 0; i < k; ++i) {
        // The sheets left over go one each to the first subsets, so 10 sheets in 3 subsets become
        // 4, 3 and 3: pages 0-15, 16-27 and 28-37. Only the last range can end on an incomplete
        // sheet.
        const uint64_t own = t / k + (i < t % k ? 1 : 0);
        const uint64_t last = std::min<uint64_t>(next + 4 * own, pages) - 1;
        // Reverse order only changes where a range is stored; the page numbers inside it still
        // rise.
        BookletRange& range = out[reverse ? k - 1 - i : i];
        range.first = static_cast<uint32_t>(next);
        range.last = static_cast<uint32_t>(last);
        next = last + 1;
    }
    return static_cast<int>(k);
}

int32_t BookletSideCount(uint32_t first, uint32_t last, bool cover)
{
    const int64_t f = first, l = last;
    // The unprinted back of the cover costs two page places and is not counted as a side: pages 0
    // to 5 give (11 / 4) * 2 - 1 = 3 sides, where a two-sided cover would need 4.
    if (cover && f == 0) return static_cast<int32_t>(((l + 6) / 4) * 2 - 1);
    return static_cast<int32_t>(((l - f + 4) / 4) * 2);
}

// Answers which page lies on the given half of the given side, or kBookletEmptyHalf where the
// booklet has no page for it. Both halves of a side add up to the same total, so flipping the half
// picks the partner page.
int32_t BookletPagePosition(uint32_t first, uint32_t last, uint32_t side, uint32_t binding, uint32_t half,
                            bool faceDown, bool cover)
{
    const int64_t sides = BookletSideCount(first, last, cover);
    const int64_t f = first, i = side;
    int64_t page;
    if (!faceDown) {
        // Face up, sides run from the middle of the booklet outwards: pages 0 to 7 with binding 1
        // give 3|4, 5|2, 1|6 and 7|0. A single-sided cover is then the last side, and its parity
        // is shifted because it has no back.
        const int64_t a = f == 0 && i + 1 == sides && cover ? 1 : 0;
        const bool odd = (i + a) % 2 == 1;
        page = (odd != (binding == 1)) != (half == 1) ? f + sides - i - 1 : f + sides + i;
    } else {
        // Face down, the sides run from the outside inwards: pages 0 to 7 with binding 1 give 7|0,
        // 1|6, 5|2 and 3|4. After a single-sided cover the parity shifts by one, so pages 0 to 5
        // give 5|0, 4|1 and 2|3.
        const int64_t a = f == 0 && cover && i != 0 ? 1 : 0;
        const bool odd = (i + a) % 2 == 1;
        page = (odd != (binding == 1)) != (half == 1) ? f + 2 * sides - i - 1 : f + i;
    }
    // The count is rounded up to whole sheets, so places beyond the last page occur: pages 0 to 5
    // with a two-sided cover have no page 7 to stand beside page 0.
    if (page < 0 || static_cast<uint64_t>(page) > last) return kBookletEmptyHalf;
    return static_cast<int32_t>(page);
}

namespace {

// Compares against the whole mask, since a plain non-zero test would also accept a state that has
// only some of its bits.
bool BookletItemOpen(const RenderPdev* pdev) { return (pdev->segmentState & kSegmentItemOpen) == kSegmentItemOpen; }

}  // namespace

int BuildBookletParams(BookletParams* params, const RenderPdev* pdev, const PageLayout& l, uint32_t half,
                       bool binding2, uint32_t item, uint16_t creepBase, uint16_t creepIndex)
{
    if (!params || l.resolutionX == 0 || l.resolutionY == 0) return -1;
    const PaperGeometry& p = l.paper;
    const PaperGeometry& o = l.outputPaper;
    if (o.width <= 0 || o.length <= 0 || o.printableWidth <= 0 || o.printableLength <= 0) return -1;
    const auto x = [&](int32_t v) { return ToDeviceUnitsF(&l, v, kLayoutAxisX); };
    const auto y = [&](int32_t v) { return ToDeviceUnitsF(&l, v, kLayoutAxisY); };
    BookletParams& q = *params;
    q = BookletParams{};
    const bool nup = l.bookletNup != 0;
    if (nup) {
        float rect[4], size[2];
        // Gutter and creep margin are passed as 0 here because BookletCellMatrix takes them off
        // itself; passing them would narrow the page twice.
        if (FitPageToCell(l.resolutionX, o, o.leftOffset, o.topOffset, 0, 0, rect, size) != 0) return -1;
        q.W = size[0], q.H = size[1];
        q.x0 = rect[0], q.yA = rect[1], q.x1 = rect[2], q.yB = rect[3];
        q.landscape = 0;
        q.marginLeft = x(o.leftMargin), q.marginRight = x(o.rightMargin);
        q.marginTop = y(o.topMargin), q.marginBottom = y(o.bottomMargin);
    } else {
        if (p.width <= 0 || p.length <= 0 || p.printableWidth <= 0 || p.printableLength <= 0) return -1;
        q.W = x(p.width), q.H = x(p.length);
        q.x0 = x(p.leftOffset), q.yA = x(p.topOffset);
        q.x1 = q.x0 + x(p.printableWidth), q.yB = q.yA + x(p.printableLength);
        q.landscape = l.landscape ? 1 : 0;
        q.marginLeft = x(p.leftMargin), q.marginRight = x(p.rightMargin);
        q.marginTop = x(p.topMargin), q.marginBottom = x(p.bottomMargin);
    }
    const PaperPixels out = ToPaperPixels(l, o);
    q.outW = out.width, q.outH = out.length;
    q.outX0 = out.x0, q.outX1 = out.x1, q.outYA = out.yA, q.outYB = out.yB;
    q.nupLandscape = l.nupLandscape;
    const uint32_t code = nup ? (l.bookletBinding == 2 ? 2 : 0) : l.placement;
    // Odd and even are counted from the start of the open set, so item 5 of a set that begins at 4
    // is its page 1 and gets the odd placement. Without a record the base is 0.
    q.placement = BookletPlacement(item - (pdev ? pdev->segmentBaseIndex : 0), l.nupLandscape != 0, code);
    q.resolutionX = static_cast<uint16_t>(l.resolutionX);
    q.resolutionY = static_cast<uint16_t>(l.resolutionY);
    q.gutter = x(l.gutterWidth), q.creepMargin = x(l.creepMargin), q.creepSize = x(l.creepSize);
    q.half = half;
    q.binding2 = binding2;
    q.rotateKind = l.rotateKind;
    q.creepMarginOn = l.creepMarginOn != 0;
    q.imageShiftKind = l.imageShiftKind;
    q.shiftX = x(l.shiftX), q.shiftY = x(l.shiftY);
    q.nupCount = l.nupCount ? l.nupCount : 1;
    q.creepBase = creepBase, q.creepIndex = creepIndex;
    return 0;
}

// Builds the matrix in steps whose order counts: the page is placed on one half of a sheet lying
// across, turned for binding 2, and then the whole sheet is turned upright. The last two steps use
// the sheet's size in different orientations and cannot be exchanged.
int BookletCellMatrix(float out[6], const BookletParams& q)
{
    if (!out || q.resolutionX == 0 || q.resolutionY == 0) return -1;
    LayoutParams p;
    p.landscape = q.landscape != 0;
    if (!p.landscape) {
        p.W = q.W, p.H = q.H, p.x0 = q.x0, p.yB = q.yB, p.x1 = q.x1, p.yA = q.yA;
    } else {
        // A landscape page has its axes exchanged, so its top offset becomes the left edge and its
        // right edge the bottom.
        p.W = q.H, p.H = q.W, p.x0 = q.yA, p.yB = q.x1, p.x1 = q.yB, p.yA = q.x0;
    }
    p.marginLeft = q.marginLeft, p.marginRight = q.marginRight;
    p.marginTop = q.marginTop, p.marginBottom = q.marginBottom;
    if (q.nupCount > 1 && q.creepMarginOn) {
        const float w = q.outX1 - q.outX0, l = q.outYB - q.outYA;
        if (!(w > 0) || !(l > 0)) return -1;
        // The same ratio as in FitPageToCell, taken from the printable area of the output paper,
        // so the narrowing has the intended size after the page is shrunk.
        const float r = std::min(w / l, (l / 2) / w);
        p.W -= (q.gutter + q.creepMargin) / r;
        p.x1 -= (q.gutter + q.creepMargin) / r;
    }
    // The sheet lies across: each half is one side of the fold, bound at the fold.
    p.outputWidth = q.outH, p.outputLength = q.outW;
    const float middle = (q.outYA + q.outYB) / 2;
    p.bindingEdge = q.half == 0 ? 2 : 1;
    p.outX0 = q.half == 0 ? q.outYA : middle;
    p.outX1 = q.half == 0 ? middle : q.outYB;
    p.outYA = q.outX0, p.outYB = q.outX1;
    p.placement = q.placement;
    p.rotateKind = q.rotateKind;
    p.nupLandscape = q.nupLandscape != 0;
    p.cellsRotated = p.nupLandscape;
    // Outer sheets' pages move further from the fold than inner ones: the creep of the sheets inside them.
    const float margin = q.outH / 2 + q.gutter + (static_cast<float>(q.creepBase) - q.creepIndex) * q.creepSize / 10;
    // With a half height of 3500 pixels, no gutter, creep base 3 and creep size 20, sheet 0 gets
    // 3500 + 3 * 20 / 10 = 3506 and sheet 3 gets 3500.
    p.marginA = p.marginB = margin;
    p.centring = q.creepMarginOn;
    p.centringInset = q.creepIndex * q.creepSize / 10 + q.creepMargin;
    p.imageShiftKind = q.imageShiftKind;
    p.shiftX = q.shiftX, p.shiftY = q.shiftY;
    if (q.nupCount > 1) {
        p.rotateKind = 0;
        // With N-up, shift and centring survive only while there is a creep size.
        // OutputBookletHalf relies on this when it clears the creep for its third matrix.
        if (q.creepSize == 0) p.shiftX = p.shiftY = 0, p.centring = false, p.imageShiftKind = 0;
    }
    float m[6];
    if (ComposePageMatrix(m, p, 1, 1) != 0) return -1;
    float turned[6];
    if (q.binding2) {
        // The sheet still lies across at this point, so its width is outH and its length outW.
        const float half[6] = {-1, 0, 0, -1, q.outH, q.outW};
        MultiplyMatrix(turned, m, half);
        std::copy(turned, turned + 6, m);
    }
    // A quarter turn that moves the corner at the origin to (outW, 0) and the opposite corner
    // (outH, outW) to (0, outH).
    const float across[6] = {0, 1, -1, 0, q.outW, 0};
    MultiplyMatrix(turned, m, across);
    // An N-up half is handed back without the finalizing step, which only the plain booklet page
    // goes through.
    if (q.nupCount > 1) {
        std::copy(turned, turned + 6, out);
        return 0;
    }
    PageLayout resolution{};
    resolution.resolutionX = q.resolutionX, resolution.resolutionY = q.resolutionY;
    FinalizeMatrix(resolution, p, turned, out);
    return 0;
}

int BeginBookletItem(RenderPdev* pdev)
{
    if (!pdev || !pdev->bookletOn || pdev->posterOn || BookletItemOpen(pdev)) return -1;
    // Only notes what the device does; OutputBookletSubset combines it with the reverse order to
    // choose the sequence of sides.
    pdev->bookletFaceDown = IsCapabilitySupported(pdev, kCapabilityBookletFaceUp) ? 0 : 1;
    return BeginLaidOutItem(pdev, kBookletItemRoom, kBookletItemKinds);
}

int EndBookletItem(RenderPdev* pdev)
{
    // A recorded job is refused because its subsets are divided in OutputBookletSubsets, after the
    // whole job is in one set.
    if (!pdev || !BookletItemOpen(pdev) || !pdev->bookletOn || pdev->posterOn || IsRecordedJob(pdev)) return -1;
    int status = PdlSegmentItemEnd(pdev, pdev->physicalPageCount);
    const uint32_t s = pdev->bookletDivisionSheets;
    if (status != 0 || pdev->bookletDivision != kDivisionManual || s == 0) return status ? -1 : 0;
    // Five sheets hold 20 pages, but only 18 in the first subset when the cover is printed on one
    // side. A base index of 0 marks that first subset.
    const uint32_t full = pdev->coverSingleSided && pdev->segmentBaseIndex == 0 ? 4 * s - 2 : 4 * s;
    if (pdev->segmentItemCount < full) return 0;
    // A subset is complete: it is written now and the next sheets start a new set.
    status |= OutputBookletSubsets(pdev);
    // The set is ended even when its output failed, and either failure is reported.
    status |= PdlSegmentEnd(pdev);
    return status ? -1 : 0;
}

int OutputImposedPages(RenderPdev* pdev)
{
    if (!pdev || !(pdev->jobFlags & kJobOutputBegun) || !pdev->bookletOn || pdev->posterOn) return -1;
    // No open set means that nothing is waiting to be written, which counts as success.
    if (!(pdev->segmentState & kSegmentSetOpen)) return 0;
    return OutputBookletSubsets(pdev);
}

int OutputBookletSubsets(RenderPdev* pdev)
{
    if (!pdev) return -1;
    const uint32_t n = pdev->segmentItemCount, base = pdev->segmentBaseIndex, s = pdev->bookletDivisionSheets;
    const auto b = static_cast<uint16_t>(s > 0 ? s - 1 : 0);
    if (n == 0) return 0;
    int status = 0;
    // Here the whole job sits in one set, so the manual division is made by page numbers. With
    // two-sided covers and 2 sheets per subset, 20 pages from base 0 become 0-7, 8-15 and 16-19;
    // reverse order starts with the last.
    if (IsRecordedJob(pdev) && pdev->bookletDivision == kDivisionManual && s > 0) {
        const uint32_t p = 4 * s, c = pdev->coverSingleSided ? 0 : 2;
        const uint32_t k = (n + p + c - 3) / p;
        for (uint32_t i = 0; i < k; ++i) {
            uint32_t j = base + (pdev->reverseOrder ? k - i - 1 : i) * p;
            // The cover sheet's missing back moves later subsets two pages forward.
            if (j != 0 && pdev->coverSingleSided) j = j >= 2 ? j - 2 : 0;
            const bool lastPages = pdev->reverseOrder ? i == 0 : i == k - 1;
            uint32_t end;
            if (lastPages) end = n + j - (k - 1) * p - 1;
            else if (j == 0 && pdev->coverSingleSided) end = p - 3;
            else end = j + p - 1;
            if (end < j) return -1;
            status |= OutputBookletSubset(pdev, j, end, b);
        }
        return status ? -1 : 0;
    }
    // Without automatic division the set goes out as one subset. For manual division outside a
    // recorded job it holds a single subset anyway, because EndBookletItem writes each full one.
    if (pdev->bookletDivision != kDivisionAutomatic) return OutputBookletSubset(pdev, base, base + n - 1, b);
    // The first call only counts, the second fills the array; a different answer from the second
    // is treated as failure.
    const int k = SplitBooklet(n, pdev->reverseOrder != 0, s, nullptr, 0);
    std::vector<BookletRange> ranges(static_cast<size_t>(std::max(k, 0)));
    if (k <= 0 || SplitBooklet(n, pdev->reverseOrder != 0, s, ranges.data(), ranges.size()) != k) return -1;
    // The index of the innermost sheet of the range written first: pages 0 to 15 give 15 / 4 = 3,
    // for sheets 0 to 3.
    const auto creepBase = static_cast<uint16_t>((ranges[0].last - ranges[0].first) / 4);
    for (const BookletRange& range : ranges)
        status |= OutputBookletSubset(pdev, base + range.first, base + range.last, creepBase);
    return status ? -1 : 0;
}

int OutputBookletSubset(RenderPdev* pdev, uint32_t first, uint32_t last, uint16_t creepBase)
{
    if (!pdev || !(pdev->jobFlags & kJobOutputBegun) || last < first) return -1;
    if (pdev->segmentItemCount == 0) return 0;
    const PageLayout& layout = pdev->job.layout;
    const bool cover = pdev->coverSingleSided != 0;
    const int32_t sides = BookletSideCount(first, last, cover);
    if (sides <= 0) return -1;
    // e is the index of the innermost sheet: 8 sides give 7 / 2 = 3.
    uint32_t e = static_cast<uint32_t>(sides - 1) / 2, d = 0;
    // A later, thinner subset is lined up with the full ones at its innermost sheet. With
    // creepBase 3 and 6 sides, e is 2, so d becomes 1 and the creep index runs from 1 to 3 instead
    // of 0 to 2.
    if (e < creepBase && first != 0 && layout.creepMarginOn) {
        d = creepBase - e;
        e = creepBase;
    }
    const uint32_t binding = layout.bookletBinding;
    // Reverse order swaps the sequence of sides just as the facing does, so the two together
    // cancel out.
    const bool faceDown = (pdev->bookletFaceDown != 0) != (pdev->reverseOrder != 0);
    int status = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(sides); ++i) {
        const int32_t r = BookletPagePosition(first, last, i, binding, 0, faceDown, cover);
        const int32_t t = BookletPagePosition(first, last, i, binding, 1, faceDown, cover);
        int binOverride = -1;
        if (pdev->coverMode == kCoverFirstPage) {
            // Page 1 is the back of the cover sheet, so its side must name the same tray unless
            // the cover is single-sided. If the tray code cannot be found, the override stays -1.
            const bool coverPage = r == 0 || t == 0 || (!cover && (r == 1 || t == 1));
            BYTE bin = 0;
            if (coverPage && GetInputBinCode(pdev, static_cast<uint16_t>(pdev->coverTray), &bin) == 0)
                binOverride = bin;
        }
        const auto creepIndex = static_cast<uint16_t>(d + i / 2);
        const auto e16 = static_cast<uint16_t>(e);
        const bool binding2 = binding == 2;
        const uint32_t colourKind = pdev->colorMode;
        if (r == kBookletEmptyHalf && t == kBookletEmptyHalf) {
            // Face up, an empty side still turns the stack; any tray of the job serves for it.
            if (!faceDown) status |= EmitBlankPage(pdev, layout.tray);
        } else if (r == kBookletEmptyHalf || t == kBookletEmptyHalf) {
            const uint32_t half = r == kBookletEmptyHalf ? 1 : 0;
            const auto item = static_cast<uint32_t>(half ? t : r);
            status |= OutputBookletHalf(pdev, half, binding2, item, kReplayWhole, kNoItem, colourKind, binOverride,
                                        e16, creepIndex);
        } else {
            // The higher page is replayed first and opens the physical page, the lower one closes
            // it. For the side 7|0 this replays page 7 on half 0, then page 0 on half 1, each told
            // of the other.
            const uint32_t highHalf = r > t ? 0 : 1;
            const auto high = static_cast<uint32_t>(std::max(r, t)), low = static_cast<uint32_t>(std::min(r, t));
            status |= OutputBookletHalf(pdev, highHalf, binding2, high, kReplayFirstOfTwo, low, colourKind,
                                        binOverride, e16, creepIndex);
            status |= OutputBookletHalf(pdev, 1 - highHalf, binding2, low, kReplaySecondOfTwo, high, colourKind,
                                        binOverride, e16, creepIndex);
        }
    }
    // In overlay mode both halves of a side go into one page file, ended by the second: a side left open is
    // dropped, nothing of it merged.
    if (IsOverlayPageDiverted(pdev)) {
        AbandonOverlayPage(pdev);
        status = -1;
    }
    if (first == last && pdev->hostCopies && pdev->specVersion < kSpecSideEnd)
        status |= EmitBlankPage(pdev, layout.tray);
    // Reached even when a half failed, since the loop only collects failures; a missing operator
    // layer also makes the subset fail.
    if (!pdev->operatorLayer || PdlOpResetState(pdev->operatorLayer) != 0) status = -1;
    return status ? -1 : 0;
}

int OutputBookletHalf(RenderPdev* pdev, uint32_t half, bool binding2, uint32_t item, uint32_t flags, uint32_t other,
                      uint32_t colourKind, int binOverride, uint16_t creepBase, uint16_t creepIndex)
{
    if (!pdev) return -1;
    PageLayout copy;
    // The layout loaded with the item is used, so pages recorded under different settings are each
    // placed by their own.
    if (LoadLaidOutItem(pdev, item, &copy) != 0) return -1;
    BookletParams params;
    float list[3][6];
    if (BuildBookletParams(&params, pdev, copy, half, binding2, item, creepBase, creepIndex) != 0 ||
        BookletCellMatrix(list[0], params) != 0)
        return -1;
    uint32_t count = 1;
    if (copy.bookletNup) {
        // Stamps and headers of the half: without the gutter on the left half, and without gutter or creep.
        BookletParams q = params;
        if (half == 0) q.gutter = 0;
        BookletParams bare = params;
        // Clearing the creep size also makes BookletCellMatrix drop image shift and centring, so
        // this matrix ignores them too.
        bare.gutter = bare.creepMargin = bare.creepSize = 0;
        if (BookletCellMatrix(list[1], q) != 0 || BookletCellMatrix(list[2], bare) != 0) return -1;
        count = 3;
    }
    // Without N-up only the first matrix is filled, and the count keeps the replay from reading
    // the other two.
    return ReplayPage(pdev, item, flags, other, colourKind, binOverride, ReplayMatrices{list, count});
}

}  // namespace Qvrend
