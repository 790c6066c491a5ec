// The job information comment block of PostScript job headers: "@PJL COMMENT QVJOBINFO" lines that tell the
// printer, in a fixed key=value vocabulary, what kind of job follows (language and level, job type, copies,
// duplex, colour, N-up, booklet, stapling and punching, and with the model's extension switched on the page
// order, finishing positions, orientation, mixed sizes and binding margin).
//
// The block is read back: a stored form file's header ends at the line feed before
// "@PJL COMMENT QVJOBINFO END". So every value goes through the writers' value safety, and no setting, however
// its text reads, can end a line early, start a command or forge that END line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

class CJobInfoRecord;
class IDeviceModelMgr;

// The whole block; PostScript jobs only. Reads the settings alone, never the job record.
class CPJLCommand_QvJobInfo : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// Appends "@PJL COMMENT QVJOBINFO key=value" and the terminator; a line longer than the work buffer is left
// out whole. True when the line was written.
bool WriteQvJobInfoLine(const CPJLCommand* command, std::string* out, std::string_view key, std::string_view value);

// The value of the ORIENTATION line: "PORTRAIT", "LANDSCAPE", "ROTATEDPORTRAIT", "ROTATEDLANDSCAPE", or
// "UNKNOWN" when the settings do not decide it.
std::string QvJobInfoOrientation(const CPJLCommand* command);

// A new command of this group by class name; nullptr for a name the group does not build.
std::unique_ptr<CPJLCommand> CreateJobInfoBlockCommand(std::string_view className, IDeviceModelMgr* manager,
                                                       CJobInfoRecord* record);

}  // namespace Qvpf
