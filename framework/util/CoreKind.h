// The printer-driver core that runs the plug-ins. The user-interface plug-in learns it from the helper
// interface the core publishes; several layouts (the core's part of the DEVMODE among them) depend on it.
#pragma once

namespace Qvpf {

enum class CoreKind { None, Unidrv, PostScript };

}  // namespace Qvpf
