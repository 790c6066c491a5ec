// A 10 MB JPEG placed through the direct image escape in chunks of 0xFF00 bytes on a job of the sample printer
// (checked, counted and written behind its image header into the job's output file), against copying its
// bytes. Goal: the escape takes at most twice the copy.
//   The escape's work is to put the image's bytes into the job, whose bytes go to a file: the copy that does
//   the same is BM_WriteImageToFile, the 10 MB written to a file on the same file system in one sequential
//   write (the least any way of getting them there costs). BM_CopyChunks copies the chunks in memory only,
//   which shows what the file system adds.
//   Both start from bytes in memory in the form their call takes: the reference's write takes the image, the
//   escape takes records, the image's chunks each behind its record header, made before the timing as the
//   reference's image is (an application reads each chunk of its file straight behind its header).
//   BM_DirectImageEscapeBuildingRecords also copies each chunk into a record in the timing, as an application
//   that holds the whole image in memory would: it shows that copy's share.
//   Each image is a job of its own, begun before the timing and cancelled after it, as the reference's file is
//   made before its write and deleted after it: both put 10 MB into a fresh file. (A job that held every
//   image of the run would grow by hundreds of megabytes and measure the page cache's growth instead.)
//   Both also start from the same state: the jobs are all begun before the first timing (see DirectJobs), and
//   the records are read through before each timing, as the reference's image is by its previous write.
//   BM_DirectImageEscapeAgainstWrite times the escape and the write in turns and reports the ratio of each pair:
//   on a shared machine the load changes between the separate benchmarks, and with it their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "render/escape/RenderEscape.h"
#include "render/job/DocumentFlow.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace {

constexpr uint32_t kImageBytes = 10u << 20;
constexpr uint32_t kChunk = 0xFF00;
constexpr uint32_t kHead = 112;  // record header, image header, image information

std::string ProgramFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) std::abort();
    return std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path().string();
}

const std::vector<uint8_t>& Image()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes(kImageBytes);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 10));
        return bytes;
    }();
    return image;
}

void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void Put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }

// The record of one chunk in front of its bytes.
void BuildHead(uint8_t* b, uint32_t offset, uint32_t length, uint16_t transfer)
{
    std::memset(b, 0, kHead);
    Put32(b, kHead + length);
    Put32(b + 8, 40);
    Put32(b + 12, kImageBytes);
    Put32(b + 16, offset);
    Put32(b + 20, length);
    Put16(b + 24, transfer);
    Put16(b + 44, 100), Put16(b + 46, 100), Put16(b + 48, 2000), Put16(b + 50, 1500);
    Put16(b + 56, 2000), Put16(b + 58, 1500);
    Put32(b + 60, kHead), Put32(b + 64, 72), Put32(b + 68, 0x00CC0020);
    Put32(b + 72, 40), Put32(b + 76, 2000), Put32(b + 80, 1500), Put16(b + 84, 1), Put16(b + 86, 24);
    Put32(b + 88, 4);
}

// The image's chunks, each behind its record header (transfer id 0; the escape's id goes in at offset 24).
std::vector<std::vector<uint8_t>>& Records()
{
    static std::vector<std::vector<uint8_t>> records = [] {
        const std::vector<uint8_t>& image = Image();
        std::vector<std::vector<uint8_t>> all;
        for (uint32_t offset = 0; offset < kImageBytes; offset += kChunk) {
            const uint32_t length = std::min(kChunk, kImageBytes - offset);
            std::vector<uint8_t>& record = all.emplace_back(kHead + length);
            BuildHead(record.data(), offset, length, 0);
            std::memcpy(record.data() + kHead, image.data() + offset, length);
        }
        return all;
    }();
    return records;
}

// Reads the bytes through, as the application that is about to send them has just written them: the reference
// rewrites the same image in a loop with nothing in between, so its image is as warm as the caches allow.
template <typename Bytes>
void Warm(const Bytes& bytes)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 64) sum += bytes[i];
    benchmark::DoNotOptimize(sum);
}
void Warm(const std::vector<std::vector<uint8_t>>& records)
{
    for (const std::vector<uint8_t>& record : records) Warm(record);
}

// The sample printer, installed once in the program's root.
void InstallPrinter()
{
    static const bool installed = [] {
        qvbench::UseRoot();
        const std::string root =
            std::filesystem::path(qvp::MapPath(u"C:\\probe")).parent_path().parent_path().string();
        const std::string model = root + "/model";
        std::filesystem::copy(std::string(QV_SOURCE_DIR) + "/models/qvsample", model,
                              std::filesystem::copy_options::recursive);
        const std::string add = "QVPLATFORM_ROOT='" + root + "' '" + ProgramFolder() +
                                "/qvhost' printer add 'QV Sample' --model '" + model + "' >/dev/null 2>&1";
        return std::system(add.c_str()) == 0;
    }();
    if (!installed) std::abort();
}

