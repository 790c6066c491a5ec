// Text of the rendering plug-in: glyphs of a document font as cached bitmaps and outlines, glyphs of a
// printer-resident font as runs, the extra rectangles and the marks of red text, written through DrvTextOut into
// jobs of the sample printer and read back with the print-file reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/rkq/Dump.h"
#include "qvplatform/Engine.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "render/draw/Text.h"
#include "render/fonts/DeviceFonts.h"
#include "render/items/DdmItems.h"
#include "render/job/DocumentFlow.h"
#include "render/job/JobState.h"
#include "render/output/BandCompression.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "support/BoxFont.h"
#include "support/OperatorDump.h"
#include "support/PlainJobOptions.h"
#include "support/SamplePrinter.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

using Qvrend::RenderPdev;

uint32_t g_textRedMode = 0;

int TextJobOptions(RenderPdev* pdev, uint32_t version)
{
    qvtest::PlainJobOptions(pdev, version);
    pdev->redTextEmphasis = g_textRedMode;
    return 0;
}

// A page of 200 x 300 mm at 600 dpi, printable everywhere.
int TextJobSetup(RenderPdev* pdev)
{
    Qvrend::PageLayout& l = pdev->job.layout;
    l = {};
    l.paper = {0, 2000, 3000, 2000, 3000, 0, 0, {0, 0}, 0, 0, 0, 0, 0, 0};
    l.outputPaper = l.paper;
    l.resolutionX = l.resolutionY = 600;
    l.paperCode = 2;
    l.inputBin = 1;
    l.paperSize[0] = 200;
    l.paperSize[1] = 300;
    l.orientationCode = 1;
    return 0;
}

const Qvrend::JobSetupServices kTextServices{&TextJobOptions, &TextJobSetup};

using TextOutFn = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX);
constexpr MIX kTextCopyPen = R2_COPYPEN << 8 | R2_COPYPEN;

// A glyph source of one glyph, a box of 9 x 2 font units: at one unit a pixel its bitmap is 9 x 2.
class SmallBoxFont : public qvtest::BoxFont {
public:
    bool Outline(HGLYPH g, qvp::gdi::GlyphOutline* out) override
    {
        using Op = qvp::gdi::GlyphOutline::Op;
        if (g != 1) return BoxFont::Outline(g, out);
        out->ops = {Op::Move, Op::Line, Op::Line, Op::Line, Op::Close};
        out->points = {{0, 0}, {9, 0}, {9, 2}, {0, 2}};
        return true;
    }
};

