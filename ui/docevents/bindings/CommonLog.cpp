/*
 * Turns leveled printf-style calls into stamped lines of a text file in the temporary folder.
 * CommonLogPrint filters by threshold, builds prefix and message in fixed buffers and passes the
 * joined text to CommonLogWrite, which opens, extends and closes the file for each record.
 * CommonLogWrite does not look at the threshold, so a direct call needs only a usable base name.
 * The lock covers just the reading and setting of the settings, not formatting or file work.
 */
#include "ui/docevents/bindings/CommonLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/util/DriverInfo.h"
#include "qvplatform/Scoped.h"
#include "win/file.h"
#include "win/sync.h"

namespace Qvui {
namespace {

// Prefix and message are each formatted into this many bytes, their NUL included.
constexpr size_t kPartBytes = 256;

// Indexed by level, so the order must follow CommonLogLevel and the last entry must stay at
// kCommonLogAssert.
constexpr const char* kLevelNames[] = {"NONE", "INFO", "NOTICE", "WARN", "ERROR", "ASSERT"};

struct LogSettings {
    std::mutex lock;
    int threshold = 0;
    std::u16string baseName;
};

LogSettings& Settings()
{
    static LogSettings settings;
    return settings;
}

// The log file's path, or empty while the log has no base name or the temporary folder cannot be had.
std::u16string LogPath()
{
    // The name is copied under the lock, so the calls below run without holding it.
    std::u16string base;
    {
        LogSettings& s = Settings();
        std::lock_guard<std::mutex> hold(s.lock);
        base = s.baseName;
    }
    if (!Qvpf::IsPlainFileName(base)) return std::u16string();
    WCHAR folder[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // A buffer that is too small makes GetTempPathW return the size it needs, hence the upper
    // check. The folder comes back ending in a backslash, so none is added.
    if (length == 0 || length >= MAX_PATH) return std::u16string();
    return std::u16string(folder, length) + base + u".log";
}

}  // namespace

void SetCommonLogThreshold(int threshold)
{
    LogSettings& s = Settings();
    std::lock_guard<std::mutex> hold(s.lock);
    s.threshold = threshold;
}

void SetCommonLogBaseName(const std::u16string& name)
{
    LogSettings& s = Settings();
    std::lock_guard<std::mutex> hold(s.lock);
    s.baseName = name;
}

int CommonLogPrint(int level, const char* sourceFile, int line, const char* function, const char* format, ...)
{
    if (!format) return -1;
    {
        LogSettings& s = Settings();
        std::lock_guard<std::mutex> hold(s.lock);
        // With threshold 3, levels 1 and 2 stop here and 3 to 5 go on.
        if (s.threshold == 0 || level < s.threshold) return 0;
    }
    // Levels past the last name are written as the last one.
    const char* name = kLevelNames[level < 0 ? 0 : level > kCommonLogAssert ? kCommonLogAssert : level];
    char prefix[kPartBytes];
    int used = std::snprintf(prefix, sizeof prefix, "QVPS[%s]: ", name);
    if (used < 0 || size_t(used) >= sizeof prefix) return 1;
    if (sourceFile) {
        const char* file = sourceFile;
        for (const char* p = sourceFile; *p; ++p)
            if (*p == '\\' || *p == '/') file = p + 1;
        const int n = std::snprintf(prefix + used, sizeof prefix - size_t(used), "%s(%d): ", file, line);
        if (n < 0) return 1;
        // snprintf returns the uncut length: 14 used plus 300 wanted gives 314, held to 255. That
        // leaves one byte for the next call instead of letting the size subtraction wrap.
        used = std::min<int>(used + n, int(sizeof prefix) - 1);
    }
    if (function && *function) {
        const int n = std::snprintf(prefix + used, sizeof prefix - size_t(used), "%s: ", function);
        if (n < 0) return 1;
    }
    char message[kPartBytes];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // A message that cannot be formatted still leaves a line with its prefix.
    if (n < 0) message[0] = 0;
    CommonLogWrite((std::string(prefix) + message).c_str());
    return 0;
}

void CommonLogWrite(const char* text)
{
    if (!text) return;
    const std::u16string path = LogPath();
    if (path.empty()) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[48];  // room for six fields of five digits
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    std::string record = stamp;
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') --length;
    record.append(text, length);
    record += "\r\n";
    // Share mode 0 makes a second open fail while this handle lives, so a competing record is
    // dropped, not mixed in.
    qvp::ScopedHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!qvp::IsOpen(file)) return;
    // The invalid value can also be a real file position, so only the last error decides.
    if (SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return;
    DWORD written = 0;
    WriteFile(file.get(), record.data(), DWORD(record.size()), &written, nullptr);
}

}  // namespace Qvui
