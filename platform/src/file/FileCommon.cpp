// Errors, times, attributes and the table of open files with their share modes.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "file/FileInternal.h"
#include "qvplatform/Platform.h"

namespace qvp::file {

namespace {

// Several errno values share one Win32 code, so the table cannot be read backwards.
struct ErrnoMap {
    int err;
    DWORD win32;
};

// errno -> Win32, the one table of the platform.
constexpr ErrnoMap kErrnoMap[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EBADF, ERROR_INVALID_HANDLE},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBUSY, ERROR_BUSY},
    {EIO, ERROR_GEN_FAILURE},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {ENODEV, ERROR_FILE_NOT_FOUND},
    {ESPIPE, ERROR_INVALID_FUNCTION},
};

// Holds the bits as decimal text: hidden and archive, 2 + 32, is stored as "34".
constexpr const char* kAttributeName = "user.qvplatform.attributes";
// Only bits that stat cannot supply are stored; directory, read-only and device are worked out
// from the mode each time.
constexpr DWORD kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// 369 years with 89 leap days are 134774 days, times 86400 seconds.
constexpr long long kEpochDifference = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01

}  // namespace

DWORD ErrorFromErrno(int err)
{
    for (const auto& m : kErrnoMap)
        if (m.err == err) return m.win32;
    return ERROR_GEN_FAILURE;
}

