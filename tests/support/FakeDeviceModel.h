// Device models for tests of the feature objects: features, options, attributes and current values in maps.
// A description node's row is the index of its feature name in nodeNames, so the node operations answer
// as the name operations do. DEVMODE arguments are recorded and otherwise ignored. The container lets a
// test choose the core.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/model/DeviceModel.h"
#include "framework/model/DeviceModelContainer.h"
#include "win/error.h"

namespace qvtest {

// Answers a feature object's model calls from maps that a test fills in, handing out pointers into
// that storage. Node calls turn the row back into a name and DEVMODE calls note the pointer; both
// then run the plain name-based call, so the failure sets, the write log and the call counter
// apply to them too. Successful writes change the current values that later reads return. A
// pointer from an earlier read therefore holds only until its entry changes. The container at the
// end creates such models and hands them to its base.
class FakeDeviceModel : public Qvpf::CDeviceModel {
public:
    // Independent of the current values: SetOption does not check that an option is listed here.
    std::map<std::string, std::vector<std::string>> options;
    std::map<std::pair<std::string, std::string>, std::string> featureAttributes;
    // Consulted only when featureAttributes lacks the same {feature, key} pair.
    std::map<std::pair<std::string, std::string>, std::u16string> wideAttributes;
    std::map<std::tuple<std::string, std::string, std::string>, std::string> optionAttributes;
    // Result codes other than S_OK for feature attributes that are found.
    std::map<std::pair<std::string, std::string>, HRESULT> attributeResults;
    std::map<std::string, std::string> current;
    std::map<std::string, std::string> binary;
    // Names in these sets make the matching call fail even though the maps hold data for them.
    std::set<std::string> failReads, failWrites, failLists;
    std::vector<std::string> nodeNames;
    // Every write, as "feature=option".
    std::vector<std::string> writes;
    // Counts failed calls and node calls too, since both pass through the name-based EnumOptions.
    int enumCalls = 0;
    // Just the address is kept, so a test can compare it but must not read through it once the
    // caller's DEVMODE is gone.
    const DEVMODEW* lastDevmode = nullptr;

    // Finds the feature's row or appends the name. With nodeNames {"A", "B"}, Node("B") gives row
    // 1 and Node("C") adds a name and gives row 2. Reordering or erasing names would make nodes
    // already handed out mean other features.
    Qvpf::DxdNode Node(const std::string& feature)
    {
        for (size_t i = 0; i < nodeNames.size(); ++i)
            if (nodeNames[i] == feature) return {static_cast<uint32_t>(i)};
        nodeNames.push_back(feature);
        return {static_cast<uint32_t>(nodeNames.size() - 1)};
    }

    HRESULT EnumOptions(PCSTR feature, PCSTR** out, DWORD* count) override
    {
        ++enumCalls;
        auto it = options.find(feature);
        if (it == options.end() || failLists.count(feature)) return E_FAIL;
        // Each feature has its own pointer array, so lists of two features can be held at once.
        // Asking again for the same feature rebuilds its array, which may invalidate the pointer
        // given before.
        auto& list = pointers_[feature];
        list.clear();
        for (const auto& o : it->second) list.push_back(o.c_str());
        *out = list.data();
        *count = static_cast<DWORD>(list.size());
        return S_OK;
    }
    HRESULT EnumNodeOptions(const Qvpf::DxdNode* node, PCSTR** out, DWORD* count) override
    {
        return EnumOptions(NameOf(node), out, count);
    }

