/*
 * Describes a PostScript job to its reader as a block of PJL comment lines, each a key and a
 * value. Generate walks the job's settings in a fixed order and hands most groups to a helper. The
 * helpers read options through Read, translate them by table or by rule, and pass the result to
 * WriteQvJobInfoLine, which builds the line. A setting that does not read usually drops its own
 * line and leaves the others alone. Page order, finishing positions, orientation, mixed sizes and
 * binding margin follow only when an extension setting is on.
 */
#include "framework/jcl/PjlJobInfoBlock.h"

#include "framework/features/FeatureLogic.h"
#include "framework/jcl/PjlCommandFactory.h"
#include "framework/jcl/PjlFinishingPosition.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// The blank at the end separates the prefix from the key, which is appended directly, as in "@PJL
// COMMENT QVJOBINFO NUP=4".
constexpr std::string_view kLinePrefix = "@PJL COMMENT QVJOBINFO ";
constexpr std::string_view kBlockVersion = "1.5.0";

// The two-color options all share BICOLOR, so the block does not say which second color is used.
// Generate writes UNICOLOR for an option without a row.
constexpr PjlWord kColorModes[] = {
    {"Auto", "COLOR"},
    {"Gray", "GRAYSCALE"},
    {"DualColorRed", "BICOLOR"},
    {"DualColorGreen", "BICOLOR"},
    {"DualColorBlue", "BICOLOR"},
    {"DualColorCyan", "BICOLOR"},
    {"DualColorMagenta", "BICOLOR"},
    {"DualColorYellow", "BICOLOR"},
};
constexpr PjlWord kPagesPerSheet[] = {
    {"2Up", "2"}, {"4Up", "4"}, {"6Up", "6"}, {"9Up", "9"}, {"16Up", "16"},
};
// Page order on a sheet of more than two pages, by "ImageOrder".
constexpr PjlWord kGridOrders[] = {
    {"Regular_Horz", "RIGHTTHENDOWN"},
    {"Regular_Vert", "DOWNTHENRIGHT"},
    {"Converse_Horz", "LEFTTHENDOWN"},
    {"Converse_Vert", "DOWNTHENLEFT"},
};
// Two pages on a sheet have their own words. An order without a row here, such as a vertical one,
// gives no NUPEX line.
constexpr PjlWord kPairOrders[] = {
    {"Converse_Horz", "LEFTTOUP"},
    {"Regular_Horz", "RIGHTTODOWN"},
};
constexpr std::string_view kGridLayouts[] = {"4Up", "6Up", "8Up", "9Up", "16Up", "32Up"};
// N-up layouts that keep the page's orientation on the sheet; the others turn it.
constexpr std::string_view kUnturnedLayouts[] = {"None", "4Up", "9Up", "16Up"};
// The option names an edge of the page as it is read, and the value an edge of the sheet. A
// landscape page counts as turned a quarter counterclockwise, so its top is LEFT and its right is
// TOP.
constexpr PjlWord kBindMargins[] = {
    {"NoShift", "OFF"},          {"Portrait_Left", "LEFT"},     {"Landscape_Top", "LEFT"},
    {"Portrait_Right", "RIGHT"}, {"Landscape_Bottom", "RIGHT"}, {"Landscape_Right", "TOP"},
    {"Portrait_Top", "TOP"},     {"Landscape_Left", "BOTTOM"},  {"Portrait_Bottom", "BOTTOM"},
};

