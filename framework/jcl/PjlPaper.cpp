/*
 * Turns the job's paper, tray and media settings into PJL lines. Each command's Generate first
 * asks PassesGate about the page language and job type, then reads option texts through the device
 * model manager and hands a printer word to WriteJobAttr or WritePJLSet. The words come from
 * constant tables or from short comparisons in the method, and for most commands an option without
 * a word means that no line is written. The methods store nothing between runs, so no command here
 * depends on another having run first.
 */
#include "framework/jcl/PjlPaper.h"

#include <functional>
#include <utility>

#include "framework/jcl/PjlCommandFactory.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

namespace {


// Tray words by command; "Auto", "Tray5", "Tray8" and "Bypass" name no input tray.
constexpr PjlTrayWords kTrayWords[] = {
    {"Auto", nullptr, nullptr, "AUTO", "AUTO"},
    {"NoSeparators", nullptr, "NONE", nullptr, nullptr},
    {"Tray1", "INTRAY1", "INTRAY1", "TRAY1", "INTRAY1"},
    {"Tray2", "INTRAY2", "INTRAY2", "TRAY2", "INTRAY2"},
    {"Tray3", "INTRAY3", "INTRAY3", "TRAY3", "INTRAY3"},
    {"Tray3HC", "INTRAY3", "INTRAY3", "TRAY3", "INTRAY3"},
    {"Tray4", "INTRAY4", "INTRAY4", "TRAY4", "INTRAY4"},
    {"Tray4HC", "INTRAY4", "INTRAY4", "TRAY4", "INTRAY4"},
    {"Tray5", nullptr, "INTRAY5", nullptr, nullptr},
    {"Tray6", "INTRAY6", "INTRAY6", "TRAY6", "INTRAY6"},
    {"Tray6A3", "INTRAY6", "INTRAY6", "TRAY6", "INTRAY6"},
    {"Tray6HCF2", "INTRAY6", "INTRAY6", "TRAY6", "INTRAY6"},
    {"Tray6A3HCF35", "INTRAY6", "INTRAY6", "TRAY6", "INTRAY6"},
    {"Tray6A3HCF31", "INTRAY6", "INTRAY6", "TRAY6", "INTRAY6"},
    {"Tray7", "INTRAY7", "INTRAY7", "TRAY7", "INTRAY7"},
    {"Tray7A3", "INTRAY7", "INTRAY7", "TRAY7", "INTRAY7"},
    {"Tray8", nullptr, "INTRAY8", nullptr, nullptr},
    {"Bypass", nullptr, nullptr, "SMH", "INTRAY5"},
    {"PerfectBindingTray", nullptr, nullptr, nullptr, "INTRAY9"},
};

// Paper types, 91 rows, in the order they are searched.
constexpr PjlWord kPaperTypeWords[] = {
    {"None", "OFF"},
    {"Bond", "HIGHQUALITY"},
    {"BondBackside", "HIGHQUALITYREV"},
    {"FineThick2", "FINETHICK2"},
    {"Plain", "NORMAL"},
    {"PlainS1", "NORMALS1"},
    {"PlainBackside", "USED"},
    {"PlainBacksideS1", "USEDS1"},
    {"Recycled", "RECYCLE"},
    {"RecycledS1", "RECYCLES1"},
    {"RecycledBackside", "RECYCLEREV"},
    {"Thin", "THIN"},
    {"Thick1", "THICK"},
    {"Thick1Backside", "THICKSIDE2"},
    {"Thick1S1", "THICKS1"},
    {"Thick1A", "THICK1A"},
    {"Thick1ABackside", "THICK1AREV"},
    {"Thick1B", "THICK1B"},
    {"Thick1BBackside", "THICK1BREV"},
    {"Thick1C", "THICK1C"},
    {"Thick1CBackside", "THICK1CREV"},
    {"Thick1S", "THICK1S"},
    {"Thick1SBackside", "THICK1SREV"},
    {"Thick2", "SUPERTHICK"},
    {"Thick2Backside", "SUPERTHICKSIDE2"},
    {"Thick2S1", "SUPERTHICKS1"},
    {"Thick2A", "THICK2A"},
    {"Thick2ABackside", "THICK2AREV"},
    {"Thick2B", "THICK2B"},
    {"Thick2BBackside", "THICK2BREV"},
    {"Thick2C", "THICK2C"},
    {"Thick2CBackside", "THICK2CREV"},
    {"Thick2D", "THICK2D"},
    {"Thick2DBackside", "THICK2DREV"},
    {"Thick2S", "THICK2S"},
    {"Thick2SBackside", "THICK2SREV"},
    {"Thick3", "THICK3"},
    {"Thick3Backside", "THICK3REV"},
    {"Thick4", "THICK4"},
    {"Thick4Backside", "THICK4REV"},
    {"Thick_F", "THICK1FINISHER"},
    {"Thick_FA", "THICK1FINISHERA"},
    {"Thick_FB", "THICK1FINISHERB"},
    {"Thick_FC", "THICK1FINISHERC"},
    {"Thick_FS", "THICK1FINISHERS"},
    {"OHP", "TRANSPARENCY"},
    {"Punched", "PREPUNCHED"},
    {"PunchedThick1", "PREPUNCHEDTHICK1"},
    {"PunchedThick2", "PREPUNCHEDTHICK2"},
    {"PunchedThick3", "PREPUNCHEDTHICK3"},
    {"PunchedThick4", "PREPUNCHEDTHICK4"},
    {"LetterHead", "LETTERHEAD"},
    {"PrePrinted", "PREPRINTED"},
    {"Label", "LABELPAPER"},
    {"Label1", "LABELPAPER1"},
    {"Label2", "LABELPAPER2"},
    {"Label3", "LABELPAPER3"},
    {"Tab1", "TABTHICK1"},
    {"Tab2", "TABTHICK2"},
    {"Tab3", "TABTHICK3"},
    {"Tab4", "TABTHICK4"},
    {"Coated", "COATEDPAPER"},
    {"CoatedBackside", "COATEDPAPERREV"},
    {"Coated1", "COATEDPAPER"},
    {"Coated1Backside", "COATEDPAPERREV"},
    {"Coated1A", "COATEDPAPERA"},
    {"Coated1B", "COATEDPAPERB"},
    {"Coated2", "COATEDPAPER2"},
    {"Coated2Backside", "COATEDPAPER2REV"},
    {"Coated3", "COATEDPAPER3"},
    {"Coated3Backside", "COATEDPAPER3REV"},
    {"Coated_F", "COATING1FINISHER"},
    {"TackFilm", "TACKFILM"},
    {"Envelope", "ENVELOPE"},
    {"EnvelopeBackside", "ENVELOPEREV"},
    {"Hagaki", "POSTCARD"},
    {"HagakiBackside", "POSTCARDREV"},
    {"Glossy", "EXLUSTERPAPER"},
    {"GlossyBackside", "EXLUSTERPAPERREV"},
    {"Custom_PaperType01", "USER1"},
    {"Custom_PaperType02", "USER2"},
    {"Custom_PaperType03", "USER3"},
    {"Custom_PaperType04", "USER4"},
    {"Custom_PaperType05", "USER5"},
    {"Thin_PrePrinted", "PREPRINTEDTHIN"},
    {"Thick1_PrePrinted", "PREPRINTEDTHICK1"},
    {"Thick2_PrePrinted", "PREPRINTEDTHICK2"},
    {"PlainS1_PrePrinted", "PREPRINTEDS1"},
    {"Thick1S1_PrePrinted", "PREPRINTEDTHICK1S1"},
    {"Thick2S1_PrePrinted", "PREPRINTEDTHICK2S1"},
    {"Other", "OTHER"},
};
// The build stops when a row is added or dropped without changing this count; it checks neither
// the spelling nor the order of the rows.
static_assert(std::size(kPaperTypeWords) == 91);

// Paper colours: the job's "MEDIACOLOR" and the cover's "PBCC" differ only for "Auto".
struct ColorWords {
    const char* option;
    const char* mediaColor;
    const char* coverColor;
};
// Both word columns are filled in every row, so a null from the two colour lookups can only mean
// an option that is not in the table.
constexpr ColorWords kColorWords[] = {
    {"White", "WHITE", "WHITE"},
    {"Blue", "BLUE", "BLUE"},
    {"Yellow", "YELLOW", "YELLOW"},
    {"Green", "GREEN", "GREEN"},
    {"Pink", "PINK", "PINK"},
    {"Clear", "CLEAR", "CLEAR"},
    {"Ivory", "IVORY", "IVORY"},
    {"Gray", "GRAY", "GRAY"},
    {"Buff", "BUFF", "BUFF"},
    {"Goldenrod", "GOLDENROD", "GOLDENROD"},
    {"Red", "RED", "RED"},
    {"Orange", "ORANGE", "ORANGE"},
    {"Custom01", "CUSTOM1", "CUSTOM1"},
    {"Custom02", "CUSTOM2", "CUSTOM2"},
    {"Custom03", "CUSTOM3", "CUSTOM3"},
    {"Custom04", "CUSTOM4", "CUSTOM4"},
    {"Custom05", "CUSTOM5", "CUSTOM5"},
    {"Other", "OTHER", "OTHER"},
    {"Auto", "UNKNOWN", "UNSPECIFIED"},
};

constexpr PjlWord kSubstituteTrayWords[] = {
    {"Printer", "AUTO"}, {"Display", "OFF"}, {"BypassTray", "SMH"}, {"Nearest", "NEAR2"}, {"EqualLarger", "BIG1"},
};

const ColorWords* FindColor(std::string_view option)
{
    for (const ColorWords& row : kColorWords)
        if (option == row.option) return &row;
    return nullptr;
}

// The current option of a setting; false (and an empty text) when it does not read.
bool Read(CPJLCommand* command, const char* feature, std::string* option)
{
    // Callers reuse one string for several settings, so the old option has to go before the new
    // read; otherwise a failed read could leave the earlier answer to be compared.
    option->clear();
    IDeviceModelMgr* manager = command->Manager();
    // The null test comes first, so a command without a manager reports failure instead of calling
    // through a null pointer.
    return manager && SUCCEEDED(manager->GetOption(feature, option));
}

// Every command here writes only for PCL and RKQ jobs and never for a form-registration job; most leave out
// fax jobs too.
enum class Fax { Refused, Allowed };
// The caller passes its own fax rule; the image extension and blank-page commands are the two that
// pass Fax::Allowed. Every Generate here calls this before it reads or writes a setting.
bool PassesGate(CPJLCommand* command, Fax fax)
{
    if (command->Pdl() == kPdlPostScript) return false;
    const int jobType = GetJobTypeIndex(command);
    // A form job fails whatever the caller passes; a fax job passes only with Fax::Allowed, and
    // other job types pass with either value.
    return jobType != kJobTypeForm && (fax == Fax::Allowed || jobType != kJobTypeFax);
}

}  // namespace

