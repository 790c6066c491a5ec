// The bit-block transfer bodies: fills by ROP4, image transfers with their clamping, transparency masks and alpha
// blending, brush realisation and the raster flush, written into the device data stream and read back.
#include "render/entry/BitBlt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qvplatform/Engine.h"
#include "render/entry/DdiHooks.h"
#include "support/RasterFixture.h"

namespace qvtest {
namespace {

using namespace Qvrend;

class BitBltTest : public RasterTest {
protected:
    // Queues one 24-bit image behind the hold flag, as a group of the outside library would.
    void HoldOneImage()
    {
        held_.imageFlags = kImageHoldForLibrary;
        record_->colorState = &held_;
        ImageBlitArgs blit;
        blit.source = &heldSurface_.so;
        blit.width = 4;
        blit.height = 4;
        blit.destination = {0, 0, 4, 4};
        ASSERT_EQ(OutputImage(record_, blit), 1);
        record_->colorState = nullptr;
        ASSERT_EQ(record_->job.bandList->count, 1u);
    }

    ColorState held_{};
    MemorySurface heldSurface_{BMF_24BPP, 4, 4, 12};
};

TEST_F(BitBltTest, DestinationUnchangedOnlyFlushes)
{
    HoldOneImage();
    RECTL target{0, 0, 10, 10};
    EXPECT_TRUE(RenderBitBlt(&device_, nullptr, nullptr, nullptr, nullptr, &target, &target, nullptr, nullptr,
                             nullptr, nullptr, 0xAAAA, kBlitBitBlt, nullptr, 0));
    EXPECT_EQ(record_->job.bandList->count, 0u);
    auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().code, "Cq");  // the held image, and nothing after it
}

TEST_F(BitBltTest, BlackFillIsCutToARectangleClip)
{
    const RECTL clipRect{50, 60, 150, 160};
    auto clip = qvp::gdi::MakeRectClip({&clipRect, 1});
    RECTL target{0, 0, 100, 100};
    ASSERT_TRUE(RenderBitBlt(&device_, nullptr, nullptr, clip.get(), nullptr, &target, &target, nullptr, nullptr,
                             nullptr, nullptr, 0x0000, kBlitBitBlt, nullptr, 0));
    auto ops = Ops();
    for (const RasterOp& op : ops) EXPECT_TRUE(op.code != "AB" && op.code != "Ab" && op.code != "AR") << op.code;
    ASSERT_FALSE(ops.empty());
    const RasterOp& fill = ops.back();
    EXPECT_EQ(fill.ints, (std::vector<int64_t>{50, 60, 100, 100}));
    bool black = false;
    for (const RasterOp& op : ops)
        if (op.code == "AM") black = op.ints.back() == 0;
    EXPECT_TRUE(black);
}

TEST_F(BitBltTest, ImageTransfersClampTheirSource)
{
    // Only 24-bit sources go without a translation.
    MemorySurface indices(BMF_8BPP, 8, 2, 8);
    RECTL target{0, 0, 8, 2};
    POINTL origin{0, 0};
    EXPECT_FALSE(DrvCopyBits(&device_, &indices.so, nullptr, nullptr, &target, &origin));
    EXPECT_TRUE(Ops().empty());

    // A source origin of (-5, 0) sends the image from x 0, 95 pixels wide.
    MemorySurface photo(BMF_24BPP, 100, 1, 300);
    for (size_t i = 0; i < photo.bits.size(); ++i) photo.bits[i] = static_cast<uint8_t>(i);
    RECTL wide{0, 0, 100, 1};
    POINTL before{-5, 0};
    ASSERT_TRUE(
        DrvBitBlt(&device_, &photo.so, nullptr, nullptr, nullptr, &wide, &before, nullptr, nullptr, nullptr, 0xCCCC));
    auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    const RasterOp& image = ops.back();
    EXPECT_EQ(image.image.width, 95);
    ASSERT_EQ(image.data.size(), 95u * 3u);
    EXPECT_EQ(std::vector<uint8_t>(image.data.begin(), image.data.begin() + 3), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(image.image.m[0], 95.0f / 100.0f);

    // A source copy does not read the brush it is given: a hatch brush is not sent.
    auto hatch = qvp::gdi::MakeHatchBrush(&device_, HS_CROSS, 0, 0);
    ASSERT_TRUE(DrvBitBlt(&device_, &photo.so, nullptr, nullptr, nullptr, &wide, &before, nullptr, hatch.get(),
                          nullptr, 0xCCCC));
    ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().code, "Cq");

    // The same through DrvStretchBltROP, whose source rectangle starts 5 pixels left of the surface.
    RECTL outside{-5, 0, 95, 1};
    ASSERT_TRUE(DrvStretchBltROP(&device_, &photo.so, nullptr, nullptr, nullptr, nullptr, nullptr, &wide, &outside,
                                 nullptr, COLORONCOLOR, nullptr, 0xCCCC));
    ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().image.width, 95);
    EXPECT_EQ(std::vector<uint8_t>(ops.back().data.begin(), ops.back().data.begin() + 3),
              (std::vector<uint8_t>{0, 1, 2}));
}

