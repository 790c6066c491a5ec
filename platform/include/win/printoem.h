// The interfaces between the Unidrv printer-driver core and a rendering plug-in: the plug-in's object
// (IPrintOemUni3 and its bases, reached through the plug-in's DllGetClassObject with CLSID_OEMRENDER), the
// core's services to it (IPrintOemDriverUni, with DrvWriteSpoolBuf writing into the print job), and the
// records passed between them (DEVOBJ, OEMDMPARAM). The methods keep Windows' order and signatures, so a
// plug-in written for Windows lays out the same virtual table here.
#pragma once

#include "win/ddi.h"
#include "win/ddihooks.h"
#include "win/printcore.h"
#include "win/types.h"

// The bitmap header of ImageProcessing's bands (win/ddi.h has the rest).
struct tagBITMAPINFOHEADER;
typedef struct tagBITMAPINFOHEADER* PBITMAPINFOHEADER;

// Records of the Unidrv font and raster callbacks; this core makes none of those calls, so they stay opaque.
struct _UNIFONTOBJ;
struct _FINVOCATION;
struct _IPPARAMS;
struct _OEMMEMORYUSAGE;
typedef struct _UNIFONTOBJ* PUNIFONTOBJ;
typedef struct _FINVOCATION* PFINVOCATION;
typedef struct _IPPARAMS* PIPPARAMS;
typedef struct _OEMMEMORYUSAGE* POEMMEMORYUSAGE;

typedef PVOID PDEVOEM;

// The core's record of one printer device context as a plug-in sees it: the plug-in's own PDEV (what its
// EnablePDEV answered), the engine's and the spooler's handles, the plug-in module and both DEVMODE parts.
// A surface's dhpdev points at it.
typedef struct _DEVOBJ {
    DWORD dwSize;         // sizeof(DEVOBJ)
    PDEVOEM pdevOEM;      // the plug-in's PDEV
    HANDLE hEngine;       // the engine's handle of the device context
    HANDLE hPrinter;      // the spooler's printer handle; the job's output goes to it
    HANDLE hOEM;          // the plug-in's module
    PDEVMODEW pPublicDM;  // the public DEVMODE of the device context
    PVOID pOEMDM;         // the plug-in's private DEVMODE part
    PVOID pDrvProcs;      // the Windows NT 4 helper table; null here, IPrintOemDriverUni replaces it
} DEVOBJ, *PDEVOBJ;
static_assert(sizeof(DEVOBJ) == 64);

// The arguments of IPrintOemCommon::DevMode.
typedef struct _OEMDMPARAM {
    DWORD cbSize;      // sizeof(OEMDMPARAM)
    PVOID pdriverobj;  // the core's object of the call
    HANDLE hPrinter;
    HANDLE hModule;  // the plug-in's module
    PDEVMODEW pPublicDMIn;
    PDEVMODEW pPublicDMOut;
    PVOID pOEMDMIn;   // the plug-in's private part going in
    PVOID pOEMDMOut;  // and coming out
    DWORD cbBufSize;  // bytes of pOEMDMOut; OEMDM_SIZE answers the size here
} OEMDMPARAM, *POEMDMPARAM;
static_assert(sizeof(OEMDMPARAM) == 72);

// The private DEVMODE part of a plug-in starts with this header.
typedef struct _OEM_DMEXTRAHEADER {
    DWORD dwSize;       // bytes of the whole private part
    DWORD dwSignature;  // the plug-in's signature (GetInfo OEMGI_GETSIGNATURE)
    DWORD dwVersion;    // the plug-in's version (GetInfo OEMGI_GETVERSION)
} OEM_DMEXTRAHEADER, *POEM_DMEXTRAHEADER;
static_assert(sizeof(OEM_DMEXTRAHEADER) == 12);

// IPrintOemCommon::GetInfo modes.
#define OEMGI_GETSIGNATURE 1
#define OEMGI_GETINTERFACEVERSION 2
#define OEMGI_GETVERSION 3
#define OEMGI_GETPUBLISHERINFO 4
#define OEMGI_GETREQUESTEDHELPERINTERFACES 5

