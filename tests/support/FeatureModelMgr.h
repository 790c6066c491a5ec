// A device-model manager for the tests of feature objects: real device models (the description model over a
// loaded description with an in-memory settings store, the core model over a core helper, the public model
// over a DEVMODE) and real feature objects for the names the test gives one. A feature with an object is
// read, set, listed and asked for option attributes through it; any other name goes through the models in
// the order 0, 1, 2 as a plain feature does. The loaded-settings kind, the init mode and DEVMODE emulation
// are fields the test sets.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "framework/features/Feature.h"
#include "framework/model/DeviceModelContainer.h"
#include "framework/model/DeviceModel_PlugIn.h"
#include "support/MemoryModelMgr.h"
#include "support/MemorySettings.h"
#include "win/error.h"

namespace qvtest {

// Puts real feature objects in front of real device models, so that a feature under test can read
// other features through its manager. A name with an object is answered by that object alone; for
// other names, option reads and writes try the models in turn, while lists and attributes come
// from the description model. The constructor sets up the description model and its settings. The
// Use calls add the core and public models, and Add brings in the objects, so a test makes those
// calls before the reads that depend on them.
class FeatureModelMgr : public qvtest::MemoryModelMgr {
public:
    // The stored features start with the description's "*DefaultOption:" where it has one.
    FeatureModelMgr(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer, std::set<std::string> stored)
    {
        SetDeviceDescription(description);
        SetPrinter(printer);
        // The set is passed by copy because the loop below still walks it.
        auto settings = std::make_unique<MemorySettings>(stored);
        // Taken before the move below empties the unique_ptr. The model owns the store from then
        // on and settings_ only borrows it.
        settings_ = settings.get();
        models_.AddModel(Qvpf::DeviceModelKind_Description,
                         new Qvpf::CDeviceModel_PlugIn(description, nullptr, printer, std::move(settings)));
        for (const std::string& feature : stored) {
            Qvpf::DxdNode node;
            const char* value = nullptr;
            DWORD size = 0;
            // The checks run left to right, so the attribute is read only with a node that was
            // found. A feature without a node or a default gets no value here.
            if (SUCCEEDED(description->FindNode(nullptr, &node, "*Feature:", feature.c_str())) &&
                SUCCEEDED(description->GetAttribute(&node, &value, &size, "*DefaultOption:", 0)) && value)
                settings_->SetValue(nullptr, 0, feature.c_str(), value);
        }
    }
    ~FeatureModelMgr() override
    {
        features_.clear();  // before the models they read
    }

    // The core and public models are optional: FirstModel skips a kind for which the container has
    // no model.
    void UseUniCore(IPrintCoreHelperUni* helper) { models_.CreateGpdModel(helper); }
    void UsePsCore(IPrintCoreHelperPS* helper) { models_.CreatePpdModel(helper); }
    void UsePublicDevmode(PDEVMODEW devmode)
    {
        // The manager and the public model get the same DEVMODE, so both work on one set of public
        // settings.
        SetPublicDevmode(devmode);
        models_.CreatePublicModel(devmode);
    }
    Qvpf::CDeviceModelContainer* Models() { return &models_; }
    MemorySettings& Settings() { return *settings_; }
    // The description's node of a feature (row 0 when it has none).
    Qvpf::DxdNode Node(const char* feature)
    {
        Qvpf::DxdNode node{};
        description_->FindNode(nullptr, &node, "*Feature:", feature);
        return node;
    }
    // Takes over the feature; it answers for its name from now on.
    template <class F>
    F* Add(std::unique_ptr<F> feature)
    {
        // Kept before the move so that the test can go on using the object. It stays valid until
        // the manager goes away or another feature of the same name is added, which destroys this
        // one.
        F* kept = feature.get();
        // std::move is only a cast, so GetName still runs on a live object before the assignment
        // takes it over.
        features_[feature->GetName()] = std::move(feature);
        return kept;
    }

    // Returned unchanged by the getters below, so a test can alter them between calls.
    int loadedKind = 10;
    BYTE initMode = 0;
    bool emulation = false;

    using qvtest::MemoryModelMgr::EnumFeatures;
    using qvtest::MemoryModelMgr::GetFeatureDisplayName;
    using qvtest::MemoryModelMgr::GetFeatureType;
    using qvtest::MemoryModelMgr::GetInputType;
    using qvtest::MemoryModelMgr::GetOptionDisplayName;
    using qvtest::MemoryModelMgr::EnumOptions;
    using qvtest::MemoryModelMgr::GetFeatureAttribute;
    using qvtest::MemoryModelMgr::GetGlobalAttribute;
    using qvtest::MemoryModelMgr::GetOption;
    using qvtest::MemoryModelMgr::GetOptionAttribute;
    using qvtest::MemoryModelMgr::SetOption;

