// A small device-model manager for tests: features with option lists and current options in maps, a public
// DEVMODE, and the attributes a test puts in. Names without an entry get the interface's answers for a name
// without a feature object. Tests of the feature objects and the constraint engine build on it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace qvtest {

// The string, number and wide forms convert their arguments and pass them on to the PCSTR forms,
// where the work is done. Pointers handed out refer to strings and arrays kept in the members, so
// they last no longer than the manager or the next change to that entry.
class MapDeviceModelMgr : public Qvpf::IDeviceModelMgr {
public:
    struct Feature {
        std::vector<std::string> options;
        std::string current;
        int featureType = 1;
        // PickOne makes SetOption accept listed options only. A test that sets another input type
        // can store any text.
        Qvpf::FeatureInputType inputType = Qvpf::FeatureInputType_PickOne;
        std::u16string displayName;
    };

    // Adds a feature whose current option is its first.
    void AddFeature(const std::string& name, std::vector<std::string> options)
    {
        Feature f;
        // A feature without options starts with an empty current option.
        f.current = options.empty() ? std::string() : options.front();
        f.options = std::move(options);
        f.displayName = Qvpf::Utf8ToWide(name);
        // Adding a known name again replaces its feature but appends the name to the order a
        // second time, so add each name once.
        features_[name] = std::move(f);
        order_.push_back(name);
        // Rebuilt in full, because the push_back above can move the strings and leave the earlier
        // pointers dangling. For the same reason, an array from EnumFeatures is good only until
        // the next AddFeature.
        names_.clear();
        for (const auto& n : order_) names_.push_back(n.c_str());
    }
    std::map<std::string, std::string> globalAttributes;
    // Whether the manager reports a driver package customized by the administrator.
    bool customizedDriver = false;

    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override { ps_ = helper; }
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override { uni_ = helper; }
    void SetDeviceDescription(Qvpf::CDeviceDescription_PlugIn* description) override { description_ = description; }
    // Keeps the pointer without owning it. Options live in the feature map and are not read from
    // or written to this DEVMODE.
    void SetPublicDevmode(PDEVMODEW devmode) override { publicDevmode_ = devmode; }
    void SetOEMDevmode(void* privateDevmode) override { privateDevmode_ = privateDevmode; }
    HRESULT Initialize(BYTE mode) override
    {
        // Recorded before the check, so GetInitMode reports the mode even when initialization
        // fails.
        mode_ = mode;
        return features_.empty() ? E_FAIL : S_OK;
    }

