// Pictures written as PNG files.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace qvp::gdi {

// Writes pixels (0x00RRGGBB, rows of `width` from the top) as an 8-bit RGB PNG file at a host path, replacing
// what was there. The same pixels give the same bytes. Deflated fast (level 1, each row against the one above):
// a window's flat faces pack well that way, in a third of the time of the default settings. False with the
// reason when the file cannot be made or written, or the drawing libraries are missing.
bool WritePng(const std::string& path, LONG width, LONG height, const uint32_t* pixels, std::string* error);

}  // namespace qvp::gdi
