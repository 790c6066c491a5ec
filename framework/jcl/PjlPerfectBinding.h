// The perfect-binding command of the PJL job header: the finished, body and cover paper sizes and whether
// each is a standard size, the binding edge and trimming, the cover's printed sides, paper type, colour and
// tray, and the fine shifts of image, trim and cover, all as private job attributes. It runs for every page
// description language; its fields are filled afresh by every run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/jcl/PjlCommand.h"

namespace Qvpf {

class CJobInfoRecord;
class IDeviceModelMgr;

class CPJLCommand_PerfectBinding : public CPJLCommand {
public:
    using CPJLCommand::CPJLCommand;

    // Writes nothing for fax and form jobs, without "EnablePerfectBinding" "True", or when a size or the
    // cut and binding settings cannot be had.
    void Generate(std::string* out) override;

    // Fills the fields below; false at the first step that fails.
    bool LoadSettings();
    // "FORMALSIZE" when the size setting's option is one the constraint macro yields, else "CUSTOM"; false
    // when the setting cannot be read or the macro cannot be evaluated.
    bool ClassifySize(const char* sizeSetting, const char* macro, std::string* kind);

private:
    // Sizes are {short edge, long edge} in tenths of a millimetre.
    struct Size {
        int32_t shortEdge = 0;
        int32_t longEdge = 0;
    };

    void WriteSizeAttributes(std::string* out);
    void WriteCoverAttributes(std::string* out);
    void WriteShiftAttributes(std::string* out);

    std::string finishingKind_;
    std::string coverKind_;
    std::string bodyKind_;
    Size finishing_;
    Size cover_;
    Size body_;
    std::string cutMethod_;
    std::string bindingPosition_;
};

// A new command of this group by its class name; null for a name the group does not build.
std::unique_ptr<CPJLCommand> CreatePerfectBindingCommand(std::string_view className, IDeviceModelMgr* manager,
                                                         CJobInfoRecord* record);

}  // namespace Qvpf
