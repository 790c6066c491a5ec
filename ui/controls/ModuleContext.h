// The plug-in's own module and the activation context of its manifest (RT_MANIFEST 2, which binds version 6 of
// the common controls): the windows of the common controls are made, and the dialogs and sheets run, with it
// active, as the isolation-aware wrappers of a Windows build do.
#pragma once

#include "win/types.h"

namespace Qvui {

// The module that holds this code; null when the platform does not know it.
HMODULE ModuleHandle();

// A new context from the module's manifest; INVALID_HANDLE_VALUE when it cannot be made. The caller releases it
// with ReleaseActCtx.
HANDLE CreateModuleActCtx();
// The same from another module's manifest: that of the plug-in file a caller outside the plug-in acts for.
HANDLE CreateModuleActCtx(HMODULE module);

// The module's context made and active for the holder's scope; without one the scope runs in the current
// context.
class CModuleActCtxScope {
public:
    CModuleActCtxScope();
    // The context of the given module's manifest.
    explicit CModuleActCtxScope(HMODULE module);
    ~CModuleActCtxScope();
    CModuleActCtxScope(const CModuleActCtxScope&) = delete;
    CModuleActCtxScope& operator=(const CModuleActCtxScope&) = delete;

    bool IsActive() const { return active_; }

private:
    HANDLE context_;
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

}  // namespace Qvui
