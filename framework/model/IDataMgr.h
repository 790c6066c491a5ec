// IDataMgr: the one interface through which every tab, dialog, control and message of the user interface
// reaches settings, layout, constraints and resource strings, never the components behind it. Its
// implementation is a thin facade over the device model manager, the constraint handler, the layout handler
// and the resource handler that its owner wires in; most operations forward unchanged.
//
// Texts are UTF-8 unless wide; results are what the component behind the operation answers.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/constraints/CstFeaturesInfo.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/constraints/FinalSolutionsInfo.h"
#include "framework/constraints/Target.h"
#include "framework/constraints/WhyCstInfo.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/printcore.h"
#include "win/types.h"

namespace Qvpf {

// Used below only through pointers, so declarations are enough here; code that calls into one of
// these classes must include its header.
class CCstMessageCreator;
class ICstHandler;
class ILayoutHandler;
class IResourceHandler;

// Apart from the destructor everything is pure virtual, so a new operation must be added to each
// concrete implementation as well. Two result conventions are mixed: bool operations answer true
// for success, while HRESULT ones answer S_OK, which is 0, and need SUCCEEDED or FAILED. An
// implementation that overrides only some overloads of a name hides the others from callers using
// its own type.
class IDataMgr {
public:
    // Owns none of the components.
    virtual ~IDataMgr() = default;

    // Wiring.
    virtual void SetDeviceModelMgr(IDeviceModelMgr* manager) = 0;
    // The setters take plain pointers and pass no ownership, so a component must outlive the last
    // operation that reaches it.
    virtual void SetLayoutHandler(ILayoutHandler* handler) = 0;
    virtual void SetCstHandler(ICstHandler* handler) = 0;
    virtual void SetResourceHandler(IResourceHandler* handler) = 0;
    virtual void SetCoreHelperPS(IPrintCoreHelperPS* helper) = 0;
    // The two arguments belong together: the calls of IPrintCoreUI2 expect the POEMUIOBJ of the
    // same user interface session.
    virtual void SetCoreUI(IPrintCoreUI2* coreUI, POEMUIOBJ uiObject) = 0;
    virtual void SetCoreHelperUni(IPrintCoreHelperUni* helper) = 0;
    virtual void SetDeviceDescription(CDeviceDescription_PlugIn* description) = 0;
    virtual void SetPublicDevmode(PDEVMODEW devmode) = 0;
    // No length comes with the pointer, so the layout of the private part has to be agreed between
    // caller and implementation.
    virtual void SetOEMDevmode(void* privateDevmode) = 0;

