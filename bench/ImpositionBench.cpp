// Booklet imposition and the page matrix.
//   BM_ImposeBooklet: 64 recorded booklet pages (each a page begin, a matrix, 100 KiB of drawing and the two page
//   ends, as the page control records them) imposed and replayed two to a sheet side into an output file;
//   against BM_ReplayPagesInOrder, the same 64 items replayed in order, one to a side. Goal: at most 1.5 times.
//   BM_PageMatrix/N: the matrix of one logical page of an N-up layout (N = 1 … 32), the cells taken in turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchRoot.h"
#include "render/job/Imposition.h"
#include "render/job/LayoutGeometry.h"
#include "render/job/PageControl.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"
#include "windows.h"

namespace {

using namespace Qvrend;

constexpr uint32_t kPages = 64;
constexpr uint32_t kPageBytes = 100 * 1024;
constexpr char16_t kOutput[] = u"C:\\bench-booklet.bin";

// Unlike assert, this also tests in builds with NDEBUG. The calls passed to it do the bench's real
// work, so they must run in every build.
void Check(bool ok)
{
    if (!ok) std::abort();
}

// A portrait A4 page with 5 mm margins at 600 dpi.
PageLayout A4Layout()
{
    PageLayout l{};
    // Lengths are in tenths of a millimetre: 2100 x 2970 is A4, and a margin of 50 (5 mm) on both
    // sides leaves 2100 - 2 * 50 = 2000 by 2970 - 2 * 50 = 2870 printable.
    l.paper = {9, 2100, 2970, 2000, 2870, 50, 50, {0, 0}, 50, 50, 50, 50, 0, 0};
    l.outputPaper = l.paper;
    l.resolutionX = l.resolutionY = 600;
    l.zoomPercent = 100;
    l.scaleX = l.scaleY = 10000;
    l.nupCount = l.nupColumns = l.nupRows = 1;
    l.paperCode = 9;
    l.orientationCode = 2;
    return l;
}

// Records the 64 pages once; both replay benchmarks then read the same items, so their times
// differ by the replay and not by the input.
struct RecordedBooklet {
    RecordedBooklet()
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
        pdev->bookletOn = 1;
        pdev->bookletFaceDown = 1;
        pdev->colorMode = 1;
        pdev->job.layout = A4Layout();
        // Set after the layout is assigned, because that assignment replaces the whole structure.
        pdev->job.layout.bookletBinding = 1;
        // Recording has an output file of its own, closed at the end of the constructor so that
        // each iteration can open kOutput on the same stream.
        Check(PdlOpenOutputFile(&stream, u"C:\\bench-direct.bin") == 0);
        Check(PdlSegmentBegin(pdev, 0, 80) == 0);
        std::vector<uint8_t> drawing(kPageBytes), setup(60, 0);
        // i * 31 alone would repeat every 256 bytes; i / 977 shifts the pattern by one every 977
        // bytes. At i = 977 the sum is 30287 + 1, stored as 80 instead of 79.
        for (size_t i = 0; i < drawing.size(); ++i) drawing[i] = static_cast<uint8_t>(i * 31 + i / 977);
        // The page begin carries the output paper, which its replay restores: size, printable area, margins.
        const PaperGeometry& out = pdev->job.layout.outputPaper;
        const int32_t paper[8] = {out.width,          out.length,          out.leftOffset, out.topOffset,
                                  out.printableWidth, out.printableLength, out.leftMargin, out.topMargin};
        // Eight 4-byte values fill bytes 12 to 43 of the 60-byte record; the rest stays zero.
        std::memcpy(setup.data() + 12, paper, sizeof paper);
        uint8_t matrix[72] = {};
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        std::memcpy(matrix, identity, sizeof identity);
        uint8_t info[32];
        // Takes the first 32 bytes of the paper geometry as they lie in memory, so reordering its
        // leading fields changes what is stored.
        std::memcpy(info, &pdev->job.layout.paper, sizeof info);
        for (uint32_t page = 0; page < kPages; ++page) {
            // The item number is the page number, which is how ReplayPage asks for it later.
            Check(PdlSegmentItemBegin(pdev, page, 1, 0x3E, 0, 0xFF, 0) == 0);
            Check(PdlStoreSegmentInfo(pdev, info, 0, page) == 0);
            Check(PdlWriteSegmentRecord(&stream, kRecordPageSetup, 60, setup.data()) == 0);
            Check(PdlWriteSegmentRecord(&stream, kRecordPageMatrix, sizeof matrix, matrix) == 0);
            for (uint32_t at = 0; at < kPageBytes;) {
                // Writes vary from 7 to 306 bytes: at 0 writes 7, at 7 writes 14, at 21 writes 28.
                // The minimum cuts the last one so that the page ends at exactly 102400 bytes.
                const uint32_t n = std::min<uint32_t>(kPageBytes - at, 7 + (at % 300));
                Check(PdlWriteBytes(&stream, n, drawing.data() + at) == static_cast<int>(n));
                at += n;
            }
            Check(PdlWriteSegmentRecord(&stream, kRecordFB, 0, nullptr) == 0);
            Check(PdlWriteSegmentRecord(&stream, kRecordED, 0, nullptr) == 0);
            Check(PdlSegmentItemEnd(pdev, page) == 0);
        }
        Check(PdlCloseOutputFile(&stream) == 0);
    }
    ~RecordedBooklet()
    {
        PdlSegmentEnd(pdev);
        PdlResetStream(&stream);
        // The stream is a member of this structure, so the device lets go of it before being
        // freed.
        pdev->dataStream = nullptr;
        FreeRenderPdev(pdev);
    }
    PdlOutputStream stream{};
    RenderPdev* pdev = nullptr;
};

