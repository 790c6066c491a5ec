// The description model (device model kind 0): features are the top-level "*Feature:" entries of the
// loaded model description, options the "*Option:" entries under them, device fonts the "*DeviceFont:"
// entries, and an attribute is the value of a keyword entry under one of these. Current options live in
// the settings store; "RESDLL." references become texts through the model's resource DLLs; derived
// answers (display names, bitmap references, the paper-size constants, resource strings) are worked out
// once and kept in the model's cache.
//
// Every pointer handed out belongs to the model (or to the description it reads) and stays valid as long
// as the model lives.
#pragma once

#include <set>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/DDAttribute.h"
#include "framework/description/DataCache.h"
#include "framework/description/DeviceDescription.h"
#include "framework/description/ResourceHandler.h"
#include "framework/model/DeviceModel.h"
#include "framework/settings/PrinterDriverSettings.h"

namespace Qvpf {

class CDeviceModel_PlugIn : public CDeviceModel {
public:
    // Throws std::invalid_argument("CDeviceModel_PlugIn") for a null description. The model owns the
    // settings store it is given; without one (the host's read-only views) every option read and write
    // answers E_FAIL, saving and loading do nothing and every area state is 3.
    CDeviceModel_PlugIn(CDeviceDescription_PlugIn* description, void* privateDevmode, HANDLE printer,
                        std::unique_ptr<CPrinterDriverSettings> settings = nullptr);
    ~CDeviceModel_PlugIn() override;

