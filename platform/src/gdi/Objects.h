// The engine's own objects behind the DDI heads of win/ddi.h. Each object starts with its DDI head, so the
// pointer a driver holds is the object's address; services check that a pointer names a live object of the
// right kind before they touch it (a registry of live objects per kind), so a stale or foreign pointer gets
// the documented failure instead of corrupting memory.
#pragma once

#include "gdi/DrawLibraries.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "qvplatform/Engine.h"
#include "win/ddi.h"

namespace qvp::gdi {

// The bytes of a font file in memory, kept while a face read from them lives; the faces over one file (FreeType's
// and HarfBuzz's) share them.
struct FontBytes {
    const BYTE* data = nullptr;
    size_t size = 0;
    std::shared_ptr<const void> owner;  // holds the memory
};

// A glyph source over shared font bytes: kept, not copied. Null and the reason in *error as for OpenFontFile.
std::shared_ptr<GlyphSource> OpenSharedFontFile(FontBytes bytes, int faceIndex, std::string* error);

// Live objects of one kind, by address. Takes its own lock.
template <typename T>
class Registry {
public:
    void Add(T* p)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.insert(p);
    }
    void Remove(T* p)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.erase(p);
    }
    bool Has(const void* p)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return live_.count(static_cast<T*>(const_cast<void*>(p))) != 0;
    }

private:
    std::mutex mutex_;
    std::unordered_set<T*> live_;
};

// Colour layouts of palettes and surfaces.
struct Palette {
    ULONG mode = PAL_BGR;
    std::vector<ULONG> colors;   // PAL_INDEXED: 0x00BBGGRR entries, as EngCreatePalette takes them
    FLONG masks[3] = {0, 0, 0};  // PAL_BITFIELDS: red, green, blue
};
Palette* PaletteFromHandle(HPALETTE h);  // null for an unknown handle
// A colour value in the palette's layout to 0x00RRGGBB, and back (the nearest entry for an indexed one).
ULONG PaletteToRgb(const Palette& pal, ULONG value);
ULONG PaletteFromRgb(const Palette& pal, ULONG rgb);

// Bits per pixel of a BMF_ format (0 for one the engine does not draw).
ULONG FormatBits(ULONG format);

struct Device {
    DeviceCallbacks callbacks;
};
Device* DeviceFromHandle(HDEV h);

struct Surface {
    SURFOBJ so{};
    BYTE* memory = nullptr;  // engine-owned bits; null for caller memory or device surfaces
    HDEV hdev = nullptr;
    FLONG hooks = 0;
    std::shared_ptr<Palette> palette;  // colour layout of the pixels; the format's default when null
    int locks = 0;
};
Surface* SurfaceFromObject(SURFOBJ* pso);  // null for a SURFOBJ that is not a live engine surface
Surface* SurfaceFromHandle(HSURF h);
// The colour layout of a surface's pixel values: its palette, else grey levels for 1/4/8 bits (1 bit: 0
// black, 1 white) and the direct layouts for 16 (5-5-5), 24 and 32 bits (0x00RRGGBB).
Palette SurfacePalette(const Surface& s);

// Reads and writes raw pixel values (colour indexes or packed colours) of a bitmap surface. Coordinates
// must lie inside the surface.
class PixelAccess {
public:
    explicit PixelAccess(const SURFOBJ& so) : so_(so), bits_(FormatBits(so.iBitmapFormat)) {}
    ULONG Get(LONG x, LONG y) const;
    void Set(LONG x, LONG y, ULONG value) const;
    ULONG Bits() const { return bits_; }

private:
    BYTE* Row(LONG y) const { return static_cast<BYTE*>(so_.pvScan0) + static_cast<ptrdiff_t>(y) * so_.lDelta; }
    const SURFOBJ& so_;
    ULONG bits_;
};

