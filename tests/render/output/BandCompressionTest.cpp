#include "render/output/BandCompression.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/rkq/ByteReader.h"
#include "host/rkq/Image.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "render/output/RowEncoder.h"
#include "render/stream/SpoolFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

using namespace Qvrend;

constexpr char16_t kBandKeyRoot[] = u"Software\\Band Test\\";

// One band with its image header fields and the request over them.
struct TestBand {
    std::vector<uint8_t> data;
    uint8_t method = kBandMethodNone;
    uint8_t kind = 0;
    uint32_t count = 0;
    BandCompressionRequest request;

    TestBand(std::vector<uint8_t> bytes, uint8_t formatKind, uint8_t bits, uint16_t width, uint16_t height,
             uint8_t requested, SpoolFile* spool = nullptr)
        : data(std::move(bytes)), kind(formatKind), count(static_cast<uint32_t>(data.size()))
    {
        request.imageFlag = 1;
        request.bitsPerPixel = bits;
        request.width = width;
        request.height = height;
        request.method = &method;
        request.requestedMethod = requested;
        request.formatKind = &kind;
        request.byteCount = &count;
        request.spool = spool;
        request.ropKind = 2;
        request.ropCode = 0xCC;
    }
    TestBand(const TestBand&) = delete;
    std::vector<uint8_t> Output() const { return {data.begin(), data.begin() + count}; }
};

// A picture with smooth areas, edges and a little texture: what an application's photo or chart band holds.
std::vector<uint8_t> PictureBgr(int width, int height)
{
    std::vector<uint8_t> p(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p[(size_t(y) * width + x) * 3];
            const bool disc = (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                              height * height / 9;
            px[0] = static_cast<uint8_t>(disc ? 30 : x * 255 / width);
            px[1] = static_cast<uint8_t>(disc ? 200 : y * 255 / height);
            px[2] = static_cast<uint8_t>((x * 7 + y * 3) % 64 + (disc ? 150 : 40));
        }
    return p;
}

std::vector<uint8_t> Noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Bytes of 0 and 255 only.
std::vector<uint8_t> ExtremeNoise(size_t n, unsigned seed)
{
    std::vector<uint8_t> v = Noise(n, seed);
    for (auto& b : v) b = b & 1 ? 255 : 0;
    return v;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The row codec's whole output for a band, in a buffer with room to spare.
size_t BandFullLength(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, int bits)
{
    RowEncoder* e = CreateRowEncoder(width, 0, bits);
    if (!e) return SIZE_MAX;
    std::vector<uint8_t> out(pixels.size() * 3 + 64);
    const size_t stride = size_t(width) * (bits / 8);
    int32_t total = 0;
    for (uint32_t y = 0; y < height; ++y)
        total += EncodeRowInto(e, pixels.data() + y * stride, out.data() + total, int32_t(out.size()) - total);
    return size_t(total + FinishRowEncoder(e, out.data() + total, int32_t(out.size()) - total));
}

class BandCompressionTest : public RootedTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SpoolFileInit(spool_.get(), false, nullptr, kBandKeyRoot), 0);
        qvp::ClearMessageBoxLog();
    }
    void TearDown() override { SpoolFileDelete(spool_.get()); }

    // cjpeg's output for the pixels as a PPM (three components) or PGM file.
    std::vector<uint8_t> Cjpeg(const std::vector<uint8_t>& samples, int width, int height, int components)
    {
        const std::string in = root_.Path() + "/cjpeg-in.pnm";
        const std::string out = root_.Path() + "/cjpeg-out.jpg";
        {
            std::ofstream f(in, std::ios::binary);
            f << (components == 3 ? "P6" : "P5") << "\n" << width << " " << height << "\n255\n";
            f.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
        }
        const std::string command = "cjpeg -quality 83 -dct fast -baseline '" + in + "' > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << "cjpeg (libjpeg-turbo-progs, scripts/setup) must run";
        const std::string bytes = ReadAll(out);
        return {bytes.begin(), bytes.end()};
    }

    // The stand-in codec library as the driver folder holds it, with an optional qvmmr.ini beside it.
    // A library is copied once: a loaded library's file is never written over.
    std::u16string InstallCodec(const std::string& library, const std::string& ini = {})
    {
        const std::string folder = root_.Path() + "/drive_c/drv";
        const std::string name = library == "libqvmmr.so" ? "qvmmr.dll" : "qvmmrnofree.dll";
        std::filesystem::create_directories(folder);
        if (!std::filesystem::exists(folder + "/" + name))
            std::filesystem::copy_file(BinDir() + "/" + library, folder + "/" + name);
        std::ofstream(folder + "/qvmmr.ini") << "[Results]\n" << ini << "\n";
        return u"C:\\drv\\" + qvp::ToUtf16(name);
    }

    std::unique_ptr<SpoolFile> spool_ = std::make_unique<SpoolFile>();
};