[[noreturn]] void Fail(const std::string& error)
{
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
}

// A job on a device context of its own, with its first page, whose output has begun as the first drawing
// begins it (the job's header and the page's set-up are not the image's work), and the private escapes opened.
struct DirectJob {
    std::unique_ptr<qvp::PrintDevice> device;

    DirectJob()
    {
        InstallPrinter();
        qvp::PrintDeviceOptions options;
        options.printer = u"QV Sample";
        options.spool = true;
        options.outputFile = u"C:\\bench-direct.out";
        std::string error;
        device = qvp::PrintDevice::Open(options, &error);
        if (!device) Fail(error);
        if (!device->StartDoc(u"Bench", &error) || !device->StartPage(&error)) Fail(error);
        Qvrend::RenderPdev* pdev = static_cast<Qvrend::COemPDEVUni*>(device->DevObj()->pdevOEM)->GetRenderPdev();
        if (Qvrend::PrepareDrawing(pdev) != 0) Fail("the job's output cannot begin");
        pdev->escapeOverrides.capabilityVersion = 0x01010701;
        const uint8_t open[8] = {8, 0, 0, 0, 1, 0, 0, 0};
        if (Qvrend::RenderEscape(device->Surface(), Qvrend::kPescPrivateGate, 8, open, 0, nullptr) != 1) std::abort();
    }

    // The job is cancelled: its file goes, as the reference's file does.
    void Cancel()
    {
        std::string error;
        if (!device->EndDoc(/*abort=*/true, &error)) Fail(error);
    }
};

// One job for each timed image, all begun before the first timing: a job's start (its device context, its
// plug-ins, its spooler record) is not the image's work, and done right before the timing it would leave the
// image to run in the state it leaves behind, where the reference's write runs right after its last file
// was deleted. The image of iteration k goes into job k; job k - 1 is cancelled (its file deleted) before it,
// as the reference's previous file is deleted before its write.
class DirectJobs {
public:
    explicit DirectJobs(benchmark::State& state)
    {
        for (benchmark::IterationCount i = 0; i < state.max_iterations; ++i)
            jobs_.push_back(std::make_unique<DirectJob>());
    }
    DirectJob& Next()
    {
        if (next_ > 0) jobs_[next_ - 1]->Cancel();
        if (next_ >= jobs_.size()) std::abort();
        return *jobs_[next_++];
    }

private:
    std::vector<std::unique_ptr<DirectJob>> jobs_;
    size_t next_ = 0;
};

// Sends the image's records through the escape into the job: false when a chunk is refused.
bool SendImage(DirectJob& job, std::vector<std::vector<uint8_t>>& records)
{
    uint16_t transfer = 0;
    for (std::vector<uint8_t>& record : records) {
        Put16(record.data() + 24, transfer);
        const int32_t id = Qvrend::RenderEscape(job.device->Surface(), Qvrend::kPescDirectBlt,
                                                static_cast<uint32_t>(record.size()), record.data(), 0, nullptr);
        if (id <= 0) return false;
        transfer = static_cast<uint16_t>(id);
    }
    return true;
}

// Wall-clock and CPU time of this thread, in milliseconds.
struct Times {
    double wall = 0, cpu = 0;

    static Times Now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                    .count(),
                cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6};
    }
    Times operator-(const Times& start) const { return {wall - start.wall, cpu - start.cpu}; }
};

// Writes the image to a file of its own, made before the timing and deleted after it (as the reference's is).
Times WriteImage(const char16_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) std::abort();
    const Times start = Times::Now();
    DWORD put = 0;
    if (!WriteFile(file, Image().data(), kImageBytes, &put, nullptr) || put != kImageBytes) std::abort();
    const Times taken = Times::Now() - start;
    if (!CloseHandle(file) || !DeleteFileW(path)) std::abort();
    return taken;
}

// The first few dozen images a program sends through the escape take up to several times as long as the later
// ones, in CPU time as much as in wall time, while the write is steady from its second time on: left in, they
// would fill the first repetitions of whichever escape benchmark runs first. Before the first timing, images go
// through jobs of their own and through files of their own, untimed, as many as that takes here.
void WarmUp()
{
    static const bool warm = [] {
        for (int i = 0; i < 32; ++i) {
            DirectJob job;
            if (!SendImage(job, Records())) return false;
            job.Cancel();
            WriteImage(u"C:\\bench-warm.out");
        }
        return true;
    }();
    if (!warm) std::abort();
}

