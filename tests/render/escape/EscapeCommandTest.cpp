// "qvhost escape" and the escape options of "qvhost print" on the installed sample printer: the lines and exit
// codes of the steps, and a hand-over file or stream that changes the job as the document events would.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "support/EscapeRecords.h"
#include "support/SamplePdf.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

// A direct image record of one chunk holding a whole PNG of w x h colour pixels (RGB triples), made with
// libpng: record header (40 bytes), image header at 40 (destination 10, 20, 30 x 20), BITMAPINFOHEADER at 72
// (24 bits, compression 5), the PNG at 112.
std::string DirectPngRecord(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) << image.message;
    std::string png(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) << image.message;
    png.resize(size);
    std::string r(112, '\0');
    auto put32 = [&r](size_t at, uint32_t v) { r.replace(at, 4, EscLe32(v)); };
    auto put16 = [&r](size_t at, uint16_t v) { r[at] = static_cast<char>(v), r[at + 1] = static_cast<char>(v >> 8); };
    put32(0, static_cast<uint32_t>(112 + png.size()));
    put32(8, 40);
    put32(12, static_cast<uint32_t>(png.size()));  // the total: one chunk
    put32(20, static_cast<uint32_t>(png.size()));
    put16(44, 10);
    put16(46, 20);
    put16(48, 30);
    put16(50, 20);
    put16(56, static_cast<uint16_t>(w));
    put16(58, static_cast<uint16_t>(h));
    put32(60, 112);
    put32(64, 72);
    put32(68, 0x00CC0020);
    put32(72, 40);
    put32(76, w);
    put32(80, h);
    put16(84, 1);
    put16(86, 24);
    put32(88, 5);
    return r + png;
}

class EscapeCommandTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "platform set clock.fixed 2026-12-15T10:00:00", &out), 0) << out;
        blank_ = root_.Path() + "/blank.pdf";
        std::ofstream(blank_, std::ios::binary) << MakePdf({""}, 595, 842);
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Prints the blank page to a file of that name; its bytes, empty when the print failed.
    std::string PrintBlank(const std::string& name, const std::string& more)
    {
        const std::string file = root_.Path() + "/" + name;
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), "print 'QV Sample' '" + blank_ + "' -o '" + file + "' " + more, &out), 0)
            << out;
        return Bytes(file);
    }

    std::string blank_;
};

// Each step gives "CODE RESULT [OUTPUT-HEX]": the code as written, the result signed, the whole zero-filled output.
TEST_F(EscapeCommandTest, StepsGiveOneLineEach)
{
    const std::string input = Write("query.bin", std::string("\x02\0\0\0\0\0\0\0", 8));
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "escape 'QV Sample' 8:6a445051 8:6f445051 QPDo QPDm:0200000000000000:8 "
                      "QPDm:020000000000000000000000:4 1364214893:0600000000000000:8 QPDl:01000000 "
                      "0x5150446C:0100000000000000 QPDm:@" +
                          input + ":8 QPDm:0300000000000000:0",
                      &out),
              0)
        << out;
    // QPDm is 0x5150446D = 1364214893; the DEVMODE's size is only asked for (no output).
    const std::string expected =
        "8 1\n"
        "8 0\n"
        "QPDo 0\n"
        "QPDm 8 0000000000000000\n"
        "QPDm -1 00000000\n"
        "1364214893 8 0000000000000000\n"
        "QPDl -1\n"
        "0x5150446C 1\n"
        "QPDm 8 0200000000000000\n";
    ASSERT_EQ(out.substr(0, expected.size()), expected) << out;
    EXPECT_EQ(out.rfind("QPDm ", expected.size()), expected.size()) << out;

    struct Case {
        std::string args;
        int code;
    };
    const Case cases[] = {{"'QV Sample'", 2},
                          {"'QV Sample' QPD", 2},
                          {"'QV Sample' QPDm:ABCD", 2},
                          {"'QV Sample' QPDm:abc", 2},
                          {"'QV Sample' 0x1FFFFFFFF", 2},
                          {"'QV Sample' QPDm::x", 2},
                          {"'QV Sample' QPDm:@/no/such/file", 2},
                          {"'No Such Printer' QPDo", 1},
                          {"'QV Sample' ColorMode=Nothing QPDo", 1}};
    for (const Case& c : cases) EXPECT_EQ(RunHost(root_.Path(), "escape " + c.args, &out), c.code) << c.args << out;
}