// A row applies only when both the binding edge and the page orientation match.
struct BookletRow {
    std::string_view bindEdge;
    std::string_view page;
    const char* value;
};
// The RightBottom rows are the LeftTop rows turned by 180 degrees: a portrait page gives LANDSCAPE
// at one edge and ROTATEDLANDSCAPE at the other.
constexpr BookletRow kBookletOrientations[] = {
    {"LeftTop", "Portrait", "LANDSCAPE"},
    {"LeftTop", "Landscape", "ROTATEDPORTRAIT"},
    {"RightBottom", "Portrait", "ROTATEDLANDSCAPE"},
    {"RightBottom", "Landscape", "PORTRAIT"},
};
// What a turn by 180 degrees makes of each orientation.
constexpr PjlWord kRotated[] = {
    {"PORTRAIT", "ROTATEDPORTRAIT"},
    {"ROTATEDPORTRAIT", "PORTRAIT"},
    {"LANDSCAPE", "ROTATEDLANDSCAPE"},
    {"ROTATEDLANDSCAPE", "LANDSCAPE"},
};

// Stands for an orientation that cannot be told. It has no row in kRotated, so a rotation leaves
// it as it is, and Generate then writes no ORIENTATION line.
constexpr std::string_view kUnknown = "UNKNOWN";

template <size_t N>
bool IsOneOf(const std::string_view (&names)[N], std::string_view option)
{
    for (std::string_view name : names)
        if (option == name) return true;
    return false;
}

// The current option; false when the setting does not read.
bool Read(const CPJLCommand* command, const char* feature, std::string* option)
{
    // Callers reuse one string for several settings, so it is emptied first and a missing manager
    // cannot leave the previous option in it. Only S_OK counts as read; any other success code is
    // treated as a failure.
    option->clear();
    IDeviceModelMgr* manager = command->Manager();
    return manager && manager->GetOption(std::string(feature), option) == S_OK;
}

// The page orientation as "Portrait" or "Landscape", whichever naming the model uses for its options (the
// description's words or the printer core's); empty for any other option. False when the setting does not read.
bool ReadOrientation(const CPJLCommand* command, std::string* orientation)
{
    // True can come with an empty orientation, when the option is neither portrait nor landscape,
    // so callers still have to test the word itself.
    if (!Read(command, "Orientation", orientation)) return false;
    *orientation = std::string(OrientationWord(*orientation));
    return true;
}

// The orientation of the sheet an N-up layout prints on; false when "Orientation" or "MultipleUp" does not
// read, or when the page is neither portrait nor landscape: the sheet's turn cannot be told from such a page,
// and a guessed orientation would send the printer's finishing to the wrong edge.
bool SheetOrientation(const CPJLCommand* command, std::string* sheet)
{
    std::string orientation, layout;
    if (!ReadOrientation(command, &orientation) || !Read(command, "MultipleUp", &layout)) return false;
    if (orientation != "Portrait" && orientation != "Landscape") return false;
    // The page keeps its orientation when the layout is unturned and swaps it otherwise. Portrait
    // with 4Up stays Portrait, Portrait with 2Up becomes Landscape, and Landscape with 2Up becomes
    // Portrait.
    const bool unturned = IsOneOf(kUnturnedLayouts, layout);
    *sheet = (orientation == "Portrait") == unturned ? "Portrait" : "Landscape";
    return true;
}

// Gives the orientation before any image rotation. A booklet depends on its binding edge as well:
// a Portrait page with 2Up makes a Landscape sheet, which bound at LeftTop gives ROTATEDPORTRAIT.
// Other jobs report the sheet's orientation directly.
std::string BaseOrientation(const CPJLCommand* command)
{
    std::string orientation;
    const bool oriented = ReadOrientation(command, &orientation);
    const bool single = IsSettingEqual(command, "MultipleUp", "None");
    if (IsSettingEqual(command, "BookletLayout", "On")) {
        std::string page, edge;
        if (!oriented) return std::string(kUnknown);
        if (single) page = orientation;
        else if (!SheetOrientation(command, &page)) return std::string(kUnknown);
        if (!Read(command, "BindEdge", &edge)) return std::string(kUnknown);
        for (const auto& row : kBookletOrientations)
            if (edge == row.bindEdge && page == row.page) return row.value;
        return std::string(kUnknown);
    }
    std::string page;
    // If the orientation did not read, page is empty here and falls through both comparisons to
    // UNKNOWN.
    if (single) page = orientation;
    else if (!SheetOrientation(command, &page)) return std::string(kUnknown);
    if (page == "Portrait") return "PORTRAIT";
    if (page == "Landscape") return "LANDSCAPE";
    return std::string(kUnknown);
}

