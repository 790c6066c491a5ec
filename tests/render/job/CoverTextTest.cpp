// The cover-page text block, the form call and the point transform: blocks compared with ones built operator
// by operator, and read back with the print-file reader where they form a stream.
#include "render/job/CoverText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/rkq/Stream.h"
#include "qvplatform/Platform.h"
#include "support/DeviceFontFixture.h"
#include "support/RkqBuilder.h"

namespace {

using nlohmann::json;
using qvtest::RkqBuilder;
using namespace Qvrend;

// Applies a matrix of six floats to a row vector.
void MapThrough(const float m[6], float x, float y, float* outX, float* outY)
{
    *outX = x * m[0] + y * m[2] + m[4];
    *outY = x * m[1] + y * m[3] + m[5];
}

// Each result is checked by sending points through the finished matrix, so the steps may be
// combined in whatever form gives the same mapping. A return of 0 means success and -1 a refusal.
TEST(PointTransform, MovesMirrorsMapsAndScales)
{
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    float out[6];
    // With an identity page only the mirroring and the scale remain. The origin goes to y = 100 -
    // 0 = 100 pixels, which is 100 x 72 / 600 = 12 points, and y = 100 goes to 0.
    ASSERT_EQ(BuildPointTransform(identity, out, 600, 600, 100, 0, 0), 0);
    float x, y;
    MapThrough(out, 0, 0, &x, &y);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 12);
    MapThrough(out, 0, 100, &x, &y);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);

    // (3, 4) moved by (1, 2) is (4, 6), mirrored about 50 (4, 44), doubled and moved by (10, 0) (18, 88), and
    // at 72 x 144 pixels per inch (18, 44) points.
    const float page[6] = {2, 0, 0, 2, 10, 0};
    // The order of the steps matters: mirroring after the page matrix instead of before it would
    // take y = 6 to 12, then to 50 - 12 = 38, and give 19 points where 44 is expected.
    ASSERT_EQ(BuildPointTransform(page, out, 72, 144, 50, 1, 2), 0);
    MapThrough(out, 3, 4, &x, &y);
    EXPECT_FLOAT_EQ(x, 18);
    EXPECT_FLOAT_EQ(y, 44);

    // The scale to points divides by the pixels per inch of each axis, so a zero on either one is
    // refused, as is a missing page matrix.
    EXPECT_EQ(BuildPointTransform(identity, out, 0, 600, 100, 0, 0), -1);
    EXPECT_EQ(BuildPointTransform(identity, out, 600, 0, 100, 0, 0), -1);
    EXPECT_EQ(BuildPointTransform(nullptr, out, 600, 600, 100, 0, 0), -1);
}

// Collects the operators the reader decodes.
struct CoverOps : qvrkq::StreamHandler {
    // Copies of the operators in stream order; the tests rely on that order when they index into
    // them.
    std::vector<qvrkq::Operator> ops;
    void HeaderLine(std::string_view) override {}
    void IdLine(std::string_view) override {}
    void TrailerLine(std::string_view) override {}
    void Op(const qvrkq::Operator& op) override { ops.push_back(op); }
};

// The operators of a block inside a job frame, without the frame's own.
std::vector<qvrkq::Operator> DecodeCoverBlock(const uint8_t* block, size_t size)
{
    // A block is bare operators with no job around it, so it is wrapped in a job's begin and end
    // before the reader gets it.
    RkqBuilder job;
    job.BeginJob().Bytes(std::vector<uint8_t>(block, block + size)).EndJob();
    CoverOps handler;
    qvrkq::DecodeStream(job.bytes.data(), job.bytes.size(), handler);
    std::vector<qvrkq::Operator> inside;
    for (const auto& op : handler.ops) {
        const std::string code = op.code;
        // The frame is recognised by its codes alone, so an "EA" or "EB" inside the block itself
        // would be dropped here too.
        if (code != "EA" && code != "EB") inside.push_back(op);
    }
    return inside;
}

// Appends the six matrix floats, 24 bytes, and returns the same builder so that a call can go on
// with the next operand.
RkqBuilder& Identity(RkqBuilder& b) { return b.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0); }

