// A rendering plug-in that draws nothing and writes, through the core's DrvWriteSpoolBuf, one text line per DDI
// call it receives, with the call's main arguments: the diagnostic behind "qvhost ddi" and the plug-in the
// core's tests load. It is built and loaded like any rendering plug-in: a shared object whose DllGetClassObject
// serves CLSID_OEMRENDER with an IPrintOemUni3 object.
//
// Its private DEVMODE part (RecorderDevmode.h) holds the HOOK_ flags it answers in DriverDMS, so that a job can
// leave some drawing calls to the engine's fallbacks, and the unusual answers a job may ask of it. Lines before
// DrvStartDoc have no job to go to; the first line of a document lists the interface calls the core made until
// then, in order. Interface calls made while a document is open (a PDEV enabled, reset and disabled between its
// pages) are lines of the document.
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RecorderDevmode.h"
#include "RecorderFactory.h"
#include "RecorderLines.h"
#include "qvplatform/ComObject.h"
#include "win/ddi.h"
#include "win/printoem.h"
#include "windows.h"

// C linkage keeps the exported names unmangled, so a loader can look them up by name, and default
// visibility keeps them in the dynamic symbol table even when the rest of the library is built
// with hidden symbols.
#define QV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using qvrec::RecorderDevmode;
constexpr DWORD kSignature = qvrec::kRecorderSignature;
constexpr DWORD kVersion = qvrec::kRecorderVersion;
// The flags a private part may carry. The set is wider than kTableHooks below: HOOK_LINETO,
// HOOK_STRETCHBLTROP, HOOK_TRANSPARENTBLT and HOOK_GRADIENTFILL have no function in the table, so
// DriverDMS masks them out again before it answers.
constexpr DWORD kAllHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_PLGBLT | HOOK_TEXTOUT | HOOK_STROKEPATH |
                            HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_LINETO | HOOK_COPYBITS |
                            HOOK_STRETCHBLTROP | HOOK_TRANSPARENTBLT | HOOK_ALPHABLEND | HOOK_GRADIENTFILL;

// The part before it had the header and the hook flags only.
constexpr DWORD kFirstPartSize = sizeof(OEM_DMEXTRAHEADER) + sizeof(DWORD);

// Both counters must be zero before DllCanUnloadNow agrees to an unload: this one follows Recorder
// objects from constructor to destructor, the next one the factory's LockServer calls.
std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_locks{0};

struct RecorderPdev;

// What the PDEVs of one plug-in object share: the PDEV whose document is open, which takes the lines of the
// interface calls made meanwhile.
struct Recording {
    // Borrowed. RecStartDoc sets it, ResetPDEV moves it to the new PDEV, and RecEndDoc and
    // DisablePDEV clear it. It must not outlive the PDEV, because Note writes through it.
    RecorderPdev* document = nullptr;
};

// One device context of the recorder.
struct RecorderPdev {
    // Handed back to the core with each DrvWriteSpoolBuf call, so it has to stay valid as long as
    // this PDEV.
    DEVOBJ* devobj = nullptr;
    IPrintOemDriverUni* services = nullptr;  // not owned: the plug-in object holds the reference
    Recording* recording = nullptr;          // the plug-in object's
    // Stays all zeros when the job brought no part of this recorder, so tests of its edit bits
    // then find nothing asked for.
    RecorderDevmode part{};                  // the job's private part, as EnablePDEV found it
    // Kept apart from part.hooks because the two differ when there is no private part: part.hooks
    // is then 0, while this keeps every hook on.
    DWORD hooks = kAllHooks;
    std::string history;  // interface calls before the document
};

// The job's private part, when it is this recorder's; null otherwise.
const RecorderDevmode* PartOf(const DEVOBJ* devobj)
{
    // The size test asks for the whole current structure, so a part with just header and hook
    // flags counts as absent here; DevMode is where such a part is brought up to the current
    // layout. The result points into the DEVOBJ's own data, which is why EnablePDEV copies what it
    // wants to keep.
    const auto* dm = devobj ? static_cast<const RecorderDevmode*>(devobj->pOEMDM) : nullptr;
    return dm && dm->header.dwSignature == kSignature && dm->header.dwSize >= sizeof *dm ? dm : nullptr;
}