class TextTest : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        g_textRedMode = 0;
        qvp::SetSetting("screen.systemfonts", "0");
        qvp::SetSetting("clock.fixed", "2026-03-01T10:20:30Z");
        Open();
    }

    void Open()
    {
        qvp::PrintDeviceOptions options;
        options.printer = u"QV Sample";
        options.outputFile = u"C:\\text.out";
        std::string error;
        device_ = qvp::PrintDevice::Open(options, &error);
        ASSERT_NE(device_, nullptr) << error;
        Record()->job.setup = &kTextServices;
    }

    // The device again after the printer's own settings changed, as the printer's properties keep them.
    void OpenWith(const std::string& pairs)
    {
        device_.reset();
        std::string out;
        ASSERT_EQ(qvtest::RunHost(root_.Path(), "settings 'QV Sample' --scope printer " + pairs, &out), 0) << out;
        Open();
    }

    RenderPdev* Record() { return static_cast<Qvrend::COemPDEVUni*>(device_->DevObj()->pdevOEM)->GetRenderPdev(); }

    void StartPage()
    {
        std::string error;
        ASSERT_TRUE(device_->StartDoc(u"Text", &error)) << error;
        ASSERT_TRUE(device_->StartPage(&error)) << error;
    }

    // A font of `pixels` pixels an em over a glyph source.
    qvp::gdi::FontPtr Font(float pixels, std::shared_ptr<qvp::gdi::GlyphSource> source = nullptr)
    {
        if (!source) source = std::make_shared<qvtest::BoxFont>();
        const float s = pixels / 1000.0f;
        return qvp::gdi::MakeFont(source, XFORML{s, 0, 0, -s, 0, 0}, 0, 0, SIZE{600, 600});
    }

    BOOL Text(STROBJ* str, FONTOBJ* font, ULONG rgb, RECTL* extra = nullptr, RECTL* opaque = nullptr,
              BRUSHOBJ* opaqueBrush = nullptr)
    {
        auto fore = qvp::gdi::MakeSolidBrush(rgb, 0);
        auto fn = reinterpret_cast<TextOutFn>(reinterpret_cast<void (*)()>(device_->Hook(INDEX_DrvTextOut)));
        return fn(device_->Surface(), str, font, nullptr, extra, opaque, fore.get(), opaqueBrush, nullptr,
                  kTextCopyPen);
    }

    // The page's operators after its matrix, glyph lines included, without log comments.
    std::vector<std::string> EndAndRead(bool data = false)
    {
        std::string error;
        EXPECT_TRUE(device_->SendPage(&error)) << error;
        EXPECT_TRUE(device_->EndDoc(false, &error)) << error;
        std::vector<std::string> ops;
        bool inPage = false;
        std::istringstream lines(qvtest::DumpFile(qvtest::ReadWholeFile(u"C:\\text.out"), data));
        for (std::string line; std::getline(lines, line);) {
            if (!inPage && line.rfind("Aa ", 0) == 0) {
                inPage = true;
                continue;
            }
            if (line.find("EndPage of Logical") != std::string::npos) inPage = false;
            if (inPage && line.rfind("EP ", 0) != 0) ops.push_back(line);
        }
        return ops;
    }

    static size_t CountPrefix(const std::vector<std::string>& ops, const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& op : ops) n += op.rfind(prefix, 0) == 0;
        return n;
    }
    static std::string Joined(const std::vector<std::string>& ops)
    {
        std::string all;
        for (const std::string& op : ops) all += op + "\n";
        return all;
    }

    std::unique_ptr<qvp::PrintDevice> device_;
};

TEST(TextColors, RedTextIsAHueBandOfStrongMiddleColoursAndNeverAGray)
{
    struct Case {
        uint32_t rgb;
        bool red;
    };
    const Case cases[] = {
        {0xFF0000, true},   // H 0, S 255, L 128
        {0x800000, false},  // dark red: L 64
        {0xFF8080, false},  // light red: L 192
        {0xF00010, true},   // a little blue: H 252, L 120
        {0xF01000, true},   // a little green: H 3
        {0xF03000, true},   // towards orange: H 8, the last red hue
        {0xF03200, false},  // H 9
        {0x0000FF, false},  // blue
        {0x000000, false},  // black, white and the grays have no hue at all
        {0xFFFFFF, false}, {0x808080, false}, {0x010101, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Qvrend::IsRedTextColor(c.rgb), c.red) << std::hex << c.rgb;
    int h = -1, s = -1, l = -1;
    ASSERT_TRUE(Qvrend::TextColorHsl(0xFF0000, &h, &s, &l));
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 255);
    EXPECT_EQ(l, 128);
    EXPECT_FALSE(Qvrend::TextColorHsl(0xFEFEFE, &h, &s, &l));
}

TEST(TextColors, MixCodesBecomeTernaryOperationsWithThePenAsPattern)
{
    EXPECT_EQ(Qvrend::MixToTernary(R2_BLACK), 0x00);
    EXPECT_EQ(Qvrend::MixToTernary(R2_NOT), 0x55);
    EXPECT_EQ(Qvrend::MixToTernary(R2_NOP), 0xAA);
    EXPECT_EQ(Qvrend::MixToTernary(R2_COPYPEN), 0xF0);
    EXPECT_EQ(Qvrend::MixToTernary(R2_WHITE), 0xFF);
    EXPECT_EQ(Qvrend::MixToTernary(R2_COPYPEN + 16), 0xF0);  // taken modulo 16
    EXPECT_EQ(Qvrend::MixToTernary(0), 0xFF);                // 0 is 16
}

