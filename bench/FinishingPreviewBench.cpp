// The finishing preview picture on the generated model of 600 features with the ~40 settings the picture reads,
// behind the facade:
// - FinishingUnchangedRefresh: the collection of the state record and its compare with the kept one, what every
//   refresh of a page with the picture costs when nothing it shows changed. Goal: at most 10 % of the control
//   library's refresh round (bench_ControlsRefreshBench's BM_ControlsRound, about 45 µs), run in the same session.
// - FinishingChangedPaint: a changed refresh with its paint: the collection and compare, then 17 layers at
//   203 x 132 on a memory context, each bitmap loaded and masked, the texture and the colour-keyed composition.
// - FinishingReferenceLayers, the reference in the same run: the same 17 layers drawn by the picture control's
//   base from masked bitmaps made once (the shape of bench_MixedPictureBench's reference). Goal: the changed
//   paint at most 2 x the reference. On a shared machine, compare them interleaved:
//   bench_FinishingPreviewBench --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "GeneratedModel.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"
#include "support/BmpFile.h"
#include "ui/tabs/FinishingBitmap.h"
#include "ui/tabs/FinishingLayerTables.h"
#include "windows.h"

namespace {

constexpr int kWidth = 203, kHeight = 132;

// The settings the picture reads, each with the option the bench keeps current first.
std::string FinishingFeatures()
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> features = {
        {"NupOrientation", {"Auto", "Portrait"}},
        {"Orientation", {"Portrait", "Landscape"}},
        {"MultipleUp", {"9Up", "None"}},
        {"Collate", {"On", "Off"}},
        {"Duplex", {"DuplexLongEdge", "None"}},
        {"ColorSwitch", {"Color", "Mono"}},
        {"OutputColor", {"Auto", "Gray"}},
        {"OHPInsertEnabled", {"Off", "On"}},
        {"ImageOrder", {"Regular_Horz", "Regular_Vert"}},
        {"DrawOutlines", {"Off", "On"}},
        {"PageLayout", {"None", "Poster"}},
        {"PosterMode", {"2x2", "3x3"}},
        {"PosterCropMarks", {"Off", "On"}},
        {"BindEdge", {"LeftTop", "RightBottom"}},
        {"Divide", {"NoSubsets", "AutoSubsets"}},
        {"ImageRotation", {"Off", "All"}},
        {"OHPInsertPrint", {"Blank", "Printed"}},
        {"PunchHoleInMenu", {"2Hole", "None"}},
        {"StapleInMenu", {"Staple1", "Off"}},
        {"1Staple", {"TopLeft", "TopRight"}},
        {"BookletFinishing", {"Off", "FoldAndStaple"}},
        {"BannerSheet", {"None", "StartPage"}},
        {"AddFrontCover", {"On", "Off"}},
        {"PrintOnFrontCover", {"Off", "On"}},
        {"AddBackCover", {"Off", "On"}},
        {"InsertSeparators", {"Off", "On"}},
        {"FormOverlay", {"Off", "On"}},
        {"EnableMixSizePrint", {"False", "True"}},
        {"FoldingType", {"Off", "ZTriFoldSingleOutside"}},
        {"ZFoldHalfSheetOrientation", {"LeftBind", "RightBind"}},
        {"HFUserNameToPrint", {"Off", "On"}},
        {"HFUserIDToPrint", {"Off", "On"}},
        {"HFDocNameToPrint", {"Off", "On"}},
        {"HFPageNumberToPrint", {"Off", "On"}},
        {"HFDateToPrint", {"Off", "On"}},
        {"HFTimeToPrint", {"Off", "On"}},
        {"EnablePerfectBinding", {"False", "True"}},
        {"BindingPosition", {"LeftBind", "TopBind"}},
        {"CoverPaperPrintingOptions", {"None", "FrontOnly"}},
        {"PDLKind", {"RKQ", "PS"}},
    };
    std::string text;
    for (const auto& [name, options] : features) {
        text += "*Feature: " + name + "\n{\n    *InputType: PickOne\n    *DefaultOption: " + options[0] + "\n";
        for (const std::string& o : options) text += "    *Option: " + o + " { *Name: \"" + o + "\" }\n";
        text += "}\n";
    }
    return text;
}