    HRESULT GetOption(PCSTR feature, PCSTR* option) override
    {
        if (!feature || !option) return E_FAIL;
        // The object's answer is final: when it fails, the models are not asked instead.
        if (Qvpf::CFeature* f = Find(feature)) return f->GetCurrentOption(option);
        return FirstModel([&](Qvpf::CDeviceModel* m) { return m->GetOption(feature, option); });
    }
    HRESULT GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option) override
    {
        if (!feature || !option) return E_FAIL;
        // The same choice as above, but the value is read from the DEVMODE passed in.
        if (Qvpf::CFeature* f = Find(feature)) return f->GetCurrentOptionFor(devmode, devmodeSize, option);
        return FirstModel([&](Qvpf::CDeviceModel* m) { return m->GetOption(devmode, devmodeSize, feature, option); });
    }
    HRESULT SetOption(PCSTR feature, PCSTR option, DWORD* result) override
    {
        if (!feature || !option) return E_FAIL;
        if (Qvpf::CFeature* f = Find(feature)) return f->SetCurrentOption(option, result);
        const PRINT_FEATURE_OPTION pair{feature, option};
        // Ends at the first model that answers S_OK, and the models after it do not get the value.
        return FirstModel([&](Qvpf::CDeviceModel* m) { return m->SetOption(&pair, result); });
    }
    HRESULT SetOption(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR option) override
    {
        if (!feature || !option) return E_FAIL;
        // A single option travels as a list of one, because the feature object takes pairs. The
        // pair lives on the stack for this call only.
        const PRINT_FEATURE_OPTION pair{feature, option};
        // This overload has no outputs for the count and the result code, so they end here and the
        // caller sees just the HRESULT.
        DWORD written = 0, result = 0;
        if (Qvpf::CFeature* f = Find(feature))
            return f->SetCurrentOptionFor(devmode, devmodeSize, TRUE, &pair, 1, &written, &result);
        return FirstModel([&](Qvpf::CDeviceModel* m) { return m->SetOption(devmode, devmodeSize, &pair, &result); });
    }
    HRESULT SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolve, const PRINT_FEATURE_OPTION* pairs,
                       DWORD count, DWORD* written, DWORD* result) override
    {
        // Checked first because the routing below reads pairs[0].
        if (!pairs || count == 0) return E_INVALIDARG;
        // The first pair's name picks the route for the whole list, so pairs for other features go
        // to this object as well.
        if (Qvpf::CFeature* f = Find(pairs[0].pszFeature))
            return f->SetCurrentOptionFor(devmode, devmodeSize, resolve, pairs, count, written, result);
        return FirstModel([&](Qvpf::CDeviceModel* m) {
            return m->SetOptions(devmode, devmodeSize, resolve, pairs, count, written, result);
        });
    }

    HRESULT EnumFeatures(PCSTR** features, DWORD* count) override
    {
        // Names come from the description alone; adding a feature object does not add its name to
        // this list.
        return Description()->EnumFeatures(features, count);
    }
    HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count, int flag) override
    {
        // The flag reaches feature objects only; the description model's list call has no such
        // parameter.
        if (Qvpf::CFeature* f = Find(feature)) return f->GetOptionList(options, count, flag);
        return Description()->EnumOptions(feature, options, count);
    }
    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        return Description()->GetGlobalAttribute(key, type, data, size);
    }
    HRESULT GetGlobalAttributeSet(PCSTR key, Qvpf::CDDAttribute* set) override
    {
        return Description()->GetGlobalAttributeSet(key, set);
    }
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        if (Qvpf::CFeature* f = Find(feature)) return f->GetAttribute(key, type, data, size);
        return Description()->GetFeatureAttribute(feature, key, type, data, size);
    }
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        if (Qvpf::CFeature* f = Find(feature)) return f->GetOptionAttribute(option, key, type, data, size);
        return Description()->GetOptionAttribute(feature, option, key, type, data, size);
    }
    // A name without an object counts as type 1, and as pick-one in GetInputType.
    int GetFeatureType(PCSTR feature) override { return Find(feature) ? Find(feature)->GetPropertyType() : 1; }
    Qvpf::FeatureInputType GetInputType(PCSTR feature) override
    {
        return Find(feature) ? Find(feature)->GetInputType() : Qvpf::FeatureInputType_PickOne;
    }
    // Display names fail by design, so code under test takes its path for a feature or option
    // without one.
    HRESULT GetFeatureDisplayName(PCSTR, PCWSTR*) override { return E_FAIL; }
    HRESULT GetOptionDisplayName(PCSTR, PCSTR, PCWSTR*) override { return E_FAIL; }

    int GetLoadedSettingsKind() override { return loadedKind; }
    BYTE GetInitMode() override { return initMode; }
    bool IsDevmodeEmulationActive() override { return emulation; }

private:
    Qvpf::CFeature* Find(PCSTR name)
    {
        // Building the std::string key from a null pointer would be undefined, so null counts as a
        // name without an object.
        if (!name) return nullptr;
        auto it = features_.find(name);
        return it == features_.end() ? nullptr : it->second.get();
    }
    // Used without a null check by the callers above, which relies on the constructor having added
    // this model.
    Qvpf::CDeviceModel* Description() { return models_.GetModel(Qvpf::DeviceModelKind_Description); }
    // The models in the order 0, 1, 2; the first S_OK wins, else the last model's answer.
    template <class Call>
    HRESULT FirstModel(Call call)
    {
        // Stays the answer when none of the three kinds has a model.
        HRESULT hr = E_FAIL;
        for (int kind = 0; kind <= 2; ++kind) {
            Qvpf::CDeviceModel* model = models_.GetModel(kind);
            if (!model) continue;
            hr = call(model);
            // Compares with S_OK, not with SUCCEEDED, so another success code moves on to the next
            // model. If model 0 fails, model 1 is absent and model 2 gives S_FALSE, the caller
            // gets S_FALSE.
            if (hr == S_OK) return hr;
        }
        return hr;
    }

    Qvpf::CDeviceModelContainer models_;
    // Borrowed from the description model in models_, which owns the store.
    MemorySettings* settings_ = nullptr;
    // Declared after models_, so the objects would also be destroyed first by member order.
    std::map<std::string, std::unique_ptr<Qvpf::CFeature>> features_;
};

}  // namespace qvtest
