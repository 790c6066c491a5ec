// Stand-in for the job-monitoring product's client library "ZorLib64.dll". It monitors nothing: it keeps the
// job records it is handed in a store file, so that a test or a person can read back what the driver
// reported, and it answers as its answers file says.
//
// Both files lie in the product's data folder, C:\ProgramData\Velquist\PageWarden\ under the platform root.
//
// The store "jobmonitor.dat" (little-endian):
//   header, 16 bytes: "ZLJM", u32 version 1, u32 the last number handed out, u32 the number of jobs;
//   one entry per job, 2,828 bytes each: u32 job number, u32 state (1 records handed over, 2 report sent),
//   u32 client number, u32 0, the 1,192 bytes of the job record as handed over, the 1,620 bytes of the
//   extension it points at.
// Client and job numbers come from the one counter in the header; every call that touches the store holds an
// exclusive lock on it for its whole read and write, so two processes reporting at once never hand out one
// number twice nor lose an entry. A job handed over again on its connection replaces its entry.
// The client id is "ZC" and the client number, the job id "ZJ" and the job number, both in six digits.
//
// The answers file "jobmonitor.ini", section [Answers] (a missing key keeps the default):
//   Init=1, ClientId=1, JobId=1, Set=1, Send=1, Uninit=1   0: that call answers failure
//   ClientIdText=TEXT     the client id handed out instead of the numbered one
//   JobIdText=TEXT        the job id written instead of the numbered one (cut to the buffer)
//   JobIdUnterminated=1   the job id fills the whole buffer without a terminating zero
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "win/ini.h"
#include "win/types.h"

#define QV_OUTSIDE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char16_t kDataFolder[] = u"C:\\ProgramData\\Velquist\\PageWarden\\";
constexpr size_t kHeaderSize = 16;
constexpr size_t kRecordSize = 1192;
constexpr size_t kExtensionSize = 1620;
constexpr size_t kEntryHead = 16;
constexpr size_t kEntrySize = kEntryHead + kRecordSize + kExtensionSize;
constexpr size_t kExtensionPointer = 1184;
constexpr uint32_t kHandedOver = 1;
constexpr uint32_t kSent = 2;
// The longest answer text read from the answers file.
constexpr DWORD kMaxAnswer = 512;

using LogMethod = void (*)(LPCWSTR);

struct Connection {
    uint32_t client = 0;
    std::u16string clientId;
    uint32_t job = 0;             // the job number of the last job id handed out, 0 before one
    uint32_t entry = UINT32_MAX;  // the store index of that job's entry, none before it was handed over
};

std::mutex g_lock;
std::set<Connection*> g_connections;
LogMethod g_log = nullptr;

bool Live(void* connection)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return connection && g_connections.count(static_cast<Connection*>(connection)) != 0;
}

void Say(const char16_t* text)
{
    LogMethod log;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        log = g_log;
    }
    if (log) log(text);
}

std::u16string Answer(const char16_t* key)
{
    const std::u16string file = std::u16string(kDataFolder) + u"jobmonitor.ini";
    std::u16string buffer(kMaxAnswer, u'\0');
    const DWORD n = GetPrivateProfileStringW(u"Answers", key, u"", buffer.data(), static_cast<DWORD>(buffer.size()),
                                             file.c_str());
    return buffer.substr(0, n);
}

bool Allowed(const char16_t* key) { return Answer(key) != u"0"; }

