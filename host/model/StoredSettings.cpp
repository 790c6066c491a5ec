#include "host/model/StoredSettings.h"

#include <string>
#include <utility>

namespace qvhost {

StoredSettings::StoredSettings(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer, Qvpf::CoreKind core)
    : stored_(description, printer, nullptr, core), memory_(description)
{
    // A store that cannot be reached leaves the description defaults; the command still answers.
    stored_.Load(printer, kUserDefaults);
}

DWORD StoredSettings::PrivatePartSize() const { return stored_.CurrentPartSize(); }

void StoredSettings::InitPrivatePart(BYTE* part, DWORD size) { stored_.InitDefaultPart(part, size); }

bool StoredSettings::Kept(PCSTR feature, int kind) const
{
    if (!feature) return false;
    for (int area = 0; area < Qvpf::CPrinterDriverSettingsStore::kAreaCount; ++area) {
        if (!stored_.GetArea(area)->FindValueObject(feature)) continue;
        if (area == 0) return PrivatePartSize() != 0;
        return Qvpf::CPrinterDriverSettingsStore::SaveStoreKind(kind, area) != Qvpf::StoreKind_None;
    }
    return false;
}

bool StoredSettings::Stored(PCSTR feature) const
{
    if (!feature) return false;
    for (int area = 0; area < Qvpf::CPrinterDriverSettingsStore::kAreaCount; ++area) {
        if (stored_.GetArea(area)->FindValueObject(feature)) return true;
    }
    return false;
}

HRESULT StoredSettings::GetValueBinary(PCSTR feature, BYTE* buffer, DWORD* size)
{
    return Stored(feature) ? stored_.GetValueBinary(feature, buffer, size)
                           : memory_.GetValueBinary(feature, buffer, size);
}

HRESULT StoredSettings::GetValue(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* value)
{
    if (Stored(feature)) {
        const HRESULT hr = stored_.GetValue(devmode, devmodeSize, feature, value);
        if (SUCCEEDED(hr)) return hr;
    }
    return memory_.GetValue(devmode, devmodeSize, feature, value);
}

HRESULT StoredSettings::SetValueBinary(PCSTR feature, const BYTE* bytes, DWORD count)
{
    return Stored(feature) ? stored_.SetValueBinary(feature, bytes, count)
                           : memory_.SetValueBinary(feature, bytes, count);
}

HRESULT StoredSettings::SetValue(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR value)
{
    HRESULT hr = E_FAIL;
    if (Stored(feature)) {
        hr = stored_.SetValue(devmode, devmodeSize, feature, value);
        // A feature of the DEVMODE area has nowhere to go while no DEVMODE is attached: keep it in memory.
        if (SUCCEEDED(hr) || !stored_.GetArea(0)->FindValueObject(feature) || PrivatePartSize() != 0) {
            if (FAILED(hr)) Refused(feature, value);
            return hr;
        }
    }
    hr = memory_.SetValue(devmode, devmodeSize, feature, value);
    if (SUCCEEDED(hr)) inMemory_.insert(feature);
    // A feature the description does not define (a field of the public DEVMODE, one of the core's) is no
    // setting of this store: the manager gives it to the model that has it.
    else if (memory_.Holds(feature)) Refused(feature, value);
    return hr;
}

void StoredSettings::Refused(PCSTR feature, PCSTR value)
{
    if (refusals_.size() < kMaxRefusals)
        refusals_.push_back(std::string(feature ? feature : "") + "=" + (value ? value : ""));
}

std::vector<std::string> StoredSettings::TakeRefusals() { return std::exchange(refusals_, {}); }

bool StoredSettings::Keeps(PCSTR feature, int kind) const
{
    if (!feature || inMemory_.count(feature)) return false;
    return Stored(feature) ? Kept(feature, kind) : true;
}

int StoredSettings::GetAreaState(int area, PCSTR feature)
{
    return Stored(feature) ? stored_.GetAreaState(area, feature) : memory_.GetAreaState(area, feature);
}

}  // namespace qvhost
