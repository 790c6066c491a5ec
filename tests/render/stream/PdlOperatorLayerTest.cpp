/*
 * Drives the operator layer through its public calls and compares the bytes left in an output file
 * with bytes worked out by hand. A fixture owns one stream and one layer; Make replaces both, and
 * Take flushes and returns what was written since the previous Take, so each check sees just its
 * own operators. Tables of cases pair a sequence of calls with its bytes and, in places, with the
 * lines DumpOperators reads back from them. Longer paths and random sequences are compared with
 * bytes built by simple loops or by PlainEncoding. The remaining tests cover refused operators,
 * the cache of sent state and the glyph memory.
 */
#include "render/stream/PdlOperatorLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include "qvplatform/Platform.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"
#include "support/OperatorDump.h"
#include "support/TempRoot.h"

namespace qvtest {
namespace {

using namespace Qvrend;

constexpr uint32_t kOpsVersion = 0x01020008;     // compact glyph addresses, palettes by "AV"
constexpr uint32_t kOpsOldVersion = 0x01010904;  // compact addresses, palettes in the image header

// "41 44 00 02" as bytes; "'AD" puts the two characters.
std::string OpsHex(const std::string& text)
{
    // Words are split at white space, so two adjoining string literals need a space at the join or
    // their border words would run together.
    std::string out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        // A quoted word is copied to its end whatever its length: "'Mincho" gives six bytes. Other
        // words are read as hexadecimal and cut to their low byte; one that is not a number makes
        // std::stoul throw.
        if (word[0] == '\'') out += word.substr(1);
        else out += static_cast<char>(std::stoul(word, nullptr, 16));
    }
    return out;
}

// The four bytes of an f32, most significant first.
std::string OpsF32(float v)
{
    // Shifting the integer image gives the same order on hosts of either byte order. For example
    // 2.5f has the bits 0x40200000 and comes out as 40 20 00 00.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return std::string{static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                       static_cast<char>(bits)};
}

std::string OpsReadFile(const std::string& path)
{
    // Binary mode keeps operator bytes such as 0D and 0A from being translated on platforms that
    // do so. A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds one open output file and one layer writing to it. A test may call Make again at any point
// to go on with an empty file, a fresh cache of sent state and another version or set of options.
class PdlOperatorLayerTest : public RootedTest {
protected:
    void SetUp() override { Make(kOpsVersion); }
    void TearDown() override { Close(); }

    // The ASSERT lines leave only this function, so a test that calls Make itself runs on after a
    // failure, with layer_ possibly null.
    void Make(uint32_t version, uint32_t fontMemory = 0, bool monoCacheOff = false)
    {
        // The old layer and handle have to go first, because the lines below overwrite the members
        // that refer to them.
        Close();
        PdlInitStream(&stream_, nullptr);
        ASSERT_EQ(PdlOpenOutputFile(&stream_, u"C:\\ops.bin"), 0);
        PdlLayerOptions options;
        options.specVersion = version;
        options.fontMemorySize = fontMemory;
        options.monoCacheOff = monoCacheOff;
        layer_ = PdlOpCreateLayer(&stream_, options);
        ASSERT_NE(layer_, nullptr);
        // Take counts from the start of the file again; this relies on opening the path anew
        // leaving the file empty.
        taken_ = 0;
        version_ = version;
    }
    void Close()
    {
        // The layer goes before the file of the stream it writes to. Both members are put back to
        // their empty values, since Make and TearDown both come through here and the second call
        // must not release anything twice.
        PdlOpFree(layer_);
        layer_ = nullptr;
        if (stream_.outputFile != INVALID_HANDLE_VALUE) CloseHandle(stream_.outputFile);
        stream_.outputFile = INVALID_HANDLE_VALUE;
    }
    // The bytes written since the last call.
    std::string Take()
    {
        // Bytes may still be in the stream's buffer, so they are flushed before the file is read.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(PdlFlush(&stream_), 0);
        std::string all = OpsReadFile(qvp::MapPath(u"C:\\ops.bin"));
        // The whole file is read on each call and the part already handed out is cut off. If the
        // file were shorter than taken_, substr would throw std::out_of_range.
        std::string fresh = all.substr(taken_);
        taken_ = all.size();
        return fresh;
    }

    PdlOutputStream stream_{};
    PdlOperatorLayer* layer_ = nullptr;
    // How many bytes of the output file Take has already returned; it must go back to 0 whenever
    // the file is started anew.
    size_t taken_ = 0;
    uint32_t version_ = 0;
};

// One row of a table test: run makes the calls on a fresh layer and bytes is the exact output. The
// dump lines are compared in the golden test; the table of integer and float forms leaves them
// empty and just checks that something was read back.
struct OpsCase {
    const char* name;
    std::function<void(PdlOperatorLayer*)> run;
    std::string bytes;
    std::vector<std::string> dump;
};

// The bytes each sequence of calls leaves, and what the print-file reader makes of them.
TEST_F(PdlOperatorLayerTest, GoldenBytesReadBackByThePrintFileReader)
{
    // 300 bytes exceed what the one-byte length of "EP" can carry, so the text has to arrive as
    // pieces of 255 (FF) and 45 (2D).
    const std::string comment(300, 'x');
    const std::vector<OpsCase> cases = {
        {"line widths 2.0, 2.0, 2.5",
         [](PdlOperatorLayer* l) {
             // The second width equals the one already sent and adds no bytes. Whole values go out
             // as 16 bits with "AD"; 2.5 needs the f32 form "Ad".
             EXPECT_EQ(PdlOpSetLineWidth(l, 2.0f), 0);
             EXPECT_EQ(PdlOpSetLineWidth(l, 2.0f), 0);
             EXPECT_EQ(PdlOpSetLineWidth(l, 2.5f), 0);
         },
         OpsHex("'AD 00 02 'Ad 40 20 00 00"),
         {"AD 2", "Ad 2.5"}},
        {"move then relative lines",
         [](PdlOperatorLayer* l) {
             // Path points are in sixteenths of a pixel: 160 / 16 = 10 (0A) and 320 / 16 = 20
             // (14). The lines then go as differences from the point before: 176 / 16 - 10 = 1 and
             // 0, then 0 and 352 / 16 - 20 = 2.
             EXPECT_EQ(PdlOpMoveTo(l, {160, 320}), 0);
             const PdlPoint p[] = {{176, 320}, {176, 352}};
             EXPECT_EQ(PdlOpPolyLineTo(l, 2, p), 0);
         },
         OpsHex("'BB 00 0A 00 14 'B0 00 02 01 00 00 02"),
         {"BB 10 20", "B0 2 1 0 0 2"}},
        {"relative steps of two and three bytes, both signs",
         [](PdlOperatorLayer* l) {
             EXPECT_EQ(PdlOpMoveTo(l, {0, 0}), 0);
             // The steps sit on the borders of the byte lengths: 64 is the first value needing two
             // bytes, 8191 the last that fits in two, 8192 the first needing three. The last point
             // gives x = -24512 - 8256 = -32768, the lowest step still sent relative, and y =
             // -8192 + 8255 = 63, the highest in one byte.
             const PdlPoint p[] = {{64 * 16, -64 * 16}, {8256 * 16, -8255 * 16}, {-24512 * 16, -8192 * 16}};
             EXPECT_EQ(PdlOpPolyLineTo(l, 3, p), 0);
         },
         OpsHex("'BB 00 00 00 00 'B0 00 03 80 40 C0 40 80 C0 00 FF 7F C2 80 00 3F"),
         {"BB 0 0", "B0 3 64 -64 8192 -8191 -32768 63"}},
        {"a closed subpath leaves the current point unknown",
         [](PdlOperatorLayer* l) {
             const PdlPoint p[] = {{32, 16}};
             EXPECT_EQ(PdlOpBeginPath(l), 0);
             EXPECT_EQ(PdlOpMoveTo(l, {16, 16}), 0);
             EXPECT_EQ(PdlOpPolyLineTo(l, 1, p), 0);
             // Without this call the second line would go out as a relative "B0", its start being
             // known; after it the same point has to be given in absolute form with "BP".
             EXPECT_EQ(PdlOpClosePath(l), 0);
             EXPECT_EQ(PdlOpPolyLineTo(l, 1, p), 0);
             EXPECT_EQ(PdlOpPaintPath(l), 0);
         },
         OpsHex("'BA 'BB 00 01 00 01 'B0 00 01 01 00 'BC 'BP 00 01 00 02 00 01 'BD"),
         {"BA", "BB 1 1", "B0 1 1 0", "BC", "BP 1 2 1", "BD"}},
        {"a step too long for 16 bits late in a run makes the whole run absolute",
         [](PdlOperatorLayer* l) {
             EXPECT_EQ(PdlOpMoveTo(l, {0, 0}), 0);
             // -524288 / 16 = -32768 is itself a valid coordinate, but the step from x = 1 is
             // -32769. The first step alone would fit; still one operator has one form, so both
             // points go out absolute.
             const PdlPoint p[] = {{16, 0}, {-524288, 0}};
             EXPECT_EQ(PdlOpPolyLineTo(l, 2, p), 0);
         },
         OpsHex("'BB 00 00 00 00 'BP 00 02 00 01 00 00 80 00 00 00"),
         {"BB 0 0", "BP 2 1 0 -32768 0"}},
        {"a move to half pixels leaves the current point unknown",
         [](PdlOperatorLayer* l) {
             // 8 sixteenths are half a pixel, which only the f32 form "Bb" can carry. The lines
             // that follow are whole pixels but have no whole starting point, hence "BP".
             EXPECT_EQ(PdlOpMoveTo(l, {8, 8}), 0);
             const PdlPoint p[] = {{16, 16}, {32, 32}};
             EXPECT_EQ(PdlOpPolyLineTo(l, 2, p), 0);
         },
         OpsHex("'Bb 3F 00 00 00 3F 00 00 00 'BP 00 02 00 01 00 01 00 02 00 02"),
         {"Bb 0.5 0.5", "BP 2 1 1 2 2"}},
        {"a clip with a value outside 16 bits",
         [](PdlOperatorLayer* l) {
             // Clip edges are given in whole pixels, unlike path points. 40000 is above 32767, and
             // one such edge turns all four into f32.
             EXPECT_EQ(PdlOpSetClipRect(l, {0, 0, 40000, 100}), 0);
         },
         OpsHex("'Ab 00 00 00 00 00 00 00 00 47 1C 40 00 42 C8 00 00"),
         {"Ab 0 0 40000 100"}},
        {"a colour goes out again after a raster operation",
         [](PdlOperatorLayer* l) {
             const uint8_t grey[] = {0x80};
             EXPECT_EQ(PdlOpSetColor(l, 2, 3, grey), 0);
             // The equal colour is held back here, yet the same call after PdlOpSetRop writes it
             // again: setting the raster operation drops the remembered colour.
             EXPECT_EQ(PdlOpSetColor(l, 2, 3, grey), 0);
             EXPECT_EQ(PdlOpSetRop(l, kPdlRopTernary, 0xCC), 0);
             EXPECT_EQ(PdlOpSetColor(l, 2, 3, grey), 0);
         },
         OpsHex("'AM 02 03 80 'AL 02 00 00 00 CC 'AM 02 03 80"),
         {"AM 2 3 128", "AL 2 204", "AM 2 3 128"}},
        {"a custom dash every time, a plain style once",
         [](PdlOperatorLayer* l) {
             // Style 6 carries its offset and lengths and is repeated even when nothing changed,
             // while plain style 1 is held back the second time. An offset of 0.5 moves the whole
             // operator to the f32 form "Ah", the whole length 2 included.
             const float lengths[] = {3, 1};
             EXPECT_EQ(PdlOpSetDash(l, 6, 0, 2, lengths), 0);
             EXPECT_EQ(PdlOpSetDash(l, 6, 0, 2, lengths), 0);
             EXPECT_EQ(PdlOpSetDash(l, 1, 0, 0, nullptr), 0);
             EXPECT_EQ(PdlOpSetDash(l, 1, 0, 0, nullptr), 0);
             const float half[] = {2};
             EXPECT_EQ(PdlOpSetDash(l, 6, 0.5f, 1, half), 0);
         },
         OpsHex("'AH 06 00 00 02 00 03 00 01 'AH 06 00 00 02 00 03 00 01 'AH 01 "
                "'Ah 06 3F 00 00 00 01 40 00 00 00"),
         {"AH 6 0 2 3 1", "AH 6 0 2 3 1", "AH 1", "Ah 6 0.5 1 2"}},
        {"a raster operation of each kind",
         [](PdlOperatorLayer* l) {
             EXPECT_EQ(PdlOpSetRop(l, kPdlRopMix, 13), 0);
             EXPECT_EQ(PdlOpSetRop(l, kPdlRopTernary, 0xCC), 0);
             // The operator has a kind byte and a 32-bit code, so 0xAACC goes out as 00 00 AA CC
             // and reads back as 43724. The repeat of the same kind and code adds nothing.
             EXPECT_EQ(PdlOpSetRop(l, kPdlRopFourCode, 0xAACC), 0);
             EXPECT_EQ(PdlOpSetRop(l, kPdlRopFourCode, 0xAACC), 0);
         },
         OpsHex("'AL 01 00 00 00 0D 'AL 02 00 00 00 CC 'AL 03 00 00 AA CC"),
         {"AL 1 13", "AL 2 204", "AL 3 43724"}},
        {"a custom page size rounded to tenths",
         [](PdlOperatorLayer* l) {
             // Width and height follow only for size code 'Q' here: 2100.04 becomes 2100.0 and
             // 2100.05 becomes 2100.1. With 'A' in the next call the 5.5 and 6.5 are left out of
             // the bytes.
             EXPECT_EQ(PdlOpSetPageSize(l, 2, 1, 'Q', 2100.04f, 2100.05f), 0);
             EXPECT_EQ(PdlOpSetPageSize(l, 1, 4, 'A', 5.5f, 6.5f), 0);
         },
         OpsHex("'Ec 02 01 51 45 03 40 00") + OpsF32(2100.1f) + OpsHex("'Ec 01 04 41"),
         {"Ec 2 1 81 2100 2100.1", "Ec 1 4 65"}},
        {"a comment of 300 bytes",
         [&](PdlOperatorLayer* l) { EXPECT_EQ(PdlWriteJobLogComment(l->stream, comment.data(), 300), 0); },
         OpsHex("'EP FF") + comment.substr(0, 255) + OpsHex("'EP 2D") + comment.substr(0, 45),
         {"EP 255 \"" + comment.substr(0, 255) + "\"", "EP 45 \"" + comment.substr(0, 45) + "\""}},
    };
    for (const OpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh layer for each case; otherwise a value sent by an earlier case could be held
        // back in a later one, and the bytes would depend on the order of the table.
        Make(kOpsVersion);
        c.run(layer_);
        std::string bytes = Take();
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(DumpOperators(bytes, kOpsVersion), c.dump);
    }
}


// The header keeps the caller's palette pointer, so the array must outlive the header and hold the
// 6 bytes promised here, 2 entries of 3. The 2 data bytes are one index for each pixel of the 2 x
// 1 image.
ImageHeader OpsPaletteImage(const uint8_t* palette)
{
    ImageHeader h;
    h.x = 10;
    h.y = 20;
    h.transform[0] = h.transform[3] = 1;
    h.width = 2;
    h.height = 1;
    h.formatKind = 11;
    h.paletteEntryCount = 2;
    h.paletteByteCount = 6;
    h.palette = palette;
    h.dataByteCount = 2;
    return h;
}

TEST_F(PdlOperatorLayerTest, PalettesGoOutOnceByAVAndInlineAtOlderVersions)
{
    const uint8_t blackWhite[] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
    const uint8_t redBlue[] = {0xFF, 0, 0, 0, 0, 0xFF};
    // The start of a "Cq" header as both versions write it: position, the six matrix values, then
    // width 2 and height 1 as 16-bit numbers.
    const std::string matrix = OpsF32(10) + OpsF32(20) + OpsF32(1) + OpsF32(0) + OpsF32(0) + OpsF32(1) + OpsF32(0) +
                               OpsF32(0) + OpsHex("00 02 00 01");
    // The format byte is 0F (15) instead of the header's 11, because at this version the palette
    // travels in a separate "AV" in front.
    const std::string cq = OpsHex("'Cq") + matrix + OpsHex("01 02 0F 01 08 01 00 00 00 02");

    // Each header is followed by the image's two index bytes, as the raster output writes them.
    const uint8_t pixels[] = {0, 1};
    auto image = [&](const ImageHeader& h) {
        ASSERT_EQ(PdlOpBeginImage(layer_, &h), 0);
        // The header announces 2 data bytes, and the reader takes that many before it looks for
        // the next operator. Leaving them out would make it swallow the start of what follows.
        ASSERT_EQ(PdlWriteBytes(&stream_, 2, pixels), 2);
    };
    const std::string cqData = cq + OpsHex("00 01");
    ImageHeader h = OpsPaletteImage(blackWhite);
    image(h);
    // The format 15 in the output must not show in the caller's header; the same header is used
    // again below and has to still say 11.
    EXPECT_EQ(h.formatKind, 11);
    // The palette is unchanged, so this image adds a "Cq" and no "AV": three images leave two
    // palettes in the stream.
    image(h);
    h.palette = redBlue;
    image(h);
    std::string bytes = Take();
    EXPECT_EQ(bytes, OpsHex("'AV 0B 08 00 02 00 06 00 00 00 FF FF FF") + cqData + cqData +
                         OpsHex("'AV 0B 08 00 02 00 06 FF 00 00 00 00 FF") + cqData);
    const std::string cqLine = "Cq x=10 y=20 m=[1 0 0 1 0 0] w=2 h=1 mask=1 src=2 fmt=15 bpc=8 method=1 bytes=2";
    EXPECT_EQ(DumpOperators(bytes, kOpsVersion),
              (std::vector<std::string>{"AV 11 8 2 6 <6 bytes>", cqLine, cqLine, "AV 11 8 2 6 <6 bytes>", cqLine}));

    // A state reset forgets the palette.
    PdlOpResetState(layer_);
    // The red and blue palette was the last one sent, so without the reset this image would go out
    // without its "AV".
    image(h);
    EXPECT_EQ(Take(), OpsHex("'AV 0B 08 00 02 00 06 FF 00 00 00 00 FF") + cqData);

    // Older streams carry the palette in the header; a mask adds its byte count.
    Make(kOpsOldVersion);
    h.maskFlag = 2;
    h.maskByteCount = 1;
    image(h);
    // maskByteCount promised one byte of mask, which comes after the two index bytes. The header,
    // palette, indexes and mask must then read back as a single operator.
    ASSERT_EQ(PdlWriteByte(&stream_, 0x80), 0);
    bytes = Take();
    EXPECT_EQ(bytes,
              OpsHex("'Cq") + matrix +
                  OpsHex("02 00 00 00 00 01 02 0B 08 00 02 00 06 FF 00 00 00 00 FF 01 08 01 00 00 00 02 00 01 80"));
    EXPECT_EQ(DumpOperators(bytes, kOpsOldVersion).size(), 1u);
}

TEST_F(PdlOperatorLayerTest, GlyphRecordsOfBothKinds)
{
    // 9 pixels take 2 bytes a row, so 2 rows need the 4 bytes given. The record's length field is
    // 0x18 = 24: 18 bytes of header, 4 of rows and the two closing 11 bytes.
    PdlBitmapGlyph bitmap;
    const uint8_t rows[] = {0xFF, 0x80, 0x7F, 0x00};
    bitmap.originX = -1;
    bitmap.originY = 7;
    bitmap.width = 9;
    bitmap.height = 2;
    bitmap.data = rows;
    bitmap.dataLength = 4;
    std::vector<uint8_t> record;
    ASSERT_TRUE(PdlBuildBitmapGlyph(bitmap, &record));
    const std::string bitmapBytes = OpsHex("00 40 00 18 BF 80 00 00 40 E0 00 00 00 02 00 09 02 01 FF 80 7F 00 11 11");
    EXPECT_EQ(std::string(record.begin(), record.end()), bitmapBytes);
    ASSERT_EQ(PdlOpDrawInlineGlyph(layer_, {100, 200}, record), 0);

    // Coded as the compression library codes glyphs: three copies of AA, then five of BB (16 x 4 pixels).
    const uint8_t packed[] = {0x81, 0xAA, 0x83, 0xBB};
    // 16 pixels are 2 bytes a row, 8 bytes for 4 rows, which the 3 + 5 copies fill exactly.
    // dataLength counts the 4 coded bytes, not the 8 they stand for.
    bitmap.width = 16;
    bitmap.height = 4;
    bitmap.data = packed;
    bitmap.dataLength = 4;
    bitmap.compressed = true;
    ASSERT_TRUE(PdlBuildBitmapGlyph(bitmap, &record));
    // The address is sent divided by 64: 0x1000 / 64 = 0x40, which fits the 16 bits of "DL".
    ASSERT_EQ(PdlOpDownloadGlyph(layer_, 0x1000, record), 0);

    PdlOutlineGlyph outline;
    // In sixteenths of a pixel, giving (1, 2) and (3, 2) as f32. The types are packed two to a
    // byte, so 1, 2, 6 become 12 60.
    outline.points = {{16, 32}, {48, 32}};
    outline.types = {1, 2, 6};
    ASSERT_TRUE(PdlBuildOutlineGlyph(outline, &record));
    // The highest address "DL" can name in this form: 0x3FFFC0 / 64 = 0xFFFF.
    ASSERT_EQ(PdlOpDownloadGlyph(layer_, 0x3FFFC0, record), 0);
    // The same points now go out as 16-bit sixty-fourths of a pixel: 16 / 16 x 64 = 64 (00 40) and
    // 48 / 16 x 64 = 192 (00 C0). The record shrinks from 28 bytes to 20.
    outline.floatPoints = false;
    outline.shaded = true;
    ASSERT_TRUE(PdlBuildOutlineGlyph(outline, &record));
    ASSERT_EQ(PdlOpDrawInlineGlyph(layer_, {-5, 0}, record), 0);
    PdlOutlineGlyph extra;
    extra.floatPoints = false;  // the leading points make it f32 all the same
    extra.leadingPoints = true;
    extra.simulatedBold = true;
    // The leading points stand at (12, 12), twice, ahead of the one point given, and bring types
    // 1, 5, 1, 5 with them. The record therefore counts 3 points and 6 types where the caller
    // supplied 1 and 2.
    extra.emPoints = 12;
    extra.points = {{16, 16}};
    extra.types = {1, 6};
    ASSERT_TRUE(PdlBuildOutlineGlyph(extra, &record));
    ASSERT_EQ(PdlOpDownloadGlyph(layer_, 0, record), 0);

    std::string bytes = Take();
    EXPECT_EQ(bytes,
              OpsHex("'DE 00 64 00 C8 01 00 00 00 01") + bitmapBytes +
                  OpsHex("'DL 00 40 02 40 00 18 BF 80 00 00 40 E0 00 00 00 04 00 10 02 01 81 AA 83 BB 11 11") +
                  OpsHex("'DL FF FF 00 20 00 1C 00 02 00 03 3F 80 00 00 40 00 00 00 40 40 00 00 40 00 00 00 "
                         "12 60 22 22") +
                  OpsHex(
                      "'DE FF FB 00 00 01 00 00 00 01 01 00 00 14 00 02 00 03 00 40 00 80 00 C0 00 80 12 60 22 22") +
                  OpsHex("'DL 00 00 38 20 00 24 00 03 00 06 41 40 00 00 41 40 00 00 41 40 00 00 41 40 00 00 "
                         "3F 80 00 00 3F 80 00 00 15 15 16 22"));
    // The bitmap origin reads back as two f32; compressed bytes end with the item that completes the rows.
    EXPECT_EQ(DumpOperators(bytes, kOpsVersion, true),
              (std::vector<std::string>{
                  "DE 100 200 1 0 1",
                  "glyph bitmap x=-1 y=7 w=9 h=2 compressed=0 bytes=4 rows=[ff80 7f00]",
                  "DL 64",
                  "glyph bitmap x=-1 y=7 w=16 h=4 compressed=1 bytes=4 rows=[81aa83bb]",
                  "DL 65535",
                  "glyph outline float=1 shade=0 bold=0 points=2 types=3 xy=[1,2 3,2] flags=[1 2 6]",
                  "DE -5 0 1 0 1",
                  "glyph outline float=0 shade=1 bold=0 points=2 types=3 xy=[64,128 192,128] flags=[1 2 6]",
                  "DL 0",
                  "glyph outline float=1 shade=0 bold=1 points=3 types=6 xy=[12,12 12,12 1,1] flags=[1 5 1 5 1 6]",
              }));
}


// The other operators, each in the form its operands choose; every one reads back whole.
TEST_F(PdlOperatorLayerTest, OperatorsChooseTheIntegerOrTheFloatForm)
{
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    const std::string identityBytes = OpsF32(1) + OpsF32(0) + OpsF32(0) + OpsF32(1) + OpsF32(0) + OpsF32(0);
    const uint8_t grey[] = {0x80};
    const uint8_t rgb[] = {1, 2, 3};
    const uint8_t row[] = {0xF0};
    const uint16_t codes[] = {0x41, 0x42, 0x43};
    const std::vector<OpsCase> cases = {
        {"orientation",
         [](PdlOperatorLayer* l) { EXPECT_EQ(PdlOpSetOrientation(l, 3), 0); },
         OpsHex("'AA 00 00 00 01 00 01 00 00 00 00 00 00"),
         {}},
        {"page matrix once",
         [&](PdlOperatorLayer* l) {
             // Both calls carry equal values, so a single "Aa" is expected.
             EXPECT_EQ(PdlOpSetMatrix(l, identity), 0);
             EXPECT_EQ(PdlOpSetMatrix(l, identity), 0);
         },
         OpsHex("'Aa") + identityBytes,
         {}},
        {"cap, join, miter limits, fill rule, paint mode",
         [](PdlOperatorLayer* l) {
             EXPECT_EQ(PdlOpSetLineCap(l, 2), 0);
             EXPECT_EQ(PdlOpSetLineJoin(l, 3), 0);
             // A whole limit goes out in one byte with "AG" (10 is 0A); 10.5 needs the four bytes
             // of "Ag".
             EXPECT_EQ(PdlOpSetMiterLimit(l, 10), 0);
             EXPECT_EQ(PdlOpSetMiterLimit(l, 10.5f), 0);
             EXPECT_EQ(PdlOpSetFillRule(l, 1), 0);
             EXPECT_EQ(PdlOpSetPaintMode(l, 2), 0);
             EXPECT_EQ(PdlOpSetPaintMode(l, 2), 0);
         },
         OpsHex("'AE 02 'AF 03 'AG 0A 'Ag 41 28 00 00 'AJ 01 'AK 02"),
         {}},
        {"solid pattern, its mono colour once",
         [](PdlOperatorLayer* l) {
             // Each call sends the pattern itself, but the mono colour in front of it only when it
             // differs from the one sent before: one "AQ", two "AO".
             EXPECT_EQ(PdlOpSolidPattern(l, 2, 0x102030), 0);
             EXPECT_EQ(PdlOpSolidPattern(l, 2, 0x102030), 0);
         },
         OpsHex("'AQ 02 02 04 10 20 30 'AO 00 00 00 00 02 04 10 20 30 01 00 08 00 08 BB BB EE EE BB BB EE EE "
                "'AO 00 00 00 00 02 04 10 20 30 01 00 08 00 08 BB BB EE EE BB BB EE EE"),
         {}},
        {"pattern far out, hatch near",
         [&](PdlOperatorLayer* l) {
             // An origin outside 16 bits selects the float form, and there the colour changes too:
             // the grey byte 0x80 is written as the f32 128 / 255. The near hatch below keeps
             // plain colour bytes.
             EXPECT_EQ(PdlOpSetPatternBrush(l, {40000, 0}, 2, 3, grey, 8, 1, row), 0);
             EXPECT_EQ(PdlOpSetHatchBrush(l, {5, 6}, 2, 4, rgb, 6), 0);
             EXPECT_EQ(PdlWriteHatchBrush(l->stream, {-40000, 0}, 1, 3, grey, 1), 0);
         },
         OpsHex("'Ao 47 1C 40 00 00 00 00 00 02 03") + OpsF32(128 / 255.0f) + OpsHex("01 00 08 00 01 F0") +
             OpsHex("'AN 00 05 00 06 02 04 01 02 03 06 'An C7 1C 40 00 00 00 00 00 01 03") + OpsF32(128 / 255.0f) +
             OpsHex("01"),
         {}},
        {"rectangles",
         [](PdlOperatorLayer* l) {
             EXPECT_EQ(PdlOpRectangle(l, {16, 32, 48, 64}), 0);
             // The left edge is 8 / 16 = 0.5, so all four edges go out as f32, although the other
             // three are whole pixels.
             EXPECT_EQ(PdlOpRectangle(l, {8, 32, 48, 64}), 0);
             // This entry takes whole pixels, not sixteenths: 40000 stays 40000, is too large for
             // 16 bits and leads to "Cg" as well.
             EXPECT_EQ(PdlOpRectangleInt(l, {0, 0, 40000, 1}), 0);
         },
         OpsHex("'CG 00 01 00 02 00 03 00 04 'Cg 3F 00 00 00 40 00 00 00 40 40 00 00 40 80 00 00 "
                "'Cg 00 00 00 00 00 00 00 00 47 1C 40 00 3F 80 00 00"),
         {}},
        {"curves",
         [](PdlOperatorLayer* l) {
             const PdlPoint p[] = {{16, 16}, {32, 16}, {48, 32}};
             // The count is in curves, each taking three points from the array. In the second call
             // only the last y, 40 / 16 = 2.5, is not whole, and that makes the entire operator
             // f32.
             EXPECT_EQ(PdlOpBezierTo(l, 1, p), 0);
             const PdlPoint q[] = {{16, 16}, {32, 16}, {48, 40}};
             EXPECT_EQ(PdlOpBezierTo(l, 1, q), 0);
         },
         OpsHex("'BU 00 01 00 01 00 01 00 02 00 01 00 03 00 02 'Bu 00 01 3F 80 00 00 3F 80 00 00 40 00 00 00 "
                "3F 80 00 00 40 40 00 00 40 20 00 00"),
         {}},
        {"1-bit image",
         [&](PdlOperatorLayer* l) {
             PdlMonoImageHeader h;
             h.x = 1;
             h.y = 2;
             h.width = 9;
             h.height = 2;
             h.polarity = 1;
             std::memcpy(h.transform, identity, sizeof identity);
             // Must match the rows exactly: 9 pixels are 2 bytes a row, times 2 rows. The refused
             // operators below include the same size with a length of 2.
             h.length = 4;
             EXPECT_EQ(PdlOpDrawImage(l, h), 0);
             // The four image bytes the header announced; without them the reader could not take
             // the operator as whole.
             EXPECT_EQ(PdlWriteU32(l->stream, 0x01020304), 0);
         },
         OpsHex("'Cp 3F 80 00 00 40 00 00 00 00 09 00 02 01") + identityBytes + OpsHex("00 00 00 04 01 02 03 04"),
         {}},
        {"text matrix and device font once each",
         [&](PdlOperatorLayer* l) {
             EXPECT_EQ(PdlOpSetTextMatrix(l, identity), 0);
             EXPECT_EQ(PdlOpSetTextMatrix(l, identity), 0);
             EXPECT_EQ(PdlOpSetDeviceFont(l, 0x31), 0);
             EXPECT_EQ(PdlOpSetDeviceFont(l, 0x31), 0);
         },
         OpsHex("'Db") + identityBytes + OpsHex("'DA 00 31"),
         {}},
        {"glyph runs",
         [&](PdlOperatorLayer* l) {
             const float twelve = 12, twelveAndHalf = 12.5f, almostTen = 10.00001f;
             EXPECT_EQ(PdlOpDrawGlyphs(l, {10, 20}, 2, codes, 0, &twelve), 0);
             EXPECT_EQ(PdlOpDrawGlyphs(l, {10, 20}, 2, codes, 0, &twelveAndHalf), 0);
             // Mode 1 takes an advance between neighbouring glyphs, so 3 codes need 2 values.
             // 10.00001 is close enough to 10 to be sent as the integer 00 0A, while 11.5 in the
             // next run forces f32.
             const float whole[] = {almostTen, 11};
             EXPECT_EQ(PdlOpDrawGlyphs(l, {10, 20}, 3, codes, 1, whole), 0);
             const float fraction[] = {10, 11.5f};
             EXPECT_EQ(PdlOpDrawGlyphs(l, {10, 20}, 3, codes, 1, fraction), 0);
             // A single glyph has no neighbour and so no advances: the count goes out as 0 and the
             // null pointer is accepted.
             EXPECT_EQ(PdlOpDrawGlyphs(l, {10, 20}, 1, codes, 1, nullptr), 0);
         },
         OpsHex("'DC 00 0A 00 14 01 00 0C 00 04 00 41 00 42 "
                "'Dc 41 20 00 00 41 A0 00 00 01 41 48 00 00 00 04 00 41 00 42 "
                "'DD 00 0A 00 14 02 00 02 00 0A 00 0B 00 06 00 41 00 42 00 43 "
                "'Dd 41 20 00 00 41 A0 00 00 02 00 02 41 20 00 00 41 38 00 00 00 06 00 41 00 42 00 43 "
                "'DD 00 0A 00 14 02 00 00 00 02 00 41"),
         {}},
        {"stored glyphs placed",
         [](PdlOperatorLayer* l) {
             // Compact addresses are in units of 64 bytes: 0x80 becomes 2. In the next call x =
             // 40000 makes both coordinates f32, while the address keeps its 16 bits.
             EXPECT_EQ(PdlOpSetFont(l, 1, 2, 0x80), 0);
             EXPECT_EQ(PdlOpSetFont(l, 40000, 2, 0x3FFFC0), 0);
         },
         OpsHex("'DM 00 01 00 02 00 02 'Dm 47 1C 40 00 40 00 00 00 FF FF"),
         {}},
        {"resolution and duplex once each",
         [](PdlOperatorLayer* l) {
             EXPECT_EQ(PdlOpSetResolution(l, 600), 0);
             EXPECT_EQ(PdlOpSetResolution(l, 600), 0);
             EXPECT_EQ(PdlOpSetPrintMode(l, 1, 2), 0);
             EXPECT_EQ(PdlOpSetPrintMode(l, 1, 2), 0);
         },
         OpsHex("'FA 01 02 58 'FH 01 02"),
         {}},
        {"print mode flags once each",
         [](PdlOperatorLayer* l) {
             EXPECT_EQ(PdlOpSetAiFlag(l, 1), 0);
             EXPECT_EQ(PdlOpSetAiFlag(l, 1), 0);
             EXPECT_EQ(PdlOpSetPageModes(l, true, true), 0);
             EXPECT_EQ(PdlOpSetPageModes(l, true, true), 0);
             // The two flags share one byte, the first as value 1 and the second as 4. Turning off
             // just the first changes 05 to 04, and the operator goes out again.
             EXPECT_EQ(PdlOpSetPageModes(l, false, true), 0);
         },
         OpsHex("'AI 01 'FF 05 'FF 04"),
         {}},
        {"resident font by name",
         [](PdlOperatorLayer* l) {
             PdlFontNameRecord r;
             r.style = 2;
             r.sizeCode = 'Q';
             // Sizes are in tenths: 100 and 50 are written as the f32 values 10 and 5. The name
             // goes out with its count of 6 characters in front.
             r.width = 100;
             r.height = 50;
             EXPECT_EQ(PdlOpSelectFontByName(l, r, u"Mincho"), 0);
         },
         OpsHex("'Eg 00 06 'Mincho") + identityBytes + OpsHex("02 51") + OpsF32(10) + OpsF32(5),
         {}},
    };
    for (const OpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(kOpsVersion);
        c.run(layer_);
        std::string bytes = Take();
        EXPECT_EQ(bytes, c.bytes);
        // The lines themselves are not compared here; the check is that the reader got something
        // out of the bytes.
        EXPECT_FALSE(DumpOperators(bytes, kOpsVersion).empty());
    }

    // Up to version 1.8.0 a stored glyph takes its full address.
    Make(0x01010800);
    // 0x400000 is beyond the compact form, which the test of refused operators rejects, but here
    // it fits as the four bytes 00 40 00 00.
    EXPECT_EQ(PdlOpSetFont(layer_, 1, 2, 0x400000), 0);
    EXPECT_EQ(Take(), OpsHex("'DI 00 01 00 02 00 40 00 00"));
}

// An operator its operands cannot carry is refused before its first byte: nothing reaches the stream.
TEST_F(PdlOperatorLayerTest, RefusedOperatorsLeaveNothing)
{
    const uint8_t colour[] = {1, 2, 3};
    const uint16_t codes[1] = {0x41};
    const float advance = 1;
    std::vector<uint8_t> record(8, 0);
    // 32,768 codes take 65,536 bytes, one more than the 16-bit byte count of a glyph run can hold.
    std::vector<uint16_t> many(32768, 0x41);
    PdlMonoImageHeader image;
    image.width = 9;
    image.height = 2;
    // Rows of 9 pixels take 2 bytes, so 2 rows need 4 bytes and this length is refused.
    image.length = 2;
    const std::vector<std::pair<const char*, std::function<int()>>> refused = {
        {"orientation 5", [&] { return PdlOpSetOrientation(layer_, 5); }},
        {"colour space 5", [&] { return PdlOpSetColor(layer_, 2, 5, colour); }},
        {"ternary code of 16 bits", [&] { return PdlOpSetRop(layer_, kPdlRopTernary, 0xCCCC); }},
        {"mix code 17", [&] { return PdlOpSetRop(layer_, kPdlRopMix, 17); }},
        {"raster kind 4", [&] { return PdlOpSetRop(layer_, 4, 1); }},
        {"mono slot 3", [&] { return PdlOpSetMonoColors(layer_, 1, 4, 3, colour); }},
        {"dash of 256 lengths", [&] { return PdlOpSetDashInt(layer_, 6, 0, 256, nullptr); }},
        {"dash style 0", [&] { return PdlOpSetDash(layer_, 0, 0, 0, nullptr); }},
        {"compact address 0x400000", [&] { return PdlOpSetFont(layer_, 0, 0, 0x400000); }},
        {"compact address off the 64 grid", [&] { return PdlOpSetFont(layer_, 0, 0, 0x1001); }},
        {"download at 0x400000", [&] { return PdlOpDownloadGlyph(layer_, 0x400000, record); }},
        {"run of no glyphs",
         [&] {
             return PdlOpDrawGlyphs(layer_, {0, 0}, 0, codes, 0, &advance);
         }},
        {"run of 32,768 glyphs",
         [&] {
             return PdlOpDrawGlyphs(layer_, {0, 0}, 32768, many.data(), 0, &advance);
         }},
        {"u8 value 256", [&] { return PdlOpWriteTypedValue(layer_, 2, 256); }},
        {"u16 value 0x10000", [&] { return PdlOpWriteTypedValue(layer_, 4, 0x10000); }},
        {"u24 value 0x1000000", [&] { return PdlOpWriteTypedValue(layer_, 0, 0x1000000); }},
        {"typed value of type 15", [&] { return PdlOpWriteTypedValue(layer_, 15, 0); }},
        {"image brush far out",
         [&] {
             // The image brush does not switch to f32 for an origin outside 16 bits as the pattern
             // brush does; it is refused.
             return PdlOpSetImageBrush(layer_, {40000, 0}, 2, 4, 8, 1, 1, 1, 3, colour);
         }},
        {"image brush short of data",
         [&] {
             // The image is 2 pixels wide and 1 high with 3 bytes a pixel, so it needs 6 bytes but
             // is given 3.
             return PdlOpSetImageBrush(layer_, {0, 0}, 2, 4, 8, 2, 1, 1, 3, colour);
         }},
        {"colour mode 4", [&] { return PdlOpSetPageSize(layer_, 4, 1, 'A', 0, 0); }},
        // Counted colour pages are 16 x n + 2 only.
        {"colour byte 0x33", [&] { return PdlOpSetPageSize(layer_, 0x33, 1, 'A', 0, 0); }},
        {"colour byte 0x102", [&] { return PdlOpSetPageSize(layer_, 0x102, 1, 'A', 0, 0); }},
        {"custom size without a number", [&] { return PdlOpSetPageSize(layer_, 1, 1, 'Q', NAN, 1); }},
        {"resolution 40000", [&] { return PdlOpSetResolution(layer_, 40000); }},
        {"1-bit image of the wrong length", [&] { return PdlOpDrawImage(layer_, image); }},
        {"hatch 8",
         [&] {
             return PdlOpSetHatchBrush(layer_, {0, 0}, 2, 4, colour, 8);
         }},
    };
    for (const auto& [name, call] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), -1);
        // Take flushes first, so bytes of a half-written operator waiting in the buffer would show
        // up here as well.
        EXPECT_EQ(Take(), "");
    }

