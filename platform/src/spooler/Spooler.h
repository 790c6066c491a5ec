// Internals shared by the spooler's files: the schema, the printer handle object and the writer that
// lays structures and their strings out in a caller's buffer.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Handles.h"
#include "core/State.h"
#include "win/spooler.h"

namespace qvp::spooler {

class OutputPort;

// An open document of a handle: the job row and where its bytes go.
struct OpenJob {
    DWORD id = 0;
    bool inPage = false;
    DWORD pages = 0;
    uint64_t size = 0;
    bool failed = false;  // a write to the port failed: the job can only end in failure
    DWORD error = 0;      // why it failed
    std::unique_ptr<OutputPort> port;
    std::u16string destination;  // the port or file its bytes go to
};

// Tells the listener of qvp::SetJobEndListener that the job ended, delivered or not.
void TellJobEnded(const OpenJob& job, bool delivered);

class PrinterHandle : public KernelObject {
public:
    PrinterHandle();
    const std::uint64_t serial;  // qvp::PrinterHandleSerial
    std::string name;  // UTF-8, as stored
    ACCESS_MASK access = 0;
    std::vector<uint8_t> devmode;  // from PRINTER_DEFAULTS, used for the jobs of this handle
    std::string datatype;
    std::unique_ptr<OpenJob> job;
    // Jobs of this handle that failed at the port: they stay queued, marked as failed with what the printer
    // took, so that the caller can read why, until the handle is closed.
    std::vector<DWORD> failedJobs;
    ~PrinterHandle() override;
    HandleKind Kind() const override { return HandleKind::Printer; }
};

// The spooler's state could not be read or written (a full disk, a damaged database): its callers see
// the spooler as unavailable, as they would when the Windows spooler service fails.
inline constexpr DWORD kSpoolerUnavailable = 1722;  // RPC_S_SERVER_UNAVAILABLE
DWORD FailureCode(const std::exception& e);

// Closes every spooler entry point (a function-try-block): no exception reaches the caller.
#define QV_SPOOLER_CATCH(failure)                              \
    catch (const std::exception& e)                            \
    {                                                          \
        SetLastError(::qvp::spooler::FailureCode(e));          \
        return failure;                                        \
    }
#define QV_SPOOLER_CATCH_CODE                                  \
    catch (const std::exception& e)                            \
    {                                                          \
        return ::qvp::spooler::FailureCode(e);                 \
    }

// Creates the spooler's tables once per database, and sweeps the jobs of processes that are gone.
void EnsureSchema();
// Moves printer data from a state written before names were folded into spl_printer_values (once; the
// first of two names that now fold alike wins) and drops the old table.
void MoveUnfoldedPrinterData();

// Moves qvp::PrinterSetVersion on: a printer or a driver was added or deleted.
void NotePrinterSetChange();

// Removes the queued jobs whose process no longer runs (it ended or was killed before it ended its
// document) and deletes their temporary output files; run once each time the spooler's state is opened.
void SweepOrphanedJobs();

// What identifies this process among every process that has run on the machine, recorded as a job's
// owner: its id and a mark of its start (boot and start time), since ids are reused.
struct ProcessOwner {
    int64_t pid = 0;
    std::string mark;  // empty where the start cannot be read
};
ProcessOwner CurrentProcess();

// The handle's object, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<PrinterHandle> GetPrinter(HANDLE h);
// True when the printer of the handle still exists; sets ERROR_INVALID_PRINTER_NAME otherwise.
bool PrinterExists(const PrinterHandle& p);

// Reads of printers and their values are kept as the registry keeps its own (registry::KeptRead): every write of
// spl_printers or spl_printer_values calls registry::CountChange() inside its transaction. The key of such a read:
// the spooler's, then each part with its length.
std::string CountedReadKey(std::initializer_list<std::string_view> parts);
// The platform setting "user.admin" is not "0".
bool UserIsAdmin();

// Text helpers: UTF-16 from the caller (null is empty) and back.
std::u16string Wide(LPCWSTR s);
std::string Narrow(LPCWSTR s);

inline constexpr char16_t kEnvironment[] = u"Windows x64";
inline constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
inline constexpr DWORD kDriverVersion = 3;

// Lays out structures at the start of a caller's buffer and their strings and blobs after them.
// Run once without a buffer to learn the size, then again to fill it.
class InfoWriter {
public:
    InfoWriter(BYTE* buffer, size_t fixedSize) : base_(buffer), tail_(fixedSize) {}
    // Copies a string with its zero and answers its place (null while counting).
    LPWSTR String(const std::u16string& s);
    LPWSTR String(const std::string& utf8);
    // A zero-separated list ended by an empty string.
    LPWSTR MultiString(const std::vector<std::u16string>& list);
    // A blob aligned to 8 bytes; null when empty.
    void* Blob(const std::vector<uint8_t>& data);
    size_t Size() const { return tail_; }
    bool Filling() const { return base_ != nullptr; }

private:
    BYTE* base_;
    size_t tail_;
};

// Runs fill(writer) once to count, checks cbBuf and runs it again into the buffer; the spooler's
// size-query convention. fill answers false to fail (with the last error set).
template <typename Fill>
BOOL WriteInfo(size_t fixedSize, BYTE* buffer, DWORD cbBuf, LPDWORD pcbNeeded, Fill fill)
{
    InfoWriter counter(nullptr, fixedSize);
    if (!fill(counter)) return FALSE;
    size_t needed = counter.Size();
    if (needed > 0xFFFFFFFFu) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return FALSE;
    }
    if (pcbNeeded) *pcbNeeded = static_cast<DWORD>(needed);
    if (!buffer || cbBuf < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(buffer, 0, fixedSize);
    InfoWriter writer(buffer, fixedSize);
    return fill(writer) ? TRUE : FALSE;
}

// Checks a caller's DEVMODE against its own sizes; answers its bytes, or nullopt when it is not sane.
std::optional<std::vector<uint8_t>> CopyDevmode(const DEVMODEW* dm);

// A FILETIME count as a SYSTEMTIME (UTC).
SYSTEMTIME FileTimeToSystem(uint64_t ft);

// The user or printer form (not a built-in one) of the forms database that a DEVMODE paper number names (its
// position + 1): its name and size (thousandths of a millimetre). False when that number names no such form or
// the database cannot be read.
bool CustomFormOfPaperNumber(long number, std::u16string* name, SIZEL* size);

}  // namespace qvp::spooler