void BM_CopyChunks(benchmark::State& state)
{
    const std::vector<uint8_t>& image = Image();
    std::vector<uint8_t> record(kHead + kChunk), out(kImageBytes);
    for (auto _ : state) {
        for (uint32_t offset = 0; offset < kImageBytes; offset += kChunk) {
            const uint32_t length = std::min(kChunk, kImageBytes - offset);
            BuildHead(record.data(), offset, length, 0);
            std::memcpy(record.data() + kHead, image.data() + offset, length);
            std::memcpy(out.data() + offset, record.data() + kHead, length);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_CopyChunks)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_WriteImageToFile(benchmark::State& state)
{
    WarmUp();  // the same platform root, so the same file system as the job's output
    const std::vector<uint8_t>& image = Image();
    const char16_t* path = u"C:\\bench-copy.out";
    for (auto _ : state) {
        state.PauseTiming();
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) std::abort();
        state.ResumeTiming();
        DWORD put = 0;
        if (!WriteFile(file, image.data(), kImageBytes, &put, nullptr) || put != kImageBytes) std::abort();
        state.PauseTiming();
        if (!CloseHandle(file) || !DeleteFileW(path)) std::abort();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_WriteImageToFile)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DirectImageEscape(benchmark::State& state)
{
    WarmUp();
    std::vector<std::vector<uint8_t>>& records = Records();
    DirectJobs jobs(state);
    for (auto _ : state) {
        state.PauseTiming();
        DirectJob& job = jobs.Next();
        Warm(records);
        state.ResumeTiming();
        if (!SendImage(job, records)) {
            state.SkipWithError("a chunk was refused");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_DirectImageEscape)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DirectImageEscapeBuildingRecords(benchmark::State& state)
{
    WarmUp();
    const std::vector<uint8_t>& image = Image();
    std::vector<uint8_t> record(kHead + kChunk);
    DirectJobs jobs(state);
    for (auto _ : state) {
        state.PauseTiming();
        DirectJob& job = jobs.Next();
        Warm(image);
        state.ResumeTiming();
        uint16_t transfer = 0;
        for (uint32_t offset = 0; offset < kImageBytes; offset += kChunk) {
            const uint32_t length = std::min(kChunk, kImageBytes - offset);
            BuildHead(record.data(), offset, length, transfer);
            std::memcpy(record.data() + kHead, image.data() + offset, length);
            const int32_t id = Qvrend::RenderEscape(job.device->Surface(), Qvrend::kPescDirectBlt, kHead + length,
                                                    record.data(), 0, nullptr);
            if (id <= 0) {
                state.SkipWithError("a chunk was refused");
                return;
            }
            transfer = static_cast<uint16_t>(id);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_DirectImageEscapeBuildingRecords)->Unit(benchmark::kMillisecond)->Iterations(8);

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The escape and the reference's write in turns, each pair a few milliseconds apart, so that both meet the same
// load on a shared machine (the separate benchmarks above run seconds apart, and a change of load between them
// moves their ratio). Each starts as in its own benchmark: a fresh file (a job begun before the timing), the
// previous one deleted, its bytes read through. The time is the escape's; "ratio" is the median over the
// pairs of escape / write in wall-clock time, "cpu_ratio" in the thread's CPU time (which leaves out the time
// another program on the same core takes: the escape, the longer of the two, is more often cut by it),
// "write_ms" and "escape_ms" the wall-clock medians of each.
void BM_DirectImageEscapeAgainstWrite(benchmark::State& state)
{
    WarmUp();
    const std::vector<uint8_t>& image = Image();
    std::vector<std::vector<uint8_t>>& records = Records();
    DirectJobs jobs(state);
    std::vector<double> writes, escapes, ratios, cpuRatios;
    for (auto _ : state) {
        Warm(image);
        const Times write = WriteImage(u"C:\\bench-copy.out");

        DirectJob& job = jobs.Next();
        Warm(records);
        const Times start = Times::Now();
        if (!SendImage(job, records)) {
            state.SkipWithError("a chunk was refused");
            return;
        }
        const Times escape = Times::Now() - start;
        state.SetIterationTime(escape.wall / 1000);
        writes.push_back(write.wall), escapes.push_back(escape.wall);
        ratios.push_back(escape.wall / write.wall), cpuRatios.push_back(escape.cpu / write.cpu);
    }
    state.counters["write_ms"] = Median(writes);
    state.counters["escape_ms"] = Median(escapes);
    state.counters["ratio"] = Median(ratios);
    state.counters["cpu_ratio"] = Median(cpuRatios);
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_DirectImageEscapeAgainstWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);

}  // namespace