    // A glyph outside any sheet is skipped, its record with it.
    EXPECT_EQ(PdlOpDrawInlineGlyph(layer_, {40000, 0}, record), kPdlGlyphNotSent);
    // Positions are whole pixels here, and -32769 is one below the lowest 16-bit value.
    EXPECT_EQ(PdlOpDrawInlineGlyph(layer_, {0, -32769}, record), kPdlGlyphNotSent);
    PdlGlyphTableEntry entry;
    entry.position = {0, 70000};
    EXPECT_EQ(PdlWriteGlyphTable(&stream_, entry), kPdlGlyphNotSent);
    EXPECT_EQ(Take(), "");

    // Records the header cannot describe.
    std::vector<uint8_t> rows(255 * 1100, 0);
    PdlBitmapGlyph bitmap;
    bitmap.data = rows.data();
    // The record keeps the bytes of a row in a single byte (the 02 in the 9-pixel record above),
    // so 255 is the limit.
    bitmap.width = 2041;  // 256 bytes a row
    bitmap.height = 1;
    bitmap.dataLength = 256;
    EXPECT_FALSE(PdlBuildBitmapGlyph(bitmap, &record));
    bitmap.width = 2040;  // 255 bytes a row, but a record above 18 bits of length
    bitmap.height = 1100;
    bitmap.dataLength = 255 * 1100;
    EXPECT_FALSE(PdlBuildBitmapGlyph(bitmap, &record));
    bitmap.dataLength = 255 * 1100 - 1;
    EXPECT_FALSE(PdlBuildBitmapGlyph(bitmap, &record));
    PdlOutlineGlyph outline;
    outline.floatPoints = false;
    // In sixteenths: 8192 / 16 = 512 pixels, times 64 is 32,768, one more than a signed 16-bit
    // number holds.
    outline.points = {{8192, 0}};  // 32,768 sixty-fourths
    outline.types = {1, 6};
    EXPECT_FALSE(PdlBuildOutlineGlyph(outline, &record));
    // 8191 / 16 x 64 = 32,764 fits, so the refusal now comes from type 16, which is too large for
    // the four bits a type gets.
    outline.points = {{8191, 0}};
    outline.types = {1, 16};
    EXPECT_FALSE(PdlBuildOutlineGlyph(outline, &record));
    // The vector still held a record built earlier or its starting bytes; a refused build has to
    // leave it empty, so that a caller cannot send old contents by mistake.
    EXPECT_TRUE(record.empty());
}

