// What the print-file reader costs, so that the comparisons of later work stay cheap in CI:
// - an A4 page at 300 dpi rasterised from a print file, against the reference rendering of its source page
//   (a PDF of text, shapes, curves and a clipped image) at the same resolution; the goal is a ratio of 2 or less;
// - a print file of about 50 MB dumped as text, against reading its bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/rkq/Dump.h"
#include "host/rkq/Raster.h"
#include "printpdf/PdfPrint.h"
#include "support/RkqBuilder.h"
#include "support/SamplePdf.h"

namespace {

using qvtest::RkqBuilder;

class TempFolder {
public:
    TempFolder()
    {
        char templ[] = "/tmp/qvbench-rkq-XXXXXX";
        if (!mkdtemp(templ)) std::abort();
        path_ = templ;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

constexpr int kDpi = 300;
constexpr double kScale = kDpi / 72.0;  // drawing pixels per point
constexpr int kPageWidth = 2480, kPageHeight = 3508;

// Points of the PDF page (from the bottom) as drawing pixels (from the top).
int16_t Px(double points) { return static_cast<int16_t>(points * kScale + 0.5); }
int16_t Py(double points) { return static_cast<int16_t>((842 - points) * kScale + 0.5); }

// The print file of the busy benchmark page of the tests' PDFs: its forty lines of text as resident-font runs,
// its thirty filled and stroked rectangles and thirty stroked curves, and its image under a clip.
std::vector<uint8_t> BusyPagePrintFile()
{
    RkqBuilder b;
    b.BeginJob().Op("FA").U8(1).I16(kDpi);
    b.PageSetup(2, 1, 'Q', 210, 297).Matrix("Aa", {float(72.0 / kDpi), 0, 0, float(-72.0 / kDpi), 0, 841.89f});
    b.Op("AL").U8(1).U32(13).Op("AJ").U8(2);
    b.Op("DA").I16(0x0101).Matrix("Db", {float(10 * kScale), 0, 0, float(-10 * kScale), 0, 0});
    b.Rgb("AM", 2, 0, 0, 0);
    const std::string line = "Page 1, line 00: the quick brown fox jumps over the lazy dog";
    for (int i = 0; i < 40; ++i) {
        b.Op("DC").I16(Px(40)).I16(Py(760 - i * 12)).U8(1).I16(Px(5.6)).U16(static_cast<unsigned>(line.size() * 2));
        for (char c : line) b.U16(static_cast<unsigned char>(c));
    }
    for (int i = 0; i < 30; ++i) {
        const int x = 40 + (i % 6) * 90, y = 60 + (i / 6) * 50;
        b.Op("AK").U8(3).Op("AD").I16(Px(1.5)).Rgb("AM", 2, uint8_t(i % 10 * 25), 77, 153).Rgb("AM", 1, 0, 0, 0);
        b.Op("CG").I16(Px(x)).I16(Py(y + 30)).I16(Px(x + 60)).I16(Py(y));
        b.Op("AK").U8(1).Op("AD").I16(Px(0.8)).Rgb("AM", 1, 0, 0, 255);
        b.Op("BA").Op("BB").I16(Px(x)).I16(Py(y)).Op("BU").U16(1);
        b.I16(Px(x + 30)).I16(Py(y + 45)).I16(Px(x + 60)).I16(Py(y - 15)).I16(Px(x + 80)).I16(Py(y + 20)).Op("BD");
    }
    // The 16 x 12 gradient, red to blue, drawn 160 x 120 pt at (395, 290) under a clip of 150 x 100 pt.
    RkqBuilder::Image im;
    im.width = 16;
    im.height = 12;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) im.data.insert(im.data.end(), {uint8_t(x * 17), 0, uint8_t(255 - x * 17)});
    im.x = Px(395);
    im.y = Py(290 + 120);
    im.m[0] = im.m[3] = float(16 / (160 * kScale));
    b.Op("AB").I16(Px(400)).I16(Py(400)).I16(Px(550)).I16(Py(300)).Op("AL").U8(2).U32(0xCC).ImageOp(im).Op("AR");
    b.Op("FB").Op("ED").EndJob();
    return b.bytes;
}

void BM_RenderReferenceA4(benchmark::State& state)
{
    TempFolder folder;
    const std::string pdf = folder.Path() + "/busy.pdf";
    std::ofstream(pdf, std::ios::binary) << qvtest::MakePdf({qvtest::BusyPageContent(1)}, 595, 842);
    std::vector<BYTE> rgb;
    std::string error;
    for (auto _ : state) {
        if (!qvp::pdf::RenderReference(pdf, 1, SIZE{kDpi, kDpi}, SIZE{kPageWidth, kPageHeight}, &rgb, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_RenderReferenceA4)->Unit(benchmark::kMillisecond);

// The drawing alone, as the tests' comparisons use it, by one rasteriser page after page.
void BM_RkqRasterizeA4(benchmark::State& state)
{
    const std::vector<uint8_t> file = BusyPagePrintFile();
    qvrkq::RasterOptions options;
    qvrkq::PageRasterizer rasterizer;
    for (auto _ : state) {
        rasterizer.Render(file.data(), file.size(), options,
                          [](int, const qvrkq::RasterPage& page) { benchmark::DoNotOptimize(page.rgb.data()); });
    }
}
BENCHMARK(BM_RkqRasterizeA4)->Unit(benchmark::kMillisecond);

// What "qvhost rkq render" does: the drawing and the PNG file.
void BM_RkqRenderA4ToPng(benchmark::State& state)
{
    TempFolder folder;
    const std::vector<uint8_t> file = BusyPagePrintFile();
    qvrkq::RasterOptions options;
    qvrkq::PageRasterizer rasterizer;
    for (auto _ : state) {
        rasterizer.Render(file.data(), file.size(), options, [&](int, const qvrkq::RasterPage& page) {
            if (!qvrkq::WritePng(page, folder.Path() + "/page-001.png")) std::abort();
        });
    }
}
BENCHMARK(BM_RkqRenderA4ToPng)->Unit(benchmark::kMillisecond);

// A print file of about 50 MB: pages of paths with relative lines, rectangles, colours, glyph runs and images.
const std::string& LargeFile()
{
    static const std::string path = [] {
        RkqBuilder b;
        b.BeginJob().Op("FA").U8(1).I16(600);
        RkqBuilder::Image im;
        im.width = 64;
        im.height = 64;
        im.data.assign(64 * 64 * 3, 0x80);
        while (b.Size() < 50u * 1000 * 1000) {
            b.PageSetup(2, 1, 'Q', 210, 297).Matrix("Aa", {0.12f, 0, 0, -0.12f, 0, 841.89f});
            for (int i = 0; i < 2000; ++i) {
                b.Rgb("AM", 2, uint8_t(i), 0, 0).Op("CG").I16(i).I16(i).I16(i + 100).I16(i + 50);
                b.Op("BA").Op("BB").I16(i).I16(100).Op("B0").U16(20);
                for (int k = 0; k < 20; ++k) b.VarInt(k * 7 - 60).VarInt(90 - k * 11);
                b.Op("BD");
                b.Op("DD").I16(i).I16(200).U8(2).U16(3).I16(30).I16(31).I16(32).U16(8).U16('a').U16('b').U16('c').U16(
                    'd');
                if (i % 50 == 0) b.ImageOp(im);
            }
            b.Op("FB").Op("ED");
        }
        b.EndJob();
        const std::string file =
            std::filesystem::temp_directory_path() / ("qvbench-rkq-large-" + std::to_string(getpid()));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.bytes.data()), static_cast<std::streamsize>(b.bytes.size()));
        std::atexit([] {
            std::filesystem::remove(std::filesystem::temp_directory_path() /
                                    ("qvbench-rkq-large-" + std::to_string(getpid())));
        });
        return file;
    }();
    return path;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void BM_ReadLargeFile(benchmark::State& state)
{
    const std::string& path = LargeFile();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> data = ReadAll(path);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ReadLargeFile)->Unit(benchmark::kMillisecond);

// What "qvhost rkq dump FILE > /dev/null" does: the bytes read, decoded and written as text.
void BM_DumpLargeFile(benchmark::State& state)
{
    const std::string& path = LargeFile();
    std::ofstream sink("/dev/null");
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> data = ReadAll(path);
        bytes = data.size();
        std::string error;
        if (!qvrkq::DumpStream(data.data(), data.size(), {}, sink, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_DumpLargeFile)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// An empty A4 page: what the page itself costs (the sheet, its white paper and the RGB copy).
void BM_RkqRasterizeEmptyA4(benchmark::State& state)
{
    RkqBuilder b;
    b.BeginJob().Op("FA").U8(1).I16(kDpi).PageSetup(2, 1, 'Q', 210, 297).Op("FB").Op("ED").EndJob();
    qvrkq::RasterOptions options;
    qvrkq::PageRasterizer rasterizer;
    for (auto _ : state) {
        rasterizer.Render(b.bytes.data(), b.bytes.size(), options,
                          [](int, const qvrkq::RasterPage& page) { benchmark::DoNotOptimize(page.rgb.data()); });
    }
}
BENCHMARK(BM_RkqRasterizeEmptyA4)->Unit(benchmark::kMillisecond);
}  // namespace
