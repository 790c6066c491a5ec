/*
 * Implements the parts of an in-memory device-model manager that don't depend on where the
 * features come from. The convenience overloads narrow down to a few core calls: option writes end
 * in the three-argument SetOption, which asks Accepts before storing text in current_, and option
 * reads end in the PCSTR form of GetOption, which looks in that same map. Lists and attributes
 * travel the other way, from raw virtual calls that a subclass answers, through small template
 * helpers, into strings. Initialize fills no options, so a feature has none until SetCurrent or a
 * successful SetOption gives it one.
 */
#include "support/MemoryModelMgr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace qvtest {

namespace {

std::string NarrowText(const BYTE* data, DWORD size)
{
    const char* text = reinterpret_cast<const char*>(data);
    // strnlen stops at the first zero or at size, whichever comes first, so an answer without a
    // terminator is never read past its end.
    return std::string(text, strnlen(text, size));
}

// The leading decimal whole number of a text, as the limits of an integer feature are written.
bool ReadLimit(MemoryModelMgr& manager, PCSTR feature, PCSTR key, int32_t* limit)
{
    std::vector<std::string> values;
    // A feature without the attribute gives false, which Accepts takes as no bound on that side.
    if (FAILED(manager.GetFeatureAttribute(feature, key, &values)) || values.empty()) return false;
    return Qvpf::ParseSigned(values.front().c_str(), limit);
}

// The raw answer that read gives, appended as values; read's failure is answered unchanged.
template <class Read>
HRESULT AppendRawValues(std::vector<std::string>* values, Read read)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    HRESULT hr = read(&type, &data, &size);
    if (FAILED(hr)) return hr;
    // Checked after the read, so a failing read wins over a null values pointer.
    if (!values) return E_INVALIDARG;
    return AppendAnswerValues(type, data, size, values) ? S_OK : E_FAIL;
}

}  // namespace

// Appends to what values already holds. The size checks come before any push_back, so a false
// return leaves the vector as it was.
bool AppendAnswerValues(DWORD type, const BYTE* data, DWORD size, std::vector<std::string>* values)
{
    if (!data || !values) return false;
    switch (type) {
    case kADT_ASCII:
    case kADT_BINARY: values->push_back(NarrowText(data, size)); return true;
    case kADT_UNICODE: {
        // The size is in bytes, so it is halved to get code units and an odd last byte is dropped.
        // The copy is then cut at its first zero; c_str() supplies a terminator when the data has
        // none. Fourteen bytes holding six characters and a zero become seven units, then six.
        std::u16string text(reinterpret_cast<const char16_t*>(data), size / sizeof(char16_t));
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        values->push_back(Qvpf::WideToUtf8(text));
        return true;
    }
    case kADT_BOOL:
        if (size < 1) return false;
        values->push_back(data[0] ? "1" : "0");
        return true;
    case kADT_DWORD: {
        if (size < sizeof(DWORD)) return false;
        DWORD value = 0;
        // Copied rather than cast because a byte pointer promises no alignment. Bytes beyond the
        // first four are ignored.
        std::memcpy(&value, data, sizeof(value));
        values->push_back(std::to_string(value));
        return true;
    }
    case kADT_INT:
    case kADT_LONG: {
        if (size < sizeof(int32_t)) return false;
        // Signedness is what separates this case from kADT_DWORD: the bits of -5 print as "-5"
        // here and as "4294967291" there.
        int32_t value = 0;
        std::memcpy(&value, data, sizeof(value));
        values->push_back(std::to_string(value));
        return true;
    }
    case kADT_SIZE: {
        int32_t pair[2] = {};
        if (size < sizeof(pair)) return false;
        std::memcpy(pair, data, sizeof(pair));
        values->push_back(std::to_string(pair[0]));
        values->push_back(std::to_string(pair[1]));
        return true;
    }
    case kADT_RECT: {
        int32_t rect[4] = {};  // left, top, right, bottom
        if (size < sizeof(rect)) return false;
        std::memcpy(rect, data, sizeof(rect));
        // The values form has its own order, not that of memory. Left 10, top 20, right 110,
        // bottom 220 gives "20", "220", "110", "10".
        for (int i : {1, 3, 2, 0}) values->push_back(std::to_string(rect[i]));
        return true;
    }
    default: return false;
    }
}

