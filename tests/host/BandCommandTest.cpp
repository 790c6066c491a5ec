// "qvhost band" through the real program: the bands it makes from PNM and PNG images, decoded back, and
// images it refuses.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "host/rkq/Image.h"
#include "support/TempRoot.h"

namespace {

class BandCommandTest : public qvtest::RootedTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::vector<uint8_t> Read(const std::string& name)
    {
        std::ifstream in(root_.Path() + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int Band(const std::string& args, std::string* out) { return qvtest::RunHost(root_.Path(), "band " + args, out); }
};

TEST_F(BandCommandTest, MakesTheBandsOfTheRasterOutput)
{
    const int w = 64, h = 128;
    std::string rgb, gray;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool dark = (x / 32 + y / 16) % 2;
            rgb += {char(dark ? 20 : 240), char(x * 4), char(y * 6)};
            gray += char(dark ? 20 : 240);
        }
    const std::string ppm = Write("img.ppm", "P6\n# a comment\n64 128\n255\n" + rgb);
    const std::string pgm = Write("img.pgm", "P5 64 128 255\n" + gray);
    std::string out;

    ASSERT_EQ(Band("'" + ppm + "' -o '" + root_.Path() + "/row.bin'", &out), 0) << out;
    std::vector<uint8_t> data = Read("row.bin");
    EXPECT_EQ(out, "method 8 format 4 bytes " + std::to_string(data.size()) + "\n");
    std::vector<uint8_t> bgr;
    for (size_t i = 0; i < rgb.size(); i += 3)
        bgr.insert(bgr.end(), {uint8_t(rgb[i + 2]), uint8_t(rgb[i + 1]), uint8_t(rgb[i])});
    EXPECT_EQ(qvrkq::DecodeRowCodec(data.data(), data.size(), w, h, 3), bgr);

    // Gray: ink bytes, 255 minus the image's sample.
    ASSERT_EQ(Band("'" + pgm + "' --gray -o '" + root_.Path() + "/gray.bin'", &out), 0) << out;
    data = Read("gray.bin");
    EXPECT_EQ(out, "method 8 format 3 bytes " + std::to_string(data.size()) + "\n");
    std::vector<uint8_t> ink;
    for (char c : gray) ink.push_back(uint8_t(255 - uint8_t(c)));
    EXPECT_EQ(qvrkq::DecodeRowCodec(data.data(), data.size(), w, h, 1), ink);

    // A gray image in a colour band: blue, green and red each the gray.
    ASSERT_EQ(Band("'" + pgm + "' -o '" + root_.Path() + "/gray3.bin'", &out), 0) << out;
    data = Read("gray3.bin");
    EXPECT_EQ(out, "method 8 format 4 bytes " + std::to_string(data.size()) + "\n");
    std::vector<uint8_t> gray3;
    for (char c : gray) gray3.insert(gray3.end(), 3, uint8_t(c));
    EXPECT_EQ(qvrkq::DecodeRowCodec(data.data(), data.size(), w, h, 3), gray3);

    ASSERT_EQ(Band("'" + ppm + "' --method jpeg -o '" + root_.Path() + "/jpeg.bin'", &out), 0) << out;
    data = Read("jpeg.bin");
    EXPECT_EQ(out, "method 4 format 5 bytes " + std::to_string(data.size()) + "\n");
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8);
    // Another raster operation than source copy takes the row codec.
    ASSERT_EQ(Band("'" + ppm + "' --method jpeg --rop 66", &out), 0) << out;
    EXPECT_EQ(out.substr(0, 17), "method 8 format 4");

