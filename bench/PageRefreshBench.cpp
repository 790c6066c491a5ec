// A page's refresh after a change of settings: one WM_APP_SETTINGS_CHANGED sent to a configuration page of 60
// controls on the generated model of 600 features, through the page's dialog procedure: the constraint states
// re-evaluated (IDataMgr::RefreshFeatureStates) and every control refreshed, each a test double that sets its
// item's text once. The reference is the two parts alone, in the same run: RefreshFeatureStates on the same model,
// and the window system's refresh round over the same 60 items (CB_SETCURSEL, EnableWindow and SetWindowTextW on
// each). Goal: the page's refresh at most 1.2 x the sum of the two.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "GeneratedModel.h"
#include "ui/controls/CtrlBase.h"
#include "ui/display/DspBasic.h"
#include "ui/display/DspTab.h"
#include "ui/display/MsgInfo.h"
#include "windows.h"

namespace {

constexpr int kItems = 60;
constexpr int kFirstItem = 1000;

// A control that shows a change by setting its item's text, and does nothing else.
class TextControl : public Qvui::CCtrlBase {
public:
    explicit TextControl(HWND item) : Qvui::CCtrlBase(nullptr, nullptr, nullptr, "Text", 0), item_(item) {}
    bool Init(Qvui::CToolTip*) override { return true; }
    bool WantsToolTip() override { return false; }
    void InitControl(Qvui::CMsgInfo&) override {}
    bool Refresh(Qvui::CMsgInfo&) override
    {
        shown_ = !shown_;
        SetWindowTextW(item_, shown_ ? u"Automatic" : u"Manual feed");
        return false;
    }
    bool Validate() override { return true; }
    bool IsSelfValidating() override { return false; }
    void OnCancel(Qvui::CMsgInfo&) override {}
    bool IsCtrlId(int id) override { return id == GetDlgCtrlID(item_); }
    bool IsCtrlWindow(HWND window) override { return window == item_; }
    bool IsTitleWindow(HWND) override { return false; }
    LRESULT OnHelp(Qvui::CMsgInfo&) override { return 0; }
    std::u16string GetHotKeyChars() override { return {}; }
    LRESULT OnDrawItem(DRAWITEMSTRUCT*) override { return 0; }
    LRESULT OnCommand(Qvui::CMsgInfo&) override { return 0; }
    LRESULT OnHScroll(Qvui::CMsgInfo&) override { return 0; }
    LRESULT OnDateTimeChange(Qvui::CMsgInfo&) override { return 0; }
    LRESULT OnDeltaPos(Qvui::CMsgInfo&) override { return 0; }
    LRESULT OnClick(Qvui::CMsgInfo&) override { return 0; }
    LRESULT OnDblClick(Qvui::CMsgInfo&) override { return 0; }
    LRESULT OnItemChanged(Qvui::CMsgInfo&) override { return 0; }
    LRESULT OnKeyDown(Qvui::CMsgInfo&) override { return 0; }
    LRESULT OnToolTipText(Qvui::CMsgInfo&) override { return 0; }
    LRESULT OnCtlColorStatic(Qvui::CMsgInfo&) override { return 0; }

private:
    HWND item_;
    bool shown_ = false;
};

// The page's template: 20 rows of a label, a combo box and an edit field, in a resource bundle on drive C.
HMODULE LoadPageBundle()
{
    std::string items;
    for (int i = 0; i < kItems; ++i) {
        const int row = i / 3, column = i % 3;
        const char* cls = column == 0 ? "Static" : column == 1 ? "ComboBox" : "Edit";
        const char* style = column == 1   ? "\"CBS_DROPDOWNLIST\",\"WS_VSCROLL\",\"WS_TABSTOP\","
                            : column == 2 ? "\"WS_BORDER\",\"WS_TABSTOP\","
                                          : "";
        if (i) items += ",";
        items += "{\"class\":\"" + std::string(cls) + "\",\"id\":" + std::to_string(kFirstItem + i) +
                 ",\"text\":\"Setting\",\"styles\":[" + style + "\"WS_CHILD\",\"WS_VISIBLE\"],\"rect\":[" +
                 std::to_string(5 + column * 90) + "," + std::to_string(5 + row * 14) + ",85,12]}";
    }
    return qvbench::LoadPageBundle(items, u"page.dll", 280, 290);
}

struct Fixture : qvbench::GeneratedData {
    Fixture()
    {
        module = LoadPageBundle();
        if (!module) std::abort();
        owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr, nullptr, nullptr);
        page = std::make_unique<Qvui::CDspPropPage>(nullptr, &data, "CTAB_C900_Bench", true);
        window = qvbench::CreatePageWindow(module, owner, page.get());
        if (!window) std::abort();
        for (int i = 0; i < kItems; ++i) {
            HWND item = GetDlgItem(window, kFirstItem + i);
            items.push_back(item);
            if (i % 3 == 1)
                for (const char16_t* choice :
                     {u"Automatic", u"Manual feed", u"Tray 1", u"Tray 2", u"Envelope feeder"})
                    SendMessageW(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
            page->AddControl(new TextControl(item));
        }
        if (page->Controls().size() != kItems) std::abort();
    }
    ~Fixture()
    {
        DestroyWindow(window);
        DestroyWindow(owner);
        page.reset();
        FreeLibrary(module);
    }

    HMODULE module = nullptr;
    HWND owner = nullptr;
    HWND window = nullptr;
    std::unique_ptr<Qvui::CDspPropPage> page;
    std::vector<HWND> items;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_PageRefresh(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) SendMessageW(f.window, Qvui::WM_APP_SETTINGS_CHANGED, 0, 0);
    state.counters["controls"] = static_cast<double>(f.page->Controls().size());
}
BENCHMARK(BM_PageRefresh)->Unit(benchmark::kMicrosecond);

// The reference's first part: the constraint states of the same model.
void BM_RefreshFeatureStates(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.data.RefreshFeatureStates());
}
BENCHMARK(BM_RefreshFeatureStates)->Unit(benchmark::kMicrosecond);

// The reference's second part: the window system's refresh round over the 60 items.
void BM_RefreshRound60(benchmark::State& state)
{
    Fixture& f = TheFixture();
    bool enable = false;
    for (auto _ : state) {
        qvbench::RefreshRound(f.items, enable);
        enable = !enable;
    }
    // Every item enabled again, as the page's refresh finds them.
    for (HWND item : f.items) EnableWindow(item, TRUE);
}
BENCHMARK(BM_RefreshRound60)->Unit(benchmark::kMicrosecond);

}  // namespace
