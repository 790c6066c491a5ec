// Bit-block transfers on screen and memory contexts: patterns, blits and stretches with raster operations, DIBs
// and icons drawn.
#include <algorithm>
#include <memory>

#include "gdi/ScreenDrawing.h"
#include "module/Pictures.h"
#include "qvplatform/Images.h"
#include "win/error.h"
#include "win/gdidraw.h"
#include "win/metrics.h"

using namespace qvp::gdi;

// Pixels --------------------------------------------------------------------------------------------------------

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    BrushPtr brush = EngineBrush(t, t.brush);
    if (!brush) brush = SolidBrush(0);
    FillCanvasRect(t, t.Box({x, y, x + w, y + h}), brush.get(), rop);
    return TRUE;
}

namespace {

// Windows' conversions between a monochrome bitmap and colour: a colour source gives white where it has the source
// context's background colour and black elsewhere; a monochrome source gives the target context's text colour for
// black and its background colour for white. The source rectangle's pixels (canvas coordinates) converted into a
// canvas of their own, the rectangle moved onto it; null when nothing needs converting or nothing is inside.
std::shared_ptr<Canvas> ConvertedSource(const Target& t, const Target& s, RECTL* src)
{
    const bool toMono = t.st.target->Monochrome() && !s.st.target->Monochrome();
    const bool fromMono = !t.st.target->Monochrome() && s.st.target->Monochrome();
    if (!toMono && !fromMono) return nullptr;
    const Canvas& from = *s.st.target;
    const LONG left = std::clamp(std::min(src->left, src->right), LONG(0), from.Width());
    const LONG right = std::clamp(std::max(src->left, src->right), LONG(0), from.Width());
    const LONG top = std::clamp(std::min(src->top, src->bottom), LONG(0), from.Height());
    const LONG bottom = std::clamp(std::max(src->top, src->bottom), LONG(0), from.Height());
    if (right <= left || bottom <= top) return nullptr;
    auto converted = Canvas::Make(right - left, bottom - top);
    if (!converted) return nullptr;
    const uint32_t back = PixelOf(s.st.back & 0xFFFFFF);
    const uint32_t black = PixelOf(t.st.text & 0xFFFFFF), white = PixelOf(t.st.back & 0xFFFFFF);
    for (LONG y = top; y < bottom; ++y) {
        uint32_t* out = converted->Row(y - top);
        for (LONG x = left; x < right; ++x) {
            const uint32_t p = from.Pixel(x, y);
            out[x - left] = toMono ? (p == back ? 0xFFFFFF : 0) : (p == 0 ? black : white);
        }
    }
    src->left -= left, src->right -= left, src->top -= top, src->bottom -= top;
    return converted;
}

}  // namespace

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop)
{
    Target t, s;
    const BYTE rop3 = BYTE((rop >> 16) & 0xFF);
    const bool usesSource = ((rop3 >> 2) ^ rop3) & 0x33;
    if (!Prepare(hdcDest, &t) || (usesSource && !Prepare(hdcSrc, &s))) return FALSE;
    if (!t.Drawable()) return TRUE;
    if (!usesSource) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    if (!s.st.target) return TRUE;
    POINT d0 = t.Canvas(xDest, yDest), d1 = t.Canvas(xDest + wDest, yDest + hDest);
    POINT s0 = s.Canvas(xSrc, ySrc), s1 = s.Canvas(xSrc + wSrc, ySrc + hSrc);
    RECTL dst{d0.x, d0.y, d1.x, d1.y}, src{s0.x, s0.y, s1.x, s1.y};
    const std::shared_ptr<Canvas> converted = ConvertedSource(t, s, &src);
    SURFOBJ* source = converted ? converted->Surface() : s.So();
    BrushPtr brush = EngineBrush(t, t.brush);
    if (!brush) brush = SolidBrush(0);
    const ROP4 rop4 = rop3 | (rop3 << 8);
    if (dst.right - dst.left == src.right - src.left && dst.bottom - dst.top == src.bottom - src.top &&
        dst.right > dst.left && dst.bottom > dst.top) {
        POINTL from{src.left, src.top};
        POINTL org{t.st.brushOrg.x + t.st.origin.x, t.st.brushOrg.y + t.st.origin.y};
        return EngBitBlt(t.So(), source, nullptr, t.Clip(), nullptr, &dst, &from, nullptr, brush.get(), &org, rop4);
    }
    // Stretched by the context's mode first, then put in place pixel for pixel, so that the raster operation sees
    // the pattern from the brush origin.
    RECTL area = Ordered(dst.left, dst.top, dst.right, dst.bottom);
    const RECTL visible = t.clip.Extents();
    area = {std::max(area.left, visible.left), std::max(area.top, visible.top), std::min(area.right, visible.right),
            std::min(area.bottom, visible.bottom)};
    const std::shared_ptr<Canvas> stretched =
        Stretched(converted ? *converted : *s.st.target, dst, src, &area, t.st.stretchMode);
    if (!stretched) return TRUE;
    POINTL from{0, 0};
    POINTL org{t.st.brushOrg.x + t.st.origin.x, t.st.brushOrg.y + t.st.origin.y};
    return EngBitBlt(t.So(), stretched->Surface(), nullptr, t.Clip(), nullptr, &area, &from, nullptr, brush.get(),
                     &org, rop4);
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop)
{
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    if (iUsage != DIB_RGB_COLORS || !DibPixels(lpbmi, lpBits, &argb, &w, &h)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto canvas = Canvas::Make(w, h);
    if (!canvas) return 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) canvas->Row(y)[x] = argb[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
    HDC source = OpenMemoryContext(canvas);
    // The source rectangle counts rows from the bottom for a bottom-up DIB.
    const int top = lpbmi->bmiHeader.biHeight > 0 ? h - ySrc - SrcHeight : ySrc;
    BOOL ok = StretchBlt(hdc, xDest, yDest, DestWidth, DestHeight, source, xSrc, top, SrcWidth, SrcHeight, rop);
    DeleteDC(source);
    return ok ? SrcHeight : 0;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags)
{
    (void)istepIfAniCur;
    auto image = qvp::GetImageData(hIcon);
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    if (!image || !qvp::pictures::Pixels(*image, &argb, &w, &h) || w <= 0 || h <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A size of 0 is the image's own, or the system's icon size with DI_DEFAULTSIZE.
    const int cx = cxWidth > 0 ? cxWidth : (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : w;
    const int cy = cyWidth > 0 ? cyWidth : (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : h;
    // The background brush is laid under the icon first, as Windows' off-screen drawing with it shows.
    if (hbrFlickerFreeDraw) {
        const RECT area{xLeft, yTop, xLeft + cx, yTop + cy};
        if (!FillRect(hdc, &area, hbrFlickerFreeDraw)) return FALSE;
    }
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    if (!t.Drawable() || !(diFlags & DI_NORMAL)) return TRUE;
    POINT at = t.Canvas(xLeft, yTop);
    RECTL area = {at.x, at.y, at.x + cx, at.y + cy};
    Region region = t.clip;
    region.Intersect(area);
    int n = 0;
    const pixman_box32_t* boxes = region.Boxes(&n);
    // DI_MASK ANDs the mask in: black where the icon is opaque. DI_IMAGE puts the colour image in: with the mask
    // too (DI_NORMAL) blended by its alpha, alone its colours over black where it is transparent.
    const bool mask = diFlags & DI_MASK, colour = diFlags & DI_IMAGE;
    for (int i = 0; i < n; ++i)
        for (LONG y = boxes[i].y1; y < boxes[i].y2; ++y)
            for (LONG x = boxes[i].x1; x < boxes[i].x2; ++x) {
                const int sx = int(int64_t(x - at.x) * w / cx), sy = int(int64_t(y - at.y) * h / cy);
                const uint32_t p = argb[size_t(sy) * size_t(w) + size_t(sx)];
                const uint32_t a = p >> 24;
                uint32_t& d = t.st.target->Row(y)[x];
                if (!colour) {
                    if (a >= 128) d = 0;
                    continue;
                }
                const uint32_t under = mask ? d : 0;
                if (mask && a == 0) continue;
                uint32_t out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const uint32_t s = (p >> shift) & 0xFF, o = (under >> shift) & 0xFF;
                    out |= ((s * a + o * (255 - a) + 127) / 255) << shift;
                }
                d = out;
            }
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon)
{
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL);
}