// Finds the recorder's state from a surface: its dhpdev is the DEVOBJ, whose pdevOEM is the object
// EnablePDEV returned. The result may be null, which Emit accepts, so the drawing hooks pass it on
// unchecked.
RecorderPdev* PdevOf(SURFOBJ* pso)
{
    if (!pso || !pso->dhpdev) return nullptr;
    auto* devobj = reinterpret_cast<DEVOBJ*>(pso->dhpdev);
    return static_cast<RecorderPdev*>(devobj->pdevOEM);
}

// Writes one line into the job; false when the core took less than the whole line.
bool Emit(RecorderPdev* pdev, const std::string& line)
{
    // A hook called without a PDEV, or on a PDEV enabled before the driver services were
    // published, ends here, and the drawing hooks return this false as their own failure.
    if (!pdev || !pdev->services) return false;
    std::string text = line + "\n";
    DWORD written = 0;
    HRESULT hr =
        pdev->services->DrvWriteSpoolBuf(pdev->devobj, text.data(), static_cast<DWORD>(text.size()), &written);
    // Success alone is not enough, since the core may accept part of the data. The line feed
    // counts too: "DrvStartPage" is sent as 13 bytes, and 12 written is a failure.
    return SUCCEEDED(hr) && written == text.size();
}

}  // namespace

// --- DDI hooks ------------------------------------------------------------------------------------------------

namespace {

// Opens the document: writes the calls noted before it, then its own line, and makes this PDEV the
// one that receives later interface calls as lines.
BOOL RecStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId)
{
    RecorderPdev* pdev = PdevOf(pso);
    if (!pdev) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Each noted call starts with a space, so the line reads like "calls GetInfo(1) EnableDriver".
    // The history is cleared once taken, so a second document on the same PDEV does not repeat it.
    std::string first = "calls" + pdev->history;
    pdev->history.clear();
    if (pdev->recording) pdev->recording->document = pdev;
    // The && keeps the order and stops at the first failure: when the "calls" line is not taken
    // whole, the DrvStartDoc line is not tried. pso needs no test here, because PdevOf gave a PDEV
    // for it.
    return Emit(pdev, first) &&
           Emit(pdev, qvrec::Format("DrvStartDoc doc=%s job=%lu surface=%ldx%ld", qvrec::Quoted(pwszDocName).c_str(),
                                    static_cast<unsigned long>(dwJobId), long(pso->sizlBitmap.cx),
                                    long(pso->sizlBitmap.cy)));
}

BOOL RecStartPage(SURFOBJ* pso) { return Emit(PdevOf(pso), "DrvStartPage"); }
BOOL RecSendPage(SURFOBJ* pso) { return Emit(PdevOf(pso), "DrvSendPage"); }
BOOL RecEndDoc(SURFOBJ* pso, FLONG fl)
{
    RecorderPdev* pdev = PdevOf(pso);
    // Written before the document is let go, and the document is let go even when the write fails,
    // so later interface calls are noted again instead of being sent to a finished job.
    BOOL ok = Emit(pdev, qvrec::Format("DrvEndDoc flags=%lu", static_cast<unsigned long>(fl)));
    // The comparison matters: after a reset the document may belong to another PDEV, and ending it
    // on this one must not take it away from there.
    if (pdev && pdev->recording && pdev->recording->document == pdev) pdev->recording->document = nullptr;
    return ok;
}

BOOL RecFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions)
{
    (void)pptlBrushOrg;
    // The text helpers accept null objects and write "none" for them, so no argument is checked
    // here. The fill mode is tested as one bit; without FP_WINDINGMODE the line says "alternate".
    return Emit(PdevOf(pso), "DrvFillPath " + qvrec::Path(ppo) + " " + qvrec::Clip(pco) + " " + qvrec::Brush(pbo) +
                                 qvrec::Format(" mix=0x%04lx fill=%s", static_cast<unsigned long>(mix),
                                               (flOptions & FP_WINDINGMODE) ? "winding" : "alternate"));
}

