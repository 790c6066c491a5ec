// The read-only view of the loaded model description. Only what the device models and their manager name
// stands here so far: the entry reference and the description class itself, which the description access
// fills in.
#pragma once

#include <cstdint>

namespace Qvpf {

// One entry of the loaded description by its row number. Row 0 is no entry; a null DxdNode pointer stands for
// the top-level list.
struct DxdNode {
    uint32_t row = 0;
};

class CDeviceDescription_PlugIn;

}  // namespace Qvpf
