// The special-pages list on the generated model with the special-pages features (every option with a "*Value:"
// code), behind the data-manager facade:
// - SpecialPagesRoundTrip: Serialize and a changed LoadFromBlob of 2 covers, 250 inserts and 250 exceptions (two
//   such lists alternate, so every load decodes).
// - SpecialPagesEditAll: ApplyExceptionSettings with 250 selected exceptions on two alternating papers, all
//   taking a third paper.
// - SpecialPagesUnchangedLoad: LoadFromSettings of the setting the list itself stored (every activation of the
//   special-pages tab).
// The reference is ControlsRefreshBench's ControlsRound (one combo-box choice and the page's full refresh), run
// in the same session. Goals: the round trip and the edit at most one refresh round, the unchanged load at most
// 5 % of one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "GeneratedModel.h"
#include "ui/specialpages/SP_CoverElement.h"
#include "ui/specialpages/SP_ExceptionElement.h"
#include "ui/specialpages/SP_InsertElement.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace {

// A pick-one feature of the options with "*Value:" 0, 1, 2 …
std::string Feature(const std::string& name, const std::vector<std::string>& options)
{
    std::string text = "*Feature: " + name + "\n{\n    *InputType: PickOne\n    *DefaultOption: " + options[0] + "\n";
    for (size_t i = 0; i < options.size(); ++i)
        text += "    *Option: " + options[i] + "\n    {\n        *Name: \"" + options[i] + "\"\n        *Value: \"" +
                std::to_string(i) + "\"\n    }\n";
    return text + "}\n";
}

std::string SpecialPagesFeatures()
{
    std::string text;
    for (const char* twin : {"", "2nd"}) {
        text += Feature(std::string("SPPaperSize") + twin, {"A4", "A3", "Letter", "SpecifySize"});
        text += Feature(std::string("SPPaperColor") + twin, {"White", "Blue"});
        text += Feature(std::string("SPPaperType") + twin, {"Plain", "Thick"});
        text += Feature(std::string("SPTray8Inserter") + twin, {"Off", "On"});
    }
    text += Feature("CoverOptions", {"None", "FrontOnly", "BackOnly", "Both", "BothDifferent"});
    text += Feature("CoverPrintingOptions", {"NoPrint", "PrintFront"});
    text += Feature("BackCoverPrintingOptions", {"NoPrint", "PrintFront"});
    text += Feature("InsertOptions", {"After", "Before"});
    text += Feature("ExceptionDuplex", {"None", "Simplex", "Duplex"});
    text += Feature("Units", {"Millimeter", "Inches", "Point"});
    for (const char* name :
         {"SPPaperSizeNoChange", "SPPaperColorNoChange", "SPPaperTypeNoChange", "ExceptionDuplexNoChange"})
        text += Feature(name, {"Off", "On"});
    text += "*Feature: SpecialPagesSummary\n{\n    *InputType: Text\n    *DefaultOption: \"\"\n}\n";
    return text;
}

qvbench::GeneratedData& Data()
{
    static qvbench::GeneratedData data({}, SpecialPagesFeatures());
    return data;
}

// 2 covers, 250 inserts and 250 exceptions; the paper of the exceptions alternates between two sizes.
void Fill(Qvui::CSP_ListViewDisplayInfo* list, const char* insertPaper, bool selectExceptions)
{
    list->AppendElement(std::make_unique<Qvui::CSP_CoverElement>("Both", "A4", "White", "Plain", "PrintFront", "Off",
                                                                 "Millimeter", 2970, 2100, 1, 0));
    for (int i = 0; i < 250; ++i) {
        list->AppendElement(std::make_unique<Qvui::CSP_ExceptionElement>(i % 2 ? "Letter" : "A4", "White", "Plain",
                                                                         "Millimeter", 0, 0,
                                                                         selectExceptions ? Qvui::kSPSelected : 0,
                                                                         "None", 4 * i + 1, 4 * i + 2));
        list->AppendElement(std::make_unique<Qvui::CSP_InsertElement>("After", insertPaper, "Blue", "Thick", "Off",
                                                                      "Millimeter", 1, 4 * i + 3, 0, 0, 0));
    }
    list->AppendElement(std::make_unique<Qvui::CSP_CoverElement>("Both", "A4", "White", "Plain", "PrintFront", "Off",
                                                                 "Millimeter", 2970, 2100, 2, 0));
}

std::vector<BYTE> Record(const char* insertPaper)
{
    Qvui::CSP_ListViewDisplayInfo list;
    list.BuildOptionCodeMaps(&Data().data);
    Fill(&list, insertPaper, false);
    DWORD size = 0;
    const BYTE* bytes = list.Serialize(&size);
    return std::vector<BYTE>(bytes, bytes + size);
}

void SpecialPagesRoundTrip(benchmark::State& state)
{
    Qvpf::IDataMgr* data = &Data().data;
    const std::vector<BYTE> records[2] = {Record("A4"), Record("A3")};
    Qvui::CSP_ListViewDisplayInfo list;
    list.LoadFromBlob(data, records[0].data(), records[0].size());
    int next = 1;
    for (auto _ : state) {
        DWORD size = 0;
        benchmark::DoNotOptimize(list.Serialize(&size));
        if (!list.LoadFromBlob(data, records[next].data(), records[next].size())) state.SkipWithError("no change");
        next ^= 1;
    }
}
BENCHMARK(SpecialPagesRoundTrip)->Unit(benchmark::kMicrosecond);

void SpecialPagesEditAll(benchmark::State& state)
{
    Qvpf::IDataMgr* data = &Data().data;
    data->SetOption("SPPaperSize", std::string("A3"));
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<Qvui::CSP_ListViewDisplayInfo>();
        Fill(list.get(), "A4", true);
        list->SetEditMode(4);
        state.ResumeTiming();
        if (list->ApplyExceptionSettings(data) != 0) state.SkipWithError("refused");
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SpecialPagesEditAll)->Unit(benchmark::kMicrosecond);

void SpecialPagesUnchangedLoad(benchmark::State& state)
{
    Qvpf::IDataMgr* data = &Data().data;
    Qvui::CSP_ListViewDisplayInfo list;
    list.BuildOptionCodeMaps(data);
    Fill(&list, "A4", false);
    DWORD size = 0;
    const BYTE* bytes = list.Serialize(&size);
    if (FAILED(data->SetOptionBinary("SpecialPagesSummary", bytes, size))) state.SkipWithError("not stored");
    list.LoadFromSettings(data);
    for (auto _ : state) {
        list.SetModified(false);
        list.LoadFromSettings(data);
        if (list.IsModified()) state.SkipWithError("changed");
    }
}
BENCHMARK(SpecialPagesUnchangedLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
