// The process-wide registry of special-pages lists by id, and the special-pages lock that guards it. Every
// caller uses id 0, so the tab, its controls, the dialogs and the rules share one list.
#pragma once

#include <map>

namespace Qvui {

class CSP_ListViewDisplayInfo;

using SPDisplayInfoRegistry = std::map<int, CSP_ListViewDisplayInfo*>;

// Makes the special-pages lock (once) and registers its deletion for process exit.
void InitSpecialPagesLock();
void DestroySpecialPagesLock();

// The registry, made empty on the first call inside the lock; its destruction is registered for process exit
// then, so that the lists go before the lock.
SPDisplayInfoRegistry* GetSPDisplayInfoRegistry();
// Deletes every registered list and the registry, inside the lock. A later call of GetSPDisplayInfoRegistry
// makes a new one.
void DestroySPDisplayInfoRegistry();

// The list registered under the id, made and registered first when there is none; null without a registry.
CSP_ListViewDisplayInfo* GetSPDisplayInfo(SPDisplayInfoRegistry* registry, const int& id);

}  // namespace Qvui
