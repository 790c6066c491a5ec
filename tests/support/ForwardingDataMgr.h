// A data manager for tests of code that reads settings through IDataMgr: option, list, attribute,
// feature, settings and font operations go to the given device model manager; layout, constraint and
// resource operations answer failure, as a facade without those components would.
#pragma once

#include "framework/model/IDataMgr.h"
#include "win/error.h"

namespace qvtest {

// Joins code that expects an IDataMgr to a single IDeviceModelMgr. A forwarded call passes its
// arguments and result through unchanged, with no cache or conversion, so a test that holds the
// same manager sees each change at once and can prepare data there. The remaining calls give a
// fixed negative answer (false, 0, null or empty) and leave their output parameters untouched. The
// sole state is the manager pointer, which forwarded calls use without a null check, so it must be
// set before them.
class ForwardingDataMgr : public Qvpf::IDataMgr {
public:
    // Stores the pointer without taking ownership; the manager has to outlive this object or be
    // replaced first.
    explicit ForwardingDataMgr(Qvpf::IDeviceModelMgr* manager) : m_(manager) {}

    // Redirects the calls that follow. Nothing is carried over: helpers, description, DEVMODEs and
    // settings given earlier stay with the old manager and must be set again on the new one.
    void SetDeviceModelMgr(Qvpf::IDeviceModelMgr* manager) override { m_ = manager; }
    // Drops the handler, as the next two setters do. GetLayoutHandler still returns null
    // afterwards, so a caller cannot set a handler and read it back.
    void SetLayoutHandler(Qvpf::ILayoutHandler*) override {}
    void SetCstHandler(Qvpf::ICstHandler*) override {}
    void SetResourceHandler(Qvpf::IResourceHandler*) override {}
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override { m_->SetCoreHelperPS(helper); }
    // Ignored, unlike the two core helpers, which go on to the manager.
    void SetCoreUI(IPrintCoreUI2*, POEMUIOBJ) override {}
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override { m_->SetCoreHelperUni(helper); }
    void SetDeviceDescription(Qvpf::CDeviceDescription_PlugIn* d) override { m_->SetDeviceDescription(d); }
    // No copy is kept here; GetPublicDevmode asks the manager again.
    void SetPublicDevmode(PDEVMODEW devmode) override { m_->SetPublicDevmode(devmode); }
    void SetOEMDevmode(void* devmode) override { m_->SetOEMDevmode(devmode); }

    // Buffer and length pointer go on as they are, so the manager's own rules decide a size query
    // or a short buffer.
    HRESULT GetOptionBinary(const std::string& f, BYTE* b, DWORD* n) override { return m_->GetOptionBinary(f, b, n); }
    // The three string-keyed overloads each call the one with the same output type, so turning an
    // option into UTF-16 or a number is the manager's work and its failures come back unchanged.
    HRESULT GetOption(const std::string& f, std::u16string* o) override { return m_->GetOption(f, o); }
    HRESULT GetOption(const std::string& f, int* o) override { return m_->GetOption(f, o); }
    HRESULT GetOption(const std::string& f, std::string* o) override { return m_->GetOption(f, o); }
    // The option text is not copied, so how long the returned pointer holds is up to the manager.
    HRESULT GetOption(const DEVMODEW* dm, DWORD size, PCSTR f, PCSTR* o) override
    {
        return m_->GetOption(dm, size, f, o);
    }
    HRESULT SetOptions(PDEVMODEW dm, DWORD size, BOOL resolve, const PRINT_FEATURE_OPTION* pairs, DWORD count,
                       DWORD* written, DWORD* result) override
    {
        // When a list is written in part, the count and the result code are those the manager
        // reports; nothing is rolled back here.
        return m_->SetOptions(dm, size, resolve, pairs, count, written, result);
    }
    HRESULT SetOptionBinary(const std::string& f, const BYTE* b, DWORD n) override
    {
        return m_->SetOptionBinary(f, b, n);
    }
    HRESULT SetOption(const std::string& f, const std::u16string& v) override { return m_->SetOption(f, v); }
    // The number goes on as an int, so the manager chooses its text form.
    HRESULT SetOption(const std::string& f, int v) override { return m_->SetOption(f, v); }
    HRESULT SetOption(const std::string& f, const std::string& v) override { return m_->SetOption(f, v); }
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override { return m_->SetOption(pair, result); }
    HRESULT SetOption(PCSTR f, PCSTR o, DWORD* result) override { return m_->SetOption(f, o, result); }

    // The handler passed in is not asked, so even a caller with a working one gets false and no
    // option changes. The three overloads below do the same.
    bool ApplyConstraintAction(const std::string&, int, Qvpf::ICstHandler*, HWND) override { return false; }
    // The message creator is not called either, so no message text arises from this call.
    bool ApplyConstraintAction(const std::string&, int, Qvpf::ICstHandler*, Qvpf::CCstMessageCreator*) override
    {
        return false;
    }
    bool ApplyConstraintAction(const std::string&, const std::string&, Qvpf::ICstHandler*, HWND) override
    {
        return false;
    }
    bool ApplyConstraintAction(const std::string&, const std::string&, Qvpf::ICstHandler*,
                               Qvpf::CCstMessageCreator*) override
    {
        return false;
    }
    // False here means that nothing was tried, not that a conflict was examined and found
    // unsolvable.
    bool SolveConstraintAction(const std::string&, const std::string&, Qvpf::ICstHandler*) override { return false; }

