// Font and string objects over a hand-made glyph source (support/BoxFont.h): glyph bits and outlines,
// IFIMETRICS, positions with kerning, rotated baselines, and text drawn by the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvplatform/Engine.h"
#include "support/BoxFont.h"
#include "windows.h"

namespace {

using namespace qvp::gdi;

// Ten pixels per em, the font's y up turned to the device's y down.
const XFORML kTenPixels = {0.01f, 0, 0, -0.01f, 0, 0};

// Each call makes its own BoxFont source, so tests share no font state; only the matrix differs
// between callers. MakeFont gives an empty pointer for a transform it refuses, so a test should
// check the result before using it.
FontPtr BoxFontAt(const XFORML& m) { return MakeFont(std::make_shared<qvtest::BoxFont>(), m, 0, 0, {300, 300}); }

TEST(FontObject, GlyphBitsAndOutlinesInDeviceSpace)
{
    FontPtr font = BoxFontAt(kTenPixels);
    ASSERT_TRUE(font);
    // 'A' is the box (100, 0)-(500, 700): pixels 1 to 4 across, 7 rows above the baseline.
    HGLYPH a = 1;
    // Both queries below fill this one pointer. The mode passed decides which member of gdf is
    // valid: pgb after FO_GLYPHBITS, ppo after FO_PATHOBJ. The bits must therefore be checked
    // before the second call.
    GLYPHDATA* gd = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &a, reinterpret_cast<PVOID*>(&gd)), 1u);
    GLYPHBITS* gb = gd->gdf.pgb;
    EXPECT_EQ(gb->ptlOrigin.x, 1);
    EXPECT_EQ(gb->ptlOrigin.y, -7);
    EXPECT_EQ(gb->sizlBitmap.cx, 4);
    EXPECT_EQ(gb->sizlBitmap.cy, 7);
    // Four pixels fit in one byte, so aj[row] is a whole row here; 0xF0 is the four leftmost
    // pixels, the highest bit being the leftmost. A glyph wider than 8 pixels would need a stride.
    for (int row = 0; row < 7; ++row) EXPECT_EQ(gb->aj[row], 0xF0) << "row " << row;
    // In 28.4 fixed point: 600 units * 0.01 = 6 pixels, times 16 is 96.
    EXPECT_EQ(gd->fxD, 6 * 16) << "advance of 600 units";

    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &a, reinterpret_cast<PVOID*>(&gd)), 1u);
    RECTFX bounds;
    PATHOBJ_vGetBounds(gd->gdf.ppo, &bounds);
    // The path's bounds are in FIX, sixteenths of a pixel: 100 units give 1 pixel or 16, 500 give
    // 5 or 80, and the top at 700 gives -7 or -112.
    EXPECT_EQ(bounds.xLeft, 16);
    EXPECT_EQ(bounds.xRight, 80);
    EXPECT_EQ(bounds.yTop, -112);
    EXPECT_EQ(bounds.yBottom, 0);

    HGLYPH two[2] = {1, 2};
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 2, two, reinterpret_cast<PVOID*>(&gd)), 0u)
        << "one glyph per call";
    // The count is a valid 1 here, so the refusal can only come from the unknown mode.
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), 7, 1, two, reinterpret_cast<PVOID*>(&gd)), 0u);

    // The transform the driver reads back: notional (4096, 0) is 40.96 pixels, 655 in FIX.
    XFORMOBJ* pxo = FONTOBJ_pxoGetXform(font.get());
    POINTL notional = {4096, 0};
    POINTFIX device;
    ASSERT_TRUE(XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &notional, &device));
    EXPECT_EQ(device.x, 655);
    EXPECT_EQ(device.y, 0);
    // Its notional y runs down as the device's: the ascender side (0, -4096) points up the page.
    notional = {0, -4096};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &notional, &device));
    EXPECT_EQ(device.x, 0);
    // 40.96 * 16 is 655.36, and the negative side must give -655 too; rounding down instead would
    // give -656.
    EXPECT_EQ(device.y, -655);
}

TEST(FontObject, MetricsAndGlyphSet)
{
    FontPtr font = BoxFontAt(kTenPixels);
    IFIMETRICS* ifi = FONTOBJ_pifi(font.get());
    ASSERT_NE(ifi, nullptr);
    // These metrics stay in font units whatever the transform: 1000 per em, though the font is
    // realized at ten pixels per em.
    EXPECT_EQ(ifi->fwdUnitsPerEm, 1000);
    EXPECT_EQ(ifi->fwdWinAscender, 800);
    EXPECT_EQ(ifi->fwdWinDescender, 200);
    EXPECT_EQ(ifi->fwdMaxCharInc, 600);
    EXPECT_EQ(ifi->usWinWeight, 400);
    EXPECT_EQ(ifi->fsSelection, FM_SEL_REGULAR);
    EXPECT_EQ(ifi->rclFontBox.top, 700);
    EXPECT_GE(ifi->cjThis, sizeof(IFIMETRICS));
    // The dpwsz fields are byte offsets from the start of the structure, not pointers, hence the
    // BYTE cast before adding; each name is read up to its terminating zero.
    auto name = [&](PTRDIFF offset) {
        std::u16string s;
        for (auto* p = reinterpret_cast<const char16_t*>(reinterpret_cast<BYTE*>(ifi) + offset); *p; ++p)
            s.push_back(*p);
        return s;
    };
    EXPECT_EQ(name(ifi->dpwszFamilyName), u"Box");
    EXPECT_EQ(name(ifi->dpwszFaceName), u"Box Regular");
    // Unlike the IFIMETRICS values, this one is in device pixels: 600 units * 0.01.
    EXPECT_EQ(font->cxMax, 6u);

    FD_GLYPHSET* gs = FONTOBJ_pfdg(font.get());
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->cGlyphsSupported, 3u);
    // A run covers consecutive code points, so three separate characters need three runs, in
    // ascending order: 'A' is in run 1, after the space.
    ASSERT_EQ(gs->cRuns, 3u) << "' ', 'A' and 'V' are not neighbours";
    EXPECT_EQ(gs->awcrun[1].wcLow, u'A');
    EXPECT_EQ(gs->awcrun[1].phg[0], 1u);

    // The determinant is 1 * 4 - 2 * 2 = 0, so the matrix has no inverse.
    EXPECT_FALSE(MakeFont(std::make_shared<qvtest::BoxFont>(), {1, 2, 2, 4, 0, 0}, 0, 0, {300, 300}))
        << "a singular transform";
    EXPECT_FALSE(MakeFont(std::make_shared<qvtest::BoxFont>(), {100, 0, 0, -100, 0, 0}, 0, 0, {300, 300}))
        << "an em of 100000 pixels";
    std::string error;
    const BYTE junk[] = {1, 2, 3, 4};
    EXPECT_FALSE(OpenFontFile(junk, 0, &error));
    EXPECT_FALSE(error.empty());
}

// Collects the positions of a string's glyphs over all batches. Starting the enumeration anew lets
// the same string be walked more than once.
std::vector<POINTL> Positions(STROBJ* so)
{
    std::vector<POINTL> out;
    STROBJ_vEnumStart(so);
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    BOOL more;
    int guard = 0;
    // STROBJ_bEnum returns FALSE together with the last batch, so the glyphs are taken before the
    // result is tested; a plain while loop would lose them. The guard ends the loop after 100
    // batches should the enumeration never finish.
    do {
        more = STROBJ_bEnum(so, &count, &batch);
        for (ULONG i = 0; i < count; ++i) {
            out.push_back(batch[i].ptl);
            EXPECT_NE(batch[i].pgdf, nullptr);
        }
    } while (more && ++guard < 100);
    return out;
}

TEST(StringObject, KerningMovesTheSecondGlyph)
{
    FontPtr font = BoxFontAt(kTenPixels);
    POINTFIX origin = {LTOFX(2), LTOFX(12)};
    StringPtr kerned = MakeLaidOutString(font.get(), u"AVA", origin, /*kerning=*/true);
    StringPtr plain = MakeLaidOutString(font.get(), u"AVA", origin, /*kerning=*/false);
    ASSERT_TRUE(kerned && plain);
    // Advances of 6 pixels; the pair A-V closes by 1, the pair V-A does not kern.
    std::vector<POINTL> k = Positions(kerned.get()), p = Positions(plain.get());
    ASSERT_EQ(k.size(), 3u);
    // Kerned: 2, then 2 + 6 - 1 = 7, then 7 + 6 = 13. Without kerning the steps are plain sixes:
    // 2, 8, 14.
    EXPECT_EQ(k[0].x, 2);
    EXPECT_EQ(k[1].x, 7);
    EXPECT_EQ(k[2].x, 13);
    EXPECT_EQ(p[1].x, 8);
    EXPECT_EQ(p[2].x, 14);
    for (const POINTL& pt : k) EXPECT_EQ(pt.y, 12);

    EXPECT_EQ(kerned->cGlyphs, 3u);
    EXPECT_NE(kerned->pgp, nullptr) << "a short string comes in one batch";
    // SO_REVERSED is in the mask but not in the expected value, which checks that it is clear.
    EXPECT_EQ(kerned->flAccel & (SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT | SO_REVERSED),
              FLONG(SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT));
    EXPECT_EQ(std::u16string(kerned->pwszOrg, 3), u"AVA");
    // The background box: from the first origin to the last advance, ascender to descender (8 and 2 pixels).
    EXPECT_EQ(kerned->rclBkGround.left, 2);
    // The last glyph starts at 13 and advances 6, giving 19; around the baseline at 12 the box
    // runs from 12 - 8 to 12 + 2.
    EXPECT_EQ(kerned->rclBkGround.right, 19);
    EXPECT_EQ(kerned->rclBkGround.top, 4);
    EXPECT_EQ(kerned->rclBkGround.bottom, 14);

    POINTQF adv[3];
    ASSERT_TRUE(STROBJ_bGetAdvanceWidths(kerned.get(), 0, 3, adv));
    // Advances are 32.32 fixed point, so the whole pixels sit in the upper half.
    EXPECT_EQ(adv[1].x.QuadPart, 6LL << 32);
    EXPECT_FALSE(STROBJ_bGetAdvanceWidths(kerned.get(), 2, 2, adv)) << "past the string";
}