TEST_F(PdlOperatorLayerTest, LongPathsAreSplitWithoutCuttingTheirCounts)
{
    // 70,000 lines between x = 0 and x = 1 pixel: two "B0", the second going on from the last point.
    std::vector<PdlPoint> zigzag;
    std::string expected = OpsHex("'BB 00 00 00 00 'B0 FF FF");
    for (int i = 1; i <= 70000; ++i) {
        // x is 1 for odd i and 0 for even i, so the steps alternate between +1 (byte 01) and -1
        // (byte 41, the sign being 0x40).
        zigzag.push_back({16 * (i % 2), 0});
        // Point 65,536 is the first that no longer fits the 16-bit count. 70,000 - 65,535 = 4,465
        // = 0x1171 points are left, and they go on relative without a new move.
        if (i == 65536) expected += OpsHex("'B0 11 71");
        expected += OpsHex(i % 2 ? "01 00" : "41 00");
    }
    ASSERT_EQ(PdlOpMoveTo(layer_, {0, 0}), 0);
    ASSERT_EQ(PdlOpPolyLineTo(layer_, zigzag.size(), zigzag.data()), 0);
    std::string bytes = Take();
    EXPECT_EQ(bytes, expected);
    std::vector<std::string> dump = DumpOperators(bytes, kOpsVersion);
    ASSERT_EQ(dump.size(), 3u);
    // rfind with position 0 can only match at the start, so this tests the beginning of a very
    // long line.
    EXPECT_EQ(dump[1].rfind("B0 65535 1 0 -1 0 ", 0), 0u);
    EXPECT_EQ(dump[2].rfind("B0 4465 -1 0 1 0 ", 0), 0u);

    // Half pixels: "Bp" of 65,535 points and of 1.
    std::vector<PdlPoint> halves(65536, PdlPoint{8, 8});
    ASSERT_EQ(PdlOpPolyLineTo(layer_, halves.size(), halves.data()), 0);
    bytes = Take();
    // Each run has 2 bytes of operator and 2 of count, then 8 bytes a point for two f32 values.
    ASSERT_EQ(bytes.size(), 4 + 65535 * 8 + 4 + 8u);
    EXPECT_EQ(bytes.substr(0, 4), OpsHex("'Bp FF FF"));
    EXPECT_EQ(bytes.substr(4 + 65535 * 8, 4), OpsHex("'Bp 00 01"));

    // 65,536 curves: three runs of 21,845 and one of 1.
    std::vector<PdlPoint> curves(65536 * 3, PdlPoint{16, 16});
    ASSERT_EQ(PdlOpBezierTo(layer_, 65536, curves.data()), 0);
    bytes = Take();
    size_t at = 0;
    // Runs are limited by points although the count is in curves: 21,845 x 3 = 65,535. 21,845 is
    // 0x5555, hence the 55 55, and three such runs leave one curve over.
    for (int run : {21845, 21845, 21845, 1}) {
        ASSERT_EQ(bytes.substr(at, 4), OpsHex("'BU") + OpsHex(run == 1 ? "00 01" : "55 55"));
        // A whole-pixel curve has three points of two 16-bit values each, 12 bytes.
        at += 4 + static_cast<size_t>(run) * 12;
    }
    EXPECT_EQ(at, bytes.size());
}

