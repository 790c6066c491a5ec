// IDeviceModelMgr: how everything above the device models reads and writes a printer's settings by feature
// name (the data-manager facade, the feature objects, the constraint engine, the settings storage, the
// DEVMODE adapters, the job-control generator and the document events).
//
// Feature and option names, keys and values are narrow UTF-8 texts; display names are UTF-16. Attribute
// answers in the (type, data, size) form use the EATTRIBUTE_DATATYPE codes and belong to the answering model.
// For a name without a feature object callers can rely on: E_FAIL for options, binary values, option lists
// and display names; 0 from GetFeatureType and GetOptionIndex; 11 from GetInputType. Null outputs of the
// enumeration and display-name operations give E_INVALIDARG.
//
// A user creates the manager, hands it the core helper, the DEVMODEs, the description and the printer
// handle, then calls Initialize. Later changes of DEVMODEs or helpers take effect at the next Initialize.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/description/DDAttribute.h"
#include "framework/description/DeviceDescription.h"
#include "framework/features/FeatureInputType.h"
#include "framework/settings/SwbInfo.h"
#include "win/printcore.h"
#include "win/types.h"

namespace Qvpf {

// Feature name -> option, as a settings snapshot holds them.
using SettingsSnapshot = std::map<std::string, std::string>;

// Whether the key is one of a text's limits ("*MinMaxSb:", "*MinMaxDb:", "*InhibitCharsSb:", "*InhibitCharsDb:",
// "*MinMaxUnicode:", "*ErrMsgID:"), which a description keeps in "*CodeRange:" blocks.
bool IsTextLimitKey(const std::string& key);

// The loaded settings kind of a manager that has loaded none yet (the kinds of a load are 0 to 9).
constexpr int kNoSettingsLoaded = 10;

class IDeviceModelMgr {
public:
    virtual ~IDeviceModelMgr() = default;

    // What the manager works over; stored, used from the next Initialize on.
    virtual void SetCoreHelperPS(IPrintCoreHelperPS* helper) = 0;
    virtual void SetCoreHelperUni(IPrintCoreHelperUni* helper) = 0;
    virtual void SetDeviceDescription(CDeviceDescription_PlugIn* description) = 0;
    virtual void SetPublicDevmode(PDEVMODEW devmode) = 0;
    virtual void SetOEMDevmode(void* privateDevmode) = 0;
    virtual HRESULT Initialize(BYTE mode) = 0;