    // 1-bit through the stand-in codec, decoded by the print-file reader: a dark pixel (gray below 128) is 1;
    // type 1 (method 7) codes the rows as they are, type 2 (method 6) each row XORed with the one above.
    std::vector<uint8_t> bits(8 * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 32 + y / 16) % 2) bits[size_t(y) * 8 + x / 8] |= uint8_t(0x80 >> (x % 8));
    // 101 x 100 (13 bytes a row, the last with 5 bits beyond the width): blocks of 24 x 10 with a one-pixel
    // diagonal line, compared within the width.
    const int ow = 101, oh = 100;
    std::string odd;
    std::vector<uint8_t> oddBits(13 * oh, 0);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            const bool dark = (x / 24 + y / 10) % 2 != (x == y);
            odd += char(dark ? 0 : 255);
            if (dark) oddBits[size_t(y) * 13 + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    const std::string oddPgm = Write("odd.pgm", "P5 101 100 255\n" + odd);
    for (const char* method : {"6", "7"}) {
        for (const auto& [image, expected, width, height] :
             {std::tuple{pgm, bits, w, h}, std::tuple{oddPgm, oddBits, ow, oh}}) {
            const std::string bin = root_.Path() + "/codec" + method + ".bin";
            ASSERT_EQ(Band("'" + image + "' --method codec" + method + " -o '" + bin + "'", &out), 0) << out;
            data = Read("codec" + std::string(method) + ".bin");
            EXPECT_EQ(out,
                      "method " + std::string(method) + " format 10 bytes " + std::to_string(data.size()) + "\n");
            std::vector<uint8_t> decoded = qvrkq::DecodeOutsideCodec(data.data(), data.size(), uint32_t(width),
                                                                     uint32_t(height), method[0] == '6');
            ASSERT_EQ(decoded.size(), expected.size()) << image << " " << method;
            // Bits beyond the width are the encoder's own: only the image's bits are compared.
            const uint8_t lastMask = uint8_t(0xFF << (7 - (width - 1) % 8));
            const size_t rowBytes = (size_t(width) + 7) / 8;
            for (size_t r = 0; r < size_t(height); ++r) decoded[r * rowBytes + rowBytes - 1] &= lastMask;
            EXPECT_EQ(decoded, expected) << image << " " << method;
        }
    }

    // A PNG image of red and blue halves: its pixels stored blue, green, red.
    cairo_surface_t* halves = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 32);
    cairo_t* paint = cairo_create(halves);
    cairo_set_source_rgb(paint, 1, 0, 0);
    cairo_rectangle(paint, 0, 0, 32, 32);
    cairo_fill(paint);
    cairo_set_source_rgb(paint, 0, 0, 1);
    cairo_rectangle(paint, 32, 0, 32, 32);
    cairo_fill(paint);
    cairo_destroy(paint);
    ASSERT_EQ(cairo_surface_write_to_png(halves, (root_.Path() + "/halves.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(halves);
    ASSERT_EQ(Band("'" + root_.Path() + "/halves.png' -o '" + root_.Path() + "/halves.bin'", &out), 0) << out;
    data = Read("halves.bin");
    std::vector<uint8_t> halvesBgr;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            halvesBgr.insert(halvesBgr.end(), {uint8_t(x < 32 ? 0 : 255), 0, uint8_t(x < 32 ? 255 : 0)});
    EXPECT_EQ(qvrkq::DecodeRowCodec(data.data(), data.size(), 64, 32, 3), halvesBgr);

    // A PNG image; a band below 1,024 bytes stays as it is.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 341, 1);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, (root_.Path() + "/small.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    ASSERT_EQ(Band("'" + root_.Path() + "/small.png'", &out), 0) << out;
    EXPECT_EQ(out, "method 1 format 4 bytes 1023\n");
}

TEST_F(BandCommandTest, RefusesDamagedAndOversizedImages)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } const cases[] = {
        {"short.ppm", "P6\n4 4\n255\n" + std::string(47, 'x'), "ends before its last pixel"},
        {"wide.ppm", "P6\n70000 1\n255\n", "at most 65535"},
        {"huge.pgm", "P5\n40000 40000\n255\n", "more than 1 GiB"},
        {"deep.pgm", "P5\n2 2\n65535\n" + std::string(8, 'x'), "not 8-bit"},
        {"text.txt", "hello", "neither a PNG nor a PNM"},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), "PNG image"},
        {"empty.pgm", "P5\n0 3\n255\n", "empty"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Band("'" + Write(c.name, c.bytes) + "'", &out), 1) << c.name;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    }
    std::string out;
    EXPECT_EQ(Band("'" + root_.Path() + "/missing.ppm'", &out), 1);
    EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
}

}  // namespace
