#include "render/job/JobSets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/util/Log.h"
#include "render/description/DescriptionReader.h"
#include "render/job/JobControl.h"
#include "render/job/JobState.h"
#include "render/job/PageControl.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/support/IndexedLocks.h"
#include "render/support/ModuleFiles.h"
#include "windows.h"

namespace Qvrend {

int ReadFileInBlocks(HANDLE file, const std::function<bool(const BYTE* data, DWORD size)>& sink)
{
    if (!file || file == INVALID_HANDLE_VALUE) return -1;
    std::vector<BYTE> block(kResourceBlockBytes);
    bool taking = true;
    bool failed = false;
    for (;;) {
        DWORD filled = 0;
        bool end = false;
        while (filled < kResourceBlockBytes) {
            DWORD got = 0;
            const DWORD want = std::min(kResourceReadBytes, kResourceBlockBytes - filled);
            if (!ReadFile(file, block.data() + filled, want, &got, nullptr)) {
                failed = true;
                break;
            }
            if (got == 0) {
                end = true;
                break;
            }
            filled += got;
        }
        // After a refused block the rest is still read, so that a read error is told apart, but not handed over.
        if (filled > 0 && taking && !sink(block.data(), filled)) taking = false;
        if (failed || end) break;
    }
    return failed || !taking ? -1 : 0;
}

int EmitResourceFile(RenderPdev* pdev)
{
    if (!pdev || !pdev->dddFile) return -1;
    std::u16string name;
    {
        IndexedLockHolder lock(0);
        if (!GetPropertyText(pdev->dddFile, kDescriptionPropertyResourceFile, 0, &name)) name.clear();
    }
    // The description names a file of the driver folder, and nothing outside it.
    if (!IsPlainFormName(name)) {
        Qvpf::CLog() << "<EmitResourceFile> the description names no resource file of the driver folder\n";
        return -1;
    }
    const std::u16string folder = GetDriverDirectory(pdev->printerHandle);
    if (folder.empty()) return -1;
    const std::u16string path = folder + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Qvpf::CLog() << "<EmitResourceFile> the resource file cannot be opened (error " << GetLastError() << ")\n";
        return -1;
    }
    const int status = ReadFileInBlocks(file, [pdev](const BYTE* data, DWORD size) {
        return PdlWriteIfRecording(pdev, size, data) >= 0;
    });
    CloseHandle(file);
    return status;
}

int OutputJobSets(RenderPdev* pdev)
{
    if (!pdev || !pdev->operatorLayer || !pdev->dataStream) return -1;
    if (pdev->faxCoverPage) {
        Qvpf::CLog() << "<OutputJobSets> a fax cover page cannot be written yet\n";
        return -1;
    }
    if (pdev->faxJobCount == 0) {
        Qvpf::CLog() << "<OutputJobSets> the job has no destination\n";
        return -1;
    }
    PdlStateCache& cache = pdev->operatorLayer->state;
    const int32_t valid = cache.valid;
    cache.valid = 0;
    int status = 0;
    for (uint32_t set = 0; set < pdev->faxJobCount; ++set) {
        if (set > 0) {
            if (PdlSetPrinterOutput(pdev, pdev->docPrinterHandle, pdev->documentName) != 0) {
                status = -1;
                break;
            }
        }
        // The job information's pages start again after each end of a job: each set tells of its own. Each set
        // is a job of its own for the device too, which learns its paper and print mode anew.
        pdev->job.lastReplayPaper = {};
        pdev->job.lastReplayDuplex = 0;
        status |= BeginJob(pdev, set);
        status |= OutputStoredPages(pdev);
        status |= EndJob(pdev);
        status |= PdlEndPrinterOutput(pdev);
        ReleaseJobMonitorLibrary(pdev);
    }
    cache.valid = valid;
    return status ? -1 : 0;
}

}  // namespace Qvrend