// A row that is found may still hold null in the caller's column, so callers test both the row and
// the word: "Tray5" has the separator word "INTRAY5" but no input tray word, so it yields "SPRT"
// and no "INPT".
const PjlTrayWords* FindPjlTrayWords(std::string_view option)
{
    for (const PjlTrayWords& row : kTrayWords)
        if (option == row.option) return &row;
    return nullptr;
}

const char* FindPjlPaperTypeWord(std::string_view option, bool withEnvelopeBackside)
{
    // The row is in the shared table, so this option must be stopped before the lookup. Other back
    // sides, such as "PlainBackside", are found with either flag value.
    if (!withEnvelopeBackside && option == "EnvelopeBackside") return nullptr;
    return LookUpWord(kPaperTypeWords, option);
}

const char* FindPjlMediaColorWord(std::string_view option)
{
    const ColorWords* row = FindColor(option);
    return row ? row->mediaColor : nullptr;
}

const char* FindPjlCoverColorWord(std::string_view option)
{
    const ColorWords* row = FindColor(option);
    return row ? row->coverColor : nullptr;
}

void CPJLCommand_AutoTraySwitch::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    std::string bin;
    // The result is ignored, so the line is written even when the setting cannot be read: without
    // a manager the text stays empty, which is not "Auto", and the word is "OFF". The blank-page
    // command below works the same way.
    Read(this, "InputBin", &bin);
    WriteJobAttr(this, out, "TRCH", bin == "Auto" ? "ON" : "OFF");
}

