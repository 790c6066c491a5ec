// Activation contexts: which side-by-side assemblies (the common controls' version) a module's code sees. The
// platform has one version of everything, so a context changes nothing; the handles are real and counted
// (qvp::OpenHandleCount(HandleKind::ActivationContext)), so that a caller that forgets to release one is seen.
#pragma once

#include "win/types.h"

typedef struct tagACTCTXW {
    ULONG cbSize;
    DWORD dwFlags;
    LPCWSTR lpSource;
    USHORT wProcessorArchitecture;
    LANGID wLangId;
    LPCWSTR lpAssemblyDirectory;
    LPCWSTR lpResourceName;
    LPCWSTR lpApplicationName;
    HMODULE hModule;
} ACTCTXW, *PACTCTXW;
typedef const ACTCTXW* PCACTCTXW;
static_assert(sizeof(ACTCTXW) == 56);

#define ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID 0x00000001
#define ACTCTX_FLAG_LANGID_VALID 0x00000002
#define ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID 0x00000004
#define ACTCTX_FLAG_RESOURCE_NAME_VALID 0x00000008
#define ACTCTX_FLAG_SET_PROCESS_DEFAULT 0x00000010
#define ACTCTX_FLAG_APPLICATION_NAME_VALID 0x00000020
#define ACTCTX_FLAG_HMODULE_VALID 0x00000080

#define DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION 0x00000001

#define ISOLATIONAWARE_MANIFEST_RESOURCE_ID MAKEINTRESOURCEW(2)

// Windows: a context from a manifest: with ACTCTX_FLAG_RESOURCE_NAME_VALID the RT_MANIFEST resource of that
// name in the module lpSource names (a module's file; ACTCTX_FLAG_HMODULE_VALID: hModule itself), else the
// manifest file lpSource. INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER for a record of the wrong size,
// without a source or with unknown flags; ERROR_FILE_NOT_FOUND for a source that does not exist;
// ERROR_RESOURCE_TYPE_NOT_FOUND (1813) for a module without that manifest resource. The manifest is not read.
QVPLATFORM_API HANDLE CreateActCtxW(PCACTCTXW pActCtx);
// Windows: one more reference to a context.
QVPLATFORM_API void AddRefActCtx(HANDLE hActCtx);
// Windows: drops a reference; the last one closes the handle. Differs: a handle that is no context is ignored
// (Windows raises an exception).
QVPLATFORM_API void ReleaseActCtx(HANDLE hActCtx);
// Windows: makes a context the thread's current one (it keeps a reference while active) and gives a cookie for
// its deactivation. FALSE with ERROR_INVALID_HANDLE for a handle that is no context (NULL, the process default,
// is allowed) and ERROR_INVALID_PARAMETER without a cookie.
QVPLATFORM_API BOOL ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie);
// Windows: ends the activation of a cookie, which must be the thread's latest (with
// DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION, later ones end with it). Differs: an unknown cookie or one
// that is not the latest answers FALSE with ERROR_INVALID_PARAMETER and changes nothing (Windows raises an
// exception that ends the process).
QVPLATFORM_API BOOL DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie);
