// The job description that a security-marked job's extra outputs hand to the outside job-monitor library: the
// printer, port, document and user names, the job kind and a detail text (for a direct-fax job the destination's
// name and number), turned into the library's two records and registered as a job of its own.
//
// The library is reached through framework/jcl/JobMonitorLibrary.h; a missing or failing library never stops
// a print job: the output then simply has no job-monitor id. No text of the description is written to the log.
// Threads: the time stamp is taken under indexed lock 5; everything else works on its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvpf {
struct ZorLibDll;
}

namespace Qvrend {

struct RenderPdev;

// The description, texts in the ANSI code page. A text that is absent is null.
struct JobMonitorJobInfo {
    uint32_t faxJob = 0;   // 1 for a direct-fax job whose setting item 381 is not 1
    uint32_t jobKind = 0;  // the library's job kind
    const char* portName = nullptr;
    const char* documentName = nullptr;
    const char* detail = nullptr;  // none for a fax job
    const char* printerName = nullptr;
    const char* userName = nullptr;
    const char* extra = nullptr;  // an empty text
    const char* faxName = nullptr;
    const char* faxNumber = nullptr;
    uint8_t item451 = 0, item452 = 0;  // the delayed-print hour and minute, job kind 4 only
    uint32_t markFlag = 0;
};

// The request of a description: texts the caller has (UTF-16, null or empty when it has none).
struct JobMonitorRequest {
    HANDLE printer = nullptr;
    bool directFax = false;
    const WCHAR* userName = nullptr;
    const WCHAR* documentName = nullptr;
    const WCHAR* printerName = nullptr;
    const WCHAR* portName = nullptr;
    const BYTE* destinationList = nullptr;
    size_t destinationListSize = 0;
    size_t destinationIndex = 0;
    size_t destinationCount = 0;
    HMODULE resources = nullptr;
};

// The id text of a registered job: at most 47 bytes and a terminator.
inline constexpr size_t kJobMonitorIdTextBytes = 64;
inline constexpr size_t kJobMonitorIdTextLimit = 48;

// Results of SwbJobMonitorInfo.
inline constexpr int kJobMonitorInfoOk = 1;
inline constexpr int kJobMonitorInfoLibrary = 3;
inline constexpr int kJobMonitorInfoTooLong = 5;
inline constexpr int kJobMonitorInfoMissing = 6;
inline constexpr int kJobMonitorInfoBadKind = 7;

// Checks the description, opens a connection, makes the id text "CLIENT.JOB" and hands both records over.
// 1 with the handle (the caller finishes it) and the id text in `idText` (kJobMonitorIdTextBytes); 3 when
// the library fails, 5 for a text too long or an id text of 48 bytes or more, 6 for a text missing, 7 for a
// fax flag other than 0 and 1. Nothing is left open unless the result is 1.
int SwbJobMonitorInfo(Qvpf::ZorLibDll** handle, char* idText, const JobMonitorJobInfo& info);

// With the send flag the report is sent, then the connection ended; without it only ended. 0, or -1 when a
// send or the end failed; the handle is cleared in every case. A null handle is 0.
int SwbFinishJobMonitor(Qvpf::ZorLibDll** handle, bool send);

// The user name for the description: the calling thread's user, or, when it has none or is "System" (any
// case), the spooler job's own user (`jobUser`); leading blanks and ideographic spaces skipped. The buffer
// (size characters) holds the name; answers the name's first character in it, or null with "UnknownUser" in
// the buffer (cut to it) when no name is left.
WCHAR* GetJobUserName(WCHAR* buffer, size_t size, const WCHAR* jobUser);

// Builds the description from the request and the job's settings and registers it (SwbJobMonitorInfo). The
// handle when that answered 1, with the id text in `idText` (kJobMonitorIdTextBytes); else null and an empty
// id text. A fax job whose destination texts cannot be had, and a mailbox detail that cannot be had, fail.
Qvpf::ZorLibDll* FillJobMonitorJobInfo(const JobMonitorRequest& request, RenderPdev* pdev, char* idText);

// The registration of extra output `outputIndex` (from 0) of a security-marked job: none for the first
// output or when setting item 8201 or 1321 is 0, nor when the library cannot be loaded. The id text (empty
// for none) and the handle to finish in `handle`.
std::string SwbJobMonitorRecord(RenderPdev* pdev, size_t outputIndex, Qvpf::ZorLibDll** handle);

}  // namespace Qvrend
