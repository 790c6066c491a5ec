#include "framework/jcl/PjlJobControl.h"

#include <vector>

#include "framework/features/HostHelpers.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/JobString.h"
#include "framework/jcl/PjlCommandFactory.h"
#include "framework/jcl/PjlNameAccount.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

void CPJLCommand_UEL::Generate(std::string* out)
{
    // No terminator: the next line starts right after the sequence.
    out->append(kPjlUel);
}

void CPJLCommand_EndOfJob::Generate(std::string* out) { WritePJLLine(this, out, "@PJL EOJ"); }

void CPJLCommand_JobMode::Generate(std::string* out)
{
    WritePJLLine(this, out,
                 GetJobTypeIndex(this) == kJobTypeFax ? "@PJL JOB MODE=DIRECTFAX" : "@PJL JOB MODE=PRINTER");
}

void CPJLCommand_EnterLanguage::Generate(std::string* out)
{
    if (const char* language = PjlLanguageName(Pdl()))
        WritePJLLine(this, out, std::string("@PJL ENTER LANGUAGE=") + language);
}

namespace {

constexpr std::u16string_view kUnknownHost = u"UnknownHost";
constexpr std::u16string_view kUnknownUser = u"UnknownUser";

// Widths, in UTF-16 units, of the account block's texts.
constexpr size_t kNameWidth = 33;
constexpr size_t kPasswordWidth = 179;

// The owner values an application may supply: the largest member accepted (bytes) and the buffer (units).
struct OwnerValueLimit {
    DWORD member;
    uint64_t largestMember;
    size_t bufferUnits;
};
constexpr OwnerValueLimit kOwnerValueLimits[] = {
    {27, 130, 65}, {28, 130, 65}, {29, 130, 65}, {30, 130, 65}, {31, 130, 65}, {32, 522, 261},
};

// Whether the application supplied the member (and the record lets it be used); its value goes into *value.
// A member larger than its limit counts as supplied but empty, so that no other owner is put in its place.
bool ApplicationValue(const CPJLCommand* command, DWORD member, std::u16string* value)
{
    value->clear();
    const CJobInfoRecord* record = command->Record();
    if (!record) return false;
    for (const auto& limit : kOwnerValueLimits) {
        if (limit.member != member) continue;
        std::vector<WCHAR> buffer(limit.bufferUnits, 0);
        if (!record->GetEscapeOwnerStringW(member, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(WCHAR))))
            return false;
        if (record->GetMemberSize(member) <= limit.largestMember) {
            buffer.back() = 0;
            value->assign(buffer.data());
        }
        return true;
    }
    return false;
}

// A record text as UTF-16 through a buffer of the given size in bytes; empty when it does not fit or convert.
std::u16string MemberText(const CPJLCommand* command, DWORD member, DWORD bytes)
{
    if (!command->Record()) return {};
    std::vector<WCHAR> buffer(bytes / sizeof(WCHAR), 0);
    if (!command->Record()->GetStringW(member, buffer.data(), bytes)) return {};
    buffer.back() = 0;
    return std::u16string(buffer.data());
}

std::string ReadText(const CPJLCommand* command, const char* feature)
{
    std::string value;
    if (!command->Manager() || command->Manager()->GetOption(std::string(feature), &value) != S_OK) value.clear();
    return value;
}

// The first "*MaxLength:" value of the option of "PJLInfo"; false when it does not read as a number.
bool ReadPjlInfoMaxLength(const CPJLCommand* command, const char* option, WORD* limit)
{
    std::vector<std::string> values;
    uint32_t number = 0;
    if (!command->Manager() ||
        FAILED(command->Manager()->GetOptionAttribute("PJLInfo", option, "*MaxLength:", &values)) || values.empty() ||
        !ParseUnsigned(values.front().c_str(), &number))
        return false;
    *limit = static_cast<WORD>(number > 0xFFFF ? 0xFFFF : number);
    return true;
}

bool AllowedByPjlInfo(const CPJLCommand* command, const char* option, const std::u16string& text)
{
    CCheckStringCode checker(command->Manager(), "PJLInfo", option);
    return checker.IsValid(text, /*singleByteOnly=*/false) == 1;
}

