#include "framework/jcl/PjlScreen.h"

#include <array>

#include "framework/jcl/PjlCommandFactory.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

using namespace PjlClass;

namespace {

constexpr uint16_t kAny = kPjlAnyClass;

// Screen tables -----------------------------------------------------------------------------------------------
//
// Every screen table but Mono is made of blocks of six rules over image quality, screen and guarantee, for one
// image adjustment and output colour:
//   R1  quality Standard, HighQuality or HalfSpeed, screen Auto or Standard, guarantee Off  -> s1
//   R2  the same qualities, screen Fineness, guarantee Off                                 -> s2
//   R3  the same qualities, screen Gradation, guarantee Off                                -> s3
//   R4  quality Standard, any screen, guarantee On                                          -> 1
//   R5  quality HighResolution, screen Auto, Standard or Gradation, any guarantee            -> 2
//   R6  quality HighResolution, screen Fineness, any guarantee                              -> 11
// One number of a rule goes to all three attributes.

constexpr uint16_t kScreenQualities = kStandardQuality | kHighQuality | kHalfSpeed;

// The image types of the recommended colour block; none accepts "Off", and CAD has rules of its own.
constexpr uint16_t kRecommendedTypes = kStandardType | kPhoto | kPresentation | kWeb | kPop;

struct Numbers {
    uint32_t s1, s2, s3;
};

// A table under construction: rows appended in order, at most N.
template <size_t N>
struct ScreenRows {
    std::array<PjlScreenRow, N> rows{};
    size_t count = 0;

    constexpr void Add(uint16_t adjustment, uint16_t color, uint16_t quality, uint16_t type, uint16_t screen,
                       uint16_t guarantee, uint16_t halftone, uint32_t t, uint32_t g, uint32_t i)
    {
        rows[count++] = {{adjustment, color, quality, type, screen, guarantee, halftone}, {t, g, i}};
    }
    constexpr void Add(uint16_t adjustment, uint16_t color, uint16_t quality, uint16_t type, uint16_t screen,
                       uint16_t guarantee, uint16_t halftone, uint32_t all)
    {
        Add(adjustment, color, quality, type, screen, guarantee, halftone, all, all, all);
    }

    // The six rules with their screen masks as given (CAD moves "Auto" from R1/R5 to R2/R6), for the image
    // types and, in R1 to R3, the halftone classes.
    constexpr void Rules(uint16_t adjustment, uint16_t color, uint16_t types, Numbers n, uint16_t r1Screens,
                         uint16_t r2Screens, uint16_t r5Screens, uint16_t r6Screens, uint16_t halftone)
    {
        Add(adjustment, color, kScreenQualities, types, r1Screens, kOff, halftone, n.s1);
        Add(adjustment, color, kScreenQualities, types, r2Screens, kOff, halftone, n.s2);
        Add(adjustment, color, kScreenQualities, types, kGradation, kOff, halftone, n.s3);
        Add(adjustment, color, kStandardQuality, types, kAny, kOn, kAny, 1);
        Add(adjustment, color, kHighResolution, types, r5Screens, kAny, kAny, 2);
        Add(adjustment, color, kHighResolution, types, r6Screens, kAny, kAny, 11);
    }