void CPJLCommand_InputTray::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    std::string value;
    if (!Read(this, "pfsst_DeviceType", &value) || value != "Printer") return;
    // A paper type of "None" leaves the choice of tray to the printer.
    if (Read(this, "PaperType", &value) && value == "None") return;
    if (!Read(this, "InputBin", &value)) return;
    const PjlTrayWords* tray = FindPjlTrayWords(value);
    // Several options share a printer tray: "Tray6A3" and "Tray6HCF2" both give "INTRAY6". "Auto"
    // and "Bypass" have a row but a null word here, so they write nothing.
    if (tray && tray->inputTray) WriteJobAttr(this, out, "INPT", tray->inputTray);
}

void CPJLCommand_BypassPaperType::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    std::string type;
    if (!Read(this, "BypassPaperType", &type)) return;
    if (const char* word = FindPjlPaperTypeWord(type, /*withEnvelopeBackside=*/true))
        WriteJobAttr(this, out, "MSIP", word);
}

void CPJLCommand_PaperType::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    if (GetJobTypeIndex(this) == kJobTypeSaveToMailBox) {
        WriteJobAttr(this, out, "APSP", "OFF");
        return;
    }
    std::string type;
    if (!Read(this, "PaperType", &type)) return;
    // "None" is in the table as "OFF", so it ends in the same line as a mailbox job, while an
    // unknown type writes no line.
    if (const char* word = FindPjlPaperTypeWord(type, /*withEnvelopeBackside=*/false))
        WriteJobAttr(this, out, "APSP", word);
}

