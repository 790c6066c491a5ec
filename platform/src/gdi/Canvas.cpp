// Canvases: the 32-bit pixels of windows and memory bitmaps, with the caller's own bits of DIB sections of other
// depths beside them, and the canvases of images LoadImageW made.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "gdi/ScreenDrawing.h"
#include "module/Pictures.h"
#include "qvplatform/Images.h"
#include "qvplatform/LargeBlocks.h"

namespace qvp::gdi {

namespace {

// Creates and destroys canvases and keeps their 32-bit pixels in step with packed bits of lower
// depth. A canvas is an engine bitmap, with a cairo surface over the same memory when it is
// top-down. AttachPacked adds the packed copy, Pull decodes it into the canvas, and Push encodes
// changed pixels back, using the colours remembered in seen to tell which ones changed.
// CanvasOfImage goes through the same steps for a loaded image. This counter tracks live canvases,
// leaving out those meant to last for the whole process.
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
    // The threshold is 262144 bytes, so a 256 × 256 canvas, at 4 bytes a pixel, is the smallest
    // square one to get its own block.
    auto c = Make(width, height, false, int64_t(width) * height * 4 >= kOwnBitsFrom);
    if (c) c->Fill(rgb);
    return c;
}

std::shared_ptr<Canvas> Canvas::Make(LONG width, LONG height, bool bottomUp, bool ownBits)
{
    // The product is taken in 64 bits, so large sides cannot wrap around and slip under the limit
    // of 2^30 pixels.
    if (!DrawLibrariesReady() || width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 30))
        return nullptr;
    std::shared_ptr<Canvas> c(new Canvas);
    if (ownBits) {
        c->bits_ = qvp::AllocateMappedBlock(size_t(width) * size_t(height) * 4, false);
        if (!c->bits_) return nullptr;
    }
    // bits_ is null unless ownBits was asked for, and then the engine supplies the memory itself.
    c->surf_ = SurfaceOf(EngCreateBitmap(SIZEL{width, height}, 0, BMF_32BPP, bottomUp ? 0 : BMF_TOPDOWN, c->bits_));
    if (!c->surf_) return nullptr;
    c->so_ = EngLockSurface(c->surf_);
    // Bottom-up canvases get no cairo surface, which is why Flush and MarkDirty test for one.
    if (!bottomUp) {
        c->cairo_ = DrawLib().cairo_image_surface_create_for_data(static_cast<unsigned char*>(c->so_->pvScan0),
                                                                  CAIRO_FORMAT_RGB24, width, height, c->so_->lDelta);
        if (DrawLib().cairo_surface_status(c->cairo_) != CAIRO_STATUS_SUCCESS) return nullptr;
    }
    // Reached only when every step has succeeded, so a canvas that failed halfway is not counted.
    ++g_canvases;
    return c;
}

Canvas::~Canvas()
{
    // The cairo surface and the engine bitmap both point into the pixels, so they go first and
    // bits_ is freed after them.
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
    // Cairo may hold back drawing, so this has to come before the pixels are read or written
    // directly.
    if (cairo_) DrawLib().cairo_surface_flush(cairo_);
}

void Canvas::MarkDirty() const
{
    // The counterpart of Flush: after direct writes, cairo must be told to drop whatever it has
    // cached of the old pixels.
    if (cairo_) DrawLib().cairo_surface_mark_dirty(cairo_);
}

std::size_t LiveCanvasCount() { return g_canvases.load(); }