TEST(TextColors, DeviceRunsMapTheYenSignForShiftJisAndTheSymbolRangeElsewhere)
{
    uint16_t jis[] = {0x00A5, 0x00A0, 0xF041, 0x0041};
    Qvrend::MapDeviceCodeUnits(128, jis, 4);
    EXPECT_EQ(std::vector<uint16_t>(jis, jis + 4), (std::vector<uint16_t>{0x005C, 0x0020, 0xF041, 0x0041}));
    uint16_t other[] = {0x00A5, 0xF041, 0xEFFF, 0xFFFF};
    Qvrend::MapDeviceCodeUnits(0, other, 4);
    EXPECT_EQ(std::vector<uint16_t>(other, other + 4), (std::vector<uint16_t>{0x00A5, 0x0041, 0xEFFF, 0x0FFF}));
}

// A TrueType font that the printer substitutes: one device run at the glyphs' common advance (600 units at 50
// pixels an em are 30 pixels), the font selected and the text matrix (the em of 50 pixels) sent once.
TEST_F(TextTest, SubstitutedTrueTypeTextIsOneRunAndSelectsItsFontOnce)
{
    StartPage();
    auto font = Font(50);
    auto str = qvp::gdi::MakeLaidOutString(font.get(), u"AVA", {100 * 16, 200 * 16}, false);
    ASSERT_TRUE(Text(str.get(), font.get(), 0x000000));
    ASSERT_TRUE(Text(str.get(), font.get(), 0x000000));
    const std::vector<std::string> ops = EndAndRead();
    EXPECT_EQ(CountPrefix(ops, "DA "), 1u) << Joined(ops);
    EXPECT_EQ(CountPrefix(ops, "Db 50 0 0 -50 0 0"), 1u) << Joined(ops);
    // x, y, one advance (mode byte 1), 30, 6 bytes of codes: A V A.
    EXPECT_EQ(CountPrefix(ops, "DC 100 200 1 30 6 65 86 65"), 2u) << Joined(ops);
    EXPECT_EQ(CountPrefix(ops, "glyph "), 0u) << Joined(ops);
}

// A device font (the sample's second resident font, which has widths for A to C): a character it lacks splits
// the run into device, graphics and device parts, in order; the second call selects nothing again and finds the
// graphics glyph stored.
TEST_F(TextTest, DeviceFontRunsSplitAroundACharacterTheFontLacks)
{
    StartPage();
    auto font = Font(50);
    font->flFontType = FO_TYPE_DEVICE;
    font->iFace = 2;
    const HGLYPH glyphs[] = {1, 1, 1, 1};
    const POINTFIX at[] = {{100 * 16, 1200 * 16},
                           {130 * 16, 1200 * 16},
                           {160 * 16, 1200 * 16},
                           {190 * 16, 1200 * 16}};
    auto str = qvp::gdi::MakePlacedString(font.get(), glyphs, at, u"AB\u4E00C");
    ASSERT_TRUE(Text(str.get(), font.get(), 0x000000));
    ASSERT_TRUE(Text(str.get(), font.get(), 0x000000));
    std::vector<std::string> ops = EndAndRead();
    ops.erase(ops.begin(), std::find_if(ops.begin(), ops.end(), [](const std::string& op) { return op[0] == 'D'; }));
    const std::vector<std::string> expected = {
        "DA 3",  // font number 2 with bit 0
        "Db 50 0 0 -50 0 0",
        "DC 100 1200 1 30 4 65 66",  // A B
        "DL ",                       // the ideograph as graphics: stored, then placed
        "glyph bitmap x=5 y=-35 w=20 h=35 ",
        "DM 160 1200 ",
        "DC 190 1200 1 0 2 67",  // C alone
        "DC 100 1200 1 30 4 65 66",
        "DM 160 1200 ",
        "DC 190 1200 1 0 2 67",
    };
    ASSERT_EQ(ops.size(), expected.size()) << Joined(ops);
    for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ops[i].rfind(expected[i], 0), 0u) << i << "\n" << Joined(ops);
}

