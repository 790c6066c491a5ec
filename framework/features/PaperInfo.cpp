/*
 * Works out printable areas, fit zooms and regional paper defaults from the device model's
 * options, with lengths in thousandths of a millimetre. A size query resolves the paper name,
 * loads dimension and margins into a CPaperInfo, and then takes the printable size from the
 * imageable area or from the printable origin. The fit zoom compares the plain printable area of
 * the source with that of the destination after margin shift and poster tiling. Create hands its
 * object to the caller, and the functions here that call it delete it before they return.
 */
#include "framework/features/PaperInfo.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <vector>

#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "win/error.h"
#include "win/sysinfo.h"

namespace Qvpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
// Stands for whatever PaperSize is currently set to; ResolvePaper replaces it with that option.
constexpr char kSameAsPaperSize[] = "SameAsPaperSize";

// Sums and products of paper lengths are worked out in 64 bits and held within 32, so that a hostile
// description gives a wrong size at worst, never an overflow.
int32_t Clamp32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A GPD number held at the largest 32-bit value.
int32_t ReadLeadingDecimal(const std::string& text)
{
    // The minimum is taken before the cast, so a large number cannot wrap to a negative one.
    return static_cast<int32_t>(std::min<uint64_t>(ReadGpdDecimal(text), std::numeric_limits<int32_t>::max()));
}

// Replaces the name once, without a loop. If the current size cannot be read, the placeholder
// itself comes back and the attribute lookups are tried with it.
std::string ResolvePaper(IDeviceModelMgr* manager, const std::string& paper)
{
    if (paper != kSameAsPaperSize) return paper;
    std::string current;
    return SUCCEEDED(manager->GetOption(kPaperSize, &current)) ? current : paper;
}

// The paper attribute's values as whole numbers; false unless there are at least count of them and each
// of the first count reads.
bool ReadPaperNumbers(IDeviceModelMgr* manager, const std::string& paper, const char* key, size_t count, int32_t* out)
{
    std::vector<std::string> values;
    if (FAILED(manager->GetOptionAttribute(kPaperSize, paper, key, &values)) || values.size() < count) return false;
    // Parsed into a scratch list first, so out keeps its old content unless all count values read.
    // Values beyond count are ignored.
    std::vector<int32_t> numbers(count);
    for (size_t i = 0; i < count; ++i)
        if (!ParseSigned(values[i].c_str(), &numbers[i])) return false;
    std::copy(numbers.begin(), numbers.end(), out);
    return true;
}

// The paper attribute's text, its values joined again with commas (a pair may come as one text or split
// at its comma).
bool ReadPaperText(IDeviceModelMgr* manager, const std::string& paper, const std::string& key, std::string* text)
{
    std::vector<std::string> values;
    if (FAILED(manager->GetOptionAttribute(kPaperSize, paper, key, &values)) || values.empty()) return false;
    text->clear();
    for (size_t i = 0; i < values.size(); ++i) {
        // Puts back the comma at which the pair was split: "(100" and "50)" become "(100,50)",
        // which ReadNumberPair can take apart.
        if (i) text->push_back(',');
        text->append(values[i]);
    }
    return true;
}

// Searching backwards from position 0 can match at the start alone, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A setting that cannot be fetched counts as 0.
int32_t ReadIntegerSetting(IDeviceModelMgr* manager, const char* feature)
{
    std::string text;
    int32_t value = 0;
    if (SUCCEEDED(manager->GetOption(feature, &text))) ParseSigned(text.c_str(), &value);
    return value;
}

// The zoom of one axis in tenths, rounded to whole percent as the dialogs show it; single precision as the
// settings have always been computed with, so that stored zooms stay the same.
bool AxisZoom(int32_t destination, int32_t source, int32_t* zoom)
{
    // Adding 5 tenths before the division by 10 does the rounding: 210000 over 297000 gives
    // 707.07, then 712, then 71 percent. The source must not be 0; ComputeFitZoom checks that
    // before it calls.
    float z = std::trunc(static_cast<float>(destination) * 1000.0f / static_cast<float>(source) + 5.0f);
    // Written as a negated "less than" so that a NaN is refused too; converting either a NaN or a
    // too large float to an integer would be undefined.
    if (!(z < 2147483520.0f)) return false;  // the largest float below 2^31
    *zoom = static_cast<int32_t>(z) / 10;
    return true;
}

