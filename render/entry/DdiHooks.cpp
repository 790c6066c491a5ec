/*
 * Takes the graphics engine's Drv calls and passes them on to the render bodies, the engine's own
 * Eng routines or the document and escape code. One row list feeds two hook tables, which are
 * built on the first request and then handed out as pointers. Most drawing hooks run inside a
 * shared trace frame that refuses bad arguments before the body starts; the font hooks write the
 * same trace lines by hand because their results are not BOOL. A device handle or surface is
 * turned into a validated RenderPdev by the RenderPdevOf overloads, which set the last error when
 * they fail.
 */
#include "render/entry/DdiHooks.h"

#include "render/entry/BitBlt.h"

#include "framework/util/Log.h"
#include "render/draw/Paths.h"
#include "render/draw/Text.h"
#include "render/escape/PrivateEscapes.h"
#include "render/escape/RenderEscape.h"
#include "render/fonts/DeviceFonts.h"
#include "render/job/DocumentFlow.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/trace/CallTrace.h"
#include "win/debug.h"
#include "windows.h"

namespace Qvrend {
namespace {

// DrvDitherColor's answer: the colour is used as it is, without dithering.
constexpr ULONG kDitherSolid = 0;
// DrvQueryFontData's failure value.
constexpr LONG kFontDataError = -1;

// The hooks all have different signatures, but a table slot has the one type PFN. The address
// passes through void (*)() on the way, the neutral function type compilers accept in such casts.
// A caller must cast back to the real signature before calling.
template <typename Fn>
PFN Entry(Fn fn)
{
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(fn));
}

// The wide table: the standard table with DrvDitherColor, DrvGradientFill, DrvLineTo and DrvPlgBlt in their
// alphabetical places. The standard table is this one without those four.
struct HookRow {
    ULONG index;
    PFN hook;
    const char* name;
    // True keeps the row out of the standard table. The number of true rows must equal the 4
    // subtracted in Tables::standard.
    bool wideOnly;
};
// Row order is the order of both tables. A new row needs its Drv function declared in the header,
// the asserted count raised and, if it is wide only, the subtracted 4 raised too.
const HookRow kHookRows[] = {
    {INDEX_DrvAlphaBlend, Entry(&DrvAlphaBlend), "DrvAlphaBlend", false},
    {INDEX_DrvBitBlt, Entry(&DrvBitBlt), "DrvBitBlt", false},
    {INDEX_DrvCopyBits, Entry(&DrvCopyBits), "DrvCopyBits", false},
    {INDEX_DrvDitherColor, Entry(&DrvDitherColor), "DrvDitherColor", true},
    {INDEX_DrvFillPath, Entry(&DrvFillPath), "DrvFillPath", false},
    {INDEX_DrvGetGlyphMode, Entry(&DrvGetGlyphMode), "DrvGetGlyphMode", false},
    {INDEX_DrvGradientFill, Entry(&DrvGradientFill), "DrvGradientFill", true},
    {INDEX_DrvLineTo, Entry(&DrvLineTo), "DrvLineTo", true},
    {INDEX_DrvPlgBlt, Entry(&DrvPlgBlt), "DrvPlgBlt", true},
    {INDEX_DrvQueryAdvanceWidths, Entry(&DrvQueryAdvanceWidths), "DrvQueryAdvanceWidths", false},
    {INDEX_DrvQueryFont, Entry(&DrvQueryFont), "DrvQueryFont", false},
    {INDEX_DrvQueryFontData, Entry(&DrvQueryFontData), "DrvQueryFontData", false},
    {INDEX_DrvQueryFontTree, Entry(&DrvQueryFontTree), "DrvQueryFontTree", false},
    {INDEX_DrvRealizeBrush, Entry(&DrvRealizeBrush), "DrvRealizeBrush", false},
    {INDEX_DrvStretchBlt, Entry(&DrvStretchBlt), "DrvStretchBlt", false},
    {INDEX_DrvStretchBltROP, Entry(&DrvStretchBltROP), "DrvStretchBltROP", false},
    {INDEX_DrvStrokeAndFillPath, Entry(&DrvStrokeAndFillPath), "DrvStrokeAndFillPath", false},
    {INDEX_DrvStrokePath, Entry(&DrvStrokePath), "DrvStrokePath", false},
    {INDEX_DrvTextOut, Entry(&DrvTextOut), "DrvTextOut", false},
    {INDEX_DrvTransparentBlt, Entry(&DrvTransparentBlt), "DrvTransparentBlt", false},
    {INDEX_DrvStartDoc, Entry(&DrvStartDoc), "DrvStartDoc", false},
    {INDEX_DrvEndDoc, Entry(&DrvEndDoc), "DrvEndDoc", false},
    {INDEX_DrvStartPage, Entry(&DrvStartPage), "DrvStartPage", false},
    {INDEX_DrvSendPage, Entry(&DrvSendPage), "DrvSendPage", false},
    {INDEX_DrvEscape, Entry(&DrvEscape), "DrvEscape", false},
};
constexpr size_t kWideCount = sizeof kHookRows / sizeof kHookRows[0];
// Stops the build when a row is added or removed, as a reminder to revisit the sizes in Tables. It
// does not check how many rows are wide only.
static_assert(kWideCount == 25);

struct Tables {
    // 25 - 4 = 21 slots, filled without a bounds check, so one wideOnly flag turned to false
    // without changing the 4 would write past the end.
    DRVFN standard[kWideCount - 4];
    DRVFN wide[kWideCount];
    // Serves as the write index while the constructor runs and is the table's length afterwards,
    // so it has to start at 0.
    ULONG standardCount = 0;