void CPJLCommand_MediaColor::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    std::string color;
    if (!Read(this, "PaperColor", &color)) return;
    if (const char* word = FindPjlMediaColorWord(color)) WritePJLSet(this, out, "MEDIACOLOR", word, false);
}

void CPJLCommand_PaperDirection::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    std::string feed, orientation;
    // Feed direction has a fallback, orientation has none: an unreadable feed counts as "LR",
    // while an unreadable orientation ends the command without a line.
    if (!Read(this, "pfsst_FeedDirection", &feed)) feed = "LR";
    if (!Read(this, "BypassFeedOrientation", &orientation)) return;
    // A printer that feeds across (left to right or back) takes a portrait sheet by its long edge.
    const bool feedsAcross = feed == "LR" || feed == "RL";
    const char* word = nullptr;
    // With feed "LR" a "Portrait" sheet gives "LEF" and a "Landscape" one "SEF"; with a feed other
    // than "LR" or "RL" the two words change places. Any other orientation leaves the word null.
    if (orientation == "Portrait") word = feedsAcross ? "LEF" : "SEF";
    else if (orientation == "Landscape") word = feedsAcross ? "SEF" : "LEF";
    if (word) WritePJLSet(this, out, "PAPERDIRECTION", word, false);
}

// The cases are tried in order of precedence: mailbox job, then booklet, then the "Duplex"
// setting. The first that applies decides both variables, so a booklet is printed on both sides
// even when "Duplex" is "None".
void CPJLCommand_Duplex::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    const auto write = [&](const char* duplex, const std::string& binding) {
        WritePJLSet(this, out, "DUPLEX", duplex, false);
        WritePJLSet(this, out, "BINDING", binding, false);
    };
    if (GetJobTypeIndex(this) == kJobTypeSaveToMailBox) return write("OFF", "LONGEDGE");
    std::string value;
    // A booklet is always printed on both sides and folded along the short edge.
    if (Read(this, "PageLayout", &value) && value == "Booklet") return write("ON", "SHORTEDGE");
    if (!Read(this, "Duplex", &value)) return;
    std::string binding;
    if (value == "None") return write("OFF", "LONGEDGE");
    if (value == "DuplexLongEdge") binding = "LONGEDGE";
    else if (value == "DuplexShortEdge") binding = "SHORTEDGE";
    else return;
    // "DuplexShortEdge" with mixed sizes on gives "SHORTEDGEADJ". Mailbox, booklet and one-sided
    // jobs have returned by now and never carry the suffix.
    if (IsSettingEqual(this, "EnableMixSizePrint", "True")) binding += "ADJ";
    write("ON", binding);
}

// Makes no job test of its own, so the caller must already have decided that this job takes slip
// sheets.
void WriteSlipSheetFeeder(CPJLCommand* command, std::string* out)
{
    std::string tray;
    if (!Read(command, "OHPPaperTray", &tray)) return;
    const PjlTrayWords* row = FindPjlTrayWords(tray);
    if (row && row->slipSheetFeeder) WritePJLSet(command, out, "SLIPSHEETFEEDER", row->slipSheetFeeder, false);
}

void CPJLCommand_SlipSheet::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    // Sheets go between copies of one set only; with several copies the printer inserts none.
    int copies = 0;
    IDeviceModelMgr* manager = Manager();
    // A count that cannot be read does not stop the command, which then goes on as for one copy.
    // Any readable count but 1 gives "OFF", zero included.
    if (manager && SUCCEEDED(manager->GetOption("Copies", &copies)) && copies != 1) {
        WritePJLSet(this, out, "SLIPSHEET", "OFF", false);
        return;
    }
    std::string value;
    // The two languages use different settings, but each branch that goes on leaves its "Blank" or
    // "Printed" choice in the same variable for the shared step below.
    if (Pdl() == kPdlRkq) {
        if (!Read(this, "OHPInsertEnabled", &value)) return;
        if (value == "Off") {
            WritePJLSet(this, out, "SLIPSHEET", "OFF", false);
            return;
        }
        // The second read replaces "On" with the print option. The order matters, because the left
        // test must see the switch before it is overwritten.
        if (value != "On" || !Read(this, "OHPInsertPrint", &value)) return;
    } else {
        if (!Read(this, "SeparatorOptions", &value)) return;
        if (value == "None") {
            WritePJLSet(this, out, "SLIPSHEET", "OFF", false);
            return;
        }
    }
    const char* word = value == "Blank" ? "BLANK" : value == "Printed" ? "COPY" : nullptr;
    if (!word) return;
    // The feeder tray is named only on this path; the branches that write "OFF" have returned
    // without one.
    WritePJLSet(this, out, "SLIPSHEET", word, false);
    WriteSlipSheetFeeder(this, out);
}