// The printer's fonts take a symbol font's private codes by their low bits and a Shift-JIS font's yen sign and
// no-break space as backslash and space.
TEST_F(TextTest, SymbolAndShiftJisFontsGetTheirOwnCodes)
{
    StartPage();
    auto font = Font(50);
    font->flFontType = FO_TYPE_DEVICE;
    font->iFace = 2;
    Qvrend::DeviceFontMetrics(Qvrend::GetPublishedDeviceFont(Record(), 2))->jWinCharSet = SYMBOL_CHARSET;
    auto symbol = qvp::gdi::MakePlacedString(font.get(), std::vector<HGLYPH>{1},
                                             std::vector<POINTFIX>{{100 * 16, 1400 * 16}}, u"\uF041");
    ASSERT_TRUE(Text(symbol.get(), font.get(), 0x000000));
    font->iFace = 4;  // the sample's Shift-JIS font
    ASSERT_EQ(Qvrend::DeviceFontMetrics(Qvrend::GetPublishedDeviceFont(Record(), 4))->jWinCharSet, 128);
    auto jis = qvp::gdi::MakePlacedString(font.get(), std::vector<HGLYPH>{1, 1},
                                          std::vector<POINTFIX>{{100 * 16, 1600 * 16}, {130 * 16, 1600 * 16}},
                                          u"\u00A5\u00A0");
    ASSERT_TRUE(Text(jis.get(), font.get(), 0x000000));
    const std::vector<std::string> ops = EndAndRead();
    EXPECT_EQ(CountPrefix(ops, "DC 100 1400 1 0 2 65"), 1u) << Joined(ops);
    EXPECT_EQ(CountPrefix(ops, "DA 5"), 1u) << Joined(ops);
    EXPECT_EQ(CountPrefix(ops, "DC 100 1600 1 30 4 92 32"), 1u) << Joined(ops);
}

// A font the printer cannot stand in for (not TrueType): at 50 pixels an em (6 points at 600 dpi) its glyphs are
// bitmaps, stored once each and placed by address; at 400 pixels (48 points) they are outlines.
TEST_F(TextTest, DocumentFontGlyphsAreStoredOnceAsBitmapsOrOutlines)
{
    StartPage();
    auto source = std::make_shared<qvtest::BoxFont>();
    auto small = Font(50, source);
    small->flFontType = FO_TYPE_OPENTYPE | FO_CFF;
    auto str = qvp::gdi::MakeLaidOutString(small.get(), u"AVA", {100 * 16, 200 * 16}, false);
    ASSERT_TRUE(Text(str.get(), small.get(), 0x000000));
    auto large = Font(400, source);
    large->flFontType = FO_TYPE_OPENTYPE | FO_CFF;
    auto big = qvp::gdi::MakeLaidOutString(large.get(), u"A", {100 * 16, 800 * 16}, false);
    ASSERT_TRUE(Text(big.get(), large.get(), 0x000000));
    const std::vector<std::string> ops = EndAndRead();
    std::vector<std::string> glyphs;
    for (const std::string& op : ops)
        if (op[0] == 'D' || op.rfind("glyph", 0) == 0) glyphs.push_back(op.substr(0, op.find(" compressed")));
    // A spans 100-500 units and V 0-600, both 700 high: at 0.05 pixels a unit 20 and 30 pixels wide, 35 high.
    ASSERT_EQ(glyphs.size(), 10u) << Joined(ops);
    EXPECT_EQ(glyphs[1], "glyph bitmap x=5 y=-35 w=20 h=35");
    EXPECT_EQ(glyphs[4], "glyph bitmap x=0 y=-35 w=30 h=35");
    const std::string a = glyphs[0].substr(3), v = glyphs[3].substr(3);
    EXPECT_NE(a, v);
    EXPECT_EQ(glyphs[2], "DM 100 200 " + a);
    EXPECT_EQ(glyphs[5], "DM 130 200 " + v);
    EXPECT_EQ(glyphs[6], "DM 160 200 " + a);  // the stored A again
    // The large A: four corners, then start, three lines, close and end.
    EXPECT_EQ(glyphs[7].rfind("DL ", 0), 0u);
    EXPECT_EQ(glyphs[8], "glyph outline float=1 shade=0 bold=0 points=4 types=6");
    EXPECT_EQ(glyphs[9], "DM 100 800 " + glyphs[7].substr(3));
}

