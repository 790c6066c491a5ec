// A page of the control library's own controls on the generated model of 600 features: 40 owner-drawn combo
// boxes, 10 static texts, 5 buttons and 5 radio groups of 3 buttons, each bound to a feature of its own. Nothing
// is drawn (the page never shows).
// - ControlsRound: one choice in the first combo box (CBN_SELENDOK through the page's dialog procedure), then the
//   page's full refresh that the choice posts.
// - ControlsRefill: the same refresh with every combo box's options marked changed (bit 2), so that every list is
//   emptied, filled and measured again. The combo boxes are bound to 40 features of 8 options of their own, beside
//   the generated model's features of 5: 320 texts.
// The reference, in the same run: the constraint engine's share of a refresh (RefreshFeatureStates and
// CollectOptionStates for the page's 45 list features) plus the window system's refresh round over the same 60
// items (CB_SETCURSEL, EnableWindow and SetWindowTextW on each). Goals: the round at most 1.5 x the reference,
// the refill at most 4 x.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ControlsPage.h"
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

using namespace qvbench;

// The combo boxes' own features, "L0" to "L39", of 8 options each.
std::string ComboFeatures()
{
    std::string text;
    for (int f = 0; f < kCombos; ++f) {
        text += "*Feature: L" + std::to_string(f) + "\n{\n    *InputType: PickOne\n    *DefaultOption: O0\n";
        for (int o = 0; o < 8; ++o) text += "    *Option: O" + std::to_string(o) + " { *Name: \"Option\" }\n";
        text += "}\n";
    }
    return text;
}

std::vector<std::string> ComboFeatureNames()
{
    std::vector<std::string> names;
    for (int f = 0; f < kCombos; ++f) names.push_back(std::string(1, 'L').append(std::to_string(f)));
    return names;
}

struct Fixture : BasicGeneratedData<LayoutDataMgr> {
    Fixture() : BasicGeneratedData<LayoutDataMgr>({}, ComboFeatures())
    {
        AddControlsLayout(data, "", "", &listFeatures, ComboFeatureNames());
        module = LoadControlsBundle(u"controls.dll");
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
            page->AddControl(new Qvui::CRadioButtons(context.get(), &data, window, "RBN_" + std::to_string(g), 0));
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
