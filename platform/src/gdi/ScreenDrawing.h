// What the GDI functions of screen and memory contexts share: one call's view of its context (the mapping of its
// logical coordinates to the canvas, its clip) and the engine's brushes, pens, fills and strokes made from the
// context's objects. Each call hands the pixels to the engine's own drawing (Drawing.cpp), the same code that
// draws a printer's bitmaps, with a clip made of what of the window is visible and the application's clip.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/Screen.h"
#include "qvplatform/Engine.h"
#include "win/gdidraw.h"

namespace qvp::gdi {

// Logical to device coordinates: the world transform, then the window-to-viewport mapping.
struct Mapping {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    void Apply(double x, double y, double* ox, double* oy) const
    {
        *ox = x * m11 + y * m21 + dx;
        *oy = x * m12 + y * m22 + dy;
    }
    bool AxisAligned() const { return m12 == 0 && m21 == 0; }
    double Scale() const { return std::sqrt(std::fabs(m11 * m22 - m12 * m21)); }
};

Mapping MappingOf(const DrawState& s);

inline LONG Round(double v)
{
    return LONG(std::clamp(std::floor(v + 0.5), double(INT_MIN / 32), double(INT_MAX / 32)));
}

// One call's view of a context: its state, its canvas and the canvas pixels it may touch.
struct Target {
    DrawState st;
    HGDIOBJ font = nullptr;
    HGDIOBJ brush = nullptr;
    Mapping map;
    Region clip;  // canvas coordinates
    ClipPtr clipObject;

    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    // What the call drew reaches a DIB section's own bits.
    ~Target()
    {
        if (st.target) st.target->Push();
    }

    bool Drawable() const { return st.target && !clip.Empty(); }
    SURFOBJ* So() const { return st.target->Surface(); }
    // A logical point on the canvas, in pixels and in 28.4 fixed point.
    POINT Canvas(double x, double y) const
    {
        double dx, dy;
        map.Apply(x, y, &dx, &dy);
        return {Round(dx) + st.origin.x, Round(dy) + st.origin.y};
    }
    POINTFIX Fix(double x, double y) const
    {
        double dx, dy;
        map.Apply(x, y, &dx, &dy);
        return {Round((dx + st.origin.x) * 16), Round((dy + st.origin.y) * 16)};
    }
    // A logical rectangle on the canvas (ordered; right and bottom exclusive).
    RECTL Box(const RECT& r) const
    {
        POINT a = Canvas(r.left, r.top), b = Canvas(r.right, r.bottom);
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    CLIPOBJ* Clip()
    {
        if (!clipObject) {
            int n = 0;
            const pixman_box32_t* boxes = clip.Boxes(&n);
            std::vector<RECTL> rects;
            rects.reserve(size_t(n));
            for (int i = 0; i < n; ++i) rects.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
            clipObject = MakeRectClip(rects);
        }
        return clipObject.get();
    }
};

// False (ERROR_INVALID_HANDLE) for a handle that is no context; a context without pixels is fine and draws
// nothing (Drawable is false).
bool Prepare(HDC hdc, Target* t);

// A brush for the engine from a GDI brush (or a system colour index + 1, as FillRect takes); null for a
// hollow brush.
BrushPtr EngineBrush(const Target& t, HGDIOBJ brush);

inline BrushPtr SolidBrush(COLORREF c) { return MakeSolidBrush(PixelOf(c & 0xFFFFFF), c & 0xFFFFFF); }

// The context's pen: null when hollow; its colour and its width in device pixels (0 or 1: cosmetic).
struct PenInfo {
    bool hollow = false;
    COLORREF color = 0;
    double width = 1;
    UINT style = PS_SOLID;
};
PenInfo PenOf(const Target& t);

inline MIX MixOf(int rop2) { return MIX(rop2 | (rop2 << 8)); }

// Fills a canvas rectangle through the call's clip with a brush and a ROP3 (PATCOPY by default).
void FillCanvasRect(Target& t, const RECTL& box, BRUSHOBJ* brush, DWORD rop = PATCOPY);

// A path of polygons (canvas 28.4 points) filled with a brush, or stroked with the pen.
using Figures = std::vector<RecordedPath::Figure>;
PathPtr BuildPath(const Target& t, const Figures& figures);
void FillFigures(Target& t, const Figures& figures, BRUSHOBJ* brush);
void StrokeFigures(Target& t, const Figures& figures);

// The state's path to change, under the table's lock: its own when no saved state or reader shares it, else a
// copy first. So a path of n points recorded step by step is built in time linear in n, not copied at each step.
RecordedPath& OwnPath(DrawState& s);
// The figure of the state's own path that the next segment joins: a new one starting at the current position
// when the path has none open.
RecordedPath::Figure& OpenFigure(DrawState& s);
// Appends figures to the context's open path instead of drawing them; false when no path is open.
bool RecordInPath(HDC hdc, const Figures& figures);
RecordedPath::Figure Poly(const POINT* pts, size_t n, bool closed);

// The region of a region handle, or null.
std::shared_ptr<Region> RegionOf(HRGN h);
// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int Complexity(const Region& r);
inline RECTL Ordered(int l, int t, int r, int b)
{
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Writes one pixel (0x00RRGGBB) into a packed row of 1, 4, 8, 16 (5-5-5), 24 or 32 bits, a colour of a table as
// its nearest entry.
void EncodePixel(WORD bitCount, const std::vector<uint32_t>& table, BYTE* row, LONG x, uint32_t rgb);
// The bytes of a packed row, padded to 32 bits.
inline size_t PackedStride(LONG width, WORD bitCount) { return (size_t(width) * bitCount + 31) / 32 * 4; }

// The largest DIB header there is (BITMAPV5HEADER): a header said to be longer is refused before anything after it
// is read.
constexpr DWORD kMostDibHeader = 124;
// The entries of the colour table that follows a DIB's header: biClrUsed (at most 256), or all that a depth of 8 bits
// or fewer has when 0.
size_t DibTableEntries(const BITMAPINFOHEADER& h);
// A DIB (header, colour table, bits) as ARGB pixels, top row first; false for a form not read.
bool DibPixels(const BITMAPINFO* bmi, const void* bits, std::vector<uint32_t>* argb, int* width, int* height);

// A stretch of the source rectangle `src` of `from` onto the destination rectangle `dst` (canvas pixels; either
// may run backwards, which mirrors), made by a stretch mode (SetStretchBltMode) for the part `area` of the
// destination: a canvas of the pixels that have source pixels behind them, *area narrowed to them; null when none
// have. Each target pixel costs the source pixels it stands for that exist, so no rectangle, however far it reaches,
// costs more than the pixels of the two bitmaps.
std::shared_ptr<Canvas> Stretched(const Canvas& from, const RECTL& dst, const RECTL& src, RECTL* area, int mode);

// A pattern brush's pixels as the engine's brush for the call's target: a monochrome pattern in the context's text
// colour (0 bits) and background colour (1 bits). Null when no memory is left for it.
BrushPtr PatternBrush(const Target& t, const Canvas& pattern);

}  // namespace qvp::gdi
