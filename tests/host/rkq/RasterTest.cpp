// The rasteriser over small hand-built pages at 72 dpi, where a drawing pixel is an output pixel: exact pixels
// where nothing is anti-aliased, and a stated PSNR against cairo drawing the same shape where it is.
#include <cairo.h>

#include <algorithm>

#include "host/rkq/Raster.h"
#include "support/JpegWriter.h"
#include "support/Psnr.h"
#include "support/RkqBuilder.h"

namespace {

using qvtest::RkqBuilder;

struct Px {
    uint8_t r, g, b;
    bool operator==(const Px&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Px& p)
{
    return out << int(p.r) << "," << int(p.g) << "," << int(p.b);
}

constexpr Px kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

// A job of one custom-size page of width x height pixels at 72 dpi whose page matrix makes drawing coordinates
// output pixels from the top left; `body` draws on it.
std::vector<uint8_t> OnePage(int width, int height, const std::function<void(RkqBuilder&)>& body)
{
    RkqBuilder b;
    b.BeginJob().Op("FA").U8(1).I16(72);
    b.PageSetup(2, 1, 'Q', width * 25.4f / 72, height * 25.4f / 72);
    b.Matrix("Aa", {1, 0, 0, -1, 0, float(height)});
    body(b);
    b.Op("FB").Op("ED").EndJob();
    return b.bytes;
}

qvrkq::RasterPage Render(const std::vector<uint8_t>& bytes)
{
    qvrkq::RasterPage out;
    int pages = 0;
    qvrkq::RasterOptions options;
    qvrkq::RasterizeStream(bytes.data(), bytes.size(), options, [&](int, const qvrkq::RasterPage& p) {
        out = p;
        ++pages;
    });
    EXPECT_EQ(pages, 1);
    return out;
}

Px At(const qvrkq::RasterPage& p, int x, int y)
{
    const uint8_t* v = p.rgb.data() + (size_t(y) * p.width + x) * 3;
    return {v[0], v[1], v[2]};
}

// Compares every pixel with the expected colour function.
void ExpectPixels(const qvrkq::RasterPage& page, const std::function<Px(int, int)>& expected, const char* what)
{
    int wrong = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (!(At(page, x, y) == expected(x, y)) && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << At(page, x, y) << ", expected "
                              << expected(x, y);
}

TEST(RkqRasterTest, RectanglesUnderClipRectangles)
{
    qvrkq::RasterPage page = Render(OnePage(16, 12, [](RkqBuilder& b) {
        b.Op("AK").U8(2).Op("AL").U8(1).U32(13);
        b.Rgb("AM", 2, 255, 0, 0).Op("CG").I16(2).I16(2).I16(10).I16(8);
        b.Op("AB").I16(4).I16(0).I16(16).I16(5).Rgb("AM", 2, 0, 0, 255).Op("Cg").F32(0).F32(0).F32(16).F32(12);
        b.Op("AB").I16(0).I16(3).I16(6).I16(12).Rgb("AM", 2, 0, 255, 0).Op("CG").I16(0).I16(0).I16(16).I16(12);
        b.Op("AR").Op("AM").U8(2).U8(3).U8(255).Op("CG").I16(14).I16(10).I16(16).I16(12);
    }));
    ASSERT_EQ(page.width, 16);
    ASSERT_EQ(page.height, 12);
    ExpectPixels(
        page,
        [](int x, int y) {
            if (x >= 14 && y >= 10) return kBlack;                  // after the clip reset, gray ink 255
            if (x >= 4 && x < 6 && y >= 3 && y < 5) return kGreen;  // inside both clip rectangles
            if (x >= 4 && y < 5) return kBlue;
            if (x >= 2 && x < 10 && y >= 2 && y < 8) return kRed;
            return kWhite;
        },
        "rectangles");
}

TEST(RkqRasterTest, PathsAndRasterOperations)
{
    // A closed path of relative lines filled, then the same rectangle filled with the XOR mix (7) in white,
    // which turns it into its complement.
    qvrkq::RasterPage page = Render(OnePage(12, 8, [](RkqBuilder& b) {
        b.Op("AK").U8(2).Op("AJ").U8(1).Rgb("AM", 2, 255, 0, 0);
        b.Op("BA").Op("BB").I16(1).I16(1).Op("B0").U16(3).VarInt(6).VarInt(0).VarInt(0).VarInt(4).VarInt(-6).VarInt(
            0);
        b.Op("BC").Op("BD");
        b.Op("AL").U8(1).U32(7).Rgb("AM", 2, 255, 255, 255).Op("CG").I16(4).I16(0).I16(12).I16(8);
        b.Op("AL").U8(2).U32(0xCCAA).Op("CG").I16(0).I16(0).I16(12).I16(8);  // leave the page as it is
    }));
    ExpectPixels(
        page,
        [](int x, int y) {
            const bool red = x >= 1 && x < 7 && y >= 1 && y < 5;
            const bool xored = x >= 4;
            if (red) return xored ? Px{0, 255, 255} : kRed;
            return xored ? kBlack : kWhite;
        },
        "xor");
}

// A 2 x 2 JPEG (quality 100, no subsampling) of 1 or 3 components.
std::vector<uint8_t> SmallJpeg(const std::vector<uint8_t>& pixels, int components)
{
    const std::string jpeg =
        qvtest::WriteJpeg({.width = 2, .height = 2, .components = components, .quality = 100},
                          [&](int y, unsigned char* row) {
                              std::copy_n(pixels.data() + y * 2 * components, 2 * components, row);
                          });
    return {jpeg.begin(), jpeg.end()};
}

TEST(RkqRasterTest, TwoByTwoImageThroughEachDecoder)
{
    // Red, green / blue, white, each pixel drawn as a 4 x 4 square at (4, 2): M scales by a quarter.
    const std::vector<uint8_t> bgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    auto image = [](unsigned format, unsigned bpc, unsigned method, std::vector<uint8_t> data,
                    std::vector<uint8_t> palette = {}) {
        RkqBuilder::Image im;
        im.x = 4;
        im.y = 2;
        im.m[0] = im.m[3] = 0.25f;
        im.width = im.height = 2;
        im.format = format;
        im.bpc = bpc;
        im.method = method;
        im.data = std::move(data);
        im.palette = std::move(palette);
        return im;
    };
    // Row codec, three differences a literal from the left pixel (the white fill pixel at column 0), coded by
    // hand: 10 001 001 000 | 10 000 010 001 | 10 000 001 001 | 10 000 010 010 | 11111 111, padded with 1 bits.
    const std::vector<uint8_t> rowCodec = {0x89, 0x10, 0x46, 0x04, 0xC1, 0x2F, 0xFF};
    struct Case {
        const char* name;
        RkqBuilder::Image im;
        int tolerance;
    };
    const std::vector<Case> cases = {
        {"uncompressed RGB", image(4, 8, 1, bgr), 0},
        {"palette indices", image(11, 8, 1, {0, 1, 2, 3}, bgr), 0},
        {"1-bit palette", image(11, 1, 1, {0x40, 0x80}, {0, 0, 255, 255, 255, 255}), -1},
        // The outside codec: one literal item of both rows; type 2 (method 6) stores 80 as 40 XOR 80 = C0.
        {"outside codec type 1", image(11, 1, 7, {0x01, 0x40, 0x80}, {0, 0, 255, 255, 255, 255}), -1},
        {"outside codec type 2", image(11, 1, 6, {0x01, 0x40, 0xC0}, {0, 0, 255, 255, 255, 255}), -1},
        {"row codec", image(4, 8, 8, rowCodec), 0},
        {"JPEG", image(5, 8, 4, SmallJpeg(bgr, 3)), 8},
    };
    for (const Case& c : cases) {
        if (c.tolerance > 0) continue;  // JPEG is checked within its tolerance below
        qvrkq::RasterPage page =
            Render(OnePage(12, 12, [&](RkqBuilder& b) { b.Op("AL").U8(2).U32(0xCC).ImageOp(c.im); }));
        ExpectPixels(
            page,
            [&](int x, int y) {
                if (x < 4 || x >= 12 || y < 2 || y >= 10) return kWhite;
                const int i = (y - 2) / 4 * 2 + (x - 4) / 4;
                if (c.tolerance < 0) return i == 1 || i == 2 ? kWhite : kRed;  // indices 0 1 / 1 0
                return std::vector<Px>{kRed, kGreen, kBlue, kWhite}[i];
            },
            c.name);
    }
    qvrkq::RasterPage jpeg = Render(OnePage(12, 12, [&](RkqBuilder& b) { b.ImageOp(cases.back().im); }));
    const Px expected[4] = {kRed, kGreen, kBlue, kWhite};
    for (int i = 0; i < 4; ++i) {
        const Px p = At(jpeg, 4 + (i % 2) * 4 + 1, 2 + (i / 2) * 4 + 1);
        EXPECT_NEAR(p.r, expected[i].r, 8) << i;
        EXPECT_NEAR(p.g, expected[i].g, 8) << i;
        EXPECT_NEAR(p.b, expected[i].b, 8) << i;
    }
    // Gray: ink values, and a JPEG gray band holds 255 minus the ink.
    qvrkq::RasterPage gray = Render(OnePage(2, 2, [&](RkqBuilder& b) {
        RkqBuilder::Image im = image(3, 8, 1, {0, 255, 64, 200});
        im.x = im.y = 0;
        im.m[0] = im.m[3] = 1;
        b.ImageOp(im);
    }));
    EXPECT_EQ(At(gray, 0, 0), kWhite);
    EXPECT_EQ(At(gray, 1, 0), kBlack);
    EXPECT_EQ(At(gray, 0, 1), (Px{191, 191, 191}));
    qvrkq::RasterPage grayJpeg = Render(OnePage(2, 2, [&](RkqBuilder& b) {
        RkqBuilder::Image im = image(5, 8, 4, SmallJpeg({255, 0, 191, 55}, 1));
        im.x = im.y = 0;
        im.m[0] = im.m[3] = 1;
        b.ImageOp(im);
    }));
    EXPECT_NEAR(At(grayJpeg, 0, 0).r, 255, 3);
    EXPECT_NEAR(At(grayJpeg, 1, 0).r, 0, 3);
    EXPECT_NEAR(At(grayJpeg, 1, 1).g, 55, 3);
}

TEST(RkqRasterTest, ImageMaskPaintsWhereItsBitIsOne)
{
    qvrkq::RasterPage page = Render(OnePage(4, 2, [](RkqBuilder& b) {
        RkqBuilder::Image im;
        im.width = 4;
        im.height = 2;
        im.data = std::vector<uint8_t>(24, 0);  // black
        im.mask = {0xA0, 0x50};                 // 1010 / 0101
        b.Op("AL").U8(3).U32(0xAACC).ImageOp(im);
    }));
    ExpectPixels(
        page, [](int x, int y) { return (x + y) % 2 == 0 ? kBlack : kWhite; }, "mask");
}

TEST(RkqRasterTest, TernaryCodesWithAnImageSource)
{
    // A black and a white pixel under a red brush: 0xB8 ((D xor P) and S, xor P) takes the brush where the
    // source is black and leaves the page where it is white; 0xE2 (S and (D xor P), xor D) takes the brush where
    // the source is white.
    for (uint32_t code : {0xB8u, 0xE2u}) {
        qvrkq::RasterPage page = Render(OnePage(2, 1, [&](RkqBuilder& b) {
            RkqBuilder::Image im;
            im.width = 2;
            im.height = 1;
            im.data = {0, 0, 0, 255, 255, 255};
            b.Rgb("AM", 2, 255, 0, 0).Op("AL").U8(2).U32(code).ImageOp(im);
        }));
        EXPECT_EQ(At(page, 0, 0), code == 0xB8 ? kRed : kWhite) << code;
        EXPECT_EQ(At(page, 1, 0), code == 0xB8 ? kWhite : kRed) << code;
    }
}

TEST(RkqRasterTest, BitmapGlyphsInlineAndStored)
{
    const std::vector<uint8_t> rows = {0xFF, 0x80, 0x41, 0x00};  // 9 x 2
    qvrkq::RasterPage page = Render(OnePage(16, 8, [&](RkqBuilder& b) {
        b.Rgb("AM", 2, 0, 0, 255);
        // Inline at (3, 4) with the origin (1, -2): the rows start at (4, 2).
        b.Op("DE").I16(3).I16(4).U8(1).I16(0).I16(1).BitmapGlyph(1, -2, 9, 2, rows);
        // Stored at 0x40 (compact address 1) and drawn at (0, 6) with origin (0, 0).
        b.Op("DL").U16(1).BitmapGlyph(0, 0, 9, 2, rows).Op("DI").I16(0).I16(6).U32(0x40);
    }));
    auto ink = [&](int gx, int gy) {
        return gx >= 0 && gx < 9 && gy >= 0 && gy < 2 && (rows[gy * 2 + gx / 8] >> (7 - gx % 8) & 1);
    };
    ExpectPixels(
        page, [&](int x, int y) { return ink(x - 4, y - 2) || ink(x, y - 6) ? kBlue : kWhite; }, "glyphs");
    // So is a glyph wider than a drawing surface can be.
    RkqBuilder wide;
    wide.bytes = OnePage(4, 4, [](RkqBuilder& b) {
        b.Op("DE").I16(0).I16(0).U8(1).I16(0).I16(1).BitmapGlyph(0, 0, 40000, 1, std::vector<uint8_t>(5000, 0xFF));
    });
    EXPECT_THROW(Render(wide.bytes), qvrkq::DecodeError);
    // A glyph drawn from an address where none was stored is an error.
    RkqBuilder missing;
    missing.bytes = OnePage(4, 4, [](RkqBuilder& b) { b.Op("DM").I16(0).I16(0).U16(5); });
    EXPECT_THROW(Render(missing.bytes), qvrkq::DecodeError);
}

TEST(RkqRasterTest, CompressedBitmapGlyphIsDecodedBeforeDrawing)
{
    // 16 x 4, every row F0 F0: type 2 stores F0 F0 and six zero bytes, coded as a literal pair and a run of 6.
    qvrkq::RasterPage page = Render(OnePage(16, 4, [](RkqBuilder& b) {
        b.Rgb("AM", 2, 0, 0, 255);
        b.Op("DE").I16(0).I16(0).U8(1).I16(0).I16(1).BitmapGlyph(0, 0, 16, 4, {0x01, 0xF0, 0xF0, 0x84, 0x00}, true);
    }));
    ExpectPixels(
        page, [](int x, int) { return x % 8 < 4 ? kBlue : kWhite; }, "compressed glyph");
}

// A page of a 600 dpi job drawn at 100 dpi: drawing coordinates are pixels of the job from the top left, and six of
// them make an output pixel each way.
qvrkq::RasterPage RenderReduced(int width, int height, const std::function<void(RkqBuilder&)>& body)
{
    RkqBuilder b;
    b.BeginJob().Op("FA").U8(1).I16(600);
    b.PageSetup(2, 1, 'Q', width * 25.4f / 100, height * 25.4f / 100);
    b.Matrix("Aa", {0.12f, 0, 0, -0.12f, 0, height * 0.72f});
    body(b);
    b.Op("FB").Op("ED").EndJob();
    qvrkq::RasterOptions options;
    options.dpi = 100;
    qvrkq::RasterPage out;
    qvrkq::RasterizeStream(b.bytes.data(), b.bytes.size(), options,
                           [&](int, const qvrkq::RasterPage& p) { out = p; });
    return out;
}

// Glyphs drawn smaller than their bitmaps show the share of each pixel their ink covers, as an anti-aliasing
// renderer shows them, wherever they fall: a stem one job pixel wide covers a sixth of its output pixel (255 x 5 / 6
// = 212.5 left white), a bar two rows high a third (170), and where they cross 16 of the 36 job pixels (141.7), or
// 10 where only three columns of the glyph lie in the pixel (184.2). Sampled at the pixels' centres, both vanished.
TEST(RkqRasterTest, GlyphsDrawnSmallerShowTheirShareOfThePixel)
{
    // 24 x 24: the stem in column 1, the bar in rows 6 and 7.
    std::vector<uint8_t> rows(24 * 3, 0);
    for (int y = 0; y < 24; ++y) rows[size_t(y) * 3] = 0x40;
    for (int y : {6, 7}) std::fill_n(rows.begin() + y * 3, 3, 0xFF);
    const qvrkq::RasterPage page = RenderReduced(12, 12, [&](RkqBuilder& b) {
        b.Rgb("AM", 2, 0, 0, 0);
        // Inline at (12, 12); stored, then drawn at (12, 36) and, half an output pixel on, at (39, 36).
        b.Op("DE").I16(12).I16(12).U8(1).I16(0).I16(1).BitmapGlyph(0, 0, 24, 24, rows);
        b.Op("DL").U16(1).BitmapGlyph(0, 0, 24, 24, rows);
        b.Op("DI").I16(12).I16(36).U32(0x40).Op("DI").I16(39).I16(36).U32(0x40);
    });
    ASSERT_EQ(page.width, 12);
    // Output column 2 holds the stem of the first two; column 6 (36 to 42) that of the third (39 + 1), with the
    // glyph's first three columns only. The stem's top six rows lie in the glyph's first output row, the bar in the
    // next.
    struct Place {
        int x, y;
        double crossing;
    };
    for (const Place& p : {Place{2, 2, 141.7}, Place{2, 6, 141.7}, Place{6, 6, 184.2}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_NEAR(At(page, p.x, p.y).r, 212.5, 2) << "the stem alone";
        EXPECT_NEAR(At(page, p.x + 1, p.y + 1).r, 170, 2) << "the bar alone";
        EXPECT_NEAR(At(page, p.x, p.y + 1).r, p.crossing, 2) << "where they cross";
    }
}

// An image drawn smaller than its pixels is sampled by area: stripes one job pixel wide, black and white, come out
// as the grey of their mean in every output pixel, whether the image was stored uncompressed or as JPEG (decoded
// at a fraction of its size). Two bands of one image, meeting inside an output pixel, leave no seam between them.
TEST(RkqRasterTest, ImagesDrawnSmallerAreSampledByArea)
{
    auto stripes = [](int width, int height) {
        std::vector<uint8_t> bgr(size_t(width) * height * 3);
        for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = (i / 3) % 2 ? 255 : 0;
        return bgr;
    };
    RkqBuilder::Image top;
    top.width = 48;
    top.height = 27;  // 4.5 output pixels
    top.data = stripes(48, 27);
    RkqBuilder::Image bottom = top;
    bottom.y = 27;
    bottom.height = 21;
    bottom.data = stripes(48, 21);
    const std::string jpeg =
        qvtest::WriteJpeg({.width = 48, .height = 48, .components = 1, .quality = 100}, [](int, unsigned char* row) {
            for (int x = 0; x < 48; ++x) row[x] = x % 2 ? 0 : 255;
        });
    RkqBuilder::Image gray;
    gray.x = 48;
    gray.width = gray.height = 48;
    gray.format = 5;
    gray.method = 4;
    gray.data.assign(jpeg.begin(), jpeg.end());
    const qvrkq::RasterPage page =
        RenderReduced(16, 8, [&](RkqBuilder& b) { b.ImageOp(top).ImageOp(bottom).ImageOp(gray); });
    ASSERT_EQ(page.width, 16);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const Px p = At(page, x, y);
            EXPECT_NEAR(p.g, 127.5, x < 8 ? 1 : 6) << x << "," << y;
        }
}

TEST(RkqRasterTest, StencilOfEachPolarity)
{
    // Rows 1100 / 0011: polarity 0 paints the 1 bits, polarity 1 the 0 bits.
    for (int polarity : {0, 1}) {
        qvrkq::RasterPage page = Render(OnePage(4, 2, [&](RkqBuilder& b) {
            b.Rgb("AM", 2, 255, 0, 0).Op("AL").U8(1).U32(13);
            b.Op("Cp")
                .F32(0)
                .F32(0)
                .U16(4)
                .U16(2)
                .U8(uint8_t(polarity))
                .F32(1)
                .F32(0)
                .F32(0)
                .F32(1)
                .F32(0)
                .F32(0)
                .U32(2);
            b.Bytes({0xC0, 0x30});
        }));
        ExpectPixels(
            page,
            [&](int x, int y) {
                const bool one = y == 0 ? x < 2 : x >= 2;
                return one == (polarity == 0) ? kRed : kWhite;
            },
            polarity ? "polarity 1" : "polarity 0");
    }
}

TEST(RkqRasterTest, MonoPatternWithEachMonoColourSlot)
{
    // An 8 x 1 pattern 0x0F from (0, 0) in blue: its 0 bits blue, its 1 bits the slot 1 colour, or the page
    // left as it is (red underneath) after slot 2.
    for (int slot : {1, 2}) {
        qvrkq::RasterPage page = Render(OnePage(16, 2, [&](RkqBuilder& b) {
            b.Op("AK").U8(2).Rgb("AM", 2, 255, 0, 0).Op("CG").I16(0).I16(0).I16(16).I16(2);
            b.Op("AQ").U8(2).U8(uint8_t(slot)).U8(4).U8(0).U8(255).U8(0);
            b.Op("AO").I16(0).I16(0).U8(2).U8(4).U8(0).U8(0).U8(255).U8(1).I16(8).I16(1).Bytes({0x0F});
            b.Op("CG").I16(0).I16(0).I16(16).I16(2);
        }));
        ExpectPixels(
            page, [&](int x, int) { return x % 8 < 4   ? kBlue
                                           : slot == 1 ? kGreen
                                                       : kRed; },
            slot == 1 ? "slot 1" : "slot 2");
    }
}

// cairo's own drawing of a shape on white, for the anti-aliased cases.
std::vector<uint8_t> CairoReference(int width, int height, const std::function<void(cairo_t*)>& draw)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t v = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                                 y * cairo_image_surface_get_stride(s))[x];
            rgb[(size_t(y) * width + x) * 3] = static_cast<uint8_t>(v >> 16);
            rgb[(size_t(y) * width + x) * 3 + 1] = static_cast<uint8_t>(v >> 8);
            rgb[(size_t(y) * width + x) * 3 + 2] = static_cast<uint8_t>(v);
        }
    cairo_surface_destroy(s);
    return rgb;
}

