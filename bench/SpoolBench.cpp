// The spool file of recorded pages.
//   BM_ReplayRecordedSet: 100 recorded pages replayed in order into an output file through the stream, each
//   item's records handed back as the bytes they stand for; against BM_CopySpoolFile, the same spool file
//   copied to an output file on the same file system in 64 KiB pieces. Goal: at most 1.5 times the copy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"
#include "windows.h"

namespace {

using namespace Qvrend;

constexpr int kPages = 100;
constexpr uint32_t kPageBytes = 200 * 1024;
constexpr char16_t kOutput[] = u"C:\\bench-out.bin";

void Check(bool ok)
{
    if (!ok) std::abort();
}

// A job with a recorded set of kPages pages: each a page set-up record, its drawing, and an "ED" record.
struct RecordedSet {
    RecordedSet()
    {
        qvbench::UseRoot();
        PdlInitStream(&stream, nullptr);
        pdev = CreateRenderPdev(nullptr, nullptr);
        Check(pdev != nullptr);
        pdev->dataStream = &stream;
        pdev->jobFlags = kJobOutputBegun;
        Check(PdlOpenOutputFile(&stream, u"C:\\bench-direct.bin") == 0);
        Check(PdlSegmentBegin(pdev, 0, 16) == 0);
        std::vector<uint8_t> drawing(kPageBytes), setup(60, 0x11);
        for (size_t i = 0; i < drawing.size(); ++i) drawing[i] = static_cast<uint8_t>(i * 31 + i / 977);
        for (int page = 0; page < kPages; ++page) {
            Check(PdlSegmentItemBegin(pdev, page, 1, kSegmentRecordsPageSetup | kSegmentRecordsED, 0, 16, 0) == 0);
            Check(PdlWriteSegmentRecord(&stream, kRecordPageSetup, 60, setup.data()) == 0);
            // The drawing arrives as operators of a few to a few hundred bytes.
            for (uint32_t at = 0; at < kPageBytes;) {
                uint32_t n = std::min<uint32_t>(kPageBytes - at, 7 + (at % 300));
                Check(PdlWriteBytes(&stream, n, drawing.data() + at) == static_cast<int>(n));
                at += n;
            }
            Check(PdlWriteSegmentRecord(&stream, kRecordED, 0, nullptr) == 0);
            Check(PdlSegmentItemEnd(pdev, page) == 0);
        }
        Check(PdlCloseOutputFile(&stream) == 0);
    }
    ~RecordedSet()
    {
        PdlSegmentEnd(pdev);
        PdlResetStream(&stream);
        FreeRenderPdev(pdev);
    }
    PdlOutputStream stream{};
    RenderPdev* pdev = nullptr;
};

RecordedSet& TheSet()
{
    static RecordedSet set;
    return set;
}

// The operators a record stands for, as the page commands would write them.
int WriteRecordOperators(void*, PdlOutputStream* stream, const SegmentRecordHeader& header, const uint8_t* data)
{
    static const uint8_t kED[] = {0x45, 0x44};
    if (header.kind == kRecordED) return PdlWriteBytes(stream, sizeof kED, kED) < 0 ? -1 : 0;
    return PdlWriteBytes(stream, header.length, data) < 0 ? -1 : 0;
}

void BM_ReplayRecordedSet(benchmark::State& state)
{
    RecordedSet& set = TheSet();
    for (auto _ : state) {
        Check(PdlOpenOutputFile(&set.stream, kOutput) == 0);
        for (int page = 0; page < kPages; ++page)
            Check(PdlReplaySegmentItem(&set.stream, page, WriteRecordOperators, nullptr) == 0);
        Check(PdlCloseOutputFile(&set.stream) == 0);
        Check(DeleteFileW(kOutput));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(set.stream.spool.size));
}
BENCHMARK(BM_ReplayRecordedSet)->Unit(benchmark::kMillisecond);

void BM_CopySpoolFile(benchmark::State& state)
{
    RecordedSet& set = TheSet();
    std::vector<uint8_t> piece(64 * 1024);
    // The job holds its spool file without sharing: the copy reads it through the job's own handle.
    HANDLE spool = set.stream.spool.file;
    for (auto _ : state) {
        HANDLE out = CreateFileW(kOutput, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        Check(out != INVALID_HANDLE_VALUE);
        Check(SetFilePointer(spool, 0, nullptr, FILE_BEGIN) == 0);
        for (;;) {
            DWORD got = 0, put = 0;
            Check(ReadFile(spool, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr));
            if (got == 0) break;
            Check(WriteFile(out, piece.data(), got, &put, nullptr) && put == got);
        }
        Check(CloseHandle(out));
        Check(DeleteFileW(kOutput));
    }
    // The handle was moved behind the record's back.
    set.stream.spool.filePointer = kSpoolPointerUnknown;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(set.stream.spool.size));
}
BENCHMARK(BM_CopySpoolFile)->Unit(benchmark::kMillisecond);

}  // namespace
