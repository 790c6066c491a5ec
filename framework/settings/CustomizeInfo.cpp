/*
 * Answers customization questions from description attributes, asking the manager first and the
 * lite access only without one. Feature queries run through GetAttribute and FirstValue and parse
 * the flag into a fresh CCustomizeState each time, so no feature answer is cached. For the driver
 * as a whole, Load works out one kind and keeps it; with neither source it reads the printer data
 * that StoreToPrinterData writes.
 */
#include "framework/settings/CustomizeInfo.h"

#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/DMLiteAccess.h"
#include "framework/util/DriverInfo.h"
#include "win/error.h"

namespace Qvpf {

namespace {
constexpr int kFlagNone = 1;
constexpr int kFlagHasDefault = 2;
constexpr int kFlagLocked = 4;
// The value lives directly under "PrinterDriverData".
const std::u16string kDriverDataKey;
const std::u16string kCustomizedValue = u"CustomizedDriver";
}  // namespace

void CCustomizeState::ParseFlag(const std::string& flag)
{
    // "NotChange" gives 2 + 4 = 6, so a locked feature also counts as having a customized default.
    // "None" assigns instead of adding, so it wipes earlier bits.
    if (flag == "DefaultOption")
        flags_ |= kFlagHasDefault;
    else if (flag == "NotChange")
        flags_ |= kFlagHasDefault | kFlagLocked;
    else if (flag == "None")
        flags_ = kFlagNone;
}

HRESULT CCustomizeInfo::GetAttribute(const std::string& feature, const std::string& attribute,
                                     std::vector<std::string>* values)
{
    if (!values) return E_FAIL;
    // A failure of the manager is final; the lite access is not tried after it.
    if (manager_) return manager_->GetFeatureAttribute(feature, attribute, values);
    // The lite access names attributes by their description keyword.
    if (lite_)
        return lite_->GetCustomizableAttribute(feature, attribute == "DefaultOption" ? "*DefaultOption:" : attribute,
                                               values);
    return E_FAIL;
}

bool CCustomizeInfo::FirstValue(const std::string& feature, const std::string& attribute, std::string* value)
{
    std::vector<std::string> values;
    // A read that succeeds without values counts as a failure, and *value is written only on
    // success.
    if (FAILED(GetAttribute(feature, attribute, &values)) || values.empty()) return false;
    *value = values.front();
    return true;
}

bool CCustomizeInfo::GetCustomizeFlags(const std::string& feature, CCustomizeState* state)
{
    std::string flag;
    // Without a flag the state stays untouched, so the two queries below report such a feature as
    // neither locked nor customized.
    if (!state || !FirstValue(feature, "*CustomizeFlag:", &flag)) return false;
    state->ParseFlag(flag);
    return true;
}

bool CCustomizeInfo::IsNotChange(const std::string& feature)
{
    CCustomizeState state;
    return GetCustomizeFlags(feature, &state) && (state.GetFlags() & kFlagLocked) != 0;
}

bool CCustomizeInfo::HasCustomizedDefault(const std::string& feature)
{
    CCustomizeState state;
    return GetCustomizeFlags(feature, &state) && (state.GetFlags() & kFlagHasDefault) != 0;
}

bool CCustomizeInfo::GetDefaultOption(const std::string& feature, std::string* option)
{
    // The flag is not consulted here; callers that need the lock test it separately, as IsLockedTo
    // does.
    return option && FirstValue(feature, "DefaultOption", option);
}

bool CCustomizeInfo::IsLockedTo(const std::string& feature, const std::string& option)
{
    std::string locked;
    return IsNotChange(feature) && GetDefaultOption(feature, &locked) && locked == option;
}

bool CCustomizeInfo::IsDefaultAndCurrent(const std::string& feature, const std::string& option)
{
    // The current option is asked of the manager alone, so with only a lite access the answer is
    // false.
    if (!manager_) return false;
    std::string current;
    if (FAILED(manager_->GetOption(feature, &current))) return false;
    std::string customized;
    return GetDefaultOption(feature, &customized) && option == customized && option == current;
}

bool CDriverCustomizeInfo::Load()
{
    kind_ = CustomizedDriver_None;
    if (manager_ || lite_) {
        std::string text;
        // "*PDCTID:" is tried first, so a description that has both attributes gives kind 1, not
        // 2.
        if (SUCCEEDED(GetDescriptionAttribute("*PDCTID:", &text)) && !text.empty())
            kind_ = CustomizedDriver_ProductId;
        else if (SUCCEEDED(GetDescriptionAttribute("*CustomizedDriver:", &text)) && text == "True")
            kind_ = CustomizedDriver_Flag;
        // Set even when neither attribute was found: the kind is then 0 and the printer data is
        // not consulted.
        loaded_ = true;
        return true;
    }
    DWORD value = 0;
    // A failure here does not set loaded_, so the next IsCustomized tries again.
    if (!GetPrinterDataDword(printer_, kDriverDataKey, kCustomizedValue, &value)) return false;
    kind_ = static_cast<int>(value);
    loaded_ = true;
    return true;
}

bool CDriverCustomizeInfo::IsCustomized(bool* loaded)
{
    if (!loaded_) Load();
    // A false result alone is ambiguous; this output separates a driver that is not customized
    // from a kind that could not be determined.
    if (loaded) *loaded = loaded_;
    return loaded_ && kind_ != CustomizedDriver_None;
}

bool CDriverCustomizeInfo::StoreToPrinterData()
{
    // Loading first keeps the initial 0 from being stored as if it had been determined.
    if (!loaded_ && !Load()) return false;
    return SetPrinterDataDword(printer_, kDriverDataKey, kCustomizedValue, static_cast<DWORD>(kind_));
}

HRESULT CDriverCustomizeInfo::GetDescriptionAttribute(const std::string& key, std::string* text)
{
    if (!text) return E_FAIL;
    if (manager_) return manager_->GetGlobalAttribute(key, text);
    if (lite_) return lite_->GetDescriptionText(key, text);
    return E_FAIL;
}

}  // namespace Qvpf
