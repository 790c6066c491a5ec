// The client of the outside security-marking library: finds the library through the product's own
// local-machine registry key, loads it, resolves each entry point by name at each call, and turns a missing
// library or entry point into a fixed failure value (with a warning box where the user waits for a dialog).
//
// The library is installed on its own. Its key is HKEY_LOCAL_MACHINE\SOFTWARE\Velquist\Sealweave Basic:
//   "DRVIFInstallPath"  the library's full path: an absolute Windows path below one of the program folders
//                       ("C:\Program Files\…", "C:\Program Files (x86)\…"), at most 255 bytes; a path of
//                       any other form (relative, elsewhere on the drive, with "." or ".." parts, cut by the
//                       read) is never loaded.
//   "PRINTERS"          a sub-key whose values name the drivers the product knows: a value whose name holds
//                       "TYPE_" and has a digit as its sixth character, and whose data holds the driver name
//                       in double quotes.
//
// Handles: every SwbCreateHandle loads the library for that handle alone, and SwbReleaseHandle frees that
// load only, so two handles open at once (two printers in one process) never unload the library under each
// other. The handles and their modules are process-wide state behind one lock; a handle is used on one
// thread at a time, in the create, use, release order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvpf {

// The record the library and the driver exchange: the library writes the function id, the driver the value.
struct SwbIdRecord {
    uint32_t size = 12;
    int32_t value = 0;
    uint16_t functionId = 0;
    uint16_t reserved = 0;
};
static_assert(sizeof(SwbIdRecord) == 12);

// The library's handle; null is none.
using SwbHandle = void*;

// The entry points the library exports, as the library is called. The id records pass as untyped pointers
// to arrays of SwbIdRecord: the library declares its own record type.
extern "C" {
using QvswbCreateHandle = SwbHandle (*)(const char* printer, const char* driver, const char* language,
                                        int languageId);
using QvswbReleaseHandle = int (*)(SwbHandle handle);
using QvswbGetNumOfIDs = int (*)(SwbHandle handle);
using QvswbGetIDList = int (*)(SwbHandle handle, void* records);
using QvswbSetDriverSettings = int (*)(SwbHandle handle, void* records);
using QvswbSetSWBSettings = int (*)(SwbHandle handle, const BYTE* block, DWORD size, const BYTE* second,
                                    int secondSize);
using QvswbGetSizeOfSettings = int (*)(SwbHandle handle);
using QvswbDisplayUI = int (*)(SwbHandle handle, HWND owner, BYTE* buffer, DWORD size, int* markingOn);
using QvswbCheckConflict = int (*)(SwbHandle handle, void* records, const BYTE* block, DWORD size, HWND owner);
using QvswbGetNumOfOutputs = int (*)(SwbHandle handle);
using QvswbAddTM = int (*)(SwbHandle handle, const char* jobFile, const char* outputFile, const char* jobId,
                           int outputNumber);
using QvswbSetJobInfo = int (*)(SwbHandle handle, const void* record);
}

// The job information record QVSWB_SetJobInfo takes: texts in the ANSI code page, zero-terminated and
// zero-filled, little-endian numbers.
namespace SwbJobInfoLayout {
constexpr size_t kSize = 808;
constexpr size_t kRecordSize = 0;  // u32, 808
constexpr size_t kTime = 8;        // 64 bits, seconds since 1 January 1970
constexpr size_t kAddress = 16;
constexpr size_t kAddressBytes = 16;
constexpr size_t kUserName = 32;
constexpr size_t kUserNameBytes = 256;
constexpr size_t kHostName = 288;
constexpr size_t kHostNameBytes = 260;
constexpr size_t kDocumentName = 548;
constexpr size_t kDocumentNameBytes = 260;
}  // namespace SwbJobInfoLayout

// The product's key below HKEY_LOCAL_MACHINE, its path value and its drivers' sub-key.
inline constexpr char16_t kSwbProductKey[] = u"SOFTWARE\\Velquist\\Sealweave Basic";
inline constexpr char16_t kSwbInstallPathValue[] = u"DRVIFInstallPath";
inline constexpr char16_t kSwbPrintersKey[] = u"PRINTERS";

// The library's path from the product key, when it has the form above; empty otherwise (the file is not
// looked at).
std::string SwbReadLibraryPath();
// Whether a path has the form above: absolute, below a program folder, with plain parts only.
bool SwbIsAcceptedLibraryPath(const std::string& path);
// Whether the file can be opened for reading.
bool SwbFileExists(const std::string& path);
// Whether the first occurrence of the name in the data (up to its first zero byte) has a double quote right
// before and right after it.
bool SwbDataHasQuotedName(const std::string& name, const std::string& data);

// true when the product key names an accepted library path and that file exists.
bool SwbIsInstalled();
// true when a value of the product's "PRINTERS" sub-key registers the driver (ANSI name) as described above.
bool SwbIsPrinterRegistered(const char* driverName);

// Loads the library and asks it for a handle; null (with the library freed again) when the product is not
// installed, the library does not load, has no "QVSWB_CreateHandle" or answers no handle.
SwbHandle SwbCreateHandle(const char* printer, const char* driver, const char* language, int languageId);
// Calls "QVSWB_ReleaseHandle" when the library has it, then frees the handle's load of the library; the
// entry's result, 0 without it (and for a handle this client did not make).
int SwbReleaseHandle(SwbHandle handle);
// The wrappers answer the entry's result, or when the handle or the entry is unknown: -1 for the counts and
// sizes, 0 for the others.
int SwbGetNumOfIDs(SwbHandle handle);
int SwbGetIDList(SwbHandle handle, SwbIdRecord* records);
int SwbSetDriverSettings(SwbHandle handle, SwbIdRecord* records);
int SwbSetSwbSettings(SwbHandle handle, const BYTE* block, DWORD size, const BYTE* second, int secondSize);
int SwbGetSizeOfSettings(SwbHandle handle);
int SwbGetNumOfOutputs(SwbHandle handle);
// The library marks the job file into the output file (ANSI paths) for output number n (from 1), with the
// job-monitor id text (none for the first output); the entry's result, 0 when it is missing.
int SwbAddTM(SwbHandle handle, const char* jobFile, const char* outputFile, const char* jobId, int outputNumber);
// Hands the job information record (SwbJobInfoLayout) to the library; the entry's result, 0 when it is missing.
int SwbSetJobInfo(SwbHandle handle, const BYTE* record);
// The library's dialog and conflict check: their result unless it is -1; when the entry is missing or
// answers -1 the user is warned with a message box on the owner window (none without one) and the result
// is -1.
int SwbDisplayUI(SwbHandle handle, HWND owner, BYTE* buffer, DWORD size, int* markingOn);
int SwbCheckConflict(SwbHandle handle, SwbIdRecord* records, const BYTE* block, DWORD size, HWND owner);

}  // namespace Qvpf
