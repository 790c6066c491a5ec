// CDataMgr: the data-manager facade of the user interface. It forwards each IDataMgr operation to one of
// the four components its owner wires in (device-model manager, constraint handler, layout handler,
// resource handler) and adds five behaviours of its own: the setting "UsedPSMemory" goes to the PostScript
// core as "%PSMemory", the user interface's state "CurrentDisplay" is kept here when the model has no feature
// of that name, bitmap and icon attributes are split and their constraint macros resolved, constraint actions
// run with a message factory made for the call, and description strings come from the manager's own
// description.
//
// Ownership: the facade owns none of its components and releases nothing; each must outlive the facade or
// be replaced before it goes. An operation whose component was never set answers as a component that
// cannot help would: E_FAIL, false, 0, null or an empty text.
//
// Threads: one facade is used on its owner's thread; it takes no locks.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/model/IDataMgr.h"

namespace Qvpf {

class CDataMgr : public IDataMgr {
public:
    CDataMgr();
    // Out of line, so that the kept states' map is made and destroyed in this library's code alone, not in
    // every module that holds a facade (a plug-in would otherwise define the map's functions for all to see).
    ~CDataMgr() override;
    CDataMgr(const CDataMgr&) = delete;
    CDataMgr& operator=(const CDataMgr&) = delete;