// The clip-crop switch (setting item 29253): an image transfer of the source's own size under a one-rectangle clip
// is cut to the clip's bounds, its source origin moved with it, and the clip is not sent; otherwise the whole image
// goes out under the clip.
TEST_F(BitBltTest, ClipCropCutsAnUnstretchedImageToARectangleClip)
{
    // 10 x 4 pixels whose bytes count up: pixel (x, y) starts with byte 3 x (10 y + x).
    MemorySurface photo(BMF_24BPP, 10, 4, 30);
    for (size_t i = 0; i < photo.bits.size(); ++i) photo.bits[i] = static_cast<uint8_t>(i);
    const RECTL clipRect{103, 201, 108, 203};
    auto clip = qvp::gdi::MakeRectClip({&clipRect, 1});
    RECTL target{100, 200, 110, 204};
    POINTL origin{0, 0};
    auto copy = [&] {
        return DrvBitBlt(&device_, &photo.so, nullptr, clip.get(), nullptr, &target, &origin, nullptr, nullptr,
                         nullptr, 0xCCCC);
    };

    record_->clipBlitToRect = 0;
    ASSERT_TRUE(copy());
    auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().image.width, 10);
    EXPECT_EQ(ops.back().image.height, 4);
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const RasterOp& op) { return op.code == "AB"; }));

    record_->clipBlitToRect = 1;
    ASSERT_TRUE(copy());
    ops = Ops();
    ASSERT_FALSE(ops.empty());
    const RasterOp& image = ops.back();
    EXPECT_EQ(image.image.x, 103.0f);
    EXPECT_EQ(image.image.y, 201.0f);
    EXPECT_EQ(image.image.width, 5);
    EXPECT_EQ(image.image.height, 2);
    // Rows 1 and 2 from column 3: the first pixel (3, 1) starts at byte 39, the second row's (3, 2) at 69.
    ASSERT_EQ(image.data.size(), 30u);
    EXPECT_EQ(image.data[0], 39);
    EXPECT_EQ(image.data[15], 69);
    // The matrix still scales the cut source to the call's destination, 5 / 10 and 2 / 4.
    EXPECT_EQ(image.image.m[0], 0.5f);
    EXPECT_EQ(image.image.m[3], 0.5f);

    // A stretched transfer is not cut.
    RECTL from{0, 0, 5, 2};
    ASSERT_TRUE(DrvStretchBlt(&device_, &photo.so, nullptr, clip.get(), nullptr, nullptr, nullptr, &target, &from,
                              nullptr, COLORONCOLOR));
    ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().image.width, 5);
    EXPECT_EQ(ops.back().image.x, 100.0f);

    // A clip that the destination does not reach leaves nothing to draw, and the call succeeds.
    const RECTL away{500, 500, 510, 510};
    clip = qvp::gdi::MakeRectClip({&away, 1});
    ASSERT_TRUE(copy());
    for (const RasterOp& op : Ops()) EXPECT_NE(op.code, "Cq");
}

