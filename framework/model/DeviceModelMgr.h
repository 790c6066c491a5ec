// CDeviceModelMgr: the device-model manager of one printer and one DEVMODE. It holds the printer's device
// models (description, core GPD/PPD, public DEVMODE) in its container, builds one feature object per feature
// name the first time it is initialised, and answers every question about a named feature through that
// feature object, falling back to a device model where no object exists. It also keeps what printing needs
// around the settings: the printer handle, the core helpers, the DEVMODE pointers, the DEVMODE-emulation
// switch of the printer's ".cfg" file, a constraint handler of its own and the customized-driver flag.
//
// Ownership: the manager owns its models, its feature objects and its constraint handler; the description,
// the DEVMODEs, the core helpers and the printer handle belong to the caller and must outlive the manager.
// Texts and arrays handed out (feature lists, options, attribute data) belong to the manager, a model or a
// feature object and stay valid as long as the manager lives, unless an operation says otherwise.
//
// Which core the printer runs on is the manager's own fact (IsPostScriptCore), worked out from the core model
// it made, so printers of both cores can be served side by side in one process.
//
// Threads: none of its own; one manager is used on one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/constraints/FinalSolutionsInfo.h"
#include "framework/model/DeviceModelContainer.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/DmeMap.h"
#include "framework/settings/PrinterDriverSettings.h"
#include "framework/util/NameHash.h"

namespace Qvpf {

class CFeature;
class ICstHandler;

// A number naming one DEVMODE or feature value for the DEVMODE adapters.
using DDMID = uint16_t;

class CDeviceModelMgr : public IDeviceModelMgr {
public:
    CDeviceModelMgr();
    ~CDeviceModelMgr() override;
    CDeviceModelMgr(const CDeviceModelMgr&) = delete;
    CDeviceModelMgr& operator=(const CDeviceModelMgr&) = delete;

    // The store in which the description model keeps its current options (the settings storage); taken over
    // by the next Initialize that creates the models. Without one, options of description features that are
    // not mapped to the core cannot be read or written.
    void SetSettingsStore(std::unique_ptr<CPrinterDriverSettings> store)
    {
        store_ = std::move(store);
        NoteSettingsChange(nullptr);
    }

    // IDeviceModelMgr ----------------------------------------------------------------------------------------
    // Each hands over where the settings live: a change of everything.
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override
    {
        ps_ = helper;
        NoteSettingsChange(nullptr);
    }
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override
    {
        uni_ = helper;
        NoteSettingsChange(nullptr);
    }
    void SetDeviceDescription(CDeviceDescription_PlugIn* description) override
    {
        description_ = description;
        NoteSettingsChange(nullptr);
    }
    void SetPublicDevmode(PDEVMODEW devmode) override
    {
        publicDevmode_ = devmode;
        NoteSettingsChange(nullptr);
    }
    void SetOEMDevmode(void* privateDevmode) override
    {
        privateDevmode_ = privateDevmode;
        NoteSettingsChange(nullptr);
    }
    // The first successful call creates the models and the features; every later one only hands the current
    // helpers and DEVMODEs to the models it has. E_FAIL when the description or the core model is missing
    // or cannot list its features. A feature constructor's exception reaches the caller and leaves the
    // manager as it was before the call.
    HRESULT Initialize(BYTE mode) override;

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

    // The description's features in description order, then the core's own; each name once.
    HRESULT EnumFeatures(std::vector<std::string>* features) override;
    HRESULT EnumFeatures(std::list<std::string>* features) override;
    HRESULT EnumFeatures(PCSTR** features, DWORD* count) override;
    HRESULT EnumOptions(const std::string& feature, std::vector<std::string>* options, int flag) override;
    HRESULT EnumOptions(const std::string& feature, std::list<std::string>* options, int flag) override;
    HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count, int flag) override;

