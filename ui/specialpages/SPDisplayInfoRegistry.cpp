/*
 * Hands out process-wide list objects by id, each created at its first request and owned by the
 * registry until DestroySPDisplayInfoRegistry runs. One lock covers both creation and destruction.
 * GetSPDisplayInfoRegistry has to come before GetSPDisplayInfo, because it creates the lock
 * without which the lookup answers null.
 */
#include "ui/specialpages/SPDisplayInfoRegistry.h"

#include <cstdlib>
#include <mutex>

#include "framework/settings/CriticalSection2.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace Qvui {

namespace {

Qvpf::CCriticalSection2* g_lock = nullptr;
std::once_flag g_lockOnce;
SPDisplayInfoRegistry* g_registry = nullptr;
bool g_registryExitRegistered = false;

void DestroyRegistryAtExit() { DestroySPDisplayInfoRegistry(); }
void DestroyLockAtExit() { DestroySpecialPagesLock(); }

}  // namespace

void InitSpecialPagesLock()
{
    // The once flag stays set after the lock is deleted, so a call during exit creates no new lock
    // and the callers answer null.
    std::call_once(g_lockOnce, [] {
        g_lock = new Qvpf::CCriticalSection2;
        std::atexit(DestroyLockAtExit);
    });
}

void DestroySpecialPagesLock()
{
    delete g_lock;
    g_lock = nullptr;
}

SPDisplayInfoRegistry* GetSPDisplayInfoRegistry()
{
    InitSpecialPagesLock();
    if (!g_lock) return nullptr;  // the process is ending
    Qvpf::CCriticalSection2::CLock hold(*g_lock);
    if (!g_registry) {
        g_registry = new SPDisplayInfoRegistry;
        // Registered after the lock's handler, so it runs before it.
        if (!g_registryExitRegistered) g_registryExitRegistered = std::atexit(DestroyRegistryAtExit) == 0;
    }
    return g_registry;
}

void DestroySPDisplayInfoRegistry()
{
    if (!g_lock) return;
    Qvpf::CCriticalSection2::CLock hold(*g_lock);
    if (!g_registry) return;
    for (auto& [id, list] : *g_registry) delete list;
    delete g_registry;
    g_registry = nullptr;
}

CSP_ListViewDisplayInfo* GetSPDisplayInfo(SPDisplayInfoRegistry* registry, const int& id)
{
    if (!registry || !g_lock) return nullptr;
    Qvpf::CCriticalSection2::CLock hold(*g_lock);
    // The reference is to the registry's own slot, so the assignment below also registers the new
    // list.
    CSP_ListViewDisplayInfo*& list = (*registry)[id];
    if (!list) list = new CSP_ListViewDisplayInfo;
    return list;
}

}  // namespace Qvui
