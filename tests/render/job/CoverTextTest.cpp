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

TEST(PointTransform, MovesMirrorsMapsAndScales)
{
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    float out[6];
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
    ASSERT_EQ(BuildPointTransform(page, out, 72, 144, 50, 1, 2), 0);
    MapThrough(out, 3, 4, &x, &y);
    EXPECT_FLOAT_EQ(x, 18);
    EXPECT_FLOAT_EQ(y, 44);

    EXPECT_EQ(BuildPointTransform(identity, out, 0, 600, 100, 0, 0), -1);
    EXPECT_EQ(BuildPointTransform(identity, out, 600, 0, 100, 0, 0), -1);
    EXPECT_EQ(BuildPointTransform(nullptr, out, 600, 600, 100, 0, 0), -1);
}

// Collects the operators the reader decodes.
struct CoverOps : qvrkq::StreamHandler {
    std::vector<qvrkq::Operator> ops;
    void HeaderLine(std::string_view) override {}
    void IdLine(std::string_view) override {}
    void TrailerLine(std::string_view) override {}
    void Op(const qvrkq::Operator& op) override { ops.push_back(op); }
};

// The operators of a block inside a job frame, without the frame's own.
std::vector<qvrkq::Operator> DecodeCoverBlock(const uint8_t* block, size_t size)
{
    RkqBuilder job;
    job.BeginJob().Bytes(std::vector<uint8_t>(block, block + size)).EndJob();
    CoverOps handler;
    qvrkq::DecodeStream(job.bytes.data(), job.bytes.size(), handler);
    std::vector<qvrkq::Operator> inside;
    for (const auto& op : handler.ops) {
        const std::string code = op.code;
        if (code != "EA" && code != "EB") inside.push_back(op);
    }
    return inside;
}

RkqBuilder& Identity(RkqBuilder& b) { return b.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0); }

TEST(ResourceCall, LongestNameAndTheLimit)
{
    const std::string name(256, 'n');
    std::vector<uint8_t> out(300, 0xEE);
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    ASSERT_EQ(WriteResourceCallOperator(out.data(), 256, name.data(), identity, 0), 285);
    RkqBuilder expected;
    Identity(expected.Op("Eg").U16(256).Text(name)).U8(0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 285), expected.bytes);
    EXPECT_EQ(out[285], 0xEE);
    const auto ops = DecodeCoverBlock(out.data(), 285);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_STREQ(ops[0].code, "Eg");

    EXPECT_EQ(WriteResourceCallOperator(out.data(), 257, std::string(257, 'n').data(), identity, 0), -1);
}

// A render record whose data manager the test sets.
class CoverText : public qvtest::DeviceFontTest {};

TEST_F(CoverText, ResourceCallFromTheFormItem)
{
    std::vector<uint8_t> out(64, 0xEE);
    // No item, a folder, an extension alone: no form.
    EXPECT_EQ(BuildResourceCallOperator(record_, out.data(), out.size()), 0);
    for (const char16_t* none : {u"C:\\forms\\", u"C:\\forms\\.frm"}) {
        manager_.texts[1830] = none;
        ResetDdmCache(record_, false);
        EXPECT_EQ(BuildResourceCallOperator(record_, out.data(), out.size()), 0);
    }

    manager_.texts[1830] = u"C:\\forms/Letter.head.frm";
    ResetDdmCache(record_, false);
    char16_t name[256];
    ASSERT_TRUE(GetResourceFileBaseName(record_, name));
    EXPECT_EQ(std::u16string(name), u"Letter.head");
    RkqBuilder expected;
    Identity(expected.Op("Eg").U16(11).Text("Letter.head")).U8(0);
    ASSERT_EQ(BuildResourceCallOperator(record_, out.data(), out.size()), 40);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 40), expected.bytes);
    EXPECT_EQ(BuildResourceCallOperator(record_, out.data(), 39), -1);
    EXPECT_EQ(BuildResourceCallOperator(record_, nullptr, 64), -1);
}

}  // namespace
