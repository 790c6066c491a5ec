#include "framework/jcl/PjlDocumentName.h"

#include <vector>

#include "framework/features/FeatureLogic.h"
#include "framework/features/HostHelpers.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/JobString.h"
#include "framework/jcl/PjlCommandFactory.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/text.h"

namespace Qvpf {

namespace {

// String rules of the two names.
constexpr WORD kDocumentNameRule = 7;
constexpr WORD kJobNameRule = 8;

// A name is held in 261 UTF-16 units, its terminator included.
constexpr size_t kNameUnits = 261;

// Where a name's limits come from, and the name itself.
struct NameLimits {
    std::string feature;           // "PJLInfo", or "MFPJLInfo_Ponly" for a printer named like the MFP
    const char* option = nullptr;  // "JOBNAME" or "ACNA"
    bool printer = false;
    bool sameAsMultifunction = false;
    WORD maximum = 0;
};

// "*MaxLength:" as a count: its leading decimal digits, none giving 0; a count beyond 16 bits stays at the
// largest one instead of wrapping round to a small limit.
WORD ReadMaximum(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        if (value > 0xFFFF) return 0xFFFF;
    }
    return static_cast<WORD>(value);
}

// Chooses the limit feature and reads the maximum into the command's rule; false when the model gives no
// maximum for the name, which leaves the name out.
bool ChooseLimits(CPJLCommand* command, const char* option, WORD rule, NameLimits* limits)
{
    limits->option = option;
    limits->printer = IsSettingEqual(command, "pfsst_DeviceType", "Printer");
    limits->feature = "PJLInfo";
    if (limits->printer && IsSettingEqual(command, "pfsst_PJLDocNameSameAsMF_Ponly", "True")) {
        limits->feature = "MFPJLInfo_Ponly";
        limits->sameAsMultifunction = true;
    }
    IDeviceModelMgr* manager = command->Manager();
    std::vector<std::string> values;
    if (!manager || FAILED(manager->GetOptionAttribute(limits->feature, option, "*MaxLength:", &values)) ||
        values.empty())
        return false;
    limits->maximum = ReadMaximum(values.front());
    return SetPJLStringMaxLength(command, rule, limits->maximum);
}

// The name's length in bytes of the code page; -1 when it cannot be converted.
int ByteLength(const std::u16string& name, UINT codePage)
{
    if (name.empty()) return 0;
    const int bytes =
        WideCharToMultiByte(codePage, 0, name.c_str(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? bytes : -1;
}

// The spooler's document name (job record member 2) fitted to the limits and the rule; empty when it does
// not fit or fails a check.
std::u16string FitDocumentName(CPJLCommand* command, const NameLimits& limits, WORD rule, bool refuseLineEnds)
{
    CJobInfoRecord* record = command->Record();
    if (!record) return {};
    WCHAR buffer[kNameUnits] = {};
    if (!record->GetStringW(kDocumentName, buffer, sizeof(buffer))) return {};
    std::u16string name(buffer);

    if (command->IsUtf8()) {
        if (name.empty()) return {};
    } else {
        const int bytes = ByteLength(name, GetFeatureSetCodePage(command->Manager()));
        if (bytes < 0) return {};
        // A printer that takes names shorter than the multifunction device's would cut them where it
        // pleases: such a name is left out rather than sent shortened.
        if (limits.printer && !limits.sameAsMultifunction && bytes > limits.maximum) return {};
    }
    if (refuseLineEnds && name.find_first_of(u"\r\n") != std::u16string::npos) return {};

    WORD error = 0;
    // With UTF-8 job control the rule counts the limit in UTF-16 units, as the printer counts the name.
    if (!CheckPJLString(command, rule, &name, &error)) return {};

    if (!name.empty() && IsSettingEqual(command, "pfsst_FeatureSet", "QV")) {
        CCheckStringCode allowed(command->Manager(), limits.feature, limits.option);
        if (!allowed.IsValid(name, /*singleByteOnly=*/false)) return {};
    }
    return name;
}

}  // namespace

void CPJLCommand_JobName::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    if (type != kJobTypeSecurePrint && type != kJobTypeSamplePrint && type != kJobTypeDelayedPrint &&
        type != kJobTypeSaveToMailBox)
        return;

    std::u16string name;
    IDeviceModelMgr* manager = Manager();
    std::string retrieve;
    if (manager && SUCCEEDED(manager->GetOption(std::string("RetrieveDocType"), &retrieve)) && retrieve == "Manual") {
        // The name the user typed to find the job by at the printer: the model's characters only, held in
        // the same 260 units as every other name.
        if (FAILED(manager->GetOption(std::string("RetrieveDocName"), &name))) return;
        TruncateAtCharBoundary(&name, kNameUnits - 1, /*check=*/true);
        CCheckStringCode allowed(manager, "PJLInfo", "JOBNAME");
        if (!allowed.IsValid(name, /*singleByteOnly=*/false)) return;
    } else {
        NameLimits limits;
        if (!ChooseLimits(this, "JOBNAME", kJobNameRule, &limits)) return;
        name = FitDocumentName(this, limits, kJobNameRule, /*refuseLineEnds=*/false);
    }
    if (!name.empty()) WritePJLJobName(this, out, name);
}

void CPJLCommand_DocumentNameAttribute::Generate(std::string* out)
{
    CJobInfoRecord* record = Record();
    if (record && record->GetMemberSize(kEscapeOwnerLast) <= kNameUnits * sizeof(WCHAR)) {
        // The application named the document itself: its name goes out as given.
        WCHAR buffer[kNameUnits] = {};
        if (record->GetEscapeOwnerStringW(kEscapeOwnerLast, buffer, sizeof(buffer)) && buffer[0] != 0) {
            WriteJobAttrW(this, out, "ACNA", std::u16string(buffer));
            return;
        }
    }
    NameLimits limits;
    if (!ChooseLimits(this, "ACNA", kDocumentNameRule, &limits)) return;
    const std::u16string name = FitDocumentName(this, limits, kDocumentNameRule, /*refuseLineEnds=*/true);
    if (!name.empty()) WriteJobAttrW(this, out, "ACNA", name);
}

void CPJLCommand_DocumentSequence::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    if (type == kJobTypeFax || type == kJobTypeForm || !Manager()) return;
    std::string number;
    if (SUCCEEDED(Manager()->GetOption(std::string("NumberInSequence"), &number)))
        WriteJobAttr(this, out, "MDOC", number);
}

namespace {

constexpr PjlCommandEntry kDocumentNameCommands[] = {
    {"CPJLCommand_JobName", MakePjlCommand<CPJLCommand_JobName>},
    {"CPJLCommand_DocumentNameAttribute", MakePjlCommand<CPJLCommand_DocumentNameAttribute>},
    {"CPJLCommand_DocumentSequence", MakePjlCommand<CPJLCommand_DocumentSequence>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreateDocumentNameCommand(std::string_view className, IDeviceModelMgr* manager,
                                                       CJobInfoRecord* record)
{
    return CreateFromTable(kDocumentNameCommands, className, manager, record);
}

}  // namespace Qvpf