HRESULT MemoryModelMgr::Initialize(BYTE mode)
{
    // Stored before the check, so GetInitMode reports the new mode even when this call fails.
    mode_ = mode;
    PCSTR* features = nullptr;
    DWORD count = 0;
    if (FAILED(EnumFeatures(&features, &count)) || count == 0) return E_FAIL;
    return S_OK;
}

// Options ---------------------------------------------------------------------------------------------------------

HRESULT MemoryModelMgr::GetOptionBinary(const std::string&, BYTE*, DWORD*) { return E_FAIL; }
HRESULT MemoryModelMgr::SetOptionBinary(const std::string&, const BYTE*, DWORD) { return E_FAIL; }

// The pointer handed out belongs to the string in current_. It holds until that feature is set
// again or the map is cleared; setting other features doesn't disturb it, since map nodes stay in
// place. A feature that was never given an option fails, even if the subclass lists it.
HRESULT MemoryModelMgr::GetOption(PCSTR feature, PCSTR* option)
{
    if (!feature || !option) return E_FAIL;
    auto it = current_.find(feature);
    if (it == current_.end()) return E_FAIL;
    *option = it->second.c_str();
    return S_OK;
}

HRESULT MemoryModelMgr::GetOption(const DEVMODEW*, DWORD, PCSTR feature, PCSTR* option)
{
    // One set of current options serves every DEVMODE.
    return GetOption(feature, option);
}

HRESULT MemoryModelMgr::GetOption(const std::string& feature, std::string* option)
{
    PCSTR text = nullptr;
    HRESULT hr = GetOption(feature.c_str(), &text);
    // A failed lookup still writes the output, as an empty string, so the caller never keeps a
    // stale value.
    if (option) *option = SUCCEEDED(hr) ? text : "";
    return option ? hr : E_FAIL;
}

HRESULT MemoryModelMgr::GetOption(const std::string& feature, int* option)
{
    std::string text;
    HRESULT hr = GetOption(feature, &text);
    // atoi gives 0 for text that doesn't start with a number, and that comes back with S_OK. The
    // HRESULT tells whether an option exists, not whether it was numeric.
    if (option) *option = SUCCEEDED(hr) ? std::atoi(text.c_str()) : 0;
    return option ? hr : E_FAIL;
}

HRESULT MemoryModelMgr::GetOption(const std::string& feature, std::u16string* option)
{
    std::string text;
    // Unlike the narrow and int forms, this one leaves the output untouched on failure.
    if (!option || FAILED(GetOption(feature, &text))) return E_FAIL;
    *option = Qvpf::Utf8ToWide(text);
    return S_OK;
}

// Virtual, so a subclass can change the rule for all the SetOption forms at once. Both pointers
// must be non-null; SetOption checks that before calling.
bool MemoryModelMgr::Accepts(PCSTR feature, PCSTR option)
{
    switch (GetInputType(feature)) {
    case Qvpf::FeatureInputType_PickOne: {
        PCSTR* options = nullptr;
        DWORD count = 0;
        if (FAILED(EnumOptions(feature, &options, &count, 0))) return false;
        // The match is exact and case-sensitive.
        for (DWORD i = 0; i < count; ++i)
            if (std::strcmp(options[i], option) == 0) return true;
        return false;
    }
    case Qvpf::FeatureInputType_Integer: {
        int32_t value = 0, limit = 0;
        if (!Qvpf::ParseSigned(option, &value)) return false;
        // Both limits are inclusive. With a minimum of 1 and a maximum of 99, "1" and "99" pass
        // while "0" and "100" are refused.
        if (ReadLimit(*this, feature, "*MinValue:", &limit) && value < limit) return false;
        if (ReadLimit(*this, feature, "*MaxValue:", &limit) && value > limit) return false;
        return true;
    }
    case Qvpf::FeatureInputType_Text: return true;
    default: return false;
    }
}

// The other setters and ApplySettingsSnapshot end here. A refused option leaves the current one
// and *result unchanged. The text is stored as given, so an integer isn't rewritten into a
// standard form. Options of other features aren't consulted, hence the fixed no-conflict result.
HRESULT MemoryModelMgr::SetOption(PCSTR feature, PCSTR option, DWORD* result)
{
    if (!feature || !option || !Accepts(feature, option)) return E_FAIL;
    current_[feature] = option;
    if (result) *result = SETOPTIONS_RESULT_NO_CONFLICT;
    return S_OK;
}

HRESULT MemoryModelMgr::SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result)
{
    return pair ? SetOption(pair->pszFeature, pair->pszOption, result) : E_FAIL;
}

