/*
 * Wraps the Win32 file calls in an object owning one handle, and queries files by name through a
 * find search. Open stores a handle only when the system gave an open one, so a null handle_ is
 * what the other methods test for nothing being open. Reads, writes and the position queries share
 * the handle's one file pointer.
 */
#include "framework/util/QvFile.h"

#include "win/handle.h"

namespace Qvpf {

CQvFile::~CQvFile() = default;

bool CQvFile::Open(const std::u16string& path, int mode)
{
    // The old file goes first, so a failed open leaves nothing open rather than the former file.
    if (handle_) Close();
    HANDLE opened;
    if (mode == kWrite) {
        opened = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_READONLY | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    // CreateFileW fails with INVALID_HANDLE_VALUE, which is not null; stored, it would pass the
    // null tests as an open file.
    if (qvp::IsOpen(opened)) handle_.reset(opened);
    return handle_ != nullptr;
}

void CQvFile::Close() { handle_.reset(); }

DWORD CQvFile::ReadByte()
{
    BYTE byte = 0;
    return Read(&byte, 1) == 1 ? byte : kNoByte;
}

DWORD CQvFile::Read(void* buffer, DWORD count)
{
    if (!handle_ || !buffer || count == 0) return 0;
    DWORD done = 0;
    if (!ReadFile(handle_.get(), buffer, count, &done, nullptr)) return 0;
    return done;
}

DWORD CQvFile::Write(const void* buffer, DWORD count)
{
    if (!handle_ || !buffer || count == 0) return 0;
    DWORD done = 0;
    WriteFile(handle_.get(), buffer, count, &done, nullptr);
    return done;  // a partial write answers what the system wrote
}

bool CQvFile::IsAtEnd()
{
    if (!handle_) return true;
    DWORD position = SetFilePointer(handle_.get(), 0, nullptr, FILE_CURRENT);
    // The end is found by moving the file pointer there, so it must be put back unless it was
    // there already.
    DWORD end = SetFilePointer(handle_.get(), 0, nullptr, FILE_END);
    if (position == end) return true;
    SetFilePointer(handle_.get(), static_cast<LONG>(position), nullptr, FILE_BEGIN);
    return false;
}

DWORD CQvFile::GetSize()
{
    if (!handle_) return 0;
    DWORD position = SetFilePointer(handle_.get(), 0, nullptr, FILE_CURRENT);
    DWORD size = SetFilePointer(handle_.get(), 0, nullptr, FILE_END);
    SetFilePointer(handle_.get(), static_cast<LONG>(position), nullptr, FILE_BEGIN);
    return size;
}

bool FileExists(const std::u16string& path, WIN32_FIND_DATAW* found)
{
    WIN32_FIND_DATAW data{};
    // The search handle is needed only for this one match; a directory counts as a match too.
    qvp::ScopedFind find(FindFirstFileW(path.c_str(), &data));
    if (!qvp::IsOpen(find)) return false;
    if (found) *found = data;
    return true;
}

DWORD GetFileSizeByName(const std::u16string& path)
{
    WIN32_FIND_DATAW data{};
    return FileExists(path, &data) ? data.nFileSizeLow : 0;
}

}  // namespace Qvpf
