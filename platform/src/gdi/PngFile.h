// Pictures written as PNG files.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace qvp::gdi {

// Writes pixels (0x00RRGGBB) as an 8-bit RGB PNG file at a host path, replacing what was there. The rows are
// asked for one at a time from the top: `rows` answers row y, either written into `scratch` (room for `width`
// pixels) or as a row of its own that stays as it is until the next call, so that a picture made of several
// sources needs no copy of it all. The same pixels give the same bytes. Deflated fast (level 1, each row against
// the one above): a window's flat faces pack well that way, in a third of the time of the default settings.
// False with the reason when the file cannot be made or written, or the drawing libraries are missing.
using PngRowSource = const uint32_t* (*)(void* context, LONG y, uint32_t* scratch);
bool WritePng(const std::string& path, LONG width, LONG height, PngRowSource rows, void* context, std::string* error);

}  // namespace qvp::gdi
