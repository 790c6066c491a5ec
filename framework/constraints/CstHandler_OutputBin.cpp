/*
 * Works out the output bin that suits the manager's current finishing settings and offers it as
 * the one change a resolved setting may bring. ResolveChange has the settings read into a
 * FinisherState, passes that to ChooseOutputBin and records the result only when it differs from
 * the present OutputBin. Nothing is written to the manager here. Readings go through manager_, and
 * a feature that cannot be read yields empty text, so the comparison made on it settles which way
 * a missing feature counts.
 */
#include "framework/constraints/CstHandler_OutputBin.h"

#include <algorithm>
#include <string_view>

#include "framework/features/FeatureLogic.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

namespace {

struct NamedCode {
    std::string_view option;
    BYTE code;
};

constexpr NamedCode kFinisherCodes[] = {
    {"None", Finisher_None},           {"Light", Finisher_Light},   {"BFinisher", Finisher_B},
    {"CFinisher", Finisher_C},         {"DFinisher", Finisher_D},   {"CFinisherBooklet", Finisher_CBooklet},
    {"DFinisherFold", Finisher_DFold}, {"SBFinisher", Finisher_SB}, {"AFinisher", Finisher_A},
    {"C3Finisher", Finisher_C3},
};

// ChooseOutputBin compares these codes with the OutputMethod_ constants, so both must stay in
// step. The ten mail bins must remain consecutive, because they are tested as a range and their
// number is computed from the code.
constexpr NamedCode kOutputMethodCodes[] = {
    {"None", 0},       {"LargeStack", 1}, {"FaceUp", 2},   {"MailBin1", 3}, {"MailBin2", 4},  {"MailBin3", 5},
    {"MailBin4", 6},   {"MailBin5", 7},   {"MailBin6", 8}, {"MailBin7", 9}, {"MailBin8", 10}, {"MailBin9", 11},
    {"MailBin10", 12}, {"FaceDown", 13},  {"Top", 14},     {"HCStack", 18},
};

// Exact, case-sensitive lookup. No table holds an empty name, so an unreadable feature ends up
// with the otherwise code, just like an unlisted option.
template <size_t N>
BYTE CodeOf(const NamedCode (&table)[N], const std::string& option, BYTE otherwise)
{
    for (const auto& entry : table)
        if (entry.option == option) return entry.code;
    return otherwise;
}

// A cover or separator fed from the interposer, tested in this order; the first that holds decides.
struct InterposerSource {
    const char* feature;
    const char* value;
    const char* trayFeature;  // null when the feature's value alone decides
};
constexpr InterposerSource kInterposerSources[] = {
    {"AddFrontCover", "On", "FrontCoverTray"},   {"AddBackCover", "On", "BackCoverTray"},
    {"InsertSeparators", "On", "SeparatorTray"}, {"Separators", "Tray8", nullptr},
    {"SP_CNST_6868", "True", nullptr},
};

constexpr char kInterposer[] = "Interposer";
constexpr char kAFinisherMacro[] = "@CM_PaperSize_All_CanOutput_OutputBin_AFinisher";

// Booklet folding is left out because FinishingBin sends it to the booklet tray, not the finisher
// tray.
bool StaplesOnly(BYTE staple) { return staple != Staple_None && staple != Staple_FoldBooklet; }

// The finishing steps the C and D finishers share; false when none applies and the bin stays.
bool FinishingBin(const FinisherState& s, std::string* bin)
{
    // The order matters: plain staples win over a booklet or fold setting. On false the bin is
    // left untouched, which lets callers put their own default in it first.
    if (StaplesOnly(s.staple)) *bin = "FinisherTray";
    else if (s.staple == Staple_FoldBooklet || (s.pageLayout == 2 && s.bookletFoldStaple)) *bin = "BookletTray";
    else if (s.folding == Fold_BiSingle || s.folding == Fold_BiMultiple) *bin = "BookletTray";
    else if (s.folding == Fold_ZTri || s.folding == Fold_CTri) *bin = "FoldTray";
    else return false;
    return true;
}

}  // namespace

// A null manager and a failed call both give empty text; the clear drops whatever a failed call
// may have left behind. Pass readable where an empty value must be told from a failure.
std::string CCstHandler_OutputBin::Read(const char* feature, bool* readable)
{
    std::string value;
    bool ok = manager_ && SUCCEEDED(manager_->GetOption(std::string(feature), &value));
    if (!ok) value.clear();
    if (readable) *readable = ok;
    return value;
}

