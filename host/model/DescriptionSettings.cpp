/*
 * Answers feature settings from a map filled on demand: a read that finds no entry copies the
 * description's default into it, while a set replaces the entry and records the name as changed.
 * The names gathered in the constructor decide which features are accepted. The binary calls
 * convert to and from hex text and go through the text calls, so both forms share one value.
 */
#include "host/model/DescriptionSettings.h"

#include <cstring>
#include <stdexcept>

#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace qvhost {

namespace {

constexpr int kTemporaryArea = 6;

}  // namespace

DescriptionSettings::DescriptionSettings(Qvpf::CDeviceDescription_PlugIn* description)
{
    if (!description) throw std::invalid_argument("DescriptionSettings");
    model_ = std::make_unique<Qvpf::CDeviceModel_PlugIn>(description, nullptr, nullptr);
    PCSTR* names = nullptr;
    DWORD count = 0;
    // If the enumeration fails the set stays empty, and every feature is then refused.
    if (SUCCEEDED(model_->EnumFeatures(&names, &count)) && names)
        for (DWORD i = 0; i < count; ++i)
            if (names[i]) features_.insert(names[i]);
}

HRESULT DescriptionSettings::GetValue(const DEVMODEW*, DWORD, PCSTR feature, PCSTR* value)
{
    if (!value || !feature) return E_FAIL;
    // Only features of the description get a value, so one found needs no second look-up.
    auto it = values_.find(std::string_view(feature));
    if (it == values_.end()) {
        if (!Holds(feature)) return E_FAIL;
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        if (FAILED(model_->GetFeatureAttribute(feature, "DefaultOption", &type, &data, &size)) || !data ||
            type != kADT_ASCII)
            return E_FAIL;
        const char* text = reinterpret_cast<const char*>(data);
        // The copy ends at the first NUL or after size bytes, so the attribute data need not be
        // terminated.
        it = values_.emplace(feature, std::string(text, strnlen(text, size))).first;
    }
    *value = it->second.c_str();
    return S_OK;
}

HRESULT DescriptionSettings::SetValue(PDEVMODEW, DWORD, PCSTR feature, PCSTR value)
{
    if (!value || !Holds(feature)) return E_FAIL;
    // Found by the C string first: a value set again builds no key.
    const std::string_view name(feature);
    if (auto it = values_.find(name); it != values_.end()) it->second = value;
    else values_.emplace(name, value);
    // A read also puts defaults into values_, so only this set tells a changed feature from one
    // merely read.
    if (changed_.find(name) == changed_.end()) changed_.emplace(name);
    return S_OK;
}

HRESULT DescriptionSettings::GetValueBinary(PCSTR feature, BYTE* buffer, DWORD* size)
{
    PCSTR text = nullptr;
    if (FAILED(GetValue(nullptr, 0, feature, &text))) return E_FAIL;
    return binaryTexts_.Decode(feature, text, buffer, size);
}

HRESULT DescriptionSettings::SetValueBinary(PCSTR feature, const BYTE* bytes, DWORD count)
{
    if (!bytes && count) return E_FAIL;
    // The temporary hex text lives until SetValue returns, which is long enough because SetValue
    // copies it.
    return SetValue(nullptr, 0, feature, Qvpf::BytesToHexText(bytes, count).c_str());
}

bool DescriptionSettings::Save(HANDLE, int) { return false; }
bool DescriptionSettings::Load(HANDLE, int) { return false; }

int DescriptionSettings::GetAreaState(int area, PCSTR feature)
{
    // Answers 3 for another area or an unknown feature. Setting a feature to its own default still
    // counts as changed and gives 2.
    if (area != kTemporaryArea || !Holds(feature)) return 3;
    return changed_.find(std::string_view(feature)) != changed_.end() ? 2 : 0;
}

bool DescriptionSettings::GetAreaData(const DEVMODEW*, DWORD, int, BYTE**) { return false; }

}  // namespace qvhost