// JOEP and DAID: the application's value, else empty for billing-id accounting, else the block's text.
void WriteAccountText(const CPJLCommand* command, std::string* out, std::string_view code, DWORD member,
                      size_t offset, size_t promptOffset, size_t width)
{
    if (!IsAccountingEnabled(command)) return;
    std::u16string value;
    if (ApplicationValue(command, member, &value)) {
        WriteJobAttrW(command, out, code, value);
        return;
    }
    if (ReadText(command, "AccountIDSelection") == "BillingID") {
        WriteJobAttr(command, out, code, "");
        return;
    }
    const PjlAccountBlock block(command);
    const bool prompt = (block.Flags() & JobAccount::kPromptOn) != 0;
    WriteJobAttrW(command, out, code, block.Text(prompt ? promptOffset : offset, width));
}

}  // namespace

void CPJLCommand_JobClientId::Generate(std::string* out)
{
    if (!FromMonitorId(out)) FromJobIdSetting(out);
}

bool CPJLCommand_JobClientId::FromMonitorId(std::string* out)
{
    std::string warden;
    if (!Manager() || Manager()->GetOption(std::string("UsePageWarden"), &warden) != S_OK || warden == "Off")
        return false;
    const std::string id = Record() ? Record()->GetString(kJobMonitorId) : std::string();
    if (id.empty()) return false;
    return WriteClientId(out, id);
}

bool CPJLCommand_JobClientId::FromJobIdSetting(std::string* out)
{
    const std::string id = ReadText(this, "JobID");
    if (id.empty()) return false;
    return WriteClientId(out, id);
}

bool CPJLCommand_JobClientId::WriteClientId(std::string* out, std::string_view value)
{
    WriteJobAttr(this, out, "JCID", value);
    return true;
}

void CPJLCommand_HostAddressLine::Generate(std::string* out)
{
    if (Record()) WriteJobAttrRaw(this, out, Record()->GetString(kHostAddressJobString));
}

void CPJLCommand_HostName::Generate(std::string* out)
{
    // The host name passes through a buffer of 32 bytes: a longer name does not convert and is sent as
    // "UnknownHost", like an empty one, rather than cut into the name of another computer.
    std::u16string host = MemberText(this, kHostName, 32);
    WORD limit = 0;
    if (!ReadPjlInfoMaxLength(this, "CNAM", &limit)) return;
    SetPJLStringMaxLength(this, kPjlRuleHostName, limit);
    WORD error = 0;
    if (!CheckPJLString(this, kPjlRuleHostName, &host, &error) || !AllowedByPjlInfo(this, "CNAM", host)) {
        WriteJobAttrW(this, out, "CNAM", std::u16string(kUnknownHost));
        return;
    }
    WriteJobAttrW(this, out, "CNAM", host);
}

void CPJLCommand_LoginUser::Generate(std::string* out)
{
    std::u16string value;
    if (ApplicationValue(this, kEscapeOwnerFirst + 5, &value)) {
        WriteJobAttrW(this, out, "LUNA", value);
        return;
    }
    if (!Record()) return;
    const std::string user = Record()->GetString(kUserName);
    if (user.empty()) return;
    // The record's text in the job's encoding: the same bytes when both are alike, and no stray UTF-8 in an
    // ANSI header (or the reverse) when they are not.
    const std::u16string wide = Record()->IsUtf8() ? Utf8ToWide(user) : AnsiToWide(user);
    if (IsBlankText(wide) || IsBlankJobString(user, 0) != 0) {
        WriteJobAttrW(this, out, "LUNA", std::u16string(kUnknownUser));
        return;
    }
    WriteJobAttrW(this, out, "LUNA", wide);
}

