// COM apartments and in-process activation: what the system needs to create an outside COM component by
// class id. A class is created through a class object registered with CoRegisterClassObject (as a test registers a
// stand-in), else, for CLSCTX_INPROC_SERVER, through the module the registry names for it, as Windows' merged view
// of the classes does: the default value (REG_SZ or REG_EXPAND_SZ) of the key CLSID\{…}\InprocServer32 under
// HKEY_CURRENT_USER\Software\Classes, else under HKEY_LOCAL_MACHINE\SOFTWARE\Classes. The module is loaded with
// LoadLibraryExW, a path mapped as every path is (the root's drives and the folders the host imported; a bare name
// from the system folder only), and its DllGetClassObject gives the class object. It stays loaded until
// CoFreeUnusedLibraries finds its DllCanUnloadNow answering S_OK, or the last CoUninitialize of the thread that
// loaded it does (a module without DllCanUnloadNow goes then too; one still in use waits for CoFreeUnusedLibraries,
// where Windows unloads it all the same). Differs: ThreadingModel is not looked at, as nothing is marshalled
// between apartments. A class neither way installed answers REGDB_E_CLASSNOTREG, as on Windows.
#pragma once

#include "win/types.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1

#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9L)

// CoInitializeEx: the calling thread enters an apartment of the model (reserved must be null). S_OK the
// first time, S_FALSE when the thread is in an apartment of that model already (each success is matched
// by one CoUninitialize), RPC_E_CHANGED_MODE for the other model, E_INVALIDARG for other flags.
QVPLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// CoInitialize: CoInitializeEx with COINIT_APARTMENTTHREADED.
QVPLATFORM_API HRESULT CoInitialize(LPVOID pvReserved);
// CoUninitialize: undoes one successful initialisation of the calling thread (the last one lets the in-process
// servers the thread loaded go, as above); nothing when it has none.
QVPLATFORM_API void CoUninitialize();
// CoRegisterClassObject: makes the class object (which must answer IClassFactory) the source of the class
// for in-process activation from any thread of the process, taking a reference, until CoRevokeClassObject
// with the cookie. REGCLS_SINGLEUSE serves one activation. CO_E_NOTINITIALIZED when the calling thread
// has no apartment; E_INVALIDARG for a null object or cookie.
QVPLATFORM_API HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                             LPDWORD lpdwRegister);
// CoRevokeClassObject: ends a registration and releases its reference; E_INVALIDARG for an unknown cookie.
QVPLATFORM_API HRESULT CoRevokeClassObject(DWORD dwRegister);
// CoGetClassObject: the class object of the class (registered, else the installed in-process server's), asked for
// riid. E_INVALIDARG for a null ppv; CO_E_NOTINITIALIZED when the calling thread has no apartment;
// REGDB_E_CLASSNOTREG when the class is not installed (a registry value that is no text, is empty, holds a NUL or
// is MAX_PATH characters or more counts as none); HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when its module cannot be
// found (another load failure: its own code); CO_E_ERRORINDLL when the module has no DllGetClassObject; otherwise
// the class object's or DllGetClassObject's answer. pvReserved (another computer) is not looked at.
QVPLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                                        LPVOID* ppv);
// CoCreateInstance: a new object of the class through its class object's CreateInstance (CoGetClassObject's
// errors; a registration whose object is no class factory is REGDB_E_CLASSNOTREG). E_POINTER for a null ppv;
// otherwise the class factory's answer. *ppv is null on every failure.
QVPLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                        LPVOID* ppv);
// CoFreeUnusedLibraries: unloads the in-process server modules whose DllCanUnloadNow answers S_OK; one without that
// export stays. Differs: Windows waits a while for a module of the multithreaded apartment; this one goes at once.
QVPLATFORM_API void CoFreeUnusedLibraries();
