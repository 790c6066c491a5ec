// Commands of the PJL job header that name the document to the printer: the job name of a held job, the
// document name attribute and the document's number in a sequence. The names come from the job record (or a
// setting) and are fitted to the length and character limits that the model description sets.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

class CJobInfoRecord;
class IDeviceModelMgr;

// JOBNAME of a secure, sample, delayed or mailbox job.
class CPJLCommand_JobName : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// ACNA: the document name, as the application set it by escape or as the spooler has it.
class CPJLCommand_DocumentNameAttribute : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// MDOC: the document's number in a sequence.
class CPJLCommand_DocumentSequence : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// The command of this family named by its class name, on the manager and the job record; nullptr for a
// name that is not one of this family.
std::unique_ptr<CPJLCommand> CreateDocumentNameCommand(std::string_view className, IDeviceModelMgr* manager,
                                                       CJobInfoRecord* record);

}  // namespace Qvpf
