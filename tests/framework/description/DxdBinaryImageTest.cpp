// The binary image: byte layout of built images, the checks of read images, and replaying an image
// into the parser.
#include "framework/description/DxdBinaryImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "framework/description/DeviceDescription.h"
#include "framework/description/DxdDump.h"
#include "framework/description/DxdTree.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "win/error.h"

namespace Qvpf {
namespace {

using ImagePtr = std::unique_ptr<DxdBinaryImage, void (*)(DxdBinaryImage*)>;

class DxdBinaryImageTest : public qvtest::RootedTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    ImagePtr Build(const std::string& text)
    {
        CDxdTree tree(qvp::ToUtf16(Write("in.dxd", text)));
        return ImagePtr(BuildBinaryImage(tree.GetRoot()), ReleaseBinaryImage);
    }
    ImagePtr Load(const std::string& bytes)
    {
        return ImagePtr(LoadBinaryImage(qvp::ToUtf16(Write("image.dxdc", bytes))), ReleaseBinaryImage);
    }
    static std::string Bytes(const DxdBinaryImage& image)
    {
        return std::string(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size());
    }
};

std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
std::string Row(uint16_t k, uint16_t v, uint16_t kh, uint16_t vh, uint32_t child)
{
    return Le16(k) + Le16(v) + Le16(kh) + Le16(vh) + Le32(child);
}

TEST(DxdTextHash, TakesBytesAsSigned)
{
    EXPECT_EQ(DxdTextHash(""), 0);
    EXPECT_EQ(DxdTextHash("A"), 65);
    EXPECT_EQ(DxdTextHash("AB"), static_cast<uint16_t>(65 * 137 + 66));
    EXPECT_EQ(DxdTextHash("\xE9"), static_cast<uint16_t>(-23));  // 0xE9 is -23
    EXPECT_EQ(DxdTextHash("A\xE9"), static_cast<uint16_t>(65 * 137 - 23));
}

TEST_F(DxdBinaryImageTest, FeatureWithEmptyBlockIsFourRowsByteForByte)
{
    ImagePtr image = Build("*Feature: A\n{\n}\n");
    // Texts in byte order: "*Feature:" (1), "A" (2). Rows: 0, the entry, the top end row, the
    // entry's empty child list (its end row only).
    const uint16_t kh = DxdTextHash("*Feature:"), vh = DxdTextHash("A");
    std::string expected = Le32(0) + "BDXD" + Le32(0) + Le16(1) + Le16(44) + Le32(44 + 48 + 12 + 12) + Le32(4) +
                           Le32(3) + Le32(12) + Le32(44) + Le32(44 + 48) + Le32(44 + 48 + 12);
    expected += Row(0, 0, 0, 0, 4) + Row(1, 2, kh, vh, 3) + Row(0, 0, 0, 0, 0) + Row(0, 0, 0, 0, 0);
    expected += Le32(3) + Le32(0) + Le32(10);
    expected += std::string("*Feature:\0A\0", 12);
    EXPECT_EQ(Bytes(*image), expected);
}

TEST_F(DxdBinaryImageTest, ListsAreBreadthFirstAndTextsSortedWithTheEmptyOneFirst)
{
    ImagePtr image = Build("*B: x\n*A: \"\" { *C: y { *D: z } }\n*E: w { *F: v }\n");
    // Row 1 B, 2 A, 3 E, 4 end; A's list 5 C, 6 end; E's list 7 F, 8 end; C's list 9 D, 10 end.
    ASSERT_EQ(image->GetRowCount(), 11u);
    const char* keywords[] = {"", "*B:", "*A:", "*E:", "", "*C:", "", "*F:", "", "*D:", ""};
    const uint32_t children[] = {11, 0, 5, 7, 0, 9, 0, 0, 0, 0, 0};
    for (uint32_t r = 0; r < 11; ++r) {
        EXPECT_STREQ(image->Keyword(r), keywords[r]) << r;
        EXPECT_EQ(image->ChildRow(r), children[r]) << r;
    }
    EXPECT_EQ(image->ValueIndex(2), 1);  // the empty value is text 1
    EXPECT_STREQ(image->Text(1), "");
    // Ascending byte order: '*' sorts before the lower-case letters.
    for (uint32_t i = 2; i + 1 < image->GetStringCount(); ++i)
        EXPECT_LT(std::strcmp(image->Text(i), image->Text(i + 1)), 0);
    EXPECT_EQ(image->KeywordHash(7), DxdTextHash("*F:"));
    EXPECT_EQ(image->ValueHash(7), DxdTextHash("v"));
}

TEST_F(DxdBinaryImageTest, BuiltImageReadsBackAndReplaysToTheSameTree)
{
    const std::string sample = qvtest::SourceDir() + "/models/qvsample/qvsample.dxd";
    CDxdTree text(qvp::ImportHostPath(sample));
    ImagePtr built(BuildBinaryImage(text.GetRoot()), ReleaseBinaryImage);
    ImagePtr loaded = Load(Bytes(*built));
    EXPECT_EQ(loaded->bytes, built->bytes);
    // A tree made from the image file prints as the tree made from the text.
    CDxdTree fromImage(qvp::ToUtf16(root_.Path() + "/image.dxdc"));
    EXPECT_EQ(DumpTree(fromImage.GetRoot()), DumpTree(text.GetRoot()));
}

// The text and the image of one description give one tree: an image replays its entries as they
// were built, never merging them again.
TEST_F(DxdBinaryImageTest, ImagesReplayToTheTreeOfTheirText)
{
    std::vector<std::string> texts = {
        "*Feature: F\n*Slot: a { }\n*Slot: b\n*Feature: F\n*Slot: c\n",
        "*Tab: T\n*Tab: U { *A: 1 }\n*Tab: T\n*Feature: G { *Option: O { *Slot: s { } *Slot: t } }\n",
    };
    const char* const keywords[] = {"*Feature:", "*Option:", "*Tab:", "*Slot:", "*Name:"};
    // Odd seeds take three values, so that entries often meet the ones they merge with; even seeds
    // take eight and more lines, so that lists grow long enough to be searched through an index.
    const char* const values[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const unsigned spread = seed % 2 ? 3 : 8;
        const int lines = seed % 2 ? 60 : 400;
        std::mt19937 random(seed);
        std::string text;
        int depth = 0;
        for (int line = 0; line < lines; ++line) {
            const unsigned pick = random() % 10;
            if (pick < 6) {
                text += std::string(keywords[random() % 5]) + " " + values[random() % spread] + "\n";
            } else if (pick < 8 && depth < 4) {
                text += "{\n";
                ++depth;
            } else if (depth > 0) {
                text += "}\n";
                --depth;
            }
        }
        texts.push_back(text + std::string(depth, '}'));
    }
    for (const auto& text : texts) {
        CDxdTree fromText(qvp::ToUtf16(Write("in.dxd", text)));
        ImagePtr image(BuildBinaryImage(fromText.GetRoot()), ReleaseBinaryImage);
        Write("image.dxdc", Bytes(*image));
        CDxdTree fromImage(qvp::ToUtf16(root_.Path() + "/image.dxdc"));
        ASSERT_EQ(DumpTree(fromImage.GetRoot()), DumpTree(fromText.GetRoot())) << text;
    }
    // The issue's own picture, worked out by hand.
    CDxdTree first(qvp::ToUtf16(Write("in.dxd", texts[0])));
    Write("image.dxdc", Bytes(*ImagePtr(BuildBinaryImage(first.GetRoot()), ReleaseBinaryImage)));
    EXPECT_EQ(DumpTree(CDxdTree(qvp::ToUtf16(root_.Path() + "/image.dxdc")).GetRoot()),
              "*Feature: F\n*Slot: a\n*Slot: b\n*Slot: c\n");
}

TEST_F(DxdBinaryImageTest, AnImageAfterAnotherFileMergesIntoWhatWasThere)
{
    // The image holds F, a (with a block), b, c.
    CDxdTree image(qvp::ToUtf16(Write("in.dxd", "*Feature: F\n*Slot: a { }\n*Slot: b\n*Feature: F\n*Slot: c\n")));
    Write("image.dxdc", Bytes(*ImagePtr(BuildBinaryImage(image.GetRoot()), ReleaseBinaryImage)));
    CDxdTree tree(qvp::ToUtf16(Write("base.dxd", "*Feature: F { *A: 1 }\n*Slot: w\n")));
    tree.AddFile(qvp::ToUtf16(root_.Path() + "/image.dxdc"));
    // F merges with the earlier F, and slot a with the earlier slot (a plain entry's later value
    // wins); b and c meet only that earlier slot, which has a block now, so both stay.
    EXPECT_EQ(DumpTree(tree.GetRoot()), "*Feature: F\n  *A: 1\n*Slot: a\n*Slot: b\n*Slot: c\n");
}

// An image of one chain of entries, each with a child list, the last list empty: its lists nest
// `levels` deep below the top-level list.
std::string ChainImage(uint32_t levels)
{
    const uint32_t rows = 2 * levels + 2;
    const uint32_t offsetTable = 44 + 12 * rows, pool = offsetTable + 12, total = pool + 6;
    std::string bytes = Le32(0) + "BDXD" + Le32(0) + Le16(1) + Le16(44) + Le32(total) + Le32(rows) + Le32(3) +
                        Le32(6) + Le32(44) + Le32(offsetTable) + Le32(pool);
    bytes += Row(0, 0, 0, 0, rows);
    for (uint32_t d = 0; d < levels; ++d) {
        bytes += Row(1, 2, DxdTextHash("*L:"), DxdTextHash("x"), 1 + 2 * (d + 1));
        bytes += Row(0, 0, 0, 0, 0);
    }
    bytes += Row(0, 0, 0, 0, 0);
    bytes += Le32(3) + Le32(0) + Le32(4) + std::string("*L:\0x\0", 6);
    return bytes;
}

TEST_F(DxdBinaryImageTest, ImagesNestNoDeeperThanTheParserLetsBlocks)
{
    EXPECT_EQ(Load(ChainImage(CDxdTree::kMaxBlockDepth))->GetRowCount(), 2u * CDxdTree::kMaxBlockDepth + 2);
    EXPECT_EQ(Load(ChainImage(CDxdTree::kMaxBlockDepth + 1))->GetRowCount(), 0u);
}

TEST_F(DxdBinaryImageTest, BeyondSixteenBitTextsAnImageIsForMemoryOnly)
{
    // 65,535 feature names: more distinct texts than a file's indexes hold.
    std::string text;
    for (int i = 0; i < 65535; ++i) text += "*Feature: F" + std::to_string(i) + " { *Option: O }\n";
    CDxdTree tree(qvp::ToUtf16(Write("in.dxd", text)));
    try {
        BuildBinaryImage(tree.GetRoot());
        ADD_FAILURE() << "an image file was built past 16-bit indexes";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the description holds more than 65534 distinct texts");
    }
    auto* image = BuildBinaryImage(tree.GetRoot(), ImageUse::kFileOrMemory);
    ASSERT_TRUE(image->wide);
    EXPECT_EQ(image->GetStringCount(), 4u + 65535);  // index 0, the two keywords, "O", the names
    CDeviceDescription_PlugIn_bin description(image);
    DxdNode feature;
    ASSERT_EQ(description.FindNode(nullptr, &feature, "*Feature:", "F65534"), S_OK);
    const char* value = nullptr;
    DWORD size = 0;
    ASSERT_EQ(description.GetAttribute(&feature, &value, &size, "*Option:", 0), S_OK);
    EXPECT_STREQ(value, "O");
    EXPECT_STREQ(description.GetNodeValue(&feature), "F65534");
    EXPECT_EQ(description.CountMatches(nullptr, nullptr, "*Feature:", false), 65535u);

    // A description that fits a file gets the file form either way.
    ImagePtr file = Build("*A: b\n");
    CDxdTree small(qvp::ToUtf16(root_.Path() + "/in.dxd"));
    ImagePtr either(BuildBinaryImage(small.GetRoot(), ImageUse::kFileOrMemory), ReleaseBinaryImage);
    EXPECT_FALSE(either->wide);
    EXPECT_EQ(either->bytes, file->bytes);
}

TEST_F(DxdBinaryImageTest, DamagedFilesGiveTheEmptyImage)
{
    ImagePtr built = Build("*Feature: A { *Option: B { *Name: \"x\" } }\n*RegSubKey: R\n");
    const std::string good = Bytes(*built);
    ASSERT_EQ(Load(good)->bytes, built->bytes);

    std::vector<std::pair<std::string, std::string>> cases = {
        {"truncated", good.substr(0, good.size() - 1)},
        {"one byte more", good + '\0'},
        {"header only", good.substr(0, 44)},
        {"total size off by one",
         good.substr(0, 16) + Le32(static_cast<uint32_t>(good.size() + 1)) + good.substr(20)},
        {"row count", good.substr(0, 20) + Le32(9) + good.substr(24)},
        {"string count above 16 bits",
         good.substr(0, 24) + Le32(0x10000 | (built->GetStringCount())) + good.substr(28)},
    };
    // A flipped bit anywhere after the magic, hash and version (which the loader judges) is caught.
    for (size_t at = 14; at < good.size(); at += 3) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        cases.emplace_back("bit flip at " + std::to_string(at), flipped);
    }
    // A child field pointing back at its own row would make readers loop.
    std::string loop = good;
    const uint32_t rowOne = 44 + 12;
    std::memcpy(&loop[rowOne + 8], Le32(1).data(), 4);
    cases.emplace_back("child loop", loop);
    // A string offset outside the pool.
    std::string offset = good;
    std::memcpy(&offset[built->Field32(DxdBinaryImage::kOffsetTableAt) + 4], Le32(0x7FFFFFFF).data(), 4);
    cases.emplace_back("string offset", offset);

