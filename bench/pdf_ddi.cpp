// What turning a document into DDI calls costs: a 20-page PDF of text and graphics (forty lines of text, thirty
// filled and stroked rectangles, thirty curves and a clipped image a page) printed through the print core onto a
// Letter page at 600 dpi with the recording plug-in, which receives every call and writes one line for it.
// items_per_second counts pages.
// Two pages that once cost far more than their content, each against MuPDF's own rendering of it at the same
// resolution (RenderReference), whose time is the counter reference_ms and whose ratio to the walk is the
// counter ratio: 5,000 one-point clips and one fill; one TJ of 70,000 glyphs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "printpdf/PdfPrint.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "support/SamplePdf.h"

namespace {

class BenchRoot {
public:
    BenchRoot()
    {
        char templ[] = "/tmp/qvbench-XXXXXX";
        if (!mkdtemp(templ)) std::abort();
        path_ = templ;
        qvp::SetRoot(path_ + "/root");
    }
    ~BenchRoot()
    {
        qvp::SetRoot("");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

constexpr int kPages = 20;

void BM_PdfToDdiRecorded(benchmark::State& state)
{
    BenchRoot root;
    std::vector<std::string> pages;
    for (int i = 1; i <= kPages; ++i) pages.push_back(qvtest::BusyPageContent(i));
    std::string pdf = root.Path() + "/busy.pdf";
    std::ofstream(pdf, std::ios::binary) << qvtest::MakePdf(pages, 612, 792);

    size_t bytes = 0;
    qvp::PrintDeviceOptions options;
    options.plugIn = u"qvddirec.dll";
    options.surfaceSize = {5100, 6600};
    options.dpi = 600;
    options.spoolTap = [&](const BYTE*, DWORD size) { bytes += size; };
    std::string error;
    auto device = qvp::PrintDevice::Open(options, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!qvp::pdf::PrintFile(*device, pdf, u"busy.pdf", {}, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages);
    state.counters["lines_bytes_per_page"] = double(bytes) / double(state.iterations() * kPages);
}
BENCHMARK(BM_PdfToDdiRecorded)->Unit(benchmark::kMillisecond);

// 5,000 clips of one point each, spread over the page, every one pushed and popped without drawing, then one
// rectangle filled.
std::string ClipPageContent()
{
    std::string s;
    for (int i = 0; i < 5000; ++i)
        s +=
            "q " + std::to_string(20 + (i % 100) * 5) + " " + std::to_string(20 + (i / 100) * 14) + " 1 1 re W n Q\n";
    return s + "0 0 1 rg 100 100 200 200 re f\n";
}

// One TJ of one string of 70,000 glyphs, characters that are all 556/1000 em wide in the standard font; the
// character spacing takes back all but 1/200 pt of each advance, so that the run of glyphs stays on the page.
std::string GlyphRunContent()
{
    const std::string chars = "0123456789abdeghnopqu";
    std::string run;
    for (size_t i = 0; i < 70000; ++i) run += chars[(i * 7 + i / 21) % chars.size()];
    return "BT /F1 6 Tf -3.331 Tc 0 0 0 rg 20 400 Td [(" + run + ")] TJ ET\n";
}

// The walk of a one-page document through the recording plug-in at 300 dpi on a Letter page, against MuPDF's
// rendering of the same page.
void WalkAgainstReference(benchmark::State& state, const std::string& content)
{
    BenchRoot root;
    std::string pdf = root.Path() + "/page.pdf";
    std::ofstream(pdf, std::ios::binary) << qvtest::MakePdf({content}, 612, 792);
    constexpr LONG kDpi = 300;
    constexpr SIZE kPage{2550, 3300};
    qvp::PrintDeviceOptions options;
    options.plugIn = u"qvddirec.dll";
    options.surfaceSize = kPage;
    options.dpi = kDpi;
    options.spoolTap = [](const BYTE*, DWORD) {};
    std::string error;
    auto device = qvp::PrintDevice::Open(options, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    double walked = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!qvp::pdf::PrintFile(*device, pdf, u"page.pdf", {}, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        walked += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // As many reference renderings as walks, at least three.
    int64_t runs = std::max<int64_t>(state.iterations(), 3);
    double reference = 0;
    std::vector<BYTE> rgb;
    for (int64_t i = 0; i < runs; ++i) {
        auto start = Clock::now();
        if (!qvp::pdf::RenderReference(pdf, 1, SIZE{kDpi, kDpi}, kPage, &rgb, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        reference += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    reference /= double(runs);
    state.counters["reference_ms"] = reference;
    state.counters["ratio"] = walked / double(state.iterations()) / reference;
}

void BM_ClipPage(benchmark::State& state) { WalkAgainstReference(state, ClipPageContent()); }
BENCHMARK(BM_ClipPage)->Unit(benchmark::kMillisecond);

void BM_GlyphRun(benchmark::State& state) { WalkAgainstReference(state, GlyphRunContent()); }
BENCHMARK(BM_GlyphRun)->Unit(benchmark::kMillisecond);

}  // namespace