// The facade with the bench's bundle as every resource module.
class BenchDataMgr : public Qvpf::CDataMgr {
public:
    HMODULE FindResourceModule(const std::u16string&, DWORD id, LPCWSTR type) override
    {
        return module && FindResourceW(module, MAKEINTRESOURCEW(id), type) ? module : nullptr;
    }
    bool GetDefaultResourceDll(const std::string&, std::u16string* dlls) override
    {
        *dlls = u"bench.dll";
        return true;
    }
    HMODULE module = nullptr;
};

// 17 layers at table rows of a 9-up two-sided page with staples, holes and every icon column filled.
std::vector<Qvui::CBitmapLayer> BenchLayers()
{
    const Qvui::FinishingLayerRow rows[] = {
        Qvui::kSheetTable[0],
        Qvui::kNupTable9[12],
        Qvui::kColourTableN[40],
        Qvui::kDuplexTable9[48],
        Qvui::kColourDuplexTable9[48],
        Qvui::kBindingSideTable[0],
        Qvui::kStapleTable[0],
        Qvui::kPunchTable[0],
        Qvui::kPosterCropTable[0],
        Qvui::kRotationIconTable[0],
        Qvui::kCollateIconTable[1],
        Qvui::kSpecialPagesIconTable[29],
        Qvui::kPrintAdditionsIconTable[7],
        Qvui::kMixedSizeIconTable[0],
        Qvui::kFoldingIconTable[8],
        Qvui::kPosterStripTable[0],
        Qvui::kPerfectBindingTable[0],
    };
    std::vector<Qvui::CBitmapLayer> layers;
    for (const auto& row : rows) layers.push_back(Qvui::CBitmapLayer{row.id, row.x, row.y, row.group});
    return layers;
}

// The picture on the bench's window, its layers fixed.
class BenchFinishing : public Qvui::CFinishingBitmap {
public:
    BenchFinishing(Qvpf::IDataMgr* data, HWND window)
        : CFinishingBitmap(nullptr, data, nullptr, "BMP_Bench"), window_(window)
    {
    }
    HWND GetWindow() override { return window_; }
    bool BuildLayers() override
    {
        for (const auto& layer : BenchLayers()) AppendLayer(layer);
        return true;
    }

private:
    HWND window_;
};

// The base control's drawing of the same layers from masked bitmaps made once.
class LoadedOncePicture : public Qvui::CBitmapCtrl {
public:
    LoadedOncePicture(HWND window, HMODULE module)
        : CBitmapCtrl(nullptr, nullptr, nullptr, "BMP_Reference"), window_(window), module_(module)
    {
    }
    ~LoadedOncePicture() override
    {
        for (auto& [id, bitmap] : loaded_) CBitmapCtrl::FreeMaskedBitmap(&bitmap);
    }
    HWND GetWindow() override { return window_; }
    bool IsImageMixed() override { return true; }
    HMODULE FindBitmapModule(int) override { return module_; }
    bool Preload(int id)
    {
        Qvui::CMaskedBitmap bitmap;
        if (!CBitmapCtrl::LoadMaskedBitmap(module_, id, &bitmap)) return false;
        loaded_[id] = bitmap;
        return true;
    }
    bool LoadMaskedBitmap(HMODULE, int id, Qvui::CMaskedBitmap* out) override
    {
        auto it = loaded_.find(id);
        if (it == loaded_.end()) return false;
        *out = it->second;
        return true;
    }
    void FreeMaskedBitmap(Qvui::CMaskedBitmap* bitmap) override { *bitmap = Qvui::CMaskedBitmap{}; }

private:
    HWND window_;
    HMODULE module_;
    std::map<int, Qvui::CMaskedBitmap> loaded_;
};

