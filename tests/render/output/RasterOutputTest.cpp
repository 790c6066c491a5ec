// The raster output: one image blit written as one image of the device data stream, read back with the
// print-file reader; the translation kinds, the row reading of every depth, quarter turns, the stencil path and
// the band queue.
#include "render/output/RasterOutput.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qvplatform/Engine.h"
#include "render/color/ColorConversion.h"
#include "render/color/ColorDetection.h"
#include "render/color/ColorSetup.h"
#include "render/output/PixelTurn.h"
#include "render/stream/SpoolFile.h"
#include "support/RasterFixture.h"
#include "win/file.h"

namespace qvtest {
namespace {

using namespace Qvrend;

ImageBlitArgs RasterBlit(MemorySurface& surface, XLATEOBJ* xlate, LONG x = 0, LONG y = 0)
{
    ImageBlitArgs blit;
    blit.source = &surface.so;
    blit.width = static_cast<uint32_t>(surface.so.sizlBitmap.cx - x);
    blit.height = static_cast<uint32_t>(surface.so.sizlBitmap.cy - y);
    blit.sourceOrigin = {x, y};
    blit.destination = {100, 200, 100 + LONG(blit.width), 200 + LONG(blit.height)};
    blit.xlate = xlate;
    return blit;
}

using RasterOutputTest = RasterTest;

// The image operator among the operators ("AV" may send its palette before it).
const RasterOp& ImageOp(const std::vector<RasterOp>& ops)
{
    static const RasterOp none;
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
        if (it->code == "Cq") return *it;
    ADD_FAILURE() << "no image";
    return none;
}

TEST_F(RasterOutputTest, FormatsAndTranslationKinds)
{
    EXPECT_EQ(BitsPerPixelOfFormat(BMF_1BPP), 1);
    EXPECT_EQ(BitsPerPixelOfFormat(BMF_4BPP), 4);
    EXPECT_EQ(BitsPerPixelOfFormat(BMF_8BPP), 8);
    EXPECT_EQ(BitsPerPixelOfFormat(BMF_16BPP), 16);
    EXPECT_EQ(BitsPerPixelOfFormat(BMF_24BPP), 24);
    EXPECT_EQ(BitsPerPixelOfFormat(BMF_32BPP), 32);
    EXPECT_EQ(BitsPerPixelOfFormat(BMF_JPEG), 0);

    ULONG bitfields[3] = {0xFF0000, 0xFF00, 0xFF};
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    HPALETTE masks = EngCreatePalette(PAL_BITFIELDS, 0, bitfields, 0xFF0000, 0xFF00, 0xFF);
    HPALETTE five = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x3E0, 0x1F);
    auto same = qvp::gdi::MakeXlate(bgr, bgr);
    auto swap = qvp::gdi::MakeXlate(rgb, bgr);
    auto low = qvp::gdi::MakeXlate(masks, bgr);
    auto sixteen = qvp::gdi::MakeXlate(five, bgr);
    EXPECT_EQ(GetXlateKind(8, nullptr), 0u);
    EXPECT_EQ(GetXlateKind(24, same.get()), 0u);
    EXPECT_EQ(GetXlateKind(24, swap.get()), 6u);
    EXPECT_EQ(GetXlateKind(32, low.get()), 10u);
    // A 24-bit source whose translation keeps the colours but drops the top byte is translated pixel by pixel.
    EXPECT_EQ(GetXlateKind(24, low.get()), 2u);
    EXPECT_EQ(GetXlateKind(16, sixteen.get()), 2u);
    for (HPALETTE p : {bgr, rgb, masks, five}) EngDeletePalette(p);
}

TEST_F(RasterOutputTest, FourBitImageIsWidenedOnlyWhenCompressed)
{
    // 64 x 32 pixels alternating indices 1 and 2.
    MemorySurface surface(BMF_4BPP, 64, 32, 32, std::vector<uint8_t>(32 * 32, 0x12));
    const ULONG table[16] = {0, 0xFF, 0xFF00};
    auto xlate = qvp::gdi::MakeTableXlate(table);

    ASSERT_EQ(OutputImage(record_, RasterBlit(surface, xlate.get())), 1);
    auto ops = Ops();
    EXPECT_EQ(FormatOf(ImageOp(ops)), 11);
    EXPECT_EQ(ImageOp(ops).image.bitsPerComponent, 4);
    EXPECT_EQ(ImageOp(ops).image.method, 1);
    EXPECT_EQ(ImageOp(ops).data, surface.bits);
    EXPECT_EQ(ImageOp(ops).image.paletteEntries, 16);

    MakeBands(1);
    ASSERT_EQ(OutputImage(record_, RasterBlit(surface, xlate.get())), 1);
    ops = Ops();
    EXPECT_EQ(FormatOf(ImageOp(ops)), 11);
    EXPECT_EQ(ImageOp(ops).image.bitsPerComponent, 8);
    EXPECT_EQ(ImageOp(ops).image.method, 8);
    EXPECT_LT(ImageOp(ops).image.dataBytes, 64u * 32u);
}

TEST_F(RasterOutputTest, DeepPixelsBecomeRgb)
{
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE five = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x3E0, 0x1F);
    ULONG bitfields[3] = {0xFF0000, 0xFF00, 0xFF};
    HPALETTE masks = EngCreatePalette(PAL_BITFIELDS, 0, bitfields, 0xFF0000, 0xFF00, 0xFF);
    auto sixteen = qvp::gdi::MakeXlate(five, bgr);
    auto low = qvp::gdi::MakeXlate(masks, bgr);