// IPrintOemCommon::DevMode modes.
#define OEMDM_SIZE 1
#define OEMDM_DEFAULT 2
#define OEMDM_CONVERT 3
#define OEMDM_MERGE 4

// Helper interfaces a plug-in asks for through OEMGI_GETREQUESTEDHELPERINTERFACES.
#define OEMPUBLISH_DEFAULT 0x00000000
#define OEMPUBLISH_IPRINTCOREHELPER 0x00000001

// The version of the plug-in interface the core passes to EnableDriver.
#define PRINTER_OEMINTF_VERSION 0x00010000

// What every plug-in answers: identification and its private DEVMODE part.
struct IPrintOemCommon : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;
};

// What a rendering plug-in answers as a graphics driver: its DDI hooks and its PDEVs.
struct IPrintOemEngine : public IPrintOemCommon {
    virtual HRESULT STDMETHODCALLTYPE EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisableDriver() = 0;
    virtual HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                                                 HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo,
                                                 ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                                                 PDEVOEM* pDevOem) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) = 0;
};

// The Unidrv core's rendering plug-in.
struct IPrintOemUni : public IPrintOemEngine {
    virtual HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR pMethodName) = 0;
    // The HOOK_* flags of the device surface, one DWORD into pBuffer.
    virtual HRESULT STDMETHODCALLTYPE DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                                      PDWORD pdwParams, INT* piResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                                      PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE pColorTable,
                                                      DWORD dwCallbackID, PIPPARAMS pIPParams, PBYTE* ppbResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                                                  DWORD dwOutLen, INT* piResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                                      DWORD dwHTPatternY, DWORD dwHTNumPatterns, DWORD dwCallbackID,
                                                      PBYTE pResource, DWORD dwResourceSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) = 0;
    virtual HRESULT STDMETHODCALLTYPE DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph,
                                                        PDWORD pdwWidth, DWORD* pdwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType, DWORD dwCount,
                                                    PVOID pGlyph) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) = 0;
    virtual HRESULT STDMETHODCALLTYPE TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                                      RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                                      BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) = 0;
    virtual HRESULT STDMETHODCALLTYPE TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize,
                                                 DWORD* pcbcNeeded) = 0;
};

struct IPrintOemUni2 : public IPrintOemUni {
    virtual HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer,
                                                   PDWORD pcbWritten) = 0;
};

struct IPrintOemUni3 : public IPrintOemUni2 {
    virtual HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf,
                                                        DWORD cbBuffer, BOOL* pbAdjustmentDone) = 0;
};

// The Unidrv core's services to its rendering plug-ins.
struct IPrintOemDriverUni : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput,
                                                          DWORD cbSize, PDWORD pcbNeeded,
                                                          PDWORD pdwOptionsReturned) = 0;
    // Writes cbSize bytes into the device context's print job; *pdwResult is the count written.
    virtual HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                       DWORD* pdwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ pdevobj, INT x, DWORD dwFlags, INT* piResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ pdevobj, INT y, DWORD dwFlags, INT* piResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer,
                                                             DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ pdevobj, DWORD dwType, PVOID pInputData, PVOID pBuffer,
                                                    DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                                    RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                                    BRUSHOBJ* pboOpaque, POINTL* pptlBrushOrg, MIX mix) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                       DWORD dwWait) = 0;
};

// The class of a printer driver's rendering plug-in, the one class a plug-in's DllGetClassObject serves.
inline constexpr CLSID CLSID_OEMRENDER = {0x6D6ABF26,
                                          0x9F38,
                                          0x11D1,
                                          {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
inline constexpr IID IID_IPrintOemUni3 = {0x4E4A7747,
                                          0xBC76,
                                          0x4AED,
                                          {0xAC, 0xC8, 0xC7, 0x6A, 0xF2, 0x2A, 0xAD, 0x43}};
inline constexpr IID IID_IPrintOemDriverUni = {0xD67EBBF1,
                                               0x78BF,
                                               0x11D1,
                                               {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

// The entry a plug-in module exports (also its DllCanUnloadNow).
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
typedef HRESULT (*LPFNCANUNLOADNOW)();
