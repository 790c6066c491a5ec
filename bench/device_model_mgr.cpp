// The device-model manager on a description of about 600 features with options, beside a Unidrv core of a
// few features of its own: the first Initialize, which builds one feature object per name and the ordered
// feature list, and one GetOption/SetOption pair of a description feature through its feature object.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "framework/model/DeviceModelMgr.h"
#include "host/model/DescriptionSettings.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"

namespace {

constexpr int kFeatures = 600;
constexpr int kOptions = 5;

// Every tenth feature stands for a core feature through "*GPDKeywordMap:"; one of them names a feature that
// the core lacks.
std::string GenerateDescription()
{
    std::string text = "*ModelName: \"Bench\"\n";
    for (int f = 0; f < kFeatures; ++f) {
        text += "*Feature: F" + std::to_string(f) + "\n{\n    *InputType: PickOne\n    *DefaultOption: O0\n";
        if (f % 10 == 0) text += "    *GPDKeywordMap: " + std::string(f == 0 ? "Missing" : "Orientation") + "\n";
        for (int o = 0; o < kOptions; ++o) text += "    *Option: O" + std::to_string(o) + " { *Name: \"Option\" }\n";
        text += "}\n";
    }
    return text;
}

constexpr char kCore[] =
    "*Feature: Orientation { *DefaultOption: PORTRAIT *Option: PORTRAIT { *Name: \"Portrait\" }\n"
    "  *Option: LANDSCAPE_CC90 { *Name: \"Landscape\" } }\n"
    "*Feature: Resolution { *Option: 300dpi { *Name: \"300\" } *Option: 600dpi { *Name: \"600\" } }\n"
    "*Feature: InputBin { *Option: AUTO { *Name: \"Auto\" } *Option: Tray1 { *Name: \"Tray 1\" } }\n";

struct Setup {
    ~Setup()
    {
        uni.Reset();
        core.reset();
        description.reset();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description;
    std::shared_ptr<qvp::PrintCore> core;
    qvp::ComPtr<IPrintCoreHelperUni> uni;
};

// The description and the core, written under a private platform root and loaded once.
Setup& TheSetup()
{
    static Setup s;
    if (s.description) return s;
    std::string folder = (std::filesystem::temp_directory_path() / "qvbench-mgr-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    s.folder = folder;
    qvp::SetRoot(folder + "/root");
    // The files live on the root's drive C, where the system reads Windows paths.
    const std::u16string path = u"C:\\Bench\\model.dxd", core = u"C:\\Bench\\core.gpd";
    std::filesystem::create_directories(qvp::MapPath(u"C:\\Bench"));
    std::ofstream(qvp::MapPath(path), std::ios::binary) << GenerateDescription();
    std::ofstream(qvp::MapPath(core), std::ios::binary) << kCore;
    Qvpf::CDxdTree tree(path);
    s.description = std::make_unique<Qvpf::CDeviceDescription_PlugIn_bin>(Qvpf::BuildBinaryImage(tree.GetRoot()));
    s.description->SetSourcePath(path);
    std::string error;
    s.core = qvp::PrintCore::Open(qvp::CoreKind::Unidrv, core, nullptr, 0, 0, &error);
    if (!s.core) {
        std::fprintf(stderr, "core: %s\n", error.c_str());
        std::abort();
    }
    s.uni.Attach(s.core->CreateUniHelper());
    return s;
}

std::unique_ptr<Qvpf::CDeviceModelMgr> NewManager(Setup& s)
{
    auto manager = std::make_unique<Qvpf::CDeviceModelMgr>();
    manager->SetDeviceDescription(s.description.get());
    manager->SetCoreHelperUni(s.uni.get());
    manager->SetPublicDevmode(s.core->Devmode());
    manager->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(s.description.get()));
    return manager;
}

void BM_FirstInitialize(benchmark::State& state)
{
    Setup& s = TheSetup();
    DWORD listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = NewManager(s);
        state.ResumeTiming();
        if (FAILED(manager->Initialize(1))) std::abort();
        state.PauseTiming();
        PCSTR* names = nullptr;
        manager->EnumFeatures(&names, &listed);
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["features"] = kFeatures;
    state.counters["listed"] = listed;
}
BENCHMARK(BM_FirstInitialize)->Unit(benchmark::kMillisecond);

void BM_GetSetOption(benchmark::State& state)
{
    Setup& s = TheSetup();
    auto manager = NewManager(s);
    if (FAILED(manager->Initialize(1))) std::abort();
    int i = 0;
    static const char* const kChoices[] = {"O1", "O2"};
    for (auto _ : state) {
        PCSTR option = nullptr;
        benchmark::DoNotOptimize(manager->GetOption("F599", &option));
        DWORD result = 0;
        benchmark::DoNotOptimize(manager->SetOption("F599", kChoices[++i & 1], &result));
    }
}
BENCHMARK(BM_GetSetOption);

}  // namespace
