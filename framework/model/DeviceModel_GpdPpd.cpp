#include "framework/model/DeviceModel_GpdPpd.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "framework/model/DeviceModel_public.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// A core call that fails inside the helper answers E_FAIL; the model and the helper stay usable. A helper
// reports such a failure by throwing a std::exception (a failed allocation, a fault of its state), and only
// those are caught here: anything else is a fault of the program and passes on to the caller. A real
// invalid access inside the helper is no exception on this platform: it raises SIGSEGV, which ends the
// process, and no guard here or elsewhere turns it into an answer.
template <class F>
HRESULT GuardedCoreCall(F&& call)
{
    try {
        return call();
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

bool IsPercentFeature(PCSTR feature) { return feature && feature[0] == '%'; }

}  // namespace

CDeviceModel_GpdPpd::~CDeviceModel_GpdPpd() = default;

HRESULT CDeviceModel_GpdPpd::EnumFeatures(PCSTR** features, DWORD* count)
{
    if (!helper_) return E_FAIL;
    return helper_->EnumFeatures(features, count);
}

HRESULT CDeviceModel_GpdPpd::EnumOptions(PCSTR feature, PCSTR** options, DWORD* count)
{
    if (!helper_) return E_FAIL;
    return helper_->EnumOptions(feature, options, count);
}

HRESULT CDeviceModel_GpdPpd::GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont)
{
    if (!helper_) return E_FAIL;
    return helper_->GetFontSubstitution(trueTypeFace, deviceFont);
}

HRESULT CDeviceModel_GpdPpd::SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont)
{
    if (!helper_) return E_FAIL;
    return helper_->SetFontSubstitution(trueTypeFace, deviceFont);
}

HRESULT CDeviceModel_GpdPpd::GetOption(PCSTR feature, PCSTR* option)
{
    if (!helper_) return E_FAIL;
    // No DEVMODE: the core answers from its current settings.
    return GuardedCoreCall([&] { return helper_->GetOption(nullptr, 0, feature, option); });
}

HRESULT CDeviceModel_GpdPpd::GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option)
{
    if (!helper_) return E_FAIL;
    return GuardedCoreCall([&] { return helper_->GetOption(devmode, devmodeSize, feature, option); });
}

HRESULT CDeviceModel_GpdPpd::SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result)
{
    if (!helper_) return E_FAIL;
    DWORD written = 0, localResult = 0;
    // The core resolves whatever conflict the new option brings.
    return GuardedCoreCall([&] {
        return helper_->SetOptions(nullptr, 0, TRUE, pair, 1, &written, result ? result : &localResult);
    });
}

HRESULT CDeviceModel_GpdPpd::SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                        DWORD* result)
{
    if (!helper_) return E_FAIL;
    return GuardedCoreCall([&] {
        return helper_->SetOptions(devmode, devmodeSize, resolveConflicts, pairs, pairCount, pairsWritten, result);
    });
}

PCWSTR CDeviceModel_GpdPpd::KeepWidened(PCSTR keyword)
{
    std::u16string wide;
    for (const char* p = keyword; *p; ++p) wide.push_back(static_cast<WCHAR>(static_cast<unsigned char>(*p)));
    displayNames_.push_back(std::move(wide));
    return displayNames_.back().c_str();
}

bool CDeviceModel_GpdPpd::GetFavoriteFeatures(std::vector<std::string>* features)
{
    if (!features) return false;
    features->clear();
    PCSTR* list = nullptr;
    DWORD count = 0;
    if (FAILED(EnumFeatures(&list, &count))) return false;
    for (DWORD i = 0; i < count && list; ++i)
        if (list[i]) features->push_back(list[i]);

    // The public DEVMODE fields are kept by the public model's favourites.
    for (const auto& field : PublicDevmodeFieldTable) {
        auto it = std::find(features->begin(), features->end(), field.name);
        if (it != features->end()) features->erase(it);
    }
    // Installed options describe the printer, not a setting set.
    std::erase_if(*features, [this](const std::string& feature) {
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        if (FAILED(GetFeatureAttribute(feature.c_str(), "OpenGroupType", &type, &data, &size)) || !data) return false;
        const char* text = reinterpret_cast<const char*>(data);
        return std::string(text, strnlen(text, size)) == "InstallableOptions";
    });
    return true;
}

