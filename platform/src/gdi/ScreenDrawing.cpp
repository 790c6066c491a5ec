// GDI on screen and memory device contexts: each call maps its logical coordinates to the context's canvas and
// hands the pixels to the engine's own drawing (Drawing.cpp), the same code that draws a printer's bitmaps, with
// a clip made of what of the window is visible and the application's clip.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "gdi/DeviceContexts.h"
#include "gdi/Screen.h"
#include "gdi/ScreenFonts.h"
#include "module/Pictures.h"
#include "qvplatform/Engine.h"
#include "qvplatform/Images.h"
#include "qvplatform/LargeBlocks.h"
#include "win/error.h"
#include "win/gdidraw.h"
#include "win/metrics.h"

namespace qvp::gdi {

namespace {

std::atomic<std::size_t> g_canvases{0};

}  // namespace

std::shared_ptr<Canvas> Canvas::Make(LONG width, LONG height, bool bottomUp)
{
    return Make(width, height, bottomUp, false);
}

std::shared_ptr<Canvas> Canvas::MakeFilled(LONG width, LONG height, uint32_t rgb)
{
    // From 256 KiB on, the faults of its small pages cost more than one large page.
    constexpr int64_t kOwnBitsFrom = int64_t{256} << 10;
    auto c = Make(width, height, false, int64_t(width) * height * 4 >= kOwnBitsFrom);
    if (c) c->Fill(rgb);
    return c;
}

std::shared_ptr<Canvas> Canvas::Make(LONG width, LONG height, bool bottomUp, bool ownBits)
{
    if (!DrawLibrariesReady() || width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 30))
        return nullptr;
    std::shared_ptr<Canvas> c(new Canvas);
    if (ownBits) {
        c->bits_ = qvp::AllocateMappedBlock(size_t(width) * size_t(height) * 4, false);
        if (!c->bits_) return nullptr;
    }
    c->surf_ = SurfaceOf(EngCreateBitmap(SIZEL{width, height}, 0, BMF_32BPP, bottomUp ? 0 : BMF_TOPDOWN, c->bits_));
    if (!c->surf_) return nullptr;
    c->so_ = EngLockSurface(c->surf_);
    if (!bottomUp) {
        c->cairo_ = DrawLib().cairo_image_surface_create_for_data(static_cast<unsigned char*>(c->so_->pvScan0),
                                                                  CAIRO_FORMAT_RGB24, width, height, c->so_->lDelta);
        if (DrawLib().cairo_surface_status(c->cairo_) != CAIRO_STATUS_SUCCESS) return nullptr;
    }
    ++g_canvases;
    return c;
}

Canvas::~Canvas()
{
    if (cairo_) DrawLib().cairo_surface_destroy(cairo_);
    if (so_) EngUnlockSurface(so_);
    if (surf_) EngDeleteSurface(surf_);
    qvp::FreeBlock(bits_);
    if (so_ && (!cairo_ || DrawLib().cairo_surface_status(cairo_) == CAIRO_STATUS_SUCCESS)) --g_canvases;
}

void Canvas::Fill(uint32_t rgb)
{
    for (LONG y = 0; y < Height(); ++y) std::fill(Row(y), Row(y) + Width(), rgb);
}

void Canvas::Flush() const
{
    if (cairo_) DrawLib().cairo_surface_flush(cairo_);
}

void Canvas::MarkDirty() const
{
    if (cairo_) DrawLib().cairo_surface_mark_dirty(cairo_);
}

std::size_t LiveCanvasCount() { return g_canvases.load(); }

namespace {

// The table entry nearest a colour (the first of equals), as GDI maps a colour into a palette DIB.
uint32_t Nearest(const std::vector<uint32_t>& table, uint32_t rgb)
{
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < table.size(); ++i) {
        int64_t d = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int64_t delta = int64_t((table[i] >> shift) & 0xFF) - int64_t((rgb >> shift) & 0xFF);
            d += delta * delta;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = uint32_t(i);
            if (d == 0) break;
        }
    }
    return best;
}

