/*
 * Builds PJL job-header lines and checks the texts that go into them. Run stores the language,
 * terminator and booklet pointer on the command and then calls the virtual Generate, while the
 * line writers take the command and end in AppendLine, which reads that terminator. Wide values
 * pass NarrowPjlText first and SafePjlValue second. The UTF-8 flag, read once in the constructor,
 * picks both the encoding of wide values and the check CheckPJLString uses. Rules live in a copy
 * per command, so SetPJLStringMaxLength has to run before the check it is meant to affect.
 */
#include "framework/jcl/PjlCommand.h"

#include <climits>

#include "framework/features/HostHelpers.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/JobString.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"
#include "win/text.h"

namespace Qvpf {

namespace {

// Job-type texts by index.
constexpr std::string_view kJobTypeNames[] = {
    "NormalPrint", "SecurePrint", "SamplePrint", "DelayedPrint", "Fax", "SaveToMailBox", "Form",
};

// The parameter must be unsigned: as a negative char, a byte from 0x80 up would count as below
// 0x20, and UTF-8 and double-byte characters would be replaced.
bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsControlUnit(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Appends the line and the terminator when the line fits the work buffer; a line that does not fit is left
// out whole (cutting it could leave a different but valid value, such as a shorter box number).
bool AppendLine(const CPJLCommand* command, std::string* out, const std::string& line)
{
    if (!command || !out || line.size() > kPjlMaxLineBytes) return false;
    out->append(line);
    out->append(command->Terminator());
    return true;
}

// Key 0 marks the end row, so it is never found. The pointer refers into the vector and holds only
// while the rows stay in place.
const PjlStringRule* FindRule(const std::vector<PjlStringRule>& rules, WORD key)
{
    for (const auto& rule : rules) {
        if (rule.key == 0) break;
        if (rule.key == key) return &rule;
    }
    return nullptr;
}

// The text in the ANSI code page without best-fit substitutes; false when it cannot be converted.
bool ToAnsiNoBestFit(const std::u16string& text, std::string* out)
{
    // Keeps the cast to int in range and leaves room for four bytes per UTF-16 unit in the
    // returned length.
    if (text.size() > INT_MAX / 4) return false;
    const int length = static_cast<int>(text.size());
    const int needed =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    // An empty text also ends here, because the conversion reports 0 for a length of 0;
    // IsPrintableAcpString therefore accepts empty texts before calling.
    if (needed <= 0) return false;
    out->assign(static_cast<size_t>(needed), '\0');
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out->data(), needed, nullptr,
                               nullptr) == needed;
}

}  // namespace

CPJLCommand::CPJLCommand(IDeviceModelMgr* manager, CJobInfoRecord* record)
    : manager_(manager), record_(record), rules_(std::begin(PJLStringRuleTable), std::end(PJLStringRuleTable))
{
    // Runs during construction and needs only manager_, which the initializer list has already
    // set; a null manager leaves the flag false.
    utf8_ = IsSettingEqual(this, "pfsst_PJLUTF8", "On");
}

void CPJLCommand::Generate(std::string*) {}

std::string* CPJLCommand::Run(std::string* out, DWORD pdl, int32_t* booklet)
{
    if (!out) return out;
    pdl_ = pdl;
    terminator_ = pdl == kPdlPostScript ? "\r\n" : "\n";
    // Without a new pointer, the one from an earlier Run stays in place.
    if (booklet) booklet_ = booklet;
    out->clear();
    Generate(out);
    return out;
}

int GetJobTypeIndex(const CPJLCommand* command)
{
    if (!command || !command->Record()) return kJobTypeNormalPrint;
    const std::string type = command->Record()->GetString(kJobType);
    // The index is returned as the PjlJobType value, so the names must keep the order of that
    // enum: "Fax" is at index 4, which is kJobTypeFax.
    for (size_t i = 0; i < std::size(kJobTypeNames); ++i)
        if (type == kJobTypeNames[i]) return static_cast<int>(i);
    return kJobTypeNormalPrint;
}

std::string NarrowPjlText(const CPJLCommand* command, const std::u16string& text)
{
    std::u16string safe = text;
    // Has to happen on UTF-16 units: U+0085 becomes the bytes C2 85 in UTF-8, and SafePjlValue
    // lets both pass because it replaces only bytes below 0x20 and 0x7F.
    for (auto& c : safe)
        if (IsControlUnit(c)) c = u'?';
    if (safe.empty()) return {};
    if (command && command->IsUtf8()) return WideToUtf8(safe);
    if (safe.size() > INT_MAX / 4) return {};
    const int length = static_cast<int>(safe.size());
    // Best-fit mapping is allowed here, unlike in ToAnsiNoBestFit, so a look-alike may turn into a
    // plain double quote. The writers run SafePjlValue on the result, which is why quotes are
    // replaced after the conversion and not before.
    const int needed = WideCharToMultiByte(CP_ACP, 0, safe.data(), length, nullptr, 0, "?", nullptr);
    // A failed conversion still gives a visible value, one '?' per UTF-16 unit.
    if (needed <= 0) return std::string(safe.size(), '?');
    std::string narrow(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, safe.data(), length, narrow.data(), needed, "?", nullptr) != needed)
        return std::string(safe.size(), '?');
    return narrow;
}