// The call's length is 2 bytes of code, 2 of name length, the name, 24 of matrix and 1 closing
// byte: 2 + 2 + 256 + 24 + 1 = 285 for the longest name.
TEST(ResourceCall, LongestNameAndTheLimit)
{
    const std::string name(256, 'n');
    std::vector<uint8_t> out(300, 0xEE);
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    ASSERT_EQ(WriteResourceCallOperator(out.data(), 256, name.data(), identity, 0), 285);
    RkqBuilder expected;
    Identity(expected.Op("Eg").U16(256).Text(name)).U8(0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 285), expected.bytes);
    // The fill byte behind the operator must survive, which shows that nothing is written past the
    // returned length.
    EXPECT_EQ(out[285], 0xEE);
    const auto ops = DecodeCoverBlock(out.data(), 285);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_STREQ(ops[0].code, "Eg");

    // The buffer of 300 bytes would hold the 286 that this name needs, so the refusal comes from
    // the name's limit and not from missing room.
    EXPECT_EQ(WriteResourceCallOperator(out.data(), 257, std::string(257, 'n').data(), identity, 0), -1);
}

// A description whose device fonts 5 and 9 are the cover fonts of styles 0 and 2, opened through a printer
// that the render record belongs to, at 600 x 300 pixels per inch.
class CoverText : public qvtest::DeviceFontTest {
protected:
    // The resolutions are set after the base fixture's set-up. They differ between the axes, so a
    // calculation that swapped them would give other numbers than the tests expect.
    void SetUp() override
    {
        DeviceFontTest::SetUp();
        manager_.values[20] = 600;
        manager_.values[21] = 300;
    }

    // Font 5 has widths for codes 0x20-0x22 (300, 400, 500) and for the double-byte codes 0x8140-0x9FFC
    // (1000); font 9 for 0x20-0x22 only.
    void Describe(const json& coverFonts)
    {
        // The range adds one width of 1000 for the double-byte codes to the small body's own
        // widths. Font 9 gets no such range, so double-byte text can be measured with font 5
        // alone.
        json five = SmallBody("five", "five", "5");
        five["lookup"] = {{"ranges", json::array({json::array({0x8140, 0x9FFC, 1000})})}};
        json source = MinimalSource(1280);
        source["fonts"] =
            json::array({FontRecord(5, "Five", five), FontRecord(9, "Nine", SmallBody("nine", "nine", "9"))});
        // The list's first id serves style 0 and its second style 2. The operators name a font by
        // another number than its id: 5 is written as 7 and 9 as 11.
        source["properties"] = {{"27", coverFonts}};
        WritePair(source, "cover");
        // The printer refers to the description by file name, so these names must match the base
        // name the pair was written under.
        record_->printerHandle = AddPrinter("Cover", "Cover Driver", {"cover.ddd", "cover.cdd"});
    }

    static CoverTextItem Item(uint16_t style, uint16_t size, const std::u16string& text)
    {
        CoverTextItem item;
        item.x = 254;  // one inch: 600 pixels across
        item.y = 508;  // two inches: 600 pixels down
        item.style = style;
        item.fontSize = size;
        // The copy checks no bounds and adds no terminator, so a test's text has to be shorter
        // than the item's array.
        std::copy(text.begin(), text.end(), item.text);
        return item;
    }
};

// Font and matrix are written only when they differ from those of the item before. The second item
// repeats both and writes its run alone; the third changes the font only, and the fourth the size
// only.
TEST_F(CoverText, FontAndSizeChangesAndTheMeasure)
{
    Describe(json::array({5, 9}));
    // 7.2 points: a width of w thousandths is w x 0.06 pixels at 600 pixels per inch.
    const std::vector<CoverTextItem> items = {Item(0, 72, u" !"), Item(0, 72, u"\""), Item(2, 72, u""),
                                              Item(2, 144, u" ")};
    // 19 + (4 + 26 + 10 + 15) + (5 + 15) + (4 + 15) + (26 + 5 + 15)
    ASSERT_EQ(MeasureStampTextOperators(items.data(), items.size()), 159);

    // The head takes 2 + 3 + 7 + 7 = 19 bytes. At 7.2 points the matrix holds 600 x 72 / 720 = 60
    // across and 300 x 72 / 720 = 30 down, negated; the advances are 300, 400 and 500 x 0.06 = 18,
    // 24 and 30 pixels.
    RkqBuilder expected;
    expected.Op("AR").Op("AK").U8(2).Op("AL").U8(1).U32(13).Op("AM").U8(2).U8(4).Bytes({0, 0, 0});
    expected.Op("DA").U16(7).Op("Db").F32(60).F32(0).F32(0).F32(-30).F32(0).F32(0);
    expected.Op("Dd").F32(600).F32(600).U8(2).U16(2).F32(18).F32(24).U16(2).Text(" !");
    expected.Op("Dd").F32(600).F32(600).U8(2).U16(1).F32(30).U16(1).Text("\"");
    // The third item has no text: it leaves its font change behind but no run. Its size equals the
    // one in force, so the matrix follows only with the fourth item's 14.4 points, where a width
    // of 300 becomes 36 pixels.
    expected.Op("DA").U16(11);
    expected.Op("Db").F32(120).F32(0).F32(0).F32(-60).F32(0).F32(0);
    expected.Op("Dd").F32(600).F32(600).U8(2).U16(1).F32(36).U16(1).Text(" ");

    std::vector<uint8_t> out(200, 0xEE);
    const int written = BuildStampTextOperators(record_, items.data(), items.size(), out.data(), out.size());
    ASSERT_EQ(written, static_cast<int>(expected.Size()));
    // The measure is an upper bound for sizing the buffer, not the exact length. It counts 15
    // bytes of run head for the empty third item, which the block leaves out: 144 bytes are
    // written of the 159 measured.
    EXPECT_LE(written, 159);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + written), expected.bytes);
    EXPECT_EQ(out[static_cast<size_t>(written)], 0xEE);

    // Room for one byte less than the block: refused.
    EXPECT_EQ(BuildStampTextOperators(record_, items.data(), items.size(), out.data(), expected.Size() - 1), -1);

    // No items: the head alone.
    EXPECT_EQ(MeasureStampTextOperators(nullptr, 0), 19);
    EXPECT_EQ(BuildStampTextOperators(record_, nullptr, 0, out.data(), out.size()), 19);
}

