// Typed per-user registry access on one key path, over the platform's registry.
#include "framework/settings/CurrentUserRegAccess.h"

#include <gtest/gtest.h>

#include "support/TempRoot.h"
#include "windows.h"

namespace Qvpf {
namespace {

// Checks what can be stored and read back under one per-user key through access_, a
// CCurrentUserRegAccess bound to kPath. Values are written either through its typed setters or
// through Raw, which goes straight to the registry and so can leave types, sizes and missing
// terminators that the tests do not get from the setters. The getters must then accept or refuse
// what they find. Every access object here names its key by path, so two of them, or the free
// functions, meet in the same stored values.
class CurrentUserRegAccessTest : public qvtest::RootedTest {
protected:
    // Writes a raw value the way another program might have left it.
    void Raw(const char16_t* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        // A failed ASSERT returns from this helper alone; the calling test carries on and fails at
        // its next read.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static constexpr char16_t kPath[] = u"Software\\Test\\Deep\\Key";
    CCurrentUserRegAccess access_{kPath};
};

TEST_F(CurrentUserRegAccessTest, ReadsFailAndCreateNothingUntilAWriteMakesTheKeyAndItsParents)
{
    std::u16string text;
    // Neither KeyExists nor a failed read may create the key, so the second KeyExists still says
    // no. SetString then has to create the whole path.
    EXPECT_FALSE(access_.KeyExists());
    EXPECT_FALSE(access_.GetString(u"S", &text));
    EXPECT_FALSE(access_.KeyExists());
    ASSERT_TRUE(access_.SetString(u"S", u"h\u00e9llo"));
    EXPECT_TRUE(access_.KeyExists());
    ASSERT_TRUE(access_.GetString(u"S", &text));
    EXPECT_EQ(text, u"h\u00e9llo");

    DWORD number = 0;
    ASSERT_TRUE(access_.SetDword(u"D", 0xA1B2C3D4));
    ASSERT_TRUE(access_.GetDword(u"D", &number));
    EXPECT_EQ(number, 0xA1B2C3D4u);
    // The free function reaches the value that access_ wrote, as both go by the same path.
    // SetUserDword below likewise creates a key that was not there.
    EXPECT_TRUE(GetUserDword(kPath, u"D", &number));
    EXPECT_TRUE(SetUserDword(u"Software\\Other", u"X", 7));
    EXPECT_TRUE(GetUserDword(u"Software\\Other", u"X", &number));
    EXPECT_EQ(number, 7u);
}

TEST_F(CurrentUserRegAccessTest, TypesAndSizesAreCheckedOnRead)
{
    std::u16string text;
    DWORD number = 0;
    // Eight bytes are three characters and a terminator, two bytes each. GetString refuses the
    // value for its type alone, as the text itself is well formed.
    Raw(u"Expand", REG_EXPAND_SZ, u"abc", 8);
    EXPECT_FALSE(access_.GetString(u"Expand", &text));
    // GetDword takes any type of at most 4 bytes; a two-byte value fills the low bytes.
    Raw(u"Two", REG_BINARY, "\x34\x12", 2);
    ASSERT_TRUE(access_.GetDword(u"Two", &number));
    EXPECT_EQ(number, 0x1234u);
    EXPECT_FALSE(access_.GetDword(u"Expand", &number));  // 8 bytes
    // Text without its terminator ends at the data's end; with an inner null, at that null.
    Raw(u"NoNull", REG_SZ, u"xy", 4);
    ASSERT_TRUE(access_.GetString(u"NoNull", &text));
    EXPECT_EQ(text, u"xy");
    // Four characters of two bytes: a, the inner null, b and the literal's own terminator.
    Raw(u"Inner", REG_SZ, u"a\0b", 8);
    ASSERT_TRUE(access_.GetString(u"Inner", &text));
    EXPECT_EQ(text, u"a");
}

TEST_F(CurrentUserRegAccessTest, MultiStringsKeepTheirOrderAndAnEmptyListIsOneNull)
{
    // The stale entry shows that a read replaces the list and does not append to it.
    std::vector<std::u16string> list{u"stale"};
    ASSERT_TRUE(access_.SetMultiString(u"M", {u"one", u"", u"three"}));
    ASSERT_TRUE(access_.GetMultiString(u"M", &list));
    EXPECT_EQ(list, std::vector<std::u16string>{u"one"});  // the empty string ends the list
    ASSERT_TRUE(access_.SetMultiString(u"M", {u"a", u"bc"}));
    ASSERT_TRUE(access_.GetMultiString(u"M", &list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"bc"}));

