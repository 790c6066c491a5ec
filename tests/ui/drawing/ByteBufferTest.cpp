// The output buffer: its block layout, in-place appends and growth, and the bounds it keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ui/drawing/ByteBuffer.h"
#include "ui/drawing/XSpooler.h"

namespace Qvui {
namespace {

TEST(ByteBufferTest, AppendsInPlaceOrGrowsAsLaidDown)
{
    const struct {
        uint32_t n;
        uint32_t capacity;  // after appending n bytes to a new buffer
    } cases[] = {
        {0, 1024},     // nothing changes
        {1023, 1024},  // the free space (1,024) is larger
        {1024, 3072},  // 1,024 + 1,024 + 1,024
        {3000, 4096},  // 1,024 + 2,048 + 1,024
    };
    for (const auto& c : cases) {
        ByteBuffer* b = nullptr;
        ASSERT_TRUE(InitByteBuffer(&b));
        ASSERT_EQ(b->capacity, 1024u);
        ASSERT_EQ(ByteBufferBlockSize(b), 1036u);
        const std::string data(c.n, 'x');
        EXPECT_TRUE(AppendToByteBuffer(&b, data.data(), c.n));
        EXPECT_EQ(b->length, c.n) << c.n;
        EXPECT_EQ(b->capacity, c.capacity) << c.n;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ByteBufferData(b))), data) << c.n;
        FreeByteBuffer(&b);
        EXPECT_EQ(b, nullptr);
    }
}

TEST(ByteBufferTest, ManySmallAppendsGrowGeometrically)
{
    ByteBuffer* b = nullptr;
    ASSERT_TRUE(InitByteBuffer(&b));
    ByteBuffer* first = b;
    EXPECT_TRUE(InitByteBuffer(&b));  // an existing buffer stays
    EXPECT_EQ(b, first);
    std::set<uint32_t> capacities;
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        const std::string piece = std::to_string(i) + " ";
        ASSERT_TRUE(AppendToByteBuffer(&b, piece.data(), uint32_t(piece.size())));
        expected += piece;
        capacities.insert(b->capacity);
        ASSERT_EQ(b->capacity % 1024, 0u);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ByteBufferData(b)), b->length), expected);
    EXPECT_EQ(ByteBufferData(b)[b->length], 0);
    // 48,890 bytes from 1,024 by doubling: 1K, 2K, … 64K; a fixed step of 1,024 would give 48 sizes.
    EXPECT_EQ(capacities.size(), 7u);
    FreeByteBuffer(&b);
}

TEST(ByteBufferTest, RefusedAppendsChangeNothing)
{
    ByteBuffer* none = nullptr;
    EXPECT_FALSE(AppendToByteBuffer(&none, "a", 1));
    EXPECT_FALSE(AppendToByteBuffer(nullptr, "a", 1));
    ByteBuffer* b = nullptr;
    ASSERT_TRUE(InitByteBuffer(&b));
    ASSERT_TRUE(AppendToByteBuffer(&b, "abc", 3));
    EXPECT_FALSE(AppendToByteBuffer(&b, nullptr, 5));
    // A length past the largest capacity is refused before any allocation.
    EXPECT_FALSE(AppendToByteBuffer(&b, "x", kByteBufferMaxCapacity));
    EXPECT_EQ(b->length, 3u);
    EXPECT_EQ(b->capacity, 1024u);
    FreeByteBuffer(&b);
}

TEST(ByteBufferTest, TheSpoolerOwnsOneBuffer)
{
    CXSpooler spooler;
    ASSERT_NE(spooler.Buffer(), nullptr);
    EXPECT_EQ(spooler.Buffer()->length, 0u);
    EXPECT_EQ(spooler.Buffer()->capacity, 1024u);
    std::vector<char> big(5000, 'y');
    ASSERT_TRUE(AppendToByteBuffer(spooler.BufferHolder(), big.data(), uint32_t(big.size())));
    EXPECT_EQ(spooler.Buffer()->length, 5000u);
}

}  // namespace
}  // namespace Qvui