TEST_F(BandCompressionTest, ChoosesTheMethodByRequestFormatSizeAndRop)
{
    CompressionCodecTable table{};
    struct Case {
        const char* name;
        uint8_t requested, kind, bits;
        uint16_t width, height;
        uint8_t ropKind;
        int32_t ropCode;
        bool grayTable;
        uint8_t expected;
    } const cases[] = {
        {"24-bit band of 1,023 bytes, row codec", 8, 4, 24, 341, 1, 2, 0xCC, false, 1},
        {"24-bit band of 1,023 bytes, JPEG", 4, 4, 24, 341, 1, 2, 0xCC, false, 1},
        {"8-bit band of exactly 1,024 bytes", 8, 3, 8, 1024, 1, 2, 0xCC, false, 8},
        {"JPEG, source copy", 4, 4, 24, 64, 16, 2, 0xCC, false, 4},
        {"JPEG, another ternary code", 4, 4, 24, 64, 16, 2, 0x66, false, 8},
        {"JPEG, a mix code", 4, 4, 24, 64, 16, 1, 13, false, 8},
        {"JPEG, gray", 4, 3, 8, 64, 16, 2, 0xCC, false, 4},
        {"JPEG, RGB palette", 4, 11, 8, 64, 16, 2, 0xCC, false, 8},
        {"JPEG, gray table", 4, 10, 8, 64, 16, 2, 0xCC, true, 4},
        {"JPEG, gray table missing", 4, 10, 8, 64, 16, 2, 0xCC, false, 8},
        {"row codec, gray table indices", 8, 10, 8, 64, 16, 2, 0xCC, false, 8},
        {"row codec, 1-bit palette", 8, 10, 1, 512, 16, 2, 0xCC, false, 7},
        {"JPEG, 1-bit palette", 4, 11, 1, 512, 16, 2, 0xCC, false, 7},
        {"codec type 2, 1-bit palette", 6, 11, 1, 512, 16, 2, 0xCC, false, 6},
        {"codec type 1, 1-bit palette", 7, 10, 1, 512, 16, 2, 0xCC, false, 7},
        {"codec type 2, 24-bit", 6, 4, 24, 64, 16, 2, 0xCC, false, 1},
        {"row codec, 4-bit", 8, 10, 4, 256, 16, 2, 0xCC, false, 1},
        {"none requested", 1, 4, 24, 64, 16, 2, 0xCC, false, 1},
        {"24-bit rows wider than the row codec takes", 8, 4, 24, 16379, 1, 2, 0xCC, false, 1},
        {"24-bit rows as wide as the row codec takes", 8, 4, 24, 16378, 1, 2, 0xCC, false, 8},
        {"8-bit rows wider than the row codec takes", 8, 3, 8, 65516, 1, 2, 0xCC, false, 1},
    };
    const uint8_t gray[256] = {};
    for (const Case& c : cases) {
        const size_t bytes = (size_t(c.width) * c.bits + 7) / 8 * c.height;
        TestBand band(std::vector<uint8_t>(bytes, 0), c.kind, c.bits, c.width, c.height, c.requested);
        band.request.ropKind = c.ropKind;
        band.request.ropCode = c.ropCode;
        band.request.codecTable = &table;
        if (c.grayTable) {
            band.request.grayTable = gray;
            band.request.grayTableEntries = 256;
        }
        uint8_t method = 0;
        const int answer = SelectBandCompression(band.request, band.data.data(), &method);
        EXPECT_EQ(method, c.expected) << c.name;
        EXPECT_EQ(answer, c.expected == 1 ? 1 : 0) << c.name;
    }

    // Only images are compressed, and only whole rows inside the byte count.
    TestBand notImage(std::vector<uint8_t>(4096), 4, 24, 64, 16, 8);
    notImage.request.imageFlag = 0;
    uint8_t method = 0;
    EXPECT_EQ(SelectBandCompression(notImage.request, notImage.data.data(), &method), 1);
    TestBand shortBand(std::vector<uint8_t>(3071), 4, 24, 64, 16, 8);
    EXPECT_EQ(SelectBandCompression(shortBand.request, shortBand.data.data(), &method), 1);
    EXPECT_EQ(method, 1);
    // A gray-table band with an index beyond its table is not turned into gray.
    const uint8_t small[4] = {0, 80, 160, 255};
    std::vector<uint8_t> indices(1024, 2);
    indices[700] = 4;
    TestBand outside(indices, 10, 8, 64, 16, 4);
    outside.request.grayTable = small;
    outside.request.grayTableEntries = 4;
    EXPECT_EQ(SelectBandCompression(outside.request, outside.data.data(), &method), 0);
    EXPECT_EQ(method, 8);
}

