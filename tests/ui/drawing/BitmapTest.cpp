// The drawing layer's bitmap: BMP files of every depth and header read through the platform and converted to a
// 24-bit bottom-up DIB, the files it refuses, and its pixel work.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/BmpFile.h"
#include "support/TempRoot.h"
#include "ui/drawing/Bitmap.h"
#include "ui/drawing/DC.h"
#include "ui/drawing/Graphics.h"
#include "windows.h"

namespace Qvui {
namespace {

void WriteWindowsFile(const char16_t* path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

// Little-endian bytes of the values, each `size` bytes wide.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> values, int size)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int i = 0; i < size; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// The pixel (x, y), y counted from the bottom row as the DIB stores it, as 0xRRGGBB.
uint32_t DibPixel(const CBitmap& bitmap, int x, int yFromBottom)
{
    const uint8_t* p = bitmap.Pixels() + size_t(yFromBottom) * bitmap.Stride() + size_t(x) * 3;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

class BitmapTest : public qvtest::RootedTest {
protected:
    // Loads the bytes as C:\picture.bmp inside an open CGraphics; the bitmap is handed to the check.
    template <typename Check>
    void WithLoaded(const std::string& bytes, bool expectLoaded, Check check)
    {
        WriteWindowsFile(u"C:\\picture.bmp", bytes);
        HDC memory = CreateCompatibleDC(nullptr);
        {
            CPaintDC dc(memory, nullptr);
            CGraphics graphics(&dc);
            CBitmap bitmap(u"C:\\picture.bmp");
            EXPECT_EQ(bitmap.Load(), expectLoaded);
            EXPECT_EQ(bitmap.IsLoaded(), expectLoaded);
            check(bitmap);
        }
        DeleteDC(memory);
    }
};

// Every depth the platform reads, with the basic and the newer headers and either row order, gives the same
// 2 x 2 picture: red, green on top, blue, white below.
TEST_F(BitmapTest, EveryDepthConvertsTo24BitsBottomUp)
{
    const std::vector<uint32_t> fourColours = {kBlack, kRed, kGreen, kBlue, kWhite};
    struct Case {
        const char* what;
        qvtest::BmpForm form;
    } cases[] = {
        {"8 bits", {40, 2, 2, 8, 0, 3780, 3780, fourColours, {}, {3, 4, 0, 0, 1, 2, 0, 0}}},
        // Two pixels of four bits in each byte, the left one in the high half.
        {"4 bits", {40, 2, 2, 4, 0, 3780, 3780, fourColours, {}, {0x34, 0, 0, 0, 0x12, 0, 0, 0}}},
        {"16 bits 5-5-5", {40, 2, 2, 16, 0, 3780, 3780, {}, {}, Cat({Le({0x001F, 0x7FFF, 0x7C00, 0x03E0}, 2)})}},
        {"16 bits 5-6-5 fields",
         {40, 2, 2, 16, 3, 3780, 3780, {}, {0xF800, 0x07E0, 0x001F}, Le({0x001F, 0xFFFF, 0xF800, 0x07E0}, 2)}},
        {"24 bits",
         {40, 2, 2, 24, 0, 3780, 3780, {}, {}, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}}},
        {"24 bits top-down",
         {40, 2, -2, 24, 0, 3780, 3780, {}, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}}},
        {"32 bits", {40, 2, 2, 32, 0, 3780, 3780, {}, {}, Le({0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00}, 4)}},
        {"32 bits in a version 4 header",
         {108,
          2,
          2,
          32,
          3,
          3780,
          3780,
          {},
          {0xFF0000, 0xFF00, 0xFF, 0},
          Le({0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00}, 4)}},
        {"8 bits in a version 5 header", {124, 2, 2, 8, 0, 3780, 3780, fourColours, {}, {3, 4, 0, 0, 1, 2, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithLoaded(qvtest::BmpBytes(c.form), true, [](const CBitmap& b) {
            ASSERT_EQ(b.Width(), 2);
            ASSERT_EQ(b.Height(), 2);
            const ImageRef image = b.Image();
            ASSERT_NE(image.header, nullptr);
            EXPECT_EQ(image.header->biBitCount, 24);
            EXPECT_EQ(image.header->biHeight, 2);  // bottom-up whatever the file's order
            EXPECT_EQ(image.header->biSizeImage, 16u);
            EXPECT_EQ(image.bits, static_cast<const void*>(reinterpret_cast<const uint8_t*>(image.header) + 44));
            EXPECT_EQ(DibPixel(b, 0, 1), kRed);
            EXPECT_EQ(DibPixel(b, 1, 1), kGreen);
            EXPECT_EQ(DibPixel(b, 0, 0), kBlue);
            EXPECT_EQ(DibPixel(b, 1, 0), kWhite);
        });
    }
    // One bit: the table's two colours.
    WithLoaded(qvtest::BmpBytes({40, 3, 1, 1, 0, 0, 0, {kBlue, kWhite}, {}, {0b10100000, 0, 0, 0}}), true,
               [](const CBitmap& b) {
                   EXPECT_EQ(DibPixel(b, 0, 0), kWhite);
                   EXPECT_EQ(DibPixel(b, 1, 0), kBlue);
                   EXPECT_EQ(DibPixel(b, 2, 0), kWhite);
                   // No resolution in the file: 96 pixels per inch.
                   EXPECT_EQ(b.ResolutionX(), 3780);
                   EXPECT_EQ(b.ResolutionY(), 3780);
               });
}

TEST_F(BitmapTest, FilesOutsideTheLimitsOrNotConvertedAreRefused)
{
    const qvtest::BmpForm good{40, 2, 2, 24, 0, 2835, 2835, {}, {}, std::vector<uint8_t>(16, 0)};
    auto with = [&](auto change) {
        qvtest::BmpForm f = good;
        change(f);
        return qvtest::BmpBytes(f);
    };
    std::string notBm = qvtest::BmpBytes(good);
    notBm[0] = 'X';
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not BM", notBm},
        {"header cut short", qvtest::BmpBytes(good).substr(0, 53)},
        {"bit count 0", with([](auto& f) { f.bitCount = 0; })},
        {"width 0", with([](auto& f) { f.width = 0; })},
        {"width 32,769", with([](auto& f) { f.width = 32769; })},
        {"height -32,769", with([](auto& f) { f.height = -32769; })},
        {"24-bit rows beyond 256 MiB", with([](auto& f) { f.width = 32768, f.height = 32768; })},
        // Run-length coded rows are not converted: the handle loads, the 24-bit DIB does not.
        {"RLE", with([](auto& f) {
             f.bitCount = 8, f.compression = 1, f.table = {0, kWhite}, f.rows = {2, 1, 0, 1};
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithLoaded(c.bytes, false, [](CBitmap& b) {
            EXPECT_EQ(b.Pixels(), nullptr);
            EXPECT_EQ(b.Image().header, nullptr);
            EXPECT_FALSE(b.ApplyDensity(50));
            EXPECT_FALSE(b.ToGray());
            EXPECT_FALSE(b.Resample(0.5));
        });
    }
    // A size that fits is read with the file's own resolution.
    WithLoaded(qvtest::BmpBytes(good), true, [](const CBitmap& b) { EXPECT_EQ(b.ResolutionX(), 2835); });

    // Names that are no file of data: missing, a folder, a pipe.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\folder.bmp", nullptr));
    ASSERT_EQ(mkfifo(qvp::MapPath(u"C:\\pipe.bmp").c_str(), 0600), 0);
    HDC memory = CreateCompatibleDC(nullptr);
    {
        CPaintDC dc(memory, nullptr);
        CGraphics graphics(&dc);
        for (const char16_t* path : {u"C:\\missing.bmp", u"C:\\folder.bmp", u"C:\\pipe.bmp"}) {
            CBitmap bitmap(path);
            EXPECT_FALSE(bitmap.Load());
        }
    }
    DeleteDC(memory);
}

TEST_F(BitmapTest, MadeOnlyWhileTheLayerIsOpen)
{
    EXPECT_THROW(CBitmap bitmap(u"C:\\picture.bmp"), std::runtime_error);
}

// A 3 x 1 picture: black, a grey of 200, and red, green, blue in turn.
TEST_F(BitmapTest, DensityAndGrey)
{
    struct Case {
        const char* what;
        uint32_t pixel;
        int density;  // -1: grey instead
        uint32_t expected;
    } cases[] = {
        {"density 100 keeps", 0x123456, 100, 0x123456},
        {"density 0 whitens", 0x123456, 0, kWhite},
        {"black at 50", kBlack, 50, 0x7F7F7F},
        {"200 at 50", 0xC8C8C8, 50, 0xE3E3E3},    // 200 + 55 × 50 / 100 = 227
        {"grey of red", kRed, -1, 0x4C4C4C},      // 76.5
        {"grey of green", kGreen, -1, 0x999999},  // 153
        {"grey of blue", kBlue, -1, 0x191919},    // 25.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> row = {uint8_t(c.pixel), uint8_t(c.pixel >> 8), uint8_t(c.pixel >> 16), 0xAB};
        WithLoaded(qvtest::BmpBytes({40, 1, 1, 24, 0, 0, 0, {}, {}, row}), true, [&](CBitmap& b) {
            EXPECT_TRUE(c.density < 0 ? b.ToGray() : b.ApplyDensity(uint16_t(c.density)));
            EXPECT_EQ(DibPixel(b, 0, 0), c.expected);
        });
    }
}

// Every one of the 2^24 colours turns into the grey the formula gives in double, on the widest loop the processor
// has and on the one-pixel loop; a count that is no multiple of eight ends in the one-pixel loop, and the bytes
// after the last pixel stay.
TEST(GrayPixelsTest, EveryColourAsTheFormulaInDouble)
{
    constexpr size_t kColours = size_t(1) << 24;
    std::vector<uint8_t> pixels(kColours * 3 + 3, 0xAB);
    for (bool widest : {true, false}) {
        SCOPED_TRACE(widest ? "widest" : "one pixel at a time");
        for (size_t c = 0; c < kColours; ++c) {
            pixels[c * 3] = uint8_t(c);            // blue
            pixels[c * 3 + 1] = uint8_t(c >> 8);   // green
            pixels[c * 3 + 2] = uint8_t(c >> 16);  // red
        }
        // The last colour goes alone after a run of 2^24 - 1, which is no multiple of eight.
        GrayPixels(pixels.data(), kColours - 1, widest);
        GrayPixels(pixels.data() + (kColours - 1) * 3, 1, widest);
        size_t wrong = 0, first = kColours;
        for (size_t c = 0; c < kColours; ++c) {
            const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            const auto expected = uint8_t(0.3 * r + 0.6 * g + 0.1 * b);
            if (pixels[c * 3] != expected || pixels[c * 3 + 1] != expected || pixels[c * 3 + 2] != expected) {
                if (!wrong++) first = c;
            }
        }
        EXPECT_EQ(wrong, 0u) << "first at colour " << std::hex << first;
        EXPECT_EQ(pixels[kColours * 3], 0xAB);
    }
    // The formula's results where the sum in double falls just below a whole number: 0.3 × 3 + 0.1 × 1 is
    // 0.99999999999999989, so grey 0, while the exact value is 1.
    uint8_t nearOne[24 * 3] = {};
    for (size_t i = 0; i < 24; ++i) {
        nearOne[i * 3] = 1;
        nearOne[i * 3 + 2] = 3;
    }
    GrayPixels(nearOne, 24);
    for (uint8_t v : nearOne) EXPECT_EQ(v, 0);
}

TEST_F(BitmapTest, ResampleTakesTheNearestSourcePixels)
{
    // 5 x 3, pixel (x, y) counted in stored rows: red x × 10 + y, green 0, blue 0.
    std::vector<uint8_t> rows;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) rows.insert(rows.end(), {0, 0, uint8_t(x * 10 + y)});
        rows.insert(rows.end(), {0});  // 15 bytes padded to 16
    }
    const std::string file = qvtest::BmpBytes({40, 5, 3, 24, 0, 0, 0, {}, {}, rows});
    WithLoaded(file, true, [](CBitmap& b) {
        ASSERT_TRUE(b.Resample(0.5));
        ASSERT_EQ(b.Width(), 3);
        ASSERT_EQ(b.Height(), 2);
        EXPECT_EQ(b.Image().header->biWidth, 3);
        EXPECT_EQ(b.Image().header->biHeight, 2);
        EXPECT_EQ(b.Image().header->biSizeImage, 24u);  // rows of 9 bytes padded to 12
        const uint32_t expected[2][3] = {{0, 20, 40}, {2, 22, 42}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(DibPixel(b, x, y), expected[y][x] << 16) << x << "," << y;
        // Each row's three padding bytes are zero.
        for (size_t at : {9, 10, 11, 21, 22, 23}) EXPECT_EQ(b.Pixels()[at], 0) << at;
    });
    for (double factor : {2.0, 1.0, 0.0, -1.0}) {
        SCOPED_TRACE(factor);
        WithLoaded(file, true, [factor](CBitmap& b) {
            ASSERT_TRUE(b.Resample(factor));
            ASSERT_EQ(b.Width(), 5);
            ASSERT_EQ(b.Height(), 3);
            EXPECT_EQ(DibPixel(b, 4, 2), uint32_t(42) << 16);
            EXPECT_EQ(DibPixel(b, 3, 1), uint32_t(31) << 16);
        });
    }
    WithLoaded(qvtest::BmpBytes({40, 1, 1, 24, 0, 0, 0, {}, {}, {1, 2, 3, 0}}), true, [](CBitmap& b) {
        ASSERT_TRUE(b.Resample(0.1));
        EXPECT_EQ(b.Width(), 1);
        EXPECT_EQ(b.Height(), 1);
        EXPECT_EQ(DibPixel(b, 0, 0), 0x030201u);
    });
}

}  // namespace
}  // namespace Qvui
