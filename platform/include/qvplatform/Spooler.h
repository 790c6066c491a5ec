// What the spooler offers beyond the Windows interfaces: the forms database's time of last change
// (on Windows the last write time of the forms' registry key), the driver folder, and what a cache of
// facts learnt through a printer handle compares to know they still hold.
#pragma once

#include <cstdint>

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

}  // namespace qvp