struct Fixture : qvbench::BasicGeneratedData<BenchDataMgr> {
    Fixture() : BasicGeneratedData<BenchDataMgr>({}, FinishingFeatures())
    {
        std::filesystem::create_directories(qvp::MapPath(u"C:\\Bench"));
        std::string bitmaps;
        int i = 0;
        for (const auto& layer : BenchLayers()) {
            if (!bitmaps.empty() && bitmaps.find("\"" + std::to_string(layer.id) + "\"") != std::string::npos)
                continue;
            const int size = 24 + 4 * (i % 8);
            const uint32_t colour = 0x203040u + 0x0A1408u * static_cast<uint32_t>(i++);
            const std::string file = "layer" + std::to_string(layer.id) + ".bmp";
            std::ofstream(qvp::MapPath(u"C:\\Bench\\" + Qvpf::Utf8ToWide(file)), std::ios::binary)
                << qvtest::Bmp24(size, [size, colour](int x, int y) {
                       return x < 3 || y < 3 || x >= size - 3 || y >= size - 3 ? 0xFF00FFu : colour;
                   });
            bitmaps +=
                std::string(bitmaps.empty() ? "" : ",") + "\"" + std::to_string(layer.id) + "\":\"" + file + "\"";
        }
        std::ofstream(qvp::MapPath(u"C:\\Bench\\texture.bmp"), std::ios::binary)
            << qvtest::Bmp24(8, [](int x, int y) { return (x + y) % 8 == 0 ? 0xCDD2DEu : 0xDEE2EAu; });
        bitmaps += ",\"24257\":\"texture.bmp\"";
        std::ofstream(qvp::MapPath(u"C:\\Bench\\bench.dll"), std::ios::binary)
            << "{\"format\":\"qvresources/1\",\"bitmaps\":{" + bitmaps + "}}";
        data.module = LoadLibraryW(u"C:\\Bench\\bench.dll");
        window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                 nullptr, nullptr);
        if (!data.module || !window) std::abort();
        picture = new BenchFinishing(&data, window);
        reference = new LoadedOncePicture(window, data.module);
        for (const auto& layer : BenchLayers())
            if (!reference->Preload(layer.id)) std::abort();
        dc = GetDC(window);
        if (!dc || !picture->CollectState(&kept)) std::abort();
        // The picture composes over its texture: the sheet's own colour at its centre, the texture in a corner.
        picture->DrawLayers(dc, BenchLayers());
        if (GetPixel(dc, 130, 60) == RGB(255, 0, 255) || GetPixel(dc, 200, 129) == RGB(255, 0, 255)) std::abort();
    }

    HWND window = nullptr;
    HDC dc = nullptr;
    BenchFinishing* picture = nullptr;
    LoadedOncePicture* reference = nullptr;
    Qvui::FinishingState kept{};
};

Fixture& TheFixture()
{
    static Fixture* fixture = new Fixture;
    return *fixture;
}

void BM_FinishingUnchangedRefresh(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        Qvui::FinishingState fresh;
        f.picture->CollectState(&fresh);
        benchmark::DoNotOptimize(Qvui::SameFinishingState(fresh, f.kept));
    }
}
BENCHMARK(BM_FinishingUnchangedRefresh)->Unit(benchmark::kMicrosecond);

void BM_FinishingChangedPaint(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const std::vector<Qvui::CBitmapLayer> layers = BenchLayers();
    for (auto _ : state) {
        Qvui::FinishingState fresh;
        f.picture->CollectState(&fresh);
        benchmark::DoNotOptimize(Qvui::SameFinishingState(fresh, f.kept));
        f.picture->DrawLayers(f.dc, layers);
    }
    state.counters["layers"] = static_cast<double>(layers.size());
}
BENCHMARK(BM_FinishingChangedPaint)->Unit(benchmark::kMicrosecond);

void BM_FinishingReferenceLayers(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const std::vector<Qvui::CBitmapLayer> layers = BenchLayers();
    for (auto _ : state) f.reference->DrawLayers(f.dc, layers);
    state.counters["layers"] = static_cast<double>(layers.size());
}
BENCHMARK(BM_FinishingReferenceLayers)->Unit(benchmark::kMicrosecond);

}  // namespace
