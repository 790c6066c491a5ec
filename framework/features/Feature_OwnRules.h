// Description features with rules of their own: their value lives outside the settings storage, their
// default is computed at run time, or they keep a core setting in step. Each derives from CFeature_PlugIn
// and overrides only the operations named in its comment; the factory gives them their feature names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/features/Feature.h"
#include "framework/features/FolderSource.h"
#include "win/types.h"

namespace Qvpf {

// "InputBin". Under the PostScript core it keeps the core's "InputSlot" equal to the keyword of its own
// option: writes set "InputSlot" too, and a read that finds the two apart corrects one of them.
class CFeature_InputBin : public CFeature_PlugIn {
public:
    CFeature_InputBin(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                      BYTE needOptionUpdate);

    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
    HRESULT SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                   DWORD* result) override;
    HRESULT SetCurrentOptionRaw(PCSTR option, DWORD* result) override;

private:
    bool IsPostScript();
    // The first option in option-name order whose keyword is the slot and that the high-capacity-tray
    // macro does not exclude; null when none.
    PCSTR FindOptionForSlot(const std::string& slot);
};

// "DefaultSource": a DEVMODE whose default source is DMBIN_FORMSOURCE reads "FormSource".
class CFeature_DefaultSource : public CFeature_PlugIn {
public:
    CFeature_DefaultSource(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                           BYTE needOptionUpdate);

    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;

private:
    const std::string formSource_ = "FormSource";
};

// "AccountingSystem": its default is the description's only for the "QV" feature set with the outside
// accounting component installed, else "Standard". Every such default query probes the component and may
// block for up to kAccountingProbeTimeoutMs.
class CFeature_AccountingSystem : public CFeature_PlugIn {
public:
    CFeature_AccountingSystem(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                              BYTE needOptionUpdate);

    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    std::string standard_ = "Standard";
};

// "FormFolder": its default is the form-file folder below this machine's shared documents, computed once.
class CFeature_FormFolder : public CFeature_PlugIn {
public:
    CFeature_FormFolder(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                        BYTE needOptionUpdate);

    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    std::string folder_;  // UTF-8; empty until computed
};

// "wmLogfont": the watermark font as a LOGFONTW record, or its hexadecimal text. An all-zero record and an
// empty or all-'0' text stand for the default font, which reads and is stored as the default record.
class CFeature_LogFont : public CFeature_PlugIn {
public:
    CFeature_LogFont(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                     BYTE needOptionUpdate);

    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    HRESULT GetOptionInfoRaw(BYTE* buffer, DWORD* size) override;
    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
    HRESULT SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                   DWORD* result) override;
    HRESULT SetCurrentOptionRecordRaw(const BYTE* buffer, DWORD size) override;
    HRESULT SetCurrentOptionRaw(PCSTR option, DWORD* result) override;

private:
    // Builds the default font on first need.
    void BuildDefault();

    LOGFONTW default_{};
    DWORD defaultSize_ = sizeof(LOGFONTW);
    std::string defaultText_;
    bool built_ = false;
    std::unique_ptr<CResourceHandler> resources_;
};

// "SpecialPagesSummary": the special-pages record; its default is a zero-filled record of the size that
// the description's "*DataType:" gives.
class CFeature_OwnRulesPageSummary : public CFeature_PlugIn {
public:
    // Record size when the description gives none, and the largest it may give.
    static constexpr DWORD kDefaultRecordSize = 8283;
    static constexpr DWORD kMaxRecordSize = 1u << 20;

    CFeature_OwnRulesPageSummary(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                                 BYTE needOptionUpdate);

    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    std::vector<BYTE> record_;
};

// "WarningDisplaying" ("Show" or "NotShow"): kept per user where the shell's message box with a "do not
// show again" check box keeps its choice, under values named after the printer's identity.
class CFeature_WarningDisplaying : public CFeature_PlugIn {
public:
    CFeature_WarningDisplaying(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                               BYTE needOptionUpdate);

    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
    HRESULT SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                   DWORD* result) override;
    HRESULT SetCurrentOptionRaw(PCSTR option, DWORD* result) override;
};

}  // namespace Qvpf