// A region of pixels: pixman's y-x banded rectangles.
class Region {
public:
    Region() { DrawLib().pixman_region32_init(&r_); }
    Region(const Region& o)
    {
        DrawLib().pixman_region32_init(&r_);
        DrawLib().pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&o.r_));
    }
    Region& operator=(const Region& o)
    {
        if (this != &o) DrawLib().pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&o.r_));
        return *this;
    }
    ~Region() { DrawLib().pixman_region32_fini(&r_); }
    pixman_region32_t* Get() { return &r_; }
    const pixman_box32_t* Boxes(int* count) const
    {
        return DrawLib().pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), count);
    }
    void Reset(const RECTL& rc);
    void Intersect(const RECTL& rc);
    void Intersect(const Region& other);
    void Union(const RECTL& rc);
    void Union(const Region& other);
    void Subtract(const RECTL& rc);
    void Subtract(const Region& other);
    void Translate(LONG dx, LONG dy) { DrawLib().pixman_region32_translate(&r_, dx, dy); }
    bool Contains(LONG x, LONG y) const
    {
        return DrawLib().pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_), x, y, nullptr);
    }
    bool Empty() const { return !DrawLib().pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_)); }
    bool operator==(const Region& o) const
    {
        return DrawLib().pixman_region32_equal(const_cast<pixman_region32_t*>(&r_),
                                               const_cast<pixman_region32_t*>(&o.r_));
    }
    RECTL Extents() const;

private:
    pixman_region32_t r_;
};

struct PathFigure {
    std::vector<POINTFIX> points;
    std::vector<uint8_t> bezier;  // per point after the first: 1 when it belongs to a Bézier
    bool closed = false;
};
// A path's figures, kept whole: the outline that CLIPOBJ_ppoGetPath answers for a clip.
struct KeptPath {
    std::vector<PathFigure> figures;
    size_t points = 0;
};

struct Clip {
    CLIPOBJ co{};
    Region region;  // for DC_RECT and DC_COMPLEX
    // The outline of the region: the path the region was filled from, when either fill rule fills it alike
    // and it has fewer points than the region's rectangles; else the rectangles as closed figures, made at
    // the first call that asks. Shared with the clips made from this one that keep its region.
    std::shared_ptr<const KeptPath> outline;
    // Enumeration state.
    std::vector<RECTL> order;
    size_t next = 0;
};
Clip* ClipFromObject(CLIPOBJ* pco);
// The drawing area of a call: the clip's region (or the whole rectangle for a trivial or null clip)
// intersected with bounds.
Region ClipRegion(CLIPOBJ* pco, const RECTL& bounds);

struct Path {
    PATHOBJ po{};
    std::vector<PathFigure> figures;
    size_t points = 0;  // in all figures, kept so that adding to a long path does not count them again
    // Enumeration state: figure and point within it.
    size_t figure = 0;
    size_t point = 0;
    std::vector<POINTFIX> buffer;
};
Path* PathFromObject(PATHOBJ* ppo);
// A new engine path of a copy of the figures, its flags and curve count as if they were added call by call.
PATHOBJ* NewPathOf(const KeptPath& kept);
// The path's figures flattened to polygons in device pixels (Béziers split into segments), for drawing.
struct Polygon {
    std::vector<std::pair<double, double>> points;
    bool closed = false;
};
std::vector<Polygon> FlattenPath(const Path& path);
// The pixels whose centres may lie within reach of the polygons' points (a margin of a pixel or two covers
// the rasteriser's rounding); an empty rectangle for polygons without points. What a fill covers lies in it
// with reach 0, what a stroke covers with the farthest its pen, joins and caps reach from the path.
RECTL PolygonBounds(const std::vector<Polygon>& polys, double reach);

struct Xform {
    XFORMOBJ xo{};
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};
Xform* XformFromObject(XFORMOBJ* pxo);
void InitXform(Xform* x, const XFORML& m);

struct Xlate {
    XLATEOBJ xlo{};
    std::vector<ULONG> table;
    std::shared_ptr<Palette> src;
    std::shared_ptr<Palette> dst;
};
Xlate* XlateFromObject(XLATEOBJ* pxlo);
// A source pixel value translated to the destination's layout.
ULONG Translate(XLATEOBJ* pxlo, ULONG value);

struct Brush {
    BRUSHOBJ bo{};
    ULONG rgb = 0;
    ULONG hatch = HS_DDI_MAX;  // HS_* for hatch brushes
    ULONG hatchColor = 0;
    HSURF pattern = nullptr;  // the engine's copy (pattern brushes)
    HSURF mask = nullptr;
    XlatePtr xlate;  // pattern colours to the target's
    SURFOBJ* target = nullptr;
    std::vector<std::unique_ptr<BYTE[]>> realizations;
    bool realizeTried = false;
};
Brush* BrushFromObject(BRUSHOBJ* pbo);
// The brush's colour at a device pixel (in the target's layout), with the brush origin.
bool BrushPixel(BRUSHOBJ* pbo, const POINTL* origin, LONG x, LONG y, ULONG* value);

}  // namespace qvp::gdi