    // The containers go to the manager as they are, so whether old entries stay or are replaced
    // follows its rule, not one made here.
    HRESULT EnumFeatures(std::vector<std::string>* f) override { return m_->EnumFeatures(f); }
    HRESULT EnumFeatures(std::list<std::string>* f) override { return m_->EnumFeatures(f); }
    // Yields an array that this class neither copies nor frees.
    HRESULT EnumFeatures(PCSTR** f, DWORD* n) override { return m_->EnumFeatures(f, n); }
    HRESULT EnumOptions(const std::string& f, std::vector<std::string>* o, int flag) override
    {
        return m_->EnumOptions(f, o, flag);
    }
    HRESULT EnumOptions(const std::string& f, std::list<std::string>* o, int flag) override
    {
        return m_->EnumOptions(f, o, flag);
    }

    HRESULT GetGlobalAttribute(const std::string& k, std::string* v) override { return m_->GetGlobalAttribute(k, v); }
    // Type, data and size come straight from the manager. The data pointer refers to its storage,
    // so callers should copy what they need to keep.
    HRESULT GetGlobalAttribute(PCSTR k, DWORD* t, PBYTE* d, DWORD* s) override
    {
        return m_->GetGlobalAttribute(k, t, d, s);
    }
    HRESULT GetGlobalAttributeSet(PCSTR k, Qvpf::CDDAttribute* set) override { return m_->GetGlobalAttributeSet(k, set); }
    HRESULT GetFeatureAttribute(const std::string& f, const std::string& k, std::vector<std::string>* v) override
    {
        return m_->GetFeatureAttribute(f, k, v);
    }
    HRESULT GetFeatureAttribute(PCSTR f, PCSTR k, DWORD* t, PBYTE* d, DWORD* s) override
    {
        return m_->GetFeatureAttribute(f, k, t, d, s);
    }
    HRESULT GetOptionAttribute(const std::string& f, const std::string& o, const std::string& k,
                               std::vector<std::string>* v) override
    {
        return m_->GetOptionAttribute(f, o, k, v);
    }
    HRESULT GetOptionAttribute(PCSTR f, PCSTR o, PCSTR k, DWORD* t, PBYTE* d, DWORD* s) override
    {
        return m_->GetOptionAttribute(f, o, k, t, d, s);
    }

    int GetFeatureType(const std::string& f) override { return m_->GetFeatureType(f); }
    // Forwarded apart from the std::string form, so a null name reaches the manager as null;
    // building a std::string from it would be undefined.
    int GetFeatureType(PCSTR f) override { return m_->GetFeatureType(f); }
    Qvpf::FeatureInputType GetInputType(const std::string& f) override { return m_->GetInputType(f); }
    Qvpf::FeatureInputType GetInputType(PCSTR f) override { return m_->GetInputType(f); }
    int GetOptionIndex(const std::string& f, const std::string& o) override { return m_->GetOptionIndex(f, o); }
    int GetOptionIndex(PCSTR f, PCSTR o) override { return m_->GetOptionIndex(f, o); }
    // Returns bool, while the PCSTR form below returns HRESULT. S_OK is 0, so testing that one as
    // a bool would turn its meaning around.
    bool GetFeatureDisplayName(const std::string& f, std::u16string* n) override
    {
        return m_->GetFeatureDisplayName(f, n);
    }
    HRESULT GetFeatureDisplayName(PCSTR f, PCWSTR* n) override { return m_->GetFeatureDisplayName(f, n); }
    bool GetOptionDisplayName(const std::string& f, const std::string& o, std::u16string* n) override
    {
        return m_->GetOptionDisplayName(f, o, n);
    }
    HRESULT GetOptionDisplayName(PCSTR f, PCSTR o, PCWSTR* n) override { return m_->GetOptionDisplayName(f, o, n); }

    // The raw pointer is passed on; this class neither keeps nor deletes the snapshot.
    Qvpf::SettingsSnapshot* CreateSettingsSnapshot() override { return m_->CreateSettingsSnapshot(); }
    // Applies to the manager set at this moment, which is not the one the snapshot came from if
    // SetDeviceModelMgr ran in between.
    bool ApplySettingsSnapshot(const Qvpf::SettingsSnapshot& s) override { return m_->ApplySettingsSnapshot(s); }
    bool SaveSettings(HANDLE p, int kind) override { return m_->SaveSettings(p, kind); }
    // Has no result to pass on; IsSettingsLoaded can be asked afterwards.
    void LoadSettings(HANDLE p, int kind, bool mark, bool force) override { m_->LoadSettings(p, kind, mark, force); }
    void SetPrinter(HANDLE p) override { m_->SetPrinter(p); }
    HANDLE GetPrinter() override { return m_->GetPrinter(); }
    bool IsSettingsLoaded() override { return m_->IsSettingsLoaded(); }