// Without glyph memory each glyph is drawn where it stands, every time: a document font by its outline, a
// raster font by its bitmap.
TEST_F(TextTest, WithoutGlyphMemoryGlyphsAreDrawnInPlace)
{
    StartPage();
    Record()->operatorLayer->fontCacheActive = false;
    auto outline = Font(50);
    outline->flFontType = FO_TYPE_OPENTYPE | FO_CFF;
    auto str = qvp::gdi::MakeLaidOutString(outline.get(), u"AA", {100 * 16, 200 * 16}, false);
    ASSERT_TRUE(Text(str.get(), outline.get(), 0x000000));
    auto raster = Font(1000, std::make_shared<SmallBoxFont>());
    raster->flFontType = FO_TYPE_RASTER;
    auto small = qvp::gdi::MakePlacedString(raster.get(), std::vector<HGLYPH>{1},
                                            std::vector<POINTFIX>{{300 * 16, 400 * 16}}, u"A");
    Qvrend::CompressionCodecTable* codec = Record()->job.glyphCodec;
    Record()->job.glyphCodec = nullptr;  // the rows as they are
    const BOOL drawn = Text(small.get(), raster.get(), 0x000000);
    Record()->job.glyphCodec = codec;
    ASSERT_TRUE(drawn);
    const std::vector<std::string> ops = EndAndRead(true);
    std::vector<std::string> glyphs;
    for (const std::string& op : ops)
        if (op[0] == 'D' || op.rfind("glyph", 0) == 0) glyphs.push_back(op);
    // A at 50 pixels an em: (100, 0)-(500, 700) units are 5-25 pixels across and 35 up; placed at x 100 and 130.
    // Compact points are sixty-fourths of a pixel.
    const std::string a =
        "glyph outline float=0 shade=0 bold=0 points=4 types=6 xy=[320,0 1600,0 1600,-2240 320,-2240] flags=[1 2 2 2 5 6]";
    ASSERT_EQ(glyphs.size(), 6u) << Joined(ops);
    EXPECT_EQ(glyphs[0].rfind("DE 100 200 ", 0), 0u) << glyphs[0];
    EXPECT_EQ(glyphs[1], a);
    EXPECT_EQ(glyphs[2].rfind("DE 130 200 ", 0), 0u) << glyphs[2];
    EXPECT_EQ(glyphs[3], glyphs[1]);
    EXPECT_EQ(glyphs[4].rfind("DE 300 400 ", 0), 0u) << glyphs[4];
    EXPECT_EQ(glyphs[5], "glyph bitmap x=0 y=-2 w=9 h=2 compressed=0 bytes=4 rows=[ff80 ff80]");
}

// A bitmap glyph of 9 x 2 pixels: 2 bytes a row, 4 bytes of rows and a record of 24 bytes with 2 fill bytes.
TEST_F(TextTest, ANineByTwoBitmapGlyphIsARecordOf24Bytes)
{
    StartPage();
    auto font = Font(1000, std::make_shared<SmallBoxFont>());
    font->flFontType = FO_TYPE_RASTER;  // bitmaps only
    auto str = qvp::gdi::MakePlacedString(font.get(), std::vector<HGLYPH>{1},
                                          std::vector<POINTFIX>{{100 * 16, 200 * 16}}, u"A");
    // Without the outside codec the rows go out as they are.
    Qvrend::CompressionCodecTable* codec = Record()->job.glyphCodec;
    Record()->job.glyphCodec = nullptr;
    const BOOL drawn = Text(str.get(), font.get(), 0x000000);
    Record()->job.glyphCodec = codec;
    ASSERT_TRUE(drawn);
    std::string error;
    ASSERT_TRUE(device_->SendPage(&error)) << error;
    ASSERT_TRUE(device_->EndDoc(false, &error)) << error;
    std::ifstream in(qvp::MapPath(u"C:\\text.out"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Header 0x00400000 + 24; origin (0, -2) as floats; height 2, width 9, 2 bytes a row, 1; the rows; 0x11 fill.
    const unsigned char record[] = {0x00, 0x40, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                                    0x00, 0x02, 0x00, 0x09, 0x02, 0x01, 0xFF, 0x80, 0xFF, 0x80, 0x11, 0x11};
    EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(record), sizeof record)), std::string::npos);
}

