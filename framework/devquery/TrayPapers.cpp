// The papers in the printer's trays from its input-tray records: size, feed direction, type, colour and the
// two measured dimensions of each tray, as texts of the per-tray features. The records are outside input:
// their texts are read only within their 64-byte fields, and a record that cannot be read leaves every
// tray as it was.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/devquery/KVRInfomationControl.h"
#include "framework/features/FeatureLogic.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {
namespace {

// Stands for a type or colour without a matching option, and for a size that cannot be determined.
constexpr char kUndefined[] = "*Undefined";
// Starts a size given by its measurements, such as "*Size:210000,297000". ReadTrayPapers tests for
// this prefix to choose the rule for the feed direction.
constexpr char kSizePrefix[] = "*Size:";
// Dimensions within this many units of an option's paper dimension match it.
constexpr int64_t kSizeTolerance = 1000;
// Dimensions that differ by more than this make a size given as "*Size:" one that is fed long edge first.
constexpr int64_t kSquareTolerance = 1000;
// The record after the fourth is never read: its tray has no settings of its own.
constexpr int32_t kSkippedRecord = 4;

struct ColorName {
    const char* device;
    const char* option;
};
// Device names are compared exactly, case included, after a custom name in parentheses has been
// cut off.
constexpr ColorName kPaperColors[] = {
    {"white", "White"},      {"blue", "Blue"},           {"yellow", "Yellow"},    {"green", "Green"},
    {"pink", "Pink"},        {"transparent", "Clear"},   {"ivory", "Ivory"},      {"gray", "Gray"},
    {"buff", "Buff"},        {"goldenrod", "Goldenrod"}, {"red", "Red"},          {"orange", "Orange"},
    {"custom1", "Custom01"}, {"custom2", "Custom02"},    {"custom3", "Custom03"}, {"custom4", "Custom04"},
    {"custom5", "Custom05"}, {"other", "Other"},         {"xxxxx", "Auto"},
};

// SetCustomName builds names of this form from an option, so the colour option Custom01 fills
// Custom01_CustomName. An option that can receive a custom name needs its entry here, or its old
// name would survive the next query.
constexpr const char* kCustomNameFeatures[] = {
    "Custom01_CustomName",           "Custom02_CustomName",           "Custom03_CustomName",
    "Custom04_CustomName",           "Custom05_CustomName",           "Custom_PaperType01_CustomName",
    "Custom_PaperType02_CustomName", "Custom_PaperType03_CustomName", "Custom_PaperType04_CustomName",
    "Custom_PaperType05_CustomName",
};

// The bytes are joined as unsigned values, so the shift by 24 cannot overflow a signed integer and
// the host's byte order does not matter. The bytes 50 34 03 00 (hexadecimal) give 210000.
int32_t ReadInt32(const BYTE* at)
{
    uint32_t v = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                 static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    return static_cast<int32_t>(v);
}

// A field filled to its last byte has no terminating zero. The limit keeps the type text, at 424
// to 487, from running on into the colour text at 488.
std::string FieldText(const BYTE* at)
{
    const char* text = reinterpret_cast<const char*>(at);
    return std::string(text, strnlen(text, kQvzKvrTrayTextWidth));
}

// A-Z compared without case.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// A custom paper's name inside the device's text: "<base>(<name>)". The text is cut before the first '(';
// the name is what lies between it and the last ')' (to the end without one).
void SplitCustomName(std::string* text, std::string* name)
{
    // Without a parenthesis both strings stay as they were, so an empty name tells the caller that
    // there is no custom name to store.
    const size_t open = text->find('(');
    if (open == std::string::npos) return;
    // Searching from the end keeps parentheses inside the name: "custom2(A(b))" yields "custom2"
    // and "A(b)".
    const size_t close = text->rfind(')');
    if (close == std::string::npos || close < open) *name = text->substr(open + 1);
    else *name = text->substr(open + 1, close - open - 1);
    text->resize(open);
}

std::string SizeText(int32_t shorter, int32_t longer)
{
    return kSizePrefix + std::to_string(shorter) + "," + std::to_string(longer);
}

}  // namespace

