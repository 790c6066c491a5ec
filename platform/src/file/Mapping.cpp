// File mappings over mmap: a mapping object keeps its own descriptor of the file, so the file's handle may
// be closed at once, and each view keeps the pages until UnmapViewOfFile.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "file/FileInternal.h"
#include "win/mapping.h"

namespace qvp::file {
namespace {

// Creates mapping handles from open files, maps ranges of them as views and unmaps those views.
// CreateFileMappingW checks the file's access, settles the size and stores a duplicated descriptor
// in a MappingObject, whose destructor closes it. MapViewOfFile checks each request against that
// stored size and write permission, then records the view's address and length in a table shared
// under one mutex. UnmapViewOfFile needs only that table, so a view can outlive its mapping's
// handle.
class MappingObject : public KernelObject {
public:
    ~MappingObject() override
    {
        if (fd >= 0) ::close(fd);
    }
    HandleKind Kind() const override { return HandleKind::Kernel; }
    int fd = -1;
    uint64_t size = 0;
    bool writable = false;
};

constexpr uint64_t kGranularity = 64 * 1024;

std::mutex& ViewLock()
{
    // Allocated once and never deleted, so the lock and the table stay usable while other static
    // objects are being destroyed at exit.
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<const void*, size_t>& Views()
{
    static auto* views = new std::map<const void*, size_t>;
    return *views;
}

}  // namespace
}  // namespace qvp::file

using namespace qvp;
using namespace qvp::file;

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES /*lpAttributes*/, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName)
{
    // Only unnamed mappings of a real file are supported; INVALID_HANDLE_VALUE would ask for
    // memory backed by the paging file.
    if (hFile == INVALID_HANDLE_VALUE || (lpName && *lpName)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto file = handles::GetAs<FileObject>(hFile);
    if (!file || file->fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The low byte holds the page protection; higher bits such as SEC_COMMIT are dropped.
    // PAGE_WRITECOPY leaves writable false, since its changes never reach the file.
    DWORD protect = flProtect & 0xFF;
    bool writable = protect == PAGE_READWRITE;
    if ((protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Read access is needed even for a writable mapping, because every view is mapped with
    // PROT_READ.
    if (!file->canRead || (writable && !file->canWrite)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) {
        SetErrorFromErrno(errno, file->path);
        return nullptr;
    }
    uint64_t fileSize = uint64_t(st.st_size);
    uint64_t size = (uint64_t(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    // A size of zero means the file's current size, which an empty file cannot supply.
    if (size == 0) {
        if (fileSize == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return nullptr;
        }
        size = fileSize;
    } else if (size > fileSize) {
        // Windows grows the file for a writable mapping; a read-only one cannot be larger than the file.
        if (!writable) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (::ftruncate(file->fd, off_t(size)) != 0) {
            SetErrorFromErrno(errno, file->path);
            return nullptr;
        }
    }
    auto mapping = std::make_shared<MappingObject>();
    mapping->fd = ::dup(file->fd);
    if (mapping->fd < 0) {
        SetErrorFromErrno(errno, file->path);
        return nullptr;
    }
    mapping->size = size;
    mapping->writable = writable;
    HANDLE h = handles::Add(mapping);
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                     SIZE_T dwNumberOfBytesToMap)
{
    auto mapping = handles::GetAs<MappingObject>(hFileMappingObject);
    if (!mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint64_t offset = (uint64_t(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    // Offsets must be multiples of 64 KiB, as on Windows: 0x10000 passes, while 0x1000 fails even
    // where host pages are 4 KiB.
    if (offset % kGranularity) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0 && dwDesiredAccess != FILE_MAP_COPY;
    bool copy = dwDesiredAccess == FILE_MAP_COPY;
    if (write && !mapping->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The offset is tested first so that the subtraction cannot wrap. With size 100000 and offset
    // 65536, 34464 bytes remain, so a request for 40000 fails with ERROR_ACCESS_DENIED.
    if (offset >= mapping->size || dwNumberOfBytesToMap > mapping->size - offset) {
        SetLastError(offset >= mapping->size ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : size_t(mapping->size - offset);
    int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
    // MAP_PRIVATE keeps a copy view's writes out of the file; MAP_SHARED carries a write view's
    // changes to it.
    void* view = ::mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, mapping->fd, off_t(offset));
    if (view == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(ViewLock());
    Views()[view] = length;
    return view;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress)
{
    size_t length = 0;
    {
        std::lock_guard<std::mutex> lock(ViewLock());
        auto it = Views().find(lpBaseAddress);
        if (it == Views().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = it->second;
        // Erased before munmap, because once unmapped the address may be handed to another
        // thread's new view, whose entry must not be the one removed.
        Views().erase(it);
    }
    ::munmap(const_cast<void*>(lpBaseAddress), length);
    return TRUE;
}
