// A render-side data manager whose numbered values, texts and description keys are plain maps, for tests of
// the render code that reads settings by number. Every read is counted, so that a test sees what the render
// side asked again. Ids, texts and keys that the maps lack fail as a manager that cannot answer them.
#pragma once

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "win/error.h"

namespace qvtest {

// Answers settings reads from public maps that a test fills in directly: numbers and texts by id,
// attributes by joined string keys, current options by feature name. A lookup gives E_FAIL when
// the entry is missing or the output pointer is null. SetDdmValue and SetOption write into the
// same maps that the reads use, so a later read sees the new value. Reads by id are counted in one
// map, and option writes are also logged in call order.
class FakeDdmManager : public Qvpf::CDeviceModelMgrDdm {
public:
    using Qvpf::CDeviceModelMgrDdm::GetFeatureAttribute;
    using Qvpf::CDeviceModelMgrDdm::GetGlobalAttribute;

    HRESULT GetDdmValue(PDEVMODEW, DWORD, Qvpf::DDMID id, int* value) override
    {
        // Counted before the lookup, so a read that ends in E_FAIL counts as well; operator[]
        // starts a new id at 0.
        ++reads[id];
        auto found = values.find(id);
        if (found == values.end() || !value) return E_FAIL;
        *value = found->second;
        return S_OK;
    }
    HRESULT SetDdmValue(PDEVMODEW, DWORD, Qvpf::DDMID id, int value) override
    {
        // Refuses before the map is touched, so a later read still gives the old value. SetOption
        // does not look at this flag.
        if (refuseWrites) return E_FAIL;
        values[id] = value;
        return S_OK;
    }
    HRESULT GetDdmStringPtr(PDEVMODEW, DWORD, Qvpf::DDMID id, PCWSTR* text) override
    {
        // Numbers and texts share the counter of an id: one GetDdmValue and one GetDdmStringPtr
        // for the same id leave reads[id] at 2.
        ++reads[id];
        // The caller gets a pointer into the stored string, not a copy, so it holds only until the
        // test changes or erases that entry.
        auto found = texts.find(id);
        if (found == texts.end() || !text) return E_FAIL;
        *text = found->second.c_str();
        return S_OK;
    }
    HRESULT GetGlobalAttribute(const std::string& key, std::string* value) override
    {
        auto found = globals.find(key);
        if (found == globals.end() || !value) return E_FAIL;
        *value = found->second;
        return S_OK;
    }
    HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                std::vector<std::string>* values) override
    {
        // Joined with a slash to match the map's keys: feature "A" and key "B" look up "A/B". A
        // hit replaces what the caller's vector held with a single entry.
        auto found = attributes.find(feature + "/" + key);
        if (found == attributes.end() || !values) return E_FAIL;
        *values = {found->second};
        return S_OK;
    }
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override
    {
        if (!values) return E_FAIL;
        // The list map is asked first, so it wins when both maps hold the key. An empty list still
        // counts as found and gives S_OK with no values.
        auto list = optionAttributeLists.find(feature + "/" + option + "/" + key);
        if (list != optionAttributeLists.end()) {
            *values = list->second;
            return S_OK;
        }
        auto found = optionAttributes.find(feature + "/" + option + "/" + key);
        if (found == optionAttributes.end()) return E_FAIL;
        *values = {found->second};
        return S_OK;
    }
    using Qvpf::CDeviceModelMgrDdm::GetOptionAttribute;
    HRESULT GetOption(const std::string& feature, std::string* option) override
    {
        auto found = options.find(feature);
        if (found == options.end() || !option) return E_FAIL;
        *option = found->second;
        return S_OK;
    }
    using Qvpf::CDeviceModelMgrDdm::GetOption;
    // The same options as UTF-16 text and as numbers.
    HRESULT GetOption(const std::string& feature, std::u16string* option) override
    {
        auto found = options.find(feature);
        if (found == options.end() || !option) return E_FAIL;
        // Widens char by char without decoding, so stored options should be plain ASCII when read
        // this way.
        option->assign(found->second.begin(), found->second.end());
        return S_OK;
    }
    HRESULT GetOption(const std::string& feature, int* option) override
    {
        auto found = options.find(feature);
        if (found == options.end() || !option || found->second.empty()) return E_FAIL;
        size_t used = 0;
        // stoi throws when the text has no leading number or the number does not fit an int; both
        // end as E_FAIL.
        try {
            *option = std::stoi(found->second, &used);
        } catch (const std::exception&) {
            return E_FAIL;
        }
        // The whole text must be the number: "12" uses 2 of 2 characters and passes, "12mm" uses 2
        // of 4 and fails, though *option already holds 12.
        return used == found->second.size() ? S_OK : E_FAIL;
    }
    // Writes land in options, and in the order list of writes.
    HRESULT SetOption(const std::string& feature, const std::string& option) override
    {
        options[feature] = option;
        // Setting a feature twice leaves one entry in options but two here.
        writes.push_back(feature + "=" + option);
        return S_OK;
    }
    using Qvpf::CDeviceModelMgrDdm::SetOption;
    HRESULT EnumOptions(const std::string& feature, std::vector<std::string>* list, int) override
    {
        auto found = optionLists.find(feature);
        if (found == optionLists.end() || !list) return E_FAIL;
        // Appends, so entries already in the caller's list stay in front.
        list->insert(list->end(), found->second.begin(), found->second.end());
        return S_OK;
    }
    using Qvpf::CDeviceModelMgrDdm::EnumOptions;

    std::map<Qvpf::DDMID, int> values;
    std::map<Qvpf::DDMID, std::u16string> texts;
    std::map<std::string, std::string> globals;
    std::map<std::string, std::string> attributes;                         // "FEATURE/KEY" -> first value
    std::map<std::string, std::string> optionAttributes;                   // "FEATURE/OPTION/KEY" -> first value
    std::map<std::string, std::vector<std::string>> optionAttributeLists;  // the same key -> all values
    std::map<std::string, std::string> options;
    std::map<std::string, std::vector<std::string>> optionLists;
    std::vector<std::string> writes;
    std::map<Qvpf::DDMID, int> reads;
    bool refuseWrites = false;
};

}  // namespace qvtest
