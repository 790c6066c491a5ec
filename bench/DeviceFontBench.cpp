// The device fonts of a render record on a host with 500 TrueType faces: the host's faces as the font loading
// collects them (every family, then the faces of each), and the whole loading over the sample model's font
// records, against one enumeration of the same 500 families alone. Each face is its own family, as a host's
// fonts mostly are. The "Changed" pair starts each run on a font folder that changed since the last one, so
// that the faces are read from their files again, as for the first printer after fonts were installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "BenchFonts.h"
#include "BenchRoot.h"
#include "host/ddd/DescriptionSource.h"
#include "qvplatform/Platform.h"
#include "render/description/DescriptionData.h"
#include "render/fonts/DeviceFonts.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace {

constexpr int kHostFaces = 500;

struct Setup {
    DescriptionFile ddd;
    DescriptionFile cdd;
    Qvrend::RenderPdev* record = nullptr;
    Setup()
    {
        qvbench::UseRoot();
        qvbench::InstallHostFaces(kHostFaces);
        const std::string folder = qvp::MapPath(u"C:\\Bench");
        std::filesystem::create_directories(folder);
        std::ifstream in(std::string(QV_SOURCE_DIR) + "/models/qvsample/qvsample.json");
        const qvhost::CompiledDescription pair = qvhost::CompileDescription(nlohmann::json::parse(in));
        std::ofstream(folder + "/sample.ddd", std::ios::binary)
            .write(reinterpret_cast<const char*>(pair.ddd.data()), static_cast<std::streamsize>(pair.ddd.size()));
        std::ofstream(folder + "/sample.cdd", std::ios::binary)
            .write(reinterpret_cast<const char*>(pair.cdd.data()), static_cast<std::streamsize>(pair.cdd.size()));
        if (OpenDescriptionPair(u"C:\\Bench\\sample.ddd", &ddd, &cdd) != kDescriptionOk) std::abort();
        record = Qvrend::CreateRenderPdev(nullptr, nullptr);
        if (!record) std::abort();
        record->dddFile = &ddd;
        record->cddFile = &cdd;
    }
};

Setup& TheSetup()
{
    static Setup s;
    return s;
}

int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    return 1;
}

void BM_EnumFontFamiliesChanged(benchmark::State& state)
{
    TheSetup();
    HDC dc = GetDC(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        qvbench::ChangeFontFolder();
        state.ResumeTiming();
        int families = 0;
        EnumFontFamiliesW(dc, nullptr, CountFamily, reinterpret_cast<LPARAM>(&families));
    }
    ReleaseDC(nullptr, dc);
}
BENCHMARK(BM_EnumFontFamiliesChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadDeviceFontsChanged(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        state.PauseTiming();
        qvbench::ChangeFontFolder();
        state.ResumeTiming();
        if (Qvrend::LoadDeviceFonts(s.record) != 1) state.SkipWithError("no device fonts");
        Qvrend::FreeDeviceFonts(s.record);
    }
}
BENCHMARK(BM_LoadDeviceFontsChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EnumFontFamiliesAlone(benchmark::State& state)
{
    TheSetup();
    HDC dc = GetDC(nullptr);
    for (auto _ : state) {
        int families = 0;
        EnumFontFamiliesW(dc, nullptr, CountFamily, reinterpret_cast<LPARAM>(&families));
        if (families != kHostFaces) state.SkipWithError("the host's faces are not all there");
    }
    ReleaseDC(nullptr, dc);
}
BENCHMARK(BM_EnumFontFamiliesAlone)->Unit(benchmark::kMillisecond);

void BM_EnumHostTrueTypeFonts(benchmark::State& state)
{
    TheSetup();
    for (auto _ : state) benchmark::DoNotOptimize(Qvrend::EnumHostTrueTypeFonts());
}
BENCHMARK(BM_EnumHostTrueTypeFonts)->Unit(benchmark::kMillisecond);

void BM_LoadDeviceFonts(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        if (Qvrend::LoadDeviceFonts(s.record) != 1) state.SkipWithError("no device fonts");
        Qvrend::FreeDeviceFonts(s.record);
    }
}
BENCHMARK(BM_LoadDeviceFonts)->Unit(benchmark::kMillisecond);

}  // namespace