TEST_F(BandCompressionTest, RowCodecBandsDecodeAlikeThroughBufferAndSpoolFile)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> pixels;
        uint8_t kind, bits;
        uint16_t width, height;
    };
    const std::vector<Case> cases = {
        {"picture", PictureBgr(120, 40), 4, 24, 120, 40},
        {"gray text-like rows",
         [] {
             std::vector<uint8_t> v(200 * 30, 0);
             for (size_t i = 0; i < v.size(); ++i) v[i] = (i % 200) % 13 < 3 && (i / 200) % 5 ? 255 : 0;
             return v;
         }(),
         3, 8, 200, 30},
        // Two million fill pixels in rows of 100: the run that waits from row to row outgrows the scratch
        // of two rows.
        {"long run through narrow rows", std::vector<uint8_t>(100 * 20000, 0), 3, 8, 100, 20000},
    };
    for (const Case& c : cases) {
        TestBand inBuffer(c.pixels, c.kind, c.bits, c.width, c.height, 8, spool_.get());
        TestBand inSpool(c.pixels, c.kind, c.bits, c.width, c.height, 8, spool_.get());
        ASSERT_EQ(CompressBandRowCodec(inBuffer.request, inBuffer.data.data(), RowCodecRoute::BufferOnly), 0)
            << c.name;
        ASSERT_EQ(CompressBandRowCodec(inSpool.request, inSpool.data.data(), RowCodecRoute::SpoolOnly), 0) << c.name;
        EXPECT_EQ(inBuffer.method, 8);
        EXPECT_EQ(inSpool.method, 8);
        EXPECT_LT(inBuffer.count, c.pixels.size());
        EXPECT_EQ(inBuffer.Output(), inSpool.Output()) << c.name;
        const std::vector<uint8_t> out = inSpool.Output();
        EXPECT_EQ(qvrkq::DecodeRowCodec(out.data(), out.size(), c.width, c.height, c.bits / 8u), c.pixels) << c.name;
    }
}

TEST_F(BandCompressionTest, RowCodecOutputThatReachesTheBandSizeLeavesItRaw)
{
    const std::vector<uint8_t> noise = Noise(64 * 32 * 3, 7);
    for (RowCodecRoute route : {RowCodecRoute::BufferOnly, RowCodecRoute::SpoolOnly}) {
        TestBand band(noise, 4, 24, 64, 32, 8, spool_.get());
        EXPECT_EQ(CompressBandRowCodec(band.request, band.data.data(), route), kCodecNotSmaller);
        EXPECT_EQ(band.method, 1);
        EXPECT_EQ(band.count, noise.size());
        EXPECT_EQ(band.data, noise);
    }
    TestBand band(noise, 4, 24, 64, 32, 8, spool_.get());
    EXPECT_EQ(CompressImageBand(band.request, band.data.data()), kBandNotCompressed);
}

