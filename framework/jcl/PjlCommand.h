// The base of the PJL job-header commands and the helpers they share: the line writers, the string rules
// and checks of job-control texts, and the small setting readers.
//
// Every value that reaches a header line passes the writers' value safety: control bytes (line breaks,
// ESC of the universal exit sequence, NUL, TAB, DEL; and, in wide values, the C1 controls and the Unicode
// line and paragraph separators) become '?', and inside a quoted value the double quote, for which PJL
// strings have no escape, becomes an apostrophe. So no value can end its line, start a command of its own or
// leave its quotes, whatever a document, user, host or setting holds. A line longer than the work buffer is
// left out whole rather than cut inside its value, so that the printer falls back to its own default instead
// of acting on a changed value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace Qvpf {

// One row of a keyword table: the option keyword of a setting and the word the header writes for it.
struct PjlWord {
    std::string_view option;
    const char* value;
};

// The word of a keyword (exact, case-sensitive); nullptr when the table does not list it.
template <size_t N>
const char* LookUpWord(const PjlWord (&table)[N], std::string_view option)
{
    for (const auto& row : table)
        if (row.option == option) return row.value;
    return nullptr;
}

class IDeviceModelMgr;
class CJobInfoRecord;

// Page description languages, from the setting "PDLKind".
constexpr DWORD kPdlPostScript = 0;
constexpr DWORD kPdlPclXl = 1;
constexpr DWORD kPdlRkq = 2;
// The name "@PJL ENTER LANGUAGE=" gives the language of a PDL code: "POSTSCRIPT", "PCLXL" or "RKQ"; null for
// any other code.
const char* PjlLanguageName(DWORD pdl);

// Job types of job record member 17.
enum PjlJobType : int {
    kJobTypeNormalPrint = 0,
    kJobTypeSecurePrint = 1,
    kJobTypeSamplePrint = 2,
    kJobTypeDelayedPrint = 3,
    kJobTypeFax = 4,
    kJobTypeSaveToMailBox = 5,
    kJobTypeForm = 6,
};

// Keys of the string rule table.
constexpr WORD kPjlRuleHostName = 1;             // CNAM
constexpr WORD kPjlRuleJobOwner = 2;             // JOAU
constexpr WORD kPjlRuleDocumentNameAttr = 7;     // ACNA
constexpr WORD kPjlRuleJobName = 8;              // JOBNAME
constexpr WORD kPjlRuleDocumentNameComment = 9;  // DNAME

// Flags of a rule (the low 16 bits go to CheckJobStringW unchanged).
constexpr DWORD kPjlRefuseEmpty = 0x80000;
constexpr DWORD kPjlRefuseBlank = 0x40000;
constexpr DWORD kPjlCutLonger = 0x20000;
constexpr DWORD kPjlRefuseLonger = 0x10000;

// Errors of the checks.
constexpr WORD kPjlStringInvalid = 1;  // characters not allowed, or blanks only
constexpr WORD kPjlStringTooShort = 2;
constexpr WORD kPjlStringTooLong = 3;
constexpr WORD kPjlStringEmpty = 4;

struct PjlStringRule {
    WORD key;
    DWORD flags;
    WORD minimum;
    WORD maximum;
};

// The rules every command starts from (each command works on its own copy), ended by a row of key 0.
inline constexpr PjlStringRule PJLStringRuleTable[] = {
    {kPjlRuleHostName, 0x0008000F, 0, 32},
    {kPjlRuleJobOwner, 0x000C000F, 0, 32},
    {kPjlRuleDocumentNameAttr, 0x000E000F, 0, 64},
    {kPjlRuleJobName, 0x000E000F, 0, 64},
    {kPjlRuleDocumentNameComment, 0x000E000F, 0, 260},
    {0, 0, 0, 0},
};

// The universal exit language sequence.
inline constexpr std::string_view kPjlUel = "\x1b%-12345X";

// The largest line (without its terminator) that the writers put into a header: the 1,024-byte work
// buffer less its terminating zero. A longer line is left out whole.
constexpr size_t kPjlMaxLineBytes = 1023;

class CPJLCommand {
public:
    // Neither the manager nor the record is owned; either may be null (the command then reads nothing).
    // Reads "pfsst_PJLUTF8" for the UTF-8 flag.
    CPJLCommand(IDeviceModelMgr* manager, CJobInfoRecord* record);
    virtual ~CPJLCommand() = default;
    CPJLCommand(const CPJLCommand&) = delete;
    CPJLCommand& operator=(const CPJLCommand&) = delete;