// The rotation option is matched against the orientation of the page, not of the N-up sheet. A
// setting that does not read counts as no rotation.
bool IsRotated(const CPJLCommand* command)
{
    std::string orientation, rotation;
    if (!ReadOrientation(command, &orientation) || !Read(command, "ImageRotation", &rotation)) return false;
    if (orientation == "Portrait") return rotation == "Portrait" || rotation == "All";
    if (orientation == "Landscape") return rotation == "Landscape" || rotation == "All";
    return false;
}

void WriteCopies(const CPJLCommand* command, std::string* out)
{
    std::string copies, collate, device;
    // All three settings must read, or neither line is written.
    if (!Read(command, "Copies", &copies) || !Read(command, "Collate", &collate) ||
        !Read(command, "DeviceCollate", &device))
        return;
    // Uncollated copies are counted per page, copies the printer collates per job.
    std::string job = "1", page = "1";
    // Five copies with collation off give 1 per job and 5 per page. Collated by the printer they
    // give 5 per job and 1 per page. When they are collated but not by the printer, both counts
    // stay 1.
    if (collate == "Off") page = copies;
    else if (device == "True") job = copies;
    WriteQvJobInfoLine(command, out, "JOBCOPIES", job);
    WriteQvJobInfoLine(command, out, "PAGECOPIES", page);
}

void WriteDuplex(const CPJLCommand* command, std::string* out)
{
    // A booklet is printed on both sides and turned at the short edge.
    if (IsSettingEqual(command, "BookletLayout", "On")) {
        WriteQvJobInfoLine(command, out, "DUPLEXTYPE", "TUMBLE");
        return;
    }
    std::string duplex;
    if (!Read(command, "Duplex", &duplex)) return;
    // Any option other than None and DuplexLongEdge is reported as TUMBLE.
    const char* value = duplex == "None" ? "SIMPLEX" : duplex == "DuplexLongEdge" ? "DUPLEX" : "TUMBLE";
    WriteQvJobInfoLine(command, out, "DUPLEXTYPE", value);
}

void WriteBooklet(const CPJLCommand* command, std::string* out)
{
    std::string layout, divide, threshold;
    if (!Read(command, "PageLayout", &layout)) return;
    if (layout != "Booklet") {
        WriteQvJobInfoLine(command, out, "BOOKLETTYPE", "TYPE[NOBOOKLET]");
        return;
    }
    if (!Read(command, "Divide", &divide)) return;
    std::string value;
    if (divide == "AutoSubsets") {
        value = "TYPE[AUTODIVIDE]";
        // The most sheets per subset is the number after the option's last underscore.
        if (Read(command, "MaxBookletNumber", &threshold)) {
            // An option ending in "_15" gives THRESHOLD[15]. The test for npos matters because
            // npos + 1 wraps to 0, which would put the whole option into the threshold.
            const size_t underscore = threshold.rfind('_');
            if (underscore != std::string::npos) value += ":THRESHOLD[" + threshold.substr(underscore + 1) + "]";
        }
    } else if (divide == "CustomSubsets") {
        value = "TYPE[MANUALDIVIDE]";
        // The sheet count is used as the whole option text here, with no part cut off. If it does
        // not read, the type goes out without a threshold.
        if (Read(command, "SheetsPerSubsets", &threshold)) value += ":THRESHOLD[" + threshold + "]";
    } else {
        value = "TYPE[NONEDIVIDE]";
    }
    WriteQvJobInfoLine(command, out, "BOOKLETTYPE", value);
}