    // 16 bits: a full red and a full blue pixel, stored blue, green, red.
    MemorySurface shallow(BMF_16BPP, 2, 1, 4, {0x00, 0x7C, 0x1F, 0x00});
    ASSERT_EQ(OutputImage(record_, RasterBlit(shallow, sixteen.get())), 1);
    auto ops = Ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].image.format, 4);
    EXPECT_EQ(ops[0].data, (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));

    // 32 bits that keep their three colour bytes: the bytes as they are, the top byte dropped.
    MemorySurface deep(BMF_32BPP, 2, 1, 8, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    ASSERT_EQ(OutputImage(record_, RasterBlit(deep, low.get())), 1);
    ops = Ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].data, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x55, 0x66, 0x77}));
    for (HPALETTE p : {bgr, five, masks}) EngDeletePalette(p);
}

TEST_F(RasterOutputTest, StartInTheMiddleOfAByteIsShifted)
{
    // Pixels 3 to 10 of 1-bit rows 1011 0011 0100 0000: 1 0011 010.
    MemorySurface surface(BMF_1BPP, 16, 1, 4, {0xB3, 0x40, 0, 0});
    const ULONG table[2] = {0, 0xFFFFFF};
    auto xlate = qvp::gdi::MakeTableXlate(table);
    ImageBlitArgs blit = RasterBlit(surface, xlate.get(), 3);
    blit.width = 8;
    ASSERT_EQ(OutputImage(record_, blit), 1);
    auto ops = Ops();
    EXPECT_EQ(ImageOp(ops).image.bitsPerComponent, 1);
    EXPECT_EQ(ImageOp(ops).data, std::vector<uint8_t>{0x9A});
}

TEST_F(RasterOutputTest, QuarterTurnOnlyAbove64Pixels)
{
    record_->imageQuarterTurn = 1;
    const ULONG table[256] = {0};
    auto xlate = qvp::gdi::MakeTableXlate(table);
    // 66 x 65 pixels, turned to 65 x 66.
    MemorySurface wide(BMF_8BPP, 66, 65, 68);
    for (size_t i = 0; i < wide.bits.size(); ++i) wide.bits[i] = static_cast<uint8_t>(i * 31 + i / 68);
    ImageBlitArgs blit = RasterBlit(wide, xlate.get());
    const float m[6] = {2, 0.5f, 0.25f, 3, 9, 9};
    std::copy(m, m + 6, blit.transform);
    ASSERT_EQ(OutputImage(record_, blit), 1);
    auto ops = Ops();
    const qvrkq::ImageHeader& h = ImageOp(ops).image;
    EXPECT_EQ(h.width, 65);
    EXPECT_EQ(h.height, 66);
    EXPECT_EQ(h.x, 100.0f);
    EXPECT_EQ(h.y, 265.0f);  // the destination's bottom
    const float turned[6] = {-0.5f, 2, -3, 0.25f, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.m[i], turned[i]) << i;
    ASSERT_EQ(ImageOp(ops).data.size(), 65u * 66u);
    // Source (column i, row j) in output row i, column 64 - j.
    int misplaced = 0;
    for (uint32_t j = 0; j < 65; ++j)
        for (uint32_t i = 0; i < 66; ++i) misplaced += ImageOp(ops).data[i * 65 + (64 - j)] != wide.bits[j * 68 + i];
    EXPECT_EQ(misplaced, 0);

    MemorySurface narrow(BMF_8BPP, 64, 200, 64);
    ASSERT_EQ(OutputImage(record_, RasterBlit(narrow, xlate.get())), 1);
    ops = Ops();
    EXPECT_EQ(ImageOp(ops).image.width, 64);
    EXPECT_EQ(ImageOp(ops).image.height, 200);
    EXPECT_EQ(ImageOp(ops).image.y, 200.0f);
}