// The pass-through mode of setting item 1343 (a page for the outside conversion component): a masked transfer is
// left to the engine after the held images were written; the plug-in writes no masked image of its own. Unmasked
// transfers are the plug-in's as ever.
TEST_F(BitBltTest, PassThroughModeLeavesMaskedTransfersToTheEngine)
{
    record_->overlayMode = 1;
    HoldOneImage();
    MemorySurface photo(BMF_24BPP, 8, 2, 24);
    MemorySurface mask(BMF_1BPP, 8, 2, 4, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
    RECTL target{10, 10, 18, 12};
    POINTL origin{0, 0};
    DrvBitBlt(&device_, &photo.so, &mask.so, nullptr, nullptr, &target, &origin, &origin, nullptr, nullptr, 0xAACC);
    EXPECT_EQ(record_->job.bandList->count, 0u);
    auto ops = Ops();
    size_t images = 0;
    for (const RasterOp& op : ops) {
        images += op.code == "Cq";
        EXPECT_EQ(op.image.maskFlag == 2, false) << "a masked image was written";
        EXPECT_FALSE(op.code == "AL" && op.ints.size() >= 1 && op.ints[0] == 3) << "a four-code ROP was set";
    }
    EXPECT_EQ(images, 1u);  // the held image
    // The same transfer without pass-through is the plug-in's.
    record_->overlayMode = 0;
    ASSERT_TRUE(DrvBitBlt(&device_, &photo.so, &mask.so, nullptr, nullptr, &target, &origin, &origin, nullptr,
                          nullptr, 0xAACC));
    ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().image.maskFlag, 2);
    // An unmasked transfer in pass-through mode is the plug-in's too.
    record_->overlayMode = 1;
    ASSERT_TRUE(DrvBitBlt(&device_, &photo.so, nullptr, nullptr, nullptr, &target, &origin, nullptr, nullptr, nullptr,
                          0xCCCC));
    ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().code, "Cq");
}

// On a page whose images are sent turned by a quarter turn, the image of a four-code (masked) transfer goes out as
// it is, and the page keeps its turn for the images after it.
TEST_F(BitBltTest, AMaskedTransferIsNotTurnedWithThePagesImages)
{
    record_->imageQuarterTurn = 1;
    MemorySurface photo(BMF_24BPP, 70, 66, 212);
    MemorySurface mask(BMF_1BPP, 70, 66, 12);
    RECTL target{100, 200, 170, 266};
    POINTL origin{0, 0};
    ASSERT_TRUE(DrvBitBlt(&device_, &photo.so, &mask.so, nullptr, nullptr, &target, &origin, &origin, nullptr,
                          nullptr, 0xAACC));
    auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().image.maskFlag, 2);
    EXPECT_EQ(ops.back().image.width, 70);
    EXPECT_EQ(ops.back().image.height, 66);
    EXPECT_EQ(ops.back().image.y, 200.0f);
    EXPECT_EQ(ops.back().image.m[0], 1.0f);
    EXPECT_EQ(record_->imageQuarterTurn, 1u);
    // A plain copy of the same source is turned: its sides swap and it is placed from the destination's bottom.
    ASSERT_TRUE(DrvBitBlt(&device_, &photo.so, nullptr, nullptr, nullptr, &target, &origin, nullptr, nullptr, nullptr,
                          0xCCCC));
    ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().image.width, 66);
    EXPECT_EQ(ops.back().image.height, 70);
    EXPECT_EQ(ops.back().image.y, 266.0f);
}