// Items without text still switch font and size, so the block consists of state operators only.
// The second item changes just the font and the third just the size, which gives two "DA" and two
// "Db" for three items.
TEST_F(CoverText, BlockWithoutTextRunsReadsBack)
{
    Describe(json::array({5, 9}));
    const std::vector<CoverTextItem> items = {Item(0, 100, u""), Item(2, 100, u""), Item(2, 50, u"")};
    std::vector<uint8_t> out(128);
    const int written = BuildStampTextOperators(record_, items.data(), items.size(), out.data(), out.size());
    ASSERT_EQ(written, 19 + 4 + 26 + 4 + 26);
    const auto ops = DecodeCoverBlock(out.data(), static_cast<size_t>(written));
    std::string codes;
    for (const auto& op : ops) codes += std::string(op.code) + " ";
    EXPECT_EQ(codes, "AR AK AL AM DA Db DA Db ");
    ASSERT_EQ(ops.size(), 8u);
    EXPECT_EQ(ops[4].Int(0), 7);
    EXPECT_EQ(ops[6].Int(0), 11);
    // Sizes are tenths of a point, hence the division by 720: 600 x 100 / 720 = 83.33 pixels
    // across and 300 x 100 / 720 = 41.67 down, negative because the matrix turns y over.
    EXPECT_FLOAT_EQ(ops[5].Num(0), 600 * 100 / 720.0f);
    EXPECT_FLOAT_EQ(ops[5].Num(3), -300 * 100 / 720.0f);
    EXPECT_FLOAT_EQ(ops[7].Num(0), 600 * 50 / 720.0f);
}

// Advances go by character and text by byte. Both characters have codes inside font 5's
// double-byte range, so each advances 1000 x 0.06 = 60 pixels.
TEST_F(CoverText, DoubleByteCharactersTakeOneAdvance)
{
    qvp::SetSetting("acp", "932");
    Describe(json::array({5, 9}));
    const std::vector<CoverTextItem> items = {Item(0, 72, u"\u3042\u3044")};  // 0x82A0 0x82A2
    // The measure allows 5 bytes, an advance and a text byte, for each of the 4 bytes of text: 20
    // where the run needs 2 x 4 + 4 = 12. The bound is therefore 84 bytes and the block 76.
    ASSERT_EQ(MeasureStampTextOperators(items.data(), items.size()), 19 + 4 + 26 + 20 + 15);

    PreparedStampText prepared;
    ASSERT_TRUE(PrepareStampTextRun(record_, items[0], &prepared));
    EXPECT_EQ(prepared.count, 2);
    EXPECT_EQ(prepared.length, 4);
    EXPECT_FLOAT_EQ(prepared.advances[0], 60);
    EXPECT_FLOAT_EQ(prepared.advances[1], 60);

    std::vector<uint8_t> out(128);
    // The run holds 8 bytes of advances and 4 of text.
    EXPECT_EQ(BuildStampTextOperators(record_, items.data(), items.size(), out.data(), out.size()),
              19 + 4 + 26 + 15 + 12);
    // The code page is a platform-wide setting, so it is put back for the tests that follow.
    qvp::SetSetting("acp", "1252");
}

