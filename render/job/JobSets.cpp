/*
 * Writes a direct-fax job once per destination, replaying the stored pages each time as a complete
 * job with its own begin, end and printer output. When cover pages are on, the destination's
 * record is fetched first and its cover sheet goes out between the job's start and the stored
 * pages. The cover combines a resource call with measured and built text operators, on a temporary
 * page layout that is swapped into the job state and taken out again. A separate path copies the
 * resource file named by the render description into the data stream block by block.
 */
#include "render/job/JobSets.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/util/Log.h"
#include "render/description/DescriptionReader.h"
#include "render/items/DdmItemTable.h"
#include "render/items/DdmItems.h"
#include "render/job/CoverLayout.h"
#include "render/job/CoverText.h"
#include "render/job/DocumentFlow.h"
#include "render/job/JobControl.h"
#include "render/job/JobOptions.h"
#include "render/job/JobState.h"
#include "render/job/PageControl.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/support/FailureLog.h"
#include "render/support/IndexedLocks.h"
#include "render/support/ModuleFiles.h"
#include "render/support/RenderText.h"
#include "windows.h"

namespace Qvrend {

// Short reads are gathered until a block is full, so the sink gets full blocks except for the last
// one. An empty file, or one ending exactly on a block boundary, causes no call with size 0. Bytes
// gathered before a read error are still handed over, so the sink may have taken data although the
// answer is -1. The handle stays open and belongs to the caller.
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
            // A successful read of 0 bytes is how ReadFile reports the end of a file; a read
            // merely shorter than asked for is not the end.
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

// Only a plain name from the description is joined to the driver folder, and the file then goes
// through ReadFileInBlocks into the data stream. A failure partway leaves the blocks already
// written in the stream.
int EmitResourceFile(RenderPdev* pdev)
{
    if (!pdev || !pdev->dddFile) return -1;
    std::u16string name;
    {
        // The lock covers only the property lookup; the inner scope releases it before the slower
        // file work starts.
        IndexedLockHolder lock(0);
        if (!GetPropertyText(pdev->dddFile, kDescriptionPropertyResourceFile, 0, &name)) name.clear();
    }
    // The description names a file of the driver folder, and nothing outside it.
    if (!IsPlainFormName(name)) {
        FailureLog("<EmitResourceFile> ") << "the description names no resource file of the driver folder\n";
        return -1;
    }
    const std::u16string folder = GetDriverDirectory(pdev->printerHandle);
    if (folder.empty()) return -1;
    const std::u16string path = folder + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FailureLog("<EmitResourceFile> ") << "the resource file cannot be opened (error " << GetLastError() << ")\n";
        return -1;
    }
    const int status = ReadFileInBlocks(file, [pdev](const BYTE* data, DWORD size) {
        return PdlWriteIfRecording(pdev, size, data) >= 0;
    });
    CloseHandle(file);
    return status;
}

namespace {

std::u16string SettingText(RenderPdev* pdev, DdmId id)
{
    // The resolver returns a text setting as a pointer held in a 64-bit number. Both the not-set
    // mark and 0 must be caught before the cast; the text is then copied, so callers keep no
    // pointer into the settings.
    const uint64_t value = GetDdmValue(pdev, id, kDdmText, 8);
    if (value == kDdmNotSet || value == 0) return {};
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
}

// The plain layout of a cover page on the separator paper.
void SetSeparatorLayout(PageLayout* layout, const PaperGeometry& paper)
{
    layout->paper = paper;
    layout->outputPaper = paper;
    layout->landscape = 0;
    layout->rotateKind = 0;
    layout->bindingEdge = 0;
    layout->bindingMargins[0] = layout->bindingMargins[1] = 0;
    layout->nupCount = 1;
    layout->nupColumns = layout->nupRows = 1;
    layout->nupLandscape = 0;
    layout->cellsRotated = 0;
    layout->cellsTurnedByCount = 0;
    layout->resolutionX = layout->resolutionY = 600;
    layout->imageShiftKind = 0;
    layout->shiftX = layout->shiftY = 0;
    layout->orientationCode = 1;
}

}  // namespace

// Having no resource name, or a builder that produces 0 bytes, counts as success with nothing
// written. Only a name that cannot be converted or is too long, or a failed build or write, gives
// -1.
int EmitResourceCall(RenderPdev* pdev)
{
    if (!pdev) return -1;
    char16_t name[256] = {};
    if (!GetResourceFileBaseName(pdev, name)) return 0;
    std::string ansi;
    if (!WideToAnsiAlloc(name, &ansi) || ansi.size() > kMaxResourceNameBytes) return -1;
    // The room is counted from the converted ANSI bytes, not the UTF-16 characters, which may
    // differ in number: a 12-byte name gives a 41-byte block.
    std::vector<uint8_t> block(ansi.size() + 29);
    const int written = BuildResourceCallOperator(pdev, block.data(), block.size());
    if (written < 0) return -1;
    if (written == 0) return 0;
    return PdlWriteIfRecording(pdev, static_cast<uint32_t>(written), block.data()) < 0 ? -1 : 0;
}

