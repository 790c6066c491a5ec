/*
 * Writes the job attributes of a perfect-bound book: its sizes, cover and position shifts.
 * Generate checks the job type and the enabling switch, then LoadSettings fills the size, cut and
 * binding members, and three writers use them in a fixed order. The writers depend on that load,
 * so a failure in it ends the command before the first line. Settings that the writers read
 * themselves are optional, and one that does not read costs only the lines built from it.
 */
#include "framework/jcl/PjlPerfectBinding.h"

#include <algorithm>

#include "framework/constraints/Target.h"
#include "framework/features/PaperTexts.h"
#include "framework/jcl/PjlCommandFactory.h"
#include "framework/jcl/PjlPaper.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

namespace {


constexpr PjlWord kBindingEdges[] = {{"LeftBind", "LEFT"}, {"TopBind", "TOP"}, {"RightBind", "RIGHT"}};
constexpr PjlWord kCutMethods[] = {{"CutMinForeEdge", "FACE"}, {"CutMinThreeEdges", "FULLBLEED"}};
constexpr PjlWord kCoverPrintedSides[] = {{"None", "OFF"},
                                          {"FrontOnly", "OUTSIDE"},
                                          {"BackOnly", "INSIDE"},
                                          {"Both", "BOTH"}};

bool Read(CPJLCommand* command, const char* feature, std::string* option)
{
    option->clear();
    IDeviceModelMgr* manager = command->Manager();
    return manager && SUCCEEDED(manager->GetOption(feature, option));
}

// An integer setting in 64 bits, so that the sums and negations of the shifts below cannot overflow
// whatever number a setting holds.
bool ReadNumber(CPJLCommand* command, const char* feature, int64_t* value)
{
    int number = 0;
    IDeviceModelMgr* manager = command->Manager();
    // On failure the caller's variable keeps what it held, so a number counts as read only after a
    // true result.
    if (!manager || FAILED(manager->GetOption(feature, &number))) return false;
    *value = number;
    return true;
}

bool IsTrue(CPJLCommand* command, const char* feature) { return IsSettingEqual(command, feature, "True"); }

}  // namespace

// A size option found in the list that the device's macro yields is "FORMALSIZE", and one missing
// from it is "CUSTOM". On false the kind already holds a text, but it is not to be used.
bool CPJLCommand_PerfectBinding::ClassifySize(const char* sizeSetting, const char* macro, std::string* kind)
{
    *kind = "FORMALSIZE";
    std::string option;
    if (!Read(this, sizeSetting, &option)) return false;
    IDeviceModelMgr* manager = Manager();
    OptionList fixed;
    if (!EvaluateConstraintMacro(manager->GetDeviceDescription(), manager, macro, std::string(), &fixed))
        return false;
    if (std::find(fixed.begin(), fixed.end(), option) == fixed.end()) *kind = "CUSTOM";
    return true;
}

bool CPJLCommand_PerfectBinding::LoadSettings()
{
    IDeviceModelMgr* manager = Manager();
    // The chain stops at the first failure and leaves the later members as they were, so their
    // values count only when the whole chain is true.
    return ClassifySize("FinishingSize", "@CM_PaperSize_Fixed_PerfectBinding_FinishingPaper", &finishingKind_) &&
           ClassifySize("BodyPaperSize", "@CM_PaperSize_Fixed_PerfectBinding_BodyPaper", &bodyKind_) &&
           ClassifySize("CoverPaperSize", "@CM_PaperSize_Fixed_PerfectBinding_CoverPaper", &coverKind_) &&
           GetPaperDimension(manager, "FinishingSize", &finishing_.shortEdge, &finishing_.longEdge) &&
           GetPaperDimension(manager, "BodyPaperSize", &body_.shortEdge, &body_.longEdge) &&
           GetPaperDimension(manager, "CoverPaperSize", &cover_.shortEdge, &cover_.longEdge) &&
           Read(this, "CutMethod", &cutMethod_) && Read(this, "BindingPosition", &bindingPosition_);
}

