#include "render/job/Imposition.h"

#include <algorithm>
#include <cstring>

#include "framework/util/Log.h"
#include "render/items/DdmItems.h"
#include "render/job/PageControl.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/RenderPdev.h"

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

struct Reader {
    const ImpositionSettings& settings;
    uint32_t operator()(uint32_t id, uint32_t kind = 0, uint32_t size = 0) const
    {
        return settings.item ? settings.item(settings.context, id, kind, size) : 0;
    }
    int16_t Signed(uint32_t id) const { return static_cast<int16_t>((*this)(id, kDdmInt16, 2) & 0xFFFF); }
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
    switch (read(kItemPaperWeight, kDdmUInt8, 1) & 0xFF) {
    case 0: item = kItemNormalCreep, limits = "NormalPaperCreepSize"; break;
    case 1: item = kItemThickCreep, limits = "ThickPaperCreepSize"; break;
    default: break;
    }
    int32_t value = read.Signed(item);
    int32_t low = 0, high = 0;
    if (read.Limits(limits, &low, &high)) value = std::max(low, std::min(value, high));
    return static_cast<int16_t>(std::max<int32_t>(INT16_MIN, std::min<int32_t>(value, INT16_MAX)));
}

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

int ComputeImposition(PageLayout* layout, const ImpositionJob& job, const ImpositionSettings& settings,
                      const char** reason)
{
    if (!layout) return Refuse(reason, "no layout");
    const Reader read{settings};
    PageLayout& l = *layout;

    const uint32_t rotate = read(kItemRotate180, kDdmUInt8, 1) & 0xFF;
    if (rotate > 3) return Refuse(reason, "the 180-degree turn setting is out of range");
    l.rotateKind = static_cast<uint8_t>(rotate);

    switch (read(kItemDuplex, kDdmInt16, 2) & 0xFFFF) {
    case 1: l.duplexKind = 0; break;
    case 2: l.duplexKind = 2; break;
    case 3: l.duplexKind = 1; break;
    default: return Refuse(reason, "the duplex setting is out of range");
    }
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
    if (job.poster || job.booklet || (job.boxPrint && job.jobOutputType == kMailboxOutput)) l.bindingEdge = 0;
    l.bindingMargins[0] = l.bindingEdge ? read.Signed(kItemBindingMarginA) : int16_t{0};
    l.bindingMargins[1] = l.bindingEdge ? read.Signed(kItemBindingMarginB) : int16_t{0};

    const uint32_t shift = read(kItemImageShift, kDdmUInt8, 1) & 0xFF;
    l.imageShiftKind = shift == 1 || shift == 2 ? shift : 0;
    l.shiftX = l.imageShiftKind == 1 ? read.Signed(kItemShiftX) : int16_t{0};
    l.shiftY = l.imageShiftKind == 1 ? read.Signed(kItemShiftY) : int16_t{0};

    l.customPrintableArea = job.customPrintableArea;
    l.imageableAreaSetting = job.imageableAreaOn ? 1 : 0;

    l.fitToSize = read(kItemFitToSize) != 0 ? 1 : 0;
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
    if (nupOrientation == 0) nupOrientation = read(kItemOrientation, kDdmInt16, 2) & 0xFFFF;
    if (nupOrientation != 1 && nupOrientation != 2) return Refuse(reason, "the N-up orientation is out of range");
    l.nupLandscape = nupOrientation == 2 ? 1 : 0;

    const uint32_t placement = read(kItemPlacement, kDdmInt16, 2) & 0xFFFF;
    l.placement = placement >= 1 && placement <= 4 ? placement : 0;

    if (job.poster) l.nupOrder = 0, l.nupCount = 1;
    GridOf(l.nupCount, &l.nupColumns, &l.nupRows);
    l.cellsTurnedByCount = l.nupCount == 2 || l.nupCount == 8 || l.nupCount == 32 ? 1 : 0;
    l.cellsRotated = l.cellsTurnedByCount ^ l.nupLandscape;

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
    l.bookletNup = l.nupCount > 1 ? 1 : 0;
    l.creepOn = read(kItemCreepOn) != 0 ? 1 : 0;
    if (!l.creepOn) return 0;

    l.creepMarginOn = read(kItemCreepMarginOn) != 0 ? 1 : 0;
    l.creepSize = CreepSize(read);
    if (l.creepMarginOn) {
        const int16_t margin = read.Signed(kItemCreepMargin);
        int32_t low = 0, high = 0;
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
    Qvpf::CLog() << "<SetupJobFromSettings> the imposition settings cannot be used: " << reason << "\n";
    return -1;
}

uint32_t BookletPlacement(uint32_t page, bool turned, uint32_t code)
{
    if (page % 2 == 1) {
        static constexpr uint32_t kTurned[4] = {3, 2, 1, 0};
        static constexpr uint32_t kUpright[4] = {1, 0, 3, 2};
        return code < 4 ? (turned ? kTurned[code] : kUpright[code]) : 4;
    }
    return code <= 4 ? code : 4;
}

int FitPageToCell(uint32_t r, const PaperGeometry& g, int32_t leftOffset, int32_t topOffset, int32_t gutter,
                  int32_t creepMargin, float rect[4], float size[2])
{
    const auto px = [r](int32_t v) { return static_cast<float>(v) * static_cast<float>(r) / 254.0f; };
    const float l = px(g.printableWidth), m = px(g.printableLength);
    if (!(l > 0) || !(m > 0)) return -1;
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
        rect[2] -= px(narrowing) / ratio;
        size[0] -= px(narrowing) / ratio;
    }
    return 0;
}

