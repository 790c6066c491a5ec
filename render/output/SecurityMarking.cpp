/*
 * Sends a recorded job through the security-marking library and streams each marked copy to the
 * printer. OpenSecurityMarkingFile turns the job's data into a temporary file whose path is kept
 * in job.swbJobFile, and CloseSecurityMarkingFile ends it. ApplySecurityMarking then checks
 * printer and library, opens a handle, configures it in a fixed order and copies out the marked
 * outputs. DeleteSecurityMarkingFile comes last, because it blanks the path that
 * ApplySecurityMarking requires. A failed step ends the marking with -1, and the handle, once
 * opened, is released on both outcomes.
 */
#include "render/output/SecurityMarking.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "framework/jcl/JobMonitorLibrary.h"
#include "framework/util/Log.h"
#include "render/items/DdmItems.h"
#include "render/job/CoverLayout.h"
#include "render/job/JobState.h"
#include "render/output/JobMonitorInfo.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOutputStream.h"
#include "render/support/IndexedLocks.h"
#include "render/support/ModuleFiles.h"
#include "render/support/RenderText.h"
#include "render/support/TempFiles.h"
#include "windows.h"

namespace Qvrend {

namespace {

// Ids first to last map to consecutive items starting at `item`: with first 100, last 104 and item
// 300, id 102 gives 302.
struct SwbIdSegment {
    uint16_t first, last, item;
};
// Ids first to last are looked up in kSwbSegments from index begin up to, but not including, end.
struct SwbIdRange {
    uint16_t first, last;
    uint16_t begin, end;
};

#include "render/output/SecurityMarkingIds.inc"

constexpr char kInteractionKey[] = "*CapSupport_ENABLE_SWB_INTERACTION:";
constexpr char kLanguageName[] = "KOLMI";
constexpr DdmId kItemDeviceName = 259;

void Log(const char* where, const char* what) { Qvpf::CLog() << "<" << where << "> " << what << "\n"; }

// A null text or a failed conversion clears `ok`, so callers can tell either from a text that is
// really empty.
std::string Ansi(const WCHAR* text, bool* ok)
{
    std::string out;
    *ok = text && WideToAnsiAlloc(text, &out);
    return out;
}

std::u16string SettingText(RenderPdev* pdev, DdmId id)
{
    // For a text item the 64-bit value carries a pointer to zero-terminated text, which is copied
    // into the returned string; an item that is not set and a null pointer both become an empty
    // string.
    const uint64_t value = GetDdmValue(pdev, id, kDdmText, 8);
    if (value == kDdmNotSet || value == 0) return {};
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
}

// The text into its field: cut to leave the terminator, never ending on a lone lead byte.
void PutField(BYTE* at, size_t bytes, const std::string& text)
{
    // The byte left over is the terminator: nothing is written there, so the field must be zeroed
    // beforehand. A 32-byte field takes at most 31 bytes of text.
    const std::string cut = CutAnsi(text, bytes - 1);
    std::memcpy(at, cut.data(), cut.size());
}

}  // namespace

uint16_t MapSwbSettingId(uint16_t swbId)
{
    // The first range that contains the id decides alone: if none of its segments holds the id,
    // later ranges are not tried. The answer 0 means no item, which SwbFillSettingIds turns into
    // an error.
    for (const SwbIdRange& range : kSwbRanges) {
        if (swbId < range.first || swbId > range.last) continue;
        for (uint16_t i = range.begin; i < range.end; ++i) {
            const SwbIdSegment& s = kSwbSegments[i];
            if (swbId >= s.first && swbId <= s.last) return static_cast<uint16_t>(s.item + (swbId - s.first));
        }
        return 0;
    }
    return 0;
}

bool SwbInteractionEnabled(RenderPdev* pdev, const WCHAR* deviceName)
{
    if (!pdev || !deviceName) return false;
    char value[64] = {};
    // The setting must be exactly True, case included. This refusal is not logged here, unlike the
    // two below.
    if (!GetSettingValue(pdev->oemPdev, kInteractionKey, sizeof value, value) || std::strcmp(value, "True") != 0)
        return false;
    if (!Qvpf::SwbIsInstalled()) {
        Log("ApplySecurityMarking", "the security-marking library is not installed, or its path is refused");
        return false;
    }
    bool ok = false;
    const std::string device = Ansi(deviceName, &ok);
    if (!ok || !Qvpf::SwbIsPrinterRegistered(device.c_str())) {
        Log("ApplySecurityMarking", "the device is not registered with the security-marking library");
        return false;
    }
    return true;
}

int SwbOpenHandleForJob(const WCHAR* printerName, const WCHAR* deviceName, HMODULE resources,
                        SwbHandleRecord** record)
{
    if (!printerName || !deviceName || !record) return kSwbMissing;
    *record = nullptr;
    DWORD language = 0;
    if (!GetResourceLanguageNumber(resources, &language) || language == 0) return kSwbNoLanguage;
    bool printerOk = false, deviceOk = false;
    const std::string printer = Ansi(printerName, &printerOk);
    const std::string device = Ansi(deviceName, &deviceOk);
    if (!printerOk || !deviceOk) return kSwbNotConvertible;
    // On success the caller owns this record: the handle goes to SwbReleaseHandle first, then the
    // record is deleted. On a failure from here on, *record stays null.
    auto* made = new (std::nothrow) SwbHandleRecord;
    if (!made) return kSwbNoMemory;
    made->handle = Qvpf::SwbCreateHandle(printer.c_str(), device.c_str(), kLanguageName, static_cast<int>(language));
    if (!made->handle) {
        delete made;
        return kSwbLibraryFailed;
    }
    *record = made;
    return kSwbOk;
}

int SwbFillSettingIds(RenderPdev* pdev, std::vector<Qvpf::SwbIdRecord>* list)
{
    if (!pdev || !list) return kSwbMissing;
    for (Qvpf::SwbIdRecord& entry : *list) {
        // The walk stops at the first id without an item or with an unreadable one; entries before
        // it already have values, so the list must not be used after a failure.
        const uint16_t item = MapSwbSettingId(entry.functionId);
        if (item == 0) return kSwbUnmappedId;
        uint32_t kind = 0, size = 0;
        uint64_t value = 0;
        if (QueryDdmItem(item, pdev, &kind, &size, &value) != kDdmOk) return kSwbUnreadable;
        // Only the low 32 bits are kept and read as signed: 0xFFFFFFFF becomes -1.
        entry.value = static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    return kSwbOk;
}

int SwbCollectIdList(SwbHandleRecord* record, RenderPdev* pdev, std::vector<Qvpf::SwbIdRecord>* list)
{
    if (!record || !record->handle || !pdev || !list) return kSwbMissing;
    const int count = Qvpf::SwbGetNumOfIDs(record->handle);
    if (count < 0 || count > kMaxSwbIds) {
        Log("SwbCollectIdList", "the library reports no usable number of setting ids");
        return kSwbLibraryFailed;
    }
    try {
        // SwbGetIDList gets no size, so the list must hold `count` zeroed records before the call.
        list->assign(static_cast<size_t>(count), Qvpf::SwbIdRecord{});
    } catch (const std::bad_alloc&) {
        return kSwbNoMemory;
    }
    // An empty list asks for nothing: there is nothing to fill.
    if (count == 0) return kSwbOk;
    if (Qvpf::SwbGetIDList(record->handle, list->data()) == 0) return kSwbLibraryFailed;
    return SwbFillSettingIds(pdev, list);
}

bool BuildSwbJobInfo(int64_t now, const WCHAR* address, const WCHAR* user, const WCHAR* host, const WCHAR* document,
                     std::vector<BYTE>* record)
{
    namespace L = Qvpf::SwbJobInfoLayout;
    if (!record) return false;
    bool ok[4] = {};
    const std::string texts[4] = {Ansi(address, &ok[0]), Ansi(user, &ok[1]), Ansi(host, &ok[2]),
                                  Ansi(document, &ok[3])};
    // All four texts must convert; a single null or unconvertible one refuses the record before
    // anything is written to it.
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) return false;
    // Zeroing supplies the terminators PutField relies on and clears whatever the caller's vector
    // held.
    record->assign(L::kSize, 0);
    BYTE* r = record->data();
    const uint32_t size = L::kSize;
    std::memcpy(r + L::kRecordSize, &size, 4);
    const uint64_t time = static_cast<uint64_t>(now);
    std::memcpy(r + L::kTime, &time, 8);
    PutField(r + L::kAddress, L::kAddressBytes, texts[0]);
    PutField(r + L::kUserName, L::kUserNameBytes, texts[1]);
    PutField(r + L::kHostName, L::kHostNameBytes, texts[2]);
    PutField(r + L::kDocumentName, L::kDocumentNameBytes, texts[3]);
    return true;
}

int SwbSendJobInfo(Qvpf::SwbHandle handle, const WCHAR* address, const WCHAR* user, const WCHAR* host,
                   const WCHAR* document)
{
    std::vector<BYTE> record;
    int64_t now = 0;
    {
        IndexedLockHolder lock(5);
        now = static_cast<int64_t>(std::time(nullptr));
    }
    if (!BuildSwbJobInfo(now, address, user, host, document, &record)) return kSwbLibraryFailed;
    return Qvpf::SwbSetJobInfo(handle, record.data()) == 1 ? kSwbOk : kSwbLibraryFailed;
}

int SwbConfigureJob(SwbHandleRecord* record, RenderPdev* pdev)
{
    if (!record || !record->handle || !pdev) return -1;
    const JobState& job = pdev->job;
    if (Qvpf::SwbSetSwbSettings(record->handle, job.swbSettings, job.swbSettingsSize, job.swbExtra,
                                static_cast<int>(job.swbExtraSize)) != 1) {
        Log("SwbConfigureJob", "the library refused the job's security-marking settings");
        return -1;
    }
    const int outputs = Qvpf::SwbGetNumOfOutputs(record->handle);
    // The library's number must equal the job's, not merely reach it: with 2 asked for, an answer
    // of 3 is refused as well as 1.
    if (outputs < 1 || outputs > kMaxSwbOutputs || outputs != pdev->swbOutputCount) {
        Qvpf::CLog() << "<SwbConfigureJob> the library reports " << outputs << " outputs, the job asks for "
                     << pdev->swbOutputCount << " (at most " << kMaxSwbOutputs << ")\n";
        return -1;
    }
    record->outputCount = outputs;
    // The list is filled once and handed first to the conflict check, then to
    // SwbSetDriverSettings; settings found in conflict therefore never reach the second call.
    std::vector<Qvpf::SwbIdRecord> list;
    const int collected = SwbCollectIdList(record, pdev, &list);
    if (collected != kSwbOk) {
        Qvpf::CLog() << "<SwbConfigureJob> the library's setting ids cannot be answered (" << collected << ")\n";
        return -1;
    }
    if (Qvpf::SwbCheckConflict(record->handle, list.data(), job.swbSettings, job.swbSettingsSize, nullptr) != 1) {
        Log("SwbConfigureJob", "the library finds the job's settings in conflict");
        return -1;
    }
    if (Qvpf::SwbSetDriverSettings(record->handle, list.data()) != 1) {
        Log("SwbConfigureJob", "the library refused the driver's settings");
        return -1;
    }
    const JobIdentity& id = pdev->jobIdentity;
    if (SwbSendJobInfo(record->handle, id.networkAddress, id.userName, id.hostName, id.documentName) != kSwbOk) {
        Log("SwbConfigureJob", "the library refused the job information");
        return -1;
    }
    return 0;
}

int SwbOutputMarkedJobs(SwbHandleRecord* record, int32_t count, const WCHAR* jobFile, RenderPdev* pdev, int* sent)
{
    if (sent) *sent = 0;
    if (!record || !record->handle || !jobFile || !pdev || !pdev->dataStream) return -1;
    std::vector<BYTE> buffer(kSwbCopyBytes);
    WCHAR outputFile[MAX_PATH] = {};
    if (!CreateTempFileName(outputFile)) {
        Log("SwbOutputMarkedJobs", "no temporary file can be made for the marked output");
        return -1;
    }
    const WCHAR* root = GetJobTempKeyRoot(pdev);
    // Registered before the library is given the path, so that a file that cannot be deleted at
    // the end is still known.
    TrackTempFile(root, outputFile);
    bool ok = false;
    const std::string jobAnsi = Ansi(jobFile, &ok);
    bool outputOk = false;
    const std::string outputAnsi = Ansi(outputFile, &outputOk);
    // A failed conversion skips the loop instead of returning, so the temporary file is still
    // deleted below.
    int status = ok && outputOk ? 0 : -1;
    const int32_t outputs = std::min(count, record->outputCount);
    // Outputs are numbered from 1 and each pass reuses the same temporary file. The first failure
    // ends the loop; outputs sent before it stay sent.
    for (int32_t i = 1; status == 0 && i <= outputs; ++i) {
        Qvpf::ZorLibDll* monitor = nullptr;
        const std::string idText = i > 1 ? SwbJobMonitorRecord(pdev, static_cast<size_t>(i - 1), &monitor)
                                         : std::string();
        bool copied = false;
        if (Qvpf::SwbAddTM(record->handle, jobAnsi.c_str(), outputAnsi.c_str(),
                           idText.empty() ? nullptr : idText.c_str(), i) != 1) {
            Qvpf::CLog() << "<SwbOutputMarkedJobs> the library did not mark output " << i << "\n";
        } else {
            HANDLE file = CreateFileW(outputFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                Qvpf::CLog() << "<SwbOutputMarkedJobs> marked output " << i << " cannot be opened\n";
            } else {
                const bool separate = outputs > 1;
                bool written = !separate ||
                               PdlSetPrinterOutput(pdev, pdev->docPrinterHandle, pdev->documentName) == 0;
                for (;;) {
                    if (!written) break;
                    DWORD got = 0;
                    if (!ReadFile(file, buffer.data(), kSwbCopyBytes, &got, nullptr)) {
                        written = false;
                        break;
                    }
                    if (got > 0 && PdlWriteIfRecording(pdev, got, buffer.data()) < 0) written = false;
                    // A short read marks the end of the file. A file exactly two buffers long
                    // takes a third read of 0 bytes, for which nothing is written.
                    if (got < kSwbCopyBytes) break;
                }
                // Ended even after a failed copy, and a failure here spoils the output too.
                if (PdlEndPrinterOutput(pdev) != 0) written = false;
                // Closed in the same pass: the share mode lets no one else write to the file, and
                // the next output goes to the same path.
                CloseHandle(file);
                copied = written;
                if (!copied) Qvpf::CLog() << "<SwbOutputMarkedJobs> marked output " << i << " was not sent whole\n";
            }
        }
        if (copied) {
            SwbFinishJobMonitor(&monitor, true);
            // `sent` is the number of the last output that went out whole, so after a failure it
            // tells how many did.
            if (sent) *sent = i;
        } else {
            SwbFinishJobMonitor(&monitor, false);
            status = -1;
        }
    }
    if (DeleteFileW(outputFile)) UntrackTempFile(root, outputFile);
    return status;
}

int ApplySecurityMarking(RenderPdev* pdev)
{
    if (!pdev || !pdev->job.swbJobFile[0] || pdev->swbOutputCount == 0) {
        Log("ApplySecurityMarking", "the job has no file to mark or asks for no output");
        return -1;
    }
    // jobIdentity is filled first because opening the handle reads printerName from it and
    // SwbConfigureJob the other texts.
    if (!CopyJobIdentityStrings(pdev->oemPdev, &pdev->jobIdentity)) {
        Log("ApplySecurityMarking", "the job's identity cannot be had");
        return -1;
    }
    const std::u16string device = SettingText(pdev, kItemDeviceName);
    if (device.empty() || !SwbInteractionEnabled(pdev, device.c_str())) {
        Log("ApplySecurityMarking", "the job asks for security marking, which this printer cannot give");
        return -1;
    }
    SwbHandleRecord* record = nullptr;
    const int opened = SwbOpenHandleForJob(pdev->jobIdentity.printerName, device.c_str(), pdev->resourceDll, &record);
    if (opened != kSwbOk) {
        Qvpf::CLog() << "<ApplySecurityMarking> the security-marking library gives no handle (" << opened << ")\n";
        return -1;
    }
    int status = SwbConfigureJob(record, pdev);
    if (status == 0) status = SwbOutputMarkedJobs(record, pdev->swbOutputCount, pdev->job.swbJobFile, pdev);
    // Reached whether or not the marking succeeded; the handle is read from the record, so it must
    // be released before the delete.
    Qvpf::SwbReleaseHandle(record->handle);
    delete record;
    return status == 0 ? 0 : -1;
}

int OpenSecurityMarkingFile(RenderPdev* pdev)
{
    if (!pdev || !pdev->dataStream) return -1;
    WCHAR path[MAX_PATH] = {};
    if (!CreateTempFileName(path)) {
        Log("OpenSecurityMarkingFile", "no temporary file can be made for the job");
        return -1;
    }
    // The path is stored before the stream is opened, so DeleteSecurityMarkingFile can remove the
    // file even when opening fails.
    std::copy(path, path + MAX_PATH, pdev->job.swbJobFile);
    TrackTempFile(GetJobTempKeyRoot(pdev), path);
    return PdlOpenOutputFile(pdev->dataStream, path) == 0 ? 0 : -1;
}

int CloseSecurityMarkingFile(RenderPdev* pdev)
{
    if (!pdev || !pdev->dataStream) return -1;
    return PdlCloseOutputFile(pdev->dataStream) == 0 ? 0 : -1;
}

void DeleteSecurityMarkingFile(RenderPdev* pdev)
{
    if (!pdev || !pdev->job.swbJobFile[0]) return;
    // A file that cannot be deleted stays registered: a later job removes it.
    if (DeleteFileW(pdev->job.swbJobFile)) UntrackTempFile(GetJobTempKeyRoot(pdev), pdev->job.swbJobFile);
    // A blank path makes a second call do nothing and makes ApplySecurityMarking refuse the job.
    std::fill(std::begin(pdev->job.swbJobFile), std::end(pdev->job.swbJobFile), WCHAR{0});
}

}  // namespace Qvrend
