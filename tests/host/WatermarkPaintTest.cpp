// "qvhost watermark PRINTER paint" on the sample printer: the screen picture of the first predefined watermark
// (pixels and a committed picture), the PostScript page as Ghostscript shows it against that picture, the PCL XL
// page's frame, the bitmap watermark, and the usage errors.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Golden.h"
#include "support/SamplePrinter.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"

namespace qvtest {
namespace {

struct Picture {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    bool White(int x, int y) const { return At(x, y)[0] > 245 && At(x, y)[1] > 245 && At(x, y)[2] > 245; }
};

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// The smallest rectangle holding every pixel that is not white.
Box InkBox(const Picture& p)
{
    Box b;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!p.White(x, y)) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
    return b;
}

class WatermarkPaintTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        InstallTestScreenFont();
    }
    int Paint(const std::string& args, std::string* out)
    {
        return RunHost(root_.Path(), "watermark 'QV Sample' paint " + args, out);
    }
    Picture Read(const std::string& path)
    {
        Picture p;
        EXPECT_TRUE(ReadPngRgb(path, &p.rgb, &p.width, &p.height)) << path;
        return p;
    }
};

TEST_F(WatermarkPaintTest, TheFirstPredefinedOnScreenAndInPostScriptAgree)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "watermark 'QV Sample' select CONFIDENTIAL", &out), 0) << out;
    const std::string png = root_.Path() + "/confidential.png", ps = root_.Path() + "/confidential.ps";
    ASSERT_EQ(Paint("--png '" + png + "'", &out), 0) << out;
    const Picture screen = Read(png);
    // The sample's paper at 96 pixels per inch (Letter: 8.5 × 11 inches).
    ASSERT_EQ(screen.width, 816);
    ASSERT_EQ(screen.height, 1056);
    for (auto [x, y] : {std::pair{0, 0}, {815, 0}, {0, 1055}, {815, 1055}}) EXPECT_TRUE(screen.White(x, y)) << x;
    // The centred text crosses the page's centre: coloured pixels near it, redder than they are green or blue.
    int coloured = 0;
    for (int y = 1056 / 2 - 40; y < 1056 / 2 + 40; ++y)
        for (int x = 816 / 2 - 40; x < 816 / 2 + 40; ++x)
            if (!screen.White(x, y) && screen.At(x, y)[0] > screen.At(x, y)[1] + 60) ++coloured;
    EXPECT_GT(coloured, 200);
    ExpectLikeGolden(png, SourceDir() + "/tests/host/golden/watermark-confidential.png");

    ASSERT_EQ(Paint("--ps '" + ps + "'", &out), 0) << out;
    std::string page;
    {
        std::ifstream in(ps, std::ios::binary);
        page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(page.rfind("showpage"), page.size() - std::string("showpage\r\nrestore\r\n").size());
    if (std::system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    const std::string shown = root_.Path() + "/shown.png";
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r96 -sOutputFile='" + shown +
                                "' '" + ps + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Picture printed = Read(shown);
    ASSERT_EQ(printed.width, screen.width);
    ASSERT_EQ(printed.height, screen.height);
    const Box a = InkBox(screen), b = InkBox(printed);
    ASSERT_GE(a.right, 0);
    EXPECT_NEAR(a.left, b.left, 3);
    EXPECT_NEAR(a.top, b.top, 3);
    EXPECT_NEAR(a.right, b.right, 3);
    EXPECT_NEAR(a.bottom, b.bottom, 3);
}

TEST_F(WatermarkPaintTest, PclXlPageAndBitmapWatermark)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "watermark 'QV Sample' select CONFIDENTIAL", &out), 0) << out;
    const std::string pxl = root_.Path() + "/confidential.pxl";
    ASSERT_EQ(Paint("--pclxl '" + pxl + "'", &out), 0) << out;
    std::ifstream in(pxl, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Portrait orientation first, EndPage (0x44) last, the paths between.
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0xC0, 0x00, 0xF8, 0x28}));
    EXPECT_EQ(bytes.back(), 0x44);

    // The sample's bitmap: the stamp drawn on white, the corners left white.
    ASSERT_EQ(RunHost(root_.Path(), "watermark 'QV Sample' select 'Sample Logo'", &out), 0) << out;
    const std::string png = root_.Path() + "/logo.png";
    ASSERT_EQ(Paint("--png '" + png + "'", &out), 0) << out;
    const Picture logo = Read(png);
    const Box ink = InkBox(logo);
    ASSERT_GE(ink.right, 0) << "nothing drawn";
    EXPECT_TRUE(logo.White(0, 0));
    EXPECT_TRUE(logo.White(logo.width - 1, logo.height - 1));
    // 160 × 96 pixels at 96 per inch, at the sample's scale: no wider than the picture at full size.
    EXPECT_LE(ink.right - ink.left + 1, 160);
}

TEST_F(WatermarkPaintTest, ThePictureIsGreyWhileThePreviewIsNotInColour)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "watermark 'QV Sample' select CONFIDENTIAL", &out), 0) << out;
    const std::string png = root_.Path() + "/grey.png";
    ASSERT_EQ(Paint("--png '" + png + "' wmPreviewInColor=Off", &out), 0) << out;
    const Picture grey = Read(png);
    // Every pixel has equal channels; the sample's red (255, 0, 0) at density 100 is painted as 0.3 × 255 = 76.5,
    // truncated to 76, in the glyphs' and the ring's inside.
    int full = 0, unequal = 0;
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) {
            const uint8_t* p = grey.At(x, y);
            if (p[0] != p[1] || p[1] != p[2]) ++unequal;
            if (p[0] == 76) ++full;
        }
    EXPECT_EQ(unequal, 0);
    EXPECT_GT(full, 1000);
    ASSERT_EQ(Paint("--png '" + png + "' wmPreviewInColor=On", &out), 0) << out;
    const Picture colour = Read(png);
    const Box a = InkBox(grey), b = InkBox(colour);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.bottom, b.bottom);
}

TEST_F(WatermarkPaintTest, UsageErrorsAndRefusals)
{
    std::string out;
    EXPECT_EQ(Paint("", &out), 2) << out;
    EXPECT_EQ(Paint("--png a.png --ps a.ps", &out), 2) << out;
    EXPECT_EQ(Paint("--png a.png NotAPair", &out), 2) << out;
    // A watermark whose picture does not exist is refused with the reason.
    ASSERT_EQ(RunHost(root_.Path(), "watermark 'QV Sample' select 'Sample Logo'", &out), 0) << out;
    EXPECT_EQ(Paint("--png '" + root_.Path() + "/x.png' 'wmBitmap=C:\\missing.bmp'", &out), 1) << out;
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
}

}  // namespace
}  // namespace qvtest