    void SetDeviceModelMgr(IDeviceModelMgr* manager) override { manager_ = manager; }
    void SetLayoutHandler(ILayoutHandler* handler) override { layout_ = handler; }
    void SetCstHandler(ICstHandler* handler) override { cst_ = handler; }
    void SetResourceHandler(IResourceHandler* handler) override { resources_ = handler; }
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override;
    void SetCoreUI(IPrintCoreUI2* coreUI, POEMUIOBJ uiObject) override
    {
        coreUI_ = coreUI;
        uiObject_ = uiObject;
    }
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override;
    void SetDeviceDescription(CDeviceDescription_PlugIn* description) override;
    void SetPublicDevmode(PDEVMODEW devmode) override;
    void SetOEMDevmode(void* privateDevmode) override;

    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* length) override;
    HRESULT GetOption(const std::string& feature, std::u16string* option) override;
    HRESULT GetOption(const std::string& feature, int* option) override;
    HRESULT GetOption(const std::string& feature, std::string* option) override;
    HRESULT GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option) override;
    // Pairs "UsedPSMemory" go to the core (SetPSMemory) and the others, one at a time, to the manager; the
    // first pair that is not set (a lock's S_FALSE included) fails the call, is named in the debug log, and
    // pairsWritten counts the pairs set before it. Without such a pair the manager takes the call as it is.
    HRESULT SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts, const PRINT_FEATURE_OPTION* pairs,
                       DWORD pairCount, DWORD* pairsWritten, DWORD* result) override;
    HRESULT SetOptionBinary(const std::string& feature, const BYTE* bytes, DWORD count) override;
    HRESULT SetOption(const std::string& feature, const std::u16string& value) override;
    HRESULT SetOption(const std::string& feature, int value) override;
    // The text, pair and pointer forms send "UsedPSMemory" to the core (SetPSMemory), never to the manager.
    HRESULT SetOption(const std::string& feature, const std::string& value) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    HRESULT SetOption(PCSTR feature, PCSTR option, DWORD* result) override;

    // The change feature = option carried out by the action of the constraint that governs it, with its
    // messages; true when the action says the change was made. The owner-window forms make a message
    // factory over this facade, the "String" DLL list and the window for the one call. A null handler means
    // the facade's own; without either, or without a manager, nothing is changed and the answer is false.
    bool ApplyConstraintAction(const std::string& feature, int option, ICstHandler* handler, HWND owner) override;
    bool ApplyConstraintAction(const std::string& feature, int option, ICstHandler* handler,
                               CCstMessageCreator* creator) override;
    bool ApplyConstraintAction(const std::string& feature, const std::string& option, ICstHandler* handler,
                               HWND owner) override;
    bool ApplyConstraintAction(const std::string& feature, const std::string& option, ICstHandler* handler,
                               CCstMessageCreator* creator) override;
    // The same change without messages.
    bool SolveConstraintAction(const std::string& feature, const std::string& option, ICstHandler* handler) override;

    HRESULT EnumFeatures(std::vector<std::string>* features) override;
    HRESULT EnumFeatures(std::list<std::string>* features) override;
    HRESULT EnumFeatures(PCSTR** features, DWORD* count) override;
    HRESULT EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag) override;
    HRESULT EnumOptions(const std::string& feature, std::list<std::string>* options, int flag) override;

    HRESULT GetGlobalAttribute(const std::string& key, std::string* value) override;
    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetGlobalAttributeSet(PCSTR key, CDDAttribute* set) override;
    // "*Bitmap:" and "*Bitmap2:" answer through GetFeatureAttributeText.
    HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                std::vector<std::string>* values) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    // "*Bitmap:", "*Bitmap2:" and "*Icon:" answer through GetOptionAttributeText.
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                               DWORD* size) override;

    int GetFeatureType(const std::string& feature) override;
    int GetFeatureType(PCSTR feature) override;
    FeatureInputType GetInputType(const std::string& feature) override;
    FeatureInputType GetInputType(PCSTR feature) override;
    int GetOptionIndex(const std::string& feature, const std::string& option) override;
    int GetOptionIndex(PCSTR feature, PCSTR option) override;
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override;
    HRESULT GetFeatureDisplayName(PCSTR feature, PCWSTR* name) override;
    bool GetOptionDisplayName(const std::string& feature, const std::string& option, std::u16string* name) override;
    HRESULT GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name) override;

    SettingsSnapshot* CreateSettingsSnapshot() override;
    bool ApplySettingsSnapshot(const SettingsSnapshot& snapshot) override;
    bool SaveSettings(HANDLE printer, int kind) override;
    void LoadSettings(HANDLE printer, int kind, bool markLoaded, bool force) override;
    void SetPrinter(HANDLE printer) override;
    HANDLE GetPrinter() override;
    bool IsSettingsLoaded() override;

    HRESULT GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont) override;
    HRESULT SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont) override;
    PDEVMODEW GetPublicDevmode() override;
    HRESULT EnumDeviceFonts(std::vector<std::string>* fonts) override;
    HRESULT GetSubstFontNames(const std::string& deviceFont, std::vector<std::u16string>* names) override;
    HRESULT GetDeviceFontAttribute(const std::string& font, const std::string& key,
                                   std::vector<std::string>* values) override;
    HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;

    // The layout handler's answers; its exceptions (an element name it has not indexed) pass through.
    bool EnumLayoutResourceDlls(std::list<std::string>* dlls) override;
    // The layout's answer; without one, the DLL list the manager's description names for the kind.
    bool GetDefaultResourceDll(const std::string& kind, std::u16string* dlls) override;
    bool EnumTopLevels(const std::string& root, std::list<std::string>* names) override;
    bool EnumTabs(const std::string& root, std::list<std::string>* names) override;
    bool EnumLayoutHierarchy(const std::string& element, std::list<std::string>* names, bool sort) override;
    bool EnumLayout(const std::string& element, std::list<std::string>* names, bool descriptionOrder) override;
    bool GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                     DWORD* id) override;
    bool GetFeature(const std::string& element, std::string* feature) override;
    bool GetFeatures(const std::string& element, std::vector<std::string>* features) override;
    int GetLayoutTypeID(const std::string& element) override;
    std::string GetLayoutAttrID(const std::string& keyword, const std::string& element) override;
    int GetLayoutLevel(const std::string& element) override;

    // The handler's states, each feature the administrator locked marked so.
    bool CollectFeatureStates(void* context, int contextValue, CCstFeaturesInfo* states) override;
    bool GetForcedFeatureStates(CCstFeaturesInfo** states) override;
    bool CollectOptionStates(void* context, int contextValue, const std::string& feature,
                             CCstOptionsInfo* states) override;
    bool GetConstraintDefault(void* context, int contextValue, const std::string& feature, const std::string& option,
                              CWhyCstInfo* why) override;
    bool GetConstraintWithSwitches(void* context, int contextValue, const std::string& feature,
                                   const std::string& option, CWhyCstInfo* why) override;
    bool ResolveWithFollowUps(void* context, int contextValue, const std::string& feature, const std::string& option,
                              CFinalSolutionsInfo* solutions) override;
    bool RefreshFeatureStates() override;
    int GetFeatureState(const std::string& feature) override;
    bool EvaluateMacro(const std::string& macroText, const std::string& feature, OptionList* options) override;

    HMODULE FindResourceModule(const std::u16string& dlls, DWORD id, LPCWSTR type) override;
    void SetResourceFolder(const std::u16string& folder) override;
    // The string from the default string DLLs of the manager's description.
    bool LoadDescriptionString(DWORD id, std::u16string* text) override;
    bool LoadDescriptionString(CDeviceDescription_PlugIn* description, DWORD id, std::u16string* text) override;
    bool LoadResourceString(const std::u16string& dlls, DWORD id, std::u16string* text) override;

    IDeviceModelMgr* GetDeviceModelMgr() override { return manager_; }
    ICstHandler* GetCstHandler() override { return cst_; }
    ILayoutHandler* GetLayoutHandler() override { return layout_; }
    IResourceHandler* GetResourceHandler() override { return resources_; }

    // The bitmap form of a feature attribute: the manager's first two values (a bitmap value split at '='
    // into its DLL list and id), the second one replaced by the first option of its constraint macro when
    // it names one ('@'). E_FAIL when the manager answers fewer than two values or a macro yields nothing.
    virtual HRESULT GetFeatureAttributeText(const std::string& feature, const std::string& key,
                                            std::vector<std::string>* values);
    // The bitmap and icon form of an option attribute: the manager's one value split at its first '=' into
    // name and value (both the whole text without '='), the value's macro resolved as above. E_FAIL unless
    // the manager answers exactly one value, or when a macro yields nothing.
    virtual HRESULT GetOptionAttributeText(const std::string& feature, const std::string& option,
                                           const std::string& key, std::vector<std::string>* values);
    // Sends the value to the PostScript core as the option of "%PSMemory" through the core's user-interface
    // helper, keeping conflicts. E_FAIL before SetCoreUI gave a helper; E_INVALIDARG for a value longer than
    // kMaxPSMemoryValue bytes or one with a zero byte inside.
    virtual HRESULT SetPSMemory(const std::string& value, DWORD* result);

    // The longest value SetPSMemory can send: its request buffer is 64 bytes.
    static constexpr size_t kMaxPSMemoryValue = 52;

private:
    // The first option of the constraint macro that the text names; false when there is no handler or it
    // yields nothing.
    bool ResolveMacro(std::string* text);
    // Whether the name is user-interface state that this facade keeps (in the narrow and wide text forms): one
    // the facade knows, with a manager that holds no feature of that name.
    bool KeepsInterfaceState(const std::string& name);

    IDeviceModelMgr* manager_ = nullptr;
    ILayoutHandler* layout_ = nullptr;
    ICstHandler* cst_ = nullptr;
    IResourceHandler* resources_ = nullptr;
    IPrintCoreUI2* coreUI_ = nullptr;
    POEMUIOBJ uiObject_ = nullptr;
    std::map<std::string, std::string> interfaceStates_;  // kept user-interface state by name
};

}  // namespace Qvpf
