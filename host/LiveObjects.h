// The objects that a user-interface command opens and must close again before it ends: the handles of registry
// keys, device contexts, windows, menus and image lists, and the drawing objects (fonts, pens, brushes, bitmaps,
// icons loaded unshared, window pictures). A command takes the counts before its work and compares them afterwards; more of a
// kind than before is something it left open. (Modules are not among them: a plug-in may keep one loaded for the
// process, as its core does. The user-interface plug-in does: the core keeps it loaded once it served an object, and
// its cache of resource modules keeps the model's resource module with it, so every sheet run ends with that
// module loaded.)
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "qvplatform/Platform.h"

namespace qvhost {

class LiveObjects {
public:
    // The counts of this process now.
    static LiveObjects Now();

    // What is open now beyond the earlier counts, kind by kind in the platform's order, as "1 window, 2 drawing
    // objects"; empty when nothing is. Fewer than before is fine: the work may close what a cache held.
    std::string LeftSince(const LiveObjects& before) const;

    // The kinds of handle counted, in the platform's order; the drawing objects come after them.
    static constexpr qvp::HandleKind kKinds[] = {qvp::HandleKind::RegistryKey, qvp::HandleKind::DeviceContext,
                                                 qvp::HandleKind::Window, qvp::HandleKind::Menu,
                                                 qvp::HandleKind::ImageList};

private:
    std::array<std::size_t, std::size(kKinds) + 1> counts_{};
};

}  // namespace qvhost