void CPJLCommand_Separators::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    std::string tray;
    if (!Read(this, "Separators", &tray)) return;
    const PjlTrayWords* row = FindPjlTrayWords(tray);
    // "NoSeparators" has the word "NONE" and is written as such; "Auto" and "Bypass" have no word
    // in this column and write nothing.
    if (row && row->separators) WriteJobAttr(this, out, "SPRT", row->separators);
}

void CPJLCommand_SubstituteTray::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Refused)) return;
    std::string value;
    // A tab margin shift takes its tab paper from the bypass tray ("SMH"), whatever the substitution says.
    if (Read(this, "TabMarginShift", &value) && value != "NoShift") {
        // Returning here keeps the line single, since the "SubstituteTray" setting could add a
        // second "SPSE".
        WriteJobAttr(this, out, "SPSE", "SMH");
        return;
    }
    if (!Read(this, "SubstituteTray", &value)) return;
    if (const char* word = LookUpWord(kSubstituteTrayWords, value)) WriteJobAttr(this, out, "SPSE", word);
}

// Two settings can decide the line, and "Margins" has precedence: once it reads, the tab margin
// shift is not looked at, even if the margin text is neither "Standard" nor "None" and no line
// results.
void CPJLCommand_ImageExtend::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Allowed)) return;
    std::string value;
    if (Read(this, "Margins", &value)) {
        if (value == "Standard") WriteJobAttr(this, out, "IEXT", "STANDARD");
        else if (value == "None") WriteJobAttr(this, out, "IEXT", "EXTEND");
        return;
    }
    if (!Read(this, "TabMarginShift", &value)) return;
    // Every option but "NoShift" gives "EXTEND", so a new kind of shift falls on that side without
    // a change here.
    WriteJobAttr(this, out, "IEXT", value == "NoShift" ? "STANDARD" : "EXTEND");
}

void CPJLCommand_SkipBlankPages::Generate(std::string* out)
{
    if (!PassesGate(this, Fax::Allowed)) return;
    std::string value;
    Read(this, "SkipBlankPages", &value);
    WriteJobAttr(this, out, "SBKP", value == "On" ? "ON" : "OFF");
}

namespace {

// Names and classes are paired by hand. A class without a row cannot be built by name, and a
// mismatched row would hand out another command without a compile error.
constexpr PjlCommandEntry kPaperCommands[] = {
    {"CPJLCommand_AutoTraySwitch", MakePjlCommand<CPJLCommand_AutoTraySwitch>},
    {"CPJLCommand_InputTray", MakePjlCommand<CPJLCommand_InputTray>},
    {"CPJLCommand_BypassPaperType", MakePjlCommand<CPJLCommand_BypassPaperType>},
    {"CPJLCommand_PaperType", MakePjlCommand<CPJLCommand_PaperType>},
    {"CPJLCommand_MediaColor", MakePjlCommand<CPJLCommand_MediaColor>},
    {"CPJLCommand_PaperDirection", MakePjlCommand<CPJLCommand_PaperDirection>},
    {"CPJLCommand_Duplex", MakePjlCommand<CPJLCommand_Duplex>},
    {"CPJLCommand_SlipSheet", MakePjlCommand<CPJLCommand_SlipSheet>},
    {"CPJLCommand_Separators", MakePjlCommand<CPJLCommand_Separators>},
    {"CPJLCommand_SubstituteTray", MakePjlCommand<CPJLCommand_SubstituteTray>},
    {"CPJLCommand_ImageExtend", MakePjlCommand<CPJLCommand_ImageExtend>},
    {"CPJLCommand_SkipBlankPages", MakePjlCommand<CPJLCommand_SkipBlankPages>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreatePaperCommand(std::string_view className, IDeviceModelMgr* manager,
                                                CJobInfoRecord* record)
{
    return CreateFromTable(kPaperCommands, className, manager, record);
}

}  // namespace Qvpf
