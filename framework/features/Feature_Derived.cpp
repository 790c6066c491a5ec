/*
 * Works out current options and defaults that depend on other features, the user's locale or the
 * pre-configuration. Each override handles its own case, such as the "DefaultOption" attribute,
 * and hands everything else to CFeature_PlugIn. Other features are read through the helpers at the
 * top, which turn a failed read into a plain false. Computed texts are kept in string members
 * because callers receive a pointer into them, so such a pointer holds only until the member
 * changes or the feature goes away.
 */
#include "framework/features/Feature_Derived.h"

#include <cstring>
#include <initializer_list>
#include <stdexcept>

#include "framework/features/PaperInfo.h"
#include "framework/settings/PreConfigInfo.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"
#include "win/sysinfo.h"

namespace Qvpf {

namespace {

constexpr char kDefaultOption[] = "DefaultOption";

// Another feature's current option through the manager, so its own rules apply; false when it cannot
// be read.
bool Read(IDeviceModelMgr* owner, const char* feature, std::string* value)
{
    // Only S_OK counts as read; another success code such as S_FALSE is treated like a failure.
    return owner && owner->GetOption(std::string(feature), value) == S_OK;
}

// The feature is read once and compared by exact, case-sensitive text with each value; a failed
// read is false, the same answer as "no match".
bool ReadsAs(IDeviceModelMgr* owner, const char* feature, std::initializer_list<const char*> values)
{
    std::string value;
    if (!Read(owner, feature, &value)) return false;
    for (const char* v : values)
        if (value == v) return true;
    return false;
}

// Reads as something other than the value (a feature that cannot be read does not).
bool ReadsOtherThan(IDeviceModelMgr* owner, const char* feature, const char* value)
{
    // An option that was read as empty text does count as different from the value.
    std::string current;
    return Read(owner, feature, &current) && current != value;
}

// Hands out the text's own buffer without copying, so callers must pass a string that outlives the
// call, as the default_ members do. The size includes the terminating zero: "Off" gives 4.
HRESULT AnswerText(const std::string& text, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!type || !value || !size) return E_POINTER;
    *type = 5;
    *value = reinterpret_cast<PBYTE>(const_cast<char*>(text.c_str()));
    *size = static_cast<DWORD>(text.size() + 1);
    return S_OK;
}

// The pre-configuration's "default", then its "enforced" value for the feature name. A configuration file
// that cannot be read offers nothing.
bool PreConfiguredValue(IDeviceModelMgr* owner, const std::string& feature, std::string* value)
{
    // The exception is caught here so that an unreadable configuration does not escape from a
    // feature query; the caller then moves on to its next source.
    try {
        CPreConfigInfo info(owner ? owner->GetPrinter() : nullptr, u"");
        return info.GetDefaultValue(feature, value) || info.GetEnforcedValue(feature, value);
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// An unreadable configuration counts as not showing the feature, which makes IndependentScaling
// answer "Off".
bool PreConfigShows(IDeviceModelMgr* owner, const std::string& feature)
{
    try {
        CPreConfigInfo info(owner ? owner->GetPrinter() : nullptr, u"");
        return info.IsDisplayShown(feature);
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// A user-locale item as text; empty when it cannot be read.
std::string UserLocaleText(LCTYPE item)
{
    WCHAR text[16] = {};
    // The call returns 0 on failure, also when the item does not fit into the 16 characters.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, item, text, 16) <= 0) return "";
    text[15] = 0;
    return WideToUtf8(std::u16string(text));
}

}  // namespace

// "FunctionSettings" ----------------------------------------------------------------------------------------

HRESULT CFeature_FunctionSettings::GetCurrentOptionRaw(PCSTR* option)
{
    if (!option) return E_POINTER;
    IDeviceModelMgr* owner = GetOwner();
    const bool punch = ReadsOtherThan(owner, "PunchHoleInMenu", "None");
    const bool zfold = ReadsAs(owner, "ZFoldHalfSheet", {"On"});
    // The tests below run in order of priority and the first match wins, so a job that is both
    // punched and stapled reads "FS_Punch". If nothing matches, this value stays.
    PCSTR answer = "FS_Default";
    if (ReadsOtherThan(owner, "OffsetStacking", "None")) {
        // Offset stacking is the only case that combines settings: with "ZFoldHalfSheet" at "On"
        // and no punching the answer is "FS_ZFold_Offset".
        answer = punch && zfold ? "FS_ZFold_Punch_Offset"
                 : punch        ? "FS_Punch_Offset"
                 : zfold        ? "FS_ZFold_Offset"
                                : "FS_Offset";
    } else if (punch) {
        answer = "FS_Punch";
    } else if (ReadsOtherThan(owner, "StapleInMenu", "Off")) {
        answer = "FS_Staple";
    } else if (ReadsAs(owner, "FoldingType", {"BiFoldAndStapleMultiple"})) {
        answer = "FS_SaddleStaple";
    } else if (ReadsAs(owner, "FoldingType", {"BiFoldSingleInside", "BiFoldSingleOutside", "BiFoldMutiple"})) {
        answer = "FS_BiFold";
    } else if (ReadsAs(owner, "FoldingType",
                       {"CTriFoldSingleInside", "CTriFoldSingleOutside", "ZTriFoldSingleInside",
                        "ZTriFoldSingleOutside"})) {
        answer = "FS_CFold";
    } else if (zfold) {
        // Reached only without offset, punching, stapling or one of the listed folds, since those
        // tests come first.
        answer = "FS_ZFold";
    } else if ((ReadsAs(owner, "AddFrontCover", {"On"}) && ReadsAs(owner, "FrontCoverTray", {"Interposer"})) ||
               (ReadsAs(owner, "AddBackCover", {"On"}) && ReadsAs(owner, "BackCoverTray", {"Interposer"})) ||
               (ReadsAs(owner, "InsertSeparators", {"True"}) && ReadsAs(owner, "SeparatorTray", {"Interposer"}))) {
        // An "Interposer" tray counts only while its own cover or separator setting is switched
        // on; a tray left over from a disabled cover has no effect.
        answer = "FS_Interposer";
    } else if (ReadsOtherThan(owner, "Stacker", "False")) {
        answer = "FS_HCStacker";
    }
    // The next call overwrites this member, and with it the text an earlier caller was given.
    summary_ = answer;
    *option = summary_.c_str();
    return S_OK;
}

// "TTOption" / "TrueTypeFont" -------------------------------------------------------------------------------

HRESULT CFeature_TrueTypeFont::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!attribute || std::strcmp(attribute, kDefaultOption) != 0 || !ReadsAs(GetOwner(), "PDLKind", {"PCL"}))
        return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    // The pre-configuration is asked under "TrueTypeFont" even when this feature is named
    // "TTOption"; the country's default is used only if it has no value.
    if (default_.empty() && !PreConfiguredValue(GetOwner(), "TrueTypeFont", &default_))
        default_ = GetLocaleDefaultOption();
    return AnswerText(default_, type, value, size);
}

// The feature's name selects which set of option names is answered, the country which of the two.
// Country "30" gives "Bitmap" for "TTOption" and "UseTrueTypeFont" otherwise; "49" is not in the
// table and gives "SubDev" or "UseTrueTypeFontReplacePrinterFont".
std::string CFeature_TrueTypeFont::GetLocaleDefaultOption()
{
    struct CountryDefault {
        uint32_t country;
    };
    // Russia, Greece, Bulgaria: printer fonts lack their scripts, so TrueType fonts are sent as such.
    static constexpr CountryDefault kOwnFontCountries[] = {{7}, {30}, {359}};
    const bool options = GetNameText() == "TTOption";
    uint32_t country = 0;
    std::string text = UserLocaleText(LOCALE_ICOUNTRY);
    // A country that cannot be read or parsed is treated like one outside the table.
    if (!text.empty() && ParseUnsigned(text.c_str(), &country)) {
        for (const auto& entry : kOwnFontCountries)
            if (entry.country == country) return options ? "Bitmap" : "UseTrueTypeFont";
    }
    return options ? "SubDev" : "UseTrueTypeFontReplacePrinterFont";
}

// "IndependentScaling" --------------------------------------------------------------------------------------

HRESULT CFeature_IndependentScaling::GetCurrentOptionRaw(PCSTR* option)
{
    // A null DEVMODE selects the current settings, so both reads share one rule.
    return GetCurrentOptionForRaw(nullptr, 0, option);
}

HRESULT CFeature_IndependentScaling::GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    if (!option) return E_POINTER;
    // A negative shown_ means not asked yet; the answer is then stored as 1 or 0, which spares
    // later calls the lookup.
    if (shown_ < 0) shown_ = PreConfigShows(GetOwner(), GetNameText()) ? 1 : 0;
    if (shown_ == 1) {
        return devmode ? CFeature_PlugIn::GetCurrentOptionForRaw(devmode, devmodeSize, option)
                       : CFeature_PlugIn::GetCurrentOptionRaw(option);
    }
    *option = "Off";
    return S_OK;
}

// "wmPreviewInColor" ----------------------------------------------------------------------------------------

HRESULT CFeature_PreviewInColor::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!attribute || std::strcmp(attribute, kDefaultOption) != 0)
        return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    // Either feature alone is enough for "Off"; if neither can be read the default is "On".
    const bool mono = ReadsAs(GetOwner(), "ColorSwitch", {"Mono"}) || ReadsAs(GetOwner(), "OutputColor", {"Gray"});
    default_ = mono ? "Off" : "On";
    return AnswerText(default_, type, value, size);
}