void WritePageOrder(const CPJLCommand* command, std::string* out)
{
    std::string layout, order;
    if (IsSettingEqual(command, "PageLayout", "Poster") || !Read(command, "MultipleUp", &layout)) return;
    // Keeps two cases apart: an order that does not read gets the default, while an order that
    // reads but has no row leaves value null and writes no line.
    const bool ordered = Read(command, "ImageOrder", &order);
    const char* value = nullptr;
    // Without an order the pages run left to right.
    if (layout == "2Up") value = ordered ? LookUpWord(kPairOrders, order) : "RIGHTTODOWN";
    else if (IsOneOf(kGridLayouts, layout)) value = ordered ? LookUpWord(kGridOrders, order) : "RIGHTTHENDOWN";
    if (value) WriteQvJobInfoLine(command, out, "NUPEX", value);
}

void WriteFinishingPositions(const CPJLCommand* command, std::string* out)
{
    std::string staple, count, location, folding;
    // A location of NONE is left out rather than written, so a missing STAPLEEX or PUNCHEX line
    // means that there is no position to report.
    if (CPJLFinishingPosition(command->Manager()).GetStapleLocation(&staple) && staple != "NONE")
        WriteQvJobInfoLine(command, out, "STAPLEEX", staple);
    if (Read(command, "FoldingType", &folding))
        WriteQvJobInfoLine(command, out, "SADDLESTAPLE", folding == "BiFoldAndStapleMultiple" ? "ON" : "OFF");
    CPJLFinishingPosition punch(command->Manager());
    // The location is asked for only after the hole count was found, and the line needs both. Two
    // holes start it with HOLES[2].
    if (punch.GetHoleCount(&count) && punch.GetPunchLocation(&location) && location != "NONE")
        WriteQvJobInfoLine(command, out, "PUNCHEX", "HOLES[" + count + "]:LOCATION[" + location + "]");
}

void WriteMixedSize(const CPJLCommand* command, std::string* out)
{
    const char* value = "NONE";
    if (IsSettingEqual(command, "EnableMixSizePrint", "True")) {
        // TYPE2 needs both the Second pattern and FitToOrientation on. Any other enabled
        // combination is TYPE1, and NONE is written when mixed sizes are not enabled, so this line
        // does not depend on a successful read.
        const bool second = IsSettingEqual(command, "pfsst_MixSizeSettingPattern", "Second");
        value = second && IsSettingEqual(command, "FitToOrientation", "On") ? "TYPE2" : "TYPE1";
    }
    WriteQvJobInfoLine(command, out, "MIXEDSIZETYPE", value);
}

void WriteBindMargin(const CPJLCommand* command, std::string* out)
{
    std::string shift;
    if (!Read(command, "MarginShiftPosition", &shift)) return;
    // The lookup gives null for an unlisted position, which writes no line. The poster and booklet
    // test comes afterwards, so that its OFF replaces whatever was found, null included.
    const char* value = LookUpWord(kBindMargins, shift);
    // Posters and booklets have no binding margin to shift.
    if (IsSettingEqual(command, "PageLayout", "Poster") || IsSettingEqual(command, "PageLayout", "Booklet"))
        value = "OFF";
    if (value) WriteQvJobInfoLine(command, out, "BINDMARGIN", value);
}

}  // namespace

bool WriteQvJobInfoLine(const CPJLCommand* command, std::string* out, std::string_view key, std::string_view value)
{
    // A finished line looks like "@PJL COMMENT QVJOBINFO DUPLEXTYPE=TUMBLE". The value is not
    // quoted.
    std::string line(kLinePrefix);
    line += key;
    line += '=';
    line += value;
    // The line writer turns every control byte into '?', so a value cannot end its line.
    return WritePJLLine(command, out, line);
}