HRESULT MemoryModelMgr::SetOption(const std::string& feature, const std::string& option)
{
    DWORD result = 0;
    return SetOption(feature.c_str(), option.c_str(), &result);
}

HRESULT MemoryModelMgr::SetOption(const std::string& feature, const std::u16string& option)
{
    return SetOption(feature, Qvpf::WideToUtf8(option));
}

HRESULT MemoryModelMgr::SetOption(const std::string& feature, int option)
{
    return SetOption(feature, std::to_string(option));
}

HRESULT MemoryModelMgr::SetOptions(PDEVMODEW, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs, DWORD pairCount,
                                   DWORD* pairsWritten, DWORD* result)
{
    // The feature of the first pair answers, as the manager hands a change to that feature's object.
    if (!pairs || pairCount == 0) return E_FAIL;
    HRESULT hr = SetOption(&pairs[0], result);
    // Later pairs are not looked at, and the count tells the caller so: three pairs passed in give
    // 1 on success. On failure the count isn't written.
    if (SUCCEEDED(hr) && pairsWritten) *pairsWritten = 1;
    return hr;
}

HRESULT MemoryModelMgr::SetOption(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR option)
{
    // Null names need no check here, because the three-argument SetOption refuses them.
    PRINT_FEATURE_OPTION pair{feature, option};
    DWORD written = 0, result = 0;
    return SetOptions(devmode, devmodeSize, FALSE, &pair, 1, &written, &result);
}

// Lists ------------------------------------------------------------------------------------------------------------

namespace {

// Appends copies of the names of a counted array that fill gives.
template <class C, class Fill>
HRESULT AppendNames(C* out, Fill fill)
{
    // Checked before fill runs. Names are added behind what the container already holds, and any
    // failure of fill becomes E_FAIL with the container unchanged.
    if (!out) return E_INVALIDARG;
    PCSTR* items = nullptr;
    DWORD count = 0;
    if (FAILED(fill(&items, &count))) return E_FAIL;
    for (DWORD i = 0; i < count; ++i) out->push_back(items[i]);
    return S_OK;
}

}  // namespace

HRESULT MemoryModelMgr::EnumFeatures(std::vector<std::string>* features)
{
    // The argument types select the counted-array overload, which the subclass supplies, so this
    // doesn't call itself.
    return AppendNames(features, [this](PCSTR** items, DWORD* count) { return EnumFeatures(items, count); });
}

HRESULT MemoryModelMgr::EnumFeatures(std::list<std::string>* features)
{
    return AppendNames(features, [this](PCSTR** items, DWORD* count) { return EnumFeatures(items, count); });
}

HRESULT MemoryModelMgr::EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag)
{
    // Capturing by reference is enough, since AppendNames runs the lambda before it returns and
    // doesn't keep it.
    return AppendNames(options,
                       [&](PCSTR** items, DWORD* count) { return EnumOptions(feature.c_str(), items, count, flag); });
}

HRESULT MemoryModelMgr::EnumOptions(const std::string& feature, std::list<std::string>* options, int flag)
{
    return AppendNames(options,
                       [&](PCSTR** items, DWORD* count) { return EnumOptions(feature.c_str(), items, count, flag); });
}

// Attributes ---------------------------------------------------------------------------------------------------------

HRESULT MemoryModelMgr::GetGlobalAttribute(const std::string& key, std::string* value)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    HRESULT hr = GetGlobalAttribute(key.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    // Just narrow text is accepted. A number or UTF-16 answer gives E_INVALIDARG and leaves value
    // as it was.
    if (type != kADT_ASCII || !value) return E_INVALIDARG;
    *value = NarrowText(data, size);
    return S_OK;
}

HRESULT MemoryModelMgr::GetFeatureAttribute(const std::string& feature, const std::string& key,
                                            std::vector<std::string>* values)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    HRESULT hr = GetFeatureAttribute(feature.c_str(), key.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    if (!values) return E_INVALIDARG;
    if ((key == "*Bitmap:" || key == "*Bitmap2:") && type == kADT_ASCII) {
        // A bitmap reference is the DLL names and the resource id, joined by "=".
        std::string text = NarrowText(data, size);
        // The split is at the first "=", so "ui.dll=1201" gives "ui.dll" and "1201". Without one,
        // the whole text is the first value and the second is empty, so callers can count on two
        // values.
        size_t at = text.find('=');
        values->push_back(text.substr(0, at));
        values->push_back(at == std::string::npos ? std::string() : text.substr(at + 1));
        return S_OK;
    }
    return AppendAnswerValues(type, data, size, values) ? S_OK : E_FAIL;
}

