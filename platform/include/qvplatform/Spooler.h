// What the spooler offers beyond the Windows interfaces: the forms database's time of last change
// (on Windows the last write time of the forms' registry key), the driver folder, and what a cache of
// facts learnt through a printer handle compares to know they still hold.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace qvp {

// The time (UTC) of the last change of the user forms (add, set, delete); the time the database was
// first used when no form was ever changed.
QVPLATFORM_API FILETIME FormsLastChange();

// The sides of a form the spooler takes (AddFormW, SetFormW), thousandths of a millimetre: what a DEVMODE's
// paper fields (tenths, 16 bits) can name, 0.1 mm to 3.2767 m. Other sizes give ERROR_INVALID_FORM_SIZE.
constexpr LONG kMinFormSide = 100;
constexpr LONG kMaxFormSide = 3276700;

// The Windows path of the driver folder, with its final '\'.
QVPLATFORM_API const char16_t* DriverFolder();

// The identity of the object behind an open printer handle: a number no other printer handle object of
// the process ever has (a duplicate of the handle shares its object), so that a closed handle whose value
// comes back names another object. 0 when the value is no open printer handle. Reads the handle table
// only; it asks the spooler nothing.
QVPLATFORM_API std::uint64_t PrinterHandleSerial(HANDLE printer);

// Grows each time this process adds or deletes a printer or a driver, and when the platform root
// changes: what a cache learnt of a printer's driver through a handle may no longer hold once it grew.
// Changes made by other processes do not count.
QVPLATFORM_API std::uint64_t PrinterSetVersion();

// Spooler calls made through a printer handle in this process so far (each call counts once, whether it
// succeeds or not). Tests count the spooler queries a step makes with it.
QVPLATFORM_API std::uint64_t SpoolerHandleCallCount();

// Sends the spooler jobs that this process starts for a printer to files, as a host that prints to a file wants
// for the further jobs its driver opens: from now on the n-th job started for the printer (StartDocPrinterW,
// counted from 1 in the order the jobs start) goes to outputFile for n = 1 and to "outputFile.n" for n = 2, 3, …
// A job that names its own DOC_INFO_1W.pOutputFile keeps it and still counts. The redirection holds until
// EndJobRedirection (or a new root); a second call for the same printer starts the count afresh. Printer names
// compare without regard to case; outputFile is a Windows path (a host path comes through ImportHostPath), and
// an empty one ends the redirection.
QVPLATFORM_API void RedirectJobs(std::u16string_view printer, std::u16string_view outputFile);
QVPLATFORM_API void EndJobRedirection(std::u16string_view printer);

// A spooler job this process started, as it ended: its id, where its bytes went (the file it was printed to, or
// the printer's port), how many bytes it took, and whether it was delivered (false for an aborted job and for one
// whose port refused its bytes; nothing of it then remains at a file target).
struct EndedJob {
    DWORD id = 0;
    std::u16string destination;
    std::uint64_t bytes = 0;
    bool delivered = false;
};
// Tells the listener of every job this process ends from now on (EndDocPrinter, AbortPrinter, or a job failing
// at its port), on the thread that ends it, after the job's bytes were delivered or dropped; an empty listener
// ends the telling. A host that prints names the jobs a print produced with it.
using JobEndListener = std::function<void(const EndedJob&)>;
QVPLATFORM_API void SetJobEndListener(JobEndListener listener);

}  // namespace qvp