// "Units", "PerfectBindingUnits" ----------------------------------------------------------------------------

HRESULT CFeature_Units::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!attribute || std::strcmp(attribute, kDefaultOption) != 0)
        return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    // LOCALE_IMEASURE is "0" for the metric system; any other text, including the empty one of a
    // failed read, gives "Inches". The result is kept, so a later locale change has no effect on
    // this object.
    if (default_.empty()) default_ = UserLocaleText(LOCALE_IMEASURE) == "0" ? "Millimeter" : "Inches";
    return AnswerText(default_, type, value, size);
}

// "SpecifyZoomValue" ----------------------------------------------------------------------------------------

HRESULT CFeature_SpecifyZoomValue::GetCurrentOptionRaw(PCSTR* option)
{
    return GetCurrentOptionForRaw(nullptr, 0, option);
}

// While the application's zoom is off the zoom is the fit of the current paper to the current output paper
// (the settings, not a given DEVMODE). Without a zoom that fits (a size that cannot be measured, or a zoom
// beyond four digits) there is no answer rather than a zoom of 0.
HRESULT CFeature_SpecifyZoomValue::GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option)
{
    if (!option) return E_POINTER;
    // An "ApplicationZoom" that cannot be read is not "Off", so the stored zoom is answered then.
    if (!ReadsAs(GetOwner(), "ApplicationZoom", {"Off"})) {
        return devmode ? CFeature_PlugIn::GetCurrentOptionForRaw(devmode, devmodeSize, option)
                       : CFeature_PlugIn::GetCurrentOptionRaw(option);
    }
    std::string paper, output;
    if (!Read(GetOwner(), "PaperSize", &paper) || !Read(GetOwner(), "OutputPaperSize", &output)) return E_FAIL;
    const int32_t zoom = ComputeFitZoom(GetOwner(), paper, output);
    // Accepts 1 to 9999; on failure *option is left untouched.
    if (zoom <= 0 || zoom > 9999) return E_FAIL;
    zoom_ = std::to_string(zoom);
    *option = zoom_.c_str();
    return S_OK;
}