FinisherState CCstHandler_OutputBin::ReadFinisherState()
{
    FinisherState s;
    s.finisher = CodeOf(kFinisherCodes, Read("Finisher"), Finisher_Other);
    // The tests with != make a missing feature count as present: an unreadable Stacker or
    // OffsetStacking gives true, and an unreadable PageLayout gives 2, whereas the tests with ==
    // give false.
    s.stacker = Read("Stacker") != "False";
    s.outputMethod = CodeOf(kOutputMethodCodes, Read("OutputMethod"), OutputMethod_Unknown);
    s.offsetCatchTray = Read("OffsetCatchTray") == "True";
    s.offsetStacking = Read("OffsetStacking") != "None";
    s.staple = GetStaplePositionCode(manager_);
    const std::string layout = Read("PageLayout");
    s.pageLayout = layout == "None" ? 0 : layout == "Poster" ? 1 : 2;
    s.bookletFoldStaple = Read("BookletFinishing") == "FoldAndStaple";
    s.punch = GetPunchPositionCode(manager_);
    s.folding = GetFoldingCode(manager_);
    s.innerOutputTray = Read("InnerOutputTray") == "True";
    for (const auto& source : kInterposerSources) {
        if (Read(source.feature) != source.value) continue;
        // A cover that is on but fed from another tray does not end the search; later sources are
        // still tried.
        if (source.trayFeature && Read(source.trayFeature) != kInterposer) continue;
        s.interposer = TRUE;
        break;
    }
    const std::string punchMenu = Read("PunchHoleInMenu");
    s.coilPunch = punchMenu == "CoilPunch" || punchMenu == "CoilPunchTab";
    s.perfectBinding = Read("EnablePerfectBinding") == "True";
    return s;
}

// The side tray takes only the papers the macro lists for the paper feature that decides the output size;
// whatever cannot be worked out goes to the finisher tray.
std::string CCstHandler_OutputBin::ChooseForAFinisher()
{
    bool readable = false;
    // Only a readable "False" settles the matter here; a missing SideOutputTray goes on to the
    // paper test.
    if (Read("SideOutputTray", &readable) == "False" && readable) return "FinisherTray";
    std::string paperFeature;
    const std::string pdl = Read("PDLKind");
    // Picks the feature that holds the output size: for PCL with FitToNewPage "On" it is
    // OutputPaperSize, otherwise PaperSize. Another PDL, or an unreadable deciding feature, leaves
    // the name empty.
    if (pdl == "PCL") {
        bool fitReadable = false;
        const std::string fit = Read("FitToNewPage", &fitReadable);
        if (fitReadable) paperFeature = fit == "On" ? "OutputPaperSize" : "PaperSize";
    } else if (pdl == "RKQ") {
        bool outputReadable = false;
        const std::string output = Read("OutputPaperSize", &outputReadable);
        if (outputReadable) paperFeature = output == "SameAsPaperSize" ? "PaperSize" : "OutputPaperSize";
    }
    OptionList allowed;
    if (!EvaluateMacro(kAFinisherMacro, paperFeature, &allowed)) return "FinisherTray";
    bool paperReadable = false;
    const std::string paper = Read(paperFeature.c_str(), &paperReadable);
    if (!paperReadable) return "FinisherTray";
    return std::find(allowed.begin(), allowed.end(), paper) != allowed.end() ? "FinisherTray" : "SideTray";
}

