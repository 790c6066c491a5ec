// The spool file of recorded pages.
//   BM_AppendPageToSpool: a synthetic page of 10^6 path points and 10^5 glyph runs written through the
//   operator layer into a recorded item of the spool file; against BM_WritePageOnce, the same final bytes
//   written to a file on the same file system in one sequential write. Goal: at most 3 times the write.
//   BM_DrawPageToFile draws the same page through the stream into a plain file, which tells the share of
//   the operators themselves from that of the recording.
//   BM_ReplayRecordedSet: 100 recorded pages replayed in order into an output file through the stream, each
//   item's records handed back as the bytes they stand for; against BM_CopySpoolFile, the same spool file
//   copied to an output file on the same file system in 64 KiB pieces. Goal: at most 1.5 times the copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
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

// A synthetic page: 1,000 subpaths of 1,000 points each (a random walk in whole pixels) and 100,000 runs
// of 8 glyphs, written through the operator layer.
constexpr int kSubpaths = 1000;
constexpr int kPointsPerSubpath = 1000;
constexpr int kGlyphRuns = 100000;
constexpr int kGlyphsPerRun = 8;

struct SyntheticPage {
    SyntheticPage()
    {
        uint32_t seed = 12345;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int32_t>((seed >> 16) % static_cast<uint32_t>(2 * range + 1)) - range;
        };
        points.reserve(size_t{kSubpaths} * kPointsPerSubpath);
        for (int s = 0; s < kSubpaths; ++s) {
            PdlPoint p{(1000 + next(500)) * 16, (1000 + next(500)) * 16};
            for (int i = 0; i < kPointsPerSubpath; ++i) {
                points.push_back(p);
                p.x += next(40) * 16;
                p.y += next(40) * 16;
            }
        }
        codes.resize(size_t{kGlyphRuns} * kGlyphsPerRun);
        for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint16_t>(32 + (i * 7) % 90);
    }
    // Draws the page; false when an operator fails.
    bool Draw(PdlOperatorLayer* layer) const
    {
        const float advance = 12.0f;
        const int runsPerSubpath = kGlyphRuns / kSubpaths;
        for (int s = 0; s < kSubpaths; ++s) {
            const PdlPoint* subpath = points.data() + static_cast<size_t>(s) * kPointsPerSubpath;
            if (PdlOpMoveTo(layer, subpath[0]) != 0 ||
                PdlOpPolyLineTo(layer, kPointsPerSubpath - 1, subpath + 1) != 0)
                return false;
            for (int r = 0; r < runsPerSubpath; ++r) {
                const int run = s * runsPerSubpath + r;
                const PdlPoint at{100 + (run % 50) * 96, 100 + (run / 50) % 6000};
                if (PdlOpDrawGlyphs(layer, at, kGlyphsPerRun, codes.data() + static_cast<size_t>(run) * kGlyphsPerRun,
                                    0, &advance) != 0)
                    return false;
            }
        }
        return true;
    }
    std::vector<PdlPoint> points;
    std::vector<uint16_t> codes;
};

// A stream and its operator layer that record the page as item 0 of a new set.
struct PageRecorder {
    PageRecorder()
    {
        qvbench::UseRoot();
        PdlInitStream(&stream, nullptr);
        stream.outputMode = kPdlModePrinter;  // before and after the item; nothing is sent there
        PdlLayerOptions options;
        options.specVersion = 0x01020008;
        layer = PdlOpCreateLayer(&stream, options);
        Check(layer != nullptr);
    }
    ~PageRecorder()
    {
        PdlOpFree(layer);
        PdlResetStream(&stream);
    }
    void Open()
    {
        Check(PdlStartSegmentSet(&stream, 0, 1) == 0);
        Check(PdlOpResetState(layer) == 0);
    }
    void Record(const SyntheticPage& page)
    {
        Check(PdlStartSegmentItem(&stream, 0) == 0);
        Check(page.Draw(layer));
        Check(PdlFinishSegmentItem(&stream) == 0);
    }
    // The bytes of the recorded page.
    std::vector<uint8_t> Bytes()
    {
        std::vector<uint8_t> bytes(stream.spool.size);
        Check(SpoolFileSeek(&stream.spool, 0) == 0);
        Check(SpoolFileRead(&stream.spool, bytes.data(), stream.spool.size) == static_cast<int>(bytes.size()));
        return bytes;
    }
    PdlOutputStream stream{};
    PdlOperatorLayer* layer = nullptr;
};

const SyntheticPage& ThePage()
{
    static const SyntheticPage page;
    return page;
}

void BM_AppendPageToSpool(benchmark::State& state)
{
    const SyntheticPage& page = ThePage();
    PageRecorder recorder;
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recorder.Open();
        state.ResumeTiming();
        recorder.Record(page);
        state.PauseTiming();
        bytes = recorder.stream.spool.size;
        Check(PdlEndSegmentSet(&recorder.stream) == 0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AppendPageToSpool)->Unit(benchmark::kMillisecond);

// The same page through the same stream in file mode (3), for the share of the operators themselves.
void BM_DrawPageToFile(benchmark::State& state)
{
    const SyntheticPage& page = ThePage();
    PageRecorder recorder;
    WCHAR folder[MAX_PATH + 1] = {};
    Check(GetTempPathW(MAX_PATH + 1, folder) > 0);
    const std::u16string path = std::u16string(folder) + u"bench-direct.bin";
    for (auto _ : state) {
        state.PauseTiming();
        Check(PdlOpenOutputFile(&recorder.stream, path.c_str()) == 0);
        Check(PdlOpResetState(recorder.layer) == 0);
        state.ResumeTiming();
        Check(page.Draw(recorder.layer));
        Check(PdlFlush(&recorder.stream) == 0);
        state.PauseTiming();
        Check(PdlCloseOutputFile(&recorder.stream) == 0 && DeleteFileW(path.c_str()));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawPageToFile)->Unit(benchmark::kMillisecond);

void BM_WritePageOnce(benchmark::State& state)
{
    PageRecorder recorder;
    recorder.Open();
    recorder.Record(ThePage());
    const std::vector<uint8_t> bytes = recorder.Bytes();
    WCHAR folder[MAX_PATH + 1] = {};
    Check(GetTempPathW(MAX_PATH + 1, folder) > 0);
    const std::u16string path = std::u16string(folder) + u"bench-page.bin";
    for (auto _ : state) {
        state.PauseTiming();
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        Check(file != INVALID_HANDLE_VALUE);
        state.ResumeTiming();
        DWORD put = 0;
        Check(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size());
        state.PauseTiming();
        Check(CloseHandle(file) && DeleteFileW(path.c_str()));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_WritePageOnce)->Unit(benchmark::kMillisecond);

}  // namespace
