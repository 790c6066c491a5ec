// The process's table of the screen's GDI objects (fonts, brushes, pens, bitmaps, regions) behind their handles:
// the object functions (ScreenObjects.cpp) keep it, the font measures (ScreenFonts.cpp) keep their measures and
// faces in it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gdi/Screen.h"
#include "gdi/ScreenFonts.h"

namespace qvp::gdi {

enum class Kind { Font, Brush, Pen, Bitmap, Region, Palette };

struct Object {
    Kind kind = Kind::Font;
    LOGFONTW font{};
    LOGBRUSH brush{};
    LOGPEN pen{};
    std::shared_ptr<Canvas> bitmap;
    std::shared_ptr<Region> region;
    std::shared_ptr<const Canvas> pattern;
    std::shared_ptr<const std::vector<PALETTEENTRY>> palette;
    bool stock = false;
    // Measures of the font by logical resolution, made on first use.
    std::map<int, std::shared_ptr<const MeasuredFont>> measured;
};

struct Objects {
    std::mutex lock;
    std::unordered_map<uintptr_t, Object> live;
    uintptr_t next = 0x60000;
    // Faces read from font files, by path and index, for the life of the root.
    std::map<std::pair<std::string, int>, std::pair<std::shared_ptr<GlyphSource>, std::shared_ptr<const Shaper>>>
        faces;
};

Objects& ObjectTable();

// Stock objects have fixed handles: the index plus this base, so that GetStockObject needs no table.
constexpr uintptr_t kStockBase = 0x50000;
constexpr int kStockCount = 20;

// The stock object of an index, or nothing.
std::optional<Object> StockObject(int index);

// The object behind a handle (a copy for stock objects); null when the handle is none. Caller holds the lock.
Object* FindObject(Objects& t, HGDIOBJ h, Object* stockCopy);

// A new handle for the object. Takes the table's lock.
HGDIOBJ AddObject(Object o);

}  // namespace qvp::gdi
