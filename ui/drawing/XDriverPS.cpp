#include "ui/drawing/XDriverPS.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>

namespace Qvui {
namespace {

// printf-style formatting into a buffer of a fixed size, cut at its end, appended to the text.
template <size_t Size>
void AppendFormat(std::string* out, const char* format, ...)
{
    char buffer[Size];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, Size, format, args);
    va_end(args);
    if (n > 0) out->append(buffer, std::min(size_t(n), Size - 1));
}

int Red(COLORREF c) { return int(c & 0xFF); }
int Green(COLORREF c) { return int((c >> 8) & 0xFF); }
int Blue(COLORREF c) { return int((c >> 16) & 0xFF); }

// The 8 × 8 mask rows of each hatch, top row first; the last serves every other index.
constexpr const char* kHatchRows[] = {
    "11 88 11 88 11 88 11 88",
    "AA 55 AA 55 AA 55 AA 55",
    "EE 77 EE 77 EE 77 EE 77",
    "FF FF FF FF FF FF FF FF",
};

// Five base-85 digits of a group, most significant first ("!" to "u").
inline char* Ascii85Group(uint32_t v, char* out)
{
    for (int d = 4; d >= 0; --d, v /= 85) out[d] = char('!' + v % 85);
    return out + 5;
}

// ASCII85 of count bytes, byte(i) giving byte i, written at out with the end-of-data marker: four zero bytes
// are "z", a last group of k < 4 bytes is padded with zeros and written as its first k + 1 digits. Writes at most
// (count + 3) / 4 × 5 + 2 characters; answers the end.
template <typename Byte>
char* EncodeAscii85(size_t count, Byte&& byte, char* out)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint32_t v = uint32_t(byte(i)) << 24 | uint32_t(byte(i + 1)) << 16 | uint32_t(byte(i + 2)) << 8 |
                           uint32_t(byte(i + 3));
        if (v == 0) *out++ = 'z';
        else out = Ascii85Group(v, out);
    }
    if (const size_t k = count - i) {
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) v = v << 8 | (j < k ? uint32_t(byte(i + j)) : 0);
        char digits[5];
        Ascii85Group(v, digits);
        for (size_t j = 0; j <= k; ++j) *out++ = digits[j];
    }
    *out++ = '~';
    *out++ = '>';
    return out;
}

constexpr const char kImageProgram[] =
    "%%DrawWatermark\r\ngsave\r\n/wmstrarray %d array def\r\n/loadimage { 0 1 %d 1 sub { /imageline exch def\r\n"
    "wmstrarray imageline\r\ncurrentfile /ASCII85Decode filter %d  string readstring pop put } for } bind def\r\n"
    "loadimage\r\n";
constexpr const char kImageTrailer[] =
    "/line 0 def /imagedata { line %d lt { wmstrarray line get line 1 add /line exch def } { () } ifelse } bind "
    "def\r\n/DeviceRGB setcolorspace\r\n%d %d translate -%d %d scale\r\n/imageHeight %d def\r\n/imageWidth %d "
    "def\r\n/WMBmpDict 12 dict def\r\nWMBmpDict begin\r\n/ImageType 1 def\r\n/Height imageHeight def\r\n/Width "
    "imageWidth def\r\n/ImageMatrix [Width 0 0 Height 0 0] def\r\n/MultipleDataSources false def\r\n/DataSource { "
    "imagedata } cvx def\r\n/BitsPerComponent 8 def\r\n/Decode [0 1 0 1 0 1] def\r\n/Interpolate false def\r\nend\r\n"
    "WMBmpDict image grestore\r\n";

}  // namespace

void CXDriverPS::AppendColorBlock(const BrushInfo& brush, std::string* out)
{
    const COLORREF c = brush.color;
    if (brush.kind == 0) {
        out->append("\r\n[/DeviceRGB] setcolorspace\r\n");
        AppendFormat<260>(out, "%d 255 div %d 255 div %d 255 div setcolor\r\n", Red(c), Green(c), Blue(c));
    } else if (brush.kind == 1) {
        const char* rows = kHatchRows[brush.hatch >= 0 && brush.hatch <= 2 ? brush.hatch : 3];
        AppendFormat<512>(out,
                          "/specialpattern {<</PatternType 1/PaintType 2/TilingType 3/BBox [0 0 8 8] /XStep 8/YStep "
                          "8 /PaintProc{ pop 8 8 true [ 1 0 0 1 0 0] {< %s >} imagemask}\r\n>>matrix makepattern} "
                          "def\r\n[/Pattern /DeviceRGB] setcolorspace\r\n",
                          rows);
        AppendFormat<260>(out, "%d 255 div %d 255 div %d 255 div specialpattern setcolor\r\n", Red(c), Green(c),
                          Blue(c));
    }
}

void CXDriverPS::AppendPathText(const PathPointList& points, std::string* out)
{
    out->append("newpath\r\n");
    size_t elements = 0;
    // Each element as "%d %d ... %s " formats it: the coordinates in decimal, each followed by a space, then the
    // operator and a space; written straight into the text.
    auto element = [out](const PathPoint* p, int count, std::string_view op) {
        // Twelve places a number: the longest int (eleven characters) and its space.
        auto put = [](char* at, int v) {
            char* end = std::to_chars(at, at + 11, v).ptr;
            *end = ' ';
            return end + 1;
        };
        char buffer[3 * 2 * 12 + 16];
        char* at = buffer;
        for (int i = 0; i < count; ++i) {
            at = put(at, p[i].x);
            at = put(at, p[i].y);
        }
        out->append(buffer, size_t(at - buffer)).append(op).push_back(' ');
    };
    ForEachPathElement(points, [&](PathElement e, const PathPoint* p, bool close) {
        switch (e) {
        case PathElement::Move: element(p, 1, "moveto"); break;
        case PathElement::Line: element(p, 1, "lineto"); break;
        case PathElement::Bezier: element(p, 3, "curveto"); break;
        case PathElement::Empty: break;
        }
        if (close) out->append("closepath\r\n");
        if (++elements % 12 == 0) out->append("\r\n");
    });
}