    Tables()
    {
        // One pass keeps the relative order in both tables. DrvDitherColor at i = 3 goes to
        // wide[3] alone, so DrvFillPath lands in wide[4] but standard[3].
        for (size_t i = 0; i < kWideCount; ++i) {
            wide[i] = {kHookRows[i].index, kHookRows[i].hook};
            if (!kHookRows[i].wideOnly) standard[standardCount++] = wide[i];
        }
    }
};

const Tables& GetTables()
{
    // Built once, on the first call, and kept until the module goes away, so the pointers given to
    // callers stay valid and must not be freed. C++ makes this initialisation happen once even if
    // two threads arrive together.
    static const Tables tables;
    return tables;
}

// Returns FALSE so that a hook can refuse a call in one return expression with the error already
// set.
BOOL Invalid()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// The frame of a traced BOOL hook: entry line, argument check, body, exit and time lines.
template <typename Body>
BOOL TracedHook(const char16_t* name, const char16_t* leave, bool argumentsValid, Body body)
{
    TraceEnter(name);
    // The body runs only when the check passed, so the lambdas may dereference the pointers their
    // hook listed in it. A refused call still gets its leave and elapsed lines, with 0 as the
    // result. The `leave` text must hold exactly one %d for that result.
    const BOOL result = argumentsValid ? body() : Invalid();
    TraceLeave(leave, result);
    TraceElapsed(name);
    return result;
}

// The handle the engine carries is really the address of the DEVOBJ, so a cast is the whole
// lookup.
RenderPdev* RenderPdevOfHandle(DHPDEV dhpdev) { return RenderPdevOf(reinterpret_cast<DEVOBJ*>(dhpdev)); }

}  // namespace

const DRVFN* GetStandardHookTable(ULONG* count)
{
    // Fetching the tables also builds them if needed, so standardCount is final before it is read.
    // A null `count` is allowed.
    const Tables& tables = GetTables();
    if (count) *count = tables.standardCount;
    return tables.standard;
}

const DRVFN* GetWideHookTable(ULONG* count)
{
    // The wide count is a compile-time constant and needs no table; a null `count` is allowed here
    // too.
    if (count) *count = static_cast<ULONG>(kWideCount);
    return GetTables().wide;
}

const char* HookName(ULONG index)
{
    // Searches the full row list, so the names of wide-only hooks are found as well. An index
    // without a row gives null, which callers have to handle before printing.
    for (const HookRow& row : kHookRows)
        if (row.index == index) return row.name;
    return nullptr;
}

RenderPdev* RenderPdevOf(DEVOBJ* devobj)
{
    // pdevOEM is an untyped pointer, so this cast holds only if a COemPDEVUni was stored there. A
    // null at either step carries on as a null pdev and is left to the validity check below.
    auto* oem = devobj ? static_cast<COemPDEVUni*>(devobj->pdevOEM) : nullptr;
    RenderPdev* pdev = oem ? oem->GetRenderPdev() : nullptr;
    if (!IsValidRenderPdev(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pdev;
}

RenderPdev* RenderPdevOf(SURFOBJ* pso)
{
    if (!pso) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A surface without a device handle becomes a null DEVOBJ here, and the other overload refuses
    // it with the same error.
    return RenderPdevOf(reinterpret_cast<DEVOBJ*>(pso->dhpdev));
}

// Drawing -------------------------------------------------------------------------------------------------

BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc)
{
    return TracedHook(u"DrvCopyBits", u"DrvCopyBits RetValue = %d", psoDest && psoSrc && prclDest, [&]() -> BOOL {
        // A source in the device's own format has no bits to copy: the area is blanked to white.
        if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
        // The destination rectangle is passed twice because a copy does not scale; pptlSrc alone
        // places the source. 0xCCCC has the source-copy code 0xCC in both bytes, so the result is
        // the same with or without a mask.
        if (psoDest->iType == STYPE_DEVICE)
            return RenderBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, prclDest, pptlSrc, nullptr, nullptr,
                                nullptr, 0xCCCC, kBlitCopyBits, nullptr, 0);
        return Invalid();
    });
}

BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4)
{
    // The source is not part of the check, because a fill or pattern-only operation comes without
    // one.
    return TracedHook(u"DrvBitBlt", u"DrvBitBlt RetValue = %d", psoTrg && prclTrg, [&] {
        return RenderBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                            rop4, kBlitBitBlt, nullptr, 0);
    });
}

BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode)
{
    (void)pptlHTOrg;
    return TracedHook(u"DrvStretchBlt", u"DrvStretchBlt RetValue = %d", psoDest && prclSrc, [&] {
        // The source point is null since prclSrc already gives the position. This entry has no
        // raster operation of its own, so plain source copy is used and no brush is needed.
        return RenderBitBlt(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, nullptr, pptlMask, nullptr,
                            nullptr, 0xCCCC, kBlitStretch, pca, iMode);
    });
}

BOOL DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4)
{
    return TracedHook(u"DrvStretchBltROP", u"DrvStretchBltROP RetValue = %d", psoDest && prclSrc, [&] {
        // pptlHTOrg travels in the brush origin parameter here, whereas DrvStretchBlt drops it.
        return RenderBitBlt(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, nullptr, pptlMask, pbo, pptlHTOrg,
                            rop4, kBlitStretchRop, pca, iMode);
    });
}

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch)
{
    // The constant true means the body always runs, so judging the arguments is left to
    // RenderRealizeBrush.
    return TracedHook(u"DrvRealizeBrush", u"DrvRealizeBrush RetValue = %d", true,
                      [&] { return RenderRealizeBrush(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch); });
}

namespace {

// A stroke needs a transform for geometric lines; cosmetic ones are drawn in device pixels without one.
bool StrokeArgumentsValid(SURFOBJ* pso, PATHOBJ* ppo, XFORMOBJ* pxo, LINEATTRS* plineattrs)
{
    return pso && ppo && plineattrs && (pxo || !(plineattrs->fl & LA_GEOMETRIC));
}

// RenderPath answers 1 for a drawn path; its 0 and -1 are failures alike, and -1 read as a BOOL would be TRUE.
BOOL PathResult(int result) { return result == 1 ? TRUE : FALSE; }

}  // namespace

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix)
{
    return TracedHook(u"DrvStrokePath", u"DrvStrokePath RetValue = %d",
                      StrokeArgumentsValid(pso, ppo, pxo, plineattrs), [&] {
                          // The null after the line attributes is the fill brush, and the 0 stands
                          // for the fill options; a pure stroke has neither.
                          return PathResult(RenderPath(pso, ppo, pco, pxo, pbo, plineattrs, nullptr, pptlBrushOrg,
                                                       mix, 0, kPathStroke));
                      });
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions)
{
    return TracedHook(u"DrvFillPath", u"DrvFillPath RetValue = %d", pso && ppo, [&] {
        // The three nulls are the transform, the stroke brush and the line attributes, which a
        // fill does not use.
        return PathResult(
            RenderPath(pso, ppo, pco, nullptr, nullptr, nullptr, pbo, pptlBrushOrg, mix, flOptions, kPathFill));
    });
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions)
{
    return TracedHook(u"DrvStrokeAndFillPath", u"DrvStrokeAndFillPath RetValue = %d",
                      StrokeArgumentsValid(pso, ppo, pxo, plineattrs), [&] {
                          // RenderPath takes a single mix, so mixFill serves the stroke as well as
                          // the fill.
                          return PathResult(RenderPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill,
                                                       pptlBrushOrg, mixFill, flOptions, kPathStrokeAndFill));
                      });
}

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix)
{
    return TracedHook(u"DrvTextOut", u"DrvTextOut RetValue = %d", true, [&] {
        return RenderTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
    });
}

