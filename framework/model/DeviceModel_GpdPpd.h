// The core models: the core driver's own description (a GPD under the Unidrv core, a PPD under the PostScript
// core) as device model kind 1, reached only through the helper interface that the core hands to the
// plug-in. CDeviceModel_GpdPpd holds what both share; CDeviceModel_Gpd answers no attributes (the Unidrv
// helper has none), CDeviceModel_Ppd answers them from the PostScript helper and names the core's
// "%"-features itself. Both keep favourites of the core's features in the printer's per-user key.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/model/DeviceModel.h"

namespace Qvpf {

class CDeviceModel_GpdPpd : public CDeviceModel {
public:
    ~CDeviceModel_GpdPpd() override;

    HRESULT EnumFeatures(PCSTR** features, DWORD* count) override;
    HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count) override;
    HRESULT GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont) override;
    HRESULT GetOption(PCSTR feature, PCSTR* option) override;
    HRESULT GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option) override;
    HRESULT SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    using CDeviceModel::SetOption;
    HRESULT SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts, const PRINT_FEATURE_OPTION* pairs,
                       DWORD pairCount, DWORD* pairsWritten, DWORD* result) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override = 0;
    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override = 0;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                               DWORD* size) override = 0;
    void SaveFavoriteValues(HANDLE printer, PCWSTR favoriteName) override;
    void LoadFavoriteValues(HANDLE printer, PCWSTR favoriteName) override;

    // The core features that a favourite keeps: every core feature except the public-DEVMODE pseudo-features
    // and the installable options. false when the core cannot list its features.
    virtual bool GetFavoriteFeatures(std::vector<std::string>* features);

protected:
    explicit CDeviceModel_GpdPpd(IPrintCoreHelper* helper) : helper_(helper) {}

    // A new UTF-16 copy of a keyword, widened byte by byte, kept until the model is destroyed.
    PCWSTR KeepWidened(PCSTR keyword);

    // Not reference-counted: the core keeps the helper alive for as long as the plug-in's objects live.
    IPrintCoreHelper* helper_;

private:
    std::list<std::u16string> displayNames_;
};

class CDeviceModel_Gpd : public CDeviceModel_GpdPpd {
public:
    explicit CDeviceModel_Gpd(IPrintCoreHelperUni* helper) : CDeviceModel_GpdPpd(helper) {}

    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                               DWORD* size) override;
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override;
};

class CDeviceModel_Ppd : public CDeviceModel_GpdPpd {
public:
    explicit CDeviceModel_Ppd(IPrintCoreHelperPS* helper) : CDeviceModel_GpdPpd(helper) {}

    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                               DWORD* size) override;
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override;

private:
    IPrintCoreHelperPS* PS() const { return static_cast<IPrintCoreHelperPS*>(helper_); }
};

}  // namespace Qvpf