void CXDriverPS::AppendAscii85(const unsigned char* bytes, size_t count, std::string* out)
{
    const size_t at = out->size();
    out->resize(at + (count + 3) / 4 * 5 + 2);
    char* end = EncodeAscii85(
        count, [bytes](size_t i) { return bytes[i]; }, out->data() + at);
    out->resize(size_t(end - out->data()));
}

bool CXDriverPS::GetResolution(const DrawContext* context, int32_t* x, int32_t* y)
{
    return PrinterResolution(context, x, y);
}

bool CXDriverPS::StrokePath(const DrawContext* /*context*/, const ReservedBlock* /*reserved*/,
                            const PathPointList* points, const BrushInfo* penColor, const PenInfo* pen)
{
    if (!points || points->empty()) return false;
    std::string text = "1 setlinejoin\r\n";
    if (penColor) AppendColorBlock(*penColor, &text);
    if (pen) {
        AppendFormat<260>(&text, "%d %s", pen->width, "setlinewidth");
        text.append("\r\n");
    }
    AppendPathText(*points, &text);
    const bool a = WriteString(text.c_str());
    const bool b = WriteString("stroke");
    const bool c = WriteString("\r\n");
    return a && b && c;
}

bool CXDriverPS::StrokeAndFillPath(const DrawContext* /*context*/, const ReservedBlock* /*reserved*/,
                                   const PathPointList* points, const BrushInfo* /*penColor*/, const PenInfo* /*pen*/,
                                   const BrushInfo* fill)
{
    if (!points || points->empty()) return false;
    std::string text;
    AppendPathText(*points, &text);
    text.append("gsave\r\ninitmatrix\r\n");
    if (fill) AppendColorBlock(*fill, &text);
    bool ok = WriteString(text.c_str());
    for (const char* piece : {"fill", "\r\n", "grestore", "\r\n"}) ok = WriteString(piece) && ok;
    return ok;
}

bool CXDriverPS::FillPath(const DrawContext* context, const ReservedBlock* reserved, const PathPointList* points,
                          const BrushInfo* fill)
{
    return StrokeAndFillPath(context, reserved, points, nullptr, nullptr, fill);
}

bool CXDriverPS::DrawImage(const DrawContext* /*context*/, const ReservedBlock* /*reserved*/, const RECT* destination,
                           const ImageRef* image, int32_t /*unused*/, DWORD /*rop*/)
{
    uint64_t stride = 0;
    if (!destination || !image || !IsDrawableImage(*image, &stride) || image->header->biBitCount != 24) return false;
    const int32_t w = image->header->biWidth, h = image->header->biHeight;
    // 3 × width stays below 2^31: the image's bytes are bounded by kMaxImageBytes.
    const size_t rowBytes = size_t(w) * 3;
    const size_t encodedRow = (rowBytes + 3) / 4 * 5 + 2;
    std::string text;
    try {
        text.reserve(1024 + encodedRow * size_t(h) + 2 + 1024);
    } catch (const std::bad_alloc&) {
        return false;
    }
    AppendFormat<1024>(&text, kImageProgram, h, h, int32_t(rowBytes));
    // Rows from the picture's top (the last stored), each row's pixel bytes reversed: red, green, blue per pixel
    // from right to left, which the program's mirrored scale puts back.
    const size_t at = text.size();
    text.resize(at + encodedRow * size_t(h));
    char* out = text.data() + at;
    const auto* bits = static_cast<const unsigned char*>(image->bits);
    for (int32_t r = h - 1; r >= 0; --r) {
        const unsigned char* last = bits + uint64_t(r) * stride + rowBytes - 1;
        out = EncodeAscii85(
            rowBytes, [last](size_t i) { return last[-ptrdiff_t(i)]; }, out);
    }
    text.resize(size_t(out - text.data()));
    text.append("\r\n");
    AppendFormat<1024>(&text, kImageTrailer, h, destination->right, destination->top,
                       destination->right - destination->left, destination->bottom - destination->top, h, w);
    if (text.size() > size_t(INT32_MAX)) return false;
    return WriteBytes(text.data(), int32_t(text.size()));
}

bool CXDriverPS::FillPathCopies(const DrawContext* context, const ReservedBlock* reserved,
                                const PathPointList* points, const std::vector<POINT>& offsets, const BrushInfo* fill)
{
    if (!points || points->empty()) return false;
    if (offsets.size() < 2) return CXDriver::FillPathCopies(context, reserved, points, offsets, fill);
    // The outline is written once in device units; each copy translates it, which moves every point by the same
    // whole number of units a moved copy of the points has.
    std::string text = "/qvwmoutline {\r\n";
    AppendPathText(*points, &text);
    text.append("} bind def\r\n/qvwmcopy { gsave translate qvwmoutline\r\ninitmatrix\r\n");
    if (fill) AppendColorBlock(*fill, &text);
    text.append("fill\r\ngrestore } bind def\r\n");
    for (const POINT& offset : offsets) AppendFormat<64>(&text, "%d %d qvwmcopy\r\n", offset.x, offset.y);
    if (text.size() > size_t(INT32_MAX)) return false;
    return WriteBytes(text.data(), int32_t(text.size()));
}

}  // namespace Qvui
