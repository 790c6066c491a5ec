// The finishing adapters: stapling (326), hole punching (344 position, 445 kind, 1360 tab coil punching),
// stapling and punching of jobs with mixed paper sizes (342, 343) and the binding-margin edge (325). Folding
// (448, 450) and offset stacking (331, 474) are table adapters (DdmAdapter.h) whose writes are defined with
// this family.
//
// The user interface keeps finishing as an on/off-and-count feature ("StapleInMenu", "PunchHoleInMenu") with
// position features ("1Staple", "2Staple"); the numbered side uses one two-byte position code per request.
// Several adapters read or write other ids through the manager with the same DEVMODE context, so their
// answers follow whichever adapter owns those ids.
//
// Writes answer S_OK when the value is in force afterwards, S_FALSE when the adapter leaves the request
// undone, E_FAIL for a value outside the adapter's table, or the manager's own failure.
#pragma once

#include <vector>

#include "framework/ddm/DdmAdapter.h"

namespace Qvpf {

// Id 326: the staple position code (0x0101 … 0x0C0C); 1542 and 1799 stand for stapling of mixed paper sizes.
class CDdmAdpt_StapleEdge : public CDdmAdapter {
public:
    explicit CDdmAdpt_StapleEdge(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    // The four-staple codes only where "StapleInMenu" offers "Staple4".
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 344: the punch position code (in "2Staple"), 0 for no punching, 1542 for punching of mixed sizes.
class CDdmAdpt_PunchEdge : public CDdmAdapter {
public:
    explicit CDdmAdpt_PunchEdge(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 445: the punch kind, 0 two holes, 1 four, 2 three, 3 coil punching (with or without tab paper, as id
// 1360 says).
class CDdmAdpt_PunchHoleSetting : public CDdmAdapter {
public:
    explicit CDdmAdpt_PunchHoleSetting(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 1360: 1 while coil punching on tab paper ("CoilPunchTab") is chosen, else 0.
class CDdmAdpt_UseTabCoatPaper : public CDdmAdapter {
public:
    explicit CDdmAdpt_UseTabCoatPaper(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 342: stapling of mixed paper sizes, 0 none, 1 one staple, 2 more.
class CDdmAdpt_MixStaple : public CDdmAdapter {
public:
    explicit CDdmAdpt_MixStaple(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 343: punching of mixed paper sizes, 0 or 1. Read-only: punching is switched through 344 and 445.
class CDdmAdpt_MixPunch : public CDdmAdapter {
public:
    explicit CDdmAdpt_MixPunch(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 325: the binding-margin edge 0 to 4, kept as the finer code of id 267, which depends on ids 7 and 295.
class CDdmAdpt_MarginEdge : public CDdmAdapter {
public:
    explicit CDdmAdpt_MarginEdge(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

}  // namespace Qvpf
