// The adapters of the colour and image-quality settings: colour temperature, gamma, the colour-management
// mode, the per-colour density levels, toner saving, negative printing, gradation correction, the summary of
// the per-object image adjustments and the input colour profile.
//
// Colour temperature and gamma exist in two variants: the "Pro" feature for every page-description kind but
// PostScript, the "RGB" feature for PostScript; the adapters read "PDLKind" in the request's DEVMODE context.
// Every value list answers true. A value outside an adapter's table is refused with E_FAIL; a write that
// the model cannot take changes nothing and answers S_FALSE.
#pragma once

#include <string>
#include <vector>

#include "framework/ddm/DdmAdapter.h"

namespace Qvpf {

// Id 287: 0 "5000K", 1 "6500K", 2 "9300K".
class CDdmAdpt_ColorTemperature : public CDdmAdapter {
public:
    explicit CDdmAdpt_ColorTemperature(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 288: 0 "Lightest" to 4 "Darkest".
class CDdmAdpt_GammaCorrection : public CDdmAdapter {
public:
    explicit CDdmAdpt_GammaCorrection(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 293 over "GraphicsMode" and "ImageAdjustmentMode": 2 "General"; with "Expert", 1 "CMSAdjustment",
// 3 "ICMAdjustment", 4 "ComplementaryColorConversion".
class CDdmAdpt_ICMMode : public CDdmAdapter {
public:
    explicit CDdmAdpt_ICMMode(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Ids 392 to 403: the density level (-3 to 3) of each toner colour in its low, middle and high range, as one
// bit (level + 3) shifted left by 0, 8 or 16 for the range, so that a colour's three ranges combine into one
// word.
class CDdmAdpt_FixedQuality : public CDdmAdapter {
public:
    explicit CDdmAdpt_FixedQuality(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Ids 1320 (toner saving on) and 29199 (its level: 0 off, 1 "Light", 2 "Lighter", 3 "Lightest") over
// "TonerSave". "pfsst_TonerSave" says whether the model has levels ("On") or only on and off.
class CDdmAdpt_TonerSave : public CDdmAdapter {
public:
    explicit CDdmAdpt_TonerSave(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 29215: "NegativeImage" "True" (1) or "False" (0); listed only on a model whose "pfsst_ImagerType" is
// "Mono" when the adapter is made.
class CDdmAdpt_NegativeImage : public CDdmAdapter {
public:
    explicit CDdmAdpt_NegativeImage(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;

private:
    bool listed_ = false;
};

// The model families whose gradation correction reads the other way round (id 1366 is 0 for "On").
bool IsReversedGradationFamily(uint32_t modelId);

// Id 1366 over "GradationCorrection": 1 for "On" (0 on the reversed families).
class CDdmAdpt_GradationEnhance : public CDdmAdapter {
public:
    explicit CDdmAdpt_GradationEnhance(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;

private:
    bool Reversed(PDEVMODEW devmode, DWORD size);
};

// Id 273: which kinds of object have an image adjustment, as bits, worked out from ids 1314 and 274 to 285
// (which the description maps). It cannot be written: a write answers S_FALSE.
class CDdmAdpt_AdjustObject : public CDdmAdapter {
public:
    explicit CDdmAdpt_AdjustObject(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

}  // namespace Qvpf
