// Activation contexts: counted handles in the handle table, and each thread's stack of active ones.
#include <atomic>
#include <filesystem>
#include <vector>

#include "core/Handles.h"
#include "qvplatform/Platform.h"
#include "win/actctx.h"
#include "win/error.h"
#include "win/module.h"
#include "win/resource.h"

namespace {

// Holds nothing but its count: CreateActCtxW checks the source and the manifest but keeps neither
// here.
class ActivationContext final : public qvp::KernelObject {
public:
    qvp::HandleKind Kind() const override { return qvp::HandleKind::ActivationContext; }
    // Starts at one for the creator. Each activation of the context adds one, so the handle
    // outlives the creator's release while it is still active somewhere.
    std::atomic<int> refs{1};
};

// Filters out null and INVALID_HANDLE_VALUE before the table is asked; callers test the result for
// null.
std::shared_ptr<ActivationContext> Context(HANDLE h)
{
    return h && h != INVALID_HANDLE_VALUE ? qvp::handles::GetAs<ActivationContext>(h) : nullptr;
}

struct Activation {
    ULONG_PTR cookie;
    HANDLE context;  // null: the process default
};
// One stack for each thread, so a cookie can be deactivated only on the thread that activated it.
thread_local std::vector<Activation> t_active;
// Shared by all threads, hence atomic: two activations at the same moment still get different
// cookies.
std::atomic<ULONG_PTR> g_nextCookie{0x1000};

// Whether the module has the manifest resource; the module is loaded as a data file when named by its file.
bool HasManifest(const ACTCTXW& a)
{
    HMODULE module = a.hModule;
    bool loaded = false;
    if (!(a.dwFlags & ACTCTX_FLAG_HMODULE_VALID)) {
        module = LoadLibraryExW(a.lpSource, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!module) return false;
        loaded = true;
    }
    bool found = FindResourceW(module, a.lpResourceName, RT_MANIFEST) != nullptr;
    // Only the reference taken above is given back; a module passed in by the caller keeps its
    // count.
    if (loaded) FreeLibrary(module);
    return found;
}

}  // namespace

HANDLE CreateActCtxW(PCACTCTXW pActCtx)
{
    constexpr DWORD kFlags = ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID | ACTCTX_FLAG_LANGID_VALID |
                             ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID |
                             ACTCTX_FLAG_SET_PROCESS_DEFAULT | ACTCTX_FLAG_APPLICATION_NAME_VALID |
                             ACTCTX_FLAG_HMODULE_VALID;
    if (!pActCtx || pActCtx->cbSize != sizeof(ACTCTXW) || (pActCtx->dwFlags & ~kFlags)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const ACTCTXW& a = *pActCtx;
    const bool byModule = a.dwFlags & ACTCTX_FLAG_HMODULE_VALID;
    if ((!byModule && (!a.lpSource || !*a.lpSource)) ||
        ((a.dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) && !a.lpResourceName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // With the module flag lpSource is not looked at, so it may be null there.
    if (!byModule) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(qvp::MapPath(a.lpSource), ec)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    }
    if ((a.dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) && !HasManifest(a)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Failures answer INVALID_HANDLE_VALUE rather than null, because ActivateActCtx takes null as
    // the process default.
    HANDLE h = qvp::handles::Add(std::make_shared<ActivationContext>());
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

void AddRefActCtx(HANDLE hActCtx)
{
    if (auto c = Context(hActCtx)) ++c->refs;
}

void ReleaseActCtx(HANDLE hActCtx)
{
    auto c = Context(hActCtx);
    if (c && --c->refs == 0) qvp::handles::Remove(hActCtx);
}

BOOL ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie)
{
    if (!lpCookie) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null context takes no reference but still gets a cookie and a stack entry, so it is
    // deactivated like the others.
    if (hActCtx) {
        auto c = Context(hActCtx);
        if (!c) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        ++c->refs;
    }
    *lpCookie = g_nextCookie++;
    t_active.push_back({*lpCookie, hActCtx});
    return TRUE;
}

BOOL DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie)
{
    // Searches from the top; at ends as the entry's position counted from one, or 0 when the
    // cookie is unknown. With three entries and the cookie in the second, at is 2, which is not
    // the top, so the force flag is needed.
    size_t at = t_active.size();
    while (at > 0 && t_active[at - 1].cookie != ulCookie) --at;
    const bool force = dwFlags & DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION;
    if ((dwFlags & ~DWORD(DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION)) || at == 0 ||
        (at != t_active.size() && !force)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Pops the entry and those above it, each giving back its activation's reference. With size 3
    // and at 2, two entries go and one stays.
    while (t_active.size() >= at) {
        HANDLE context = t_active.back().context;
        t_active.pop_back();
        if (context) ReleaseActCtx(context);
    }
    return TRUE;
}