BOOL RecStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix)
{
    (void)pptlBrushOrg;
    // The transform goes to Line because a geometric width is in world units. With eM11 = 3 and
    // eM12 = 4 the scale is 5, so a width of 2 is written as 10.00; a cosmetic width is written
    // unscaled.
    return Emit(PdevOf(pso), "DrvStrokePath " + qvrec::Path(ppo) + " " + qvrec::Clip(pco) + " " + qvrec::Brush(pbo) +
                                 " " + qvrec::Line(plineattrs, pxo) +
                                 qvrec::Format(" mix=0x%04lx", static_cast<unsigned long>(mix)));
}

BOOL RecStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions)
{
    (void)pptlBrushOrg;
    // One path serves both operations, so it is enumerated once and the two brushes are told apart
    // by the "stroke:" and "fill:" labels.
    return Emit(PdevOf(pso), "DrvStrokeAndFillPath " + qvrec::Path(ppo) + " " + qvrec::Clip(pco) +
                                 " stroke:" + qvrec::Brush(pboStroke) + " " + qvrec::Line(plineattrs, pxo) +
                                 " fill:" + qvrec::Brush(pboFill) +
                                 qvrec::Format(" mix=0x%04lx fill=%s", static_cast<unsigned long>(mixFill),
                                               (flOptions & FP_WINDINGMODE) ? "winding" : "alternate"));
}

BOOL RecTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix)
{
    (void)prclExtra;
    (void)pboOpaque;
    (void)pptlOrg;
    // The opaque rectangle appears only when the engine passes one, so a line without "opaque="
    // means that no background rectangle came with the text.
    return Emit(PdevOf(pso), "DrvTextOut " + qvrec::Text(pstro, pfo) + " " + qvrec::Clip(pco) + " fore:" +
                                 qvrec::Brush(pboFore) + (prclOpaque ? " opaque=" + qvrec::Rect(*prclOpaque) : "") +
                                 qvrec::Format(" mix=0x%04lx", static_cast<unsigned long>(mix)));
}

BOOL RecBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4)
{
    (void)pxlo;
    (void)pptlMask;
    (void)pptlBrush;
    // Source position, mask and brush are optional and left out when null, while the destination
    // and source surface are always named, if need be as "none". The raster operation is written
    // as the full ROP4, so a plain source copy reads rop=0xcccc.
    return Emit(PdevOf(psoTrg), "DrvBitBlt dst=" + (prclTrg ? qvrec::Rect(*prclTrg) : std::string("none")) +
                                    " src=" + qvrec::Surface(psoSrc) +
                                    (pptlSrc ? qvrec::Format("@(%ld,%ld)", long(pptlSrc->x), long(pptlSrc->y)) : "") +
                                    (psoMask ? " mask=" + qvrec::Surface(psoMask) : "") + " " + qvrec::Clip(pco) +
                                    (pbo ? " " + qvrec::Brush(pbo) : "") +
                                    qvrec::Format(" rop=0x%04lx", static_cast<unsigned long>(rop4)));
}

BOOL RecCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc)
{
    (void)pxlo;
    return Emit(PdevOf(psoDest),
                "DrvCopyBits dst=" + (prclDest ? qvrec::Rect(*prclDest) : std::string("none")) +
                    " src=" + qvrec::Surface(psoSrc) +
                    (pptlSrc ? qvrec::Format("@(%ld,%ld)", long(pptlSrc->x), long(pptlSrc->y)) : "") + " " +
                    qvrec::Clip(pco));
}

BOOL RecStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode)
{
    (void)pxlo;
    (void)pca;
    (void)pptlHTOrg;
    (void)pptlMask;
    // "dst" is where the image lands and "from" the part of the source it is taken from; comparing
    // the two rectangles gives the scale. The mode is written as its bare number.
    return Emit(PdevOf(psoDest), "DrvStretchBlt dst=" + (prclDest ? qvrec::Rect(*prclDest) : std::string("none")) +
                                     " src=" + qvrec::Surface(psoSrc) +
                                     " from=" + (prclSrc ? qvrec::Rect(*prclSrc) : std::string("none")) +
                                     (psoMask ? " mask=" + qvrec::Surface(psoMask) : "") + " " + qvrec::Clip(pco) +
                                     qvrec::Format(" mode=%lu", static_cast<unsigned long>(iMode)));
}

