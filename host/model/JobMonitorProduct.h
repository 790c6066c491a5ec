// Installing the job-monitoring product the way its own installer would: its client library "ZorLib64.dll"
// in its folder below the program folder, and the folder as "InstallDir" of its key below
// HKEY_LOCAL_MACHINE. qvhost, the tests and the sample run use it; the driver only reads what this writes.
#pragma once

#include <string>

namespace qvhost {

// Where the product is installed, and where its stand-in library keeps its store and reads its answers
// (Windows paths).
inline constexpr char16_t kJobMonitorFolder[] = u"C:\\Program Files\\Velquist\\PageWarden\\";
inline constexpr char16_t kJobMonitorLibraryPath[] = u"C:\\Program Files\\Velquist\\PageWarden\\ZorLib64.dll";
inline constexpr char16_t kJobMonitorStorePath[] = u"C:\\ProgramData\\Velquist\\PageWarden\\jobmonitor.dat";
inline constexpr char16_t kJobMonitorAnswersPath[] = u"C:\\ProgramData\\Velquist\\PageWarden\\jobmonitor.ini";

// Copies the library file (a host path) into place and writes the product key; false with a reason.
bool InstallJobMonitorProduct(const std::string& libraryFile, std::string* error);

}  // namespace qvhost
