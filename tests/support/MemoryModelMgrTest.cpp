// Raw attribute answers turned into the values form that callers of the manager read.
#include "support/MemoryModelMgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the object's bytes as they lie in memory. An array argument keeps its array type, so
// Bytes(wide) includes the closing zero and the UTF-16 case covers the cut at it.
template <class T>
std::vector<BYTE> Bytes(const T& value)
{
    std::vector<BYTE> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// The values are picked to expose mix-ups: 4000000000 doesn't fit a signed 32-bit integer, and the
// four rectangle sides differ, so a wrong order shows.
TEST(AppendAnswerValues, EveryTypeWithATextForm)
{
    const int32_t size[2] = {210000, 297000};
    const int32_t rect[4] = {1, 2, 3, 4};  // left, top, right, bottom
    const char16_t wide[] = u"Stapl\u00e9";
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        std::vector<std::string> expected;
    } cases[] = {
        {"narrow text up to its zero", kADT_ASCII, {'A', '4', 0, 'x'}, {"A4"}},
        {"narrow text without a zero", kADT_ASCII, {'A', '4'}, {"A4"}},
        {"UTF-16 text", kADT_UNICODE, Bytes(wide), {"Stapl\xc3\xa9"}},
        {"DWORD", kADT_DWORD, Bytes(DWORD{4000000000u}), {"4000000000"}},
        {"INT", kADT_INT, Bytes(int32_t{-5}), {"-5"}},
        {"BOOL", kADT_BOOL, {1}, {"1"}},
        {"SIZE as width and length", kADT_SIZE, Bytes(size), {"210000", "297000"}},
        {"RECT as top, bottom, right, left", kADT_RECT, Bytes(rect), {"2", "4", "3", "1"}},
    };
    for (const auto& c : cases) {
        // The entry already present shows that values are appended rather than replaced; it is
        // removed before the comparison.
        std::vector<std::string> values{"kept"};
        ASSERT_TRUE(qvtest::AppendAnswerValues(c.type, c.data.data(), static_cast<DWORD>(c.data.size()), &values))
            << c.name;
        values.erase(values.begin());
        EXPECT_EQ(values, c.expected) << c.name;
    }
}

TEST(AppendAnswerValues, ShortOrUnknownAnswersGiveNothing)
{
    // Three bytes fall one short of a DWORD, and well short of the 8 a size and the 16 a rectangle
    // need.
    const BYTE three[3] = {1, 2, 3};
    std::vector<std::string> values;
    EXPECT_FALSE(qvtest::AppendAnswerValues(kADT_DWORD, three, 3, &values));
    EXPECT_FALSE(qvtest::AppendAnswerValues(kADT_SIZE, three, 3, &values));
    EXPECT_FALSE(qvtest::AppendAnswerValues(kADT_RECT, three, 3, &values));
    EXPECT_FALSE(qvtest::AppendAnswerValues(kADT_CUSTOMSIZEPARAMS, three, 3, &values));
    EXPECT_FALSE(qvtest::AppendAnswerValues(kADT_ASCII, nullptr, 0, &values));
    EXPECT_FALSE(qvtest::AppendAnswerValues(kADT_ASCII, three, 3, nullptr));
    // One vector serves the calls above, so a partial write by any of them would show here.
    EXPECT_TRUE(values.empty());
}

}  // namespace