// Blending and transparency answer their body's result: TRUE also when the "TransparentProcessMethod" setting
// leaves the operation undrawn on purpose, FALSE when the body failed.
BOOL DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj)
{
    return TracedHook(u"DrvAlphaBlend", u"DrvAlphaBlend RetValue = %d", true, [&]() -> BOOL {
        RenderPdev* pdev = RenderPdevOf(psoDest);
        // Only a valid PDEV can skip the drawing with TRUE. Without one the call goes on, so the
        // body's result, not a false success, reaches the engine.
        if (pdev && !(BlendingCapabilities(pdev) & kBlendAlpha)) return TRUE;
        return RenderAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
    });
}

BOOL DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                       ULONG iTransColor, ULONG ulReserved)
{
    return TracedHook(u"DrvTransparentBlt", u"DrvTransparentBlt RetValue = %d", true, [&]() -> BOOL {
        RenderPdev* pdev = RenderPdevOf(psoDst);
        // Tests its own capability bit, so transparency can be off while alpha blending is on, and
        // the reverse.
        if (pdev && !(BlendingCapabilities(pdev) & kBlendTransparent)) return TRUE;
        return RenderTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
    });
}

BOOL DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode)
{
    // Handed to the engine unchanged and without trace lines; the engine reaches this hook only
    // through the wide table.
    return EngPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
}

BOOL DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix)
{
    // The engine draws only on bitmaps: a line on the device's own surface is stroked as DrvStrokePath strokes
    // a one-segment path, with a solid cosmetic pen of one pixel.
    if (!pso || pso->iType != STYPE_DEVICE) return EngLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
    // LTOFX multiplies by 16: 134217727 * 16 = 2147483632 still fits a 32-bit FIX, while 134217728
    // * 16 would overflow it.
    constexpr int64_t kLargestPixel = (int64_t{1} << 27) - 1;  // FIX keeps 28 bits of whole pixels
    // Checked before the path is created, so a refused line allocates nothing.
    for (int64_t v : {int64_t{x1}, int64_t{y1}, int64_t{x2}, int64_t{y2}})
        if (v < -kLargestPixel || v > kLargestPixel) return Invalid();
    // Deletes the path on every way out below, including the early FALSE and after RenderPath has
    // used it.
    struct PathHolder {
        PATHOBJ* path = EngCreatePath();
        ~PathHolder()
        {
            if (path) EngDeletePath(path);
        }
    } line;
    POINTFIX end{LTOFX(x2), LTOFX(y2)};
    // The order matters: the null test guards both calls, and the start point must be set before
    // the single segment is added.
    if (!line.path || !PATHOBJ_bMoveTo(line.path, {LTOFX(x1), LTOFX(y1)}) || !PATHOBJ_bPolyLineTo(line.path, &end, 1))
        return FALSE;
    // Zeroed flags leave LA_GEOMETRIC unset, which makes the pen cosmetic. That is why RenderPath
    // may get a null transform below and why the width is written to the integer member elWidth.l.
    LINEATTRS pen{};
    pen.iJoin = JOIN_ROUND;
    pen.iEndCap = ENDCAP_ROUND;
    pen.elWidth.l = 1;
    return PathResult(RenderPath(pso, line.path, pco, nullptr, pbo, &pen, nullptr, nullptr, mix, 0, kPathStroke));
}

BOOL DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode)
{
    return EngGradientFill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
}

ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul)
{
    (void)dhpdev, (void)iMode, (void)rgb, (void)pul;
    // Leaves *pul untouched, as a solid answer has no dither pattern to describe.
    return kDitherSolid;
}

// Fonts ---------------------------------------------------------------------------------------------------

