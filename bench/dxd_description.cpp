// The description cache against parsing: building the sample model's tree from text, reading its
// image file, and the lookups that every feature query makes; the same for a generated description
// of 50,000 lines (a cold parse against the cache load), and the parse of 50,000 top-level features.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

constexpr int kLines = 50000;

// A generated model of kLines lines: features with display names and defaults, each with options
// that carry a block of their own, as a large real model has them.
const std::string& LargePath()
{
    static const std::string path = [] {
        const std::string folder = std::filesystem::path(ImagePath()).parent_path().string();
        std::string text;
        int lines = 0;
        for (int f = 0; lines < kLines; ++f) {
            const std::string feature = "Feature" + std::to_string(f);
            text += "*Feature: " + feature + "\n{\n*DisplayName: \"" + feature + " name\"\n*DefaultOption: O0\n";
            lines += 4;
            for (int o = 0; o < 8 && lines < kLines - 1; ++o) {
                text += "*Option: O" + std::to_string(o) + " { *Command: \"" + feature + "-" + std::to_string(o) +
                        "\" }\n";
                ++lines;
            }
            text += "}\n";
            ++lines;
        }
        std::ofstream(folder + "/large.dxd", std::ios::binary) << text;
        return folder + "/large.dxd";
    }();
    return path;
}

const std::string& LargeImagePath()
{
    static const std::string path = [] {
        Qvpf::CDxdTree tree(qvp::ToUtf16(LargePath()));
        std::unique_ptr<Qvpf::DxdBinaryImage, void (*)(Qvpf::DxdBinaryImage*)> image(Qvpf::BuildBinaryImage(
                                                                                         tree.GetRoot()),
                                                                                     Qvpf::ReleaseBinaryImage);
        const std::string file = LargePath() + "c";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image->bytes.data()),
                   static_cast<std::streamsize>(image->bytes.size()));
        return file;
    }();
    return path;
}

// kLines top-level features without blocks: every entry is looked for among all before it.
const std::string& FlatPath()
{
    static const std::string path = [] {
        const std::string folder = std::filesystem::path(ImagePath()).parent_path().string();
        std::string text;
        for (int f = 0; f < kLines; ++f) text += "*Feature: F" + std::to_string(f) + "\n";
        std::ofstream(folder + "/flat.dxd", std::ios::binary) << text;
        return folder + "/flat.dxd";
    }();
    return path;
}

// A load that finds no cache: the text parsed and flattened into the image the description reads.
void ColdParseLarge(benchmark::State& state)
{
    const std::u16string path = qvp::ToUtf16(LargePath());
    for (auto _ : state) {
        Qvpf::CDxdTree tree(path);
        Qvpf::CDeviceDescription_PlugIn_bin description(Qvpf::BuildBinaryImage(tree.GetRoot()));
        benchmark::DoNotOptimize(description.GetImage());
    }
}
BENCHMARK(ColdParseLarge)->Unit(benchmark::kMillisecond);

// A load that finds a current cache: the image file read and checked.
void CacheLoadLarge(benchmark::State& state)
{
    const std::u16string path = qvp::ToUtf16(LargeImagePath());
    for (auto _ : state) {
        Qvpf::CDeviceDescription_PlugIn_bin description(Qvpf::LoadBinaryImage(path));
        benchmark::DoNotOptimize(description.GetImage());
    }
}
BENCHMARK(CacheLoadLarge)->Unit(benchmark::kMillisecond);

void ParseFlatFeatures(benchmark::State& state)
{
    const std::u16string path = qvp::ToUtf16(FlatPath());
    for (auto _ : state) {
        Qvpf::CDxdTree tree(path);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
}
BENCHMARK(ParseFlatFeatures)->Unit(benchmark::kMillisecond);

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
