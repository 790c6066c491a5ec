/*
 * Checks who frees a byte buffer's memory, how its read position is bounded, and how byte strings
 * handle lengths and null. A buffer takes memory through attach or allocate and gives it up
 * through detach, destroy or the next attach or allocate. Objects come from factory functions and
 * end with destroy().
 */
#include "devplugin/core/MgcByteBuffer.h"
#include "devplugin/core/MgcByteString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "devplugin/core/MgcStatus.h"

namespace {

// Under the sanitizers a buffer that frees by the wrong mode, twice, or not at all fails the run.
TEST(MgcByteBufferTest, FreesItsDataByItsOwnershipMode)
{
    IMgcByteBuffer* buffer = mgc_create_byte_buffer(nullptr);
    ASSERT_NE(buffer, nullptr);
    buffer->attach(static_cast<unsigned char*>(std::malloc(16)), 16, MGC_BUFFER_OWNED_MALLOC);
    EXPECT_EQ(buffer->get_length(), 16u);
    unsigned char stack[8] = {};
    buffer->attach(stack, sizeof stack, MGC_BUFFER_NOT_OWNED);  // frees the malloc'd data first
    EXPECT_EQ(buffer->get_remaining(), 8u);
    // Lets go of the stack array without freeing it; destroy() then releases these 32 bytes.
    ASSERT_TRUE(buffer->allocate(32));
    EXPECT_EQ(buffer->get_length(), 32u);
    buffer->destroy();
}

TEST(MgcByteBufferTest, DetachHandsOwnershipToTheCaller)
{
    int err = 1;
    IMgcByteBuffer* buffer = mgc_create_byte_buffer(&err);
    EXPECT_EQ(err, MGC_OK);
    ASSERT_TRUE(buffer->allocate(4));
    std::memcpy(buffer->get_data(), "abcd", 4);
    size_t length = 0;
    unsigned char* data = buffer->detach(&length);
    // Destroyed before the bytes are read, to show that detached data outlives its buffer. Memory
    // from allocate is then the caller's to free with delete[].
    buffer->destroy();
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::memcmp(data, "abcd", 4), 0);
    delete[] data;
}

TEST(MgcByteBufferTest, PositionStaysInsideTheData)
{
    IMgcByteBuffer* buffer = mgc_create_byte_buffer(nullptr);
    ASSERT_TRUE(buffer->allocate(10));
    buffer->set_position(4);
    EXPECT_EQ(buffer->get_position(), buffer->get_data() + 4);
    EXPECT_EQ(buffer->get_remaining(), 6u);
    // 50 is past the 10 bytes, so the position stops at the end and the unsigned remainder is 0
    // instead of wrapping.
    buffer->set_position(50);
    EXPECT_EQ(buffer->get_remaining(), 0u);
    buffer->destroy();
}

TEST(MgcByteStringTest, AssignAppendCloneAndCompare)
{
    CMgcByteString* text = mgc_create_byte_string(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->data(), nullptr);
    EXPECT_EQ(text->assign("abc"), MGC_OK);
    // A length of 0 is taken literally, not as a request to measure the text.
    EXPECT_FALSE(text->equals("abc", 0));
    EXPECT_TRUE(text->equals("abc", 3));
    EXPECT_FALSE(text->equals(static_cast<const char*>(nullptr)));
    // The explicit length keeps the zero byte: 3 + 2 = 5 bytes, with a terminator after them at
    // index 5.
    EXPECT_EQ(text->append("\0d", 2), MGC_OK);
    EXPECT_EQ(text->length(), 5u);
    EXPECT_EQ(text->data()[5], 0);
    CMgcByteString* copy = nullptr;
    EXPECT_EQ(text->clone(&copy), MGC_OK);
    EXPECT_TRUE(copy->equals(text));
    text->assign(nullptr);
    copy->assign("", 0);
    EXPECT_TRUE(text->equals(copy));
    EXPECT_FALSE(text->equals(static_cast<const CMgcByteString*>(nullptr)));
    copy->destroy();
    text->destroy();
}

}  // namespace
