// Loading modules by their Windows names: ELF shared objects, resource bundles and the platform's
// built-in modules (see qvplatform/Modules.h).
#pragma once

#include "win/types.h"
#include "win/error.h"

typedef INT_PTR(WINAPI* FARPROC)();

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// LoadLibraryExW: a name with a path is taken as it is (a Windows path through the platform's path
// mapping; a path starting with '/' is a host path); a bare name (".dll" added when it has no
// extension) is first matched against the built-in and the loaded modules, then searched in the
// calling module's folder, the driver folder, System32 and the host program's folder, or only in the
// folders the LOAD_LIBRARY_SEARCH_* flags name. In a host folder "name.dll" also finds the build's
// "libname.so". An ELF file is opened with dlopen (RTLD_NOW | RTLD_LOCAL); a JSON resource bundle
// becomes a data-only module. The data-file flags load an ELF file without running it (its handle
// has the low bit set, as on Windows). Loading a loaded module again counts a reference.
// DONT_RESOLVE_DLL_REFERENCES and LOAD_WITH_ALTERED_SEARCH_PATH change nothing: an ELF file binds its
// own libraries through its run path, and bundles have none.
// ERROR_MOD_NOT_FOUND when nothing is found, ERROR_BAD_EXE_FORMAT for a file of another kind.
QVPLATFORM_API HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
QVPLATFORM_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// The narrow forms convert the name from the ANSI code page.
QVPLATFORM_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
QVPLATFORM_API HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// GetProcAddress: an ELF module's symbol, a built-in module's export; ERROR_PROC_NOT_FOUND for
// resource modules, data files and ordinals (ELF has none).
QVPLATFORM_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// FreeLibrary: drops one reference; the last one closes the module (built-in modules stay).
QVPLATFORM_API BOOL FreeLibrary(HMODULE hLibModule);
// FreeLibraryAndExitThread: FreeLibrary, then ExitThread (win/sync.h) with the code, without returning into the
// caller: a thread of the module itself gives back the module's reference and ends.
[[noreturn]] QVPLATFORM_API void FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode);
// GetModuleHandleW: null is the host program (its resources, as an ELF module's, are the bundle beside it); a
// name matches a loaded module by file name (".dll" optional, case ignored) or by its full path; no reference is
// counted.
QVPLATFORM_API HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
QVPLATFORM_API HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// GetModuleHandleExW: also finds the module that holds an address (FROM_ADDRESS), which is how a
// plug-in here learns its own module handle; a shared object that was not loaded through
// LoadLibrary is then taken into the module table.
QVPLATFORM_API BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// GetModuleFileNameW: the name the module was loaded by, as a full path (a Windows path, or a host
// path for modules outside the platform root). A short buffer gets the cut, terminated path, the
// answer nSize and ERROR_INSUFFICIENT_BUFFER, as on Windows Vista and later.
QVPLATFORM_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