HRESULT MemoryModelMgr::GetOptionAttribute(const std::string& feature, const std::string& option,
                                           const std::string& key, std::vector<std::string>* values)
{
    // Whatever the raw read answers, a failure to read the option's attribute is E_FAIL.
    if (!values) return E_INVALIDARG;
    // An answer that has no text form fails inside the helper and also ends as E_FAIL.
    HRESULT hr = AppendRawValues(values, [&](DWORD* type, PBYTE* data, DWORD* size) {
        return GetOptionAttribute(feature.c_str(), option.c_str(), key.c_str(), type, data, size);
    });
    return SUCCEEDED(hr) ? hr : E_FAIL;
}

// Feature facts ------------------------------------------------------------------------------------------------------

int MemoryModelMgr::GetOptionIndex(PCSTR feature, PCSTR option)
{
    PCSTR* options = nullptr;
    DWORD count = 0;
    // Bad arguments or a failed list give 0, which is also the index of the first option. An
    // option that isn't listed gives the count instead, for example 3 in a list of three.
    if (!feature || !option || FAILED(EnumOptions(feature, &options, &count, 0))) return 0;
    DWORD i = 0;
    while (i < count && std::strcmp(options[i], option) != 0) ++i;
    return static_cast<int>(i);
}

int MemoryModelMgr::GetOptionIndex(const std::string& feature, const std::string& option)
{
    return GetOptionIndex(feature.c_str(), option.c_str());
}

bool MemoryModelMgr::GetFeatureDisplayName(const std::string& feature, std::u16string* name)
{
    PCWSTR text = nullptr;
    // A successful call that yields a null text counts as no name, and name stays unchanged.
    if (!name || FAILED(GetFeatureDisplayName(feature.c_str(), &text)) || !text) return false;
    *name = text;
    return true;
}

bool MemoryModelMgr::GetOptionDisplayName(const std::string& feature, const std::string& option, std::u16string* name)
{
    PCWSTR text = nullptr;
    if (!name || FAILED(GetOptionDisplayName(feature.c_str(), option.c_str(), &text)) || !text) return false;
    *name = text;
    return true;
}

// Settings -----------------------------------------------------------------------------------------------------------

Qvpf::SettingsSnapshot* MemoryModelMgr::CreateSettingsSnapshot() { return new Qvpf::SettingsSnapshot(current_); }

bool MemoryModelMgr::ApplySettingsSnapshot(const Qvpf::SettingsSnapshot& snapshot)
{
    // A snapshot of another model may name what this one lacks: such pairs are left out and reported.
    bool all = true;
    for (const auto& [feature, option] : snapshot) {
        DWORD result = 0;
        // Each pair passes the same check as a direct SetOption. Pairs already applied stay
        // applied after a refusal, and features the snapshot doesn't name keep their current
        // option.
        if (SetOption(feature.c_str(), option.c_str(), &result) != S_OK) all = false;
    }
    return all;
}

bool MemoryModelMgr::SaveSettings(HANDLE, int) { return false; }
void MemoryModelMgr::LoadSettings(HANDLE, int, bool, bool) {}

// Fonts ------------------------------------------------------------------------------------------------------------

HRESULT MemoryModelMgr::GetFontSubstitution(PCWSTR, PCWSTR*) { return E_FAIL; }
HRESULT MemoryModelMgr::SetFontSubstitution(PCWSTR, PCWSTR) { return E_FAIL; }
HRESULT MemoryModelMgr::EnumDeviceFonts(std::vector<std::string>*) { return E_FAIL; }
HRESULT MemoryModelMgr::GetSubstFontNames(const std::string&, std::vector<std::u16string>*) { return E_FAIL; }
HRESULT MemoryModelMgr::GetDeviceFontAttribute(PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) { return E_FAIL; }

HRESULT MemoryModelMgr::GetDeviceFontAttribute(const std::string& font, const std::string& key,
                                               std::vector<std::string>* values)
{
    // The call is virtual: this class's raw form fails, so values appear once a subclass overrides
    // it. Its failure code is passed on unchanged.
    return AppendRawValues(values, [&](DWORD* type, PBYTE* data, DWORD* size) {
        return GetDeviceFontAttribute(font.c_str(), key.c_str(), type, data, size);
    });
}

}  // namespace qvtest