    // B(a, c; s1, s2, s3): any image type and halftone.
    constexpr void Block(uint16_t adjustment, uint16_t color, Numbers n)
    {
        Rules(adjustment, color, kAny, n, kScreenAuto | kScreenStandard, kFineness,
              kScreenAuto | kScreenStandard | kGradation, kFineness, kAny);
    }
};

enum class ScreenVariant { Halvor, TrmLaser, HalvorV2, Zero };

constexpr auto MakeScreenTable(ScreenVariant variant)
{
    const Numbers n = variant == ScreenVariant::TrmLaser ? Numbers{4, 4, 6} : Numbers{5, 3, 6};
    const bool presentationAuto = variant == ScreenVariant::HalvorV2 || variant == ScreenVariant::Zero;
    ScreenRows<80> t;

    // B(1, 2): recommended adjustment in grey. The ZERO imager screens it only with halftone printing on; with
    // it off, standard quality without guarantee prints with screen 1.
    if (variant == ScreenVariant::Zero) {
        t.Rules(kRecommended, kGray, kAny, n, kScreenAuto | kScreenStandard, kFineness,
                kScreenAuto | kScreenStandard | kGradation, kFineness, kOn);
        t.Add(kRecommended, kGray, kStandardQuality, kAny, kAny, kOff, kOff, 1);
    } else {
        t.Block(kRecommended, kGray, n);
    }

    // T: recommended adjustment in colour, per image type.
    if (presentationAuto) {
        // Presentation with screen Auto under R1 has screens of its own.
        t.Add(kRecommended, kAuto, kScreenQualities, kPresentation, kScreenAuto, kOff, kAny, 3, 6, 5);
        t.Add(kRecommended, kAuto, kScreenQualities, kPresentation, kScreenStandard, kOff, kAny, n.s1);
        t.Rules(kRecommended, kAuto, kRecommendedTypes & ~kPresentation, n, kScreenAuto | kScreenStandard, kFineness,
                kScreenAuto | kScreenStandard | kGradation, kFineness, kAny);
        // Presentation under R2 to R6.
        t.Add(kRecommended, kAuto, kScreenQualities, kPresentation, kFineness, kOff, kAny, n.s2);
        t.Add(kRecommended, kAuto, kScreenQualities, kPresentation, kGradation, kOff, kAny, n.s3);
        t.Add(kRecommended, kAuto, kStandardQuality, kPresentation, kAny, kOn, kAny, 1);
        t.Add(kRecommended, kAuto, kHighResolution, kPresentation, kScreenAuto | kScreenStandard | kGradation, kAny,
              kAny, 2);
        t.Add(kRecommended, kAuto, kHighResolution, kPresentation, kFineness, kAny, kAny, 11);
    } else {
        t.Rules(kRecommended, kAuto, kRecommendedTypes, n, kScreenAuto | kScreenStandard, kFineness,
                kScreenAuto | kScreenStandard | kGradation, kFineness, kAny);
    }
    // CAD treats screen Auto as Fineness.
    t.Rules(kRecommended, kAuto, kCad, n, kScreenStandard, kScreenAuto | kFineness, kScreenStandard | kGradation,
            kScreenAuto | kFineness, kAny);

    t.Block(kIcm, kAuto, n);
    t.Block(kCms, kAuto, n);
    t.Block(kComplementary, kAuto, n);
    t.Block(kAny, kDualColor, n);
    return t;
}

constexpr auto kScreensHalvor = MakeScreenTable(ScreenVariant::Halvor);
constexpr auto kScreensTrmLaser = MakeScreenTable(ScreenVariant::TrmLaser);
constexpr auto kScreensHalvorV2 = MakeScreenTable(ScreenVariant::HalvorV2);
constexpr auto kScreensZero = MakeScreenTable(ScreenVariant::Zero);

// The black-and-white imager: recommended adjustment in grey only; screens Auto and Standard at normal
// qualities keep the printer's own.
constexpr PjlScreenRow kScreensMono[] = {
    {{kRecommended, kGray, kScreenQualities, kAny, kFineness, kAny, kAny}, {2, 2, 2}},
    {{kRecommended, kGray, kScreenQualities, kAny, kGradation, kAny, kAny}, {1, 1, 1}},
    {{kRecommended, kGray, kHighResolution, kAny, kScreenAuto | kScreenStandard | kGradation, kAny, kAny}, {2, 2, 2}},
    {{kRecommended, kGray, kHighResolution, kAny, kFineness, kAny, kAny}, {11, 11, 11}},
};

// Colour tables ---------------------------------------------------------------------------------------------
//
// For each image adjustment and output colour three conditions of quality and guarantee: normal qualities
// without guarantee (with the table's own numbers, under-colour numbers equal to the colour ones), and
// standard quality with guarantee or high resolution with any guarantee (the guaranteed numbers, no
// under-colour removal).

struct ColorNumbers {
    uint16_t adjustment;
    uint16_t color;
    uint16_t types;
    uint16_t normalQualities;
    uint32_t standardTable[3];
    uint32_t zeroTable[3];
};

// The rows of the colour tables, in the order of their description. The guaranteed numbers are those of
// the ZERO table in both tables.
constexpr ColorNumbers kColorNumbers[] = {
    {kRecommended, kAuto, kStandardType, kScreenQualities, {24, 24, 25}, {3, 3, 4}},
    {kRecommended, kAuto, kPresentation, kScreenQualities, {26, 26, 27}, {5, 5, 6}},
    {kRecommended, kAuto, kPhoto, kScreenQualities, {22, 22, 22}, {1, 1, 1}},
    {kRecommended, kAuto, kWeb, kScreenQualities, {23, 23, 23}, {2, 2, 2}},
    {kRecommended, kAuto, kPop, kScreenQualities, {32, 32, 32}, {11, 11, 11}},
    {kRecommended, kAuto, kCad, kScreenQualities, {36, 36, 36}, {13, 13, 13}},
    {kIcm, kAuto, kAny, kStandardQuality | kHighQuality, {29, 29, 22}, {8, 8, 1}},
    {kCms, kAuto, kAny, kStandardQuality | kHighQuality, {29, 29, 22}, {8, 8, 1}},
    {kComplementary, kAuto, kAny, kStandardQuality | kHighQuality, {28, 28, 28}, {7, 7, 7}},
    {kAny, kDualColor, kAny, kStandardQuality | kHighQuality, {28, 28, 28}, {7, 7, 7}},
};

static_assert(std::size(kColorNumbers) * 3 == kPjlColorTableRows);

constexpr PjlColorTableRows MakeColorTable(bool zero)
{
    PjlColorTableRows rows{};
    size_t count = 0;
    for (const ColorNumbers& c : kColorNumbers) {
        const uint32_t* own = zero ? c.zeroTable : c.standardTable;
        const uint32_t* guaranteed = c.zeroTable;
        rows[count++] = {{c.adjustment, c.color, c.normalQualities, c.types, kOff},
                         {own[0], own[1], own[2], own[0], own[1], own[2]}};
        rows[count++] = {{c.adjustment, c.color, kStandardQuality, c.types, kOn},
                         {guaranteed[0], guaranteed[1], guaranteed[2], 0, 0, 0}};
        rows[count++] = {{c.adjustment, c.color, kHighResolution, c.types, kAny},
                         {guaranteed[0], guaranteed[1], guaranteed[2], 0, 0, 0}};
    }
    return rows;
}

constexpr PjlColorTableRows kColorStandard = MakeColorTable(/*zero=*/false);
constexpr PjlColorTableRows kColorZero = MakeColorTable(/*zero=*/true);

// Tables by imager type -------------------------------------------------------------------------------------

using ScreenWriter = void (*)(const CPJLCommand*, std::string*, const PjlScreenCriteria&);
using ColorWriter = void (*)(const CPJLCommand*, std::string*, const PjlColorCriteria&);

struct ImagerTables {
    std::string_view imager;
    ScreenWriter screens;
    std::span<const PjlScreenRow> screenRows;
    ColorWriter colors;  // nullptr: the imager has no colour processing
    const PjlColorTableRows* colorRows;
};

constexpr ImagerTables kImagerTables[] = {
    {"Halvor",
     WriteScreensHalvor,
     {kScreensHalvor.rows.data(), kScreensHalvor.count},
     WriteColorProcessingStandard,
     &kColorStandard},
    {"TRMLED",
     WriteScreensHalvor,
     {kScreensHalvor.rows.data(), kScreensHalvor.count},
     WriteColorProcessingStandard,
     &kColorStandard},
    {"TRMLaser",
     WriteScreensTrmLaser,
     {kScreensTrmLaser.rows.data(), kScreensTrmLaser.count},
     WriteColorProcessingStandard,
     &kColorStandard},
    {"ZERO", WriteScreensZero, {kScreensZero.rows.data(), kScreensZero.count}, WriteColorProcessingZero, &kColorZero},
    {"Mono", WriteScreensMono, kScreensMono, nullptr, nullptr},
    {"HalvorV2",
     WriteScreensHalvorV2,
     {kScreensHalvorV2.rows.data(), kScreensHalvorV2.count},
     WriteColorProcessingStandard,
     &kColorStandard},
};

const ImagerTables* FindImager(std::string_view imager)
{
    for (const auto& row : kImagerTables)
        if (row.imager == imager) return &row;
    return nullptr;
}

// Reading the classes ---------------------------------------------------------------------------------------

struct ClassOf {
    std::string_view option;
    uint16_t value;
};

constexpr ClassOf kAdjustmentClasses[] = {
    {"Recommended", kRecommended},
    {"ICMAdjustment", kIcm},
    {"CMSAdjustment", kCms},
    {"ComplementaryColorConversion", kComplementary},
};
constexpr ClassOf kOutputColorClasses[] = {
    {"Auto", kAuto},
    {"Gray", kGray},
    {"DualColorRed", kDualColor},
    {"DualColorGreen", kDualColor},
    {"DualColorBlue", kDualColor},
    {"DualColorCyan", kDualColor},
    {"DualColorMagenta", kDualColor},
    {"DualColorYellow", kDualColor},
};
constexpr ClassOf kQualityClasses[] = {
    {"Standard", kStandardQuality},
    {"HighQuality", kHighQuality},
    {"HighResolution", kHighResolution},
    {"HalfSpeed", kHalfSpeed},
};
constexpr ClassOf kImageTypeClasses[] = {
    {"Standard", kStandardType},
    {"Photo", kPhoto},
    {"Presentation", kPresentation},
    {"Web", kWeb},
    {"CAD", kCad},
    {"POP", kPop},
    {"Off", kTypeOff},
};
constexpr ClassOf kScreenClasses[] = {
    {"Auto", kScreenAuto},
    {"Fineness", kFineness},
    {"Standard", kScreenStandard},
    {"Gradation", kGradation},
};
constexpr ClassOf kOnOffClasses[] = {{"On", kOn}, {"Off", kOff}};

template <size_t N>
uint16_t ClassIn(const ClassOf (&table)[N], std::string_view option)
{
    for (const auto& row : table)
        if (row.option == option) return row.value;
    return 0;
}

// The class of a setting read with its default; 0 when neither reads.
template <size_t N>
uint16_t ReadClass(const CPJLCommand* command, const char* feature, const ClassOf (&table)[N], bool* read = nullptr)
{
    std::string option;
    const bool ok = ReadFeatureOrDefault(command, feature, &option);
    if (read) *read = ok;
    return ok ? ClassIn(table, option) : 0;
}

// The current option only; false when the setting does not read.
bool ReadDirect(const CPJLCommand* command, const char* feature, std::string* option)
{
    option->clear();
    IDeviceModelMgr* manager = command->Manager();
    if (manager && SUCCEEDED(manager->GetOption(std::string(feature), option))) return true;
    option->clear();
    return false;
}

// RKQ asks "GraphicsMode" first: "General" is the recommended adjustment, "Expert" the chosen method (never
// "Recommended"). PCL asks the method alone.
uint16_t AdjustmentClass(const CPJLCommand* command)
{
    if (command->Pdl() == kPdlRkq) {
        std::string mode;
        if (!ReadFeatureOrDefault(command, "GraphicsMode", &mode)) return 0;
        if (mode == "General") return kRecommended;
        if (mode != "Expert") return 0;
        const uint16_t method = ReadClass(command, "ImageAdjustmentMode", kAdjustmentClasses);
        return method == kRecommended ? 0 : method;
    }
    return ReadClass(command, "ImageAdjustmentMode", kAdjustmentClasses);
}

// Neither command writes for PostScript, fax or form-registration jobs.
bool Gate(const CPJLCommand* command)
{
    if (command->Pdl() == kPdlPostScript) return false;
    const int type = GetJobTypeIndex(command);
    return type != kJobTypeFax && type != kJobTypeForm;
}

// The guarantee class: at high quality and high resolution the printer guarantees nothing, so both commands
// count guarantee as off there, whatever "GuaranteePrint" holds.
uint16_t GuaranteeClass(const CPJLCommand* command, uint16_t quality)
{
    if (quality == kHighQuality || quality == kHighResolution) return kOff;
    return ReadClass(command, "GuaranteePrint", kOnOffClasses);
}

template <size_t N>
bool Accepts(const uint16_t (&masks)[N], const uint16_t (&classes)[N])
{
    for (size_t i = 0; i < N; ++i)
        if ((masks[i] & classes[i]) == 0) return false;
    return true;
}

constexpr std::string_view kScreenCodes[] = {"TSCR", "GSCR", "ISCR"};
constexpr std::string_view kColorCodes[] = {"TCPR", "GCPR", "ICPR", "TUCR", "GUCR", "IUCR"};

template <size_t N>
void WriteNumbers(const CPJLCommand* command, std::string* out, const std::string_view (&codes)[N],
                  const uint32_t (&numbers)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (numbers[i] != 0) WriteJobAttr(command, out, codes[i], std::to_string(numbers[i]));
}

}  // namespace

