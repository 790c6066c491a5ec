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
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct DirectJob {
    std::unique_ptr<qvp::PrintDevice> device;

    DirectJob()
    {
        qvbench::UseRoot();
        const std::string root =
            std::filesystem::path(qvp::MapPath(u"C:\\probe")).parent_path().parent_path().string();
        const std::string model = root + "/model";
        std::filesystem::copy(std::string(QV_SOURCE_DIR) + "/models/qvsample", model,
                              std::filesystem::copy_options::recursive);
        const std::string add = "QVPLATFORM_ROOT='" + root + "' '" + ProgramFolder() +
                                "/qvhost' printer add 'QV Sample' --model '" + model + "' >/dev/null 2>&1";
        if (std::system(add.c_str()) != 0) std::abort();
        qvp::PrintDeviceOptions options;
        options.printer = u"QV Sample";
        options.spool = true;
        options.outputFile = u"C:\\bench-direct.out";
        std::string error;
        device = qvp::PrintDevice::Open(options, &error);
        if (!device) Fail(error);
        Start();
    }

    [[noreturn]] static void Fail(const std::string& error)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }

    // A job with its first page, whose output has begun as the first drawing begins it (the job's header
    // and the page's set-up are not the image's work), and the private escapes opened.
    void Start()
    {
        std::string error;
        if (!device->StartDoc(u"Bench", &error) || !device->StartPage(&error)) Fail(error);
        Qvrend::RenderPdev* pdev = static_cast<Qvrend::COemPDEVUni*>(device->DevObj()->pdevOEM)->GetRenderPdev();
        if (Qvrend::PrepareDrawing(pdev) != 0) Fail("the job's output cannot begin");
        pdev->escapeOverrides.capabilityVersion = 0x01010701;
        const uint8_t open[8] = {8, 0, 0, 0, 1, 0, 0, 0};
        if (Qvrend::RenderEscape(device->Surface(), Qvrend::kPescPrivateGate, 8, open, 0, nullptr) != 1) std::abort();
    }

    // The job is cancelled: its file goes, as the reference's file does.
    void Restart()
    {
        std::string error;
        if (!device->EndDoc(/*abort=*/true, &error)) Fail(error);
        Start();
    }
};

DirectJob& Job()
{
    static DirectJob job;
    return job;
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
    Job();  // the same platform root, so the same file system as the job's output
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
    DirectJob& job = Job();
    std::vector<std::vector<uint8_t>>& records = Records();
    for (auto _ : state) {
        state.PauseTiming();
        job.Restart();
        state.ResumeTiming();
        uint16_t transfer = 0;
        for (std::vector<uint8_t>& record : records) {
            Put16(record.data() + 24, transfer);
            const int32_t id = Qvrend::RenderEscape(job.device->Surface(), Qvrend::kPescDirectBlt,
                                                    static_cast<uint32_t>(record.size()), record.data(), 0, nullptr);
            if (id <= 0) {
                state.SkipWithError("a chunk was refused");
                return;
            }
            transfer = static_cast<uint16_t>(id);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_DirectImageEscape)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DirectImageEscapeBuildingRecords(benchmark::State& state)
{
    DirectJob& job = Job();
    const std::vector<uint8_t>& image = Image();
    std::vector<uint8_t> record(kHead + kChunk);
    for (auto _ : state) {
        state.PauseTiming();
        job.Restart();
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

}  // namespace
