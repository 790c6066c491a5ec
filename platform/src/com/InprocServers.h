// Classes installed as in-process servers: the registry names a module for a class, the module's DllGetClassObject
// gives its class object, and the module stays loaded until it says it may go.
#pragma once

#include "win/objbase.h"

namespace qvp::com {

// The class object of a class installed for the user or the machine (CLSID\{…}\InprocServer32), asked for riid.
// REGDB_E_CLASSNOTREG when no usable module is registered, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when it
// cannot be found (another load failure: its own code), CO_E_ERRORINDLL without the export, otherwise the
// export's answer. The module stays loaded while the answer is held.
HRESULT InprocClassObject(REFCLSID clsid, REFIID riid, void** ppv);

// CoFreeUnusedLibraries: frees the server modules whose DllCanUnloadNow answers S_OK. Takes the unloading lock; the
// modules' exports are called without the table's lock.
void FreeUnusedServers();

// The calling thread's last CoUninitialize: the server modules it loaded go when their DllCanUnloadNow answers S_OK
// or they have none; those still in use stay for a later FreeUnusedServers.
void ThreadLeftCom();

}  // namespace qvp::com
