// The drawing state of screen and memory contexts: memory contexts, saved states and the current objects; colours,
// modes and the brush origin; map modes, the world transform and the conversions between logical and device
// units.
#include <cmath>
#include <utility>

#include "gdi/DeviceContexts.h"
#include "gdi/ScreenDrawing.h"
#include "win/error.h"
#include "win/gdidraw.h"

using namespace qvp::gdi;

// Contexts ----------------------------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc)
{
    // A printer's context gives a memory context at the printer's resolution.
    int dpiX = 0, dpiY = 0;
    const bool printer = hdc && PrinterPage(hdc, &dpiX, &dpiY);
    // A null context is allowed. Any other that is not a printer's must be a known one; the state
    // itself is not wanted, only whether it can be read.
    if (hdc && !printer && !ReadDrawState(hdc, nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ObjectInfo stock;
    HGDIOBJ bitmap = MemoryStockBitmap();
    if (!bitmap || !DescribeObject(bitmap, &stock)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The resolutions are still zero here unless PrinterPage supplied them.
    return OpenMemoryContext(stock.bitmap, dpiX, dpiY);
}

int SaveDC(HDC hdc)
{
    int depth = SaveState(hdc);
    // A depth of zero means that nothing was saved, so it doubles as the failure value.
    if (!depth) SetLastError(ERROR_INVALID_HANDLE);
    return depth;
}

BOOL RestoreDC(HDC hdc, int nSavedDC) { return RestoreState(hdc, nSavedDC) ? TRUE : FALSE; }

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    DrawState s;
    HGDIOBJ font = nullptr, brush = nullptr;
    // Font and brush come back through their own parameters, whereas the pen, bitmap and palette
    // are read from the state.
    if (!ReadDrawState(hdc, &s, &font, &brush)) return nullptr;
    switch (type) {
    // A context in which nothing has been selected answers with the stock object for that type, so
    // null means an unknown type or context.
    case OBJ_PEN: return s.pen ? s.pen : GetStockObject(BLACK_PEN);
    case OBJ_BRUSH: return brush ? brush : GetStockObject(WHITE_BRUSH);
    case OBJ_FONT: return font ? font : GetStockObject(SYSTEM_FONT);
    case OBJ_BITMAP: return s.bitmap ? s.bitmap : MemoryStockBitmap();
    case OBJ_PAL: return s.palette ? s.palette : GetStockObject(DEFAULT_PALETTE);
    default: return nullptr;
    }
}

// State -------------------------------------------------------------------------------------------------------

namespace {

// Shared body of the setters: the callback changes one field and returns its former value. If the
// context cannot be changed the callback's result is never stored, and the failure value given by
// the caller comes back with the error set.
template <typename V, typename F>
V Swap(HDC hdc, V failure, F&& change)
{
    V old = failure;
    if (!ChangeDrawState(hdc, [&](DrawState& s) { old = change(s); })) SetLastError(ERROR_INVALID_HANDLE);
    return old;
}

// Counterpart of Swap for the getters. It works on a copy of the state and returns the failure
// value without setting an error.
template <typename V, typename F>
V Read(HDC hdc, V failure, F&& get)
{
    DrawState s;
    return ReadDrawState(hdc, &s) ? get(s) : failure;
}

}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    // Dropping the top byte keeps a stored colour from ever equalling CLR_INVALID, so a later
    // call's return value stays unambiguous. The other colour setters do the same.
    return Swap(hdc, CLR_INVALID, [&](DrawState& s) { return std::exchange(s.text, color & 0xFFFFFF); });
}
COLORREF GetTextColor(HDC hdc)
{
    return Read(hdc, CLR_INVALID, [](const DrawState& s) { return s.text; });
}
COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    return Swap(hdc, CLR_INVALID, [&](DrawState& s) { return std::exchange(s.back, color & 0xFFFFFF); });
}
COLORREF GetBkColor(HDC hdc)
{
    return Read(hdc, CLR_INVALID, [](const DrawState& s) { return s.back; });
}
int SetBkMode(HDC hdc, int mode)
{
    // Both valid modes are nonzero, which leaves zero free as the failure value. The check comes
    // first, so a bad mode leaves the context as it was.
    if (mode != OPAQUE && mode != TRANSPARENT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Swap(hdc, 0, [&](DrawState& s) { return std::exchange(s.backMode, mode); });
}
int GetBkMode(HDC hdc)
{
    return Read(hdc, 0, [](const DrawState& s) { return s.backMode; });
}
UINT SetTextAlign(HDC hdc, UINT align)
{
    // Zero is a valid alignment (left and top), so failure needs GDI_ERROR here instead of zero.
    return Swap(hdc, UINT(GDI_ERROR), [&](DrawState& s) { return std::exchange(s.align, align); });
}
UINT GetTextAlign(HDC hdc)
{
    return Read(hdc, UINT(GDI_ERROR), [](const DrawState& s) { return s.align; });
}
int SetROP2(HDC hdc, int rop2)
{
    // The valid operations form one unbroken range from 1 to 16, so two comparisons are enough and
    // zero can stand for failure.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Swap(hdc, 0, [&](DrawState& s) { return std::exchange(s.rop2, rop2); });
}
int GetROP2(HDC hdc)
{
    return Read(hdc, 0, [](const DrawState& s) { return s.rop2; });
}
int SetStretchBltMode(HDC hdc, int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Swap(hdc, 0, [&](DrawState& s) { return std::exchange(s.stretchMode, mode); });
}
int GetStretchBltMode(HDC hdc)
{
    return Read(hdc, 0, [](const DrawState& s) { return s.stretchMode; });
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF color)
{
    return Swap(hdc, CLR_INVALID, [&](DrawState& s) { return std::exchange(s.dcBrush, color & 0xFFFFFF); });
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color)
{
    return Swap(hdc, CLR_INVALID, [&](DrawState& s) { return std::exchange(s.dcPen, color & 0xFFFFFF); });
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    POINT old{};
    if (!ChangeDrawState(hdc, [&](DrawState& s) { old = std::exchange(s.brushOrg, POINT{x, y}); })) return FALSE;
    if (lppt) *lppt = old;
    return TRUE;
}

namespace {

// The isotropic mode keeps one scale on both axes: the viewport's extent shrinks on the axis that would scale
// more, keeping its signs.
void Isotropic(DrawState& s)
{
    // Only the isotropic mode is adjusted, and a zero window extent would divide by zero below.
    if (s.mapMode != MM_ISOTROPIC || !s.windowExt.cx || !s.windowExt.cy) return;
    const double sx = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
    const double sy = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
    const bool xSign = (s.viewportExt.cx < 0) != (s.windowExt.cx < 0);
    const bool ySign = (s.viewportExt.cy < 0) != (s.windowExt.cy < 0);
    // The smaller scale fits both axes: a window of 100 by 100 and a viewport of 200 by 50 give
    // scales of 2 and 0.5, so 0.5 is used and the viewport becomes 50 by 50.
    const double scale = std::min(sx, sy);
    s.viewportExt.cx = LONG(std::lround(scale * std::abs(s.windowExt.cx))) * (xSign ? -1 : 1);
    s.viewportExt.cy = LONG(std::lround(scale * std::abs(s.windowExt.cy))) * (ySign ? -1 : 1);
}

}  // namespace

int SetMapMode(HDC hdc, int iMode)
{
    if (iMode < MM_TEXT || iMode > MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Swap(hdc, 0, [&](DrawState& s) {
        const int old = s.mapMode;
        // The mode must be stored before Isotropic is called below, because that function checks
        // it.
        s.mapMode = iMode;
        // Units per inch of the fixed modes; their y axis points up.
        int perInch = 0;
        switch (iMode) {
        case MM_LOMETRIC: perInch = 254; break;
        case MM_HIMETRIC: perInch = 2540; break;
        case MM_LOENGLISH: perInch = 100; break;
        case MM_HIENGLISH: perInch = 1000; break;
        case MM_TWIPS: perInch = 1440; break;
        default: break;
        }
        if (iMode == MM_TEXT) {
            s.windowExt = {1, 1};
            s.viewportExt = {1, 1};
        } else if (perInch) {
            // One inch of logical units maps to one inch of device pixels. At 96 dots per inch
            // MM_LOENGLISH pairs 100 units with 96 pixels, and the negative height sends y = 100
            // to 96 pixels above the origin.
            s.windowExt = {perInch, perInch};
            s.viewportExt = {s.dpiX, -s.dpiY};
        } else if (old == MM_TEXT || (old >= MM_LOMETRIC && old <= MM_TWIPS)) {
            // The scaled modes start from the one before: here a unit a pixel.
            if (old == MM_TEXT) {
                s.windowExt = {1, 1};
                s.viewportExt = {1, 1};
            }
            // Coming from a fixed mode, the extents of that mode are kept as the starting scale;
            // this call does nothing when the new mode is anisotropic.
            Isotropic(s);
        }
        return old;
    });
}

int GetMapMode(HDC hdc)
{
    return Read(hdc, 0, [](const DrawState& s) { return s.mapMode; });
}

namespace {

// Common body of the four origin setters: the pointer to member picks the window or viewport
// origin, and offset chooses between adding to the old value and replacing it. The former origin
// is returned if asked for.
BOOL SetPoint(HDC hdc, POINT DrawState::*member, POINT value, bool offset, LPPOINT old)
{
    POINT was{};
    if (!ChangeDrawState(hdc, [&](DrawState& s) {
            was = s.*member;
            s.*member = offset ? POINT{was.x + value.x, was.y + value.y} : value;
        })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (old) *old = was;
    return TRUE;
}

BOOL SetExtent(HDC hdc, bool viewport, int x, int y, LPSIZE old)
{
    // The extents form a ratio in which the window's is the divisor, so a zero on either axis is
    // refused before the context is touched.
    if (x == 0 || y == 0) return FALSE;
    SIZE was{};
    bool ok = false;
    if (!ChangeDrawState(hdc, [&](DrawState& s) {
            // Taken before any change, so the caller gets the former extent even in a fixed mode,
            // where the call changes nothing.
            was = viewport ? s.viewportExt : s.windowExt;
            // Only the scaled modes take extents; the others keep theirs and succeed.
            if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) {
                ok = true;
                return;
            }
            (viewport ? s.viewportExt : s.windowExt) = SIZE{x, y};
            // In the isotropic mode a new window extent also refits the viewport, so the stored
            // viewport can differ from the one the application set.
            Isotropic(s);
            ok = true;
        })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (old) *old = was;
    return ok;
}

}  // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    return SetPoint(hdc, &DrawState::windowOrg, {x, y}, false, lppt);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    return SetPoint(hdc, &DrawState::viewportOrg, {x, y}, false, lppt);
}
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    return SetPoint(hdc, &DrawState::viewportOrg, {x, y}, true, lppt);
}
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    return SetPoint(hdc, &DrawState::windowOrg, {x, y}, true, lppt);
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) { return SetExtent(hdc, false, x, y, lpsz); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) { return SetExtent(hdc, true, x, y, lpsz); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppoint)
{
    DrawState s;
    if (!lppoint || !ReadDrawState(hdc, &s)) return FALSE;
    *lppoint = s.viewportOrg;
    return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppoint)
{
    DrawState s;
    if (!lppoint || !ReadDrawState(hdc, &s)) return FALSE;
    *lppoint = s.windowOrg;
    return TRUE;
}

