// The input-tray combo box's refresh on a page of the generated model with eight trays and a bypass (ten rows):
// every refresh reads the trays' paper settings again, the duplicate paper names and four column widths per row.
// - InputTrayRefresh: the input-tray combo box refilled and measured (options marked changed).
// The reference, in the same run: a plain owner-drawn combo box of the same feature refilling the same ten rows.
// Goal: at most 5 x the reference.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "GeneratedModel.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ComboBox_InputBinAndPaperInfo.h"
#include "ui/display/DspBasic.h"
#include "ui/display/DspTab.h"
#include "ui/display/MsgInfo.h"
#include "ui/sheet/SystemUIInfo.h"
#include "windows.h"

namespace {

constexpr int kTrays = 8;
constexpr int kTrayComboId = 1000, kPlainComboId = 1001;

// A text feature of the tray settings.
std::string TextFeature(const std::string& name, const std::string& value)
{
    return "*Feature: " + name + "\n{\n    *DataType: STR(64)\n    *InputType: Text\n    *DefaultOption: \"" + value +
           "\"\n}\n";
}

std::string PickOne(const std::string& name, const std::vector<std::string>& options)
{
    std::string text =
        "*Feature: " + name + "\n{\n    *InputType: PickOne\n    *DefaultOption: " + options.front() + "\n";
    for (const auto& option : options) text += "    *Option: " + option + " { *Name: \"" + option + "\" }\n";
    return text + "}\n";
}

// The trays' features: Auto, Tray1 to Tray8 and Bypass; each tray holds paper of its own.
std::string TrayFeatures()
{
    std::vector<std::string> bins{"Auto"};
    for (int n = 1; n <= kTrays; ++n) bins.push_back("Tray" + std::to_string(n));
    bins.push_back("Bypass");
    std::string text = PickOne("InputBin", bins) + PickOne("PaperSize", {"A4", "A3", "Letter", "B5"}) +
                       PickOne("PaperType", {"Plain", "Recycled", "Thick"}) +
                       PickOne("PaperColor", {"White", "Blue"}) + PickOne("BypassPaperType", {"Plain", "Thick"}) +
                       PickOne("PDLKind", {"PS", "RKQ"}) + PickOne("Units", {"Millimeters", "Inches"}) +
                       PickOne("pfsst_FeedDirection", {"LR", "FB"}) +
                       PickOne("pfsst_UseComboBoxExtension", {"On", "Off"}) + TextFeature("ValidTray", "");
    const char* sizes[] = {"A4", "A3", "Letter", "B5", "*Size:210000,297000"};
    for (int n = 1; n <= kTrays; ++n) {
        const std::string tray = std::to_string(n);
        text += TextFeature("PaperSize_Tray" + tray, sizes[n % 5]);
        text += TextFeature("PaperDirection_Tray" + tray, n % 2 ? "LEF" : "SEF");
        text += TextFeature("PaperType_Tray" + tray, n % 3 ? "Plain" : "Recycled");
        text += TextFeature("PaperColor_Tray" + tray, n % 2 ? "White" : "Blue");
    }
    return text;
}

// The facade over the model with the page's layout, the device's tray order and the tray texts' strings.
class BenchDataMgr : public Qvpf::CDataMgr {
public:
    bool GetResource(const std::string& element, const std::string& resource, std::u16string* dlls,
                     DWORD* id) override
    {
        auto it = ids.find(element);
        if (resource != "Resource" || it == ids.end()) return false;
        if (dlls) dlls->clear();
        if (id) *id = it->second;
        return true;
    }
    bool GetFeature(const std::string& element, std::string* feature) override
    {
        if (!ids.count(element)) return false;
        *feature = "InputBin";
        return true;
    }
    int GetLayoutTypeID(const std::string& element) override { return ids.count(element) ? 9 : 0; }
    std::string GetLayoutAttrID(const std::string&, const std::string&) override { return {}; }
    int GetLayoutLevel(const std::string&) override { return 3; }
    bool EvaluateMacro(const std::string& macro, const std::string& feature, Qvpf::OptionList* options) override
    {
        if (macro != "@CM_InputBin_KVRSequence" || feature != "InputBin") return false;
        for (int n = 1; n <= kTrays; ++n) options->push_back("Tray" + std::to_string(n));
        return true;
    }
    bool LoadDescriptionString(DWORD id, std::u16string* text) override
    {
        switch (id) {
        case 35089: *text = u"Long edge"; return true;
        case 35090: *text = u"Short edge"; return true;
        case 35091:
        case 35092: *text = u"()"; return true;
        default: return false;
        }
    }
    using Qvpf::CDataMgr::GetOptionAttribute;
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override
    {
        if (feature == "PaperSize" && key == "DisplayNameBase") {
            values->push_back(option + " (Plain)");
            return S_OK;
        }
        return Qvpf::CDataMgr::GetOptionAttribute(feature, option, key, values);
    }

