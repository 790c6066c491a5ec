// Pictures of windows: what a window looks like on the platform's screen, for people (PNG files) and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace qvp {

// Pixels as 0x00RRGGBB, top row first.
struct WindowPicture {
    LONG width = 0;
    LONG height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(LONG x, LONG y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Runs the paints due in the window's top-level window (and in the popups it owns), then takes the window's
// picture: a child window's part of its top-level window, or a top-level window with the open popups it owns
// (a dropped list, a menu, a tooltip) placed as on the screen, the picture grown to hold them and the desktop's
// colour around. False with the reason for a window that is not live, a picture above 16384 × 16384 pixels,
// or missing drawing libraries. Call on the window's thread.
QVPLATFORM_API bool PictureOfWindow(HWND window, WindowPicture* out, std::string* error = nullptr);

// The same picture written as an 8-bit RGB PNG file at a host path; the same windows give the same bytes.
QVPLATFORM_API bool CaptureWindow(HWND window, const std::string& path, std::string* error = nullptr);

// Window pictures, window and memory device contexts, GDI objects and the icons and bitmaps loaded unshared alive
// in the process (stock objects, system colour brushes and shared images not counted), for leak checks.
QVPLATFORM_API std::size_t LiveDrawingObjects();

}  // namespace qvp