    // The list still holds a and bc from the read above, so it is empty afterwards only if the
    // read clears it.
    ASSERT_TRUE(access_.SetMultiString(u"Empty", {}));
    DWORD type = 0, size = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, u"Empty", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(size, 2u);
    EXPECT_TRUE(access_.GetMultiString(u"Empty", &list));
    EXPECT_TRUE(list.empty());
    // No bytes at all is not an empty list: the read fails here, while the single null above reads
    // as a list without entries.
    Raw(u"Zero", REG_MULTI_SZ, nullptr, 0);
    EXPECT_FALSE(access_.GetMultiString(u"Zero", &list));
}

TEST_F(CurrentUserRegAccessTest, BinaryReadsNeverPassTheCallersBuffer)
{
    const BYTE stored[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(access_.SetBinary(u"B", stored, 6));
    DWORD length = 0;
    // A null buffer asks for the size only. It succeeds although length comes in as 0.
    ASSERT_TRUE(access_.GetBinary(u"B", nullptr, &length));
    EXPECT_EQ(length, 6u);

    BYTE buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // On entry length is the room in the buffer, on return the size of the value. Four bytes of
    // room for six stored ones fail without copying a part.
    length = 4;
    EXPECT_FALSE(access_.GetBinary(u"B", buffer, &length));
    EXPECT_EQ(length, 6u);  // the size needed
    for (BYTE b : buffer) EXPECT_EQ(b, 0xEE);
    length = 8;
    ASSERT_TRUE(access_.GetBinary(u"B", buffer, &length));
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(buffer[5], 6);
    // Only the stored bytes 0 to 5 are copied; the spare room keeps its 0xEE.
    EXPECT_EQ(buffer[6], 0xEE);

    // An empty value is present and reads with success, unlike a missing one, and length drops
    // from 8 to 0.
    ASSERT_TRUE(access_.SetBinary(u"Empty", nullptr, 0));
    length = 8;
    EXPECT_TRUE(access_.GetBinary(u"Empty", buffer, &length));
    EXPECT_EQ(length, 0u);
    ASSERT_TRUE(access_.SetString(u"S", u"x"));
    EXPECT_FALSE(access_.GetBinary(u"S", nullptr, &length));
}

TEST_F(CurrentUserRegAccessTest, EnumerationsAndDeletions)
{
    ASSERT_TRUE(access_.SetString(u"Name", u"text"));
    ASSERT_TRUE(access_.SetString(u"", u"default"));
    ASSERT_TRUE(access_.SetDword(u"Num", 0x41));  // as text: "A"
    CCurrentUserRegAccess child(std::u16string(kPath) + u"\\Child");
    ASSERT_TRUE(child.SetDword(u"X", 1));
    CCurrentUserRegAccess(std::u16string(kPath) + u"\\Child\\Grand").SetDword(u"Y", 1);

    std::map<std::u16string, std::u16string> values{{u"stale", u""}};
    ASSERT_TRUE(access_.EnumValues(&values));
    // EnumValues drops the stale entry and leaves out the unnamed default value, while
    // EnumValueNames below counts it: Name, Num and the default make three.
    EXPECT_EQ(values, (std::map<std::u16string, std::u16string>{{u"Name", u"text"}, {u"Num", u"A"}}));
    std::vector<std::u16string> names;
    ASSERT_TRUE(access_.EnumValueNames(&names));
    EXPECT_EQ(names.size(), 3u);
    ASSERT_TRUE(access_.EnumSubKeys(&names));
    // Only direct children are listed, so Grand is missing, and the three value names from the
    // previous call are gone.
    EXPECT_EQ(names, std::vector<std::u16string>{u"Child"});

    // Deletion is not recursive, so a tree has to go from the bottom up: Grand first, then Child.
    EXPECT_FALSE(access_.DeleteSubKey(u"Child"));  // it has a sub-key of its own
    EXPECT_TRUE(child.DeleteSubKey(u"Grand"));
    EXPECT_TRUE(access_.DeleteSubKey(u"Child"));
    EXPECT_TRUE(access_.DeleteValue(u"Name"));
    EXPECT_FALSE(access_.DeleteValue(u"Name"));
    EXPECT_FALSE(CCurrentUserRegAccess(u"Software\\Missing").EnumSubKeys(&names));
}

}  // namespace
}  // namespace Qvpf
