#include "ui/controls/ModuleContext.h"

#include "win/actctx.h"
#include "win/module.h"
#include "win/resource.h"

namespace Qvui {

// Asked each time: the platform's module table belongs to its root, which a test process changes.
HMODULE ModuleHandle()
{
    HMODULE found = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleHandle), &found);
    return found;
}

HANDLE CreateModuleActCtx() { return CreateModuleActCtx(ModuleHandle()); }

HANDLE CreateModuleActCtx(HMODULE module)
{
    // The path is cut at 259 characters, the longest that a Windows path of the module can have.
    WCHAR path[MAX_PATH] = {};
    if (!module || !GetModuleFileNameW(module, path, MAX_PATH - 1)) return INVALID_HANDLE_VALUE;
    ACTCTXW record{};
    record.cbSize = sizeof record;
    // The loaded module itself is named too, so that its resources are read where the platform keeps them, also
    // for a module outside the platform's drives.
    record.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    record.hModule = module;
    record.lpSource = path;
    record.lpResourceName = MAKEINTRESOURCEW(2);
    return CreateActCtxW(&record);
}

CModuleActCtxScope::CModuleActCtxScope() : CModuleActCtxScope(ModuleHandle()) {}

CModuleActCtxScope::CModuleActCtxScope(HMODULE module) : context_(CreateModuleActCtx(module))
{
    if (context_ != INVALID_HANDLE_VALUE) active_ = ActivateActCtx(context_, &cookie_) != FALSE;
}

CModuleActCtxScope::~CModuleActCtxScope()
{
    if (active_) DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
}

}  // namespace Qvui