std::string QvJobInfoOrientation(const CPJLCommand* command)
{
    if (!command) return std::string(kUnknown);
    // The rotation is applied last, on top of the layout: a single Portrait page with
    // ImageRotation at All goes from PORTRAIT to ROTATEDPORTRAIT.
    std::string value = BaseOrientation(command);
    if (IsRotated(command))
        if (const char* turned = LookUpWord(kRotated, value)) value = turned;
    return value;
}

void CPJLCommand_QvJobInfo::Generate(std::string* out)
{
    if (Pdl() != kPdlPostScript) return;
    // The version line stands ahead of the BEGIN line, so code that reads only between BEGIN and
    // END does not meet it.
    WriteQvJobInfoLine(this, out, "VERSION", kBlockVersion);
    WritePJLLine(this, out, "@PJL COMMENT QVJOBINFO BEGIN");

    std::string option;
    if (Read(this, "OutputPSLevel", &option))
        WriteQvJobInfoLine(this, out, "PDLTYPE", "PDL[POSTSCRIPT]:VERSION[" + option + "]");

    // Direct fax and form registration print nothing, so they carry no copies, sides or finishing.
    bool nonPrint = false;
    // If the job type does not read, nonPrint stays false and the job is described as a printing
    // one, only without its JOBTYPE line.
    if (Read(this, "JobType", &option)) {
        const char* type = "PRINT";
        if (option == "Fax") type = "DIRECTFAX";
        else if (option == "Form") type = "FORMREGISTRATION";
        nonPrint = option == "Fax" || option == "Form";
        WriteQvJobInfoLine(this, out, "JOBTYPE", type);
    }
    if (!nonPrint) {
        WriteCopies(this, out);
        WriteDuplex(this, out);
    }
    if (Read(this, "OutputColor", &option)) {
        const char* mode = LookUpWord(kColorModes, option);
        WriteQvJobInfoLine(this, out, "COLORMODE", mode ? mode : "UNICOLOR");
    }
    if (Read(this, "MultipleUp", &option)) {
        const char* pages = LookUpWord(kPagesPerSheet, option);
        WriteQvJobInfoLine(this, out, "NUP", pages ? pages : "1");
    }
    if (!nonPrint) {
        WriteBooklet(this, out);
        // Anything but Off counts as stapled, and below anything but None as punched. The exact
        // positions come from the extension lines.
        if (Read(this, "StapleInMenu", &option))
            WriteQvJobInfoLine(this, out, "STAPLE", option == "Off" ? "OFF" : "ON");
        if (Read(this, "PunchHoleInMenu", &option))
            WriteQvJobInfoLine(this, out, "PUNCH", option == "None" ? "OFF" : "ON");
    }
    if (IsSettingEqual(this, "pfsst_PJLJobInfoCommentExtention", "On")) {
        WritePageOrder(this, out);
        WriteFinishingPositions(this, out);
        // The comparison keeps UNKNOWN out of the block: a missing line is preferred to an
        // orientation that could not be told.
        const std::string orientation = QvJobInfoOrientation(this);
        if (orientation != kUnknown) WriteQvJobInfoLine(this, out, "ORIENTATION", orientation);
        WriteMixedSize(this, out);
        WriteBindMargin(this, out);
    }
    // Nothing returns between BEGIN and here, so settings that do not read cannot leave the block
    // open.
    WritePJLLine(this, out, "@PJL COMMENT QVJOBINFO END");
}

namespace {

constexpr PjlCommandEntry kBuilders[] = {
    {"CPJLCommand_QvJobInfo", MakePjlCommand<CPJLCommand_QvJobInfo>},
};

}  // namespace

// The lookup goes by exact table entry, so the block command is created only under the name listed
// above.
std::unique_ptr<CPJLCommand> CreateJobInfoBlockCommand(std::string_view className, IDeviceModelMgr* manager,
                                                       CJobInfoRecord* record)
{
    return CreateFromTable(kBuilders, className, manager, record);
}

}  // namespace Qvpf