// A stand-in for the outside codec: its answers are the test's, its output two bytes.
int g_codecCompressResult = 0;
uint32_t g_codecLength = 2;
int CodecInit(void*, int32_t, int32_t, int32_t, int32_t) { return 0; }
int CodecCompress(void*, const uint8_t*, int32_t, uint32_t* length)
{
    *length = g_codecLength;
    return g_codecCompressResult;
}
int CodecGet(void*, uint8_t* out)
{
    out[0] = 0x82;  // four copies of the next byte
    out[1] = 0xAB;
    return 0;
}
int CodecFinish(void*) { return 0; }

// The glyph's bitmap goes through the outside codec when its output is smaller; any answer but 0 from the codec,
// not only 1, and an output larger than the rows send the rows as they are.
TEST_F(TextTest, TheOutsideCodecPacksGlyphsOnlyWhenItSucceedsAndSaves)
{
    struct Case {
        int result;
        uint32_t length;
        const char* line;
    } cases[] = {
        {0, 2, "glyph bitmap x=0 y=-2 w=9 h=2 compressed=1 bytes=2 rows=[82ab]"},
        {2, 2, "glyph bitmap x=0 y=-2 w=9 h=2 compressed=0 bytes=4 rows=[ff80 ff80]"},
        {1, 2, "glyph bitmap x=0 y=-2 w=9 h=2 compressed=0 bytes=4 rows=[ff80 ff80]"},
        {0, 5, "glyph bitmap x=0 y=-2 w=9 h=2 compressed=0 bytes=4 rows=[ff80 ff80]"},
    };
    int context = 0;
    Qvrend::CompressionCodecTable codec{};
    codec.codec = &context;
    codec.initBitmap = &CodecInit;
    codec.compressBitmap = &CodecCompress;
    codec.getBitmap = &CodecGet;
    codec.finishBitmap = &CodecFinish;
    auto font = Font(1000, std::make_shared<SmallBoxFont>());
    font->flFontType = FO_TYPE_RASTER;
    auto str = qvp::gdi::MakePlacedString(font.get(), std::vector<HGLYPH>{1},
                                          std::vector<POINTFIX>{{100 * 16, 200 * 16}}, u"A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g_codecCompressResult = c.result;
        g_codecLength = c.length;
        StartPage();
        Qvrend::CompressionCodecTable* bound = Record()->job.glyphCodec;
        Record()->job.glyphCodec = &codec;
        const BOOL drawn = Text(str.get(), font.get(), 0x000000);
        Record()->job.glyphCodec = bound;
        ASSERT_TRUE(drawn);
        const std::vector<std::string> ops = EndAndRead(true);
        EXPECT_EQ(CountPrefix(ops, c.line), 1u) << Joined(ops);
    }
}

// Red text in monochrome prints black, with a light or dark pattern behind it or an underline; extra rectangles
// stop at the first empty one; other colours get no mark.
TEST_F(TextTest, RedTextInMonochromeIsMarkedByEachKindOfEmphasis)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith("OutputColor=Gray"));
    auto font = Font(50);
    auto str = qvp::gdi::MakeLaidOutString(font.get(), u"AVA", {100 * 16, 200 * 16}, false);
    for (uint32_t mode = 1; mode <= 3; ++mode) {
        g_textRedMode = mode;
        StartPage();
        RECTL extra[] = {{10, 20, 30, 40}, {0, 0, 0, 0}, {1, 2, 3, 4}};
        ASSERT_TRUE(Text(str.get(), font.get(), 0x00FF0000, extra));
        ASSERT_TRUE(Text(str.get(), font.get(), 0x000000FF));  // blue: no mark
        const RECTL box = str->rclBkGround;
        const std::vector<std::string> ops = EndAndRead();
        // Black, never red.
        EXPECT_EQ(CountPrefix(ops, "AM 2 4 255 0 0"), 0u) << Joined(ops);
        EXPECT_EQ(CountPrefix(ops, "CG 10 20 30 40"), 1u) << Joined(ops);
        EXPECT_EQ(CountPrefix(ops, "CG 1 2 3 4"), 0u) << Joined(ops);
        const std::string whole = "CG " + std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                                  std::to_string(box.right) + " " + std::to_string(box.bottom);
        if (mode == 3) {
            // Thickness: the box height / 20, rounded; from bottom - t/2 - t%2 to bottom + t/2.
            const LONG t = ((box.bottom - box.top) * 10 / 20 + 5) / 10;
            const std::string line = "CG " + std::to_string(box.left) + " " +
                                     std::to_string(box.bottom - t / 2 - t % 2) + " " + std::to_string(box.right) +
                                     " " + std::to_string(box.bottom + t / 2);
            EXPECT_EQ(CountPrefix(ops, line), 1u) << line << "\n" << Joined(ops);
            EXPECT_EQ(CountPrefix(ops, "AO "), 0u);
        } else {
            EXPECT_EQ(CountPrefix(ops, "AQ 2 2 "), 1u) << Joined(ops);
            EXPECT_EQ(CountPrefix(ops, "FA 1 300"), 1u) << Joined(ops);
            EXPECT_EQ(CountPrefix(ops, "AO 0 0 2 "), 1u) << Joined(ops);
            EXPECT_EQ(CountPrefix(ops, whole), 1u) << whole << "\n" << Joined(ops);
        }
    }
}

