// Reading BMP files into the packed DIBs that bitmap handles and bitmap resources hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qvplatform/Images.h"

namespace qvp::bmp {

// Checks a whole BMP file (file header, info header, colour table and pixel bits all inside the
// data) and answers its packed DIB; nullopt with *error naming the fault.
std::optional<ImageData> Parse(const uint8_t* data, size_t size, std::string* error);

}  // namespace qvp::bmp