// The table of regional defaults: 68 rows in ascending country order.
constexpr char kInch[] = "Inch";
constexpr char kLegal13[] = "Legal13";
constexpr char kLegal[] = "Legal";
constexpr char kKai[] = "Kai";
constexpr char kMm[] = "Mm";
constexpr char kTaiwan[] = "Taiwan";
constexpr char kGco[] = "GCO";

// Each country has one row. The last column is the same throughout except in the rows for 86 and
// 852.
constexpr RegionalPaperDefaults kRegionalDefaults[] = {
    {1, kInch, kTaiwan},      {2, kInch, kTaiwan},      {7, kLegal13, kTaiwan},   {20, kLegal13, kTaiwan},
    {27, kLegal13, kTaiwan},  {30, kLegal13, kTaiwan},  {31, kLegal13, kTaiwan},  {32, kLegal13, kTaiwan},
    {33, kLegal13, kTaiwan},  {34, kLegal13, kTaiwan},  {36, kLegal13, kTaiwan},  {39, kLegal13, kTaiwan},
    {40, kLegal13, kTaiwan},  {41, kLegal13, kTaiwan},  {43, kLegal13, kTaiwan},  {44, kLegal13, kTaiwan},
    {45, kLegal13, kTaiwan},  {46, kLegal13, kTaiwan},  {47, kLegal13, kTaiwan},  {48, kLegal13, kTaiwan},
    {49, kLegal13, kTaiwan},  {51, kLegal, kTaiwan},    {52, kLegal, kTaiwan},    {54, kLegal, kTaiwan},
    {55, kLegal, kTaiwan},    {56, kLegal, kTaiwan},    {57, kLegal, kTaiwan},    {58, kLegal, kTaiwan},
    {60, kKai, kTaiwan},      {61, kLegal13, kTaiwan},  {62, kKai, kTaiwan},      {63, kKai, kTaiwan},
    {64, kLegal13, kTaiwan},  {65, kKai, kTaiwan},      {66, kKai, kTaiwan},      {81, kMm, kTaiwan},
    {82, kKai, kTaiwan},      {84, kKai, kTaiwan},      {86, kKai, kGco},         {90, kLegal13, kTaiwan},
    {91, kLegal13, kTaiwan},  {92, kLegal13, kTaiwan},  {212, kLegal13, kTaiwan}, {213, kLegal13, kTaiwan},
    {216, kLegal13, kTaiwan}, {254, kLegal13, kTaiwan}, {263, kLegal13, kTaiwan}, {351, kLegal13, kTaiwan},
    {353, kLegal13, kTaiwan}, {358, kLegal13, kTaiwan}, {359, kLegal13, kTaiwan}, {420, kLegal13, kTaiwan},
    {421, kLegal13, kTaiwan}, {593, kLegal, kTaiwan},   {852, kKai, kGco},        {886, kKai, kTaiwan},
    {961, kLegal13, kTaiwan}, {962, kLegal13, kTaiwan}, {963, kLegal13, kTaiwan}, {965, kLegal13, kTaiwan},
    {966, kLegal13, kTaiwan}, {967, kLegal13, kTaiwan}, {968, kLegal13, kTaiwan}, {971, kLegal13, kTaiwan},
    {972, kLegal13, kTaiwan}, {973, kLegal13, kTaiwan}, {974, kLegal13, kTaiwan}, {981, kLegal13, kTaiwan},
};
// A row added or removed must be matched by this count, or the build stops.
static_assert(std::size(kRegionalDefaults) == 68);

}  // namespace

// Paper information ---------------------------------------------------------------------------------------------

CPaperInfo* CPaperInfo::Create(IDeviceModelMgr* manager, const std::string& paper)
{
    if (!manager) return nullptr;
    CPaperInfo* info = new (std::nothrow) CPaperInfo;
    // From here on the object is returned even if a read fails; the fields not reached keep their
    // starting values. A non-null result therefore does not prove that the size or the margins are
    // known.
    if (!info) return nullptr;
    info->manager = manager;
    info->paper = ResolvePaper(manager, paper);

    int32_t dimension[2] = {};
    if (!ReadPaperNumbers(manager, info->paper, "PaperDimension", 2, dimension)) return info;
    info->width = dimension[0];
    info->length = dimension[1];

    // The manager lists an area as top, bottom, right, left, heights measured up from the lower edge.
    int32_t area[4] = {};
    if (!ReadPaperNumbers(manager, info->paper, "ImageableArea", 4, area)) return info;
    const int32_t top = area[0], bottom = area[1], right = area[2], left = area[3];
    // The area holds edge positions, while the margins are distances from the paper's edges. With
    // width 210000, left 5000 and right 205000, the imageable width is 200000 and the right margin
    // 5000.
    info->imageableWidth = Clamp32(int64_t{right} - left);
    info->imageableLength = Clamp32(int64_t{top} - bottom);
    info->leftMargin = left;
    info->bottomMargin = bottom;
    info->rightMargin = Clamp32(int64_t{info->width} - right);
    info->topMargin = Clamp32(int64_t{info->length} - top);
    return info;
}

