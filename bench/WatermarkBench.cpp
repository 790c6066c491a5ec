// Watermarks at print time: a 36-point text tiled over an A3 page at 1,200 dpi through the PostScript back-end,
// against as many fills of a rectangle through the same back-end; and the pixel work of a bitmap at the tiling
// budget (density, grey, halving), against one copy of its pixels.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "support/BmpFile.h"
#include "support/MapDeviceModelMgr.h"
#include "ui/drawing/Bitmap.h"
#include "ui/drawing/DC.h"
#include "ui/drawing/GDIObject.h"
#include "ui/drawing/Graphics.h"
#include "ui/drawing/Path.h"
#include "ui/drawing/XSpooler.h"
#include "ui/watermark/WatermarkPainter.h"
#include "windows.h"

namespace {

struct PsSettings : qvtest::MapDeviceModelMgr {
    PsSettings() { AddFeature("PDLKind", {"PS"}); }
};

// A3 at the screen's 96 pixels per inch: 297 × 420 mm.
constexpr SIZE kA3{1123, 1587};

DEVMODEW At1200Dpi()
{
    DEVMODEW d{};
    d.dmSize = sizeof d;
    d.dmPrintQuality = 1200;
    return d;
}

void FillRecord(Qvui::WatermarkRecord* r)
{
    const std::u16string text = u"CONFIDENTIAL", face = u"DejaVu Sans";
    std::copy(text.begin(), text.end(), r->text);
    r->logfont.lfHeight = 36;
    r->logfont.lfWeight = 700;
    std::copy(face.begin(), face.end(), r->logfont.lfFaceName);
    r->color = RGB(200, 0, 0);
    r->density = 50;
    r->angle = 45;
    r->border = Qvui::kWmBorderOff;
    r->repeatOnWholePage = 1;
}

// The copies a tiled A3 page gets, measured as the painter measures them.
size_t TiledCells(HDC memory, PsSettings* settings, DEVMODEW* devmode)
{
    Qvui::CXSpooler spooler;
    Qvui::CPrintDC dc(memory, settings, devmode);
    dc.SetOutputOwner(&spooler);
    Qvui::CGraphics graphics(&dc);
    Qvui::CWatermarkPainter painter(&graphics, memory, kA3, {0, 0, kA3.cx, kA3.cy}, {0, 0, 0, 0});
    FillRecord(&painter.record);
    RECT extent{};
    painter.MeasureWatermark(&extent);
    return Qvui::CWatermarkPainter::Cells(kA3, {extent.right, extent.bottom}).size();
}

void BM_TiledTextA3At1200Dpi(benchmark::State& state)
{
    qvbench::UseRoot();
    HDC memory = CreateCompatibleDC(nullptr);
    PsSettings settings;
    DEVMODEW devmode = At1200Dpi();
    size_t bytes = 0;
    for (auto _ : state) {
        Qvui::CXSpooler spooler;
        Qvui::CPrintDC dc(memory, &settings, &devmode);
        dc.SetOutputOwner(&spooler);
        Qvui::CGraphics graphics(&dc);
        Qvui::CWatermarkPainter painter(&graphics, memory, kA3, {0, 0, kA3.cx, kA3.cy}, {0, 0, 0, 0});
        FillRecord(&painter.record);
        if (!painter.DrawText()) state.SkipWithError("not drawn");
        bytes = spooler.Buffer()->length;
    }
    state.counters["copies"] = double(TiledCells(memory, &settings, &devmode));
    state.counters["bytes"] = double(bytes);
    DeleteDC(memory);
}
BENCHMARK(BM_TiledTextA3At1200Dpi)->Unit(benchmark::kMillisecond);

void BM_RectangleFillsA3At1200Dpi(benchmark::State& state)
{
    qvbench::UseRoot();
    HDC memory = CreateCompatibleDC(nullptr);
    PsSettings settings;
    DEVMODEW devmode = At1200Dpi();
    const size_t cells = TiledCells(memory, &settings, &devmode);
    for (auto _ : state) {
        Qvui::CXSpooler spooler;
        Qvui::CPrintDC dc(memory, &settings, &devmode);
        dc.SetOutputOwner(&spooler);
        Qvui::CGraphics graphics(&dc);
        Qvui::CSolidBrush brush(RGB(200, 0, 0));
        Qvui::CPath rectangle;
        rectangle.AddRectangle({0, 0, 300, 100});
        for (size_t i = 0; i < cells; ++i) {
            graphics.worldTransform = {12.5f, 0, 0, 12.5f, float(i % 7) * 100, float(i / 7) * 100};
            graphics.FillPath(&brush, &rectangle);
        }
    }
    state.counters["copies"] = double(cells);
    DeleteDC(memory);
}
BENCHMARK(BM_RectangleFillsA3At1200Dpi)->Unit(benchmark::kMillisecond);

// Blocks stay with the heap after they are freed, so that no round pays the kernel's page faults for memory the
// round before returned (on this machine they cost more than the pixel work measured).
const bool g_heapKept = [] {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    return true;
}();

// A picture of the tiling budget's size: 3,714 × 3,713 pixels, 13.79 million.
constexpr int kSide = 3714;
const char16_t kPicture[] = u"C:\\budget.bmp";

void WritePicture()
{
    static const bool written = [] {
        qvbench::UseRoot();
        qvtest::BmpForm form{40, kSide, kSide - 1, 24, 0, 3780, 3780, {}, {}, {}};
        const size_t stride = (size_t(kSide) * 3 + 3) / 4 * 4;
        form.rows.resize(stride * size_t(kSide - 1));
        for (size_t i = 0; i < form.rows.size(); ++i) form.rows[i] = uint8_t(i * 7);
        std::ofstream(qvp::MapPath(kPicture), std::ios::binary) << qvtest::BmpBytes(form);
        return true;
    }();
    (void)written;
}

// Times WORK on a freshly loaded picture each round, inside a drawing context; loading and freeing the picture
// are not timed.
template <typename Work>
void OnFreshPictures(benchmark::State& state, Work work)
{
    WritePicture();
    HDC memory = CreateCompatibleDC(nullptr);
    {
        Qvui::CPaintDC dc(memory, nullptr);
        Qvui::CGraphics graphics(&dc);
        std::unique_ptr<Qvui::CBitmap> bitmap;
        for (auto _ : state) {
            state.PauseTiming();
            bitmap = std::make_unique<Qvui::CBitmap>(kPicture);
            if (!bitmap->Load()) state.SkipWithError("not loaded");
            state.ResumeTiming();
            work(*bitmap);
            benchmark::DoNotOptimize(bitmap->Pixels());
        }
        bitmap.reset();
    }
    DeleteDC(memory);
}

void BM_BitmapDensityGreyHalf(benchmark::State& state)
{
    OnFreshPictures(state, [](Qvui::CBitmap& bitmap) {
        bitmap.ApplyDensity(50);
        bitmap.ToGray();
        bitmap.Resample(0.5);
    });
}
BENCHMARK(BM_BitmapDensityGreyHalf)->Unit(benchmark::kMillisecond);

// Each step on its own: 0 density, 1 grey, 2 halving.
void BM_BitmapStep(benchmark::State& state)
{
    const int64_t step = state.range(0);
    OnFreshPictures(state, [step](Qvui::CBitmap& bitmap) {
        if (step == 0) bitmap.ApplyDensity(50);
        else if (step == 1) bitmap.ToGray();
        else bitmap.Resample(0.5);
    });
}
BENCHMARK(BM_BitmapStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_BitmapPixelCopy(benchmark::State& state)
{
    const size_t bytes = (size_t(kSide) * 3 + 3) / 4 * 4 * size_t(kSide - 1);
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BitmapPixelCopy)->Unit(benchmark::kMillisecond);

}  // namespace
