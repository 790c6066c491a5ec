// The hand-over of a finished job to the outside security-marking library: the job's data stream, written
// whole into a temporary file at the end of the document, is given to the library with the job's settings
// and identity; each marked output the library writes is sent to the printer, a single one into the
// application's own job, several each as a RAW job of its own (every one after the first registered with the
// job-monitor library when the settings ask for it).
//
// The library is outside code: its counts are checked against limits stated here and against what it
// reported before, its results are checked, and a job whose marking fails before its first output is sent
// nowhere: the end of the document fails and the log says why. The files handed over are made exclusively in
// the user's temporary folder, registered for clean-up, and deleted after use. No identity text or setting
// value is written to the log.
// Threads: the thread that ends the document; time stamps under indexed lock 5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/swb/SwbClient.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// The handle record of one hand-over.
struct SwbHandleRecord {
    Qvpf::SwbHandle handle = nullptr;
    int32_t outputCount = 0;  // as the library reported it
};

// The most outputs and setting ids a library may report.
inline constexpr int32_t kMaxSwbOutputs = 64;
inline constexpr int32_t kMaxSwbIds = 4096;
// The piece the marked outputs are copied in.
inline constexpr size_t kSwbCopyBytes = 32768;

// Results of the steps.
inline constexpr int kSwbOk = 1;
inline constexpr int kSwbMissing = -1;
inline constexpr int kSwbUnmappedId = -4;
inline constexpr int kSwbNoMemory = -5;
inline constexpr int kSwbUnreadable = -6;
inline constexpr int kSwbNotConvertible = -7;
inline constexpr int kSwbNoLanguage = -8;
inline constexpr int kSwbLibraryFailed = -101;

// The setting item of a security-marking id, or 0 when the id has none: the first range of the map that
// contains the id decides, and only its own list is searched.
uint16_t MapSwbSettingId(uint16_t swbId);

// "*CapSupport_ENABLE_SWB_INTERACTION:" is exactly "True", the library is installed and the device name
// (converted to the ANSI code page) is registered with it.
bool SwbInteractionEnabled(RenderPdev* pdev, const WCHAR* deviceName);
// A new handle for the job: 1, or the codes above.
int SwbOpenHandleForJob(const WCHAR* printerName, const WCHAR* deviceName, HMODULE resources,
                        SwbHandleRecord** record);
// Each entry's setting value (32 bits) by the map: 1, -4 for an id without a setting, -6 for a value that
// cannot be read.
int SwbFillSettingIds(RenderPdev* pdev, std::vector<Qvpf::SwbIdRecord>* list);
// The library's id list, filled: 1, or the codes above.
int SwbCollectIdList(SwbHandleRecord* record, RenderPdev* pdev, std::vector<Qvpf::SwbIdRecord>* list);
// The 808-byte job information record of the four identity texts and the time, handed to the library. 1, or
// -101 when a text cannot be converted or the library refuses it.
int SwbSendJobInfo(Qvpf::SwbHandle handle, const WCHAR* address, const WCHAR* user, const WCHAR* host,
                   const WCHAR* document);
// The record SwbSendJobInfo hands over, for the time given (a double-byte lead byte left last in a field is
// removed). False when a text cannot be converted.
bool BuildSwbJobInfo(int64_t now, const WCHAR* address, const WCHAR* user, const WCHAR* host, const WCHAR* document,
                     std::vector<BYTE>* record);
// Settings, output count, id list, conflict check, driver settings and job information: 0, or -1.
int SwbConfigureJob(SwbHandleRecord* record, RenderPdev* pdev);
// The marked outputs of the job file sent to the printer: 0, or -1 (outputs already sent stay sent). The
// number of outputs sent goes to `sent` when given.
int SwbOutputMarkedJobs(SwbHandleRecord* record, int32_t count, const WCHAR* jobFile, RenderPdev* pdev,
                        int* sent = nullptr);
// The whole hand-over of the job file named in the job's state: 0 when every marked output was sent; -1
// otherwise, with the reason in the log.
int ApplySecurityMarking(RenderPdev* pdev);

// The job file of a marked job: made (exclusively, in the user's temporary folder, registered for clean-up)
// and made the stream's only output at the end of the document; closed before the hand-over; deleted when
// the job's resources are freed. 0, or -1.
int OpenSecurityMarkingFile(RenderPdev* pdev);
int CloseSecurityMarkingFile(RenderPdev* pdev);
void DeleteSecurityMarkingFile(RenderPdev* pdev);

}  // namespace Qvrend