// A stretching transfer whose destination's left lies right of its right edge (or its top below its bottom)
// shows the source mirrored that way, in the same pixels as the rectangle put in order. Each pixel of the
// destination is looked up in the image record as the print-file reader places it (the pixel's centre P shows the
// image pixel at (P - (x, y)) x M) and compared with the source pixel the mirroring gives, with and without the
// page's quarter turn of images.
TEST_F(BitBltTest, MirroredTransfersLandMirroredInTheirDestination)
{
    constexpr LONG kWidth = 70, kHeight = 66;  // above 64 both ways, so that the page's quarter turn applies
    MemorySurface photo(BMF_24BPP, kWidth, kHeight, kWidth * 3);
    for (LONG j = 0; j < kHeight; ++j)
        for (LONG i = 0; i < kWidth; ++i) {
            uint8_t* p = &photo.bits[size_t(j * kWidth + i) * 3];
            p[0] = static_cast<uint8_t>(i);
            p[1] = static_cast<uint8_t>(j);
            p[2] = 0x5A;
        }
    const LONG l = 100, t = 200, r = l + kWidth, b = t + kHeight;
    const struct {
        const char* name;
        RECTL destination;
        uint32_t turn;
        float x, y;  // where the record places the image
    } cases[] = {
        {"as it is", {l, t, r, b}, 0, l, t},
        {"mirrored in x", {r, t, l, b}, 0, r, t},
        {"mirrored in y", {l, b, r, t}, 0, l, b},
        {"mirrored both ways", {r, b, l, t}, 0, r, b},
        // Turned, the record starts from the destination's left and bottom as given.
        {"turned", {l, t, r, b}, 1, l, b},
        {"mirrored in x and turned", {r, t, l, b}, 1, r, b},
        {"mirrored in y and turned", {l, b, r, t}, 1, l, t},
        {"mirrored both ways and turned", {r, b, l, t}, 1, r, t},
    };
    RECTL from{0, 0, kWidth, kHeight};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record_->imageQuarterTurn = c.turn;
        RECTL destination = c.destination;
        ASSERT_TRUE(DrvStretchBlt(&device_, &photo.so, nullptr, nullptr, nullptr, nullptr, nullptr, &destination,
                                  &from, nullptr, COLORONCOLOR));
        auto ops = Ops();
        ASSERT_FALSE(ops.empty());
        const RasterOp& op = ops.back();
        ASSERT_EQ(op.code, "Cq");
        const qvrkq::ImageHeader& image = op.image;
        EXPECT_EQ(image.x, c.x);
        EXPECT_EQ(image.y, c.y);
        EXPECT_EQ(image.width, c.turn ? kHeight : kWidth);
        EXPECT_EQ(image.height, c.turn ? kWidth : kHeight);
        ASSERT_EQ(op.data.size(), size_t(kWidth) * kHeight * 3);
        const bool mirrorX = destination.left > destination.right, mirrorY = destination.top > destination.bottom;
        // The image pixel a device pixel shows, or -1 outside the image.
        auto shown = [&](LONG px, LONG py) -> int64_t {
            const double dx = px + 0.5 - image.x, dy = py + 0.5 - image.y;
            const double u = dx * image.m[0] + dy * image.m[2] + image.m[4];
            const double v = dx * image.m[1] + dy * image.m[3] + image.m[5];
            if (u < 0 || v < 0 || u >= image.width || v >= image.height) return -1;
            return int64_t(std::floor(v)) * image.width + int64_t(std::floor(u));
        };
        int wrong = 0;
        for (LONG py = t; py < b; ++py)
            for (LONG px = l; px < r; ++px) {
                const int64_t at = shown(px, py);
                const int i = mirrorX ? r - 1 - px : px - l, j = mirrorY ? b - 1 - py : py - t;
                const bool right = at >= 0 && op.data[size_t(at) * 3] == i && op.data[size_t(at) * 3 + 1] == j &&
                                   op.data[size_t(at) * 3 + 2] == 0x5A;
                if (!right && ++wrong <= 3) ADD_FAILURE() << "device pixel (" << px << ", " << py << ")";
            }
        EXPECT_EQ(wrong, 0);
        // Nothing of the image beyond the destination.
        EXPECT_EQ(shown(l - 1, t), -1);
        EXPECT_EQ(shown(r, t), -1);
        EXPECT_EQ(shown(l, t - 1), -1);
        EXPECT_EQ(shown(l, b), -1);
    }
    record_->imageQuarterTurn = 0;

    // A reversed source rectangle is not a mirror: the transfer is refused with its reason, nothing written.
    RECTL reversed{kWidth, 0, 0, kHeight}, destination{l, t, r, b};
    SetLastError(0);
    EXPECT_FALSE(DrvStretchBlt(&device_, &photo.so, nullptr, nullptr, nullptr, nullptr, nullptr, &destination,
                               &reversed, nullptr, COLORONCOLOR));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    for (const RasterOp& op : Ops()) EXPECT_NE(op.code, "Cq");

    // A mirrored black-and-white stencil starts from the given left too, its scale negative.
    MemorySurface bits(BMF_1BPP, 8, 2, 4, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
    const ULONG table[2] = {0, 0xFFFFFF};
    auto xlate = qvp::gdi::MakeTableXlate(table);
    auto brush = qvp::gdi::MakeSolidBrush(0, 0);
    RECTL mirrored{28, 30, 20, 32}, eight{0, 0, 8, 2};
    ASSERT_TRUE(DrvStretchBltROP(&device_, &bits.so, nullptr, nullptr, xlate.get(), nullptr, nullptr, &mirrored,
                                 &eight, nullptr, COLORONCOLOR, brush.get(), 0xB8B8));
    auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().code, "Cp");
    EXPECT_EQ(ops.back().stencil.x, 28.0f);
    EXPECT_EQ(ops.back().stencil.y, 30.0f);
    EXPECT_EQ(ops.back().stencil.m[0], -1.0f);
    EXPECT_EQ(ops.back().stencil.m[3], 1.0f);
    EXPECT_EQ(ops.back().data, (std::vector<uint8_t>{0xF0, 0x0F}));
}

