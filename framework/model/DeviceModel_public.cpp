#include "framework/model/DeviceModel_public.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "framework/settings/PrinterUserKey.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr std::array<PCSTR, kPublicDevmodeFieldCount> kFeatureNames = [] {
    std::array<PCSTR, kPublicDevmodeFieldCount> names{};
    for (size_t i = 0; i < kPublicDevmodeFieldCount; ++i) names[i] = PublicDevmodeFieldTable[i].name;
    return names;
}();

constexpr DWORD kFormNameChars = 32;
// dmSize itself must be readable before anything else is.
constexpr DWORD kDevmodeHeaderBytes = offsetof(DEVMODEW, dmDriverExtra);

// The bytes of a DEVMODE that may be touched: dmSize, and no more than the caller's size when one is given.
// 0 when even dmSize cannot be read.
DWORD UsableBytes(const DEVMODEW* dm, DWORD callerSize)
{
    if (callerSize != 0 && callerSize < kDevmodeHeaderBytes) return 0;
    DWORD usable = dm->dmSize;
    if (callerSize != 0 && callerSize < usable) usable = callerSize;
    return usable;
}


uint32_t ReadBytes(const DEVMODEW* dm, const PublicDevmodeField& f)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(dm) + f.offset;
    if (f.size == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteBytes(DEVMODEW* dm, const PublicDevmodeField& f, uint32_t value)
{
    BYTE* p = reinterpret_cast<BYTE*>(dm) + f.offset;
    if (f.size == 2) {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &value, 4);
    }
}

// The number of an option text as atoi reads it (leading blanks, a sign, digits up to the first other
// character, 0 when none), held to 32 bits instead of overflowing.
int32_t LeadingNumber(PCSTR text)
{
    long v = std::strtol(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

bool PublicDevmodeCovers(const DEVMODEW* devmode, DWORD callerSize, size_t offset, size_t size)
{
    if (!devmode) return false;
    return offset + size <= UsableBytes(devmode, callerSize);
}

const PublicDevmodeField* FindPublicDevmodeField(PCSTR name)
{
    if (!name) return nullptr;
    for (const auto& f : PublicDevmodeFieldTable)
        if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}

CDeviceModel_public::~CDeviceModel_public() = default;

HRESULT CDeviceModel_public::EnumFeatures(PCSTR** features, DWORD* count)
{
    if (!features || !count) return E_INVALIDARG;
    *features = const_cast<PCSTR*>(kFeatureNames.data());
    *count = static_cast<DWORD>(kFeatureNames.size());
    return S_OK;
}

HRESULT CDeviceModel_public::EnumOptions(PCSTR feature, PCSTR** options, DWORD* count)
{
    if (!options || !count) return E_INVALIDARG;
    const PublicDevmodeField* f = FindPublicDevmodeField(feature);
    if (!f || f->kind != PublicField_Named) {
        *options = nullptr;
        *count = 0;
        return E_FAIL;
    }
    *options = const_cast<PCSTR*>(f->options);
    *count = f->optionCount;
    return S_OK;
}

HRESULT CDeviceModel_public::GetOption(PCSTR feature, PCSTR* option) { return GetOption(nullptr, 0, feature, option); }

HRESULT CDeviceModel_public::GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option)
{
    const DEVMODEW* dm = devmode ? devmode : devmode_;
    if (!dm || !option) return E_INVALIDARG;
    const PublicDevmodeField* f = FindPublicDevmodeField(feature);
    if (!f) return E_FAIL;
    // The model's own DEVMODE comes without a size; dmSize bounds it.
    if (!PublicDevmodeCovers(dm, devmode ? devmodeSize : 0, f->offset, f->size)) return E_FAIL;

    std::string text;
    switch (f->kind) {
    case PublicField_Short:
        text = std::to_string(static_cast<int16_t>(ReadBytes(dm, *f)));
        break;
    case PublicField_Long:
        text = std::to_string(static_cast<int32_t>(ReadBytes(dm, *f)));
        break;
    case PublicField_Text: {
        // Up to the first zero or the field's end: an application may fill all 32 characters.
        for (DWORD i = 0; i < kFormNameChars; ++i) {
            WCHAR c;
            std::memcpy(&c, reinterpret_cast<const BYTE*>(dm) + f->offset + i * sizeof(WCHAR), sizeof(WCHAR));
            if (c == 0) break;
            if (c > 0xFF) return E_FAIL;
            text.push_back(static_cast<char>(c));
        }
        break;
    }
    case PublicField_Named: {
        uint32_t raw = ReadBytes(dm, *f);
        for (DWORD i = 0; i < f->optionCount; ++i) {
            uint32_t v = f->size == 2 ? (f->values[i].value & 0xFFFF) : f->values[i].value;
            if (v == raw) {
                *option = f->values[i].option;
                return S_OK;
            }
        }
        return S_OK;  // a value that names no option leaves the answer as it was
    }
    }
    if (text.empty()) return S_OK;
    std::string& kept = values_[f->name];
    kept = std::move(text);
    *option = kept.c_str();
    return S_OK;
}

HRESULT CDeviceModel_public::SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result)
{
    return SetOption(nullptr, 0, pair, result);
}

