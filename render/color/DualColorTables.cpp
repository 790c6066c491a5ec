/*
 * Defines the dual-colour table data, filled from an included list.
 */
#include "render/color/ColorTransform.h"

namespace Qvrend {

const uint8_t kDualColorTables[12 * kDualColorTableStride] = {
#include "render/color/DualColorTables.inc"
};

}  // namespace Qvrend