TEST_F(BitBltTest, BlackAndWhiteSourceThroughASolidBrushIsAStencil)
{
    MemorySurface bits(BMF_1BPP, 8, 2, 4, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
    const ULONG table[2] = {0, 0xFFFFFF};
    auto xlate = qvp::gdi::MakeTableXlate(table);
    auto brush = qvp::gdi::MakeSolidBrush(0x0000FF, 0x0000FF);  // red
    RECTL target{20, 30, 28, 32};
    POINTL origin{0, 0};
    ASSERT_TRUE(DrvBitBlt(&device_, &bits.so, nullptr, nullptr, xlate.get(), &target, &origin, nullptr, brush.get(),
                          nullptr, 0xB8B8));
    auto ops = Ops();
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops.back().code, "Cp");
    EXPECT_EQ(ops.back().data, (std::vector<uint8_t>{0xF0, 0x0F}));
    bool mix = false, red = false;
    for (const RasterOp& op : ops) {
        if (op.code == "AL") mix = op.ints[0] == 1 && op.ints[1] == 13;
        if (op.code == "AM") red = op.ints.size() >= 3 && op.ints[op.ints.size() - 3] == 0xFF;
    }
    EXPECT_TRUE(mix);
    EXPECT_TRUE(red);

    // The same image with a gray entry goes out as an ordinary image with its own operation.
    const ULONG grayTable[2] = {0x808080, 0xFFFFFF};
    auto gray = qvp::gdi::MakeTableXlate(grayTable);
    ASSERT_TRUE(DrvBitBlt(&device_, &bits.so, nullptr, nullptr, gray.get(), &target, &origin, nullptr, brush.get(),
                          nullptr, 0xB8B8));
    ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().code, "Cq");
}

TEST_F(BitBltTest, SourceCopyIsReducedToTheTargetResolution)
{
    // 400 x 400 pixels into 100 x 100 device pixels at 600 dpi: a sixth of an inch, 50 pixels at 300 dpi.
    manager_.values[0x516] = 1;
    manager_.values[350] = 300;
    manager_.values[20] = 600;
    manager_.values[21] = 600;
    ResetDdmCache(record_, false);
    MemorySurface photo(BMF_24BPP, 400, 400, 1200);
    RECTL target{0, 0, 100, 100};
    RECTL from{0, 0, 400, 400};
    ASSERT_TRUE(DrvStretchBlt(&device_, &photo.so, nullptr, nullptr, nullptr, nullptr, nullptr, &target, &from,
                              nullptr, COLORONCOLOR));
    auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().image.width, 50);
    EXPECT_EQ(ops.back().image.height, 50);
    EXPECT_EQ(ops.back().image.m[0], 0.5f);
}

TEST_F(BitBltTest, TransparentTransferMasksTheKeyColour)
{
    record_->transparencyMethod = 2;  // "Type3": transparent transfers only
    MemorySurface source(BMF_8BPP, 8, 2, 8, {7, 1, 7, 7, 0, 0, 0, 7, 1, 1, 1, 1, 1, 1, 1, 7});
    const ULONG table[8] = {0, 0xFF, 0xFF00, 0xFF0000, 0, 0, 0, 0x123456};
    auto xlate = qvp::gdi::MakeTableXlate(table);
    RECTL target{10, 10, 18, 12};
    RECTL from{0, 0, 8, 2};
    ASSERT_TRUE(DrvTransparentBlt(&device_, &source.so, nullptr, xlate.get(), &target, &from, 7, 0));
    auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    const RasterOp& image = ops.back();
    ASSERT_EQ(image.image.maskFlag, 2);
    // Bits 0 exactly where the pixel is 7: 0100 1110 and 1111 1110.
    EXPECT_EQ(image.mask, (std::vector<uint8_t>{0x4E, 0xFE}));
    bool fourCode = false;
    for (const RasterOp& op : ops)
        if (op.code == "AL") fourCode = op.ints[0] == 3 && op.ints[1] == 0xAACC;
    EXPECT_TRUE(fourCode);

    // Type3 leaves alpha blending undrawn, and the engine is not asked: the hook still answers TRUE.
    BLENDOBJ blend{{AC_SRC_OVER, 0, 255, 0}};
    EXPECT_TRUE(DrvAlphaBlend(&device_, &source.so, nullptr, xlate.get(), &target, &from, &blend));
    EXPECT_TRUE(Ops().empty());
    // Type4: neither body draws.
    record_->transparencyMethod = 0;
    EXPECT_TRUE(DrvTransparentBlt(&device_, &source.so, nullptr, xlate.get(), &target, &from, 7, 0));
    EXPECT_TRUE(DrvAlphaBlend(&device_, &source.so, nullptr, xlate.get(), &target, &from, &blend));
    EXPECT_TRUE(Ops().empty());
}