BOOL RecPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode)
{
    (void)pxlo;
    (void)pca;
    (void)pptlBrushOrg;
    (void)pptl;
    std::string corners = "none";
    // The DDI passes three corners of the parallelogram, the fourth following from them, so the
    // loop must not read past index 2. The values are 28.4 fixed point: 24 is written as 1.50.
    // Clearing first removes the "none" that stands for a null pointer.
    if (pptfx) {
        corners.clear();
        for (int i = 0; i < 3; ++i) corners += "(" + qvrec::Fix(pptfx[i].x) + "," + qvrec::Fix(pptfx[i].y) + ")";
    }
    return Emit(PdevOf(psoTrg), "DrvPlgBlt corners=" + corners + " src=" + qvrec::Surface(psoSrc) +
                                    " from=" + (prcl ? qvrec::Rect(*prcl) : std::string("none")) +
                                    (psoMsk ? " mask=" + qvrec::Surface(psoMsk) : "") + " " + qvrec::Clip(pco) +
                                    qvrec::Format(" mode=%lu", static_cast<unsigned long>(iMode)));
}

BOOL RecAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj)
{
    (void)pxlo;
    std::string blend = "none";
    // The constant alpha runs from 0 to 255, and "per-pixel" is added when the source carries its
    // own alpha as well, so "alpha=255 per-pixel" means that only the source's alpha has an
    // effect.
    if (pBlendObj) {
        const BLENDFUNCTION& f = pBlendObj->BlendFunction;
        blend = qvrec::Format("alpha=%u%s", unsigned(f.SourceConstantAlpha),
                              (f.AlphaFormat & AC_SRC_ALPHA) ? " per-pixel" : "");
    }
    return Emit(PdevOf(psoDest), "DrvAlphaBlend dst=" + (prclDest ? qvrec::Rect(*prclDest) : std::string("none")) +
                                     " src=" + qvrec::Surface(psoSrc) +
                                     " from=" + (prclSrc ? qvrec::Rect(*prclSrc) : std::string("none")) + " " +
                                     qvrec::Clip(pco) + " blend=" + blend);
}


// Every escape echoes: as much of the input as the output buffer takes is copied there, and the answer is the
// number of bytes copied (0, "not supported", when there was nothing to copy).
ULONG RecEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut)
{
    // The result of the write is dropped on purpose: an escape returns a byte count, not success,
    // so a lost line does not change the answer.
    Emit(PdevOf(pso), qvrec::Format("DrvEscape esc=%lu in=%lu out=%lu", static_cast<unsigned long>(iEsc),
                                    static_cast<unsigned long>(cjIn), static_cast<unsigned long>(cjOut)));
    // The smaller of the two sizes bounds both the read and the write: 10 bytes in with room for 4
    // copies and returns 4. A null pointer on either side gives 0.
    ULONG n = pvIn && pvOut ? std::min(cjIn, cjOut) : 0;
    // memmove rather than memcpy, because a caller may pass one buffer for both input and output.
    if (n) std::memmove(pvOut, pvIn, n);
    return n;
}

// The step through void (*)() keeps compilers from warning about a cast between unlike function
// types. DrvEscape has to stay last, since EnableDriver hides it by counting one entry less. The
// document, page and escape entries have no HOOK_ flag, so the DriverDMS answer does not govern
// them.
const DRVFN kHooks[] = {
    {INDEX_DrvAlphaBlend, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecAlphaBlend))},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecBitBlt))},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecCopyBits))},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecFillPath))},
    {INDEX_DrvPlgBlt, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecPlgBlt))},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecStretchBlt))},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecStrokeAndFillPath))},
    {INDEX_DrvStrokePath, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecStrokePath))},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecTextOut))},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecStartDoc))},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecEndDoc))},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecStartPage))},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecSendPage))},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(RecEscape))},  // the last entry
};