HRESULT CDeviceModel_public::SetOption(PDEVMODEW devmode, DWORD devmodeSize, const PRINT_FEATURE_OPTION* pair,
                                       DWORD* result)
{
    DEVMODEW* dm = devmode ? devmode : devmode_;
    if (!dm || !pair || !pair->pszOption) return E_INVALIDARG;
    const PublicDevmodeField* f = FindPublicDevmodeField(pair->pszFeature);
    if (!f) return E_FAIL;
    if (!PublicDevmodeCovers(dm, devmode ? devmodeSize : 0, f->offset, f->size)) return E_FAIL;

    PCSTR option = pair->pszOption;
    switch (f->kind) {
    case PublicField_Short:
    case PublicField_Long:
        WriteBytes(dm, *f, static_cast<uint32_t>(LeadingNumber(option)));
        break;
    case PublicField_Text: {
        // A longer name is cut so that the terminator still fits.
        size_t length = std::min<size_t>(std::strlen(option), kFormNameChars - 1);
        BYTE* field = reinterpret_cast<BYTE*>(dm) + f->offset;
        for (size_t i = 0; i <= length; ++i) {
            WCHAR c = i < length ? static_cast<WCHAR>(static_cast<unsigned char>(option[i])) : 0;
            std::memcpy(field + i * sizeof(WCHAR), &c, sizeof(WCHAR));
        }
        break;
    }
    case PublicField_Named:
        for (DWORD i = 0; i < f->optionCount; ++i)
            if (std::strcmp(f->values[i].option, option) == 0) {
                WriteBytes(dm, *f, f->values[i].value);
                break;
            }
        break;  // an option outside the table changes nothing
    }
    if (result) *result = SETOPTIONS_RESULT_NO_CONFLICT;
    return S_OK;
}

HRESULT CDeviceModel_public::SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                        DWORD* result)
{
    if (resolveConflicts && pairCount != 1) return E_FAIL;
    // Without pairs there is nothing to write and nothing was written.
    if (pairCount == 0 || !pairs) return E_INVALIDARG;
    HRESULT hr = SetOption(devmode, devmodeSize, &pairs[0], nullptr);
    if (FAILED(hr)) return hr;
    if (result) *result = SETOPTIONS_RESULT_NO_CONFLICT;
    if (pairsWritten) *pairsWritten = 1;
    return S_OK;
}

PCWSTR CDeviceModel_public::KeepWidened(PCSTR text, DWORD* size)
{
    std::u16string wide;
    for (const char* p = text; *p; ++p) wide.push_back(static_cast<WCHAR>(static_cast<unsigned char>(*p)));
    displayNames_.push_back(std::move(wide));
    const std::u16string& kept = displayNames_.back();
    if (size) *size = static_cast<DWORD>((kept.size() + 1) * sizeof(WCHAR));
    return kept.c_str();
}

