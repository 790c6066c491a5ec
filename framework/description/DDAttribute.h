// The attribute set bound to one description entry. Declared here for the device models and their manager;
// the attribute caches define it.
#pragma once

namespace Qvpf {

class CDDAttribute;

}  // namespace Qvpf
