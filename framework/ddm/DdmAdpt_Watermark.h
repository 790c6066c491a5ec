// The adapters of the watermark (stamp) settings and of two font sizes: whether the watermark is transparent
// or behind the page, the stamp's text, colour and scale, the font-setup size and the header and footer
// size. The stamp text (298) and colour (301) forward to ids 297 and 1855, which the description maps.
#pragma once

#include <string>
#include <vector>

#include "framework/ddm/DdmAdapter.h"

namespace Qvpf {

// Id 298: the text of id 297, through the manager.
class CDdmAdpt_StampNameList : public CDdmAdapter {
public:
    explicit CDdmAdpt_StampNameList(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
};

// Id 301: the value of id 1855, through the manager.
class CDdmAdpt_StampColor : public CDdmAdapter {
public:
    explicit CDdmAdpt_StampColor(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Id 1856: "wmScale" × 10.
class CDdmAdpt_StampScale : public CDdmAdapter {
public:
    explicit CDdmAdpt_StampScale(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Id 385: "FontSetupNotAppFontSize" (a size in points with one decimal, "10.5") in tenths of a point.
class CDdmAdpt_DefaultFontSize : public CDdmAdapter {
public:
    explicit CDdmAdpt_DefaultFontSize(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Id 359: "HFFontSize" as it stands.
class CDdmAdpt_HeaderLFHeight : public CDdmAdapter {
public:
    explicit CDdmAdpt_HeaderLFHeight(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

}  // namespace Qvpf