// Each turn kernel this processor runs, in use while the holder lives.
class KernelInUse {
public:
    explicit KernelInUse(TurnKernel kernel) : before_(SelectTurnKernel(kernel)) {}
    KernelInUse(const KernelInUse&) = delete;
    KernelInUse& operator=(const KernelInUse&) = delete;
    ~KernelInUse() { SelectTurnKernel(before_); }

private:
    TurnKernel before_;
};

std::vector<TurnKernel> SupportedKernels()
{
    std::vector<TurnKernel> kernels;
    for (TurnKernel k : {TurnKernel::Plain, TurnKernel::Ssse3, TurnKernel::Avx2})
        if (TurnKernelSupported(k)) kernels.push_back(k);
    return kernels;
}

// The turn of every pixel size, by every kernel, over sizes that fill no tile and no square evenly, against the
// rule itself: source (column i, row j) in output row i, column height - 1 - j.
TEST_F(RasterOutputTest, TurnPutsEveryPixelWhereTheRuleSays)
{
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1},  {1, 9},   {9, 1},   {3, 5},   {4, 4},   {8, 8},
                                                   {25, 7}, {12, 20}, {40, 33}, {49, 50}, {67, 131}};
    RotationBuffer scratch{};
    EXPECT_TRUE(TurnKernelSupported(TurnKernel::Plain));
    for (TurnKernel kernel : SupportedKernels()) {
        KernelInUse inUse(kernel);
        ASSERT_EQ(CurrentTurnKernel(), kernel);
        for (int bits : {8, 16, 24, 32})
            for (auto [width, height] : sizes) {
                const size_t n = static_cast<size_t>(bits / 8);
                std::vector<uint8_t> pixels(size_t{width} * height * n);
                for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + i / 251);
                const uint8_t* turned = RotateImage(&scratch, pixels.data(), width, height, bits);
                ASSERT_NE(turned, nullptr);
                int misplaced = 0;
                for (uint32_t j = 0; j < height; ++j)
                    for (uint32_t i = 0; i < width; ++i)
                        misplaced += std::memcmp(turned + (size_t{i} * height + (height - 1 - j)) * n,
                                                 &pixels[(size_t{j} * width + i) * n], n) != 0;
                EXPECT_EQ(misplaced, 0) << "kernel " << int(kernel) << ", " << bits << " bits, " << width << " x "
                                        << height;
            }
    }
    EXPECT_EQ(RotateImage(&scratch, nullptr, 2, 2, 24), nullptr);
    EXPECT_EQ(RotateImage(&scratch, scratch.buffer, 2, 2, 4), nullptr);
    FreeRotationBuffer(&scratch);
}

// A kernel reads and writes only the pixels it turns: the bytes around a source and an output rectangle inside
// larger blocks stay as they were, and the swapped turn of every kernel puts each byte where the rule says.
TEST_F(RasterOutputTest, TurnKernelsTouchOnlyTheirPixels)
{
    const std::pair<uint32_t, uint32_t> sizes[] = {{8, 8}, {16, 9}, {33, 40}, {70, 67}};
    for (TurnKernel kernel : SupportedKernels()) {
        KernelInUse inUse(kernel);
        for (auto [width, height] : sizes)
            for (bool swap : {false, true}) {
                // Rows of the source have 5 spare bytes each; the output rows 7, and 11 spare bytes lie before
                // and after the whole output.
                const size_t stride = size_t{width} * 3 + 5, outRow = size_t{height} * 3 + 7, margin = 11;
                std::vector<uint8_t> source(stride * height);
                for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 31 + i / 89);
                std::vector<uint8_t> out(outRow * width + 2 * margin, 0xA5);
                TurnPixelRows(source.data(), int64_t(stride), width, height, 3, swap, out.data() + margin, outRow);
                int wrong = 0;
                std::vector<bool> written(out.size(), false);
                for (uint32_t j = 0; j < height; ++j)
                    for (uint32_t i = 0; i < width; ++i)
                        for (int k = 0; k < 3; ++k) {
                            const size_t at = margin + size_t{i} * outRow + size_t{height - 1 - j} * 3 + size_t(k);
                            written[at] = true;
                            wrong += out[at] != source[j * stride + size_t{i} * 3 + size_t(swap ? 2 - k : k)];
                        }
                for (size_t at = 0; at < out.size(); ++at) wrong += !written[at] && out[at] != 0xA5;
                EXPECT_EQ(wrong, 0) << "kernel " << int(kernel) << (swap ? " swapped " : " ") << width << " x "
                                    << height;
            }
    }
}

