#include "framework/jcl/PjlImageQuality.h"

#include "framework/jcl/PjlCommandFactory.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// The current option only; false (and empty) when the setting does not read.
bool Read(const CPJLCommand* command, std::string_view feature, std::string* option)
{
    option->clear();
    IDeviceModelMgr* manager = command->Manager();
    if (manager && SUCCEEDED(manager->GetOption(std::string(feature), option))) return true;
    option->clear();
    return false;
}

// The integer form of a setting; 0 when it does not read.
int ReadInteger(const CPJLCommand* command, std::string_view feature)
{
    int value = 0;
    IDeviceModelMgr* manager = command->Manager();
    if (!manager || FAILED(manager->GetOption(std::string(feature), &value))) return 0;
    return value;
}

bool IsSelectable(const CPJLCommand* command, const std::string& feature)
{
    return command->Manager() && command->Manager()->IsFeatureSelectable(feature);
}

constexpr PjlWord kRenderModes[] = {
    {"Auto", "COLOR"},
    {"DualColorRed", "COLOR"},
    {"DualColorGreen", "COLOR"},
    {"DualColorBlue", "COLOR"},
    {"DualColorCyan", "COLOR"},
    {"DualColorMagenta", "COLOR"},
    {"DualColorYellow", "COLOR"},
    {"Gray", "GRAYSCALE"},
};
constexpr PjlWord kTonerSave[] = {
    {"On", "ON"}, {"Off", "OFF"}, {"Light", "MODE1"}, {"Lighter", "MODE2"}, {"Lightest", "MODE3"},
};
constexpr PjlWord kOnOff[] = {{"On", "ON"}, {"Off", "OFF"}};
constexpr PjlWord kTransparentProcessing[] = {{"Standard", "NORMAL"}, {"ROP", "ROP"}, {"Automatic", "BOTH"}};
constexpr PjlWord kGrayGuarantee[] = {
    {"Off", "OFF"},
    {"TextOnly", "TEXT"},
    {"GraphicOnly", "GRAPHICS"},
    {"TextGraphic", "TEXTGRAPHICS"},
};

// The imagers that know a grey guarantee.
constexpr std::string_view kGrayGuaranteeImagers[] = {"Halvor", "HalvorV2", "ZERO", "TRMLED"};

// The gate most commands of the group share: a PCL or RKQ job that is neither a fax nor a form registration.
bool PrintJobOfPclOrRkq(const CPJLCommand* command)
{
    if (command->Pdl() == kPdlPostScript) return false;
    const int type = GetJobTypeIndex(command);
    return type != kJobTypeFax && type != kJobTypeForm;
}

// "@PJL SET name=word" with the word of the setting's keyword; nothing when it does not read or is not
// listed.
template <size_t N>
void WriteSetWord(const CPJLCommand* command, std::string* out, std::string_view name, std::string_view setting,
                  const PjlWord (&table)[N])
{
    std::string option;
    if (!Read(command, setting, &option)) return;
    if (const char* word = LookUpWord(table, option)) WritePJLSet(command, out, name, word, false);
}

// The job attribute with the word of the setting's keyword; nothing when it does not read or is not listed.
template <size_t N>
void WriteAttrWord(const CPJLCommand* command, std::string* out, std::string_view code, std::string_view setting,
                   const PjlWord (&table)[N])
{
    std::string option;
    if (!Read(command, setting, &option)) return;
    if (const char* word = LookUpWord(table, option)) WriteJobAttr(command, out, code, word);
}

// "ON" for "On" while the feature may be chosen, "OFF" for "Off" and for an "On" the constraint rules dim
// or hide: the printer must not apply a function the settings show as unavailable.
const char* SelectableOnOff(const CPJLCommand* command, const char* feature, bool otherKeywordsOff)
{
    std::string option;
    if (!Read(command, feature, &option)) return nullptr;
    if (option == "On") return IsSelectable(command, feature) ? "ON" : "OFF";
    if (option == "Off" || otherKeywordsOff) return "OFF";
    return nullptr;
}

}  // namespace

void CPJLCommand_RenderMode::Generate(std::string* out)
{
    if (GetJobTypeIndex(this) == kJobTypeFax) return;
    std::string option;
    if (!Read(this, "OutputColor", &option)) {
        WritePJLSet(this, out, "RENDERMODE", "GRAYSCALE", false);
        return;
    }
    if (const char* word = LookUpWord(kRenderModes, option)) WritePJLSet(this, out, "RENDERMODE", word, false);
}

void CPJLCommand_EconoMode::Generate(std::string* out)
{
    if (!PrintJobOfPclOrRkq(this)) return;
    WriteSetWord(this, out, "ECONOMODE", "TonerSave", kTonerSave);
}

void CPJLCommand_ImageEnhancement::Generate(std::string* out)
{
    if (!PrintJobOfPclOrRkq(this)) return;
    if (const char* word = SelectableOnOff(this, "ImageEnhancement", /*otherKeywordsOff=*/false))
        WritePJLSet(this, out, "RET", word, false);
}

void CPJLCommand_ColorBalance::Generate(std::string* out)
{
    if (Pdl() == kPdlPostScript) return;
    const int type = GetJobTypeIndex(this);
    if (type == kJobTypeForm) return;

    std::string option;
    const size_t start = Read(this, "ColorSwitch", &option) && option == "Mono" ? kPjlFirstBlackBalanceRow : 0;
    if (!Read(this, "AdjustColorBalance", &option) || option != "On") return;

    for (size_t row = start; row < std::size(kPjlColorBalance); ++row) {
        // A fax is sent in black: its colour toners keep their density.
        int adjustment = 0;
        if (type != kJobTypeFax || row >= kPjlFirstBlackBalanceRow)
            adjustment = ReadInteger(this, kPjlColorBalance[row].setting);
        // An adjustment the printer has no level for ends the command (compared before shifting, so that no
        // value can overflow).
        if (adjustment < -3 || adjustment > 3) return;
        WriteJobAttr(this, out, kPjlColorBalance[row].code, std::to_string(adjustment + 3));
    }
}