uint32_t U32(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void PutU32(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The store, open and locked for one call.
class Store {
public:
    Store()
    {
        const std::string path = qvp::MapPath(std::u16string(kDataFolder) + u"jobmonitor.dat");
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) return;
        unsigned char header[kHeaderSize] = {};
        const ssize_t n = ::pread(fd_, header, sizeof header, 0);
        if (n == 0) {
            std::memcpy(header, "ZLJM", 4);
            PutU32(header + 4, 1);
            ok_ = ::pwrite(fd_, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
        } else {
            ok_ = n == static_cast<ssize_t>(sizeof header) && std::memcmp(header, "ZLJM", 4) == 0 &&
                  U32(header + 4) == 1;
        }
        if (ok_) {
            counter_ = U32(header + 8);
            jobs_ = U32(header + 12);
        }
    }
    ~Store()
    {
        if (fd_ >= 0) ::close(fd_);  // also drops the lock
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool Ok() const { return ok_; }

    // The next number of the counter, kept in the store; 0 when it cannot be kept.
    uint32_t NextNumber()
    {
        if (!ok_ || counter_ == UINT32_MAX) return 0;
        unsigned char value[4];
        PutU32(value, counter_ + 1);
        if (::pwrite(fd_, value, 4, 8) != 4) return 0;
        return ++counter_;
    }

    // Writes the entry of the job: over its earlier one at *index, else at the end (*index then names it).
    // A job number is handed to one connection only, so the connection's own index is the one place its
    // entry can be; nothing is searched.
    bool PutEntry(const unsigned char* entry, uint32_t* index)
    {
        if (!ok_) return false;
        const bool replace = Holds(*index, U32(entry));
        const uint32_t at = replace ? *index : jobs_;
        if (::pwrite(fd_, entry, kEntrySize, Offset(at)) != static_cast<ssize_t>(kEntrySize)) return false;
        if (!replace) {
            unsigned char count[4];
            PutU32(count, jobs_ + 1);
            if (::pwrite(fd_, count, 4, 12) != 4) return false;
            ++jobs_;
        }
        *index = at;
        return true;
    }

    bool SetState(uint32_t index, uint32_t job, uint32_t state)
    {
        if (!ok_ || !Holds(index, job)) return false;
        unsigned char value[4];
        PutU32(value, state);
        return ::pwrite(fd_, value, 4, Offset(index) + 4) == 4;
    }

private:
    static off_t Offset(uint32_t index) { return static_cast<off_t>(kHeaderSize + size_t{index} * kEntrySize); }

    // Whether the entry at the index is the job's.
    bool Holds(uint32_t index, uint32_t job)
    {
        unsigned char number[4];
        return index < jobs_ && ::pread(fd_, number, 4, Offset(index)) == 4 && U32(number) == job;
    }

    int fd_ = -1;
    bool ok_ = false;
    uint32_t counter_ = 0;
    uint32_t jobs_ = 0;
};

std::u16string Numbered(const char* prefix, uint32_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%06u", prefix, number);
    return qvp::ToUtf16(text);
}

}  // namespace

// Takes the method the library writes its texts with (null: none).
QV_OUTSIDE_EXPORT void ZorLib_SetLogMethodW(LogMethod method)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_log = method;
}

// A new connection with its client number; null when the value is not 1 or the store cannot be kept.
QV_OUTSIDE_EXPORT void* ZorLib_Init(int value)
{
    if (value != 1 || !Allowed(u"Init")) return nullptr;
    uint32_t client = 0;
    {
        Store store;
        client = store.NextNumber();
    }
    if (client == 0) return nullptr;
    auto* connection = new Connection;
    connection->client = client;
    const std::u16string fixed = Answer(u"ClientIdText");
    connection->clientId = fixed.empty() ? Numbered("ZC", client) : fixed;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_connections.insert(connection);
    }
    Say(u"ZorLib_Init: connection open");
    return connection;
}

QV_OUTSIDE_EXPORT int ZorLib_Uninit(void* connection)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!connection || g_connections.erase(static_cast<Connection*>(connection)) == 0) return 0;
    }
    delete static_cast<Connection*>(connection);
    return Allowed(u"Uninit") ? 1 : 0;
}

// The connection's client id; it lives as long as the connection.
QV_OUTSIDE_EXPORT LPCWSTR ZorLib_GetClientIdW(void* connection)
{
    if (!Live(connection) || !Allowed(u"ClientId")) return nullptr;
    return static_cast<Connection*>(connection)->clientId.c_str();
}

// A new job number for the connection and its id into the buffer of size characters.
QV_OUTSIDE_EXPORT int ZorLib_GetJobIdW(void* connection, LPWSTR buffer, int size)
{
    if (!Live(connection) || !buffer || size <= 0 || !Allowed(u"JobId")) return 0;
    uint32_t job = 0;
    {
        Store store;
        job = store.NextNumber();
    }
    if (job == 0) return 0;
    static_cast<Connection*>(connection)->job = job;
    static_cast<Connection*>(connection)->entry = UINT32_MAX;
    if (Answer(u"JobIdUnterminated") == u"1") {
        for (int i = 0; i < size; ++i) buffer[i] = u'7';
        return 1;
    }
    const std::u16string fixed = Answer(u"JobIdText");
    const std::u16string id = fixed.empty() ? Numbered("ZJ", job) : fixed;
    const size_t count = std::min(id.size(), static_cast<size_t>(size) - 1);
    std::copy(id.begin(), id.begin() + count, buffer);
    buffer[count] = u'\0';
    return 1;
}

// Keeps the job record and the extension it points at as the entry of the connection's job. A record that
// does not carry its size or an extension of its size is refused.
QV_OUTSIDE_EXPORT int ZorLib_SetW(void* connection, const void* record)
{
    if (!Live(connection) || !record || !Allowed(u"Set")) return 0;
    const auto* bytes = static_cast<const unsigned char*>(record);
    Connection* held = static_cast<Connection*>(connection);
    if (held->job == 0 || U32(bytes) != kRecordSize) return 0;
    uint64_t address = 0;
    for (int i = 7; i >= 0; --i) address = (address << 8) | bytes[kExtensionPointer + i];
    const auto* extension = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(address));
    if (!extension || U32(extension) != kExtensionSize) return 0;
    std::vector<unsigned char> entry(kEntrySize, 0);
    PutU32(entry.data(), held->job);
    PutU32(entry.data() + 4, kHandedOver);
    PutU32(entry.data() + 8, held->client);
    std::memcpy(entry.data() + kEntryHead, bytes, kRecordSize);
    std::memcpy(entry.data() + kEntryHead + kRecordSize, extension, kExtensionSize);
    Store store;
    return store.PutEntry(entry.data(), &held->entry) ? 1 : 0;
}

// Marks the connection's job as reported; fails when it was not handed over.
QV_OUTSIDE_EXPORT int ZorLib_Send(void* connection)
{
    if (!Live(connection) || !Allowed(u"Send")) return 0;
    const Connection* held = static_cast<Connection*>(connection);
    if (held->job == 0) return 0;
    Store store;
    return store.SetState(held->entry, held->job, kSent) ? 1 : 0;
}
