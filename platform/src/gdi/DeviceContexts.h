// The device contexts of the screen that are live in this process, for the handle counts.
#pragma once

#include <cstddef>

namespace qvp::gdi {

// Device contexts from GetDC and CreateDCW not yet released or deleted.
std::size_t OpenDeviceContextCount();

}  // namespace qvp::gdi
