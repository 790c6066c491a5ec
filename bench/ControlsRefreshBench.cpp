// A page of the control library's own controls on the generated model of 600 features: 40 owner-drawn combo
// boxes, 10 static texts, 5 buttons and 5 radio groups of 3 buttons, each bound to a feature of its own. Nothing
// is drawn (the page never shows).
// - ControlsRound: one choice in the first combo box (CBN_SELENDOK through the page's dialog procedure), then the
//   page's full refresh that the choice posts.
// - ControlsRefill: the same refresh with every combo box's options marked changed (bit 2), so that every list is
//   emptied, filled and measured again (the model's options are 5 per feature: 200 texts).
// The reference, in the same run: the constraint engine's share of a refresh (RefreshFeatureStates and
// CollectOptionStates for the page's 45 list features) plus the window system's refresh round over the same 60
// items (CB_SETCURSEL, EnableWindow and SetWindowTextW on each). Goals: the round at most 1.5 x the reference,
// the refill at most 4 x.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "GeneratedModel.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/RadioButtons.h"
#include "ui/controls/StaticText.h"
#include "ui/display/DspBasic.h"
#include "ui/display/DspTab.h"
#include "ui/display/MsgInfo.h"
#include "ui/sheet/SystemUIInfo.h"
#include "windows.h"

namespace {

constexpr int kCombos = 40, kTexts = 10, kButtons = 5, kGroups = 5, kGroupButtons = 3;
constexpr int kComboId = 1000, kTextId = 1100, kButtonId = 1200, kRadioId = 1300;

// One element of the page's layout.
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

// The page's template in a resource bundle on drive C.
HMODULE LoadPageBundle()
{
    std::vector<std::string> items;
    for (int i = 0; i < kCombos; ++i)
        items.push_back(Item("ComboBox", kComboId + i,
                             "\"CBS_DROPDOWNLIST\",\"CBS_OWNERDRAWFIXED\",\"CBS_HASSTRINGS\",\"WS_VSCROLL\",",
                             5 + (i % 4) * 95, 5 + (i / 4) * 16, 90, 80));
    for (int i = 0; i < kTexts; ++i) items.push_back(Item("Static", kTextId + i, "", 5 + i * 38, 170, 36, 10));
    for (int i = 0; i < kButtons; ++i) items.push_back(Item("Button", kButtonId + i, "", 5 + i * 76, 185, 70, 14));
    for (int i = 0; i < kGroups * kGroupButtons; ++i)
        items.push_back(
            Item("Button", kRadioId + i, "\"BS_AUTORADIOBUTTON\",", 5 + (i / 3) * 76, 205 + (i % 3) * 12, 70, 10));
    std::string joined;
    for (const auto& item : items) joined += (joined.empty() ? "" : ",") + item;
    return qvbench::LoadPageBundle(joined, u"controls.dll", 390, 250);
}

void RunQueue()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

struct Fixture : qvbench::BasicGeneratedData<BenchDataMgr> {
    Fixture()
    {
        // Description features only, none that stands for a core feature (every tenth).
        std::vector<std::string> free;
        for (int f = 1; f < qvbench::kGeneratedFeatures && free.size() < 60; ++f)
            if (f % 10) free.push_back("F" + std::to_string(f));
        auto next = free.begin();
        auto add = [&](const std::string& name, int type, DWORD resource) {
            data.layout[name] = Element{type, resource, *next++, {}};
            listFeatures.push_back(data.layout[name].feature);
        };
        for (int i = 0; i < kCombos; ++i) add("CMB_" + std::to_string(i), 9, kComboId + i);
        for (int i = 0; i < kTexts; ++i)
            data.layout["TXT_" + std::to_string(i)] = Element{5, DWORD(kTextId + i), *next++, {}};
        for (int i = 0; i < kButtons; ++i)
            data.layout["BTN_" + std::to_string(i)] = Element{14, DWORD(kButtonId + i), *next++, {}};
        for (int g = 0; g < kGroups; ++g) {
            const std::string group = "RDO_" + std::to_string(g);
            add(group, 15, 0);
            for (int b = 0; b < kGroupButtons; ++b) {
                const std::string button = group + "_" + std::to_string(b);
                data.layout[button] = Element{17, DWORD(kRadioId + g * kGroupButtons + b), {}, {}};
                data.layout[group].children.push_back(button);
            }
        }

        module = LoadPageBundle();
        if (!module) std::abort();
        context = std::make_unique<Qvui::CSystemUIInfo>(nullptr, &parameters, nullptr, Qvui::kDocumentSheet);
        context->SetPermission(true);
        owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        page = std::make_unique<Qvui::CDspPropPage>(context.get(), &data, "CTAB_C901_Controls", true);
        window = qvbench::CreatePageWindow(module, owner, page.get());
        if (!window) std::abort();
        for (int i = 0; i < kCombos; ++i) {
            auto* combo = new Qvui::CComboBox(context.get(), &data, window, "CMB_" + std::to_string(i));
            combos.push_back(combo);
            page->AddControl(combo);
        }
        for (int i = 0; i < kTexts; ++i)
            page->AddControl(new Qvui::CStaticText(context.get(), &data, window, "TXT_" + std::to_string(i), "", 0));
        for (int i = 0; i < kButtons; ++i)
            page->AddControl(new Qvui::CButton(context.get(), &data, window, "BTN_" + std::to_string(i), ""));
        for (int g = 0; g < kGroups; ++g)
            page->AddControl(new Qvui::CRadioButtons(context.get(), &data, window, "RDO_" + std::to_string(g), 0));
        if (page->Controls().size() != kCombos + kTexts + kButtons + kGroups) std::abort();
        Qvui::CMsgInfo init(WM_INITDIALOG, 0, 0, window);
        for (const auto& control : page->Controls()) control->InitControl(init);
        RunQueue();
        // One window of each control: the first button of a radio group stands for the group.
        for (int i = 0; i < kCombos; ++i) items.push_back(GetDlgItem(window, kComboId + i));
        for (int i = 0; i < kTexts; ++i) items.push_back(GetDlgItem(window, kTextId + i));
        for (int i = 0; i < kButtons; ++i) items.push_back(GetDlgItem(window, kButtonId + i));
        for (int g = 0; g < kGroups; ++g) items.push_back(GetDlgItem(window, kRadioId + g * kGroupButtons));
        for (HWND item : items)
            if (!item) std::abort();
        first = GetDlgItem(window, kComboId);
    }
    // One choice in the first combo box, between its second and third rows.
    void Choose()
    {
        SendMessageW(first, CB_SETCURSEL, flip ? 1 : 2, 0);
        flip = !flip;
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(kComboId, CBN_SELENDOK), reinterpret_cast<LPARAM>(first));
    }