// Printable sizes ----------------------------------------------------------------------------------------------

bool GetPrintableSizeOfPaper(IDeviceModelMgr* manager, const std::string& paper, const CPaperInfo& info,
                             int32_t size[2])
{
    if (!manager || !size) return false;
    // For PS the imageable area gives the size directly, and the origins and the Margins option
    // play no part. The paper name is used as passed, so a placeholder must be resolved by the
    // caller. On failure size is left unchanged.
    if (OptionEquals(manager, "PDLKind", "PS")) {
        int32_t area[4] = {};  // top, bottom, right, left
        if (!ReadPaperNumbers(manager, paper, "ImageableArea", 4, area)) return false;
        size[0] = Clamp32(int64_t{area[2]} - area[3]);
        size[1] = Clamp32(int64_t{area[0]} - area[1]);
        return true;
    }

    // An origin that cannot be read stays 0, which makes the whole sheet printable on that axis.
    int32_t x = 0, y = 0;
    if (StartsWith(paper, "QVC_") || StartsWith(paper, "QVL_") || paper == "SpecifySize") {
        // Forms and the user size have no origin of their own: the printer's custom-size margins apply.
        GetSpecifySizeOrigin(manager, "*CustPrintableOriginX:", &x);
        GetSpecifySizeOrigin(manager, "*CustPrintableOriginY:", &y);
    } else {
        GetPrintableOrigin(manager, paper, &x, &y);
    }
    // The origin is taken off twice, once for each of two opposite edges: width 210000 with an
    // origin of 4000 gives 202000.
    size[0] = Clamp32(int64_t{info.width} - 2 * int64_t{x});
    size[1] = Clamp32(int64_t{info.length} - 2 * int64_t{y});
    // Without margins the full sheet replaces the size just worked out.
    if (OptionEquals(manager, "Margins", "None")) {
        size[0] = info.width;
        size[1] = info.length;
    }
    return true;
}

bool GetPaperPrintableArea(IDeviceModelMgr* manager, const std::string& paper, int32_t size[2])
{
    // The size should hold zeros on entry, as in ComputeFitZoom: if the PS area cannot be read,
    // the values passed in remain and the result is still true.
    if (!size) return false;
    CPaperInfo* info = CPaperInfo::Create(manager, paper);
    if (!info) return false;
    // The resolved paper: "SameAsPaperSize" has no imageable area or origin of its own.
    GetPrintableSizeOfPaper(manager, info->paper, *info, size);
    if (OptionEquals(manager, "ImageableAreaSetting", "On") && OptionEquals(manager, "SpecifyMargins", "On") &&
        OptionEquals(manager, "PDLKind", "RKQ") && OptionEquals(manager, "Margins", "Standard")) {
        // Here the paper's own four margins decide, so the two sides may differ, unlike in the
        // origin calculation.
        size[0] = Clamp32(int64_t{info->width} - info->leftMargin - info->rightMargin);
        size[1] = Clamp32(int64_t{info->length} - info->topMargin - info->bottomMargin);
    }
    delete info;
    return true;
}

