// The constraint engine on a description of the size a large printer model has (about 300 arrays with
// 1,500 entries over 60 features): one page refresh of the user interface (the feature states, then the
// option states of every feature) and the resolution of one change. Then the growth of the cost with the
// size of descriptions built to branch: a chain of follow-ups and a chain of macros. The engine runs over the
// device-model manager the plug-ins have, with a small Unidrv core of the generated papers beside each
// description.
#include <benchmark/benchmark.h>

#include <cstdio>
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
#include "host/model/BoundManager.h"
#include "host/model/ScratchPrinter.h"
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

// The generated papers with their GPD keyword, page dimensions in 1/1200 inch and DEVMODE paper number; the
// paper-size feature reads the dimensions from the description and the core alike, and finds the spooler's
// form by the number.
constexpr const char* kPapers[][4] = {{"A4", "A4", "PAIR(9921, 14031)", "9"},
                                      {"A5", "A5", "PAIR(6992, 9921)", "11"},
                                      {"A3", "A3", "PAIR(14031, 19843)", "8"},
                                      {"Letter", "LETTER", "PAIR(10200, 13200)", "1"},
                                      {"Envelope", "ENV_DL", "PAIR(5197, 10394)", "27"}};

// The core beside every generated description: the papers and one feature of its own.
std::string GenerateCore()
{
    std::string text = "*GPDSpecVersion: \"1.0\"\n*MasterUnits: PAIR(1200, 1200)\n";
    text += "*Feature: PaperSize\n{\n    *DefaultOption: A4\n";
    for (const auto& paper : kPapers)
        text +=
            std::string("    *Option: ") + paper[1] + "\n    {\n        *PageDimensions: " + paper[2] + "\n    }\n";
    text +=
        "}\n*Feature: Orientation\n{\n    *DefaultOption: PORTRAIT\n    *Option: PORTRAIT\n    {\n    }\n"
        "    *Option: LANDSCAPE_CC90\n    {\n    }\n}\n";
    return text;
}

// Every array has five entries: one result entry whose action cycles through the kinds, three option
// conditions, and a fifth entry that is by turns a paper-size comparison, a macro target, a whole-feature
// state or another condition. Conditions that name the default option O0 hold at first, so that some
// arrays are active and others are not, as in a real model.
std::string GenerateDescription(int* entries)
{
    std::string text = "*ModelName: \"Benchmark\"\n";
    text +=
        "*Feature: PaperSize\n{\n    *InputType: PickOne\n    *DefaultOption: A4\n    *GPDKeywordMap: PaperSize\n";
    for (const auto& paper : kPapers)
        text += std::string("    *Option: ") + paper[0] + "\n    {\n        *GPDKeywordMap: " + paper[1] +
                "\n        *dmPaperSize: " + paper[3] + "\n        *PageDimensions: " + paper[2] + "\n    }\n";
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

// The private platform root of the program, made on first use and removed when the program ends. The
// holder's own destructor removes it: a function registered with atexit while the holder is being made would
// run only after the holder is gone, and so would find no folder name to remove.
struct BenchFolder {
    BenchFolder()
    {
        path = (std::filesystem::temp_directory_path() / "qvbench-cst-XXXXXX").string();
        if (!mkdtemp(path.data())) std::abort();
        qvp::SetRoot(path + "/root");
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& Folder()
{
    static const BenchFolder folder;
    return folder.path;
}

struct Engine {
    // In this order, so that the handler goes before the manager, and the manager before its description
    // and its printer.
    qvp::ScopedPrinter printer;
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description;
    std::unique_ptr<qvhost::BoundManager> bound;
    std::unique_ptr<Qvpf::CCstHandler> handler;
    std::vector<std::string> features;
    int entries = 0;
};

// The description and its core are written on the root's drive C, each engine under names of its own, and
// loaded as the loader and the plug-ins load them.
void Load(Engine& e, const std::string& text)
{
    static int made = 0;
    Folder();
    const std::u16string name = u"C:\\Bench\\engine" + qvp::ToUtf16(std::to_string(made++));
    std::filesystem::create_directories(qvp::MapPath(u"C:\\Bench"));
    const std::u16string path = name + u".dxd", corePath = name + u".gpd";
    std::ofstream(qvp::MapPath(path), std::ios::binary) << text;
    std::ofstream(qvp::MapPath(corePath), std::ios::binary) << GenerateCore();
    Qvpf::CDxdTree tree(path);
    e.description = std::make_unique<Qvpf::CDeviceDescription_PlugIn_bin>(Qvpf::BuildBinaryImage(tree.GetRoot()));
    e.description->SetSourcePath(path);
    std::string error;
    e.printer = qvhost::OpenScratchPrinter(u"Bench", &error);
    if (e.printer)
        e.bound =
            qvhost::BoundManager::Open(e.description.get(), e.printer.get(), qvp::CoreKind::Unidrv, corePath, &error);
    if (!e.bound) {
        std::fprintf(stderr, "core: %s\n", error.c_str());
        std::abort();
    }
    Qvpf::CDeviceModelMgr& manager = e.bound->Manager();
    if (FAILED(manager.Initialize(1))) std::abort();
    e.handler = Qvpf::CCstHandler::Create(e.description.get(), &manager);
    manager.EnumFeatures(&e.features);
}

Engine& TheEngine()
{
    Folder();  // first, so that the root is removed only after the engine is gone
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
    Folder();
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
