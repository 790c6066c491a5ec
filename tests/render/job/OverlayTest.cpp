// The records handed to the merge component, byte for byte, and the merged page as the print-file reader reads it.
#include "render/job/Overlay.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "support/OperatorDump.h"
#include "support/TempRoot.h"

namespace qvtest {
namespace {

using namespace Qvrend;

uint32_t U32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24; }
uint32_t U16(const uint8_t* at) { return at[0] | at[1] << 8; }

// The colour kind follows the colour setting; the fixed words, the two zero blocks and the closing (2, 0, 0) do
// not. A value the component has no kind for gives no record.
TEST(OverlayRecords, ColorRecordByValue)
{
    const uint32_t fixed[] = {0, 1, 0, 0, 2, 4, 2, 1, 8, 0, 0, 1, 0, 0, 8, 0, 2, 3, 0, 1, 8192, 0xFF000000};
    const struct {
        uint32_t setting;
        int kind;  // -1: refused
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, -1}, {4, 0}, {9, 0}, {10, -1}, {0xFFFFFFFF, -1}};
    for (const auto& c : cases) {
        uint8_t record[kOverlayColorRecordSize];
        std::fill(std::begin(record), std::end(record), 0xEE);
        ASSERT_EQ(BuildOverlayColorRecord(c.setting, record), c.kind >= 0) << c.setting;
        if (c.kind < 0) {
            EXPECT_EQ(record[0], 0xEE) << "a refused record is left as it was";
            continue;
        }
        EXPECT_EQ(U32(record), 236u);
        EXPECT_EQ(U32(record + 4), static_cast<uint32_t>(c.kind)) << c.setting;
        for (size_t i = 0; i < std::size(fixed); ++i) EXPECT_EQ(U32(record + 8 + 4 * i), fixed[i]) << i;
        // 8 + 22 words = 96; the zero blocks run to 224.
        for (size_t i = 96; i < 224; ++i) ASSERT_EQ(record[i], 0) << i;
        EXPECT_EQ(U32(record + 224), 2u);
        EXPECT_EQ(U32(record + 228), 0u);
        EXPECT_EQ(U32(record + 232), 0u);
    }

    uint8_t file[kOverlayFileRecordSize];
    std::fill(std::begin(file), std::end(file), 0xEE);
    BuildOverlayFileRecord(file);
    EXPECT_EQ(U32(file), 552u);
    for (size_t i = 4; i < sizeof file; ++i) ASSERT_EQ(file[i], 0) << i;
}

// An A4 page (2100 x 2970 tenths of a millimetre) at 600 dpi, one-sided, with its temporary files in C:\Temp.
OverlayPageValues A4At600()
{
    OverlayPageValues v;
    v.resolution = 600;
    v.paperWidth = 2100;
    v.paperLength = 2970;
    v.tempFolder = "C:\\Temp";
    v.duplex = 1;
    return v;
}

// A4 (2100 x 2970) at 600 dpi: 2100 x 600 / 254 = 4960.6 rounds up to 4961; the length is raised to 900 mm,
// 9000 x 600 / 254 = 21259.8 -> 21260. The folder gets its backslash and the rest of its field is zero.
TEST(OverlayRecords, PageRecordLayout)
{
    OverlayPageValues v = A4At600();
    uint8_t r[kOverlayPageRecordSize];
    std::fill(std::begin(r), std::end(r), 0xEE);
    ASSERT_TRUE(BuildOverlayPageRecord(v, r));
    EXPECT_EQ(U32(r), 296u);
    EXPECT_EQ(U32(r + 4), 0x01000000u);
    EXPECT_EQ(U32(r + 8), 0x00800000u);
    EXPECT_EQ(U32(r + 12), 0x00800000u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(U16(r + 16 + 2 * i), 600u) << i;
    EXPECT_EQ(U16(r + 28), 4961u);
    EXPECT_EQ(U16(r + 30), 21260u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 32)), "C:\\Temp\\");
    for (size_t i = 32 + 8; i < 292; ++i) ASSERT_EQ(r[i], 0) << i;
    EXPECT_EQ(U16(r + 292), 1u);
    EXPECT_EQ(r[294], 0);
    EXPECT_EQ(r[295], 0);

    // A length beyond 900 mm is kept; 127/254 of a pixel rounds up, 126/254 down: at 1 dpi 127 tenths are 0.5
    // of a pixel, 126 just under.
    v.paperLength = 12000;
    v.tempFolder = "D:\\work\\";
    ASSERT_TRUE(BuildOverlayPageRecord(v, r));
    EXPECT_EQ(U16(r + 30), 28346u);  // 12000 x 600 / 254 = 28346.4
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 32)), "D:\\work\\");
    EXPECT_EQ(OverlayPixels(127, 1), 1);
    EXPECT_EQ(OverlayPixels(126, 1), 0);

    // Duplex codes: long edge, long edge turned by item 321, short edge, and anything else one-sided.
    const struct {
        uint32_t duplex, turn, code;
    } duplexCases[] = {{2, 0, 2}, {2, 2, 3}, {3, 0, 3}, {3, 2, 3}, {1, 2, 1}, {7, 0, 1}};
    for (const auto& c : duplexCases) {
        v.duplex = c.duplex;
        v.shortEdgeTurn = c.turn;
        ASSERT_TRUE(BuildOverlayPageRecord(v, r));
        EXPECT_EQ(U16(r + 292), c.code) << c.duplex << " " << c.turn;
    }
}

