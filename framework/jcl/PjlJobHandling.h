// Commands of the PJL job header that say how the printer handles the job as a whole: holding it for a
// pass code, a proof copy, a later print time or a mailbox; the owner of a held job; the banner sheet; the
// notification address; the tab-paper shift; the fax transmission settings with the fax job lines; and the
// pages-per-sheet or poster layout.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"
#include "win/types.h"

namespace Qvpf {

class CJobInfoRecord;
class IDeviceModelMgr;

// HOLD, HOLDTYPE, HOLDENCRYPTKEY, BOXENCRYPTKEY, BOXNUMBER and the PRTM attribute of held jobs.
class CPJLCommand_Hold : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// USERNAME of a secure or sample print job.
class CPJLCommand_UserName : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// BANR: the banner sheet.
class CPJLCommand_BannerSheet : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// JCRQ: the address that is told when the job is done.
class CPJLCommand_MailNotify : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// TABS: the image shift on tab paper.
class CPJLCommand_TabShift : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// RESOLUTION, FARE, TRRE, TXHE and the fax front end's job lines of a fax job.
class CPJLCommand_Fax : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// NLPP: pages per sheet, or the poster's sheet count.
class CPJLCommand_PagesPerSheet : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

protected:
    void Generate(std::string* out) override;
};

// The PRTM text "YYYY:MM:DD:hh:mm" of a delayed job: the time of the setting (hour in bits 8 to 15, minute
// in bits 0 to 7) on the local day of now, or on the next calendar day when that time of day has already
// passed (an equal time stays today). False, leaving the text alone, for a setting that names no time of
// day (an hour above 23 or a minute above 59) or a now that is no valid date.
bool FormatDelayedPrintTime(const SYSTEMTIME& localNow, int setting, std::string* text);

// Whether a line of the fax front end's job text may go into the header: a "@PJL SET" or "@PJL COMMENT"
// line of printable bytes (UTF-8 and code-page bytes above 0x7F included). Lines that would end or restart
// the job, switch the language or change the printer's defaults, and lines carrying control bytes (the
// universal exit sequence among them), are not passed on.
bool IsPassableFaxLine(std::string_view line);

// The command of this family named by its class name, on the manager and the job record; nullptr for a
// name that is not one of this family.
std::unique_ptr<CPJLCommand> CreateJobHandlingCommand(std::string_view className, IDeviceModelMgr* manager,
                                                      CJobInfoRecord* record);

}  // namespace Qvpf