// Random bands through the method choice: each comes back as its own pixels, compressed exactly when the
// row codec's output is shorter than the band.
TEST_F(BandCompressionTest, RandomBandsKeepTheirPixels)
{
    std::mt19937 rng(50);
    for (int round = 0; round < 60; ++round) {
        const bool rgb = round % 2;
        const uint16_t width = static_cast<uint16_t>(16 + rng() % 200);
        const uint16_t height = static_cast<uint16_t>(1 + rng() % 30);
        const size_t bytes = size_t(width) * height * (rgb ? 3 : 1);
        std::vector<uint8_t> pixels(bytes);
        const unsigned noisy = rng() % 4;  // 0 flat areas ... 3 mostly noise
        for (size_t i = 0; i < bytes; ++i)
            pixels[i] = rng() % 4 < noisy ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>((i / 37) % 3 * 90);
        TestBand band(pixels, rgb ? 4 : 3, rgb ? 24 : 8, width, height, 8, spool_.get());
        const uint16_t result = CompressImageBand(band.request, band.data.data());
        const size_t whole = BandFullLength(pixels, width, height, rgb ? 24 : 8);
        if (bytes < kBandMinCompressBytes || whole >= bytes) {
            EXPECT_EQ(result, kBandNotCompressed) << "round " << round;
            EXPECT_EQ(band.method, 1);
            EXPECT_EQ(band.data, pixels);
            continue;
        }
        ASSERT_EQ(result, kBandCompressed) << "round " << round;
        EXPECT_EQ(band.method, 8);
        EXPECT_EQ(band.count, whole);
        const std::vector<uint8_t> out = band.Output();
        EXPECT_EQ(qvrkq::DecodeRowCodec(out.data(), out.size(), width, height, rgb ? 3 : 1), pixels)
            << "round " << round;
    }
}

TEST_F(BandCompressionTest, JpegBandsEqualCjpegOfTheSamePixels)
{
    const int width = 96, height = 64;
    // 24-bit: the stored bytes (blue, green, red) are the JPEG's three components in that order, as cjpeg
    // codes a PPM whose red and blue are exchanged.
    const std::vector<uint8_t> bgr = PictureBgr(width, height);
    TestBand color(bgr, 4, 24, width, height, 4, spool_.get());
    ASSERT_EQ(CompressImageBand(color.request, color.data.data()), kBandCompressed);
    EXPECT_EQ(color.method, 4);
    EXPECT_EQ(color.kind, 5);
    EXPECT_EQ(color.Output(), Cjpeg(bgr, width, height, 3));

    // Gray: the band holds ink (0 white); the JPEG codes the complement.
    std::vector<uint8_t> ink(size_t(width) * height);
    std::vector<uint8_t> luminance(ink.size());
    for (size_t i = 0; i < ink.size(); ++i) {
        ink[i] = bgr[i * 3 + 1];
        luminance[i] = static_cast<uint8_t>(255 - ink[i]);
    }
    TestBand gray(ink, 3, 8, width, height, 4, spool_.get());
    ASSERT_EQ(CompressImageBand(gray.request, gray.data.data()), kBandCompressed);
    EXPECT_EQ(gray.kind, 5);
    EXPECT_EQ(gray.Output(), Cjpeg(luminance, width, height, 1));

    // A gray-table band is turned into gray first: index i has gray 255 - i here, so the complement is i.
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
    TestBand indexed(luminance, 10, 8, width, height, 4, spool_.get());
    indexed.request.grayTable = table;
    indexed.request.grayTableEntries = 256;
    ASSERT_EQ(CompressImageBand(indexed.request, indexed.data.data()), kBandCompressed);
    EXPECT_EQ(indexed.Output(), Cjpeg(luminance, width, height, 1));

    // A later, shorter band reads back only its own bytes from the reused spool file.
    TestBand smaller(std::vector<uint8_t>(32 * 32 * 3, 0x80), 4, 24, 32, 32, 4, spool_.get());
    ASSERT_EQ(CompressImageBand(smaller.request, smaller.data.data()), kBandCompressed);
    EXPECT_EQ(smaller.Output(), Cjpeg(std::vector<uint8_t>(32 * 32 * 3, 0x80), 32, 32, 3));
}

