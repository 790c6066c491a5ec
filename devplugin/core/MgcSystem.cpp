// Operating-system services of the library core, over the C++ standard library.
#include "devplugin/core/MgcSystem.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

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

bool mgc_sys_is_lead_byte(unsigned char)
{
    // The emulated ANSI code page defaults to a single-byte one.
    return false;
}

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
    m_file = std::fopen(path, append ? "a" : "w");
    return m_file != nullptr;
}

uint64_t CMgcSysFile::size() const
{
    if (m_file == nullptr) {
        return 0;
    }
    std::FILE* file = static_cast<std::FILE*>(m_file);
    const long here = std::ftell(file);
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return here < 0 ? 0 : static_cast<uint64_t>(here);
    }
    const long end = std::ftell(file);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool CMgcSysFile::write(const char* data, size_t length)
{
    if (m_file == nullptr) {
        return false;
    }
    std::FILE* file = static_cast<std::FILE*>(m_file);
    const bool written = length == 0 || std::fwrite(data, 1, length, file) == length;
    return std::fflush(file) == 0 && written;
}

void CMgcSysFile::close()
{
    if (m_file != nullptr) {
        std::fclose(static_cast<std::FILE*>(m_file));
        m_file = nullptr;
    }
}

bool CMgcSysFile::exists(const char* path)
{
    std::error_code error;
    return path != nullptr && std::filesystem::exists(path, error);
}

bool CMgcSysFile::remove(const char* path)
{
    std::error_code error;
    return path != nullptr && std::filesystem::remove(path, error);
}

bool CMgcSysFile::rename(const char* from, const char* to)
{
    std::error_code error;
    if (from == nullptr || to == nullptr) {
        return false;
    }
    std::filesystem::rename(from, to, error);
    return !error;
}