TEST(StringObject, RotatedBaselineAndPlacedGlyphs)
{
    // A quarter turn: the baseline runs up the page, so each glyph lies 6 pixels above the one before.
    FontPtr up = BoxFontAt({0, -0.01f, -0.01f, 0, 0, 0});
    ASSERT_TRUE(up);
    StringPtr s = MakeLaidOutString(up.get(), u"AV", {LTOFX(20), LTOFX(20)}, false);
    std::vector<POINTL> pos = Positions(s.get());
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_EQ(pos[1].x, 20);
    // The matrix sends an advance of (600, 0) to (0, -6): 20 - 6 = 14 with x unchanged. As y falls
    // along the text, the string counts as vertical and reversed.
    EXPECT_EQ(pos[1].y, 14);
    EXPECT_EQ(s->flAccel & (SO_VERTICAL | SO_REVERSED | SO_HORIZONTAL), FLONG(SO_VERTICAL | SO_REVERSED));

    // Glyphs the document placed itself, more than one batch: positions rounded from FIX.
    FontPtr font = BoxFontAt(kTenPixels);
    std::vector<HGLYPH> glyphs(70, 1);
    std::vector<POINTFIX> at;
    // Steps of 40 FIX are 2.5 pixels, starting half a pixel in: glyph 1 lies at 48 and glyph 69 at
    // 2768, which is pixel 173.
    for (int i = 0; i < 70; ++i) at.push_back({FIX(i * 40 + 8), 0});
    StringPtr placed = MakePlacedString(font.get(), glyphs, at, u"");
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->pgp, nullptr) << "more than one batch";
    EXPECT_TRUE(placed->flAccel & SO_GLYPHINDEX_TEXTOUT) << "no text: the string holds the glyph indexes";
    std::vector<POINTL> many = Positions(placed.get());
    ASSERT_EQ(many.size(), 70u);
    EXPECT_EQ(many[1].x, 3) << "48/16 = 3";
    EXPECT_EQ(many[69].x, (69 * 40 + 8 + 8) / 16);
    // Every glyph needs its own position; 3 for 70 glyphs is refused.
    EXPECT_FALSE(MakePlacedString(font.get(), glyphs, std::span<const POINTFIX>(at).first(3), u""));
}

TEST(EngTextOut, DrawsGlyphsOpaqueBoxAndExtraRectangles)
{
    FontPtr font = BoxFontAt(kTenPixels);
    StringPtr text = MakeLaidOutString(font.get(), u"AV", {LTOFX(2), LTOFX(12)}, true);
    // At 8 bits per pixel a pixel is one byte holding the brush's colour index, so the checks can
    // read it directly.
    ScopedSurface h(SurfaceOf(EngCreateBitmap({16, 16}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr)));
    SURFOBJ* so = EngLockSurface(h.get());
    BrushPtr fore = MakeSolidBrush(1, 0), opaque = MakeSolidBrush(7, 0);
    RECTL box = {0, 0, 2, 2};
    // The extra rectangles are filled with the foreground brush; the empty rectangle ends the
    // list, as no count is passed.
    RECTL extra[2] = {{0, 14, 16, 15}, {0, 0, 0, 0}};
    ASSERT_TRUE(EngTextOut(so, text.get(), font.get(), nullptr, extra, &box, fore.get(), opaque.get(), nullptr,
                           R2_COPYPEN | (R2_COPYPEN << 8)));
    // Rows are lDelta bytes apart, which may exceed the width. The lambda reads through the locked
    // surface, so it is for use before EngUnlockSurface.
    auto at = [&](LONG x, LONG y) { return static_cast<BYTE*>(so->pvScan0)[y * so->lDelta + x]; };
    EXPECT_EQ(at(0, 0), 7) << "opaque box";
    EXPECT_EQ(at(2, 5), 0) << "A's left bearing";
    // 'A' starts at 2 with a bearing of 1, covering columns 3 to 6 and rows 5 to 11. 'V' starts at
    // 2 + 6 - 1 = 7 and reaches column 12.
    EXPECT_EQ(at(3, 5), 1);
    EXPECT_EQ(at(6, 11), 1);
    EXPECT_EQ(at(6, 12), 0) << "below the baseline";
    EXPECT_EQ(at(7, 5), 1) << "V, moved left by the kerning";
    EXPECT_EQ(at(12, 8), 1);
    EXPECT_EQ(at(13, 8), 0);
    EXPECT_EQ(at(3, 4), 0) << "above the glyphs";
    EXPECT_EQ(at(9, 14), 1) << "the extra rectangle";
    EngUnlockSurface(so);
}

}  // namespace