void CPJLCommand_PerfectBinding::Generate(std::string* out)
{
    const int jobType = GetJobTypeIndex(this);
    if (jobType == kJobTypeFax || jobType == kJobTypeForm) return;
    if (!Manager() || !IsTrue(this, "EnablePerfectBinding")) return;
    // Loading comes before the first write, so a missing size, cut method or binding position
    // cannot leave a half-written set of attributes.
    if (!LoadSettings()) return;
    WriteSizeAttributes(out);
    WriteCoverAttributes(out);
    WriteShiftAttributes(out);
}

void CPJLCommand_PerfectBinding::WriteSizeAttributes(std::string* out)
{
    const char* edge = LookUpWord(kBindingEdges, bindingPosition_);
    WriteJobAttr(this, out, "PBRE", edge ? edge : "");
    if (cutMethod_ != "Auto") {
        const char* cut = LookUpWord(kCutMethods, cutMethod_);
        WriteJobAttr(this, out, "PBTC", cut ? cut : "");
    } else {
        // Trimmed automatically, the trim follows from how much smaller the finished book is than the body.
        std::string cut;
        // When this yields no word the line is left out, whereas an unknown named method above,
        // like an unknown binding position, writes an empty value.
        if (ClassifyImageableArea(body_.shortEdge, body_.longEdge, finishing_.shortEdge, finishing_.longEdge, &cut))
            WriteJobAttr(this, out, "PBTC", cut);
    }
    WriteJobAttr(this, out, "PBBP", bodyKind_);
    // Body and finished book take their width from the short edge and their height from the long
    // edge, the opposite of the cover below.
    WriteJobAttr(this, out, "PBBW", std::to_string(body_.shortEdge));
    WriteJobAttr(this, out, "PBBH", std::to_string(body_.longEdge));
    WriteJobAttr(this, out, "PBTP", finishingKind_);
    WriteJobAttr(this, out, "PBTW", std::to_string(finishing_.shortEdge));
    WriteJobAttr(this, out, "PBTH", std::to_string(finishing_.longEdge));
}

void CPJLCommand_PerfectBinding::WriteCoverAttributes(std::string* out)
{
    std::string option;
    if (Read(this, "CoverPaperPrintingOptions", &option))
        if (const char* sides = LookUpWord(kCoverPrintedSides, option)) WriteJobAttr(this, out, "PBCI", sides);
    // The cover wraps the book, so its height runs along the short edge and its width along the long one.
    WriteJobAttr(this, out, "PBCP", coverKind_);
    WriteJobAttr(this, out, "PBCH", std::to_string(cover_.shortEdge));
    WriteJobAttr(this, out, "PBCW", std::to_string(cover_.longEdge));
    if (Read(this, "CoverPaperType", &option))
        if (const char* type = FindPjlPaperTypeWord(option, /*withEnvelopeBackside=*/false))
            WriteJobAttr(this, out, "PBCQ", type);
    if (Read(this, "CoverPaperColor", &option))
        if (const char* color = FindPjlCoverColorWord(option)) WriteJobAttr(this, out, "PBCC", color);
    if (Read(this, "CoverPaperTray", &option)) {
        const PjlTrayWords* tray = FindPjlTrayWords(option);
        // Once the setting reads, the line is written even without a word: "Bypass" gives
        // "INTRAY5", "Tray5" an empty value. The cover type and colour above skip the line
        // instead.
        WriteJobAttr(this, out, "PBCT", tray && tray->coverTray ? tray->coverTray : "");
    }
}

