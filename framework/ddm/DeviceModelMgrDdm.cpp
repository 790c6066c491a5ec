/*
 * Serves numbered-value requests by finding the adapter that owns the id and handing the call to
 * it. LoadSettings must run first, since it triggers the one build that fills adapters_ and
 * index_. After that, each Set and Get call looks the id up in index_ and passes the adapter's own
 * result back. Setters also note a settings change before the adapter is called.
 */
#include "framework/ddm/DeviceModelMgrDdm.h"

namespace Qvpf {

CDeviceModelMgrDdm::CDeviceModelMgrDdm() = default;

CDeviceModelMgrDdm::~CDeviceModelMgrDdm()
{
    // The adapters go first: the generic one points at the feature map.
    index_.clear();
    adapters_.clear();
    featureMap_.reset();
}

void CDeviceModelMgrDdm::LoadSettings(HANDLE printer, int kind, bool markLoaded, bool)
{
    // The caller's fourth argument is unnamed and dropped, so a call with true loads just as one
    // with false. The base load comes before the adapters because some of them are chosen by
    // settings it brings in; later calls reload but keep the same adapter set.
    CDeviceModelMgr::LoadSettings(printer, kind, markLoaded, /*force=*/false);
    EnsureDdmAdapters();
}

void CDeviceModelMgrDdm::EnsureDdmAdapters()
{
    if (built_) return;
    // The feature map has to exist before the adapters are created, as the generic one points at
    // it.
    if (!featureMap_) featureMap_ = std::make_unique<CDdmFeature>(this);
    CreateDdmAdapters();
    built_ = true;
}

// The pointer is borrowed from adapters_. Id 0 is never indexed, so asking for it gives null, as
// for an unknown id.
CDdmAdapter* CDeviceModelMgrDdm::FindDdmAdapter(DDMID id)
{
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : it->second;
}

void CDeviceModelMgrDdm::AddDdmAdapter(std::unique_ptr<CDdmAdapter> adapter)
{
    if (!adapter) return;
    // The vector may move its unique_ptrs as it grows, but the adapters themselves stay put, so
    // index_ can hold plain pointers to them.
    CDdmAdapter* added = adapters_.emplace_back(std::move(adapter)).get();
    std::vector<DDMID> ids;
    added->GetIds(&ids);
    // If the first adapter lists 5 and 7 and the second 7 and 9, then 7 stays with the first and
    // only 9 is indexed for the second.
    for (DDMID id : ids)
        if (id != 0) index_.emplace(id, added);  // an id already indexed keeps its first adapter
}

HRESULT CDeviceModelMgrDdm::SetDdmValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    if (!adapter) return E_FAIL;
    // A numbered value may stand for several features.
    NoteSettingsChange(nullptr);
    // The change has been noted by now, whatever the adapter returns; an unknown id left earlier
    // without noting one.
    return adapter->SetValue(devmode, size, id, value);
}

HRESULT CDeviceModelMgrDdm::GetDdmValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    return adapter ? adapter->GetValue(devmode, size, id, value) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::SetDdmString(PDEVMODEW devmode, DWORD size, DDMID id, PCSTR text, int length)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    if (!adapter) return E_FAIL;
    // A numbered value may stand for several features.
    NoteSettingsChange(nullptr);
    return adapter->SetString(devmode, size, id, text, length);
}

HRESULT CDeviceModelMgrDdm::GetDdmStringPtr(PDEVMODEW devmode, DWORD size, DDMID id, PCWSTR* text)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    return adapter ? adapter->GetStringPtr(devmode, size, id, text) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::GetDdmString(PDEVMODEW devmode, DWORD size, DDMID id, PSTR buffer, DWORD* length)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    return adapter ? adapter->GetString(devmode, size, id, buffer, length) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::SetDdmLogfontW(DDMID id, LOGFONTW font)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    if (!adapter) return E_FAIL;
    // A numbered value may stand for several features.
    NoteSettingsChange(nullptr);
    return adapter->SetLogfontW(id, font);
}

HRESULT CDeviceModelMgrDdm::SetDdmLogfontA(DDMID id, LOGFONTA font)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    if (!adapter) return E_FAIL;
    // A numbered value may stand for several features.
    NoteSettingsChange(nullptr);
    return adapter->SetLogfontA(id, font);
}

HRESULT CDeviceModelMgrDdm::GetDdmLogfontW(DDMID id, LOGFONTW* font)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    return adapter ? adapter->GetLogfontW(id, font) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::GetDdmLogfontA(DDMID id, LOGFONTA* font)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    return adapter ? adapter->GetLogfontA(id, font) : E_FAIL;
}

void CDeviceModelMgrDdm::GetDdmIds(std::vector<DDMID>* ids)
{
    if (!ids) return;
    for (const auto& adapter : adapters_) adapter->GetIds(ids);
}

DWORD CDeviceModelMgrDdm::GetDdmValueType(DDMID id, int* typeClass)
{
    CDdmAdapter* adapter = FindDdmAdapter(id);
    return adapter ? adapter->GetValueType(id, typeClass) : 0;
}

bool CDeviceModelMgrDdm::GetDdmValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    // Cleared before the lookup, so an unknown id leaves an empty list and not the values of an
    // earlier call.
    values->clear();
    CDdmAdapter* adapter = FindDdmAdapter(id);
    return adapter && adapter->GetValueList(id, values);
}

}  // namespace Qvpf