    HRESULT GetGlobalAttribute(const std::string& key, std::string* value) override;
    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetGlobalAttributeSet(PCSTR key, CDDAttribute* set) override;
    HRESULT GetFeatureAttribute(const std::string& feature, const std::string& key,
                                std::vector<std::string>* values) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                               DWORD* size) override;

    int GetFeatureType(const std::string& feature) override { return GetFeatureType(feature.c_str()); }
    int GetFeatureType(PCSTR feature) override;
    FeatureInputType GetInputType(const std::string& feature) override { return GetInputType(feature.c_str()); }
    FeatureInputType GetInputType(PCSTR feature) override;
    int GetOptionIndex(const std::string& feature, const std::string& option) override;
    int GetOptionIndex(PCSTR feature, PCSTR option) override;
    bool GetFeatureDisplayName(const std::string& feature, std::u16string* name) override;
    HRESULT GetFeatureDisplayName(PCSTR feature, PCWSTR* name) override;
    bool GetOptionDisplayName(const std::string& feature, const std::string& option, std::u16string* name) override;
    HRESULT GetOptionDisplayName(PCSTR feature, PCSTR option, PCWSTR* name) override;

    // The options of every listed feature that can be read, by name.
    SettingsSnapshot* CreateSettingsSnapshot() override;
    // Sets each option of the snapshot that differs from the current one, in name order, and once more those
    // that a later change moved again; a failed change does not stop the others. true when every feature of
    // the snapshot holds its option at the end.
    bool ApplySettingsSnapshot(const SettingsSnapshot& snapshot) override;
    bool SaveSettings(HANDLE printer, int kind) override;
    void LoadSettings(HANDLE printer, int kind, bool markLoaded, bool force) override;
    void SetPrinter(HANDLE printer) override { printer_ = printer; }
    HANDLE GetPrinter() override { return printer_; }
    CDeviceDescription_PlugIn* GetDeviceDescription() override { return description_; }
    bool IsSettingsLoaded() override { return settingsLoaded_; }

    HRESULT GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont) override;
    HRESULT SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont) override;
    PDEVMODEW GetPublicDevmode() override { return publicDevmode_; }
    HRESULT EnumDeviceFonts(std::vector<std::string>* fonts) override;
    HRESULT GetSubstFontNames(const std::string& deviceFont, std::vector<std::u16string>* names) override;
    HRESULT GetDeviceFontAttribute(const std::string& font, const std::string& key,
                                   std::vector<std::string>* values) override;
    HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;

    int GetLoadedSettingsKind() override { return loadedKind_; }
    BYTE GetInitMode() override { return mode_; }
    bool IsDevmodeEmulationActive() override;
    // The security-marking record belongs to the settings storage, which does not make one here: null.
    // The printer's security-marking block, made on first use and kept for the manager's life.
    CSwbInfo* GetSwbInfo() override
    {
        if (!swbInfo_) swbInfo_ = std::make_unique<CSwbInfo>(this);
        return swbInfo_.get();
    }
    bool IsCustomizedDriver() override { return customized_; }

    // The manager's own operations -------------------------------------------------------------------------
    // Re-attaches the current helpers and DEVMODEs; E_FAIL before the first successful Initialize.
    virtual HRESULT Reinitialize(BYTE mode);
    // The DEVMODE emulation map of the ".cfg" file, read by the first successful Initialize; null before, and
    // when the printer's driver has no ".cfg" file.
    virtual const DmeMap* GetDmeMap() { return dmeMap_.get(); }
    virtual IPrintCoreHelperPS* GetCoreHelperPS() { return ps_; }
    virtual IPrintCoreHelperUni* GetCoreHelperUni() { return uni_; }

    // Numbered values (DDMIDs) belong to the DEVMODE adapters of a subclass: this manager owns none, so the
    // value, text and font operations answer E_FAIL, GetDdmIds appends nothing, GetDdmValueType answers 0 and
    // GetDdmValueList false. A null DEVMODE with size 0 stands for the current settings. Texts are ANSI with
    // lengths in characters; GetDdmString's *length is the buffer's size in, and the size needed out when the
    // buffer is short. GetDdmIds appends; GetDdmValueList replaces the list.
    virtual HRESULT SetDdmValue(PDEVMODEW devmode, DWORD size, DDMID id, int value);
    virtual HRESULT GetDdmValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value);
    virtual HRESULT SetDdmString(PDEVMODEW devmode, DWORD size, DDMID id, PCSTR text, int length);
    virtual HRESULT GetDdmStringPtr(PDEVMODEW devmode, DWORD size, DDMID id, PCWSTR* text);
    virtual HRESULT GetDdmString(PDEVMODEW devmode, DWORD size, DDMID id, PSTR buffer, DWORD* length);
    virtual HRESULT SetDdmLogfontW(DDMID id, LOGFONTW font);
    virtual HRESULT SetDdmLogfontA(DDMID id, LOGFONTA font);
    virtual HRESULT GetDdmLogfontW(DDMID id, LOGFONTW* font);
    virtual HRESULT GetDdmLogfontA(DDMID id, LOGFONTA* font);
    virtual void GetDdmIds(std::vector<DDMID>* ids);
    virtual DWORD GetDdmValueType(DDMID id, int* typeClass);
    virtual bool GetDdmValueList(DDMID id, std::vector<int>* values);

    // Makes the constraint handler on first use, then recomputes its feature states; false when the
    // description or the handler cannot be had.
    virtual bool RefreshConstraintStates();
    // The constraint handler, handed from one manager to another when a PDEV takes over another's settings:
    // Take leaves this manager without one (it makes a new one on next need), Adopt replaces its own.
    std::unique_ptr<ICstHandler> TakeConstraintHandler();
    void AdoptConstraintHandler(std::unique_ptr<ICstHandler> handler);
    bool HasConstraintHandler() const { return handler_ != nullptr; }
    // Neither dimmed out nor hidden by the constraints; true when there is no handler to ask.
    bool IsFeatureSelectable(const std::string& feature) override;
    // The change count and its log of the last kChangeLogSize single-feature writes. A stored feature is a
    // plain description feature (no subclass with rules of its own, no core keyword) whose value the
    // description store holds.
    uint64_t GetSettingsChangeCount() override { return changeCount_; }
    bool GetSettingsChangesSince(uint64_t count, std::vector<std::string>* features) override;
    void NoteSettingsChange(PCSTR feature) override;
    bool IsStoredFeature(const std::string& feature) override;
    static constexpr size_t kChangeLogSize = 64;
    virtual void SetDevmodePaperSize(int16_t paperSize, int present)
    {
        devmodePaperSize_ = paperSize;
        devmodePaperSizePresent_ = present;
    }
    virtual void GetDevmodePaperSize(int16_t* paperSize, int* present)
    {
        if (paperSize) *paperSize = devmodePaperSize_;
        if (present) *present = devmodePaperSizePresent_;
    }
    virtual int CheckBeforeResolve() { return 0; }
    // Prepares the settings for printing: loads them as kind 4, checks the perfect-binding sizes and applies
    // what the constraints of the start of printing change. false when a step fails.
    virtual bool ReloadSettingsAndResolve();
    // Sets the output bin that suits the finishing (false when more than one change would be needed), puts
    // the perfect-binding features back to their defaults when one of the three sizes is not a listed or is
    // a marked option, then resolves "Printing" = "START" into the solutions. The pseudo-feature "Printing"
    // itself is left out of them unless the printer has a feature of that name. false without a description
    // or constraint handler, when the perfect-binding layout cannot be read, or when the start of printing
    // has no consistent settings.
    virtual bool CheckPerfectBindingSizes(CFinalSolutionsInfo* solutions);
    // Sets every pair of the solutions, in order, all or none (CommitAllOrNone); true when all were set.
    virtual bool ApplySolutionOptions(const CFinalSolutionsInfo& solutions);
    virtual void SetLoadedSettingsKind(int kind) { loadedKind_ = kind; }
    // A text that begins with "@" becomes the first value of that constraint macro; true when it did. Any
    // other text stays and answers true; a macro that fails or yields nothing leaves the text and answers
    // false.
    virtual bool ExpandMacroText(std::string* text);
    // Makes a plain feature object (source kind 2) for each public-DEVMODE pseudo-feature that has none yet.
    virtual void AddPublicDevmodeFeatures();
    virtual void ResetFeatureGroup(int kind, bool force);
    virtual void ResetToDefaults(int kind, bool force);
    virtual void ResetAllFeatures();
    virtual void ResetStoredFeatures();
    virtual void ResetFeatureIfCustomized(const std::string& feature);
    // Sets the feature to its "DefaultOption" (the customized default where one exists); nothing without a
    // feature object or a readable default.
    virtual void ResetFeature(PCSTR feature);

    // true when the core model is the PostScript core's, false under the Unidrv core or without a core model.
    bool IsPostScriptCore() { return models_.GetModel(DeviceModelKind_Core) && !models_.IsUnidrv(); }
    bool IsInitialized() const { return initialized_; }
    // How many names of EnumFeatures are description features (they come first).
    DWORD GetDescriptionFeatureCount() const { return descriptionFeatureCount_; }
    // The feature object of that exact name, or null.
    CFeature* FindFeature(PCSTR feature);
    CFeature* FindFeature(const std::string& feature);

