// What a process-wide cache of the system's own code needs to know of the platform root: when it
// changes. Handles a cache opened under one root (resource modules, registry keys) belong to that
// root, so the cache lets them go when the root changes. In a running driver the root never changes;
// tests give each test a root of its own.
#pragma once

#include <functional>
#include <string>

#include "win/types.h"

namespace qvp {

// While it lives, runs letGo each time qvp::SetRoot is called, before the root changes and outside
// the platform state's lock; letGo may call any platform function but SetRoot. Keep it as a static
// object beside its cache, so that a plug-in that FreeLibrary unloads takes its handler along.
class QVPLATFORM_API RootChangeHandler {
public:
    explicit RootChangeHandler(std::function<void()> letGo);
    ~RootChangeHandler();
    RootChangeHandler(const RootChangeHandler&) = delete;
    RootChangeHandler& operator=(const RootChangeHandler&) = delete;

private:
    friend void SetRoot(const std::string& path);
    // Runs every live handler, in the order they were made.
    static void RunAll();

    std::function<void()> letGo_;
};

}  // namespace qvp
