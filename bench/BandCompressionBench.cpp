// Band compression on office rasters of 2480 x 512 pixels (an A4 page's width at 300 dpi): text, a chart and a
// photo.
//   BM_RowCodec/KIND: the row codec over the band, in MB/s of raw band, with its compression ratio; against
//   BM_Deflate1/KIND, zlib's deflate at level 1 on the same bytes. Goal: at least deflate's speed.
//   BM_BandJpeg: CompressBandJpeg on the photo (through the spool file and back); against BM_CjpegSettings,
//   libjpeg with cjpeg's work for "-quality 83 -dct fast -baseline" into memory. Goal: at most 1.2 times.
//   BM_Reduce: a photo of 4960 x 3508 pixels (half an A4 page at 600 dpi, larger than the caches, as the
//   images that get reduced are) reduced 2.5 : 1 in both directions, in source megapixels per second; against
//   BM_CopyPixels, a memory copy of the same pixels. Goal: at least a tenth of the copy's rate.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BenchRoot.h"
#include "render/output/BandCompression.h"
#include "render/output/ImageReducer.h"
#include "render/output/RowEncoder.h"
#include "render/stream/SpoolFile.h"

#define XMD_H
#include <jpeglib.h>

namespace {

using namespace Qvrend;

// Compares the output path's codecs and image reduction with library or memory-copy baselines on
// synthetic rasters. The rasters come from fixed-seed generators, so runs see the same bytes. They
// are built on first use, kept in function statics and shared read-only, so both sides of a
// comparison read one input. Each benchmark fetches its raster before its timed loop, and a failed
// result check ends the program instead of yielding a misleading rate.
constexpr int kWidth = 2480;
constexpr int kHeight = 512;

// Works in release builds too, where assert would vanish along with the call inside it.
void Check(bool ok)
{
    if (!ok) std::abort();
}

// Rows are packed without padding, blue first: x = 2, y = 1 lands at byte (2480 + 2) * 3 = 7446.
// There is no bounds check, so callers must keep x and y inside the band.
void Put(std::vector<uint8_t>& p, int x, int y, uint8_t b, uint8_t g, uint8_t r)
{
    uint8_t* px = &p[(size_t(y) * kWidth + x) * 3];
    px[0] = b;
    px[1] = g;
    px[2] = r;
}

// Black strokes of glyph size on white, in lines of text.
std::vector<uint8_t> TextBand()
{
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 3, 0xFF);
    std::mt19937 rng(1);
    // Ten lines fit, at 0 to 450. The lowest stroke pixel is line + 6 + 23 + 19 = line + 48, so
    // lines never run into each other.
    for (int line = 0; line + 40 <= kHeight; line += 50)
        for (int x = 100; x < kWidth - 100; x += 24) {
            // Every draw advances the one generator, so adding or removing a draw changes all the
            // glyphs after it.
            if (rng() % 7 == 0) continue;  // a space
            for (int s = 0; s < 4; ++s) {
                const bool vertical = rng() % 2;
                const int x0 = x + int(rng() % 16), y0 = line + 6 + int(rng() % 24);
                for (int i = 0; i < (vertical ? 20 : 12); ++i)
                    for (int t = 0; t < 3; ++t) {
                        const int px = vertical ? x0 + t : x0 + i, py = vertical ? y0 + i : y0 + t;
                        if (px < kWidth && py < kHeight) Put(p, px, py, 0, 0, 0);
                    }
            }
        }
    return p;
}

// Coloured bars, grid lines and axes on white.
std::vector<uint8_t> ChartBand()
{
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 3, 0xFF);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (y % 64 == 0 || x == 200) Put(p, x, y, 0x40, 0x40, 0x40);
            const int bar = (x - 240) / 180;
            // At x = 1000, bar is 4 and the offset in its slot is 40, under 120, so it is painted
            // from row 305 down (512 - 60 - 148 = 304). The x > 240 test is needed because
            // division truncates towards zero, which would give x = 100 bar 0 as well. Heights
            // wrap at 400 and the colour casts wrap at 256.
            if (x > 240 && (x - 240) % 180 < 120 && y > kHeight - 60 - bar * 37 % 400)
                Put(p, x, y, uint8_t(bar * 40), uint8_t(200 - bar * 15), uint8_t(60 + bar * 20));
        }
    return p;
}

