// The file object and the file queries by name, on real files under a private root.
#include <gtest/gtest.h>

#include <fstream>

#include "framework/util/QvFile.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"

namespace {

using Qvpf::CQvFile;

// Tests that need content write it with a plain stream under the fixture's root, then open it
// through CQvFile by a UTF-16 path, so the bytes on disk do not depend on the class under test.
// Failures are checked as plain return values: false from Open, 0 from Read and Write, kNoByte
// from ReadByte.
class QvFileTest : public qvtest::RootedTest {
protected:
    std::u16string PathOf(const std::string& name) { return qvp::ToUtf16(root_.Path() + "/" + name); }
    void WriteHostFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(root_.Path() + "/" + name, std::ios::binary) << bytes;
    }
};

TEST_F(QvFileTest, WritingCreatesAndTruncates)
{
    // Longer than the three bytes written later, so anything left of it would show in the size.
    WriteHostFile("out.bin", "old content that is longer");
    CQvFile file;
    ASSERT_TRUE(file.Open(PathOf("out.bin"), CQvFile::kWrite));
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.Write("abc", 3), 3u);
    EXPECT_EQ(file.GetSize(), 3u);
    file.Close();

    ASSERT_TRUE(file.Open(PathOf("out.bin"), CQvFile::kRead));
    // Zeroed, so the three bytes read are followed by a terminator for the string comparison.
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(file.Write("x", 1), 0u);  // opened for reading only
}

TEST_F(QvFileTest, ReadingMissingFileFailsAndLeavesItClosed)
{
    CQvFile file;
    EXPECT_FALSE(file.Open(PathOf("missing.txt"), CQvFile::kRead));
    // A file that did not open counts as at its end, so a loop that reads until IsAtEnd stops at
    // once.
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.ReadByte(), CQvFile::kNoByte);
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    EXPECT_EQ(file.Write("a", 1), 0u);
    EXPECT_EQ(file.GetSize(), 0u);
}

TEST_F(QvFileTest, ByteReadsEndAndSizeKeepsPosition)
{
    // The explicit length keeps the zero byte in the data, and 0xff must not be mistaken for
    // kNoByte.
    WriteHostFile("data.bin", std::string("\x01\xff\x00\x7f", 4));
    CQvFile file;
    ASSERT_TRUE(file.Open(PathOf("data.bin"), CQvFile::kRead));
    EXPECT_FALSE(file.IsAtEnd());
    EXPECT_EQ(file.ReadByte(), 0x01u);
    EXPECT_EQ(file.ReadByte(), 0xffu);
    EXPECT_EQ(file.GetSize(), 4u);
    EXPECT_FALSE(file.IsAtEnd());
    BYTE rest[4] = {};
    EXPECT_EQ(file.Read(rest, 4), 2u);  // continues where it left off
    EXPECT_EQ(rest[0], 0x00);
    EXPECT_EQ(rest[1], 0x7f);
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.ReadByte(), CQvFile::kNoByte);
    EXPECT_TRUE(file.IsAtEnd());
}

TEST_F(QvFileTest, EmptyFileIsAtEndAtOnceAndReopenClosesFirst)
{
    WriteHostFile("empty.txt", "");
    WriteHostFile("one.txt", "1");
    CQvFile file;
    ASSERT_TRUE(file.Open(PathOf("one.txt"), CQvFile::kRead));
    // There is no Close in between: if the object still held one.txt, ReadByte would return its
    // "1".
    ASSERT_TRUE(file.Open(PathOf("empty.txt"), CQvFile::kRead));
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.ReadByte(), CQvFile::kNoByte);
}

TEST_F(QvFileTest, QueriesByName)
{
    WriteHostFile("model.cfg", "12345");
    WIN32_FIND_DATAW found{};
    EXPECT_TRUE(Qvpf::FileExists(PathOf("model.cfg"), &found));
    EXPECT_EQ(found.nFileSizeLow, 5u);
    EXPECT_EQ(std::u16string(found.cFileName), u"model.cfg");
    EXPECT_TRUE(Qvpf::FileExists(PathOf("*.cfg"), nullptr));
    EXPECT_FALSE(Qvpf::FileExists(PathOf("none.cfg"), &found));
    EXPECT_EQ(Qvpf::GetFileSizeByName(PathOf("model.cfg")), 5u);
    // A missing file gives 0, just as an empty one would; only FileExists tells them apart.
    EXPECT_EQ(Qvpf::GetFileSizeByName(PathOf("none.cfg")), 0u);
}

}  // namespace