// An item that cannot be prepared makes the building of its whole block fail with -1; the block is
// not written without it.
TEST_F(CoverText, ItemsThatCannotBePrepared)
{
    struct Case {
        const char* what;
        json coverFonts;
        json five;  // font record 5
        CoverTextItem item;
        bool prepared;
        uint16_t fontCode;
    };
    const json five = FontRecord(5, "Five", SmallBody("five", "five", "5"));
    const Case cases[] = {
        {"a character without a width", json::array({5, 9}), five, Item(0, 72, u" A"), false, 0},
        {"a font id no record carries", json::array({6, 9}), five, Item(0, 72, u" "), false, 0},
        {"a font id of 0", json::array({0, 9}), five, Item(0, 72, u" "), false, 0},
        {"a single cover font serves style 2", json::array({9}), five, Item(2, 72, u" "), true, 11},
        // Font data shorter than the fields the widths are found through, and none at all.
        {"font data of 10 bytes",
         json::array({5, 9}),
         {{"id", 5}, {"name", "Five"}, {"number", 5}, {"data", "00010203040506070809"}},
         Item(0, 72, u" "),
         false,
         0},
        {"no font data",
         json::array({5, 9}),
         {{"id", 5}, {"name", "Five"}, {"number", 5}},
         Item(0, 72, u" "),
         false,
         0},
    };
    // The counter gives each case its own file pair, printer and driver name, so that no case is
    // answered from another one's description.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WritePair(
            [&] {
                json source = MinimalSource(1280);
                source["fonts"] = json::array({c.five, FontRecord(9, "Nine", SmallBody("nine", "nine", "9"))});
                source["properties"] = {{"27", c.coverFonts}};
                return source;
            }(),
            "case" + std::to_string(n));
        record_->printerHandle =
            AddPrinter("Case " + std::to_string(n), "Case Driver " + std::to_string(n),
                       {"case" + std::to_string(n) + ".ddd", "case" + std::to_string(n) + ".cdd"});
        ++n;
        PreparedStampText prepared;
        EXPECT_EQ(PrepareStampTextRun(record_, c.item, &prepared), c.prepared);
        if (c.prepared) {
            EXPECT_EQ(prepared.fontCode, c.fontCode);
        }
        std::vector<uint8_t> out(128);
        const int built = BuildStampTextOperators(record_, &c.item, 1, out.data(), out.size());
        // A prepared single space takes the head (19), font (4), matrix (26), run head (15), one
        // advance (4) and one text byte (1), 69 bytes in all.
        EXPECT_EQ(built, c.prepared ? 19 + 4 + 26 + 15 + 4 + 1 : -1);
    }
    // A record without a printer description.
    record_->printerHandle = nullptr;
    PreparedStampText prepared;
    EXPECT_FALSE(PrepareStampTextRun(record_, Item(0, 72, u" "), &prepared));
}

// Three results are told apart: 0 when the setting names no form, which is no failure, the
// operator's length when it does, and -1 when the buffer is missing or too small.
TEST_F(CoverText, ResourceCallFromTheFormItem)
{
    std::vector<uint8_t> out(64, 0xEE);
    // No item, a folder, an extension alone: no form.
    EXPECT_EQ(BuildResourceCallOperator(record_, out.data(), out.size()), 0);
    for (const char16_t* none : {u"C:\\forms\\", u"C:\\forms\\.frm"}) {
        manager_.texts[1830] = none;
        // The setting's text is cached in the record, so the cache has to be dropped after each
        // change for the new path to be seen.
        ResetDdmCache(record_, false);
        EXPECT_EQ(BuildResourceCallOperator(record_, out.data(), out.size()), 0);
    }

    // Both kinds of slash end a folder, and only the last extension is removed: the dot inside the
    // name stays.
    manager_.texts[1830] = u"C:\\forms/Letter.head.frm";
    ResetDdmCache(record_, false);
    char16_t name[256];
    ASSERT_TRUE(GetResourceFileBaseName(record_, name));
    EXPECT_EQ(std::u16string(name), u"Letter.head");
    RkqBuilder expected;
    Identity(expected.Op("Eg").U16(11).Text("Letter.head")).U8(0);
    // 2 + 2 + 11 + 24 + 1 = 40 bytes for the name of 11 characters, so a buffer of 39 is the
    // largest one that must be refused.
    ASSERT_EQ(BuildResourceCallOperator(record_, out.data(), out.size()), 40);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 40), expected.bytes);
    EXPECT_EQ(BuildResourceCallOperator(record_, out.data(), 39), -1);
    EXPECT_EQ(BuildResourceCallOperator(record_, nullptr, 64), -1);
}

}  // namespace
