/*
 * Builds the texts shown for paper trays (size, direction, type and colour) from the options of
 * the data model, and answers a few related questions about trays. Size names normally lose their
 * delimited part. GetDuplicateTrayPaperNames collects the short names that several trays share,
 * and its result is passed to GetTrayPaperSizeName, which shows those in full. A value that starts
 * with "*Size:" carries its own width and length in micrometres and is formatted from them.
 */
#include "ui/controls/TrayTexts.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "framework/constraints/CstOptionsInfo.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/Expression.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"

namespace Qvui {
namespace {

constexpr int64_t kMaxTraySizeMicrometres = 10'000'000;  // 10 m
constexpr int kMaxTrayNumber = 99;
constexpr DWORD kSizeDelimiters = 35091;
constexpr DWORD kTypeDelimiters = 35092;

// Folds a null manager, a failed read and an empty option into one empty result; callers that must
// tell them apart call GetOption themselves.
std::string Read(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    std::string value;
    if (!dataMgr || FAILED(dataMgr->GetOption(feature, &value))) value.clear();
    return value;
}

// Reads leading decimal digits; false without any or past the limit.
bool ReadDigits(const std::string& text, size_t from, size_t to, int64_t limit, int64_t* value)
{
    if (from >= to) return false;
    int64_t number = 0;
    for (size_t at = from; at < to; ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
        // Checking after each digit keeps the number far from overflow however long the text is.
        // The output is written only once the whole range has passed.
        if (number > limit) return false;
    }
    *value = number;
    return true;
}

// The display name of an option of a feature, or false when it is missing or "unknown".
bool KnownDisplayName(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option,
                      std::u16string* name)
{
    // The name is cleared on failure, as the manager may have filled in "unknown".
    if (!dataMgr->GetOptionDisplayName(feature, option, name) || *name == u"unknown") {
        name->clear();
        return false;
    }
    return true;
}

std::u16string InchText(int64_t micrometres)
{
    // 2540 micrometres are a tenth of an inch: 215900 gives 85 tenths, shown as "8.5".
    const int32_t tenths = qvp::ScaleRounded(micrometres, 1, 2540);
    return Qvpf::Utf8ToWide(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
}

}  // namespace

bool IsOptionSelected(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option)
{
    std::string current;
    // A failed read is not the same as an empty option, so it matches nothing, not even an empty
    // name.
    if (!dataMgr || FAILED(dataMgr->GetOption(feature, &current))) return false;
    return current == option;
}

bool GetBidiFeatureName(Qvpf::IDataMgr* dataMgr, std::string* feature)
{
    // For other feature sets the output stays untouched, so the result must be tested before the
    // name is used.
    const std::string set = Read(dataMgr, "pfsst_FeatureSet");
    if (set == "QV" || set == "OBR") *feature = "GetTrayInfomation";
    else if (set == "WS") *feature = "BiDirectionalCommunication";
    else return false;
    return true;
}

bool IsBidiCommunicationEnabled(Qvpf::IDataMgr* dataMgr)
{
    // A protected process rules the communication out whatever the feature says.
    if (Read(dataMgr, "IsIEProtectedProcess") == "True") return false;
    std::string feature;
    return GetBidiFeatureName(dataMgr, &feature) && IsOptionSelected(dataMgr, feature, "On");
}

int GetTrayNumber(Qvpf::IDataMgr* dataMgr, int position)
{
    std::string composition;
    // Without a composition the position is returned unchanged, before the rules below apply.
    if (!dataMgr || FAILED(dataMgr->GetOption("TrayComposition", &composition))) return position;
    if (position <= 0) return 1;
    // In "4TrayHC" positions 3 and 4 are trays 5 and 6.
    if (composition == "4TrayHC") return position <= 2 ? position : position <= 4 ? position + 2 : position + 1;
    // Number 5 is skipped here: position 4 is tray 4, position 5 is tray 6.
    return position <= 4 ? position : position + 1;
}

bool GetFinisherlessOffset(Qvpf::IDataMgr* dataMgr, POINT* offset)
{
    *offset = POINT{0, 0};
    if (!dataMgr || Read(dataMgr, "PDLKind") == "RKQ") return false;
    // The finisher must read exactly "None"; an option that cannot be read comes back empty and
    // gives no offset.
    if (Read(dataMgr, "Finisher") != "None" || Read(dataMgr, "pfsst_FeatureSet") == "QV" ||
        Read(dataMgr, "CoilPunch") == "True")
        return false;
    std::u16string text;
    if (!dataMgr->LoadDescriptionString(352501, &text)) text.clear();
    const std::string narrow = Qvpf::WideToUtf8(text);
    // Only the leading digits count, so a string "120 x" gives 120. No digits, or more than
    // 1,000,000, give 0, and the method still answers true.
    size_t end = 0;
    while (end < narrow.size() && narrow[end] >= '0' && narrow[end] <= '9') ++end;
    int64_t dy = 0;
    if (!ReadDigits(narrow, 0, end, 1'000'000, &dy)) dy = 0;
    offset->y = static_cast<LONG>(dy);
    return true;
}

bool GetCustomPaperName(Qvpf::IDataMgr* dataMgr, const std::string& option, std::u16string* name)
{
    name->clear();
    if (!dataMgr || FAILED(dataMgr->GetOption(option + "_CustomName", name))) name->clear();
    return !name->empty();
}

// Removes the last delimited part of a name, with the delimiters taken from a description string:
// its first character opens, its second closes. With "()" the name "A4 (210x297 mm)" becomes "A4".
// The text stays as it is when the pair cannot be loaded or is not found in order.
void StripDelimitedPart(std::u16string* text, DWORD delimiterId, Qvpf::IDataMgr* dataMgr, int mode)
{
    std::u16string pair;
    if (!dataMgr || !dataMgr->LoadDescriptionString(delimiterId, &pair) || pair.size() < 2) return;
    const size_t open = text->rfind(pair[0]);
    const size_t close = text->rfind(pair[1]);
    if (open == std::u16string::npos || close == std::u16string::npos || open >= close) return;
    // Mode 1 removes the part only if it holds a paper weight unit, so other remarks in brackets
    // stay in the name.
    if (mode == 1 && !Qvpf::FindPaperWeightUnit(text->substr(open + 1, close - open - 1)).found) return;
    std::u16string before = text->substr(0, open);
    // Drops the one space that separated the name from the removed part.
    if (!before.empty() && before.back() == u' ') before.pop_back();
    *text = before + text->substr(close + 1);
}

void GetDuplicateTrayPaperNames(std::u16string* names, Qvpf::IDataMgr* dataMgr)
{
    names->clear();
    std::vector<std::string> bins;
    if (!dataMgr || FAILED(dataMgr->EnumOptions("InputBin", &bins, 0))) return;
    std::set<std::string> hidden;
    Qvpf::CCstOptionsInfo states;
    // If the states cannot be collected, no bin counts as hidden.
    if (dataMgr->CollectOptionStates(nullptr, 0, "InputBin", &states))
        for (const auto& entry : states.GetList())
            if (entry.level == 10) hidden.insert(entry.option);
    std::map<std::u16string, int> counts;
    int position = 1;
    for (const auto& bin : bins) {
        // These bins are passed over before the position advances, so they take no tray number:
        // with "Auto" first, the next visible bin is position 1. "Bypass" does use up a position
        // and is dropped only afterwards.
        if (bin == "Auto" || bin == "Auto_Type_Color" || hidden.count(bin)) continue;
        const int tray = GetTrayNumber(dataMgr, position++);
        if (bin == "Bypass" || tray > kMaxTrayNumber) continue;
        const std::string size = Read(dataMgr, "PaperSize_Tray" + std::to_string(tray));
        // Sizes given by their measures have no display name to shorten, so they take no part in
        // the count.
        if (size.empty() || size.rfind("*Size:", 0) == 0) continue;
        std::u16string name;
        if (!KnownDisplayName(dataMgr, "PaperSize", size, &name)) continue;
        StripDelimitedPart(&name, kSizeDelimiters, dataMgr, 0);
        ++counts[name];
    }
    // The bars around a name let a search match it whole: looking for "|A4|" does not find "|A4
    // Cover|".
    for (const auto& [name, count] : counts)
        if (count > 1) *names += u"|" + name + u"|";
}

// Splits "*Size:210000,297000" into 210000 and 297000. Both parts must be plain digits of at most
// 10,000,000; a space, sign or empty part is refused. The width may already be written when the
// length fails, so the outputs count only on true.
bool ParseTraySize(const std::string& value, int64_t* width, int64_t* length)
{
    if (value.rfind("*Size:", 0) != 0) return false;
    const size_t colon = value.find(':');
    const size_t comma = value.find(',');
    if (comma == std::string::npos || comma < colon) return false;
    return ReadDigits(value, colon + 1, comma, kMaxTraySizeMicrometres, width) &&
           ReadDigits(value, comma + 1, value.size(), kMaxTraySizeMicrometres, length);
}

bool GetTrayPaperSizeName(const std::string& setting, std::u16string* text, Qvpf::IDataMgr* dataMgr,
                          const std::u16string& duplicates)
{
    text->clear();
    const std::string value = Read(dataMgr, setting);
    // A null manager also ends here, because Read gives an empty value for it; the calls below
    // rely on that.
    if (value.empty()) return false;
    if (value.rfind("*Size:", 0) != 0) {
        std::vector<std::string> base;
        if (FAILED(dataMgr->GetOptionAttribute("PaperSize", value, "DisplayNameBase", &base)) || base.empty() ||
            base.front() == "unknown")
            return false;
        *text = PickPaperSizeName(dataMgr, Qvpf::Utf8ToWide(base.front()), duplicates);
        return true;
    }
    int64_t width = 0, length = 0;
    return ParseTraySize(value, &width, &length) && FormatCustomPaperSize(dataMgr, width, length, text);
}

std::u16string PickPaperSizeName(Qvpf::IDataMgr* dataMgr, const std::u16string& fullName,
                                 const std::u16string& duplicates)
{
    std::u16string shortName = fullName;
    StripDelimitedPart(&shortName, kSizeDelimiters, dataMgr, 0);
    // A short name shared by several trays would not tell them apart, so the full name is kept for
    // it.
    return duplicates.find(u"|" + shortName + u"|") != std::u16string::npos ? fullName : shortName;
}

bool FormatCustomPaperSize(Qvpf::IDataMgr* dataMgr, int64_t width, int64_t length, std::u16string* text)
{
    text->clear();
    std::vector<std::string> units;
    // The unit comes from the default option of "Units", not from the option currently selected.
    if (!dataMgr || FAILED(dataMgr->GetFeatureAttribute("Units", "DefaultOption", &units)) || units.empty())
        return false;
    // Every unit but "Inches" gives millimetres: 210000 by 297000 becomes "210x297mm". In inches
    // 215900 by 279400 becomes 8.5x11.0 followed by an inch mark.
    if (units.front() != "Inches")
        *text = Qvpf::Utf8ToWide(std::to_string(qvp::MicronsToMillimetres(width)) + "x" +
                                 std::to_string(qvp::MicronsToMillimetres(length)) + "mm");
    else *text = InchText(width) + u"x" + InchText(length) + u"\"";
    return true;
}

bool GetTrayPaperDirectionName(const std::string& setting, std::u16string* text, Qvpf::IDataMgr* dataMgr)
{
    text->clear();
    // The feed direction "FB" exchanges the two texts, so the same option shows the other string.
    const bool swapped = Read(dataMgr, "pfsst_FeedDirection") == "FB";
    const std::string value = Read(dataMgr, setting);
    DWORD id = 0;
    if (value == "LEF") id = swapped ? 35090 : 35089;
    else if (value == "SEF") id = swapped ? 35089 : 35090;
    else return false;
    // A known direction answers true even if its string cannot be loaded; the text is then empty.
    if (!dataMgr->LoadDescriptionString(id, text)) text->clear();
    return true;
}

namespace {

bool TrayOptionName(const std::string& setting, std::u16string* text, Qvpf::IDataMgr* dataMgr,
                    const std::string& feature, bool strip)
{
    text->clear();
    const std::string value = Read(dataMgr, setting);
    // The setting's value, such as a tray's paper type, is looked up as an option of the given
    // feature.
    return !value.empty() && GetPaperOptionText(dataMgr, feature, value, strip, text);
}

}  // namespace

bool GetPaperOptionText(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option,
                        bool stripWeight, std::u16string* text)
{
    text->clear();
    if (!dataMgr || option.empty()) return false;
    // A custom name goes before the display name and is shown unstripped; without one, a "Custom"
    // option falls through to its display name.
    if (option.rfind("Custom", 0) == 0 && GetCustomPaperName(dataMgr, option, text)) return true;
    if (!KnownDisplayName(dataMgr, feature, option, text)) return false;
    if (stripWeight) StripDelimitedPart(text, kTypeDelimiters, dataMgr, 1);
    return true;
}

bool GetTrayPaperTypeName(const std::string& setting, std::u16string* text, Qvpf::IDataMgr* dataMgr)
{
    return TrayOptionName(setting, text, dataMgr, "PaperType", true);
}

bool GetTrayPaperColorName(const std::string& setting, std::u16string* text, Qvpf::IDataMgr* dataMgr)
{
    // Colour names keep any delimited part, unlike type names, which lose a weight.
    return TrayOptionName(setting, text, dataMgr, "PaperColor", false);
}

}  // namespace Qvui
