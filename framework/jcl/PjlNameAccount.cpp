/*
 * Turns settings and the job record's account block into header lines, one Generate per command
 * class. A Generate reads its options through the manager, maps them with a word table or fits a
 * name to the model's limit, and hands the result to the shared line writers. An early return
 * appends nothing, which is how a command drops out for a job type or setting it does not serve.
 * The three name attributes share one gate, and the account tests and JOAD share PjlAccountBlock,
 * which copies the record's bytes once and decodes flags and texts from that copy. The table at
 * the end connects class names to builders.
 */
#include "framework/jcl/PjlNameAccount.h"

#include <cstring>
#include <vector>

#include "framework/features/FeatureLogic.h"
#include "framework/features/HostHelpers.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/JobString.h"
#include "framework/jcl/PjlCommandFactory.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"
#include "win/text.h"

namespace Qvpf {

namespace {

// The option of a setting; empty when it does not read.
bool Read(const CPJLCommand* command, const char* feature, std::string* value)
{
    // Cleared before the call and again after a failure, because callers such as CPJLCommand_DIND
    // reuse one string for several settings and must never see the previous option or a
    // half-filled one.
    value->clear();
    if (!command->Manager()) return false;
    if (command->Manager()->GetOption(std::string(feature), value) == S_OK) return true;
    value->clear();
    return false;
}

struct CodePageName {
    UINT codePage;
    std::string_view name;
};

// A code page without a row gets no STRINGCODESET line at all: 932 gives "CP932", while 1253 has
// no row and writes nothing.
constexpr CodePageName kCodeSetNames[] = {
    {874, "CP874"},      {932, "CP932"},      {936, "CP936"},      {949, "CP949"},      {950, "CP950"},
    {1250, "CP1250"},    {1251, "CP1251"},    {1252, "CP1252"},    {1254, "CP1254"},    {1258, "CP1258"},
    {28591, "ISO88591"}, {28592, "ISO88592"}, {28595, "ISO88595"}, {28599, "ISO88599"}, {50222, "JISX02011976"},
};

constexpr PjlWord kPreview[] = {{"Device", "DEVICE"}, {"Off", "OFF"}, {"On", "ON"}};

// The printer counts line weight the other way round from the setting.
constexpr PjlWord kLineWeight[] = {{"2", "-2"}, {"1", "-1"}, {"Zero", "0"}, {"-1", "1"}, {"-2", "2"}};

constexpr PjlWord kOrientationPs[] = {{"Portrait", "PORTRAIT"}, {"Landscape", "LANDSCAPE"}};
constexpr PjlWord kOrientationNup[] = {{"Auto", "AUTO"}, {"Portrait", "PORTRAIT"}, {"Landscape", "LANDSCAPE"}};
constexpr PjlWord kBindEdge[] = {{"LeftTop", "LEFT"}, {"RightBottom", "RIGHT"}};
constexpr PjlWord kDivide[] = {{"NoSubsets", "NONEDIVIDE"},
                               {"AutoSubsets", "AUTODIVIDE"},
                               {"CustomSubsets", "MANUALDIVIDE"}};

// The wide text of a setting; false when it does not read or is empty.
bool ReadWideName(const CPJLCommand* command, const char* feature, std::u16string* value)
{
    value->clear();
    if (!command->Manager() || command->Manager()->GetOption(std::string(feature), value) != S_OK) {
        value->clear();
        return false;
    }
    return !value->empty();
}

// The name attributes are written only for non-form jobs with "pfsst_RQ4520" on and a "WBTOName".
bool NameAttributesOn(const CPJLCommand* command)
{
    // The name is only tested here for being present. SFNA and SSNA read their own setting again,
    // so SFNA too depends on "WBTOName" although it writes "RMKDName".
    std::u16string name;
    return GetJobTypeIndex(command) != kJobTypeForm && IsSettingEqual(command, "pfsst_RQ4520", "On") &&
           ReadWideName(command, "WBTOName", &name);
}

// The first "*MaxLength:" value of the feature as a count; false when it does not read as a number. A
// count beyond 16 bits is held at 65,535 rather than wrapped to a small limit.
bool ReadFeatureMaxLength(const CPJLCommand* command, const char* feature, WORD* limit)
{
    std::vector<std::string> values;
    uint32_t number = 0;
    // The order of the tests matters: front() may be called only once the list is known to hold
    // something. On failure the limit is left untouched. The clamp below matters for a value such
    // as 70000, which a bare cast to 16 bits would turn into 4464.
    if (!command->Manager() ||
        FAILED(command->Manager()->GetFeatureAttribute(std::string(feature), "*MaxLength:", &values)) ||
        values.empty() || !ParseUnsigned(values.front().c_str(), &number))
        return false;
    *limit = static_cast<WORD>(number > 0xFFFF ? 0xFFFF : number);
    return true;
}

// Writes the name cut to the limit: characters in UTF-8, bytes (never half a double-byte character) in the
// ANSI code page.
void WriteFittedName(const CPJLCommand* command, std::string* out, std::string_view code, std::u16string name,
                     WORD limit)
{
    // The limit counts UTF-16 units here, not encoded bytes: ten kanji pass a limit of 10 uncut,
    // although they take 30 bytes in UTF-8.
    if (command->IsUtf8()) {
        if (name.size() > limit) TruncateAtCharBoundary(&name, limit, /*check=*/true);
        WriteJobAttrW(command, out, code, name);
        return;
    }
    // Conversion has to come before the cut, since the limit now counts bytes. Ten kanji take 20
    // bytes in a double-byte code page, so a limit of 10 keeps five of them.
    std::string ansi = NarrowPjlText(command, name);
    if (ansi.size() > limit) TruncateMbcsString(limit, &ansi);
    WriteJobAttr(command, out, code, ansi);
}

void WriteNameAttribute(const CPJLCommand* command, std::string* out, std::string_view code, const char* feature)
{
    std::u16string name;
    WORD limit = 0;
    // A limit that does not read drops the whole line, so a name is never sent without having been
    // measured.
    if (!ReadWideName(command, feature, &name) || !ReadFeatureMaxLength(command, feature, &limit)) return;
    WriteFittedName(command, out, code, name, limit);
}

}  // namespace

bool IsAccountingEnabled(const CPJLCommand* command)
{
    std::string system;
    return command && Read(command, "AccountingSystem", &system) && system != "None";
}

bool IsBillingIdUsed(const CPJLCommand* command)
{
    if (!command) return false;
    std::string system, selection;
    // The result is ignored on purpose of the test below: a failed read leaves an empty text,
    // which is not "UseTool", so "AccountIDSelection" alone then decides.
    Read(command, "AccountingSystem", &system);
    if (system == "UseTool") return false;
    Read(command, "AccountIDSelection", &selection);
    return selection == "BillingID" || selection == "UseAll";
}

bool IsAccountPromptOn(const CPJLCommand* command)
{
    return command && (PjlAccountBlock(command).Flags() & JobAccount::kPromptOn) != 0;
}

PjlAccountBlock::PjlAccountBlock(const CPJLCommand* command)
{
    // The bytes start as zeros, so having no command or no record needs no work. A failed read may
    // have filled part of the block, so it is wiped; Flags then gives 0 and Text an empty string.
    if (command && command->Record() && !command->Record()->GetAccountBlock(bytes))
        std::memset(bytes, 0, sizeof(bytes));
}

DWORD PjlAccountBlock::Flags() const
{
    // The flag word is stored low byte first: bytes 02 00 00 00 give 2. Putting it together by
    // shifts keeps it independent of alignment and host byte order.
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
           static_cast<DWORD>(bytes[3]) << 24;
}

std::u16string PjlAccountBlock::Text(size_t offset, size_t width) const
{
    std::u16string text;
    // The second test keeps both bytes of a unit inside the block, whatever offset and width are
    // passed. From offset 2090 one unit can be read (bytes 2090 and 2091), and the next would end
    // the loop.
    for (size_t i = 0; i < width && offset + 2 * i + 1 < sizeof(bytes); ++i) {
        const char16_t c = static_cast<char16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
        if (c == 0) break;
        text += c;
    }
    return text;
}

void CPJLCommand_StringCodeSet::Generate(std::string* out)
{
    if (IsUtf8()) {
        WritePJLSet(this, out, "STRINGCODESET", "UTF8", false);
        return;
    }
    UINT codePage = GetFeatureSetCodePage(Manager());
    // Zero from the feature set counts as no code page, and the system's ANSI code page takes its
    // place.
    if (codePage == 0) codePage = GetACP();
    for (const auto& row : kCodeSetNames) {
        if (row.codePage == codePage) {
            WritePJLSet(this, out, "STRINGCODESET", row.name, false);
            return;
        }
    }
}

void CPJLCommand_MSCF::Generate(std::string* out)
{
    // The marker depends on the gate alone. It can therefore appear without an SFNA line, for
    // example when "RMKDName" is empty or its maximum length does not read.
    if (NameAttributesOn(this)) WriteJobAttr(this, out, "MSCF", "ON");
}

void CPJLCommand_SFNA::Generate(std::string* out)
{
    if (NameAttributesOn(this)) WriteNameAttribute(this, out, "SFNA", "RMKDName");
}

void CPJLCommand_SSNA::Generate(std::string* out)
{
    if (NameAttributesOn(this)) WriteNameAttribute(this, out, "SSNA", "WBTOName");
}

void CPJLCommand_JOAD::Generate(std::string* out)
{
    if (!IsAccountingEnabled(this)) return;
    std::string selection;
    Read(this, "AccountIDSelection", &selection);
    // With billing IDs selected, no domain is taken from the account block; the attribute is
    // passed on with an empty value.
    if (selection == "BillingID") {
        WriteJobAttr(this, out, "JOAD", "");
        return;
    }
    // One copy of the block serves both the flag test and the text, so the prompt bit and the
    // domain it selects come from the same read.
    const PjlAccountBlock block(this);
    const bool prompt = (block.Flags() & JobAccount::kPromptOn) != 0;
    // The prompt bit chooses between two domain fields of the block. At most 65 units are taken,
    // so a field without a closing zero still ends there.
    WriteJobAttrW(this, out, "JOAD", block.Text(prompt ? JobAccount::kPromptDomainId : JobAccount::kDomainId, 65));
}

void CPJLCommand_TPIC::Generate(std::string* out)
{
    if (GetJobTypeIndex(this) == kJobTypeForm) return;
    std::string option;
    // An option that does not read and one that has no row in the table end alike, with no TPIC
    // line.
    if (!Read(this, "DeviceSidePreview", &option)) return;
    if (const auto* word = LookUpWord(kPreview, option)) WriteJobAttr(this, out, "TPIC", word);
}

void CPJLCommand_DIND::Generate(std::string* out)
{
    if (GetJobTypeIndex(this) == kJobTypeForm) return;
    std::string layout;
    if (!Read(this, "PageLayout", &layout)) return;
    // Any other layout that reads switches all three attributes off explicitly, whereas a layout
    // that does not read returned above without writing anything.
    if (layout != "Booklet") {
        for (const char* code : {"DIND", "DIBB", "DIBK"}) WriteJobAttr(this, out, code, "OFF");
        return;
    }
    std::string option;
    // PostScript jobs take the direction from "Orientation", the others from "NupOrientation",
    // whose table also accepts "Auto".
    const bool postScript = Pdl() == kPdlPostScript;
    if (Read(this, postScript ? "Orientation" : "NupOrientation", &option)) {
        // "Orientation" is named by whichever layer answers it (a Unidrv core says "PORTRAIT").
        const auto* word = postScript ? LookUpWord(kOrientationPs, OrientationWord(option))
                                      : LookUpWord(kOrientationNup, option);
        if (word) WriteJobAttr(this, out, "DIND", word);
    }
    // The three attributes are independent from here on: an option that is missing or unknown
    // leaves out its own line and not the others.
    if (Read(this, "BindEdge", &option))
        if (const auto* word = LookUpWord(kBindEdge, option)) WriteJobAttr(this, out, "DIBB", word);
    if (Read(this, "Divide", &option))
        if (const auto* word = LookUpWord(kDivide, option)) WriteJobAttr(this, out, "DIBK", word);
}

void CPJLCommand_LWAD::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    if (type == kJobTypeFax || type == kJobTypeForm) return;
    std::string option;
    if (!Read(this, "LineWeightAdjustment", &option)) return;
    const auto* word = LookUpWord(kLineWeight, option);
    // Unlike TPIC, an option without a row still goes to the writer, with an empty value. The
    // pointer is tested first because a string_view must not be built from null. Traced: "2" gives
    // "-2", "Zero" gives "0".
    WriteJobAttr(this, out, "LWAD", word ? std::string_view(word) : std::string_view());
}

namespace {

// The names must match those in kPjlEmissionOrder letter for letter. CPJLMaker skips an entry for
// which no command is built, so a misspelt row loses its lines without any error.
constexpr PjlCommandEntry kBuilders[] = {
    {"CPJLCommand_StringCodeSet", MakePjlCommand<CPJLCommand_StringCodeSet>},
    {"CPJLCommand_MSCF", MakePjlCommand<CPJLCommand_MSCF>},
    {"CPJLCommand_SFNA", MakePjlCommand<CPJLCommand_SFNA>},
    {"CPJLCommand_SSNA", MakePjlCommand<CPJLCommand_SSNA>},
    {"CPJLCommand_JOAD", MakePjlCommand<CPJLCommand_JOAD>},
    {"CPJLCommand_TPIC", MakePjlCommand<CPJLCommand_TPIC>},
    {"CPJLCommand_DIND", MakePjlCommand<CPJLCommand_DIND>},
    {"CPJLCommand_LWAD", MakePjlCommand<CPJLCommand_LWAD>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreateNameAccountCommand(std::string_view className, IDeviceModelMgr* manager,
                                                      CJobInfoRecord* record)
{
    return CreateFromTable(kBuilders, className, manager, record);
}

}  // namespace Qvpf