// Values that do not fit their fields give no record rather than a cut one: the 900 mm length at 1200 dpi is
// 42520 pixels, beyond a 16-bit field; a folder of 260 characters leaves no room for the terminating zero.
TEST(OverlayRecords, PageRecordRefusesWhatDoesNotFit)
{
    const OverlayPageValues good = A4At600();
    OverlayPageValues fine = good;
    fine.tempFolder = std::string(258, 'a') + "\\";  // 259 characters and the zero fill the field
    OverlayPageValues cases[7] = {good, good, good, good, good, good, good};
    cases[0].resolution = 1200;
    cases[1].resolution = 0;
    cases[2].paperWidth = 0;
    cases[3].tempFolder = std::string(259, 'a') + "\\";
    cases[4].tempFolder = "";
    cases[5].tempFolder = std::string("C:\\a\0b", 6);
    cases[6].resolution = 0x8000;
    uint8_t r[kOverlayPageRecordSize];
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::fill(std::begin(r), std::end(r), 0xEE);
        EXPECT_FALSE(BuildOverlayPageRecord(cases[i], r)) << i;
        EXPECT_EQ(r[0], 0xEE) << i;
    }
    ASSERT_TRUE(BuildOverlayPageRecord(fine, r));
    EXPECT_EQ(r[32 + 258], '\\');
    EXPECT_EQ(r[291], 0);
}