// Smooth shapes with sensor-like noise.
std::vector<uint8_t> Photo(int width, int height)
{
    std::vector<uint8_t> p(size_t(width) * height * 3);
    std::mt19937 rng(3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Each channel has its own wavelength (divisors 40, 53 and 66), so the channels
                // are not copies of one another. The noise is drawn per byte, from -4 to 4, which
                // breaks up exact repeats. Values stay within 34 to 222, so the clamp matters only
                // if the amplitudes grow.
                const double v = 128 + 90 * std::sin(x / (40.0 + 13 * c)) * std::cos(y / 57.0) + int(rng() % 9) - 4;
                p[(size_t(y) * width + x) * 3 + c] = static_cast<uint8_t>(std::max(0.0, std::min(255.0, v)));
            }
    return p;
}

std::vector<uint8_t> PhotoBand() { return Photo(kWidth, kHeight); }

constexpr int kLargeWidth = 4960;
constexpr int kLargeHeight = 3508;

const std::vector<uint8_t>& LargePhoto()
{
    // Kept apart from the bands so that runs without the reduction or copy benchmarks don't build
    // these 52 MB.
    static const std::vector<uint8_t> photo = Photo(kLargeWidth, kLargeHeight);
    return photo;
}

const std::vector<uint8_t>& Band(int kind)
{
    // The order must match kKinds and the 0 to 2 ranges of the registrations; the index is not
    // checked. The first call builds all three.
    static const std::vector<uint8_t> bands[3] = {TextBand(), ChartBand(), PhotoBand()};
    return bands[kind];
}

const char* const kKinds[] = {"text", "chart", "photo"};