// The bytes of paths and glyph runs as the format gives them, built one field at a time.
struct PlainEncoding {
    std::string bytes;
    bool known = false;  // a current point in whole pixels
    // In whole pixels, whereas the points passed to Move and Lines are in sixteenths. It may serve
    // as the base of relative steps only while known is true.
    PdlPoint current{};

    // Both conditions are needed: 8 is half a pixel, and 40000 * 16 is a whole pixel but does not
    // fit 16 bits.
    static bool Whole(int32_t v) { return v % 16 == 0 && v / 16 >= -32768 && v / 16 <= 32767; }
    // Takes 64 bits so that the difference of two coordinates cannot overflow before it is tested.
    static bool Fits(int64_t v) { return v >= -32768 && v <= 32767; }
    void U16(int64_t v) { bytes += {static_cast<char>(v >> 8), static_cast<char>(v)}; }
    void Var(int32_t v)
    {
        // Negating as unsigned also holds for the lowest int32_t, whose magnitude has no signed
        // counterpart.
        const uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        // The first byte holds 6 bits of magnitude and each further byte 7, so the limits are 2^6,
        // 2^13, 2^20 and 2^27.
        const int n = m < 0x40 ? 1 : m < 0x2000 ? 2 : m < 0x100000 ? 3 : m < 0x8000000 ? 4 : 5;
        for (int i = 0; i < n; ++i) {
            const int shift = 7 * (n - 1 - i);
            // In the first byte 0x40 marks a negative value; in any byte 0x80 says that another
            // follows. 8192 = 0x2000 takes three bytes: 80, then 0x40 with the mark as C0, then
            // 00. -8191 takes two: 3F with both marks is FF, then 7F.
            uint32_t b = i == 0 ? ((m >> shift) & 0x3F) | (v < 0 ? 0x40 : 0) : (m >> shift) & 0x7F;
            bytes += static_cast<char>(i < n - 1 ? b | 0x80 : b);
        }
    }
    void Move(PdlPoint p)
    {
        // A move to a fraction of a pixel leaves current as it was, but known turns false and the
        // next run of lines cannot be relative.
        known = Whole(p.x) && Whole(p.y);
        bytes += known ? "BB" : "Bb";
        if (known) U16(p.x / 16), U16(p.y / 16), current = {p.x / 16, p.y / 16};
        else bytes += OpsF32(p.x / 16.0f) + OpsF32(p.y / 16.0f);
    }
    void Lines(const std::vector<PdlPoint>& points)
    {
        // One form holds for the whole run, so the points are all looked at before the first byte
        // is written. Runs must stay within 65,535 points, as the count is not split here.
        bool whole = true, relative = known;
        PdlPoint at = current;
        for (const PdlPoint& p : points) {
            whole = whole && Whole(p.x) && Whole(p.y);
            relative = relative && Fits(p.x / 16 - int64_t{at.x}) && Fits(p.y / 16 - int64_t{at.y});
            // The division drops fractions, but a point with a fraction has already turned whole
            // false, and then the relative form is not chosen.
            at = {p.x / 16, p.y / 16};
        }
        bytes += !whole ? "Bp" : relative ? "B0" : "BP";
        U16(static_cast<int64_t>(points.size()));
        for (const PdlPoint& p : points) {
            if (!whole) bytes += OpsF32(p.x / 16.0f) + OpsF32(p.y / 16.0f);
            else if (relative) Var(p.x / 16 - current.x), Var(p.y / 16 - current.y);
            else U16(p.x / 16), U16(p.y / 16);
            current = {p.x / 16, p.y / 16};
        }
        // An absolute run in whole pixels makes the point known again, so the next run may be
        // relative.
        known = whole;
    }
    void Glyphs(PdlPoint at, const std::vector<uint16_t>& codes, float advance)
    {
        // The order matters: trunc(advance) == advance is false for a not-a-number value, so the
        // conversion to int64_t, undefined for it, is never reached. -0.0 passes and is written as
        // 00 00.
        const bool integer = Fits(at.x) && Fits(at.y) && std::trunc(advance) == advance && Fits(int64_t(advance));
        bytes += integer ? "DC" : "Dc";
        if (integer) U16(at.x), U16(at.y);
        else bytes += OpsF32(static_cast<float>(at.x)) + OpsF32(static_cast<float>(at.y));
        bytes += '\x01';
        if (integer) U16(static_cast<int64_t>(advance));
        else bytes += OpsF32(advance);
        // The count is in bytes, two for each code.
        U16(static_cast<int64_t>(codes.size() * 2));
        for (uint16_t c : codes) U16(c);
    }
};

