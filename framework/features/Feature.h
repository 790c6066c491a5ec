// The feature objects: one per feature name of a device-model manager. Every read or write of a setting,
// every attribute query and every option list of a feature passes through its object, which picks the
// device model that answers, applies the administrator's customization (a customized default, and a lock
// that holds the setting at it), narrows the option list through the constraint macro "@CM_" + name, and,
// for a description feature that the core also knows, translates between description option names and
// core option keywords.
//
// Class tree: CFeature (also the public-DEVMODE pseudo-features) <- CFeature_PlugIn (description
// features) and CFeature_GpdPpd (core-only features) and CFeature_System (features describing the
// running system). A feature belongs to the manager that created it and never outlives it; the manager
// and its model container are not owned.
//
// Attribute answers are (type, data, size) with the EATTRIBUTE_DATATYPE codes (1 flag byte, 4 32-bit
// integer, 5 narrow text, 6 wide text; text sizes count the terminating zero). Data answered from a model
// belongs to that model; data answered from the feature (customization texts, the "NeedOptionUpdate"
// byte) belongs to the feature. Option arrays handed out belong to the feature and stay valid until the
// next call of the same operation on it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/description/DDAttribute.h"
#include "framework/description/DeviceDescription.h"
#include "framework/features/FeatureInputType.h"
#include "framework/model/DeviceModelContainer.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/util/ValueLimits.h"
#include "win/printcore.h"
#include "win/types.h"

namespace Qvpf {

// The administrator's customization of one feature, read once when the feature is built.
class CFeatureCustomizeInfo {
public:
    virtual ~CFeatureCustomizeInfo() = default;

    // 0 not read; 1 no customization; bit 2 a customized default exists; bit 4 locked to it.
    int GetFlags() const { return state_.GetFlags(); }
    // The flags count only once the default itself was read: a lock with nothing to hold to holds nothing.
    bool HasCustomizedDefault() const { return (GetFlags() & 2) != 0 && defaultRead_; }
    bool IsLocked() const { return (GetFlags() & 4) != 0 && defaultRead_; }
    // The "*CustomizeFlag:" text as read (empty when not read).
    const std::string& GetFlagText() const { return flagText_; }
    // The customized default, decoded when it was stored protected; type and size as the model reported
    // them for the stored text.
    const std::string& GetDefault() const { return default_; }
    DWORD GetDefaultType() const { return defaultType_; }
    DWORD GetDefaultSize() const { return defaultSize_; }

    void SetFlagText(const std::string& text)
    {
        flagText_ = text;
        state_.ParseFlag(text);
    }
    void SetDefault(const std::string& text, DWORD type, DWORD size)
    {
        default_ = text;
        defaultType_ = type;
        defaultSize_ = size;
        defaultRead_ = true;
    }

private:
    CCustomizeState state_;
    std::string flagText_;
    std::string default_;
    DWORD defaultType_ = 0;
    DWORD defaultSize_ = 0;
    bool defaultRead_ = false;
};

// A list of option names that owns its texts, with a view of them as a counted array of pointers that
// stays valid until the list changes.
class CFeatureOptionList {
public:
    void Assign(const PCSTR* options, DWORD count);
    void Assign(const std::vector<std::string>& options);
    void Clear();
    bool Contains(const std::string& option) const;
    PCSTR* Data() { return pointers_.empty() ? nullptr : pointers_.data(); }
    DWORD Count() const { return static_cast<DWORD>(pointers_.size()); }
    const std::vector<std::string>& Names() const { return names_; }

private:
    void Point();

    std::vector<std::string> names_;
    std::vector<PCSTR> pointers_;
};

class CFeature {
public:
    // sourceKind is the DeviceModelKind whose model answers the feature's attributes and option lists.
    // Loads the customization; a failed read leaves the feature without one.
    CFeature(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, int sourceKind,
             BYTE needOptionUpdate);
    CFeature(const CFeature&) = delete;
    CFeature& operator=(const CFeature&) = delete;
    virtual ~CFeature();

