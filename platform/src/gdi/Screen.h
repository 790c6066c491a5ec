// Drawing on the screen: the pixels of windows and memory bitmaps (canvases), the drawing state of screen and
// memory device contexts, and the objects GDI draws with. Contexts of a window draw into the canvas of its
// top-level window, offset to the window and clipped to what of it is visible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/Objects.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/gdidraw.h"

namespace qvp {
struct ImageData;
}

namespace qvp::gdi {

// The bits of a DIB section of 1, 4, 8, 16 (5-5-5) or 24 bits per pixel, which the caller reads and writes in
// place, beside the 32-bit pixels the drawing uses.
struct PackedBits {
    WORD bitCount = 0;
    bool bottomUp = true;
    std::vector<uint32_t> table;  // 0x00RRGGBB, for 8 bits or fewer
    size_t stride = 0;
    std::vector<BYTE> data;
    std::vector<uint32_t> seen;  // the pixels as last read from the bits, to write back only what drawing changed
};

// 32-bit pixels (0x00RRGGBB), top row first, drawn by the engine through its SURFOBJ; a top-down canvas is
// also a cairo image surface over the same bits (for PNG files). Bottom-up canvases are DIB sections.
class Canvas {
public:
    // Null when the drawing libraries are missing or the size is refused (not positive, above 2^30 pixels).
    static std::shared_ptr<Canvas> Make(LONG width, LONG height, bool bottomUp = false);
    // A top-down canvas whose pixels are all drawn as soon as it is made (a window's): a large one gets memory
    // of its own in large pages.
    static std::shared_ptr<Canvas> MakeFilled(LONG width, LONG height, uint32_t rgb);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    LONG Width() const { return so_->sizlBitmap.cx; }
    LONG Height() const { return so_->sizlBitmap.cy; }
    SURFOBJ* Surface() const { return so_; }
    cairo_surface_t* Cairo() const { return cairo_; }  // null for a bottom-up canvas
    uint32_t* Row(LONG y) const
    {
        return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(so_->pvScan0) +
                                           static_cast<ptrdiff_t>(y) * so_->lDelta);
    }
    uint32_t Pixel(LONG x, LONG y) const { return Row(y)[x] & 0xFFFFFF; }
    void Fill(uint32_t rgb);
    // Before the engine's or cairo's drawing reads or writes the bits, and after.
    void Flush() const;
    void MarkDirty() const;

    // A DIB section of another depth than 32 bits: its bits (zero, i.e. the first colour) and colour table.
    void AttachPacked(WORD bitCount, std::vector<uint32_t> table, bool bottomUp);
    PackedBits* Packed() const { return packed_.get(); }
    // Bits per pixel as the caller sees them: the packed depth, else 32.
    WORD BitCount() const { return packed_ ? packed_->bitCount : monochrome_ ? 1 : 32; }
    // A monochrome device bitmap (CreateBitmap of 1 bit): its pixels are black or white, drawing into it keeps
    // the nearest of the two (Push), and blits convert colours to and from it with the contexts' colours.
    void SetMonochrome() { monochrome_ = true; }
    bool Monochrome() const { return monochrome_; }
    // Before pixels are read or drawn: the caller's packed bits into the pixels. After: the pixels that drawing
    // changed back into the bits (colours of a table become its nearest entry), or a monochrome canvas's pixels
    // made black or white. Nothing for a 32-bit canvas.
    void Pull() const;
    void Push() const;

private:
    Canvas() = default;
    static std::shared_ptr<Canvas> Make(LONG width, LONG height, bool bottomUp, bool ownBits);
    void* bits_ = nullptr;  // pixels the canvas holds itself, else the surface's
    HSURF surf_ = nullptr;
    SURFOBJ* so_ = nullptr;
    cairo_surface_t* cairo_ = nullptr;
    std::unique_ptr<PackedBits> packed_;
    bool monochrome_ = false;
};

// The pixels of an image LoadImageW made (qvplatform/Images.h): a DIB section of the image's depth and colour table
// when it was loaded with LR_CREATEDIBSECTION, else 32 bits; null for an image that cannot be read. One that
// lives for the process (a shared image's) is not counted among the live canvases.
std::shared_ptr<Canvas> CanvasOfImage(const ImageData& image, bool livesForProcess);

// Canvases alive in the process (windows' pictures and memory bitmaps), for the leak checks.
std::size_t LiveCanvasCount();

