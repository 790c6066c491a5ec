// GDI objects of the screen behind their handles: the stock objects, selecting, deleting and describing objects
// of every kind, and the bitmaps LoadImageW hands out, which become GDI bitmaps when GDI first meets them.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "gdi/DeviceContexts.h"
#include "gdi/ObjectTable.h"
#include "gdi/Screen.h"
#include "module/ImageTable.h"
#include "qvplatform/Images.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/gdidraw.h"

namespace qvp::gdi {

namespace {

// Copies the face without its final zero; the zeroed record supplies it, so a face must be shorter
// than lfFaceName. The length is not checked here.
LOGFONTW Logfont(const char16_t* face, LONG height, LONG weight)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::u16string_view f(face);
    std::copy(f.begin(), f.end(), lf.lfFaceName);
    return lf;
}

// Windows' 20 static colours, the entries of the stock DEFAULT_PALETTE: the first ten and the last ten of the
// system palette.
constexpr PALETTEENTRY kStaticColours[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

}  // namespace

// Built once on first use, even when threads race for it. Code that reads or changes live or next
// holds the table's lock while it does.
Objects& ObjectTable()
{
    static auto* t = new Objects;  // used by other libraries' exits, so never destroyed
    return *t;
}

// The stock object of an index, or nothing.
std::optional<Object> StockObject(int index)
{
    // The three helpers fill this one object and return a copy of it. The stock mark tells
    // DeleteObject and LiveObjectCount to pass over an object.
    Object o;
    o.stock = true;
    auto brush = [&](COLORREF c, UINT style = BS_SOLID) {
        o.kind = Kind::Brush;
        o.brush = {style, c, 0};
        return o;
    };
    auto pen = [&](COLORREF c, UINT style = PS_SOLID) {
        o.kind = Kind::Pen;
        // A pen also carries a solid brush of its own colour, as AddPenObject gives the pens
        // callers create.
        o.brush = {BS_SOLID, c, 0};
        o.pen = {style, {0, 0}, c};
        return o;
    };
    auto font = [&](const char16_t* face, LONG height, LONG weight) {
        o.kind = Kind::Font;
        o.font = Logfont(face, height, weight);
        return o;
    };
    switch (index) {
    case WHITE_BRUSH: return brush(RGB(255, 255, 255));
    case LTGRAY_BRUSH: return brush(RGB(192, 192, 192));
    case GRAY_BRUSH: return brush(RGB(128, 128, 128));
    case DKGRAY_BRUSH: return brush(RGB(64, 64, 64));
    case BLACK_BRUSH: return brush(RGB(0, 0, 0));
    case NULL_BRUSH: return brush(0, BS_NULL);
    case DC_BRUSH: return brush(RGB(255, 255, 255));
    case WHITE_PEN: return pen(RGB(255, 255, 255));
    case BLACK_PEN:
    case DC_PEN: return pen(RGB(0, 0, 0));
    case NULL_PEN: return pen(0, PS_NULL);
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case ANSI_VAR_FONT: return font(u"System", 16, FW_BOLD);
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: return font(u"Courier New", 16, FW_NORMAL);
    // A negative height measures the characters, a positive one the whole cell. Here -11 is 8
    // points at 96 dpi: 8 × 96 / 72 = 10.67, rounded up.
    case DEFAULT_GUI_FONT: return font(u"MS Shell Dlg", -11, FW_NORMAL);
    case DEFAULT_PALETTE: {
        // A stock object is built anew at each lookup, so the entries are made once and shared,
        // read-only, by every copy.
        static const auto entries =
            std::make_shared<const std::vector<PALETTEENTRY>>(std::begin(kStaticColours), std::end(kStaticColours));
        o.kind = Kind::Palette;
        o.palette = entries;
        return o;
    }
    // GetStockObject and FindObject take the empty answer to mean that the index names no object.
    default: return std::nullopt;
    }
}

// The object behind a handle (a copy for stock objects); null when the handle is none. Caller holds the lock.
Object* FindObject(Objects& t, HGDIOBJ h, Object* stockCopy)
{
    // A stock handle is kStockBase plus the index, with no entry in live. Its object is built into
    // the caller's stockCopy, and the result points there. For other handles the result points
    // into the table, and holds only while the lock is held, since another thread may erase the
    // entry.
    auto v = reinterpret_cast<uintptr_t>(h);
    if (v >= kStockBase && v < kStockBase + kStockCount) {
        auto s = StockObject(int(v - kStockBase));
        if (!s) return nullptr;
        *stockCopy = *s;
        return stockCopy;
    }
    auto it = t.live.find(v);
    return it == t.live.end() ? nullptr : &it->second;
}

HGDIOBJ AddObject(Object o)
{
    // Takes the table's lock itself, so a caller that already holds it would deadlock. Handles go
    // up in steps of 4 and next is not moved back on deletion, so a stale handle does not come to
    // name a newer object.
    Objects& t = ObjectTable();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t v = t.next;
    t.next += 4;
    t.live.emplace(v, std::move(o));
    return reinterpret_cast<HGDIOBJ>(v);
}

// The stock mark makes DeleteObject answer TRUE and leave the brush alone, so a system brush
// outlives a caller that deletes it. Each call adds another lasting entry, even for the same
// colour.
HBRUSH SystemBrush(COLORREF color)
{
    Object o;
    o.kind = Kind::Brush;
    o.brush = {BS_SOLID, color, 0};
    o.stock = true;
    return static_cast<HBRUSH>(AddObject(std::move(o)));
}

namespace {

// A bitmap LoadImageW handed out is a GDI bitmap too, as on Windows: the first time GDI is asked about its handle
// it becomes a bitmap object of that handle over the image's pixels, which memory contexts select and draw into.
// A shared one lives for the process, as its image does.
void AdoptLoadedBitmap(HGDIOBJ h)
{
    // One adoption at a time, so that two threads never make two objects of one handle.
    static std::mutex adopting;
    // This lock is taken before the table's, and the table's is let go while the image is looked
    // up and its canvas made. Code that holds the table's lock must not call this function.
    std::lock_guard<std::mutex> one(adopting);
    const auto v = reinterpret_cast<uintptr_t>(h);
    Objects& t = ObjectTable();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if ((v >= kStockBase && v < kStockBase + kStockCount) || t.live.count(v)) return;
    }
    // Icons and unknown handles are left out of the table, so the caller's next lookup still finds
    // nothing.
    auto image = qvp::GetImageData(h);
    if (!image || image->icon) return;
    const bool shared = qvp::IsSharedImage(h);
    auto canvas = CanvasOfImage(*image, shared);
    if (!canvas) return;
    Object o;
    o.kind = Kind::Bitmap;
    o.bitmap = std::move(canvas);
    o.stock = shared;
    std::lock_guard<std::mutex> guard(t.lock);
    // The entry goes in under the image's own handle, not one from next, so the value LoadImageW
    // returned works in GDI unchanged.
    t.live.emplace(v, std::move(o));
}

}  // namespace

