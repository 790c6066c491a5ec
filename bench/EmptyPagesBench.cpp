// The document and page flow of the rendering plug-in on its own: a document of 1,000 empty pages (StartDoc,
// StartPage and SendPage a page, EndDoc) through the print core.
//   BM_EmptyPagesRendered: the sample printer installed by qvhost, its own job set-up from its settings, the job
//   written through the spooler into an output file.
//   BM_EmptyPagesRecorded: the same document on the same printer through the recording plug-in, which writes
//   one line a call into the job.
// items_per_second counts pages. Goal: the rendering plug-in at most 3 times the recording one per page.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchSample.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "windows.h"

namespace {

constexpr int kPages = 1000;

void PrintEmptyPages(benchmark::State& state, const qvp::PrintDeviceOptions& options)
{
    std::string error;
    auto device = qvp::PrintDevice::Open(options, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        bool ok = device->StartDoc(u"Empty", &error);
        for (int page = 0; ok && page < kPages; ++page) ok = device->StartPage(&error) && device->SendPage(&error);
        if (!device->EndDoc(!ok, &error) || !ok) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}

void BM_EmptyPagesRendered(benchmark::State& state)
{
    qvbench::InstallSamplePrinter();
    qvp::PrintDeviceOptions options;
    options.printer = u"QV Sample";
    options.outputFile = u"C:\\bench-empty.out";
    PrintEmptyPages(state, options);
}
BENCHMARK(BM_EmptyPagesRendered)->Unit(benchmark::kMillisecond);

void BM_EmptyPagesRecorded(benchmark::State& state)
{
    qvbench::InstallSamplePrinter();
    qvp::PrintDeviceOptions options;
    options.printer = u"QV Sample";
    options.plugIn = u"qvddirec.dll";
    options.outputFile = u"C:\\bench-recorded.out";
    PrintEmptyPages(state, options);
}
BENCHMARK(BM_EmptyPagesRecorded)->Unit(benchmark::kMillisecond);

}  // namespace
