// Opening a printer's binary render description: the ".ddd" among the driver's dependent files and its
// companion ".cdd" beside it, both held in memory as one DescriptionData; and the small helpers around it (the
// description keys that name outside libraries and device kinds, the driver code page and the ANSI conversion
// the reader uses, the operating-system check).
//
// Several models in one process: each bundle keeps its own format level (GetDescriptionFormatLevel); nothing
// here is shared between bundles, so printers of different models are opened and read side by side.
#pragma once

#include <string>
#include <string_view>

#include "render/description/DescriptionFile.h"
#include "win/types.h"

namespace Qvpf {
class IDeviceModelMgr;
}

// A new bundle of the printer's pair, or null on any failure (no ".ddd" among the dependent files, a missing or
// unreadable file, a bad header, memory). The caller closes it with CloseDescriptionData. When the driver's
// ".cfg" file is there, the debug log takes its switch from it.
DescriptionData* OpenDescriptionData(HANDLE printer);
// Closes both files and frees everything; 1 when both files had been loaded, 0 otherwise (also for null).
int CloseDescriptionData(DescriptionData* data);
// The full path of the first dependent file whose extension is ".ddd" (any case); empty when there is none.
std::u16string FindDriverDescriptionFile(HANDLE printer);
// Opens the ".ddd" at the path and the ".cdd" beside it into the two records: both loaded on success, both
// closed on failure. The string-resource libraries of the pair are looked for in the ".ddd"'s folder.
WORD OpenDescriptionPair(const std::u16string& path, DescriptionFile* ddd, DescriptionFile* cdd);
// Loads the whole file into the record; with a companion the record shares the companion's string pool,
// without one it makes its own.
WORD OpenDescriptionFile(const std::u16string& path, DescriptionFile* file, DescriptionFile* companion);
// 0 when the file had been loaded, 1 otherwise. The ".ddd"'s record also frees the pool and its library.
int CloseDescriptionFile(DescriptionFile* file);
// Reads the header and stores the file version and the format level in the record.
WORD LoadDescriptionVersion(DescriptionFile* file);
// The format level of the bundle's ".ddd"; 0 for null. Each bundle answers its own: a process that renders
// for several models never takes one model's level for another's.
DWORD GetDescriptionFormatLevel(const DescriptionData* data);
// Files larger than this are not descriptions; they are refused before anything is allocated.
inline constexpr DWORD kMaxDescriptionFileSize = 64u << 20;

// The code page when it is not 0 and the system knows it, else the ANSI code page.
UINT GetDriverCodePage(UINT codePage);
// The text (up to its first zero, never beyond its view) converted from the driver code page; *count gets the
// number of UTF-16 characters.
std::u16string AnsiToWideCounted(std::string_view ansi, int* count);
// The per-user registry path of the printer's model followed by "\" (the root of the driver's per-user data
// keys); status 0, or 1 when the path is empty or longer than the 512 characters it is kept in.
WORD BuildDriverDataKeyPath(HANDLE printer, std::u16string* path);
// True on Windows 5.1 or later; asked once per process.
bool IsWindowsXpOrLater();

// The description keys of the render side, read from the model description through the data manager's global
// attributes (the plug-in PDEV's data manager). Without a manager, or when the key is missing or holds
// another value, they answer 1 and leave the output alone; the values compare exactly (case matters).
// which: 1 "*RMOkrDLL:", 4 "*RMOkrIFDLL:", 5 "*RMMMRDLL:"; the library's file name.
WORD GetDescriptionDllName(Qvpf::IDeviceModelMgr* manager, int which, std::u16string* name);
// "*RMColorDevice:": "BW" 1, "COLOR" 2, "COLORONLY" 18.
WORD GetColorDeviceKind(Qvpf::IDeviceModelMgr* manager, BYTE* kind);
// "*RMDeviceMode:": "PRINTER" 0, "DIRECTFAX" 1, "PRINTER_WS" 2, "MF_WS" 3.
WORD GetDeviceModeKey(Qvpf::IDeviceModelMgr* manager, BYTE* mode);
// "*RMFontStream:": a decimal number, the printer's memory for downloaded glyphs.
WORD GetFontStreamSetting(Qvpf::IDeviceModelMgr* manager, int32_t* value);
