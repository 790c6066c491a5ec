// A tree page's refresh after one selection change, on the generated model of 600 features: a page of 300 list
// items (as the advanced page shows the unplaced features), refreshed through the constraint engine after one
// feature changed. The reference is the engine's share alone in the same run: the feature states, then the
// option states of the same 300 features. The generated model has no rules, so that the page of the first pair
// asks for no item's option states (the handler tells it no rule gives any); the second pair runs on a handler
// that flags every feature as ruled, so that the page asks the engine for every list item's option states, as
// on a model whose rules reach every feature it shows: the refresh and the reference then do the same engine
// work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GeneratedModel.h"
#include "framework/constraints/CstHandler.h"
#include "framework/facade/DataMgr.h"
#include "ui/display/DspTreeTab.h"
#include "ui/sheet/SystemUIInfo.h"

namespace {

constexpr size_t kItems = 300;

// The facade without a layout: the page sits at level 1 and the detail node that places the unplaced features
// right below it, so that the items are at the tree's top.
class BenchDataMgr : public Qvpf::CDataMgr {
public:
    int GetLayoutLevel(const std::string& name) override { return name == "ND_T007_Detail" ? 2 : 1; }
};

class BenchTreePage : public Qvui::CDspTreeTab {
public:
    using CDspTreeTab::CDspTreeTab;
    void CreatePageSubclass(HWND) override {}
};

// The engine with every feature flagged as one that rules may give option states. Only the flags are its own
// (they never change, so that the engine's number for its slot answers still holds for them): the page's calls of
// the states (feature and option states) reach the engine's own code, as the reference's do.
class EveryFeatureRuledHandler : public Qvpf::CCstHandler {
public:
    using CCstHandler::CCstHandler;
    void GetOptionRuleFlags(const int* /*slots*/, size_t count, uint8_t* ruled) override
    {
        std::fill(ruled, ruled + count, uint8_t{1});
    }
};

struct Fixture {
    explicit Fixture(bool everyFeatureRuled)
    {
        qvbench::GeneratedModel& model = qvbench::GeneratedModel::Get();
        manager = model.NewManager();
        if (FAILED(manager->Initialize(1))) std::abort();
        if (everyFeatureRuled) {
            handler = std::make_unique<EveryFeatureRuledHandler>(model.description.get());
            handler->Init(manager.get());
        } else {
            handler = Qvpf::CCstHandler::Create(model.description.get(), manager.get());
        }
        if (!handler) std::abort();
        data.SetDeviceModelMgr(manager.get());
        data.SetCstHandler(handler.get());
        std::vector<std::string> all;
        if (FAILED(data.EnumFeatures(&all)) || all.size() < kItems) std::abort();
        // Description features only: the first 300 of the model's list.
        features.assign(all.begin(), all.begin() + kItems);
        context = std::make_unique<Qvui::CSystemUIInfo>(nullptr, &parameters, nullptr, Qvui::kDocumentSheet);
        page = std::make_unique<BenchTreePage>(context.get(), &data, "TAB_T007_Advanced", true);
        page->AddFeatureItems(features);
        if (page->GetItems().size() != kItems) std::abort();
        page->RefreshItems();
    }
    ~Fixture()
    {
        page.reset();
        handler.reset();
        manager.reset();
    }

    // One selection change: the first feature between two of its options.
    void Change()
    {
        data.SetOption(features.front(), std::string(flip ? "O1" : "O2"));
        flip = !flip;
    }

    OEMUIPSPARAM parameters{};
    std::unique_ptr<Qvpf::CDeviceModelMgr> manager;
    std::unique_ptr<Qvpf::CCstHandler> handler;
    BenchDataMgr data;
    std::vector<std::string> features;
    std::unique_ptr<Qvui::CSystemUIInfo> context;
    std::unique_ptr<BenchTreePage> page;
    bool flip = false;
};

Fixture& TheFixture()
{
    static Fixture fixture(false);
    return fixture;
}

Fixture& TheRuledFixture()
{
    static Fixture fixture(true);
    return fixture;
}

// Each round's change lies outside the measured time. The time is taken around the measured work alone, by a
// steady clock: pausing the benchmark's own timer around the change costs two reads of the thread's CPU
// clock per round, system calls that took more time than the engine's share itself on this machine and
// would add the same to both figures.
template <class Work>
void TimeRounds(benchmark::State& state, Fixture& f, Work work)
{
    for (auto _ : state) {
        f.Change();
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// The page's refresh, and the reference: the engine's work of the same refresh.
void TimeRefresh(benchmark::State& state, Fixture& f)
{
    TimeRounds(state, f, [&] { benchmark::DoNotOptimize(f.page->RefreshItems()); });
    state.counters["items"] = static_cast<double>(f.page->GetItems().size());
}

void TimeEngineShare(benchmark::State& state, Fixture& f)
{
    TimeRounds(state, f, [&] { qvbench::RefreshEngineStates(*f.handler, f.features); });
}

void BM_TreeRefreshItems(benchmark::State& state) { TimeRefresh(state, TheFixture()); }
BENCHMARK(BM_TreeRefreshItems)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EngineShare(benchmark::State& state) { TimeEngineShare(state, TheFixture()); }
BENCHMARK(BM_EngineShare)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same pair with the option states of every list item asked for.
void BM_TreeRefreshItemsEveryFeatureRuled(benchmark::State& state) { TimeRefresh(state, TheRuledFixture()); }
BENCHMARK(BM_TreeRefreshItemsEveryFeatureRuled)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EngineShareEveryFeatureRuled(benchmark::State& state) { TimeEngineShare(state, TheRuledFixture()); }
BENCHMARK(BM_EngineShareEveryFeatureRuled)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