// The HOOK_ flags whose calls this table can take.
constexpr DWORD kTableHooks = HOOK_ALPHABLEND | HOOK_BITBLT | HOOK_COPYBITS | HOOK_FILLPATH | HOOK_PLGBLT |
                              HOOK_STRETCHBLT | HOOK_STROKEANDFILLPATH | HOOK_STROKEPATH | HOOK_TEXTOUT;

}  // namespace

// --- the plug-in object ---------------------------------------------------------------------------------------

namespace {

// The plug-in object the core talks to. It holds what its PDEVs share (the driver services, the
// noted calls and the open document), and each PDEV borrows from it, so it must outlive them. It
// is destroyed through Release, as its destructor is private.
class Recorder final : public qvp::ComObject<IPrintOemUni3, IID_IPrintOemUni3> {
public:
    Recorder() { ++g_objects; }

    HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override
    {
        // Noted before the arguments are checked, so a call that then fails is still on record;
        // most methods below keep this order.
        Note(qvrec::Format("GetInfo(%lu)", static_cast<unsigned long>(dwMode)));
        if (!pcbNeeded) return E_POINTER;
        DWORD value = 0;
        switch (dwMode) {
        case OEMGI_GETSIGNATURE: value = kSignature; break;
        case OEMGI_GETVERSION: value = kVersion; break;
        case OEMGI_GETINTERFACEVERSION: value = PRINTER_OEMINTF_VERSION; break;
        case OEMGI_GETREQUESTEDHELPERINTERFACES: value = OEMPUBLISH_IPRINTCOREHELPER; break;
        // An unknown mode fails without touching *pcbNeeded, unlike a buffer that is too small,
        // which does get the needed size.
        default: SetLastError(ERROR_NOT_SUPPORTED); return E_FAIL;
        }
        *pcbNeeded = sizeof value;
        // The size is already stored at this point, so a caller may ask with a null buffer, read 4
        // from *pcbNeeded and call again.
        if (!pBuffer || cbSize < sizeof value) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return E_FAIL;
        }
        std::memcpy(pBuffer, &value, sizeof value);
        return S_OK;
    }

