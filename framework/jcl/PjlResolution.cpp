/*
 * Turns a printer's imager type and a handful of quality settings into lines of the PJL header
 * that fix how a job is rasterised. Settings are first reduced to one-bit classes, then a
 * constexpr table for the imager is searched for a row whose masks accept every class, and that
 * row supplies the numbers and modes written. Gradation, sharpness and eco mode are simpler
 * commands that each read their settings and write at most one attribute. Nothing is kept between
 * runs: each Generate reads the device model again through the command's manager. A name table at
 * the end builds the commands by class name.
 */
#include "framework/jcl/PjlResolution.h"

#include <iterator>

#include "framework/jcl/PjlCommandFactory.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

namespace {

struct ClassRow {
    std::string_view option;
    uint16_t value;
};

constexpr ClassRow kImageQualityClasses[] = {
    {"Standard", 1},
    {"HighQuality", 2},
    {"HighResolution", 4},
    {"HalfSpeed", 8},
};
// All six dual colours fold into class 4, so a row needs one mask bit for them, not six.
constexpr ClassRow kOutputColorClasses[] = {
    {"Auto", 1},          {"Gray", 2},          {"DualColorRed", 4},     {"DualColorGreen", 4},
    {"DualColorBlue", 4}, {"DualColorCyan", 4}, {"DualColorMagenta", 4}, {"DualColorYellow", 4},
};
constexpr ClassRow kOnOffClasses[] = {
    {"On", 1},
    {"Off", 2},
};

// These are class values compared for equality, not masks, and must stay in step with the class
// tables above.
constexpr uint16_t kImageQualityHigh = 2;
constexpr uint16_t kGuaranteeOn = 1;
constexpr uint16_t kGuaranteeOff = 2;
constexpr uint16_t kOutputColorGray = 2;

// Masks of the tables.
constexpr uint16_t kAny = 0xFF;  // every class that is not 0
// The mask bits mirror the class values, so a class and its mask change together. For example
// kAutoOrDual is 5: it accepts Auto (5 & 1) and a dual colour (5 & 4) but rejects Gray, since 5 &
// 2 is 0. kAny covers eight bits, so a class above 0x80 would need it widened.
constexpr uint16_t kStandard = 1;
constexpr uint16_t kHigh = 2;
constexpr uint16_t kHighRes = 4;
constexpr uint16_t kHalfSpeed = 8;
constexpr uint16_t kAutoOrDual = 1 | 4;
constexpr uint16_t kGray = 2;
constexpr uint16_t kOn = 1;
constexpr uint16_t kOff = 2;

constexpr uint32_t kRaster = kRenderRaster;
constexpr uint32_t kTrmFast = kRenderTrmFast;
constexpr uint32_t kTrmQuality = kRenderTrmQuality;
constexpr uint32_t kStd = kQualityStandard;
constexpr uint32_t kHq = kQualityHigh;

// Rows: image quality, output colour, halftone, guarantee; resolution, bits per pixel, DRDM, DDQM.
// clang-format off
constexpr ResolutionRow kHalvorTable[] = {
    {kStandard, kAutoOrDual, kAny, kOff,  600, 8, kRaster, 0},
    {kStandard, kAutoOrDual, kAny, kOn,   600, 1, kRaster, 0},
    {kStandard, kGray,       kOn,  kOff,  600, 8, kRaster, 0},
    {kStandard, kGray,       kOn,  kOn,   600, 1, kRaster, 0},
    {kStandard, kGray,       kOff, kOff,  600, 8, kRaster, 0},
    {kStandard, kGray,       kOff, kOn,   600, 1, kRaster, 0},
    {kHigh,     kAny,        kAny, kAny,  600, 8, kRaster, 0},
    {kHighRes,  kAny,        kAny, kAny, 1200, 1, kRaster, 0},
};
// The 300 dpi rows go with the two TRM render modes; the one-bit rows at 600 and 1200 dpi use the
// plain raster mode. There is no HalfSpeed row, so that quality writes nothing here.
constexpr ResolutionRow kTrmTable[] = {
    {kStandard, kAutoOrDual, kAny, kOff,  300, 8, kTrmFast,    0},
    {kStandard, kAutoOrDual, kAny, kOn,   600, 1, kRaster,     0},
    {kStandard, kGray,       kOn,  kOff,  300, 8, kTrmFast,    0},
    {kStandard, kGray,       kOn,  kOn,   600, 1, kRaster,     0},
    {kStandard, kGray,       kOff, kOff,  300, 8, kTrmFast,    0},
    {kStandard, kGray,       kOff, kOn,   600, 1, kRaster,     0},
    {kHigh,     kAny,        kAny, kAny,  300, 8, kTrmQuality, 0},
    {kHighRes,  kAny,        kAny, kAny, 1200, 1, kRaster,     0},
};
// Differs from the HalvorV2 table in one row: grey with halftone and guarantee both off prints at
// 1 bit here and at 8 bits there.
constexpr ResolutionRow kZeroTable[] = {
    {kStandard, kAutoOrDual, kAny, kOff,  600, 8, kRaster, kStd},
    {kStandard, kAutoOrDual, kAny, kOn,   600, 1, kRaster, kStd},
    {kStandard, kGray,       kOn,  kOff,  600, 8, kRaster, kStd},
    {kStandard, kGray,       kOn,  kOn,   600, 1, kRaster, kStd},
    {kStandard, kGray,       kOff, kOff,  600, 1, kRaster, kStd},
    {kStandard, kGray,       kOff, kOn,   600, 1, kRaster, kStd},
    {kHigh,     kAny,        kAny, kAny,  600, 8, kRaster, kStd},
    {kHighRes,  kAny,        kAny, kAny, 1200, 1, kRaster, kStd},
    {kHalfSpeed, kAny,       kAny, kAny,  600, 8, kRaster, kHq},
};
// Resolutions and depths equal those of the Halvor table; this one adds a quality mode to each row
// and a row for HalfSpeed, the only one with the high quality mode.
constexpr ResolutionRow kHalvorV2Table[] = {
    {kStandard, kAutoOrDual, kAny, kOff,  600, 8, kRaster, kStd},
    {kStandard, kAutoOrDual, kAny, kOn,   600, 1, kRaster, kStd},
    {kStandard, kGray,       kOn,  kOff,  600, 8, kRaster, kStd},
    {kStandard, kGray,       kOn,  kOn,   600, 1, kRaster, kStd},
    {kStandard, kGray,       kOff, kOff,  600, 8, kRaster, kStd},
    {kStandard, kGray,       kOff, kOn,   600, 1, kRaster, kStd},
    {kHigh,     kAny,        kAny, kAny,  600, 8, kRaster, kStd},
    {kHighRes,  kAny,        kAny, kAny, 1200, 1, kRaster, kStd},
    {kHalfSpeed, kAny,       kAny, kAny,  600, 8, kRaster, kHq},
};
// Standard quality is accepted only in grey, which is also the class of an output colour that does
// not read. HighQuality and HalfSpeed have no row and write nothing.
constexpr ResolutionRow kMonoTable[] = {
    {kStandard, kGray,       kOn,  kOff,  600, 1, kRaster, 0},
    {kStandard, kGray,       kOn,  kOn,   600, 1, kRaster, 0},
    {kStandard, kGray,       kOff, kOff,  600, 1, kRaster, 0},
    {kStandard, kGray,       kOff, kOn,   600, 1, kRaster, 0},
    {kHighRes,  kAny,        kAny, kAny, 1200, 1, kRaster, 0},
};
// clang-format on

struct ImagerTable {
    std::string_view imager;
    void (*write)(const CPJLCommand*, std::string*, ResolutionCriteria);
};
// Names are compared exactly, and an imager that is not listed gets no lines from the tables. Both
// TRM imagers share one table.
constexpr ImagerTable kImagerTables[] = {
    {"Halvor", WriteResolutionHalvor}, {"TRMLED", WriteResolutionTrm},        {"TRMLaser", WriteResolutionTrm},
    {"ZERO", WriteResolutionZero},     {"HalvorV2", WriteResolutionHalvorV2}, {"Mono", WriteResolutionMono},
};

constexpr PjlWord kSharpness[] = {{"None", "1"}, {"Low", "2"}, {"Medium", "3"}, {"High", "4"}};
constexpr PjlWord kOnOff[] = {{"On", "ON"}, {"Off", "OFF"}};

template <size_t N>
uint16_t ClassOf(const ClassRow (&table)[N], std::string_view option)
{
    for (const auto& row : table)
        if (option == row.option) return row.value;
    return 0;
}

// The current option only (no default is put in its place); false when the setting does not read.
bool Read(const CPJLCommand* command, const char* feature, std::string* option)
{
    // Only S_OK counts as read, so any other success code is treated like a failure. Callers look
    // at the option only after true.
    option->clear();
    IDeviceModelMgr* manager = command->Manager();
    return manager && manager->GetOption(std::string(feature), option) == S_OK;
}

struct CodeRow {
    uint32_t code;
    const char* value;
};
constexpr CodeRow kRenderModes[] = {
    {kRenderRaster, "RASTER"},
    {kRenderTrmFast, "TRMFAST"},
    {kRenderTrmQuality, "TRMQUALITY"},
};
constexpr CodeRow kQualityModes[] = {
    {kQualityStandard, "STANDARD"},
    {kQualityHigh, "HIGHQUALITY"},
};

template <size_t N>
const char* ValueOf(const CodeRow (&table)[N], uint32_t code)
{
    // The whole code is compared, not its bits: a render code of 3 finds no name although 1 and 2
    // are listed, and 0 finds none either, which is how a row leaves a line out.
    for (const auto& row : table)
        if (code == row.code) return row.value;
    return nullptr;
}

bool Accepts(uint16_t mask, uint16_t value) { return (mask & value) != 0; }

}  // namespace

