// The interface between a printer-driver core's user-interface side and a user-interface plug-in: the plug-in's
// object (IPrintOemUI and IPrintOemUI2, reached through the plug-in's DllGetClassObject with CLSID_OEMUI). The
// core asks it for its private DEVMODE part (DevMode), lets it change the answers to DeviceCapabilities, shows
// its property pages and tells it of printer and document events. The methods keep Windows' order and
// signatures, so a plug-in written for Windows lays out the same virtual table here.
#pragma once

#include "win/printcore.h"
#include "win/printoem.h"
#include "win/types.h"

// Records of the property-sheet, print-check and font-installer calls; this platform shows no property sheets,
// so they stay opaque until a caller needs their fields.
struct _OEMCUIPPARAM;
struct _PROPSHEETUI_INFO;
struct _DEVQUERYPRINT_INFO;
typedef struct _OEMCUIPPARAM* POEMCUIPPARAM;
typedef struct _PROPSHEETUI_INFO* PPROPSHEETUI_INFO;
typedef struct _DEVQUERYPRINT_INFO* PDEVQUERYPRINT_INFO;
#ifndef QV_LPARAM_DEFINED
#define QV_LPARAM_DEFINED
typedef LONG_PTR LPARAM;
#endif

// What a user-interface plug-in answers.
struct IPrintOemUI : public IPrintOemCommon {
    // The core's helper interfaces (IPrintCoreUI2, IPrintCoreHelperUni or IPrintCoreHelperPS), published once
    // before the plug-in is asked anything that needs them.
    virtual HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) = 0;
    virtual HRESULT STDMETHODCALLTYPE CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE DevQueryPrintEx(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo,
                                                      PDEVMODEW pPublicDM, PVOID pOEMDM) = 0;
    // The core's answer for wCapability is already in pOutput and dwOld; the plug-in may change both and
    // answers its count in *dwResult.
    virtual HRESULT STDMETHODCALLTYPE DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName,
                                                         WORD wCapability, PVOID pOutput, PDEVMODEW pPublicDM,
                                                         PVOID pOEMDM, DWORD dwOld, DWORD* dwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags,
                                                   LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo,
                                                  LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM,
                                                        PVOID pOEMDM, ULONG ulQueryMode, VOID* pvProfileData,
                                                        ULONG* pcbProfileData, FLONG* pflProfileData) = 0;
    virtual HRESULT STDMETHODCALLTYPE FontInstallerDlgProc(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) = 0;
};

struct IPrintOemUI2 : public IPrintOemUI {
    virtual HRESULT STDMETHODCALLTYPE QueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevmode, DWORD dwLevel,
                                                         LPBYTE lpAttributeInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE HideStandardUI(DWORD dwMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn,
                                                    ULONG cbOut, PVOID pvOut, PINT piResult) = 0;
};

// IPrintOemUI::PrinterEvent's events, as the spooler sends them to the driver (DrvPrinterEvent).
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001

// IPrintOemUI::UpgradePrinter's record of level 1; level 2 begins with the same two fields.
typedef struct _DRIVER_UPGRADE_INFO_1 {
    LPWSTR pPrinterName;
    LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;

// IPrintOemUI2::QueryJobAttributes's records: level 1 ends with the copies, 2 adds the colour optimisation, 3 the
// resolution, 4 the duplex, booklet and scaling fields. Each level begins with the one below it.
typedef struct _ATTRIBUTE_INFO_4 {
    DWORD dwJobNumberOfPagesPerSide;
    DWORD dwDrvNumberOfPagesPerSide;
    DWORD dwNupBorderFlags;
    DWORD dwJobPageOrderFlags;
    DWORD dwDrvPageOrderFlags;
    DWORD dwJobNumberOfCopies;
    DWORD dwDrvNumberOfCopies;
    DWORD dwColorOptimization;
    short dmPrintQuality;
    short dmYPrintQuality;
    DWORD dwDuplexFlags;
    DWORD dwNupDirection;
    DWORD dwBookletFlags;
    DWORD dwScalingPercentX;
    DWORD dwScalingPercentY;
} ATTRIBUTE_INFO_4, *PATTRIBUTE_INFO_4;
static_assert(sizeof(ATTRIBUTE_INFO_4) == 56, "ATTRIBUTE_INFO_4");

// ATTRIBUTE_INFO_4's dwDuplexFlags: the driver itself does not send blank back sides for duplex.
#define DONT_SEND_EXTRA_PAGES_FOR_DUPLEX 0x00000002

// IPrintOemUI2::DocumentEvent's events, as GDI sends them to a printer's driver around the calls on its device
// contexts (DrvDocumentEvent), and the event's answers.
#define DOCUMENTEVENT_FIRST 1
#define DOCUMENTEVENT_CREATEDCPRE 1
#define DOCUMENTEVENT_CREATEDCPOST 2
#define DOCUMENTEVENT_RESETDCPRE 3
#define DOCUMENTEVENT_RESETDCPOST 4
#define DOCUMENTEVENT_STARTDOC 5
#define DOCUMENTEVENT_STARTDOCPRE 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ENDDOCPRE 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13
#define DOCUMENTEVENT_QUERYFILTER 14
#define DOCUMENTEVENT_LAST 15
#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)

// DOCUMENTEVENT_QUERYFILTER's output: the events the driver wants, aDocEventCall holding cElementsAllocated
// entries. The caller sets cElementsNeeded and cElementsReturned to 0xFFFFFFFF; a driver that leaves both so
// gets every event.
typedef struct _DOCEVENT_FILTER {
    UINT cbSize;
    UINT cElementsAllocated;
    UINT cElementsNeeded;
    UINT cElementsReturned;
    DWORD aDocEventCall[1];
} DOCEVENT_FILTER, *PDOCEVENT_FILTER;

// DOCUMENTEVENT_CREATEDCPRE's input: the device name, the DEVMODE given to CreateDCW (may be null) and whether
// the context is an information context.
typedef struct _DOCEVENT_CREATEDCPRE {
    PWSTR pszDriver;
    PWSTR pszDevice;
    PDEVMODEW pdm;
    BOOL bIC;
} DOCEVENT_CREATEDCPRE, *PDCEVENT_CREATEDCPRE;

// DOCUMENTEVENT_ESCAPE's input: the ExtEscape call about to be made.
typedef struct _DOCEVENT_ESCAPE {
    int iEscape;
    int cjInput;
    PVOID pvInData;
} DOCEVENT_ESCAPE, *PDOCEVENT_ESCAPE;

// The class of a printer driver's user-interface plug-in.
inline constexpr CLSID CLSID_OEMUI = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
inline constexpr IID IID_IPrintOemUI = {0xC6A7A9D0, 0x774C, 0x11D1, {0x94, 0x7F, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
inline constexpr IID IID_IPrintOemUI2 = {0x292515F9,
                                         0xB54B,
                                         0x489B,
                                         {0x92, 0x75, 0xBA, 0xB5, 0x68, 0x21, 0x39, 0x5E}};