// Rows read without a turn through the red-blue exchange: every kernel gives each pixel its bytes in the other
// order and writes nothing past the row, over widths on both sides of the vector steps.
TEST_F(RasterOutputTest, ExchangedRowsOfEveryKernel)
{
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    auto swap = qvp::gdi::MakeXlate(rgb, bgr);
    ASSERT_EQ(GetXlateKind(24, swap.get()), kXlateSwap | kXlateEach);
    for (TurnKernel kernel : SupportedKernels()) {
        KernelInUse inUse(kernel);
        for (uint32_t width = 1; width <= 40; ++width) {
            std::vector<uint8_t> source(size_t{width} * 3);
            for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 + width);
            std::vector<uint8_t> out(source.size() + 16, 0x5A);
            TranslateRowTo24(source.data(), out.data(), kXlateSwap | kXlateEach, swap.get(), 24, width);
            int wrong = 0;
            for (uint32_t x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k) wrong += out[x * 3 + k] != source[x * 3 + 2 - k];
            for (size_t at = source.size(); at < out.size(); ++at) wrong += out[at] != 0x5A;
            EXPECT_EQ(wrong, 0) << "kernel " << int(kernel) << ", " << width << " pixels";
        }
    }
    EngDeletePalette(bgr);
    EngDeletePalette(rgb);
}

// Reading turned in one pass gives the bytes of the read followed by the turn, for every translation kind of the
// deep sources, a rectangle inside a larger surface, and rows stored bottom up.
TEST_F(RasterOutputTest, ReadingTurnedGivesTheReadThenTheTurn)
{
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    HPALETTE five = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x3E0, 0x1F);
    ULONG bitfields[3] = {0xFF0000, 0xFF00, 0xFF};
    HPALETTE masks = EngCreatePalette(PAL_BITFIELDS, 0, bitfields, 0xFF0000, 0xFF00, 0xFF);
    HPALETTE odd = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xFF00, 0xFF, 0xFF0000);
    auto same = qvp::gdi::MakeXlate(bgr, bgr);
    auto swap = qvp::gdi::MakeXlate(rgb, bgr);
    auto sixteen = qvp::gdi::MakeXlate(five, bgr);
    auto low = qvp::gdi::MakeXlate(masks, bgr);
    auto shuffled = qvp::gdi::MakeXlate(odd, bgr);
    struct Case {
        ULONG format;
        XLATEOBJ* xlate;
    };
    const Case cases[] = {{BMF_24BPP, nullptr},        {BMF_24BPP, same.get()},   {BMF_24BPP, swap.get()},
                          {BMF_24BPP, shuffled.get()}, {BMF_32BPP, swap.get()},   {BMF_32BPP, low.get()},
                          {BMF_32BPP, shuffled.get()}, {BMF_16BPP, sixteen.get()}};
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {5, 3}, {26, 49}, {67, 70}};
    RotationBuffer scratch{};
    for (const Case& c : cases)
        for (auto [width, height] : sizes)
            for (bool bottomUp : {false, true}) {
                const LONG bytes = BitsPerPixelOfFormat(c.format) / 8;
                const LONG rowBytes = (LONG(width) + 3) * bytes + 2;
                MemorySurface surface(c.format, LONG(width) + 3, LONG(height) + 2, rowBytes);
                for (size_t i = 0; i < surface.bits.size(); ++i)
                    surface.bits[i] = static_cast<uint8_t>(i * 29 + i / 97);
                if (bottomUp) {
                    surface.so.pvScan0 = surface.bits.data() + size_t(rowBytes) * (height + 1);
                    surface.so.lDelta = -rowBytes;
                    surface.so.fjBitmap = 0;
                }
                const POINTL origin{2, 1};
                HGLOBAL read = nullptr;
                const uint8_t* expected = nullptr;
                {
                    KernelInUse plain(TurnKernel::Plain);
                    ASSERT_EQ(ReadImageRows(&surface.so, width, height, origin, c.xlate, kReadNormal, &read, nullptr,
                                            1),
                              1);
                    expected = RotateImage(&scratch, static_cast<uint8_t*>(GlobalLock(read)), width, height, 24);
                }
                ASSERT_NE(expected, nullptr);
                for (TurnKernel kernel : SupportedKernels()) {
                    KernelInUse inUse(kernel);
                    HGLOBAL turned = nullptr;
                    uint32_t turnedBytes = 0;
                    ASSERT_EQ(ReadImageRowsTurned(&surface.so, width, height, origin, c.xlate, &turned, &turnedBytes),
                              1);
                    ASSERT_EQ(turnedBytes, width * height * 3);
                    EXPECT_EQ(std::memcmp(GlobalLock(turned), expected, turnedBytes), 0)
                        << "kernel " << int(kernel) << ", " << c.format << " " << width << " x " << height
                        << (bottomUp ? " bottom up" : "");
                    GlobalUnlock(turned);
                    GlobalFree(turned);
                }
                GlobalUnlock(read);
                GlobalFree(read);
            }
    FreeRotationBuffer(&scratch);

    // What ReadImageRows refuses, and shallow sources, it refuses too.
    MemorySurface small(BMF_24BPP, 4, 4, 12);
    MemorySurface shallow(BMF_8BPP, 4, 4, 4);
    HGLOBAL none = nullptr;
    EXPECT_EQ(ReadImageRowsTurned(&small.so, 4, 5, {0, 0}, nullptr, &none), 0);
    EXPECT_EQ(ReadImageRowsTurned(&small.so, 2, 2, {3, 0}, nullptr, &none), 0);
    EXPECT_EQ(ReadImageRowsTurned(&small.so, 0, 2, {0, 0}, nullptr, &none), 0);
    EXPECT_EQ(ReadImageRowsTurned(&shallow.so, 4, 4, {0, 0}, nullptr, &none), 0);
    EXPECT_EQ(none, nullptr);
    for (HPALETTE p : {bgr, rgb, five, masks, odd}) EngDeletePalette(p);
}

