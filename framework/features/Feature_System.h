// The features that describe the running system: the operating-system generation ("OSType"), the
// processor architecture ("CPUType") and the printer-driver core in use ("PluginType"). The manager
// builds them after every description and core feature, with source kind 0; their current option is
// computed (a DEVMODE plays no part) and cannot be written.
#pragma once

#include "framework/features/Feature.h"

namespace Qvpf {

class CFeature_OSType : public CFeature_System {
public:
    CFeature_OSType(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, BYTE needOptionUpdate);

    // "Windows2000", "WindowsXP", "Windows2003", "WindowsVista", "Windows10OrLater".
    HRESULT GetAllOptions(PCSTR** options, DWORD* count) override;
    // The generation of the running system; E_FAIL when the version fits none of them.
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
};

class CFeature_CPUType : public CFeature_System {
public:
    CFeature_CPUType(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, BYTE needOptionUpdate);

    // "Intelx86", "AMD64".
    HRESULT GetAllOptions(PCSTR** options, DWORD* count) override;
    // The native processor architecture; E_FAIL for any other than the two listed.
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
};

class CFeature_PluginType : public CFeature_System {
public:
    CFeature_PluginType(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, BYTE needOptionUpdate);

    // "PScript", "UniDrv", without the macro filter.
    HRESULT GetOptionList(PCSTR** options, DWORD* count, int flags) override;
    // "UniDrv" under the Unidrv core, else "PScript".
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
};

}  // namespace Qvpf