// "RegionalPaperSetting", "SwitchPaperSize" -------------------------------------------------------------------

namespace {

// The pre-configuration's value, else the user country's row, else the fallback.
std::string RegionalDefault(IDeviceModelMgr* owner, const std::string& feature,
                            const char* RegionalPaperDefaults::*column, const char* fallback)
{
    std::string value;
    // A configured value wins even when the country has a row of its own.
    if (PreConfiguredValue(owner, feature, &value)) return value;
    const RegionalPaperDefaults* row = FindCountryRegionalDefaults();
    // The member pointer picks the column, so both paper features share this lookup. A missing row
    // and a null column both lead to the fallback.
    return row && row->*column ? row->*column : fallback;
}

}  // namespace

HRESULT CFeature_RegionalPaperSetting::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!attribute || std::strcmp(attribute, kDefaultOption) != 0)
        return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    // Looked up once; later queries return the same text and do not read the configuration again.
    if (default_.empty())
        default_ = RegionalDefault(GetOwner(), "RegionalPaperSetting", &RegionalPaperDefaults::regionalPaperSetting,
                                   "Legal13");
    return AnswerText(default_, type, value, size);
}

HRESULT CFeature_SwitchPaperSize::GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size)
{
    if (!attribute || std::strcmp(attribute, kDefaultOption) != 0)
        return CFeature_PlugIn::GetAttributeRaw(attribute, type, value, size);
    if (default_.empty())
        default_ = RegionalDefault(GetOwner(), "SwitchPaperSize", &RegionalPaperDefaults::switchPaperSize, "Taiwan");
    return AnswerText(default_, type, value, size);
}

// "MarginShiftPosition" -------------------------------------------------------------------------------------

HRESULT CFeature_MarginShiftPosition::GetCurrentOption(PCSTR* option) { return GetCurrentOptionRaw(option); }

// Goes straight to the raw write, so the null check and the limit check have to be made here; a
// failed check returns before anything is stored.
HRESULT CFeature_MarginShiftPosition::SetCurrentOption(PCSTR option, DWORD* result)
{
    if (!option) return E_POINTER;
    // The lock is ignored here, the value's limits are not.
    if (HRESULT hr = CheckValueLimits(option); FAILED(hr)) return hr;
    return SetCurrentOptionRaw(option, result);
}

}  // namespace Qvpf
