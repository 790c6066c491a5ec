// A small device-model manager for tests: features with option lists in maps, over the host's in-memory
// manager, which keeps the current options and answers the other argument forms. Names without an entry
// get the interface's answers for a name without a feature object. Tests of the feature objects and the
// constraint engine build on it.
#pragma once

#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/util/TextConversion.h"
#include "support/MemoryModelMgr.h"
#include "win/error.h"

namespace qvtest {

class MapDeviceModelMgr : public qvtest::MemoryModelMgr {
public:
    struct Feature {
        std::vector<std::string> options;
        int featureType = 1;
        Qvpf::FeatureInputType inputType = Qvpf::FeatureInputType_PickOne;
        std::u16string displayName;
    };

    // Adds a feature whose current option is its first.
    void AddFeature(const std::string& name, std::vector<std::string> options)
    {
        Feature f;
        SetCurrent(name, options.empty() ? std::string() : options.front());
        f.options = std::move(options);
        f.displayName = Qvpf::Utf8ToWide(name);
        features_[name] = std::move(f);
        order_.push_back(name);
        names_.clear();
        for (const auto& n : order_) names_.push_back(n.c_str());
    }
    // Adds a feature that takes any text, with no text set yet.
    void AddTextFeature(const std::string& name)
    {
        AddFeature(name, {});
        features_[name].inputType = Qvpf::FeatureInputType_Text;
    }
    std::map<std::string, std::string> globalAttributes;
    // Text answers of feature attributes other than "DefaultOption", by feature and key; an entry for
    // "DefaultOption" replaces the first option as the default.
    std::map<std::pair<std::string, std::string>, std::string> featureAttributes;
    // Option attributes by feature, option and key: a text, or a size (width, length) when set with
    // SetOptionSize.
    void SetOptionText(const std::string& feature, const std::string& option, const std::string& key,
                       const std::string& text)
    {
        auto& a = optionAttributes_[{feature, option, key}];
        a.type = kADT_ASCII;
        a.bytes.assign(text.begin(), text.end());
        a.bytes.push_back(0);
    }
    void SetOptionSize(const std::string& feature, const std::string& option, const std::string& key, int32_t width,
                       int32_t length)
    {
        auto& a = optionAttributes_[{feature, option, key}];
        a.type = kADT_SIZE;
        a.bytes.resize(2 * sizeof(int32_t));
        std::memcpy(a.bytes.data(), &width, sizeof(width));
        std::memcpy(a.bytes.data() + sizeof(width), &length, sizeof(length));
    }
    // A value of a text-limit key (IsTextLimitKey) in the "*CodeRange:" block of the feature (option empty) or
    // of one of its options; the first value makes the block. The values forms read these keys as the real
    // manager does: an option's only from its block, the feature's from its block when it has one, else from
    // featureAttributes. A limit given to SetOptionText stands for a plain entry, which the values form of an
    // option never reads.
    void AddCodeRange(const std::string& feature, const std::string& option, const std::string& key,
                      const std::string& value)
    {
        codeRanges_[{feature, option}].emplace_back(key, value);
    }
    bool HasCodeRange(const std::string& feature, const std::string& option) const
    {
        return codeRanges_.count({feature, option}) != 0;
    }
    // Whether the manager reports a driver package customized by the administrator.
    bool customizedDriver = false;

    using qvtest::MemoryModelMgr::EnumFeatures;
    using qvtest::MemoryModelMgr::EnumOptions;
    using qvtest::MemoryModelMgr::GetFeatureAttribute;
    using qvtest::MemoryModelMgr::GetFeatureDisplayName;
    using qvtest::MemoryModelMgr::GetFeatureType;
    using qvtest::MemoryModelMgr::GetGlobalAttribute;
    using qvtest::MemoryModelMgr::GetInputType;
    using qvtest::MemoryModelMgr::GetOptionAttribute;
    using qvtest::MemoryModelMgr::GetOptionDisplayName;
    using qvtest::MemoryModelMgr::privateDevmode_;

