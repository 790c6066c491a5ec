/*
 * Pins down the byte string's growth, ownership, comparison, editing and searching. The growth
 * cases fix exact capacities, terminator included. The multibyte searches are tested first with an
 * explicit lead-byte function and then through the string's own find and rfind, which follow the
 * platform's code page setting.
 */
#include "devplugin/core/MgcString.h"

#include <gtest/gtest.h>

#include <string>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"

namespace {

// Lead bytes of a double-byte code page (the Japanese one), for the multibyte searches.
bool IsLead932(unsigned char b)
{
    // A byte in either range starts a two-byte character; 0x5C and 'a' lie outside both and stand
    // alone.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

TEST(MgcStringTest, GrowsInFixedCapacitySteps)
{
    CMgcString text;
    EXPECT_EQ(text.capacity(), 0u);
    std::string seen;
    size_t last = 0;
    // Running past 1024 covers both the doubling steps and the exact sizes that follow them.
    for (size_t n = 1; n <= 1030; ++n) {
        text.append('x');
        ASSERT_EQ(text.length(), n);
        if (text.capacity() != last) {
            seen += std::to_string(text.capacity()) + " ";
            last = text.capacity();
        }
    }
    // Capacity counts the terminator: 63 characters fit in 64, and the 64th forces 128. From 1024
    // characters on it is length plus one, so 1030 characters give 1031.
    EXPECT_EQ(seen, "64 128 256 512 1024 1025 1026 1027 1028 1029 1030 1031 ");
}

TEST(MgcStringTest, AssignAllocatesByTheSizeRule)
{
    struct Case {
        size_t length;
        size_t capacity;
    } cases[] = {{63, 64}, {64, 128}, {127, 128}, {511, 512}, {1023, 1024}, {1024, 1025}, {2000, 2001}};
    for (const Case& c : cases) {
        CMgcString text(std::string(c.length, 'a').c_str());
        EXPECT_EQ(text.capacity(), c.capacity) << c.length;
    }
}

TEST(MgcStringTest, EmptyStringsOwnNothingAndNullCountsAsEmpty)
{
    CMgcString text("abc");
    text.erase(0, CMgcString::npos);
    EXPECT_EQ(text.capacity(), 0u);
    EXPECT_STREQ(text.c_str(), "");
    CMgcString none(nullptr);
    EXPECT_TRUE(none.empty());
    none.append(nullptr);
    EXPECT_EQ(none.compare(nullptr), 0);
    text = "abc";
    // The source lies inside the buffer being written, so assign must not free or overwrite it
    // before it has been read.
    text.assign(text.c_str(), text.length());  // its own data
    EXPECT_EQ(text, "abc");
    text.append(text);
    EXPECT_EQ(text, "abcabc");
}

TEST(MgcStringTest, ComparesBytesUnsigned)
{
    // As a signed char 0xE0 would be negative and sort before 'a'; as an unsigned byte it is 224
    // against 97.
    const CMgcString high("\xE0");
    EXPECT_GT(high, "a");
    EXPECT_LT("a", high);
    EXPECT_EQ(CMgcString("ab").compare("abc"), -1);
    EXPECT_EQ(CMgcString("abd").compare("abc"), 1);
    EXPECT_TRUE(CMgcString("x") == CMgcString("x"));
    EXPECT_TRUE("x" <= CMgcString("x"));
    EXPECT_TRUE(CMgcString("y") >= "x");
    EXPECT_TRUE(CMgcString("y") != "x");
}

TEST(MgcStringTest, EraseAndSubstr)
{
    CMgcString text("1.3.6.1");
    text.erase(1, 2);
    EXPECT_EQ(text, "1.6.1");
    // The text has five characters, so a start of 10 is past the end and changes nothing.
    text.erase(10, 1);
    EXPECT_EQ(text, "1.6.1");
    text.erase(3);
    EXPECT_EQ(text, "1.6");
    CMgcString part("keep");
    // Only four characters follow index 2, so the count of 100 is cut to them; the old content of
    // part is replaced.
    CMgcString("abcdef").substr(part, 2, 100);
    EXPECT_EQ(part, "cdef");
    // A start equal to the length is allowed and empties the target.
    CMgcString("abcdef").substr(part, 6, 1);
    EXPECT_TRUE(part.empty());
}

TEST(MgcStringTest, FindAndRfindInSingleByteText)
{
    const CMgcString text("a.b.c");
    EXPECT_EQ(text.find('.'), 1u);
    EXPECT_EQ(text.find('.', 2), 3u);
    // The terminator is not part of the searched text.
    EXPECT_EQ(text.find('\0'), CMgcString::npos);
    EXPECT_EQ(text.find('.', 9), CMgcString::npos);
    EXPECT_EQ(text.find("b.c"), 2u);
    EXPECT_EQ(text.find("x"), CMgcString::npos);
    EXPECT_EQ(text.rfind('.'), 3u);
    EXPECT_EQ(text.rfind("."), 3u);
    // The second argument is the last index at which a match may start, so the dot at 3 is passed
    // over for the one at 1.
    EXPECT_EQ(text.rfind(".", 2), 1u);
    EXPECT_EQ(text.rfind("a.b.c.d"), CMgcString::npos);
}

TEST(MgcStringTest, MultibyteSearchesSkipSecondBytesOfDoubleByteCharacters)
{
    // 0x82 0x5C is one character whose second byte is the code of '\'; "\x81\x81" is another.
    const char text[] = "\x82\x5C" "a\\" "\x81\x81" "b";
    // Leaves out the literal's terminator, giving seven bytes.
    const size_t length = sizeof text - 1;
    EXPECT_EQ(mgc_mb_find_char(text, length, '\\', 0, IsLead932), 3u);
    EXPECT_EQ(mgc_mb_rfind_char(text, length, '\\', IsLead932), 3u);
    EXPECT_EQ(mgc_mb_rfind_char(text, 2, '\\', IsLead932), CMgcString::npos);
    EXPECT_EQ(mgc_mb_find_text(text, length, "\\", 1, 0, IsLead932), 3u);
    // Bytes 5 and 6 match, but byte 5 is the second half of the character that starts at 4. The
    // literal is split because a hex escape would otherwise take in the b.
    EXPECT_EQ(mgc_mb_rfind_text(text, length, "\x81" "b", 2, CMgcString::npos, IsLead932), CMgcString::npos);
    EXPECT_EQ(mgc_mb_rfind_text(text, length, "\x81\x81", 2, CMgcString::npos, IsLead932), 4u);
}

class MgcStringCodePageTest : public qvtest::RootedTest {};

TEST_F(MgcStringCodePageTest, SearchesFollowTheAnsiCodePage)
{
    const CMgcString text("\x82\x5C" "a\\");
    EXPECT_EQ(CMgcString("\x82\x5C").rfind('\\'), 1u);  // single-byte code page: every byte is a character
    // The text was built before this change, so the code page counts at the time of the search.
    qvp::SetSetting("acp", "932");
    EXPECT_EQ(text.rfind('\\'), 3u);
    EXPECT_EQ(text.find('\\'), 3u);
    EXPECT_EQ(CMgcString("\x82\x5C").rfind('\\'), CMgcString::npos);
    EXPECT_EQ(CMgcString("\x82\x5C").find("\\"), CMgcString::npos);
}

}  // namespace