// A 24-bit image on a page that turns images: swapped to blue, green, red and turned, the header turned with it.
TEST_F(RasterOutputTest, DeepImageIsTranslatedAndTurned)
{
    record_->imageQuarterTurn = 1;
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    auto swap = qvp::gdi::MakeXlate(rgb, bgr);
    MemorySurface photo(BMF_24BPP, 67, 66, 67 * 3 + 1);
    for (size_t i = 0; i < photo.bits.size(); ++i) photo.bits[i] = static_cast<uint8_t>(i * 7 + i / 203);
    ASSERT_EQ(OutputImage(record_, RasterBlit(photo, swap.get())), 1);
    auto ops = Ops();
    const RasterOp& op = ImageOp(ops);
    EXPECT_EQ(op.image.width, 66);
    EXPECT_EQ(op.image.height, 67);
    EXPECT_EQ(op.image.y, 266.0f);
    ASSERT_EQ(op.data.size(), 66u * 67u * 3u);
    int misplaced = 0;
    for (uint32_t j = 0; j < 66; ++j)
        for (uint32_t i = 0; i < 67; ++i)
            for (int k = 0; k < 3; ++k)
                misplaced += op.data[(i * 66 + (65 - j)) * 3 + k] != photo.bits[j * (67 * 3 + 1) + i * 3 + (2 - k)];
    EXPECT_EQ(misplaced, 0);
    EngDeletePalette(bgr);
    EngDeletePalette(rgb);
}

TEST_F(RasterOutputTest, StencilPathForBlackAndWhiteImages)
{
    const ULONG table[3] = {0, 0xFFFFFF, 0x808080};
    auto xlate = qvp::gdi::MakeTableXlate(table);
    MemorySurface plain(BMF_8BPP, 4, 1, 4, {0, 1, 1, 0});
    MemorySurface grayish(BMF_8BPP, 4, 1, 4, {0, 1, 2, 0});
    struct Case {
        MemorySurface* surface;
        ULONG brush;
        uint32_t rop;
        int expected;
    } cases[] = {
        {&plain, 0x00FF0000, 0xB8, 1}, {&plain, 0x00FF0000, 0xE2, 1}, {&grayish, 0x00FF0000, 0xB8, 0},
        {&plain, 0x00FF0000, 0xCC, 0}, {&plain, 0xFFFFFFFF, 0xB8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBlackWhiteImage(&c.surface->so, {0, 0}, xlate.get(), c.brush, c.rop, 4, 1), c.expected)
            << std::hex << c.rop;

    // Written as "Cp": white pixels as 1.
    StencilBlitArgs stencil;
    stencil.source = &plain.so;
    stencil.width = 4;
    stencil.height = 1;
    stencil.destination = {10, 20};
    stencil.xlate = xlate.get();
    stencil.ropCode = 0xB8;
    ASSERT_EQ(OutputImageHeader(record_, stencil), 1);
    auto ops = Ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].code, "Cp");
    EXPECT_EQ(ops[0].stencil.width, 4);
    EXPECT_EQ(ops[0].stencil.polarity, 1);
    EXPECT_EQ(ops[0].data, std::vector<uint8_t>{0x60});
}