const char* PjlLanguageName(DWORD pdl)
{
    switch (pdl) {
    case kPdlPostScript: return "POSTSCRIPT";
    case kPdlPclXl: return "PCLXL";
    case kPdlRkq: return "RKQ";
    default: return nullptr;
    }
}

std::string SafePjlValue(std::string_view value, bool quoted)
{
    // Replacements are byte for byte, so the length stays the same.
    std::string safe(value);
    for (auto& c : safe) {
        if (IsControlByte(static_cast<unsigned char>(c))) c = '?';
        else if (quoted && c == '"') c = '\'';
    }
    return safe;
}

bool WritePJLLine(const CPJLCommand* command, std::string* out, std::string_view line)
{
    // Treated as unquoted because the line may carry its own quotes, which would otherwise become
    // apostrophes.
    return AppendLine(command, out, SafePjlValue(line, /*quoted=*/false));
}

bool WritePJLSet(const CPJLCommand* command, std::string* out, std::string_view name, std::string_view value,
                 bool quoted)
{
    std::string line = "@PJL SET ";
    line += SafePjlValue(name, /*quoted=*/false);
    line += '=';
    // The enclosing quotes are added outside SafePjlValue, which would change them too: the value
    // a"b is written as "a'b".
    if (quoted) line += '"';
    line += SafePjlValue(value, quoted);
    if (quoted) line += '"';
    return AppendLine(command, out, line);
}

bool WritePJLJobName(const CPJLCommand* command, std::string* out, const std::u16string& name)
{
    return WritePJLSet(command, out, "JOBNAME", NarrowPjlText(command, name), /*quoted=*/true);
}

bool WriteJobAttr(const CPJLCommand* command, std::string* out, std::string_view code, std::string_view value)
{
    // The fixed parts take 21 bytes, so code and value together may have 1002 before AppendLine
    // refuses the line; a four-letter code leaves 998 for the value.
    std::string line = "@PJL SET JOBATTR=\"@";
    line += SafePjlValue(code, /*quoted=*/true);
    line += '=';
    line += SafePjlValue(value, /*quoted=*/true);
    line += '"';
    return AppendLine(command, out, line);
}

bool WriteJobAttrW(const CPJLCommand* command, std::string* out, std::string_view code, const std::u16string& value)
{
    return WriteJobAttr(command, out, code, NarrowPjlText(command, value));
}

bool WriteJobAttrRaw(const CPJLCommand* command, std::string* out, std::string_view text)
{
    if (text.empty()) return false;
    std::string line = "@PJL SET JOBATTR=\"";
    line += SafePjlValue(text, /*quoted=*/true);
    line += '"';
    return AppendLine(command, out, line);
}

bool CheckPJLString(CPJLCommand* command, WORD key, std::u16string* text, WORD* error)
{
    if (error) *error = 0;
    const PjlStringRule* rule = command ? FindRule(command->Rules(), key) : nullptr;
    if (!rule || !text) {
        if (error) *error = kPjlStringInvalid;
        return false;
    }
    // The two checks measure differently: twenty double-byte characters count as 20 UTF-16 units
    // here but as 40 bytes in the ANSI code page.
    if (command->IsUtf8()) return CheckPJLStringWide(command, text, rule->flags, rule->minimum, rule->maximum, error);
    return CheckJobStringW(text, rule->flags, rule->minimum, rule->maximum, error) != 0;
}

