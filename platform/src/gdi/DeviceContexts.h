// The device contexts of the screen that are live in this process, for the handle counts.
#pragma once

#include <cstddef>

#include "win/types.h"

namespace qvp::gdi {

// Device contexts from GetDC and CreateDCW not yet released or deleted.
std::size_t OpenDeviceContextCount();
// Whether the handle is a live screen device context.
bool IsScreenContext(HDC hdc);

}  // namespace qvp::gdi
