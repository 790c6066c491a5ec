// The job-header commands that frame and identify a job: the universal exit sequence, the job mode, the
// language switch, the end-of-job line, the job's client id, host and user, and the accounting attributes
// that say who owns the job and which account pays for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

class CPJLCommand_UEL : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

class CPJLCommand_EndOfJob : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

class CPJLCommand_JobMode : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

class CPJLCommand_EnterLanguage : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// JCID: the job monitor's client id, else the "JobID" setting.
class CPJLCommand_JobClientId : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
    // Member 10 when "UsePageWarden" is on; false when it gives nothing.
    virtual bool FromMonitorId(std::string* out);
    // The "JobID" setting; false when it does not read or is empty.
    virtual bool FromJobIdSetting(std::string* out);
    virtual bool WriteClientId(std::string* out, std::string_view value);
};

// The job-owner helper's host-address attribute (member 15), written as the whole attribute text.
class CPJLCommand_HostAddressLine : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// CNAM: the submitting computer, or "UnknownHost".
class CPJLCommand_HostName : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// LUNA: the application's login name, else the user name.
class CPJLCommand_LoginUser : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// JOAU: the job owner.
class CPJLCommand_JobOwner : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// JOEP: the job owner's password, in secure-text form only.
class CPJLCommand_JobOwnerPassword : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// DAID: the account id.
class CPJLCommand_AccountId : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// ACID, ACEP: the billing id and its password (secure-text form).
class CPJLCommand_BillingId : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// A new command of this group by class name; nullptr for a name the group does not build.
std::unique_ptr<CPJLCommand> CreateJobControlCommand(std::string_view className, IDeviceModelMgr* manager,
                                                     CJobInfoRecord* record);

}  // namespace Qvpf