TEST_F(RasterOutputTest, RefusedCallsWriteNothing)
{
    // No source pixels: a mask alone would leave its bytes without a header.
    MemorySurface mask(BMF_1BPP, 8, 1, 4);
    ImageBlitArgs maskOnly;
    maskOnly.mask = &mask.so;
    maskOnly.width = 8;
    maskOnly.height = 1;
    EXPECT_EQ(OutputImage(record_, maskOnly), 0);

    // Sizes that would overflow: the surface claims 65,535 x 65,535 24-bit pixels (12 GiB) over a few bytes, and
    // a width beyond the header's 16 bits; neither is read.
    MemorySurface huge(BMF_24BPP, 1, 1, 4);
    huge.so.sizlBitmap = {65535, 65535};
    huge.so.lDelta = 65535 * 3;
    EXPECT_EQ(OutputImage(record_, RasterBlit(huge, nullptr)), 0);
    huge.so.sizlBitmap = {70000, 1};
    huge.so.lDelta = 70000 * 3;
    EXPECT_EQ(OutputImage(record_, RasterBlit(huge, nullptr)), 0);
    EXPECT_TRUE(Ops().empty());
}

// A 24-bit surface of `width` x `height` pixels in rows padded by 5 bytes, each pixel's bytes a pattern of its
// place: taller than several of the rows the output handles at a time.
MemorySurface PatternSurface(LONG width, LONG height)
{
    const LONG rowBytes = width * 3 + 5;
    MemorySurface surface(BMF_24BPP, width, height, rowBytes);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                surface.bits[size_t(y) * size_t(rowBytes) + size_t(x) * 3 + c] =
                    static_cast<uint8_t>(x * 7 + y * 13 + c * 101);
    return surface;
}

// The ink bytes of a black-and-white job for blue, green, red pixels: 255 less their weighted sum.
std::vector<uint8_t> InkOf(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> ink(pixels.size() / 3);
    for (size_t i = 0; i < ink.size(); ++i) {
        const uint8_t* p = &pixels[i * 3];
        ink[i] = static_cast<uint8_t>(255 - ((p[0] * 28 + p[1] * 151 + p[2] * 77) >> 8));
    }
    return ink;
}

TEST_F(RasterOutputTest, ATallImageIsTranslatedAndConvertedWhole)
{
    // 1,497 x 605 pixels of a larger surface, read from (3, 5): 2.7 MB, more than two passes of the output over
    // its rows, the last one shorter than the others.
    MemorySurface surface = PatternSurface(1500, 610);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    auto swap = qvp::gdi::MakeXlate(rgb, bgr);
    const ImageBlitArgs blit = RasterBlit(surface, swap.get(), 3, 5);
    const size_t width = 1497, height = 605, count = width * height;
    std::vector<uint8_t> swapped(count * 3);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                swapped[(y * width + x) * 3 + c] = surface.bits[(y + 5) * 4505 + (x + 3) * 3 + (2 - c)];

    // Brightness, saturation and contrast on every pixel: the bytes of the whole image adjusted at once.
    AdjustmentMatrix adjust{};
    ASSERT_EQ(BuildAdjustmentMatrix(&adjust, 20, 30, -10), 0);
    ColorState state{};
    state.imageFlags = kImageAdjust;
    state.imageAdjust = &adjust;
    record_->colorState = &state;
    ASSERT_EQ(OutputImage(record_, blit), 1);
    std::vector<uint8_t> adjusted(count * 3);
    ApplyAdjustmentMatrix(&adjust, swapped.data(), adjusted.data(), count, PixelLoop::Plain);
    auto ops = Ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].image.format, 4);
    EXPECT_EQ(ops[0].image.method, 1);
    EXPECT_EQ(ops[0].image.width, 1497);
    EXPECT_EQ(ops[0].image.height, 605);
    EXPECT_EQ(ops[0].image.dataBytes, count * 3);
    EXPECT_TRUE(ops[0].data == adjusted);

    // A black-and-white job: one ink byte a pixel.
    state.imageFlags = kImageGray;
    ASSERT_EQ(OutputImage(record_, blit), 1);
    ops = Ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].image.format, 3);
    EXPECT_EQ(ops[0].image.dataBytes, count);
    EXPECT_TRUE(ops[0].data == InkOf(swapped));

    // The same pixels with a mask: the mask's bytes go between header and data.
    MemorySurface mask(BMF_1BPP, 1500, 610, 188);
    mask.bits[5 * 188] = 0x10;  // pixel 3 of row 5, the blit's first
    ImageBlitArgs masked = blit;
    masked.mask = &mask.so;
    masked.maskOrigin = {3, 5};
    state.imageFlags = 0;
    ASSERT_EQ(OutputImage(record_, masked), 1);
    ops = Ops();
    ASSERT_EQ(ops.size(), 1u);
    ASSERT_EQ(ops[0].mask.size(), 188u * height);
    EXPECT_EQ(ops[0].mask[0], 0x80);
    EXPECT_TRUE(ops[0].data == swapped);
    record_->colorState = nullptr;
    for (HPALETTE p : {bgr, rgb}) EngDeletePalette(p);
}

