// The special-pages rule run on the sample model through the real facade, each run with a context made for it
// (the 52 macros evaluated) as the special-pages tab makes one each time it is left:
// - SpecialPagesRulesEmpty: the empty list.
// - SpecialPagesRulesFixed: 2 covers, 250 inserts and 250 exceptions on A4 plain paper, the largest list the
//   record holds; no rule breaks, so every rule that reads its setting reads it for every element of its group.
// - SpecialPagesRulesCustom: the same list with every element on a custom size of 210 x 297 mm (the rules whose
//   lists leave out "SpecifySize" break at the first element; the custom-size rules ask their ranges).
// The reference, SpecialPagesRuleReads, is 100,000 string reads of one rule setting through the facade, about
// the reads the fixed list cannot avoid. Goals: Fixed at most 1.5 x the reference, Custom at most 2 x Fixed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "SampleRenderManager.h"
#include "framework/constraints/CstHandler.h"
#include "framework/facade/DataMgr.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "ui/specialpages/SP_CoverElement.h"
#include "ui/specialpages/SP_ExceptionElement.h"
#include "ui/specialpages/SP_InsertElement.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "ui/specialpages/rules/SpecialPagesRules.h"

namespace {

struct Sample {
    Sample() : render("sprules")
    {
        handler = Qvpf::CCstHandler::Create(render.Manager().GetDeviceDescription(), &render.Manager());
        if (!handler) std::abort();
        data.SetDeviceModelMgr(&render.Manager());
        data.SetCstHandler(handler.get());
        data.RefreshFeatureStates();
    }
    qvbench::SampleRenderManager render;
    std::unique_ptr<Qvpf::CCstHandler> handler;
    Qvpf::CDataMgr data;
};

Sample& TheSample()
{
    static Sample sample;
    return sample;
}

Qvui::CSP_ListViewDisplayInfo& List() { return *Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), 0); }

// 2 covers, 250 inserts and 250 exceptions on the size given (custom sizes 210 x 297 mm).
void Fill(const char* size)
{
    List().ClearElements();
    auto cover = [&](int kind) {
        List().AppendElement(std::make_unique<Qvui::CSP_CoverElement>("Both", size, "White", "Plain", "Blank", "Off",
                                                                      "Millimeter", 2970, 2100, kind, 0));
    };
    cover(Qvui::kSPFrontCover);
    for (int i = 0; i < 250; ++i) {
        List().AppendElement(std::make_unique<Qvui::CSP_ExceptionElement>(size, "White", "Plain", "Millimeter", 2970,
                                                                          2100, 0, "None", 4 * i + 1, 4 * i + 2));
        List().AppendElement(std::make_unique<Qvui::CSP_InsertElement>("After", size, "White", "Plain", "Off",
                                                                       "Millimeter", 1, 4 * i + 3, 2970, 2100, 0));
    }
    cover(Qvui::kSPBackCover);
}

void RunRules(benchmark::State& state)
{
    Qvpf::IDataMgr* data = &TheSample().data;
    for (auto _ : state) {
        Qvui::SPFeatureMacroMap context;
        Qvui::InitSPFeatureMacroMap(&context, data);
        Qvui::EvaluateSpecialPagesRules(context);
    }
    std::string value;
    data->GetOption("SP_CNST_7031", &value);
    if (value != (List().HasElements() ? "True" : "False")) state.SkipWithError("the model lacks the rule settings");
    // The rules the list breaks on the sample, which should be none but the presence rules.
    int broken = 0;
    for (const char* id : Qvui::SPRuleIds()) {
        value.clear();
        data->GetOption(id, &value);
        broken += value == "True";
    }
    state.counters["true"] = broken;
}

void SpecialPagesRuleReads(benchmark::State& state)
{
    Qvpf::IDataMgr* data = &TheSample().data;
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            std::string value;
            data->GetOption("SP_CNST_6624", &value);
            benchmark::DoNotOptimize(value.data());
        }
    }
}
BENCHMARK(SpecialPagesRuleReads)->Unit(benchmark::kMillisecond);

void SpecialPagesRulesEmpty(benchmark::State& state)
{
    TheSample();
    List().ClearElements();
    RunRules(state);
}
BENCHMARK(SpecialPagesRulesEmpty)->Unit(benchmark::kMillisecond);

void SpecialPagesRulesFixed(benchmark::State& state)
{
    TheSample();
    Fill("A4");
    RunRules(state);
}
BENCHMARK(SpecialPagesRulesFixed)->Unit(benchmark::kMillisecond);

void SpecialPagesRulesCustom(benchmark::State& state)
{
    TheSample();
    Fill("SpecifySize");
    RunRules(state);
}
BENCHMARK(SpecialPagesRulesCustom)->Unit(benchmark::kMillisecond);

}  // namespace