TEST_F(TextTest, AFailedJobOrAMissingObjectFailsTheCall)
{
    StartPage();
    auto font = Font(50);
    auto str = qvp::gdi::MakeLaidOutString(font.get(), u"A", {100 * 16, 200 * 16}, false);
    SetLastError(0);
    EXPECT_FALSE(Text(nullptr, font.get(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(Text(str.get(), nullptr, 0));
    Record()->stateFlags |= Qvrend::kStateJobFailed;
    EXPECT_FALSE(Text(str.get(), font.get(), 0));
    Record()->stateFlags &= ~Qvrend::kStateJobFailed;
    std::string error;
    device_->EndDoc(true, &error);
}

// The page operators of each kind of text, rows and points included, compared with the goldens under
// tests/render/draw/golden. QV_UPDATE_GOLDEN=1 rewrites them; each rewritten golden is checked by hand before it
// is committed.
TEST_F(TextTest, GoldenDumpsOfEachKindOfText)
{
    auto box = std::make_shared<qvtest::BoxFont>();
    struct Case {
        const char* golden;
        float pixels;
        FLONG type;  // 0: the font's own (TrueType)
        ULONG face;  // a device font's face
        uint32_t redMode;
        ULONG rgb;
    } cases[] = {
        {"text-bitmaps.txt", 50, FO_TYPE_OPENTYPE | FO_CFF, 0, 0, 0x000000},
        {"text-outlines.txt", 400, FO_TYPE_OPENTYPE | FO_CFF, 0, 0, 0x000000},
        {"text-substituted.txt", 50, 0, 0, 0, 0x000000},
        {"text-device.txt", 50, FO_TYPE_DEVICE, 2, 0, 0x000000},
        {"text-red-light.txt", 50, 0, 0, 1, 0xFF0000},
        {"text-red-dark.txt", 50, 0, 0, 2, 0xFF0000},
        {"text-red-underline.txt", 50, 0, 0, 3, 0xFF0000},
    };
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    bool gray = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // Red text is marked in monochrome: the cases with an emphasis print grey.
        if (c.redMode && !gray) {
            ASSERT_NO_FATAL_FAILURE(OpenWith("OutputColor=Gray"));
            gray = true;
        }
        g_textRedMode = c.redMode;
        StartPage();
        auto font = Font(c.pixels, box);
        if (c.type) font->flFontType = c.type;
        if (c.face) font->iFace = c.face;
        auto str = qvp::gdi::MakeLaidOutString(font.get(), u"AV A\u4E00", {100 * 16, 600 * 16}, false);
        ASSERT_TRUE(Text(str.get(), font.get(), c.rgb));
        std::string dump;
        for (const std::string& op : EndAndRead(true)) dump += op + "\n";
        const std::string golden = qvtest::SourceDir() + "/tests/render/draw/golden/" + c.golden;
        if (update && std::string(update) == "1") {
            std::ofstream(golden, std::ios::binary | std::ios::trunc) << dump;
            continue;
        }
        std::ifstream in(golden, std::ios::binary);
        EXPECT_EQ(dump, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
}

}  // namespace
