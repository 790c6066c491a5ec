// A map-backed device-model manager that also answers option and feature attributes and option lists by
// selection flag, as the paper features and the geometry functions read them. Attributes are stored raw
// (type and bytes), so the manager's text forms come out as the real manager gives them.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/MapDeviceModelMgr.h"

namespace qvtest {

class PaperModelMgr : public MapDeviceModelMgr {
public:
    // Sets a feature to one current option, adding the feature when it is new.
    void Set(const std::string& feature, const std::string& option) { AddFeature(feature, {option}); }

    void SetText(const std::string& feature, const std::string& option, const std::string& key,
                 const std::string& text)
    {
        std::vector<BYTE> bytes(text.begin(), text.end());
        bytes.push_back(0);
        optionAttributes_[{feature, option, key}] = {kADT_ASCII, bytes};
    }
    void SetWideText(const std::string& feature, const std::string& option, const std::string& key,
                     const std::u16string& text)
    {
        std::vector<BYTE> bytes(text.size() * 2);
        std::memcpy(bytes.data(), text.data(), bytes.size());
        optionAttributes_[{feature, option, key}] = {kADT_UNICODE, bytes};
    }
    void SetSize(const std::string& feature, const std::string& option, const std::string& key, int32_t width,
                 int32_t length)
    {
        int32_t pair[2] = {width, length};
        optionAttributes_[{feature, option, key}] = {kADT_SIZE, Bytes(pair, sizeof pair)};
    }
    void SetInt(const std::string& feature, const std::string& option, const std::string& key, int32_t value)
    {
        optionAttributes_[{feature, option, key}] = {kADT_INT, Bytes(&value, sizeof value)};
    }
    // An area as left, top, right, bottom, heights measured up from the lower paper edge.
    void SetRect(const std::string& feature, const std::string& option, const std::string& key, int32_t left,
                 int32_t top, int32_t right, int32_t bottom)
    {
        int32_t rect[4] = {left, top, right, bottom};
        optionAttributes_[{feature, option, key}] = {kADT_RECT, Bytes(rect, sizeof rect)};
    }
    void SetFeatureText(const std::string& feature, const std::string& key, const std::string& text)
    {
        std::vector<BYTE> bytes(text.begin(), text.end());
        bytes.push_back(0);
        featureAttributes_[{feature, key}] = {kADT_ASCII, bytes};
    }
    // The list a selection flag gives; flags without a list of their own give the feature's whole list.
    void SetOptionsForFlag(const std::string& feature, int flag, std::vector<std::string> options)
    {
        flagLists_[{feature, flag}] = std::move(options);
    }
    // Features that take any value, as integer and text settings do.
    std::set<std::string> freeValues;
    // Option display names other than the option's own name.
    std::map<std::pair<std::string, std::string>, std::u16string> displayNames;

    bool Accepts(PCSTR feature, PCSTR option) override
    {
        return (feature && freeValues.count(feature)) || MapDeviceModelMgr::Accepts(feature, option);
    }
    using MapDeviceModelMgr::GetOptionDisplayName;
    HRESULT GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name) override
    {
        if (feature && option && name) {
            auto it = displayNames.find({feature, option});
            if (it != displayNames.end()) {
                *name = it->second.c_str();
                return S_OK;
            }
        }
        return MapDeviceModelMgr::GetOptionDisplayName(feature, option, name);
    }
    // Makes every enumeration of the feature fail.
    void FailOptions(const std::string& feature) { failing_[feature] = true; }

    using MapDeviceModelMgr::EnumOptions;
    using MapDeviceModelMgr::GetFeatureAttribute;
    using MapDeviceModelMgr::GetOptionAttribute;

    HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count, int flag) override
    {
        if (!feature || !options || !count) return E_INVALIDARG;
        if (failing_.count(feature)) return E_FAIL;
        auto it = flagLists_.find({feature, flag});
        if (it == flagLists_.end()) return MapDeviceModelMgr::EnumOptions(feature, options, count, flag);
        auto& list = pointers_[{feature, flag}];
        list.clear();
        for (const auto& o : it->second) list.push_back(o.c_str());
        *options = list.data();
        *count = static_cast<DWORD>(list.size());
        return S_OK;
    }
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        if (!feature || !option || !key || !data) return E_FAIL;
        auto it = optionAttributes_.find({feature, option, key});
        if (it == optionAttributes_.end()) return E_FAIL;
        return Answer(it->second, type, data, size);
    }
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        if (feature && key) {
            auto it = featureAttributes_.find({feature, key});
            if (it != featureAttributes_.end()) return Answer(it->second, type, data, size);
        }
        return MapDeviceModelMgr::GetFeatureAttribute(feature, key, type, data, size);
    }

private:
    struct Raw {
        DWORD type = 0;
        std::vector<BYTE> bytes;
    };
    static std::vector<BYTE> Bytes(const void* data, size_t size)
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        return std::vector<BYTE>(p, p + size);
    }
    static HRESULT Answer(Raw& raw, DWORD* type, PBYTE* data, DWORD* size)
    {
        if (!data) return E_FAIL;
        if (type) *type = raw.type;
        *data = raw.bytes.data();
        if (size) *size = static_cast<DWORD>(raw.bytes.size());
        return S_OK;
    }

    std::map<std::tuple<std::string, std::string, std::string>, Raw> optionAttributes_;
    std::map<std::pair<std::string, std::string>, Raw> featureAttributes_;
    std::map<std::pair<std::string, int>, std::vector<std::string>> flagLists_;
    std::map<std::pair<std::string, int>, std::vector<PCSTR>> pointers_;
    std::map<std::string, bool> failing_;
};

}  // namespace qvtest