// One pixel of a packed row of 1, 4, 8, 16 (5-5-5), 24 or 32 bits (BGR byte order), as 0x00RRGGBB.
uint32_t DecodePixel(WORD bitCount, const std::vector<uint32_t>& table, const BYTE* row, LONG x)
{
    auto entry = [&](uint32_t i) { return i < table.size() ? table[i] : 0u; };
    switch (bitCount) {
    case 1: return entry((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return entry((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    case 8: return entry(row[x]);
    case 16: {
        const uint32_t v = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
        auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
        return (five((v >> 10) & 31) << 16) | (five((v >> 5) & 31) << 8) | five(v & 31);
    }
    case 24: return (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
    default: return (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 1]) << 8) | row[4 * x];
    }
}

void EncodePixel(WORD bitCount, const std::vector<uint32_t>& table, BYTE* row, LONG x, uint32_t rgb)
{
    const BYTE r = BYTE(rgb >> 16), g = BYTE(rgb >> 8), b = BYTE(rgb);
    switch (bitCount) {
    case 1: {
        const BYTE bit = BYTE(0x80 >> (x & 7));
        row[x >> 3] = Nearest(table, rgb) ? BYTE(row[x >> 3] | bit) : BYTE(row[x >> 3] & ~bit);
        return;
    }
    case 4: {
        const BYTE i = BYTE(Nearest(table, rgb));
        row[x >> 1] = (x & 1) ? BYTE((row[x >> 1] & 0xF0) | i) : BYTE((row[x >> 1] & 0x0F) | (i << 4));
        return;
    }
    case 8: row[x] = BYTE(Nearest(table, rgb)); return;
    case 16: {
        const uint32_t v = (uint32_t(r >> 3) << 10) | (uint32_t(g >> 3) << 5) | uint32_t(b >> 3);
        row[2 * x] = BYTE(v);
        row[2 * x + 1] = BYTE(v >> 8);
        return;
    }
    case 24: row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r; return;
    default: row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r, row[4 * x + 3] = 0; return;
    }
}

size_t PackedStride(LONG width, WORD bitCount) { return (size_t(width) * bitCount + 31) / 32 * 4; }

}  // namespace

void Canvas::AttachPacked(WORD bitCount, std::vector<uint32_t> table, bool bottomUp)
{
    auto p = std::make_unique<PackedBits>();
    p->bitCount = bitCount;
    p->bottomUp = bottomUp;
    p->table = std::move(table);
    p->stride = PackedStride(Width(), bitCount);
    p->data.assign(p->stride * size_t(Height()), 0);
    packed_ = std::move(p);
    Pull();
}

void Canvas::Pull() const
{
    if (!packed_) return;
    PackedBits& p = *packed_;
    p.seen.resize(size_t(Width()) * size_t(Height()));
    for (LONG y = 0; y < Height(); ++y) {
        const BYTE* row = p.data.data() + p.stride * size_t(p.bottomUp ? Height() - 1 - y : y);
        uint32_t* out = Row(y);
        uint32_t* seen = p.seen.data() + size_t(y) * size_t(Width());
        for (LONG x = 0; x < Width(); ++x) out[x] = seen[x] = DecodePixel(p.bitCount, p.table, row, x);
    }
}

void Canvas::Push() const
{
    if (monochrome_) {
        // The nearer of black and white: white when the channels add up to more than half of their range.
        for (LONG y = 0; y < Height(); ++y) {
            uint32_t* row = Row(y);
            for (LONG x = 0; x < Width(); ++x) {
                const uint32_t p = row[x];
                row[x] = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 382 ? 0xFFFFFF : 0;
            }
        }
        return;
    }
    if (!packed_ || packed_->seen.size() != size_t(Width()) * size_t(Height())) return;
    PackedBits& p = *packed_;
    for (LONG y = 0; y < Height(); ++y) {
        BYTE* row = p.data.data() + p.stride * size_t(p.bottomUp ? Height() - 1 - y : y);
        const uint32_t* in = Row(y);
        uint32_t* seen = p.seen.data() + size_t(y) * size_t(Width());
        for (LONG x = 0; x < Width(); ++x)
            if ((in[x] & 0xFFFFFF) != seen[x]) {
                EncodePixel(p.bitCount, p.table, row, x, in[x] & 0xFFFFFF);
                seen[x] = DecodePixel(p.bitCount, p.table, row, x);
            }
    }
}

HGDIOBJ MemoryStockBitmap()
{
    // The 1 × 1 bitmap every memory context starts with; a stock object for the process.
    static HGDIOBJ stock = [] {
        auto canvas = Canvas::Make(1, 1);
        if (canvas) --g_canvases;  // lives for the process: not a leak
        return canvas ? AddBitmapObject(canvas, true) : nullptr;
    }();
    return stock;
}

namespace {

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

Mapping MappingOf(const DrawState& s)
{
    const double sx = double(s.viewportExt.cx) / (s.windowExt.cx ? s.windowExt.cx : 1);
    const double sy = double(s.viewportExt.cy) / (s.windowExt.cy ? s.windowExt.cy : 1);
    const XFORM& w = s.world;
    Mapping m;
    m.m11 = w.eM11 * sx;
    m.m12 = w.eM12 * sy;
    m.m21 = w.eM21 * sx;
    m.m22 = w.eM22 * sy;
    m.dx = (w.eDx - s.windowOrg.x) * sx + s.viewportOrg.x;
    m.dy = (w.eDy - s.windowOrg.y) * sy + s.viewportOrg.y;
    return m;
}

LONG Round(double v) { return LONG(std::clamp(std::floor(v + 0.5), double(INT_MIN / 32), double(INT_MAX / 32))); }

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
bool Prepare(HDC hdc, Target* t)
{
    if (!ReadDrawState(hdc, &t->st, &t->font, &t->brush)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    t->map = MappingOf(t->st);
    if (!t->st.target) return true;
    t->st.target->Pull();
    t->clip.Reset({0, 0, t->st.target->Width(), t->st.target->Height()});
    if (t->st.visible) t->clip.Intersect(*t->st.visible);
    if (t->st.clip) {
        Region app = *t->st.clip;
        app.Translate(t->st.origin.x, t->st.origin.y);
        t->clip.Intersect(app);
    }
    return true;
}

// A brush for the engine from a GDI brush (or a system colour index + 1, as FillRect takes); null for a
// hollow brush.
BrushPtr EngineBrush(const Target& t, HGDIOBJ brush)
{
    auto v = reinterpret_cast<uintptr_t>(brush);
    if (v > 0 && v <= 31) {
        COLORREF c = GetSysColor(int(v - 1));
        return MakeSolidBrush(PixelOf(c), c);
    }
    if (brush == GetStockObject(DC_BRUSH)) return MakeSolidBrush(PixelOf(t.st.dcBrush), t.st.dcBrush);
    ObjectInfo info;
    if (!brush) brush = GetStockObject(WHITE_BRUSH);
    if (!DescribeObject(brush, &info) || info.kind != ObjectKind::Brush || info.brush.lbStyle == BS_NULL)
        return nullptr;
    const COLORREF c = info.brush.lbColor & 0xFFFFFF;
    if (info.brush.lbStyle == BS_HATCHED) return MakeHatchBrush(t.So(), ULONG(info.brush.lbHatch), PixelOf(c), c);
    return MakeSolidBrush(PixelOf(c), c);
}

BrushPtr SolidBrush(COLORREF c) { return MakeSolidBrush(PixelOf(c & 0xFFFFFF), c & 0xFFFFFF); }

// The context's pen: null when hollow; its colour and its width in device pixels (0 or 1: cosmetic).
struct PenInfo {
    bool hollow = false;
    COLORREF color = 0;
    double width = 1;
    UINT style = PS_SOLID;
};
PenInfo PenOf(const Target& t)
{
    PenInfo p;
    if (t.st.pen == GetStockObject(DC_PEN)) {
        p.color = t.st.dcPen;
        return p;
    }
    ObjectInfo info;
    if (!t.st.pen || !DescribeObject(t.st.pen, &info) || info.kind != ObjectKind::Pen) return p;
    p.style = info.pen.lopnStyle & 0x0F;
    p.hollow = p.style == PS_NULL;
    p.color = info.pen.lopnColor & 0xFFFFFF;
    p.width = info.pen.lopnWidth.x > 1 ? info.pen.lopnWidth.x * t.map.Scale() : 1;
    return p;
}

MIX MixOf(int rop2) { return MIX(rop2 | (rop2 << 8)); }

void FillCanvasRect(Target& t, const RECTL& box, BRUSHOBJ* brush, DWORD rop = PATCOPY)
{
    if (!t.Drawable() || !brush || box.left >= box.right || box.top >= box.bottom) return;
    if (rop == PATCOPY && brush->iSolidColor != 0xFFFFFFFF) {
        // A solid colour copied: the rows are filled directly, the common case of every background.
        Region area = t.clip;
        area.Intersect(box);
        int n = 0;
        const pixman_box32_t* boxes = area.Boxes(&n);
        for (int i = 0; i < n; ++i)
            for (LONG y = boxes[i].y1; y < boxes[i].y2; ++y)
                std::fill(t.st.target->Row(y) + boxes[i].x1, t.st.target->Row(y) + boxes[i].x2, brush->iSolidColor);
        return;
    }
    RECTL r = box;
    POINTL org{t.st.brushOrg.x + t.st.origin.x, t.st.brushOrg.y + t.st.origin.y};
    const ROP4 rop3 = (rop >> 16) & 0xFF;
    EngBitBlt(t.So(), nullptr, nullptr, t.Clip(), nullptr, &r, nullptr, nullptr, brush, &org, rop3 | (rop3 << 8));
}

// A path of polygons (canvas 28.4 points) filled with a brush, or stroked with the pen.
using Figures = std::vector<RecordedPath::Figure>;

PathPtr BuildPath(const Target& t, const Figures& figures)
{
    PathPtr path = MakePath();
    for (const auto& f : figures) {
        if (f.points.empty()) continue;
        PATHOBJ_bMoveTo(path.get(), t.Fix(f.points[0].x, f.points[0].y));
        size_t i = 1;
        while (i < f.points.size()) {
            if (i - 1 < f.bezier.size() && f.bezier[i - 1] && i + 2 < f.points.size()) {
                POINTFIX three[3] = {t.Fix(f.points[i].x, f.points[i].y), t.Fix(f.points[i + 1].x, f.points[i + 1].y),
                                     t.Fix(f.points[i + 2].x, f.points[i + 2].y)};
                PATHOBJ_bPolyBezierTo(path.get(), three, 3);
                i += 3;
                continue;
            }
            POINTFIX p = t.Fix(f.points[i].x, f.points[i].y);
            PATHOBJ_bPolyLineTo(path.get(), &p, 1);
            ++i;
        }
        if (f.closed) PATHOBJ_bCloseFigure(path.get());
    }
    return path;
}

void FillFigures(Target& t, const Figures& figures, BRUSHOBJ* brush)
{
    if (!t.Drawable() || !brush) return;
    PathPtr path = BuildPath(t, figures);
    POINTL org{t.st.brushOrg.x + t.st.origin.x, t.st.brushOrg.y + t.st.origin.y};
    EngFillPath(t.So(), path.get(), t.Clip(), brush, &org, MixOf(R2_COPYPEN), FP_ALTERNATEMODE);
}

void StrokeFigures(Target& t, const Figures& figures)
{
    PenInfo pen = PenOf(t);
    if (!t.Drawable() || pen.hollow) return;
    BrushPtr brush = SolidBrush(pen.color);
    PathPtr path = BuildPath(t, figures);
    LINEATTRS la{};
    FLOAT_LONG dash[6];
    if (pen.width > 1) {
        la.fl = LA_GEOMETRIC;
        la.iJoin = JOIN_ROUND;
        la.iEndCap = ENDCAP_ROUND;
        la.elWidth.e = FLOATL(pen.width);
        la.eMiterLimit = 10;
    } else {
        // Cosmetic styles in pixels, as GDI's dashes and dots.
        static const LONG kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                          kDashDotDot[] = {9, 3, 3, 3, 3, 3};
        const LONG* style = nullptr;
        ULONG n = 0;
        switch (pen.style) {
        case PS_DASH: style = kDash, n = 2; break;
        case PS_DOT: style = kDot, n = 2; break;
        case PS_DASHDOT: style = kDashDot, n = 4; break;
        case PS_DASHDOTDOT: style = kDashDotDot, n = 6; break;
        default: break;
        }
        for (ULONG i = 0; i < n; ++i) dash[i].l = style[i];
        la.cstyle = n;
        la.pstyle = n ? dash : nullptr;
        la.elWidth.l = 1;
    }
    EngStrokePath(t.So(), path.get(), t.Clip(), nullptr, brush.get(), nullptr, &la, MixOf(t.st.rop2));
}

// The state's path to change, under the table's lock: its own when no saved state or reader shares it, else a
// copy first. So a path of n points recorded step by step is built in time linear in n, not copied at each step.
RecordedPath& OwnPath(DrawState& s)
{
    if (!s.path || s.path.use_count() > 1) s.path = std::make_shared<RecordedPath>(s.path ? *s.path : RecordedPath());
    // Every recorded path is made as a RecordedPath that is not const (here and by BeginPath).
    return const_cast<RecordedPath&>(*s.path);
}

// Appends figures to the context's open path instead of drawing them; false when no path is open.
bool RecordInPath(HDC hdc, const Figures& figures)
{
    bool open = false;
    ChangeDrawState(hdc, [&](DrawState& s) {
        if (!s.pathOpen) return;
        open = true;
        RecordedPath& path = OwnPath(s);
        for (const auto& f : figures) path.figures.push_back(f);
    });
    return open;
}

RecordedPath::Figure Poly(const POINT* pts, size_t n, bool closed)
{
    RecordedPath::Figure f;
    f.points.assign(pts, pts + n);
    f.closed = closed;
    return f;
}

// Four Béziers around the ellipse in a box (logical units).
RecordedPath::Figure EllipseFigure(double l, double t, double r, double b)
{
    const double k = 0.5522847498;
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    auto p = [](double x, double y) { return POINT{LONG(std::lround(x)), LONG(std::lround(y))}; };
    RecordedPath::Figure f;
    f.points = {p(cx + rx, cy),          p(cx + rx, cy + k * ry), p(cx + k * rx, cy + ry), p(cx, cy + ry),
                p(cx - k * rx, cy + ry), p(cx - rx, cy + k * ry), p(cx - rx, cy),          p(cx - rx, cy - k * ry),
                p(cx - k * rx, cy - ry), p(cx, cy - ry),          p(cx + k * rx, cy - ry), p(cx + rx, cy - k * ry),
                p(cx + rx, cy)};
    f.bezier.assign(12, 1);
    f.closed = true;
    return f;
}

// Windows' shapes: the pen draws the outline on the pixels just inside the right and bottom edges, the brush
// fills the inside.
BOOL Shape(HDC hdc, const RecordedPath::Figure& outline, bool fill)
{
    if (RecordInPath(hdc, {outline})) return TRUE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    if (fill) {
        BrushPtr brush = EngineBrush(t, t.brush);
        FillFigures(t, {outline}, brush.get());
    }
    StrokeFigures(t, {outline});
    return TRUE;
}

// The font object the engine draws a measured font with, kept while the process draws with it.
FONTOBJ* EngineFont(const MeasuredFont& m, FLONG sims)
{
    static std::mutex lock;
    static auto* cache = new std::map<std::tuple<const GlyphSource*, double, FLONG>, FontPtr>;
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_tuple(m.source.get(), m.scale, sims);
    auto it = cache->find(key);
    if (it != cache->end()) return it->second.get();
    if (cache->size() > 64) cache->clear();
    XFORML x{FLOATL(m.scale), 0, 0, FLOATL(-m.scale), 0, 0};
    FontPtr font = MakeFont(m.source, x, sims, 0, SIZE{96, 96});
    FONTOBJ* raw = font.get();
    if (font) (*cache)[key] = std::move(font);
    return raw;
}

// Draws a laid-out text at a canvas baseline point; underline as the font asks. `text` names the characters
// for the engine's string when each glyph stands for one code unit.
void DrawGlyphs(Target& t, const MeasuredFont& m, const LOGFONTW& lf, std::u16string_view text,
                const ShapedText& laid, POINT baseline, COLORREF color)
{
    if (!t.Drawable() || !m.source || laid.glyphs.empty()) return;
    FLONG sims = 0;
    if (lf.lfWeight >= FW_SEMIBOLD && !m.source->Face().bold) sims |= FO_SIM_BOLD;
    if (lf.lfItalic && !m.source->Face().italic) sims |= FO_SIM_ITALIC;
    FONTOBJ* font = EngineFont(m, sims);
    if (!font) return;
    std::vector<HGLYPH> glyphs;
    std::vector<POINTFIX> positions;
    for (const ShapedText::Glyph& g : laid.glyphs) {
        glyphs.push_back(g.index);
        positions.push_back({(baseline.x + g.x) * 16, (baseline.y + g.y) * 16});
    }
    const LONG x = baseline.x + laid.Width();
    StringPtr str =
        MakePlacedString(font, glyphs, positions, glyphs.size() == text.size() ? text : std::u16string_view());
    if (!str) return;
    BrushPtr fore = SolidBrush(color);
    RECTL extra[3] = {};
    int n = 0;
    const LONG thick = std::max<LONG>(1, m.metrics.tmHeight / 14);
    if (lf.lfUnderline) extra[n++] = {baseline.x, baseline.y + 1, x, baseline.y + 1 + thick};
    if (lf.lfStrikeOut) {
        LONG y = baseline.y - m.metrics.tmAscent / 3;
        extra[n++] = {baseline.x, y, x, y + thick};
    }
    EngTextOut(t.So(), str.get(), font, t.Clip(), n ? extra : nullptr, nullptr, fore.get(), nullptr, nullptr,
               MixOf(R2_COPYPEN));
}

// While a path is open: the outlines of a laid-out text's glyphs, its baseline starting at a logical point, join
// the path (nothing is painted); false when no path is open.
bool RecordTextInPath(HDC hdc, const MeasuredFont& m, const ShapedText& laid, double left, double baseline)
{
    DrawState s;
    if (!ReadDrawState(hdc, &s) || !s.pathOpen) return false;
    Figures figures;
    if (m.source) {
        // A face's glyph slot is shared: outlines are read one at a time.
        static std::mutex reading;
        std::lock_guard<std::mutex> guard(reading);
        GlyphOutline outline;
        for (const ShapedText::Glyph& g : laid.glyphs) {
            if (!m.source->Outline(g.index, &outline)) continue;
            const double ox = left + g.x, oy = baseline + g.y;
            size_t k = 0;
            auto at = [&](size_t i) {
                const GlyphOutline::Point& p = outline.points[i];
                return POINT{Round(ox + p.x * m.scale), Round(oy - p.y * m.scale)};
            };
            for (GlyphOutline::Op op : outline.ops) {
                switch (op) {
                case GlyphOutline::Op::Move: figures.push_back({{at(k++)}, {}, false}); break;
                case GlyphOutline::Op::Line:
                    if (figures.empty()) break;
                    figures.back().points.push_back(at(k++));
                    figures.back().bezier.push_back(0);
                    break;
                case GlyphOutline::Op::Cubic:
                    if (figures.empty()) break;
                    for (int j = 0; j < 3; ++j) {
                        figures.back().points.push_back(at(k++));
                        figures.back().bezier.push_back(1);
                    }
                    break;
                case GlyphOutline::Op::Close:
                    if (!figures.empty()) figures.back().closed = true;
                    break;
                }
            }
        }
    }
    return RecordInPath(hdc, figures);
}

LOGFONTW FontOf(const Target& t)
{
    LOGFONTW lf{};
    if (!t.font || !FontRecord(t.font, &lf)) FontRecord(GetStockObject(SYSTEM_FONT), &lf);
    return lf;
}

}  // namespace

void FillDeviceRect(HDC hdc, const RECT& rc, COLORREF color)
{
    Target t;
    if (!Prepare(hdc, &t) || !t.Drawable()) return;
    BrushPtr brush = SolidBrush(color);
    RECTL box{rc.left + t.st.origin.x, rc.top + t.st.origin.y, rc.right + t.st.origin.x, rc.bottom + t.st.origin.y};
    FillCanvasRect(t, box, brush.get());
}

bool DrawTextRun(HDC hdc, int x, int y, std::u16string_view text, LONG underlineFrom, LONG underlineTo)
{
    Target t;
    if (!Prepare(hdc, &t)) return false;
    auto m = ContextFont(hdc);
    if (!m) return true;
    if (t.st.pathOpen) {
        RecordTextInPath(hdc, *m, m->Shape(text), x, y + m->metrics.tmAscent);
        return true;
    }
    if (!t.Drawable()) return true;
    LOGFONTW lf = FontOf(t);
    POINT origin = t.Canvas(x, y);
    const ShapedText laid = m->Shape(text);
    const LONG width = laid.Width();
    if (t.st.backMode == OPAQUE) {
        BrushPtr back = SolidBrush(t.st.back);
        FillCanvasRect(t, {origin.x, origin.y, origin.x + width, origin.y + m->metrics.tmHeight}, back.get());
    }
    POINT baseline{origin.x, origin.y + m->metrics.tmAscent};
    DrawGlyphs(t, *m, lf, text, laid, baseline, t.st.text);
    if (underlineTo > underlineFrom) {
        BrushPtr fore = SolidBrush(t.st.text);
        FillCanvasRect(t, {origin.x + underlineFrom, baseline.y + 1, origin.x + underlineTo, baseline.y + 2},
                       fore.get());
    }
    return true;
}

}  // namespace qvp::gdi

using namespace qvp::gdi;
using qvp::gdi::Target;

// Contexts ----------------------------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc)
{
    // A printer's context gives a memory context at the printer's resolution.
    int dpiX = 0, dpiY = 0;
    const bool printer = hdc && PrinterPage(hdc, &dpiX, &dpiY);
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
    return OpenMemoryContext(stock.bitmap, dpiX, dpiY);
}

int SaveDC(HDC hdc)
{
    int depth = SaveState(hdc);
    if (!depth) SetLastError(ERROR_INVALID_HANDLE);
    return depth;
}

BOOL RestoreDC(HDC hdc, int nSavedDC) { return RestoreState(hdc, nSavedDC) ? TRUE : FALSE; }

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    DrawState s;
    HGDIOBJ font = nullptr, brush = nullptr;
    if (!ReadDrawState(hdc, &s, &font, &brush)) return nullptr;
    switch (type) {
    case OBJ_PEN: return s.pen ? s.pen : GetStockObject(BLACK_PEN);
    case OBJ_BRUSH: return brush ? brush : GetStockObject(WHITE_BRUSH);
    case OBJ_FONT: return font ? font : GetStockObject(SYSTEM_FONT);
    case OBJ_BITMAP: return s.bitmap ? s.bitmap : MemoryStockBitmap();
    default: return nullptr;
    }
}

// Objects -----------------------------------------------------------------------------------------------------

HPEN CreatePen(int iStyle, int cWidth, COLORREF color)
{
    LOGPEN pen{UINT(iStyle), {std::max(cWidth, 0), 0}, color};
    return CreatePenIndirect(&pen);
}

HPEN CreatePenIndirect(const LOGPEN* plpen)
{
    if (!plpen || (plpen->lopnStyle & 0x0F) > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(AddPenObject(*plpen));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush)
{
    if (!plbrush || (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL && plbrush->lbStyle != BS_HATCHED) ||
        (plbrush->lbStyle == BS_HATCHED && plbrush->lbHatch > HS_DIAGCROSS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HBRUSH>(AddBrushObject(*plbrush));
}

HBRUSH CreateHatchBrush(int iHatch, COLORREF color)
{
    LOGBRUSH lb{BS_HATCHED, color, ULONG_PTR(iHatch)};
    return CreateBrushIndirect(&lb);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    if (!ReadDrawState(hdc, nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return CreateBitmap(cx, cy, 1, 32, nullptr);
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits)
{
    if (nPlanes != 1 || (nBitCount != 1 && nBitCount != 32) || nWidth <= 0 || nHeight <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto canvas = Canvas::Make(nWidth, nHeight);
    if (!canvas) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    canvas->Fill(0);
    if (nBitCount == 1) canvas->SetMonochrome();
    if (lpBits) {
        // Rows are word-aligned: 1 bit per pixel (1 white) or 32 (BGRA bytes).
        const auto* bytes = static_cast<const BYTE*>(lpBits);
        const size_t stride = nBitCount == 1 ? size_t((nWidth + 15) / 16 * 2) : size_t(nWidth) * 4;
        for (LONG y = 0; y < nHeight; ++y) {
            const BYTE* row = bytes + size_t(y) * stride;
            for (LONG x = 0; x < nWidth; ++x) {
                uint32_t v;
                if (nBitCount == 1) v = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0;
                else std::memcpy(&v, row + 4 * x, 4);
                canvas->Row(y)[x] = v & 0xFFFFFF;
            }
        }
        canvas->Push();
    }
    return static_cast<HBITMAP>(AddBitmapObject(canvas));
}

namespace qvp::gdi {

std::shared_ptr<Canvas> CanvasOfImage(const ImageData& image, bool livesForProcess)
{
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    if (!qvp::pictures::Pixels(image, &argb, &w, &h) || w <= 0 || h <= 0) return nullptr;
    const bool section = image.dibSection && !image.icon;
    auto canvas = Canvas::Make(w, h, section && image.height > 0);
    if (!canvas) return nullptr;
    if (livesForProcess) --g_canvases;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) canvas->Row(y)[x] = argb[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
    const WORD bits = image.bitCount;
    if (!section || bits == 32 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24)) return canvas;
    // The file's colour table: RGBQUADs after an information header, RGB triples after a core one.
    std::vector<uint32_t> table;
    if (bits <= 8 && image.dib.size() >= 12) {
        DWORD headerSize = 0;
        std::memcpy(&headerSize, image.dib.data(), 4);
        const bool core = headerSize == 12;
        size_t count = size_t(1) << bits;
        if (!core && image.dib.size() >= sizeof(BITMAPINFOHEADER)) {
            BITMAPINFOHEADER info;
            std::memcpy(&info, image.dib.data(), sizeof info);
            if (info.biClrUsed) count = std::min<size_t>(count, info.biClrUsed);
        }
        const size_t entry = core ? 3 : 4;
        for (size_t i = 0; i < count && headerSize + (i + 1) * entry <= image.dib.size(); ++i) {
            const BYTE* q = image.dib.data() + headerSize + i * entry;
            table.push_back((uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0]);
        }
    }
    // The bits start as the nearest entries of what was read, which are the file's own.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) std::memcpy(&pixels[size_t(y) * size_t(w)], canvas->Row(y), size_t(w) * 4);
    canvas->AttachPacked(bits, std::move(table), image.height > 0);
    for (int y = 0; y < h; ++y) std::memcpy(canvas->Row(y), &pixels[size_t(y) * size_t(w)], size_t(w) * 4);
    canvas->Push();
    return canvas;
}

}  // namespace qvp::gdi

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset)
{
    (void)hdc;
    (void)offset;
    if (ppvBits) *ppvBits = nullptr;
    const WORD bits = pbmi ? pbmi->bmiHeader.biBitCount : 0;
    if (!pbmi || pbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS || hSection ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        pbmi->bmiHeader.biCompression != BI_RGB || pbmi->bmiHeader.biWidth <= 0 || pbmi->bmiHeader.biHeight == 0 ||
        pbmi->bmiHeader.biHeight == INT_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const LONG h = pbmi->bmiHeader.biHeight;
    auto canvas = Canvas::Make(pbmi->bmiHeader.biWidth, h < 0 ? -h : h, h > 0);
    if (!canvas) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bits == 32) {
        if (ppvBits) *ppvBits = canvas->Surface()->pvBits;
    } else {
        // Other depths keep the caller's bits in their own form; the colour table has biClrUsed entries (all the
        // depth has when 0).
        std::vector<uint32_t> table;
        if (bits <= 8) {
            const size_t full = size_t(1) << bits;
            const size_t used = pbmi->bmiHeader.biClrUsed ? std::min<size_t>(pbmi->bmiHeader.biClrUsed, full) : full;
            for (size_t i = 0; i < used; ++i) {
                const RGBQUAD& q = pbmi->bmiColors[i];
                table.push_back((uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
            }
        }
        canvas->AttachPacked(bits, std::move(table), h > 0);
        if (ppvBits) *ppvBits = canvas->Packed()->data.data();
    }
    return static_cast<HBITMAP>(AddBitmapObject(canvas));
}

namespace {

// The region of a region handle, or null.
std::shared_ptr<Region> RegionOf(HRGN h)
{
    ObjectInfo info;
    if (!h || !DescribeObject(h, &info) || info.kind != ObjectKind::Region) return nullptr;
    return info.region;
}

int Complexity(const Region& r)
{
    int n = 0;
    r.Boxes(&n);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECTL Ordered(int l, int t, int r, int b) { return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

}  // namespace

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    if (!DrawLibrariesReady()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Region r;
    r.Reset(Ordered(x1, y1, x2, y2));
    return static_cast<HRGN>(AddRegionObject(r));
}

HRGN CreateRectRgnIndirect(const RECT* lprect)
{
    if (!lprect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom)
{
    auto r = RegionOf(hrgn);
    if (!r) return FALSE;
    r->Reset(Ordered(left, top, right, bottom));
    return TRUE;
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode)
{
    auto dst = RegionOf(hrgnDst), a = RegionOf(hrgnSrc1), b = RegionOf(hrgnSrc2);
    if (!dst || !a || (iMode != RGN_COPY && !b) || iMode < RGN_AND || iMode > RGN_COPY) return ERROR;
    Region out = *a;
    switch (iMode) {
    case RGN_AND: out.Intersect(*b); break;
    case RGN_OR: out.Union(*b); break;
    case RGN_DIFF: out.Subtract(*b); break;
    case RGN_XOR: {
        Region both = *a;
        both.Intersect(*b);
        out.Union(*b);
        out.Subtract(both);
        break;
    }
    default: break;
    }
    *dst = out;
    return Complexity(*dst);
}

int OffsetRgn(HRGN hrgn, int x, int y)
{
    auto r = RegionOf(hrgn);
    if (!r) return ERROR;
    r->Translate(x, y);
    return Complexity(*r);
}

int GetRgnBox(HRGN hrgn, LPRECT lprc)
{
    auto r = RegionOf(hrgn);
    if (!r || !lprc) return ERROR;
    RECTL e = r->Extents();
    *lprc = {e.left, e.top, e.right, e.bottom};
    return Complexity(*r);
}

BOOL PtInRegion(HRGN hrgn, int x, int y)
{
    auto r = RegionOf(hrgn);
    return r && r->Contains(x, y);
}

BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2)
{
    auto a = RegionOf(hrgn1), b = RegionOf(hrgn2);
    if (!a || !b) return FALSE;
    Region x = *a, y = *b;
    x.Subtract(*b);
    y.Subtract(*a);
    return x.Empty() && y.Empty();
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
{
    auto r = RegionOf(hrgn);
    Target t;
    if (!r || !Prepare(hdc, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    // The region is in logical units of an unscaled mapping: moved by the mapping's offset.
    Region area = *r;
    POINT o = t.Canvas(0, 0);
    area.Translate(o.x, o.y);
    area.Intersect(t.clip);
    t.clip = area;
    t.clipObject.reset();
    BrushPtr brush = EngineBrush(t, hbr);
    FillCanvasRect(t, area.Extents(), brush.get());
    return TRUE;
}

// State -------------------------------------------------------------------------------------------------------

namespace {

template <typename V, typename F>
V Swap(HDC hdc, V failure, F&& change)
{
    V old = failure;
    if (!ChangeDrawState(hdc, [&](DrawState& s) { old = change(s); })) SetLastError(ERROR_INVALID_HANDLE);
    return old;
}

template <typename V, typename F>
V Read(HDC hdc, V failure, F&& get)
{
    DrawState s;
    return ReadDrawState(hdc, &s) ? get(s) : failure;
}

}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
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
    return Swap(hdc, UINT(GDI_ERROR), [&](DrawState& s) { return std::exchange(s.align, align); });
}
UINT GetTextAlign(HDC hdc)
{
    return Read(hdc, UINT(GDI_ERROR), [](const DrawState& s) { return s.align; });
}
int SetROP2(HDC hdc, int rop2)
{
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
    if (s.mapMode != MM_ISOTROPIC || !s.windowExt.cx || !s.windowExt.cy) return;
    const double sx = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
    const double sy = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
    const bool xSign = (s.viewportExt.cx < 0) != (s.windowExt.cx < 0);
    const bool ySign = (s.viewportExt.cy < 0) != (s.windowExt.cy < 0);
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
            s.windowExt = {perInch, perInch};
            s.viewportExt = {s.dpiX, -s.dpiY};
        } else if (old == MM_TEXT || (old >= MM_LOMETRIC && old <= MM_TWIPS)) {
            // The scaled modes start from the one before: here a unit a pixel.
            if (old == MM_TEXT) {
                s.windowExt = {1, 1};
                s.viewportExt = {1, 1};
            }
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
    if (x == 0 || y == 0) return FALSE;
    SIZE was{};
    bool ok = false;
    if (!ChangeDrawState(hdc, [&](DrawState& s) {
            was = viewport ? s.viewportExt : s.windowExt;
            // Only the scaled modes take extents; the others keep theirs and succeed.
            if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) {
                ok = true;
                return;
            }
            (viewport ? s.viewportExt : s.windowExt) = SIZE{x, y};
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
    if (GetGraphicsMode(hdc) != GM_ADVANCED || (mode != MWT_IDENTITY && !lpxf) || mode < MWT_IDENTITY ||
        mode > MWT_RIGHTMULTIPLY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto multiply = Multiply;
    return ChangeDrawState(hdc,
                           [&](DrawState& s) {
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
    if (!ReadDrawState(hdc, &s) || (c > 0 && !lppt)) return FALSE;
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
    if (det == 0) return FALSE;
    for (int i = 0; i < c; ++i) {
        const double x = lppt[i].x - m.dx, y = lppt[i].y - m.dy;
        lppt[i] = {Round((x * m.m22 - y * m.m21) / det), Round((y * m.m11 - x * m.m12) / det)};
    }
    return TRUE;
}

namespace {

// Changes the application's clip with a device rectangle: intersected, or cut out.
int ClipWithRect(HDC hdc, int left, int top, int right, int bottom, bool exclude)
{
    DrawState s;
    if (!ReadDrawState(hdc, &s) || !DrawLibrariesReady()) return ERROR;
    POINT pts[2] = {{left, top}, {right, bottom}};
    LPtoDP(hdc, pts, 2);
    RECTL r = Ordered(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    int kind = ERROR;
    ChangeDrawState(hdc, [&](DrawState& st) {
        Region clip;
        if (st.clip) clip = *st.clip;
        else clip.Reset({INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4});
        if (exclude) clip.Subtract(r);
        else clip.Intersect(r);
        kind = Complexity(clip);
        st.clip = std::make_shared<const Region>(clip);
    });
    return kind;
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipWithRect(hdc, left, top, right, bottom, false);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipWithRect(hdc, left, top, right, bottom, true);
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    std::shared_ptr<Region> r = hrgn ? RegionOf(hrgn) : nullptr;
    if (hrgn && !r) return ERROR;
    std::shared_ptr<const Region> copy = r ? std::make_shared<const Region>(*r) : nullptr;
    if (!ChangeDrawState(hdc, [&](DrawState& s) { s.clip = copy; })) return ERROR;
    return copy ? Complexity(*copy) : SIMPLEREGION;
}

int GetClipBox(HDC hdc, LPRECT lprect)
{
    Target t;
    if (!lprect || !Prepare(hdc, &t)) return ERROR;
    if (!t.st.target) {
        *lprect = {0, 0, 0, 0};
        return NULLREGION;
    }
    RECTL e = t.clip.Extents();
    POINT pts[2] = {{e.left - t.st.origin.x, e.top - t.st.origin.y},
                    {e.right - t.st.origin.x, e.bottom - t.st.origin.y}};
    DPtoLP(hdc, pts, 2);
    *lprect = {std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
               std::max(pts[0].y, pts[1].y)};
    return Complexity(t.clip);
}

// Lines, shapes and paths -----------------------------------------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    POINT old{};
    if (!ChangeDrawState(hdc, [&](DrawState& s) {
            old = std::exchange(s.current, POINT{x, y});
            if (s.pathOpen) OwnPath(s).figures.push_back({{POINT{x, y}}, {}, false});
        })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lppt) *lppt = old;
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt)
{
    if (!apt || cpt < 2) return FALSE;
    if (RecordInPath(hdc, {Poly(apt, size_t(cpt), false)})) return TRUE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    StrokeFigures(t, {Poly(apt, size_t(cpt), false)});
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DrawState s;
    if (!ReadDrawState(hdc, &s)) return FALSE;
    s.path.reset();  // so that the open path is the context's alone
    bool recorded = false;
    ChangeDrawState(hdc, [&](DrawState& st) {
        if (st.pathOpen) {
            RecordedPath& path = OwnPath(st);
            if (path.figures.empty() || path.figures.back().closed) path.figures.push_back({{st.current}, {}, false});
            path.figures.back().points.push_back({x, y});
            path.figures.back().bezier.push_back(0);
            recorded = true;
        }
        st.current = {x, y};
    });
    if (recorded) return TRUE;
    POINT pts[2] = {s.current, {x, y}};
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    StrokeFigures(t, {Poly(pts, 2, false)});
    return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt)
{
    if (!apt || cpt < 4 || (cpt - 1) % 3) return FALSE;
    RecordedPath::Figure f = Poly(apt, cpt, false);
    f.bezier.assign(cpt - 1, 1);
    if (RecordInPath(hdc, {f})) return TRUE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    StrokeFigures(t, {f});
    return TRUE;
}

BOOL PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt)
{
    if (!apt || cpt == 0 || cpt % 3) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DrawState s;
    if (!ReadDrawState(hdc, &s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    s.path.reset();  // so that the open path is the context's alone
    bool recorded = false;
    ChangeDrawState(hdc, [&](DrawState& st) {
        if (st.pathOpen) {
            RecordedPath& path = OwnPath(st);
            if (path.figures.empty() || path.figures.back().closed) path.figures.push_back({{st.current}, {}, false});
            RecordedPath::Figure& f = path.figures.back();
            f.points.insert(f.points.end(), apt, apt + cpt);
            f.bezier.insert(f.bezier.end(), cpt, 1);
            recorded = true;
        }
        st.current = apt[cpt - 1];
    });
    if (recorded) return TRUE;
    RecordedPath::Figure f;
    f.points.push_back(s.current);
    f.points.insert(f.points.end(), apt, apt + cpt);
    f.bezier.assign(cpt, 1);
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    StrokeFigures(t, {f});
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt)
{
    if (!apt || cpt < 2) return FALSE;
    return Shape(hdc, Poly(apt, size_t(cpt), true), true);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    RECTL r = Ordered(left, top, right, bottom);
    // The outline runs through the pixels inside the right and bottom edges.
    POINT pts[4] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    if (RecordInPath(hdc, {Poly(pts, 4, true)})) return TRUE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    BrushPtr brush = EngineBrush(t, t.brush);
    if (t.map.AxisAligned()) {
        FillCanvasRect(t, t.Box({r.left, r.top, r.right - 1, r.bottom - 1}), brush.get());
        RecordedPath::Figure outline = Poly(pts, 4, true);
        StrokeFigures(t, {outline});
        return TRUE;
    }
    return Shape(hdc, Poly(pts, 4, true), true);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    RECTL r = Ordered(left, top, right, bottom);
    return Shape(hdc, EllipseFigure(r.left, r.top, r.right - 1, r.bottom - 1), true);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    RECTL r = Ordered(left, top, right, bottom);
    const double rx = std::min<double>(std::abs(width) / 2.0, (r.right - r.left) / 2.0);
    const double ry = std::min<double>(std::abs(height) / 2.0, (r.bottom - r.top) / 2.0);
    const double l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1, k = 0.5522847498;
    auto p = [](double x, double y) { return POINT{LONG(std::lround(x)), LONG(std::lround(y))}; };
    RecordedPath::Figure f;
    f.points = {p(l + rx, t),  p(rr - rx, t), p(rr - rx + k * rx, t), p(rr, t + ry - k * ry),
                p(rr, t + ry), p(rr, b - ry), p(rr, b - ry + k * ry), p(rr - rx + k * rx, b),
                p(rr - rx, b), p(l + rx, b),  p(l + rx - k * rx, b),  p(l, b - ry + k * ry),
                p(l, b - ry),  p(l, t + ry),  p(l, t + ry - k * ry),  p(l + rx - k * rx, t),
                p(l + rx, t)};
    f.bezier = {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1};
    f.closed = true;
    return Shape(hdc, f, true);
}

BOOL BeginPath(HDC hdc)
{
    return ChangeDrawState(hdc,
                           [](DrawState& s) {
                               s.pathOpen = true;
                               s.path = std::make_shared<RecordedPath>();
                           })
               ? TRUE
               : FALSE;
}

BOOL EndPath(HDC hdc)
{
    bool ok = false;
    ChangeDrawState(hdc, [&](DrawState& s) {
        ok = s.pathOpen;
        s.pathOpen = false;
    });
    return ok ? TRUE : FALSE;
}

BOOL AbortPath(HDC hdc)
{
    return ChangeDrawState(hdc,
                           [](DrawState& s) {
                               s.pathOpen = false;
                               s.path.reset();
                           })
               ? TRUE
               : FALSE;
}

BOOL CloseFigure(HDC hdc)
{
    bool ok = false;
    ChangeDrawState(hdc, [&](DrawState& s) {
        if (!s.pathOpen || !s.path || s.path->figures.empty()) return;
        OwnPath(s).figures.back().closed = true;
        ok = true;
    });
    return ok ? TRUE : FALSE;
}

namespace {

// Draws the closed path (EndPath done) and discards it.
BOOL DrawPath(HDC hdc, bool fill, bool stroke)
{
    std::shared_ptr<const RecordedPath> path;
    bool open = true;
    ChangeDrawState(hdc, [&](DrawState& s) {
        open = s.pathOpen;
        if (!open) path = std::exchange(s.path, nullptr);
    });
    if (open || !path) return FALSE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    if (fill) {
        Figures closed = path->figures;
        for (auto& f : closed) f.closed = true;
        BrushPtr brush = EngineBrush(t, t.brush);
        FillFigures(t, closed, brush.get());
    }
    if (stroke) StrokeFigures(t, path->figures);
    return TRUE;
}

}  // namespace

BOOL FillPath(HDC hdc) { return DrawPath(hdc, true, false); }
BOOL StrokePath(HDC hdc) { return DrawPath(hdc, false, true); }
BOOL StrokeAndFillPath(HDC hdc) { return DrawPath(hdc, true, true); }

int GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt)
{
    DrawState s;
    if (!ReadDrawState(hdc, &s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (s.pathOpen || !s.path || cpt < 0) {
        SetLastError(s.pathOpen || !s.path ? ERROR_CAN_NOT_COMPLETE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    size_t total = 0;
    for (const auto& f : s.path->figures)
        if (f.points.size() > 1) total += f.points.size();
    if (total > size_t(INT_MAX)) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return -1;
    }
    if (cpt == 0) return int(total);
    if (size_t(cpt) < total || !apt || !aj) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    size_t k = 0;
    for (const auto& f : s.path->figures) {
        if (f.points.size() < 2) continue;  // a lone move-to
        for (size_t i = 0; i < f.points.size(); ++i, ++k) {
            apt[k] = f.points[i];
            aj[k] = i == 0 ? PT_MOVETO : (i - 1 < f.bezier.size() && f.bezier[i - 1]) ? PT_BEZIERTO : PT_LINETO;
        }
        if (f.closed) aj[k - 1] |= PT_CLOSEFIGURE;
    }
    return int(total);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    Target t;
    if (!Prepare(hdc, &t)) return CLR_INVALID;
    if (!t.Drawable()) return color & 0xFFFFFF;
    POINT p = t.Canvas(x, y);
    if (!t.clip.Contains(p.x, p.y)) return CLR_INVALID;
    t.st.target->Row(p.y)[p.x] = PixelOf(color & 0xFFFFFF);
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    Target t;
    if (!Prepare(hdc, &t) || !t.Drawable()) return CLR_INVALID;
    POINT p = t.Canvas(x, y);
    if (!t.clip.Contains(p.x, p.y)) return CLR_INVALID;
    return ColorOf(t.st.target->Pixel(p.x, p.y));
}

// Text ----------------------------------------------------------------------------------------------------------

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT* lpDx)
{
    if ((c > 0 && !lpString) || c > 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    auto m = ContextFont(hdc);
    if (!m) return FALSE;
    std::u16string_view text(lpString ? lpString : u"", c);
    // Shaped as GetTextExtentPoint32W measures it; with lpDx, a glyph per character (a surrogate pair is one)
    // at the caller's advances.
    const ShapedText laid = lpDx ? m->Unshaped(text, lpDx) : m->Shape(text);
    const LONG width = laid.Width();
    const bool updateCp = (t.st.align & TA_UPDATECP) != 0;
    if (updateCp) {
        x = t.st.current.x;
        y = t.st.current.y;
    }
    // The text's cell from the alignment, in logical units (one a pixel under MM_TEXT).
    const UINT horizontal = t.st.align & (TA_CENTER | TA_RIGHT);
    const UINT vertical = t.st.align & TA_BASELINE;
    LONG left = horizontal == TA_CENTER ? x - width / 2 : horizontal == TA_RIGHT ? x - width : x;
    if (updateCp) {
        const LONG next = horizontal == TA_RIGHT ? x - width : x + (horizontal == TA_CENTER ? 0 : width);
        ChangeDrawState(hdc, [&](DrawState& s) { s.current.x = next; });
    }
    if (t.st.pathOpen) {
        const LONG baseline = vertical == TA_BASELINE ? y
                              : vertical == TA_BOTTOM ? y - m->metrics.tmHeight + m->metrics.tmAscent
                                                      : y + m->metrics.tmAscent;
        RecordTextInPath(hdc, *m, laid, left, baseline);
        return TRUE;
    }
    if (!t.Drawable()) return TRUE;
    POINT at = t.Canvas(left, y);
    LONG top = vertical == TA_BASELINE ? at.y - m->metrics.tmAscent
               : vertical == TA_BOTTOM ? at.y - m->metrics.tmHeight
                                       : at.y;
    if (lprect && (options & ETO_OPAQUE)) {
        BrushPtr back = SolidBrush(t.st.back);
        FillCanvasRect(t, t.Box(*lprect), back.get());
    }
    if (lprect && (options & ETO_CLIPPED)) {
        t.clip.Intersect(t.Box(*lprect));
        t.clipObject.reset();
    }
    if (t.st.backMode == OPAQUE && !(lprect && (options & ETO_OPAQUE))) {
        BrushPtr back = SolidBrush(t.st.back);
        FillCanvasRect(t, {at.x, top, at.x + width, top + m->metrics.tmHeight}, back.get());
    }
    DrawGlyphs(t, *m, FontOf(t), text, laid, {at.x, top + m->metrics.tmAscent}, t.st.text);
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, UINT(c), nullptr);
}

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
    return EngStretchBltROP(t.So(), source, nullptr, t.Clip(), nullptr, nullptr, nullptr, &dst, &src, nullptr,
                            COLORONCOLOR, brush.get(), rop4);
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

namespace {

// A DIB (header, colour table, bits) as ARGB pixels, top row first; false for a form not read.
bool DibPixels(const BITMAPINFO* bmi, const void* bits, std::vector<uint32_t>* argb, int* width, int* height)
{
    if (!bmi || !bits) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN ||
        (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 &&
         h.biBitCount != 32) ||
        h.biCompression != BI_RGB || int64_t(h.biWidth) * std::abs(int64_t(h.biHeight)) > (int64_t(1) << 28))
        return false;
    const size_t colours =
        h.biBitCount <= 8 ? (h.biClrUsed ? std::min<size_t>(h.biClrUsed, 256) : (size_t(1) << h.biBitCount)) : 0;
    const size_t stride = (size_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const size_t rows = size_t(std::abs(int64_t(h.biHeight)));
    qvp::ImageData image;
    image.width = h.biWidth;
    image.height = h.biHeight;
    image.bitCount = h.biBitCount;
    image.dib.resize(sizeof(BITMAPINFOHEADER) + colours * 4 + stride * rows);
    BITMAPINFOHEADER copy = h;
    copy.biSize = sizeof(BITMAPINFOHEADER);
    copy.biClrUsed = DWORD(colours);
    std::memcpy(image.dib.data(), &copy, sizeof copy);
    if (colours) std::memcpy(image.dib.data() + sizeof copy, bmi->bmiColors, colours * 4);
    std::memcpy(image.dib.data() + sizeof copy + colours * 4, bits, stride * rows);
    return qvp::pictures::Pixels(image, argb, width, height);
}

}  // namespace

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

namespace {

// The colour table GetDIBits gives a form of 8 bits or fewer: a DIB section's own at its own depth, else black
// and white for 1 bit and the 16 standard VGA colours for 4; none for 8 (false).
bool OutputTable(const Canvas& c, WORD bitCount, std::vector<uint32_t>* table)
{
    static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                     0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    table->clear();
    if (bitCount > 8) return true;
    if (c.Packed() && c.BitCount() == bitCount) *table = c.Packed()->table;
    else if (bitCount == 1) *table = {0x000000, 0xFFFFFF};
    else if (bitCount == 4) table->assign(vga, vga + 16);
    else return false;
    return true;
}

bool DibDepth(WORD bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

}  // namespace

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage)
{
    ObjectInfo info;
    if (!ReadDrawState(hdc, nullptr) || !lpbmi || usage != DIB_RGB_COLORS || !DescribeObject(hbm, &info) ||
        info.kind != ObjectKind::Bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Canvas& c = *info.bitmap;
    c.Pull();
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    std::vector<uint32_t> table;
    if (!lpvBits && h.biBitCount == 0) {
        // The bitmap's own form, without its colour table.
        h.biWidth = c.Width();
        h.biHeight = c.Height();
        h.biPlanes = 1;
        h.biBitCount = c.BitCount();
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(PackedStride(c.Width(), c.BitCount()) * size_t(c.Height()));
        h.biClrUsed = c.Packed() ? DWORD(c.Packed()->table.size()) : 0;
        return c.Height();
    }
    if (!DibDepth(h.biBitCount) || h.biCompression != BI_RGB || !OutputTable(c, h.biBitCount, &table) ||
        (lpvBits && h.biWidth != c.Width()) || h.biWidth <= 0 || h.biHeight == INT_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t stride = PackedStride(h.biWidth, h.biBitCount);
    for (size_t i = 0; i < table.size(); ++i)
        lpbmi->bmiColors[i] = RGBQUAD{BYTE(table[i]), BYTE(table[i] >> 8), BYTE(table[i] >> 16), 0};
    if (!lpvBits) {
        // The size of the form asked for; the caller's header keeps its depth.
        h.biSizeImage = DWORD(stride * size_t(std::abs(int64_t(h.biHeight))));
        return c.Height();
    }
    const bool bottomUp = h.biHeight > 0;
    UINT done = 0;
    for (UINT i = 0; i < cLines && start + i < UINT(c.Height()); ++i, ++done) {
        // Line i of the DIB counted from its first row in memory.
        const UINT dibRow = start + i;
        const LONG y = bottomUp ? c.Height() - 1 - LONG(dibRow) : LONG(dibRow);
        BYTE* out = static_cast<BYTE*>(lpvBits) + size_t(i) * stride;
        std::memset(out, 0, stride);
        for (LONG x = 0; x < c.Width(); ++x) EncodePixel(h.biBitCount, table, out, x, c.Pixel(x, y));
    }
    return int(done);
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
              UINT ColorUse)
{
    (void)hdc;
    ObjectInfo info;
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    if (ColorUse != DIB_RGB_COLORS || !DescribeObject(hbm, &info) || info.kind != ObjectKind::Bitmap ||
        !DibPixels(lpbmi, lpBits, &argb, &w, &h)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Canvas& c = *info.bitmap;
    c.Pull();
    const bool bottomUp = lpbmi->bmiHeader.biHeight > 0;
    UINT done = 0;
    for (UINT i = 0; i < cLines && start + i < UINT(h); ++i, ++done) {
        const int dibRow = int(start + i);
        const int srcY = bottomUp ? h - 1 - dibRow : dibRow;  // in argb, top row first
        const LONG y = bottomUp ? c.Height() - 1 - dibRow : dibRow;
        if (y < 0 || y >= c.Height()) continue;
        for (LONG x = 0; x < std::min<LONG>(w, c.Width()); ++x)
            c.Row(y)[x] = argb[size_t(srcY) * size_t(w) + size_t(x)] & 0xFFFFFF;
    }
    c.Push();
    return int(done);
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

// Rectangles of the window system --------------------------------------------------------------------------------

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Target t;
    if (!lprc || !Prepare(hDC, &t)) return 0;
    if (!t.Drawable()) return 1;
    BrushPtr brush = EngineBrush(t, hbr);
    FillCanvasRect(t, t.Box(*lprc), brush.get());
    return 1;
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Target t;
    if (!lprc || !Prepare(hDC, &t)) return 0;
    if (!t.Drawable()) return 1;
    BrushPtr brush = EngineBrush(t, hbr);
    RECTL b = t.Box(*lprc);
    if (b.right <= b.left || b.bottom <= b.top) return 1;
    FillCanvasRect(t, {b.left, b.top, b.right, b.top + 1}, brush.get());
    FillCanvasRect(t, {b.left, b.bottom - 1, b.right, b.bottom}, brush.get());
    FillCanvasRect(t, {b.left, b.top, b.left + 1, b.bottom}, brush.get());
    FillCanvasRect(t, {b.right - 1, b.top, b.right, b.bottom}, brush.get());
    return 1;
}

BOOL InvertRect(HDC hDC, const RECT* lprc)
{
    Target t;
    if (!lprc || !Prepare(hDC, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    BrushPtr brush = SolidBrush(0);
    FillCanvasRect(t, t.Box(*lprc), brush.get(), DSTINVERT);
    return TRUE;
}

BOOL DrawFocusRect(HDC hDC, const RECT* lprc)
{
    Target t;
    if (!lprc || !Prepare(hDC, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    RECTL b = t.Box(*lprc);
    if (b.right <= b.left || b.bottom <= b.top) return TRUE;
    // Every other pixel of the outline, by the parity of its canvas position, inverted.
    auto dot = [&](LONG x, LONG y) {
        if (((x + y) & 1) == 0 && t.clip.Contains(x, y)) t.st.target->Row(y)[x] ^= 0xFFFFFF;
    };
    for (LONG x = b.left; x < b.right; ++x) {
        dot(x, b.top);
        if (b.bottom - 1 > b.top) dot(x, b.bottom - 1);
    }
    for (LONG y = b.top + 1; y < b.bottom - 1; ++y) {
        dot(b.left, y);
        if (b.right - 1 > b.left) dot(b.right - 1, y);
    }
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags)
{
    Target t;
    if (!qrc || !Prepare(hdc, &t)) return FALSE;
    RECT r = *qrc;
    // Outer ring, then inner: the top-left colour and the bottom-right colour of each.
    struct Ring {
        UINT raised, sunken;
        int raisedTl, raisedBr, sunkenTl, sunkenBr;
    };
    const Ring rings[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DSHADOW,
                            COLOR_3DHILIGHT},
                           {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_3DHILIGHT, COLOR_3DSHADOW, COLOR_3DDKSHADOW,
                            COLOR_3DLIGHT}};
    for (const Ring& ring : rings) {
        const bool raised = edge & ring.raised, sunken = edge & ring.sunken;
        if (!raised && !sunken) continue;
        int tl = raised ? ring.raisedTl : ring.sunkenTl, br = raised ? ring.raisedBr : ring.sunkenBr;
        if (grfFlags & BF_FLAT) tl = br = COLOR_3DSHADOW;
        if (t.Drawable()) {
            BrushPtr a = SolidBrush(GetSysColor(tl)), b = SolidBrush(GetSysColor(br));
            RECTL box = t.Box(r);
            if (grfFlags & BF_TOP) FillCanvasRect(t, {box.left, box.top, box.right, box.top + 1}, a.get());
            if (grfFlags & BF_LEFT) FillCanvasRect(t, {box.left, box.top, box.left + 1, box.bottom}, a.get());
            if (grfFlags & BF_BOTTOM) FillCanvasRect(t, {box.left, box.bottom - 1, box.right, box.bottom}, b.get());
            if (grfFlags & BF_RIGHT) FillCanvasRect(t, {box.right - 1, box.top, box.right, box.bottom}, b.get());
        }
        if (grfFlags & BF_TOP) ++r.top;
        if (grfFlags & BF_LEFT) ++r.left;
        if (grfFlags & BF_BOTTOM) --r.bottom;
        if (grfFlags & BF_RIGHT) --r.right;
    }
    if ((grfFlags & BF_MIDDLE) && t.Drawable()) {
        BrushPtr face = SolidBrush(GetSysColor(COLOR_3DFACE));
        FillCanvasRect(t, t.Box(r), face.get());
    }
    if (grfFlags & BF_ADJUST) *qrc = r;
    return TRUE;
}