std::span<const PjlScreenRow> PjlScreenTable(std::string_view imagerType)
{
    const ImagerTables* tables = FindImager(imagerType);
    return tables ? tables->screenRows : std::span<const PjlScreenRow>();
}

std::span<const PjlColorRow> PjlColorTable(std::string_view imagerType)
{
    const ImagerTables* tables = FindImager(imagerType);
    if (!tables || !tables->colorRows) return {};
    return *tables->colorRows;
}

void WriteMatchedScreens(const CPJLCommand* command, std::string* out, const PjlScreenRow* table, size_t count,
                         PjlScreenCriteria criteria)
{
    if (!table) return;
    for (size_t i = 0; i < count; ++i) {
        if (!Accepts(table[i].masks, criteria.classes)) continue;
        WriteNumbers(command, out, kScreenCodes, table[i].numbers);
        return;
    }
}

void WriteMatchedColorProcessing(const CPJLCommand* command, std::string* out, const PjlColorTableRows& table,
                                 PjlColorCriteria criteria)
{
    for (const PjlColorRow& row : table) {
        if (!Accepts(row.masks, criteria.classes)) continue;
        WriteNumbers(command, out, kColorCodes, row.numbers);
        return;
    }
}

void WriteScreensHalvor(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria)
{
    WriteMatchedScreens(command, out, kScreensHalvor.rows.data(), kScreensHalvor.count, criteria);
}

