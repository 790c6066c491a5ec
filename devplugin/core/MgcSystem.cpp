// Operating-system services of the library core, through the platform's Windows functions.
#include "devplugin/core/MgcSystem.h"

#include <string>

#include "win/file.h"
#include "win/handle.h"
#include "win/sync.h"
#include "win/text.h"

void mgc_sys_local_time(MgcLocalTime* out)
{
    if (out == nullptr) {
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    out->year = now.wYear;
    out->month = now.wMonth;
    out->day = now.wDay;
    out->hour = now.wHour;
    out->minute = now.wMinute;
    out->second = now.wSecond;
    out->millisecond = now.wMilliseconds;
}

uint32_t mgc_sys_process_id()
{
    return GetCurrentProcessId();
}

uint32_t mgc_sys_thread_id()
{
    return GetCurrentThreadId();
}

// The platform answers with an integer BOOL, so the test is against FALSE rather than for one
// particular true value.
bool mgc_sys_is_lead_byte(unsigned char byte)
{
    return IsDBCSLeadByte(byte) != FALSE;
}

namespace {

// The ANSI path as the wide text the file functions take; empty when it cannot be converted.
std::u16string WidePath(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        return {};
    }
    // A length of -1 makes the count include the terminating NUL: the path "a.log" needs 6 units,
    // the string is made that long, and the resize below cuts it back to 5.
    const int needed = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (needed <= 0) {
        return {};
    }
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), needed) != needed) {
        return {};
    }
    wide.resize(static_cast<size_t>(needed) - 1);
    return wide;
}

}  // namespace

CMgcSysFile::~CMgcSysFile()
{
    close();
}

// A file that is already open is closed first, even when the new path is then refused, so after
// any failure the object holds no file.
bool CMgcSysFile::open(const char* path, bool append)
{
    close();
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    // Appending keeps what is there and always writes at the end; otherwise the file starts empty.
    HANDLE file = CreateFileA(path, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA signals failure with INVALID_HANDLE_VALUE, not null. Returning before the
    // assignment keeps m_file null, which is what the other methods take as "not open".
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    m_file = file;
    return true;
}

// An answer of 0 can mean an empty file, no open file or a failed query; callers that must tell
// these apart need is_open as well.
uint64_t CMgcSysFile::size() const
{
    LARGE_INTEGER size{};
    if (m_file == nullptr || !GetFileSizeEx(static_cast<HANDLE>(m_file), &size)) {
        return 0;
    }
    return static_cast<uint64_t>(size.QuadPart);
}

bool CMgcSysFile::write(const char* data, size_t length)
{
    if (m_file == nullptr) {
        return false;
    }
    while (length > 0) {
        // WriteFile takes a 32-bit count, so longer data goes out in pieces: 0x90000000 bytes
        // become two pieces of 0x40000000 and one of 0x10000000.
        const DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        DWORD written = 0;
        // Success with nothing written also counts as failure, since the loop would otherwise
        // never advance. Pieces written before a failure stay in the file.
        if (!WriteFile(static_cast<HANDLE>(m_file), data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

// Clearing the handle makes a second close harmless, which open and the destructor rely on.
void CMgcSysFile::close()
{
    if (m_file != nullptr) {
        CloseHandle(static_cast<HANDLE>(m_file));
        m_file = nullptr;
    }
}

// Directories count as existing too, because only the presence of attributes is tested.
bool CMgcSysFile::exists(const char* path)
{
    const std::u16string wide = WidePath(path);
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CMgcSysFile::remove(const char* path)
{
    const std::u16string wide = WidePath(path);
    return !wide.empty() && DeleteFileW(wide.c_str()) != FALSE;
}

// MoveFileW does not replace an existing file, so a caller that wants to reuse a name must remove
// the target first.
bool CMgcSysFile::rename(const char* from, const char* to)
{
    const std::u16string source = WidePath(from);
    const std::u16string target = WidePath(to);
    return !source.empty() && !target.empty() && MoveFileW(source.c_str(), target.c_str()) != FALSE;
}