// Random paths and glyph runs, drawn into the output file and recorded into a spool file, give the bytes of
// the plain encoding: steps of one to five bytes, blocks with one point that needs a longer step, half
// pixels or a coordinate outside 16 bits, and runs of 1 to 20 codes with whole, fractional, out-of-range and
// not-a-number advances and positions. Every loop of path steps that this processor runs is taken in turn.
TEST_F(PdlOperatorLayerTest, PathsAndGlyphRunsGiveThePlainEncoding)
{
    std::mt19937 random(4049);
    // Standard libraries may draw different numbers from the same seed. That does no harm: the
    // expected bytes and the calls come from the same draws.
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Filled once while the calls are being made up, then compared with each replay of those
    // calls.
    PlainEncoding plain;
    std::vector<std::function<int(PdlOperatorLayer*)>> calls;
    for (int op = 0; op < 400; ++op) {
        const int kind = pick(0, 9);
        if (kind == 0) {
            // One move in ten is shifted by half a pixel in x, which leaves the lines after it
            // without a known starting point.
            const PdlPoint p{pick(-2000, 2000) * 16 + (pick(0, 9) == 0 ? 8 : 0), pick(-2000, 2000) * 16};
            plain.Move(p);
            calls.push_back([p](PdlOperatorLayer* l) { return PdlOpMoveTo(l, p); });
        } else if (kind <= 6) {
            std::vector<PdlPoint> points;
            const int n = pick(0, 3) == 0 ? pick(1, 10) : pick(30, 300);
            // 63 is the largest step in one byte and 8191 the largest in two; the other two reach
            // into three bytes.
            const int reach = std::array<int, 4>{63, 8191, 20000, 32767}[pick(0, 3)];
            PdlPoint at = plain.current;
            for (int i = 0; i < n; ++i) {
                const int odd = pick(0, 400);
                // Clamping keeps the walk inside 16 bits, so an ordinary point is whole and its
                // step fits. Only the odd points below break the relative form.
                at.x = std::clamp(at.x + pick(-reach, reach), -32768, 32767);
                at.y = std::clamp(at.y + pick(-63, 63), -32768, 32767);
                PdlPoint p{at.x * 16, at.y * 16};
                if (odd == 0) p.x += 8;                                                  // half a pixel
                if (odd == 1) p.y = 40000 * 16;                                          // beyond 16 bits
                // The walk goes on from the far side, as at.x follows the jump. The two kinds
                // above change only the point, so the next one returns to the old track.
                if (odd == 2) p.x = (at.x >= 0 ? -32768 : 32767) * 16, at.x = p.x / 16;  // a step beyond 16 bits
                points.push_back(p);
            }
            plain.Lines(points);
            calls.push_back(
                [points](PdlOperatorLayer* l) { return PdlOpPolyLineTo(l, points.size(), points.data()); });
        } else {
            std::vector<uint16_t> codes(static_cast<size_t>(pick(1, 20)));
            for (uint16_t& c : codes) c = static_cast<uint16_t>(pick(0, 0xFFFF));
            // 32767 and -32768 are the ends of the integer form and 40000 lies outside it. The
            // last value is not a number, and its four FF bytes must come through unchanged.
            const std::array<float, 9> advances{12.0f, 32767.0f, -32768.0f,
                                                -3.0f, 0.0f,     -0.0f,
                                                0.5f,  40000.0f, std::bit_cast<float>(0xFFFFFFFFu)};
            const float advance = advances[pick(0, 8)];
            const PdlPoint at{pick(0, 5) == 0 ? 40000 : pick(-32768, 32767), pick(0, 4000)};
            plain.Glyphs(at, codes, advance);
            // Captured by value because the calls run after this loop iteration has ended;
            // &advance points at the copy inside the lambda.
            calls.push_back([at, codes, advance](PdlOperatorLayer* l) {
                return PdlOpDrawGlyphs(l, at, static_cast<int>(codes.size()), codes.data(), 0, &advance);
            });
        }
    }

    // The chosen loop stays in force beyond this test. A destructor puts the widest one back even
    // when an ASSERT returns early.
    struct RestoreLoop {
        ~RestoreLoop() { PdlUseStepLoop(PdlWidestStepLoop()); }
    } restore;
    for (PdlStepLoop loop : {PdlStepLoop::Plain, PdlStepLoop::Avx2, PdlStepLoop::Avx512}) {
        // The call answers with the loop now in use; a different answer means the processor lacks
        // the one asked for, and it is skipped.
        if (PdlUseStepLoop(loop) != loop) {
            std::printf("this processor does not run step loop %d\n", static_cast<int>(loop));
            continue;
        }
        SCOPED_TRACE(static_cast<int>(loop));
        // The expected bytes begin without a known current point, so what the previous pass left
        // in the layer must be forgotten. Take then discards anything written before the calls.
        ASSERT_EQ(PdlOpResetState(layer_), 0);
        (void)Take();
        for (const auto& call : calls) ASSERT_EQ(call(layer_), 0);
        EXPECT_TRUE(Take() == plain.bytes);
    }

    PdlOutputStream recorded{};
    PdlInitStream(&recorded, nullptr);
    // In this mode the operators go to the spool file, between the start and the finish of a
    // segment item, instead of an output file.
    recorded.outputMode = kPdlModePrinter;
    PdlLayerOptions options;
    options.specVersion = kOpsVersion;
    PdlOperatorLayer* layer = PdlOpCreateLayer(&recorded, options);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(PdlStartSegmentSet(&recorded, 0, 1), 0);
    ASSERT_EQ(PdlStartSegmentItem(&recorded, 0), 0);
    for (const auto& call : calls) ASSERT_EQ(call(layer), 0);
    ASSERT_EQ(PdlFinishSegmentItem(&recorded), 0);
    std::string bytes(recorded.spool.size, '\0');
    // The spool position stands after the last write, so it goes back to the start before the
    // bytes are read.
    ASSERT_EQ(SpoolFileSeek(&recorded.spool, 0), 0);
    ASSERT_EQ(SpoolFileRead(&recorded.spool, bytes.data(), recorded.spool.size), static_cast<int>(bytes.size()));
    EXPECT_TRUE(bytes == plain.bytes);
    // The layer is freed while the stream it refers to is still whole; the segment set and the
    // stream follow.
    PdlOpFree(layer);
    EXPECT_EQ(PdlEndSegmentSet(&recorded), 0);
    PdlResetStream(&recorded);
}