TEST_F(BandCompressionTest, JpegThatDoesNotPayLeavesTheBandAsItWas)
{
    // Black and white noise in small bands: the tables alone take a good part of the band.
    const std::vector<uint8_t> noise = ExtremeNoise(32 * 32, 11);
    TestBand gray(noise, 3, 8, 32, 32, 4, spool_.get());
    EXPECT_EQ(CompressImageBand(gray.request, gray.data.data()), kBandNotCompressed);
    EXPECT_EQ(gray.method, 1);
    EXPECT_EQ(gray.kind, 3);
    EXPECT_EQ(gray.count, noise.size());
    EXPECT_EQ(gray.data, noise);  // complemented back

    const std::vector<uint8_t> colour = ExtremeNoise(20 * 18 * 3, 12);
    TestBand rgb(colour, 4, 24, 20, 18, 4, spool_.get());
    EXPECT_EQ(CompressImageBand(rgb.request, rgb.data.data()), kBandNotCompressed);
    EXPECT_EQ(rgb.data, colour);
    EXPECT_EQ(rgb.kind, 4);

    // A gray-table band stays gray (index i has gray 255 - i here).
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
    TestBand indexed(noise, 10, 8, 32, 32, 4, spool_.get());
    indexed.request.grayTable = table;
    indexed.request.grayTableEntries = 256;
    EXPECT_EQ(CompressImageBand(indexed.request, indexed.data.data()), kBandNotCompressed);
    EXPECT_EQ(indexed.kind, 3);
    for (size_t i = 0; i < noise.size(); ++i) ASSERT_EQ(indexed.data[i], 255 - noise[i]) << i;
}

TEST_F(BandCompressionTest, SpoolFileThatCannotBeWrittenOrLibjpegErrorLeavesTheBandRaw)
{
    // An error inside libjpeg: rows wider than JPEG allows.
    const std::vector<uint8_t> wide(65535, 40);
    TestBand tooWide(wide, 3, 8, 65535, 1, 4, spool_.get());
    EXPECT_EQ(CompressImageBand(tooWide.request, tooWide.data.data()), kBandNotCompressed);
    EXPECT_EQ(tooWide.data, wide);
    EXPECT_EQ(tooWide.method, 1);

    // A spool file whose writes fail (a full disk, and Cancel in the box).
    const std::vector<uint8_t> ink(256 * 256, 0x30);
    ASSERT_EQ(SpoolFileCreate(spool_.get()), 0);
    {
        FileSizeLimit limit(100);
        qvp::SetMessageBoxAnswers({{IDCANCEL}});
        TestBand gray(ink, 3, 8, 256, 256, 4, spool_.get());
        EXPECT_EQ(CompressImageBand(gray.request, gray.data.data()), kBandNotCompressed);
        EXPECT_EQ(gray.data, ink);
        EXPECT_EQ(gray.kind, 3);
        EXPECT_EQ(gray.method, 1);
    }
    EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
    // The file is given up for writing: later bands go raw too, and the row codec still works in memory.
    TestBand again(ink, 3, 8, 256, 256, 4, spool_.get());
    EXPECT_EQ(CompressImageBand(again.request, again.data.data()), kBandNotCompressed);
    TestBand rowCodec(ink, 3, 8, 256, 256, 8, spool_.get());
    EXPECT_EQ(CompressImageBand(rowCodec.request, rowCodec.data.data()), kBandCompressed);
    EXPECT_EQ(CompressBandRowCodec(again.request, again.data.data(), RowCodecRoute::SpoolOnly), kCodecNoSpoolFile);
}

