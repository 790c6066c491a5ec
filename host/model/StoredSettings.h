// The settings store that the host gives the device-model manager of an installed printer: the driver's own
// settings store keeps every feature that one of its areas stores (in printer data, the user's key and the
// other stores of the driver), and the description's in-memory store answers for the features no area keeps.
// Created loaded with the user's defaults, so that what an earlier run saved is what this one reads.
#pragma once

#include "framework/settings/SettingsStore.h"
#include "host/model/DescriptionSettings.h"

namespace qvhost {

class StoredSettings : public Qvpf::CPrinterDriverSettings {
public:
    // The settings kind of a load or save on behalf of the user's defaults.
    static constexpr int kUserDefaults = 2;

    // Throws std::invalid_argument for a null description; description and printer must outlive the store.
    StoredSettings(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer, Qvpf::CoreKind core);

    void AttachOEMDevmode(void* privateDevmode) override { stored_.AttachOEMDevmode(privateDevmode); }
    HRESULT GetValueBinary(PCSTR feature, BYTE* buffer, DWORD* size) override;
    HRESULT GetValue(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* value) override;
    HRESULT SetValueBinary(PCSTR feature, const BYTE* bytes, DWORD count) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR value) override;
    bool Save(HANDLE printer, int kind) override { return stored_.Save(printer, kind); }
    bool Load(HANDLE printer, int kind) override { return stored_.Load(printer, kind); }
    int GetAreaState(int area, PCSTR feature) override;
    bool GetAreaData(const DEVMODEW* devmode, DWORD devmodeSize, int area, BYTE** values) override
    {
        return stored_.GetAreaData(devmode, devmodeSize, area, values);
    }

private:
    // Whether one of the driver's areas stores the feature.
    bool Stored(PCSTR feature) const;

    Qvpf::CPrinterDriverSettingsStore stored_;
    DescriptionSettings memory_;
};

}  // namespace qvhost