// Settings texts, the two prefixes and the destination's record are composed into text items,
// which are then measured, built and written as one block. No items means success with nothing
// written.
int EmitCoverTexts(RenderPdev* pdev, const JobSetRecord& record)
{
    if (!pdev) return -1;
    CoverSheetSettings settings{};
    if (FillFaxCoverRecord(pdev, &settings) != 0) return -1;
    PaperGeometry paper{};
    if (GetSeparatorPaper(pdev, &paper, nullptr, nullptr) != 0) return -1;
    CoverPrefixTexts prefixes;
    prefixes.prefix1 = SettingText(pdev, 5143);
    prefixes.prefix2 = SettingText(pdev, 5141);
    std::vector<CoverTextItem> items;
    if (!ComposeHeaderFooterText(record, settings, prefixes, pdev->resourceDll, &items)) {
        FailureLog("<EmitCoverTexts> ") << "the cover texts cannot be laid out\n";
        return -1;
    }
    if (items.empty()) return 0;
    // The measured size only sets the buffer's capacity; the write below uses the count the
    // builder returns.
    const int measured = MeasureStampTextOperators(items.data(), items.size());
    if (measured < 0) return -1;
    std::vector<uint8_t> block(static_cast<size_t>(measured));
    const int built = BuildStampTextOperators(pdev, items.data(), items.size(), block.data(), block.size());
    if (built < 0) {
        FailureLog("<EmitCoverTexts> ") << "the cover texts cannot be drawn with the printer's fonts\n";
        return -1;
    }
    return PdlWriteIfRecording(pdev, static_cast<uint32_t>(built), block.data()) < 0 ? -1 : 0;
}

// Once the layout is saved there is no early return: failures gather in status, so the page ends
// are still issued and the layout and open flags are put back before the answer is given.
int EmitSeparatorPage(RenderPdev* pdev, const JobSetRecord& record)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    JobState& job = pdev->job;
    const PageLayout saved = job.layout;
    PaperGeometry paper{};
    int status = GetSeparatorPaper(pdev, &paper, nullptr, nullptr);
    PageLayout cover = saved;
    SetSeparatorLayout(&cover, paper);
    // The sheet flag encloses the page flag: it is set before the page record and cleared after
    // the physical page end, while the page flag is cleared before the logical page end.
    pdev->jobFlags |= kJobSheetOpen;
    job.pageMarkState = 2;
    pdev->pageColorMode = 1;
    pdev->pageInputBin = 7;
    // The cover goes on the job's own output paper, so that every sheet of the destination's job is alike.
    if (status == 0) status |= EmitPageRecord(pdev, 1, 0, saved.paperCode, saved.paperSize[0], saved.paperSize[1], 1);
    status |= EmitPrintModeFlags(pdev);
    pdev->jobFlags |= kJobPageOpen;
    status |= WriteJobLogComment(pdev, u"StartPage", kLogElapsed);
    // The swap waits until the page record and print mode are out, so those still see the job's
    // own layout.
    job.layout = cover;
    status |= EmitPageTransform(pdev);
    // The transform is sent twice: first with the cover layout's 600 x 600, then with the job's
    // own resolution, which stays in force for the resource call and the texts.
    job.layout.resolutionX = saved.resolutionX;
    job.layout.resolutionY = saved.resolutionY;
    status |= EmitPageTransform(pdev);
    if (status == 0) status |= EmitResourceCall(pdev);
    if (status == 0) status |= EmitCoverTexts(pdev, record);
    status |= WriteJobLogComment(pdev, u"EndPage of Logical", kLogElapsed);
    pdev->jobFlags &= ~(kJobPageOpen | kJobGeometryDue);
    status |= EmitLogicalPageEnd(pdev);
    status |= EmitPhysicalPageEnd(pdev);
    status |= WriteJobLogComment(pdev, u"EndPage of Physical", kLogElapsed);
    job.layout = saved;
    pdev->jobFlags &= ~kJobSheetOpen;
    if (status != 0) {
        FailureLog("<EmitSeparatorPage> ") << "the fax cover page cannot be written\n";
        return -1;
    }
    return 0;
}

// Failures inside a destination's job are gathered and the loop goes on to the next one, whereas a
// missing record, an output that cannot be opened or a failed cover stops the loop. Destinations
// already written are not undone, so -1 can follow a partly sent list.
int OutputJobSets(RenderPdev* pdev)
{
    if (!pdev || !pdev->operatorLayer || !pdev->dataStream) return -1;
    if (pdev->faxJobCount == 0) {
        FailureLog("<OutputJobSets> ") << "the job has no destination\n";
        return -1;
    }
    PdlStateCache& cache = pdev->operatorLayer->state;
    const int32_t valid = cache.valid;
    // With no cached state marked valid, the first job does not rely on what was set before this
    // call. The caller's mask returns after the loop, which the breaks reach as well.
    cache.valid = 0;
    int status = 0;
    std::unique_ptr<JobSetRecord> record(new JobSetRecord{});
    for (uint32_t set = 0; set < pdev->faxJobCount; ++set) {
        // The record is fetched before any output is opened for this destination, so a bad index
        // starts no job for it.
        if (pdev->faxCoverPage && GetJobSetRecord(pdev, set, record.get()) != 0) {
            FailureLog("<OutputJobSets> ") << "destination " << set << " is not in the destination list\n";
            status = -1;
            break;
        }
        // The first destination uses the output as it stands on entry. Each later one needs a new
        // output, because the pass before ended its own.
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
        // A destination whose cover page cannot be written gets no job of its own: the job fails here.
        if (pdev->faxCoverPage && EmitSeparatorPage(pdev, *record) != 0) {
            // The output is ended here because the break skips the regular end below.
            PdlEndPrinterOutput(pdev);
            status = -1;
            break;
        }
        status |= OutputStoredPages(pdev);
        status |= EndJob(pdev);
        status |= PdlEndPrinterOutput(pdev);
        ReleaseJobMonitorLibrary(pdev);
    }
    cache.valid = valid;
    return status ? -1 : 0;
}

}  // namespace Qvrend
