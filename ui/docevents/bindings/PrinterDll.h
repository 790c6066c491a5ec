// The printer resource library: a file of the driver folder with the extension ".qpl" that holds strings (the
// authentication prompt of the document events takes string 8308 from it) and exports "OupmFunction". Its base
// name is string 2 of the plug-in's own resources, and it is loaded by its full path in the plug-in's folder, the
// driver folder; the plug-in never calls "OupmFunction" but requires it, as the library's mark.
//
// The loaded library is process-wide (one plug-in serves every printer of the process and names one library),
// kept until FreePrinterDll, and guarded by one lock.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvui {

// The module whose string 2 names the library and whose folder holds it; null (the start value) is the plug-in's
// own module. Frees a library loaded through another source.
void SetPrinterDllSource(HMODULE module);

// The library's full path: the source module's folder, the name and ".qpl". False (and an empty path) when the
// name is not a plain file name (a separator, a drive or ".." would load code from elsewhere) or the module's
// folder cannot be had.
bool MakePrinterDllName(std::u16string* path, const std::u16string& name);

// Loads the library once: true when it is loaded and exports "OupmFunction". A library found without the entry
// point answers false and is freed and loaded again at the next call. A failed load is logged (CommonLogPrint,
// level ERROR) with its name and error.
// The caller of LoadPrinterResourceLibrary in the document events' description is this function.
bool LoadPrinterDll();

// The loaded library's module, for its strings; null when none is loaded.
HMODULE GetPrinterDllModule();

// Frees the library, when one is loaded (the plug-in's unloading, and tests).
void FreePrinterDll();

}  // namespace Qvui
