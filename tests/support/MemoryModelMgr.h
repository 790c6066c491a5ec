// A device-model manager whose current options live in memory, for tests that need a manager without the
// real one's models and feature objects: the base of the tests' map-backed managers. A subclass supplies the source of features: the counted-array lists, the raw attribute answers,
// the feature facts and the display names. Everything else (the many argument forms of the interface, the
// current options, snapshots, the values forms of attributes) is worked out here once.
//
// What such a manager cannot do fails as the interface says: binary option records, font substitution, the
// settings store and the security-marking record are not there (E_FAIL, false or null), and no call is
// answered with a success that did not happen.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/model/IDeviceModelMgr.h"

namespace qvtest {

class MemoryModelMgr : public Qvpf::IDeviceModelMgr {
public:
    // Stored; they take effect at the next Initialize.
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override { ps_ = helper; }
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override { uni_ = helper; }
    void SetDeviceDescription(Qvpf::CDeviceDescription_PlugIn* description) override { description_ = description; }
    void SetPublicDevmode(PDEVMODEW devmode) override { publicDevmode_ = devmode; }
    void SetOEMDevmode(void* privateDevmode) override { privateDevmode_ = privateDevmode; }
    // Stores the mode; E_FAIL when the source lists no feature.
    HRESULT Initialize(BYTE mode) override;

    // Options: a known feature has a current option once it was given one; setting one checks it against
    // the feature's input type (a listed option, a whole number within the feature's limits, or any text).
    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* length) override;
    HRESULT GetOption(const std::string& feature, std::u16string* option) override;
    HRESULT GetOption(const std::string& feature, int* option) override;
    HRESULT GetOption(const std::string& feature, std::string* option) override;
    HRESULT GetOption(PCSTR feature, PCSTR* option) override;
    HRESULT GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option) override;
    HRESULT SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts, const PRINT_FEATURE_OPTION* pairs,
                       DWORD pairCount, DWORD* pairsWritten, DWORD* result) override;
    HRESULT SetOptionBinary(const std::string& feature, const BYTE* bytes, DWORD count) override;
    HRESULT SetOption(const std::string& feature, const std::u16string& option) override;
    HRESULT SetOption(const std::string& feature, int option) override;
    HRESULT SetOption(const std::string& feature, const std::string& option) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    HRESULT SetOption(PCSTR feature, PCSTR option, DWORD* result) override;
    HRESULT SetOption(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR option) override;

    // Lists: the vector and list forms copy the subclass's counted arrays.
    HRESULT EnumFeatures(std::vector<std::string>* features) override;
    HRESULT EnumFeatures(std::list<std::string>* features) override;
    HRESULT EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag) override;
    HRESULT EnumOptions(const std::string& feature, std::list<std::string>* options, int flag) override;
    using Qvpf::IDeviceModelMgr::EnumFeatures;
    using Qvpf::IDeviceModelMgr::EnumOptions;

    // Attributes: the text and values forms read the subclass's raw answers.
    HRESULT GetGlobalAttribute(const std::string& key, std::string* value) override;
    HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                std::vector<std::string>* values) override;
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override;
    using Qvpf::IDeviceModelMgr::GetFeatureAttribute;
    using Qvpf::IDeviceModelMgr::GetGlobalAttribute;
    using Qvpf::IDeviceModelMgr::GetOptionAttribute;

    // Feature facts.
    int GetFeatureType(const std::string& feature) override { return GetFeatureType(feature.c_str()); }
    Qvpf::FeatureInputType GetInputType(const std::string& feature) override { return GetInputType(feature.c_str()); }
    int GetOptionIndex(const std::string& feature, const std::string& option) override;
    int GetOptionIndex(PCSTR feature, PCSTR option) override;
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override;
    bool GetOptionDisplayName(const std::string& feature, const std::string& option, std::u16string* name) override;
    using Qvpf::IDeviceModelMgr::GetFeatureDisplayName;
    using Qvpf::IDeviceModelMgr::GetFeatureType;
    using Qvpf::IDeviceModelMgr::GetInputType;
    using Qvpf::IDeviceModelMgr::GetOptionDisplayName;

    // Settings: snapshots of the current options; there is no settings store to save to or load from.
    Qvpf::SettingsSnapshot* CreateSettingsSnapshot() override;
    bool ApplySettingsSnapshot(const Qvpf::SettingsSnapshot& snapshot) override;
    bool SaveSettings(HANDLE printer, int kind) override;
    void LoadSettings(HANDLE printer, int kind, bool markLoaded, bool force) override;
    void SetPrinter(HANDLE printer) override { printer_ = printer; }
    HANDLE GetPrinter() override { return printer_; }
    Qvpf::CDeviceDescription_PlugIn* GetDeviceDescription() override { return description_; }
    bool IsSettingsLoaded() override { return false; }

    // Fonts: no substitution table; device fonts only where the subclass has them.
    HRESULT GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont) override;
    HRESULT SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont) override;
    PDEVMODEW GetPublicDevmode() override { return publicDevmode_; }
    HRESULT EnumDeviceFonts(std::vector<std::string>* fonts) override;
    HRESULT GetSubstFontNames(const std::string& deviceFont, std::vector<std::u16string>* names) override;
    HRESULT GetDeviceFontAttribute(const std::string& font, const std::string& key,
                                   std::vector<std::string>* values) override;
    using Qvpf::IDeviceModelMgr::GetDeviceFontAttribute;
    HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;

    int GetLoadedSettingsKind() override { return 10; }
    BYTE GetInitMode() override { return mode_; }
    bool IsDevmodeEmulationActive() override { return false; }
    Qvpf::CSwbInfo* GetSwbInfo() override { return nullptr; }
    bool IsCustomizedDriver() override { return false; }

    // Whether the option may become the feature's current option.
    virtual bool Accepts(PCSTR feature, PCSTR option);

protected:
    // Gives a feature its current option without any check (the source's defaults).
    void SetCurrent(const std::string& feature, const std::string& option) { current_[feature] = option; }
    void ClearCurrent() { current_.clear(); }

    IPrintCoreHelperPS* ps_ = nullptr;
    IPrintCoreHelperUni* uni_ = nullptr;
    void* privateDevmode_ = nullptr;
    Qvpf::CDeviceDescription_PlugIn* description_ = nullptr;
    PDEVMODEW publicDevmode_ = nullptr;
    HANDLE printer_ = nullptr;
    BYTE mode_ = 0;

private:
    std::map<std::string, std::string> current_;
};

// The texts of a raw attribute answer: narrow and UTF-16 text as one value, numbers in decimal, a size as
// width and length, a rectangle as top, bottom, right and left. False for an answer without a text form.
bool AppendAnswerValues(DWORD type, const BYTE* data, DWORD size, std::vector<std::string>* values);

}  // namespace qvtest
