// A document's full-page photo decoded to the pixmap the print core hands the plug-in: MuPDF's own decoding
// (its stream filters) against libjpeg writing the rows straight into the pixmap (PlainJpeg.h), on the photo of
// bench/print-pxl (2480 x 3508, quality 85, 4:2:0). Both give the same pixels; each iteration decodes anew.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdfjpeg/PlainJpeg.h"
#include "support/JpegWriter.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508;

// The picture bench/print-pxl draws: smooth gradients with fine ripples.
std::string PhotoJpeg()
{
    return qvtest::WriteJpeg({.width = kWidth, .height = kHeight, .quality = 85, .hSample = 0, .vSample = 0},
                             [](int y, unsigned char* row) {
                                 for (int x = 0; x < kWidth; ++x) {
                                     double v = std::sin(x / 37.0) * std::cos(y / 23.0);
                                     row[3 * x] = static_cast<unsigned char>((x * 255 / kWidth + int(40 * v)) & 255);
                                     row[3 * x + 1] = static_cast<unsigned char>((y * 255 / kHeight) & 255);
                                     row[3 * x + 2] = static_cast<unsigned char>(int(128 + 100 * v) & 255);
                                 }
                             });
}

// A MuPDF context and the photo as a PDF's DCTDecode image of DeviceRGB makes it.
struct Photo {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_image* image = nullptr;
    Photo()
    {
        const std::string data = PhotoJpeg();
        fz_compressed_buffer* compressed = fz_malloc_struct(ctx, fz_compressed_buffer);
        compressed->params.type = FZ_IMAGE_JPEG;
        compressed->params.u.jpeg.color_transform = -1;
        compressed->buffer =
            fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        image = fz_new_image_from_compressed_buffer(ctx, kWidth, kHeight, 8, fz_device_rgb(ctx), 96, 96, 0, 0,
                                                    nullptr, nullptr, compressed, nullptr);
    }
    ~Photo()
    {
        fz_drop_image(ctx, image);
        fz_drop_context(ctx);
    }
};

void BM_MuPdfDecoding(benchmark::State& state)
{
    Photo photo;
    for (auto _ : state) {
        fz_pixmap* pix = fz_get_pixmap_from_image(photo.ctx, photo.image, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(pix->samples);
        fz_drop_pixmap(photo.ctx, pix);
        state.PauseTiming();
        fz_empty_store(photo.ctx);  // else the next iteration finds the decoding MuPDF keeps
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MuPdfDecoding)->Unit(benchmark::kMillisecond);

void BM_StraightDecoding(benchmark::State& state)
{
    Photo photo;
    for (auto _ : state) {
        fz_pixmap* pix = qvp::pdf::DecodePlainJpeg(photo.ctx, photo.image);
        if (!pix) {
            state.SkipWithError("the photo was not decoded");
            break;
        }
        benchmark::DoNotOptimize(pix->samples);
        fz_drop_pixmap(photo.ctx, pix);
    }
}
BENCHMARK(BM_StraightDecoding)->Unit(benchmark::kMillisecond);

}  // namespace
