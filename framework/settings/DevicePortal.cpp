#include "framework/settings/DevicePortal.h"

#include <cstdint>
#include <vector>

#include "framework/util/DriverInfo.h"

namespace Qvpf {

namespace {

constexpr char16_t kAccountMode[] = u"AccountMode";
constexpr char16_t kModeValue[] = u"OEMJobAccountMode";
constexpr char16_t kInfoValue[] = u"OEMJobAccountInfo";
constexpr char16_t kFlagsKey[] = u"Flags";

// The on/off presets: the bit each sets in "Flags", the text that sets it and the text a clear bit reads as.
struct FlagRow {
    const char16_t* feature;
    uint32_t bit;
    const char16_t* setText;
    const char16_t* clearText;
};
constexpr FlagRow kFlags[] = {
    {u"SpecifyJobOwnerName_Admin", 0x1, u"EnterName", u"LoginName"},
    {u"AccountPopup_Admin", 0x2, u"On", u"Off"},
    {u"DisplayPreviousAccountSettings_Admin", 0x4, u"True", u"False"},
    {u"HideJobOwnerName_Admin", 0x8, u"True", u"False"},
    {u"HideAccountID_Admin", 0x10, u"True", u"False"},
};

// The texts and the key of each in "OEMJobAccountInfo", in the order they are written.
struct ValueRow {
    const char16_t* feature;
    const char16_t* key;
};
constexpr ValueRow kValues[] = {
    {u"JobOwnerName_Admin", u"UserId"},
    {u"AccountID_Admin", u"AccountId"},
    {u"JobOwnerNamePassword_Admin", u"Password"},
    {u"BillingID_Admin", u"ChargeUserId"},
    {u"BillingIDPassword_Admin", u"ChargePassword"},
};

// A signed decimal as the list's "Flags" line holds it: leading white space and one sign are skipped, digits are
// read up to the first other character, no digits give 0. A number beyond 32 bits keeps its low bits only, so
// a hostile line costs no more than its length.
int32_t ReadFlags(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                               text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

CDevicePortal::~CDevicePortal() = default;

bool CDevicePortal::IsKnownName(const std::u16string& name)
{
    if (name == kAccountMode) return true;
    for (const auto& row : kFlags)
        if (name == row.feature) return true;
    for (const auto& row : kValues)
        if (name == row.feature) return true;
    return false;
}

bool CDevicePortal::GetValue(const std::u16string& name, std::u16string* text)
{
    if (!text || !IsKnownName(name)) return false;
    auto found = values_.find(name);
    if (found == values_.end()) return false;
    *text = found->second;
    return true;
}

bool CDevicePortal::SetValue(const std::u16string& name, const std::u16string& text)
{
    if (!IsKnownName(name) || text.find(u'\0') != std::u16string::npos) return false;
    values_[name] = text;
    return true;
}

std::vector<std::u16string> CDevicePortal::StoredValueNames() { return {kModeValue, kInfoValue}; }

bool CDevicePortal::Save(HANDLE printer)
{
    auto mode = values_.find(kAccountMode);
    const DWORD userMode = mode != values_.end() && mode->second == u"User" ? 1 : 0;
    DWORD previousMode = 0;
    const bool hadMode = GetPrinterDataDword(printer, u"", kModeValue, &previousMode);
    if (!SetPrinterDataDword(printer, u"", kModeValue, userMode)) return false;

    uint32_t flags = 0;
    for (const auto& row : kFlags) {
        auto found = values_.find(row.feature);
        if (found != values_.end() && found->second == row.setText) flags |= row.bit;
    }
    std::vector<std::u16string> lines;
    const std::string number = std::to_string(flags);
    lines.push_back(std::u16string(kFlagsKey) + u"=" + std::u16string(number.begin(), number.end()));
    for (const auto& row : kValues) {
        auto found = values_.find(row.feature);
        if (found != values_.end()) lines.push_back(std::u16string(row.key) + u"=" + found->second);
    }
    if (SetPrinterDataMultiSz(printer, u"", kInfoValue, lines)) return true;
    // The account is one unit: a mode without its lines would pair the new mode with the old account.
    if (hadMode) SetPrinterDataDword(printer, u"", kModeValue, previousMode);
    else DeletePrinterDataValue(printer, u"", kModeValue);
    return false;
}

bool CDevicePortal::Load(HANDLE printer)
{
    DWORD mode = 0;
    if (GetPrinterDataDword(printer, u"", kModeValue, &mode))
        values_[kAccountMode] = mode == 1 ? u"User" : u"Administrator";

    std::vector<std::u16string> lines;
    if (!GetPrinterDataMultiSz(printer, u"", kInfoValue, &lines)) return true;
    bool sawFlags = false;
    int32_t flags = 0;
    for (const auto& line : lines) {
        const size_t equals = line.find(u'=');
        if (equals == std::u16string::npos) continue;
        const std::u16string key = line.substr(0, equals);
        const std::u16string text = line.substr(equals + 1);
        if (key == kFlagsKey) {
            flags = ReadFlags(text);
            sawFlags = true;
            continue;
        }
        for (const auto& row : kValues)
            if (key == row.key) values_[row.feature] = text;
    }
    if (sawFlags)
        for (const auto& row : kFlags)
            values_[row.feature] = (static_cast<uint32_t>(flags) & row.bit) ? row.setText : row.clearText;
    return true;
}

}  // namespace Qvpf
