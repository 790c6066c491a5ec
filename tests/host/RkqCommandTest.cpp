// "qvhost rkq dump" and "qvhost rkq render" through the real program, over print files built operator by
// operator: the lines and exit codes, the pages written, and files that do not decode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/Psnr.h"
#include "support/RkqBuilder.h"
#include "support/TempRoot.h"

namespace {

using qvtest::RkqBuilder;

class RkqCommandTest : public qvtest::RootedTest {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST_F(RkqCommandTest, DumpWritesLinesAndStopsAtTheFault)
{
    RkqBuilder b;
    b.BeginJob("").Op("FA").U8(1).I16(300).Op("EP").U8(3).Text("a\tb").EndJob();
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "rkq dump '" + Write("job.rkq", b.bytes) + "'", &out), 0) << out;
    EXPECT_EQ(out,
              "id %QVRKQ-2.0.24%\nid %WINNT-a.0,RKQDRV-6906.1%\nEA 144\nFA 1 300\nEP 3 \"a\\tb\"\nEB\n"
              "trailer \\e%-12345X@PJL EOJ\n");
    // Cut inside "FA": the lines before it stay, then the offset and the reason; exit code 1.
    b.bytes.resize(47);
    const std::string cut = Write("cut.rkq", b.bytes);
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "rkq dump '" + cut + "'", &out), 1) << out;
    EXPECT_EQ(out, "id %QVRKQ-2.0.24%\nid %WINNT-a.0,RKQDRV-6906.1%\nEA 144\n" + cut +
                       ": offset 47: operand runs past the end of the data\n");
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "rkq dump", &out), 2) << out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "rkq dump '" + root_.Path() + "/missing.rkq'", &out), 1) << out;
}

TEST_F(RkqCommandTest, RenderWritesEveryPhysicalPage)
{
    // Two pages: a custom size with a red square, then paper code 5 whose size comes from --page.
    RkqBuilder b;
    b.BeginJob().Op("FA").U8(1).I16(72);
    b.PageSetup(2, 1, 'Q', 25.4f, 12.7f).Matrix("Aa", {1, 0, 0, -1, 0, 36});
    b.Op("AK").U8(2).Rgb("AM", 2, 255, 0, 0).Op("CG").I16(0).I16(0).I16(10).I16(10).Op("FB").Op("ED");
    b.PageSetup(1, 1, 5).Op("FB").Op("ED").EndJob();
    const std::string file = Write("two.rkq", b.bytes);
    const std::string dir = root_.Path() + "/pages";
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "rkq render '" + file + "' -o '" + dir + "' --page 50x25", &out), 0)
        << out;
    EXPECT_EQ(out, dir + "/page-001.png\n" + dir + "/page-002.png\n");
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(qvtest::ReadPngRgb(dir + "/page-001.png", &rgb, &width, &height));
    EXPECT_EQ(width, 72);
    EXPECT_EQ(height, 36);
    EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3)), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ((std::vector<uint8_t>(rgb.begin() + 30, rgb.begin() + 33)), (std::vector<uint8_t>{255, 255, 255}));
    ASSERT_TRUE(qvtest::ReadPngRgb(dir + "/page-002.png", &rgb, &width, &height));
    EXPECT_EQ(width, 142);  // 50 mm at 72 dpi
    EXPECT_EQ(height, 71);
    // --dpi overrides the job's resolution.
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "rkq render '" + file + "' -o '" + dir + "' --page 50x25 --dpi 144",
                              &out),
              0)
        << out;
    ASSERT_TRUE(qvtest::ReadPngRgb(dir + "/page-001.png", &rgb, &width, &height));
    EXPECT_EQ(width, 144);
    // Without a size for code 5 the second page is an error; the first is still written.
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "rkq render '" + file + "' -o '" + dir + "'", &out), 1) << out;
    EXPECT_NE(out.find(dir + "/page-001.png\n"), std::string::npos) << out;
    EXPECT_NE(out.find("paper code 5 is unknown (give --printer or --page)"), std::string::npos) << out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "rkq render '" + file + "' -o '" + dir + "' --printer 'No Such'", &out),
              1);
    EXPECT_NE(out.find("no printer named \"No Such\""), std::string::npos) << out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "rkq render '" + file + "' -o '" + dir + "' --page 50", &out), 2) << out;
}

}  // namespace