protected:
    // Feature factory: the class that a description feature of this name gets, as a new object.
    virtual std::unique_ptr<CFeature> CreateFeature(PCSTR name, const DxdNode& node);
    CDeviceModelContainer& GetModels() { return models_; }

private:
    // The attribute answers of a feature already looked up: its object's, or the core model's for a feature
    // without one.
    HRESULT FeatureAttribute(CFeature* f, PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    HRESULT OptionAttribute(CFeature* f, PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                            DWORD* size);
    // The feature factory (FeatureFactory.cpp). BuildFeatures answers false, creating nothing, when the
    // description or the core model is missing or cannot list its features.
    bool BuildFeatures();
    // Lists the description features to keep, in order, and the core names that they map.
    void MapDescriptionFeatures(const std::vector<DxdNode>& nodes, PCSTR* coreNames, DWORD coreCount,
                                std::vector<DxdNode>* kept, std::unordered_set<std::string>* mapped);
    // Appends the core's own features to the list; answers the names appended.
    std::vector<PCSTR> MergeCoreFeatureNames(PCSTR* coreNames, DWORD coreCount,
                                             const std::unordered_set<std::string>& mapped);
    void CreateCoreFeatures(const std::vector<PCSTR>& names);
    void CreateSystemFeatures();
    // Keeps the first object made for a name; a later one for the same name is dropped.
    void InsertFeature(std::unique_ptr<CFeature> feature);
    void Reattach();
    void LoadDmeMap();
    // The description the constraint handler works over: the manager's own, else the process's description
    // of the printer; null when neither is known.
    CDeviceDescription_PlugIn* ConstraintDescription();
    // Makes the constraint handler on first use; false when it cannot be made.
    bool EnsureConstraintHandler();
    // The core model for a name without a feature object: only under the PostScript core after a
    // successful Initialize.
    CDeviceModel* CoreFallback();
    // Logs a write through the feature's object: its name when it is a stored feature (its write moves
    // nothing else), else a change of everything.
    void NoteWrite(CFeature* feature);
    bool IsStored(CFeature* feature);

    HANDLE printer_ = nullptr;
    PDEVMODEW publicDevmode_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
    IPrintCoreHelperUni* uni_ = nullptr;
    CDeviceDescription_PlugIn* description_ = nullptr;
    void* privateDevmode_ = nullptr;
    std::unique_ptr<CPrinterDriverSettings> store_;
    std::unique_ptr<CSwbInfo> swbInfo_;

    // Declared before the features and the handler, so that it is destroyed after them: they point into it.
    CDeviceModelContainer models_;
    // Looked up by the caller's C string or view, without a key built first.
    NameMap<std::unique_ptr<CFeature>> features_;
    // The names EnumFeatures hands out; the texts are the description's own or copies in coreNames_.
    std::vector<PCSTR> ordered_;
    std::deque<std::string> coreNames_;
    DWORD descriptionFeatureCount_ = 0;
    std::unique_ptr<ICstHandler> handler_;
    ScopedDmeMap dmeMap_;
    bool dmeMapLoaded_ = false;

    int loadedKind_ = kNoSettingsLoaded;
    bool settingsLoaded_ = false;
    int16_t devmodePaperSize_ = 0;
    int devmodePaperSizePresent_ = 0;
    BYTE mode_ = 0;
    // Set once the features were built; from then on Initialize only re-attaches.
    bool built_ = false;
    bool initialized_ = false;
    bool customized_ = false;

    // The change count starts at a value of this manager's own, so that a count of another manager is never
    // taken for one of this; everything counts as changed before the first write.
    uint64_t changeCount_;
    uint64_t lastFullChange_;
    std::array<std::string, kChangeLogSize> changeLog_;
};

}  // namespace Qvpf