// A COLORREF (0x00BBGGRR) as a canvas pixel (0x00RRGGBB), and back.
inline uint32_t PixelOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColorOf(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// A path recorded between BeginPath and EndPath, in logical coordinates.
struct RecordedPath {
    struct Figure {
        std::vector<POINT> points;
        std::vector<uint8_t> bezier;  // per point after the first
        bool closed = false;
    };
    std::vector<Figure> figures;
};

// What a device context draws with and where.
struct DrawState {
    std::shared_ptr<Canvas> target;         // null: a context without pixels (the screen's own, an information one)
    POINT origin{0, 0};                     // where device (0, 0) lies on the canvas
    std::shared_ptr<const Region> visible;  // canvas pixels the context may touch; null: the whole canvas
    HWND window = nullptr;
    HGDIOBJ pen = nullptr;      // null: the stock black pen
    HGDIOBJ bitmap = nullptr;   // a memory context's bitmap; null: the stock 1 × 1 one
    HGDIOBJ palette = nullptr;  // null: the stock DEFAULT_PALETTE
    COLORREF text = 0;
    COLORREF back = 0xFFFFFF;
    COLORREF dcBrush = 0xFFFFFF;
    COLORREF dcPen = 0;
    int backMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    XFORM world{1, 0, 0, 1, 0, 0};
    POINT current{0, 0};  // logical
    POINT brushOrg{0, 0};
    std::shared_ptr<const Region> clip;  // the application's clip in device coordinates; null: none
    std::shared_ptr<const RecordedPath> path;
    bool pathOpen = false;
    int dpiX = 96;
    int dpiY = 96;
};

// A live context's state with its font and brush (null: stock ones); false for a handle that is no context.
bool ReadDrawState(HDC hdc, DrawState* state, HGDIOBJ* font = nullptr, HGDIOBJ* brush = nullptr);
// Changes a live context's state under the table's lock; the function must not call into the table.
bool ChangeDrawStateFn(HDC hdc, void (*fn)(DrawState&, void*), void* arg);
template <typename F>
bool ChangeDrawState(HDC hdc, F&& change)
{
    return ChangeDrawStateFn(
        hdc, [](DrawState& s, void* a) { (*static_cast<F*>(a))(s); }, &change);
}

// A context on a window's pixels (GetDC, GetWindowDC, BeginPaint): origin and visible region on the canvas. A
// window without pixels (no drawing libraries, or too large for a picture) gets one with a null canvas and
// visible region: it draws nothing, and ReleaseDC of its window ends it.
HDC OpenWindowContext(HWND window, std::shared_ptr<Canvas> canvas, POINT origin, const Region* visible);
// The screen's own context (GetDC of no window, or of the desktop window given here): no pixels behind it. It
// ends with ReleaseDC of that window, or of no window.
HDC OpenScreenContext(HWND desktop = nullptr);
// A memory context drawing into a canvas (CreateCompatibleDC); DeleteDC ends it.
// dpiX and dpiY above 0 give the context that logical resolution (one compatible with a printer's context),
// otherwise it takes the screen's.
HDC OpenMemoryContext(std::shared_ptr<Canvas> canvas, int dpiX = 0, int dpiY = 0);
bool IsMemoryContext(HDC hdc);
// SaveDC: the new depth, 0 for no context. RestoreDC: state n (negative: relative), false when there is none.
int SaveState(HDC hdc);
bool RestoreState(HDC hdc, int which);
// Ends a context OpenWindowContext made; false for any other handle.
bool CloseWindowContext(HDC hdc);
// Window contexts and memory contexts alive, for the leak checks.
std::size_t OpenWindowContextCount();

// GDI objects of this file's kinds behind handles (ScreenFonts.cpp keeps the table).
enum class ObjectKind { None, Font, Brush, Pen, Bitmap, Region, Palette };
struct ObjectInfo {
    ObjectKind kind = ObjectKind::None;
    LOGBRUSH brush{};
    LOGPEN pen{};
    std::shared_ptr<Canvas> bitmap;
    std::shared_ptr<Region> region;         // the object's own region (changed in place by CombineRgn …)
    std::shared_ptr<const Canvas> pattern;  // a pattern brush's own copy of its pixels
    std::shared_ptr<const std::vector<PALETTEENTRY>> palette;
};
bool DescribeObject(HGDIOBJ h, ObjectInfo* out);
// A bitmap object over a canvas; a stock one lives for the process (DeleteObject leaves it).
HGDIOBJ AddBitmapObject(std::shared_ptr<Canvas> canvas, bool stock = false);
// The 1 × 1 bitmap a memory context starts with.
HGDIOBJ MemoryStockBitmap();
HGDIOBJ AddRegionObject(const Region& region);
HGDIOBJ AddPenObject(const LOGPEN& pen);
HGDIOBJ AddBrushObject(const LOGBRUSH& brush);
// A pattern brush over its own copy of the pattern's pixels (a monochrome canvas for a monochrome bitmap).
HGDIOBJ AddPatternBrushObject(const LOGBRUSH& brush, std::shared_ptr<const Canvas> pattern);
// A logical palette of 1 to 256 entries.
HGDIOBJ AddPaletteObject(std::vector<PALETTEENTRY> entries);
// A solid brush that lives for the process (DeleteObject leaves it), for the system colours.
HBRUSH SystemBrush(COLORREF color);
// GDI objects created and not deleted (stock and system ones not counted), for the leak checks.
std::size_t LiveObjectCount();

// Fills a rectangle (device coordinates) of a context with a colour, through its clip; for the window
// system's own drawing.
void FillDeviceRect(HDC hdc, const RECT& rc, COLORREF color);

// Draws one line of text with the context's font and colours at a logical point (its cell's top left), with a
// line under the pixels [underlineFrom, underlineTo) from the start (the '&' prefix of DrawTextW).
bool DrawTextRun(HDC hdc, int x, int y, std::u16string_view text, LONG underlineFrom, LONG underlineTo);

}  // namespace qvp::gdi