    HRESULT GetOptionBinary(const std::string&, BYTE*, DWORD*) override { return E_FAIL; }
    // Leaves the output untouched on failure, unlike the narrow and number forms, which reset it.
    HRESULT GetOption(const std::string& feature, std::u16string* option) override
    {
        std::string text;
        HRESULT hr = GetOption(feature, &text);
        if (FAILED(hr) || !option) return E_FAIL;
        *option = Qvpf::Utf8ToWide(text);
        return S_OK;
    }
    HRESULT GetOption(const std::string& feature, int* option) override
    {
        std::string text;
        HRESULT hr = GetOption(feature, &text);
        // atoi gives 0 for text that is not a number, so only the HRESULT tells "None" from a
        // missing feature.
        if (option) *option = SUCCEEDED(hr) ? std::atoi(text.c_str()) : 0;
        return hr;
    }
    HRESULT GetOption(const std::string& feature, std::string* option) override
    {
        PCSTR text = nullptr;
        HRESULT hr = GetOption(feature.c_str(), &text);
        // On failure the PCSTR form leaves text null, and assigning that to a string would be
        // undefined; hence the empty literal.
        if (option) *option = SUCCEEDED(hr) ? text : "";
        return hr;
    }
    // The form the other GetOption overloads end in. The pointer refers to the feature's current
    // option and can go stale once that option is set again.
    HRESULT GetOption(PCSTR feature, PCSTR* option) override
    {
        Feature* f = Find(feature);
        if (!f || !option) return E_FAIL;
        *option = f->current.c_str();
        return S_OK;
    }
    HRESULT GetOption(const DEVMODEW*, DWORD, PCSTR feature, PCSTR* option) override
    {
        return GetOption(feature, option);
    }
    // Stores the first pair only and ignores the DEVMODE, its size and the flag. With two pairs,
    // written is still 1; on failure it is not touched.
    HRESULT SetOptions(PDEVMODEW, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override
    {
        if (!pairs || count == 0) return E_FAIL;
        HRESULT hr = SetOption(&pairs[0], result);
        if (SUCCEEDED(hr) && written) *written = 1;
        return hr;
    }
    HRESULT SetOptionBinary(const std::string&, const BYTE*, DWORD) override { return E_FAIL; }
    HRESULT SetOption(const std::string& feature, const std::u16string& option) override
    {
        return SetOption(feature, Qvpf::WideToUtf8(option));
    }
    HRESULT SetOption(const std::string& feature, int option) override
    {
        // The text has no padding, so 10 matches a listed "10" but not "010".
        return SetOption(feature, std::to_string(option));
    }
    HRESULT SetOption(const std::string& feature, const std::string& option) override
    {
        // Receives the conflict result that this form has no way to return.
        DWORD result = 0;
        return SetOption(feature.c_str(), option.c_str(), &result);
    }
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override
    {
        return pair ? SetOption(pair->pszFeature, pair->pszOption, result) : E_FAIL;
    }
    HRESULT SetOption(PCSTR feature, PCSTR option, DWORD* result) override
    {
        Feature* f = Find(feature);
        if (!f || !option) return E_FAIL;
        // Only the option list is checked. No constraints between features are evaluated, so a
        // stored option always reports no conflict.
        if (f->inputType == Qvpf::FeatureInputType_PickOne &&
            std::find(f->options.begin(), f->options.end(), option) == f->options.end())
            return E_FAIL;
        f->current = option;
        if (result) *result = SETOPTIONS_RESULT_NO_CONFLICT;
        return S_OK;
    }
    HRESULT SetOption(PDEVMODEW devmode, DWORD size, PCSTR feature, PCSTR option) override
    {
        PRINT_FEATURE_OPTION pair{feature, option};
        DWORD written = 0, result = 0;
        // Takes the route through SetOptions with a single pair, which ends in the same check
        // against the option list.
        return SetOptions(devmode, size, FALSE, &pair, 1, &written, &result);
    }

    HRESULT EnumFeatures(std::vector<std::string>* features) override { return AppendFeatures(features); }
    HRESULT EnumFeatures(std::list<std::string>* features) override { return AppendFeatures(features); }
    // The array and its strings stay with the manager, so the caller must not free them.
    HRESULT EnumFeatures(PCSTR** features, DWORD* count) override
    {
        if (!features || !count) return E_INVALIDARG;
        *features = names_.data();
        *count = static_cast<DWORD>(names_.size());
        return S_OK;
    }
    HRESULT EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag) override
    {
        return AppendOptions(feature, options, flag);
    }
    HRESULT EnumOptions(const std::string& feature, std::list<std::string>* options, int flag) override
    {
        return AppendOptions(feature, options, flag);
    }
    HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count, int) override
    {
        if (!feature || !options || !count) return E_INVALIDARG;
        Feature* f = Find(feature);
        if (!f) return E_FAIL;
        // Each feature has its own array, so listing Duplex leaves an array returned for Copies
        // intact. Listing the same feature again refills its array in place.
        optionLists_[feature].clear();
        for (const auto& o : f->options) optionLists_[feature].push_back(o.c_str());
        *options = optionLists_[feature].data();
        *count = static_cast<DWORD>(f->options.size());
        return S_OK;
    }

    HRESULT GetGlobalAttribute(const std::string& key, std::string* value) override
    {
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        HRESULT hr = GetGlobalAttribute(key.c_str(), &type, &data, &size);
        if (FAILED(hr)) return hr;
        // The cast below needs narrow text with a terminator, so any other type is refused. A null
        // output is noticed only here, after the lookup has succeeded.
        if (type != kADT_ASCII || !value) return E_INVALIDARG;
        *value = reinterpret_cast<const char*>(data);
        return S_OK;
    }
    // Points the caller straight at the text in the map, so changing that entry changes or
    // invalidates the data.
    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        if (!key || !data) return E_FAIL;
        auto it = globalAttributes.find(key);
        if (it == globalAttributes.end()) return E_FAIL;
        if (type) *type = kADT_ASCII;
        *data = reinterpret_cast<PBYTE>(it->second.data());
        // Counts the terminator: "QV\Sample" has 9 characters and gives 10.
        if (size) *size = static_cast<DWORD>(it->second.size() + 1);
        return S_OK;
    }
    HRESULT GetGlobalAttributeSet(PCSTR, Qvpf::CDDAttribute*) override { return E_FAIL; }
    HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                std::vector<std::string>* values) override
    {
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        HRESULT hr = GetFeatureAttribute(feature.c_str(), key.c_str(), &type, &data, &size);
        // Appends a single value and keeps what the vector already holds.
        if (SUCCEEDED(hr) && values) values->push_back(reinterpret_cast<const char*>(data));
        return hr;
    }
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        Feature* f = Find(feature);
        // DefaultOption is the one attribute known here. It answers the first listed option, not
        // the current one, so Duplex gives "None" with size 5 even after another option was set.
        if (!f || !key || !data || std::string(key) != "DefaultOption" || f->options.empty()) return E_FAIL;
        if (type) *type = kADT_ASCII;
        *data = reinterpret_cast<PBYTE>(f->options.front().data());
        if (size) *size = static_cast<DWORD>(f->options.front().size() + 1);
        return S_OK;
    }
    HRESULT GetOptionAttribute(const std::string&, const std::string&, const std::string&,
                               std::vector<std::string>*) override
    {
        return E_FAIL;
    }
    HRESULT GetOptionAttribute(PCSTR, PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) override { return E_FAIL; }

    int GetFeatureType(const std::string& feature) override { return GetFeatureType(feature.c_str()); }
    int GetFeatureType(PCSTR feature) override
    {
        Feature* f = Find(feature);
        // 0 stands for an unknown feature; one added with AddFeature has type 1 unless the test
        // changes it.
        return f ? f->featureType : 0;
    }
    Qvpf::FeatureInputType GetInputType(const std::string& feature) override { return GetInputType(feature.c_str()); }
    Qvpf::FeatureInputType GetInputType(PCSTR feature) override
    {
        Feature* f = Find(feature);
        return f ? f->inputType : Qvpf::FeatureInputType_None;
    }
    int GetOptionIndex(const std::string& feature, const std::string& option) override
    {
        return GetOptionIndex(feature.c_str(), option.c_str());
    }
    int GetOptionIndex(PCSTR feature, PCSTR option) override
    {
        Feature* f = Find(feature);
        if (!f || !option) return 0;
        // find returns the end for an unlisted option, so the index is then the option count: 3
        // for a feature with three options. An unknown feature has already answered 0 above.
        return static_cast<int>(std::find(f->options.begin(), f->options.end(), option) - f->options.begin());
    }
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override
    {
        PCWSTR text = nullptr;
        // The lookup runs first, so a null output also ends in false without being written to.
        if (FAILED(GetFeatureDisplayName(feature.c_str(), &text)) || !name) return false;
        *name = text;
        return true;
    }
    HRESULT GetFeatureDisplayName(PCSTR feature, PCWSTR* name) override
    {
        // Missing pointers are sorted out before the lookup, which keeps E_INVALIDARG apart from
        // the E_FAIL of an unknown feature.
        if (!feature || !name) return E_INVALIDARG;
        Feature* f = Find(feature);
        if (!f) return E_FAIL;
        *name = f->displayName.c_str();
        return S_OK;
    }
    bool GetOptionDisplayName(const std::string& feature, const std::string& option, std::u16string* name) override
    {
        PCWSTR text = nullptr;
        if (FAILED(GetOptionDisplayName(feature.c_str(), option.c_str(), &text)) || !name) return false;
        *name = text;
        return true;
    }
    HRESULT GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name) override
    {
        if (!feature || !option || !name) return E_INVALIDARG;
        Feature* f = Find(feature);
        if (!f) return E_FAIL;
        *name = wideTexts_.emplace_back(Qvpf::Utf8ToWide(option)).c_str();
        return S_OK;
    }

    // Copies the current option of each feature into a new map that the caller has to delete.
    Qvpf::SettingsSnapshot* CreateSettingsSnapshot() override
    {
        auto* snapshot = new Qvpf::SettingsSnapshot;
        for (const auto& [name, f] : features_) (*snapshot)[name] = f.current;
        return snapshot;
    }
    // Names the manager doesn't know are skipped, and features missing from the snapshot keep
    // their option. Options are stored without the check SetOption makes.
    void ApplySettingsSnapshot(const Qvpf::SettingsSnapshot& snapshot) override
    {
        for (const auto& [name, option] : snapshot)
            if (Feature* f = Find(name.c_str())) f->current = option;
    }
    bool SaveSettings(HANDLE, int) override { return false; }
    // Reads nothing and changes no option. The loaded mark can be set here but not cleared, so a
    // later call with markLoaded false leaves it on.
    void LoadSettings(HANDLE, int kind, bool markLoaded, bool) override
    {
        loadedKind_ = kind;
        if (markLoaded) loaded_ = true;
    }
    void SetPrinter(HANDLE printer) override { printer_ = printer; }
    HANDLE GetPrinter() override { return printer_; }
    Qvpf::CDeviceDescription_PlugIn* GetDeviceDescription() override { return description_; }
    bool IsSettingsLoaded() override { return loaded_; }

    HRESULT GetFontSubstitution(PCWSTR, PCWSTR*) override { return E_FAIL; }
    HRESULT SetFontSubstitution(PCWSTR, PCWSTR) override { return E_FAIL; }
    PDEVMODEW GetPublicDevmode() override { return publicDevmode_; }
    HRESULT EnumDeviceFonts(std::vector<std::string>*) override { return E_FAIL; }
    HRESULT GetSubstFontNames(const std::string&, std::vector<std::u16string>*) override { return E_FAIL; }
    HRESULT GetDeviceFontAttribute(const std::string&, const std::string&, std::vector<std::string>*) override
    {
        return E_FAIL;
    }
    HRESULT GetDeviceFontAttribute(PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) override { return E_FAIL; }

    int GetLoadedSettingsKind() override { return loadedKind_; }
    BYTE GetInitMode() override { return mode_; }
    bool IsDevmodeEmulationActive() override { return false; }
    Qvpf::CSwbInfo* GetSwbInfo() override { return nullptr; }
    bool IsCustomizedDriver() override { return customizedDriver; }

    // Public, so that a test can compare them with what it passed to the setters.
    IPrintCoreHelperPS* ps_ = nullptr;
    IPrintCoreHelperUni* uni_ = nullptr;
    void* privateDevmode_ = nullptr;

