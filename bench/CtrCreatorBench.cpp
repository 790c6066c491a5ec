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
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "GeneratedModel.h"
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
    const std::string owner = "TAB_T001_Basic";
    for (auto _ : state)
        benchmark::DoNotOptimize(creator.CreateNamedControlFrom(table, missing, nullptr, owner, nullptr));
}
BENCHMARK(NamedMiss)->Arg(0)->Arg(400)->Unit(benchmark::kNanosecond);

constexpr int kCombos = 40, kTexts = 10, kButtons = 5, kGroups = 5, kGroupButtons = 3;
constexpr int kComboId = 1000, kTextId = 1100, kButtonId = 1200, kRadioId = 1300;
constexpr char kPage[] = "CTAB_C901_Controls";

struct Element {
    int type = 0;
    DWORD resource = 0;
    std::string feature;
    std::list<std::string> children;
};

// The facade over the generated model with the page's layout, which the generated description has none of.
class BenchDataMgr : public Qvpf::CDataMgr {
public:
    bool EnumLayout(const std::string& element, std::list<std::string>* names, bool) override
    {
        auto it = layout.find(element);
        if (it == layout.end()) return false;
        names->insert(names->end(), it->second.children.begin(), it->second.children.end());
        return true;
    }
    bool GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                     DWORD* id) override
    {
        auto it = layout.find(element);
        if (resource != "Resource" || it == layout.end() || !it->second.resource) return false;
        if (dlls) dlls->clear();
        if (id) *id = it->second.resource;
        return true;
    }
    bool GetFeature(const std::string& element, std::string* feature) override
    {
        auto it = layout.find(element);
        if (it == layout.end() || it->second.feature.empty()) return false;
        *feature = it->second.feature;
        return true;
    }
    int GetLayoutTypeID(const std::string& element) override
    {
        auto it = layout.find(element);
        return it == layout.end() ? 0 : it->second.type;
    }
    std::string GetLayoutAttrID(const std::string&, const std::string&) override { return {}; }
    int GetLayoutLevel(const std::string&) override { return 3; }

    std::map<std::string, Element> layout;
};

std::string Item(const char* cls, int id, const char* styles, int x, int y, int cx, int cy)
{
    return "{\"class\":\"" + std::string(cls) + "\",\"id\":" + std::to_string(id) +
           ",\"text\":\"Setting\",\"styles\":[" + styles + "\"WS_CHILD\",\"WS_VISIBLE\"],\"rect\":[" +
           std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(cx) + "," + std::to_string(cy) + "]}";
}

HMODULE LoadBindBundle()
{
    std::string joined;
    auto add = [&joined](const std::string& item) { joined += (joined.empty() ? "" : ",") + item; };
    for (int i = 0; i < kCombos; ++i)
        add(Item("ComboBox", kComboId + i,
                 "\"CBS_DROPDOWNLIST\",\"CBS_OWNERDRAWFIXED\",\"CBS_HASSTRINGS\",\"WS_VSCROLL\",", 5 + (i % 4) * 95,
                 5 + (i / 4) * 16, 90, 80));
    for (int i = 0; i < kTexts; ++i) add(Item("Static", kTextId + i, "", 5 + i * 38, 170, 36, 10));
    for (int i = 0; i < kButtons; ++i) add(Item("Button", kButtonId + i, "", 5 + i * 76, 185, 70, 14));
    for (int i = 0; i < kGroups * kGroupButtons; ++i)
        add(Item("Button", kRadioId + i, "\"BS_AUTORADIOBUTTON\",", 5 + (i / 3) * 76, 205 + (i % 3) * 12, 70, 10));
    return qvbench::LoadPageBundle(joined, u"bind.dll", 390, 250);
}

void RunQueue()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

struct Fixture : qvbench::BasicGeneratedData<BenchDataMgr> {
    Fixture()
    {
        std::vector<std::string> free;
        for (int f = 1; f < qvbench::kGeneratedFeatures && free.size() < 60; ++f)
            if (f % 10) free.push_back("F" + std::to_string(f));
        auto next = free.begin();
        Element& page = data.layout[kPage];
        auto add = [&](const std::string& name, int type, DWORD resource) {
            data.layout[name] = Element{type, resource, *next++, {}};
            page.children.push_back(name);
        };
        for (int i = 0; i < kCombos; ++i) add("CMB_C901_" + std::to_string(i), 9, kComboId + i);
        for (int i = 0; i < kTexts; ++i) add("TXT_C901_" + std::to_string(i), 5, kTextId + i);
        for (int i = 0; i < kButtons; ++i) add("BTN_C901_" + std::to_string(i), 14, kButtonId + i);
        for (int g = 0; g < kGroups; ++g) {
            const std::string group = "RBN_C901_" + std::to_string(g);
            add(group, 15, 0);
            for (int b = 0; b < kGroupButtons; ++b) {
                const std::string button = group + "_" + std::to_string(b);
                data.layout[button] = Element{17, DWORD(kRadioId + g * kGroupButtons + b), {}, {}};
                data.layout[group].children.push_back(button);
            }
        }
        module = LoadBindBundle();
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