    // Options.
    virtual HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* length) = 0;
    virtual HRESULT GetOption(const std::string& feature, std::u16string* option) = 0;
    virtual HRESULT GetOption(const std::string& feature, int* option) = 0;
    virtual HRESULT GetOption(const std::string& feature, std::string* option) = 0;
    // A DEVMODEW varies in length, with dmDriverExtra private bytes following the first dmSize
    // bytes, so sizeof(DEVMODEW) is not the size of the whole block. The option comes back as a
    // pointer, not as a copy in a buffer of the caller.
    virtual HRESULT GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option) = 0;
    virtual HRESULT SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                               const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                               DWORD* result) = 0;
    virtual HRESULT SetOptionBinary(const std::string& feature, const BYTE* bytes, DWORD count) = 0;
    // The type of the value picks the overload: u"2" goes here, 2 to the int form and "2" to the
    // UTF-8 form. A bool or char also ends up in the int form, by promotion.
    virtual HRESULT SetOption(const std::string& feature, const std::u16string& value) = 0;
    virtual HRESULT SetOption(const std::string& feature, int value) = 0;
    virtual HRESULT SetOption(const std::string& feature, const std::string& value) = 0;
    virtual HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) = 0;
    virtual HRESULT SetOption(PCSTR feature, PCSTR option, DWORD* result) = 0;

    // Constraint actions: a change carried out with its consequences, with or without messages.
    virtual bool ApplyConstraintAction(const std::string& feature, int option, ICstHandler* handler,
                                       HWND owner) = 0;
    // Differs from the form above only in its last parameter, so a bare nullptr there is ambiguous
    // and needs a cast to HWND or CCstMessageCreator*.
    virtual bool ApplyConstraintAction(const std::string& feature, int option, ICstHandler* handler,
                                       CCstMessageCreator* creator) = 0;
    virtual bool ApplyConstraintAction(const std::string& feature, const std::string& option, ICstHandler* handler,
                                       HWND owner) = 0;
    virtual bool ApplyConstraintAction(const std::string& feature, const std::string& option, ICstHandler* handler,
                                       CCstMessageCreator* creator) = 0;
    // Takes neither an owner window nor a message creator, so the bool is all the caller learns
    // from the call itself.
    virtual bool SolveConstraintAction(const std::string& feature, const std::string& option,
                                       ICstHandler* handler) = 0;

    // Lists; the vector and list forms append.
    virtual HRESULT EnumFeatures(std::vector<std::string>* features) = 0;
    virtual HRESULT EnumFeatures(std::list<std::string>* features) = 0;
    // Unlike the container forms, this one hands back a pointer to an array whose length is given
    // only by the count; don't look for a terminating null entry. The feature factory, using the
    // same shape of call on a device model, also guards against a null array and null names.
    virtual HRESULT EnumFeatures(PCSTR** features, DWORD* count) = 0;
    virtual HRESULT EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag) = 0;
    // Because names are appended, a list reused between features must be cleared first: 3 old
    // entries and 5 options make 8.
    virtual HRESULT EnumOptions(const std::string& feature, std::list<std::string>* options, int flag) = 0;

    // Attributes.
    virtual HRESULT GetGlobalAttribute(const std::string& key, std::string* value) = 0;
    // The data comes back as a pointer with a type and a byte size. Text should be bounded by that
    // size, as the feature factory does with strnlen: "A4" with its terminator and size 3 gives 2
    // characters, and without one and size 2 it also gives 2.
    virtual HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) = 0;
    virtual HRESULT GetGlobalAttributeSet(PCSTR key, CDDAttribute* set) = 0;
    virtual HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                        std::vector<std::string>* values) = 0;
    virtual HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) = 0;
    virtual HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                                       std::vector<std::string>* values) = 0;
    virtual HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                       DWORD* size) = 0;

    // Feature facts.
    virtual int GetFeatureType(const std::string& feature) = 0;
    // A string literal selects this form, since the other needs a conversion to std::string; the
    // two must therefore agree for the same name.
    virtual int GetFeatureType(PCSTR feature) = 0;
    virtual FeatureInputType GetInputType(const std::string& feature) = 0;
    virtual FeatureInputType GetInputType(PCSTR feature) = 0;
    virtual int GetOptionIndex(const std::string& feature, const std::string& option) = 0;
    virtual int GetOptionIndex(PCSTR feature, PCSTR option) = 0;
    virtual bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) = 0;
    // Returns an HRESULT where the std::string form returns bool, so changing a call from one form
    // to the other means changing its test too: S_OK read as a bool is false.
    virtual HRESULT GetFeatureDisplayName(PCSTR feature, PCWSTR* name) = 0;
    virtual bool GetOptionDisplayName(const std::string& feature, const std::string& option,
                                      std::u16string* name) = 0;
    virtual HRESULT GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name) = 0;

    // Settings.
    virtual SettingsSnapshot* CreateSettingsSnapshot() = 0;
    // Takes a reference, so a pointer from CreateSettingsSnapshot has to be checked for null
    // before it is dereferenced here.
    virtual bool ApplySettingsSnapshot(const SettingsSnapshot& snapshot) = 0;
    virtual bool SaveSettings(HANDLE printer, int kind) = 0;
    // Returns nothing, so a failed load does not show at the call. The two bools are easily
    // swapped without a compiler error: markLoaded comes before force.
    virtual void LoadSettings(HANDLE printer, int kind, bool markLoaded, bool force) = 0;
    virtual void SetPrinter(HANDLE printer) = 0;
    virtual HANDLE GetPrinter() = 0;
    virtual bool IsSettingsLoaded() = 0;

    // Fonts.
    virtual HRESULT GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont) = 0;
    virtual HRESULT SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont) = 0;
    virtual PDEVMODEW GetPublicDevmode() = 0;
    virtual HRESULT EnumDeviceFonts(std::vector<std::string>* fonts) = 0;
    virtual HRESULT GetSubstFontNames(const std::string& deviceFont, std::vector<std::u16string>* names) = 0;
    virtual HRESULT GetDeviceFontAttribute(const std::string& font, const std::string& key,
                                           std::vector<std::string>* values) = 0;
    virtual HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) = 0;

    // Layout ("DOCPROP" or "DEVPROP" roots; DLL lists are wide).
    virtual bool EnumLayoutResourceDlls(std::list<std::string>* dlls) = 0;
    // Gives one wide string, the type that FindResourceModule and LoadResourceString accept,
    // whereas EnumLayoutResourceDlls gives separate UTF-8 names.
    virtual bool GetDefaultResourceDll(const std::string& kind, std::u16string* dlls) = 0;
    virtual bool EnumTopLevels(const std::string& root, std::list<std::string>* names) = 0;
    virtual bool EnumTabs(const std::string& root, std::list<std::string>* names) = 0;
    virtual bool EnumLayoutHierarchy(const std::string& element, std::list<std::string>* names, bool sort) = 0;
    // The last flag means something else than in EnumLayoutHierarchy: true asks for description
    // order here, but for sorting there.
    virtual bool EnumLayout(const std::string& element, std::list<std::string>* names, bool descriptionOrder) = 0;
    // The two results fit together as the first arguments of LoadResourceString, which turns them
    // into text, or of FindResourceModule, which also needs the resource type.
    virtual bool GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                             DWORD* id) = 0;
    virtual bool GetFeature(const std::string& element, std::string* feature) = 0;
    virtual bool GetFeatures(const std::string& element, std::vector<std::string>* features) = 0;
    virtual int GetLayoutTypeID(const std::string& element) = 0;
    // The keyword comes first and the element second, the reverse of GetResource; both are
    // strings, so swapped arguments still compile.
    virtual std::string GetLayoutAttrID(const std::string& keyword, const std::string& element) = 0;
    virtual int GetLayoutLevel(const std::string& element) = 0;

    // Constraints.
    virtual bool CollectFeatureStates(void* context, int contextValue, CCstFeaturesInfo* states) = 0;
    // Hands out an object chosen by the implementation, while CollectFeatureStates and
    // CollectOptionStates fill one that the caller supplies.
    virtual bool GetForcedFeatureStates(CCstFeaturesInfo** states) = 0;
    virtual bool CollectOptionStates(void* context, int contextValue, const std::string& feature,
                                     CCstOptionsInfo* states) = 0;
    virtual bool GetConstraintDefault(void* context, int contextValue, const std::string& feature,
                                      const std::string& option, CWhyCstInfo* why) = 0;
    // Has the same parameters as GetConstraintDefault, so the compiler cannot catch one being
    // called in place of the other.
    virtual bool GetConstraintWithSwitches(void* context, int contextValue, const std::string& feature,
                                           const std::string& option, CWhyCstInfo* why) = 0;
    virtual bool ResolveWithFollowUps(void* context, int contextValue, const std::string& feature,
                                      const std::string& option, CFinalSolutionsInfo* solutions) = 0;
    virtual bool RefreshFeatureStates() = 0;
    // Takes no context, unlike the Collect operations, so the answer cannot be tied to a
    // particular caller's context.
    virtual int GetFeatureState(const std::string& feature) = 0;
    virtual bool EvaluateMacro(const std::string& macroText, const std::string& feature, OptionList* options) = 0;

    // Resources.
    virtual HMODULE FindResourceModule(const std::u16string& dlls, DWORD id, LPCWSTR type) = 0;
    virtual void SetResourceFolder(const std::u16string& folder) = 0;
    virtual bool LoadDescriptionString(DWORD id, std::u16string* text) = 0;
    virtual bool LoadDescriptionString(CDeviceDescription_PlugIn* description, DWORD id, std::u16string* text) = 0;
    virtual bool LoadResourceString(const std::u16string& dlls, DWORD id, std::u16string* text) = 0;

    // The components, as set (null included).
    virtual IDeviceModelMgr* GetDeviceModelMgr() = 0;
    // Null is a valid answer of these getters when nothing was set, so callers test the pointer
    // before using it.
    virtual ICstHandler* GetCstHandler() = 0;
    virtual ILayoutHandler* GetLayoutHandler() = 0;
    virtual IResourceHandler* GetResourceHandler() = 0;
};

}  // namespace Qvpf