private:
    // The lookup behind the feature methods; a null name counts as unknown. The pointer survives
    // later additions, because a map does not move its elements.
    Feature* Find(PCSTR name)
    {
        if (!name) return nullptr;
        auto it = features_.find(name);
        return it == features_.end() ? nullptr : &it->second;
    }
    template <class C>
    HRESULT AppendFeatures(C* out)
    {
        if (!out) return E_INVALIDARG;
        // Uses the order in which features were added, where the map itself would give them sorted
        // by name.
        out->insert(out->end(), order_.begin(), order_.end());
        return S_OK;
    }
    template <class C>
    HRESULT AppendOptions(const std::string& feature, C* out, int)
    {
        Feature* f = Find(feature.c_str());
        // A null output is reported ahead of an unknown feature, so E_INVALIDARG wins when both
        // apply. The flag has no effect.
        if (!out) return E_INVALIDARG;
        if (!f) return E_FAIL;
        out->insert(out->end(), f->options.begin(), f->options.end());
        return S_OK;
    }

    std::map<std::string, Feature> features_;
    std::vector<std::string> order_;
    // Points into the strings of order_ and must be rebuilt whenever that vector changes.
    std::vector<PCSTR> names_;
    // Holds the arrays handed out by EnumOptions, which have to outlive the call.
    std::map<std::string, std::vector<PCSTR>> optionLists_;
    // A list and not a vector, because growing it must not move the strings whose addresses were
    // handed out.
    std::list<std::u16string> wideTexts_;
    // This pointer, the DEVMODE and the printer handle are borrowed; nothing here releases them.
    Qvpf::CDeviceDescription_PlugIn* description_ = nullptr;
    PDEVMODEW publicDevmode_ = nullptr;
    HANDLE printer_ = nullptr;
    BYTE mode_ = 0;
    int loadedKind_ = 10;
    bool loaded_ = false;
};

}  // namespace qvtest
