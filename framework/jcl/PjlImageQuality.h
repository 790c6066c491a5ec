// The job-header commands of image quality and colour: the render mode, toner saving, image enhancement, the
// colour balance per toner and density, bitmap, text and line smoothing, trapping, sharpness correction, the
// barcode mode, printing colour as grey, the grey guarantee and the processing of transparent objects.
//
// Each command reads its settings afresh on every run and writes one line, or nothing when its gate refuses
// the job or its setting does not read or holds a keyword its table does not list. Only RENDERMODE is also
// written into PostScript headers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

// One row of the colour-balance table: the job attribute and the integer setting of one toner and density.
struct PjlColorBalanceRow {
    std::string_view code;
    std::string_view setting;
};

// Rows 0 to 8 are the colour toners, rows 9 to 11 black.
inline constexpr PjlColorBalanceRow kPjlColorBalance[] = {
    {"AJCH", "HighDensity_Cyan"},    {"AJCM", "MiddleDensity_Cyan"},    {"AJCL", "LowDensity_Cyan"},
    {"AJMH", "HighDensity_Magenta"}, {"AJMM", "MiddleDensity_Magenta"}, {"AJML", "LowDensity_Magenta"},
    {"AJYH", "HighDensity_Yellow"},  {"AJYM", "MiddleDensity_Yellow"},  {"AJYL", "LowDensity_Yellow"},
    {"AJKH", "HighDensity_Black"},   {"AJKM", "MiddleDensity_Black"},   {"AJKL", "LowDensity_Black"},
};
constexpr size_t kPjlFirstBlackBalanceRow = 9;

// RENDERMODE: colour or greyscale; GRAYSCALE when "OutputColor" does not read. Every job but fax.
class CPJLCommand_RenderMode : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// ECONOMODE: the toner-saving level.
class CPJLCommand_EconoMode : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// RET: image enhancement, "ON" only while the constraint rules let the user choose it.
class CPJLCommand_ImageEnhancement : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// AJCH … AJKL: the density adjustments of kPjlColorBalance, shifted from -3…3 to 0…6. Fax jobs get them too
// (their colour rows unadjusted).
class CPJLCommand_ColorBalance : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// IREC: bitmap smoothing, "ON" only while the constraint rules let the user choose it.
class CPJLCommand_BitmapSmoothing : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// TRAP: trapping.
class CPJLCommand_Trapping : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// DSHP: sharpness (MTF) correction.
class CPJLCommand_MtfCorrection : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// TGRT: text smoothing.
class CPJLCommand_TextSmoothing : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// GGRT: line smoothing.
class CPJLCommand_LineSmoothing : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// AOTB: the barcode mode (RKQ only).
class CPJLCommand_BarcodeMode : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// PBLK: colour printed as grey, "ON" only while the constraint rules let the user choose it.
class CPJLCommand_PrintAsGray : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// GRGU: the grey guarantee, on the imagers that have one, turned off where quality or colour rule it out.
class CPJLCommand_GrayGuarantee : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// FSCM: how transparent objects are processed. Fax jobs get it too.
class CPJLCommand_TransparentProcessing : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// A new command of this group by class name; nullptr for a name the group does not build.
std::unique_ptr<CPJLCommand> CreateImageQualityCommand(std::string_view className, IDeviceModelMgr* manager,
                                                       CJobInfoRecord* record);

}  // namespace Qvpf