namespace {

// The table entry nearest a colour (the first of equals), as GDI maps a colour into a palette DIB.
uint32_t Nearest(const std::vector<uint32_t>& table, uint32_t rgb)
{
    // An empty table also yields 0, which DecodePixel then reads as black.
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < table.size(); ++i) {
        // Sum of the squared channel differences. For 0x808080 it is 3 × 128² = 49152 to black and
        // 3 × 127² = 48387 to white, so white wins.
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
    // Indexes beyond a short table decode as black instead of reading past its end.
    auto entry = [&](uint32_t i) { return i < table.size() ? table[i] : 0u; };
    switch (bitCount) {
    // The leftmost pixel is the highest bit: x = 0 shifts by 7, x = 7 by 0. At 4 bits, likewise,
    // even x is the high half of the byte.
    case 1: return entry((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return entry((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    case 8: return entry(row[x]);
    case 16: {
        const uint32_t v = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
        // Repeating the top bits at the bottom spreads 0–31 over 0–255: 31 becomes 248 | 7 = 255.
        // EncodePixel's shift by 3 gives back the same five bits.
        auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
        return (five((v >> 10) & 31) << 16) | (five((v >> 5) & 31) << 8) | five(v & 31);
    }
    case 24: return (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
    default: return (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 1]) << 8) | row[4 * x];
    }
}

}  // namespace

// Writes one pixel in the layout DecodePixel reads, leaving neighbours in a shared byte untouched.
// For depths up to 8 the table must hold no more entries than the depth can index, since a larger
// index would spill into the next pixel or be cut off.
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

void Canvas::AttachPacked(WORD bitCount, std::vector<uint32_t> table, bool bottomUp)
{
    auto p = std::make_unique<PackedBits>();
    p->bitCount = bitCount;
    p->bottomUp = bottomUp;
    p->table = std::move(table);
    p->stride = PackedStride(Width(), bitCount);
    // The packed bits start as zeros and Pull then decodes them over the canvas, so whatever was
    // drawn before is lost unless the caller saves it.
    p->data.assign(p->stride * size_t(Height()), 0);
    packed_ = std::move(p);
    Pull();
}

void Canvas::Pull() const
{
    if (!packed_) return;
    PackedBits& p = *packed_;
    // Push does nothing until seen has this size, so a first Pull must come before it.
    p.seen.resize(size_t(Width()) * size_t(Height()));
    for (LONG y = 0; y < Height(); ++y) {
        // Canvas rows count from the top; in bottom-up data of height 3, row 0 is stored as row 2.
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
                // The channels add up to at most 765: 0x7F7F7F gives 381 and turns black, 0x808080
                // gives 384 and turns white.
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
                // Remembers the colour as stored, after rounding to the depth or table, and not
                // the colour that was drawn.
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

std::shared_ptr<Canvas> CanvasOfImage(const ImageData& image, bool livesForProcess)
{
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    if (!qvp::pictures::Pixels(image, &argb, &w, &h) || w <= 0 || h <= 0) return nullptr;
    const bool section = image.dibSection && !image.icon;
    // A positive height in a DIB means its rows are stored from the bottom up.
    auto canvas = Canvas::Make(w, h, section && image.height > 0);
    if (!canvas) return nullptr;
    // Such a canvas must not be destroyed later, because its destructor would lower the count a
    // second time.
    if (livesForProcess) --g_canvases;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) canvas->Row(y)[x] = argb[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
    const WORD bits = image.bitCount;
    // At 32 bits the canvas itself already has the section's layout, so no packed copy is needed
    // beside it.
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
            // biClrUsed can only shorten the table: 16 in an 8-bit image gives 16 entries, while 0
            // means the full 256.
            if (info.biClrUsed) count = std::min<size_t>(count, info.biClrUsed);
        }
        const size_t entry = core ? 3 : 4;
        // Stops at the last whole entry in the data, so a truncated file gives a shorter table. A
        // 4-bit core image needs 12 + 16 × 3 = 60 bytes for all its entries.
        for (size_t i = 0; i < count && headerSize + (i + 1) * entry <= image.dib.size(); ++i) {
            const BYTE* q = image.dib.data() + headerSize + i * entry;
            table.push_back((uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0]);
        }
    }
    // The bits start as the nearest entries of what was read, which are the file's own.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    // Saved here because AttachPacked overwrites the canvas with decoded zeros.
    for (int y = 0; y < h; ++y) std::memcpy(&pixels[size_t(y) * size_t(w)], canvas->Row(y), size_t(w) * 4);
    canvas->AttachPacked(bits, std::move(table), image.height > 0);
    for (int y = 0; y < h; ++y) std::memcpy(canvas->Row(y), &pixels[size_t(y) * size_t(w)], size_t(w) * 4);
    // Must follow the restore: seen still holds the colour of zero bits, so every pixel that
    // differs from it is encoded, and the rest are already right.
    canvas->Push();
    return canvas;
}

}  // namespace qvp::gdi
