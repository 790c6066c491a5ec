// The capabilities cache: answers to DeviceCapabilities questions kept in two stores, the current user's
// per-printer key ("<user key>\DriverSettings\Capabilities\<entry>") and the printer's data
// ("PrinterDriverData\DriverSettings\Capabilities\<entry>"), so that most questions need no device model.
//
// An entry holds "Data" (the output array), "Result" (the count or the value) and "UpdateTime" (a SYSTEMTIME for
// the recent per-user entries, a FILETIME stamp for the long-time ones). Several processes write the entries
// without a lock, so each write also leaves "DataCheck", a checksum over the "Result" and "Data" it wrote
// together; a reader uses an entry only when the three it read agree. A reader that meets another writer's
// half-finished rewrite, or a "Data" left from an older answer, therefore misses and the question is computed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

// The largest "Data" a load reads: far beyond any list a model gives (8,192 paper names), so that a stored
// value cannot make a question cost unbounded memory.
constexpr DWORD kMaxCapsEntryData = 1u << 20;

// Whether a recent entry stamped at `stored` may still be used at `now` (both UTC): same year, month, day and
// hour, and at most 10 seconds later within that hour. An entry from the previous hour is never fresh.
bool IsRecentStampFresh(const SYSTEMTIME& stored, const SYSTEMTIME& now);

class CDevCapsCache {
public:
    // The printer handle is the caller's and must outlive the cache. With stampPrinterEntries the long-time
    // printer-data entries this object writes get its creation time as their stamp.
    CDevCapsCache(HANDLE printer, bool stampPrinterEntries);
    virtual ~CDevCapsCache() = default;
    CDevCapsCache(const CDevCapsCache&) = delete;
    CDevCapsCache& operator=(const CDevCapsCache&) = delete;

    // Per-user entry: "Data" (when data is given), "Result" and "DataCheck"; with stampNow also "UpdateTime" as
    // the current SYSTEMTIME. False when the per-printer user key does not exist or a write fails.
    virtual bool StoreUserEntry(const std::u16string& name, const BYTE* data, DWORD length, DWORD result,
                                bool stampNow);
    // Per-user entry. With data given, its stored "Data" (at most kMaxCapsEntryData bytes) replaces *data and
    // the entry must have been written with that data; without, only the result is read. False when the user
    // key or the entry is missing or when "Data", "Result" and "DataCheck" do not belong together.
    virtual bool LoadUserEntry(const std::u16string& name, std::vector<BYTE>* data, DWORD* result);
    // The same two for the printer-data entry; a store with data needs a length above 0.
    virtual bool StorePrinterEntry(const std::u16string& name, const BYTE* data, DWORD length, DWORD result);
    virtual bool LoadPrinterEntry(const std::u16string& name, std::vector<BYTE>* data, DWORD* result);

    // Recent-entry rule: the per-user "UpdateTime" is a SYSTEMTIME that IsRecentStampFresh accepts now.
    virtual bool IsUserEntryFresh(const std::u16string& name);
    // Long-time rule: the per-user stamp equals the printer-data stamp of the same entry; with checkForms the
    // user's recorded forms time must also equal the forms key's last write time, which must lie in the past.
    // With checkForms a forms time that differs from the user's record is remembered for StampUserFormTime
    // whatever the stamps say, so that the lists a second pass stores for the user carry the forms time they
    // were computed under and a repeat of the question finds them current.
    virtual bool IsUserEntryCurrent(const std::u16string& userKey, const std::u16string& name, bool checkForms);
    // The printer-data "FormDBTime" equals the forms key's last write time, which must lie in the past.
    virtual bool IsPrinterFormTimeCurrent();

    virtual std::u16string BuildUserEntryPath(const std::u16string& userKey, const std::u16string& name);
    virtual std::u16string BuildPrinterEntryPath(const std::u16string& name);

    // Printer-data "UpdateTime" = the creation time; does nothing (true) without stampPrinterEntries.
    virtual bool StampPrinterEntry(const std::u16string& name);
    // Per-user "UpdateTime" = the printer-data stamp that IsUserEntryCurrent read last, when there is one.
    virtual void StampUserEntry(const std::u16string& name);
    // Printer-data "FormDBTime" = the forms key's last write time; false when it cannot be read.
    virtual bool StampPrinterFormTime();
    // Per-user "FormDBTime" = the forms time IsUserEntryCurrent found changed, when there is one.
    virtual void StampUserFormTime();
    // The same two with the forms time the stored lists were computed under, read before the computation: a
    // form added while the lists were being built then makes them stale instead of current.
    bool StampPrinterFormTimeAt(const FILETIME& forms);
    void StampUserFormTimeAt(const FILETIME& forms);
    // PRINTER_INFO_4 carries PRINTER_ATTRIBUTE_LOCAL.
    virtual bool IsLocalPrinter();
    virtual bool IsFormTimeUnverified() { return formTimeUnverified_; }
    // The per-printer user key; true only when it exists (it is never created here).
    virtual bool GetUserKey(std::u16string* path);
    virtual void StampUserEntryNow(const std::u16string& name);

    HANDLE Printer() const { return printer_; }
    const FILETIME& CreationTime() const { return created_; }

private:
    // Whether the forms key's last write time can be read and lies before now; *formsTime is that time.
    bool ReadPastFormsTime(FILETIME* formsTime);

    HANDLE printer_;
    bool formTimeUnverified_ = false;
    bool stampPrinterEntries_;
    FILETIME lastPrinterStamp_{0, 0};
    FILETIME userFormsTime_{0, 0};
    FILETIME created_{0, 0};
};

// The last write time of the spooler's form database (HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\Print\Forms"); false when the key cannot be opened or read.
bool ReadSpoolerFormsTime(FILETIME* formsTime);

// The checksum "DataCheck" holds: over the result's four bytes, then the data's bytes.
uint64_t CapsEntryCheck(DWORD result, const BYTE* data, DWORD length);

}  // namespace Qvpf
