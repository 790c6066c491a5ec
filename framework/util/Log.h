// The debug log of both plug-ins: a narrow output stream that writes into a log file when logging is on
// and discards everything when it is off, the process-wide flag word that says what the entry points
// dump, call timing for the trace of the user-interface plug-in, and the DEVMODE and settings dumps.
//
// Logging is on in one of two modes, decided at every CLog:
//  - the enabler mode, while the printer's log-enabler file (framework/util/LogEnabler.h, handed over
//    with SetLogSettings) is there, names a flag word, a destination folder and an expiry time, and the
//    platform clock is before that time;
//  - the configured mode, when there is no enabler file and the entry "Log" of section "Log" of the
//    driver's ".cfg" file (SetLogConfigPath) names a flag word other than 0.
// Every log file lies in the log root, the folder "DEBUG_LOG" at the root of the system drive
// (C:\DEBUG_LOG\): the configured mode writes "DEBUG_LOG.txt" there and other files in "WIN2000\" below
// it; the enabler mode writes the same names under "<DEST_DIR>DEBUG_LOG\", which must lie in the log root
// (DEST_DIR "C:\", "C:\DEBUG_LOG" or a folder below it). Another DEST_DIR is ignored: the files then go where
// the configured mode puts them, and the log says so once. Files are opened for appending, shared with
// other writers, never through a symbolic link; each line break is stored as CR LF.
//
// Thread safety: the state is guarded by one lock taken briefly by each operation; each CLog keeps its
// own line buffer and writes whole flushes, so CLogs on two threads never mix inside a line.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "win/types.h"

namespace Qvpf {

class CDeviceModel;
class IDeviceModelMgr;

// Bits of the flag word and the output they switch on (callers test them).
enum LogFlag : uint32_t {
    kLogPublicDevmode = 0x1,    // DumpPublicDevmode of the DEVMODE being handled
    kLogDmFields = 0x2,         // DumpDmFields of that DEVMODE
    kLogPrivateSettings = 0x4,  // DumpPrivateDevmode inside the dumps below
    kLogRenderDevModeMerge = 0x10000,
    kLogRenderDevModeConvert = 0x20000,
    kLogRenderEnablePdev = 0x40000,
    kLogRenderStartDoc = 0x100000,
    kLogRenderStartPage = 0x200000,
    kLogUiDevModeMerge = 0x1000000,
    kLogUiDevModeConvert = 0x2000000,
    kLogUiDocumentProperties = 0x4000000,
    kLogUiTrace = 0x10000000,  // timed trace into kTraceLogFileName
};

enum class LogMode { Off = 0, Enabler = 1, Configured = 2 };

inline constexpr char kDebugLogFileName[] = "DEBUG_LOG.txt";
inline constexpr char kTraceLogFileName[] = "DDI_UM_TRACE_LOG.txt";

// Hands over what ReadLogEnabler read. Counts only before the first CLog of the process (or of the
// platform root: a change of root starts the log state afresh). The expiry is seconds since 1970 (UTC);
// it is kept wide, so that a time the file gives beyond 2038 stays in the future.
void SetLogSettings(const std::u16string& destination, DWORD flagWord, int64_t expiry,
                    const std::u16string& enablerPath);
// The driver's ".cfg" file; kept only while none is set yet.
void SetLogConfigPath(const std::u16string& path);
// What the settings storage does when it starts on a printer: the driver's ".cfg" dependent file becomes
// the configuration file (while none is set), and the first call of the process (or platform root) reads
// the printer's log-enabler file and hands it to SetLogSettings. Reads files; never fails.
void StartPrinterLog(HANDLE printer);

// The flag word as it stands (from SetLogSettings, or from the ".cfg" file once a CLog read it).
uint32_t GetLogFlagWord();
// The mode the last CLog found.
LogMode GetLogMode();
// The folder every log file lies in, with a trailing '\'; empty when the Windows folder is unknown.
std::u16string GetLogRoot();

// A log stream: what is written reaches the log file while the CLog lives, or nothing when logging is
// off. Create one per statement; the file is open only while a CLog on it lives.
class CLog : public std::ostream {
public:
    // The debug log "DEBUG_LOG.txt"; left adjustment is set, so that field widths pad on the right.
    CLog();
    // A timed trace on the named file (a bare file name): starts with "OUT>>" when out is set, else with
    // "IN <<", and takes the time (an "IN <<" only when no start is pending, so nested ones keep the
    // first). Fixed notation with precision 6, left adjustment.
    CLog(const char* fileName, bool out);
    ~CLog() override;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

private:
    class LineBuffer;
    void Attach(const char* fileName);

    std::unique_ptr<LineBuffer> buffer_;  // null while logging is off
};

// A text from a file or a caller, fit for one log line: UTF-8, control characters as '?'.
std::string Printable(const std::u16string& text);

// Seconds from the pending "IN <<" to the last "OUT>>", or 0 when no frequency was taken; both times are
// then cleared.
float GetElapsedSeconds();

// "<PublicDevmode>" and one line per public field: the name left-adjusted in 25 characters, "=  ", the
// value. Only the fields that lie wholly within the DEVMODE's dmSize (and within available bytes, when
// the caller knows how many can be read) are read; the others say "(not in this DEVMODE)". The driver's
// part after dmSize is never read. A DEVMODE too short to hold its own dmSize is named as such.
void DumpPublicDevmode(std::ostream& log, const DEVMODEW* devmode);
void DumpPublicDevmode(std::ostream& log, const DEVMODEW* devmode, size_t available);
// "<dmFields>" and "ON" or "OFF" for each of the 30 dmFields bits, in the table's order.
void DumpDmFields(std::ostream& log, const DEVMODEW* devmode);
void DumpDmFields(std::ostream& log, const DEVMODEW* devmode, size_t available);
// "<PrivateDevmode>" and the current option of each dumped feature, "BypassPaperType" left out when
// "PDLKind" defaults to "PS". A feature whose values are protected ("*Security:" "Encrypt") shows
// "(protected)" instead of its option.
void DumpPrivateDevmode(std::ostream& log, CDeviceModel* model);
void DumpPrivateDevmode(std::ostream& log, IDeviceModelMgr* manager);

}  // namespace Qvpf
