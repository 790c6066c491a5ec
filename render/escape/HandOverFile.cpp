/*
 * Turns a spooler job into a file path and feeds that file's bytes to the current document. Run
 * fetches the document from the device's render object, GetJobInfoFileName builds the path from
 * the job record, and ReadJobInfoFile loads the file and passes it to ParseEscapeStream. No state
 * is kept between calls; the results land in the document info.
 */
#include "render/escape/HandOverFile.h"

#include <memory>
#include <vector>

#include "framework/jcl/JobInfoFileName.h"
#include "framework/util/Log.h"
#include "qvplatform/Platform.h"
#include "render/pdev/OemPDEV.h"
#include "windows.h"

namespace Qvpf {

bool CEscapeStreamData::Run(DEVOBJ* devobj, DWORD jobId, SURFOBJ* pso)
{
    auto* oem = devobj ? static_cast<Qvrend::COemPDEVUni*>(devobj->pdevOEM) : nullptr;
    Qvrend::DocumentInfoBase* info = oem ? oem->GetDocumentInfo() : nullptr;
    if (!info) return false;
    std::u16string path;
    if (!GetJobInfoFileName(devobj->hPrinter, jobId, &path)) return false;
    // Both 0 (no file) and a size count as success; only -1 gives false.
    return ReadJobInfoFile(oem->GetDataManager(), info, path, pso) >= 0;
}

bool CEscapeStreamData::GetJobInfoFileName(HANDLE printer, DWORD jobId, std::u16string* path)
{
    if (!path) return false;
    DWORD needed = 0;
    GetJobW(printer, jobId, 1, nullptr, 0, &needed);
    // A failed size query leaves 0 here, so an unknown job ends at this test.
    if (needed < sizeof(JOB_INFO_1W)) return false;
    // The record's string pointers point into this same buffer, so it must outlive BuildKey.
    std::vector<BYTE> record(needed);
    if (!GetJobW(printer, jobId, 1, record.data(), needed, &needed)) return false;
    CJobInfoFileName maker;
    maker.BuildKey(*reinterpret_cast<const JOB_INFO_1W*>(record.data()));
    std::u16string name;
    if (maker.MakeName(&name) != 0) return false;
    const std::u16string folder = JobInfoFolder();
    if (folder.empty()) return false;
    *path = folder + name;
    return true;
}

long CEscapeStreamData::ReadJobInfoFile(IDeviceModelMgr* manager, Qvrend::DocumentInfoBase* info,
                                        const std::u16string& path, SURFOBJ* pso)
{
    if (!info) return -1;
    // Without following a link, with read sharing only: a link is refused here, not read through.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
        CLog() << "hand-over file " << qvp::ToUtf8(path) << " not read: it is no regular file of the user (error "
               << error << ")\n";
        return -1;
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // The high word matters: a file of 4 GiB plus 10 bytes has a low word of just 10.
    if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxJobInfoFileSize) {
        CloseHandle(file);
        CLog() << "hand-over file " << qvp::ToUtf8(path) << " not read: larger than " << kMaxJobInfoFileSize
               << " bytes\n";
        return -1;
    }
    std::vector<BYTE> bytes(size);
    DWORD read = 0;
    const bool whole = size == 0 || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
    CloseHandle(file);
    // A stream that was read is used once: the file goes also when the stream is damaged.
    if (whole) info->ParseEscapeStream(manager, size, bytes.data(), pso);
    else CLog() << "hand-over file " << qvp::ToUtf8(path) << " could not be read whole\n";
    // Deleting comes after CloseHandle, since the handle did not share delete access. A short read
    // also loses its file, while the earlier returns leave it in place.
    DeleteFileW(path.c_str());
    // The parse result is not passed on: a damaged stream of 40 bytes still returns 40.
    return whole ? static_cast<long>(size) : -1;
}

}  // namespace Qvpf
