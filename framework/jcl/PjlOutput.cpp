/*
 * Writes the header lines that govern where and how finished sheets come out, how many copies are
 * made, and the date, time and name comments. Each Generate first leaves for the job types and
 * languages it does not serve, then reads its options and writes only values that pass a table, a
 * digit check or a character check. CPJLCommand_OutputFace passes its "Auto" case to
 * WriteCoilPunchFace, which asks IsCoilPunchPaperAllowed, and that in turn evaluates a constraint
 * macro of the device description. The table at the end lets the factory build the commands by
 * class name.
 */
#include "framework/jcl/PjlOutput.h"

#include <cstdio>

#include "framework/constraints/Target.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/JobString.h"
#include "framework/jcl/PjlCommandFactory.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "win/sync.h"

namespace Qvpf {

namespace {

// The output bins the printer knows by name.
constexpr const char* kOutputBins[] = {
    "MAINTRAY", "MAINTRAY2", "MAINTRAY3", "SIDETRAY",  "FOLDERTRAY", "BOOKLETTRAY", "OUTBIN1",
    "OUTBIN2",  "OUTBIN3",   "OUTBIN4",   "OUTBIN5",   "OUTBIN6",    "OUTBIN7",     "OUTBIN8",
    "OUTBIN9",  "OUTBIN10",  "OUTBIN101", "OUTBIN104", "OUTBIN107",
};

constexpr PjlWord kOutputFaces[] = {
    {"FaceUp", "UP"},
    {"FaceDown", "DOWN"},
    {"FaceUpReverse", "UP_REVERSE"},
    {"FaceDownReverse", "DOWN_REVERSE"},
};
constexpr PjlWord kInterposerTabStock[] = {
    {"Others", "OFF"},
    {"TabStock", "LEFT"},
};
// Used in place of kMixedSizeRotation while perfect binding is on; the two tables are keyed by
// different settings.
constexpr PjlWord kPerfectBindingRotation[] = {
    {"LeftBind", "ROTSEFLAND"},
    {"TopBind", "ROTSEFLAND"},
    {"RightBind", "ROTLEFPORT"},
};
constexpr PjlWord kMixedSizeRotation[] = {
    {"Pattern1", "ROTSEFLAND"},
    {"Pattern2", "ROTLEFPORT"},
};

// The current option only (no default is put in its place); false when the setting does not read.
bool Read(CPJLCommand* command, const char* feature, std::string* option)
{
    IDeviceModelMgr* manager = command->Manager();
    option->clear();
    // Any success code counts as read here, S_FALSE included.
    return manager && SUCCEEDED(manager->GetOption(std::string(feature), option));
}

std::string ReadOrEmpty(CPJLCommand* command, const char* feature)
{
    std::string option;
    Read(command, feature, &option);
    return option;
}

// A copy count as the printer takes it: 1 to 9 decimal digits, not all zero.
bool IsCopyCount(const std::string& text)
{
    // Nine digits keep the count below 2^31. "7" and "007" pass; "", "000", "+5" and the ten-digit
    // "1000000000" do not.
    if (text.empty() || text.size() > 9) return false;
    bool nonZero = false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        nonZero = nonZero || c != '0';
    }
    return nonZero;
}

// Whether every byte may stand inside a comment line: no control byte can end the line early or start
// another command.
bool IsCommentSafe(const std::string& text)
{
    // The bytes must be unsigned: as signed char, those from 0x80 up in UTF-8 or double-byte text
    // would be negative, fall below 0x20 and make the name fail.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

void CPJLCommand_OutputBin::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    if (Pdl() == kPdlPostScript || type == kJobTypeFax || type == kJobTypeForm) return;
    std::string bin;
    if (!Read(this, "PJLOutputBin", &bin)) return;
    bool known = false;
    // The setting's own text becomes the OUTBIN value, so this exact match is what keeps other
    // text out of the line.
    for (const char* name : kOutputBins) known = known || bin == name;
    if (!known) return;
    WritePJLSet(this, out, "OUTBIN", bin, false);
    // Only the side tray stacks face up, so only there does the page order turn the stack round.
    const bool inverse = bin == "SIDETRAY" && ReadOrEmpty(this, "PageOrder") == "BackToFront";
    // PODR accompanies each OUTBIN line. "SIDETRAY" with "BackToFront" gives INVERSE; "MAINTRAY"
    // with the same page order gives NORMAL.
    WriteJobAttr(this, out, "PODR", inverse ? "INVERSE" : "NORMAL");
}

void CPJLCommand_Copies::Generate(std::string* out)
{
    // Fax jobs are not excluded here, unlike in the output bin, output face and tab stock
    // commands.
    if (Pdl() == kPdlPostScript || GetJobTypeIndex(this) == kJobTypeForm) return;
    std::string copies, collate;
    if (!Read(this, "Copies", &copies) || !Read(this, "PJLCollate", &collate)) return;
    // COPIES counts copies of each page, QTY copies of the whole job.
    if (!IsCopyCount(copies)) return;
    // Uncollated: with "5" copies this writes COPIES 5 and QTY 1. Both variables are set in each
    // case that writes anything, so a default held by the printer cannot multiply the job.
    if (collate == "Off") {
        WritePJLSet(this, out, "COPIES", copies, false);
        WritePJLSet(this, out, "QTY", "1", false);
        return;
    }
    // Reached for any collate option other than "Off". It is read before the first line is
    // written, so a failure cannot leave COPIES without QTY.
    std::string device;
    if (!Read(this, "DeviceCollate", &device)) return;
    WritePJLSet(this, out, "COPIES", "1", false);
    // With "5" copies and device collation "True" the printer gets COPIES 1 and QTY 5. With any
    // other answer both are 1, and the header asks for a single copy.
    WritePJLSet(this, out, "QTY", device == "True" ? copies : std::string("1"), false);
}

void CPJLCommand_DateTime::Generate(std::string* out)
{
    if (Pdl() != kPdlPclXl || GetJobTypeIndex(this) == kJobTypeForm) return;
    // The clock is read once for both lines, so the date and the time belong to the same moment
    // even around midnight.
    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[64];
    // Month first, each part padded with zeros: the fifth of March starts "03/05/".
    std::snprintf(line, sizeof(line), "@PJL COMMENT DATE=%02d/%02d/%04d", now.wMonth, now.wDay, now.wYear);
    WritePJLLine(this, out, line);
    std::snprintf(line, sizeof(line), "@PJL COMMENT TIME=%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
    WritePJLLine(this, out, line);
}

void CPJLCommand_DocumentName::Generate(std::string* out)
{
    if (Pdl() != kPdlPclXl || GetJobTypeIndex(this) == kJobTypeForm || !Record()) return;
    WCHAR buffer[261] = {};
    // The size is passed in bytes, not characters: 522 for the 261 units.
    if (!Record()->GetStringW(kDocumentName, buffer, sizeof(buffer))) return;
    std::u16string name(buffer);
    WORD error = 0;
    // The name goes in by pointer, so the later steps test and write whatever this check leaves in
    // it. A refusal by any check drops the whole comment; the name is not repaired here.
    if (!CheckPJLString(this, 9, &name, &error)) return;
    CCheckStringCode allowed(Manager(), "PJLInfo", "ACNA");
    if (!allowed.IsValid(name, /*singleByteOnly=*/false)) return;
    // The UTF-8 flag tested here also makes STRINGCODESET announce "UTF8", so a name sent as UTF-8
    // agrees with the character set given in the header.
    const std::string text = IsUtf8() ? WideToUtf8(name) : WideToAnsi(name);
    // The checks above let no control byte through; this one keeps it so whatever the conversion made of
    // the name, as the comment line carries it unquoted.
    if (text.empty() || !IsCommentSafe(text)) return;
    WritePJLLine(this, out, "@PJL COMMENT DNAME=" + text);
}

void CPJLCommand_MixedSizeRotation::Generate(std::string* out)
{
    if (GetJobTypeIndex(this) == kJobTypeForm) return;
    if (ReadOrEmpty(this, "pfsst_MixSizeSettingPattern") != "Second") return;
    // Perfect binding decides alone: the return below is taken even when the binding position has
    // no row, and the mixed-size settings are then not looked at.
    if (IsSettingEqual(this, "EnablePerfectBinding", "True")) {
        if (const char* value = LookUpWord(kPerfectBindingRotation, ReadOrEmpty(this, "BindingPosition")))
            WriteJobAttr(this, out, "MSDA", value);
        return;
    }
    std::string fit, mixed, bind;
    if (!Read(this, "FitToOrientation", &fit) || !Read(this, "EnableMixSizePrint", &mixed) ||
        !Read(this, "BindPosition", &bind))
        return;
    // OFF needs all three settings to read, "BindPosition" included, although its value plays no
    // part in it. With "On" and "True", "Pattern2" gives ROTLEFPORT.
    if (fit != "On" || mixed != "True") {
        WriteJobAttr(this, out, "MSDA", "OFF");
        return;
    }
    if (const char* value = LookUpWord(kMixedSizeRotation, bind)) WriteJobAttr(this, out, "MSDA", value);
}

void CPJLCommand_OutputFace::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    if (type == kJobTypeFax || type == kJobTypeForm) return;
    std::string option;
    if (!Read(this, "OutputOption", &option)) return;
    // "Auto" has no row in kOutputFaces and must be handled before the lookup, which would leave
    // the line out.
    if (option == "Auto") {
        WriteCoilPunchFace(this, out);
        return;
    }
    if (const char* value = LookUpWord(kOutputFaces, option)) WriteJobAttr(this, out, "FACE", value);
}

void WriteCoilPunchFace(CPJLCommand* command, std::string* out)
{
    // The paper check runs only for the two coil punch options, so other jobs never evaluate the
    // macro. A coil job whose paper is refused gets OFF like the rest.
    const std::string punch = ReadOrEmpty(command, "PunchHoleInMenu");
    const bool coil = punch == "CoilPunch" || punch == "CoilPunchTab";
    // Coil-punched sheets must leave face up; every other Auto job lets the printer choose.
    WriteJobAttr(command, out, "FACE", coil && IsCoilPunchPaperAllowed(command) ? "UP" : "OFF");
}

bool IsCoilPunchPaperAllowed(CPJLCommand* command)
{
    // "True" in this setting skips the comparison with the macro's list and allows any paper.
    if (ReadOrEmpty(command, "SP_CNST_PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto") == "True")
        return true;
    // PostScript jobs are judged by "PaperType" even when the bypass tray is chosen; the others
    // then use "BypassPaperType".
    const bool bypass = command->Pdl() != kPdlPostScript && ReadOrEmpty(command, "InputBin") == "Bypass";
    const std::string paper = ReadOrEmpty(command, bypass ? "BypassPaperType" : "PaperType");
    IDeviceModelMgr* manager = command->Manager();
    if (!manager) return true;
    OptionList allowed;
    // When the macro cannot be evaluated, the paper counts as allowed. Refusal needs a list that
    // was obtained and lacks the paper, so an empty list refuses every paper.
    if (!EvaluateConstraintMacro(manager->GetDeviceDescription(), manager,
                                 "@CM_PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto", std::string(),
                                 &allowed))
        return true;
    for (const auto& option : allowed)
        if (option == paper) return true;
    return false;
}

void CPJLCommand_TabStock::Generate(std::string* out)
{
    const int type = GetJobTypeIndex(this);
    if (Pdl() == kPdlPostScript || type == kJobTypeFax || type == kJobTypeForm) return;
    // An interposer paper other than "Others" or "TabStock" writes no TABD line, which is not the
    // same as OFF.
    if (const char* value = LookUpWord(kInterposerTabStock, ReadOrEmpty(this, "InterposerPaperType")))
        WriteJobAttr(this, out, "TABD", value);
}

namespace {

// A new command needs a row here as well as its entry in kPjlEmissionOrder, under the same name;
// with only the entry, the maker passes over it silently.
constexpr PjlCommandEntry kOutputCommands[] = {
    {"CPJLCommand_OutputBin", MakePjlCommand<CPJLCommand_OutputBin>},
    {"CPJLCommand_Copies", MakePjlCommand<CPJLCommand_Copies>},
    {"CPJLCommand_DateTime", MakePjlCommand<CPJLCommand_DateTime>},
    {"CPJLCommand_DocumentName", MakePjlCommand<CPJLCommand_DocumentName>},
    {"CPJLCommand_MixedSizeRotation", MakePjlCommand<CPJLCommand_MixedSizeRotation>},
    {"CPJLCommand_OutputFace", MakePjlCommand<CPJLCommand_OutputFace>},
    {"CPJLCommand_TabStock", MakePjlCommand<CPJLCommand_TabStock>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreateOutputCommand(std::string_view className, IDeviceModelMgr* manager,
                                                 CJobInfoRecord* record)
{
    return CreateFromTable(kOutputCommands, className, manager, record);
}

}  // namespace Qvpf