void CPJLCommand_PerfectBinding::WriteShiftAttributes(std::string* out)
{
    const bool rightBind = bindingPosition_ == "RightBind";
    const auto number = [](int64_t value) { return std::to_string(value); };
    std::string first, second;

    if (IsTrue(this, "EnableFinishingSizeShift") && Read(this, "FinishingSizeShift_HeadTail", &first) &&
        Read(this, "FinishingSizeShift_Fore", &second)) {
        WriteJobAttr(this, out, "PBAH", first);
        WriteJobAttr(this, out, "PBAW", second);
    }

    // The image moves by the shift the user asked for and, when the printer trims automatically, by half of
    // the width it cuts off.
    const int64_t half = cutMethod_ == "Auto" ? (int64_t{body_.shortEdge} - int64_t{finishing_.shortEdge}) / 2
                                              : int64_t{0};
    // With the shift switched off the zeros stand and the four lines are still written, carrying
    // just the trim half. If it is on but a number does not read, they are left out.
    int64_t height = 0, width = 0;
    bool imageShiftRead = true;
    if (IsTrue(this, "EnableImagePositionShift"))
        imageShiftRead = ReadNumber(this, "ImagePositionShift_Height", &height) &&
                         ReadNumber(this, "ImagePositionShift_Width", &width);
    if (imageShiftRead) {
        int64_t x = 0, y = 0;
        // The binding edge decides how the shift maps to the two axes. With height 5, width 10 and
        // half 3, "RightBind" gives x 13 and y 5, "LeftBind" x 7 and y 5, and any other position x
        // -8 and y 10.
        if (rightBind) {
            x = width + half;
            y = height;
        } else if (bindingPosition_ == "LeftBind") {
            x = width - half;
            y = height;
        } else {
            x = -(height + half);
            y = width;
        }
        // The second x value is the first with its sign turned, while y is written twice
        // unchanged: x 13 gives 13 and -13.
        WriteJobAttr(this, out, "ISXO", number(x));
        WriteJobAttr(this, out, "ISXT", number(-x));
        WriteJobAttr(this, out, "ISYO", number(y));
        WriteJobAttr(this, out, "ISYT", number(y));
    }

    if (IsTrue(this, "EnableTrimAngleShift_HeadTail") && Read(this, "TrimAngleShift_Head", &first) &&
        Read(this, "TrimAngleShift_Tail", &second)) {
        // With right binding the printer takes the two angles in the other order.
        if (rightBind) std::swap(first, second);
        WriteJobAttr(this, out, "PBAT", first);
        WriteJobAttr(this, out, "PBAB", second);
    }

    int64_t value = 0;
    // Right binding turns the sign, so 4 is written as -4; the same holds for the trim position
    // below.
    if (IsTrue(this, "EnableTrimAngleShift_Fore") && ReadNumber(this, "TrimAngleShift_Fore", &value))
        WriteJobAttr(this, out, "PBAF", number(rightBind ? -value : value));
    if (IsTrue(this, "EnableTrimPositionShift") && ReadNumber(this, "TrimPositionShift_HeadTail", &value))
        WriteJobAttr(this, out, "PBAV", number(rightBind ? -value : value));

    int64_t vertical = 0, horizontal = 0;
    if (IsTrue(this, "EnableCoverPositionShift") && ReadNumber(this, "CoverPositionShift_Vertical", &vertical) &&
        ReadNumber(this, "CoverPositionShift_Horizontal", &horizontal)) {
        // Starts with the mapping for "RightBind", which also serves an unknown position. With
        // vertical 2 and horizontal 3 it gives -3 and 2, "LeftBind" gives 3 and -2, and "TopBind"
        // swaps the axes to -2 and -3.
        int64_t x = -horizontal, y = vertical;
        if (bindingPosition_ == "LeftBind") {
            x = horizontal;
            y = -vertical;
        } else if (bindingPosition_ == "TopBind") {
            x = -vertical;
            y = -horizontal;
        }
        WriteJobAttr(this, out, "PBAX", number(x));
        WriteJobAttr(this, out, "PBAY", number(y));
    }
}

namespace {

constexpr PjlCommandEntry kPerfectBindingCommands[] = {
    {"CPJLCommand_PerfectBinding", MakePjlCommand<CPJLCommand_PerfectBinding>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreatePerfectBindingCommand(std::string_view className, IDeviceModelMgr* manager,
                                                         CJobInfoRecord* record)
{
    return CreateFromTable(kPerfectBindingCommands, className, manager, record);
}

}  // namespace Qvpf
