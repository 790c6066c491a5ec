/*
 * Turns the finishing settings of the device model into lines of the job header. Each Generate
 * first drops the jobs that do not carry its line, then reads its settings, maps keywords to
 * printer words through the tables, and writes a SET line or a job attribute. Where a setting does
 * not read or no table lists its keyword, the line is mostly left out rather than guessed. The
 * commands store nothing for one another, but several read the same settings, so BKLT, BKDN and
 * BKSG must keep agreeing on when a booklet is on.
 */
#include "framework/jcl/PjlFinishing.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "framework/constraints/Target.h"
#include "framework/jcl/PjlCommandFactory.h"
#include "framework/jcl/PjlFinishingPosition.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"

namespace Qvpf {

namespace {

// "FoldingType" → FOLD. ("BiFoldMutiple" is the model descriptions' own spelling.)
constexpr PjlWord kFoldWords[] = {
    {"Off", "OFF"},
    {"BiFoldSingleInside", "BIFOLDINSIDE"},
    {"BiFoldSingleOutside", "BIFOLDOUTSIDE"},
    {"BiFoldMutiple", "BIFOLDMULTIOUTSIDE"},
    {"BiFoldAndStapleMultiple", "BIFOLDMULTIOUTSIDE"},
    {"CTriFoldSingleInside", "LETTERCFOLDINSIDE"},
    {"CTriFoldSingleOutside", "LETTERCFOLDOUTSIDE"},
    {"ZTriFoldSingleInside", "LETTERZFOLDINSIDE"},
    {"ZTriFoldSingleOutside", "LETTERZFOLDOUTSIDE"},
};

// "Strength" → SQFD.
constexpr PjlWord kStrengthWords[] = {
    {"Stronger", "LEVEL5"}, {"Strong", "LEVEL4"}, {"Normal", "LEVEL3"}, {"Weak", "LEVEL2"}, {"Weaker", "LEVEL1"},
};

// "Divide" → BKLT.
constexpr PjlWord kDivideWords[] = {
    {"NoSubsets", "NONEDIVIDE"},
    {"AutoSubsets", "AUTODIVIDE"},
    {"CustomSubsets", "MANUALDIVIDE"},
};

// "BindEdge" → BKSG.
constexpr PjlWord kBindEdgeWords[] = {
    {"LeftTop", "LEFT"},
    {"RightBottom", "RIGHT"},
};

// "OffsetStacking" → JOBOFFSET, and the feature whose keyword goes into OCSN: none for a stacking that
// writes no distance, "" for the fixed distance "0".
struct OffsetRow {
    std::string_view keyword;
    const char* word;
    const char* distanceFeature;
};
// "OffsetPerCollate", for example, writes JOBOFFSET as COPIES and then OCSN with the current
// option of "CollateOffset". A stacking without a row here writes neither line.
constexpr OffsetRow kOffsetRows[] = {
    {"OffsetPerPage", "PAGES", "PageOffset"},
    {"OffsetPerCollate", "COPIES", "CollateOffset"},
    {"None", "OFF", ""},
    {"OffsetPerSet", "SET", nullptr},
    {"OffsetPerJob", "ON", nullptr},
};

// The finishing settings and the keyword each has when nothing is chosen; one that differs asks for
// finishing.
struct FinishingDefault {
    const char* feature;
    std::string_view none;
};
// The comparison is exact, so a keyword spelled differently from the one here counts as a choice
// and turns FINISH to ON.
constexpr FinishingDefault kFinishingDefaults[] = {
    {"StapleInMenu", "Off"},
    {"PunchHoleInMenu", "None"},
    {"FoldingType", "Off"},
    {"ZFoldHalfSheet", "Off"},
};

// The width the printer gives the BKDN number of sheets: two characters.
constexpr int kMinSheetsPerSubset = -9;
// -9 and 99 are the widest values that fit: -10 and 100 would each take three characters.
constexpr int kMaxSheetsPerSubset = 99;

// The current option of a setting; false (with an empty text) when it does not read.
bool Read(const CPJLCommand* command, const char* feature, std::string* option)
{
    option->clear();
    IDeviceModelMgr* manager = command->Manager();
    if (!manager || FAILED(manager->GetOption(std::string(feature), option))) {
        // Cleared again because a failed call may have left something behind. BKDN and OCSN ignore
        // the result of Read and rely on the empty text.
        option->clear();
        return false;
    }
    return true;
}

// Counterpart of Read for numbers: false comes with 0, whatever the failed call left in the value.
bool ReadInt(const CPJLCommand* command, const char* feature, int* value)
{
    *value = 0;
    IDeviceModelMgr* manager = command->Manager();
    if (!manager || FAILED(manager->GetOption(std::string(feature), value))) {
        *value = 0;
        return false;
    }
    return true;
}

// Fax and form jobs carry no finishing.
bool IsFinishingJob(const CPJLCommand* command)
{
    const int type = GetJobTypeIndex(command);
    return type != kJobTypeFax && type != kJobTypeForm;
}

// The lines that only PCL XL and RKQ jobs carry.
bool IsPrinterLanguageJob(const CPJLCommand* command)
{
    // Tests for "not PostScript", so a further page description language would get these lines
    // without a change here.
    return command->Pdl() != kPdlPostScript && IsFinishingJob(command);
}

// "PageLayout" unread or "Booklet", and "BookletFinishing" unread or anything but "Off".
bool IsBookletFinishingOn(const CPJLCommand* command)
{
    // A model with neither setting counts as having the booklet on; whether a line is then written
    // depends on the setting the caller reads next, such as "Divide" or "BindEdge".
    std::string layout, finishing;
    if (Read(command, "PageLayout", &layout) && layout != "Booklet") return false;
    return !Read(command, "BookletFinishing", &finishing) || finishing != "Off";
}

// A null word writes nothing, so callers can pass a table lookup straight in.
void WriteWord(const CPJLCommand* command, std::string* out, std::string_view code, const char* word)
{
    if (word) WriteJobAttr(command, out, code, word);
}

// Whether the keyword is among those a constraint macro yields. A macro the model lacks, or one that
// yields no result, places no limit (true); a result without keywords allows nothing.
bool MacroAllows(const CPJLCommand* command, const char* macro, const std::string& keyword)
{
    // The manager is used unchecked, so callers must have one. IsOffsetStackingAllowed gets here
    // only after a successful Read, which proves it.
    IDeviceModelMgr* manager = command->Manager();
    OptionList allowed;
    if (!EvaluateConstraintMacro(manager->GetDeviceDescription(), manager, macro, std::string(), &allowed))
        return true;
    return std::find(allowed.begin(), allowed.end(), keyword) != allowed.end();
}

// Each rule counts only when its setting reads: a model that lacks them all allows offset
// stacking. One rule that fails is enough to forbid it.
bool IsOffsetStackingAllowed(const CPJLCommand* command)
{
    std::string bin, paperType;
    // The input bin decides which feature holds the paper type: "Bypass" has its own, and the
    // other bins share "PaperType".
    if (Read(command, "InputBin", &bin) &&
        Read(command, bin == "Bypass" ? "BypassPaperType" : "PaperType", &paperType) &&
        !MacroAllows(command, "@CM_PaperType_CanOffset_OutputMethod", paperType))
        return false;

    std::string size;
    if (Read(command, "OutputPaperSize", &size)) {
        // "SameAsPaperSize" is a reference and not a size, so the text is replaced by the option
        // of "PaperSize" before the macro sees it. If that does not read, the size rule is
        // skipped.
        const bool sized = size != "SameAsPaperSize" || Read(command, "PaperSize", &size);
        if (sized && !MacroAllows(command, "@CM_PaperSize_CanOffset_OutputMethod", size)) return false;
    }

    std::string value;
    if (Read(command, "BookletFinishing", &value) && value != "Off") return false;
    if (Read(command, "FoldingType", &value) && value != "Off") return false;
    if (Read(command, "OutputBin", &value) && value == "SideTray") return false;
    return true;
}

}  // namespace

void CPJLCommand_Finish::Generate(std::string* out)
{
    if (!IsPrinterLanguageJob(this)) return;
    std::string finisher;
    // An unreadable "Finisher" writes no line at all, while a finisher of "None" writes NONE
    // without looking at the settings.
    if (!Read(this, "Finisher", &finisher)) return;
    bool wanted = false;
    if (finisher != "None") {
        // A setting the model lacks counts as nothing chosen.
        for (const auto& setting : kFinishingDefaults) {
            std::string option;
            if (Read(this, setting.feature, &option) && option != setting.none) wanted = true;
        }
    }
    WritePJLSet(this, out, "FINISH", wanted ? "ON" : "NONE", /*quoted=*/false);
}

void CPJLCommand_Staple::Generate(std::string* out)
{
    if (!IsPrinterLanguageJob(this)) return;
    std::string folding;
    // Has to come before the position lookup: with "StapleInMenu" at "Off" that lookup answers
    // NONE, which would hide the saddle staple asked for through the folding type.
    if (Read(this, "FoldingType", &folding) && folding == "BiFoldAndStapleMultiple") {
        WritePJLSet(this, out, "STAPLE", "SADDLE", /*quoted=*/false);
        return;
    }
    CPJLFinishingPosition position(Manager());
    std::string location;
    if (position.GetStapleLocation(&location)) WritePJLSet(this, out, "STAPLE", location, /*quoted=*/false);
}

void CPJLCommand_Punch::Generate(std::string* out)
{
    if (!IsPrinterLanguageJob(this)) return;
    CPJLFinishingPosition position(Manager());
    std::string location;
    // A menu of "None" still gives a line, PUNCH as NONE. The lookup fails only when the menu or
    // the edge does not read or has no word.
    if (position.GetPunchLocation(&location)) WritePJLSet(this, out, "PUNCH", location, /*quoted=*/false);
}

void CPJLCommand_PunchHoles::Generate(std::string* out)
{
    if (!IsPrinterLanguageJob(this)) return;
    CPJLFinishingPosition position(Manager());
    std::string count;
    // "None" has no hole count, so an unpunched job gets no PNHN, although it does get PUNCH as
    // NONE.
    if (position.GetHoleCount(&count)) WriteJobAttr(this, out, "PNHN", count);
}

void CPJLCommand_Fold::Generate(std::string* out)
{
    if (!IsPrinterLanguageJob(this)) return;
    std::string halfSheet, side;
    // Both settings must read before the half-sheet fold can win. With "On" and a side other than
    // the two below, control falls through to the folding type.
    if (Read(this, "ZFoldHalfSheet", &halfSheet) && Read(this, "ZFoldHalfSheetOrientation", &side) &&
        halfSheet == "On") {
        if (side == "LeftBind") return WriteWord(this, out, "FOLD", "ZFOLDLEFT");
        if (side == "RightBind") return WriteWord(this, out, "FOLD", "ZFOLDRIGHT");
    }
    std::string folding;
    if (Read(this, "FoldingType", &folding)) WriteWord(this, out, "FOLD", LookUpWord(kFoldWords, folding));
}

void CPJLCommand_SquareFold::Generate(std::string* out)
{
    if (!IsFinishingJob(this)) return;
    std::string squareFold, strength;
    if (!Read(this, "SquareFold", &squareFold)) return;
    // "Off" is settled first because the strength plays no part then. With any other option the
    // strength alone picks the level, so "Strong" gives LEVEL4, and an unreadable strength gives
    // no line.
    if (squareFold == "Off") return WriteWord(this, out, "SQFD", "OFF");
    if (Read(this, "Strength", &strength)) WriteWord(this, out, "SQFD", LookUpWord(kStrengthWords, strength));
}

void CPJLCommand_Booklet::Generate(std::string* out)
{
    if (!IsPrinterLanguageJob(this)) return;
    std::string layout, finishing, divide;
    // Only a layout that reads as something else means OFF; an unreadable one goes on to the next
    // test, as in IsBookletFinishingOn. A change to either place needs the same change in the
    // other.
    if (Read(this, "PageLayout", &layout) && layout != "Booklet") return WriteWord(this, out, "BKLT", "OFF");
    if (Read(this, "BookletFinishing", &finishing) && finishing == "Off") return WriteWord(this, out, "BKLT", "OFF");
    if (Read(this, "Divide", &divide)) WriteWord(this, out, "BKLT", LookUpWord(kDivideWords, divide));
}

void CPJLCommand_BookletDivide::Generate(std::string* out)
{
    if (!IsPrinterLanguageJob(this) || !IsBookletFinishingOn(this)) return;
    std::string divide;
    if (!Read(this, "Divide", &divide)) return;
    if (divide == "AutoSubsets") {
        // "MaxBookletNum_15" carries its number after the last '_'.
        std::string most;
        Read(this, "MaxBookletNumber", &most);
        // In "MaxBookletNum_15" the last '_' is at index 13, so the text from index 14, "15", is
        // written. An unreadable setting is empty, has no '_' and writes nothing.
        const size_t at = most.rfind('_');
        if (at != std::string::npos) WriteJobAttr(this, out, "BKDN", std::string_view(most).substr(at + 1));
    } else if (divide == "CustomSubsets") {
        // A number the printer's two-character field cannot take is left out rather than cut.
        int sheets = 0;
        // 0 and the negative numbers down to -9 pass this test and are written as they are; 100
        // gives no line.
        if (ReadInt(this, "SheetsPerSubsets", &sheets) && sheets >= kMinSheetsPerSubset &&
            sheets <= kMaxSheetsPerSubset)
            WriteJobAttr(this, out, "BKDN", std::to_string(sheets));
    }
}

void CPJLCommand_BookletBindEdge::Generate(std::string* out)
{
    if (!IsPrinterLanguageJob(this) || !IsBookletFinishingOn(this)) return;
    std::string edge;
    if (Read(this, "BindEdge", &edge)) WriteWord(this, out, "BKSG", LookUpWord(kBindEdgeWords, edge));
}

void CPJLCommand_BookletSheets::Generate(std::string* out)
{
    // The value is tested here because it is dereferenced at the end; a job without one gets no
    // BKTP.
    if (!IsPrinterLanguageJob(this) || !Booklet()) return;
    std::string layout, divide, folding;
    if (Read(this, "PageLayout", &layout) && layout != "Booklet") return;
    // An unreadable layout or division does not stop the line, but the folding type must read and
    // be one of the two multi-sheet bi-folds.
    if (Read(this, "Divide", &divide) && divide != "AutoSubsets") return;
    if (!Read(this, "FoldingType", &folding) || (folding != "BiFoldMutiple" && folding != "BiFoldAndStapleMultiple"))
        return;
    WriteJobAttr(this, out, "BKTP", std::to_string(*Booklet()));
}

void CPJLCommand_BookletTrim::Generate(std::string* out)
{
    if (!IsFinishingJob(this)) return;
    std::string trim;
    if (!Read(this, "BookletTrim", &trim)) return;
    if (trim == "Off") return WriteWord(this, out, "TRMR", "0");
    // 0 also stands for a failed computation, and a trim width above half the sheet gives a
    // negative value. Neither is written, so a TRMR of "0" comes only from "Off".
    const int32_t value = ComputeBookletTrim(this);
    if (value > 0) WriteJobAttr(this, out, "TRMR", std::to_string(value));
}

int32_t ComputeBookletTrim(const CPJLCommand* command)
{
    IDeviceModelMgr* manager = command ? command->Manager() : nullptr;
    if (!manager) return 0;
    // "StandardPaperSize" names the feature that holds the paper; that feature names the paper.
    std::string sizeFeature, paper;
    // The option of the first setting serves as the feature name of the second read: if it holds
    // "OutputPaperSize", the paper is the current option of "OutputPaperSize". The dimensions are
    // then looked up under "PaperSize" whichever feature named the paper.
    if (!Read(command, "StandardPaperSize", &sizeFeature) || !Read(command, sizeFeature.c_str(), &paper)) return 0;
    std::vector<std::string> dimension;
    if (FAILED(manager->GetOptionAttribute("PaperSize", paper, "PaperDimension", &dimension)) || dimension.size() < 2)
        return 0;
    int32_t width = 0, height = 0;
    if (!ParseSigned(dimension[0].c_str(), &width) || !ParseSigned(dimension[1].c_str(), &height)) return 0;
    int trimWidth = 0;
    if (!ReadInt(command, "TrimWidth", &trimWidth)) return 0;
    // The long edge rounded to tenths of a millimetre, halved for the folded sheet. Worked in 64 bits so
    // that no size or width a description holds can overflow.
    const int64_t longEdge = std::max<int64_t>(width, height);
    // A long edge of 420000 microns gives 4200 tenths, halved to 2100; a trim width of 20 leaves
    // 2080. The width is subtracted after halving, so it counts in full and in tenths. Halving
    // drops an odd tenth: 2795 becomes 1397.
    const int64_t trim = int64_t{qvp::MicronsToTenths(longEdge)} / 2 - trimWidth;
    // The range is tested before the cast, which could otherwise turn an oversized result into a
    // plausible trim.
    if (trim < INT32_MIN || trim > INT32_MAX) return 0;
    return static_cast<int32_t>(trim);
}

void CPJLCommand_JobOffset::Generate(std::string* out)
{
    if (!IsFinishingJob(this) || !Manager()) return;
    // Writes the same pair as the "None" row, whatever stacking is chosen, so that JOBOFFSET and
    // OCSN do not contradict each other.
    if (!IsOffsetStackingAllowed(this)) {
        WritePJLSet(this, out, "JOBOFFSET", "OFF", /*quoted=*/false);
        WriteJobAttr(this, out, "OCSN", "0");
        return;
    }
    std::string stacking;
    if (!Read(this, "OffsetStacking", &stacking)) return;
    for (const auto& row : kOffsetRows) {
        if (row.keyword != stacking) continue;
        WritePJLSet(this, out, "JOBOFFSET", row.word, /*quoted=*/false);
        // This null test must stay ahead of the dereference below, which tells the empty name,
        // keeping the "0", from a real feature.
        if (!row.distanceFeature) return;
        // A distance that does not read is written empty.
        std::string distance = "0";
        if (*row.distanceFeature) Read(this, row.distanceFeature, &distance);
        WriteJobAttr(this, out, "OCSN", distance);
        return;
    }
}

namespace {

// Names are matched whole and by case. A command class without a row here cannot be made by name,
// even though it compiles.
constexpr PjlCommandEntry kFinishingClasses[] = {
    {"CPJLCommand_Finish", MakePjlCommand<CPJLCommand_Finish>},
    {"CPJLCommand_Staple", MakePjlCommand<CPJLCommand_Staple>},
    {"CPJLCommand_Punch", MakePjlCommand<CPJLCommand_Punch>},
    {"CPJLCommand_PunchHoles", MakePjlCommand<CPJLCommand_PunchHoles>},
    {"CPJLCommand_Fold", MakePjlCommand<CPJLCommand_Fold>},
    {"CPJLCommand_SquareFold", MakePjlCommand<CPJLCommand_SquareFold>},
    {"CPJLCommand_Booklet", MakePjlCommand<CPJLCommand_Booklet>},
    {"CPJLCommand_BookletDivide", MakePjlCommand<CPJLCommand_BookletDivide>},
    {"CPJLCommand_BookletBindEdge", MakePjlCommand<CPJLCommand_BookletBindEdge>},
    {"CPJLCommand_BookletSheets", MakePjlCommand<CPJLCommand_BookletSheets>},
    {"CPJLCommand_BookletTrim", MakePjlCommand<CPJLCommand_BookletTrim>},
    {"CPJLCommand_JobOffset", MakePjlCommand<CPJLCommand_JobOffset>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreateFinishingCommand(std::string_view className, IDeviceModelMgr* manager,
                                                    CJobInfoRecord* record)
{
    return CreateFromTable(kFinishingClasses, className, manager, record);
}

}  // namespace Qvpf