HRESULT CDeviceModel_public::GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    if (!feature || !key || !data) return E_INVALIDARG;
    const PublicDevmodeField* f = FindPublicDevmodeField(feature);
    if (!f) return E_INVALIDARG;
    if (std::strcmp(key, "DisplayName") == 0) {
        *data = reinterpret_cast<PBYTE>(const_cast<WCHAR*>(KeepWidened(f->name, size)));
        if (type) *type = kADT_UNICODE;
        return S_OK;
    }
    if (std::strcmp(key, "DefaultOption") == 0) {
        *data = reinterpret_cast<PBYTE>(const_cast<char*>(f->defaultText));
        if (type) *type = kADT_ASCII;
        if (size) *size = static_cast<DWORD>(std::strlen(f->defaultText) + 1);
        return S_OK;
    }
    if (std::strcmp(key, "OpenGroupType") == 0) {
        // The empty text, answered with the size callers of this attribute have always been given.
        static const char kEmpty[2] = {0, 0};
        *data = reinterpret_cast<PBYTE>(const_cast<char*>(kEmpty));
        if (type) *type = kADT_ASCII;
        if (size) *size = 2;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CDeviceModel_public::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                                DWORD* size)
{
    if (!feature || !option || !key || !data || std::strcmp(key, "DisplayName") != 0) return E_INVALIDARG;
    const PublicDevmodeField* f = FindPublicDevmodeField(feature);
    if (!f || f->kind != PublicField_Named) return E_INVALIDARG;
    for (DWORD i = 0; i < f->optionCount; ++i)
        if (std::strcmp(f->options[i], option) == 0) {
            *data = reinterpret_cast<PBYTE>(const_cast<WCHAR*>(KeepWidened(f->options[i], size)));
            if (type) *type = kADT_UNICODE;
            return S_OK;
        }
    return E_INVALIDARG;
}

void CDeviceModel_public::SetPublicDevmode(PDEVMODEW devmode) { devmode_ = devmode; }

void CDeviceModel_public::SaveFavoriteValues(HANDLE printer, PCWSTR favoriteName)
{
    if (!printer || !favoriteName || !*favoriteName) return;
    // The per-printer key is found once for all values; without it (no identity, a description that
    // does not load) the favourite is quietly neither saved nor loaded.
    std::u16string printerKey;
    if (!GetPrinterUserKey(printer, &printerKey)) return;
    std::u16string subKey = MakeFavoriteKeyPath(favoriteName);
    for (const auto& f : PublicDevmodeFieldTable) {
        PCSTR option = nullptr;
        if (FAILED(GetOption(f.name, &option)) || !option) continue;
        WritePrinterUserString(printerKey, subKey, Utf8ToWide(f.name), Utf8ToWide(option));
    }
}

void CDeviceModel_public::LoadFavoriteValues(HANDLE printer, PCWSTR favoriteName)
{
    if (!printer || !favoriteName || !*favoriteName) return;
    // The per-printer key is found once for all values; without it (no identity, a description that
    // does not load) the favourite is quietly neither saved nor loaded.
    std::u16string printerKey;
    if (!GetPrinterUserKey(printer, &printerKey)) return;
    std::u16string subKey = MakeFavoriteKeyPath(favoriteName);
    for (const auto& f : PublicDevmodeFieldTable) {
        std::u16string value;
        if (!ReadPrinterUserString(printerKey, subKey, Utf8ToWide(f.name), &value)) continue;
        std::string option = WideToUtf8(value);
        PRINT_FEATURE_OPTION pair{f.name, option.c_str()};
        DWORD result = 0;
        SetOption(&pair, &result);
    }
}

}  // namespace Qvpf