BOOL SetWorldTransform(HDC hdc, const XFORM* lpxf)
{
    // A transform with a zero determinant flattens the plane and has no inverse, which DPtoLP
    // needs. The graphics mode must have been switched to GM_ADVANCED beforehand.
    if (!lpxf || GetGraphicsMode(hdc) != GM_ADVANCED || lpxf->eM11 * lpxf->eM22 - lpxf->eM12 * lpxf->eM21 == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ChangeDrawState(hdc, [&](DrawState& s) { s.world = *lpxf; }) ? TRUE : FALSE;
}

BOOL GetWorldTransform(HDC hdc, LPXFORM lpxf)
{
    DrawState s;
    if (!lpxf || !ReadDrawState(hdc, &s)) return FALSE;
    *lpxf = s.world;
    return TRUE;
}

namespace {

// a then b.
XFORM Multiply(const XFORM& a, const XFORM& b)
{
    return XFORM{a.eM11 * b.eM11 + a.eM12 * b.eM21,       a.eM11 * b.eM12 + a.eM12 * b.eM22,
                 a.eM21 * b.eM11 + a.eM22 * b.eM21,       a.eM21 * b.eM12 + a.eM22 * b.eM22,
                 a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}

}  // namespace

BOOL CombineTransform(LPXFORM lpxfResult, const XFORM* lpxf1, const XFORM* lpxf2)
{
    if (!lpxfResult || !lpxf1 || !lpxf2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The product goes into a local first, so the result may be the same object as either input,
    // and it stays untouched if a value overflows.
    const XFORM x = Multiply(*lpxf1, *lpxf2);
    for (FLOAT v : {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy})
        if (!std::isfinite(v)) {
            SetLastError(ERROR_ARITHMETIC_OVERFLOW);
            return FALSE;
        }
    *lpxfResult = x;
    return TRUE;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode)
{
    // The identity mode ignores lpxf, so null is accepted there and nowhere else.
    if (GetGraphicsMode(hdc) != GM_ADVANCED || (mode != MWT_IDENTITY && !lpxf) || mode < MWT_IDENTITY ||
        mode > MWT_RIGHTMULTIPLY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto multiply = Multiply;
    return ChangeDrawState(hdc,
                           [&](DrawState& s) {
                               // A left multiply applies the new transform before the present one,
                               // a right multiply after it. With a world that doubles x and a new
                               // shift of 10, left gives 2x + 20 and right gives 2x + 10.
                               if (mode == MWT_IDENTITY) s.world = XFORM{1, 0, 0, 1, 0, 0};
                               else if (mode == MWT_LEFTMULTIPLY) s.world = multiply(*lpxf, s.world);
                               else s.world = multiply(s.world, *lpxf);
                           })
               ? TRUE
               : FALSE;
}

BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c)
{
    DrawState s;
    // With a count of zero or less there is nothing to convert, and the call succeeds even with a
    // null array.
    if (!ReadDrawState(hdc, &s) || (c > 0 && !lppt)) return FALSE;
    // The mapping is worked out once from the state as it is now and used for the whole array,
    // which is converted in place.
    Mapping m = MappingOf(s);
    for (int i = 0; i < c; ++i) {
        double x, y;
        m.Apply(lppt[i].x, lppt[i].y, &x, &y);
        lppt[i] = {Round(x), Round(y)};
    }
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c)
{
    DrawState s;
    if (!ReadDrawState(hdc, &s) || (c > 0 && !lppt)) return FALSE;
    Mapping m = MappingOf(s);
    const double det = m.m11 * m.m22 - m.m12 * m.m21;
    // Without an inverse the call fails before any point has been written.
    if (det == 0) return FALSE;
    for (int i = 0; i < c; ++i) {
        // Undoes LPtoDP: the offset is taken off first, then the inverse matrix applied. With m11
        // = 2, m22 = -2 and dx = 10, device point (30, -20) becomes (20, -20), the determinant is
        // -4 and the result is (10, 10). Both directions round to whole units, so a round trip
        // need not return exactly the same point.
        const double x = lppt[i].x - m.dx, y = lppt[i].y - m.dy;
        lppt[i] = {Round((x * m.m22 - y * m.m21) / det), Round((y * m.m11 - x * m.m12) / det)};
    }
    return TRUE;
}