    // The private part: its size, the default (every hook), and a caller's part taken over with only the hooks
    // this recorder has.
    HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM p) override
    {
        Note(qvrec::Format("DevMode(%lu)", static_cast<unsigned long>(dwMode)));
        if (!p) return E_POINTER;
        // Answered before the buffer checks, because a caller asking for the size has no output
        // buffer yet.
        if (dwMode == OEMDM_SIZE) {
            p->cbBufSize = sizeof(RecorderDevmode);
            return S_OK;
        }
        if (p->cbBufSize < sizeof(RecorderDevmode) || !p->pOEMDMOut) return E_INVALIDARG;
        // The answer is built in a local and copied out at the end, so a rejected part leaves the
        // caller's output buffer as it was.
        RecorderDevmode out{};
        out.header = {sizeof(RecorderDevmode), kSignature, kVersion};
        out.hooks = kAllHooks;
        if (dwMode == OEMDM_CONVERT || dwMode == OEMDM_MERGE) {
            if (!p->pOEMDMIn) return E_INVALIDARG;
            RecorderDevmode in{};
            // Only the header is read at first: its dwSize decides how much of the input may be
            // read after that.
            std::memcpy(&in.header, p->pOEMDMIn, sizeof in.header);
            if (in.header.dwSignature != kSignature || in.header.dwSize < sizeof in.header) return E_INVALIDARG;
            // A part at least as long as the current one is taken whole; bytes beyond the current
            // 64 are ignored. The header is then rewritten, because the output has this recorder's
            // size and version whatever the input declared.
            if (in.header.dwSize >= sizeof in) {
                std::memcpy(&in, p->pOEMDMIn, sizeof in);
                out = in;
                out.header = {sizeof(RecorderDevmode), kSignature, kVersion};
            } else if (in.header.dwSize >= kFirstPartSize) {
                // In the shorter layout the hook flags follow the header directly, at offset 12,
                // where the current structure has edits. So they are copied by themselves into
                // hooks; copying the whole part would turn hook flags into edit bits. The edits of
                // the output stay zero.
                std::memcpy(&in.hooks, static_cast<const BYTE*>(p->pOEMDMIn) + sizeof in.header, sizeof in.hooks);
            } else {
                // A part of header size, with no room for the flags, gets the default of every
                // hook.
                in.hooks = kAllHooks;
            }
            out.hooks = in.hooks & kAllHooks;
            // Set on a merge alone, and also reset by one: a merged part without the bit brings
            // DrvEscape back. EnableDriver reads it, so a merge that comes after EnableDriver does
            // not change the table already given out.
            if (dwMode == OEMDM_MERGE) noEscape_ = (out.edits & qvrec::kNoEscapeHook) != 0;
        } else if (dwMode != OEMDM_DEFAULT) {
            return E_INVALIDARG;
        }
        std::memcpy(p->pOEMDMOut, &out, sizeof out);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EnableDriver(DWORD, DWORD cbSize, PDRVENABLEDATA pded) override
    {
        Note("EnableDriver");
        if (!pded || cbSize < sizeof(DRVENABLEDATA)) return E_INVALIDARG;
        pded->iDriverVersion = PRINTER_OEMINTF_VERSION;
        // The table has 14 entries; with noEscape_ set the core is told 13 and does not see the
        // last one.
        pded->c = sizeof kHooks / sizeof kHooks[0] - (noEscape_ ? 1 : 0);
        // The cast is needed because DRVENABLEDATA holds a non-const pointer. The table itself is
        // constant and shared by all Recorder objects, so it must not be written through this
        // pointer.
        pded->pdrvfn = const_cast<DRVFN*>(kHooks);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DisableDriver() override
    {
        // PDEVs borrow this pointer without a reference of their own, so they must be disabled
        // before this call. Setting it to null keeps the destructor from releasing it again and
        // lets a later PublishDriverInterface store a new one.
        if (services_) services_->Release();
        services_ = nullptr;
        return S_OK;
    }

    // The GDIINFO the core gives is kept, bar what the job's part asks to change.
    HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR, ULONG cPatterns, HSURF* phsurfPatterns,
                                         ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG, DEVINFO*, DRVENABLEDATA*,
                                         PDEVOEM* pDevOem) override
    {
        Note("EnablePDEV");
        if (!pdevobj || !pDevOem) return E_POINTER;
        const RecorderDevmode* dm = PartOf(pdevobj);
        // Fails before anything is allocated or changed, so there is no PDEV to clean up after
        // this answer.
        if (dm && (dm->edits & qvrec::kFailEnablePdev)) return E_FAIL;
        // The edits are made only in a GDIINFO that is there in full; with a null or shorter one
        // they are skipped and the PDEV is still enabled.
        if (dm && pGdiInfo && cjGdiInfo >= sizeof(GDIINFO)) {
            if (dm->edits & qvrec::kEditOffset) pGdiInfo->ptlPhysOffset = {dm->offset[0], dm->offset[1]};
            if (dm->edits & qvrec::kEditSurface) {
                // The part's values are signed and go over unchecked, so a job can also drive
                // impossible sizes: -1 reaches the core as 4294967295.
                pGdiInfo->ulHorzRes = static_cast<ULONG>(dm->surface[0]);
                pGdiInfo->ulVertRes = static_cast<ULONG>(dm->surface[1]);
            }
            if (dm->edits & qvrec::kEditDpi) {
                pGdiInfo->ulLogPixelsX = static_cast<ULONG>(dm->dpi[0]);
                pGdiInfo->ulLogPixelsY = static_cast<ULONG>(dm->dpi[1]);
            }
        }
        auto* pdev = new RecorderPdev;
        pdev->devobj = pdevobj;
        // Copied once, so driver services published after this call do not reach this PDEV, and
        // its lines would fail in Emit.
        pdev->services = services_;
        pdev->recording = &recording_;
        if (dm) {
            pdev->part = *dm;
            // Flags outside the known set are dropped here as well, since the part can reach
            // EnablePDEV without having passed through DevMode.
            pdev->hooks = dm->hooks & kAllHooks;
        }
        // A copy, because several PDEVs can be enabled from one object and each document starts
        // with its own "calls" line. Outside a document it already includes this EnablePDEV, noted
        // at the top.
        pdev->history = history_;
        // Null handles tell the core that this plug-in supplies no pattern surfaces of its own; a
        // null array skips the loop.
        for (ULONG i = 0; phsurfPatterns && i < cPatterns; ++i) phsurfPatterns[i] = nullptr;
        *pDevOem = pdev;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) override
    {
        if (!pdevobj) return E_POINTER;
        auto* pdev = static_cast<RecorderPdev*>(pdevobj->pdevOEM);
        // Cleared before the note, so that the DisablePDEV of the PDEV holding the document goes
        // to the history instead of through an object about to be deleted. When another PDEV holds
        // the document, the call is still written as a line there.
        if (recording_.document == pdev) recording_.document = nullptr;
        Note("DisablePDEV");
        delete pdev;
        pdevobj->pdevOEM = nullptr;
        return S_OK;
    }
    // The new PDEV takes over the old one's document.
    HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) override
    {
        // Noted while the old PDEV still has the document, so the line goes out through the old
        // one.
        Note("ResetPDEV");
        if (!pdevobjOld || !pdevobjNew || !pdevobjOld->pdevOEM || !pdevobjNew->pdevOEM) return E_POINTER;
        auto* next = static_cast<RecorderPdev*>(pdevobjNew->pdevOEM);
        // The failure is asked for by the new PDEV's part, not the old one's. The document then
        // stays with the old PDEV, which can go on writing.
        if (next->part.edits & qvrec::kFailResetPdev) return E_FAIL;
        // Moved only when the old PDEV really has the open document; a reset between documents
        // leaves the pointer null.
        if (recording_.document == pdevobjOld->pdevOEM) recording_.document = next;
        return S_OK;
    }

    // The core's driver services (kept) and its helper (noted: this recorder asks no settings of it).
    HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) override
    {
        if (!pIUnknown) return E_POINTER;
        IPrintCoreHelperUni* helper = nullptr;
        // The core publishes different objects through this one method, so the helper is
        // recognised by asking for its interface. A successful query adds a reference, which is
        // given back at once because nothing here calls the helper.
        if (SUCCEEDED(pIUnknown->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&helper)))) {
            Note("PublishDriverInterface(IPrintCoreHelperUni)");
            helper->Release();
            return S_OK;
        }
        Note("PublishDriverInterface(IPrintOemDriverUni)");
        // A second publication keeps the first interface. Querying again would overwrite the
        // pointer and leak the reference it holds.
        if (services_) return S_OK;
        return pIUnknown->QueryInterface(IID_IPrintOemDriverUni, reinterpret_cast<void**>(&services_));
    }
    // S_FALSE for every name tells the core that none of the optional methods is implemented,
    // which matches the E_NOTIMPL answers further down.
    HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override
    {
        Note("DriverDMS");
        // Given before the buffer is checked, so that a caller with too small a buffer still
        // learns the size.
        if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
        if (!pBuffer || cbSize < sizeof(DWORD)) return E_NOTIMPL;
        // Without a PDEV there is no job part to go by, so every hook in the table is offered.
        DWORD hooks = kAllHooks;
        if (auto* devobj = static_cast<DEVOBJ*>(pDevObj); devobj && devobj->pdevOEM)
            hooks = static_cast<RecorderPdev*>(devobj->pdevOEM)->hooks;
        // Only flags with a function behind them may be answered: a part asking for HOOK_LINETO
        // and HOOK_TEXTOUT gets HOOK_TEXTOUT alone, and lines stay with the engine.
        hooks &= kTableHooks;
        std::memcpy(pBuffer, &hooks, sizeof hooks);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ, DWORD, DWORD, PDWORD, INT* piResult) override
    {
        // Zero is the number the core would use as the command's result; the callback itself
        // writes nothing into the job.
        if (piResult) *piResult = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ImageProcessing(PDEVOBJ, PBYTE, PBITMAPINFOHEADER, PBYTE, DWORD, PIPPARAMS,
                                              PBYTE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FilterGraphics(PDEVOBJ, PBYTE, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE MemoryUsage(PDEVOBJ, POEMMEMORYUSAGE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendFontCmd(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                                              BRUSHOBJ*, POINTL*, MIX) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
    // The core's buffer is {paper width, paper height, printable width, printable height} in pixels; type 16 is
    // about the paper, type 8 about the printable area. Sizes change only where the job's part asks.
    HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf, DWORD cbBuffer,
                                                BOOL* pbAdjustmentDone) override
    {
        // All four sizes must be present, because they are read and written back as one block of
        // 16 bytes.
        if (!pdevobj || !pBuf || !pbAdjustmentDone || cbBuffer < 4 * sizeof(LONG)) return E_POINTER;
        LONG sizes[4];
        std::memcpy(sizes, pBuf, sizeof sizes);
        // Index of the pair the call is about: 0 for the paper, 2 for the printable area. Any type
        // other than 16 is noted with the second pair.
        int at = dwAdjustType == 16 ? 0 : 2;
        Note(qvrec::Format("GetPDEVAdjustment(%lu %ldx%ld)", static_cast<unsigned long>(dwAdjustType),
                           long(sizes[at]), long(sizes[at + 1])));
        const RecorderDevmode* dm = PartOf(pdevobj);
        if (!dm) return S_OK;
        // Comes before the size edits, so with both asked for, this result wins and the buffer and
        // the done flag stay untouched.
        if (dm->edits & qvrec::kAdjustResult) return dm->adjustResult;
        const LONG* answer = nullptr;
        if (dwAdjustType == 16 && (dm->edits & qvrec::kEditPaperAdjust)) answer = dm->adjustPaper;
        if (dwAdjustType == 8 && (dm->edits & qvrec::kEditPrintableAdjust)) answer = dm->adjustPrintable;
        // Only the pair in question is replaced. From {5100, 6600, 4900, 6400}, type 8 with
        // adjustPrintable {4800, 6300} gives {5100, 6600, 4800, 6300}. The done flag is written
        // only here, so the caller has to set it to FALSE beforehand.
        if (answer) {
            sizes[at] = answer[0];
            sizes[at + 1] = answer[1];
            std::memcpy(pBuf, sizes, sizeof sizes);
            *pbAdjustmentDone = TRUE;
        }
        return S_OK;
    }

private:
    ~Recorder() override
    {
        // Covers an object released without a DisableDriver call; after one the pointer is null
        // and nothing is released twice.
        if (services_) services_->Release();
        --g_objects;
    }
    // A call before any document is noted for the first line of the next one; during a document it is a line.
    void Note(const std::string& call)
    {
        // The result of Emit is ignored: a lost diagnostic line must not change what the interface
        // method answers.
        if (recording_.document) Emit(recording_.document, call);
        else history_ += " " + call;
    }

    // Holds one reference, taken by the query in PublishDriverInterface and lent to the PDEVs.
    IPrintOemDriverUni* services_ = nullptr;
    std::string history_;
    // Its address is stored in each PDEV, so that hooks, which get only a surface, and the
    // interface methods here see the same open document.
    Recording recording_;
    bool noEscape_ = false;  // the last merged part asked for a table without DrvEscape
};


}  // namespace

QV_PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The output pointer is already null here, so a refused class leaves the caller no stale
    // pointer to release.
    if (rclsid != CLSID_OEMRENDER) return CLASS_E_CLASSNOTAVAILABLE;
    // The lock counter is passed by reference, so LockServer on the factory changes the same
    // counter that DllCanUnloadNow reads.
    return qvrec::RecorderFactory<Recorder>::Serve(g_locks, riid, ppv);
}

QV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }
