// The engine's drawing fallbacks on small surfaces whose expected pixels are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qvplatform/Engine.h"
#include "windows.h"

namespace {

using namespace qvp::gdi;

// A locked top-down bitmap for one test.
class Bitmap {
public:
    Bitmap(LONG w, LONG h, ULONG format) : h_(SurfaceOf(EngCreateBitmap({w, h}, 0, format, BMF_TOPDOWN, nullptr)))
    {
        so_ = h_ ? EngLockSurface(h_.get()) : nullptr;
    }
    ~Bitmap()
    {
        if (so_) EngUnlockSurface(so_);
    }
    SURFOBJ* so() const { return so_; }
    BYTE* Row(LONG y) const { return static_cast<BYTE*>(so_->pvScan0) + y * so_->lDelta; }
    // 8-bit pixels as the layout stores them: one byte each.
    void Set8(const std::vector<std::vector<BYTE>>& rows)
    {
        for (size_t y = 0; y < rows.size(); ++y) std::memcpy(Row(LONG(y)), rows[y].data(), rows[y].size());
    }
    std::vector<std::vector<BYTE>> Get8() const
    {
        std::vector<std::vector<BYTE>> out;
        for (LONG y = 0; y < so_->sizlBitmap.cy; ++y) out.emplace_back(Row(y), Row(y) + so_->sizlBitmap.cx);
        return out;
    }
    // 32-bit pixels: four bytes, little-endian.
    ULONG Get32(LONG x, LONG y) const
    {
        ULONG v;
        std::memcpy(&v, Row(y) + 4 * x, 4);
        return v;
    }
    void Set32(LONG x, LONG y, ULONG v) { std::memcpy(Row(y) + 4 * x, &v, 4); }

private:
    ScopedSurface h_;
    SURFOBJ* so_ = nullptr;
};

using Grid = std::vector<std::vector<BYTE>>;

TEST(EngBitBlt, RasterOperationsCombinePatternSourceAndTarget)
{
    const std::vector<BYTE> target = {0x0F, 0xF0, 0x33, 0xAA}, source = {0xFF, 0x00, 0x55, 0x0F};
    BrushPtr pattern = MakeSolidBrush(0x3C, 0);
    const struct {
        ROP4 rop;
        std::vector<BYTE> expected;
    } cases[] = {
        {0xCCCC, {0xFF, 0x00, 0x55, 0x0F}},  // SRCCOPY
        {0xF0F0, {0x3C, 0x3C, 0x3C, 0x3C}},  // PATCOPY
        {0x5555, {0xF0, 0x0F, 0xCC, 0x55}},  // DSTINVERT
        {0x8888, {0x0F, 0x00, 0x11, 0x0A}},  // SRCAND
        {0x6666, {0xF0, 0xF0, 0x66, 0xA5}},  // SRCINVERT
        {0xC0C0, {0x3C, 0x00, 0x14, 0x0C}},  // MERGECOPY
        {0x5A5A, {0x33, 0xCC, 0x0F, 0x96}},  // PATINVERT
        {0x0000, {0x00, 0x00, 0x00, 0x00}},  // BLACKNESS
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},  // WHITENESS
    };
    for (const auto& t : cases) {
        Bitmap dst(4, 1, BMF_8BPP), src(4, 1, BMF_8BPP);
        dst.Set8({target});
        src.Set8({source});
        RECTL rc = {0, 0, 4, 1};
        POINTL origin = {0, 0};
        ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &rc, &origin, nullptr, pattern.get(),
                              nullptr, t.rop))
            << std::hex << t.rop;
        EXPECT_EQ(dst.Get8()[0], t.expected) << "rop " << std::hex << t.rop;
    }
}

TEST(EngBitBlt, ClipSourceOffsetOverlapAndMask)
{
    Bitmap src(6, 3, BMF_8BPP), dst(6, 3, BMF_8BPP);
    src.Set8({{1, 2, 3, 4, 5, 6}, {11, 12, 13, 14, 15, 16}, {21, 22, 23, 24, 25, 26}});
    RECTL clipRects[] = {{1, 0, 2, 3}, {4, 1, 5, 2}};
    ClipPtr clip = MakeRectClip(clipRects);
    RECTL rc = {1, 0, 5, 3};
    POINTL from = {0, 0};
    ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), clip.get(), nullptr, &rc, &from));
    EXPECT_EQ(dst.Get8(), (Grid{{0, 1, 0, 0, 0, 0}, {0, 11, 0, 0, 14, 0}, {0, 21, 0, 0, 0, 0}}));

    // A move within one surface reads the pixels as they were before it.
    Bitmap line(5, 1, BMF_8BPP);
    line.Set8({{1, 2, 3, 4, 5}});
    RECTL right = {1, 0, 5, 1};
    ASSERT_TRUE(EngCopyBits(line.so(), line.so(), nullptr, nullptr, &right, &from));
    EXPECT_EQ(line.Get8(), (Grid{{1, 1, 2, 3, 4}}));

    // ROP4 0xAACC: the source where the mask is 1, the target kept where it is 0.
    Bitmap mask(4, 1, BMF_1BPP), masked(4, 1, BMF_8BPP);
    mask.Row(0)[0] = 0xA0;  // 1 0 1 0
    masked.Set8({{9, 9, 9, 9}});
    RECTL four = {0, 0, 4, 1};
    ASSERT_TRUE(
        EngBitBlt(masked.so(), src.so(), mask.so(), nullptr, nullptr, &four, &from, &from, nullptr, nullptr, 0xAACC));
    EXPECT_EQ(masked.Get8(), (Grid{{1, 9, 3, 9}}));
    EXPECT_FALSE(
        EngBitBlt(masked.so(), src.so(), nullptr, nullptr, nullptr, &four, &from, nullptr, nullptr, nullptr, 0xAACC))
        << "a ROP4 that needs a mask without one";
}

TEST(EngBitBlt, OneBitTargetsAcrossByteBoundaries)
{
    Bitmap dst(12, 1, BMF_1BPP);
    RECTL rc = {3, 0, 10, 1};
    ASSERT_TRUE(
        EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0x5555));
    EXPECT_EQ(dst.Row(0)[0], 0x1F);
    EXPECT_EQ(dst.Row(0)[1], 0xC0);
}

TEST(EngBitBlt, BadInputFailsWithoutDrawing)
{
    Bitmap dst(2, 2, BMF_8BPP);
    RECTL rc = {0, 0, 2, 2};
    SetLastError(0);
    EXPECT_FALSE(
        EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xCCCC))
        << "SRCCOPY without a source";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(
        EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xF0F0))
        << "PATCOPY without a brush";
    ScopedSurface device(EngCreateDeviceSurface(nullptr, {2, 2}, BMF_24BPP));
    SURFOBJ* dso = EngLockSurface(device.get());
    EXPECT_FALSE(EngBitBlt(dso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0))
        << "a device surface is the driver's to draw";
    EngUnlockSurface(dso);
    SURFOBJ fake{};
    EXPECT_FALSE(EngBitBlt(&fake, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(dst.Get8(), (Grid{{0, 0}, {0, 0}}));
}

// A device-managed surface whose driver copies bitmaps onto it: what each DrvCopyBits was given. A copy from the
// device (a read) fills the bitmap with `shown`, or fails when `readable` is false.
struct CopiedBits {
    SURFOBJ* device = nullptr;
    bool readable = true;
    ULONG shown = 0;
    int reads = 0;
    std::vector<std::vector<RECTL>> clips;
    std::vector<std::vector<ULONG>> pixels;  // each write's pixels over the device, 0xFFFFFFFF outside its clip
};
CopiedBits* g_copied = nullptr;

BOOL RecordCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ*, RECTL* rc, POINTL* from)
{
    CopiedBits& c = *g_copied;
    if (src == c.device) {
        ++c.reads;
        if (!c.readable) return FALSE;
        for (LONG y = 0; y < dst->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < dst->sizlBitmap.cx; ++x)
                std::memcpy(static_cast<BYTE*>(dst->pvScan0) + y * dst->lDelta + 3 * x, &c.shown, 3);
        return TRUE;
    }
    EXPECT_EQ(dst, c.device);
    std::vector<RECTL> rects;
    if (pco && pco->iDComplexity == DC_RECT) {
        rects.push_back(pco->rclBounds);
    } else if (pco && pco->iDComplexity == DC_COMPLEX) {
        CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
        struct {
            ULONG c;
            RECTL r[8];
        } buffer;
        BOOL more;
        do {
            more = CLIPOBJ_bEnum(pco, sizeof buffer, reinterpret_cast<ULONG*>(&buffer));
            rects.insert(rects.end(), buffer.r, buffer.r + buffer.c);
        } while (more);
    }
    std::vector<ULONG> pixels(size_t(dst->sizlBitmap.cx * dst->sizlBitmap.cy), 0xFFFFFFFF);
    for (const RECTL& r : rects)
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                EXPECT_TRUE(x >= rc->left && x < rc->right && y >= rc->top && y < rc->bottom);
                ULONG v = 0;
                const LONG sx = from->x + x - rc->left, sy = from->y + y - rc->top;
                std::memcpy(&v, static_cast<BYTE*>(src->pvScan0) + sy * src->lDelta + 3 * sx, 3);
                pixels[size_t(y * dst->sizlBitmap.cx + x)] = v;
            }
    c.clips.push_back(rects);
    c.pixels.push_back(pixels);
    return TRUE;
}

class DeviceSurface {
public:
    explicit DeviceSurface(SIZEL size)
        : dev_(CreateDevice({nullptr, nullptr, &RecordCopyBits})),
          handle_(EngCreateDeviceSurface(nullptr, size, BMF_24BPP))
    {
        EngAssociateSurface(handle_.get(), dev_, HOOK_BITBLT | HOOK_COPYBITS);
        so_ = EngLockSurface(handle_.get());
        copied_.device = so_;
        g_copied = &copied_;
    }
    ~DeviceSurface()
    {
        g_copied = nullptr;
        EngUnlockSurface(so_);
        handle_.reset();
        DeleteDevice(dev_);
    }
    SURFOBJ* so() const { return so_; }
    CopiedBits& copied() { return copied_; }

private:
    HDEV dev_;
    ScopedSurface handle_;
    SURFOBJ* so_ = nullptr;
    CopiedBits copied_;
};

constexpr ULONG kOut = 0xFFFFFFFF;

// The engine draws a masked transfer for a device-managed surface on a bitmap and hands the device the pixels the
// call writes through DrvCopyBits, clipped to them: the mask's clear pixels and what the call's clip leaves out
// keep what the device shows. Nothing is read from the device for it.
TEST(EngBitBlt, ADeviceSurfaceGetsTheWrittenPixelsThroughItsCopyBits)
{
    DeviceSurface device({6, 2});
    Bitmap src(4, 2, BMF_24BPP), mask(4, 2, BMF_1BPP);
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x) {
            const ULONG v = 0x100000u * ULONG(y + 1) + ULONG(x + 1);
            std::memcpy(src.Row(y) + 3 * x, &v, 3);
        }
    mask.Row(0)[0] = 0xB0;  // 1 0 1 1
    mask.Row(1)[0] = 0x60;  // 0 1 1 0
    RECTL rc = {1, 0, 5, 2};
    POINTL origin = {0, 0};
    ASSERT_TRUE(EngBitBlt(device.so(), src.so(), mask.so(), nullptr, nullptr, &rc, &origin, &origin, nullptr, nullptr,
                          0xAACC));
    CopiedBits& c = device.copied();
    EXPECT_EQ(c.reads, 0);
    ASSERT_EQ(c.pixels.size(), 1u);
    EXPECT_EQ(c.pixels[0], (std::vector<ULONG>{kOut, 0x100001, kOut, 0x100003, 0x100004, kOut,  //
                                               kOut, kOut, 0x200002, 0x200003, kOut, kOut}));

    // The call's clip narrows it further; a clip that leaves nothing written makes no call.
    RECTL left[] = {{0, 0, 3, 2}};
    ClipPtr clip = MakeRectClip(left);
    ASSERT_TRUE(EngBitBlt(device.so(), src.so(), mask.so(), clip.get(), nullptr, &rc, &origin, &origin, nullptr,
                          nullptr, 0xAACC));
    ASSERT_EQ(c.pixels.size(), 2u);
    EXPECT_EQ(c.pixels[1],
              (std::vector<ULONG>{kOut, 0x100001, kOut, kOut, kOut, kOut, kOut, kOut, 0x200002, kOut, kOut, kOut}));
    RECTL corner[] = {{2, 0, 3, 1}};
    ClipPtr none = MakeRectClip(corner);
    ASSERT_TRUE(EngBitBlt(device.so(), src.so(), mask.so(), none.get(), nullptr, &rc, &origin, &origin, nullptr,
                          nullptr, 0xAACC));
    EXPECT_EQ(c.pixels.size(), 2u);
}

// A stretched masked transfer keeps the call's size: each source pixel and its mask bit cover two by two pixels.
TEST(EngStretchBltROP, ADeviceSurfaceGetsTheStretchedPixels)
{
    DeviceSurface device({4, 2});
    Bitmap src(2, 1, BMF_24BPP), mask(2, 1, BMF_1BPP);
    const ULONG a = 0x0000AA, b = 0x00BB00;
    std::memcpy(src.Row(0), &a, 3);
    std::memcpy(src.Row(0) + 3, &b, 3);
    mask.Row(0)[0] = 0x40;  // 0 1
    RECTL dst = {0, 0, 4, 2}, from = {0, 0, 2, 1};
    POINTL maskAt = {0, 0};
    ASSERT_TRUE(EngStretchBltROP(device.so(), src.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &dst, &from,
                                 &maskAt, COLORONCOLOR, nullptr, 0xAACC));
    ASSERT_EQ(device.copied().pixels.size(), 1u);
    EXPECT_EQ(device.copied().pixels[0], (std::vector<ULONG>{kOut, kOut, b, b, kOut, kOut, b, b}));
}