    HRESULT GetOption(PCSTR feature, PCSTR* option) override
    {
        auto it = current.find(feature);
        if (it == current.end() || failReads.count(feature)) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    HRESULT GetOption(const DEVMODEW* devmode, DWORD, PCSTR feature, PCSTR* option) override
    {
        lastDevmode = devmode;
        return GetOption(feature, option);
    }
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override
    {
        // A refused write leaves both the log and the current value as they were.
        if (failWrites.count(pair->pszFeature)) return E_FAIL;
        writes.push_back(std::string(pair->pszFeature) + "=" + pair->pszOption);
        current[pair->pszFeature] = pair->pszOption;
        if (result) *result = 0;
        return S_OK;
    }
    HRESULT SetOption(PDEVMODEW devmode, DWORD, const PRINT_FEATURE_OPTION* pair, DWORD* result) override
    {
        lastDevmode = devmode;
        return SetOption(pair, result);
    }
    HRESULT SetOptions(PDEVMODEW devmode, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override
    {
        lastDevmode = devmode;
        // Stops at the first refusal. If the second of three pairs is refused, the first stays
        // written and logged, the third is not tried, and *written is not set.
        for (DWORD i = 0; i < count; ++i)
            if (FAILED(SetOption(&pairs[i], result))) return E_FAIL;
        if (written) *written = count;
        return S_OK;
    }
    HRESULT GetOptionBinary(PCSTR feature, BYTE* buffer, DWORD* length) override
    {
        auto it = binary.find(feature);
        if (it == binary.end() || !length) return E_FAIL;
        // Serves the size query: with 10 bytes stored, a null buffer or a *length of 4 gives
        // E_OUTOFMEMORY and sets *length to 10, so the caller can allocate and ask again.
        if (!buffer || *length < it->second.size()) {
            *length = static_cast<DWORD>(it->second.size());
            return E_OUTOFMEMORY;
        }
        std::copy(it->second.begin(), it->second.end(), buffer);
        *length = static_cast<DWORD>(it->second.size());
        return S_OK;
    }
    HRESULT SetOptionBinary(PCSTR feature, const BYTE* bytes, DWORD count) override
    {
        // Built with an explicit count, so zero bytes inside the data are kept. The new value
        // replaces the old one whole.
        binary[feature] = std::string(reinterpret_cast<const char*>(bytes), count);
        return S_OK;
    }

    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        // The special result is used only when an attribute is found below; a pair present in
        // attributeResults alone still ends in E_FAIL.
        auto result = attributeResults.find({feature, key});
        HRESULT found = result == attributeResults.end() ? S_OK : result->second;
        if (auto it = featureAttributes.find({feature, key}); it != featureAttributes.end()) {
            Text(it->second, type, data, size);
            return found;
        }
        // UTF-16 values are told apart from narrow ones by type 6 instead of 5. The size is in
        // bytes and includes the terminator: three characters give (3 + 1) * 2 = 8.
        if (auto it = wideAttributes.find({feature, key}); it != wideAttributes.end()) {
            *type = 6;
            *data = reinterpret_cast<PBYTE>(it->second.data());
            *size = static_cast<DWORD>((it->second.size() + 1) * sizeof(char16_t));
            return found;
        }
        return E_FAIL;
    }
    HRESULT GetNodeFeatureAttribute(const Qvpf::DxdNode* node, PCSTR key, DWORD* type, PBYTE* data,
                                    DWORD* size) override
    {
        return GetFeatureAttribute(NameOf(node), key, type, data, size);
    }
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        auto it = optionAttributes.find({feature, option, key});
        if (it == optionAttributes.end()) return E_FAIL;
        return Text(it->second, type, data, size);
    }
    HRESULT GetNodeOptionAttribute(const Qvpf::DxdNode* node, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                   DWORD* size) override
    {
        return GetOptionAttribute(NameOf(node), option, key, type, data, size);
    }

private:
    // A null node or a row past the end of nodeNames gives a fallback text instead of an
    // out-of-range index, so the node calls need no check of their own.
    PCSTR NameOf(const Qvpf::DxdNode* node) const
    {
        return node && node->row < nodeNames.size() ? nodeNames[node->row].c_str() : "";
    }
    // The size includes the terminating zero, so "A4" gives 3. The cast drops const to fit the
    // output type; the bytes still belong to the map and callers must not write to them.
    static HRESULT Text(const std::string& text, DWORD* type, PBYTE* data, DWORD* size)
    {
        *type = 5;
        *data = reinterpret_cast<PBYTE>(const_cast<char*>(text.c_str()));
        *size = static_cast<DWORD>(text.size() + 1);
        return S_OK;
    }

    // Holds the arrays that EnumOptions hands out; the strings they point to stay in options.
    std::map<std::string, std::vector<PCSTR>> pointers_;
};

// A container whose core kind a test sets; models added with Add stay owned by the container.
class FakeModelContainer : public Qvpf::CDeviceModelContainer {
public:
    bool unidrv = true;
    bool IsUnidrv() override { return unidrv; }
    FakeDeviceModel* Add(int kind)
    {
        // The raw pointer is returned so that a test can fill in the maps; it must not delete the
        // model.
        auto* model = new FakeDeviceModel;
        AddModel(kind, model);
        return model;
    }
};

}  // namespace qvtest
