// The driver's side of one job report to the job-monitoring product: CJobMonitorClient builds the two
// records the job-monitor library takes from a job information record and the settings, and drives the
// exchange (open a connection, obtain a client id and a job id, hand the records over; the user sends the
// report once the job's data has gone to the printer, then closes).
//
// Call order: Init, Open, SetJobInfo when Open succeeded, ZorLibLoader_Send(GetHandle()) when IsSent() and
// the job was sent, Close. A client serves one job on one thread; two clients never share anything.
//
// The records' layout is fixed by the library: little-endian, texts UTF-16 and always ended by a zero
// inside their width (a longer text is cut at a character boundary), bytes not listed zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvpf {

class CJobInfoRecord;
class IDeviceModelMgr;
struct ZorLibDll;

// JobMonitorRecord: offsets and widths (characters for texts).
namespace JobMonitorRecordLayout {
constexpr size_t kSize = 1192;
constexpr size_t kRecordSize = 0;  // u32, 1192
constexpr size_t kPrinterName = 4;
constexpr size_t kPrinterNameChars = 257;
constexpr size_t kPortName = 518;
constexpr size_t kPortNameChars = 261;
constexpr size_t kUserName = 1040;
constexpr size_t kUserNameChars = 65;
constexpr size_t kFixed1 = 1172;     // u32, 2
constexpr size_t kFixed2 = 1176;     // u32, 1
constexpr size_t kFixed3 = 1180;     // u32, 1
constexpr size_t kExtension = 1184;  // 64-bit address of the extension
}  // namespace JobMonitorRecordLayout

// JobMonitorExtension: offsets and widths (characters for texts).
namespace JobMonitorExtensionLayout {
constexpr size_t kSize = 1620;
constexpr size_t kRecordSize = 0;  // u32, 1620
constexpr size_t kJobId = 4;
constexpr size_t kJobIdChars = 65;
constexpr size_t kDocumentName = 134;
constexpr size_t kDocumentNameChars = 261;
constexpr size_t kFormName = 656;
constexpr size_t kFormNameChars = 81;
constexpr size_t kFaxLine1 = 818;
constexpr size_t kFaxLine2 = 884;
constexpr size_t kFaxLineChars = 33;
constexpr size_t kJobKind = 952;        // u32
constexpr size_t kTimeStamp = 956;      // u32, seconds since 1970 (low 32 bits)
constexpr size_t kDelay = 960;          // u32, seconds from the time stamp to the start time
constexpr size_t kStapleOffered = 964;  // u32
constexpr size_t kPortName = 968;
constexpr size_t kPortNameChars = 261;
}  // namespace JobMonitorExtensionLayout

// Job kinds of the extension.
enum JobMonitorKind : uint32_t {
    kJobMonitorNormal = 0,
    kJobMonitorFax = 1,
    kJobMonitorSecurePrint = 2,
    kJobMonitorSamplePrint = 3,
    kJobMonitorDelayedPrint = 4,
    kJobMonitorFaxWithDestination = 5,
    kJobMonitorForm = 7,
    kJobMonitorSaveToMailBox = 8,
};

// The most bytes of the client id kept (ANSI), and of member 10 with its zero.
constexpr size_t kJobMonitorClientIdBytes = 63;
constexpr size_t kJobMonitorIdBytes = 128;

class CJobMonitorClient {
public:
    CJobMonitorClient();
    ~CJobMonitorClient();
    CJobMonitorClient(const CJobMonitorClient&) = delete;
    CJobMonitorClient& operator=(const CJobMonitorClient&) = delete;

    // Clears both records and writes their sizes and fixed words, an empty client id, a clear sent flag and
    // no delayed-print time; a connection still open is ended first.
    void Init();
    // Opens a connection, takes a client id and a job id, and fills the records from the job record and
    // the settings; the job id also goes into member 10 of the job record as "CLIENT.JOB". False, with the
    // connection closed again, when any library step fails.
    bool Open(CJobInfoRecord* record, IDeviceModelMgr* manager);
    // Stamps the records with the current time (and the delay of a delayed print) and hands them to the
    // library; the sent flag says whether it accepted them.
    void SetJobInfo();
    // Ends the connection when one is open and resets as Init does; returns 1.
    int Close();

    // The steps of Open, callable on their own.
    void FillDocumentInfo(CJobInfoRecord* record);
    void FillFinishingInfo(IDeviceModelMgr* manager);
    void FillMonitorInfo(CJobInfoRecord* record);

    // The library handle while a connection is open, else null.
    ZorLibDll* GetHandle() const { return handle_; }
    bool IsSent() const { return sent_; }
    // The client id as kept (ANSI, at most 63 bytes).
    const std::string& GetClientId() const { return clientId_; }
    WORD GetDelayedPrintTime() const { return delayedPrintTime_; }
    const std::array<BYTE, JobMonitorRecordLayout::kSize>& GetRecord() const { return record_; }
    const std::array<BYTE, JobMonitorExtensionLayout::kSize>& GetExtension() const { return extension_; }

    // The delay in seconds from now (seconds since 1970) to the next local time at the delayed-print hour
    // and minute (high and low byte of the setting): today when it is not yet past, else tomorrow. 0 for a
    // setting that is no time of day, or a moment already reached.
    static uint32_t DelaySeconds(int64_t now, WORD setting);

private:
    void Reset();

    ZorLibDll* handle_ = nullptr;
    std::array<BYTE, JobMonitorRecordLayout::kSize> record_{};
    std::array<BYTE, JobMonitorExtensionLayout::kSize> extension_{};
    std::string clientId_;
    bool clientIdKept_ = false;  // false when the library's id did not fit and was not kept
    bool sent_ = false;
    WORD delayedPrintTime_ = 0;
};

}  // namespace Qvpf