PIFIMETRICS DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid)
{
    (void)iFile;
    TraceEnter(u"DrvQueryFont");
    TraceLine(u"Font Face = %ld", static_cast<long>(iFace));
    RenderPdev* pdev = RenderPdevOfHandle(dhpdev);
    // Cleared before the query, so the caller does not read a stale id when the PDEV lookup fails.
    if (pid) *pid = 0;
    IFIMETRICS* result = pdev ? QueryDeviceFont(pdev, iFace, pid) : nullptr;
    // The trace shows only the low 32 bits of the pointer; on a 64-bit system the value returned
    // is wider than the one logged.
    TraceLine(u"DrvQueryFont RetValue = 0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(result)));
    TraceLeave(u"DrvQueryFont");
    TraceElapsed(u"DrvQueryFont");
    return result;
}

PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid)
{
    (void)iFile;
    TraceEnter(u"DrvQueryFontTree");
    TraceLine(u"Font Face = %ld", static_cast<long>(iFace));
    // An unknown mode is only noted in the trace; the call still goes to QueryDeviceFontTree,
    // which decides the result.
    if (iMode == QFT_KERNPAIRS) TraceLine(u"Mode = QFT_KERNPAIRS");
    else if (iMode == QFT_GLYPHSET) TraceLine(u"Mode = QFT_GLYPHSET");
    else TraceLine(u"Invalid iMode: %d", static_cast<int>(iMode));
    RenderPdev* pdev = RenderPdevOfHandle(dhpdev);
    if (pid) *pid = 0;
    PVOID result = pdev ? QueryDeviceFontTree(pdev, iFace, iMode, pid) : nullptr;
    TraceLine(u"DrvQueryFontTree RetValue = 0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(result)));
    TraceLeave(u"DrvQueryFontTree");
    TraceElapsed(u"DrvQueryFontTree");
    return result;
}

LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize)
{
    TraceEnter(u"DrvQueryFontData");
    LONG result = 0;
    if (!pfo) {
        Invalid();
    } else if (RenderPdev* pdev = RenderPdevOfHandle(dhpdev)) {
        result = QueryDeviceFontData(pdev, pfo, iMode, hg, pgd, pv, cjSize);
    } else {
        // Reached when the handle gives no valid PDEV; the lookup has already set the last error.
        result = kFontDataError;
    }
    TraceLine(u"DrvQueryFontData RetValue = %ld", static_cast<long>(result));
    TraceLeave(u"DrvQueryFontData");
    TraceElapsed(u"DrvQueryFontData");
    return result;
}

BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs)
{
    TraceEnter(u"DrvQueryAdvanceWidths");
    RenderPdev* pdev = RenderPdevOfHandle(dhpdev);
    // Only the PDEV is checked here; the font, glyph and width pointers go on as given.
    const BOOL result = pdev ? QueryDeviceAdvanceWidths(pdev, pfo, iMode, phg, pvWidths, cGlyphs) : FALSE;
    TraceLine(u"DrvQueryAdvanceWidths RetValue = %d", result);
    TraceLeave(u"DrvQueryAdvanceWidths");
    TraceElapsed(u"DrvQueryAdvanceWidths");
    return result;
}

ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo)
{
    TraceEnter(u"DrvGetGlyphMode");
    // Every device font is drawn from glyph bits, whatever the PDEV: a missing record is no failure here.
    auto* devobj = reinterpret_cast<DEVOBJ*>(dhpdev);
    auto* oem = devobj ? static_cast<COemPDEVUni*>(devobj->pdevOEM) : nullptr;
    // Repeats the lookup by hand because RenderPdevOf would set the last error, and a null pdev is
    // acceptable to this query.
    RenderPdev* pdev = oem && IsValidRenderPdev(oem->GetRenderPdev()) ? oem->GetRenderPdev() : nullptr;
    const ULONG result = GetDeviceGlyphMode(pdev, pfo);
    TraceLine(u"DrvGetGlyphMode RetValue = %ld", static_cast<long>(result));
    TraceLeave(u"DrvGetGlyphMode");
    TraceElapsed(u"DrvGetGlyphMode");
    return result;
}

// Documents, pages and escapes ---------------------------------------------------------------------------

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId)
{
    // The document and page hooks pass straight through, with no argument check or trace frame at
    // this level.
    return DocumentStartDoc(pso, pwszDocName, dwJobId);
}

BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl) { return DocumentEndDoc(pso, fl); }

BOOL DrvStartPage(SURFOBJ* pso) { return DocumentStartPage(pso); }

BOOL DrvSendPage(SURFOBJ* pso) { return DocumentSendPage(pso); }

ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut)
{
    // The document events' private escapes come often and are answered without a trace.
    Qvpf::CEscapeBase privateEscapes;
    // A nonzero answer ends the call. Zero means the escape was not answered here, so it goes on
    // to RenderEscape, and only then do trace lines appear.
    if (const ULONG answer = privateEscapes.Dispatch(pso, iEsc, cjIn, pvIn, cjOut, pvOut)) return answer;
    TraceEnter(u"DrvEscape");
    const ULONG result = RenderEscape(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
    // Printed as signed, so an answer of 0xFFFFFFFF shows as -1 in the trace while the caller
    // still gets the unsigned value.
    TraceLeave(u"DrvEscape RetValue = %ld", static_cast<long>(static_cast<LONG>(result)));
    TraceElapsed(u"DrvEscape");
    return result;
}

}  // namespace Qvrend