ResolutionCriteria ReadResolutionCriteria(const CPJLCommand* command)
{
    ResolutionCriteria criteria;
    std::string option;
    // A printer that does not say its output colour prints in grey.
    criteria.outputColor = Read(command, "OutputColor", &option) ? ClassOf(kOutputColorClasses, option)
                                                                 : kOutputColorGray;
    // A setting that does not read keeps class 0, and even kAny rejects 0. So an unread
    // "HalftonePrint" stops every row from matching, including those that take any halftone class.
    // Output colour differs: unread it becomes Gray, but an option that reads and is not listed
    // still gives 0.
    if (Read(command, "ImageQuality", &option)) criteria.imageQuality = ClassOf(kImageQualityClasses, option);
    if (Read(command, "GuaranteePrint", &option)) criteria.guarantee = ClassOf(kOnOffClasses, option);
    if (Read(command, "HalftonePrint", &option)) criteria.halftone = ClassOf(kOnOffClasses, option);
    return criteria;
}

void WriteMatchedResolution(const CPJLCommand* command, std::string* out, const ResolutionRow* table, size_t count,
                            const ResolutionCriteria& criteria)
{
    if (!command || !out || !table) return;
    // The first accepting row wins. Within each table here no two rows accept the same classes, so
    // their order does not matter yet; a new row that overlaps another would have to stand before
    // it to take effect.
    for (size_t i = 0; i < count; ++i) {
        const ResolutionRow& row = table[i];
        // Take ZERO with Standard 1, Gray 2, halftone Off 2 and guarantee Off 2. Rows one and two
        // fail on colour (5 & 2 is 0), three and four on halftone (1 & 2 is 0), and the fifth
        // matches: 600 dpi, 1 bit, IMAGEADAPT ON, RASTER and STANDARD.
        if (!Accepts(row.imageQuality, criteria.imageQuality) || !Accepts(row.outputColor, criteria.outputColor) ||
            !Accepts(row.halftone, criteria.halftone) || !Accepts(row.guarantee, criteria.guarantee))
            continue;
        if (row.dpi != 0) WritePJLSet(command, out, "RESOLUTION", std::to_string(row.dpi), /*quoted=*/false);
        if (row.bitsPerPixel != 0)
            WritePJLSet(command, out, "BITSPERPIXEL", std::to_string(row.bitsPerPixel), /*quoted=*/false);
        // High quality always adapts the image; otherwise a guaranteed (one-bit) print does not.
        const char* adapt = nullptr;
        // Quality is tested before guarantee, so HighQuality with guarantee On gives ON, while
        // HighResolution with guarantee On gives OFF.
        if (criteria.imageQuality == kImageQualityHigh) adapt = "ON";
        else if (criteria.guarantee == kGuaranteeOn) adapt = "OFF";
        else if (criteria.guarantee == kGuaranteeOff) adapt = "ON";
        if (adapt) WritePJLSet(command, out, "IMAGEADAPT", adapt, /*quoted=*/false);
        if (const char* render = ValueOf(kRenderModes, row.renderMode)) WriteJobAttr(command, out, "DRDM", render);
        if (const char* quality = ValueOf(kQualityModes, row.qualityMode))
            WriteJobAttr(command, out, "DDQM", quality);
        return;
    }
}

