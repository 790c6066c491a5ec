// Commands of the PJL job header that carry the output tray and page order, the copy counts, the delivery
// face, mixed-size rotation and tab stock, and that label PCL jobs with the date, time and document name.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

class CJobInfoRecord;
class IDeviceModelMgr;

// OUTBIN and the PODR attribute (PCL and RKQ).
class CPJLCommand_OutputBin : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// COPIES and QTY (PCL and RKQ).
class CPJLCommand_Copies : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// The DATE and TIME comments of a PCL job, from the local clock.
class CPJLCommand_DateTime : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// The DNAME comment of a PCL job: the spooler's document name.
class CPJLCommand_DocumentName : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// MSDA: how pages of mixed sizes are turned.
class CPJLCommand_MixedSizeRotation : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// FACE: face-up or face-down delivery.
class CPJLCommand_OutputFace : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// TABD: whether the interposer holds tab stock (PCL and RKQ).
class CPJLCommand_TabStock : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// The FACE attribute for the delivery option "Auto": "UP" when coil punching is chosen on a paper that
// allows it, else "OFF"; always one line.
void WriteCoilPunchFace(CPJLCommand* command, std::string* out);
// Whether the job's paper type may be coil-punched when the delivery face is left to the printer: true when
// the model does not limit it, or when the model's limiting macro cannot be evaluated.
bool IsCoilPunchPaperAllowed(CPJLCommand* command);

// The command of this family named by its class name, on the manager and the job record; nullptr for a
// name that is not one of this family.
std::unique_ptr<CPJLCommand> CreateOutputCommand(std::string_view className, IDeviceModelMgr* manager,
                                                 CJobInfoRecord* record);

}  // namespace Qvpf
