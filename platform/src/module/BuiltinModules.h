// The modules that the platform carries inside itself, found by LoadLibrary without any file.
#pragma once

#include "win/module.h"

#include <span>

namespace qvp {

struct BuiltinExport {
    const char* name;
    FARPROC proc;
};

// The exports of the socket library "ws2_32.dll" (Ws2_32.cpp).
std::span<const BuiltinExport> Ws2_32Exports();

}  // namespace qvp