// Copies an object's description out under the lock. Bitmap, region, pattern and palette are
// shared pointers, so they stay valid for the caller after the lock is released, even if another
// thread then deletes the object. Of a font it tells only the kind.
bool DescribeObject(HGDIOBJ h, ObjectInfo* out)
{
    Objects& t = ObjectTable();
    // A unique_lock, because it has to be released around AdoptLoadedBitmap, which takes the same
    // mutex.
    std::unique_lock<std::mutex> guard(t.lock);
    Object copy;
    Object* o = FindObject(t, h, &copy);
    if (!o) {
        // Perhaps a bitmap of LoadImageW that GDI meets for the first time.
        guard.unlock();
        AdoptLoadedBitmap(h);
        guard.lock();
        o = FindObject(t, h, &copy);
    }
    if (!o) return false;
    out->kind = o->kind == Kind::Font     ? ObjectKind::Font
                : o->kind == Kind::Brush  ? ObjectKind::Brush
                : o->kind == Kind::Pen    ? ObjectKind::Pen
                : o->kind == Kind::Bitmap ? ObjectKind::Bitmap
                : o->kind == Kind::Region ? ObjectKind::Region
                                          : ObjectKind::Palette;
    out->brush = o->brush;
    out->pen = o->pen;
    out->bitmap = o->bitmap;
    out->region = o->region;
    out->pattern = o->pattern;
    out->palette = o->palette;
    return true;
}