// A hand-over file for the unannounced job changes its settings and its job record, and the header shows them:
// the job equals one printed with the same setting from the sheet, and carries the handed-over user name. The
// print core is driven without a device context, so no document event announces the job or adds records.
TEST_F(EscapeCommandTest, AHandOverFileChangesTheJob)
{
    const std::string pairs("Duplex\0DuplexLongEdge\0\0", 23);
    const std::string plain = PrintBlank("plain.rkq", "--no-events");
    const std::string duplex = PrintBlank("duplex.rkq", "--no-events Duplex=DuplexLongEdge");
    ASSERT_FALSE(plain.empty());
    ASSERT_NE(plain, duplex);
    const std::string settings = Write("settings.qds", EscRecordStream({{0x2001, pairs}}));
    EXPECT_EQ(PrintBlank("handed.rkq", "--no-events --handover '" + settings + "'"), duplex);
    // The same stream sent by escape after the start of an announced job.
    EXPECT_EQ(PrintBlank("streamed.rkq", "--no-events --stream '" + settings + "'"), duplex);

    Qvpf::CJobInfoRecord record;
    record.SetUtf8(true);
    record.Reset();
    ASSERT_TRUE(record.SetString(Qvpf::kUserName, "handedover"));
    std::vector<BYTE> blob(record.GetBlobSize());
    ASSERT_EQ(record.Serialize(blob.data(), blob.size()), blob.size());
    const std::string job = Write("job.qds", EscRecordStream({{0x1002, std::string(blob.begin(), blob.end())}}));
    EXPECT_NE(PrintBlank("owner.rkq", "--no-events --handover '" + job + "'").find("handedover"), std::string::npos);
    EXPECT_EQ(plain.find("handedover"), std::string::npos);
}

// Escapes at their points of the job: before the start the job is not announced, after it it was started.
TEST_F(EscapeCommandTest, PrintSendsEscapesAtTheirPoints)
{
    const std::string file = root_.Path() + "/out.rkq";
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "print 'QV Sample' '" + blank_ + "' -o '" + file +
                          "' --escape page-1=QPDm:0600000000000000:8 --escape before-start=QPDl:0100000000000000 "
                          "--escape after-start=QPDm:0200000000000000:8",
                      &out),
              0)
        << out;
    EXPECT_EQ(out.substr(0, out.find(file)), "QPDl 1\nQPDm 8 0000000000000000\nQPDm 8 0100000000000000\n") << out;
    const char* bad[] = {"--escape start=QPDo", "--escape page-0=QPDo", "--escape QPDo", "--stream /no/such/file",
                         "--stream a --handover b"};
    for (const char* b : bad)
        EXPECT_EQ(RunHost(root_.Path(), "print 'QV Sample' '" + blank_ + "' " + b, &out), 2) << b << out;
}

// A PNG sent by direct image escape from the command line, after the drawing of the first page, on the sample
// printer, whose model allows the private functions by default: the gate opened, the record read from a file; the
// job holds the PNG's pixels as a colour raster image. A damaged PNG is refused and the job prints without it;
// with the private functions off the gate opens but the image is refused without a transfer.
TEST_F(EscapeCommandTest, PrintSendsADirectPngImage)
{
    std::string out;
    // 3 x 2 pixels: red, green and blue over three greys.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 30, 30, 30, 128, 128, 128, 250, 250, 250};
    const std::string record = DirectPngRecord(3, 2, rgb);
    std::string damaged = record;
    damaged[112 + (damaged.size() - 112) / 2] ^= 0x5A;
    const std::string file = root_.Path() + "/png.rkq";
    auto print = [&](const std::string& input, const std::string& settings = "") {
        return RunHost(root_.Path(),
                       "print 'QV Sample' '" + blank_ + "' -o '" + file +
                           "' --escape page-1=0x1071:0800000001000000 --escape page-1=0x1072:@" + input + settings,
                       &out);
    };
    ASSERT_EQ(print(Write("png.bin", record)), 0) << out;
    // The gate opens (1); the image is the first transfer (its id 1).
    EXPECT_EQ(out.substr(0, out.find(file)), "0x1071 1\n0x1072 1\n") << out;
    ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "' --pixels", &out), 0) << out;
    // A colour raster image (format kind 4) whose decoded pixels, stored blue, green, red, are the PNG's.
    std::vector<uint8_t> bgr = rgb;
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08lx", crc32(crc32(0, nullptr, 0), bgr.data(), static_cast<uInt>(bgr.size())));
    const size_t image = out.find(" w=3 h=2 ");
    ASSERT_NE(image, std::string::npos) << out;
    const std::string line = out.substr(image, out.find('\n', image) - image);
    EXPECT_NE(line.find(" fmt=4 "), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(" pixels=") + crc), std::string::npos) << line;

    ASSERT_EQ(print(Write("bad.bin", damaged)), 0) << out;
    EXPECT_EQ(out.substr(0, out.find(file)), "0x1071 1\n0x1072 -1\n") << out;
    ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &out), 0) << out;
    EXPECT_EQ(out.find(" w=3 h=2 "), std::string::npos) << out;

    ASSERT_EQ(print(Write("png.bin", record), " PrivateFunctions=Off"), 0) << out;
    EXPECT_EQ(out.substr(0, out.find(file)), "0x1071 1\n0x1072 0\n") << out;
    ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &out), 0) << out;
    EXPECT_EQ(out.find(" w=3 h=2 "), std::string::npos) << out;
}

}  // namespace
}  // namespace qvtest
