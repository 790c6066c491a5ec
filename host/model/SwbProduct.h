// Installing the security-marking product the way its own installer would: the library below the program
// folder, the product key with the library's path, and a driver registration under its "PRINTERS" sub-key.
// qvhost, the tests and the sample run use it; the driver itself only reads what this writes.
#pragma once

#include <string>

namespace qvhost {

// Where the product's library is installed, and its answers file beside it (Windows paths).
inline constexpr char16_t kSwbLibraryPath[] = u"C:\\Program Files\\Velquist\\Sealweave Basic\\qvswbdrv.dll";
inline constexpr char16_t kSwbAnswersPath[] = u"C:\\Program Files\\Velquist\\Sealweave Basic\\qvswb.ini";

// Copies the library file (a host path) into place and writes the product key; false with a reason.
bool InstallSwbProduct(const std::string& libraryFile, std::string* error);
// Registers a driver with the product ("TYPE_n" = "\"NAME\"", n the first free digit); true when it is
// registered afterwards (also when it was before). A driver name with a double quote is refused.
bool RegisterSwbDriver(const std::string& driverName, std::string* error);

}  // namespace qvhost
