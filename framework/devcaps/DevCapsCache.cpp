/*
 * Keeps capability answers in the current user's registry key and in the printer's data, and
 * decides whether a stored answer may still be used. A store writes the data, then the result,
 * then a checksum over both; a load recomputes the checksum and misses unless it matches. Loading
 * says nothing about age: recent user entries are compared with the clock, long-time ones with the
 * stamp on the printer's entry and, on request, with the write time of the spooler's forms key.
 * IsUserEntryCurrent leaves what it read in members that StampUserEntry and StampUserFormTime
 * write later, so those two write nothing until that check has run on the same object.
 */
#include "framework/devcaps/DevCapsCache.h"

#include <cstring>

#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/registry.h"
#include "win/spooler.h"
#include "win/sync.h"

namespace Qvpf {

namespace {

constexpr char16_t kCapsKey[] = u"DriverSettings\\Capabilities";
constexpr char16_t kFormsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
constexpr char16_t kData[] = u"Data";
constexpr char16_t kResult[] = u"Result";
constexpr char16_t kCheck[] = u"DataCheck";
constexpr char16_t kUpdateTime[] = u"UpdateTime";
constexpr char16_t kFormDbTime[] = u"FormDBTime";

// The high half is widened before the shift: shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
bool IsZero(const FILETIME& t) { return Ticks(t) == 0; }

// Whether what one read found belongs together: a data question needs the check written with that data; a
// count question accepts a check over the result alone or over the result and the data found with it.
bool Agrees(DWORD result, uint64_t check, const std::vector<BYTE>* data, bool wantData)
{
    // An empty vector counts as no data, so a question for data misses on an entry that stored
    // none.
    const bool withData = data && !data->empty();
    if (withData && check == CapsEntryCheck(result, data->data(), DWORD(data->size()))) return true;
    return !wantData && check == CapsEntryCheck(result, nullptr, 0);
}

// A check of any length other than eight bytes reads as 0, which matches only if the computed
// checksum happens to be 0 as well.
uint64_t ReadCheck(const BYTE* bytes, DWORD length)
{
    uint64_t v = 0;
    if (length == sizeof v) std::memcpy(&v, bytes, sizeof v);
    return v;
}

}  // namespace

uint64_t CapsEntryCheck(DWORD result, const BYTE* data, DWORD length)
{
    // FNV-1a, 64 bits: cheap, and a torn or mixed entry matches it only by chance.
    uint64_t h = 0xcbf29ce484222325ull;
    auto feed = [&h](BYTE b) {
        h ^= b;
        h *= 0x100000001b3ull;
    };
    // Low byte first, whatever the machine's byte order: a result of 0x102 feeds 02, 01, 00, 00.
    for (int i = 0; i < 4; ++i) feed(BYTE(result >> (8 * i)));
    // This marker keeps a null pointer apart from a non-null pointer with length 0, which would
    // otherwise give the same checksum. Writers and readers must therefore agree on which of the
    // two means "no data".
    feed(data ? 1 : 0);
    for (DWORD i = 0; data && i < length; ++i) feed(data[i]);
    return h;
}

// Compares whole seconds within the hour and ignores milliseconds. A stamp of 10:15:58 read at
// 10:16:05 gives 965 - 958 = 7 and is fresh; 10:59:58 read at 11:00:01 is not, although only 3
// seconds passed, because the hour differs.
bool IsRecentStampFresh(const SYSTEMTIME& s, const SYSTEMTIME& n)
{
    if (s.wYear != n.wYear || s.wMonth != n.wMonth || s.wDay != n.wDay || s.wHour != n.wHour) return false;
    // Unsigned, so that a stamp from the future (another clock) is not fresh either.
    const unsigned elapsed = unsigned(n.wMinute * 60 + n.wSecond) - unsigned(s.wMinute * 60 + s.wSecond);
    // A stamp 5 seconds ahead of now wraps to 4294967291 and fails here.
    return elapsed <= 10;
}

CDevCapsCache::CDevCapsCache(HANDLE printer, bool stampPrinterEntries)
    : printer_(printer), stampPrinterEntries_(stampPrinterEntries)
{
    // Taken once, so that all printer entries stamped through this object carry the same time.
    GetSystemTimeAsFileTime(&created_);
}

std::u16string CDevCapsCache::BuildUserEntryPath(const std::u16string& userKey, const std::u16string& name)
{
    return userKey + u"\\" + kCapsKey + u"\\" + name;
}

std::u16string CDevCapsCache::BuildPrinterEntryPath(const std::u16string& name)
{
    return std::u16string(kCapsKey) + u"\\" + name;
}

// A null path asks only whether the key exists. On failure *path is left as it was.
bool CDevCapsCache::GetUserKey(std::u16string* path)
{
    std::u16string key;
    if (!GetPrinterUserKey(printer_, &key) || !CCurrentUserRegAccess(key).KeyExists()) return false;
    if (path) *path = std::move(key);
    return true;
}

// The check is written last. If a write fails or another process reads in between, the old check
// stands beside new values and a load misses, except by a chance match.
bool CDevCapsCache::StoreUserEntry(const std::u16string& name, const BYTE* data, DWORD length, DWORD result,
                                   bool stampNow)
{
    std::u16string userKey;
    if (!GetUserKey(&userKey)) return false;
    CCurrentUserRegAccess entry(BuildUserEntryPath(userKey, name));
    // Without data an older "Data" value stays in place. The new check then covers the result
    // alone, so a count question still succeeds while a question for data misses.
    if (data && !entry.SetBinary(kData, data, length)) return false;
    if (!entry.SetDword(kResult, result)) return false;
    // Length 0 is passed as null because Agrees computes the check of an entry without data from a
    // null pointer; a non-null one would feed a different marker byte.
    const uint64_t check = CapsEntryCheck(result, data && length ? data : nullptr, data ? length : 0);
    if (!entry.SetBinary(kCheck, reinterpret_cast<const BYTE*>(&check), sizeof check)) return false;
    if (stampNow) StampUserEntryNow(name);
    return true;
}

// Both outputs are written only after the check has matched, so a miss leaves the caller's *data
// and *result unchanged.
bool CDevCapsCache::LoadUserEntry(const std::u16string& name, std::vector<BYTE>* data, DWORD* result)
{
    std::u16string userKey;
    if (!result || !GetUserKey(&userKey)) return false;
    CCurrentUserRegAccess entry(BuildUserEntryPath(userKey, name));
    DWORD value = 0;
    if (!entry.GetDword(kResult, &value)) return false;
    std::vector<BYTE> stored;
    DWORD type = 0;
    // Read even when the caller wants only the result, since the check may have been computed over
    // the data too.
    const bool haveData = entry.Read(kData, &type, &stored, kMaxCapsEntryData) && type == REG_BINARY;
    if (!haveData) stored.clear();
    BYTE checkBytes[8] = {};
    DWORD checkLength = sizeof checkBytes;
    if (!entry.GetBinary(kCheck, checkBytes, &checkLength)) return false;
    if (!Agrees(value, ReadCheck(checkBytes, checkLength), &stored, data != nullptr)) return false;
    if (data) *data = std::move(stored);
    *result = value;
    return true;
}

bool CDevCapsCache::StorePrinterEntry(const std::u16string& name, const BYTE* data, DWORD length, DWORD result)
{
    const std::u16string sub = BuildPrinterEntryPath(name);
    // Data with length 0 is refused before anything is written, so the check below can take the
    // pointer as it is.
    if (data && (length == 0 || !SetPrinterDataBuffer(printer_, sub, kData, data, length))) return false;
    if (!SetPrinterDataDword(printer_, sub, kResult, result)) return false;
    const uint64_t check = CapsEntryCheck(result, data, data ? length : 0);
    return SetPrinterDataBuffer(printer_, sub, kCheck, reinterpret_cast<const BYTE*>(&check), sizeof check);
}

bool CDevCapsCache::LoadPrinterEntry(const std::u16string& name, std::vector<BYTE>* data, DWORD* result)
{
    if (!result) return false;
    const std::u16string sub = BuildPrinterEntryPath(name);
    DWORD value = 0;
    if (!GetPrinterDataDword(printer_, sub, kResult, &value)) return false;
    std::vector<BYTE> stored;
    DWORD size = 0;
    GetPrinterDataBuffer(printer_, sub, kData, &size, nullptr);
    // A size of 0 or above the limit leaves stored empty. Only a count question whose check covers
    // the result alone can then succeed.
    if (size > 0 && size <= kMaxCapsEntryData) {
        stored.resize(size);
        // The value may have grown since the size query: the read then fails instead of overrunning.
        if (!GetPrinterDataBuffer(printer_, sub, kData, &size, stored.data()) || size != stored.size())
            stored.clear();
    }
    BYTE checkBytes[8] = {};
    DWORD checkLength = sizeof checkBytes;
    if (!GetPrinterDataBuffer(printer_, sub, kCheck, &checkLength, checkBytes)) return false;
    if (!Agrees(value, ReadCheck(checkBytes, checkLength), &stored, data != nullptr)) return false;
    if (data) *data = std::move(stored);
    *result = value;
    return true;
}

bool CDevCapsCache::IsUserEntryFresh(const std::u16string& name)
{
    std::u16string userKey;
    if (!GetUserKey(&userKey)) return false;
    // "UpdateTime" holds either a 16-byte SYSTEMTIME or an 8-byte FILETIME, and the length test
    // below tells them apart: a long-time stamp is never taken for a recent one.
    SYSTEMTIME stored{};
    DWORD length = sizeof stored;
    if (!CCurrentUserRegAccess(BuildUserEntryPath(userKey, name))
             .GetBinary(kUpdateTime, reinterpret_cast<BYTE*>(&stored), &length) ||
        length != sizeof stored)
        return false;
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return IsRecentStampFresh(stored, now);
}

// *formsTime is written only on success.
bool ReadSpoolerFormsTime(FILETIME* formsTime)
{
    qvp::ScopedKey key;
    if (!formsTime || RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFormsKey, 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS)
        return false;
    FILETIME written{0, 0};
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &written) != ERROR_SUCCESS)
        return false;
    *formsTime = written;
    return true;
}