TEST_F(RasterOutputTest, PackedRowsGoOutAsTheyAreAndTheSourceStaysUntouched)
{
    // 1,000 x 700 pixels whose rows follow each other: 2.1 MB, three passes of the output over its rows. Without
    // a translation and with a colour state that changes nothing the bytes go out as the source holds them;
    // a state that adjusts or grays them converts copies, and the source keeps its bytes either way.
    MemorySurface surface(BMF_24BPP, 1000, 700, 3000);
    for (size_t i = 0; i < surface.bits.size(); ++i) surface.bits[i] = static_cast<uint8_t>(i * 7 / 5 + i / 3000);
    const std::vector<uint8_t> source = surface.bits;
    const size_t count = 1000 * 700;
    ColorState state{};
    for (ColorState* color : {static_cast<ColorState*>(nullptr), &state}) {
        record_->colorState = color;
        ASSERT_EQ(OutputImage(record_, RasterBlit(surface, nullptr)), 1);
        auto ops = Ops();
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].image.format, 4);
        EXPECT_EQ(ops[0].image.dataBytes, count * 3);
        EXPECT_TRUE(ops[0].data == source);
    }

    AdjustmentMatrix adjust{};
    ASSERT_EQ(BuildAdjustmentMatrix(&adjust, 20, 30, -10), 0);
    state.imageFlags = kImageAdjust;
    state.imageAdjust = &adjust;
    record_->colorState = &state;
    ASSERT_EQ(OutputImage(record_, RasterBlit(surface, nullptr)), 1);
    std::vector<uint8_t> adjusted(count * 3);
    ApplyAdjustmentMatrix(&adjust, source.data(), adjusted.data(), count, PixelLoop::Plain);
    auto ops = Ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_TRUE(ops[0].data == adjusted);
    EXPECT_TRUE(surface.bits == source);

    state.imageFlags = kImageGray;
    ASSERT_EQ(OutputImage(record_, RasterBlit(surface, nullptr)), 1);
    ops = Ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].image.format, 3);
    EXPECT_TRUE(ops[0].data == InkOf(source));
    EXPECT_TRUE(surface.bits == source);
    record_->colorState = nullptr;
}

TEST_F(RasterOutputTest, PageColourAndColoursUsedComeFromEveryRowOfATallImage)
{
    // Gray pixels but for one colour pixel in the last row, in the second pass of the output over the rows.
    MemorySurface surface(BMF_24BPP, 1200, 400, 3600);
    for (size_t i = 0; i < surface.bits.size(); ++i) surface.bits[i] = static_cast<uint8_t>(i / 3 % 200);
    record_->pageColorMode = 0;
    record_->nearGrayAsGray = 0;
    ASSERT_EQ(OutputImage(record_, RasterBlit(surface, nullptr)), 1);
    EXPECT_EQ(record_->pageColorMode, 0u);
    EXPECT_EQ(record_->imageColorResult, kColorGray);
    surface.bits[399 * 3600 + 1199 * 3] = 0x80;
    ASSERT_EQ(OutputImage(record_, RasterBlit(surface, nullptr)), 1);
    EXPECT_EQ(record_->pageColorMode, 2u);
    EXPECT_EQ(record_->imageColorResult, kColorFound);
    // A page already in colour is not scanned.
    ASSERT_EQ(OutputImage(record_, RasterBlit(surface, nullptr)), 1);
    EXPECT_EQ(record_->imageColorResult, kColorUndecided);
    EXPECT_EQ(Ops().size(), 3u);

    // Colours collected from the first and the last row, in the order the rows show them; white is not counted.
    std::fill(surface.bits.begin(), surface.bits.end(), 0xFF);
    surface.bits[0] = 0x11;
    surface.bits[399 * 3600 + 3] = 0x22;
    PageColorUsage& usage = record_->pageColorUsage;
    usage = PageColorUsage{};
    usage.active = 1;
    usage.capacity = 16;
    ASSERT_EQ(OutputImage(record_, RasterBlit(surface, nullptr)), 1);
    ASSERT_EQ(usage.count, 2);
    EXPECT_EQ(usage.colors[0], 0x11FFFF);
    EXPECT_EQ(usage.colors[1], 0x22FFFF);
    usage = PageColorUsage{};
}