    // The option list, narrowed by the macro "@CM_" + name; flags select option sources where a feature
    // has several (paper sizes), 0 meaning all. E_FAIL when the full list cannot be read.
    virtual HRESULT GetOptionList(PCSTR** options, DWORD* count, int flags);
    virtual HRESULT GetOptionInfo(BYTE* buffer, DWORD* size);
    // The current option; a locked feature answers its customized default.
    virtual HRESULT GetCurrentOption(PCSTR* option);
    virtual HRESULT GetCurrentOptionFor(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option);
    // A locked feature refuses an option other than its customized default with S_FALSE, storing nothing;
    // a value outside the feature's limits (CheckValueLimits) is refused with E_INVALIDARG.
    virtual HRESULT SetCurrentOptionFor(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                        DWORD* result);
    // E_FAIL while locked.
    virtual HRESULT SetCurrentOptionRecord(const BYTE* buffer, DWORD size);
    virtual HRESULT SetCurrentOption(PCSTR option, DWORD* result);
    // E_INVALIDARG when the value lies outside the limits the description sets on a number or a text of an
    // "Integer" or "Text" feature (ValueLimits, read once); S_OK otherwise, and for every other feature.
    virtual HRESULT CheckValueLimits(PCSTR option);
    // The limits CheckValueLimits holds the feature's values to (empty for a feature it does not check).
    const ValueLimits& GetValueLimits();
    // The attribute with the customization applied ("DefaultOption", "*CustomizeFlag:",
    // "*FactoryDefault:", "*CustomizedDefault:").
    virtual HRESULT GetAttribute(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size);
    virtual HRESULT GetAttributeSet(PCSTR keyword, CDDAttribute* set);
    virtual HRESULT GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size);
    virtual HRESULT GetOptionAttributeSet(PCSTR option, PCSTR keyword, CDDAttribute* set);
    // 1 document property, 2 printer property, 0 neither.
    virtual int GetPropertyType();
    virtual FeatureInputType GetInputType();
    virtual PCSTR GetName();

    // The raw operations never apply the customization or the lock.
    virtual HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size);
    virtual HRESULT GetOptionInfoRaw(BYTE* buffer, DWORD* size);
    virtual HRESULT GetCurrentOptionRaw(PCSTR* option);
    virtual HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option);
    virtual HRESULT SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                           const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                           DWORD* result);
    virtual HRESULT SetCurrentOptionRecordRaw(const BYTE* buffer, DWORD size);
    virtual HRESULT SetCurrentOptionRaw(PCSTR option, DWORD* result);
    // Type 1, the feature's own flag byte, size 1.
    virtual HRESULT GetNeedOptionUpdate(DWORD* type, PBYTE* value, DWORD* size);
    // GetAttributeRaw, value only.
    virtual HRESULT GetAttributeRawValue(PCSTR attribute, PBYTE* value);
    // Every option of the feature, before the macro filter.
    virtual HRESULT GetAllOptions(PCSTR** options, DWORD* count);
    // Removes from the list every option that the macro "@CM_" + feature does not yield; without such a
    // macro the list stays. S_OK.
    virtual HRESULT RemoveMacroExcludedOptions(PCSTR feature, std::vector<std::string>* options);
    // The options of the array that the feature's macro yields, in array order (all of them without a
    // macro), into *filtered. S_OK.
    virtual HRESULT FilterOptionsByMacro(const PCSTR* options, DWORD count, std::vector<std::string>* filtered);
    // true when the public DEVMODE's "DMFields" shares a bit with mask.
    virtual bool HasDMField(const DEVMODEW* devmode, DWORD devmodeSize, DWORD mask);

    const CFeatureCustomizeInfo& GetCustomizeInfo() const { return customize_; }
    int GetSourceKind() const { return sourceKind_; }
    // Forgets every option list the feature keeps, so the next call reads the models again; the manager
    // calls it when it re-creates its models.
    virtual void InvalidateOptionLists();

protected:
    CDeviceModel* GetModel(int kind) { return models_ ? models_->GetModel(kind) : nullptr; }
    IDeviceModelMgr* GetOwner() { return owner_; }
    CDeviceModelContainer* GetModels() { return models_; }
    const std::string& GetNameText() const { return name_; }

    IDeviceModelMgr* owner_;
    CDeviceModelContainer* models_;