    OEMUIPSPARAM parameters{};
    std::vector<std::string> listFeatures;
    HMODULE module = nullptr;
    std::unique_ptr<Qvui::CSystemUIInfo> context;
    HWND owner = nullptr;
    HWND window = nullptr;
    std::unique_ptr<Qvui::CDspPropPage> page;
    std::vector<Qvui::CComboBox*> combos;  // owned by the page
    std::vector<HWND> items;
    HWND first = nullptr;
    bool flip = false;
};

// Made once and kept to the end of the process.
Fixture& TheFixture()
{
    static Fixture* fixture = new Fixture;
    return *fixture;
}

void BM_ControlsRound(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        f.Choose();
        RunQueue();  // the refresh the choice posted
    }
    state.counters["controls"] = static_cast<double>(f.page->Controls().size());
}
BENCHMARK(BM_ControlsRound)->Unit(benchmark::kMicrosecond);

void BM_ControlsRefill(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        f.Choose();
        // The posted refresh, with every list's options marked changed.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
        f.data.RefreshFeatureStates();
        Qvui::CMsgInfo refresh(Qvui::WM_APP_SETTINGS_CHANGED, 0, 0, f.window);
        for (const auto& control : f.page->Controls()) control->Refresh(refresh);
        for (Qvui::CComboBox* combo : f.combos) combo->RefreshWith(Qvui::kRefreshOptionsChanged, false);
    }
    state.counters["lists"] = static_cast<double>(f.combos.size());
}
BENCHMARK(BM_ControlsRefill)->Unit(benchmark::kMicrosecond);

// The reference: the engine's share of the refresh, then the window system's round over the 60 items.
void BM_EngineAndRound(benchmark::State& state)
{
    Fixture& f = TheFixture();
    bool enable = false;
    for (auto _ : state) {
        qvbench::RefreshEngineStates(*f.handler, f.listFeatures);
        qvbench::RefreshRound(f.items, enable);
        enable = !enable;
    }
    for (HWND item : f.items) EnableWindow(item, TRUE);
}
BENCHMARK(BM_EngineAndRound)->Unit(benchmark::kMicrosecond);

}  // namespace