bool ParseTrayRecord(const BYTE* record, size_t size, TrayRecord* out)
{
    if (!record || !out || (size != kQvzKvrTrayRecordSize && size != kQvzKvrTrayRecordExSize)) return false;
    out->feed = ReadInt32(record + kQvzKvrTrayFeedOffset);
    out->cross = ReadInt32(record + kQvzKvrTrayCrossOffset);
    out->mediaType = FieldText(record + kQvzKvrTrayTypeOffset);
    out->mediaColor = FieldText(record + kQvzKvrTrayColorOffset);
    // The medium-size code starts at byte 552, just past the end of a plain record, so it may be
    // read only from an extended one.
    out->mediumSize = size == kQvzKvrTrayRecordExSize ? ReadInt32(record + kQvzKvrTrayMediumOffset) : 0;
    return true;
}

void CKVRInfomationControl::ClearCustomPaperNames()
{
    for (const char* feature : kCustomNameFeatures) data_->SetOption(feature, std::string());
}

HRESULT CKVRInfomationControl::ReadTrayPapers(std::map<std::string, std::string>* out)
{
    if (!out) return E_INVALIDARG;
    // Names from an earlier query would otherwise stay with papers no longer loaded. This comes
    // before the checks below, so the names are cleared even when reading the trays then fails.
    ClearCustomPaperNames();
    std::string composition;
    auto pending = pending_.find("TrayComposition");
    // An option just collected from the printer is not yet in the settings, so it takes precedence
    // over the stored one.
    if (pending != pending_.end() && !pending->second.empty()) composition = pending->second;
    else if (FAILED(data_->GetOption("TrayComposition", &composition))) composition.clear();
    const bool highCapacity = composition == "4TrayHC";
    const bool extended = IsKvrSuccess(trayCountExStatus_);
    if (!extended && !IsKvrSuccess(trayCountStatus_)) return E_FAIL;
    // The count was checked against kMaxTrayCount when it was read.
    for (int32_t i = 0; i < trayCount_; ++i) {
        if (i == kSkippedRecord) continue;
        // The buffer has the extended size for both calls, and the zeros keep unwritten bytes
        // defined.
        BYTE record[kQvzKvrTrayRecordExSize] = {};
        const auto index = static_cast<uint16_t>(i);
        const int32_t status = extended ? client_.QVZKVR_GetInputTrayInfoEx(device_, index, record)
                                        : client_.QVZKVR_GetInputTrayInfo(device_, index, record);
        TrayRecord tray;
        if (!IsKvrSuccess(status) ||
            !ParseTrayRecord(record, extended ? kQvzKvrTrayRecordExSize : kQvzKvrTrayRecordSize, &tray)) {
            // Trays gathered so far are dropped, so the caller gets either a complete set or an
            // empty one.
            out->clear();
            return E_FAIL;
        }
        const std::string size = FindTrayPaperSize(tray.feed, tray.cross, tray.mediumSize);
        // Widened to 64 bits so that the difference of two extreme printer values cannot overflow.
        const int64_t feed = tray.feed, cross = tray.cross;
        std::string direction;
        // A measured size counts as LEF only when the feed side is shorter by more than the
        // tolerance: 210000 by 210800 is SEF here, but LEF when the size is a named option.
        if (size.rfind(kSizePrefix, 0) == 0)
            direction = (std::llabs(feed - cross) > kSquareTolerance && feed < cross) ? "LEF" : "SEF";
        else direction = feed < cross ? "LEF" : "SEF";
        const std::string type = MapTrayPaperType(tray.mediaType);
        const std::string color = MapTrayPaperColor(tray.mediaColor);
        // Records 0 and 1 become trays 1 and 2. Records 2 and 3 become trays 3 and 4, or 5 and 6
        // with 4TrayHC. Record 4 is skipped, so record 5 becomes tray 7 and record 6 tray 8.
        const int32_t n = i < 2 ? i + 1 : i < 4 ? (highCapacity ? i + 3 : i + 1) : i + 2;
        const std::string tn = std::to_string(n);
        (*out)["PaperSize_Tray" + tn] = size;
        (*out)["PaperDirection_Tray" + tn] = direction;
        (*out)["PaperType_Tray" + tn] = type;
        (*out)["PaperColor_Tray" + tn] = color;
        (*out)["PaperWidth_Tray" + tn] = std::to_string(tray.feed);
        (*out)["PaperLength_Tray" + tn] = std::to_string(tray.cross);
    }
    return S_OK;
}

