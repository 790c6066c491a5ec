/*
 * Answers a device-model manager's questions from a model built over a printer's description. Load
 * builds the model and seeds the current options from the defaults; it runs in the constructor,
 * and again in Initialize when the description has been exchanged. Most queries are handed on to
 * the model. The exceptions are paper dimensions, which are converted from the description's text
 * and cached, and feature and input types, which are worked out from the feature's entries.
 */
#include "host/model/DescriptionModelMgr.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "framework/settings/CustomizeInfo.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace qvhost {

namespace {

// The whole numbers of a description pair such as "(2100,2970)".
bool ReadPair(const std::string& text, int32_t* first, int32_t* second)
{
    // Text before the parenthesis is skipped. The results are written only when both numbers have
    // passed, so on failure the caller's values are unchanged.
    const char* p = std::strchr(text.c_str(), '(');
    if (!p) return false;
    char* end = nullptr;
    long a = std::strtol(p + 1, &end, 10);
    // No digits were read. Without this test an empty number would count as 0.
    if (end == p + 1) return false;
    while (*end == ' ') ++end;
    if (*end != ',') return false;
    p = end + 1;
    long b = std::strtol(p, &end, 10);
    if (end == p) return false;
    // Lengths in the description are tenths of a millimetre; a tenth is 100 thousandths.
    constexpr long kLimit = 2147483647L / 100;
    // The limit is 21474836, and a hundred times that, 2147483600, still fits in 32 bits, so the
    // caller can multiply without overflow. Numbers too long for strtol come back clamped to the
    // largest or smallest long and fail here too.
    if (a < 0 || b < 0 || a > kLimit || b > kLimit) return false;
    *first = static_cast<int32_t>(a);
    *second = static_cast<int32_t>(b);
    return true;
}

}  // namespace

// Loads at once, so the defaults are set before Initialize is called. Virtual calls made meanwhile
// end in this class, not in a subclass, whose part does not exist yet.
DescriptionModelMgr::DescriptionModelMgr(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer)
{
    if (!description) throw std::invalid_argument("DescriptionModelMgr");
    description_ = description;
    printer_ = printer;
    Load();
}

void DescriptionModelMgr::Load()
{
    // Only names, attributes and defaults are read from the model: it needs no settings store, and the
    // current options live here.
    model_ = std::make_unique<Qvpf::CDeviceModel_PlugIn>(description_, privateDevmode_, printer_);
    // Remembers which description the model was built from; Initialize compares it with the one
    // now set.
    modelDescription_ = description_;
    // The cached sizes belong to the former model. Pointers to them that were handed out earlier
    // end here.
    dimensions_.clear();
    ClearCurrent();
    PCSTR* features = nullptr;
    DWORD count = 0;
    // Leaves the manager with a model but no current options.
    if (FAILED(model_->EnumFeatures(&features, &count))) return;
    for (DWORD i = 0; i < count; ++i) {
        std::vector<std::string> values;
        // Only the first value is used; a feature without a default gets no current option.
        if (SUCCEEDED(GetFeatureAttribute(features[i], "DefaultOption", &values)) && !values.empty())
            SetCurrent(features[i], values.front());
    }
}

HRESULT DescriptionModelMgr::Initialize(BYTE mode)
{
    if (!description_) return E_FAIL;
    // With the same description the model and the options chosen so far are kept; only another one
    // starts again from the defaults.
    if (description_ != modelDescription_) Load();
    HRESULT hr = MemoryModelMgr::Initialize(mode);
    // Asked only after the base has been initialized, since the query is given this manager to
    // work with. On failure the flag keeps its former value.
    if (SUCCEEDED(hr)) customized_ = Qvpf::CDriverCustomizeInfo(this, printer_).IsCustomized();
    return hr;
}

// Compares names exactly, including case, over the model's list; a null name or a failed
// enumeration counts as not found.
bool DescriptionModelMgr::HasFeature(PCSTR feature)
{
    PCSTR* features = nullptr;
    DWORD count = 0;
    if (!feature || FAILED(model_->EnumFeatures(&features, &count))) return false;
    for (DWORD i = 0; i < count; ++i)
        if (std::strcmp(features[i], feature) == 0) return true;
    return false;
}

// The first value of an attribute. A missing attribute and an empty one look the same to the
// caller.
std::string DescriptionModelMgr::FeatureText(PCSTR feature, PCSTR key)
{
    std::vector<std::string> values;
    if (FAILED(GetFeatureAttribute(feature, key, &values)) || values.empty()) return {};
    return values.front();
}

HRESULT DescriptionModelMgr::EnumFeatures(PCSTR** features, DWORD* count)
{
    if (!features || !count) return E_INVALIDARG;
    return model_->EnumFeatures(features, count);
}

HRESULT DescriptionModelMgr::EnumOptions(PCSTR feature, PCSTR** options, DWORD* count, int flag)
{
    if (!feature || !options || !count) return E_INVALIDARG;
    if (flag != 0) return E_FAIL;
    return model_->EnumOptions(feature, options, count);
}

// This and the next two hand their arguments on unchecked and return the model's result as it is.
HRESULT DescriptionModelMgr::GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    return model_->GetGlobalAttribute(key, type, data, size);
}

HRESULT DescriptionModelMgr::GetGlobalAttributeSet(PCSTR key, Qvpf::CDDAttribute* set)
{
    return model_->GetGlobalAttributeSet(key, set);
}

HRESULT DescriptionModelMgr::GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    return model_->GetFeatureAttribute(feature, key, type, data, size);
}

