// The adapters of the public DEVMODE's fields, the driver and DEVMODE versions, the model's name and number,
// the printer's network address, the switch for bidirectional communication, the installed memory, and the
// defaults of values every model must answer.
//
// DEVMODE fields: the adapters work on the DEVMODE of the request, else on the manager's public DEVMODE, and
// fail with E_FAIL when there is none. A DEVMODE comes from applications, so a field is read only when it
// lies inside the DEVMODE's dmSize (and the request's size, when one is given) and, for a field with a
// dmFields bit, when that bit is set; anything else answers E_FAIL, so that the caller falls back to its own
// default instead of reading bytes the application never filled. A write marks its field in dmFields.
//
// Values that cannot be written (versions, names, the model number, the defaults) answer S_FALSE and change
// nothing, so that a caller can tell a stored value from an ignored one.
#pragma once

#include <string>
#include <vector>

#include "framework/ddm/DdmAdapter.h"

namespace Qvpf {

// Id 1: dmDeviceName (32 characters).
class CDdmAdpt_DeviceName : public CDdmAdapter {
public:
    explicit CDdmAdpt_DeviceName(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
};

// Id 2: dmSpecVersion.
class CDdmAdpt_SpecVersion : public CDdmAdapter {
public:
    explicit CDdmAdpt_SpecVersion(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Id 3: dmDriverVersion.
class CDdmAdpt_DMDriverVersion : public CDdmAdapter {
public:
    explicit CDdmAdpt_DMDriverVersion(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Id 6: dmFields, read and written whole.
class CDdmAdpt_DMFields : public CDdmAdapter {
public:
    explicit CDdmAdpt_DMFields(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Id 14: dmPrintQuality × 65536 + dmYResolution (both signed). A write sets dmPrintQuality from the number
// packed so and leaves dmYResolution; E_INVALIDARG, nothing written, when the number's resolution is not the
// field's (0 when the DEVMODE does not reach it) or its quality does not fit the field.
class CDdmAdpt_PrintQuality : public CDdmAdapter {
public:
    explicit CDdmAdpt_PrintQuality(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Id 19: dmFormName. The field holds 31 characters and the terminator; a longer name is cut to 31.
class CDdmAdpt_FormName : public CDdmAdapter {
public:
    explicit CDdmAdpt_FormName(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
};

// Ids 20 (dmPrintQuality) and 21 (dmYResolution), each a signed 16-bit number; a write of a value outside
// that range is refused with E_INVALIDARG, nothing written.
class CDdmAdpt_ResolutionPQYR : public CDdmAdapter {
public:
    explicit CDdmAdpt_ResolutionPQYR(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// The driver's version text, and its packed form: (first << 12, cut to 16 bits) | ((second << 6) & 0xFFF) |
// (third & 0x3F); the fourth component is not used.
inline constexpr char kDdmDriverVersionText[] = "6.9.6.1";
int PackDriverVersion(const std::string& version);

// Id 258: the packed driver version.
class CDdmAdpt_DriverVersion : public CDdmAdapter {
public:
    explicit CDdmAdpt_DriverVersion(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Ids 257, 8204 and 1793: the low 16 bits of id 258's value.
class CDdmAdpt_DMStructVersion : public CDdmAdapter {
public:
    explicit CDdmAdpt_DMStructVersion(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Id 259: the printer's driver name, when it fits the id's 32 characters with its terminator.
class CDdmAdpt_ModelName : public CDdmAdapter {
public:
    explicit CDdmAdpt_ModelName(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
};

// Id 5137: the description's "*ModelID:".
class CDdmAdpt_ModelID : public CDdmAdapter {
public:
    explicit CDdmAdpt_ModelID(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Ids 8209 (host name or IPv4 address) and 8213 (IPv6 address) over "NetworkAddress": an address with a colon
// is the IPv6 one. An empty text written changes nothing (S_FALSE).
class CDdmAdpt_NetworkAddress : public CDdmAdapter {
public:
    explicit CDdmAdpt_NetworkAddress(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
};

// Id 5199: bidirectional communication on (1) or off (0), kept in "BiDirectionalCommunication" for the "WS"
// feature set and in "GetTrayInfomation" for every other.
class CDdmAdpt_ConfigEnableBidi : public CDdmAdapter {
public:
    explicit CDdmAdpt_ConfigEnableBidi(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 4355: the position of the selected "InstalledMemory" option in its option list.
class CDdmAdpt_MemorySelect : public CDdmAdapter {
public:
    explicit CDdmAdpt_MemorySelect(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Fixed answers for values every model must give (ids 271, 1318, 270, 8, 383, 1355), each listed only while
// the description maps no feature to it: the ids are fixed when the adapter is made.
class CDdmAdpt_RequisiteFeatures : public CDdmAdapter {
public:
    explicit CDdmAdpt_RequisiteFeatures(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
    // true when GetIds lists at least one id; the adapter set keeps the adapter only then.
    virtual bool HasIds();

private:
    std::vector<DDMID> ids_;
};

}  // namespace Qvpf