// *formsTime is set even when the answer is false because the time is not yet past, so callers
// must ignore it on false.
bool CDevCapsCache::ReadPastFormsTime(FILETIME* formsTime)
{
    if (!ReadSpoolerFormsTime(formsTime)) return false;
    FILETIME now{0, 0};
    GetSystemTimeAsFileTime(&now);
    // A forms key written "now" may be written again within the same tick: only a past time is trusted.
    return CompareFileTime(&now, formsTime) > 0;
}

bool CDevCapsCache::IsUserEntryCurrent(const std::u16string& userKey, const std::u16string& name, bool checkForms)
{
    // Cleared first, so that a failed read cannot leave another entry's stamp for StampUserEntry
    // to write.
    lastPrinterStamp_ = {0, 0};
    FILETIME user{0, 0}, printer{0, 0};
    DWORD userLength = sizeof user, printerLength = sizeof printer;
    const bool haveUser = CCurrentUserRegAccess(BuildUserEntryPath(userKey, name))
                              .GetBinary(kUpdateTime, reinterpret_cast<BYTE*>(&user), &userLength) &&
                          userLength == sizeof user;
    const bool havePrinter = GetPrinterDataBuffer(printer_, BuildPrinterEntryPath(name), kUpdateTime, &printerLength,
                                                  reinterpret_cast<BYTE*>(&printer)) &&
                             printerLength == sizeof printer;
    if (havePrinter) lastPrinterStamp_ = printer;
    const bool stampsAgree = haveUser && havePrinter && CompareFileTime(&user, &printer) == 0;
    // Without checkForms, userFormsTime_ and formTimeUnverified_ keep what an earlier call left in
    // them.
    if (!checkForms) return stampsAgree;

    // The forms are checked even when the stamps already disagree: a second pass that stores the user's lists
    // after this miss records the forms time found here (StampUserFormTime), not a time left from before.
    formTimeUnverified_ = true;
    userFormsTime_ = {0, 0};
    // A missing record, or one of the wrong size, counts as zero. That differs from any real write
    // time, so the forms are treated as changed.
    FILETIME recorded{0, 0};
    DWORD recordedLength = sizeof recorded;
    if (!CCurrentUserRegAccess(userKey + u"\\" + kCapsKey)
             .GetBinary(kFormDbTime, reinterpret_cast<BYTE*>(&recorded), &recordedLength) ||
        recordedLength != sizeof recorded)
        recorded = {0, 0};
    FILETIME forms{0, 0};
    // Leaves formTimeUnverified_ true and userFormsTime_ zero, so StampUserFormTime records
    // nothing for a time that could not be confirmed.
    if (!ReadPastFormsTime(&forms)) return false;
    formTimeUnverified_ = false;
    const bool formsAgree = CompareFileTime(&recorded, &forms) == 0;
    if (!formsAgree) userFormsTime_ = forms;
    return stampsAgree && formsAgree;
}

