// What the file, path and INI functions share: errno -> Win32 errors, file times and attributes,
// the open-file objects with their share modes, and the Windows folders of the emulated system.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/Handles.h"
#include "win/file.h"

namespace qvp::file {

// The Win32 error for an errno value (one table for the whole platform).
DWORD ErrorFromErrno(int err);
// For ENOENT: ERROR_FILE_NOT_FOUND when the parent folder exists, else ERROR_PATH_NOT_FOUND.
DWORD MissingError(const std::string& hostPath);
// Sets the last error from errno (with MissingError for ENOENT/ENOTDIR) and answers it.
DWORD SetErrorFromErrno(int err, const std::string& hostPath);

// FILETIME (100 ns since 1601-01-01 UTC) <-> timespec.
FILETIME ToFileTime(const struct timespec& ts);
struct timespec FromFileTime(const FILETIME& ft);

// Windows attributes of a file from its status: DIRECTORY, READONLY from the owner's write bit, and the
// stored HIDDEN/SYSTEM/ARCHIVE/TEMPORARY/NOT_CONTENT_INDEXED bits (ARCHIVE for a file that has none).
DWORD AttributesOf(const std::string& hostPath, const struct stat& st);
// Stores the bits that the mode cannot hold (in an extended attribute); false with errno when refused.
bool StoreExtraAttributes(const std::string& hostPath, DWORD attributes, bool isDirectory);
// The creation time (birth time where the file system keeps it, else the last write).
FILETIME CreationTimeOf(const std::string& hostPath, const struct stat& st);

// Maps a Windows path for the file functions: an empty or unmappable path sets ERROR_PATH_NOT_FOUND
// and answers false.
bool MapForCall(LPCWSTR windowsPath, std::string& hostPath);

// The host path of the last component as written (for renames that only change the case of a name).
std::string MapParentWithLiteralName(std::u16string_view windowsPath);

// An open file behind a HANDLE.
class FileObject : public KernelObject {
public:
    ~FileObject() override;
    HandleKind Kind() const override { return HandleKind::Kernel; }
    int fd = -1;
    std::string path;  // host path at open time
    dev_t dev = 0;
    ino_t ino = 0;
    bool canRead = false;
    bool canWrite = false;
    bool canDelete = false;
    bool canWriteAttributes = false;
    bool isDirectory = false;
    DWORD share = 0;
    bool deleteOnClose = false;
};

// The lock around share-mode checks and the table of open files.
std::mutex& ShareLock();
// Whether an open with this access and share mode conflicts with the open handles of the file
// (call with ShareLock held).
bool ShareConflict(dev_t dev, ino_t ino, bool read, bool write, bool del, DWORD share);
// The same between processes: every handle holds shared open-file-description locks on bytes far past
// any data, one per access right it has and one per sharing it refuses; an open tests the others'
// locks first. Handles whose descriptor cannot carry read locks take part in the in-process check only.
bool LockConflict(int fd, bool read, bool write, bool del, DWORD share);
void HoldShareLocks(int fd, bool read, bool write, bool del, DWORD share);
// LockConflict through a descriptor opened for the test (false when the file cannot be opened).
bool PathLockConflict(const std::string& hostPath, bool read, bool write, bool del, DWORD share);
void Register(FileObject* f);
void Unregister(FileObject* f);
// The file descriptor behind a file handle, for other platform areas (file mappings); -1 if none.
int DescriptorOf(HANDLE h);

// Windows folders of the emulated system, as Windows paths without a trailing '\'.
std::u16string WindowsDir();        // C:\Windows
std::u16string SystemDir();         // C:\Windows\System32
std::u16string UserProfileDir();    // C:\Users\<user>
std::u16string UserTempDir();       // C:\Users\<user>\AppData\Local\Temp
// The Windows path ("X:\…") of a host path inside one of the root's drives; empty for any other.
std::u16string WindowsPathOfHost(const std::string& hostPath);
// The host folders the host imported (qvp::ImportHostPath), in the order imported.
std::vector<std::string> ImportedHostFolders();
// Creates a Windows folder and its parents when missing; true when it exists afterwards.
bool EnsureFolder(const std::u16string& windowsPath, mode_t mode = 0777);
// Creates the user's temporary folder private to the user (mode 0700).
bool EnsureUserTemp();

}  // namespace qvp::file
