// The life of a printer DC's PDEV as the core drives it: EnablePDEV makes the plug-in PDEV (its settings
// through a data manager) and the render record (its own heap, the render description, the papers, the
// device records GDIINFO and DEVINFO); ResetPDEV hands a job in progress from the old record to the new one;
// DisablePDEV ends both. GetPDEVAdjustment runs the same set-up on a temporary PDEV to tell the core the
// printable and paper sizes before the PDEV exists.
//
// The plug-in object's hooks (EnablePDEV, DisablePDEV, ResetPDEV, GetPDEVAdjustment) call the *Body functions;
// the Render* functions are the record's side, which the bodies call and the tests drive directly.
//
// Threads: a PDEV and its record are used on the thread the core calls them on. The private DEVMODE copy of
// every plug-in PDEV and the re-attachment of settings at ResetPDEV are guarded by one process-wide lock
// (the PDEV lock, made when the module is loaded); opening the render description takes indexed lock 0.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "win/ddi.h"
#include "win/ddihooks.h"
#include "win/printcore.h"
#include "win/printoem.h"
#include "win/types.h"

namespace Qvpf {
class IDeviceModelMgr;
}

namespace Qvrend {

class COemPDEVUni;
struct RenderPdev;
struct UserPaperMargins;

// What GetPDEVAdjustment keeps between the surface-size run and the EnablePDEV that follows: valid 1 and the
// four sizes in device dots. EnablePdevBody clears it (all zero) once the PDEV is made, so the sizes serve
// one EnablePDEV only. The plug-in object owns it.
struct PdevAdjustmentCache {
    DWORD valid;
    LONG printableWidth;
    LONG printableHeight;
    LONG paperWidth;
    LONG paperHeight;
};

// The plug-in PDEV of GetPDEVAdjustment's run, kept for the EnablePDEV that follows. The run's temporary record
// only reads the PDEV's settings, which therefore stay as a fresh PDEV over the same input would have them; so
// that EnablePDEV takes the kept PDEV in place of building the same settings again when its DEVOBJ names the
// same printer and the same DEVMODE (the same addresses, and public and private bytes equal to those the run
// read) and the core helper is the same; otherwise it makes a fresh PDEV. Either way the kept one goes at that
// EnablePDEV, or at the next run. The plug-in object owns it.
struct KeptSurfacePdev {
    KeptSurfacePdev();
    ~KeptSurfacePdev();
    KeptSurfacePdev(const KeptSurfacePdev&) = delete;
    KeptSurfacePdev& operator=(const KeptSurfacePdev&) = delete;
    void Clear();

