/*
 * Holds what the spooler's calls share: resolving handles, creating the tables, packing answers
 * into caller buffers and converting texts, devmodes and times. An API call typically resolves its
 * handle with GetPrinter, runs EnsureSchema before its first statement, and builds its answer with
 * an InfoWriter. Three process-wide atomic counters number the handles, mark changes to the
 * printer set and count handle lookups; the functions in namespace qvp at the end let other code
 * read them. A PrinterHandle destroyed with a job still open cleans up after itself.
 */
#include "spooler/Spooler.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>

#include "qvplatform/Platform.h"
#include "qvplatform/RootChange.h"
#include "qvplatform/Spooler.h"
#include "registry/RegistryStore.h"
#include "spooler/OutputPort.h"

namespace qvp::spooler {

namespace {

// Starts at 1, so that PrinterHandleSerial can answer 0 for a handle that is no printer.
std::atomic<std::uint64_t> g_nextHandleSerial{1};
std::atomic<std::uint64_t> g_printerSetVersion{0};
std::atomic<std::uint64_t> g_handleCalls{0};

// A new root holds other printers: what was learnt of the old root's printers no longer holds.
const RootChangeHandler g_newRootIsANewPrinterSet([] { NotePrinterSetChange(); });

}  // namespace

PrinterHandle::PrinterHandle() : serial(g_nextHandleSerial.fetch_add(1)) {}

// Call this after a change to the printers or drivers has been committed; a reader comparing
// PrinterSetVersion with an earlier value then knows that what it kept is out of date.
void NotePrinterSetChange() { g_printerSetVersion.fetch_add(1); }

// A handle closed with CloseHandle while its document is open drops the document as ClosePrinter does.
PrinterHandle::~PrinterHandle()
{
    // ClosePrinter normally ends the job beforehand, and then there is nothing to do. Otherwise
    // the port is released first, then the end of the job is announced, then its row is deleted.
    // Nothing may be thrown out of a destructor, and the separate try blocks let the row be
    // deleted even when the announcement fails.
    if (!job) return;
    job->port.reset();
    try {
        // A handle closed in the middle of a job aborts it.
        TellJobEnded(*job, /*delivered=*/false);
    } catch (...) {
    }
    try {
        std::lock_guard<std::recursive_mutex> guard(state::Lock());
        state::Stmt st(state::Db().Handle(), "DELETE FROM spl_jobs WHERE id = ?");
        st.Bind(0, int64_t(job->id)).Run();
    } catch (const std::exception&) {
        // The queue entry stays; nothing else can be done from a destructor.
    }
}

// Tells lack of memory apart from all other exceptions, which are reported as the spooler being
// unavailable.
DWORD FailureCode(const std::exception& e)
{
    return dynamic_cast<const std::bad_alloc*>(&e) ? DWORD(ERROR_NOT_ENOUGH_MEMORY) : kSpoolerUnavailable;
}

void EnsureSchema()
{
    // Printer data key and value names are kept folded beside their spelling (spl_printer_values), so that
    // they compare as registry names do; a state from before keeps them in spl_printer_data.
    const bool opened = state::Db().EnsureSchema("spooler", R"(
CREATE TABLE IF NOT EXISTS spl_drivers(
  name TEXT PRIMARY KEY COLLATE NOCASE, driver_path TEXT NOT NULL, data_file TEXT NOT NULL,
  config_file TEXT NOT NULL, help_file TEXT NOT NULL, dependent_files TEXT NOT NULL,
  monitor TEXT NOT NULL, default_datatype TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS spl_printers(
  name TEXT PRIMARY KEY COLLATE NOCASE, driver TEXT NOT NULL, port TEXT NOT NULL,
  share_name TEXT NOT NULL, comment TEXT NOT NULL, location TEXT NOT NULL, sep_file TEXT NOT NULL,
  print_processor TEXT NOT NULL, datatype TEXT NOT NULL, parameters TEXT NOT NULL,
  attributes INTEGER NOT NULL, priority INTEGER NOT NULL, default_priority INTEGER NOT NULL,
  start_time INTEGER NOT NULL, until_time INTEGER NOT NULL, status INTEGER NOT NULL,
  devmode BLOB, user_devmode BLOB);
CREATE TABLE IF NOT EXISTS spl_printer_values(
  printer TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL, name TEXT NOT NULL,
  key_folded TEXT NOT NULL, name_folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(printer, key_folded, name_folded));
CREATE TABLE IF NOT EXISTS spl_forms(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE COLLATE NOCASE, flags INTEGER NOT NULL,
  cx INTEGER NOT NULL, cy INTEGER NOT NULL, left_ INTEGER NOT NULL, top_ INTEGER NOT NULL,
  right_ INTEGER NOT NULL, bottom_ INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS spl_jobs(
  id INTEGER PRIMARY KEY AUTOINCREMENT, printer TEXT NOT NULL COLLATE NOCASE, document TEXT NOT NULL,
  datatype TEXT NOT NULL, user_name TEXT NOT NULL, machine TEXT NOT NULL, status_text TEXT NOT NULL,
  status INTEGER NOT NULL, priority INTEGER NOT NULL, queue_order REAL NOT NULL,
  total_pages INTEGER NOT NULL, pages_printed INTEGER NOT NULL, size INTEGER NOT NULL,
  submitted INTEGER NOT NULL, devmode BLOB, owner_pid INTEGER, owner_mark TEXT, temp_file TEXT);
)");
    // The remaining work is done only when the call above reports true; otherwise this function is
    // cheap enough to stand in front of each query. Old printer data is moved before orphaned jobs
    // are swept.
    if (!opened) return;
    MoveUnfoldedPrinterData();
    SweepOrphanedJobs();
}

// Sets the last error itself, so callers simply return on null. The count rises for invalid
// handles as well. The shared pointer keeps the object alive for the caller even if the handle is
// closed meanwhile.
std::shared_ptr<PrinterHandle> GetPrinter(HANDLE h)
{
    g_handleCalls.fetch_add(1);
    auto p = handles::GetAs<PrinterHandle>(h);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

// Each part is preceded by its length, so different splits cannot collide: {"ab", "c"} gives
// "spooler2:ab1:c" and {"a", "bc"} gives "spooler1:a2:bc".
std::string CountedReadKey(std::initializer_list<std::string_view> parts)
{
    std::string key = "spooler";
    for (std::string_view part : parts) key.append(std::to_string(part.size())).append(1, ':').append(part);
    return key;
}

bool PrinterExists(const PrinterHandle& p)
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    EnsureSchema();
    // The empty ValueData is a mere marker: only whether a value came back matters, never its
    // content.
    const bool exists =
        registry::KeptRead(CountedReadKey({"printer", p.name}), [&]() -> std::optional<registry::ValueData> {
            state::Stmt st(state::Db().Handle(), "SELECT 1 FROM spl_printers WHERE name = ?");
            st.Bind(0, p.name);
            if (st.Step()) return registry::ValueData{};
            return std::nullopt;
        }).has_value();
    if (exists) return true;
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
}

// Without the setting the user counts as administrator; only the exact value "0" takes that away.
bool UserIsAdmin()
{
    auto v = GetSetting("user.admin");
    return !v || *v != "0";
}

std::u16string Wide(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }
std::string Narrow(LPCWSTR s) { return s ? ToUtf8(s) : std::string(); }

// Places a text with its closing zero at the tail and returns its address, or null when there is
// no buffer. The tail advances either way, so a pass without a buffer measures exactly what a pass
// with one writes.
LPWSTR InfoWriter::String(const std::u16string& s)
{
    // Rounds up to an even offset for 16-bit characters, such as 5 to 6; a preceding blob may have
    // an odd length.
    tail_ = (tail_ + 1) & ~size_t(1);
    size_t bytes = (s.size() + 1) * sizeof(WCHAR);
    LPWSTR out = nullptr;
    if (base_) {
        out = reinterpret_cast<LPWSTR>(base_ + tail_);
        std::memcpy(out, s.c_str(), bytes);
    }
    tail_ += bytes;
    return out;
}

LPWSTR InfoWriter::String(const std::string& utf8) { return String(ToUtf16(utf8)); }

LPWSTR InfoWriter::MultiString(const std::vector<std::u16string>& list)
{
    // The list "a", "b" becomes a, zero, b, zero, and String adds one more zero: 5 units, 10
    // bytes.
    std::u16string joined;
    for (const auto& s : list) {
        joined += s;
        joined += u'\0';
    }
    return String(joined);  // String adds the final empty string's zero
}

void* InfoWriter::Blob(const std::vector<uint8_t>& data)
{
    if (data.empty()) return nullptr;
    // Rounds up to a multiple of 8, such as 13 to 16, so that a structure in the bytes is aligned
    // relative to the buffer's start.
    tail_ = (tail_ + 7) & ~size_t(7);
    void* out = nullptr;
    if (base_) {
        out = base_ + tail_;
        std::memcpy(out, data.data(), data.size());
    }
    tail_ += data.size();
    return out;
}

// Answers nullopt when dmSize is out of range. The pointer must not be null, and dmSize +
// dmDriverExtra bytes must be readable behind it: 220 and 100 make a copy of 320 bytes.
std::optional<std::vector<uint8_t>> CopyDevmode(const DEVMODEW* dm)
{
    // The public part must at least reach dmFields and may not claim more than this platform's
    // DEVMODEW; the private part follows it.
    if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || dm->dmSize > sizeof(DEVMODEW))
        return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(dm);
    return std::vector<uint8_t>(p, p + dm->dmSize + dm->dmDriverExtra);
}

SYSTEMTIME FileTimeToSystem(uint64_t ft)
{
    // Both values count steps of 100 nanoseconds, first from 1601, then from 1970, so ft must not
    // lie before 1970. A remainder of 15000000 is 1.5 seconds: wSecond becomes 1 and wMilliseconds
    // 1500 % 1000 = 500. The result is in UTC.
    uint64_t unix100 = ft - 116444736000000000ULL;
    time_t secs = static_cast<time_t>(unix100 / 10000000ULL);
    tm t{};
    gmtime_r(&secs, &t);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = static_cast<WORD>((unix100 / 10000ULL) % 1000);
    return st;
}

}  // namespace qvp::spooler

namespace qvp {
const char16_t* DriverFolder() { return spooler::kDriverFolder; }

// Looks the handle up directly and not through GetPrinter, so asking neither raises the call count
// nor sets the last error here.
std::uint64_t PrinterHandleSerial(HANDLE printer)
{
    auto p = handles::GetAs<spooler::PrinterHandle>(printer);
    return p ? p->serial : 0;
}

std::uint64_t PrinterSetVersion() { return spooler::g_printerSetVersion.load(); }

std::uint64_t SpoolerHandleCallCount() { return spooler::g_handleCalls.load(); }
}  // namespace qvp