void CPJLCommand_JobOwner::Generate(std::string* out)
{
    if (!IsAccountingEnabled(this)) return;
    std::u16string value;
    if (ApplicationValue(this, kEscapeOwnerFirst, &value)) {
        WriteJobAttrW(this, out, "JOAU", value);
        return;
    }
    const PjlAccountBlock block(this);
    const DWORD flags = block.Flags();
    bool isUserName = false;
    if (flags & JobAccount::kPromptOn) {
        value = block.Text(JobAccount::kPromptOwnerName, kNameWidth);
    } else if (flags & (JobAccount::kSuppliedAtPrintTime | JobAccount::kOwnerEntered)) {
        value = block.Text(JobAccount::kOwnerName, kNameWidth);
    } else {
        // A user name longer than the 514-byte buffer does not convert and fails the check as empty.
        value = MemberText(this, kUserName, 514);
        isUserName = true;
    }
    WORD limit = 0;
    if (!ReadPjlInfoMaxLength(this, "JOAU", &limit)) return;
    SetPJLStringMaxLength(this, kPjlRuleJobOwner, limit);
    const bool billing = ReadText(this, "AccountIDSelection") == "BillingID";
    WORD error = 0;
    const bool passed = CheckPJLString(this, kPjlRuleJobOwner, &value, &error);
    if (isUserName) {
        if (!passed || value == kUnknownUser) return;
        WriteJobAttrW(this, out, "JOAU", billing ? std::u16string(kUnknownUser) : value);
        return;
    }
    const bool valid = passed && !billing && AllowedByPjlInfo(this, "JOAU", value);
    WriteJobAttrW(this, out, "JOAU", valid ? value : std::u16string(kUnknownUser));
}

void CPJLCommand_JobOwnerPassword::Generate(std::string* out)
{
    // The account block holds the password only in secure-text form; it is passed on as it is.
    WriteAccountText(this, out, "JOEP", kEscapeOwnerFirst + 1, JobAccount::kOwnerPassword,
                     JobAccount::kPromptOwnerPassword, kPasswordWidth);
}

void CPJLCommand_AccountId::Generate(std::string* out)
{
    WriteAccountText(this, out, "DAID", kEscapeOwnerFirst + 4, JobAccount::kAccountId, JobAccount::kPromptAccountId,
                     kNameWidth);
}

void CPJLCommand_BillingId::Generate(std::string* out)
{
    if (!IsAccountingEnabled(this) || !IsBillingIdUsed(this) || GetJobTypeIndex(this) == kJobTypeFax) return;
    const PjlAccountBlock block(this);
    const bool prompt = (block.Flags() & JobAccount::kPromptOn) != 0;
    const std::u16string id = block.Text(prompt ? JobAccount::kPromptBillingId : JobAccount::kBillingId, kNameWidth);
    const std::u16string password =
        block.Text(prompt ? JobAccount::kPromptBillingPassword : JobAccount::kBillingPassword, kPasswordWidth);
    std::u16string value;
    if (ApplicationValue(this, kEscapeOwnerFirst + 2, &value)) WriteJobAttrW(this, out, "ACID", value);
    else if (!id.empty()) WriteJobAttrW(this, out, "ACID", id);
    if (ApplicationValue(this, kEscapeOwnerFirst + 3, &value)) WriteJobAttrW(this, out, "ACEP", value);
    else if (!id.empty()) WriteJobAttrW(this, out, "ACEP", password);
}

namespace {

constexpr PjlCommandEntry kBuilders[] = {
    {"CPJLCommand_UEL", MakePjlCommand<CPJLCommand_UEL>},
    {"CPJLCommand_EndOfJob", MakePjlCommand<CPJLCommand_EndOfJob>},
    {"CPJLCommand_JobMode", MakePjlCommand<CPJLCommand_JobMode>},
    {"CPJLCommand_EnterLanguage", MakePjlCommand<CPJLCommand_EnterLanguage>},
    {"CPJLCommand_JobClientId", MakePjlCommand<CPJLCommand_JobClientId>},
    {"CPJLCommand_HostAddressLine", MakePjlCommand<CPJLCommand_HostAddressLine>},
    {"CPJLCommand_HostName", MakePjlCommand<CPJLCommand_HostName>},
    {"CPJLCommand_LoginUser", MakePjlCommand<CPJLCommand_LoginUser>},
    {"CPJLCommand_JobOwner", MakePjlCommand<CPJLCommand_JobOwner>},
    {"CPJLCommand_JobOwnerPassword", MakePjlCommand<CPJLCommand_JobOwnerPassword>},
    {"CPJLCommand_AccountId", MakePjlCommand<CPJLCommand_AccountId>},
    {"CPJLCommand_BillingId", MakePjlCommand<CPJLCommand_BillingId>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreateJobControlCommand(std::string_view className, IDeviceModelMgr* manager,
                                                     CJobInfoRecord* record)
{
    return CreateFromTable(kBuilders, className, manager, record);
}

}  // namespace Qvpf