TEST_F(PdlOperatorLayerTest, CacheSendsChangesOnlyWhileValid)
{
    const uint8_t rgb[] = {1, 2, 3};
    const uint8_t pixel[] = {9, 8, 7};
    ASSERT_EQ(PdlOpSetImageBrush(layer_, {0, 0}, 2, 4, 8, 1, 1, 1, 3, pixel), 0);
    ASSERT_EQ(PdlOpSetImageBrush(layer_, {0, 0}, 2, 4, 8, 1, 1, 1, 3, pixel), 0);
    const std::string brush = OpsHex("'AP 00 00 00 00 02 04 08 00 01 00 01 01 00 00 00 03 09 08 07");
    EXPECT_EQ(Take(), brush);
    // A colour replaces the brush in the printer: the same brush goes out again.
    ASSERT_EQ(PdlOpSetColor(layer_, 2, 4, rgb), 0);
    ASSERT_EQ(PdlOpSetImageBrush(layer_, {0, 0}, 2, 4, 8, 1, 1, 1, 3, pixel), 0);
    EXPECT_EQ(Take(), OpsHex("'AM 02 04 01 02 03") + brush);

    ASSERT_EQ(PdlOpSetMonoColors(layer_, 1, 4, 1, rgb), 0);
    ASSERT_EQ(PdlOpSetMonoColors(layer_, 1, 4, 1, rgb), 0);
    EXPECT_EQ(Take(), OpsHex("'AQ 01 01 04 01 02 03"));

    // While the cache is not valid every setter sends.
    layer_->state.valid = 0;
    ASSERT_EQ(PdlOpSetMonoColors(layer_, 1, 4, 1, rgb), 0);
    ASSERT_EQ(PdlOpSetLineWidth(layer_, 1), 0);
    ASSERT_EQ(PdlOpSetLineWidth(layer_, 1), 0);
    layer_->state.valid = 1;
    ASSERT_EQ(PdlOpSetLineWidth(layer_, 1), 0);
    EXPECT_EQ(Take(), OpsHex("'AQ 01 01 04 01 02 03 'AD 00 01 'AD 00 01"));

    // A failed operator leaves the cache as it was and goes out at the next call.
    stream_.outputMode = kPdlModeClosed;
    // Had the failed call recorded width 3, the repeat below would be taken as already sent and
    // the printer would keep width 1.
    EXPECT_EQ(PdlOpSetLineWidth(layer_, 3), -1);
    stream_.outputMode = kPdlModeFile;
    ASSERT_EQ(PdlOpSetLineWidth(layer_, 3), 0);
    EXPECT_EQ(Take(), OpsHex("'AD 00 03"));

    // A reset forgets what was sent, the duplex mode and resolution included.
    ASSERT_EQ(PdlOpSetPrintMode(layer_, 0, 2), 0);
    PdlOpResetState(layer_);
    ASSERT_EQ(PdlOpSetPrintMode(layer_, 0, 2), 0);
    // Width 3 was the last one sent, before the reset; it goes out again only because the reset
    // dropped it.
    ASSERT_EQ(PdlOpSetLineWidth(layer_, 3), 0);
    EXPECT_EQ(Take(), OpsHex("'FH 00 02 'FH 00 02 'AD 00 03"));

    // With setting item 1343 on the mono colours go out every time.
    Make(kOpsVersion, 0, /*monoCacheOff=*/true);
    ASSERT_EQ(PdlOpSetMonoColors(layer_, 1, 4, 1, rgb), 0);
    ASSERT_EQ(PdlOpSetMonoColors(layer_, 1, 4, 1, rgb), 0);
    EXPECT_EQ(Take(), OpsHex("'AQ 01 01 04 01 02 03 'AQ 01 01 04 01 02 03"));
}