private:
    void LoadCustomization();
    HRESULT BaseGetAttribute(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size);
    HRESULT AttributeFromModels(PCSTR attribute, bool base, DWORD* type, PBYTE* value, DWORD* size);
    static HRESULT AnswerOwnText(const std::string& text, DWORD* type, PBYTE* value, DWORD* size);
    HRESULT BaseGetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size);
    // Evaluates "@CM_" + feature; false when the description has no such macro or it yields nothing.
    bool EvaluateOptionMacro(const std::string& feature, std::vector<std::string>* allowed,
                             std::map<std::string, std::string>* inputs);
    bool MacroInputsUnchanged();
    HRESULT FilterOptions(const PCSTR* options, DWORD count, std::vector<std::string>* filtered,
                          std::map<std::string, std::string>* inputs);

    std::string name_;
    int sourceKind_;
    BYTE needOptionUpdate_;
    CFeatureCustomizeInfo customize_;
    std::string noneText_ = "None";

    // The filtered option list and what it was computed from: the macro's inputs (reference -> value)
    // and whether the macro answered. Reused while the inputs read the same.
    CFeatureOptionList optionList_;
    bool optionListValid_ = false;
    std::map<std::string, std::string> optionListInputs_;
    bool buildingOptionList_ = false;

    ValueLimits limits_;
    bool limitsRead_ = false;
};

// A feature defined by the model description ("*Feature:" entry). Source kind 0.
class CFeature_PlugIn : public CFeature {
public:
    CFeature_PlugIn(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                    BYTE needOptionUpdate);
    ~CFeature_PlugIn() override;

    HRESULT GetAttributeSet(PCSTR keyword, CDDAttribute* set) override;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    HRESULT GetOptionAttributeSet(PCSTR option, PCSTR keyword, CDDAttribute* set) override;
    int GetPropertyType() override;
    FeatureInputType GetInputType() override;
    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    HRESULT GetOptionInfoRaw(BYTE* buffer, DWORD* size) override;
    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
    HRESULT SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                   DWORD* result) override;
    HRESULT SetCurrentOptionRecordRaw(const BYTE* buffer, DWORD size) override;
    HRESULT SetCurrentOptionRaw(PCSTR option, DWORD* result) override;
    HRESULT GetAllOptions(PCSTR** options, DWORD* count) override;
    void InvalidateOptionLists() override;

    // *keyword = the option's core keyword and true when the keyword map holds the option; otherwise
    // *keyword = option and false.
    virtual bool MapOptionToKeyword(PCSTR option, PCSTR* keyword);
    // The core feature keyword ("" when the description maps the feature to none).
    virtual PCSTR GetKeyword();
    // Fills the keyword map from the description's per-option keyword entries.
    virtual void BuildKeywordMap(CDeviceModelContainer* models);
    // The description's options that the core also has (the core's options when the description lists
    // none); E_FAIL without both models.
    virtual HRESULT GetKeywordOptionList(PCSTR** options, DWORD* count);
    // The description's options of the feature.
    virtual HRESULT GetDescriptionOptionList(PCSTR** options, DWORD* count);

    // Replaces *option by the first description option (in option-name order) mapped to that core
    // keyword; false and *option unchanged when none is.
    bool MapKeywordToOption(PCSTR* option);

protected:
    const DxdNode& GetNode() const { return node_; }
    // "*GPDKeywordMap:" under the Unidrv core, "*PPDKeywordMap:" under the PostScript core.
    PCSTR KeywordMapAttribute();

private:
    // Where several description options share one core keyword, the core's value alone cannot tell
    // them apart: the description model's stored option, when it maps to that keyword, says which.
    void PreferStoredOption(PCSTR stored, PCSTR keyword, PCSTR* option);

    DxdNode node_;
    std::string keyword_;
    std::map<std::string, std::string> keywordMap_;
    std::set<std::string> sharedKeywords_;
    CFeatureOptionList allOptions_;
    bool allOptionsValid_ = false;
};

// A feature that only the core's GPD or PPD defines. Source kind 1.
class CFeature_GpdPpd : public CFeature {
public:
    CFeature_GpdPpd(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, BYTE needOptionUpdate);

    int GetPropertyType() override;
    FeatureInputType GetInputType() override;
};

// A feature that describes the running system; subclasses supply GetCurrentOptionForRaw. Source kind 0;
// attributes of their own, option attributes and writes fail.
class CFeature_System : public CFeature {
public:
    CFeature_System(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, BYTE needOptionUpdate);

    HRESULT GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override = 0;
    HRESULT SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                   DWORD* result) override;
    HRESULT SetCurrentOptionRaw(PCSTR option, DWORD* result) override;
};

}  // namespace Qvpf
