// The installable options of the model from the values the printer reports: each rule asks the device for
// one or more values and puts the option it selects into the pending options, which the query then checks
// against the administrator's locks and writes together. A value the device does not answer leaves its
// rule without a pending value (or with its stated default); a number that does not fit the setting it
// goes to is dropped in the same way.
#include <cstdio>
#include <cstring>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/devquery/KVRInfomationControl.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {
namespace {

// Rows whose pending value is the boolean text of one device value.
struct BooleanRow {
    // Serves twice: the entry of the installable list that triggers the row, and the key under
    // which the answer is pended.
    const char* feature;
    // The name the device is asked for. It often differs from the feature, so the two columns must
    // not be swapped.
    const char* value;
};
constexpr BooleanRow kBooleanRows[] = {
    {"RamDisk", "RamDisk"},
    {"DuplexOption", "DuplexModule"},
    {"SeparatorsCoversTray", "FinisherInterposer"},
    {"SideOutputTray", "OutTraySide"},
    {"BookletTray", "FinisherBooklet"},
    {"TriFoldOutputTray", "FinisherFolder"},
    {"TrimmerSquareFold", "TrimmerSquareFold"},
    {"CoilPunch", "GBCPuncher"},
    {"InnerOutputTray", "OutTrayCenter2"},
    {"MailboxTray", "OutTrayMailBox"},
    {"FaxModule", "FAXUnit"},
    {"Stacker", "OutTrayHCS"},
    {"PerfectBinder", "PerfectBinder"},
};

// Rows whose pending value is "True" or "False" by one integer device value.
enum class Test { EqualsOne, EqualsTwo, NotZero, Above998 };
// A row gives a yes or no only when the device answers; a failed read pends nothing rather than
// "False".
struct IntegerRow {
    const char* feature;
    const char* value;
    Test test;
};
// The test turns the number into the text: FAXMaxSpeedDial 999 pends PhonebookExpansion as "True"
// and 998 as "False", while FAXType must be exactly 2 for FaxKit2 to be "True".
constexpr IntegerRow kIntegerRows[] = {
    {"EnvelopeTraySetting", "EnvelopeTraySetting", Test::EqualsOne},
    {"EnvelopeFuser", "UseEnvelopeAsPaperType", Test::EqualsOne},
    {"SmallSizeFeederSetting", "SmallTraySetting", Test::EqualsOne},
    {"FaxKit2", "FAXType", Test::EqualsTwo},
    {"PhonebookExpansion", "FAXMaxSpeedDial", Test::Above998},
    {"CancelGlossLimitation", "PrintLimitedOffCoating1", Test::NotZero},
    {"SpeedModeSetting", "SpeedModeSetting", Test::NotZero},
    {"UseSpecialPaper", "LongSizePrintDetection", Test::EqualsOne},
};

// Indexed by the device value minus one, so the order is part of the mapping: 3 selects "Legal13".
// A new entry also needs the range test in MapInstalledOptions widened.
constexpr const char* kRegionalPaper[] = {"Mm", "Inch", "Legal13", "Kai", "Legal"};  // values 1 to 5

// One table serves both ways of asking for the high capacity feeder: MapHcfTray reads patternA and
// MapHcfTrayPatternB reads patternB, and both give the same option names.
struct HcfRow {
    const char* patternA;
    // Either name selects the option; a null pointer marks an unused slot, which the reader must
    // skip.
    const char* patternB[2];
    const char* option;
};
// The order is a priority, because the first row that the device confirms ends the search: if both
// InTrayHCF and InTrayHCF2 are true, the result is "HCF1".
constexpr HcfRow kHcfRows[] = {
    {"InTrayHCF", {"InTrayExistHCF", nullptr}, "HCF1"},
    {"InTrayHCF2", {"InTrayExistHCF2", nullptr}, "HCF2"},
    {"InTrayHCFA3", {"InTrayExistHCFA3", nullptr}, "HCF1A3"},
    {"InTrayHCFA3_2", {"InTrayExistHCFPF35", "InTrayExistHCFPF32"}, "HCF2A3"},
    {"InTrayHCF3_1", {"InTrayExistHCFPF31", nullptr}, "HCF1A3_31"},
};

struct FinisherType {
    int32_t type;
    const char* option;
};
// Type 5 is left out on purpose of the lookup, since its option also depends on the folder and is
// chosen in MapFinisher. Types 6 and 8 share one option, and a type found in neither place becomes
// "None".
constexpr FinisherType kFinisherTypes[] = {{2, "BFinisher"},  {4, "CFinisher"}, {6, "AFinisher"},
                                           {7, "SBFinisher"}, {8, "AFinisher"}, {9, "C3Finisher"}};

struct Diffusion {
    const char* value;
    const char* feature;
};
// These rows do not depend on the installable list: MapDiffusionValues asks for each of them on
// every configuration.
constexpr Diffusion kDiffusionRows[] = {
    {"DiffusionValueOfInitialLightK", "Config_DiffusionValue_BlackLow"},
    {"DiffusionValueOfInitialLightC", "Config_DiffusionValue_CyanLow"},
    {"DiffusionValueOfInitialLightM", "Config_DiffusionValue_MagentaLow"},
    {"DiffusionValueOfInitialNormalK", "Config_DiffusionValue_BlackMid"},
    {"DiffusionValueOfInitialNormalC", "Config_DiffusionValue_CyanMid"},
    {"DiffusionValueOfInitialNormalM", "Config_DiffusionValue_MagentaMid"},
    {"DiffusionValueOfInitialDarkK", "Config_DiffusionValue_BlackHigh"},
    {"DiffusionValueOfInitialDarkC", "Config_DiffusionValue_CyanHigh"},
    {"DiffusionValueOfInitialDarkM", "Config_DiffusionValue_MagentaHigh"},
};

// The largest numbers that the two-digit and three-digit texts can hold.
constexpr int32_t kTwoDigitMax = 99;
constexpr int32_t kBookletMax = 999;
constexpr size_t kRomLimitMaxLength = 31;

// The spelling matters beyond the settings: MapFinisher and MapC3TopTrayOffset compare the text
// from ReadBooleanText with "True".
const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// "PermissionMailbox" followed by 1 to 10 in decimal without a leading zero: that number, else 0.
int MailboxPermissionNumber(const std::string& entry)
{
    static const std::string kPrefix = "PermissionMailbox";
    if (entry.size() <= kPrefix.size() || entry.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
    const std::string digits = entry.substr(kPrefix.size());
    // Comparing whole texts instead of parsing a number refuses "01", "5x" and "11" alike, so the
    // result can be used directly as a bit position plus one.
    for (int n = 1; n <= 10; ++n)
        if (digits == std::to_string(n)) return n;
    return 0;
}

// "a.b.c" as a << 16 | b << 8 | c; 0 for a text longer than 31 characters.
uint32_t ParseRomLimit(const std::string& text)
{
    if (text.size() > kRomLimitMaxLength) return 0;
    // Starting from zero lets a short text stand for a full version: "2.1" counts as 2.1.0.
    uint32_t parts[3] = {};
    size_t start = 0;
    // A text that ends in a dot leaves start equal to its size, which substr still accepts as an
    // empty part. Anything after a third dot is ignored.
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        size_t dot = text.find('.', start);
        parts[i] = StringToUInt(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Built in the same way as the device's version in MapRomVersion, so that the two compare as
    // plain numbers: "1.2.3" gives 65536 + 512 + 3 = 66051.
    return (parts[0] << 16) + (parts[1] << 8) + parts[2];
}

}  // namespace

// Has three outcomes: "True", "False", or an empty text when the device gives no answer. Callers
// rely on the empty text to tell "no" from "unknown".
std::string CKVRInfomationControl::ReadBooleanText(const char* name, uint16_t index)
{
    int16_t value = 0;
    if (!IsKvrSuccess(client_.QVZKVR_GetValueBoolean(device_, name, index, &value))) return std::string();
    return TrueFalse(value != 0);
}

// Writes *value even on failure, as false, so a caller that treats no answer as "not fitted" may
// ignore the result. The optional status receives the raw code for callers that must tell failures
// apart.
bool CKVRInfomationControl::ReadBoolean(const char* name, bool* value, int32_t* status)
{
    int16_t answer = 0;
    const int32_t s = client_.QVZKVR_GetValueBoolean(device_, name, 0, &answer);
    if (status) *status = s;
    *value = IsKvrSuccess(s) && answer != 0;
    return IsKvrSuccess(s);
}

// Unlike ReadBoolean, this leaves *value untouched on failure, so a caller must test the result or
// set a starting value first.
bool CKVRInfomationControl::ReadInteger(const char* name, int32_t* value, uint16_t index)
{
    int32_t answer = 0;
    if (!IsKvrSuccess(client_.QVZKVR_GetValueInteger(device_, name, index, &answer))) return false;
    *value = answer;
    return true;
}

void CKVRInfomationControl::MapBooleanOption(const std::string& feature, const char* name)
{
    std::string text = ReadBooleanText(name);
    if (!text.empty()) pending_[feature] = text;
}

// Empty when the attribute is missing or has no values; callers that pend the result directly then
// pend an empty text.
std::string CKVRInfomationControl::FirstDefaultOption(const std::string& feature)
{
    std::vector<std::string> values;
    if (FAILED(data_->GetFeatureAttribute(feature, "DefaultOption", &values)) || values.empty()) return std::string();
    return values.front();
}

// Each entry is run past every rule, and the rules are independent tests rather than an else
// chain. The tray rules depend on trayPatternB_ and on the tray counts, which
// ApplyDeviceConfiguration sets before it calls this.
void CKVRInfomationControl::MapInstalledOptions(const std::vector<std::string>& list)
{
    for (const std::string& entry : list) {
        int32_t n = 0;
        if (entry == "ROMVersion") MapRomVersion();
        if (entry == "HardDisk") {
            const std::string text = ReadBooleanText("HardDisk");
            // One answer feeds two settings; without an answer neither is pended, so they cannot
            // drift apart here.
            if (!text.empty()) pending_["HardDisk"] = pending_["HardDisk_KVR"] = text;
        }
        for (const BooleanRow& row : kBooleanRows)
            if (entry == row.feature) MapBooleanOption(row.feature, row.value);
        for (const IntegerRow& row : kIntegerRows) {
            // The name is tested first, so the device is asked only for values whose feature is
            // listed.
            if (entry != row.feature || !ReadInteger(row.value, &n)) continue;
            const bool yes = row.test == Test::EqualsOne   ? n == 1
                             : row.test == Test::EqualsTwo ? n == 2
                             : row.test == Test::NotZero   ? n != 0
                                                           : n > 998;
            pending_[row.feature] = TrueFalse(yes);
        }
        if (entry == "InstalledMemory") MapInstalledMemory();
        if (entry == "TrayComposition") trayPatternB_ ? MapTrayCompositionPatternB() : MapTrayComposition();
        if (entry == "OffsetCatchTray") {
            // Both questions must be answered. The catch tray counts as offset only when no
            // finisher is present: OffsetCatch true with Finisher true gives "False".
            bool offset = false, finisher = false;
            if (ReadBoolean("OffsetCatch", &offset) && ReadBoolean("Finisher", &finisher))
                pending_[entry] = TrueFalse(offset && !finisher);
        }
        if (entry == "C3FinTopTray_Offset") MapC3TopTrayOffset();
        if (entry == "HCFTray") trayPatternB_ ? MapHcfTrayPatternB() : MapHcfTray();
        if (entry == "Finisher") MapFinisher();
        if (entry == "HolePunchingSettings") MapHolePunching();
        if (entry == "MaxBookletNumber") MapMaxBookletNumber();
        // The bits work in reverse: a set bit takes the permission away. With a value of 5 (binary
        // 101), mailboxes 1 and 3 get "False" and mailbox 2 gets "True". An entry that is no
        // mailbox gives 0 and skips the device read.
        if (const int mailbox = MailboxPermissionNumber(entry); mailbox && ReadInteger("MonopolyMailboxBin", &n))
            pending_[entry] = TrueFalse((static_cast<uint32_t>(n) & (1u << (mailbox - 1))) == 0);
        // The range test also guards the array index below; a value outside 1 to 5 leaves the
        // setting without a pending value.
        if (entry == "RegionalPaperSetting" && ReadInteger("PaperSizeGroupSetting", &n) && n >= 1 && n <= 5)
            pending_[entry] = kRegionalPaper[n - 1];
        if (entry == "SwitchPaperSize" && ReadInteger("PaperSize8KSetting", &n))
            pending_[entry] = n == 1 ? "Taiwan" : "GCO";
        // The setting holds two digits: a number beyond them is not a length the printer can ask for.
        if (entry == "MinDigitPasscode" && ReadInteger("MinPasswordLength", &n) && n >= 0 && n <= kTwoDigitMax)
            pending_[entry] = std::to_string(n);
        if (entry == "SelectAccountingID" && ReadInteger("UserPromptSetting", &n))
            pending_[entry] = n == 0 ? "None" : n == 1 ? "UserID" : n == 2 ? "AccountID" : "Both";
        if (entry == "NormalPaperCreepSize") MapCreepSize(entry, "TrimmingShiftValueStationaryPaper");
        if (entry == "ThickPaperCreepSize") MapCreepSize(entry, "TrimmingShiftValueThickPaper");
    }
}

// Picks the first option whose limit lies above the device's version, so the model must list the
// options by rising limit. With limits 1.2.0 and 1.5.0 before a last option, version 1.3.7 takes
// the second one and 1.6.0 the last.
void CKVRInfomationControl::MapRomVersion()
{
    int32_t major = 0, minor = 0, revision = 0;
    if (!ReadInteger("PrinterRomVersionMajor", &major) || !ReadInteger("PrinterRomVersionMinor", &minor) ||
        !ReadInteger("PrinterRomVersionRevision", &revision))
        return;
    const uint32_t version =
        (static_cast<uint32_t>(major) << 16) + (static_cast<uint32_t>(minor) << 8) + static_cast<uint32_t>(revision);
    // A version of zero is treated as no answer; otherwise it would fall below the first limit and
    // select the oldest option.
    if (version == 0) return;
    std::vector<std::string> options;
    if (FAILED(data_->EnumOptions("ROMVersion", &options, 0)) || options.empty()) return;
    for (const std::string& option : options) {
        // The last option takes whatever is left, so its limit is not read. A model with a single
        // option therefore gets it for any nonzero version.
        if (option == options.back()) {
            pending_["ROMVersion"] = option;
            return;
        }
        const uint32_t limit = GetRomLimit(option);
        // A missing or unreadable limit ends the search with nothing pended, instead of moving on
        // to a later option that may not fit.
        if (limit == 0) return;
        // The limit is exclusive: a version equal to it belongs to a later option.
        if (version < limit) {
            pending_["ROMVersion"] = option;
            return;
        }
    }
}

// Zero stands for "no usable limit", whether the attribute is absent, empty or too long, and
// MapRomVersion stops on it.
uint32_t CKVRInfomationControl::GetRomLimit(const std::string& option)
{
    std::vector<std::string> values;
    if (FAILED(data_->GetOptionAttribute("ROMVersion", option, "*Brevant_ROMLimit:", &values)) || values.empty())
        return 0;
    return ParseRomLimit(values.front());
}

// Looks for an option whose mapped megabytes equal the reported size exactly; there is no rounding
// to the nearest. With options for 512 and 1024, a report of 768 pends nothing. A negative size is
// excluded before the cast, which would turn it into a large positive number.
void CKVRInfomationControl::MapInstalledMemory()
{
    int32_t size = 0;
    if (!ReadInteger("MemorySizeInMByte", &size)) return;
    std::vector<std::string> options;
    if (FAILED(data_->EnumOptions("InstalledMemory", &options, 0))) return;
    for (const std::string& option : options) {
        std::vector<std::string> values;
        uint32_t megabytes = 0;
        if (SUCCEEDED(data_->GetOptionAttribute("InstalledMemory", option, "*DdmMap:", &values)) && !values.empty() &&
            ParseUnsigned(values.front().c_str(), &megabytes) && size >= 0 &&
            megabytes == static_cast<uint32_t>(size)) {
            pending_["InstalledMemory"] = option;
            return;
        }
    }
}

// Keeps the order of the model's list and leaves out options whose state is HIDE. A failed
// enumeration gives an empty list, which callers treat as nothing being offered.
std::vector<std::string> CKVRInfomationControl::VisibleOptions(const std::string& feature)
{
    std::vector<std::string> options;
    if (FAILED(data_->EnumOptions(feature, &options, 0))) return {};
    std::vector<std::string> visible;
    for (const std::string& option : options)
        if (!IsOptionHidden(feature, option)) visible.push_back(option);
    return visible;
}

// The states are collected again for each option asked about. When they cannot be collected, the
// option counts as visible.
bool CKVRInfomationControl::IsOptionHidden(const std::string& feature, const std::string& option)
{
    CCstOptionsInfo states;
    if (!data_->CollectOptionStates(nullptr, 0, feature, &states)) return false;
    for (const OptionStateEntry& e : states.GetList())
        if (e.option == option && e.level == HIDE) return true;
    return false;
}

void CKVRInfomationControl::MapTrayComposition()
{
    const std::vector<std::string> remaining = VisibleOptions("TrayComposition");
    auto has = [&](const char* option) {
        for (const std::string& o : remaining)
            if (o == option) return true;
        return false;
    };
    // The results of the reads below are ignored on purpose: a tray the device does not answer for
    // stays false and counts as not fitted.
    bool ex1 = false, ex2 = false, ex2hcf = false, ex3 = false, ex3hcf = false;
    ReadBoolean("InTrayEx1", &ex1);
    ReadBoolean("InTrayEx2", &ex2);
    ReadBoolean("InTrayEx2HCF", &ex2hcf);
    ReadBoolean("InTrayEx3", &ex3);
    ReadBoolean("InTrayEx3HCF", &ex3hcf);
    std::string value;
    int32_t trays = 0;
    // Tested from the largest set-up down, since a bigger one may also report the smaller units.
    // The second extra tray means "3Tray" only where the model still offers it, else "4Tray".
    if (ex2hcf || ex3hcf) value = "4TrayHC";
    else if (ex3) value = "4Tray";
    else if (ex2) value = has("3Tray") ? "3Tray" : "4Tray";
    else if (ex1) value = GetCabinetComposition();
    else if (ReadInteger("NumberOfInputTray", &trays) && trays == 2 && has("1Tray")) value = "1Tray";
    // Reached with an empty value when no rule matched or the cabinet question failed. The default
    // is pended even if it is empty itself.
    if (value.empty()) value = FirstDefaultOption("TrayComposition");
    pending_["TrayComposition"] = value;
}

// Tells the two-tray set-ups apart by whether the InTrayExistSTM value is true. A device that
// reports the value as not available counts as "2Tray"; any other failure gives an empty text, and
// the callers then fall back to the default.
std::string CKVRInfomationControl::GetCabinetComposition()
{
    bool stm = false;
    int32_t status = QVZKVR_E_FAIL;
    ReadBoolean("InTrayExistSTM", &stm, &status);
    if (IsKvrSuccess(status)) return stm ? "2Tray" : "2TrayCabinet";
    if (status == QVZKVR_E_NOTAVAILABLE) return "2Tray";
    return std::string();
}

// Works from the number of trays instead of one flag per tray: the trays that belong to high
// capacity feeders are subtracted, and the rest selects the composition. With 6 trays and
// InTrayExistHCF2 true, 6 - 2 = 4 gives "3Tray".
void CKVRInfomationControl::MapTrayCompositionPatternB()
{
    std::string value;
    if (IsKvrSuccess(trayCountExStatus_) || IsKvrSuccess(trayCountStatus_)) {
        bool hcf = false, hcf2 = false, hcfA3 = false, pf35 = false, pf32 = false, pf31 = false;
        ReadBoolean("InTrayExistHCF", &hcf);
        ReadBoolean("InTrayExistHCF2", &hcf2);
        ReadBoolean("InTrayExistHCFA3", &hcfA3);
        ReadBoolean("InTrayExistHCFPF35", &pf35);
        ReadBoolean("InTrayExistHCFPF32", &pf32);
        ReadBoolean("InTrayExistHCFPF31", &pf31);
        // The groups do not add up: a two-tray feeder wins over a one-tray feeder when both are
        // reported.
        const int feeders = (hcf2 || pf35 || pf32) ? 2 : (hcf || hcfA3 || pf31) ? 1 : 0;
        bool ttm = false;
        switch (trayCount_ - feeders) {
        case 2: value = "1Tray"; break;
        case 3: value = GetCabinetComposition(); break;
        case 4: value = "3Tray"; break;
        case 5: value = ReadBoolean("InTrayExistTTM", &ttm) && ttm ? "4TrayHC" : "4Tray"; break;
        default: break;
        }
    }
    // Here the result is checked against the visible options, whichever case produced it; a hidden
    // or unlisted composition is replaced by the default.
    bool listed = false;
    for (const std::string& o : VisibleOptions("TrayComposition")) listed = listed || o == value;
    if (!listed) value.clear();
    if (value.empty()) value = FirstDefaultOption("TrayComposition");
    pending_["TrayComposition"] = value;
}

// No answer counts as no feeder, so this pends "None" even when the device answers none of the
// questions.
void CKVRInfomationControl::MapHcfTray()
{
    for (const HcfRow& row : kHcfRows) {
        bool on = false;
        if (ReadBoolean(row.patternA, &on) && on) {
            pending_["HCFTray"] = row.option;
            return;
        }
    }
    pending_["HCFTray"] = "None";
}

void CKVRInfomationControl::MapHcfTrayPatternB()
{
    for (const HcfRow& row : kHcfRows) {
        for (const char* name : row.patternB) {
            bool on = false;
            if (name && ReadBoolean(name, &on) && on) {
                pending_["HCFTray"] = row.option;
                return;
            }
        }
    }
    pending_["HCFTray"] = "None";
}

// Without a finisher type nothing is pended. The folder is asked for only when the model lists
// "DFinisherFold", so on other models its text stays empty and the fold tray is not touched here.
void CKVRInfomationControl::MapFinisher()
{
    int32_t type = 0;
    if (!ReadInteger("FinisherType", &type)) return;
    std::string folder;
    std::vector<std::string> options;
    if (SUCCEEDED(data_->EnumOptions("Finisher", &options, 0)))
        for (const std::string& o : options)
            if (o == "DFinisherFold") folder = ReadBooleanText("FinisherFolder");
    std::string value = "None";
    // Type 5 covers two options, told apart by the folder; an unanswered folder gives "DFinisher".
    if (type == 5) value = folder == "True" ? "DFinisherFold" : "DFinisher";
    for (const FinisherType& f : kFinisherTypes)
        if (f.type == type) value = f.option;
    pending_["Finisher"] = value;
    // The boolean table can pend this same key from the same device value when the list names
    // TriFoldOutputTray.
    if (!folder.empty()) pending_["TriFoldOutputTray"] = folder;
}

void CKVRInfomationControl::MapHolePunching()
{
    bool h2 = false, h3 = false, h4 = false, h24 = false, h23 = false;
    ReadBoolean("FinisherPunchHole2", &h2);
    ReadBoolean("FinisherPunchHole3", &h3);
    ReadBoolean("FinisherPunchHole4", &h4);
    ReadBoolean("FinisherPunchHole2_4", &h24);
    ReadBoolean("FinisherPunchHole2_3", &h23);
    const char* value = "None";
    // The combined values decide first, then combinations of the single ones. With 2, 3 and 4
    // holes all reported singly, the 3 is tested before the 4 and the result is "2_3_Holes".
    if (h24) value = "2_4_Holes";
    else if (h23) value = "2_3_Holes";
    else if (h2) value = h3 ? "2_3_Holes" : h4 ? "2_4_Holes" : "2_Holes";
    else if (h3) value = h4 ? "3_4Holes" : "3_Holes";
    else if (h4) value = "4_Holes";
    pending_["HolePunchingSettings"] = value;
}

void CKVRInfomationControl::MapC3TopTrayOffset()
{
    // Stays "False" for other finisher types and for failed reads, so this rule pends a value in
    // each case.
    std::string value = "False";
    int32_t type = 0, trays = 0;
    // The output trays are walked only as far as a count the printer can have.
    if (ReadInteger("FinisherType", &type) && type == 9 && ReadInteger("NumberOfOutputTray", &trays)) {
        // Caps the number of device reads at kMaxTrayCount; a negative count makes the loop run
        // zero times.
        const int32_t last = trays < kMaxTrayCount ? trays : kMaxTrayCount;
        for (int32_t i = 0; i < last; ++i) {
            char name[kQvzKvrTextSize] = {};
            // The same index must be used for the name and for the offset question, as it ties the
            // two answers to one tray.
            const auto index = static_cast<uint16_t>(i);
            if (!IsKvrSuccess(client_.QVZKVR_GetValueString(device_, "OutputTrayName", index, name))) continue;
            if (std::strcmp(name, "Right Top Tray") != 0) continue;
            if (ReadBooleanText("OutputOffsetStacking", index) == "True") value = "True";
            // The first tray with this name decides, even if its offset answer is "False" or
            // missing.
            break;
        }
    }
    pending_["C3FinTopTray_Offset"] = value;
}

void CKVRInfomationControl::MapMaxBookletNumber()
{
    int32_t count = 0;
    if (!ReadInteger("FinisherBookletImpression", &count)) return;
    std::vector<std::string> values;
    uint32_t maximum = 0;
    // Lowers the count to the model's maximum: 50 with a maximum of 30 gives "MaxBookletNum_30".
    // The comparison is made in 64 bits so that a negative count stays negative and is dropped
    // below. Without a usable maximum the count is kept as reported.
    if (SUCCEEDED(data_->GetFeatureAttribute("MaxBookletNumber", "*MaxValue:", &values)) && !values.empty() &&
        ParseUnsigned(values.front().c_str(), &maximum) && maximum <= 0xFFFF && static_cast<int64_t>(count) > maximum)
        count = static_cast<int32_t>(maximum);
    // Three digits at most; a count outside them names no option of the feature.
    if (count < 0 || count > kBookletMax) return;
    pending_["MaxBookletNumber"] = "MaxBookletNum_" + std::to_string(count);
}

void CKVRInfomationControl::MapCreepSize(const std::string& feature, const char* deviceValue)
{
    std::string trimmer;
    int32_t value = 0;
    // The stored trimmer setting decides, not a pending one, because pending values are written
    // only after the mapping has ended. Without the trimmer, or without an answer, the feature
    // goes back to its default.
    if (SUCCEEDED(data_->GetOption("TrimmerSquareFold", &trimmer)) && trimmer == "True" &&
        ReadInteger(deviceValue, &value)) {
        pending_[feature] = std::to_string(value);
        return;
    }
    pending_[feature] = FirstDefaultOption(feature);
}

// Runs whatever the installable list holds. Only the second bit counts: 2 and 3 give "On", 1 and 4
// give "Off".
void CKVRInfomationControl::MapDualColorPrint()
{
    int32_t setting = 0;
    if (ReadInteger("PrintLimitedColorSetting", &setting)) {
        pending_["DualColorPrint"] = (setting & 0x02) ? "On" : "Off";
        return;
    }
    // Unlike FirstDefaultOption with a direct assignment, a missing default leaves the setting
    // without a pending value.
    std::vector<std::string> values;
    if (SUCCEEDED(data_->GetFeatureAttribute("DualColorPrint", "DefaultOption", &values)) && !values.empty())
        pending_["DualColorPrint"] = values.front();
}

void CKVRInfomationControl::MapDiffusionValues()
{
    for (const Diffusion& row : kDiffusionRows) {
        int32_t value = 0;
        if (!ReadInteger(row.value, &value)) continue;
        // Must come before the range test, which would otherwise drop -1 as negative instead of
        // storing it as 0.
        if (value == -1) value = 0;
        // Two digits: a value beyond them is not one the setting can hold.
        if (value < 0 || value > kTwoDigitMax) continue;
        pending_[row.feature] = std::to_string(value);
    }
}

}  // namespace Qvpf
