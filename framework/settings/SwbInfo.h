// The security-marking settings record that a device-model manager owns and hands out. Declared here for
// the manager interface; the settings storage defines it.
#pragma once

namespace Qvpf {

class CSwbInfo;

}  // namespace Qvpf