// A code of 0 searches by dimensions, a positive code by the option's medium size alone, and a
// negative code skips the search. The first visible match in enumeration order wins. Without one,
// the measured size is returned.
std::string CKVRInfomationControl::FindTrayPaperSize(int32_t feed, int32_t cross, int32_t code)
{
    if (feed < 1 || cross < 1) return kUndefined;
    const int32_t shorter = feed < cross ? feed : cross;
    const int32_t longer = feed < cross ? cross : feed;
    std::vector<std::string> options;
    if (FAILED(data_->EnumOptions("PaperSize", &options, 0))) return kUndefined;
    if (code >= 0) {
        for (const std::string& option : options) {
            if (option == "SpecifySize") continue;
            std::vector<std::string> values;
            bool match = false;
            if (code == 0) {
                if (FAILED(data_->GetOptionAttribute("PaperSize", option, "PaperDimension", &values)) ||
                    values.size() < 2)
                    continue;
                int32_t width = 0, height = 0;
                if (!ParseSigned(values[0].c_str(), &width) || !ParseSigned(values[1].c_str(), &height)) continue;
                // The option's first value is compared with the shorter side and its second with
                // the longer, so the feed direction plays no part. For 210000 by 297000, a width
                // of 209000 still matches and 208999 does not.
                match = std::llabs(int64_t{width} - shorter) <= kSizeTolerance &&
                        std::llabs(int64_t{height} - longer) <= kSizeTolerance;
            } else {
                uint32_t medium = 0;
                if (FAILED(data_->GetOptionAttribute("PaperSize", option, "*pfvMediumSize:", &values)) ||
                    values.empty() || !ParseUnsigned(values.front().c_str(), &medium))
                    continue;
                match = medium == static_cast<uint32_t>(code);
            }
            // A hidden match does not end the search, so a later visible option of the same size
            // can still be chosen.
            if (match && !IsOptionHidden("PaperSize", option)) return option;
        }
    }
    return SizeText(shorter, longer);
}

void CKVRInfomationControl::SetCustomName(const std::string& option, const std::string& name)
{
    // The printer's name arrives as bytes and is converted with the code page of the model's
    // feature set before it is stored.
    const UINT codePage = GetFeatureSetCodePage(data_->GetDeviceModelMgr());
    data_->SetOption(option + "_CustomName", MultiByteToWide(name, codePage));
}

std::string CKVRInfomationControl::MapTrayPaperType(const std::string& deviceText)
{
    std::string text = deviceText, custom;
    // The name in parentheses must go before the lookup, which compares whole texts. The prefix
    // test ignores case, but the lookup does not.
    if (StartsWithNoCase(text, "customPaper")) SplitCustomName(&text, &custom);
    std::string option;
    if (!FindOptionByBrevantName("PaperType", text, &option)) return kUndefined;
    // Stored only once an option is found, because the option forms part of the setting's name.
    if (!custom.empty()) SetCustomName(option, custom);
    return option;
}

std::string CKVRInfomationControl::MapTrayPaperColor(const std::string& deviceText)
{
    std::string text = deviceText, custom;
    if (text.rfind("custom", 0) == 0) SplitCustomName(&text, &custom);
    // The fixed table comes first, and the model's own names are consulted only when it has no
    // entry. "custom2(Cream)" returns Custom02 and stores Cream as Custom02_CustomName.
    for (const ColorName& c : kPaperColors) {
        if (text != c.device) continue;
        if (!custom.empty()) SetCustomName(c.option, custom);
        return c.option;
    }
    std::string option;
    return FindOptionByBrevantName("PaperColor", text, &option) ? option : kUndefined;
}

// The first option whose first attribute value equals the name exactly is taken. On false the
// output is untouched, and a failed enumeration looks the same as no match.
bool CKVRInfomationControl::FindOptionByBrevantName(const std::string& feature, const std::string& name,
                                                    std::string* option)
{
    std::vector<std::string> options;
    if (FAILED(data_->EnumOptions(feature, &options, 0))) return false;
    for (const std::string& o : options) {
        std::vector<std::string> values;
        if (SUCCEEDED(data_->GetOptionAttribute(feature, o, "*BrevantName:", &values)) && !values.empty() &&
            values.front() == name) {
            *option = o;
            return true;
        }
    }
    return false;
}

}  // namespace Qvpf