// The canvas is shared, not copied: what is drawn into it shows through the handle. With stock
// set, DeleteObject leaves the object in place.
HGDIOBJ AddBitmapObject(std::shared_ptr<Canvas> canvas, bool stock)
{
    Object o;
    o.kind = Kind::Bitmap;
    o.bitmap = std::move(canvas);
    o.stock = stock;
    return AddObject(std::move(o));
}

HGDIOBJ AddRegionObject(const Region& region)
{
    Object o;
    o.kind = Kind::Region;
    // The object gets its own copy, so later changes to the caller's region do not reach it.
    o.region = std::make_shared<Region>(region);
    return AddObject(std::move(o));
}

HGDIOBJ AddPenObject(const LOGPEN& pen)
{
    Object o;
    o.kind = Kind::Pen;
    o.pen = pen;
    // Drops the top byte, where PALETTERGB and the like put a flag: 0x020000FF becomes 0x000000FF,
    // plain red.
    o.pen.lopnColor &= 0x00FFFFFF;
    o.brush = {BS_SOLID, o.pen.lopnColor, 0};
    return AddObject(std::move(o));
}

HGDIOBJ AddBrushObject(const LOGBRUSH& brush)
{
    Object o;
    o.kind = Kind::Brush;
    o.brush = brush;
    o.brush.lbColor &= 0x00FFFFFF;
    return AddObject(std::move(o));
}

HGDIOBJ AddPatternBrushObject(const LOGBRUSH& brush, std::shared_ptr<const Canvas> pattern)
{
    Object o;
    o.kind = Kind::Brush;
    // The record is kept as given, its colour unmasked, and is what GetObjectW later returns; the
    // pixels are in pattern.
    o.brush = brush;
    o.pattern = std::move(pattern);
    return AddObject(std::move(o));
}

HGDIOBJ AddPaletteObject(std::vector<PALETTEENTRY> entries)
{
    Object o;
    o.kind = Kind::Palette;
    // The list is const once stored, so those who got it from DescribeObject can read it without
    // the lock.
    o.palette = std::make_shared<const std::vector<PALETTEENTRY>>(std::move(entries));
    return AddObject(std::move(o));
}

