#include "framework/util/QvFile.h"

#include "win/handle.h"

namespace Qvpf {

CQvFile::~CQvFile() { CQvFile::Close(); }

bool CQvFile::Open(const std::u16string& path, int mode)
{
    if (handle_ != INVALID_HANDLE_VALUE) Close();
    if (mode == kWrite) {
        handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_READONLY | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    if (handle_ == nullptr) handle_ = INVALID_HANDLE_VALUE;
    return handle_ != INVALID_HANDLE_VALUE;
}

void CQvFile::Close()
{
    if (handle_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

DWORD CQvFile::ReadByte()
{
    BYTE byte = 0;
    return Read(&byte, 1) == 1 ? byte : kNoByte;
}

DWORD CQvFile::Read(void* buffer, DWORD count)
{
    if (handle_ == INVALID_HANDLE_VALUE || !buffer || count == 0) return 0;
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, count, &done, nullptr)) return 0;
    return done;
}

DWORD CQvFile::Write(const void* buffer, DWORD count)
{
    if (handle_ == INVALID_HANDLE_VALUE || !buffer || count == 0) return 0;
    DWORD done = 0;
    WriteFile(handle_, buffer, count, &done, nullptr);
    return done;  // a partial write answers what the system wrote
}

bool CQvFile::IsAtEnd()
{
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    DWORD position = SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
    DWORD end = SetFilePointer(handle_, 0, nullptr, FILE_END);
    if (position == end) return true;
    SetFilePointer(handle_, static_cast<LONG>(position), nullptr, FILE_BEGIN);
    return false;
}

DWORD CQvFile::GetSize()
{
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    DWORD position = SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
    DWORD size = SetFilePointer(handle_, 0, nullptr, FILE_END);
    SetFilePointer(handle_, static_cast<LONG>(position), nullptr, FILE_BEGIN);
    return size;
}

bool FileExists(const std::u16string& path, WIN32_FIND_DATAW* found)
{
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE || find == nullptr) return false;
    FindClose(find);
    if (found) *found = data;
    return true;
}

DWORD GetFileSizeByName(const std::u16string& path)
{
    WIN32_FIND_DATAW data{};
    return FileExists(path, &data) ? data.nFileSizeLow : 0;
}

}  // namespace Qvpf
