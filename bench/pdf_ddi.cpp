// What turning a document into DDI calls costs: a 20-page PDF of text and graphics (forty lines of text, thirty
// filled and stroked rectangles, thirty curves and a clipped image a page) printed through the print core onto a
// Letter page at 600 dpi with the recording plug-in, which receives every call and writes one line for it.
// items_per_second counts pages.
#include <benchmark/benchmark.h>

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

}  // namespace
