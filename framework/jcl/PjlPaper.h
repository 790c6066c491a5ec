// The paper, tray and media commands of the PJL job header: input tray and tray switching, paper type of the
// trays and of the bypass tray, paper colour, bypass feed direction, duplex and binding, sheets inserted
// between copies and transparencies, separator sheets, tray substitution, image extension and blank-page
// skipping. They write only for PCL and RKQ jobs; each reads its settings afresh on every run and keeps
// nothing. Also the tray, paper-type and paper-colour words that the perfect-binding command shares.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

class CJobInfoRecord;
class IDeviceModelMgr;

// Job attribute "TRCH": automatic tray switching, on only for the "Auto" input bin.
class CPJLCommand_AutoTraySwitch : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Job attribute "INPT": the input tray of a printer (not of other device types), unless the paper type is
// "None".
class CPJLCommand_InputTray : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Job attribute "MSIP": the paper type of the bypass tray.
class CPJLCommand_BypassPaperType : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Job attribute "APSP": the paper type; always "OFF" for a mailbox job.
class CPJLCommand_PaperType : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// "@PJL SET MEDIACOLOR=": the paper colour.
class CPJLCommand_MediaColor : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Variable "PAPERDIRECTION": the bypass tray's feed edge from the paper's orientation and the printer's
// feed direction.
class CPJLCommand_PaperDirection : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Variables "DUPLEX" and "BINDING", in this order.
class CPJLCommand_Duplex : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Variables "SLIPSHEET" and "SLIPSHEETFEEDER": sheets between copies (PCL) or transparencies (RKQ).
class CPJLCommand_SlipSheet : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Job attribute "SPRT": the tray of the separator sheets.
class CPJLCommand_Separators : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Job attribute "SPSE": what the printer does when the chosen tray runs out.
class CPJLCommand_SubstituteTray : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Job attribute "IEXT": whether the image reaches the edge of the sheet. Written for fax jobs too.
class CPJLCommand_ImageExtend : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Job attribute "SBKP": whether blank pages are skipped. Written for fax jobs too.
class CPJLCommand_SkipBlankPages : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;
    void Generate(std::string* out) override;
};

// Writes the variable "SLIPSHEETFEEDER" from "OHPPaperTray"; a tray without a feeder word writes nothing.
void WriteSlipSheetFeeder(CPJLCommand* command, std::string* out);

// The printer words of a tray option, one per command that names trays. Null: the option writes nothing
// (for the cover tray: an empty value).
struct PjlTrayWords {
    const char* option;
    const char* inputTray;        // "INPT"
    const char* separators;       // "SPRT"
    const char* slipSheetFeeder;  // "SLIPSHEETFEEDER"
    const char* coverTray;        // "PBCT" of the perfect-binding command
};
// The row of a tray option, or null for an option no command knows.
const PjlTrayWords* FindPjlTrayWords(std::string_view option);

// The printer word of a paper type, or null for an unknown one. withEnvelopeBackside false leaves out
// "EnvelopeBackside", as the tray paper type and the cover paper type do; the bypass tray knows it.
const char* FindPjlPaperTypeWord(std::string_view option, bool withEnvelopeBackside);

// The printer word of a paper colour, or null: the job's paper colour says "UNKNOWN" for "Auto", the cover
// paper colour "UNSPECIFIED".
const char* FindPjlMediaColorWord(std::string_view option);
const char* FindPjlCoverColorWord(std::string_view option);

// A new command of this group by its class name; null for a name the group does not build.
std::unique_ptr<CPJLCommand> CreatePaperCommand(std::string_view className, IDeviceModelMgr* manager,
                                                CJobInfoRecord* record);

}  // namespace Qvpf
