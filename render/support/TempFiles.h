// The render side's temporary files (the spool file of recorded pages, page files, the job file handed to
// the security-marking library) and the list in the registry that lets a later job delete what a crashed
// or killed job left behind.
//
// The list lies under HKEY_LOCAL_MACHINE: one key per file, named by the job's key root, "TempFile\" and the
// file's full path with every '\' turned into '/'; its default value (REG_SZ) is the local time the file was
// registered, "[YYYY,MM/DD,hh:mm:ss]". The key root belongs to the job (RenderPdev::tempKeyRoot), never to
// the process: two jobs of different printers in one process keep their files under their own roots.
//
// The list is outside input: anyone who may write the key may name any path there. The clean-up therefore
// deletes only what this system made itself (see CleanupTrackedTempFiles) and forgets every other entry.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// Characters of a key root, its terminating zero included.
inline constexpr size_t kTempKeyRootChars = 513;
// The key root of a job whose printer has no driver-data key of its own.
inline constexpr char16_t kDefaultTempKeyRoot[] = u"Software\\Velquist\\Print Driver Data\\";
// The three characters a temporary file's name starts with.
inline constexpr char16_t kTempFilePrefix[] = u"QVP";

// Gives the job its key root: the printer's per-user driver-data path (BuildDriverDataKeyPath), or
// kDefaultTempKeyRoot when it cannot be had or does not fit. Runs at the start of every job.
void SetJobTempKeyRoot(RenderPdev* pdev, HANDLE printer);
// The job's key root, kDefaultTempKeyRoot when it has none yet (or for null).
const WCHAR* GetJobTempKeyRoot(const RenderPdev* pdev);

// Makes a new, empty temporary file with a name of its own (GetTempFileNameW, prefix kTempFilePrefix, a
// number the system chooses, the file created exclusively) in the first of the user's temporary folder, the
// Windows folder, the system folder and the current folder that takes one, and writes its full path into
// `path` (MAX_PATH characters). False when no buffer is given or no folder takes a file: there is no fixed
// fallback name that two jobs could share, so every caller fails its job then.
bool CreateTempFileName(WCHAR* path);

// The key of the list that stands for `path`, below HKEY_LOCAL_MACHINE.
std::u16string TempFileKeyPath(const WCHAR* keyRoot, const WCHAR* path);

// Registers the file: its key with the time. 0, or -1 without a root or path, or when the key cannot be
// made or its value written (the job goes on; the file is then not cleaned up by a later job).
int TrackTempFile(const WCHAR* keyRoot, const WCHAR* path);
// Removes the file's key; 0, or -1 when it cannot be deleted (or is not there).
int UntrackTempFile(const WCHAR* keyRoot, const WCHAR* path);

// Walks the list under the root once. A file is deleted only when it is a regular file (not a link, not a
// folder) directly in the current user's temporary folder, named as CreateTempFileName names them, and no
// one holds it open without sharing (the platform's share modes: the spool file of a running job, in this
// process or another, is kept with its key). Its key goes when the file is gone; an entry naming anything
// else is forgotten and the thing it names left alone; a file of ours that cannot be deleted keeps its key
// for a later job. 0 when the whole list was walked; -1 when the list cannot be opened or read, or a key
// cannot be deleted. Takes indexed lock 2.
int CleanupTrackedTempFiles(const WCHAR* keyRoot);

}  // namespace Qvrend