bool ComputeMarginShift(IDeviceModelMgr* manager, const std::string& paper, int32_t size[2])
{
    if (!size) return false;
    CPaperInfo* info = CPaperInfo::Create(manager, paper);
    if (!info) return false;
    const int64_t w = info->width, l = info->length;
    // The imageable extent is the fallback that remains if the printable size cannot be read.
    size[0] = info->imageableWidth;
    size[1] = info->imageableLength;
    GetPrintableSizeOfPaper(manager, info->paper, *info, size);

    std::string position;
    if (OptionEquals(manager, "MarginShiftAutoFit", "On") &&
        SUCCEEDED(manager->GetOption("MarginShiftPosition", &position)) && position != "NoShift" &&
        !OptionEquals(manager, "PDLKind", "PS")) {
        // The shift widens the margin of its own edge only when that margin is narrower; the opposite one stays.
        const int64_t v = int64_t{ReadIntegerSetting(manager, "MarginShiftSide1")} * 100;
        // Each branch joins the two position names that mean the same edge of the unturned sheet.
        // With length 297000, top and bottom margins of 5000 and a setting of 100, v is 10000 and
        // the printable length becomes 282000. It is worked out from the paper's length and
        // margins, not by reducing the size found above.
        if (position == "Landscape_Left" || position == "Portrait_Bottom") {
            if (info->bottomMargin < v) size[1] = Clamp32(l - info->topMargin - v);
        } else if (position == "Landscape_Right" || position == "Portrait_Top") {
            if (info->topMargin < v) size[1] = Clamp32(l - info->bottomMargin - v);
        } else if (position == "Portrait_Left" || position == "Landscape_Top") {
            if (info->leftMargin < v) size[0] = Clamp32(w - info->rightMargin - v);
        } else if (position == "Portrait_Right" || position == "Landscape_Bottom") {
            if (info->rightMargin < v) size[0] = Clamp32(w - info->leftMargin - v);
        }
    }

    // Tiling comes after the shift, so each tile is counted with its shifted margin. If the mode
    // cannot be split into two counts, the size stays that of one sheet.
    int16_t tiles[2] = {};
    if (OptionEquals(manager, "PageLayout", "Poster") && GetPosterTiles(manager, tiles)) {
        if (tiles[0] == 1 && tiles[1] == 2) {
            // One column of two rows turns the sheet: the poster is as wide as the sheet is long.
            const int64_t width = size[0];
            // The old width is saved first because this line overwrites it. A printable size of
            // 200000 by 287000 becomes 287000 by 400000.
            size[0] = size[1];
            size[1] = Clamp32(2 * width);
        } else {
            size[0] = Clamp32(int64_t{size[0]} * tiles[0]);
            size[1] = Clamp32(int64_t{size[1]} * tiles[1]);
        }
    }
    delete info;
    return true;
}

int32_t ComputeFitZoom(IDeviceModelMgr* manager, const std::string& sourcePaper, const std::string& destinationPaper)
{
    int32_t source[2] = {}, destination[2] = {};
    // The source is measured without shift or tiling and the destination with both, so for a
    // poster the page is fitted to the whole tiled area.
    if (!GetPaperPrintableArea(manager, sourcePaper, source)) return 0;
    if (!ComputeMarginShift(manager, destinationPaper, destination)) return 0;
    // A paper without a printable extent (an unreadable size, margins as wide as the paper) has no zoom.
    if (source[0] <= 0 || source[1] <= 0 || destination[0] <= 0 || destination[1] <= 0) return 0;
    int32_t zoomWidth = 0, zoomLength = 0;
    if (!AxisZoom(destination[0], source[0], &zoomWidth) || !AxisZoom(destination[1], source[1], &zoomLength))
        return 0;
    // The smaller zoom fits both axes. A source of 200000 by 287000 on a destination of 100000 by
    // 200000 gives 50 and 70 percent, hence 50. A result of 0 means that no zoom could be found.
    return std::min(zoomWidth, zoomLength);
}

// Poster and origins -------------------------------------------------------------------------------------------

bool GetPosterTiles(IDeviceModelMgr* manager, int16_t tiles[2])
{
    std::string mode;
    if (!manager || !tiles || FAILED(manager->GetOption("PosterMode", &mode))) return false;
    size_t x = mode.find('x');
    // Something must follow the first "x", but nothing need precede it: "2x3" gives 2 and 3, "x3"
    // gives 0 and 3. A count of 0 makes that poster extent 0, for which ComputeFitZoom reports no
    // zoom.
    if (x == std::string::npos || x + 1 == mode.size()) return false;
    const int32_t limit = std::numeric_limits<int16_t>::max();
    // Held at the 16-bit limit before the cast, which would otherwise change the count.
    tiles[0] = static_cast<int16_t>(std::min(ReadLeadingDecimal(mode.substr(0, x)), limit));
    tiles[1] = static_cast<int16_t>(std::min(ReadLeadingDecimal(mode.substr(x + 1)), limit));
    return true;
}

bool GetPrintableOrigin(IDeviceModelMgr* manager, const std::string& paper, int32_t* x, int32_t* y)
{
    if (!manager || !x || !y) return false;
    *x = *y = 0;
    std::string text;
    // Both results are already 0 here, and GetPrintableSizeOfPaper relies on that because it does
    // not look at the return value.
    if (!ReadPaperText(manager, ResolvePaper(manager, paper), "*PrintableOrigin:", &text)) return false;
    int32_t ox = 0, oy = 0;
    ReadNumberPair(text, &ox, &oy);
    *x = GpdUnitsToMicrons(ox);
    *y = GpdUnitsToMicrons(oy);
    return true;
}

