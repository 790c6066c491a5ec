// A poster against the same page printed four times: an A4 page of text and graphics (forty lines of text,
// thirty filled and stroked shapes and curves, a clipped image) through the print core and the rendering
// plug-in at the sample printer's resolution, the job written through the spooler into an output file.
//   BM_PosterTwoByTwo: the page once, enlarged over 2 x 2 tiles, each tile a sheet of its own replayed from the
//   one recorded page.
//   BM_FourPagesOneUp: a document of four such pages, one to a sheet.
// Both on one-sided A4. items_per_second counts sheets. Goal: the poster at most 1.2 times the four pages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSample.h"
#include "printpdf/PdfPrint.h"
#include "qvplatform/PrintDevice.h"
#include "support/SamplePdf.h"

namespace {

constexpr int kSheets = 4;

std::string Root() { return std::filesystem::path(qvp::MapPath(u"C:\\probe")).parent_path().parent_path().string(); }

// Runs qvhost in the benchmarks' root; any failure ends the program, since every case would measure nothing.
void Host(const std::string& arguments)
{
    const std::string command =
        "QVPLATFORM_ROOT='" + Root() + "' '" + qvbench::ProgramFolder() + "/qvhost' " + arguments + " >/dev/null";
    if (std::system(command.c_str()) != 0) std::abort();
}

// The sample printer on one-sided A4, and a second printer of the same model that prints posters of 2 x 2 tiles;
// a one-page and a four-page document of the same page.
struct Setup {
    Setup()
    {
        qvbench::InstallSamplePrinter();
        Host("settings 'QV Sample' PaperSize=A4 Duplex=None --scope printer");
        Host("printer add 'QV Poster' --model '" + Root() + "/model'");
        Host("settings 'QV Poster' PaperSize=A4 Duplex=None PageLayout=Poster PosterMode=2x2 --scope printer");
        onePage = Root() + "/poster-one.pdf";
        fourPages = Root() + "/poster-four.pdf";
        const std::string page = qvtest::BusyPageContent(1);
        std::ofstream(onePage, std::ios::binary) << qvtest::MakePdf({page}, 595, 842);
        std::ofstream(fourPages, std::ios::binary) << qvtest::MakePdf({page, page, page, page}, 595, 842);
    }
    std::string onePage, fourPages;
};

const Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void Print(benchmark::State& state, const std::u16string& printer, const std::string& pdf)
{
    qvp::PrintDeviceOptions options;
    options.printer = printer;
    options.outputFile = u"C:\\bench-poster.out";
    std::string error;
    auto device = qvp::PrintDevice::Open(options, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!qvp::pdf::PrintFile(*device, pdf, u"poster.pdf", {}, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSheets);
    state.counters["job_bytes"] =
        static_cast<double>(std::filesystem::file_size(qvp::MapPath(u"C:\\bench-poster.out")));
}

void BM_PosterTwoByTwo(benchmark::State& state) { Print(state, u"QV Poster", TheSetup().onePage); }
BENCHMARK(BM_PosterTwoByTwo)->Unit(benchmark::kMillisecond);

void BM_FourPagesOneUp(benchmark::State& state) { Print(state, u"QV Sample", TheSetup().fourPages); }
BENCHMARK(BM_FourPagesOneUp)->Unit(benchmark::kMillisecond);

}  // namespace