    // Font calls follow the same pattern as options: the manager does the lookup and the returned
    // pointer is its own.
    HRESULT GetFontSubstitution(PCWSTR tt, PCWSTR* dev) override { return m_->GetFontSubstitution(tt, dev); }
    HRESULT SetFontSubstitution(PCWSTR tt, PCWSTR dev) override { return m_->SetFontSubstitution(tt, dev); }
    PDEVMODEW GetPublicDevmode() override { return m_->GetPublicDevmode(); }
    HRESULT EnumDeviceFonts(std::vector<std::string>* f) override { return m_->EnumDeviceFonts(f); }
    HRESULT GetSubstFontNames(const std::string& f, std::vector<std::u16string>* n) override
    {
        return m_->GetSubstFontNames(f, n);
    }
    HRESULT GetDeviceFontAttribute(const std::string& f, const std::string& k, std::vector<std::string>* v) override
    {
        return m_->GetDeviceFontAttribute(f, k, v);
    }
    HRESULT GetDeviceFontAttribute(PCSTR f, PCSTR k, DWORD* t, PBYTE* d, DWORD* s) override
    {
        return m_->GetDeviceFontAttribute(f, k, t, d, s);
    }

    // From here on the layout queries answer without reading or clearing the caller's containers:
    // a list that held two entries still holds them after the call. Callers must go by the return
    // value.
    bool EnumLayoutResourceDlls(std::list<std::string>*) override { return false; }
    bool GetDefaultResourceDll(const std::string&, std::u16string*) override { return false; }
    bool EnumTopLevels(const std::string&, std::list<std::string>*) override { return false; }
    bool EnumTabs(const std::string&, std::list<std::string>*) override { return false; }
    bool EnumLayoutHierarchy(const std::string&, std::list<std::string>*, bool) override { return false; }
    bool EnumLayout(const std::string&, std::list<std::string>*, bool) override { return false; }
    bool GetResource(const std::string&, const std::string&, std::u16string*, DWORD*) override { return false; }
    bool GetFeature(const std::string&, std::string*) override { return false; }
    bool GetFeatures(const std::string&, std::vector<std::string>*) override { return false; }
    // With no bool or HRESULT to signal failure, the absence of a layout shows as 0 here and in
    // GetLayoutLevel, and as empty text in GetLayoutAttrID.
    int GetLayoutTypeID(const std::string&) override { return 0; }
    std::string GetLayoutAttrID(const std::string&, const std::string&) override { return {}; }
    int GetLayoutLevel(const std::string&) override { return 0; }

    bool CollectFeatureStates(void*, int, Qvpf::CCstFeaturesInfo*) override { return false; }
    // The output pointer is not set to null, so a caller that reads it after false sees whatever
    // it held before.
    bool GetForcedFeatureStates(Qvpf::CCstFeaturesInfo**) override { return false; }
    bool CollectOptionStates(void*, int, const std::string&, Qvpf::CCstOptionsInfo*) override { return false; }
    bool GetConstraintDefault(void*, int, const std::string&, const std::string&, Qvpf::CWhyCstInfo*) override
    {
        return false;
    }
    bool GetConstraintWithSwitches(void*, int, const std::string&, const std::string&, Qvpf::CWhyCstInfo*) override
    {
        return false;
    }
    // No follow-up changes are worked out and the solutions object stays as the caller made it.
    bool ResolveWithFollowUps(void*, int, const std::string&, const std::string&,
                              Qvpf::CFinalSolutionsInfo*) override
    {
        return false;
    }
    bool RefreshFeatureStates() override { return false; }
    // The same 0 for each feature, whatever was set before, so code under test sees no feature in
    // a special state.
    int GetFeatureState(const std::string&) override { return 0; }
    bool EvaluateMacro(const std::string&, const std::string&, Qvpf::OptionList*) override { return false; }

    // Null means no module was found; callers must check it before loading a resource from it.
    HMODULE FindResourceModule(const std::u16string&, DWORD, LPCWSTR) override { return nullptr; }
    void SetResourceFolder(const std::u16string&) override {}
    // The string is left as it was, so a default that the caller put there survives.
    bool LoadDescriptionString(DWORD, std::u16string*) override { return false; }
    bool LoadDescriptionString(Qvpf::CDeviceDescription_PlugIn*, DWORD, std::u16string*) override { return false; }
    bool LoadResourceString(const std::u16string&, DWORD, std::u16string*) override { return false; }

    // Gives out the manager itself, so code that goes around this class still works on the same
    // settings.
    Qvpf::IDeviceModelMgr* GetDeviceModelMgr() override { return m_; }
    // Null here and in the next two getters, even after the matching setter, so callers have to
    // cope with a missing component.
    Qvpf::ICstHandler* GetCstHandler() override { return nullptr; }
    Qvpf::ILayoutHandler* GetLayoutHandler() override { return nullptr; }
    Qvpf::IResourceHandler* GetResourceHandler() override { return nullptr; }

private:
    // Not owned, hence no destructor that deletes it.
    Qvpf::IDeviceModelMgr* m_;
};

}  // namespace qvtest