void WriteResolutionHalvor(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria)
{
    // The count comes from the array itself, so rows can be added without touching this call.
    WriteMatchedResolution(command, out, kHalvorTable, std::size(kHalvorTable), criteria);
}

void WriteResolutionTrm(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria)
{
    WriteMatchedResolution(command, out, kTrmTable, std::size(kTrmTable), criteria);
}

void WriteResolutionZero(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria)
{
    WriteMatchedResolution(command, out, kZeroTable, std::size(kZeroTable), criteria);
}

void WriteResolutionHalvorV2(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria)
{
    WriteMatchedResolution(command, out, kHalvorV2Table, std::size(kHalvorV2Table), criteria);
}

void WriteResolutionMono(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria)
{
    WriteMatchedResolution(command, out, kMonoTable, std::size(kMonoTable), criteria);
}

void CPJLCommand_Resolution::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    if (Pdl() == kPdlPostScript || type == kJobTypeFax || type == kJobTypeForm) return;
    std::string imager;
    // The imager must read even for barcodes, because it decides below whether DDQM is written.
    if (!Read(this, "pfsst_ImagerType", &imager)) return;
    if (IsSettingEqual(this, "BarcodeMode", "On")) {
        // Barcodes print at one fixed raster, whatever the quality settings say.
        WritePJLSet(this, out, "RESOLUTION", "600", /*quoted=*/false);
        WritePJLSet(this, out, "BITSPERPIXEL", "1", /*quoted=*/false);
        WritePJLSet(this, out, "IMAGEADAPT", "ON", /*quoted=*/false);
        WriteJobAttr(this, out, "DRDM", "RASTER");
        // These are the two imagers whose table rows carry a quality mode; the others get no DDQM
        // line here either.
        if (imager == "ZERO" || imager == "HalvorV2") WriteJobAttr(this, out, "DDQM", "STANDARD");
        return;
    }
    const ResolutionCriteria criteria = ReadResolutionCriteria(this);
    for (const auto& table : kImagerTables) {
        if (imager == table.imager) {
            table.write(this, out, criteria);
            return;
        }
    }
}