    // Appends the command's lines; the base appends nothing.
    virtual void Generate(std::string* out);

    // Stores the PDL code and its line terminator ("\r\n" for PostScript, "\n" otherwise) and the booklet
    // value pointer when one is given, empties the text, generates into it and returns it.
    std::string* Run(std::string* out, DWORD pdl, int32_t* booklet = nullptr);

    IDeviceModelMgr* Manager() const { return manager_; }
    CJobInfoRecord* Record() const { return record_; }
    DWORD Pdl() const { return pdl_; }
    int32_t* Booklet() const { return booklet_; }
    const std::string& Terminator() const { return terminator_; }
    bool IsUtf8() const { return utf8_; }
    // The command's own copy of the string rules.
    std::vector<PjlStringRule>& Rules() { return rules_; }

private:
    IDeviceModelMgr* manager_;
    CJobInfoRecord* record_;
    DWORD pdl_ = kPdlPostScript;
    int32_t* booklet_ = nullptr;
    std::string terminator_ = "\r\n";
    bool utf8_ = false;
    std::vector<PjlStringRule> rules_;
};

// 0 to 6 from job record member 17 (PjlJobType); any other text, an empty one and a missing record give 0.
int GetJobTypeIndex(const CPJLCommand* command);

// The wide text in the command's job-control encoding: UTF-8 with the UTF-8 flag, else the ANSI code
// page, where a character the code page cannot hold becomes '?'. Control characters (C0, DEL, C1 and
// U+2028/U+2029) become '?' first, so no encoding can turn them into a line break.
std::string NarrowPjlText(const CPJLCommand* command, const std::u16string& text);
// The value safety of the writers: control bytes become '?', and in a quoted value '"' becomes '\''.
std::string SafePjlValue(std::string_view value, bool quoted);

// The line writers. Each builds one line, applies the value safety to the parts a command passes, and
// appends the line and the command's terminator; a line over kPjlMaxLineBytes is left out. True when the
// line was written.
// The line as given (control bytes neutralised): for the fixed lines and "@PJL COMMENT" lines.
bool WritePJLLine(const CPJLCommand* command, std::string* out, std::string_view line);
// "@PJL SET name=value", or "@PJL SET name=\"value\"" when quoted.
bool WritePJLSet(const CPJLCommand* command, std::string* out, std::string_view name, std::string_view value,
                 bool quoted);
// "@PJL SET JOBNAME=\"name\"" in the command's encoding.
bool WritePJLJobName(const CPJLCommand* command, std::string* out, const std::u16string& name);
// "@PJL SET JOBATTR=\"@code=value\"", also for an empty value.
bool WriteJobAttr(const CPJLCommand* command, std::string* out, std::string_view code, std::string_view value);
bool WriteJobAttrW(const CPJLCommand* command, std::string* out, std::string_view code, const std::u16string& value);
// "@PJL SET JOBATTR=\"text\"" for a text that is the whole attribute; an empty text writes nothing.
bool WriteJobAttrRaw(const CPJLCommand* command, std::string* out, std::string_view text);

// Checks a text by the command's rule for the key (with the UTF-8 flag through CheckPJLStringWide, else
// through CheckJobStringW); may cut the text in place. False with the reason in *error (which may be null);
// an unknown key is refused with kPjlStringInvalid.
bool CheckPJLString(CPJLCommand* command, WORD key, std::u16string* text, WORD* error);
// The check used with the UTF-8 flag; lengths in UTF-16 units.
bool CheckPJLStringWide(const CPJLCommand* command, std::u16string* text, DWORD flags, WORD minimum, WORD maximum,
                        WORD* error);
// Sets the maximum of the key's row in the command's own table; false for a key the table lacks.
bool SetPJLStringMaxLength(CPJLCommand* command, WORD key, WORD maximum);
// Whether the text's ANSI form holds only printable bytes (0x20-0x7E, 0xA1-0xFF and double-byte
// characters). Characters the code page cannot hold are mapped without best fit, so they pass as the
// default character; a text that cannot be converted at all does not pass.
bool IsPrintableAcpString(const CPJLCommand* command, const std::u16string& text);

// The feature's current option, else the first value of its "DefaultOption"; false when neither reads.
bool ReadFeatureOrDefault(const CPJLCommand* command, const std::string& feature, std::string* out);
// True only when the setting reads and equals the value exactly.
bool IsSettingEqual(const CPJLCommand* command, const std::string& setting, std::string_view value);

}  // namespace Qvpf
