// COM apartments and in-process activation: what the system needs to create an outside COM component by
// class id. There is no class registry behind activation here: a class can be created only while a class
// object for it is registered with CoRegisterClassObject (as a test registers a stand-in); every other
// class answers REGDB_E_CLASSNOTREG, as Windows does for a class that is not installed.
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

// CoInitializeEx: the calling thread enters an apartment of the model (reserved must be null). S_OK the
// first time, S_FALSE when the thread is in an apartment of that model already (each success is matched
// by one CoUninitialize), RPC_E_CHANGED_MODE for the other model, E_INVALIDARG for other flags.
QVPLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// CoInitialize: CoInitializeEx with COINIT_APARTMENTTHREADED.
QVPLATFORM_API HRESULT CoInitialize(LPVOID pvReserved);
// CoUninitialize: undoes one successful initialisation of the calling thread; nothing when it has none.
QVPLATFORM_API void CoUninitialize();
// CoRegisterClassObject: makes the class object (which must answer IClassFactory) the source of the class
// for in-process activation from any thread of the process, taking a reference, until CoRevokeClassObject
// with the cookie. REGCLS_SINGLEUSE serves one activation. CO_E_NOTINITIALIZED when the calling thread
// has no apartment; E_INVALIDARG for a null object or cookie.
QVPLATFORM_API HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                             LPDWORD lpdwRegister);
// CoRevokeClassObject: ends a registration and releases its reference; E_INVALIDARG for an unknown cookie.
QVPLATFORM_API HRESULT CoRevokeClassObject(DWORD dwRegister);
// CoCreateInstance: a new object of the class through its registered class object's CreateInstance.
// E_POINTER for a null ppv; CO_E_NOTINITIALIZED when the calling thread has no apartment;
// REGDB_E_CLASSNOTREG when no registration serves the class in the requested context; otherwise the class
// factory's answer. *ppv is null on every failure.
QVPLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                        LPVOID* ppv);
