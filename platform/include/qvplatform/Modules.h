// Modules that the platform itself provides under a DLL name (the Windows sockets library, say):
// LoadLibrary of that name answers the built-in module and GetProcAddress its table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace qvp {

struct BuiltinExport {
    std::string name;  // compared exactly, as GetProcAddress does
    void* address;
};

// Registers (or replaces) a built-in module. The name is matched without regard to case, with or
// without ".dll".
QVPLATFORM_API void RegisterBuiltinModule(std::u16string_view name, std::vector<BuiltinExport> exports);

}  // namespace qvp
