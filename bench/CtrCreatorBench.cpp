// The control creator.
// - NamedMiss/0 and NamedMiss/400: a name without a row of its own looked up among no rows and among 400
//   generated rows (the map is built once, before the loop). Goal: the same cost either way, under 1 µs.
// - BindPage60: a page of 60 controls on the generated model of 600 features (40 combo boxes, 10 static texts,
//   5 buttons, 5 radio groups of 3 buttons): the page's window made from its template, its controls created by
//   the creator from the layout, initialised and shown with their first refresh, then the window destroyed.
//   PageWindow60 is the same page's window made and destroyed without controls, the reference in the same run.
//   Goal: binding (the difference) at most 2 x the reference.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ControlsPage.h"
#include "ui/controls/CtrlBase.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "ui/display/DspTab.h"
#include "ui/display/MsgInfo.h"
#include "ui/sheet/SystemUIInfo.h"
#include "windows.h"

namespace {

Qvui::CCtrlBase* NeverMade(const Qvui::NamedControlArgs&) { return nullptr; }

void NamedMiss(benchmark::State& state)
{
    std::vector<Qvui::NamedControlRow> rows;
    static std::vector<std::string> names;
    names.clear();
    names.reserve(static_cast<size_t>(state.range(0)));
    for (int i = 0; i < state.range(0); ++i)
        names.push_back("CMB_D" + std::to_string(100 + i % 900) + "_Row" + std::to_string(i));
    for (int i = 0; i < state.range(0); ++i)
        rows.push_back({names[static_cast<size_t>(i)].c_str(), 1 + i % 57, false, NeverMade});
    const Qvui::CNamedControlTable table(rows);
    Qvui::CCtrCreator creator(nullptr, nullptr);
    const std::string missing = "CMB_T001_PaperSizeNotNamed";
    const std::string owner = "TAB_T013_Basic";
    for (auto _ : state)
        benchmark::DoNotOptimize(creator.CreateNamedControlFrom(table, missing, nullptr, owner, nullptr));
}
BENCHMARK(NamedMiss)->Arg(0)->Arg(400)->Unit(benchmark::kNanosecond);

using namespace qvbench;

constexpr char kPage[] = "CTAB_C901_Controls";

struct Fixture : BasicGeneratedData<LayoutDataMgr> {
    Fixture()
    {
        AddControlsLayout(data, "C901_", kPage);
        module = LoadControlsBundle(u"bind.dll");
        if (!module) std::abort();
        context = std::make_unique<Qvui::CSystemUIInfo>(nullptr, &parameters, nullptr, Qvui::kDocumentSheet);
        context->SetPermission(true);
        owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    }

    OEMUIPSPARAM parameters{};
    HMODULE module = nullptr;
    std::unique_ptr<Qvui::CSystemUIInfo> context;
    HWND owner = nullptr;
};

Fixture& TheFixture()
{
    static Fixture* fixture = new Fixture;
    return *fixture;
}

void PageWindow60(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        Qvui::CDspPropPage page(f.context.get(), &f.data, kPage, true);
        HWND window = qvbench::CreatePageWindow(f.module, f.owner, &page);
        if (!window) return state.SkipWithError("the page was not made");
        DestroyWindow(window);
        RunQueue();
    }
}
BENCHMARK(PageWindow60)->Unit(benchmark::kMillisecond);

void BindPage60(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        Qvui::CDspPropPage page(f.context.get(), &f.data, kPage, true);
        HWND window = qvbench::CreatePageWindow(f.module, f.owner, &page);
        if (!window) return state.SkipWithError("the page was not made");
        page.CreateControls();
        if (page.Controls().size() != kCombos + kTexts + kButtons + kGroups)
            return state.SkipWithError("the creator did not make every control");
        Qvui::CMsgInfo init(WM_INITDIALOG, 0, 0, window);
        for (const auto& control : page.Controls()) control->InitControl(init);
        RunQueue();
        DestroyWindow(window);
        RunQueue();
    }
}
BENCHMARK(BindPage60)->Unit(benchmark::kMillisecond);

}  // namespace