class MergedPageTest : public RootedTest {
protected:
    void SetUp() override
    {
        PdlInitStream(&stream_, nullptr);
        ASSERT_EQ(PdlOpenOutputFile(&stream_, u"C:\\ops.bin"), 0);
        PdlLayerOptions options;
        options.specVersion = kVersion;
        layer_ = PdlOpCreateLayer(&stream_, options);
        ASSERT_NE(layer_, nullptr);
    }
    void TearDown() override
    {
        PdlOpFree(layer_);
        if (stream_.outputFile != INVALID_HANDLE_VALUE) CloseHandle(stream_.outputFile);
    }
    static void WriteResult(const std::string& bytes)
    {
        std::ofstream(qvp::MapPath(u"C:\\merged.raw"), std::ios::binary) << bytes;
    }
    std::string Written()
    {
        EXPECT_EQ(PdlFlush(&stream_), 0);
        std::ifstream in(qvp::MapPath(u"C:\\ops.bin"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static constexpr uint32_t kVersion = 0x01020008;
    PdlOutputStream stream_{};
    PdlOperatorLayer* layer_ = nullptr;
};

// A colour page of 3 x 2 pixels is one RGB image of 18 bytes at the origin; a grey one of 1 byte a pixel. Bytes
// beyond the page (a result the component padded) are not sent: the header's count is what follows it.
TEST_F(MergedPageTest, ResultGoesOutAsOneUncompressedImage)
{
    std::string pixels;
    for (int i = 0; i < 18; ++i) pixels += static_cast<char>(i * 10);
    WriteResult(pixels + "padding");
    ASSERT_EQ(EmitMergedPage(layer_, u"C:\\merged.raw", 3, 2, true), 0);
    std::string bytes = Written();
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes.substr(bytes.size() - 18), pixels);
    EXPECT_EQ(DumpOperators(bytes, kVersion),
              (std::vector<std::string>{
                  "Cq x=0 y=0 m=[1 0 0 1 0 0] w=3 h=2 mask=1 src=2 fmt=4 bpc=8 method=1 bytes=18"}));

    const size_t before = bytes.size();
    ASSERT_EQ(EmitMergedPage(layer_, u"C:\\merged.raw", 3, 2, false), 0);
    bytes = Written();
    EXPECT_EQ(bytes.substr(bytes.size() - 6), pixels.substr(0, 6));
    EXPECT_EQ(DumpOperators(bytes.substr(before), kVersion),
              (std::vector<std::string>{
                  "Cq x=0 y=0 m=[1 0 0 1 0 0] w=3 h=2 mask=1 src=2 fmt=3 bpc=8 method=1 bytes=6"}));
}

// A result shorter than the page, or none at all, writes nothing: no header whose data never comes.
TEST_F(MergedPageTest, ShortOrMissingResultWritesNothing)
{
    WriteResult(std::string(17, 'x'));
    EXPECT_EQ(EmitMergedPage(layer_, u"C:\\merged.raw", 3, 2, true), -1);
    EXPECT_EQ(EmitMergedPage(layer_, u"C:\\none.raw", 3, 2, true), -1);
    EXPECT_EQ(EmitMergedPage(layer_, u"C:\\merged.raw", 0, 2, false), -1);
    EXPECT_EQ(Written(), "");
    // Exactly the page is enough.
    WriteResult(std::string(6, 'x'));
    EXPECT_EQ(EmitMergedPage(layer_, u"C:\\merged.raw", 3, 2, false), 0);
}

// The merge component's stand-in called as the plug-in calls it. Its page is 40 x 30 pixels at 72 dpi; the page's
// matrix maps to device pixels, 10 in and 5 down, so its green square of drawing pixels (0, 0) to (10, 10) lies on
// pixels (10, 5) to (20, 15). The form draws a blue band on pixels 15 to 40 across, 0 to 30 down, without a matrix
// (pixels of the resolution from the top-left corner).
class FormMergeComponent : public RootedTest {
protected:
    void SetUp() override
    {
        library_ = dlopen((BinDir() + "/libqvfmerge.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        merge_ = reinterpret_cast<OverlayMergeProc>(dlsym(library_, kOverlayMergeExport));
        ASSERT_NE(merge_, nullptr);
        ASSERT_TRUE(BuildOverlayColorRecord(2, color_));
        BuildOverlayFileRecord(file_);
        OverlayPageValues v;
        v.resolution = 72;
        v.paperWidth = 141;  // 40 pixels at 72 dpi: 141 x 72 / 254 = 39.97
        v.paperLength = 106;
        v.tempFolder = "C:\\Temp";
        ASSERT_TRUE(BuildOverlayPageRecord(v, page_));
        std::string form = "@PJL JOB\r\n%QVRKQ-1.9.1%\n%form%\n" + Ec(2, 'Q', 40 * 25.4f / 72, 30 * 25.4f / 72) +
                           "AK\x02" + std::string("AM\x02\x04\x00\x00\xFF", 7) + Rect(15, 0, 40, 30) + "FBED" + "EB";
        Write(u"C:\\form.rkq", form);
    }
    void TearDown() override
    {
        if (library_) dlclose(library_);
    }

    static std::string F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return {char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
    }
    static std::string I16(int v) { return {char(v >> 8), char(v)}; }
    static std::string Ec(char colour, char code, float width, float length)
    {
        std::string op = {'E', 'c', colour, 1, code};
        if (code == 'Q') op += F32(width) + F32(length);
        return op;
    }
    static std::string Rect(int l, int t, int r, int b) { return "CG" + I16(l) + I16(t) + I16(r) + I16(b); }
    // A page of the page file: its begin in pixels, the matrix, a green square, its ends.
    static std::string Page(char colour, char code = 'Q')
    {
        std::string aa = "Aa" + F32(1) + F32(0) + F32(0) + F32(1) + F32(10) + F32(5);
        return Ec(colour, code, 40, 30) + aa + "AK\x02" + std::string("AM\x02\x04\x00\xFF\x00", 7) +
               Rect(0, 0, 10, 10) + "FBED";
    }
    static void Write(const std::u16string& path, const std::string& bytes)
    {
        std::ofstream(qvp::MapPath(path), std::ios::binary) << bytes;
    }
    static std::string Read(const std::u16string& path)
    {
        std::ifstream in(qvp::MapPath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int Merge(const std::string& page)
    {
        Write(u"C:\\page.bin", page);
        std::vector<uint8_t> work(kOverlayWorkBufferSize);
        return merge_("C:\\page.bin", "C:\\result.raw", color_, file_, page_, work.data(), "C:\\form.rkq");
    }

    void* library_ = nullptr;
    OverlayMergeProc merge_ = nullptr;
    uint8_t color_[kOverlayColorRecordSize];
    uint8_t file_[kOverlayFileRecordSize];
    uint8_t page_[kOverlayPageRecordSize];
};

// A colour page: blue, green, red bytes a pixel, rows top down. Green alone, blue alone, green over blue (black)
// and the paper.
TEST_F(FormMergeComponent, MergesThePageOverTheFormInDevicePixels)
{
    ASSERT_NE(Merge(Page(2)), 0);
    const std::string result = Read(u"C:\\result.raw");
    ASSERT_EQ(result.size(), 40u * 30 * 3);
    const auto bgr = [&](int x, int y) {
        const size_t at = (size_t(y) * 40 + x) * 3;
        return std::vector<int>{uint8_t(result[at]), uint8_t(result[at + 1]), uint8_t(result[at + 2])};
    };
    EXPECT_EQ(bgr(12, 7), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(bgr(30, 20), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(bgr(17, 10), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(bgr(5, 20), (std::vector<int>{255, 255, 255}));
    // Outside the square by its matrix: drawn at (0, 0) without it, the square would cover (5, 3).
    EXPECT_EQ(bgr(5, 3), (std::vector<int>{255, 255, 255}));

    // A counted colour page (16 x 3 + 2) is a colour page; black and white is one byte of ink a pixel: green is
    // a grey of 150 (0.587 x 255), ink 105; blue one of 29, ink 226.
    ASSERT_NE(Merge(Page(50)), 0);
    EXPECT_EQ(Read(u"C:\\result.raw").size(), 40u * 30 * 3);
    ASSERT_NE(Merge(Page(1)), 0);
    const std::string grey = Read(u"C:\\result.raw");
    ASSERT_EQ(grey.size(), 40u * 30);
    EXPECT_EQ(uint8_t(grey[7 * 40 + 12]), 105);
    EXPECT_EQ(uint8_t(grey[20 * 40 + 30]), 226);
    EXPECT_EQ(uint8_t(grey[20 * 40 + 5]), 0);
}

// What the component refuses: records of another size, a page without its size in pixels, two pages, data that
// do not decode, a missing form or page file.
TEST_F(FormMergeComponent, RefusesWhatItCannotMerge)
{
    EXPECT_EQ(Merge(Page(2, 2)), 0);
    EXPECT_EQ(Merge(Page(2) + Page(2)), 0);
    EXPECT_EQ(Merge("Ec\x02"), 0);
    std::vector<uint8_t> work(kOverlayWorkBufferSize);
    Write(u"C:\\page.bin", Page(2));
    EXPECT_EQ(merge_("C:\\page.bin", "C:\\result.raw", color_, file_, page_, work.data(), "C:\\none.rkq"), 0);
    EXPECT_EQ(merge_("C:\\none.bin", "C:\\result.raw", color_, file_, page_, work.data(), "C:\\form.rkq"), 0);
    EXPECT_EQ(merge_(nullptr, "C:\\result.raw", color_, file_, page_, work.data(), "C:\\form.rkq"), 0);
    // Each record checked by its size word.
    for (uint8_t* record : {color_, file_, page_}) {
        const uint8_t kept = record[0];
        record[0] = static_cast<uint8_t>(kept + 1);
        EXPECT_EQ(merge_("C:\\page.bin", "C:\\result.raw", color_, file_, page_, work.data(), "C:\\form.rkq"), 0);
        record[0] = kept;
    }
    EXPECT_NE(merge_("C:\\page.bin", "C:\\result.raw", color_, file_, page_, work.data(), "C:\\form.rkq"), 0);
}

}  // namespace
}  // namespace qvtest
