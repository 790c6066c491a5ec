// The few services of the operating system that the library's core needs: clock, process and thread
// numbers, the lead-byte test of the ANSI code page, and plain file access for the log file. They sit
// behind this one boundary so that the rest of the library names none of them directly.
#pragma once

#include <cstddef>
#include <cstdint>

struct MgcLocalTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;
};

void mgc_sys_local_time(MgcLocalTime* out);
uint32_t mgc_sys_process_id();
uint32_t mgc_sys_thread_id();
// True when the byte starts a double-byte character in the current ANSI code page.
bool mgc_sys_is_lead_byte(unsigned char byte);

// A file opened for writing text lines, by its path in the ANSI code page (a Windows path, or a host
// path that starts with '/'). One object holds at most one open file.
class CMgcSysFile {
public:
    CMgcSysFile() = default;
    ~CMgcSysFile();
    CMgcSysFile(const CMgcSysFile&) = delete;
    CMgcSysFile& operator=(const CMgcSysFile&) = delete;

    // Opens the path for appending (keeps what is there) or anew (empties it). False on failure.
    bool open(const char* path, bool append);
    bool is_open() const { return m_file != nullptr; }
    // Current length of the open file in bytes.
    uint64_t size() const;
    // Writes the bytes and flushes them; false when the system refused.
    bool write(const char* data, size_t length);
    void close();

    static bool exists(const char* path);
    static bool remove(const char* path);
    static bool rename(const char* from, const char* to);

private:
    void* m_file = nullptr;
};