// An operation that combines the source with what the device shows reads it first through DrvCopyBits; a device
// that cannot give its pixels fails the call, and nothing is written.
TEST(EngBitBlt, ADeviceSurfaceIsReadForOperationsThatNeedItsPixels)
{
    DeviceSurface device({2, 1});
    Bitmap src(2, 1, BMF_24BPP);
    const ULONG v[2] = {0x0000F0, 0x00F000};
    std::memcpy(src.Row(0), &v[0], 3);
    std::memcpy(src.Row(0) + 3, &v[1], 3);
    RECTL rc = {0, 0, 2, 1};
    POINTL origin = {0, 0};
    CopiedBits& c = device.copied();
    c.shown = 0x0F0F0F;
    ASSERT_TRUE(
        EngBitBlt(device.so(), src.so(), nullptr, nullptr, nullptr, &rc, &origin, nullptr, nullptr, nullptr, 0x6666));
    EXPECT_EQ(c.reads, 1);
    ASSERT_EQ(c.pixels.size(), 1u);
    EXPECT_EQ(c.pixels[0], (std::vector<ULONG>{0x0F0FFF, 0x0FFF0F}));  // source xor what the device shows
    c.readable = false;
    EXPECT_FALSE(
        EngBitBlt(device.so(), src.so(), nullptr, nullptr, nullptr, &rc, &origin, nullptr, nullptr, nullptr, 0x6666));
    EXPECT_EQ(c.pixels.size(), 1u);
}

TEST(EngStretchBlt, NearestPixelsGrowShrinkAndMirror)
{
    Bitmap src(2, 2, BMF_8BPP);
    src.Set8({{1, 2}, {3, 4}});
    RECTL from = {0, 0, 2, 2};
    const struct {
        RECTL dest;
        Grid expected;
    } cases[] = {
        {{0, 0, 4, 2}, {{1, 1, 2, 2}, {3, 3, 4, 4}}},
        {{4, 0, 0, 2}, {{2, 2, 1, 1}, {4, 4, 3, 3}}},  // right to left mirrors
        {{0, 2, 2, 0}, {{3, 4, 0, 0}, {1, 2, 0, 0}}},  // bottom to top mirrors
    };
    for (const auto& t : cases) {
        Bitmap dst(4, 2, BMF_8BPP);
        RECTL dest = t.dest;
        ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &from,
                                  nullptr, COLORONCOLOR));
        EXPECT_EQ(dst.Get8(), t.expected) << dest.left << "," << dest.top << "," << dest.right << "," << dest.bottom;
    }
    Bitmap wide(4, 1, BMF_8BPP), narrow(2, 1, BMF_8BPP);
    wide.Set8({{1, 2, 3, 4}});
    RECTL all = {0, 0, 4, 1}, half = {0, 0, 2, 1};
    ASSERT_TRUE(EngStretchBlt(narrow.so(), wide.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &half, &all,
                              nullptr, COLORONCOLOR));
    EXPECT_EQ(narrow.Get8(), (Grid{{2, 4}})) << "each target pixel takes the source pixel under its centre";
}

