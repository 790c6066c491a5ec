// The settings store that the host gives the device-model manager of an installed printer: the current
// option of every description feature, kept in memory for the life of the process and starting from the
// feature's default in the model description. Until the driver's storage areas keep settings in DEVMODEs,
// printer data and the registry, this is where the host's commands keep what they change.
//
// What such a store cannot do it reports: it saves and loads nothing (false), holds no binary value it was
// not given, and refuses a feature the description does not define.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/model/DeviceModel_PlugIn.h"
#include "framework/settings/PrinterDriverSettings.h"
#include "framework/util/HexTextCache.h"
#include "framework/util/NameHash.h"

namespace qvhost {

class DescriptionSettings : public Qvpf::CPrinterDriverSettings {
public:
    // Throws std::invalid_argument for a null description; the description is not owned and must outlive
    // the store.
    explicit DescriptionSettings(Qvpf::CDeviceDescription_PlugIn* description);

    // There is no private DEVMODE area: the DEVMODE is not read.
    void AttachOEMDevmode(void*) override {}
    HRESULT GetValueBinary(PCSTR feature, BYTE* buffer, DWORD* size) override;
    // The option set last, else the description's default; E_FAIL for a feature the description lacks or
    // one without a default that was never set.
    HRESULT GetValue(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* value) override;
    HRESULT SetValueBinary(PCSTR feature, const BYTE* bytes, DWORD count) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR value) override;
    bool Save(HANDLE printer, int kind) override;
    bool Load(HANDLE printer, int kind) override;
    // Every value lives in the temporary area (6): 2 once set, 0 while it is the description's default.
    int GetAreaState(int area, PCSTR feature) override;
    bool GetAreaData(const DEVMODEW* devmode, DWORD devmodeSize, int area, BYTE** values) override;

    // Whether the description defines the feature.
    bool Holds(PCSTR feature) const
    {
        return feature && features_.find(std::string_view(feature)) != features_.end();
    }

private:
    // A read-only view of the description (no store of its own) for names and defaults.
    std::unique_ptr<Qvpf::CDeviceModel_PlugIn> model_;
    // Looked up by the caller's C string on every read.
    Qvpf::NameSet features_;
    Qvpf::NameMap<std::string> values_;
    Qvpf::NameSet changed_;
    Qvpf::CHexTextCache binaryTexts_;  // the bytes of the binary values read last
};

}  // namespace qvhost
