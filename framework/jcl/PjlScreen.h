// The job-header commands that choose the halftone screens (TSCR, GSCR, ISCR) and the colour-processing
// numbers (TCPR, GCPR, ICPR and the under-colour numbers TUCR, GUCR, IUCR) of a job.
//
// Both reduce the settings that matter to one-bit classes (0 for a setting that does not read or holds an
// unlisted option), pick a constant table by the printer's imager type ("pfsst_ImagerType") and write the
// numbers of the row whose masks share a bit with every class. No two rows of a table accept the same
// classes, so the first match is the only one; a class 0 matches no row, and then nothing is written. The
// numbers are device codes that the printer interprets; the driver only selects them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

// Classes of the settings. A mask of a table row is a set of them; kPjlAnyClass accepts every class but 0.
namespace PjlClass {
// Image adjustment: "ImageAdjustmentMode" (PCL), "GraphicsMode" and then "ImageAdjustmentMode" (RKQ).
constexpr uint16_t kRecommended = 1;  // PCL "Recommended", RKQ "GraphicsMode" "General"
constexpr uint16_t kIcm = 2;
constexpr uint16_t kCms = 4;
constexpr uint16_t kComplementary = 8;
// Output colour: "OutputColor".
constexpr uint16_t kAuto = 1;
constexpr uint16_t kGray = 2;
constexpr uint16_t kDualColor = 4;
// Image quality: "ImageQuality".
constexpr uint16_t kStandardQuality = 1;
constexpr uint16_t kHighQuality = 2;
constexpr uint16_t kHighResolution = 4;
constexpr uint16_t kHalfSpeed = 8;
// Image type: "ImageType".
constexpr uint16_t kStandardType = 1;
constexpr uint16_t kPhoto = 2;
constexpr uint16_t kPresentation = 4;
constexpr uint16_t kWeb = 8;
constexpr uint16_t kCad = 16;
constexpr uint16_t kPop = 32;
constexpr uint16_t kTypeOff = 64;
// Screen: "Screen".
constexpr uint16_t kScreenAuto = 1;
constexpr uint16_t kFineness = 2;
constexpr uint16_t kScreenStandard = 4;
constexpr uint16_t kGradation = 8;
// Guarantee ("GuaranteePrint") and halftone ("HalftonePrint").
constexpr uint16_t kOn = 1;
constexpr uint16_t kOff = 2;
}  // namespace PjlClass

constexpr uint16_t kPjlAnyClass = 255;

// The classes of the screen criteria, in their order.
enum PjlScreenCriterion : size_t {
    kScreenByAdjustment,
    kScreenByOutputColor,
    kScreenByQuality,
    kScreenByImageType,
    kScreenByScreen,
    kScreenByGuarantee,
    kScreenByHalftone,
    kScreenCriteriaCount,
};
// The classes of the colour criteria, in their order.
enum PjlColorCriterion : size_t {
    kColorByAdjustment,
    kColorByOutputColor,
    kColorByQuality,
    kColorByImageType,
    kColorByGuarantee,
    kColorCriteriaCount,
};

struct PjlScreenCriteria {
    uint16_t classes[kScreenCriteriaCount] = {};
};
struct PjlColorCriteria {
    uint16_t classes[kColorCriteriaCount] = {};
};

// Masks in the order of the screen criteria, then the numbers of TSCR, GSCR and ISCR (0 is not written).
struct PjlScreenRow {
    uint16_t masks[kScreenCriteriaCount];
    uint32_t numbers[3];
};
// Masks in the order of the colour criteria, then the numbers of TCPR, GCPR, ICPR, TUCR, GUCR and IUCR (0 is
// not written).
struct PjlColorRow {
    uint16_t masks[kColorCriteriaCount];
    uint32_t numbers[6];
};

// Every colour table has this many rows.
constexpr size_t kPjlColorTableRows = 30;
using PjlColorTableRows = std::array<PjlColorRow, kPjlColorTableRows>;

// The screen and colour tables of an imager type; empty for a type that has none ("Mono" has no colour
// table).
std::span<const PjlScreenRow> PjlScreenTable(std::string_view imagerType);
std::span<const PjlColorRow> PjlColorTable(std::string_view imagerType);

// At the first of the count rows that accepts the criteria, writes TSCR, GSCR and ISCR, each only when its
// number is not 0; nothing when no row matches or the count is 0.
void WriteMatchedScreens(const CPJLCommand* command, std::string* out, const PjlScreenRow* table, size_t count,
                         PjlScreenCriteria criteria);
// The same over the 30 rows of a colour table, with TCPR, GCPR, ICPR, TUCR, GUCR and IUCR.
void WriteMatchedColorProcessing(const CPJLCommand* command, std::string* out, const PjlColorTableRows& table,
                                 PjlColorCriteria criteria);

// One function per table, handing it to its matcher.
void WriteScreensHalvor(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria);
void WriteScreensTrmLaser(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria);
void WriteScreensZero(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria);
void WriteScreensMono(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria);
void WriteScreensHalvorV2(const CPJLCommand* command, std::string* out, const PjlScreenCriteria& criteria);
void WriteColorProcessingStandard(const CPJLCommand* command, std::string* out, const PjlColorCriteria& criteria);
void WriteColorProcessingZero(const CPJLCommand* command, std::string* out, const PjlColorCriteria& criteria);

// TSCR, GSCR, ISCR: the halftone screens for text, graphics and images.
class CPJLCommand_Screen : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// TCPR, GCPR, ICPR and TUCR, GUCR, IUCR: the colour processing and under-colour removal for text, graphics and
// images.
class CPJLCommand_ColorProcessing : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// A new command of this group by class name; nullptr for a name the group does not build.
std::unique_ptr<CPJLCommand> CreateScreenCommand(std::string_view className, IDeviceModelMgr* manager,
                                                 CJobInfoRecord* record);

}  // namespace Qvpf