    HRESULT EnumFeatures(PCSTR** features, DWORD* count) override
    {
        if (!features || !count) return E_INVALIDARG;
        *features = names_.data();
        *count = static_cast<DWORD>(names_.size());
        return S_OK;
    }
    // Every selection flag gives the whole list.
    HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count, int) override
    {
        if (!feature || !options || !count) return E_INVALIDARG;
        Feature* f = Find(feature);
        if (!f) return E_FAIL;
        auto& list = optionLists_[feature];
        list.clear();
        for (const auto& o : f->options) list.push_back(o.c_str());
        *options = list.data();
        *count = static_cast<DWORD>(list.size());
        return S_OK;
    }

    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        if (!key || !data) return E_FAIL;
        auto it = globalAttributes.find(key);
        if (it == globalAttributes.end()) return E_FAIL;
        if (type) *type = kADT_ASCII;
        *data = reinterpret_cast<PBYTE>(it->second.data());
        if (size) *size = static_cast<DWORD>(it->second.size() + 1);
        return S_OK;
    }
    HRESULT GetGlobalAttributeSet(PCSTR, Qvpf::CDDAttribute*) override { return E_FAIL; }
    // The entries of featureAttributes; "DefaultOption" without one is the first option.
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        Feature* f = Find(feature);
        if (!f || !key || !data) return E_FAIL;
        const std::string* text = nullptr;
        if (auto it = featureAttributes.find({feature, key}); it != featureAttributes.end()) text = &it->second;
        else if (std::string(key) == "DefaultOption" && !f->options.empty()) text = &f->options.front();
        if (!text) return E_FAIL;
        if (type) *type = kADT_ASCII;
        *data = reinterpret_cast<PBYTE>(const_cast<char*>(text->c_str()));
        if (size) *size = static_cast<DWORD>(text->size() + 1);
        return S_OK;
    }
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        if (!feature || !option || !key || !data || !Find(feature)) return E_FAIL;
        auto it = optionAttributes_.find({feature, option, key});
        if (it == optionAttributes_.end()) return E_FAIL;
        if (type) *type = it->second.type;
        *data = it->second.bytes.data();
        if (size) *size = static_cast<DWORD>(it->second.bytes.size());
        return S_OK;
    }

    HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                std::vector<std::string>* values) override
    {
        if (values && Qvpf::IsTextLimitKey(key) && Find(feature.c_str()) && AppendCodeRange(feature, "", key, values))
            return S_OK;
        return qvtest::MemoryModelMgr::GetFeatureAttribute(feature, key, values);
    }
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override
    {
        if (!values || !Qvpf::IsTextLimitKey(key))
            return qvtest::MemoryModelMgr::GetOptionAttribute(feature, option, key, values);
        // A name without a feature has no limits, which is no failure.
        if (!Find(feature.c_str())) return S_OK;
        return AppendCodeRange(feature, option, key, values) ? S_OK : E_FAIL;
    }

    int GetFeatureType(PCSTR feature) override
    {
        Feature* f = Find(feature);
        return f ? f->featureType : 0;
    }
    Qvpf::FeatureInputType GetInputType(PCSTR feature) override
    {
        Feature* f = Find(feature);
        return f ? f->inputType : Qvpf::FeatureInputType_None;
    }
    HRESULT GetFeatureDisplayName(PCSTR feature, PCWSTR* name) override
    {
        if (!feature || !name) return E_INVALIDARG;
        Feature* f = Find(feature);
        if (!f) return E_FAIL;
        *name = f->displayName.c_str();
        return S_OK;
    }
    // The option's own name, listed or not.
    HRESULT GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name) override
    {
        if (!feature || !option || !name) return E_INVALIDARG;
        if (!Find(feature)) return E_FAIL;
        *name = wideTexts_.emplace_back(Qvpf::Utf8ToWide(option)).c_str();
        return S_OK;
    }

    // Records what it was asked, so that tests see the kind and the flag arrive.
    void LoadSettings(HANDLE, int kind, bool markLoaded, bool) override
    {
        loadedKind_ = kind;
        if (markLoaded) loaded_ = true;
    }
    int GetLoadedSettingsKind() override { return loadedKind_; }
    bool IsSettingsLoaded() override { return loaded_; }
    bool IsCustomizedDriver() override { return customizedDriver; }

private:
    struct Answer {
        DWORD type = kADT_ASCII;
        std::vector<BYTE> bytes;
    };

    // False when the feature (option empty) or option has no block; else appends the block's values of the key.
    bool AppendCodeRange(const std::string& feature, const std::string& option, const std::string& key,
                         std::vector<std::string>* values) const
    {
        auto block = codeRanges_.find({feature, option});
        if (block == codeRanges_.end()) return false;
        for (const auto& [k, value] : block->second)
            if (k == key) values->push_back(value);
        return true;
    }

    Feature* Find(PCSTR name)
    {
        if (!name) return nullptr;
        auto it = features_.find(name);
        return it == features_.end() ? nullptr : &it->second;
    }

    std::map<std::string, Feature> features_;
    std::vector<std::string> order_;
    std::vector<PCSTR> names_;
    std::map<std::string, std::vector<PCSTR>> optionLists_;
    std::list<std::u16string> wideTexts_;
    std::map<std::tuple<std::string, std::string, std::string>, Answer> optionAttributes_;
    std::map<std::pair<std::string, std::string>, std::vector<std::pair<std::string, std::string>>> codeRanges_;
    int loadedKind_ = 10;
    bool loaded_ = false;
};

}  // namespace qvtest
