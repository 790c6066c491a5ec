/*
 * Turns one section of an INI configuration into display states, default options and enforced
 * options, kept in three maps keyed by feature name. The constructor loads the section: macro
 * lines are expanded, then every setting of the form alias.kind=value goes through AddLine, where
 * the first entry for a feature and kind wins. After that the maps are only read. GenerateText
 * writes them out as feature and constraint blocks, WriteConstraints puts that text into a
 * temporary file, and the lookup methods answer from the maps, some also comparing with the
 * current option of a data manager.
 */
#include "framework/settings/PreConfigInfo.h"

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/QvFile.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/file.h"
#include "win/handle.h"
#include "win/ini.h"

namespace Qvpf {

namespace {

// Folds only the ASCII letters, so the result does not depend on the locale and the other bytes of
// a UTF-8 text must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string Trim(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

// A switch line of the configuration that stands for up to four settings; unused places are null
// and Load skips them.
struct Macro {
    const char* name;
    const char* lines[4];
};

// The settings are written as configuration lines and take the same way through AddLine:
// "ColorMode.enforced=gray" becomes "1" and ends as OutputColor = Gray.
constexpr Macro kMacros[] = {
    {"SECURE_PRINT", {"JobType.display=dimout", "JobType.enforced=secure_print", "Option_HardDisk.display=dimout",
                      "Option_HardDisk.enforced=on"}},
    {"MONOCOLOR_PRINT", {"ColorMode.display=dimout", "ColorMode.enforced=gray", nullptr, nullptr}},
    {"BANNER_PRINT", {"BannerSheet.display=dimout", "BannerSheet.enforced=1", nullptr, nullptr}},
    {"DUPLEX_PRINT_LONG", {"Duplex.display=dimout", "Duplex.enforced=1", "Option_Duplex.display=dimout",
                           "Option_Duplex.enforced=on"}},
    {"DUPLEX_PRINT_SHORT", {"Duplex.display=dimout", "Duplex.enforced=2", "Option_Duplex.display=dimout",
                            "Option_Duplex.enforced=on"}},
};

struct ValueWord {
    const char* word;
    const char* number;
};

// One list serves all aliases, so a word yields just a number and the alias's own table gives it
// its meaning: "on" becomes "1", which is True for Option_HardDisk and On for Fonttype. A word has
// to suit its alias: "none" is "2", None for BannerSheet, while Duplex has "none_duplex" for its
// "0".
constexpr ValueWord kValueWords[] = {
    {"on", "1"}, {"off", "0"}, {"true", "1"}, {"false", "0"}, {"auto_color", "0"}, {"gray", "1"}, {"color", "2"},
    {"hide", "0"}, {"dimout", "1"}, {"show", "2"}, {"normal_print", "0"}, {"secure_print", "1"},
    {"sample_print", "2"}, {"box_print", "3"}, {"delay_print", "4"}, {"dfax_print", "5"}, {"use_setting", "0"},
    {"start_page", "1"}, {"none", "2"}, {"none_duplex", "0"}, {"duplex_long", "1"}, {"duplex_short", "2"},
    {"ab13in_series", "0"}, {"ab_series", "1"}, {"ab8k16k_series", "2"}, {"ab13in14in_series", "3"},
    {"inch_series", "4"}, {"trad", "0"}, {"simp", "1"}, {"LightFinisher", "1"}, {"FinisherA", "10"},
    {"FinisherB", "2"}, {"FinisherC", "3"}, {"FinisherD", "4"}, {"FinisherC_Booklet", "5"},
    {"FinisherD_CZFold", "6"}, {"FinisherSB", "7"}, {"option0", "0"}, {"option1", "1"}, {"option2", "2"},
    {"option3", "3"}, {"option4", "4"}, {"option5", "5"}, {"option6", "6"}, {"option7", "7"}, {"option8", "8"},
    {"option9", "9"}, {"hole_none", "0"}, {"hole2", "1"}, {"hole2or4", "2"}, {"hole3", "3"}, {"hole2or3", "4"},
    {"tray1", "0"}, {"tray2", "1"}, {"tray3", "2"}, {"tray4", "3"}, {"tray4hc", "4"}, {"hcf_none", "0"},
    {"hcf1", "1"}, {"hcf2", "2"}, {"hcf1a3", "3"}, {"hcf2a3", "4"},
};

struct DisplayWord {
    const char* number;
    const char* state;
};
// Numbers are compared as text here and in the option tables, so "01" does not match "1".
constexpr DisplayWord kDisplayStates[] = {{"0", "HIDE"}, {"1", "DIMOUT"}, {"2", "SHOW"}};

struct OptionEntry {
    const char* number;
    const char* option;
};

constexpr OptionEntry kYesNo[] = {{"0", "False"}, {"1", "True"}};
constexpr OptionEntry kOnOff[] = {{"0", "Off"}, {"1", "On"}};
constexpr OptionEntry kJobType[] = {{"0", "NormalPrint"}, {"1", "SecurePrint"}, {"2", "SamplePrint"},
                                    {"3", "SaveToMailBox"}, {"4", "DelayedPrint"}, {"5", "Fax"}};
constexpr OptionEntry kBannerSheet[] = {{"0", "Printer"}, {"1", "StartPage"}, {"2", "None"}};
constexpr OptionEntry kColorMode[] = {{"0", "Auto"}, {"1", "Gray"}, {"2", "Color"}};
constexpr OptionEntry kDuplex[] = {{"0", "None"}, {"1", "DuplexLongEdge"}, {"2", "DuplexShortEdge"}};
constexpr OptionEntry kBanner[] = {{"0", "Off"}, {"1", "PrintedCovers"}, {"2", "BlankCovers"}};
constexpr OptionEntry kFontSubst[] = {
    {"0", "UseTrueTypeFontReplacePrinterFont"}, {"1", "UseTrueTypeFont"}, {"2", "UsePrinterFont"}};
constexpr OptionEntry kAccountMode[] = {{"0", "Administrator"}, {"1", "User"}};
constexpr OptionEntry kHcf[] = {{"0", "None"}, {"1", "HCF1"}, {"2", "HCF2"}, {"3", "HCF1A3"}, {"4", "HCF2A3"}};
constexpr OptionEntry kPunch[] = {{"0", "None"}, {"1", "2_Holes"}, {"2", "2_4_Holes"}, {"3", "3_Holes"},
                                  {"4", "2_3_Holes"}};
constexpr OptionEntry kPaperSetting[] = {{"0", "Legal13"}, {"1", "Mm"}, {"2", "Kai"}, {"3", "Legal"}, {"4", "Inch"}};
constexpr OptionEntry kSwitch8K16K[] = {{"0", "Taiwan"}, {"1", "GCO"}};
constexpr OptionEntry kIntray[] = {{"0", "1Tray"}, {"1", "2Tray"}, {"2", "3Tray"},
                                   {"3", "4Tray"}, {"4", "4TrayHC"}, {"5", "2TrayCabinet"}};
constexpr OptionEntry kFinisher[] = {{"0", "None"}, {"1", "Light"}, {"10", "AFinisher"},
                                     {"2", "BFinisher"}, {"3", "CFinisher"}, {"4", "DFinisher"},
                                     {"5", "CFinisherBooklet"}, {"6", "DFinisherFold"}, {"7", "SBFinisher"}};

// Ties a name used in the configuration to the feature name used as map key and in the generated
// text. The two can differ: "ColorMode" fills OutputColor, and "Banner" fills CoverType while
// "BannerSheet" keeps its name.
struct Alias {
    const char* alias;
    const char* feature;
    const OptionEntry* options;  // null: the value with "MB" appended
    size_t count;
};

// Expands to two initialisers, the table and its length, so the count cannot drift from the table
// when an option is added.
#define QV_TABLE(t) t, std::size(t)
constexpr Alias kAliases[] = {
    {"JobType", "JobType", QV_TABLE(kJobType)},
    {"Option_HardDisk", "HardDisk", QV_TABLE(kYesNo)},
    {"BannerSheet", "BannerSheet", QV_TABLE(kBannerSheet)},
    {"ColorMode", "OutputColor", QV_TABLE(kColorMode)},
    {"Option_Duplex", "DuplexOption", QV_TABLE(kYesNo)},
    {"Duplex", "Duplex", QV_TABLE(kDuplex)},
    {"Banner", "CoverType", QV_TABLE(kBanner)},
    {"Fonttype", "UseTrueTypeFontReplaceBitmapFont", QV_TABLE(kOnOff)},
    {"Font_subst", "TrueTypeFont", QV_TABLE(kFontSubst)},
    {"AccountMode", "AccountMode", QV_TABLE(kAccountMode)},
    {"Popup_admin", "AccountPopup_Admin", QV_TABLE(kOnOff)},
    {"Popup_user", "AccountPopup_User", QV_TABLE(kOnOff)},
    {"Option_HiCapacityTray", "HCFTray", QV_TABLE(kHcf)},
    {"Option_SideTray", "SideOutputTray", QV_TABLE(kYesNo)},
    {"Option_FoldedPaperTray", "TriFoldOutputTray", QV_TABLE(kYesNo)},
    {"Option_BookletTray", "BookletTray", QV_TABLE(kYesNo)},
    {"Option_Interposer", "SeparatorsCoversTray", QV_TABLE(kYesNo)},
    {"Punch_Hole", "HolePunchingSettings", QV_TABLE(kPunch)},
    {"Option_OCT", "OffsetCatchTray", QV_TABLE(kYesNo)},
    {"Option_MemorySelect", "InstalledMemory", nullptr, 0},
    {"Option_MailBox", "MailboxTray", QV_TABLE(kYesNo)},
    {"Option_FaxKit", "FaxKit2", QV_TABLE(kYesNo)},
    {"Paper_Setting", "RegionalPaperSetting", QV_TABLE(kPaperSetting)},
    {"Paper_Switch_8K16K", "SwitchPaperSize", QV_TABLE(kSwitch8K16K)},
    {"Option_Glossy", "SpeedModeSetting", QV_TABLE(kYesNo)},
    {"Option_Exit2", "InnerOutputTray", QV_TABLE(kYesNo)},
    {"Option_PBExp", "PhonebookExpansion", QV_TABLE(kYesNo)},
    {"Option_Intray", "TrayComposition", QV_TABLE(kIntray)},
    {"Option_Finisher", "Finisher", QV_TABLE(kFinisher)},
    {"Option_HCS", "Stacker", QV_TABLE(kYesNo)},
    {"Option_GBCPuncher", "CoilPunch", QV_TABLE(kYesNo)},
    {"Option_TrimmerSquareFold", "TrimmerSquareFold", QV_TABLE(kYesNo)},
    {"Option_EnvelopeTray", "EnvelopeTraySetting", QV_TABLE(kYesNo)},
    {"IndependentScaling", "IndependentScaling", QV_TABLE(kOnOff)},
    {"ImageableAreaSetting", "ImageableAreaSetting", QV_TABLE(kOnOff)},
};
#undef QV_TABLE
static_assert(std::size(kAliases) == 35);

// A description value in quotes: a quote or '%' inside is escaped with '%', so that whatever the
// configuration file holds stays one value and can never start an entry or a block of its own.
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// A value the generated rules may hold: the option words of the tables, numbers, and option names such
// as "2_Holes". Anything else (',', ')', '.', blanks, quotes) would change the rule it is written into.
bool IsPlainOptionWord(const std::string& value)
{
    // An empty value is refused too; it would leave a rule with nothing after the feature's dot.
    if (value.empty()) return false;
    for (char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

// The printer handle has to be stored before Load runs, which takes the section name from its
// driver. An explicit path wins over the .cfg file looked up for the printer. An exception from
// Load leaves no object behind.
CPreConfigInfo::CPreConfigInfo(HANDLE printer, const std::u16string& configPath) : printer_(printer)
{
    Load(configPath.empty() ? FindDependentFile(printer, u".cfg") : configPath);
}

CPreConfigInfo::~CPreConfigInfo() = default;

void CPreConfigInfo::Load(const std::u16string& path)
{
    if (path.empty()) return;
    const DWORD size = GetFileSizeByName(path);
    if (size == 0) return;
    std::string section = WideToUtf8(GetDriverName(printer_));
    // Section names hold '_' in place of these characters: a driver called "A B/C-D" reads the
    // section [A_B_C_D].
    for (char& c : section) {
        if (c == ' ' || c == '/' || c == '-') c = '_';
    }
    // The file's size in bytes serves as a count of characters, which is enough since a character
    // takes at least one byte in the file; the two extra places hold the double terminator the
    // section ends with.
    std::vector<char16_t> buffer(static_cast<size_t>(size) + 2, u'\0');
    const DWORD capacity = static_cast<DWORD>(buffer.size());
    // An empty driver name skips the lookup. Like a section that is absent or has no lines it
    // counts as 0, and [DEFAULT] is read in its place; the two sections are not merged.
    DWORD got = section.empty() ? 0
                                : GetPrivateProfileSectionW(Utf8ToWide(section).c_str(), buffer.data(), capacity,
                                                            path.c_str());
    if (got == 0) {
        section = "DEFAULT";
        got = GetPrivateProfileSectionW(u"DEFAULT", buffer.data(), capacity, path.c_str());
    }
    if (got == 0) return;

    std::vector<std::string> lines;
    // The section arrives as null-terminated lines in a row, closed by an empty one, so each step
    // moves past the line and its terminator.
    for (size_t i = 0; i < got && buffer[i];) {
        std::u16string line(buffer.data() + i);
        i += line.size() + 1;
        lines.push_back(WideToUtf8(line));
    }
    // Macro lines stand for their settings, which come first (in the order of the macro lines) and
    // so win over explicit lines for the same feature.
    std::vector<std::string> expanded, rest;
    // With both DUPLEX_PRINT_LONG and DUPLEX_PRINT_SHORT on, the one that stands first in the file
    // decides, because its settings reach the maps first.
    for (const auto& line : lines) {
        size_t equals = line.find('=');
        const Macro* macro = nullptr;
        if (equals != std::string::npos) {
            std::string name = Trim(line.substr(0, equals));
            for (const auto& m : kMacros) {
                if (EqualNoCase(name, m.name)) macro = &m;
            }
        }
        if (!macro) {
            rest.push_back(line);
            continue;
        }
        std::string value = Trim(line.substr(equals + 1));
        // A macro set to anything but "on" or "1" is dropped whole; "off" does not undo settings
        // made by other lines.
        if (!EqualNoCase(value, "on") && !EqualNoCase(value, "1")) continue;
        for (const char* setting : macro->lines) {
            if (setting) expanded.push_back(setting);
        }
    }
    // The macros' own settings are plain words; a line of the file is checked as it is added.
    for (const auto& line : expanded) AddLine(line);
    // The message names the file and the section actually read, which may be DEFAULT instead of
    // the driver's own.
    const std::string where = WideToUtf8(path) + " [" + section + "]";
    for (const auto& line : rest) {
        if (!AddLine(line)) {
            throw std::invalid_argument(where + ": the line \"" + line +
                                        "\" holds a value that is not a plain option word (letters, digits, '_')");
        }
    }
}

// Returns false only when a known alias and kind carry a value that is not a plain word; lines it
// does not recognise are skipped with true. "Duplex.enforced=duplex_long" is split into its three
// parts, the word becomes "1", the Duplex table turns that into DuplexLongEdge, and the pair goes
// into enforced_.
bool CPreConfigInfo::AddLine(const std::string& line)
{
    size_t dot = line.find('.');
    size_t equals = line.find('=');
    // The dot must come before the equals sign, so a line whose only dot is in its value, such as
    // "X=1.5", is no setting.
    if (dot == std::string::npos || equals == std::string::npos || equals < dot) return true;
    std::string alias = Trim(line.substr(0, dot));
    std::string kind = Trim(line.substr(dot + 1, equals - dot - 1));
    std::string value = Trim(line.substr(equals + 1));
    const Alias* entry = nullptr;
    for (const auto& a : kAliases) {
        if (EqualNoCase(alias, a.alias)) entry = &a;
    }
    if (!entry) return true;
    const bool display = EqualNoCase(kind, "display");
    std::map<std::string, std::string>* target = EqualNoCase(kind, "enforced")  ? &enforced_
                                                 : EqualNoCase(kind, "default") ? &default_
                                                                                : nullptr;
    // Unknown kinds leave before the value is checked, so odd characters in them do not make the
    // load fail.
    if (!display && !target) return true;
    // Checked before any translation because the memory option copies the value straight into its
    // option name.
    if (!IsPlainOptionWord(value)) return false;
    // A value that is no listed word stays as it is, which lets plain numbers through.
    for (const auto& word : kValueWords) {
        if (EqualNoCase(value, word.word)) {
            value = word.number;
            break;
        }
    }
    if (display) {
        // A number without a state, such as "3", adds nothing. emplace does not replace an
        // existing entry, which is what gives earlier lines, and so the macros, their precedence.
        for (const auto& state : kDisplayStates) {
            if (value == state.number) display_.emplace(entry->feature, state.state);
        }
        return true;
    }
    // Here the value itself names the option: "512" is stored as "512MB".
    if (!entry->options) {
        target->emplace(entry->feature, value + "MB");
        return true;
    }
    // The entry is found by its number, not by its position, as the finisher table lists "10"
    // third. Option names are not matched: "DuplexLongEdge" as a value finds nothing and the line
    // is ignored.
    for (size_t i = 0; i < entry->count; ++i) {
        if (EqualNoCase(value, entry->options[i].number)) {
            target->emplace(entry->feature, entry->options[i].option);
            return true;
        }
    }
    return true;
}

// Empty maps give an empty text, which WriteConstraints takes as nothing to write. A feature with
// both a default and an enforced option gets two feature blocks, the enforced one later.
std::string CPreConfigInfo::GenerateText() const
{
    std::string text;
    auto line = [&text](const std::string& l) { text += l + "\n"; };
    // For Duplex with DIMOUT this gives a block named PreConfig_Duplex_display_DIMOUT holding
    // LIST(Duplex,DIMOUT,NONE).
    for (const auto& [feature, state] : display_) {
        line("*ForcedConstraintsArray: " + Quote("PreConfig_" + feature + "_display_" + state));
        line("{");
        line("*Constraint: " + Quote("LIST(" + feature + "," + state + ",NONE)"));
        line("}");
    }
    for (const auto& [feature, option] : default_) {
        line("*Feature: " + Quote(feature));
        line("{");
        line("*DefaultOption: " + Quote(option));
        line("}");
    }
    for (const auto& [feature, option] : enforced_) {
        // With Duplex enforced to DuplexLongEdge this is "Duplex.DuplexLongEdge", the target of
        // the three rules below. Dots and commas separate the parts of a rule, hence the
        // plain-word check in AddLine.
        const std::string fo = feature + "." + option;
        line("*Feature: " + Quote(feature));
        line("{");
        line("*DefaultOption: " + Quote(option));
        line("}");
        line("*ForcedConstraintsArray: " + Quote("PreConfig_" + feature + "_enforced_" + option));
        line("{");
        // The same silent change hangs on three conditions: an option other than the enforced one,
        // AllProp:OPEN and Printing:START.
        line("*Constraint: " + Quote("LIST(" + feature + ".!" + option + ",SILENTCHANGE," + fo + ")"));
        line("*Constraint: " + Quote("LIST(AllProp:OPEN,SILENTCHANGE," + fo + ")"));
        line("*Constraint: " + Quote("LIST(Printing:START,SILENTCHANGE," + fo + ")"));
        line("}");
        // A separate array from the forced one: it dims every option of the feature except the
        // enforced one.
        line("*ConstraintsArray: " + Quote("PreConfig_" + feature + "_dimout_" + option));
        line("{");
        line("*Constraint: " + Quote("LIST(" + feature + ".!" + option + ",DIMOUT,NONE)"));
        line("}");
    }
    return text;
}

// On success the file stays on disk and its path goes to the caller; nothing here deletes it
// later. On failure the path is left untouched, and a file already made is deleted.
bool CPreConfigInfo::WriteConstraints(std::u16string* path)
{
    if (!path) return false;
    const std::string text = GenerateText();
    if (text.empty()) return false;
    // GetTempFileNameW makes the file itself, uniquely named and readable by its owner only; it is
    // then opened as it is, never made again, so nothing can be slipped in between.
    WCHAR folder[MAX_PATH + 1] = {};
    // When the buffer is too small the call returns the length it needs, so a result above
    // MAX_PATH means that the folder was not filled in.
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return false;
    WCHAR name[MAX_PATH + 1] = {};
    if (GetTempFileNameW(folder, u"DXD", 0, name) == 0) return false;
    // TRUNCATE_EXISTING fails if the file has gone meanwhile, and the share mode of 0 keeps others
    // from opening it during the write.
    qvp::ScopedHandle file(CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
    if (!qvp::IsOpen(file)) {
        DeleteFileW(name);
        return false;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    file.reset();  // closed before a failed file is deleted or the path is handed out
    // The count is compared with the full text size, so a short write is a failure even when the
    // call itself succeeds.
    if (!ok || written != text.size()) {
        DeleteFileW(name);
        return false;
    }
    *path = name;
    return true;
}

// Takes the feature name, not the configuration's alias, and compares case exactly: "OutputColor"
// is found, "ColorMode" is not. A null out just asks whether an entry exists; without one, out
// keeps its value.
bool CPreConfigInfo::GetEnforcedValue(const std::string& feature, std::string* out)
{
    auto found = enforced_.find(feature);
    if (found == enforced_.end()) return false;
    if (out) *out = found->second;
    return true;
}

// Looks at the defaults alone; a feature that is only enforced gives false.
bool CPreConfigInfo::GetDefaultValue(const std::string& feature, std::string* out)
{
    auto found = default_.find(feature);
    if (found == default_.end()) return false;
    if (out) *out = found->second;
    return true;
}

// False covers HIDE, DIMOUT and a feature with no display entry, so it must not be read as
// "hidden".
bool CPreConfigInfo::IsDisplayShown(const std::string& feature) const
{
    auto found = display_.find(feature);
    return found != display_.end() && found->second == "SHOW";
}

// Two things must agree with the option: the configuration's entry and the value the data manager
// holds now. If OutputColor is configured as Gray but currently reads Color, asking for Gray gives
// false, as does a failed read or a null manager.
bool CPreConfigInfo::IsApplied(const std::map<std::string, std::string>& map, const std::string& feature,
                               const std::string& option, IDataMgr* data)
{
    auto found = map.find(feature);
    if (found == map.end() || found->second != option || !data) return false;
    std::string current;
    return SUCCEEDED(data->GetOption(feature, &current)) && current == option;
}

bool CPreConfigInfo::IsDefaultApplied(const std::string& feature, const std::string& option, IDataMgr* data) const
{
    return IsApplied(default_, feature, option, data);
}

bool CPreConfigInfo::IsEnforcedApplied(const std::string& feature, const std::string& option, IDataMgr* data) const
{
    return IsApplied(enforced_, feature, option, data);
}

}  // namespace Qvpf
