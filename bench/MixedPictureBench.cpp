// A mixed picture of five layers on a window of a 120 dots-per-inch screen, drawn as the picture control draws it
// at every paint: a memory picture of the window's size, the window's background under it, and each layer's
// bitmap loaded from its resource bundle, masked on its magenta and freed again.
// - MixedPictureReload: the control's drawing, every bitmap loaded anew.
// - MixedPictureLoadedOnce, the reference in the same run: the same drawing of the control, its five masked
//   bitmaps made once and handed out at every paint.
// Goal: at most 2 x the reference. On a shared machine, compare them interleaved:
//   bench_MixedPictureBench --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "qvplatform/Platform.h"
#include "support/BmpFile.h"
#include "ui/controls/BitmapCtrl.h"
#include "windows.h"

namespace {

constexpr int kLayers = 5;
constexpr int kLayerSize = 48;
constexpr int kWidth = 160, kHeight = 96;

// A 24-bit BMP of size × size pixels of one colour with a magenta border of 4 pixels.
std::string LayerBmp(int size, BYTE red, BYTE green, BYTE blue)
{
    const uint32_t colour = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
    return qvtest::Bmp24(size, [size, colour](int x, int y) {
        const bool border = x < 4 || y < 4 || x >= size - 4 || y >= size - 4;
        return border ? 0xFF00FFu : colour;
    });
}

// The picture control with its model's answers fixed: a mixed picture on the bench's window whose bitmaps are in
// the bench's bundle.
class BenchPicture : public Qvui::CBitmapCtrl {
public:
    BenchPicture(HWND window, HMODULE module)
        : CBitmapCtrl(nullptr, nullptr, nullptr, "BMP_Bench"), window_(window), module_(module)
    {
    }
    HWND GetWindow() override { return window_; }
    bool IsImageMixed() override { return true; }
    HMODULE FindBitmapModule(int /*id*/) override { return module_; }

private:
    HWND window_;
    HMODULE module_;
};

// The same control with its masked bitmaps made once: each paint gets them back and frees nothing.
class LoadedOncePicture : public BenchPicture {
public:
    LoadedOncePicture(HWND window, HMODULE module) : BenchPicture(window, module) {}
    ~LoadedOncePicture() override
    {
        for (auto& [id, bitmap] : loaded_) BenchPicture::FreeMaskedBitmap(&bitmap);
    }
    bool Preload(int id)
    {
        Qvui::CMaskedBitmap bitmap;
        if (!BenchPicture::LoadMaskedBitmap(FindBitmapModule(id), id, &bitmap)) return false;
        loaded_[id] = bitmap;
        return true;
    }
    bool LoadMaskedBitmap(HMODULE /*module*/, int id, Qvui::CMaskedBitmap* out) override
    {
        auto it = loaded_.find(id);
        if (it == loaded_.end()) return false;
        *out = it->second;
        return true;
    }
    void FreeMaskedBitmap(Qvui::CMaskedBitmap* bitmap) override { *bitmap = Qvui::CMaskedBitmap{}; }

private:
    std::map<int, Qvui::CMaskedBitmap> loaded_;
};

struct Fixture {
    Fixture()
    {
        qvbench::UseRoot();
        qvp::SetSetting("screen.dpi", "120");
        std::filesystem::create_directories(qvp::MapPath(u"C:\\Bench"));
        std::string bitmaps;
        for (int i = 0; i < kLayers; ++i) {
            const std::u16string file = u"C:\\Bench\\layer" + std::u16string(1, char16_t(u'0' + i)) + u".bmp";
            std::ofstream(qvp::MapPath(file), std::ios::binary)
                << LayerBmp(kLayerSize, BYTE(40 * i), BYTE(200 - 30 * i), BYTE(100 + 20 * i));
            bitmaps += std::string(i ? "," : "") + "\"" + std::to_string(700 + i) + "\":\"layer" + std::to_string(i) +
                       ".bmp\"";
            layers.push_back(Qvui::CBitmapLayer{700 + i, 24 * i, (i % 2) * 40, 1});
        }
        std::ofstream(qvp::MapPath(u"C:\\Bench\\pictures.dll"), std::ios::binary)
            << "{\"format\":\"qvresources/1\",\"bitmaps\":{" + bitmaps + "}}";
        module = LoadLibraryW(u"C:\\Bench\\pictures.dll");
        window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                 nullptr, nullptr);
        if (!module || !window) std::abort();
        picture = new BenchPicture(window, module);
        once = new LoadedOncePicture(window, module);
        for (const auto& layer : layers)
            if (!once->Preload(layer.id)) std::abort();
        dc = GetDC(window);
        if (!dc || GetDeviceCaps(dc, LOGPIXELSX) != 120) std::abort();
        // The control draws the first layer's colour inside its magenta border, and keeps the border transparent.
        picture->DrawLayers(dc, layers);
        if (GetPixel(dc, 10, 10) != RGB(0, 200, 100) || GetPixel(dc, 1, 1) == RGB(255, 0, 255)) std::abort();
        SetPixel(dc, 10, 10, RGB(0, 0, 0));
        once->DrawLayers(dc, layers);
        if (GetPixel(dc, 10, 10) != RGB(0, 200, 100) || GetPixel(dc, 1, 1) == RGB(255, 0, 255)) std::abort();
    }

    HMODULE module = nullptr;
    HWND window = nullptr;
    HDC dc = nullptr;
    BenchPicture* picture = nullptr;
    LoadedOncePicture* once = nullptr;
    std::vector<Qvui::CBitmapLayer> layers;
};

// Made once and kept to the end, as its windows need the window system to the end.
Fixture& TheFixture()
{
    static Fixture* fixture = new Fixture;
    return *fixture;
}

void BM_MixedPictureReload(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) f.picture->DrawLayers(f.dc, f.layers);
    state.counters["layers"] = kLayers;
}
BENCHMARK(BM_MixedPictureReload)->Unit(benchmark::kMicrosecond);

// The reference: the same drawing from the bitmaps loaded once.
void BM_MixedPictureLoadedOnce(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) f.once->DrawLayers(f.dc, f.layers);
    state.counters["layers"] = kLayers;
}
BENCHMARK(BM_MixedPictureLoadedOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
