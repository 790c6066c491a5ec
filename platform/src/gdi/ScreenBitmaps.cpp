// Bitmaps of screen and memory contexts: device bitmaps of 1 or 32 bits, DIB sections, and DIBs read from and
// written into bitmaps.
#include <climits>
#include <cstring>

#include "gdi/ScreenDrawing.h"
#include "module/Pictures.h"
#include "qvplatform/Images.h"
#include "win/error.h"
#include "win/gdidraw.h"

namespace qvp::gdi {

// Creates bitmap objects and moves pixels between DIBs and the canvases behind bitmap handles.
// Creation checks the form asked for, makes a canvas, fills it or attaches the caller's form, and
// registers it with AddBitmapObject. Reading and writing find the canvas through DescribeObject
// and call Pull before touching its pixels; code that writes rows ends with Push. Incoming DIBs
// pass through DibPixels, which yields one 32-bit value per pixel with the top row first. Canvas
// rows also run from the top, so bottom-up DIBs are handled by converting row numbers.
size_t DibTableEntries(const BITMAPINFOHEADER& h)
{
    if (h.biBitCount <= 8) return h.biClrUsed ? std::min<size_t>(h.biClrUsed, 256) : (size_t(1) << h.biBitCount);
    return std::min<size_t>(h.biClrUsed, 256);
}

// Rebuilds the DIB in one contiguous block, header, table, then rows, because Pixels takes an
// ImageData rather than separate header and bit pointers. The caller's bits must cover every row
// the header declares, as all of them are copied.
bool DibPixels(const BITMAPINFO* bmi, const void* bits, std::vector<uint32_t>* argb, int* width, int* height)
{
    if (!bmi || !bits) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    // INT_MIN is refused because it has no positive counterpart for a top-down height. The cap of
    // 2^28 pixels keeps the sizes computed below bounded.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > kMostDibHeader || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT_MIN ||
        (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 &&
         h.biBitCount != 32) ||
        h.biCompression != BI_RGB || int64_t(h.biWidth) * std::abs(int64_t(h.biHeight)) > (int64_t(1) << 28))
        return false;
    // Deeper forms carry no table into the copy, even if biClrUsed is set. A 4-bit DIB with
    // biClrUsed 0 has 16 entries, so 64 bytes.
    const size_t colours = h.biBitCount <= 8 ? DibTableEntries(h) : 0;
    // DIB rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, which round up to 128, or
    // 16 bytes.
    const size_t stride = (size_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const size_t rows = size_t(std::abs(int64_t(h.biHeight)));
    qvp::ImageData image;
    image.width = h.biWidth;
    image.height = h.biHeight;
    image.bitCount = h.biBitCount;
    image.dib.resize(sizeof(BITMAPINFOHEADER) + colours * 4 + stride * rows);
    BITMAPINFOHEADER copy = h;
    // The copy declares the plain header size and the exact table count, so that the offsets read
    // from it match the block built here.
    copy.biSize = sizeof(BITMAPINFOHEADER);
    copy.biClrUsed = DWORD(colours);
    std::memcpy(image.dib.data(), &copy, sizeof copy);
    // The colour table follows the header, whatever its size (a version 4 or 5 header is longer).
    if (colours)
        std::memcpy(image.dib.data() + sizeof copy, reinterpret_cast<const BYTE*>(bmi) + h.biSize, colours * 4);
    std::memcpy(image.dib.data() + sizeof copy + colours * 4, bits, stride * rows);
    return qvp::pictures::Pixels(image, argb, width, height);
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    // The state is not needed; the call only tests that the context is valid. Bad sizes are left
    // to CreateBitmap to report.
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
    // Without initial bits the bitmap stays all zero, which is black.
    canvas->Fill(0);
    if (nBitCount == 1) canvas->SetMonochrome();
    if (lpBits) {
        // Rows are word-aligned: 1 bit per pixel (1 white) or 32 (BGRA bytes).
        const auto* bytes = static_cast<const BYTE*>(lpBits);
        // For 1 bit, a width of 17 gives 32 / 16 * 2 = 4 bytes a row. This is word alignment,
        // unlike the 32-bit alignment of DIB rows.
        const size_t stride = nBitCount == 1 ? size_t((nWidth + 15) / 16 * 2) : size_t(nWidth) * 4;
        for (LONG y = 0; y < nHeight; ++y) {
            const BYTE* row = bytes + size_t(y) * stride;
            for (LONG x = 0; x < nWidth; ++x) {
                uint32_t v;
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
                if (nBitCount == 1) v = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0;
                else std::memcpy(&v, row + 4 * x, 4);
                // The fourth byte is dropped, so canvas pixels hold colour only.
                canvas->Row(y)[x] = v & 0xFFFFFF;
            }
        }
        canvas->Push();
    }
    return static_cast<HBITMAP>(AddBitmapObject(canvas));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset)
{
    (void)hdc;
    (void)offset;
    // Cleared before any check, so a failed call leaves the caller a null pointer.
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
    // Negating is defined because INT_MIN was refused above. The last argument tells the canvas
    // that the rows are bottom-up.
    auto canvas = Canvas::Make(pbmi->bmiHeader.biWidth, h < 0 ? -h : h, h > 0);
    if (!canvas) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // At 32 bits the caller gets the surface's own memory and draws straight into the canvas. The
    // pointer belongs to the canvas, as does the packed one below, and must not be used after it
    // is gone.
    if (bits == 32) {
        if (ppvBits) *ppvBits = canvas->Surface()->pvBits;
    } else {
        // Other depths keep the caller's bits in their own form; the colour table has biClrUsed entries (all the
        // depth has when 0).
        std::vector<uint32_t> table;
        if (bits <= 8) {
            const size_t full = size_t(1) << bits;
            // Capped at what the depth can index: for 4 bits, a biClrUsed of 300 gives 16 entries,
            // and so does 0.
            const size_t used = pbmi->bmiHeader.biClrUsed ? std::min<size_t>(pbmi->bmiHeader.biClrUsed, full) : full;
            for (size_t i = 0; i < used; ++i) {
                const RGBQUAD& q = pbmi->bmiColors[i];
                // Entries are kept as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456.
                table.push_back((uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
            }
        }
        canvas->AttachPacked(bits, std::move(table), h > 0);
        if (ppvBits) *ppvBits = canvas->Packed()->data.data();
    }
    return static_cast<HBITMAP>(AddBitmapObject(canvas));
}

namespace {

// The colour table GetDIBits gives a form of 8 bits or fewer: a DIB section's own at its own depth, else black
// and white for 1 bit and the 16 standard VGA colours for 4; none for 8 (false).
bool OutputTable(const Canvas& c, WORD bitCount, std::vector<uint32_t>* table)
{
    static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                     0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    table->clear();
    // An empty table with success: GetDIBits then writes no colours into the caller's header.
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

// Works in three ways: without a buffer and with depth 0 it describes the bitmap, without a buffer
// but with a depth it gives that form's table and size, and with a buffer it encodes lines. The
// first two return the bitmap's height, the last the number of lines written.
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
    // OutputTable also fills the table used below, so it must run before the colours are written.
    // The width has to match the bitmap only when pixels are wanted.
    if (!DibDepth(h.biBitCount) || h.biCompression != BI_RGB || !OutputTable(c, h.biBitCount, &table) ||
        (lpvBits && h.biWidth != c.Width()) || h.biWidth <= 0 || h.biHeight == INT_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t stride = PackedStride(h.biWidth, h.biBitCount);
    // The caller's structure needs room for the whole table, up to 256 entries for an 8-bit DIB
    // section. The low byte is blue: 0x123456 is stored as 0x56, 0x34, 0x12, 0.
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
        // Clears the row first, so its padding does not keep what was in the caller's buffer.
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
    // The whole DIB is decoded here, whichever lines are asked for; nothing in the bitmap changes
    // if this fails.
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
        // A DIB taller than the bitmap has lines outside it. They are skipped but still counted in
        // the result.
        if (y < 0 || y >= c.Height()) continue;
        // Only the width both share is written; bitmap columns beyond the DIB keep their pixels.
        for (LONG x = 0; x < std::min<LONG>(w, c.Width()); ++x)
            c.Row(y)[x] = argb[size_t(srcY) * size_t(w) + size_t(x)] & 0xFFFFFF;
    }
    c.Push();
    return int(done);
}