    // Options.
    virtual HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* length) = 0;
    virtual HRESULT GetOption(const std::string& feature, std::u16string* option) = 0;
    virtual HRESULT GetOption(const std::string& feature, int* option) = 0;
    virtual HRESULT GetOption(const std::string& feature, std::string* option) = 0;
    virtual HRESULT GetOption(PCSTR feature, PCSTR* option) = 0;
    virtual HRESULT GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option) = 0;
    virtual HRESULT SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                               const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                               DWORD* result) = 0;
    virtual HRESULT SetOptionBinary(const std::string& feature, const BYTE* bytes, DWORD count) = 0;
    virtual HRESULT SetOption(const std::string& feature, const std::u16string& option) = 0;
    virtual HRESULT SetOption(const std::string& feature, int option) = 0;
    virtual HRESULT SetOption(const std::string& feature, const std::string& option) = 0;
    virtual HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) = 0;
    virtual HRESULT SetOption(PCSTR feature, PCSTR option, DWORD* result) = 0;
    virtual HRESULT SetOption(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR option) = 0;

    // Lists; the vector and list forms append.
    virtual HRESULT EnumFeatures(std::vector<std::string>* features) = 0;
    virtual HRESULT EnumFeatures(std::list<std::string>* features) = 0;
    virtual HRESULT EnumFeatures(PCSTR** features, DWORD* count) = 0;
    virtual HRESULT EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag) = 0;
    virtual HRESULT EnumOptions(const std::string& feature, std::list<std::string>* options, int flag) = 0;
    virtual HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count, int flag) = 0;

    // Attributes; the vector forms append. The values of a text-limit key (IsTextLimitKey) come from a
    // "*CodeRange:" block: the feature's block when it has one, else the feature's own entry; an option's only
    // from the option's block, whose absence fails.
    virtual HRESULT GetGlobalAttribute(const std::string& key, std::string* value) = 0;
    virtual HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) = 0;
    virtual HRESULT GetGlobalAttributeSet(PCSTR key, CDDAttribute* set) = 0;
    virtual HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                        std::vector<std::string>* values) = 0;
    virtual HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) = 0;
    virtual HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                                       std::vector<std::string>* values) = 0;
    virtual HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                       DWORD* size) = 0;

    // Feature facts. Feature types: 1 document property, 2 printer property, 0 no feature object.
    virtual int GetFeatureType(const std::string& feature) = 0;
    virtual int GetFeatureType(PCSTR feature) = 0;
    virtual FeatureInputType GetInputType(const std::string& feature) = 0;
    virtual FeatureInputType GetInputType(PCSTR feature) = 0;
    virtual int GetOptionIndex(const std::string& feature, const std::string& option) = 0;
    virtual int GetOptionIndex(PCSTR feature, PCSTR option) = 0;
    virtual bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) = 0;
    virtual HRESULT GetFeatureDisplayName(PCSTR feature, PCWSTR* name) = 0;
    virtual bool GetOptionDisplayName(const std::string& feature, const std::string& option,
                                      std::u16string* name) = 0;
    virtual HRESULT GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name) = 0;
    // Whether the user may choose the feature: the constraint rules neither dim nor hide it. A manager without
    // constraint rules lets every feature be chosen.
    virtual bool IsFeatureSelectable(const std::string& /*feature*/) { return true; }

    // Changes of the current settings. Every write counts once; a write of one stored feature (see
    // IsStoredFeature) is logged by its name, anything else (a DEVMODE, store or helper handed over, settings
    // loaded, a feature whose write may move others) counts as a change of everything. A reader that keeps
    // the count can ask which stored features changed since: false when it cannot be told (everything
    // changed, the log no longer reaches back, or the count is not this manager's), true with the names,
    // in order, otherwise. A manager that does not track changes answers false.
    virtual uint64_t GetSettingsChangeCount() { return 0; }
    virtual bool GetSettingsChangesSince(uint64_t /*count*/, std::vector<std::string>* /*features*/) { return false; }
    // Counts a change made past the manager's write operations; a null name is a change of everything.
    virtual void NoteSettingsChange(PCSTR /*feature*/) {}
    // Whether the feature's value is the description store's own, read without computing it from other
    // features or asking the core: such a value changes only by a logged write of that feature.
    virtual bool IsStoredFeature(const std::string& /*feature*/) { return false; }

    // Settings. The snapshot is new and belongs to the caller. Applying one sets what differs and answers
    // whether every feature of the snapshot holds its option afterwards: a change that failed or that a
    // locked feature refused makes it false (the other features are still set). SaveSettings answers
    // whether the settings store kept the settings.
    virtual SettingsSnapshot* CreateSettingsSnapshot() = 0;
    virtual bool ApplySettingsSnapshot(const SettingsSnapshot& snapshot) = 0;
    virtual bool SaveSettings(HANDLE printer, int kind) = 0;
    virtual void LoadSettings(HANDLE printer, int kind, bool markLoaded, bool force) = 0;
    virtual void SetPrinter(HANDLE printer) = 0;
    virtual HANDLE GetPrinter() = 0;
    virtual CDeviceDescription_PlugIn* GetDeviceDescription() = 0;
    virtual bool IsSettingsLoaded() = 0;

    // Fonts; the vector forms append.
    virtual HRESULT GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont) = 0;
    virtual HRESULT SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont) = 0;
    virtual PDEVMODEW GetPublicDevmode() = 0;
    virtual HRESULT EnumDeviceFonts(std::vector<std::string>* fonts) = 0;
    virtual HRESULT GetSubstFontNames(const std::string& deviceFont, std::vector<std::u16string>* names) = 0;
    virtual HRESULT GetDeviceFontAttribute(const std::string& font, const std::string& key,
                                           std::vector<std::string>* values) = 0;
    virtual HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) = 0;

    // State. GetLoadedSettingsKind answers the kind of the last LoadSettings, kNoSettingsLoaded before the first.
    virtual int GetLoadedSettingsKind() = 0;
    virtual BYTE GetInitMode() = 0;
    virtual bool IsDevmodeEmulationActive() = 0;
    virtual CSwbInfo* GetSwbInfo() = 0;
    virtual bool IsCustomizedDriver() = 0;
};

// Whether the feature holds a secret (a password, a pass code, the SNMP community: "*Security:" "Encrypt" in its
// description), whose value no listing, message or number shows.
bool IsProtectedFeature(IDeviceModelMgr& manager, const std::string& feature);

}  // namespace Qvpf