TEST(RkqRasterTest, AntiAliasedShapesMatchCairoAbove40Decibels)
{
    // A circle, and an outline glyph with a Bézier (a drop shape) in f32 points placed at (10, 40).
    qvrkq::RasterPage page = Render(OnePage(64, 64, [](RkqBuilder& b) {
        b.Op("AK").U8(2).Op("AM").U8(2).U8(3).U8(255);
        b.Op("Cc").F32(40).F32(20).F32(15.5f).F32(15.5f).F32(0).F32(360);
        b.Op("DE").I16(10).I16(40).U8(1).I16(0).I16(1);
        b.OutlineGlyph(true, 0, {0, 0, 20, -10, 30, 10, 0, 20}, {1, 4, 5, 6});
    }));
    std::vector<uint8_t> reference = CairoReference(64, 64, [](cairo_t* cr) {
        cairo_arc(cr, 40, 20, 15.5, 0, 2 * 3.14159265358979);
        cairo_fill(cr);
        cairo_move_to(cr, 10, 40);
        cairo_curve_to(cr, 30, 30, 40, 50, 10, 60);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const double psnr = qvtest::PsnrRgb(page.rgb, reference, 64, {0, 0, 64, 64});
    EXPECT_GT(psnr, 40.0);
    // Not a blank page that would match by accident: the circle's centre is black.
    EXPECT_EQ(At(page, 40, 20), kBlack);
    EXPECT_EQ(At(page, 14, 45), kBlack);
}

TEST(RkqRasterTest, ResidentFontRunsStandAboveTheBaselineAtTheirAdvances)
{
    // "II" at (10, 40) with one advance of 30 pixels and a 20-pixel text matrix: two strokes above the
    // baseline, from x 10 and from x 40, and nothing between them or below the baseline.
    qvrkq::RasterPage page = Render(OnePage(80, 50, [](RkqBuilder& b) {
        b.Op("DA").I16(0x0101).Matrix("Db", {20, 0, 0, -20, 0, 0}).Op("AM").U8(2).U8(3).U8(255);
        b.Op("DC").I16(10).I16(40).U8(1).I16(30).U16(4).U16('I').U16('I');
    }));
    auto inkIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(page, x, y).r < 128;
        return n;
    };
    qvrkq::ReleaseDrawingCaches();
    EXPECT_GT(inkIn(10, 22, 20, 40), 20);
    EXPECT_GT(inkIn(40, 52, 20, 40), 20);
    EXPECT_EQ(inkIn(24, 38, 0, 50), 0);
    EXPECT_EQ(inkIn(0, 80, 42, 50), 0);
    EXPECT_EQ(inkIn(0, 80, 0, 18), 0);
}

TEST(RkqRasterTest, HostileValuesAreErrorsOrLeftOutNeverCrashes)
{
    // Found by fuzzing: an arc whose end lies before its start (cairo asserts on a sweep it cannot take), an
    // image whose transform puts it beyond any page, a resident font a hundred thousand pixels tall, and
    // coordinates that are no finite numbers.
    qvrkq::RasterPage arc = Render(OnePage(20, 20, [](RkqBuilder& b) {
        b.Op("AK").U8(2).Op("AM").U8(2).U8(3).U8(255).Op("Cc").F32(10).F32(10).F32(5).F32(5).F32(1e6f).F32(-3e6f);
    }));
    EXPECT_EQ(At(arc, 10, 10), kBlack);  // a sweep of more than a turn is the whole ellipse
    EXPECT_EQ(At(arc, 1, 1), kWhite);
    RkqBuilder::Image tiny;
    tiny.width = tiny.height = 1;
    tiny.m[0] = tiny.m[3] = 1e-30f;  // cannot be inverted: left out
    tiny.data = {0, 0, 0};
    EXPECT_EQ(At(Render(OnePage(4, 4, [&](RkqBuilder& b) { b.ImageOp(tiny); })), 0, 0), kWhite);
    tiny.m[0] = 1000;
    tiny.m[3] = 1e-12f;  // invertible, but one image pixel is 10^12 drawing pixels tall: an error
    EXPECT_THROW(Render(OnePage(4, 4, [&](RkqBuilder& b) { b.ImageOp(tiny); })), qvrkq::DecodeError);
    qvrkq::RasterPage huge = Render(OnePage(4, 4, [](RkqBuilder& b) {
        b.Op("DA")
            .I16(0x0101)
            .Matrix("Db", {2e5f, 0, 0, -2e5f, 0, 0})
            .Op("DC")
            .I16(0)
            .I16(2)
            .U8(1)
            .I16(1)
            .U16(2)
            .U16('I');
    }));
    EXPECT_EQ(At(huge, 0, 0), kWhite);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(Render(OnePage(4, 4, [&](RkqBuilder& b) { b.Op("Cg").F32(0).F32(nan).F32(2).F32(2); })),
                 qvrkq::DecodeError);
    EXPECT_THROW(Render(OnePage(4, 4, [&](RkqBuilder& b) { b.Op("Bb").F32(3e7f).F32(0); })), qvrkq::DecodeError);
}

TEST(RkqRasterTest, SheetSizeAndResolutionComeFromTheJobOrTheOptions)
{
    // Paper code 5 needs a size from the options; the resolution is the job's "FA" unless one is given.
    RkqBuilder b;
    b.BeginJob().Op("FA").U8(1).I16(10).PageSetup(2, 1, 5).Op("ED").EndJob();
    qvrkq::RasterOptions options;
    auto render = [&] {
        std::vector<std::pair<int, int>> sizes;
        qvrkq::RasterizeStream(b.bytes.data(), b.bytes.size(), options,
                               [&](int, const qvrkq::RasterPage& p) { sizes.emplace_back(p.width, p.height); });
        return sizes;
    };
    EXPECT_THROW(render(), qvrkq::DecodeError);
    options.paperSize = [](uint8_t code) {
        return code == 5 ? std::optional<qvrkq::SheetSize>(qvrkq::SheetSize{210, 297}) : std::nullopt;
    };
    // 210 x 297 mm at 10 dpi: 82.7 -> 83, 116.9 -> 117 pixels.
    EXPECT_EQ(render(), (std::vector<std::pair<int, int>>{{83, 117}}));
    options.dpi = 20;
    EXPECT_EQ(render(), (std::vector<std::pair<int, int>>{{165, 234}}));
}

}  // namespace
