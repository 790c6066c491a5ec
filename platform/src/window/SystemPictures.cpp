#include "window/SystemPictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "module/ImageTable.h"
#include "win/error.h"
#include "win/metrics.h"

namespace qvp {

namespace {

// A picture drawn by a function of the pixel centre in units of the picture's side (0 to 1, y down), giving
// an ARGB colour (alpha 0: transparent).
using Painter = std::function<uint32_t(double x, double y)>;

constexpr uint32_t kClear = 0, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFD03030, kBlue = 0xFF2060C0, kYellow = 0xFFF0C020, kGray = 0xFF808080;

bool InDisc(double x, double y, double cx, double cy, double r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}
bool InBox(double x, double y, double l, double t, double r, double b)
{
    return x >= l && x <= r && y >= t && y <= b;
}

std::shared_ptr<ImageData> Draw(int size, bool icon, const Painter& paint)
{
    auto image = std::make_shared<ImageData>();
    image->icon = icon;
    image->width = size;
    image->height = size;  // bottom-up
    image->bitCount = 32;
    image->dib.assign(40 + size_t(size) * size_t(size) * 4, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(image->dib.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(size));
    put32(8, uint32_t(size));
    image->dib[12] = 1;   // planes
    image->dib[14] = 32;  // bits
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col) {
            uint32_t argb = paint((col + 0.5) / size, (row + 0.5) / size);
            // Bottom-up rows of BGRA bytes: the little-endian form of ARGB.
            put32(40 + (size_t(size - 1 - row) * size_t(size) + size_t(col)) * 4, argb);
        }
    return image;
}

Painter IconPainter(WORD id)
{
    switch (id) {
    case 32512:  // application: a window with a title bar
        return [](double x, double y) {
            if (!InBox(x, y, 0.06, 0.12, 0.94, 0.88)) return kClear;
            if (!InBox(x, y, 0.1, 0.16, 0.9, 0.84)) return kGray;
            return y < 0.3 ? kBlue : kWhite;
        };
    case 32513:  // error: a white cross on a red disc
        return [](double x, double y) {
            if (!InDisc(x, y, 0.5, 0.5, 0.46)) return kClear;
            double u = x - 0.5, v = y - 0.5;
            bool cross = std::fabs(u - v) < 0.09 || std::fabs(u + v) < 0.09;
            return cross && std::fabs(u) < 0.22 && std::fabs(v) < 0.22 ? kWhite : kRed;
        };
    case 32514:  // question: a white hook and dot on a blue disc
        return [](double x, double y) {
            if (!InDisc(x, y, 0.5, 0.5, 0.46)) return kClear;
            double r = std::hypot(x - 0.5, y - 0.36);
            bool hook = r > 0.1 && r < 0.18 && (y < 0.36 || x > 0.5);
            bool stem = InBox(x, y, 0.45, 0.5, 0.55, 0.64);
            bool dot = InDisc(x, y, 0.5, 0.76, 0.06);
            return hook || stem || dot ? kWhite : kBlue;
        };
    case 32515:  // warning: a black bar and dot on a yellow triangle
        return [](double x, double y) {
            double half = (y - 0.08) * 0.5;  // the triangle's half width at that height
            if (y < 0.08 || y > 0.92 || std::fabs(x - 0.5) > half) return kClear;
            if (std::fabs(x - 0.5) > half - 0.06 || y > 0.86) return kBlack;
            bool bar = InBox(x, y, 0.45, 0.34, 0.55, 0.66);
            bool dot = InDisc(x, y, 0.5, 0.76, 0.05);
            return bar || dot ? kBlack : kYellow;
        };
    case 32516:  // information: a white dot and bar on a blue disc
        return [](double x, double y) {
            if (!InDisc(x, y, 0.5, 0.5, 0.46)) return kClear;
            bool dot = InDisc(x, y, 0.5, 0.28, 0.07);
            bool bar = InBox(x, y, 0.44, 0.42, 0.56, 0.76);
            return dot || bar ? kWhite : kBlue;
        };
    default: return nullptr;
    }
}

// Cursors are drawn at 32 pixels with their hot spot where Windows puts it (the arrow's tip at the top left).
Painter CursorPainter(WORD id)
{
    auto arrow = [](double x, double y) {
        if (y < 0.02 || y > 0.6 || x < 0.02 || x > y * 0.6 + 0.02) return kClear;
        return (x < 0.06 || x > y * 0.6 - 0.02 || y > 0.56) ? kBlack : kWhite;
    };
    switch (id) {
    case 32512:  // arrow
    case 32650:  // arrow while starting
    case 32651:  // arrow with help
    case 32516:  // up arrow
        return arrow;
    case 32513:  // I-beam
        return [](double x, double y) {
            return InBox(x, y, 0.47, 0.2, 0.53, 0.8) || InBox(x, y, 0.38, 0.18, 0.62, 0.22) ||
                           InBox(x, y, 0.38, 0.78, 0.62, 0.82)
                       ? kBlack
                       : kClear;
        };
    case 32514:  // hourglass
        return [](double x, double y) {
            double half = std::fabs(y - 0.5) * 0.6;
            if (y < 0.15 || y > 0.85 || std::fabs(x - 0.5) > half + 0.02) return kClear;
            return std::fabs(x - 0.5) > half - 0.03 || y < 0.19 || y > 0.81 ? kBlack : kWhite;
        };
    case 32515:  // cross
        return [](double x, double y) {
            return InBox(x, y, 0.48, 0.1, 0.52, 0.9) || InBox(x, y, 0.1, 0.48, 0.9, 0.52) ? kBlack : kClear;
        };
    case 32642:  // size north-west to south-east
    case 32643:  // size north-east to south-west
    case 32644:  // size west to east
    case 32645:  // size north to south
    case 32646:  // size all
        return [id](double x, double y) {
            double u = x - 0.5, v = y - 0.5;
            bool we = std::fabs(v) < 0.03 && std::fabs(u) < 0.4, ns = std::fabs(u) < 0.03 && std::fabs(v) < 0.4;
            bool nwse = std::fabs(u - v) < 0.04 && std::fabs(u) < 0.3,
                 nesw = std::fabs(u + v) < 0.04 && std::fabs(u) < 0.3;
            bool on = id == 32644 ? we : id == 32645 ? ns : id == 32642 ? nwse : id == 32643 ? nesw : (we || ns);
            return on ? kBlack : kClear;
        };
    case 32648:  // not allowed: a red ring with a bar
        return [](double x, double y) {
            double r = std::hypot(x - 0.5, y - 0.5);
            bool ring = r > 0.3 && r < 0.4;
            bool bar = r < 0.3 && std::fabs((x - 0.5) - (y - 0.5)) < 0.07;
            return ring || bar ? kRed : kClear;
        };
    case 32649:  // hand: a pointing finger over a palm
        return [](double x, double y) {
            bool finger = InBox(x, y, 0.3, 0.05, 0.42, 0.5);
            bool palm = InBox(x, y, 0.3, 0.42, 0.72, 0.8);
            if (!finger && !palm) return kClear;
            bool edge = (finger && (x < 0.33 || x > 0.39 || y < 0.08)) ||
                        (palm && (x < 0.33 || x > 0.69 || y > 0.77 || (y < 0.45 && x > 0.42)));
            return edge ? kBlack : kWhite;
        };
    default: return nullptr;
    }
}

// The common property-sheet UI's own icons.
Painter CommonUiPainter(WORD id)
{
    switch (id) {
    case 64002: return IconPainter(32515);  // a constrained choice: the warning triangle
    case 64062:                             // the settings of a sheet: a page with lines of text
        return [](double x, double y) {
            if (!InBox(x, y, 0.18, 0.06, 0.82, 0.94)) return kClear;
            if (!InBox(x, y, 0.22, 0.1, 0.78, 0.9)) return kGray;
            const bool line = InBox(x, y, 0.3, 0.2, 0.7, 0.8) && std::fmod((y - 0.2) * 10, 1.5) < 0.5;
            return line ? kBlue : kWhite;
        };
    case 64072:  // an option: a blue disc
        return [](double x, double y) { return InDisc(x, y, 0.5, 0.5, 0.3) ? kBlue : kClear; };
    case 64077:  // a group of settings: a yellow folder
        return [](double x, double y) {
            if (InBox(x, y, 0.08, 0.2, 0.45, 0.3)) return kYellow;
            if (!InBox(x, y, 0.08, 0.3, 0.92, 0.84)) return kClear;
            return InBox(x, y, 0.12, 0.34, 0.88, 0.8) ? kYellow : kGray;
        };
    default: return nullptr;
    }
}

std::mutex g_lock;
// The handles drawn so far, by kind, id and size; shared handles live for the process.
std::map<std::pair<int, int>, HANDLE>* g_drawn = new std::map<std::pair<int, int>, HANDLE>;

HANDLE Shared(int kind, WORD id, int size, const Painter& paint, bool icon)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_drawn->find({kind * 0x10000 + id, size});
    if (it != g_drawn->end()) return it->second;
    HANDLE& slot = (*g_drawn)[{kind * 0x10000 + id, size}];
    slot = AddImage(Draw(size, icon, paint), &slot);
    return slot;
}

// An icon of the kind by its painter (none: no such icon) at size × size pixels.
HANDLE Icon(int kind, WORD id, int size, const Painter& paint)
{
    if (!paint || size <= 0 || size > 256) {
        SetLastError(paint ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return Shared(kind, id, size, paint, true);
}

}  // namespace

HANDLE SystemIcon(WORD id, int size) { return Icon(0, id, size, IconPainter(id)); }

HANDLE CommonUiIcon(WORD id, int size) { return Icon(2, id, size, CommonUiPainter(id)); }

HANDLE SystemCursor(WORD id)
{
    Painter paint = CursorPainter(id);
    if (!paint) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return Shared(1, id, 32, paint, true);
}

}  // namespace qvp