bool CDevCapsCache::IsPrinterFormTimeCurrent()
{
    FILETIME stored{0, 0};
    DWORD length = sizeof stored;
    if (!GetPrinterDataBuffer(printer_, kCapsKey, kFormDbTime, &length, reinterpret_cast<BYTE*>(&stored)) ||
        length != sizeof stored)
        return false;
    // Set only once a stored time was found; without one the flag keeps its earlier value.
    formTimeUnverified_ = true;
    FILETIME forms{0, 0};
    if (!ReadPastFormsTime(&forms)) return false;
    formTimeUnverified_ = false;
    return CompareFileTime(&stored, &forms) == 0;
}

bool CDevCapsCache::StampPrinterEntry(const std::u16string& name)
{
    if (!stampPrinterEntries_) return true;
    return SetPrinterDataBuffer(printer_, BuildPrinterEntryPath(name), kUpdateTime,
                                reinterpret_cast<const BYTE*>(&created_), sizeof created_);
}

// Copies the printer's stamp instead of the clock because the two are compared for equality, not
// for age. If the printer entry carries T and the user's carries an older S, the check misses and
// remembers T; once T is written here, the next check agrees.
void CDevCapsCache::StampUserEntry(const std::u16string& name)
{
    std::u16string userKey;
    if (IsZero(lastPrinterStamp_) || !GetUserKey(&userKey)) return;
    CCurrentUserRegAccess(BuildUserEntryPath(userKey, name))
        .SetBinary(kUpdateTime, reinterpret_cast<const BYTE*>(&lastPrinterStamp_), sizeof lastPrinterStamp_);
}

