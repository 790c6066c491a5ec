// The print-file reader over hand-built streams: the job frame, one table of operators per opcode family in
// both forms, image headers, glyph records, and truncated or inconsistent inputs with their offsets.
#include <sstream>

#include "host/rkq/Dump.h"
#include "support/RkqBuilder.h"

namespace {

using qvtest::RkqBuilder;

// Dumps a byte buffer through DumpStream and splits the text into lines. `error` must point at a
// string, since it is cleared and then filled here. A failed read still returns the lines written
// before the fault, so callers have to look at `error` themselves.
std::vector<std::string> StreamDumpLines(const std::vector<uint8_t>& bytes, std::string* error,
                                         qvrkq::DumpOptions options = {})
{
    std::ostringstream out;
    // Several tests pass the same string to more than one call; without the clear, the message of
    // an earlier failure could be taken for one of this call.
    error->clear();
    qvrkq::DumpStream(bytes.data(), bytes.size(), options, out, error);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    // getline drops the newline, so a final newline does not add an empty last line that the
    // expected lists would have to carry.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of the operators between "EA" and "EB" of a job made of `body`.
std::vector<std::string> BodyLines(const std::function<void(RkqBuilder&)>& body, qvrkq::DumpOptions options = {})
{
    // The body is wrapped in a whole job because the reader wants identification lines and the
    // "EA" ... "EB" frame around the operators.
    RkqBuilder b;
    b.BeginJob();
    body(b);
    b.EndJob();
    std::string error;
    std::vector<std::string> lines = StreamDumpLines(b.bytes, &error, options);
    // An EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value.
    // After a read error the function goes on and returns what it can find.
    EXPECT_EQ(error, "");
    // Whole lines are compared, so this depends on BeginJob writing a frame that dumps as exactly
    // "EA 144". The end is the first line equal to "EB"; a body that wrote its own "EB" would have
    // its expected lines cut there.
    auto first = std::find(lines.begin(), lines.end(), "EA 144");
    auto last = std::find(lines.begin(), lines.end(), "EB");
    // With a marker absent, `first + 1` could step past the end of the vector, so an empty list is
    // returned and the comparison in the caller fails instead.
    if (first == lines.end() || last == lines.end()) return {};
    // The range starts after "EA 144" and stops before "EB", as the end iterator is exclusive. An
    // empty body gives an empty list.
    return {first + 1, last};
}

// One row of an operator table: what to write and the dump lines it must give. A body may write
// several operators in a row, which also shows that the reader consumed exactly the operands of
// the one before; a byte too many or too few would misplace the next opcode.
struct OpCase {
    const char* name;
    std::function<void(RkqBuilder&)> body;
    std::vector<std::string> lines;
};

// Compares with EXPECT, so one wrong row does not hide the rows after it; the row's name tells
// which one failed.
void ExpectCases(const std::vector<OpCase>& cases)
{
    for (const OpCase& c : cases) EXPECT_EQ(BodyLines(c.body), c.lines) << c.name;
}

TEST(RkqStreamTest, JobFrameLinesAreSplitAndEscaped)
{
    RkqBuilder b;
    // The "\r\n" ending shows that lines are split at "\n" alone: the "\r" stays in the line and
    // is dumped as an escape. "EB" is written by hand in place of EndJob so that the test can
    // append a trailer of its own.
    b.BeginJob("\x1b%-12345X@PJL SET A=\"x\\y\"\r\n@PJL COMMENT \t\x01\xff\n").Op("EB");
    b.Text("\x1b%-12345X@PJL INFO\n@PJL EOJ\n");
    std::string error;
    // In header and trailer lines the backslash and control bytes are escaped but the double quote
    // is not. Text operands, which are dumped inside quotes, escape the quote as well (see "EH"
    // and "EP" below).
    EXPECT_EQ(StreamDumpLines(b.bytes, &error),
              (std::vector<std::string>{"header \\e%-12345X@PJL SET A=\"x\\\\y\"\\r",
                                        "header @PJL COMMENT \\t\\x01\\xff", "id %QVRKQ-2.0.24%",
                                        "id %WINNT-a.0,RKQDRV-6906.1%", "EA 144", "EB",
                                        "trailer \\e%-12345X@PJL INFO", "trailer @PJL EOJ"}));
    EXPECT_EQ(error, "");
    // No job-control header at all: the file starts with the first identification line.
    RkqBuilder bare;
    bare.BeginJob("").Op("EB");
    EXPECT_EQ(StreamDumpLines(bare.bytes, &error).front(), "id %QVRKQ-2.0.24%");
}

TEST(RkqStreamTest, GraphicsStateOperators)
{
    ExpectCases({
        {"AA", [](RkqBuilder& b) { b.Op("AA").I16(0).I16(-1).I16(-1).I16(0).I16(0).I16(0); }, {"AA 0 -1 -1 0 0 0"}},
        {"Aa",
         [](RkqBuilder& b) {
             // Floats are expected in their short decimal form: 0.24f must come out as 0.24, not
             // as the nearest binary value 0.23999999...
             b.Matrix("Aa", {0.24f, 0, 0, -0.24f, 0, 841.89f});
         },
         {"Aa 0.24 0 0 -0.24 0 841.89"}},
        {"AB/Ab",
         [](RkqBuilder& b) {
             // Both ends of the signed 16-bit range, to catch an operand read as unsigned. The
             // 40000 in the float form below lies outside that range.
             b.Op("AB").I16(0).I16(0).I16(-32768).I16(32767);
             b.Op("Ab").F32(0).F32(0).F32(40000).F32(100);
         },
         {"AB 0 0 -32768 32767", "Ab 0 0 40000 100"}},
        {"AD/Ad", [](RkqBuilder& b) { b.Op("AD").I16(2).Op("Ad").F32(2.5f); }, {"AD 2", "Ad 2.5"}},
        {"AE AF AG Ag",
         [](RkqBuilder& b) { b.Op("AE").U8(2).Op("AF").U8(3).Op("AG").U8(10).Op("Ag").F32(1.5f); },
         {"AE 2", "AF 3", "AG 10", "Ag 1.5"}},
        {"AH solid and custom",
         [](RkqBuilder& b) {
             b.Op("AH").U8(1);
             // Style 6 carries a width, a count byte and that many lengths: count 2, then 4 and 2.
             // Style 1 above has nothing after it, so a reader that expected a list there would
             // swallow this opcode.
             b.Op("AH").U8(6).I16(1).U8(2).I16(4).I16(2);
             b.Op("Ah").U8(6).F32(0.5f).U8(1).F32(3.25f);
         },
         {"AH 1", "AH 6 1 2 4 2", "Ah 6 0.5 1 3.25"}},
        {"AI AJ AK AL",
         [](RkqBuilder& b) { b.Op("AI").U8(1).Op("AJ").U8(2).Op("AK").U8(3).Op("AL").U8(2).U32(0xCCCC); },
         {"AI 1", "AJ 2", "AK 3", "AL 2 52428"}},
        {"AM gray and RGB",
         [](RkqBuilder& b) {
             // The byte before the components is the colour space and fixes their number: 3 is
             // followed by one value, 4 by three.
             b.Op("AM").U8(2).U8(3).U8(128);
             b.Rgb("AM", 1, 255, 0, 16);
         },
         {"AM 2 3 128", "AM 1 4 255 0 16"}},
        {"AN/An",
         [](RkqBuilder& b) {
             // Colour components follow the form of the operator: bytes in "AN", a float in "An"
             // (0.5). The last operand is a byte in both.
             b.Op("AN").I16(-3).I16(4).U8(2).U8(4).U8(1).U8(2).U8(3).U8(6);
             b.Op("An").F32(40000).F32(0).U8(2).U8(3).F32(0.5f).U8(1);
         },
         {"AN -3 4 2 4 1 2 3 6", "An 40000 0 2 3 0.5 1"}},
        {"AO/Ao",
         [](RkqBuilder& b) {
             // The pattern has no stored byte count; its size follows from width and height. 9
             // pixels need 2 bytes a row, times 2 rows gives 4 bytes. In "Ao" 8 x 1 gives 1 byte.
             b.Op("AO").I16(0).I16(0).U8(2).U8(4).U8(0).U8(0).U8(255).U8(1).I16(9).I16(2).Bytes(
                 {0xBB, 0x80, 0xEE, 0x00});
             b.Op("Ao").F32(0.5f).F32(0).U8(2).U8(3).F32(1).U8(1).I16(8).I16(1).Bytes({0x55});
         },
         {"AO 0 0 2 4 0 0 255 1 9 2 <4 bytes>", "Ao 0.5 0 2 3 1 1 8 1 <1 bytes>"}},
        {"AP",
         [](RkqBuilder& b) {
             // Unlike the pattern above, this block stores its length, which must agree with the
             // size: 2 x 1 pixels of 3 bytes are 6.
             b.Op("AP").I16(1).I16(2).U8(2).U8(4).U8(8).I16(2).I16(1).U8(1).U32(6).Bytes({1, 2, 3, 4, 5, 6});
         },
         {"AP 1 2 2 4 8 2 1 1 6 <6 bytes>"}},
        {"AQ AR", [](RkqBuilder& b) { b.Op("AQ").U8(2).U8(2).U8(3).U8(0).Op("AR"); }, {"AQ 2 2 3 0", "AR"}},
        {"AV",
         [](RkqBuilder& b) {
             b.Op("AV").U8(11).U8(8).I16(2).U16(6).Bytes({0, 0, 0, 255, 255, 255});
         },
         {"AV 11 8 2 6 <6 bytes>"}},
    });
}

TEST(RkqStreamTest, PathOperatorsAndVariableLengthIntegers)
{
    ExpectCases({
        {"moves and lines",
         [](RkqBuilder& b) {
             b.Op("BA").Op("BB").I16(10).I16(20).Op("Bb").F32(0.5f).F32(0.5f);
             // The count is in points, not numbers: 2 points are four 16-bit values.
             b.Op("BP").U16(2).I16(1).I16(2).I16(-3).I16(4);
             b.Op("Bp").U16(1).F32(1.25f).F32(-2);
             b.Op("BC").Op("BD");
         },
         {"BA", "BB 10 20", "Bb 0.5 0.5", "BP 2 1 2 -3 4", "Bp 1 1.25 -2", "BC", "BD"}},
        // The examples of the variable-length integer, written byte by byte: 5, -5, 100, -100, 10000, 63,
        // 64, -64, 8191, 8192, and one of 5 bytes.
        {"B0",
         [](RkqBuilder& b) {
             // In the first byte, bit 7 says that more bytes follow, bit 6 is the sign and 6 bits
             // are value; later bytes hold 7 value bits each, highest first. So 80 CE 10 is 0, 78,
             // 16, or 78 * 128 + 16 = 10000. 63 is the largest value that fits one byte and 8191
             // the largest for two. The count 6 stands for six pairs, so 12 integers follow.
             b.Op("B0").U16(6).Bytes({0x05, 0x45, 0x80, 0x64, 0xC0, 0x64, 0x80, 0xCE, 0x10, 0x3F, 0x80, 0x40, 0xC0,
                                      0x40, 0xBF, 0x7F, 0x80, 0xC0, 0x00, 0xC1, 0x80, 0x80, 0x80, 0x00, 0x00});
         },
         {"B0 6 5 -5 100 -100 10000 63 64 -64 8191 8192 -268435456 0"}},
        {"the first vints of the edge case",
         [](RkqBuilder& b) {
             b.Op("B0").U16(2).Bytes({0x01, 0x00, 0x00, 0x02});
         },
         {"B0 2 1 0 0 2"}},
        {"BU/Bu",
         [](RkqBuilder& b) {
             // One counted item is three points, so a count of 1 takes six coordinates.
             b.Op("BU").U16(1).I16(1).I16(2).I16(3).I16(4).I16(5).I16(6);
             b.Op("Bu").U16(1).F32(0.5f).F32(1).F32(1.5f).F32(2).F32(2.5f).F32(3);
         },
         {"BU 1 1 2 3 4 5 6", "Bu 1 0.5 1 1.5 2 2.5 3"}},
    });
}

TEST(RkqStreamTest, ShapeAndTextOperators)
{
    ExpectCases({
        {"CG Cg Cc",
         [](RkqBuilder& b) {
             b.Op("CG").I16(1).I16(2).I16(3).I16(4).Op("Cg").F32(0.1f).F32(2).F32(3).F32(4);
             b.Op("Cc").F32(10).F32(20).F32(5).F32(5).F32(0).F32(360);
         },
         {"CG 1 2 3 4", "Cg 0.1 2 3 4", "Cc 10 20 5 5 0 360"}},
        {"Cp",
         [](RkqBuilder& b) {
             // The length in front of the data must match the 9 x 2 stencil: 2 bytes a row, 2
             // rows, 4 bytes.
             b.Op("Cp").F32(1).F32(2).U16(9).U16(2).U8(1).F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(4).Bytes(
                 {1, 2, 3, 4});
         },
         {"Cp 1 2 9 2 1 1 0 0 1 0 0 4 <4 bytes>"}},
        {"DA Db",
         [](RkqBuilder& b) {
             b.Op("DA").I16(0x31).Matrix("Db", {1, 0, 0, 1, 0, 0});
         },
         {"DA 49", "Db 1 0 0 1 0 0"}},
        {"DC/Dc one advance",
         [](RkqBuilder& b) {
             // The number before the codes is a byte length, and is dumped as such: 4 bytes are
             // the two codes 65 and 66. Code 0x8140 below prints as 33088, so codes must be read
             // as unsigned.
             b.Op("DC").I16(100).I16(200).U8(1).I16(12).U16(4).U16('A').U16('B');
             b.Op("Dc").F32(1).F32(2).U8(1).F32(12.5f).U16(2).U16(0x8140);
         },
         {"DC 100 200 1 12 4 65 66", "Dc 1 2 1 12.5 2 33088"}},
        {"DD/Dd advances",
         [](RkqBuilder& b) {
             // With 16-bit codes there is one advance fewer than codes: 6 bytes are 3 codes with 2
             // advances, and in "Dd" 4 bytes are 2 codes with 1.
             b.Op("DD").I16(0).I16(0).U8(2).U16(2).I16(10).I16(11).U16(6).U16(1).U16(2).U16(3);
             b.Op("Dd").F32(0).F32(0).U8(2).U16(1).F32(0.25f).U16(4).U16(7).U16(8);
         },
         {"DD 0 0 2 2 10 11 6 1 2 3", "Dd 0 0 2 1 0.25 4 7 8"}},
        // A text of its own: an advance per character and the text's bytes, a double-byte character as one code.
        {"Dd text",
         [](RkqBuilder& b) {
             b.Op("Dd").F32(0).F32(0).U8(2).U16(3).F32(1).F32(2).F32(3).U16(3).Bytes({'A', 'B', 'C'});
             // Three bytes but two characters, matching the two advances: 82 A0 joins into 0x82A0
             // = 33440 and 'A' stays 65. The dumped length remains the byte count 3.
             b.Op("Dd").F32(0).F32(0).U8(2).U16(2).F32(9).F32(8).U16(3).Bytes({0x82, 0xA0, 'A'});
         },
         {"Dd 0 0 2 3 1 2 3 3 65 66 67", "Dd 0 0 2 2 9 8 3 33440 65"}},
        {"DI Di DM Dm",
         [](RkqBuilder& b) {
             b.Op("DI").I16(1).I16(2).U32(0x400000).Op("Di").F32(40000).F32(2).U32(64);
             b.Op("DM").I16(-1).I16(2).U16(0xFFFF).Op("Dm").F32(0.5f).F32(2).U16(1);
         },
         {"DI 1 2 4194304", "Di 40000 2 64", "DM -1 2 65535", "Dm 0.5 2 1"}},
    });
}

TEST(RkqStreamTest, JobAndPageOperators)
{
    ExpectCases({
        {"Ec with a paper code and a custom size",
         [](RkqBuilder& b) {
             b.PageSetup(2, 1, 5);
             // Paper code 'Q' (81) is followed by a width and a height as floats; code 5 above has
             // no size after it.
             b.PageSetup(0x32, 4, 'Q', 2100.1f, 297);
         },
         {"Ec 2 1 5", "Ec 50 4 81 2100.1 297"}},
        {"EE EH EJ EF",
         [](RkqBuilder& b) {
             // The stored length counts raw bytes, before escaping: M, quote and backslash are 3,
             // though the dump shows five characters between its quotes.
             b.Op("EE").U16(5).Text("FORM1").Op("EH").U16(1).U16(3).Text("M\"\\").Op("EJ").U8(2).U8(0x50).Op("EF");
         },
         {"EE 5 \"FORM1\"", "EH 1 3 \"M\\\"\\\\\"", "EJ 2 80", "EF"}},
        {"Eg with and without a size",
         [](RkqBuilder& b) {
             b.Op("Eg").U16(2).Text("F1").F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U8(0);
             b.Op("Eg").U16(1).Text("G").F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U8(2).U8('Q').F32(21).F32(29.7f);
         },
         {"Eg 2 \"F1\" 1 0 0 1 0 0 0", "Eg 1 \"G\" 1 0 0 1 0 0 2 81 21 29.7"}},
        {"EP", [](RkqBuilder& b) { b.Op("EP").U8(4).Text("\"a\x1b\""); }, {"EP 4 \"\\\"a\\e\\\"\""}},
        {"F family",
         [](RkqBuilder& b) {
             b.Op("FA").U8(1).I16(600).Op("FB").Op("FC").Op("FE").U8(17).Op("FF").U8(5).Op("FH").U8(1).U8(2).Op("ED");
         },
         {"FA 1 600", "FB", "FC", "FE 17", "FF 5", "FH 1 2", "ED"}},
    });
}

TEST(RkqStreamTest, BlocksAsHexWithData)
{
    qvrkq::DumpOptions options;
    // Blocks then print as hex digits in place of the "<2 bytes>" placeholder.
    options.data = true;
    EXPECT_EQ(BodyLines(
                  [](RkqBuilder& b) {
                      b.Op("AV").U8(10).U8(8).I16(2).U16(2).Bytes({0x0A, 0xF0});
                  },
                  options),
              (std::vector<std::string>{"AV 10 8 2 2 0af0"}));
}

TEST(RkqStreamTest, ImageHeaders)
{
    RkqBuilder::Image rgb;
    rgb.x = 10;
    rgb.y = 20.5f;
    rgb.m[0] = 0.5f;
    rgb.width = 2;
    rgb.height = 1;
    rgb.data = {1, 2, 3, 4, 5, 6};
    RkqBuilder::Image indexed;
    // A width of 9 at 1 bit takes 2 bytes a row, so data and mask are 4 bytes each for 2 rows. The
    // dump gives the palette in entries: 6 bytes of RGB are pal=2.
    indexed.width = 9;
    indexed.height = 2;
    indexed.format = 11;
    indexed.bpc = 1;
    indexed.palette = {0, 0, 0, 255, 255, 255};
    indexed.data = {0xFF, 0x80, 0x00, 0x00};
    indexed.mask = {0xFF, 0xFF, 0x00, 0x80};
    RkqBuilder::Image maskOnly;
    maskOnly.width = 3;
    maskOnly.height = 1;
    // Without source pixels the format, depth and byte count are expected as 0, and the mask alone
    // carries the 3 pixels in one byte.
    maskOnly.source = false;
    maskOnly.mask = {0xE0};
    EXPECT_EQ(BodyLines([&](RkqBuilder& b) {
                  b.ImageOp(rgb).ImageOp(indexed).ImageOp(maskOnly);
                  // Format 15 has no palette in its own header and relies on one sent earlier, so
                  // this operator has to come before the last image. Without it the reader reports
                  // an error, as the "kind 15 without AV" case shows.
                  b.Op("AV").U8(10).U8(8).I16(2).U16(2).Bytes({0, 255});
                  RkqBuilder::Image sent = indexed;
                  sent.format = 15;
                  sent.mask.clear();
                  b.ImageOp(sent);
              }),
              (std::vector<std::string>{
                  "Cq x=10 y=20.5 m=[0.5 0 0 1 0 0] w=2 h=1 mask=1 src=2 fmt=4 bpc=8 method=1 bytes=6",
                  "Cq x=0 y=0 m=[1 0 0 1 0 0] w=9 h=2 mask=2 src=2 fmt=11 bpc=1 method=1 bytes=4 pal=2 maskbytes=4",
                  "Cq x=0 y=0 m=[1 0 0 1 0 0] w=3 h=1 mask=2 src=1 fmt=0 bpc=0 method=1 bytes=0 maskbytes=1",
                  "AV 10 8 2 2 <2 bytes>",
                  "Cq x=0 y=0 m=[1 0 0 1 0 0] w=9 h=2 mask=1 src=2 fmt=15 bpc=1 method=1 bytes=4"}));
}

TEST(RkqStreamTest, PixelsCrcCoversTheStoredRows)
{
    // CRC-32 of the bytes 01 02 03 04 05 06 is 0x81f67724 (the common CRC-32 of zlib and PNG).
    RkqBuilder::Image rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.data = {1, 2, 3, 4, 5, 6};
    qvrkq::DumpOptions options;
    options.pixels = true;
    EXPECT_EQ(BodyLines([&](RkqBuilder& b) { b.ImageOp(rgb); }, options),
              (std::vector<std::string>{
                  "Cq x=0 y=0 m=[1 0 0 1 0 0] w=2 h=1 mask=1 src=2 fmt=4 bpc=8 method=1 bytes=6 pixels=81f67724"}));
}

TEST(RkqStreamTest, GlyphRecords)
{
    qvrkq::DumpOptions options;
    // The expected glyph lines below show row bytes and point coordinates, so the dump runs with
    // data output on. Outline coordinates appear as stored: a point at 1 prints as 64 in the
    // 16-bit form.
    options.data = true;
    EXPECT_EQ(
        BodyLines(
            [](RkqBuilder& b) {
                // A 9 x 2 bitmap: 4 bytes of rows, a record of 24 bytes (18 + 4 rounded up to a multiple of 4).
                b.Op("DE").I16(5).I16(6).U8(1).I16(0).I16(1).BitmapGlyph(-2, 13, 9, 2, {0xFF, 0x80, 0x41, 0x00});
                // 16 x 4 compressed: a run of two FF and one of six 00 (4 of 8 bytes), then two fill bytes 0x11
                // that must not be read as an item.
                b.Op("DE").I16(0).I16(0).U8(1).I16(0).I16(1).BitmapGlyph(0, 0, 16, 4, {0x80, 0xFF, 0x84, 0x00}, true);
                // Outline with i16 points in sixty-fourths: a triangle 1, 2, 2, 5, 6.
                b.Op("DH").U32(0x1000).OutlineGlyph(false, 0, {0, 0, 1, 0, 0, 1}, {1, 2, 2, 5, 6});
                // Outline with f32 points, shaded, bold, with the two extra points and flags in front.
                b.Op("DL").U16(3).OutlineGlyph(true, 0x01000000u | 0x38000000u, {12, 12, 12, 12, 0.5f, 0.5f, 2, 0.5f},
                                               {1, 5, 1, 5, 1, 2, 5, 6});
            },
            options),
        (std::vector<std::string>{
            "DE 5 6 1 0 1", "glyph bitmap x=-2 y=13 w=9 h=2 compressed=0 bytes=4 rows=[ff80 4100]", "DE 0 0 1 0 1",
            "glyph bitmap x=0 y=0 w=16 h=4 compressed=1 bytes=4 rows=[80ff8400]", "DH 4096",
            "glyph outline float=0 shade=0 bold=0 points=3 types=5 xy=[0,0 64,0 0,64] flags=[1 2 2 5 6]", "DL 3",
            "glyph outline float=1 shade=1 bold=1 points=4 types=8 xy=[12,12 12,12 0.5,0.5 2,0.5] flags=[1 5 1 5 1 2 5 6]"}));
}

// Each input is a job whose body is built by `body`; the reader must stop at `offset` (from the body's start,
// which follows "EA") with a reason that contains `reason`.
struct BadCase {
    const char* name;
    std::function<void(RkqBuilder&)> body;
    // Where the faulty item starts, not where reading gave up. For "CG" with two operands and one
    // odd byte it is 6: opcode 2 plus two operands of 2.
    size_t offset;
    const char* reason;
    // False for inputs that are cut short: the bytes EndJob appends would otherwise be read as the
    // operands that are meant to be absent.
    bool endJob = true;
};

TEST(RkqStreamTest, TruncatedAndInconsistentInputsNameTheOffset)
{
    const std::vector<uint8_t> bitmapRows = {0xFF, 0x80, 0x41, 0x00};
    const std::vector<BadCase> cases = {
        {"unknown opcode", [](RkqBuilder& b) { b.Op("AD").I16(1).Op("Zz"); }, 4, "unknown opcode 0x5A7A"},
        {"operand past the end", [](RkqBuilder& b) { b.Op("CG").I16(1).I16(2).U8(0); }, 6, "runs past the end",
         false},
        {"opcode cut in half", [](RkqBuilder& b) { b.U8('A'); }, 0, "opcode runs past the end", false},
        {"count that does not fit", [](RkqBuilder& b) { b.Op("BP").U16(60000).I16(1).I16(2); }, 4, "counted operands",
         false},
        {"vint longer than 5 bytes",
         [](RkqBuilder& b) {
             // Five bytes that each announce another one; the fault is placed at the start of the
             // integer, 2 bytes of opcode plus 2 of count.
             b.Op("B0").U16(1).Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00});
         },
         4, "longer than 5 bytes"},
        {"vint not in its shortest form",
         [](RkqBuilder& b) {
             // 80 05 would decode to 5, which fits the single byte 05, so the longer spelling must
             // be refused.
             b.Op("B0").U16(1).Bytes({0x80, 0x05, 0x00});
         },
         4, "shortest form"},
        {"colour space 5", [](RkqBuilder& b) { b.Op("AM").U8(2).U8(5).U8(0); }, 3, "colour space 5"},
        {"pattern rows past the end",
         [](RkqBuilder& b) { b.Op("AO").I16(0).I16(0).U8(2).U8(3).U8(0).U8(1).I16(16).I16(2).U8(0); }, 14,
         "pattern rows", false},
        {"image brush length",
         [](RkqBuilder& b) { b.Op("AP").I16(0).I16(0).U8(2).U8(4).U8(8).I16(2).I16(2).U8(1).U32(4); }, 14,
         "image brush length"},
        {"palette byte count", [](RkqBuilder& b) { b.Op("AV").U8(11).U8(8).I16(2).U16(5); }, 6, "palette byte count"},
        {"stencil length",
         [](RkqBuilder& b) {
             // A 9 x 2 stencil needs 4 bytes and 2 are stored. The length field sits at 2 + 8 + 4
             // + 1 + 24 = 39: opcode, position, size, flag byte, matrix.
             b.Op("Cp").F32(0).F32(0).U16(9).U16(2).U8(0).F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(2);
         },
         39, "stencil length"},
        {"EP of no bytes", [](RkqBuilder& b) { b.Op("EP").U8(0); }, 2, "empty job-log comment"},
        {"DD advances and codes disagree",
         [](RkqBuilder& b) { b.Op("DD").I16(0).I16(0).U8(2).U16(2).I16(1).I16(1).U16(2).U16(65); }, 13,
         "1 glyphs with 2 advances"},
        {"Dd text bytes and characters disagree",
         [](RkqBuilder& b) {
             // The byte length is at 2 + 8 + 1 + 2 + 8 = 21. Three one-byte characters can't go
             // with two advances.
             b.Op("Dd").F32(0).F32(0).U8(2).U16(2).F32(1).F32(1).U16(3).Bytes({'A', 'B', 'C'});
         },
         21, "3 text bytes for 2 characters"},
        {"DC odd byte length", [](RkqBuilder& b) { b.Op("DC").I16(0).I16(0).U8(1).I16(1).U16(3); }, 9, "odd"},
        {"glyph length not a multiple of 4", [](RkqBuilder& b) { b.Op("DH").U32(0).U32(0x00400016); }, 6,
         "multiple of 4"},
        {"bitmap glyph length disagrees",
         [&](RkqBuilder& b) {
             // Written field by field, since the record must contradict itself: its length says
             // 28, while 18 bytes of header plus 4 of rows round up to 24. Height comes before
             // width here.
             b.Op("DH").U32(0);
             b.U32(0x00400000u | 28)
                 .F32(0)
                 .F32(0)
                 .U16(2)
                 .U16(9)
                 .U8(2)
                 .U8(1)
                 .Bytes(bitmapRows)
                 .Bytes({0x11, 0x11, 0x11, 0x11, 0x11, 0x11});
         },
         6, "does not fit 4 bytes of rows (24)"},
        {"bitmap glyph fill byte",
         [&](RkqBuilder& b) {
             b.Op("DH").U32(0);
             // A 1 x 1 glyph: 18 header bytes and one row byte leave one byte of padding at 19 to
             // reach the length 20. That byte is 0x12 where 0x11 is required.
             b.U32(0x00400000u | 20).F32(0).F32(0).U16(1).U16(1).U8(1).U8(1).Bytes({0x80}).Bytes({0x12});
         },
         6 + 19, "fill byte is not 0x11"},
        // Compressed 16 x 4 whose items make 7 of 8 bytes: the fill 0x11 then reads as an 18-byte literal.
        {"compressed glyph cut short",
         [](RkqBuilder& b) {
             // 0x80 is a run of 2 and 0x83 a run of 5, which makes the 7 bytes. The next item
             // would start at 18 + 4 = 22 within the record, which itself begins at 6.
             b.Op("DH").U32(0).BitmapGlyph(0, 0, 16, 4, {0x80, 0xFF, 0x83, 0x00}, true);
         },
         6 + 22, "runs past the end"},
        {"compressed glyph longer than its rows",
         [](RkqBuilder& b) {
             // The item is well formed, one literal byte AA, but takes 2 bytes for a glyph whose
             // plain row is 1. The size alone is the reason for refusal, reported at the record's
             // start.
             b.Op("DH").U32(0).BitmapGlyph(0, 0, 8, 1, {0x00, 0xAA}, true);
         },
         6, "2 bytes is longer than its 1 bytes of rows"},
        {"bitmap rows per byte",
         [&](RkqBuilder& b) {
             // Width 9 needs 2 bytes a row and the record says 1. That byte follows the length
             // word, two floats, height and width: 4 + 8 + 4 = 16.
             b.Op("DH").U32(0).U32(0x00400000u | 20).F32(0).F32(0).U16(1).U16(9).U8(1).U8(1).U16(0);
         },
         6 + 16, "bytes per row 1 for a width of 9"},
        {"outline points beyond the record", [](RkqBuilder& b) { b.Op("DH").U32(0).U32(12).U16(3).U16(1).U32(0); }, 6,
         "does not fit 3 points"},
        {"outline flags use other points",
         [](RkqBuilder& b) {
             // Flags 1, 2 and 2 use up a point each and 6 uses none, so these need 3 points while
             // the record holds 2.
             b.Op("DH").U32(0).OutlineGlyph(false, 0, {0, 0, 1, 1}, {1, 2, 2, 6});
         },
         6, "use 3 points of 2"},
        {"glyph header with unknown bits", [](RkqBuilder& b) { b.Op("DH").U32(0).U32(0x80000008).U32(0); }, 6,
         "unknown bits"},
        {"record past the end", [](RkqBuilder& b) { b.Op("DL").U16(0).U32(0x00400000u | 64).U32(0); }, 8,
         "glyph record runs past", false},
        {"image data past the end",
         [](RkqBuilder& b) {
             RkqBuilder::Image im;
             im.width = 2;
             im.height = 2;
             im.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
             b.ImageOp(im);
             // Drops the last of the 12 data bytes after the header has already announced them.
             // The offset 48 is where the data begins.
             b.bytes.resize(b.bytes.size() - 1);
         },
         48, "image data runs past", false},
        {"uncompressed byte count",
         [](RkqBuilder& b) {
             RkqBuilder::Image im;
             im.width = 3;
             im.height = 2;
             im.format = 10;
             im.bpc = 4;
             // Two palette entries and their 5 bytes of header lie before the data count and move
             // it from 44 to 51. The count itself is wrong because 3 pixels of 4 bits fill 2 bytes
             // a row, 4 for two rows.
             im.palette = {0, 255};
             im.data = {1, 2, 3};
             b.ImageOp(im);
         },
         2 + 32 + 4 + 1 + 1 + 1 + 5 + 2 + 3, "data byte count 3 is not 4"},
        {"kind 15 without AV",
         [](RkqBuilder& b) {
             RkqBuilder::Image im;
             im.width = 1;
             im.height = 1;
             im.format = 15;
             im.data = {0};
             b.ImageOp(im);
         },
         2 + 32 + 4 + 1 + 1, "without a palette"},
        {"JPEG method with an RGB format",
         [](RkqBuilder& b) {
             RkqBuilder::Image im;
             im.width = 1;
             im.height = 1;
             // The format is left at the builder's default, 4, which does not go with this method.
             // The offset is that of the method byte, 43.
             im.method = 4;
             im.data = {0};
             b.ImageOp(im);
         },
         2 + 32 + 4 + 1 + 1 + 1 + 1 + 1, "method 4 with format kind 4"},
        {"no EB", [](RkqBuilder& b) { b.Op("FB"); }, 2, "before \"EB\"", false},
    };
    for (const BadCase& c : cases) {
        RkqBuilder b;
        b.BeginJob();
        // Taken after the frame's opening and before the body, so the table's offsets do not
        // depend on how long the header and identification lines are.
        const size_t base = b.Size();
        c.body(b);
        if (c.endJob) b.EndJob();
        std::string error;
        StreamDumpLines(b.bytes, &error);
        // The message has the form "offset N: reason", and the part before the first colon is
        // compared whole; a plain search for "offset 4" would also accept "offset 48". If nothing
        // failed, the empty text does not match either.
        EXPECT_EQ(error.substr(0, error.find(':')), "offset " + std::to_string(base + c.offset))
            << c.name << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(RkqStreamTest, LinesBeforeTheFaultStay)
{
    RkqBuilder b;
    // "Q!" is 0x51 0x21, the opcode named in the expected message. It follows a good operator, so
    // there is a line to lose.
    b.BeginJob().Op("FB").Op("Q!");
    std::string error;
    std::vector<std::string> lines = StreamDumpLines(b.bytes, &error);
    // Must stop the test here: with fewer than two lines the unsigned `size() - 2` would wrap and
    // index far outside the vector.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "EA 144");
    // The faulty opcode leaves no line of its own, so the last one is that of the operator before
    // it.
    EXPECT_EQ(lines.back(), "FB");
    EXPECT_NE(error.find("unknown opcode 0x5121"), std::string::npos);
    // A file without any identification line.
    const std::vector<uint8_t> pjlOnly = {'@', 'P', 'J', 'L', '\n'};
    StreamDumpLines(pjlOnly, &error);
    // The whole message is compared, which also shows that the text of the previous failure is
    // gone from the reused string.
    EXPECT_EQ(error, "offset 0: no identification line (a line that begins with '%')");
}

}  // namespace