void WriteScreensTrmLaser(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria)
{
    WriteMatchedScreens(command, out, kScreensTrmLaser.rows.data(), kScreensTrmLaser.count, criteria);
}

void WriteScreensZero(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria)
{
    WriteMatchedScreens(command, out, kScreensZero.rows.data(), kScreensZero.count, criteria);
}

void WriteScreensMono(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria)
{
    WriteMatchedScreens(command, out, kScreensMono, std::size(kScreensMono), criteria);
}

void WriteScreensHalvorV2(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria)
{
    WriteMatchedScreens(command, out, kScreensHalvorV2.rows.data(), kScreensHalvorV2.count, criteria);
}

void WriteColorProcessingStandard(const CPJLCommand* command, std::string* out, const PjlColorCriteria& criteria)
{
    WriteMatchedColorProcessing(command, out, kColorStandard, criteria);
}

void WriteColorProcessingZero(const CPJLCommand* command, std::string* out, const PjlColorCriteria& criteria)
{
    WriteMatchedColorProcessing(command, out, kColorZero, criteria);
}

void CPJLCommand_Screen::Generate(std::string* out)
{
    if (!Gate(this)) return;
    // Barcodes need the one screen that keeps bars sharp, whatever else is chosen.
    if (IsSettingEqual(this, "BarcodeMode", "On")) {
        for (std::string_view code : kScreenCodes) WriteJobAttr(this, out, code, "12");
        return;
    }

    PjlScreenCriteria criteria;
    uint16_t* c = criteria.classes;
    c[kScreenByAdjustment] = AdjustmentClass(this);
    bool read = false;
    c[kScreenByOutputColor] = ReadClass(this, "OutputColor", kOutputColorClasses, &read);
    if (!read) c[kScreenByOutputColor] = kGray;  // a model without colour choice prints grey
    c[kScreenByQuality] = ReadClass(this, "ImageQuality", kQualityClasses);
    c[kScreenByImageType] = ReadClass(this, "ImageType", kImageTypeClasses);
    c[kScreenByScreen] = ReadClass(this, "Screen", kScreenClasses, &read);
    if (read) {
        // Toner-saving print needs the finer screen where the choice is left to the driver.
        std::string eco;
        if (ReadFeatureOrDefault(this, "EcoLoomPrint", &eco) && eco == "On" && c[kScreenByScreen] == kScreenAuto)
            c[kScreenByScreen] = kFineness;
    }
    c[kScreenByGuarantee] = GuaranteeClass(this, c[kScreenByQuality]);
    c[kScreenByHalftone] = ReadClass(this, "HalftonePrint", kOnOffClasses);

    std::string imager;
    if (!ReadDirect(this, "pfsst_ImagerType", &imager)) return;
    if (const ImagerTables* tables = FindImager(imager)) tables->screens(this, out, criteria);
}