    for (const auto& [name, bytes] : cases) {
        ImagePtr image = Load(bytes);
        EXPECT_EQ(image->bytes.size(), 44u) << name;
        EXPECT_EQ(image->GetSourceHash(), DxdBinaryImage::kEmptyHash) << name;
        EXPECT_EQ(image->GetRowCount(), 0u) << name;
        EXPECT_EQ(image->GetTotalSize(), 44u) << name;
    }
    // A missing file too.
    ImagePtr missing(LoadBinaryImage(qvp::ToUtf16(root_.Path() + "/none.dxdc")), ReleaseBinaryImage);
    EXPECT_EQ(missing->GetSourceHash(), DxdBinaryImage::kEmptyHash);
}

TEST_F(DxdBinaryImageTest, MagicAndVersionAreNotJudged)
{
    std::string bytes = Bytes(*Build("*A: b\n"));
    bytes.replace(4, 4, "XXXX");
    bytes.replace(12, 2, Le16(7));
    EXPECT_EQ(Load(bytes)->GetRowCount(), 3u);
}

TEST_F(DxdBinaryImageTest, DamagedImageFileMergesNothing)
{
    std::string bytes = Bytes(*Build("*A: b\n"));
    bytes.pop_back();
    Write("bad.dxdb", bytes);
    CDxdTree tree(qvp::ToUtf16(Write("main.dxd", "*Main: m\n")));
    tree.AddFile(qvp::ToUtf16(root_.Path() + "/bad.dxdb"));
    EXPECT_EQ(DumpTree(tree.GetRoot()), "*Main: m\n");
}

}  // namespace
}  // namespace Qvpf
