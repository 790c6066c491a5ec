// The rendering plug-in's object, as the printer-driver core drives it through IPrintOemUni3: identification,
// the private DEVMODE part (through the DEVMODE handler), the DDI hook table and flags, the PDEVs (bodies in
// render/pdev/PdevLifecycle.h), raster bands passed back to the core, and the paper and printable-area
// adjustments the core asks before a PDEV exists.
//
// The object holds the core's two interfaces (driver services and core helper) from PublishDriverInterface, a
// DEVMODE handler and the model description made on first need, and the adjustment cache and the adjustment's
// PDEV between a GetPDEVAdjustment and the EnablePDEV that follows. It takes no lock: the core does not call one object from
// two threads at once. Reference counts are interlocked.
#pragma once

#include <memory>
#include <string>

#include "render/pdev/PdevLifecycle.h"
#include "win/printcore.h"
#include "win/printoem.h"

namespace Qvpf {
class CDevmodeHandler;
class CDeviceDescription_PlugIn;
}  // namespace Qvpf

namespace Qvrend {

// The hook flags of DriverDMS: the standard set, the additions that "TransparentProcessMethod" makes, and the
// wide set of the host the driver's ".cfg" file names.
inline constexpr DWORD kStandardHookFlags = 0x24EB;
inline constexpr DWORD kWideHookFlags = 0x3A5EF;

class COemUni3 final : public IPrintOemUni3 {
public:
    // One reference, the creator's; the module counts the object as live until its last Release.
    COemUni3();

    // IUnknown: IUnknown and IPrintOemUni3 only.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPrintOemCommon.
    // OEMGI_GETSIGNATURE, OEMGI_GETVERSION and OEMGI_GETREQUESTEDHELPERINTERFACES, each a DWORD; every other mode,
    // a null pcbNeeded or a short buffer fails (E_FAIL) with the thread's last error saying why.
    HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
    // OEMDM_SIZE, OEMDM_DEFAULT (built from the model when no stored default serves), OEMDM_CONVERT and
    // OEMDM_MERGE (the first failure of the merge and the DEVMODE emulation); E_OUTOFMEMORY when the handler
    // cannot be made.
    HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) override;

    // IPrintOemEngine.
    // The wide table (25 entries) for the host the driver's ".cfg" names, else the standard table (21).
    HRESULT STDMETHODCALLTYPE EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) override;
    // Gives up the driver services.
    HRESULT STDMETHODCALLTYPE DisableDriver() override;
    HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                                         ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                                         DRVENABLEDATA* pded, PDEVOEM* pDevOem) override;
    HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) override;
    HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) override;

    // IPrintOemUni.
    // Takes IPrintCoreHelperUni (once) and IPrintOemDriverUni (once) from what the core publishes.
    HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) override;
    HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR pMethodName) override;
    // The HOOK_ flags: 0x3A5EF for the wide-table host, else 0x24EB with the blending and transparency flags
    // that the PDEV's "TransparentProcessMethod" asks for. E_NOTIMPL and *pcbNeeded = 4 for a short buffer.
    HRESULT STDMETHODCALLTYPE DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
    HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount, PDWORD pdwParams,
                                              INT* piResult) override;
    HRESULT STDMETHODCALLTYPE ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap, PBITMAPINFOHEADER pBitmapInfoHeader,
                                              PBYTE pColorTable, DWORD dwCallbackID, PIPPARAMS pIPParams,
                                              PBYTE* ppbResult) override;
    // Writes the band through the core's driver services: S_OK when all of it was written, S_FALSE for a short
    // write, E_FAIL (ERROR_INVALID_PARAMETER) without the driver services or a buffer.
    HRESULT STDMETHODCALLTYPE FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) override;
    HRESULT STDMETHODCALLTYPE Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen, DWORD dwOutLen,
                                          INT* piResult) override;
    HRESULT STDMETHODCALLTYPE HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                              DWORD dwHTPatternY, DWORD dwHTNumPatterns, DWORD dwCallbackID,
                                              PBYTE pResource, DWORD dwResourceSize) override;
    HRESULT STDMETHODCALLTYPE MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) override;
    HRESULT STDMETHODCALLTYPE DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) override;
    HRESULT STDMETHODCALLTYPE DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph, PDWORD pdwWidth,
                                                DWORD* pdwResult) override;
    HRESULT STDMETHODCALLTYPE TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) override;
    HRESULT STDMETHODCALLTYPE OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType, DWORD dwCount,
                                            PVOID pGlyph) override;
    HRESULT STDMETHODCALLTYPE SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) override;
    HRESULT STDMETHODCALLTYPE TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                              RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                              BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) override;
    HRESULT STDMETHODCALLTYPE TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize,
                                         DWORD* pcbcNeeded) override;

    // IPrintOemUni2.
    HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer, PDWORD pcbWritten) override;

    // IPrintOemUni3.
    // Types 8 (printable size, buffer values 3 and 4) and 16 (paper size, values 1 and 2) over a buffer of four
    // LONGs {paper width, paper height, printable width, printable height}: the sizes a PDEV would have are
    // written and *pbAdjustmentDone set when they differ. S_FALSE for another type or a missing argument;
    // E_INVALIDARG for a buffer under 16 bytes; E_FAIL when the sizes cannot be worked out.
    HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf, DWORD cbBuffer,
                                                BOOL* pbAdjustmentDone) override;

private:
    ~COemUni3();
    // The driver's ".cfg" file names this host for the wide table; decided at the first call that knows the
    // printer (DevMode or a PDEV) and kept.
    bool IsWideTableHost(HANDLE printer);
    // The model description of the printer, fetched on first need; null when it cannot be loaded.
    Qvpf::CDeviceDescription_PlugIn* Description(HANDLE printer);
    // The debug log's dumps around OEMDM_CONVERT and OEMDM_MERGE.
    void LogConvertInput(const OEMDMPARAM& param);
    void LogMergeOutput(const OEMDMPARAM& param);
    HRESULT DefaultFromModel(POEMDMPARAM param, HRESULT failure);

    Qvpf::CDeviceDescription_PlugIn* description_ = nullptr;  // the process's, fetched on first need; not owned
    LONG volatile refs_ = 1;
    IPrintOemDriverUni* driverServices_ = nullptr;           // owned reference
    std::unique_ptr<Qvpf::CDevmodeHandler> devmodeHandler_;  // made on first use
    IPrintCoreHelperUni* coreHelper_ = nullptr;              // owned reference
    PdevAdjustmentCache adjustment_{};
    KeptSurfacePdev keptPdev_;  // the adjustment's PDEV, for the EnablePDEV that follows
    // The host's standing: 0 not known yet, 1 the wide-table host, 2 any other.
    int wideHost_ = 0;
};

}  // namespace Qvrend
