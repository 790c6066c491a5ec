/*
 * Reads attributes, child sets and resource strings of one bound description entry. Assign must
 * bind a description first; until then every read returns E_FAIL. GetStringsUtf8 builds on
 * GetStrings, which turns each reference into a library and an id and loads the text through the
 * handler.
 */
#include "framework/description/DDAttribute.h"

#include "framework/description/ResourceAccess.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

// Copying a set also comes through here, because the handler is held by a unique_ptr; each copy
// gets its own.
void CDDAttribute::Assign(CDeviceDescription_PlugIn* description, DxdNode node)
{
    description_ = description;
    node_ = node;
    resources_ = description ? std::make_unique<CResourceHandler>(description->GetSourceFolder()) : nullptr;
}

HRESULT CDDAttribute::GetValue(const char* keyword, std::string* out)
{
    if (!keyword || !description_) return E_FAIL;
    const char* value = nullptr;
    DWORD size = 0;
    HRESULT hr = description_->GetAttribute(&node_, &value, &size, keyword, 0);
    // A success without a value leaves out untouched.
    if (SUCCEEDED(hr) && out && value) *out = value;
    return hr;
}

HRESULT CDDAttribute::GetChildSet(const char* keyword, CDDAttribute* out)
{
    if (!keyword || !description_) return E_FAIL;
    DxdNode child;
    HRESULT hr = description_->GetChildNode(&node_, &child, keyword, 0);
    // The child is a local passed by value, so out may be this very set.
    if (SUCCEEDED(hr) && out) out->Assign(description_, child);
    return hr;
}

HRESULT CDDAttribute::GetStrings(const char* keyword, std::vector<std::u16string>* out)
{
    if (!keyword || !description_) return E_FAIL;
    const char* const* values = nullptr;
    DWORD count = 0;
    HRESULT hr = description_->EnumValues(&node_, &values, &count, keyword, false);
    // A null out still returns the enumeration's status.
    if (FAILED(hr) || !out) return hr;
    for (DWORD i = 0; i < count && values[i]; ++i) {
        std::u16string dlls;
        DWORD id = 0;
        std::u16string text;
        if (ResolveResDllReference(description_, values[i], &dlls, &id) && resources_ &&
            resources_->LoadResourceString(dlls, id, &text))
            out->push_back(text);
    }
    return hr;
}

HRESULT CDDAttribute::GetStringsUtf8(const char* keyword, std::vector<std::string>* out)
{
    std::vector<std::u16string> strings;
    HRESULT hr = GetStrings(keyword, &strings);
    // After a failure strings is empty, so nothing is appended.
    if (out) {
        for (const auto& s : strings) out->push_back(WideToUtf8(s));
    }
    return hr;
}

}  // namespace Qvpf
