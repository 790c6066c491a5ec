// The constraint engine on a description of the size a large printer model has (about 300 arrays with
// 1,500 entries over 60 features): one page refresh of the user interface (the feature states, then the
// option states of every feature) and the resolution of one change. Then the growth of the cost with the
// size of descriptions built to branch: a chain of follow-ups and a chain of macros.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdBinaryImage.h"
#include "framework/description/DxdTree.h"
#include "host/model/DescriptionModelMgr.h"
#include "qvplatform/Platform.h"

namespace {

constexpr int kFeatures = 60;
constexpr int kOptions = 6;
constexpr int kArrays = 300;

std::string Name(char prefix, int number)
{
    std::string name(1, prefix);
    name += std::to_string(number);
    return name;
}
std::string Feature(int i) { return Name('F', i % kFeatures); }
std::string Option(int i) { return Name('O', i % kOptions); }

// Every array has five entries: one result entry whose action cycles through the kinds, three option
// conditions, and a fifth entry that is by turns a paper-size comparison, a macro target, a whole-feature
// state or another condition. Conditions that name the default option O0 hold at first, so that some
// arrays are active and others are not, as in a real model.
std::string GenerateDescription(int* entries)
{
    std::string text = "*ModelName: \"Benchmark\"\n";
    text += "*Feature: PaperSize\n{\n    *InputType: PickOne\n    *DefaultOption: A4\n";
    const char* papers[][2] = {{"A4", "(2100,2970)"}, {"A5", "(1480,2100)"}, {"A3", "(2970,4200)"},
                               {"Letter", "(2159,2794)"}, {"Envelope", "(1100,2200)"}};
    for (const auto& paper : papers)
        text += std::string("    *Option: ") + paper[0] + "\n    {\n        *PaperDimension: " + paper[1] + "\n    }\n";
    text += "}\n";
    for (int f = 0; f < kFeatures; ++f) {
        text += "*Feature: " + Feature(f) + "\n{\n    *InputType: PickOne\n    *DefaultOption: O0\n";
        for (int o = 0; o < kOptions; ++o) text += "    *Option: " + Option(o) + "\n";
        text += "}\n";
    }
    text += "*ConstraintMacro: Allowed\n{\n    *Switch: PaperSize\n    {\n        *Case: LIST(A5,Envelope)\n"
            "        {\n            *Return: LIST(O0,O1)\n        }\n    }\n    *Return: LIST(O0,O1,O2,O3)\n}\n";

    const char* actions[] = {"SILENTCHANGE", "NOTALLOW", "DIMOUT", "CHANGE", "MARKED", "HIDE", "SELECTION"};
    *entries = 0;
    for (int a = 0; a < kArrays; ++a) {
        text += std::string(a % 10 == 9 ? "*ForcedConstraintsArray: " : "*ConstraintsArray: ") + "A" +
                std::to_string(a) + "\n{\n";
        const std::string action = actions[a % 7];
        const bool change = action == "SILENTCHANGE" || action == "CHANGE" || action == "SELECTION";
        // The five arrays of one feature name five different options of it; a change item names the
        // subject of the array 21 further on, which has the same action and is active alike, so that
        // changes follow each other in chains.
        const int round = a / kFeatures;
        const std::string items = change ? Feature(a + 21) + "." + Option((a + 21) / kFeatures + 1) : "NONE";
        text += "    *Constraint: LIST(" + Feature(a) + "." + Option(round + 1) + "," + action + "," + items + ")\n";
        for (int c = 1; c <= 3; ++c) {
            // One array in three has conditions that all hold with the defaults.
            const std::string first = a % 3 == 0 ? "O0" : Option(a + c);
            text += "    *Constraint: LIST(" + Feature(a + 11 * c) + ".LIST(" + first + "," + Option(a + c + 2) +
                    "),NORMAL,NONE)\n";
        }
        switch (a % 4) {
        case 0:
            text += "    *Constraint: LIST(PaperSize^>=WIDTH(182000),NORMAL,NONE)\n";
            break;
        case 1:
            text += "    *Constraint: LIST(" + Feature(a + 5) + ".@Allowed,NORMAL,NONE)\n";
            break;
        case 2:
            text += "    *Constraint: LIST(" + Feature(a + 5) + ",DIMOUT,NONE)\n";
            break;
        default:
            text += "    *Constraint: LIST(" + Feature(a + 5) + ".!" + Option(a + 4) + ",NORMAL,NONE)\n";
            break;
        }
        text += "}\n";
        *entries += 5;
    }
    return text;
}

struct Engine {
    // The private root goes with the engine, once nothing reads it any more.
    ~Engine()
    {
        handler.reset();
        manager.reset();
        description.reset();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description;
    std::unique_ptr<qvhost::DescriptionModelMgr> manager;
    std::unique_ptr<Qvpf::CCstHandler> handler;
    std::vector<std::string> features;
    int entries = 0;
};

// The description is written under a private platform root and loaded as the loader builds it.
void Load(Engine& e, const std::string& text)
{
    std::string folder = (std::filesystem::temp_directory_path() / "qvbench-cst-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    e.folder = folder;
    qvp::SetRoot(folder + "/root");
    const std::string path = folder + "/model.dxd";
    std::ofstream(path, std::ios::binary) << text;
    Qvpf::CDxdTree tree(qvp::ToUtf16(path));
    e.description = std::make_unique<Qvpf::CDeviceDescription_PlugIn_bin>(Qvpf::BuildBinaryImage(tree.GetRoot()));
    e.description->SetSourcePath(qvp::ToUtf16(path));
    e.manager = std::make_unique<qvhost::DescriptionModelMgr>(e.description.get(), nullptr);
    if (FAILED(e.manager->Initialize(1))) std::abort();
    e.handler = Qvpf::CCstHandler::Create(e.description.get(), e.manager.get());
    e.manager->EnumFeatures(&e.features);
}

Engine& TheEngine()
{
    static Engine e;
    if (!e.handler) {
        int entries = 0;
        const std::string text = GenerateDescription(&entries);
        Load(e, text);
        e.entries = entries;
    }
    return e;
}

void Counters(benchmark::State& state, const Engine& engine)
{
    state.counters["arrays"] = kArrays;
    state.counters["entries"] = engine.entries;
    state.counters["features"] = static_cast<double>(engine.features.size());
}

void PageRefresh(benchmark::State& state)
{
    Engine& engine = TheEngine();
    for (auto _ : state) {
        engine.handler->RefreshFeatureStates();
        for (const auto& feature : engine.features) {
            Qvpf::CCstOptionsInfo options;
            engine.handler->CollectOptionStates(nullptr, 0, feature, &options);
            benchmark::DoNotOptimize(options.GetList().data());
        }
    }
    Counters(state, engine);
}
BENCHMARK(PageRefresh)->Unit(benchmark::kMillisecond);

// Changes of four sorts, found once in the generated rules: one that is refused, one without
// consequences, one with one follow-up change and the one with the longest chain of follow-ups.
std::vector<std::pair<std::string, std::string>> PickChanges(Engine& engine)
{
    std::pair<std::string, std::string> refused, plain, single, longest;
    size_t longestSize = 0;
    for (int f = 0; f < kFeatures; ++f) {
        for (int o = 1; o < kOptions; ++o) {
            Qvpf::CFinalSolutionsInfo solutions;
            const bool ok = engine.handler->ResolveChange(nullptr, 0, Feature(f), Option(o), &solutions);
            const size_t size = solutions.GetList().size();
            auto& slot = !ok ? refused : size == 1 ? plain : single;
            if (slot.first.empty() && (ok ? size <= 2 : true)) slot = {Feature(f), Option(o)};
            if (ok && size > longestSize) {
                longestSize = size;
                longest = {Feature(f), Option(o)};
            }
        }
    }
    return {refused, plain, single, longest};
}

// One change per run, by the index of PickChanges: 0 refused, 1 without consequences, 2 with one
// follow-up change, 3 the longest chain.
void ResolveChange(benchmark::State& state)
{
    Engine& engine = TheEngine();
    static const auto changes = PickChanges(engine);
    const auto index = static_cast<size_t>(state.range(0));
    if (index >= changes.size() || changes[index].first.empty()) {
        state.SkipWithError("the generated rules give no change of this sort");
        return;
    }
    const auto& [feature, option] = changes[index];
    bool resolved = false;
    size_t changed = 0;
    for (auto _ : state) {
        Qvpf::CFinalSolutionsInfo solutions;
        resolved = engine.handler->ResolveChange(nullptr, 0, feature, option, &solutions);
        changed = solutions.GetList().size();
        benchmark::DoNotOptimize(solutions.GetList().data());
    }
    Counters(state, engine);
    state.counters["resolved"] = resolved ? 1 : 0;
    state.counters["solutions"] = static_cast<double>(changed);
}
BENCHMARK(ResolveChange)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// ---- Descriptions that make a naive engine take exponential time -------------------------------------
//
// Features B0 … Bn with the options x and y; for each i from 1, setting Bi to y asks for Bi-1 at y, x and
// y again, and setting it to x asks for x, y and x. The change Bn=y branches three ways at every level.
// Up to n = 19 the chain fits the search depth and resolves; beyond it has no solution.
std::string Numbered(const char* prefix, int number)
{
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// Two-valued features B0 … B<count-1>, x by default.
std::string TwoValuedFeatures(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "*Feature: ";
        text += Numbered("B", i);
        text += "\n{\n    *InputType: PickOne\n    *DefaultOption: x\n    *Option: x\n    *Option: y\n}\n";
    }
    return text;
}

std::string BranchingChain(int n)
{
    std::string text = "*ModelName: \"Chain\"\n";
    text += TwoValuedFeatures(n + 1);
    for (int i = 1; i <= n; ++i) {
        const std::string name = Numbered("B", i), below = Numbered("B", i - 1);
        for (const char* to : {"y", "x"}) {
            const char* other = to[0] == 'y' ? "x" : "y";
            text += "*ConstraintsArray: ";
            text += name;
            text += to;
            text += "\n{\n    *Constraint: LIST(";
            text += name;
            text += ".";
            text += to;
            text += ",SILENTCHANGE,LIST(";
            for (const char* value : {to, other, to}) {
                text += below;
                text += ".";
                text += value;
                text += ",";
            }
            text.back() = ')';
            text += ")\n}\n";
        }
    }
    return text;
}

// Macros M0 … Mn: M0 reads B0, every further one names the one before it twice; a subject of B1 uses Mn.
std::string MacroChain(int n)
{
    std::string text = "*ModelName: \"Macros\"\n";
    text += TwoValuedFeatures(2);
    text += "*ConstraintMacro: M0\n{\n    *Switch: B0\n    {\n        *Case: x\n        {\n"
            "            *Return: y\n        }\n    }\n    *Return: x\n}\n";
    for (int i = 1; i <= n; ++i) {
        const std::string before = Numbered("@M", i - 1);
        text += "*ConstraintMacro: ";
        text += Numbered("M", i);
        text += "\n{\n    *Return: ";
        text += before;
        text += "+";
        text += before;
        text += "\n}\n";
    }
    text += "*ConstraintsArray: Deep\n{\n    *Constraint: LIST(B1.";
    text += Numbered("@M", n);
    text += ",NOTALLOW,NONE)\n}\n";
    return text;
}

Engine& ChainEngine(int n, bool macros)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Engine>> engines;
    auto& e = engines[{n, macros}];
    if (!e) {
        e = std::make_unique<Engine>();
        Load(*e, macros ? MacroChain(n) : BranchingChain(n));
    }
    return *e;
}

void ResolveBranchingChain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Engine& engine = ChainEngine(n, false);
    const std::string feature = Numbered("B", n);
    bool resolved = false;
    size_t changed = 0;
    for (auto _ : state) {
        Qvpf::CFinalSolutionsInfo solutions;
        resolved = engine.handler->ResolveChange(nullptr, 0, feature, "y", &solutions);
        changed = solutions.GetList().size();
        benchmark::DoNotOptimize(solutions.GetList().data());
    }
    state.counters["resolved"] = resolved ? 1 : 0;
    state.counters["solutions"] = static_cast<double>(changed);
}
BENCHMARK(ResolveBranchingChain)->Arg(8)->Arg(12)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

void ExplainThroughMacroChain(benchmark::State& state)
{
    Engine& engine = ChainEngine(static_cast<int>(state.range(0)), true);
    int kind = 0;
    for (auto _ : state) {
        Qvpf::CWhyCstInfo why;
        engine.handler->GetConstraint(nullptr, 0, "B1", "y", &why, true);
        kind = why.GetActionKind();
    }
    state.counters["kind"] = kind;
}
BENCHMARK(ExplainThroughMacroChain)->Arg(8)->Arg(12)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