void CPJLCommand_BitmapSmoothing::Generate(std::string* out)
{
    if (!PrintJobOfPclOrRkq(this)) return;
    if (const char* word = SelectableOnOff(this, "BitmapSmoothing", /*otherKeywordsOff=*/true))
        WriteJobAttr(this, out, "IREC", word);
}

void CPJLCommand_Trapping::Generate(std::string* out)
{
    if (!PrintJobOfPclOrRkq(this)) return;
    WriteAttrWord(this, out, "TRAP", "Trapping", kOnOff);
}

void CPJLCommand_MtfCorrection::Generate(std::string* out)
{
    if (!PrintJobOfPclOrRkq(this)) return;
    WriteAttrWord(this, out, "DSHP", "MTFCorrection", kOnOff);
}

void CPJLCommand_TextSmoothing::Generate(std::string* out)
{
    if (!PrintJobOfPclOrRkq(this)) return;
    WriteAttrWord(this, out, "TGRT", "TextSmoothing", kOnOff);
}

void CPJLCommand_LineSmoothing::Generate(std::string* out)
{
    if (!PrintJobOfPclOrRkq(this)) return;
    WriteAttrWord(this, out, "GGRT", "LineSmoothing", kOnOff);
}

void CPJLCommand_BarcodeMode::Generate(std::string* out)
{
    if (Pdl() != kPdlRkq || !PrintJobOfPclOrRkq(this)) return;
    WriteAttrWord(this, out, "AOTB", "BarcodeMode", kOnOff);
}

void CPJLCommand_PrintAsGray::Generate(std::string* out)
{
    if (!PrintJobOfPclOrRkq(this)) return;
    if (const char* word = SelectableOnOff(this, "PrintAsGray", /*otherKeywordsOff=*/false))
        WriteJobAttr(this, out, "PBLK", word);
}

void CPJLCommand_GrayGuarantee::Generate(std::string* out)
{
    if (!PrintJobOfPclOrRkq(this)) return;
    std::string value;
    if (!Read(this, "GrayGuaranteed", &value)) return;

    std::string imager;
    if (!Read(this, "pfsst_ImagerType", &imager)) return;
    bool known = false;
    for (std::string_view name : kGrayGuaranteeImagers) known = known || imager == name;
    if (!known) return;

    std::string option;
    if (imager == "TRMLED" && Read(this, "ImageQuality", &option)) {
        // This imager guarantees grey only at standard quality, and there only with guaranteed printing.
        if (option == "Standard") {
            std::string guarantee;
            if (Read(this, "GuaranteePrint", &guarantee) && guarantee == "Off") value = "Off";
        } else if (option == "HighQuality") {
            value = "Off";
        }
    }
    if (Read(this, "OutputColor", &option) && option == "Gray") value = "Off";

    if (const char* word = LookUpWord(kGrayGuarantee, value)) WriteJobAttr(this, out, "GRGU", word);
}

void CPJLCommand_TransparentProcessing::Generate(std::string* out)
{
    if (Pdl() == kPdlPostScript || GetJobTypeIndex(this) == kJobTypeForm) return;
    WriteAttrWord(this, out, "FSCM", "TransparentProcessing", kTransparentProcessing);
}

namespace {

constexpr PjlCommandEntry kBuilders[] = {
    {"CPJLCommand_RenderMode", MakePjlCommand<CPJLCommand_RenderMode>},
    {"CPJLCommand_EconoMode", MakePjlCommand<CPJLCommand_EconoMode>},
    {"CPJLCommand_ImageEnhancement", MakePjlCommand<CPJLCommand_ImageEnhancement>},
    {"CPJLCommand_ColorBalance", MakePjlCommand<CPJLCommand_ColorBalance>},
    {"CPJLCommand_BitmapSmoothing", MakePjlCommand<CPJLCommand_BitmapSmoothing>},
    {"CPJLCommand_Trapping", MakePjlCommand<CPJLCommand_Trapping>},
    {"CPJLCommand_MtfCorrection", MakePjlCommand<CPJLCommand_MtfCorrection>},
    {"CPJLCommand_TextSmoothing", MakePjlCommand<CPJLCommand_TextSmoothing>},
    {"CPJLCommand_LineSmoothing", MakePjlCommand<CPJLCommand_LineSmoothing>},
    {"CPJLCommand_BarcodeMode", MakePjlCommand<CPJLCommand_BarcodeMode>},
    {"CPJLCommand_PrintAsGray", MakePjlCommand<CPJLCommand_PrintAsGray>},
    {"CPJLCommand_GrayGuarantee", MakePjlCommand<CPJLCommand_GrayGuarantee>},
    {"CPJLCommand_TransparentProcessing", MakePjlCommand<CPJLCommand_TransparentProcessing>},
};

}  // namespace

std::unique_ptr<CPJLCommand> CreateImageQualityCommand(std::string_view className, IDeviceModelMgr* manager,
                                                       CJobInfoRecord* record)
{
    return CreateFromTable(kBuilders, className, manager, record);
}

}  // namespace Qvpf