TEST(EngAlphaBlend, ConstantAndPerPixelAlpha)
{
    Bitmap dst(2, 1, BMF_32BPP), src(2, 1, BMF_32BPP);
    src.Set32(0, 0, 0x00C86432);
    src.Set32(1, 0, 0x80646464);  // premultiplied: half of 200 in each colour, alpha 128
    dst.Set32(1, 0, 0x00FFFFFF);
    RECTL one = {0, 0, 1, 1};
    BLENDOBJ half = {{AC_SRC_OVER, 0, 128, 0}};
    ASSERT_TRUE(EngAlphaBlend(dst.so(), src.so(), nullptr, nullptr, &one, &one, &half));
    EXPECT_EQ(dst.Get32(0, 0), 0x00643219u) << "200, 100, 50 at 128/255 over black";

    RECTL second = {1, 0, 2, 1};
    BLENDOBJ perPixel = {{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
    ASSERT_TRUE(EngAlphaBlend(dst.so(), src.so(), nullptr, nullptr, &second, &second, &perPixel));
    EXPECT_EQ(dst.Get32(1, 0), 0x00E3E3E3u) << "100 + 255 * 127 / 255 over white";

    Bitmap eight(1, 1, BMF_8BPP);
    EXPECT_FALSE(EngAlphaBlend(dst.so(), eight.so(), nullptr, nullptr, &one, &one, &perPixel))
        << "per-pixel alpha needs a 32-bit source";
    RECTL outside = {1, 0, 3, 1};
    EXPECT_FALSE(EngAlphaBlend(dst.so(), src.so(), nullptr, nullptr, &one, &outside, &half));
}

TEST(EngTransparentBlt, SkipsTheTransparentColour)
{
    Bitmap dst(4, 1, BMF_8BPP), src(4, 1, BMF_8BPP);
    src.Set8({{5, 7, 5, 9}});
    RECTL rc = {0, 0, 4, 1};
    ASSERT_TRUE(EngTransparentBlt(dst.so(), src.so(), nullptr, nullptr, &rc, &rc, 5, 0));
    EXPECT_EQ(dst.Get8(), (Grid{{0, 7, 0, 9}}));
}

TEST(EngPlgBlt, QuarterTurnClockwise)
{
    Bitmap src(2, 2, BMF_8BPP), dst(2, 2, BMF_8BPP);
    src.Set8({{1, 2}, {3, 4}});
    // The source's top-left corner goes to (2, 0), its top-right to (2, 2), its bottom-left to (0, 0).
    POINTFIX corners[3] = {{LTOFX(2), 0}, {LTOFX(2), LTOFX(2)}, {0, 0}};
    RECTL rc = {0, 0, 2, 2};
    ASSERT_TRUE(EngPlgBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, corners, &rc, nullptr,
                          COLORONCOLOR));
    EXPECT_EQ(dst.Get8(), (Grid{{3, 1}, {4, 2}}));
}

// A rotated transfer onto a device-managed surface is drawn on a bitmap and handed to the device through its
// DrvCopyBits, clipped to the pixels whose centres the parallelogram covers. The 2 x 2 source is skewed: its top row
// along (0, 0)-(2, 0), its left column down to (2, 2), so each row of the device moves one pixel right.
TEST(EngPlgBlt, ADeviceSurfaceGetsTheSkewedPixelsThroughItsCopyBits)
{
    DeviceSurface device({4, 2});
    Bitmap src(2, 2, BMF_24BPP);
    const ULONG a = 0x0000AA, b = 0x00BB00, c = 0xCC0000, d = 0x0D0D0D;
    std::memcpy(src.Row(0), &a, 3);
    std::memcpy(src.Row(0) + 3, &b, 3);
    std::memcpy(src.Row(1), &c, 3);
    std::memcpy(src.Row(1) + 3, &d, 3);
    POINTFIX corners[3] = {{0, 0}, {LTOFX(2), 0}, {LTOFX(2), LTOFX(2)}};
    RECTL from = {0, 0, 2, 2};
    ASSERT_TRUE(EngPlgBlt(device.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, corners, &from, nullptr,
                          COLORONCOLOR));
    CopiedBits& copied = device.copied();
    EXPECT_EQ(copied.reads, 0);
    ASSERT_EQ(copied.pixels.size(), 1u);
    EXPECT_EQ(copied.pixels[0], (std::vector<ULONG>{a, b, kOut, kOut, kOut, c, d, kOut}));
}

TEST(EngLineTo, CosmeticLinesLeaveTheLastPixel)
{
    BrushPtr brush = MakeSolidBrush(9, 0);
    Bitmap dst(6, 4, BMF_8BPP);
    ASSERT_TRUE(EngLineTo(dst.so(), nullptr, brush.get(), 0, 1, 5, 1, nullptr, R2_COPYPEN));
    ASSERT_TRUE(EngLineTo(dst.so(), nullptr, brush.get(), 0, 0, 3, 3, nullptr, R2_COPYPEN));
    EXPECT_EQ(dst.Get8(), (Grid{{9, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 0}, {0, 0, 9, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}));

    RECTL clipRect[] = {{2, 0, 4, 4}};
    ClipPtr clip = MakeRectClip(clipRect);
    ASSERT_TRUE(EngLineTo(dst.so(), clip.get(), brush.get(), 0, 3, 6, 3, nullptr, R2_NOT));
    EXPECT_EQ(dst.Get8()[3], (std::vector<BYTE>{0, 0, 0xFF, 0xFF, 0, 0}));
    EXPECT_FALSE(EngLineTo(dst.so(), nullptr, brush.get(), 0, 0, 1, 1, nullptr, 0)) << "no raster operation";
    // A line from far outside costs no more than the surface it crosses.
    ASSERT_TRUE(EngLineTo(dst.so(), nullptr, brush.get(), -2000000000, 0, 2000000000, 0, nullptr, R2_COPYPEN));
}

PathPtr Rectangle(LONG l, LONG t, LONG r, LONG b)
{
    PathPtr path = MakePath();
    POINTFIX pts[3] = {{LTOFX(r), LTOFX(t)}, {LTOFX(r), LTOFX(b)}, {LTOFX(l), LTOFX(b)}};
    PATHOBJ_bMoveTo(path.get(), {LTOFX(l), LTOFX(t)});
    PATHOBJ_bPolyLineTo(path.get(), pts, 3);
    PATHOBJ_bCloseFigure(path.get());
    return path;
}

TEST(EngFillPath, FillRulesDecideOverlaps)
{
    BrushPtr brush = MakeSolidBrush(1, 0);
    // Two squares drawn the same way round overlap in columns 2 and 3.
    PathPtr path = Rectangle(0, 0, 4, 1);
    POINTFIX second[3] = {{LTOFX(6), 0}, {LTOFX(6), LTOFX(1)}, {LTOFX(2), LTOFX(1)}};
    PATHOBJ_bMoveTo(path.get(), {LTOFX(2), 0});
    PATHOBJ_bPolyLineTo(path.get(), second, 3);
    PATHOBJ_bCloseFigure(path.get());
    Bitmap alternate(7, 1, BMF_8BPP), winding(7, 1, BMF_8BPP);
    ASSERT_TRUE(EngFillPath(alternate.so(), path.get(), nullptr, brush.get(), nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    ASSERT_TRUE(EngFillPath(winding.so(), path.get(), nullptr, brush.get(), nullptr, R2_COPYPEN, FP_WINDINGMODE));
    EXPECT_EQ(alternate.Get8(), (Grid{{1, 1, 0, 0, 1, 1, 0}}));
    EXPECT_EQ(winding.Get8(), (Grid{{1, 1, 1, 1, 1, 1, 0}}));

    // A clip of a complex region limits the fill.
    RECTL clipRects[] = {{0, 0, 1, 1}, {5, 0, 7, 1}};
    ClipPtr clip = MakeRectClip(clipRects);
    Bitmap clipped(7, 1, BMF_8BPP);
    ASSERT_TRUE(EngFillPath(clipped.so(), path.get(), clip.get(), brush.get(), nullptr, R2_COPYPEN, FP_WINDINGMODE));
    EXPECT_EQ(clipped.Get8(), (Grid{{1, 0, 0, 0, 0, 1, 0}}));
}

TEST(EngStrokePath, CosmeticAndGeometricLines)
{
    BrushPtr brush = MakeSolidBrush(1, 0);
    PathPtr square = Rectangle(1, 1, 4, 4);
    LINEATTRS cosmetic{};
    cosmetic.elWidth.l = 1;
    Bitmap dst(6, 6, BMF_8BPP);
    ASSERT_TRUE(EngStrokePath(dst.so(), square.get(), nullptr, nullptr, brush.get(), nullptr, &cosmetic, R2_COPYPEN));
    EXPECT_EQ(dst.Get8(), (Grid{{0, 0, 0, 0, 0, 0},
                                {0, 1, 1, 1, 1, 0},
                                {0, 1, 0, 0, 1, 0},
                                {0, 1, 0, 0, 1, 0},
                                {0, 1, 1, 1, 1, 0},
                                {0, 0, 0, 0, 0, 0}}));

    // A geometric line two units wide with butt ends, under a transform that doubles: four pixels thick.
    PathPtr line = MakePath();
    POINTFIX end = {LTOFX(6), LTOFX(3)};
    PATHOBJ_bMoveTo(line.get(), {0, LTOFX(3)});
    PATHOBJ_bPolyLineTo(line.get(), &end, 1);
    LINEATTRS geometric{};
    geometric.fl = LA_GEOMETRIC;
    geometric.iEndCap = ENDCAP_BUTT;
    geometric.iJoin = JOIN_MITER;
    geometric.elWidth.e = 2.0f;
    geometric.eMiterLimit = 10;
    XformPtr twice = MakeXform({2, 0, 0, 2, 0, 0});
    Bitmap thick(6, 6, BMF_8BPP);
    ASSERT_TRUE(
        EngStrokePath(thick.so(), line.get(), nullptr, twice.get(), brush.get(), nullptr, &geometric, R2_COPYPEN));
    Grid expected(6, std::vector<BYTE>(6, 0));
    for (int y = 1; y <= 4; ++y) expected[size_t(y)] = std::vector<BYTE>(6, 1);
    EXPECT_EQ(thick.Get8(), expected);
}

// A figure in pixels: its start, then lines, or Béziers of three points each; closed when asked.
struct Figure {
    std::vector<std::pair<double, double>> points;
    bool curves = false;
    bool closed = false;
};

PathPtr PathOfFigures(const std::vector<Figure>& figures)
{
    auto fx = [](std::pair<double, double> p) {
        return POINTFIX{FIX(std::lround(p.first * 16)), FIX(std::lround(p.second * 16))};
    };
    PathPtr path = MakePath();
    for (const Figure& f : figures) {
        EXPECT_TRUE(PATHOBJ_bMoveTo(path.get(), fx(f.points[0])));
        std::vector<POINTFIX> rest;
        for (size_t i = 1; i < f.points.size(); ++i) rest.push_back(fx(f.points[i]));
        if (!rest.empty()) {
            EXPECT_TRUE(f.curves ? PATHOBJ_bPolyBezierTo(path.get(), rest.data(), ULONG(rest.size()))
                                 : PATHOBJ_bPolyLineTo(path.get(), rest.data(), ULONG(rest.size())));
        }
        if (f.closed) {
            EXPECT_TRUE(PATHOBJ_bCloseFigure(path.get()));
        }
    }
    return path;
}

// Fills and strokes rasterise only the path's extents (grown by the pen's reach for strokes) within the clip.
// Each case is drawn twice: alone, and with two one-point figures far outside the surface, which draw nothing
// but stretch the path's extents over the whole clip, as every call was rasterised before. The pixels must
// be the same, wide pens, miter points, square caps and clips included.
TEST(EngFillPath, BoundedMasksDrawTheSamePixelsAsTheWholeClip)
{
    enum Kind { Fill, Stroke, StrokeAndFill };
    struct Case {
        const char* name;
        Kind kind;
        std::vector<Figure> figures;
        float width;
        ULONG join, cap;
        bool dashed, clipped;
    };
    const Figure blob{{{20.25, 20.25}, {60, 0}, {100, 90}, {40.5, 80.5}, {10, 70}, {0, 40}, {20.25, 20.25}}, true};
    const Figure box{{{30.5, 30.5}, {90.5, 30.5}, {90.5, 60.5}, {30.5, 60.5}}, false, true};
    const Figure chevron{{{10, 40}, {100, 50}, {10, 60}}};
    const Figure diagonal{{{50, 50}, {60, 60}}};
    const Figure diamond{{{80, 10}, {120, 50}, {80, 90}, {40, 50}}, false, true};
    const Case cases[] = {
        {"curved and even-odd fill", Fill, {blob, box}, 0, 0, 0, false, false},
        {"clipped fill", Fill, {blob, box}, 0, 0, 0, false, true},
        {"sharp miter join", Stroke, {chevron}, 8, JOIN_MITER, ENDCAP_BUTT, false, false},
        {"square caps", Stroke, {diagonal}, 20, JOIN_ROUND, ENDCAP_SQUARE, false, false},
        {"clipped dashes with square caps", Stroke, {diamond}, 12, JOIN_BEVEL, ENDCAP_SQUARE, true, true},
        {"stroked and filled", StrokeAndFill, {diamond, chevron}, 16, JOIN_MITER, ENDCAP_ROUND, false, false},
    };
    const Figure farAway[] = {Figure{{{-100, -100}}}, Figure{{{260, 200}}}};
    BrushPtr brush = MakeSolidBrush(1, 0), fillBrush = MakeSolidBrush(2, 0);
    RECTL clipRects[] = {{0, 0, 50, 100}, {70, 30, 160, 60}};
    ClipPtr clip = MakeRectClip(clipRects);
    FLOAT_LONG dashes[2];
    dashes[0].e = 9;
    dashes[1].e = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.elWidth.e = c.width;
        la.iJoin = c.join;
        la.iEndCap = c.cap;
        la.eMiterLimit = 20;
        if (c.dashed) {
            la.fl |= LA_STYLED;
            la.cstyle = 2;
            la.pstyle = dashes;
        }
        std::vector<Figure> stretched = c.figures;
        stretched.insert(stretched.end(), std::begin(farAway), std::end(farAway));
        auto draw = [&](const Bitmap& bitmap, const std::vector<Figure>& figures) {
            PathPtr path = PathOfFigures(figures);
            CLIPOBJ* pco = c.clipped ? clip.get() : nullptr;
            SURFOBJ* so = bitmap.so();
            if (c.kind == Fill)
                return EngFillPath(so, path.get(), pco, brush.get(), nullptr, R2_COPYPEN, FP_ALTERNATEMODE);
            if (c.kind == Stroke)
                return EngStrokePath(so, path.get(), pco, nullptr, brush.get(), nullptr, &la, R2_COPYPEN);
            return EngStrokeAndFillPath(so, path.get(), pco, nullptr, brush.get(), &la, fillBrush.get(), nullptr,
                                        R2_COPYPEN, FP_WINDINGMODE);
        };
        Bitmap bounded(160, 100, BMF_8BPP), whole(160, 100, BMF_8BPP);
        ASSERT_TRUE(draw(bounded, c.figures));
        ASSERT_TRUE(draw(whole, stretched));
        EXPECT_EQ(bounded.Get8(), whole.Get8());
        size_t painted = 0;
        for (const auto& row : bounded.Get8())
            for (BYTE v : row) painted += v != 0;
        EXPECT_GT(painted, 100u) << "the case draws something";
        if (c.kind == Stroke && c.join == JOIN_MITER) {
            // The join at (100, 50) between legs 10 px apart 90 px back: half the angle has a sine of
            // 10 / sqrt(8200), so the point lies 4 / 0.1104 = 36.2 px beyond the join, at x = 136.2, 0.63 px
            // either side of y = 50 at x = 130.5.
            EXPECT_EQ(bounded.Get8()[49][130], 1);
            EXPECT_EQ(bounded.Get8()[50][130], 1);
            EXPECT_EQ(bounded.Get8()[50][137], 0);
        }
        if (c.kind == Stroke && c.cap == ENDCAP_SQUARE && !c.clipped) {
            // The square cap at (60, 60) of a line at 45 degrees, 20 wide: a corner at (60 + 10·sqrt 2, 60), so
            // (72.5, 60.5) is inside; bounds grown by half the width only (x < 70 and two pixels of margin)
            // would leave it out.
            EXPECT_EQ(bounded.Get8()[60][72], 1);
        }
    }
}

TEST(EngGradientFill, RectanglesAndTriangles)
{
    Bitmap dst(4, 4, BMF_32BPP);
    TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 1, 0xFF00, 0, 0, 0}};
    GRADIENT_RECT rect = {0, 1};
    ASSERT_TRUE(EngGradientFill(dst.so(), nullptr, nullptr, v, 2, &rect, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
    // Red at x/4 of the way: 0, 63.75, 127.5, 191.25 rounded.
    EXPECT_EQ(dst.Get32(0, 0), 0x000000u);
    EXPECT_EQ(dst.Get32(1, 0), 0x400000u);
    EXPECT_EQ(dst.Get32(2, 0), 0x800000u);
    EXPECT_EQ(dst.Get32(3, 0), 0xBF0000u);
    EXPECT_EQ(dst.Get32(0, 1), 0u) << "below the rectangle";

    TRIVERTEX t[3] = {{0, 0, 0, 0, 0xFF00, 0}, {4, 0, 0, 0, 0xFF00, 0}, {0, 4, 0, 0, 0xFF00, 0}};
    GRADIENT_TRIANGLE tri = {0, 1, 2};
    ASSERT_TRUE(EngGradientFill(dst.so(), nullptr, nullptr, t, 3, &tri, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
    EXPECT_EQ(dst.Get32(1, 1), 0x0000FFu);
    EXPECT_EQ(dst.Get32(3, 3), 0u) << "outside the triangle";

    // A mesh entry past the vertices fails the whole call before anything is drawn.
    Bitmap clean(4, 4, BMF_32BPP);
    GRADIENT_RECT bad[2] = {{0, 1}, {0, 2}};
    EXPECT_FALSE(EngGradientFill(clean.so(), nullptr, nullptr, v, 2, bad, 2, nullptr, nullptr, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(clean.Get32(3, 0), 0u);
}

TEST(EngEraseSurface, FillsTheRectangleInsideTheSurface)
{
    Bitmap dst(3, 2, BMF_8BPP);
    RECTL rc = {1, -5, 10, 1};
    ASSERT_TRUE(EngEraseSurface(dst.so(), &rc, 7));
    EXPECT_EQ(dst.Get8(), (Grid{{0, 7, 7}, {0, 0, 0}}));
}

TEST(Surface, PixelsReadAsRgbThroughThePalette)
{
    Bitmap mono(8, 1, BMF_1BPP), direct(1, 1, BMF_16BPP);
    mono.Row(0)[0] = 0x80;
    EXPECT_EQ(PixelRgb(mono.so(), 0, 0), 0xFFFFFFu) << "1 is white without a palette";
    EXPECT_EQ(PixelRgb(mono.so(), 1, 0), 0u);
    EXPECT_EQ(PixelRgb(mono.so(), 8, 0), 0xFFFFFFFFu) << "outside";
    direct.Row(0)[0] = 0x1F;  // 5-5-5: full blue
    EXPECT_EQ(PixelRgb(direct.so(), 0, 0), 0x0000FFu);
}

}  // namespace
