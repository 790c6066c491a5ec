// Operating-system services of the library core: the log file and the code page through the
// platform's Windows functions; clock and process numbers through the C++ standard library until the
// platform's clock and thread functions are available.
#include "devplugin/core/MgcSystem.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "win/file.h"
#include "win/handle.h"
#include "win/text.h"

void mgc_sys_local_time(MgcLocalTime* out)
{
    if (out == nullptr) {
        return;
    }
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // std::localtime hands out shared storage; the lock keeps two loggers from reading it at once.
    static std::mutex lock;
    std::tm parts{};
    {
        std::lock_guard<std::mutex> guard(lock);
        const std::tm* local = std::localtime(&seconds);
        if (local != nullptr) {
            parts = *local;
        }
    }
    out->year = parts.tm_year + 1900;
    out->month = parts.tm_mon + 1;
    out->day = parts.tm_mday;
    out->hour = parts.tm_hour;
    out->minute = parts.tm_min;
    out->second = parts.tm_sec;
    out->millisecond = static_cast<int>(ms);
}

uint32_t mgc_sys_process_id()
{
    // The kernel names the calling process through this link; its target is the process number.
    static const uint32_t id = [] {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink("/proc/self", error).string();
        uint32_t value = 0;
        for (char c : target) {
            if (c < '0' || c > '9') {
                return 0u;
            }
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        return value;
    }();
    return id;
}

uint32_t mgc_sys_thread_id()
{
    // Small distinct numbers per thread, handed out in the order the threads first ask.
    static std::atomic<uint32_t> next{1};
    thread_local const uint32_t id = next.fetch_add(1);
    return id;
}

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

bool CMgcSysFile::open(const char* path, bool append)
{
    close();
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    // Appending keeps what is there and always writes at the end; otherwise the file starts empty.
    HANDLE file = CreateFileA(path, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    m_file = file;
    return true;
}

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
        const DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(m_file), data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

void CMgcSysFile::close()
{
    if (m_file != nullptr) {
        CloseHandle(static_cast<HANDLE>(m_file));
        m_file = nullptr;
    }
}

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

bool CMgcSysFile::rename(const char* from, const char* to)
{
    const std::u16string source = WidePath(from);
    const std::u16string target = WidePath(to);
    return !source.empty() && !target.empty() && MoveFileW(source.c_str(), target.c_str()) != FALSE;
}
