// "Defaults for all" on the generated model of 600 features, every one kept with the settings: the command
// (which filters the features by their attributes and resets those that differ, then resolves the document
// sheet's opening rules) against the plain loop it stands for, which sets each feature to its default through
// the data manager with constraint resolution. Before each run every feature is moved off its default.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GeneratedModel.h"
#include "ui/commands/UICmd_Default.h"

namespace {

struct Fixture : qvbench::GeneratedData {
    Fixture() : GeneratedData("    *OEMDataType: PRINTERDATA\n")
    {
        if (FAILED(data.EnumFeatures(&features))) std::abort();
    }

    void MoveAway()
    {
        for (const std::string& feature : features) data.SetOption(feature, std::string("O1"));
    }

    std::vector<std::string> features;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// How many of the features are off their default now.
int CountChanged(Fixture& f)
{
    int changed = 0;
    for (const std::string& feature : f.features) {
        std::string option;
        if (SUCCEEDED(f.data.GetOption(feature, &option)) && option == "O1") ++changed;
    }
    return changed;
}

void BM_DefaultAll(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.MoveAway();
        state.ResumeTiming();
        Qvpf::CUICmd_DefaultAll(&f.data, Qvpf::SheetKind_Document, "TAB_T013_Basic").Execute();
    }
    state.counters["left"] = CountChanged(f);
}
BENCHMARK(BM_DefaultAll)->Unit(benchmark::kMillisecond);

// The reference: each feature's default read and set through the constraint engine.
void BM_PlainLoop(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.MoveAway();
        state.ResumeTiming();
        for (const std::string& feature : f.features) {
            std::vector<std::string> defaults;
            if (SUCCEEDED(f.data.GetFeatureAttribute(feature, "DefaultOption", &defaults)) && !defaults.empty())
                f.data.SolveConstraintAction(feature, defaults.front(), f.handler.get());
        }
    }
    state.counters["left"] = CountChanged(f);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