    // CDeviceModel -------------------------------------------------------------------------------------------
    HRESULT EnumFeatureNodes(std::vector<DxdNode>* nodes) override;
    HRESULT EnumFeatures(PCSTR** features, DWORD* count) override;
    HRESULT EnumNodeOptions(const DxdNode* feature, PCSTR** options, DWORD* count) override;
    HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count) override;
    HRESULT GetOptionBinary(PCSTR feature, BYTE* buffer, DWORD* length) override;
    HRESULT GetOption(PCSTR feature, PCSTR* option) override;
    HRESULT GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option) override;
    HRESULT SetOptionBinary(PCSTR feature, const BYTE* bytes, DWORD count) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    HRESULT SetOption(PDEVMODEW devmode, DWORD devmodeSize, const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    HRESULT SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts, const PRINT_FEATURE_OPTION* pairs,
                       DWORD pairCount, DWORD* pairsWritten, DWORD* result) override;
    HRESULT GetNodeFeatureAttribute(const DxdNode* feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetNodeOptionAttribute(const DxdNode* feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                   DWORD* size) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                               DWORD* size) override;
    HRESULT GetGlobalAttributeSet(PCSTR key, CDDAttribute* set) override;
    HRESULT GetNodeAttributeSet(const DxdNode* node, PCSTR key, CDDAttribute* set) override;
    HRESULT GetFeatureAttributeSet(PCSTR feature, PCSTR key, CDDAttribute* set) override;
    HRESULT GetNodeOptionAttributeSet(const DxdNode* feature, PCSTR option, PCSTR key, CDDAttribute* set) override;
    HRESULT GetOptionAttributeSet(PCSTR feature, PCSTR option, PCSTR key, CDDAttribute* set) override;
    bool SaveSettings(HANDLE printer, int kind) override;
    void LoadSettings(HANDLE printer, int kind) override;
    void SetOEMDevmode(void* privateDevmode) override;
    HRESULT EnumDeviceFonts(PCSTR** fonts, DWORD* count) override;
    HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetDeviceFontAttributeSet(PCSTR font, PCSTR key, CDDAttribute* set) override;
    int GetAreaState(int area, PCSTR feature) override;

    // The description model's own operations ---------------------------------------------------------------
    virtual HRESULT GetWaterMarkOptionAttribute(const DxdNode* feature, PCSTR option, PCSTR key, DWORD* type,
                                                PBYTE* data, DWORD* size);
    virtual HRESULT GetGlobalAttributeText(PCSTR key, PBYTE* data, DWORD* size);
    virtual HRESULT GetNodeAttributeTextW(const DxdNode* node, PCSTR key, PBYTE* data, DWORD* size);
    virtual HRESULT GetNodeAttributeText(const DxdNode* node, PCSTR key, PBYTE* data, DWORD* size);
    virtual HRESULT GetNodeOptionAttributeTextW(const DxdNode* feature, PCSTR option, PCSTR key, PBYTE* data,
                                                DWORD* size);
    virtual HRESULT GetNodeOptionAttributeText(const DxdNode* feature, PCSTR option, PCSTR key, PBYTE* data,
                                               DWORD* size);
    virtual HRESULT GetOptionAttributeText(PCSTR feature, PCSTR option, PCSTR key, PBYTE* data, DWORD* size);
    virtual HRESULT GetColorDevice(const DxdNode* node, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetProduct(const DxdNode* node, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetFeatureDisplayName(const DxdNode* feature, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetOptionDisplayName(const DxdNode* feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetOptionRegisterName(const DxdNode* feature, PCSTR option, DWORD* type, PBYTE* data,
                                          DWORD* size);
    virtual HRESULT GetDefaultOption(const DxdNode* feature, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetImageableArea(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetPaperDimension(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetHWMargins(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetMaxMediaHeight(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetMaxMediaWidth(PCSTR feature, PCSTR option, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetFeatureBitmap(const DxdNode* feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetOptionBitmap(const DxdNode* feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                    DWORD* size);
    virtual HRESULT GetAttributeSet(const DxdNode* node, PCSTR key, CDDAttribute* set);
    // UTF-16 text of the first entry with the key under the node, a "RESDLL.StringRes." value loaded from
    // the resource DLLs (type 6).
    virtual HRESULT GetAttributeTextW(const DxdNode* node, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    // UTF-8 text of the first entry with the key under the node (type 5); a "RESDLL.StringRes." value is
    // loaded once and answered from the cache afterwards.
    virtual HRESULT GetAttributeText(const DxdNode* node, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT LoadFeatureDisplayName(const DxdNode* feature, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT LoadOptionDisplayName(const DxdNode* feature, PCSTR option, DWORD* type, PBYTE* data,
                                          DWORD* size);
    virtual HRESULT LoadOptionRegisterName(const DxdNode* feature, PCSTR option, DWORD* type, PBYTE* data,
                                           DWORD* size);
    virtual HRESULT ResolveFeatureBitmap(const DxdNode* feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT ResolveOptionBitmap(const DxdNode* feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                        DWORD* size);
    // "*" + name + ":", empty for a null name.
    virtual std::string MakeAttributeKey(PCSTR name);
    // "*%*" feature "*%*" option "*%*" key "*%*"; an absent part adds nothing.
    virtual std::string MakeCacheKey(PCSTR feature, PCSTR option, PCSTR key);
    virtual bool ResolveResDllReference(PCSTR text, std::u16string* dlls, DWORD* id);
    virtual HRESULT GetDeviceFontAttributeTextW(PCSTR font, PCSTR key, PBYTE* data, DWORD* size);
    virtual HRESULT LoadDeviceFontDisplayName(PCSTR font, DWORD* type, PBYTE* data, DWORD* size);
    // A UTF-16 copy of the text, kept once in the model's pool.
    virtual PCWSTR InternWideText(PCSTR text);

    HRESULT GetDeviceFontDisplayName(PCSTR font, DWORD* type, PBYTE* data, DWORD* size);

private:
    // The UTF-16 text of the key under the node, resource strings resolved; no cache, no copy kept.
    HRESULT ReadTextW(const DxdNode* node, PCSTR key, std::u16string* out);
    // Copies a UTF-16 text into a new block for the cache.
    static PBYTE NewWideBlock(const std::u16string& text, DWORD* size);
    // Keeps a UTF-16 copy that is not cached, so that the caller's pointer stays valid.
    PBYTE KeepWide(const std::u16string& text, DWORD* size);
    // The UTF-16 display name of "*rcNameID:", else "*Name:", under the entry, cached under the key.
    HRESULT CachedNameW(const DxdNode* entry, const std::string& cacheKey, DWORD* type, PBYTE* data, DWORD* size,
                        bool* found);
    HRESULT CachedConstant(PCSTR feature, PCSTR option, PCSTR key, DWORD type, const void* value, DWORD valueSize,
                           DWORD* outType, PBYTE* data, DWORD* size);
    HRESULT FindFeature(PCSTR feature, DxdNode* out);
    HRESULT FindOption(const DxdNode* feature, PCSTR option, DxdNode* out);
    std::string FeatureName(const DxdNode* feature);
    HRESULT ResolveBitmap(const DxdNode* entry, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);

    CDeviceDescription_PlugIn* description_;
    std::unique_ptr<CPrinterDriverSettings> settings_;
    std::unique_ptr<CResourceHandler> resources_;
    CDataCache cache_;
    std::set<std::u16string> textPool_;
    std::set<std::u16string> keptTexts_;
};

}  // namespace Qvpf