// Skips the test that the time lies in the past: IsPrinterFormTimeCurrent makes that test itself
// whenever it compares.
bool CDevCapsCache::StampPrinterFormTime()
{
    FILETIME forms{0, 0};
    return ReadSpoolerFormsTime(&forms) && StampPrinterFormTimeAt(forms);
}

// Written on the capabilities key itself, so one forms time covers all entries below it, while
// "UpdateTime" is kept per entry.
bool CDevCapsCache::StampPrinterFormTimeAt(const FILETIME& forms)
{
    return SetPrinterDataBuffer(printer_, kCapsKey, kFormDbTime, reinterpret_cast<const BYTE*>(&forms), sizeof forms);
}

// Zero means that the last forms check found no difference or could not confirm the time.
void CDevCapsCache::StampUserFormTime()
{
    if (!IsZero(userFormsTime_)) StampUserFormTimeAt(userFormsTime_);
}

void CDevCapsCache::StampUserFormTimeAt(const FILETIME& forms)
{
    std::u16string userKey;
    if (IsZero(forms) || !GetUserKey(&userKey)) return;
    CCurrentUserRegAccess(userKey + u"\\" + kCapsKey)
        .SetBinary(kFormDbTime, reinterpret_cast<const BYTE*>(&forms), sizeof forms);
}

// A failure to load the printer information also answers false.
bool CDevCapsCache::IsLocalPrinter()
{
    PrinterInfoBuffer info;
    info.printer = printer_;
    info.level = 4;
    if (!LoadPrinterInfo(&info) || !info.Data()) return false;
    return (reinterpret_cast<const PRINTER_INFO_4W*>(info.Data())->Attributes & PRINTER_ATTRIBUTE_LOCAL) != 0;
}

void CDevCapsCache::StampUserEntryNow(const std::u16string& name)
{
    std::u16string userKey;
    if (!GetUserKey(&userKey)) return;
    SYSTEMTIME now{};
    // UTC, as in IsUserEntryFresh; local time on either side would shift the age by the zone
    // offset.
    GetSystemTime(&now);
    CCurrentUserRegAccess(BuildUserEntryPath(userKey, name))
        .SetBinary(kUpdateTime, reinterpret_cast<const BYTE*>(&now), sizeof now);
}

}  // namespace Qvpf