RecordedBooklet& TheBooklet()
{
    // Built on the first call, which both benchmarks make before their timed loop, so recording is
    // not measured.
    static RecordedBooklet booklet;
    return booklet;
}

void BM_ImposeBooklet(benchmark::State& state)
{
    RecordedBooklet& b = TheBooklet();
    for (auto _ : state) {
        Check(PdlOpenOutputFile(&b.stream, kOutput) == 0);
        // The last page is inclusive: 0 to 63, which at two to a side gives 32 sides.
        Check(OutputBookletSubset(b.pdev, 0, kPages - 1, 0) == 0);
        Check(PdlCloseOutputFile(&b.stream) == 0);
        // Opening, closing and deleting the file are timed here and in the in-order benchmark
        // alike, so they weigh on both sides of the comparison.
        Check(DeleteFileW(kOutput));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.stream.spool.size));
}
BENCHMARK(BM_ImposeBooklet)->Unit(benchmark::kMillisecond);

void BM_ReplayPagesInOrder(benchmark::State& state)
{
    RecordedBooklet& b = TheBooklet();
    for (auto _ : state) {
        Check(PdlOpenOutputFile(&b.stream, kOutput) == 0);
        for (uint32_t page = 0; page < kPages; ++page) Check(ReplayPage(b.pdev, page, 31, kNoItem, 1, -1) == 0);
        Check(PdlCloseOutputFile(&b.stream) == 0);
        Check(DeleteFileW(kOutput));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.stream.spool.size));
}
BENCHMARK(BM_ReplayPagesInOrder)->Unit(benchmark::kMillisecond);

void BM_PageMatrix(benchmark::State& state)
{
    const auto count = static_cast<uint16_t>(state.range(0));
    PageLayout l = A4Layout();
    l.nupCount = count;
    // Columns times rows must equal count. A count of 1 keeps the 1 x 1 grid from A4Layout, and so
    // would a count without a case, so a new Arg needs one here.
    switch (count) {
    case 2: l.nupColumns = 1, l.nupRows = 2; break;
    case 4: l.nupColumns = 2, l.nupRows = 2; break;
    case 8: l.nupColumns = 2, l.nupRows = 4; break;
    case 9: l.nupColumns = 3, l.nupRows = 3; break;
    case 16: l.nupColumns = 4, l.nupRows = 4; break;
    case 32: l.nupColumns = 4, l.nupRows = 8; break;
    default: break;
    }
    l.nupOrder = 3;
    // Both flags are 1 for the grids with twice as many rows as columns (1 x 2, 2 x 4, 4 x 8) and
    // 0 for the square ones.
    l.cellsTurnedByCount = l.cellsRotated = count == 2 || count == 8 || count == 32 ? 1 : 0;
    l.bindingEdge = 1;
    l.bindingMargins[0] = 100;
    l.placement = 4;
    const LayoutState layoutState;
    uint32_t cell = 0;
    float m[6];
    for (auto _ : state) {
        Check(LayoutPageMatrix(layoutState, m, l, cell, 0) == 0);
        benchmark::DoNotOptimize(m);
        // Wraps before reaching count, so cell stays a valid index: for 4 it runs 0, 1, 2, 3, 0.
        cell = cell + 1 == count ? 0 : cell + 1;
    }
}
BENCHMARK(BM_PageMatrix)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(9)->Arg(16)->Arg(32);

}  // namespace
