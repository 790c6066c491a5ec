// Automation strings (BSTR) and the task allocator: the memory that COM interfaces hand between caller and
// callee. A BSTR points at its characters; the 32-bit count of its bytes (without the terminator) is stored
// just before them, and a NUL character follows them. Task memory is freed by whoever receives it.
#pragma once

#include "win/types.h"

typedef int16_t VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// SysAllocStringLen: a new BSTR of cch characters, copied from psz when it is not null (else left zero),
// followed by a NUL. Null when memory is short.
QVPLATFORM_API BSTR SysAllocStringLen(const WCHAR* psz, UINT cch);
// SysAllocString: a new BSTR holding the NUL-ended text; null for a null text or when memory is short.
QVPLATFORM_API BSTR SysAllocString(const WCHAR* psz);
// SysStringLen: the characters of the BSTR as stored (embedded NULs counted); 0 for null.
QVPLATFORM_API UINT SysStringLen(BSTR bstr);
// SysFreeString: frees the BSTR; nothing for null.
QVPLATFORM_API void SysFreeString(BSTR bstr);

// CoTaskMemAlloc: cb bytes of task memory (not cleared); null when memory is short.
QVPLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb);
// CoTaskMemFree: frees task memory; nothing for null.
QVPLATFORM_API void CoTaskMemFree(LPVOID pv);