int TurnHalf180(const PageLayout& layout, const LayoutState& state, float out[6], const float m[6], float w, float l)
{
    if (!out || !m) return -1;
    const bool pixels = BookletNupOn(state, layout) && state.stampDrawing;
    const float dx = pixels ? w : w * 72.0f / 254.0f, dy = pixels ? l : l * 72.0f / 254.0f;
    const float turn[6] = {-1, 0, 0, -1, dx, dy};
    MultiplyMatrix(out, m, turn);
    return 0;
}

int SplitBooklet(uint32_t pages, bool reverse, uint32_t sheets, BookletRange* out, size_t capacity)
{
    const uint64_t t = (uint64_t{pages} + 3) / 4;
    // No division asked: the whole booklet is one subset.
    const uint64_t s = sheets == 0 ? std::max<uint64_t>(t, 1) : sheets;
    const uint64_t k = (t + s - 1) / s;
    if (!out) return static_cast<int>(k);
    if (k > capacity) return -1;
    uint64_t next = 0;
    for (uint64_t i = 0; i < k; ++i) {
        const uint64_t own = t / k + (i < t % k ? 1 : 0);
        const uint64_t last = std::min<uint64_t>(next + 4 * own, pages) - 1;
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
    if (cover && f == 0) return static_cast<int32_t>(((l + 6) / 4) * 2 - 1);
    return static_cast<int32_t>(((l - f + 4) / 4) * 2);
}

int32_t BookletPagePosition(uint32_t first, uint32_t last, uint32_t side, uint32_t binding, uint32_t half,
                            bool faceDown, bool cover)
{
    const int64_t sides = BookletSideCount(first, last, cover);
    const int64_t f = first, i = side;
    int64_t page;
    if (!faceDown) {
        const int64_t a = f == 0 && i + 1 == sides && cover ? 1 : 0;
        const bool odd = (i + a) % 2 == 1;
        page = (odd != (binding == 1)) != (half == 1) ? f + sides - i - 1 : f + sides + i;
    } else {
        const int64_t a = f == 0 && cover && i != 0 ? 1 : 0;
        const bool odd = (i + a) % 2 == 1;
        page = (odd != (binding == 1)) != (half == 1) ? f + 2 * sides - i - 1 : f + i;
    }
    if (page < 0 || static_cast<uint64_t>(page) > last) return kBookletEmptyHalf;
    return static_cast<int32_t>(page);
}

}  // namespace Qvrend
