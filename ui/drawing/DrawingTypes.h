// The plain records the drawing layer hands from a CGraphics to its back-end: the drawing context, path points,
// brush and pen descriptions and image references, with the bounds every list and image is held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/gdidraw.h"
#include "win/types.h"

namespace Qvpf {
class IDeviceModelMgr;
}

namespace Qvui {

// What every back-end call gets: the settings source, the job's DEVMODE (null on the screen) and the HDC.
struct DrawContext {
    Qvpf::IDeviceModelMgr* settings = nullptr;
    DEVMODEW* devmode = nullptr;
    HDC hdc = nullptr;
};

// One point of a path with its GDI point type: PT_MOVETO, PT_LINETO or PT_BEZIERTO (in runs of three), with
// PT_CLOSEFIGURE added on the last point of a closed figure.
struct PathPoint {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t type = 0;
};
using PathPointList = std::vector<PathPoint>;

// A path holds at most this many points: a capture that would pass it fails.
inline constexpr size_t kMaxPathPoints = 1000000;

// How a brush looks to a back-end: kind 0 solid (hatch -1), kind 1 hatched (hatch 0 to 3).
struct BrushInfo {
    int32_t kind = 0;
    COLORREF color = 0;
    int32_t hatch = -1;
};

// A pen as a back-end strokes it: a GDI pen style (always PS_SOLID) and a width in device units.
struct PenInfo {
    int32_t style = 0;
    int32_t width = 0;
};

// A device-independent bitmap: its header and the rows it describes (bottom-up, each padded to 4 bytes).
struct ImageRef {
    const BITMAPINFOHEADER* header = nullptr;
    const void* bits = nullptr;
};

// The block every drawing call of a CGraphics passes to its back-end by address; no back-end reads it.
struct ReservedBlock {
    uint32_t unused[4] = {};
};

// An image's pixel rows may take at most this many bytes.
inline constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;

// Whether an image can be drawn: header and bits given, width and height positive, a depth of 1, 4, 8, 16, 24 or
// 32 bits and rows of at most kMaxImageBytes in all. *stride gets the bytes of one stored row.
bool IsDrawableImage(const ImageRef& image, uint64_t* stride = nullptr);

}  // namespace Qvui
