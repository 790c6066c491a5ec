// A job handed through the security-marking library's stand-in for three outputs (the handle, then the library
// marking the job file into each output file), against copying the same job file three times. The job is
// 50 MB of varied bytes in the platform root's temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "framework/swb/SwbClient.h"
#include "host/model/SwbProduct.h"
#include "qvplatform/Platform.h"

namespace {

constexpr size_t kJobBytes = 50u << 20;
constexpr int kOutputs = 3;

// The job file (a Windows path) made once, with the product installed.
const std::string& JobFile()
{
    static const std::string job = [] {
        qvbench::UseRoot();
        std::string error;
        if (!qvhost::InstallSwbProduct(QV_SWB_LIBRARY, &error)) std::abort();
        std::ofstream(qvp::MapPath(qvhost::kSwbAnswersPath), std::ios::trunc) << "[Answers]\nOutputs=3\n";
        std::filesystem::create_directories(qvp::MapPath(u"C:\\Temp"));
        std::vector<char> bytes(kJobBytes);
        uint32_t state = 12345;
        for (char& b : bytes) b = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        std::ofstream(qvp::MapPath(u"C:\\Temp\\job.rkq"), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return std::string("C:\\Temp\\job.rkq");
    }();
    return job;
}

std::string OutputFile(int n) { return "C:\\Temp\\out" + std::to_string(n) + ".rkq"; }

void BM_MarkThreeOutputs(benchmark::State& state)
{
    const std::string& job = JobFile();
    for (auto _ : state) {
        Qvpf::SwbHandle handle = Qvpf::SwbCreateHandle("QV Sample", "QV Sample Printer", "en", 9);
        if (!handle || Qvpf::SwbGetNumOfOutputs(handle) != kOutputs) {
            state.SkipWithError("the stand-in gave no handle or another output count");
            break;
        }
        for (int n = 1; n <= kOutputs; ++n)
            if (Qvpf::SwbAddTM(handle, job.c_str(), OutputFile(n).c_str(), n == 1 ? "" : "ZC000001.ZJ000002", n) != 1)
                state.SkipWithError("the stand-in did not mark an output");
        Qvpf::SwbReleaseHandle(handle);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOutputs * kJobBytes);
}
BENCHMARK(BM_MarkThreeOutputs)->Unit(benchmark::kMillisecond);

void BM_CopyThreeTimes(benchmark::State& state)
{
    const std::string from = qvp::MapPath(qvp::ToUtf16(JobFile()));
    for (auto _ : state)
        for (int n = 1; n <= kOutputs; ++n)
            std::filesystem::copy_file(from, qvp::MapPath(qvp::ToUtf16(OutputFile(n))),
                                       std::filesystem::copy_options::overwrite_existing);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOutputs * kJobBytes);
}
BENCHMARK(BM_CopyThreeTimes)->Unit(benchmark::kMillisecond);

}  // namespace
