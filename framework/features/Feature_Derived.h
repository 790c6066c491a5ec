// Description features whose current option or default follows from other settings, the user's locale
// or the administrator's pre-configuration, and the one feature that ignores the administrator lock for
// its plain reads and writes. Reading another feature goes through the manager, so that feature's own
// rules apply; a feature that cannot be read counts as not having the value asked for.
//
// Computed defaults ("DefaultOption", type 5, size = length + 1) of the fonts, units and regional paper
// settings are built on the first query and kept for the feature's life.
#pragma once

#include <string>

#include "framework/features/Feature.h"

namespace Qvpf {

// "FunctionSettings": a summary of the finishing settings ("FS_Punch", "FS_Staple", ...).
class CFeature_FunctionSettings : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    // Always S_OK; in a DEVMODE the stored value is read as for any description feature.
    HRESULT GetCurrentOptionRaw(PCSTR* option) override;

private:
    std::string summary_;
};

// "TTOption", and under the Unidrv core "TrueTypeFont": how TrueType fonts are sent to a PCL printer.
class CFeature_TrueTypeFont : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    // The default for the user's country.
    virtual std::string GetLocaleDefaultOption();

private:
    std::string default_;
};

// "SpecifyZoomValue": while the application's zoom is off, the zoom that fits the paper to the output
// paper, as decimal text.
class CFeature_SpecifyZoomValue : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;

private:
    std::string zoom_;
};

// "IndependentScaling": "Off" unless the pre-configuration shows the feature.
class CFeature_IndependentScaling : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
};

// "wmPreviewInColor": defaults to "Off" for monochrome output, computed on every query.
class CFeature_PreviewInColor : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    std::string default_;
};

// "Units", "PerfectBindingUnits": defaults to the user locale's measurement system.
class CFeature_Units : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    std::string default_;
};

// "RegionalPaperSetting": defaults to the pre-configuration, else the user country's regional row.
class CFeature_RegionalPaperSetting : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    std::string default_;
};

// "SwitchPaperSize": defaults to the pre-configuration, else the user country's regional row.
class CFeature_SwitchPaperSize : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    std::string default_;
};

// "MarginShiftPosition": plain reads and writes ignore the administrator lock; DEVMODE reads and writes
// and record writes keep it.
class CFeature_MarginShiftPosition : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetCurrentOption(PCSTR* option) override;
    HRESULT SetCurrentOption(PCSTR option, DWORD* result) override;
};

}  // namespace Qvpf
