// The module-wide state of the user-interface plug-in: one instance per process, from load to unload. The core
// loads the module, asks DllGetClassObject for a class factory and creates its objects through it; the counts
// kept here tell DllCanUnloadNow whether any of them is still in use.
#pragma once

#include "framework/settings/CriticalSection2.h"
#include "framework/util/ClassFactory.h"
#include "ui/controls/ModuleContext.h"
#include "win/types.h"

namespace Qvui {

// Which printer-driver core hosts the plug-in, as the last published helper said (PublishDriverInterface).
// Every plug-in object keeps the kind of its own core; this process-wide value only decides which object the
// class factory makes for an interface that both could answer, so two printers of different cores in one
// process never read it for their own work.
enum class ModuleCoreKind : LONG { Unidrv = 0, PostScript = 1, Unknown = 2 };

ModuleCoreKind GetModuleCoreKind();
void SetModuleCoreKind(ModuleCoreKind kind);

// The module's counts: its class factory's LockServer counts there.
Qvpf::CModuleCounts& ModuleCounts();
// The live plug-in objects (not class factories), counted by the objects themselves.
void ObjectCreated();
void ObjectDestroyed();
// Whether an object is alive or the server is locked: DllCanUnloadNow's S_FALSE.
bool IsModuleInUse();

// The section that serialises every DevMode call of the process, across all plug-in objects.
Qvpf::CCriticalSection2& DevModeLock();

// Whether the system is at least Windows 7 (6.1), asked once per process.
bool IsWindows7OrLater();
// Before Windows 7: unless one is pending, takes one more reference to the module (loaded again by its path,
// inside its activation context) and starts the thread that gives it back two seconds later. Any failure
// skips it silently.
void StartDelayedSelfUnload();

}  // namespace Qvui