void BM_RowCodec(benchmark::State& state)
{
    const std::vector<uint8_t>& band = Band(int(state.range(0)));
    std::vector<uint8_t> out(band.size());
    int64_t compressed = 0;
    for (auto _ : state) {
        // Creating and finishing the encoder are timed, just as compress2 sets up and ends its own
        // deflate state in each call.
        RowEncoder* e = CreateRowEncoder(kWidth, kHeight, 24);
        int32_t total = 0;
        for (int y = 0; y < kHeight; ++y) {
            // Rows are packed back to back, and the room offered shrinks by what is already
            // written.
            const int32_t n =
                EncodeRowInto(e, &band[size_t(y) * kWidth * 3], out.data() + total, int32_t(out.size()) - total);
            // A row may yield no bytes yet, but the finishing call below must write some.
            Check(n >= 0);
            total += n;
        }
        const int32_t end = FinishRowEncoder(e, out.data() + total, int32_t(out.size()) - total);
        Check(end > 0);
        compressed = total + end;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(kKinds[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(band.size()));
    state.counters["ratio"] = double(band.size()) / double(compressed);
}
BENCHMARK(BM_RowCodec)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Deflate1(benchmark::State& state)
{
    const std::vector<uint8_t>& band = Band(int(state.range(0)));
    std::vector<uint8_t> out(compressBound(uLong(band.size())));
    uLongf length = 0;
    for (auto _ : state) {
        // compress2 reads this as the room available and overwrites it with the compressed size,
        // so it must be reset each round.
        length = uLongf(out.size());
        Check(compress2(out.data(), &length, band.data(), uLong(band.size()), 1) == Z_OK);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(kKinds[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(band.size()));
    state.counters["ratio"] = double(band.size()) / double(length);
}
BENCHMARK(BM_Deflate1)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_BandJpeg(benchmark::State& state)
{
    // Static because the library may call this function several times while choosing the iteration
    // count. It outlives the spool, which is deleted before the function returns.
    static qvbench::BenchRoot root;
    const std::vector<uint8_t>& photo = Band(2);
    auto spool = std::make_unique<SpoolFile>();
    Check(SpoolFileInit(spool.get(), false, nullptr, nullptr) == 0);
    std::vector<uint8_t> band(photo.size());
    uint32_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The call gets a writable buffer, so each round starts from a fresh copy, made off the
        // clock.
        std::memcpy(band.data(), photo.data(), photo.size());
        uint8_t method = kBandMethodNone, kind = kBandFormatRgb;
        // Goes in as the raw size and is read after the loop as the compressed size for the ratio.
        count = uint32_t(photo.size());
        BandCompressionRequest r;
        r.imageFlag = 1;
        r.bitsPerPixel = 24;
        r.width = kWidth;
        r.height = kHeight;
        r.method = &method;
        r.requestedMethod = kBandMethodJpeg;
        r.formatKind = &kind;
        r.byteCount = &count;
        r.spool = spool.get();
        r.ropKind = 2;
        r.ropCode = 0xCC;
        state.ResumeTiming();
        Check(CompressBandJpeg(r, band.data()) == kCodecDone);
    }
    SpoolFileDelete(spool.get());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(photo.size()));
    state.counters["ratio"] = double(photo.size()) / double(count);
}
BENCHMARK(BM_BandJpeg)->Unit(benchmark::kMillisecond);

void BM_CjpegSettings(benchmark::State& state)
{
    const std::vector<uint8_t>& photo = Band(2);
    unsigned long length = 0;
    for (auto _ : state) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_compress(&cinfo);
        // With a null pointer and zero size, libjpeg allocates and grows the buffer itself. Both
        // are reset each round, or it would write into the buffer freed at the end of the last
        // one.
        unsigned char* out = nullptr;
        length = 0;
        jpeg_mem_dest(&cinfo, &out, &length);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // Must follow the colour space, which it reads, and precede the DCT method and quality,
        // which it would overwrite.
        jpeg_set_defaults(&cinfo);
        cinfo.dct_method = JDCT_IFAST;
        jpeg_set_quality(&cinfo, 83, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        for (int y = 0; y < kHeight; ++y) {
            JSAMPROW row = const_cast<uint8_t*>(&photo[size_t(y) * kWidth * 3]);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        // Destroying the compressor does not release the memory destination's buffer; that is the
        // caller's job.
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(photo.size()));
    state.counters["ratio"] = double(photo.size()) / double(length);
}
BENCHMARK(BM_CjpegSettings)->Unit(benchmark::kMillisecond);

void BM_Reduce(benchmark::State& state)
{
    const std::vector<uint8_t>& photo = LargePhoto();
    for (auto _ : state) {
        // The reducer carries state from row to row, so each round starts with a zeroed one and
        // frees its buffers at the end; both are timed.
        ImageReducer r{};
        r.active = 1;
        // Multiplying before dividing keeps the fraction: the target is 1984 x 1403, the height
        // rounded down from 1403.2.
        Check(ComputeBandScaleFactor(&r, kLargeWidth, kLargeHeight, kLargeWidth * 2 / 5, kLargeHeight * 2 / 5) == 1);
        int64_t out = 0;
        for (int y = 0; y < kLargeHeight; ++y) {
            const int32_t n = ReduceRow(&r, &photo[size_t(y) * kLargeWidth * 3], kLargeWidth * 3);
            // Zero is accepted: 3508 source rows go in for 1403 target rows, so a call may have
            // nothing to deliver.
            Check(n >= 0);
            out += n;
        }
        benchmark::DoNotOptimize(out);
        FreeBandBuffers(&r);
    }
    // The 64-bit cast comes first because the product would pass the int range from 124 rounds on.
    state.SetItemsProcessed(int64_t(state.iterations()) * kLargeWidth * kLargeHeight);
}
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond);

void BM_CopyPixels(benchmark::State& state)
{
    const std::vector<uint8_t>& photo = LargePhoto();
    // Filled with zeros here, so the first page touches fall outside the timing.
    std::vector<uint8_t> copy(photo.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), photo.data(), photo.size());
        benchmark::DoNotOptimize(copy.data());
        // Together with the line above, makes the copied bytes count as used; otherwise the
        // compiler could drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLargeWidth * kLargeHeight);
}
BENCHMARK(BM_CopyPixels)->Unit(benchmark::kMillisecond);

}  // namespace
