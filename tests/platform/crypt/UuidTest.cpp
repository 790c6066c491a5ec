// UUID creation and text forms.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "windows.h"

namespace {

// Checks that UUIDs survive the way to text and back, in wide and narrow form, and that new ones
// are version 4 and distinct. Text made by the library is released through the matching
// RpcStringFree call, which also resets the pointer to null.
TEST(Uuid, TextRoundTrip)
{
    UUID u{};
    ASSERT_EQ(UuidCreate(&u), RPC_S_OK);
    EXPECT_EQ((u.Data3 >> 12), 4) << "a random (version 4) UUID";
    RPC_WSTR text = nullptr;
    ASSERT_EQ(UuidToStringW(&u, &text), RPC_S_OK);
    std::u16string s(text);
    ASSERT_EQ(s.size(), 36u);
    for (size_t i : {8, 13, 18, 23}) EXPECT_EQ(s[i], u'-');
    UUID back{};
    ASSERT_EQ(UuidFromStringW(text, &back), RPC_S_OK);
    EXPECT_TRUE(back == u);
    EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
    EXPECT_EQ(text, nullptr);
}

TEST(Uuid, FieldsAreNumbersInTheText)
{
    // The first three fields print as numbers, most significant digit first, whatever the byte order.
    const UUID u = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
    RPC_CSTR text = nullptr;
    ASSERT_EQ(UuidToStringA(&u, &text), RPC_S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "6d6abf26-9f38-11d1-882a-00c04fb961ec");
    RpcStringFreeA(&text);

    UUID parsed{};
    ASSERT_EQ(UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>("6D6ABF26-9F38-11D1-882A-00C04FB961EC")),
                              &parsed),
              RPC_S_OK);
    EXPECT_TRUE(parsed == u);
}

TEST(Uuid, BadTextIsRefusedAndNullIsNil)
{
    // In order: empty, in braces, one digit short, a wrong separator, and a last character that is
    // no hex digit.
    const char16_t* bad[] = {u"", u"{6d6abf26-9f38-11d1-882a-00c04fb961ec}", u"6d6abf26-9f38-11d1-882a-00c04fb961e",
                             u"6d6abf26x9f38-11d1-882a-00c04fb961ec", u"6d6abf26-9f38-11d1-882a-00c04fb961eg"};
    for (const char16_t* text : bad) {
        UUID u{};
        EXPECT_EQ(UuidFromStringW(const_cast<RPC_WSTR>(text), &u), RPC_S_INVALID_STRING_UUID);
    }
    // Starts out non-zero, so the comparison proves that null text overwrites it with the nil
    // UUID.
    UUID nil = {1, 2, 3, {4}};
    ASSERT_EQ(UuidFromStringW(nullptr, &nil), RPC_S_OK);
    EXPECT_TRUE(nil == UUID{});
}

TEST(Uuid, CreatesDistinctValues)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        UUID u;
        ASSERT_EQ(UuidCreate(&u), RPC_S_OK);
        // The 16 raw bytes serve as the set's key; a repeated UUID would leave fewer than 100
        // entries.
        seen.insert(std::string(reinterpret_cast<const char*>(&u), sizeof u));
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
