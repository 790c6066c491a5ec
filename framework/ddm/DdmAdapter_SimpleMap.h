// CDdmAdapter_SimpleMap: the generic adapter. It answers every number the model description gives a feature
// with "*DdmMap:", as the DDMID feature map describes it: a PickOne value is the number the current option
// stands for, an Integer value the feature's decimal text, a text the feature's text and a font the feature's
// stored LOGFONTW.
//
// Ownership: the manager and the feature map are not owned and must outlive the adapter.
#pragma once

#include "framework/ddm/DdmAdapter.h"
#include "framework/ddm/DdmFeature.h"

namespace Qvpf {

class CDdmAdapter_SimpleMap : public CDdmAdapter {
public:
    CDdmAdapter_SimpleMap(CDeviceModelMgr* manager, CDdmFeature* map);

    // E_FAIL for an id the map does not have, a kind the operation does not take, or a value with no option.
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetLogfontW(DDMID id, const LOGFONTW& font) override;
    HRESULT SetLogfontA(DDMID id, const LOGFONTA& font) override;
    HRESULT GetLogfontW(DDMID id, LOGFONTW* font) override;
    // A face name whose ANSI form needs more than 31 bytes is left empty.
    HRESULT GetLogfontA(DDMID id, LOGFONTA* font) override;
    // Every id of the map, ascending.
    void GetIds(std::vector<DDMID>* ids) override;
    // PickOne and Integer: 4 and class 0; Text: characters and class 1; Logfont: 60 and class 2; 0 otherwise.
    DWORD GetValueType(DDMID id, int* typeClass) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
    bool GetValueInfo(DDMID id, std::string* feature, DdmValueKind* kind, DWORD* byteSize) override;

private:
    CDdmFeature* map_;
};

}  // namespace Qvpf
