// The drawing layer's output: many small appends to the output buffer against a std::string, and a large
// PostScript image against Base64 of the same bytes, with the image's peak memory against its output.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "framework/util/SecureText.h"
#include "ui/drawing/XDriverPS.h"
#include "ui/drawing/XSpooler.h"

// The heap the program's objects take through operator new, now and at most, for the image's peak.
namespace {
std::atomic<size_t> g_live{0}, g_peak{0};
}  // namespace

void* operator new(size_t n)
{
    void* p = std::malloc(n + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<size_t*>(p) = n;
    const size_t now = g_live += n;
    size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept
{
    if (!p) return;
    char* block = static_cast<char*>(p) - 16;
    g_live -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// Blocks of every size here come from the heap and stay with it after they are freed, so that no case pays the
// kernel's page faults for memory the one before it returned (on this machine they cost more than the copies
// measured) and the cases compare their own work.
const bool g_heapKept = [] {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    return true;
}();

constexpr int kAppends = 100000;
constexpr size_t kPiece = 100;

void BM_ByteBufferAppends(benchmark::State& state)
{
    const std::string piece(kPiece, 'p');
    for (auto _ : state) {
        Qvui::ByteBuffer* b = nullptr;
        Qvui::InitByteBuffer(&b);
        for (int i = 0; i < kAppends; ++i) Qvui::AppendToByteBuffer(&b, piece.data(), uint32_t(kPiece));
        benchmark::DoNotOptimize(b->length);
        Qvui::FreeByteBuffer(&b);
    }
}
BENCHMARK(BM_ByteBufferAppends)->Unit(benchmark::kMillisecond);

void BM_StringAppends(benchmark::State& state)
{
    const std::string piece(kPiece, 'p');
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < kAppends; ++i) s.append(piece);
        benchmark::DoNotOptimize(s.size());
    }
}
BENCHMARK(BM_StringAppends)->Unit(benchmark::kMillisecond);

constexpr int kSide = 2000;

// A 2,000 × 2,000 24-bit picture of varied bytes (rows of 6,000 bytes need no padding).
struct Picture {
    BITMAPINFOHEADER header{};
    std::vector<unsigned char> bits;
    Picture() : bits(size_t(kSide) * kSide * 3)
    {
        header.biSize = sizeof header;
        header.biWidth = header.biHeight = kSide;
        header.biPlanes = 1;
        header.biBitCount = 24;
        uint32_t v = 12345;
        for (auto& b : bits) b = static_cast<unsigned char>((v = v * 1103515245 + 12345) >> 16);
    }
};

void BM_PostScriptImage(benchmark::State& state)
{
    static const Picture picture;
    const Qvui::ImageRef image{&picture.header, picture.bits.data()};
    const RECT dest{0, 0, kSide, kSide};
    Qvui::DrawContext context;
    Qvui::ReservedBlock reserved;
    double output = 0, peak = 0;
    for (auto _ : state) {
        Qvui::CXSpooler spooler;
        Qvui::CXDriverPS driver;
        driver.SetOutput(&spooler);
        const size_t before = g_live.load();
        g_peak = before;
        driver.DrawImage(&context, &reserved, &dest, &image, 0, SRCCOPY);
        // The program's own heap at its height, with the buffer (malloc'ed) that holds the output at the end.
        output = double(spooler.Buffer()->length);
        peak = double(g_peak.load() - before) + double(Qvui::ByteBufferBlockSize(spooler.Buffer()));
    }
    state.counters["output_MB"] = output / 1e6;
    state.counters["peak_per_output"] = peak / output;
}
BENCHMARK(BM_PostScriptImage)->Unit(benchmark::kMillisecond);

void BM_Base64Image(benchmark::State& state)
{
    static const Picture picture;
    std::vector<char> out(picture.bits.size() / 3 * 4 + 8);
    for (auto _ : state) {
        int length = 0;
        Qvpf::EncodeBase64(picture.bits.data(), int(picture.bits.size()), out.data(), &length, int(out.size()));
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_Base64Image)->Unit(benchmark::kMillisecond);

}  // namespace
