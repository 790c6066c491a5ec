// Modules that the platform itself provides under a DLL name (the Windows sockets library, say):
// LoadLibrary of that name answers the built-in module and GetProcAddress its table.
#pragma once

#include <cstddef>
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

// The references that LoadLibrary* gave out and FreeLibrary has not given back, over all modules (the program,
// built-in and pinned modules not counted): a module loaded twice counts twice, where OpenHandleCount counts it
// once.
QVPLATFORM_API std::size_t ModuleReferenceCount();

// Why the calling thread's last LoadLibrary* failed, in words for a message that names the file, from the
// GetLastError code it left: "it was not found", "it cannot be read", "it is not a valid module (…)" with what is
// wrong with it (neither a resource bundle nor a shared object, or the bundle's first fault), "a library it needs
// cannot be loaded (…)"; another code gives its system text and number.
QVPLATFORM_API std::string ModuleLoadFailure(DWORD error);

}  // namespace qvp