bool CheckPJLStringWide(const CPJLCommand* command, std::u16string* text, DWORD flags, WORD minimum, WORD maximum,
                        WORD* error)
{
    // Stands in for a null error pointer, so the later writes need no test.
    WORD ignored = 0;
    if (!error) error = &ignored;
    *error = 0;
    if (!text) {
        *error = kPjlStringInvalid;
        return false;
    }
    if ((flags & kPjlRefuseEmpty) && text->empty()) {
        *error = kPjlStringEmpty;
        return false;
    }
    // This flag decides alone: a text within the maximum passes without the character, blank and
    // minimum checks, and nothing is cut.
    if (flags & kPjlRefuseLonger) {
        if (text->size() <= maximum) return true;
        *error = kPjlStringTooLong;
        return false;
    }
    // Cutting comes first so that the later checks judge only what remains. The caller's text
    // stays cut even when one of them then refuses it.
    if ((flags & kPjlCutLonger) && text->size() > maximum) {
        // A maximum of 0 leaves nothing; the cut below never shortens to nothing on its own.
        std::u16string cut = *text;
        if (maximum == 0) cut.clear();
        else TruncateAtCharBoundary(&cut, maximum, /*check=*/true);
        *text = cut;
        if (text->empty()) {
            *error = kPjlStringEmpty;
            return false;
        }
    }
    if (!IsPrintableAcpString(command, *text)) {
        *error = kPjlStringInvalid;
        return false;
    }
    if ((flags & kPjlRefuseBlank) && IsBlankText(*text)) {
        *error = kPjlStringInvalid;
        return false;
    }
    // Measured after the cut: with a minimum of 5 and a cut to 3, the text ends as
    // kPjlStringTooShort.
    if (minimum >= 1 && text->size() < minimum) {
        *error = kPjlStringTooShort;
        return false;
    }
    return true;
}

bool SetPJLStringMaxLength(CPJLCommand* command, WORD key, WORD maximum)
{
    if (!command) return false;
    for (auto& rule : command->Rules()) {
        // Stops before the end row, so a call with key 0 returns false and leaves the row alone.
        if (rule.key == 0) break;
        if (rule.key == key) {
            rule.maximum = maximum;
            return true;
        }
    }
    return false;
}

bool IsPrintableAcpString(const CPJLCommand*, const std::u16string& text)
{
    if (text.empty()) return true;
    std::string ansi;
    if (!ToAnsiNoBestFit(text, &ansi)) return false;
    const UINT codePage = GetACP();
    for (size_t i = 0; i < ansi.size(); ++i) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        // The trail byte is skipped untested, since it may lie in a range refused for single
        // bytes, as in 0x83 0x80 of code page 932. A lead byte in last place has no trail and
        // falls to the single-byte test.
        if (IsDBCSLeadByteEx(codePage, b) && i + 1 < ansi.size()) {
            ++i;
            continue;
        }
        if (!((b >= 0x20 && b <= 0x7E) || b >= 0xA1)) return false;
    }
    return true;
}

bool ReadFeatureOrDefault(const CPJLCommand* command, const std::string& feature, std::string* out)
{
    if (!out) return false;
    out->clear();
    if (!command || !command->Manager()) return false;
    IDeviceModelMgr* manager = command->Manager();
    if (manager->GetOption(feature, out) == S_OK) return true;
    // Drops whatever the unsuccessful read may have left, so that a false result comes with an
    // empty text.
    out->clear();
    std::vector<std::string> values;
    if (SUCCEEDED(manager->GetFeatureAttribute(feature, "DefaultOption", &values)) && !values.empty()) {
        *out = values.front();
        return true;
    }
    return false;
}

bool IsSettingEqual(const CPJLCommand* command, const std::string& setting, std::string_view value)
{
    if (!command || !command->Manager()) return false;
    std::string option;
    return command->Manager()->GetOption(setting, &option) == S_OK && option == value;
}

}  // namespace Qvpf