void CDeviceModel_GpdPpd::SaveFavoriteValues(HANDLE printer, PCWSTR favoriteName)
{
    if (!printer || !favoriteName || !*favoriteName) return;
    std::vector<std::string> features;
    if (!GetFavoriteFeatures(&features)) return;
    // The per-printer key is found once for all values; without it (no identity, a description that
    // does not load) the favourite is quietly neither saved nor loaded.
    std::u16string printerKey;
    if (!GetPrinterUserKey(printer, &printerKey)) return;
    std::u16string subKey = MakeFavoriteKeyPath(favoriteName);
    for (const auto& feature : features) {
        PCSTR option = nullptr;
        if (FAILED(GetOption(feature.c_str(), &option)) || !option) continue;
        WritePrinterUserString(printerKey, subKey, Utf8ToWide(feature), Utf8ToWide(option));
    }
}

void CDeviceModel_GpdPpd::LoadFavoriteValues(HANDLE printer, PCWSTR favoriteName)
{
    if (!printer || !favoriteName || !*favoriteName) return;
    std::vector<std::string> features;
    if (!GetFavoriteFeatures(&features)) return;
    // The per-printer key is found once for all values; without it (no identity, a description that
    // does not load) the favourite is quietly neither saved nor loaded.
    std::u16string printerKey;
    if (!GetPrinterUserKey(printer, &printerKey)) return;
    std::u16string subKey = MakeFavoriteKeyPath(favoriteName);
    for (const auto& feature : features) {
        std::u16string value;
        if (!ReadPrinterUserString(printerKey, subKey, Utf8ToWide(feature), &value)) continue;
        std::string option = WideToUtf8(value);
        PRINT_FEATURE_OPTION pair{feature.c_str(), option.c_str()};
        DWORD result = 0;
        SetOption(&pair, &result);
    }
}

// --- Unidrv core: the helper answers no attributes ----------------------------------------------------------

HRESULT CDeviceModel_Gpd::GetFeatureAttribute(PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) { return E_FAIL; }
HRESULT CDeviceModel_Gpd::GetGlobalAttribute(PCSTR, DWORD*, PBYTE*, DWORD*) { return E_FAIL; }
HRESULT CDeviceModel_Gpd::GetOptionAttribute(PCSTR, PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) { return E_FAIL; }
void CDeviceModel_Gpd::SetCoreHelperUni(IPrintCoreHelperUni* helper) { helper_ = helper; }

// --- PostScript core ----------------------------------------------------------------------------------------

HRESULT CDeviceModel_Ppd::GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!helper_) return E_FAIL;
    // The core's synthetic "%"-features have no display names: their keyword stands in.
    if (IsPercentFeature(feature) && key && data && std::strcmp(key, "DisplayName") == 0) {
        PCWSTR name = KeepWidened(feature);
        *data = reinterpret_cast<PBYTE>(const_cast<WCHAR*>(name));
        if (type) *type = kADT_UNICODE;
        if (size) *size = static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * sizeof(WCHAR));
        return S_OK;
    }
    return PS()->GetFeatureAttribute(feature, key, type, data, size);
}

HRESULT CDeviceModel_Ppd::GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!helper_) return E_FAIL;
    return PS()->GetGlobalAttribute(key, type, data, size);
}

HRESULT CDeviceModel_Ppd::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                             DWORD* size)
{
    if (!helper_) return E_FAIL;
    if (IsPercentFeature(feature) && option && key && data && std::strcmp(key, "DisplayName") == 0) {
        PCWSTR name = KeepWidened(option);
        *data = reinterpret_cast<PBYTE>(const_cast<WCHAR*>(name));
        if (type) *type = kADT_UNICODE;
        if (size) *size = static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * sizeof(WCHAR));
        return S_OK;
    }
    return PS()->GetOptionAttribute(feature, option, key, type, data, size);
}

void CDeviceModel_Ppd::SetCoreHelperPS(IPrintCoreHelperPS* helper) { helper_ = helper; }

}  // namespace Qvpf
