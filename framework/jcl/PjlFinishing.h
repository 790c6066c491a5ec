// The job-header commands that tell the finisher what to do with the printed sheets: finishing at all,
// stapling, punching and the number of holes, folding, square folding of a booklet's spine, booklet making
// with its subsets, binding edge, sheet count and trim, and offset stacking. Fax and form jobs get none of
// these lines; PostScript jobs get only the square fold, the trim and the offset pair.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

// FINISH: "ON" when any stapling, punching or folding is chosen on a model with a finisher, else "NONE".
class CPJLCommand_Finish : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// STAPLE: "SADDLE" for a stapled bi-fold, else the staple location.
class CPJLCommand_Staple : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// PUNCH: the punch location.
class CPJLCommand_Punch : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// PNHN: the number of holes.
class CPJLCommand_PunchHoles : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// FOLD: the Z-fold of half sheets by its binding side, else the folding type.
class CPJLCommand_Fold : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// SQFD: square folding off, or its strength level.
class CPJLCommand_SquareFold : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// BKLT: booklet making off, or how the booklet is divided into subsets.
class CPJLCommand_Booklet : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// BKDN: the sheets per subset of a divided booklet.
class CPJLCommand_BookletDivide : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// BKSG: the binding edge of a booklet.
class CPJLCommand_BookletBindEdge : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// BKTP: the booklet value the render job computed, for a multi-sheet bi-fold booklet.
class CPJLCommand_BookletSheets : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// TRMR: the trim of a booklet in tenths of a millimetre, "0" when trimming is off.
class CPJLCommand_BookletTrim : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// JOBOFFSET and OCSN: offset stacking and its distance, "OFF" where the paper, the booklet or folding
// finishing, or the side tray rule it out.
class CPJLCommand_JobOffset : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// The trim of a booklet sheet in tenths of a millimetre: half the long edge of the paper that
// "StandardPaperSize" points to, less "TrimWidth". 0 when a setting or the paper's size cannot be read, or
// the result does not fit 32 bits.
int32_t ComputeBookletTrim(const CPJLCommand* command);

// A new command of the class, on the manager and record (neither owned); nullptr for a class of
// another group.
std::unique_ptr<CPJLCommand> CreateFinishingCommand(std::string_view className, IDeviceModelMgr* manager,
                                                    CJobInfoRecord* record);

}  // namespace Qvpf