// Counts what callers have yet to delete, adopted bitmaps included unless their image is shared.
std::size_t LiveObjectCount()
{
    Objects& t = ObjectTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::size_t n = 0;
    for (const auto& [key, o] : t.live)
        if (!o.stock) ++n;
    return n;
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

HGDIOBJ GetStockObject(int i)
{
    // The object is built only to learn whether the index has one; the handle itself is plain
    // arithmetic.
    if (i < 0 || i >= kStockCount || !StockObject(i)) return nullptr;
    return reinterpret_cast<HGDIOBJ>(kStockBase + uintptr_t(i));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    Object o;
    o.kind = Kind::Brush;
    o.brush = {BS_SOLID, color & 0x00FFFFFF, 0};
    return static_cast<HBRUSH>(AddObject(std::move(o)));
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf)
{
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Object o;
    o.kind = Kind::Font;
    o.font = *lplf;
    // A name that fills the whole field has no final zero and would be read past its end, so its
    // last character gives way to one.
    o.font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(AddObject(std::move(o)));
}

// Puts an object into a context and returns the one it replaces, so that the caller can restore
// it. A slot that was never set holds null, and the answer is then the stock object a new context
// starts with.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    ObjectInfo info;
    if (!DescribeObject(h, &info)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (info.kind) {
    case ObjectKind::Font:
    case ObjectKind::Brush: {
        const bool font = info.kind == ObjectKind::Font;
        HGDIOBJ old = nullptr;
        if (!SelectedObject(hdc, font ? Slot::Font : Slot::Brush, &old, &h)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return old ? old : GetStockObject(font ? SYSTEM_FONT : WHITE_BRUSH);
    }
    case ObjectKind::Pen: {
        HGDIOBJ old = nullptr;
        if (!ChangeDrawState(hdc, [&](DrawState& s) {
                old = s.pen;
                s.pen = h;
            })) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return old ? old : GetStockObject(BLACK_PEN);
    }
    case ObjectKind::Bitmap: {
        // Only a memory context takes a bitmap; the canvas it draws into is the bitmap's.
        if (!IsMemoryContext(hdc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        HGDIOBJ old = nullptr;
        ChangeDrawState(hdc, [&](DrawState& s) {
            old = s.bitmap;
            // The handle and the canvas change together: the handle is what the next selection
            // returns, the canvas is what drawing reaches.
            s.bitmap = h;
            s.target = info.bitmap;
        });
        return old ? old : MemoryStockBitmap();
    }
    case ObjectKind::Region: {
        // Windows: the same as SelectClipRgn, answering the region's kind.
        const int kind = SelectClipRgn(hdc, static_cast<HRGN>(h));
        // The answer is a number, not a handle: 2 for a single rectangle (SIMPLEREGION), for
        // example. ERROR is 0 and becomes null.
        return kind == ERROR ? nullptr : reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(kind));
    }
    // Palettes end here, since they are selected with SelectPalette.
    default: SetLastError(ERROR_INVALID_HANDLE); return nullptr;
    }
}

// Tries three places in turn: the stock range, the table, then the images GDI has not adopted.
// Stock objects answer TRUE and stay.
BOOL DeleteObject(HGDIOBJ ho)
{
    auto v = reinterpret_cast<uintptr_t>(ho);
    if (v >= kStockBase && v < kStockBase + kStockCount && StockObject(int(v - kStockBase))) return TRUE;
    bool erased = false;
    {
        Objects& t = ObjectTable();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.live.find(v);
        if (it != t.live.end()) {
            // The pixels of a bitmap live on while a memory context still draws into them.
            if (it->second.stock) return TRUE;
            t.live.erase(it);
            erased = true;
        }
    }
    // A bitmap of LoadImageW that GDI adopted goes with its image.
    if (erased) {
        // Called after the table's lock is released. The answer is ignored, because a pen or a
        // brush has no image to release.
        qvp::ReleaseImage(ho);
        return TRUE;
    }
    // A loaded bitmap GDI never met has no table entry, so its image is released directly. An icon
    // is refused as an invalid handle.
    if (auto image = qvp::GetImageData(ho); image && !image->icon) return qvp::ReleaseImage(ho) ? TRUE : FALSE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

int GetObjectW(HANDLE h, int c, LPVOID pv)
{
    // Must come before the lock below, which adoption takes itself.
    AdoptLoadedBitmap(h);
    Objects& t = ObjectTable();
    // Held until the return, because record may point into the table's own entry while it is
    // copied.
    std::lock_guard<std::mutex> guard(t.lock);
    Object copy;
    Object* o = FindObject(t, h, &copy);
    if (!o || o->kind == Kind::Region || c < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    BITMAP bm{};
    WORD entries = 0;
    // The brush record is the default, and brushes reach the copy through the default case.
    const void* record = &o->brush;
    int size = int(sizeof(LOGBRUSH));
    switch (o->kind) {
    case Kind::Palette:
        // A palette describes itself by its number of entries alone, a WORD; GetPaletteEntries
        // reads the colours.
        entries = WORD(o->palette->size());
        record = &entries;
        size = int(sizeof entries);
        break;
    case Kind::Font:
        record = &o->font;
        size = int(sizeof(LOGFONTW));
        break;
    case Kind::Pen:
        record = &o->pen;
        size = int(sizeof(LOGPEN));
        break;
    case Kind::Bitmap:
        bm.bmWidth = o->bitmap->Width();
        bm.bmHeight = o->bitmap->Height();
        // Four bytes a pixel unless corrected below: a row of 10 pixels is 40 bytes.
        bm.bmWidthBytes = bm.bmWidth * 4;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = o->bitmap->BitCount();
        bm.bmBits = o->bitmap->Surface()->pvBits;
        // Asked before the monochrome case, so a bitmap with packed bits reports their stride and
        // address even when it is monochrome.
        if (PackedBits* packed = o->bitmap->Packed()) {
            bm.bmWidthBytes = LONG(packed->stride);
            bm.bmBits = packed->data.data();
        } else if (o->bitmap->Monochrome()) {
            // A device bitmap's rows are word-aligned, and its bits are not the caller's to reach.
            bm.bmWidthBytes = (bm.bmWidth + 15) / 16 * 2;
            bm.bmBits = nullptr;
        }
        record = &bm;
        size = int(sizeof(BITMAP));
        break;
    default: break;
    }
    // Without a buffer the answer is the size needed, whatever c is.
    if (!pv) return size;
    // A short buffer gets the start of the record: with c = 4, a font yields only its lfHeight.
    int n = std::min(c, size);
    std::memcpy(pv, record, size_t(n));
    return n;
}

// Asks the table first, then the contexts, then the loaded images. The inner block releases the
// table's lock before the other lookups. A loaded bitmap is recognised here without being adopted.
DWORD GetObjectType(HGDIOBJ h)
{
    {
        Objects& t = ObjectTable();
        std::lock_guard<std::mutex> guard(t.lock);
        Object copy;
        if (Object* o = FindObject(t, h, &copy)) switch (o->kind) {
            case Kind::Font: return OBJ_FONT;
            case Kind::Brush: return OBJ_BRUSH;
            case Kind::Pen: return OBJ_PEN;
            case Kind::Bitmap: return OBJ_BITMAP;
            case Kind::Region: return OBJ_REGION;
            case Kind::Palette: return OBJ_PAL;
            }
    }
    if (IsMemoryContext(static_cast<HDC>(h))) return OBJ_MEMDC;
    if (IsScreenContext(static_cast<HDC>(h)) || IsPrinterContext(static_cast<HDC>(h), nullptr)) return OBJ_DC;
    if (auto image = qvp::GetImageData(h); image && !image->icon) return OBJ_BITMAP;
    return 0;
}

// Objects -----------------------------------------------------------------------------------------------------

HPEN CreatePen(int iStyle, int cWidth, COLORREF color)
{
    // A negative width becomes 0. The style is checked in CreatePenIndirect.
    LOGPEN pen{UINT(iStyle), {std::max(cWidth, 0), 0}, color};
    return CreatePenIndirect(&pen);
}

HPEN CreatePenIndirect(const LOGPEN* plpen)
{
    // The low four bits hold the line style, and 0 to PS_INSIDEFRAME (6) are accepted. Higher bits
    // are not checked and stay in the stored pen.
    if (!plpen || (plpen->lopnStyle & 0x0F) > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(AddPenObject(*plpen));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush)
{
    // For a pattern, lbHatch carries the bitmap's handle; for a packed DIB it carries the address,
    // and the low word of lbColor says how its colour table is to be read. A null record passes
    // both tests and is refused below.
    if (plbrush && plbrush->lbStyle == BS_PATTERN)
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    if (plbrush && plbrush->lbStyle == BS_DIBPATTERNPT)
        return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(plbrush->lbHatch), LOWORD(plbrush->lbColor));
    if (!plbrush || (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL && plbrush->lbStyle != BS_HATCHED) ||
        (plbrush->lbStyle == BS_HATCHED && plbrush->lbHatch > HS_DIAGCROSS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HBRUSH>(AddBrushObject(*plbrush));
}

HBRUSH CreateHatchBrush(int iHatch, COLORREF color)
{
    // A negative hatch turns into a huge unsigned number, so CreateBrushIndirect's single upper
    // bound refuses it too.
    LOGBRUSH lb{BS_HATCHED, color, ULONG_PTR(iHatch)};
    return CreateBrushIndirect(&lb);
}
