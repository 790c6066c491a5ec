// CDeviceModel: one source of printing features, their options and attributes. The description model, the
// core model over the core's GPD or PPD, and the public-DEVMODE model all answer through these operations,
// which follow the core helper calls and add lookups by description entry, attribute sets, device fonts,
// settings, favourites and stored-value states.
//
// Attribute answers are (type, data, size) with the EATTRIBUTE_DATATYPE codes; the data belongs to the
// answering model and stays valid as long as the model lives. Callers never free it.
//
// An operation that a model does not override answers as this base class does: S_OK with nothing written
// for the option and attribute operations, E_FAIL for attribute sets and device fonts, nothing for the
// setters, and state 3 ("no value set") for GetAreaState.
#pragma once

#include <vector>

#include "framework/description/DDAttribute.h"
#include "framework/description/DeviceDescription.h"
#include "win/printcore.h"
#include "win/types.h"

namespace Qvpf {

class CDeviceModel {
public:
    CDeviceModel() = default;
    CDeviceModel(const CDeviceModel&) = delete;
    CDeviceModel& operator=(const CDeviceModel&) = delete;
    virtual ~CDeviceModel();

    // Lists --------------------------------------------------------------------------------------------------
    virtual HRESULT EnumFeatureNodes(std::vector<DxdNode>* nodes);
    virtual HRESULT ReservedNodeEnum();
    virtual HRESULT EnumFeatures(PCSTR** features, DWORD* count);
    virtual HRESULT EnumNodeOptions(const DxdNode* feature, PCSTR** options, DWORD* count);
    virtual HRESULT EnumOptions(PCSTR feature, PCSTR** options, DWORD* count);

    // Options ------------------------------------------------------------------------------------------------
    virtual HRESULT GetFontSubstitution(PCWSTR trueTypeFace, PCWSTR* deviceFont);
    virtual HRESULT GetOptionBinary(PCSTR feature, BYTE* buffer, DWORD* length);
    virtual HRESULT GetOption(PCSTR feature, PCSTR* option);
    virtual HRESULT GetOption(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* option);
    virtual HRESULT SetFontSubstitution(PCWSTR trueTypeFace, PCWSTR deviceFont);
    virtual HRESULT SetOptionBinary(PCSTR feature, const BYTE* bytes, DWORD count);
    virtual HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result);
    virtual HRESULT SetOption(PDEVMODEW devmode, DWORD devmodeSize, const PRINT_FEATURE_OPTION* pair, DWORD* result);
    virtual HRESULT SetOptions(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                               const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                               DWORD* result);

    // Attributes ---------------------------------------------------------------------------------------------
    virtual HRESULT GetNodeFeatureAttribute(const DxdNode* feature, PCSTR key, DWORD* type, PBYTE* data,
                                            DWORD* size);
    virtual HRESULT GetFeatureAttribute(PCSTR feature, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetGlobalAttribute(PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetNodeOptionAttribute(const DxdNode* feature, PCSTR option, PCSTR key, DWORD* type,
                                           PBYTE* data, DWORD* size);
    virtual HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data,
                                       DWORD* size);
    virtual HRESULT ReservedAttribute();

    // Attribute sets (the description model alone answers them) -------------------------------------------
    virtual HRESULT GetGlobalAttributeSet(PCSTR key, CDDAttribute* set);
    virtual HRESULT GetNodeAttributeSet(const DxdNode* node, PCSTR key, CDDAttribute* set);
    virtual HRESULT GetFeatureAttributeSet(PCSTR feature, PCSTR key, CDDAttribute* set);
    virtual HRESULT GetNodeOptionAttributeSet(const DxdNode* feature, PCSTR option, PCSTR key, CDDAttribute* set);
    virtual HRESULT GetOptionAttributeSet(PCSTR feature, PCSTR option, PCSTR key, CDDAttribute* set);

    // Settings, DEVMODEs, helpers and favourites -------------------------------------------------------------
    // Saves the model's settings for the settings kind; true when its store kept them (false here: a model
    // without a store keeps nothing).
    virtual bool SaveSettings(HANDLE printer, int kind);
    virtual void LoadSettings(HANDLE printer, int kind);
    virtual void SetPublicDevmode(PDEVMODEW devmode);
    // The plug-in's private DEVMODE part; its layout belongs to the settings storage.
    virtual void SetOEMDevmode(void* privateDevmode);
    virtual void SetCoreHelperPS(IPrintCoreHelperPS* helper);
    virtual void SetCoreHelperUni(IPrintCoreHelperUni* helper);
    // Favourites live under the printer's per-user key. A favourite that cannot be saved or loaded (no
    // printer or name, no identity, a model description that does not load) changes nothing and reports
    // nothing.
    virtual void SaveFavoriteValues(HANDLE printer, PCWSTR favoriteName);
    virtual void LoadFavoriteValues(HANDLE printer, PCWSTR favoriteName);

    // Device fonts (the description model alone answers them) ----------------------------------------------
    virtual HRESULT EnumDeviceFonts(PCSTR** fonts, DWORD* count);
    virtual HRESULT ReservedFontEnum();
    virtual HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR key, DWORD* type, PBYTE* data, DWORD* size);
    virtual HRESULT GetDeviceFontAttributeSet(PCSTR font, PCSTR key, CDDAttribute* set);

    // The state that a storage area keeps for a feature's value; 3 means no value set.
    virtual int GetAreaState(int area, PCSTR feature);
};

}  // namespace Qvpf