// Decides in three stages, each returning before the next: a mailbox job, then an output method,
// then the finisher. An explicit output method therefore hides staples, folds and offset stacking
// completely.
std::string CCstHandler_OutputBin::ChooseOutputBin(const FinisherState& s)
{
    std::string bin = "CenterTray";

    // Jobs kept in a mailbox go where the finisher sends them; nothing else counts.
    bool jobTypeReadable = false;
    if (Read("JobType", &jobTypeReadable) == "SaveToMailBox" && jobTypeReadable) {
        switch (s.finisher) {
        case Finisher_B:
        case Finisher_C:
        case Finisher_CBooklet:
        case Finisher_SB:
        case Finisher_C3: return "CenterTrayALT";
        case Finisher_A: return "FinisherTray";
        default: return bin;
        }
    }

    // An output method names its bin.
    if (s.outputMethod != OutputMethod_None) {
        if (s.outputMethod == OutputMethod_LargeStack) return "FinisherTray";
        if (s.outputMethod == OutputMethod_FaceUp) return "SideTray";
        // MailBin1 has code 3 and gives "MainBin1"; MailBin10 has code 12 and gives "MainBin10".
        if (s.outputMethod >= OutputMethod_MailBin1 && s.outputMethod <= OutputMethod_MailBin10)
            return "MainBin" + std::to_string(s.outputMethod - 2);
        if (s.outputMethod == OutputMethod_FaceDown)
            return s.finisher == Finisher_None && s.innerOutputTray ? "CenterTrayUpper" : "CenterTray";
        if (s.outputMethod == OutputMethod_Top) return s.finisher != Finisher_None ? "TopTray" : "CenterTray";
        if (s.outputMethod == OutputMethod_HCStack) return "HCSTray";
        return bin;
    }

    // No output method: the finisher decides.
    const bool offsetToFinisher = s.offsetStacking && !s.offsetCatchTray;
    switch (s.finisher) {
    case Finisher_None:
        if (s.stacker) return s.perfectBinding ? "PerfectBindingTray" : "HCSTopTray";
        return s.innerOutputTray ? "CenterTrayLower" : "CenterTray";
    // Offset stacking sends the job to the finisher tray only while the offset catch tray is off.
    // With OffsetCatchTray "True" and no staples the job stays in CenterTray.
    case Finisher_Light: return StaplesOnly(s.staple) || offsetToFinisher ? "FinisherTray" : "CenterTray";
    case Finisher_B: return StaplesOnly(s.staple) || offsetToFinisher ? "FinisherTray" : "CenterTrayALT";
    case Finisher_C:
    case Finisher_CBooklet:
    case Finisher_C3:
        // Later steps overwrite earlier ones. A punched job with offset stacking first gets
        // FinisherTray, but a Fold_CTri fold then turns that into FoldTray. Without punching or
        // the C3 half-sheet folds below, offset stacking has no effect.
        bin = IsCenterTrayDefaultOutput(manager_) ? "CenterTrayALT" : "TopTray";
        if (s.punch != Punch_None) bin = s.offsetStacking ? "FinisherTray" : "TopTray";
        if (s.finisher == Finisher_C3 && (s.folding == Fold_ZHalfSheetMixedSize || s.folding == Fold_ZHalfSheet))
            bin = s.offsetStacking ? "FinisherTray" : "TopTray";
        FinishingBin(s, &bin);
        return bin;
    case Finisher_D:
    case Finisher_DFold:
        if (s.perfectBinding) return "PerfectBindingTray";
        // The stacker's top tray is used only without an interposer, a half-sheet Z fold or
        // punching; coil punching is the exception and still allows it.
        if (!s.stacker) bin = "TopTray";
        else if ((s.punch != Punch_None && !s.coilPunch) || s.folding == Fold_ZHalfSheet || s.interposer)
            bin = "TopTray";
        else bin = "HCSTopTray";
        // Offset stacking counts only when no finishing step chose a bin, so a stapled booklet
        // stays in BookletTray.
        if (!FinishingBin(s, &bin) && s.offsetStacking) bin = "FinisherTray";
        return bin;
    case Finisher_SB: {
        // Unlike the finishers above, any staple setting counts here, booklet folding included.
        if (s.punch != Punch_None || s.staple != Staple_None || (s.pageLayout == 2 && s.bookletFoldStaple) ||
            s.folding == Fold_BiSingle || s.folding == Fold_BiMultiple)
            return "FinisherTray";
        if (!s.offsetStacking) return "CenterTrayALT";
        std::string type;
        // A failed attribute read counts as not meant for offset; then OffsetCatchTray "True"
        // leads to CenterTrayALT.
        bool forOffset = manager_ && SUCCEEDED(manager_->GetGlobalAttribute("*SBFinisherType:", &type)) &&
                         type == "USEFOROFFSET";
        return forOffset || !s.offsetCatchTray ? "FinisherTray" : "CenterTrayALT";
    }
    case Finisher_A: return ChooseForAFinisher();
    // Reached by an unreadable or unlisted finisher too, since both become Finisher_Other.
    default: return "CenterTray";
    }
}

// The requested feature and option are ignored: a change influences the bin only as far as the
// manager already answers with it. The result is true even when nothing is recorded or solutions
// is null.
bool CCstHandler_OutputBin::ResolveChange(void*, int, const std::string&, const std::string&,
                                          CFinalSolutionsInfo* solutions)
{
    const std::string current = Read("OutputBin");
    const std::string chosen = ChooseOutputBin(ReadFinisherState());
    // An unreadable OutputBin reads as empty, which differs from every bin name, so the chosen bin
    // is then recorded.
    if (solutions && chosen != current) solutions->SetSolution("OutputBin", chosen);
    return true;
}

}  // namespace Qvpf
