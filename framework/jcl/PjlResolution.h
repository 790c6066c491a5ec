// Commands of the PJL job header that tell the printer how to rasterise and refine a job: the resolution,
// bit depth, image adaptation and render and quality modes chosen from a table by the printer's imager type,
// the gradation correction, the sharpness filter and the eco mode of RKQ jobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

class CJobInfoRecord;
class IDeviceModelMgr;

// The settings a resolution row is chosen by, each reduced to a one-bit class (0: none of the listed options,
// which no row accepts).
struct ResolutionCriteria {
    uint16_t imageQuality = 0;  // "ImageQuality": Standard 1, HighQuality 2, HighResolution 4, HalfSpeed 8
    uint16_t outputColor = 0;   // "OutputColor": Auto 1, Gray 2 (also when unread), a dual colour 4
    uint16_t halftone = 0;      // "HalftonePrint": On 1, Off 2
    uint16_t guarantee = 0;     // "GuaranteePrint": On 1, Off 2
};

// Render-mode codes ("DRDM") and quality-mode codes ("DDQM"); any other code writes no line.
constexpr uint32_t kRenderRaster = 1;
constexpr uint32_t kRenderTrmFast = 2;
constexpr uint32_t kRenderTrmQuality = 4;
constexpr uint32_t kQualityStandard = 1;
constexpr uint32_t kQualityHigh = 2;

// One row of a resolution table: a mask per criterion (in the order of ResolutionCriteria) that accepts the
// classes whose bits it holds, then what the row writes (0: no line).
struct ResolutionRow {
    uint16_t imageQuality;
    uint16_t outputColor;
    uint16_t halftone;
    uint16_t guarantee;
    uint32_t dpi;
    uint32_t bitsPerPixel;
    uint32_t renderMode;
    uint32_t qualityMode;
};

// RESOLUTION, BITSPERPIXEL, IMAGEADAPT and the DRDM and DDQM attributes (PCL and RKQ, not for fax or form
// jobs).
class CPJLCommand_Resolution : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// GREN: gradation correction, on Halvor imagers (and printers that do not say their imager).
class CPJLCommand_Gradation : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// IDFT: the sharpness filter, 1 to 4.
class CPJLCommand_Sharpness : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// EMOD: the eco mode of RKQ jobs.
class CPJLCommand_EcoMode : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// The class of each criterion from the current settings (unread settings as the criteria say).
ResolutionCriteria ReadResolutionCriteria(const CPJLCommand* command);

// Writes the lines of the first of the count rows that accepts every class of the criteria; nothing when no
// row does (a class 0 is accepted by no row) or the table is empty.
void WriteMatchedResolution(const CPJLCommand* command, std::string* out, const ResolutionRow* table, size_t count,
                            const ResolutionCriteria& criteria);
// The same over each imager type's table.
void WriteResolutionHalvor(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria);
void WriteResolutionTrm(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria);
void WriteResolutionZero(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria);
void WriteResolutionHalvorV2(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria);
void WriteResolutionMono(const CPJLCommand* command, std::string* out, ResolutionCriteria criteria);

// A new command of this group by class name; nullptr for a name the group does not build.
std::unique_ptr<CPJLCommand> CreateResolutionCommand(std::string_view className, IDeviceModelMgr* manager,
                                                     CJobInfoRecord* record);

}  // namespace Qvpf