TEST_F(RasterOutputTest, QueueHoldsUnmaskedImagesAndFlushTurnsThemAsDirectOutputDoes)
{
    ColorState state{};
    state.imageFlags = kImageHoldForLibrary;
    record_->colorState = &state;
    record_->imageQuarterTurn = 1;
    MemorySurface surface(BMF_24BPP, 70, 66, 212);
    surface.bits[0] = 0x42;
    MemorySurface mask(BMF_1BPP, 70, 66, 12);
    mask.bits[0] = 0x40;
    ImageBlitArgs blit = RasterBlit(surface, nullptr);
    // A turn of the page: d is 0, which a rule dividing by it could not take.
    const float m[6] = {0, 1, -1, 0, 0, 0};
    std::copy(m, m + 6, blit.transform);

    // With a mask the image goes out at once, mask bytes and all.
    blit.mask = &mask.so;
    ASSERT_EQ(OutputImage(record_, blit), 1);
    auto direct = Ops();
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].image.maskFlag, 2);
    // The mask turns with the image: 70 rows of (66 + 7) / 8 bytes, source (column 1, row 0) in row 1, column 65.
    ASSERT_EQ(direct[0].mask.size(), 9u * 70u);
    EXPECT_EQ(direct[0].mask[1 * 9 + 8], 0x40);

    blit.mask = nullptr;
    ASSERT_EQ(OutputImage(record_, blit), 1);
    EXPECT_TRUE(Ops().empty());
    ASSERT_EQ(record_->job.bandList->count, 1u);
    ASSERT_EQ(FlushPendingRaster(record_, 1), 0);
    EXPECT_EQ(record_->job.bandList->count, 0u);
    auto flushed = Ops();
    ASSERT_FALSE(flushed.empty());
    const qvrkq::ImageHeader& h = flushed.back().image;
    EXPECT_EQ(flushed.back().code, "Cq");
    EXPECT_EQ(h.width, 66);
    EXPECT_EQ(h.height, 70);
    EXPECT_EQ(h.y, direct[0].image.y);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.m[i], direct[0].image.m[i]) << i;
    EXPECT_EQ(flushed.back().data, direct[0].data);
    record_->colorState = nullptr;
}

TEST_F(RasterOutputTest, FatalCompressionAtTheFlushWritesNoBand)
{
    // JPEG whose bytes cannot be read back: the band's compressed form is lost.
    MakeBands(2);
    SpoolFile& spool = record_->job.bandState->spool;
    const std::u16string name = u"C:\\writeonly.tmp";
    spool.file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(spool.file, INVALID_HANDLE_VALUE);
    std::copy(name.begin(), name.end(), spool.name);
    spool.writable = 1;
    spool.pending = new uint8_t[kSpoolPendingBytes];

    ColorState state{};
    state.imageFlags = kImageHoldForLibrary;
    record_->colorState = &state;
    MemorySurface photo(BMF_24BPP, 64, 64, 192);
    for (size_t i = 0; i < photo.bits.size(); ++i) photo.bits[i] = static_cast<uint8_t>(i / 192 + i % 192);
    ASSERT_EQ(OutputImage(record_, RasterBlit(photo, nullptr)), 1);
    ASSERT_EQ(record_->job.bandList->count, 1u);
    EXPECT_EQ(FlushPendingRaster(record_, 1), -1);
    EXPECT_EQ(record_->job.bandList->count, 0u);
    for (const RasterOp& op : Ops()) EXPECT_NE(op.code, "Cq");
    record_->colorState = nullptr;
}

}  // namespace
}  // namespace qvtest
