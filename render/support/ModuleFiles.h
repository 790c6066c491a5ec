// The files around the rendering plug-in: its own module and folder, the printer driver's folder, the
// outside libraries the render description names, the resource-string modules of the models, and a
// read-only view of a whole file.
//
// Resource-string modules are kept per module: a process renders for printers of several models, and each
// model names its own module. Each module has its own use count and is freed when its last use is given up.
// A module is loaded for its resources only; no code of it runs.
//
// Threads: the module handle, the folder and the module table are guarded by indexed lock 1.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvrend {

class COemPDEVUni;
struct RenderPdev;

// The plug-in's own module, as the library's load hands it over (null: the module that holds this code).
// The folder is worked out again at the next GetModuleDirectory.
void SetRenderModuleHandle(HMODULE module);
// The folder of the plug-in's own file, with its final '\'; empty when it cannot be had.
std::u16string GetModuleDirectory();
// GetModuleDirectory into a buffer of length characters, terminated; 0 when it cannot be had or does not
// fit, else 1.
int GetModuleDirectory(WCHAR* buffer, DWORD length);

// The folder of the printer's driver, with its final '\'; empty when it cannot be read.
std::u16string GetDriverDirectory(HANDLE printer);

// Keys of the outside libraries that the render description names.
enum class DescriptionDll { ColorConversion = 1, ColorInterface = 4, Compression = 5 };
// The driver folder followed by the library's file name that the description gives under the key
// ("*RMOkrDLL:", "*RMOkrIFDLL:", "*RMMMRDLL:"); empty when the key or the folder is missing, or when the name
// is not a plain file name (a folder part, a drive or "..").
std::u16string BuildDriverDllPath(RenderPdev* pdev, HANDLE printer, DescriptionDll which);

// Loads the resource-string module that the PDEV's model names (GetResourceStringDllName) from the plug-in's
// folder, or counts one more use of it when it is loaded already. Answers the module, or null when the name
// cannot be had, is not a plain file name, the path would exceed 260 characters or the load fails (no use
// is counted then). Each successful call is matched by one ReleaseResourceDll.
HMODULE LoadResourceDll(COemPDEVUni* pdev);
// Gives up one use of the module; the last use frees it. A module this table does not hold is ignored.
void ReleaseResourceDll(HMODULE module);
// The resource-string module of the record (set when its PDEV loaded one), or null.
HMODULE GetResourceDll(const RenderPdev* pdev);
// The uses counted for the module, 0 when it is not held (for tests and logs).
int GetResourceDllUseCount(HMODULE module);

// The number in string 8308 of the module (the language of its texts); false when it cannot be read.
bool GetResourceLanguageNumber(HMODULE module, DWORD* number);

// A read-only view of the whole file and its size; false when any step fails. The file and mapping handles
// are closed before it returns; the caller unmaps the view with UnmapViewOfFile. An empty file has no view
// and fails.
bool MapFileReadOnly(const WCHAR* path, const void** view, DWORD* size);

}  // namespace Qvrend