bool GetSpecifySizeOrigin(IDeviceModelMgr* manager, const std::string& keyword, int32_t* value)
{
    if (!manager || !value) return false;
    *value = 0;
    std::vector<std::string> values;
    // The margins come from the SpecifySize option whichever form is being measured; the keyword
    // selects the axis. On failure the value is 0.
    if (FAILED(manager->GetOptionAttribute(kPaperSize, "SpecifySize", keyword, &values)) || values.empty())
        return false;
    *value = GpdUnitsToMicrons(ReadLeadingDecimal(values.front()));
    return true;
}

// A null manager or an unreadable option counts as not equal. A negated call, as for PDLKind in
// ComputeMarginShift, is therefore also true when the option cannot be read.
bool OptionEquals(IDeviceModelMgr* manager, const std::string& feature, const std::string& value)
{
    std::string option;
    return manager && SUCCEEDED(manager->GetOption(feature, &option)) && option == value;
}

// Counts 1200 units to the inch, so 1200 units correspond to 25400 thousandths of a millimetre.
int32_t GpdUnitsToMicrons(int32_t value) { return qvp::UnitsToMicrons(value, 1200); }

uint64_t ReadGpdDecimal(const std::string& text, size_t from, size_t to)
{
    // Callers pass the result of a find as the end; when nothing was found that is npos, which
    // this turns into the end of the text.
    to = std::min(to, text.size());
    size_t i = from;
    while (i < to && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Reading stops at the first character that is not a digit, and no digits at all, as with a
    // leading minus sign, give 0.
    uint64_t value = 0;
    // The limit is applied after each digit, not once at the end, so a long run of digits cannot
    // keep growing the value.
    for (; i < to && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), kGpdNumberLimit);
    return value;
}

void ReadNumberPair(const std::string& text, uint64_t* first, uint64_t* second)
{
    // The parentheses are optional: "(50, 100)" and "50,100" both give 50 and 100. Without a
    // comma, as in "(50", the second number is 0.
    size_t open = text.find('(');
    size_t start = open == std::string::npos ? 0 : open + 1;
    size_t comma = text.find(',', start);
    if (first) *first = ReadGpdDecimal(text, start, comma);
    if (!second) return;
    *second = 0;
    if (comma == std::string::npos) return;
    *second = ReadGpdDecimal(text, comma + 1, text.find(')', comma + 1));
}

void ReadNumberPair(const std::string& text, int32_t* first, int32_t* second)
{
    uint64_t one = 0, two = 0;
    // The pointer types select the 64-bit overload, so this is not a recursion. Both numbers are
    // then cut to the 32-bit range before they are narrowed.
    ReadNumberPair(text, &one, &two);
    constexpr uint64_t kLargest = std::numeric_limits<int32_t>::max();
    if (first) *first = static_cast<int32_t>(std::min(one, kLargest));
    if (second) *second = static_cast<int32_t>(std::min(two, kLargest));
}

// Regional defaults --------------------------------------------------------------------------------------------

const RegionalPaperDefaults* RegionalDefaultsTable(size_t* count)
{
    // The table is static and constant, so the returned pointer stays valid and must not be freed.
    // The count may be left out with a null pointer.
    if (count) *count = std::size(kRegionalDefaults);
    return kRegionalDefaults;
}

const RegionalPaperDefaults* FindRegionalDefaults(uint32_t country)
{
    // Compares every row in turn, so the lookup does not depend on the order of the table. A
    // country without a row gives null, which the caller must handle.
    for (const RegionalPaperDefaults& row : kRegionalDefaults)
        if (row.country == country) return &row;
    return nullptr;
}

const RegionalPaperDefaults* FindCountryRegionalDefaults()
{
    DWORD country = 0;
    // With LOCALE_RETURN_NUMBER the function stores a DWORD in the buffer instead of text, hence
    // the cast. The size is still counted in WCHARs, 4 / 2 = 2, and a return of 0 means failure.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_RETURN_NUMBER | LOCALE_ICOUNTRY,
                       reinterpret_cast<LPWSTR>(&country), sizeof country / sizeof(WCHAR)) == 0)
        return nullptr;
    return FindRegionalDefaults(country);
}

}  // namespace Qvpf
