// The description cache against parsing: building the sample model's tree from text, reading its
// image file, and the lookups that every feature query makes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"

namespace {

// The sample model of the source tree this file belongs to.
std::string SamplePath()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "models/qvsample/qvsample.dxd").string();
}

const std::string& ImagePath()
{
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "qvbench-dxd-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        qvp::SetRoot(folder + "/root");
        Qvpf::CDxdTree tree(qvp::ToUtf16(SamplePath()));
        std::unique_ptr<Qvpf::DxdBinaryImage, void (*)(Qvpf::DxdBinaryImage*)> image(
            Qvpf::BuildBinaryImage(tree.GetRoot()), Qvpf::ReleaseBinaryImage);
        std::ofstream(folder + "/sample.dxdc", std::ios::binary)
            .write(reinterpret_cast<const char*>(image->bytes.data()), static_cast<std::streamsize>(image->bytes.size()));
        return folder + "/sample.dxdc";
    }();
    return path;
}

void ParseAndBuild(benchmark::State& state)
{
    ImagePath();
    for (auto _ : state) {
        Qvpf::CDxdTree tree(qvp::ToUtf16(SamplePath()));
        Qvpf::ReleaseBinaryImage(Qvpf::BuildBinaryImage(tree.GetRoot()));
    }
}
BENCHMARK(ParseAndBuild);

void LoadCacheFile(benchmark::State& state)
{
    const std::u16string path = qvp::ToUtf16(ImagePath());
    for (auto _ : state) Qvpf::ReleaseBinaryImage(Qvpf::LoadBinaryImage(path));
}
BENCHMARK(LoadCacheFile);

void FeatureLookups(benchmark::State& state)
{
    Qvpf::CDeviceDescription_PlugIn_bin description(Qvpf::LoadBinaryImage(qvp::ToUtf16(ImagePath())));
    for (auto _ : state) {
        Qvpf::DxdNode feature;
        description.FindNode(nullptr, &feature, "*Feature:", "Duplex");
        const char* value = nullptr;
        DWORD size = 0;
        description.GetAttribute(&feature, &value, &size, "*DefaultOption:", 0);
        const char* const* options = nullptr;
        DWORD count = 0;
        description.EnumValues(&feature, &options, &count, "*Option:", false);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(options);
    }
}
BENCHMARK(FeatureLookups);

}  // namespace