    std::map<std::string, DWORD> ids{{"CMB_T016_InputBin", kTrayComboId}, {"CMB_Plain", kPlainComboId}};
};

std::string ComboItem(int id, int y)
{
    return "{\"class\":\"ComboBox\",\"id\":" + std::to_string(id) +
           ",\"text\":\"\",\"styles\":[\"CBS_DROPDOWNLIST\",\"CBS_OWNERDRAWFIXED\",\"CBS_HASSTRINGS\",\"WS_VSCROLL\","
           "\"WS_CHILD\",\"WS_VISIBLE\"],\"rect\":[5," +
           std::to_string(y) + ",120,100]}";
}

struct Fixture : qvbench::BasicGeneratedData<BenchDataMgr> {
    Fixture() : BasicGeneratedData({}, TrayFeatures())
    {
        module = qvbench::LoadPageBundle(ComboItem(kTrayComboId, 5) + "," + ComboItem(kPlainComboId, 25),
                                         u"trays.dll", 200, 120);
        if (!module) std::abort();
        context = std::make_unique<Qvui::CSystemUIInfo>(nullptr, &parameters, nullptr, Qvui::kDocumentSheet);
        context->SetPermission(true);
        owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        page = std::make_unique<Qvui::CDspPropPage>(context.get(), &data, "CTAB_C902_Trays", true);
        window = qvbench::CreatePageWindow(module, owner, page.get());
        if (!window) std::abort();
        trays = new Qvui::CComboBox_InputBinAndPaperInfo(context.get(), &data, window, "CMB_T016_InputBin", true);
        plain = new Qvui::CComboBox(context.get(), &data, window, "CMB_Plain");
        page->AddControl(trays);
        page->AddControl(plain);
        if (page->Controls().size() != 2) std::abort();
        Qvui::CMsgInfo init(WM_INITDIALOG, 0, 0, window);
        for (const auto& control : page->Controls()) control->InitControl(init);
        // The device's order made every tray valid, and each row got its paper.
        if (trays->GetValidTrays().size() != kTrays || !trays->FindTrayInfo("Tray8") ||
            trays->FindTrayInfo("Tray8")->paperSize.empty())
            std::abort();
        if (SendMessageW(GetDlgItem(window, kTrayComboId), CB_GETCOUNT, 0, 0) != kTrays + 2) std::abort();
    }

    OEMUIPSPARAM parameters{};
    HMODULE module = nullptr;
    std::unique_ptr<Qvui::CSystemUIInfo> context;
    HWND owner = nullptr;
    HWND window = nullptr;
    std::unique_ptr<Qvui::CDspPropPage> page;
    Qvui::CComboBox_InputBinAndPaperInfo* trays = nullptr;  // owned by the page
    Qvui::CComboBox* plain = nullptr;                       // owned by the page
};

// Made once and kept to the end, as the page's windows need the window system to the end.
Fixture& TheFixture()
{
    static Fixture* fixture = new Fixture;
    return *fixture;
}

void BM_InputTrayRefresh(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) f.trays->RefreshWith(Qvui::kRefreshOptionsChanged, false);
    state.counters["rows"] = static_cast<double>(SendMessageW(f.trays->GetWindow(), CB_GETCOUNT, 0, 0));
}
BENCHMARK(BM_InputTrayRefresh)->Unit(benchmark::kMicrosecond);

// The reference: a plain combo box refilling and measuring the same ten rows.
void BM_PlainComboRefill(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) f.plain->RefreshWith(Qvui::kRefreshOptionsChanged, false);
    state.counters["rows"] = static_cast<double>(SendMessageW(f.plain->GetWindow(), CB_GETCOUNT, 0, 0));
}
BENCHMARK(BM_PlainComboRefill)->Unit(benchmark::kMicrosecond);

}  // namespace
