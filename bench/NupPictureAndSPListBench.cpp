// The feature controls of the layout and special-pages pages, each against the plain work it stands beside, in
// one run:
// - NupBookletPicture: the N-up picture made on its window, bound, and its first picture id computed from the
//   settings; PlainPicture, the reference: a plain picture control made and bound on the same window, with its
//   first picture id (each bound as its first refresh binds it). Goal: at most 1.2 x the reference.
// - SummaryListRebuild: the special-pages list's refresh after a delete (its record marked changed) with 250
//   inserts and 250 exceptions; ListFilledDirectly, the reference: the same list view emptied and filled with 500
//   rows of three texts. Goal: at most 1.5 x the reference.
// On a shared machine, compare them interleaved:
//   bench_NupPictureAndSPListBench --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchRoot.h"
#include "support/ControlFixture.h"
#include "ui/controls/BitmapCtrl.h"
#include "ui/dialogcontrols/BitmapCtrl_NupBooklet.h"
#include "ui/dialogcontrols/ListView_SP_Summary.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "ui/specialpages/SP_ExceptionElement.h"
#include "ui/specialpages/SP_InsertElement.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "windows.h"

namespace {

constexpr int kPictureId = 301;
constexpr int kListId = 302;
constexpr int kElementsPerKind = 250;

struct Fixture {
    Fixture()
    {
        qvbench::UseRoot();
        for (const auto& [feature, option] : {std::pair{"PageLayout", "None"},
                                              {"MultipleUp", "4Up"},
                                              {"OutputColor", "Auto"},
                                              {"Orientation", "Portrait"},
                                              {"ImageRotation", "Off"},
                                              {"ImageOrder", "Regular_Horz"},
                                              {"DrawOutlines", "On"},
                                              {"IsOpenBookletCreationDialog", "False"}}) {
            model.AddFeature(feature, {option});
            data.SetOption(feature, std::string(option));
        }
        model.AddFeature("MultipleUpPicture", {"None", "4Up"});
        data.optionValues[{"MultipleUpPicture", "None", "*Bitmap:"}] = {"pictures.dll", "40300"};
        model.AddTextFeature("SpecialPagesSummary");
        data.layout["BMP_T006_BookletFinishingBitmap"] = qvtest::FakeLayoutItem{20, kPictureId, 0, "", {}};
        data.features["BMP_T006_BookletFinishingBitmap"] = "MultipleUpPicture";
        data.layout["LST_T010_SpecialPagesSummary"] = qvtest::FakeLayoutItem{10, kListId, 0, "", {}};
        data.features["LST_T010_SpecialPagesSummary"] = "SpecialPagesSummary";
        data.descriptions = {{54432, u"Page"},   {54433, u"Type"},  {54434, u"Paper"},
                             {54439, u"Insert"}, {54440, u"Pages"}, {54438, u"Sheets: "}};
        window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                 nullptr);
        CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 80, 60, window,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(kPictureId)), nullptr, nullptr);
        list = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE, 100, 0, 280, 280, window,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), nullptr, nullptr);
        if (!window || !list) std::abort();
        ui.SetPermission(true);
        Qvui::CSP_ListViewDisplayInfo* record = Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), 0);
        for (int i = 0; i < kElementsPerKind; ++i) {
            record->AppendElement(std::make_unique<Qvui::CSP_InsertElement>("After", "A4", "White", "Plain", "Off",
                                                                            "Millimeter", 1, 2 * i + 1, 2970, 2100,
                                                                            0));
            record->AppendElement(std::make_unique<Qvui::CSP_ExceptionElement>("A4", "White", "Plain", "Millimeter",
                                                                               2970, 2100, 0, "None", 2 * i + 2,
                                                                               2 * i + 2));
        }
        summary = new Qvui::CListView_SP_Summary(&ui, &data, window, "LST_T010_SpecialPagesSummary");
        if (!summary->Init(nullptr)) std::abort();
    }

    qvtest::MapDeviceModelMgr model;
    qvtest::ControlDataMgr data{&model};
    Qvui::CSystemUIInfo ui{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
    HWND window = nullptr;
    HWND list = nullptr;
    Qvui::CListView_SP_Summary* summary = nullptr;
};

// Made once and kept to the end, as its windows need the window system to the end.
Fixture& TheFixture()
{
    static Fixture* fixture = new Fixture;
    return *fixture;
}

template <typename Picture>
void MakePicture(benchmark::State& state, int expected)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        Picture picture(&f.ui, &f.data, f.window, "BMP_T006_BookletFinishingBitmap");
        picture.Init(nullptr);
        picture.GetRefreshFlags();  // the binding reads its options, as the first refresh does
        const int id = picture.GetBitmapId();
        if (id != expected) std::abort();
        benchmark::DoNotOptimize(id);
    }
}

void BM_NupBookletPicture(benchmark::State& state)
{
    MakePicture<Qvui::CBitmapCtrl_NupBooklet>(state, 40300 + 20 + 2);  // "C4PNBN"
}

void BM_PlainPicture(benchmark::State& state) { MakePicture<Qvui::CBitmapCtrl>(state, 40300); }

void BM_SummaryListRebuild(benchmark::State& state)
{
    Fixture& f = TheFixture();
    Qvui::CSP_ListViewDisplayInfo* record = Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), 0);
    Qvui::CMsgInfo msg(0, 0, 0, f.window);
    for (auto _ : state) {
        record->SetModified(true);
        f.summary->Refresh(msg);
    }
    if (SendMessageW(f.list, LVM_GETITEMCOUNT, 0, 0) != 2 * kElementsPerKind) std::abort();
}

void BM_ListFilledDirectly(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::u16string texts[3] = {u"12", u"Insert", u"Sheets: 1; A4, White, Plain"};
    for (auto _ : state) {
        SendMessageW(f.list, LVM_DELETEALLITEMS, 0, 0);
        for (int row = 0; row < 2 * kElementsPerKind; ++row) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = texts[0].data();
            SendMessageW(f.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            for (int column = 1; column < 3; ++column) {
                LVITEMW text{};
                text.iSubItem = column;
                text.pszText = texts[column].data();
                SendMessageW(f.list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&text));
            }
            LVITEMW selection{};
            selection.stateMask = LVIS_SELECTED;
            SendMessageW(f.list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&selection));
        }
    }
}

}  // namespace

BENCHMARK(BM_NupBookletPicture);
BENCHMARK(BM_PlainPicture);
BENCHMARK(BM_SummaryListRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFilledDirectly)->Unit(benchmark::kMillisecond);
