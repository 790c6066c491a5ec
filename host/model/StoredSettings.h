// The settings store that the host gives the device-model manager of an installed printer: the driver's own
// settings store keeps every feature that one of its areas stores (in printer data, the user's key and the
// other stores of the driver), and the description's in-memory store answers for the features no area keeps.
// Created loaded with the user's defaults, so that what an earlier run saved is what this one reads.
#pragma once

#include <set>
#include <string>
#include <vector>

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
    // The bytes of the private DEVMODE part the description's DEVMODE area needs (a 32-byte header and its
    // values, rounded up to whole words); 0 when the area keeps no feature.
    DWORD PrivatePartSize() const;
    // Writes a fresh header into the private part (size bytes at part) and every value's description default
    // into its values, then attaches it.
    void InitPrivatePart(BYTE* part, DWORD size);
    // Whether the feature is kept by an area that the settings kind saves, or by the DEVMODE area (whose
    // values the DEVMODE carries); false for a feature held in memory only.
    bool Kept(PCSTR feature, int kind) const;
    // Whether a save of the settings kind keeps the feature: one the host holds in memory only is not kept,
    // one of an area as Kept says, and one this store never held (the core's, the public DEVMODE's) travels
    // in the DEVMODE.
    bool Keeps(PCSTR feature, int kind) const;
    // The FEATURE=OPTION changes that SetValue refused since the last call; the record is cleared.
    std::vector<std::string> TakeRefusals();
    bool GetAreaData(const DEVMODEW* devmode, DWORD devmodeSize, int area, BYTE** values) override
    {
        return stored_.GetAreaData(devmode, devmodeSize, area, values);
    }

private:
    // Whether one of the driver's areas stores the feature.
    bool Stored(PCSTR feature) const;
    void Refused(PCSTR feature, PCSTR value);
    // Refusals kept between two TakeRefusals calls; the first ones tell what went wrong.
    static constexpr size_t kMaxRefusals = 16;

    Qvpf::CPrinterDriverSettingsStore stored_;
    DescriptionSettings memory_;
    std::set<std::string> inMemory_;
    std::vector<std::string> refusals_;
};

}  // namespace qvhost