TEST_F(BandCompressionTest, OutsideCodecCodesOneBitBands)
{
    CompressionCodecTable* table = LoadCompressionLibrary(InstallCodec("libqvmmr.so").c_str());
    ASSERT_NE(table, nullptr);
    // 64 pixels (8 bytes) a row, 128 rows: the first row black, the others white.
    std::vector<uint8_t> bits(1024, 0);
    std::fill(bits.begin(), bits.begin() + 8, 0xFF);
    // Type 1 (method 7): runs of 8 x FF and 1016 x 00 (seven of 129 and one of 113).
    std::vector<uint8_t> type1 = {0x86, 0xFF};
    for (int i = 0; i < 7; ++i) type1.insert(type1.end(), {0xFF, 0x00});
    type1.insert(type1.end(), {0xEF, 0x00});
    // Type 2 (method 6): the second row XOR the first is FF again, the rest 00.
    std::vector<uint8_t> type2 = {0x8E, 0xFF};
    for (int i = 0; i < 7; ++i) type2.insert(type2.end(), {0xFF, 0x00});
    type2.insert(type2.end(), {0xE7, 0x00});
    for (auto [requested, expected] : {std::pair{uint8_t{7}, type1}, std::pair{uint8_t{6}, type2}}) {
        TestBand band(bits, 10, 1, 64, 128, requested);
        band.request.codecTable = table;
        ASSERT_EQ(CompressImageBand(band.request, band.data.data()), kBandCompressed);
        EXPECT_EQ(band.method, requested);
        EXPECT_EQ(band.kind, 10);
        EXPECT_EQ(band.Output(), expected);
    }
    // Output longer than the band: the band goes as it is, with method 1 (still "done").
    const std::vector<uint8_t> noise = Noise(1024, 3);
    TestBand longer(noise, 11, 1, 64, 128, 7);
    longer.request.codecTable = table;
    EXPECT_EQ(CompressImageBand(longer.request, longer.data.data()), kBandCompressed);
    EXPECT_EQ(longer.method, 1);
    EXPECT_EQ(longer.data, noise);
    EXPECT_EQ(longer.count, 1024u);
    FreeCompressionLibrary(table);

    // Without a table the chosen codec method reports a missing argument: the band stays raw.
    TestBand none(bits, 10, 1, 64, 128, 8);
    EXPECT_EQ(CompressImageBand(none.request, none.data.data()), kBandNotCompressed);
    EXPECT_EQ(none.method, 1);
    EXPECT_EQ(none.data, bits);
}

TEST_F(BandCompressionTest, LibraryThatLacksAFunctionOrFailsIsNotTrusted)
{
    EXPECT_EQ(LoadCompressionLibrary(InstallCodec("libqvmmrnofree.so").c_str()), nullptr);
    EXPECT_EQ(LoadCompressionLibrary(InstallCodec("libqvmmr.so", "LoadCompress=1").c_str()), nullptr);
    EXPECT_EQ(LoadCompressionLibrary(u"C:\\drv\\missing.dll"), nullptr);

    std::vector<uint8_t> bits(1024, 0);
    std::fill(bits.begin(), bits.begin() + 8, 0xFF);
    // Every result but 0 is a failure: 1 and 2 alike, from any call; the band keeps its bytes.
    for (const char* ini : {"InitBitmap=1", "InitBitmap=2", "CompressBitmap=1", "CompressBitmap=2", "GetBitmap=1",
                            "GetBitmap=2", "FinishBitmap=1", "FinishBitmap=2"}) {
        CompressionCodecTable* table = LoadCompressionLibrary(InstallCodec("libqvmmr.so", ini).c_str());
        ASSERT_NE(table, nullptr) << ini;
        TestBand band(bits, 10, 1, 64, 128, 7);
        band.request.codecTable = table;
        EXPECT_EQ(CompressImageBand(band.request, band.data.data()), kBandNotCompressed) << ini;
        EXPECT_EQ(band.method, 1) << ini;
        EXPECT_EQ(band.data, bits) << ini;
        EXPECT_EQ(band.count, 1024u) << ini;
        FreeCompressionLibrary(table);
    }
}

}  // namespace
}  // namespace qvtest
