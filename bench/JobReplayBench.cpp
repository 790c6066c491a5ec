// The end of a recorded job: its pages go to the printer once per copy the driver makes.
//   BM_ReplayStoredJob: a job of 100 recorded pages (each a page begin, 100 KiB of drawing in operators of a
//   few to a few hundred bytes, and its two page ends) written out with 10 driver copies by OutputStoredPages
//   into an output file: page begins made again, the drawing copied from the spool file, "FC" between copies.
//   BM_CopyStoredBytes: the job's spool file copied ten times into an output file on the same file system in
//   64 KiB pieces. Goal: the replay at most 1.5 times the copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "BenchRoot.h"
#include "render/job/JobState.h"
#include "render/job/PageControl.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"
#include "windows.h"

namespace {

using namespace Qvrend;

constexpr int kPages = 100;
constexpr int kCopies = 10;
constexpr uint32_t kPageBytes = 100 * 1024;
constexpr char16_t kOutput[] = u"C:\\bench-job.bin";

void Check(bool ok)
{
    if (!ok) std::abort();
}

struct StoredJob {
    StoredJob()
    {
        qvbench::UseRoot();
        PdlInitStream(&stream, nullptr);
        pdev = CreateRenderPdev(nullptr, nullptr);
        Check(pdev != nullptr);
        pdev->dataStream = &stream;
        PdlLayerOptions options;
        options.specVersion = 0x01020008;
        pdev->operatorLayer = PdlOpCreateLayer(&stream, options);
        Check(pdev->operatorLayer != nullptr);
        pdev->specVersion = options.specVersion;
        pdev->jobFlags = kJobStarted | kJobOutputBegun;
        pdev->colorMode = 1;
        pdev->storedJob = 1;
        pdev->hostCopies = 1;
        pdev->copies = kCopies;
        PageLayout& layout = pdev->job.layout;
        layout.paper = {0, 2100, 2970, 2000, 2870, 50, 50, {0, 0}, 50, 50, 50, 50, 0, 0};
        layout.outputPaper = layout.paper;
        layout.paperCode = 2;
        layout.inputBin = 1;
        layout.orientationCode = 1;
        Check(PdlOpenOutputFile(&stream, u"C:\\bench-recording.bin") == 0);
        Check(PdlSegmentBegin(pdev, 0, 80) == 0);
        std::vector<uint8_t> drawing(kPageBytes);
        for (size_t i = 0; i < drawing.size(); ++i) drawing[i] = static_cast<uint8_t>(i * 31 + i / 977);
        constexpr uint32_t kKinds = kSegmentRecordsPageSetup | kSegmentRecordsFB | kSegmentRecordsED;
        for (int page = 0; page < kPages; ++page) {
            Check(PdlSegmentItemBegin(pdev, page, 1, kKinds, 0, 0xFF, 0) == 0);
            Check(EmitPageRecord(pdev, 1, 1, 2, 210, 297, 1) == 0);
            for (uint32_t at = 0; at < kPageBytes;) {
                const uint32_t n = std::min<uint32_t>(kPageBytes - at, 7 + (at % 300));
                Check(PdlWriteBytes(&stream, n, drawing.data() + at) == static_cast<int>(n));
                at += n;
            }
            Check(EmitLogicalPageEnd(pdev) == 0 && EmitPhysicalPageEnd(pdev) == 0);
            Check(PdlSegmentItemEnd(pdev, page) == 0);
        }
        Check(PdlCloseOutputFile(&stream) == 0);
    }
    ~StoredJob()
    {
        PdlSegmentEnd(pdev);
        PdlResetStream(&stream);
        FreeRenderPdev(pdev);
    }
    PdlOutputStream stream{};
    RenderPdev* pdev = nullptr;
};

StoredJob& TheJob()
{
    static StoredJob job;
    return job;
}

void BM_ReplayStoredJob(benchmark::State& state)
{
    StoredJob& job = TheJob();
    int64_t bytes = 0;
    for (auto _ : state) {
        Check(PdlOpenOutputFile(&job.stream, kOutput) == 0);
        Check(OutputStoredPages(job.pdev) == 0);
        Check(PdlFlush(&job.stream) == 0);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        Check(GetFileAttributesExW(kOutput, GetFileExInfoStandard, &data));
        bytes = data.nFileSizeLow;
        Check(PdlCloseOutputFile(&job.stream) == 0);
        Check(DeleteFileW(kOutput));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReplayStoredJob)->Unit(benchmark::kMillisecond);

void BM_CopyStoredBytes(benchmark::State& state)
{
    StoredJob& job = TheJob();
    std::vector<uint8_t> piece(64 * 1024);
    // The job holds its spool file without sharing: the copy reads it through the job's own handle.
    HANDLE spool = job.stream.spool.file;
    for (auto _ : state) {
        HANDLE out = CreateFileW(kOutput, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        Check(out != INVALID_HANDLE_VALUE);
        for (int copy = 0; copy < kCopies; ++copy) {
            Check(SetFilePointer(spool, 0, nullptr, FILE_BEGIN) == 0);
            for (;;) {
                DWORD got = 0, put = 0;
                Check(ReadFile(spool, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr));
                if (got == 0) break;
                Check(WriteFile(out, piece.data(), got, &put, nullptr) && put == got);
            }
        }
        Check(CloseHandle(out));
        Check(DeleteFileW(kOutput));
    }
    // The handle was moved behind the record's back.
    job.stream.spool.filePointer = kSpoolPointerUnknown;
    state.SetBytesProcessed(state.iterations() * kCopies * static_cast<int64_t>(job.stream.spool.size));
}
BENCHMARK(BM_CopyStoredBytes)->Unit(benchmark::kMillisecond);

}  // namespace
