// The handler that picks the output bin. Whatever changed, it works out from the committed settings
// which bin suits the installed finisher, the output method and the finishing, and proposes that bin as
// the one change of its resolution. Every other question goes to the wrapped engine.
#pragma once

#include <string>

#include "framework/constraints/CstHandler_Override.h"
#include "win/types.h"

namespace Qvpf {

class IDeviceModelMgr;

// What decides the bin, read from the current settings.
struct FinisherState {
    BYTE finisher = 15;          // FinisherCode
    BYTE stacker = 1;            // set unless "Stacker" is "False"
    BYTE outputMethod = 0xFF;    // OutputMethodCode; 0xFF for an option no rule names
    BOOL offsetCatchTray = 0;    // "OffsetCatchTray" is "True"
    BYTE offsetStacking = 1;     // "OffsetStacking" is anything but "None"
    BYTE staple = 0;             // StaplePositionCode
    BYTE pageLayout = 0;         // "None" 0, "Poster" 1, any other 2
    BOOL bookletFoldStaple = 0;  // "BookletFinishing" is "FoldAndStaple"
    BYTE punch = 0;              // PunchPositionCode
    BYTE folding = 0;            // FoldingCode
    BOOL innerOutputTray = 0;    // "InnerOutputTray" is "True"
    BOOL interposer = 0;         // a cover or separator comes from the interposer
    BOOL coilPunch = 0;          // "PunchHoleInMenu" is a coil punch
    BOOL perfectBinding = 0;     // "EnablePerfectBinding" is "True"
};

// Finisher codes of the "Finisher" options; any other option, or none, is Finisher_Other.
enum FinisherCode : BYTE {
    Finisher_None = 0,
    Finisher_Light = 1,
    Finisher_B = 2,
    Finisher_C = 3,
    Finisher_D = 4,
    Finisher_CBooklet = 5,
    Finisher_DFold = 6,
    Finisher_SB = 7,
    Finisher_A = 10,
    Finisher_Other = 15,
    Finisher_C3 = 16,
};

// Output method codes of the "OutputMethod" options ("MailBin1" to "MailBin10" are 3 to 12).
enum OutputMethodCode : BYTE {
    OutputMethod_None = 0,
    OutputMethod_LargeStack = 1,
    OutputMethod_FaceUp = 2,
    OutputMethod_MailBin1 = 3,
    OutputMethod_MailBin10 = 12,
    OutputMethod_FaceDown = 13,
    OutputMethod_Top = 14,
    OutputMethod_HCStack = 18,
    OutputMethod_Unknown = 0xFF,
};

class CCstHandler_OutputBin : public CCstHandler_Override {
public:
    // Neither the wrapped handler nor the manager is owned.
    CCstHandler_OutputBin(ICstHandler* inner, IDeviceModelMgr* manager)
        : CCstHandler_Override(inner), manager_(manager)
    {
    }

    // Ignores what changed: proposes ("OutputBin", bin) when the bin that suits the current settings is not
    // the current one. Resolves nothing through the wrapped handler; always true.
    bool ResolveChange(void* context, int contextValue, const std::string& feature, const std::string& option,
                       CFinalSolutionsInfo* solutions) override;

    // The settings that decide the bin, as committed (not the tentative values of a question).
    FinisherState ReadFinisherState();
    // The bin the rules give for the state.
    std::string ChooseOutputBin(const FinisherState& state);

private:
    std::string Read(const char* feature, bool* readable = nullptr);
    std::string ChooseForAFinisher();

    IDeviceModelMgr* manager_;
};

}  // namespace Qvpf