TEST_F(PdlOperatorLayerTest, GlyphMemoryThroughTheLayer)
{
    Make(kOpsVersion, 1000);
    EXPECT_EQ(layer_->fontCacheCapacity, 960u);
    EXPECT_EQ(PdlOpFindGlyph(layer_, 0x41, 3, 0x21), 0xFFFFFFFFu);
    // The last argument 0 only asks for the place and 1 takes it, so both calls give the same
    // address: 100 rounds up to 128, and 960 - 128 = 832.
    EXPECT_EQ(PdlOpLookupFontCache(layer_, 0x41, 3, 0x21, 100, 0), 832u);
    EXPECT_EQ(PdlOpLookupFontCache(layer_, 0x41, 3, 0x21, 100, 1), 832u);
    EXPECT_EQ(PdlOpFindGlyph(layer_, 0x41, 3, 0x21), 832u);
    // 960 bytes would fill the memory completely, and a glyph must be smaller than the capacity.
    EXPECT_EQ(PdlOpLookupFontCache(layer_, 0x42, 3, 0x21, 960, 0), 0xFFFFFFFFu);
    // A state reset forgets the glyphs along with the text state.
    PdlOpResetState(layer_);
    EXPECT_EQ(PdlOpFindGlyph(layer_, 0x41, 3, 0x21), 0xFFFFFFFFu);
    // Getting 832 again shows that the reset gave the room back and did not just hide the glyph.
    ASSERT_EQ(PdlOpLookupFontCache(layer_, 0x41, 3, 0x21, 100, 1), 832u);
    PdlOpResetFontCache(layer_);
    EXPECT_EQ(PdlOpFindGlyph(layer_, 0x41, 3, 0x21), 0xFFFFFFFFu);

    // A job's layer: its version from setting item 8205 (the colour model's default here), glyph addresses
    // from the job's own version.
    RenderPdev* pdev = CreateRenderPdev(nullptr, nullptr);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(PdlOpCreate(pdev, 1000), nullptr);  // no stream yet
    pdev->dataStream = &stream_;
    // This older version decides the address form, while the layer's own specVersion comes from
    // the setting; the two checks below keep them apart.
    pdev->specVersion = 0x01010800;
    pdev->operatorLayer = PdlOpCreate(pdev, 1000);
    ASSERT_NE(pdev->operatorLayer, nullptr);
    EXPECT_EQ(pdev->operatorLayer->specVersion, 0x01020008u);
    EXPECT_FALSE(pdev->operatorLayer->compactAddresses);
    EXPECT_EQ(pdev->operatorLayer->fontCacheCapacity, 960u);
    FreeRenderPdev(pdev);  // with the layer (the leak check would see it otherwise)

    // Setting item 1343 leaves the job without glyph memory.
    Make(kOpsVersion, 1000, /*monoCacheOff=*/true);
    // The same request gave 832 above; with this option there is no room even though a size of
    // 1000 was passed.
    EXPECT_EQ(PdlOpLookupFontCache(layer_, 0x41, 3, 0x21, 100, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace qvtest