    std::unique_ptr<COemPDEVUni> pdev;
    HANDLE printer = nullptr;
    IPrintCoreHelperUni* coreHelper = nullptr;
    const DEVMODEW* publicDevmode = nullptr;
    const void* oemDevmode = nullptr;
    std::vector<BYTE> publicBytes;  // dmSize + dmDriverExtra bytes of the public DEVMODE as the run read them
    std::vector<BYTE> oemBytes;     // the private part as the run copied it (empty without one)
};

// The call trace the PDEV calls write into (the developer trace file and its settings). The plug-in's entry
// installs the process's trace once, when the module is loaded (SetPdevCallTrace); before that, and after
// SetPdevCallTrace(nullptr), nothing is traced. The object must outlive every PDEV call.
class IPdevCallTrace {
public:
    virtual ~IPdevCallTrace() = default;
    // Reads the trace settings of the printer's driver; every EnablePDEV calls it before its trace entry.
    virtual void LoadSettings(HANDLE printer) = 0;
    // The entry line of a call ("DrvEnablePDEV").
    virtual void Enter(const char* call) = 0;
    // The value line of a call, formatted by the caller ("DrvResetPDEV RetValue = 1", or the bare name).
    virtual void Leave(const char* line) = 0;
    // The time line of the call.
    virtual void Elapsed(const char* call) = 0;
    // The settings dump of the record under a dump category ("<OUTPUT DEVMODE>" under 0x10000).
    virtual void DumpSettings(uint32_t category, const char* title, RenderPdev* record) = 0;
};
void SetPdevCallTrace(IPdevCallTrace* trace);
IPdevCallTrace* GetPdevCallTrace();

// The device fonts of a record (the device-font code). RenderEnablePdev loads them after the render
// description is open and before the settings are loaded; FillDevInfo asks how many are published and, when
// there are any, for the default font. The device-font code installs its functions once, when the module is
// loaded (SetDeviceFontHooks); without them a record has no device fonts (cFonts 0, no default font).
//   load: fills the record's device-font group from its render description (RenderPdev::dddFile/cddFile, the
//         data manager of RenderPdev::oemPdev); whatever it allocates comes from the record's heap
//         (AllocFromRenderPdev) or is given back by release. Non-zero on success; a failure is logged and
//         leaves the record without device fonts (the PDEV is still made).
//   publishedCount: the number of device fonts the engine is told of (DEVINFO.cFonts), 0 before load.
//   defaultLogfont: the LOGFONTW of the default device font; FALSE when it cannot be made.
//   release: gives back what load took outside the heap; RenderDisablePdev calls it first, for every record
//         (also one whose load failed or never ran), while the description data is still open.
struct DeviceFontHooks {
    int (*load)(RenderPdev* record) = nullptr;
    ULONG (*publishedCount)(const RenderPdev* record) = nullptr;
    BOOL (*defaultLogfont)(RenderPdev* record, LOGFONTW* font) = nullptr;
    void (*release)(RenderPdev* record) = nullptr;
};
void SetDeviceFontHooks(const DeviceFontHooks& hooks);

// EnablePDEV's body: a new plug-in PDEV over the DEVOBJ's printer and DEVMODEs, its data manager loaded with
// the settings (kind 4), the decisions of the spooler's 32-bit bridge process taken, and its render record
// made (RenderEnablePdev), which fills the caller's GDIINFO (cjGdiInfo bytes at most) and DEVINFO
// (cjDevInfo bytes at most) and clears the cPatterns pattern handles. The adjustment cache, when given and
// valid, is cleared. With kept given, the PDEV a surface-size run kept serves when it was made over the same
// input (see KeptSurfacePdev); kept is empty afterwards. Answers the PDEV, which the caller owns and ends with
// DisablePdevBody; null (nothing kept) when pdevobj is missing, the PDEV or its data manager cannot be made,
// or no render record can be made: a PDEV without a record could only fail every hook.
COemPDEVUni* EnablePdevBody(PDEVOBJ pdevobj, PWSTR printerName, ULONG cPatterns, HSURF* phsurfPatterns,
                            ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                            DRVENABLEDATA* pded, IPrintCoreHelperUni* coreHelper, PdevAdjustmentCache* cache,
                            KeptSurfacePdev* kept = nullptr);

// DisablePDEV's body: the record's palette and the record itself with its description data and resource-string
// use go, then the plug-in PDEV (pdevobj->pdevOEM) is deleted and pdevobj->pdevOEM cleared. A job the record
// handed to a newer record at ResetPDEV is not ended here. A PDEV whose record is missing or damaged is still
// deleted; the call then sets ERROR_INVALID_PARAMETER and gives up no resource-string use (such a record
// holds none). S_OK always, also without a PDEV.
HRESULT DisablePdevBody(PDEVOBJ pdevobj);

// ResetPDEV's body, after the core made the new PDEV with a full EnablePDEV: the new public DEVMODE takes the
// old one's dmTTOption and dmICMMethod, the job in progress moves from the old record to the new one
// (RenderResetPdev), the new PDEV takes over the document information and settings (TakeOverFrom), the new
// record's setting-item cache starts afresh and the application's colour is applied again. S_OK also when
// either PDEV is missing; E_FAIL when either record is damaged, when an aborted or failed job stops the move,
// or when the settings cannot be re-attached.
HRESULT ResetPdevBody(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj);

// GetPDEVAdjustment's run: a temporary plug-in PDEV and record over the DEVOBJ's printer and DEVMODEs answer
// the printable width and height and the paper width and height in device dots (the same geometry as
// GDIINFO's ulHorzRes, ulVertRes and szlPhysSize). On success with all four outputs given, the cache (when
// given) becomes {1, sizes}. 1 on success, 0 on any failure (outputs then untouched). Nothing stays but, on
// success with kept given, the temporary plug-in PDEV with what it was made from (its record always goes).
int GetSurfaceSizeBody(PDEVOBJ pdevobj, HANDLE engine, HANDLE printer, IPrintCoreHelperUni* coreHelper,
                       LONG* printableWidth, LONG* printableHeight, SIZEL* paperSize, PdevAdjustmentCache* cache,
                       KeptSurfacePdev* kept = nullptr);

// The record's side ------------------------------------------------------------------------------------------

// A new render record for the plug-in PDEV: its own heap, the resource-string module, the user paper margins,
// the render description (opened under indexed lock 0), the device fonts, the settings (LoadRenderSettings),
// then GDIINFO and DEVINFO filled and the pattern handles cleared. Null, with everything it took given back,
// when an argument is missing or a step fails. The public DEVMODE is not read.
RenderPdev* RenderEnablePdev(PDEVMODEW publicDevmode, ULONG cPatterns, HSURF* phsurfPatterns, ULONG cjGdiInfo,
                             GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo, HANDLE engine, PWSTR printerName,
                             HANDLE printer, COemPDEVUni* pdev);
// Moves the job in progress of the old record to the new one (see ResetPdevBody); 1 when the new record may go
// on with it, 0 (ERROR_INVALID_PARAMETER for a damaged record) otherwise.
int RenderResetPdev(RenderPdev* oldRecord, RenderPdev* newRecord);
// The four sizes of GetSurfaceSizeBody from a temporary record over the PDEV; 1 or 0.
int RenderGetSurfaceSize(HANDLE engine, HANDLE printer, COemPDEVUni* pdev, LONG* printableWidth,
                         LONG* printableHeight, SIZEL* paperSize);
// Gives back the device fonts (DeviceFontHooks::release), frees the font substitution table, closes the
// description data, releases the papers' description records and destroys the heap, which frees the record. The palette and the resource-string use are the caller's.
void RenderDisablePdev(RenderPdev* record);

// Everything of a valid record: its palette, RenderDisablePdev, and its use of the resource-string module. The
// plug-in PDEV does this when it lets go of its record; null is accepted.
void ReleaseRenderRecord(RenderPdev* record);

// The record's settings: signatures, colour device kind, setting-item cache (filled), work buffer, paper
// records, copy count, font substitution table, logical resolution, direct-fax flag. 1 or 0.
int LoadRenderSettings(RenderPdev* record, PWSTR printerName);
// GDIINFO from the paper geometry (with the user margins when given) and the settings; the escape overrides
// are reset; min(cjGdiInfo, sizeof(GDIINFO)) bytes are copied. 1, or 0 when the geometry cannot be had.
int FillGdiInfo(RenderPdev* record, const UserPaperMargins* margins, ULONG cjGdiInfo, GDIINFO* pGdiInfo);
// DEVINFO with the graphics capabilities, the device fonts and a new default palette (the record's previous
// one deleted); min(cjDevInfo, sizeof(DEVINFO)) bytes are copied. 1, or 0 when the default font or the palette
// cannot be made.
int FillDevInfo(RenderPdev* record, ULONG cjDevInfo, DEVINFO* pDevInfo);

// With "ApplicationSpecifyDmColor" "On", the current "OutputColor" becomes the PDEV's application colour.
void ApplyApplicationColor(COemPDEVUni* pdev);
// The printer's attributes (level 2) carry PRINTER_ATTRIBUTE_RAW_ONLY; false on any failure.
bool IsRawOnlyPrinter(HANDLE printer);
// The bridge process's decisions on the PDEV's settings (only in the spooler's 32-bit bridge process, and
// not for a RAW-only printer): a watermark or header/footer sets "MetafileSpool" "True"; with "PDLKind" "RKQ"
// and "Sealweave" "On" the security-marking product decides between "MetafileSpool" "True" (interaction
// enabled) and "Sealweave" "Off".
void ApplyBridgeProcessDecisions(COemPDEVUni* pdev);

// The debug log's DEVMODE dump: with flag 0x1 the public fields, with flag 0x2 the dmFields bits ("lpDevmode =
// NULL" for each when there is none). Answers the log.
std::ostream& DumpDevmodeToLog(std::ostream& log, const DEVMODEW* devmode);

}  // namespace Qvrend