HRESULT DescriptionModelMgr::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                                DWORD* size)
{
    HRESULT hr = model_->GetOptionAttribute(feature, option, key, type, data, size);
    // The model's answer comes first. The conversion below is tried only for this one key and only
    // when there is a place to return the data.
    if (SUCCEEDED(hr) || !feature || !option || !key || !data || std::strcmp(key, "PaperDimension") != 0) return hr;

    auto cached = dimensions_.find({feature, option});
    if (cached == dimensions_.end()) {
        DWORD textType = 0, textSize = 0;
        PBYTE text = nullptr;
        int32_t width = 0, length = 0;
        // The length is bounded by the reported size, so the text need not end in a zero. If the
        // entry is missing, is not ASCII or cannot be read as a pair, the model's own failure is
        // returned and nothing is cached.
        if (FAILED(model_->GetOptionAttribute(feature, option, "*PaperDimension:", &textType, &text, &textSize)) ||
            textType != kADT_ASCII ||
            !ReadPair(std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text),
                                                                                textSize)),
                      &width, &length))
            return hr;
        // "(2100,2970)" becomes 210000 and 297000, that is 210 by 297 millimetres. A std::map does
        // not move its elements when others are added, so a pointer handed out stays good until
        // the next Load.
        cached = dimensions_.emplace(std::make_pair(std::string(feature), std::string(option)),
                                     std::vector<int32_t>{width * 100, length * 100})
                     .first;
    }
    if (type) *type = kADT_SIZE;
    *data = reinterpret_cast<PBYTE>(cached->second.data());
    // Two 32-bit numbers, so 8 bytes; type and size may both be null here.
    if (size) *size = static_cast<DWORD>(cached->second.size() * sizeof(int32_t));
    return S_OK;
}

int DescriptionModelMgr::GetFeatureType(PCSTR feature)
{
    if (!HasFeature(feature)) return 0;
    // Without the entry FeatureText gives an empty string, which leads to 1.
    return FeatureText(feature, "*Featuretype:") == "PRINTER_PROPERTY" ? 2 : 1;
}

Qvpf::FeatureInputType DescriptionModelMgr::GetInputType(PCSTR feature)
{
    // An unknown name must be caught first, or it would fall through to PickOne at the end.
    if (!HasFeature(feature)) return Qvpf::FeatureInputType_None;
    std::vector<std::string> values;
    // An explicit entry decides alone; an action entry beside it is not looked at.
    if (SUCCEEDED(GetFeatureAttribute(feature, "*InputType:", &values)) && !values.empty()) {
        if (values.front() == "Integer") return Qvpf::FeatureInputType_Integer;
        if (values.front() == "Text") return Qvpf::FeatureInputType_Text;
        return Qvpf::FeatureInputType_PickOne;
    }
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    // Only the presence of the entry counts, not its value.
    if (SUCCEEDED(model_->GetFeatureAttribute(feature, "*Action:", &type, &data, &size)))
        return Qvpf::FeatureInputType_ActionOnly;
    return Qvpf::FeatureInputType_PickOne;
}

HRESULT DescriptionModelMgr::GetFeatureDisplayName(PCSTR feature, PCWSTR* name)
{
    if (!feature || !name) return E_INVALIDARG;
    if (!HasFeature(feature)) return E_FAIL;
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    HRESULT hr = model_->GetFeatureAttribute(feature, "DisplayName", &type, &data, &size);
    if (FAILED(hr)) return hr;
    // The data is about to be read as wide characters, so any other type is refused. The caller
    // gets the model's pointer, not a copy.
    if (type != kADT_UNICODE) return E_FAIL;
    *name = reinterpret_cast<PCWSTR>(data);
    return S_OK;
}

HRESULT DescriptionModelMgr::GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name)
{
    if (!feature || !option || !name) return E_INVALIDARG;
    // An unknown feature gives E_FAIL here, before the model is asked.
    if (!HasFeature(feature)) return E_FAIL;
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    HRESULT hr = model_->GetOptionAttribute(feature, option, "DisplayName", &type, &data, &size);
    if (FAILED(hr)) return hr;
    if (type != kADT_UNICODE) return E_FAIL;
    *name = reinterpret_cast<PCWSTR>(data);
    return S_OK;
}

HRESULT DescriptionModelMgr::EnumDeviceFonts(std::vector<std::string>* fonts)
{
    if (!fonts) return E_INVALIDARG;
    PCSTR* names = nullptr;
    DWORD count = 0;
    // Whatever the reason, the caller sees E_FAIL, and the list is untouched.
    if (FAILED(model_->EnumDeviceFonts(&names, &count))) return E_FAIL;
    // Names are added behind what the list already holds; it is not cleared first.
    for (DWORD i = 0; i < count; ++i) fonts->push_back(names[i]);
    return S_OK;
}

HRESULT DescriptionModelMgr::GetSubstFontNames(const std::string& deviceFont, std::vector<std::u16string>* names)
{
    if (!names) return E_INVALIDARG;
    Qvpf::CDDAttribute set;
    // Two steps: the font's substitution entries are fetched as a set, then the names are read
    // from that set as strings of the caller's own, so they outlast it.
    if (FAILED(model_->GetDeviceFontAttributeSet(deviceFont.c_str(), "*SubstFont:", &set))) return E_FAIL;
    return set.GetStrings("*rcNameID:", names);
}

HRESULT DescriptionModelMgr::GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size)
{
    return model_->GetDeviceFontAttribute(font, key, type, data, size);
}

}  // namespace qvhost
