// Module loading: LoadLibraryA and friends. Modules are found by their Windows file name; the platform's
// built-in modules ("ws2_32.dll", the socket library) answer without any file.
#pragma once

#include "win/types.h"

typedef INT_PTR (*FARPROC)();

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

// Loads a module by name; a name without extension means ".dll". Null and ERROR_MOD_NOT_FOUND when no
// module of that name exists. Every successful load is counted and undone by one FreeLibrary.
QVPLATFORM_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
QVPLATFORM_API HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// The address of an export by name; null and ERROR_PROC_NOT_FOUND when the module lacks it.
QVPLATFORM_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
QVPLATFORM_API BOOL FreeLibrary(HMODULE hLibModule);