void CPJLCommand_Gradation::Generate(std::string* out)
{
    // Fax jobs pass this test, unlike those of the resolution and sharpness commands.
    if (Pdl() == kPdlPostScript || GetJobTypeIndex(this) == kJobTypeForm) return;
    std::string option;
    // Only Halvor imagers correct gradation; a printer that does not say its imager is taken for one.
    if (Read(this, "pfsst_ImagerType", &option) && option != "Halvor" && option != "HalvorV2") return;
    // A guaranteed print and the highest resolution leave the gradation as it is.
    if (IsSettingEqual(this, "GuaranteePrint", "On") || IsSettingEqual(this, "ImageQuality", "HighResolution")) {
        // OFF is written out and "GradationCorrection" is not consulted, so these two settings
        // override it.
        WriteJobAttr(this, out, "GREN", "OFF");
        return;
    }
    if (!Read(this, "GradationCorrection", &option)) return;
    // Any option that reads but is not "On" gives OFF, whereas the sharpness and eco commands
    // write nothing when the lookup returns null.
    WriteJobAttr(this, out, "GREN", option == "On" ? "ON" : "OFF");
}

void CPJLCommand_Sharpness::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    if (Pdl() == kPdlPostScript || type == kJobTypeFax || type == kJobTypeForm) return;
    std::string option;
    if (!Read(this, "Sharpness", &option)) return;
    if (const char* value = LookUpWord(kSharpness, option)) WriteJobAttr(this, out, "IDFT", value);
}

void CPJLCommand_EcoMode::Generate(std::string* out)
{
    if (Pdl() != kPdlRkq || GetJobTypeIndex(this) == kJobTypeForm) return;
    std::string option;
    if (!Read(this, "EcoLoomPrint", &option)) return;
    if (const char* value = LookUpWord(kOnOff, option)) WriteJobAttr(this, out, "EMOD", value);
}

namespace {

// CreateResolutionCommand finds commands by these names, so a new command class of this group
// needs a row here.
constexpr PjlCommandEntry kBuilders[] = {
    {"CPJLCommand_Resolution", MakePjlCommand<CPJLCommand_Resolution>},
    {"CPJLCommand_Gradation", MakePjlCommand<CPJLCommand_Gradation>},
    {"CPJLCommand_Sharpness", MakePjlCommand<CPJLCommand_Sharpness>},
    {"CPJLCommand_EcoMode", MakePjlCommand<CPJLCommand_EcoMode>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreateResolutionCommand(std::string_view className, IDeviceModelMgr* manager,
                                                     CJobInfoRecord* record)
{
    return CreateFromTable(kBuilders, className, manager, record);
}

}  // namespace Qvpf