void CPJLCommand_ColorProcessing::Generate(std::string* out)
{
    if (!Gate(this)) return;
    if (IsSettingEqual(this, "BarcodeMode", "On")) {
        std::string color;
        if (ReadDirect(this, "OutputColor", &color) && color != "Gray")
            for (std::string_view code : {"TCPR", "GCPR", "ICPR"}) WriteJobAttr(this, out, code, "14");
        return;
    }

    PjlColorCriteria criteria;
    uint16_t* c = criteria.classes;
    c[kColorByAdjustment] = AdjustmentClass(this);
    c[kColorByQuality] = ReadClass(this, "ImageQuality", kQualityClasses);
    c[kColorByImageType] = ReadClass(this, "ImageType", kImageTypeClasses);
    c[kColorByOutputColor] = ReadClass(this, "OutputColor", kOutputColorClasses);
    c[kColorByGuarantee] = GuaranteeClass(this, c[kColorByQuality]);

    std::string imager;
    if (!ReadDirect(this, "pfsst_ImagerType", &imager)) return;
    const ImagerTables* tables = FindImager(imager);
    if (tables && tables->colors) tables->colors(this, out, criteria);
}

namespace {

constexpr PjlCommandEntry kBuilders[] = {
    {"CPJLCommand_Screen", MakePjlCommand<CPJLCommand_Screen>},
    {"CPJLCommand_ColorProcessing", MakePjlCommand<CPJLCommand_ColorProcessing>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreateScreenCommand(std::string_view className, IDeviceModelMgr* manager,
                                                 CJobInfoRecord* record)
{
    return CreateFromTable(kBuilders, className, manager, record);
}

}  // namespace Qvpf
