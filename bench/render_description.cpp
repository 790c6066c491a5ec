// Opening the sample model's render description pair and reading every record of it (with the texts that
// refer to the model's resource library), against reading the two files' bytes into memory. The ratio of the
// two times is the figure of interest (goal: at most 10).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/util/QvFile.h"
#include "host/ddd/DescriptionSource.h"
#include "qvplatform/Platform.h"
#include "render/description/DescriptionData.h"
#include "render/description/DescriptionReader.h"

namespace {

// The sample pair, compiled from its source, with the model's resource library beside it under a root of its
// own; answers the ".ddd"'s Windows path.
const std::u16string& SamplePair()
{
    static const std::u16string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "qvbench-ddd-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        qvp::SetRoot(folder + "/root");
        const std::filesystem::path sample = std::filesystem::path(QV_SOURCE_DIR) / "models/qvsample";
        std::ifstream in(sample / "qvsample.json");
        const qvhost::CompiledDescription pair = qvhost::CompileDescription(nlohmann::json::parse(in));
        const std::filesystem::path target = qvp::MapPath(u"C:\\Model");
        std::filesystem::create_directories(target);
        std::ofstream(target / "qvsample.ddd", std::ios::binary)
            .write(reinterpret_cast<const char*>(pair.ddd.data()), static_cast<std::streamsize>(pair.ddd.size()));
        std::ofstream(target / "qvsample.cdd", std::ios::binary)
            .write(reinterpret_cast<const char*>(pair.cdd.data()), static_cast<std::streamsize>(pair.cdd.size()));
        std::filesystem::copy_file(sample / "qvsample_res.json", target / "qvsample_res.dll");
        return std::u16string(u"C:\\Model\\qvsample.ddd");
    }();
    return path;
}

void ReadPairBytes(benchmark::State& state)
{
    const std::u16string ddd = SamplePair();
    const std::u16string cdd = ddd.substr(0, ddd.size() - 3) + u"cdd";
    for (auto _ : state) {
        for (const std::u16string& path : {ddd, cdd}) {
            Qvpf::CQvFile file;
            if (!file.Open(path, Qvpf::CQvFile::kRead)) std::abort();
            std::vector<BYTE> bytes(file.GetSize());
            benchmark::DoNotOptimize(file.Read(bytes.data(), static_cast<DWORD>(bytes.size())));
        }
    }
}
BENCHMARK(ReadPairBytes);

void OpenPairAndReadEveryRecord(benchmark::State& state)
{
    const std::u16string& path = SamplePair();
    int64_t records = 0;
    for (auto _ : state) {
        DescriptionFile ddd, cdd;
        if (OpenDescriptionPair(path, &ddd, &cdd) != kDescriptionOk) std::abort();
        for (WORD type : {kDescriptionBinType, kDescriptionMediaType, kDescriptionSizePairType, kDescriptionPaperType,
                          kDescriptionFontType}) {
            for (WORD position = 1;; ++position) {
                DescriptionRecord* record = nullptr;
                const WORD s = ReadDescriptionRecord(TRUE, &ddd, &cdd, type, position, &record);
                if (s == kDescriptionNotFound) break;
                if (s != kDescriptionOk) std::abort();
                benchmark::DoNotOptimize(record);
                FreeDescriptionRecord(&record, -1);
                ++records;
            }
        }
        CloseDescriptionFile(&cdd);
        CloseDescriptionFile(&ddd);
    }
    state.counters["records"] = benchmark::Counter(static_cast<double>(records) / state.iterations());
}
BENCHMARK(OpenPairAndReadEveryRecord);

}  // namespace
