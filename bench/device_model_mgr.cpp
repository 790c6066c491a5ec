// The device-model manager on a description of about 600 features with options, beside a Unidrv core of a
// few features of its own: the first Initialize, which builds one feature object per name and the ordered
// feature list, and one GetOption/SetOption pair of a description feature through its feature object.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "GeneratedModel.h"
#include "framework/model/DeviceModelMgr.h"

namespace {

void BM_FirstInitialize(benchmark::State& state)
{
    qvbench::GeneratedModel& s = qvbench::GeneratedModel::Get();
    DWORD listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = s.NewManager();
        state.ResumeTiming();
        if (FAILED(manager->Initialize(1))) std::abort();
        state.PauseTiming();
        PCSTR* names = nullptr;
        manager->EnumFeatures(&names, &listed);
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["features"] = qvbench::kGeneratedFeatures;
    state.counters["listed"] = listed;
}
BENCHMARK(BM_FirstInitialize)->Unit(benchmark::kMillisecond);

void BM_GetSetOption(benchmark::State& state)
{
    qvbench::GeneratedModel& s = qvbench::GeneratedModel::Get();
    auto manager = s.NewManager();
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
