// The adapters of the sheet a job is printed on and of how pages are placed on it: the output paper size
// (id 262, one adapter for the PostScript description kind and one for the others), the three sizes of a
// perfect-bound book, the custom forms of the form database (sizes 5889-5928, names 5929-5948), the N-up
// image order (264), booklet and poster composition (321) and the orientation of mixed page sizes (328).
//
// Paper sizes travel as paper codes: the "*DdmMap:" number of a description paper, numbers from 10000 and
// 20000 up for forms (GetPaperDdmValue), 0 for "NotDefined" and 256 for a paper without a number. Code 256
// names no paper of its own, so a write of it is taken only while the current paper already has it.
//
// Writes answer S_OK when the value is in force afterwards, S_FALSE when the adapter leaves it undone
// (custom forms are read-only here), E_FAIL for a value no option stands for, or the manager's own code.
#pragma once

#include <vector>

#include "framework/ddm/DdmAdapter.h"

namespace Qvpf {

// Id 262 where "PDLKind" is not "PS": "OutputPaperSize" with "FitToNewPage"; 267 means the job keeps its paper
// (fitting off, or "SameAsPaperSize"); 311 and 312 write the long papers "LONG_A" and "LONG_B".
class CDdmAdpt_OutputPaperSize : public CDdmAdapter {
public:
    explicit CDdmAdpt_OutputPaperSize(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    // 267, then the "*DdmMap:" number of each output size that has one, in option order.
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 262 under "PDLKind" "PS": the booklet's output size while booklet fitting is on, else "OutputPaperSize"
// while "FitToNewPage" is on, else 267. Sizes are matched by their own "*DdmMap:" numbers.
class CDdmAdpt_OutputPaperSize_PS : public CDdmAdapter {
public:
    explicit CDdmAdpt_OutputPaperSize_PS(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Ids 29280 "FinishingSize", 29277 "BodyPaperSize" and 29299 "CoverPaperSize", as paper codes.
class CDdmAdpt_PaperSize_PerfectBinding : public CDdmAdapter {
public:
    explicit CDdmAdpt_PaperSize_PerfectBinding(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Ids 5889 + n and 5909 + n: width and length of form n (n from 0 to 19) of the form database, shared forms
// first, in tenths of a millimetre; 0 for a form that does not exist. Read-only: a write answers S_FALSE.
class CDdmAdpt_CustomPaperSize : public CDdmAdapter {
public:
    explicit CDdmAdpt_CustomPaperSize(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
};

// Ids 5929 + n: the name of form n, cut to the 31 characters a form name holds; empty for a form that does
// not exist. Read-only: a write answers S_FALSE.
class CDdmAdpt_CustomPaperName : public CDdmAdapter {
public:
    explicit CDdmAdpt_CustomPaperName(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
};

// Id 264: "MultipleUp" with "ImageOrder" as one code (0 to 6); a write sets the image order only. The id is
// answered where "PDLKind" is not "PS" (or cannot be read), and under "PS" only on "OSType" "WindowsVista";
// the list is decided the first time it is asked for and kept, as the adapter set indexes it then.
class CDdmAdpt_NupType : public CDdmAdapter {
public:
    explicit CDdmAdpt_NupType(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;

private:
    bool decided_ = false;
    bool answers_ = false;
};

// Id 321: "PageLayout" as 0 none, 1 "Poster", 2 "Booklet", with "BookletLayout" kept in step. Poster is
// refused under "PDLKind" "PS".
class CDdmAdpt_PageComposeType : public CDdmAdapter {
public:
    explicit CDdmAdpt_PageComposeType(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 328: "MixPageOrientation", 1 "Portrait"; "Landscape" is 0 on the model families with special paper ids
// and 2 on all others. The model number comes from id 5137 for every operation, so that the value list and
// the values always agree.
class CDdmAdpt_MixPageOrientation : public CDdmAdapter {
public:
    explicit CDdmAdpt_MixPageOrientation(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

}  // namespace Qvpf
