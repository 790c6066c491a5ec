// The job-header commands of the character set, the account domain, the two name attributes with their
// marker, the device-side preview, the line-weight adjustment and the booklet-division attributes, and the
// accounting tests that the owner and account commands share.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

// "AccountingSystem" reads and is not "None".
bool IsAccountingEnabled(const CPJLCommand* command);
// "AccountingSystem" is not "UseTool" and "AccountIDSelection" is "BillingID" or "UseAll".
bool IsBillingIdUsed(const CPJLCommand* command);
// Bit 1 of the flag word of the record's account block.
bool IsAccountPromptOn(const CPJLCommand* command);

// The record's account block (all zero without a record), and a UTF-16 text of it: at most width units
// from the offset, up to the first zero.
struct PjlAccountBlock {
    explicit PjlAccountBlock(const CPJLCommand* command);
    DWORD Flags() const;
    std::u16string Text(size_t offset, size_t width) const;
    BYTE bytes[2092] = {};
};

// STRINGCODESET: "UTF8" with the UTF-8 flag, else the name of the feature set's code page.
class CPJLCommand_StringCodeSet : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// MSCF "ON" when the name attributes are on and a "WBTOName" is set (RKQ).
class CPJLCommand_MSCF : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// SFNA: "RMKDName" fitted to its "*MaxLength:".
class CPJLCommand_SFNA : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// SSNA: "WBTOName" fitted to its "*MaxLength:".
class CPJLCommand_SSNA : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// JOAD: the account domain.
class CPJLCommand_JOAD : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// TPIC: device-side preview.
class CPJLCommand_TPIC : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// DIND, DIBB, DIBK: booklet orientation, binding edge and division.
class CPJLCommand_DIND : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// LWAD: line-weight adjustment, on the printer's reversed scale.
class CPJLCommand_LWAD : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// A new command of this group by class name; nullptr for a name the group does not build.
std::unique_ptr<CPJLCommand> CreateNameAccountCommand(std::string_view className, IDeviceModelMgr* manager,
                                                      CJobInfoRecord* record);

}  // namespace Qvpf
