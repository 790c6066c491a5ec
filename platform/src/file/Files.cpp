// Opening, reading, writing and the names of files and folders.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "file/FileInternal.h"
#include "qvplatform/Platform.h"
#include "sysinfo/SecurityDescriptor.h"
#include "text/CodePages.h"
#include "win/text.h"

using namespace qvp::file;

namespace {

constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA | FILE_EXECUTE;
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kDeleteRights = DELETE | GENERIC_ALL;
constexpr DWORD kAttributeRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_ATTRIBUTES;

std::shared_ptr<FileObject> FileOf(HANDLE h)
{
    auto f = qvp::handles::GetAs<FileObject>(h);
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

bool IsReadOnly(const struct stat& st) { return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR); }

// Whether an open handle of this process forbids deleting or renaming the file.
bool OpenWithoutDeleteShare(const std::string& host, const struct stat& st)
{
    constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return ShareConflict(st.st_dev, st.st_ino, false, false, true, kAll) ||
           (S_ISREG(st.st_mode) && PathLockConflict(host, false, false, true, kAll));
}

bool FailErrno(const std::string& host)
{
    SetErrorFromErrno(errno, host);
    return false;
}

}  // namespace

// Windows: opens or creates a file with access, share mode, creation disposition, attributes and
// FILE_FLAG_DELETE_ON_CLOSE/BACKUP_SEMANTICS; ERROR_ALREADY_EXISTS after CREATE_ALWAYS/OPEN_ALWAYS of an
// existing file; share modes between handles of this and other processes of the platform, where an open
// without data or delete access takes no part. Differs:
// hTemplateFile is ignored, and security attributes count only for a new file, whose mode a descriptor
// gives exactly (the owner's and the others' access, as for folders); overlapped, no-buffering and write-through flags
// change nothing; a write-only handle of a file that may not be read shares with this process only; a new
// file is never writable by other users, whatever the umask allows (a file made in a user's folder on
// Windows inherits the folder's access list). With FILE_FLAG_OPEN_REPARSE_POINT a symbolic link as the
// last component is not followed: where Windows would open the link itself, the call fails with
// ERROR_CANT_RESOLVE_FILENAME, so a writer never reaches the file a link points at.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    (void)hTemplateFile;
    mode_t ownMode = 0;
    bool exactMode = false;
    // A descriptor this platform did not make gives no mode: the file is made as without one.
    if (!qvp::FolderModeOf(lpSecurityAttributes, &ownMode, &exactMode)) exactMode = false;
    if (!lpFileName || dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwShareMode & ~static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!*lpFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    DWORD access = dwDesiredAccess | (deleteOnClose ? DELETE : 0);
    bool read = (access & kReadRights) != 0;
    bool write = (access & kWriteRights) != 0;
    bool del = (access & kDeleteRights) != 0;
    bool appendOnly = (access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
    bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    // An open that touches neither the data nor the name (no access, or attributes only) takes no part in
    // share modes, as on Windows: it meets no other handle's and its own restricts no later open.
    const bool shared = read || write || del || truncates;
    const DWORD share = shared ? dwShareMode : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (dwCreationDisposition == TRUNCATE_EXISTING && !write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string host;
    if (!MapForCall(lpFileName, host)) return INVALID_HANDLE_VALUE;

    const bool noFollow = (dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    std::lock_guard<std::mutex> guard(ShareLock());
    struct stat st;
    bool exists = (noFollow ? lstat(host.c_str(), &st) : stat(host.c_str(), &st)) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return INVALID_HANDLE_VALUE;
    }
    if (exists) {
        if (dwCreationDisposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        if (S_ISDIR(st.st_mode) && !(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (IsReadOnly(st) && (write || truncates || deleteOnClose)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (shared && ShareConflict(st.st_dev, st.st_ino, read, write || truncates, del, share)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    } else if (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING) {
        SetLastError(MissingError(host));
        return INVALID_HANDLE_VALUE;
    }

    bool isDirectory = exists && S_ISDIR(st.st_mode);
    int flags = O_CLOEXEC;
    // A writer is opened for reading too where it may be, so that its descriptor can carry the share
    // locks; ReadFile still checks the rights asked for.
    if (isDirectory) flags |= O_RDONLY | O_DIRECTORY;
    else if (write) flags |= O_RDWR;
    else flags |= O_RDONLY;
    if (appendOnly) flags |= O_APPEND;
    if (!exists) flags |= O_CREAT | O_EXCL;
    // A link that appears between the test above and this open is refused by the kernel.
    if (noFollow) flags |= O_NOFOLLOW;
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0664;
    if (exactMode) mode = ownMode & ((dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0555 : 0777);
    int fd = open(host.c_str(), flags, mode);
    // The umask must not widen or narrow what the descriptor asked for.
    if (fd >= 0 && !exists && exactMode) fchmod(fd, mode);
    bool lockable = fd >= 0 && !isDirectory;
    if (fd < 0 && errno == EACCES && write && !read && !isDirectory) {
        fd = open(host.c_str(), (flags & ~O_RDWR) | O_WRONLY, mode);
        lockable = false;
    }
    if (fd < 0) {
        SetErrorFromErrno(errno, host);
        return INVALID_HANDLE_VALUE;
    }
    bool truncate = exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING);
    if (lockable && shared) {
        // Handles of other processes: test and take the share locks as one step among the openers.
        flock(fd, LOCK_EX);
        if (exists && LockConflict(fd, read, write || truncate, del, share)) {
            flock(fd, LOCK_UN);
            close(fd);
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        HoldShareLocks(fd, read, write, del, share);
        flock(fd, LOCK_UN);
    }
    if (truncate && ftruncate(fd, 0) != 0 && truncate64(host.c_str(), 0) != 0) {
        SetErrorFromErrno(errno, host);
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists || dwCreationDisposition == CREATE_ALWAYS) {
        // New contents get the caller's attributes, as Windows gives them (with ARCHIVE).
        DWORD attributes = (dwFlagsAndAttributes & 0xFFFF) | FILE_ATTRIBUTE_ARCHIVE;
        StoreExtraAttributes(host, attributes, false);
    }
    struct stat now;
    fstat(fd, &now);
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    f->path = host;
    f->dev = now.st_dev;
    f->ino = now.st_ino;
    f->canRead = read;
    f->canWrite = write && !S_ISDIR(now.st_mode);
    f->canDelete = del;
    f->canWriteAttributes = (access & kAttributeRights) != 0;
    f->isDirectory = S_ISDIR(now.st_mode);
    f->share = share;
    f->deleteOnClose = deleteOnClose;
    Register(f.get());
    SetLastError(exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return qvp::handles::Add(std::move(f));
}

// Windows: CreateFileW with the name in the ANSI code page. As Windows.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string name = qvp::text::AnsiToWide(lpFileName);
    return CreateFileW(name.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                       dwFlagsAndAttributes, hTemplateFile);
}

// Windows: synchronous read; TRUE with 0 bytes at the end of the file; an OVERLAPPED gives the offset
// (and moves the file pointer past the data, as for a synchronous handle). As Windows.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto f = FileOf(hFile);
    if (!f) return FALSE;
    if ((!lpBuffer && nNumberOfBytesToRead) || (!lpNumberOfBytesRead && !lpOverlapped)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!f->canRead || f->isDirectory) {
        SetLastError(f->isDirectory ? ERROR_INVALID_FUNCTION : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    off_t offset = -1;
    if (lpOverlapped) offset = static_cast<off_t>((static_cast<uint64_t>(lpOverlapped->OffsetHigh) << 32) |
                                                  lpOverlapped->Offset);
    DWORD done = 0;
    auto* p = static_cast<char*>(lpBuffer);
    while (done < nNumberOfBytesToRead) {
        ssize_t n = offset >= 0 ? pread(f->fd, p + done, nNumberOfBytesToRead - done, offset + done)
                                : read(f->fd, p + done, nNumberOfBytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (offset >= 0) {
        lseek(f->fd, offset + done, SEEK_SET);
        lpOverlapped->Internal = 0;
        lpOverlapped->InternalHigh = done;
        if (done == 0 && nNumberOfBytesToRead) {
            // Windows: a read at or past the end through an OVERLAPPED fails with ERROR_HANDLE_EOF.
            SetLastError(ERROR_HANDLE_EOF);
            return FALSE;
        }
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return TRUE;
}

// Windows: synchronous write (all bytes or an error); an OVERLAPPED gives the offset. As Windows.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto f = FileOf(hFile);
    if (!f) return FALSE;
    if ((!lpBuffer && nNumberOfBytesToWrite) || (!lpNumberOfBytesWritten && !lpOverlapped)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!f->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    off_t offset = -1;
    if (lpOverlapped) offset = static_cast<off_t>((static_cast<uint64_t>(lpOverlapped->OffsetHigh) << 32) |
                                                  lpOverlapped->Offset);
    DWORD done = 0;
    const auto* p = static_cast<const char*>(lpBuffer);
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = offset >= 0 ? pwrite(f->fd, p + done, nNumberOfBytesToWrite - done, offset + done)
                                : write(f->fd, p + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (offset >= 0) {
        lseek(f->fd, offset + done, SEEK_SET);
        lpOverlapped->Internal = 0;
        lpOverlapped->InternalHigh = done;
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

namespace {
bool Seek(HANDLE hFile, long long distance, DWORD method, long long& position)
{
    auto f = FileOf(hFile);
    if (!f) return false;
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
    long long base = 0;
    if (whence == SEEK_CUR) base = lseek(f->fd, 0, SEEK_CUR);
    if (whence == SEEK_END) {
        struct stat st;
        if (fstat(f->fd, &st) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        base = st.st_size;
    }
    if (base + distance < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    off_t r = lseek(f->fd, static_cast<off_t>(base + distance), SEEK_SET);
    if (r < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    position = r;
    return true;
}
}  // namespace

// Windows: moves the file pointer; INVALID_SET_FILE_POINTER on failure (ERROR_NEGATIVE_SEEK before the
// start); a valid position whose low part is 0xFFFFFFFF sets NO_ERROR so callers can tell. As Windows.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    long long distance = lpDistanceToMoveHigh
                             ? static_cast<long long>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh))
                                                       << 32) |
                                                      static_cast<uint32_t>(lDistanceToMove))
                             : static_cast<long long>(lDistanceToMove);
    auto f = FileOf(hFile);
    if (!f) return INVALID_SET_FILE_POINTER;
    off_t before = lseek(f->fd, 0, SEEK_CUR);
    long long position = 0;
    if (!Seek(hFile, distance, dwMoveMethod, position)) return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh) {
        *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
    } else if (position > 0xFFFFFFFFLL) {
        // Without a high part the position must fit 32 bits; the pointer stays where it was.
        lseek(f->fd, before, SEEK_SET);
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    DWORD low = static_cast<DWORD>(position & 0xFFFFFFFF);
    if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
    return low;
}

// Windows: 64-bit SetFilePointer. As Windows.
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod)
{
    long long position = 0;
    if (!Seek(hFile, liDistanceToMove.QuadPart, dwMoveMethod, position)) return FALSE;
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

// Windows: the end of the file moves to the file pointer. As Windows.
BOOL SetEndOfFile(HANDLE hFile)
{
    auto f = FileOf(hFile);
    if (!f) return FALSE;
    if (!f->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f->fd, pos) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// Windows: the size's low part (high part through the pointer); INVALID_FILE_SIZE on failure, with
// NO_ERROR set when a real size has that low part. As Windows.
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    auto f = FileOf(hFile);
    if (!f) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = f->isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    DWORD low = static_cast<DWORD>(size & 0xFFFFFFFF);
    if (low == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
    return low;
}

// Windows: the 64-bit size. As Windows.
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
    auto f = FileOf(hFile);
    if (!f) return FALSE;
    if (!lpFileSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    lpFileSize->QuadPart = f->isDirectory ? 0 : st.st_size;
    return TRUE;
}

// Windows: writes the file's buffers to the disk; needs write access. As Windows (fsync).
BOOL FlushFileBuffers(HANDLE hFile)
{
    auto f = FileOf(hFile);
    if (!f) return FALSE;
    if (!f->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (fsync(f->fd) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

namespace {

// The range of a byte-range lock as an open-file-description lock asks for it. The bytes from
// kShareSlotsStart on hold the share-mode locks of the open handles (FileCommon.cpp), so a range stops
// before them.
constexpr uint64_t kShareSlotsStart = 0x7FFFFFFF00000000ULL;

bool LockRange(HANDLE hFile, short type, DWORD low, DWORD high, LPOVERLAPPED overlapped, bool wait)
{
    auto f = FileOf(hFile);
    if (!f) return false;
    if (!overlapped || (low == 0 && high == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const uint64_t start = (uint64_t{overlapped->OffsetHigh} << 32) | overlapped->Offset;
    uint64_t length = (uint64_t{high} << 32) | low;
    if (start >= kShareSlotsStart) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (length > kShareSlotsStart - start) length = kShareSlotsStart - start;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    int result;
    do {
        result = fcntl(f->fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    SetLastError(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : ErrorFromErrno(errno));
    return false;
}

}  // namespace

// Windows: locks a byte range for the handle, shared or exclusive, waiting for it unless
// LOCKFILE_FAIL_IMMEDIATELY (then ERROR_LOCK_VIOLATION). As Windows through open-file-description locks,
// which the kernel lets go when the handle's last descriptor closes or its process ends. Differs: the locks
// are advisory (reads and writes of other handles are not refused), and a range stops short of the bytes
// that keep the share modes (offset 0x7FFFFFFF00000000 on; a range starting there is refused).
BOOL LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD dwReserved, DWORD nNumberOfBytesToLockLow,
                DWORD nNumberOfBytesToLockHigh, LPOVERLAPPED lpOverlapped)
{
    if (dwReserved != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const short type = (dwFlags & LOCKFILE_EXCLUSIVE_LOCK) ? F_WRLCK : F_RDLCK;
    return LockRange(hFile, type, nNumberOfBytesToLockLow, nNumberOfBytesToLockHigh, lpOverlapped,
                     !(dwFlags & LOCKFILE_FAIL_IMMEDIATELY))
               ? TRUE
               : FALSE;
}

// Windows: ends a lock of the handle over exactly that range. As Windows, except that a range the handle does
// not hold is not reported (ERROR_NOT_LOCKED on Windows).
BOOL UnlockFileEx(HANDLE hFile, DWORD dwReserved, DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh,
                  LPOVERLAPPED lpOverlapped)
{
    if (dwReserved != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return LockRange(hFile, F_UNLCK, nNumberOfBytesToUnlockLow, nNumberOfBytesToUnlockHigh, lpOverlapped, false)
               ? TRUE
               : FALSE;
}

// Windows: creation, last-access and last-write times as FILETIME (UTC). Differs: the creation time is
// the birth time where the file system keeps one, else the last-write time.
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime)
{
    auto f = FileOf(hFile);
    if (!f) return FALSE;
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (lpCreationTime) *lpCreationTime = CreationTimeOf(f->path, st);
    if (lpLastAccessTime) *lpLastAccessTime = ToFileTime(st.st_atim);
    if (lpLastWriteTime) *lpLastWriteTime = ToFileTime(st.st_mtim);
    return TRUE;
}

// Windows: sets the times given (null, zero and 0xFFFFFFFF:0xFFFFFFFF leave one unchanged); needs write
// or FILE_WRITE_ATTRIBUTES access. Differs: the creation time cannot be set on Linux and is left as it is.
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime)
{
    (void)lpCreationTime;
    auto f = FileOf(hFile);
    if (!f) return FALSE;
    if (!f->canWriteAttributes) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto convert = [](const FILETIME* ft) {
        struct timespec ts{0, UTIME_OMIT};
        if (ft && !(ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) &&
            !(ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF))
            ts = FromFileTime(*ft);
        return ts;
    };
    struct timespec times[2] = {convert(lpLastAccessTime), convert(lpLastWriteTime)};
    if (futimens(f->fd, times) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// Windows: the attributes of a file or folder; INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND. Differs: HIDDEN, SYSTEM, ARCHIVE … live in an extended attribute (ARCHIVE when none).
DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    std::string host;
    if (!MapForCall(lpFileName, host)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetErrorFromErrno(errno, host);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(host, st);
}

// Windows: attributes, times and size of a file or folder (GetFileExInfoStandard only). As Windows.
BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string host;
    if (!MapForCall(lpFileName, host)) return FALSE;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetErrorFromErrno(errno, host);
        return FALSE;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.dwFileAttributes = AttributesOf(host, st);
    data.ftCreationTime = CreationTimeOf(host, st);
    data.ftLastAccessTime = ToFileTime(st.st_atim);
    data.ftLastWriteTime = ToFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    std::memcpy(lpFileInformation, &data, sizeof data);
    return TRUE;
}

// Windows: sets READONLY, HIDDEN, SYSTEM, ARCHIVE, TEMPORARY, NOT_CONTENT_INDEXED (NORMAL clears them).
// Differs: READONLY is the owner's write permission; the others need a file system with user
// extended attributes (else ERROR_NOT_SUPPORTED).
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    std::string host;
    if (!MapForCall(lpFileName, host)) return FALSE;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetErrorFromErrno(errno, host);
        return FALSE;
    }
    bool dir = S_ISDIR(st.st_mode);
    if (!dir) {
        mode_t mode = st.st_mode & 07777;
        mode_t wanted = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
        if (wanted != mode && chmod(host.c_str(), wanted) != 0) return FailErrno(host);
    }
    DWORD stored = dwFileAttributes;
    if (!dir && (stored & FILE_ATTRIBUTE_NORMAL)) stored = 0;
    if (!StoreExtraAttributes(host, stored, dir)) {
        // ARCHIVE alone is what a file has without the extended attribute: that one is always possible.
        DWORD extra = stored & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (extra || (dir && (stored & FILE_ATTRIBUTE_ARCHIVE))) {
            SetLastError(errno == ENOTSUP ? ERROR_NOT_SUPPORTED : ErrorFromErrno(errno));
            return FALSE;
        }
    }
    return TRUE;
}

// Windows: deletes a file; ERROR_ACCESS_DENIED for a folder or a read-only file, ERROR_SHARING_VIOLATION
// while a handle is open without FILE_SHARE_DELETE. Differs: a file open with FILE_SHARE_DELETE goes at once
// (its open handles keep working) instead of at the last close.
BOOL DeleteFileW(LPCWSTR lpFileName)
{
    std::string host;
    if (!MapForCall(lpFileName, host)) return FALSE;
    std::lock_guard<std::mutex> guard(ShareLock());
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FailErrno(host);
    if (S_ISDIR(st.st_mode) || IsReadOnly(st)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (OpenWithoutDeleteShare(host, st)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (unlink(host.c_str()) != 0) return FailErrno(host);
    return TRUE;
}

namespace {

bool CopyData(const std::string& from, const std::string& to, const struct stat& srcStat, bool failIfExists)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FailErrno(from);
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    int out = open(to.c_str(), flags, 0666);
    if (out < 0) {
        int e = errno;
        close(in);
        if (e == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
            return false;
        }
        errno = e;
        return FailErrno(to);
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = FailErrno(from);
            break;
        }
        if (n == 0) break;
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                ok = FailErrno(to);
                break;
            }
            off += w;
        }
        if (!ok) break;
    }
    if (ok) {
        // Windows keeps the last-write time and the attributes of the source.
        struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
        futimens(out, times);
        fchmod(out, srcStat.st_mode & 07777);
        StoreExtraAttributes(to, AttributesOf(from, srcStat), false);
    }
    close(in);
    close(out);
    if (!ok) unlink(to.c_str());
    return ok;
}

}  // namespace

// Windows: copies a file with its attributes and last-write time; ERROR_FILE_EXISTS when asked not to
// overwrite, ERROR_ACCESS_DENIED for a read-only or folder target. Share modes of this process's handles
// are honoured.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists)
{
    std::string from, to;
    if (!MapForCall(lpExistingFileName, from) || !MapForCall(lpNewFileName, to)) return FALSE;
    std::lock_guard<std::mutex> guard(ShareLock());
    struct stat src, dst;
    if (stat(from.c_str(), &src) != 0) return FailErrno(from);
    if (S_ISDIR(src.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (ShareConflict(src.st_dev, src.st_ino, true, false, false, FILE_SHARE_READ) ||
        PathLockConflict(from, true, false, false, FILE_SHARE_READ)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (stat(to.c_str(), &dst) == 0) {
        if (bFailIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(dst.st_mode) || IsReadOnly(dst)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            SetLastError(ERROR_SHARING_VIOLATION);  // copying a file onto itself
            return FALSE;
        }
        if (ShareConflict(dst.st_dev, dst.st_ino, false, true, false, FILE_SHARE_READ | FILE_SHARE_WRITE) ||
            PathLockConflict(to, false, true, false, FILE_SHARE_READ | FILE_SHARE_WRITE)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    return CopyData(from, to, src, bFailIfExists) ? TRUE : FALSE;
}

// Windows: renames or moves a file or folder; ERROR_ALREADY_EXISTS without MOVEFILE_REPLACE_EXISTING,
// copy and delete across devices with MOVEFILE_COPY_ALLOWED (files). Differs: MOVEFILE_DELAY_UNTIL_REBOOT
// has no reboot to wait for here and fails with ERROR_NOT_SUPPORTED.
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags)
{
    if (dwFlags & ~static_cast<DWORD>(0x3F)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::string from, to;
    if (!MapForCall(lpExistingFileName, from) || !MapForCall(lpNewFileName, to)) return FALSE;
    std::lock_guard<std::mutex> guard(ShareLock());
    struct stat src, dst;
    if (lstat(from.c_str(), &src) != 0) return FailErrno(from);
    if (OpenWithoutDeleteShare(from, src)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (lstat(to.c_str(), &dst) == 0) {
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            // The same file under a name that differs in case only: rename to the name as written.
            to = MapParentWithLiteralName(lpNewFileName);
        } else {
            if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            if (S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode) || IsReadOnly(dst)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            if (OpenWithoutDeleteShare(to, dst)) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return FALSE;
            }
        }
    }
    if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
    if (errno != EXDEV) return FailErrno(to);
    if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(src.st_mode)) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    if (!CopyData(from, to, src, false)) return FALSE;
    if (unlink(from.c_str()) != 0) return FailErrno(from);
    return TRUE;
}

// Windows: MoveFileExW without flags. As Windows.
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName)
{
    return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

// Windows: creates one folder; ERROR_ALREADY_EXISTS, ERROR_PATH_NOT_FOUND for a missing parent,
// ERROR_INVALID_SECURITY_DESCR for a descriptor that is not one. A descriptor's access becomes the folder's
// mode (SecurityDescriptor.h); without one the folder is open to all, less the umask.
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    std::string host;
    if (!MapForCall(lpPathName, host)) return FALSE;
    mode_t mode = 0777;
    bool exact = false;
    if (!qvp::FolderModeOf(lpSecurityAttributes, &mode, &exact)) return FALSE;
    // A private folder is made without any access for others first, so that no one opens it in between.
    if (mkdir(host.c_str(), exact ? (mode & 0700) : mode) != 0) {
        if (errno == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (errno == ENOENT || errno == ENOTDIR) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        return FailErrno(host);
    }
    // The descriptor's access exactly, whatever the umask takes away.
    if (exact && chmod(host.c_str(), mode) != 0) {
        const int error = errno;
        rmdir(host.c_str());
        errno = error;
        return FailErrno(host);
    }
    return TRUE;
}

// Windows: removes an empty folder; ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY for a file. As Windows.
BOOL RemoveDirectoryW(LPCWSTR lpPathName)
{
    std::string host;
    if (!MapForCall(lpPathName, host)) return FALSE;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FailErrno(host);
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(ShareLock());
        if (OpenWithoutDeleteShare(host, st)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    if (rmdir(host.c_str()) != 0) {
        if (errno == EEXIST) errno = ENOTEMPTY;
        return FailErrno(host);
    }
    return TRUE;
}

// shell32: creates a folder with all its missing parents; answers (and sets) ERROR_SUCCESS,
// ERROR_ALREADY_EXISTS (folder there), ERROR_FILE_EXISTS (a file has the name), ERROR_BAD_PATHNAME
// (relative path), ERROR_FILENAME_EXCED_RANGE (longer than MAX_PATH - 12), ERROR_PATH_NOT_FOUND.
// Differs: security attributes are ignored; a host path ("/…") counts as a full path.
int SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const SECURITY_ATTRIBUTES* psa)
{
    (void)hwnd;
    (void)psa;
    auto answer = [](DWORD e) {
        SetLastError(e);
        return static_cast<int>(e);
    };
    if (!pszPath || !*pszPath) return answer(ERROR_BAD_PATHNAME);
    std::u16string path(pszPath);
    bool full = path[0] == u'/' || (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/')) ||
                path.rfind(u"\\\\?\\", 0) == 0;
    if (!full) return answer(ERROR_BAD_PATHNAME);
    if (path.size() > MAX_PATH - 12) return answer(ERROR_FILENAME_EXCED_RANGE);
    std::string host = qvp::MapPath(path);
    if (host.empty()) return answer(ERROR_BAD_PATHNAME);
    struct stat st;
    if (stat(host.c_str(), &st) == 0) return answer(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = host.find('/', pos + 1);
        partial = host.substr(0, pos);
        if (partial.empty() || stat(partial.c_str(), &st) == 0) {
            if (!partial.empty() && !S_ISDIR(st.st_mode)) return answer(ERROR_PATH_NOT_FOUND);
            continue;
        }
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            if (errno == ENOENT || errno == ENOTDIR) return answer(ERROR_PATH_NOT_FOUND);
            return answer(ErrorFromErrno(errno));
        }
    }
    return answer(ERROR_SUCCESS);
}

// shlwapi: whether a file or folder exists. As Windows.
BOOL PathFileExistsW(LPCWSTR pszPath)
{
    if (!pszPath) return FALSE;
    return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

// shlwapi: FILE_ATTRIBUTE_DIRECTORY for a folder, else FALSE. As Windows.
BOOL PathIsDirectoryW(LPCWSTR pszPath)
{
    if (!pszPath) return FALSE;
    DWORD a = GetFileAttributesW(pszPath);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

// Windows: "<path>\<prefix up to 3 characters><hex number>.tmp"; with uUnique 0 the number is chosen
// and the file created (here with O_EXCL and mode 0600, so no other user can read or take it), else only
// the name is made. ERROR_DIRECTORY when the folder does not exist. As Windows.
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string folder(lpPathName);
    if (folder.size() > MAX_PATH - 14) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    std::u16string prefix = lpPrefixString ? std::u16string(lpPrefixString).substr(0, 3) : std::u16string();
    auto nameFor = [&](unsigned number) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number);
        return folder + prefix + qvp::ToUtf16(hex) + u".tmp";
    };
    DWORD attributes = GetFileAttributesW(folder.empty() ? u"." : folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    if (uUnique != 0) {
        std::u16string name = nameFor(uUnique & 0xFFFF);
        std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return uUnique;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned start = static_cast<unsigned>((now.tv_nsec / 1000) ^ getpid()) & 0xFFFF;
    for (unsigned i = 0; i < 0x10000; ++i) {
        unsigned number = (start + i) & 0xFFFF;
        if (number == 0) continue;
        std::u16string name = nameFor(number);
        std::string host = qvp::MapPath(name);  // finds a name taken in another case too
        if (host.empty()) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return 0;
        }
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
            return number;
        }
        if (errno != EEXIST) {
            SetErrorFromErrno(errno, host);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