DWORD MissingError(const std::string& hostPath)
{
    auto slash = hostPath.find_last_of('/');
    std::string parent = slash == std::string::npos || slash == 0 ? std::string("/") : hostPath.substr(0, slash);
    struct stat st;
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD SetErrorFromErrno(int err, const std::string& hostPath)
{
    DWORD e = (err == ENOENT || err == ENOTDIR) ? MissingError(hostPath) : ErrorFromErrno(err);
    SetLastError(e);
    return e;
}

// Counts 100 ns ticks from 1601: the start of 1970 is 116444736000000000. Earlier times than 1601
// become 0, as the result is unsigned.
FILETIME ToFileTime(const struct timespec& ts)
{
    long long ticks = (static_cast<long long>(ts.tv_sec) + kEpochDifference) * 10000000LL + ts.tv_nsec / 100;
    if (ticks < 0) ticks = 0;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    return ft;
}

// The remainder is below 10000000 ticks, so tv_nsec stays in range before 1970 too: one tick
// earlier gives tv_sec -1 and tv_nsec 999999900.
struct timespec FromFileTime(const FILETIME& ft)
{
    unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(static_cast<long long>(ticks / 10000000ULL) - kEpochDifference);
    ts.tv_nsec = static_cast<long>((ticks % 10000000ULL) * 100);
    return ts;
}

DWORD AttributesOf(const std::string& hostPath, const struct stat& st)
{
    DWORD attributes = 0;
    char buf[32] = {};
    // One byte is held back so that the text always ends in a null for strtoul. A missing,
    // unreadable or oversized value counts as not stored.
    ssize_t n = getxattr(hostPath.c_str(), kAttributeName, buf, sizeof buf - 1);
    bool stored = n > 0;
    if (stored) attributes = static_cast<DWORD>(std::strtoul(buf, nullptr, 10)) & kStoredBits;
    if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
        if (!stored) attributes |= FILE_ATTRIBUTE_ARCHIVE;  // what Windows gives every new file
        if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
        // A pipe, socket or device node is no file of data: a reader would block on it or read without end.
        if (!S_ISREG(st.st_mode)) attributes |= FILE_ATTRIBUTE_DEVICE;
    }
    // FILE_ATTRIBUTE_NORMAL stands only alone. A writable regular file whose stored value is "0"
    // gets here with no bits.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// The defaults must match what AttributesOf assumes when nothing is stored: none for a directory,
// archive for a file. A file with archive cleared therefore needs an explicit "0".
bool StoreExtraAttributes(const std::string& hostPath, DWORD attributes, bool isDirectory)
{
    DWORD bits = attributes & kStoredBits;
    bool isDefault = isDirectory ? bits == 0 : bits == FILE_ATTRIBUTE_ARCHIVE;
    if (isDefault) {
        // Having nothing to remove, or no support for such attributes, already reads back as the
        // default, so both count as success.
        if (removexattr(hostPath.c_str(), kAttributeName) != 0 && errno != ENODATA && errno != ENOTSUP) return false;
        return true;
    }
    std::string value = std::to_string(bits);
    return setxattr(hostPath.c_str(), kAttributeName, value.data(), value.size(), 0) == 0;
}

FILETIME CreationTimeOf(const std::string& hostPath, const struct stat& st)
{
    struct statx sx;
    // The call can succeed without a birth time, so the returned mask decides; otherwise the
    // modification time stands in.
    if (statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec ts{sx.stx_btime.tv_sec, static_cast<long>(sx.stx_btime.tv_nsec)};
        return ToFileTime(ts);
    }
    return ToFileTime(st.st_mtim);
}

// On false the last error is already set, so a caller can return at once.
bool MapForCall(LPCWSTR windowsPath, std::string& hostPath)
{
    if (!windowsPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    hostPath = qvp::MapPath(windowsPath);
    if (hostPath.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

// Takes the folder from MapPath but the last component from the caller, so New.TXT keeps that
// spelling whatever MapPath made of it.
std::string MapParentWithLiteralName(std::u16string_view windowsPath)
{
    std::u16string path(windowsPath);
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
    auto cut = path.find_last_of(u"\\/");
    std::u16string name = cut == std::u16string::npos ? path : path.substr(cut + 1);
    // Without a separator the drive is still part of the name: "C:foo" becomes "foo", and "C:"
    // becomes empty and falls back to the plain mapping.
    if (name.size() >= 2 && name[1] == u':' && cut == std::u16string::npos) name = name.substr(2);
    std::string mapped = qvp::MapPath(path);
    auto slash = mapped.find_last_of('/');
    if (slash == std::string::npos || name.empty()) return mapped;
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    return mapped.substr(0, slash + 1) + qvp::ToUtf8(name);
}

// The open files ---------------------------------------------------------------------------------

namespace {
// Keyed by device and inode, so a file opened under two hard links is still one file; each open
// object has its own entry. Never destroyed, so objects closed during exit still find it. Use it
// with ShareLock held.
std::multimap<std::pair<dev_t, ino_t>, FileObject*>& OpenFiles()
{
    static auto* table = new std::multimap<std::pair<dev_t, ino_t>, FileObject*>;
    return *table;
}
}  // namespace

// Hold it across both the conflict check and Register, or two opens could each pass before either
// is listed. The FileObject destructor takes it too, so do not destroy one while holding it.
std::mutex& ShareLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Sharing must agree both ways. If an open handle reads and shares only reading, a new writer
// fails the first test, and a new reader with share 0 fails the second.
bool ShareConflict(dev_t dev, ino_t ino, bool read, bool write, bool del, DWORD share)
{
    auto range = OpenFiles().equal_range({dev, ino});
    for (auto it = range.first; it != range.second; ++it) {
        const FileObject* f = it->second;
        if ((read && !(f->share & FILE_SHARE_READ)) || (write && !(f->share & FILE_SHARE_WRITE)) ||
            (del && !(f->share & FILE_SHARE_DELETE)))
            return true;
        if ((f->canRead && !(share & FILE_SHARE_READ)) || (f->canWrite && !(share & FILE_SHARE_WRITE)) ||
            (f->canDelete && !(share & FILE_SHARE_DELETE)))
            return true;
    }
    return false;
}

namespace {
// Slots of the share-mode locks: the rights a handle has, then the sharing it refuses.
enum Slot { kHasRead, kHasWrite, kHasDelete, kDeniesRead, kDeniesWrite, kDeniesDelete };
// The slots are single bytes far beyond real file contents, so they do not meet locks on data.
constexpr off_t kSlotBase = 0x7FFFFFFF00000000LL;

// Asks about a write lock, because a read lock would not clash with the read locks that
// HoldShareLocks sets. Locks of fd's own open file description do not count.
bool SlotHeld(int fd, Slot slot)
{
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kSlotBase + slot;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;  // no such locks here: nothing to see
    return fl.l_type != F_UNLCK;
}
}  // namespace

// The rule of ShareConflict, applied through file locks so that it also sees handles of other
// processes.
bool LockConflict(int fd, bool read, bool write, bool del, DWORD share)
{
    return (read && SlotHeld(fd, kDeniesRead)) || (write && SlotHeld(fd, kDeniesWrite)) ||
           (del && SlotHeld(fd, kDeniesDelete)) || (!(share & FILE_SHARE_READ) && SlotHeld(fd, kHasRead)) ||
           (!(share & FILE_SHARE_WRITE) && SlotHeld(fd, kHasWrite)) ||
           (!(share & FILE_SHARE_DELETE) && SlotHeld(fd, kHasDelete));
}

void HoldShareLocks(int fd, bool read, bool write, bool del, DWORD share)
{
    // The order must follow Slot, since the index is the lock's offset.
    const bool want[] = {read, write, del, !(share & FILE_SHARE_READ), !(share & FILE_SHARE_WRITE),
                         !(share & FILE_SHARE_DELETE)};
    for (int slot = 0; slot < 6; ++slot) {
        if (!want[slot]) continue;
        struct flock fl{};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kSlotBase + slot;
        fl.l_len = 1;
        // Read locks let several handles hold one slot. They belong to the open file description,
        // so the kernel drops them when its last descriptor closes, even after a crash.
        fcntl(fd, F_OFD_SETLK, &fl);  // fails only where such locks are not supported
    }
}

bool PathLockConflict(const std::string& hostPath, bool read, bool write, bool del, DWORD share)
{
    // O_NONBLOCK keeps the probe from waiting on a pipe without a writer. A file that cannot be
    // opened reports no conflict.
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool conflict = LockConflict(fd, read, write, del, share);
    close(fd);
    return conflict;
}

// dev and ino must be set before this and stay unchanged, because Unregister looks the entry up by
// them.
void Register(FileObject* f) { OpenFiles().emplace(std::make_pair(f->dev, f->ino), f); }

void Unregister(FileObject* f)
{
    auto range = OpenFiles().equal_range({f->dev, f->ino});
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == f) {
            OpenFiles().erase(it);
            return;
        }
    }
}

// The entry goes first, under the lock, so no conflict check can meet a dying object.
FileObject::~FileObject()
{
    std::lock_guard<std::mutex> guard(ShareLock());
    Unregister(this);
    if (deleteOnClose) {
        // Only the file that was opened, not one that took its name since.
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
            if (isDirectory) rmdir(path.c_str());
            else unlink(path.c_str());
        }
    }
    // Closed last: while it is open the inode number cannot be reused, which keeps the comparison
    // above meaningful.
    if (fd >= 0) close(fd);
}

// Gives -1 when the handle is not an open file. The FileObject still owns the descriptor, so the
// caller must not close it.
int DescriptorOf(HANDLE h)
{
    auto f = qvp::handles::GetAs<FileObject>(h);
    return f ? f->fd : -1;
}

}  // namespace qvp::file
