// The print core's side of one printer device context: the rendering plug-in loaded from the printer's driver
// file (or a module the caller names) through its COM entry, driven in the order of the Windows Unidrv core,
// and the spooler job that receives what the plug-in writes with DrvWriteSpoolBuf.
//
// Open() loads the plug-in and enables it: PublishDriverInterface (the core's IPrintOemDriverUni), GetInfo
// (signature, version, requested helpers), PublishDriverInterface again with IPrintCoreHelperUni when the
// plug-in asks for it, DevMode (OEMDM_SIZE, OEMDM_DEFAULT, and OEMDM_CONVERT then OEMDM_MERGE for a DEVMODE
// that carries a private part), EnableDriver, EnablePDEV and DriverDMS. StartDoc/StartPage/SendPage/EndDoc
// call the plug-in's document and page hooks; the destructor ends an open document as aborted, then calls
// DisablePDEV and DisableDriver and releases the plug-in. Before EnablePDEV, the plug-in's GetPDEVAdjustment
// may change the paper's and the printable area's sizes (types 16 and 8).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/ddihooks.h"
#include "win/printoem.h"
#include "win/types.h"

namespace qvp {

struct PrintDeviceOptions {
    // An installed printer: its driver, DEVMODE, core description and port. Empty for a bare surface, which
    // has no spooler job (what the plug-in writes goes to spoolTap alone) and the core's defaults.
    std::u16string printer;
    // The rendering plug-in's module by its Windows name; empty takes the printer's driver file.
    std::u16string plugIn;
    // The DEVMODE of the job (public part and whatever private parts follow); null takes the printer's.
    const DEVMODEW* devmode = nullptr;
    DWORD devmodeSize = 0;
    // A bare surface's size in pixels and its resolution in dots per inch (both axes).
    SIZE surfaceSize{0, 0};
    LONG dpi = 0;
    // False: a printer's settings and core serve the job, but no spooler job is made and nothing reaches its port
    // (diagnostics that only look at what the plug-in writes).
    bool spool = true;
    // A printer's job goes to this file (a Windows path; a host path comes through ImportHostPath) instead of the
    // printer's port: created, or replaced, when the document ends. A file that cannot be made fails StartDoc
    // before the plug-in's DrvStartDoc.
    std::u16string outputFile;
    // Sees every byte the plug-in writes, in order, whether or not a spooler job takes them too.
    std::function<void(const BYTE* data, DWORD size)> spoolTap;
    // Called by StartDoc once the spooler job is made, before the plug-in's DrvStartDoc, with the job's id: what
    // a document event does at that point (a file the job reads at its start is placed then).
    std::function<void(DWORD jobId)> jobSubmitted;
};

class QVPLATFORM_API PrintDevice {
public:
    // Loads and enables the plug-in. Answers null and a sentence in *error when the printer, its driver, the
    // plug-in module or one of the plug-in's answers cannot be used; nothing stays loaded then.
    static std::unique_ptr<PrintDevice> Open(const PrintDeviceOptions& options, std::string* error);
    ~PrintDevice();
    PrintDevice(const PrintDevice&) = delete;
    PrintDevice& operator=(const PrintDevice&) = delete;

    // The plug-in's object, its hook flags (DriverDMS) and a hooked function, or null when the plug-in's
    // table has no entry for the index (its last entry of that index counts, as the engine reads it).
    IPrintOemUni3* PlugIn() const;
    DWORD HookFlags() const;
    PFN Hook(ULONG index) const;
    // The device surface the hooks draw on (its dhpdev is the DEVOBJ) and the DEVOBJ itself.
    SURFOBJ* Surface() const;
    DEVOBJ* DevObj() const;
    // A bitmap of the page (24 bits, top down) on which the engine's fallbacks draw the calls the plug-in does not
    // hook; made on first use, white at each StartPage. Null when it cannot be made.
    SURFOBJ* PageBitmap();
    // The page model as the plug-in's EnablePDEV left it in GDIINFO. The drawing surface is the printable area
    // (ulHorzRes x ulVertRes pixels), which lies at PrintableOffset (ptlPhysOffset) on a paper of PaperSize
    // (szlPhysSize) pixels; each axis has its own resolution (ulLogPixelsX, ulLogPixelsY), Dpi that of x.
    SIZE PageSize() const;
    LONG Dpi() const;
    SIZE Resolution() const;
    SIZE PaperSize() const;
    POINT PrintableOffset() const;
    // GDIINFO and DEVINFO as the plug-in's EnablePDEV left them for the enabled PDEV.
    const GDIINFO& GdiInfo() const;
    const DEVINFO& DevInfo() const;
    // The job's DEVMODE after the core and the plug-in merged it: public part, core part, plug-in part.
    const DEVMODEW* Devmode() const;
    // The plug-in's answers to GetInfo.
    DWORD Signature() const;
    DWORD Version() const;

    // Starts the spooler job (a printer's) and calls DrvStartDoc with its id; false with a sentence in
    // *error when the job cannot start or the hook fails.
    bool StartDoc(std::u16string_view documentName, std::string* error);
    bool StartPage(std::string* error);
    bool SendPage(std::string* error);
    // Calls DrvEndDoc (ED_ABORTDOC when abort) and ends the spooler job: complete, or deleted on abort.
    bool EndDoc(bool abort, std::string* error);
    // Windows: the core's side of ResetDC, between pages (in a document or outside one): EnablePDEV over the new
    // DEVMODE (after GetPDEVAdjustment, as at Open), ResetPDEV(old, new), then DisablePDEV(old); an open
    // document goes on in the same spooler job, on the new PDEV's page. False with a sentence, the old PDEV and
    // DEVMODE kept, while a page is open, for a malformed DEVMODE, or when EnablePDEV or ResetPDEV fails.
    bool Reset(const DEVMODEW* devmode, DWORD devmodeSize, std::string* error);
    // Windows: ExtEscape. The hooked DrvEscape gets the surface, the escape number and both buffers with the sizes
    // given (a null buffer with size 0); its answer is returned. 0 when the plug-in does not hook DrvEscape.
    ULONG Escape(ULONG escape, ULONG inSize, const void* in, ULONG outSize, void* out);

    // The spooler job's id, 0 for a bare surface or before StartDoc.
    DWORD JobId() const;

    // Why the plug-in's drawing hook (its name, "DrvTextOut") failed, asked right after it returned FALSE: what the
    // printer's port saw when the job failed there (the spooler's status of the job), else the hook, its last error
    // and the reason the plug-in printed with EngDebugPrint since the page started. The document and page calls
    // above report their failures the same way, and Open those of EnableDriver, GetPDEVAdjustment and EnablePDEV.
    std::string HookFailure(std::string_view hook) const;

    struct State;

private:
    explicit PrintDevice(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The print device of a printer's context from CreateDCW: what the application's drawing between StartPage and
// EndPage reaches. Null for any other handle, or when the printer's rendering plug-in could not be enabled.
QVPLATFORM_API PrintDevice* PrinterContextDevice(HDC hdc);
// Why the last failed call on a printer's context from CreateDCW failed, as a sentence ("the document events
// refused the job", the core's or the rendering plug-in's reason); empty after a success or for another handle.
QVPLATFORM_API std::string PrinterContextFailure(HDC hdc);

}  // namespace qvp