TEST_F(BitBltTest, PerPixelAlpha)
{
    record_->transparencyMethod = 1;  // "Type1": alpha blending
    BLENDOBJ blend{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
    RECTL target{0, 0, 4, 1};
    RECTL from{0, 0, 4, 1};
    // 32 bits: pixels with alpha 128 or more are kept, with their colours as they are, not as they were
    // multiplied by their alpha: (0x40, 0x20, 0x80) at alpha 0x80 is (0x80, 0x40, 0xFF) (0x80 x 255 / 128 is
    // 255.0 to the nearest).
    MemorySurface deep(BMF_32BPP, 4, 1, 16, {1, 2, 3, 0xFF, 1, 2, 3, 0x7F, 0x40, 0x20, 0x80, 0x80, 1, 2, 3, 0});
    auto xlate = qvp::gdi::MakeXlate(nullptr, nullptr);
    ASSERT_TRUE(RenderAlphaBlend(&device_, &deep.so, nullptr, xlate.get(), &target, &from, &blend));
    auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().mask, std::vector<uint8_t>{0xA0});
    ASSERT_EQ(ops.back().data.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(ops.back().data.begin(), ops.back().data.begin() + 3),
              (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::vector<uint8_t>(ops.back().data.begin() + 6, ops.back().data.begin() + 9),
              (std::vector<uint8_t>{0x80, 0x40, 0xFF}));
    // A 24-bit source carries no alpha: the engine gets the call, which it cannot draw on the device.
    MemorySurface flat(BMF_24BPP, 4, 1, 12);
    EXPECT_FALSE(RenderAlphaBlend(&device_, &flat.so, nullptr, nullptr, &target, &from, &blend));
    EXPECT_TRUE(Ops().empty());
}

TEST_F(BitBltTest, RealizedPatternRowsArePaddedToFourBytes)
{
    MemorySurface pattern(BMF_24BPP, 3, 2, 12);
    for (size_t i = 0; i < pattern.bits.size(); ++i) pattern.bits[i] = static_cast<uint8_t>(i + 1);
    auto xlate = qvp::gdi::MakeXlate(nullptr, nullptr);
    auto brush = qvp::gdi::MakeSolidBrush(0, 0);
    ASSERT_TRUE(RenderRealizeBrush(brush.get(), &device_, &pattern.so, nullptr, xlate.get(), HS_DDI_MAX));
    const auto* record = static_cast<const RealizedBrush*>(brush->pvRbrush);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 3);
    EXPECT_EQ(record->format, 5u);
    EXPECT_EQ(record->paletteOffset, sizeof(RealizedBrush) + 24);
    const auto* rows = reinterpret_cast<const uint8_t*>(record + 1);
    // Row 1 starts 12 bytes in: 9 bytes of pixels and 3 of padding per row.
    EXPECT_EQ(rows[12], 13);
    EXPECT_EQ(rows[9], 0);
}

TEST_F(BitBltTest, BandStateAndFailedFlush)
{
    BandSpoolState* state = nullptr;
    BandQueue* list = nullptr;
    EXPECT_EQ(CreateBandState(nullptr, record_, &list, 1, nullptr), -1);
    ASSERT_EQ(CreateBandState(&state, record_, &list, 2, nullptr), 0);
    EXPECT_EQ(state->bandDivisor, 4u);
    EXPECT_EQ(state->requestedMethod, 4);
    FreeBandState(state, list);

    // A flush that cannot write drops the queue: the next call does not carry the images on.
    HoldOneImage();
    PdlOperatorLayer* layer = record_->operatorLayer;
    record_->operatorLayer = nullptr;
    EXPECT_EQ(FlushPendingRaster(record_, 1), -1);
    record_->operatorLayer = layer;
    EXPECT_EQ(record_->job.bandList->count, 0u);
    EXPECT_TRUE(Ops().empty());
}

}  // namespace
}  // namespace qvtest
