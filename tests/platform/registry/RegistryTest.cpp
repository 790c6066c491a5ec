// The registry: value types, sizes, names, enumeration, deletion, views, users and several processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

// Tests the registry calls for values, names, enumeration, access rights, deletion, the 32-bit
// view, users and ANSI forms. A small handle owner and a few wrappers do the opening, writing and
// listing, and the tests compare exact status codes, sizes and bytes. For work by a second process
// the test program starts itself again with two extra environment variables: a static initializer
// sees them, does the requested part and exits before any test runs. Parent and child share only
// the root directory, so what one sees of the other has gone through the store.
extern char** environ;

namespace {

// Closes a key when the test is done with it.
struct Key {
    // Null means nothing to close. A test that closes the handle by hand sets this back to null,
    // or the destructor would close it a second time.
    HKEY h = nullptr;
    ~Key()
    {
        if (h) RegCloseKey(h);
    }
    // Lets &key stand where the API wants an HKEY* to fill. What the handle held before is not
    // closed, so a Key is reused only after it was closed or when the earlier call failed.
    HKEY* operator&() { return &h; }
    operator HKEY() const { return h; }
};

// Opens the key or makes it, along with missing levels of the path. The disposition, when asked
// for, tells which of the two happened.
LSTATUS Create(HKEY parent, const std::u16string& path, HKEY* key, REGSAM sam = KEY_ALL_ACCESS,
               DWORD* disposition = nullptr)
{
    return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, key, disposition);
}

// The size is in bytes and includes the terminator: "hello" gives (5 + 1) * 2 = 12.
LSTATUS SetString(HKEY key, const char16_t* name, const std::u16string& text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2));
}

// Every failure gives "<missing>", so an absent value, a deleted key and a refused access look
// alike here. Tests that need to tell them apart call the API directly.
std::u16string GetString(HKEY key, const char16_t* name)
{
    WCHAR buffer[256] = {};
    DWORD size = sizeof buffer, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return u"<missing>";
    return buffer;
}

std::vector<std::u16string> SubKeys(HKEY key)
{
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // In and out: the room in characters on entry, the length without terminator on return. It
        // is set anew in each round, or a short name would shrink the room for the next.
        DWORD count = 256;
        LSTATUS s = RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(s, ERROR_SUCCESS);
        // EXPECT does not leave the loop, so an unexpected status has to, or the loop could go on
        // without end.
        if (s != ERROR_SUCCESS) break;
        names.emplace_back(name, count);
    }
    return names;
}

class Registry : public qvtest::RootedTest {};

TEST_F(Registry, ValueTypesRoundTrip)
{
    // Two strings, each with its terminator, and one more that closes the list, ten bytes in all.
    // A REG_MULTI_SZ has zeros inside, so its length can't be found by looking for the first one.
    const uint8_t multi[] = {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0};
    const uint8_t dword[] = {0x78, 0x56, 0x34, 0x12};
    const uint8_t qword[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t text[] = {'x', 0, 'y', 0, 0, 0};
    // Stored without a terminator. It must come back as four bytes: the store keeps the caller's
    // bytes and the count adds nothing.
    const uint8_t unterminated[] = {'x', 0, 'y', 0};
    const uint8_t binary[] = {0, 0xFF, 0, 0x80, 0x7F};
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<uint8_t> data;
    } const cases[] = {
        {u"sz", REG_SZ, {std::begin(text), std::end(text)}},
        {u"unterminated", REG_SZ, {std::begin(unterminated), std::end(unterminated)}},
        {u"expand", REG_EXPAND_SZ, {std::begin(text), std::end(text)}},
        {u"multi", REG_MULTI_SZ, {std::begin(multi), std::end(multi)}},
        {u"dword", REG_DWORD, {std::begin(dword), std::end(dword)}},
        {u"qword", REG_QWORD, {std::begin(qword), std::end(qword)}},
        {u"binary", REG_BINARY, {std::begin(binary), std::end(binary)}},
        {u"empty", REG_BINARY, {}},
        {u"none", REG_NONE, {1, 2}},
        {u"", REG_BINARY, {0x40, 0, 0, 0}},  // the key's default value
    };
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &key), ERROR_SUCCESS);
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    qvp::SetRoot(root_.Path());  // read back through a fresh database connection
    Key again;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QvTest", 0, KEY_READ, &again), ERROR_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.name));
        uint8_t buffer[64];
        // 99 is none of the types stored, so a call that leaves the type alone is noticed.
        DWORD size = sizeof buffer, type = 99;
        ASSERT_EQ(RegQueryValueExW(again, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), c.data);
    }
    // A null value name is the default value too.
    DWORD size = 0;
    // Type and data may both be null; the call then gives only the size. The 4 bytes are those
    // stored under the empty name.
    EXPECT_EQ(RegQueryValueExW(again, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
}

TEST_F(Registry, SizeQueriesAndShortBuffers)
{
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, u"Name", u"hello"), ERROR_SUCCESS);  // 12 bytes with the terminator

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    BYTE buffer[12];
    std::memset(buffer, 0xCC, sizeof buffer);
    // One byte less than needed. The call fails but still reports the full size and the type, so a
    // caller can allocate and try again.
    size = 11;
    type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    size = 12;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"hello");

    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A data buffer without a size can't be bounded, so it is refused.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
}

// String data stored without its terminator: a read into a buffer with room for one more character adds it
// there without counting it, as Windows does; other types and full buffers are left as they are.
TEST_F(Registry, StringReadsAddAMissingTerminatorWhenThereIsRoom)
{
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &key), ERROR_SUCCESS);
    // The same two letters without and with the terminator, 4 and 6 bytes.
    const BYTE xy[] = {'x', 0, 'y', 0};
    const BYTE xyz[] = {'x', 0, 'y', 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(key, u"sz", 0, REG_SZ, xy, sizeof xy), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"expand", 0, REG_EXPAND_SZ, xy, sizeof xy), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"binary", 0, REG_BINARY, xy, sizeof xy), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"terminated", 0, REG_SZ, xyz, sizeof xyz), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"empty", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);

    // One read for each row. For "sz" with 6 bytes of room, the 4 stored bytes leave 2 for a
    // terminator, so the third unit becomes 0. With 5 bytes only one is left, and the buffer past
    // the data stays as it was.
    struct {
        const char16_t* name;
        DWORD room;                   // bytes the caller offers
        DWORD size;                   // bytes answered
        std::vector<uint16_t> units;  // the first four units of the buffer afterwards (0xCCCC: untouched)
    } const cases[] = {
        {u"sz", 6, 4, {'x', 'y', 0, 0xCCCC}},
        {u"sz", 5, 4, {'x', 'y', 0xCCCC, 0xCCCC}},  // no room for a whole character
        {u"sz", 4, 4, {'x', 'y', 0xCCCC, 0xCCCC}},
        {u"expand", 8, 4, {'x', 'y', 0, 0xCCCC}},
        {u"binary", 8, 4, {'x', 'y', 0xCCCC, 0xCCCC}},
        {u"terminated", 8, 6, {'x', 'y', 0, 0xCCCC}},
        {u"empty", 8, 0, {0, 0xCCCC, 0xCCCC, 0xCCCC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.name) + " in " + std::to_string(c.room) + " bytes");
        uint16_t buffer[4];
        // Fills the buffer so that each unit not written reads 0xCCCC. An added terminator can
        // then be told from a zero that was there before.
        std::memset(buffer, 0xCC, sizeof buffer);
        DWORD size = c.room;
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
                  ERROR_SUCCESS);
        // The size is that of the stored data, even when a terminator was added behind it.
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::vector<uint16_t>(buffer, buffer + 4), c.units);
    }
    // The narrow form counts and terminates in ANSI characters.
    char narrow[4];
    std::memset(narrow, 'C', sizeof narrow);
    // Room for "xy" and a terminator in single bytes. The fourth byte is outside the room and must
    // keep its 'C'.
    DWORD size = 3;
    ASSERT_EQ(RegQueryValueExA(key, "sz", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 2u);
    // The explicit length keeps the zero in the middle; without it the expected string would end
    // after "xy".
    EXPECT_EQ(std::string(narrow, 4), std::string("xy\0C", 4));
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    Key key;
    DWORD disposition = 0;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Alpha", &key, KEY_ALL_ACCESS, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    Key same;
    // The same path in other letter case must open the existing key, not make a second one.
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"SOFTWARE\\qvtest\\ALPHA", &same, KEY_ALL_ACCESS, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

    ASSERT_EQ(SetString(key, u"ValueName", u"one"), ERROR_SUCCESS);
    // Writes through the second handle under another spelling. It replaces the text of the
    // existing value, whose name stays "ValueName", as the enumeration below shows.
    ASSERT_EQ(SetString(same, u"VALUENAME", u"two"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, u"valuename"), u"two");

    Key parent;
    // A trailing backslash is accepted, while HandlesAndPaths shows a leading one refused.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\QVTEST\\", 0, KEY_READ, &parent), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(parent), std::vector<std::u16string>{u"Alpha"});
    WCHAR name[32];
    DWORD count = 32;
    ASSERT_EQ(RegEnumValueW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, count), u"ValueName");

    // Non-ASCII letters fold too.
    Key umlaut;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\\u00e4rger", &umlaut), ERROR_SUCCESS);
    Key upper;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QvTest\\\u00c4RGER", 0, KEY_READ, &upper), ERROR_SUCCESS);
}

TEST_F(Registry, EnumerationIsSortedByUpperCaseName)
{
    Key root;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &root), ERROR_SUCCESS);
    // Made in an order that differs from the expected one, so neither insertion order nor plain
    // code order passes: by plain code '_' (0x5F) comes before 'b' (0x62), but after its
    // upper-case form 'B' (0x42).
    for (const char16_t* name : {u"b", u"_x", u"A", u"c"}) {
        Key k;
        ASSERT_EQ(Create(root, name, &k), ERROR_SUCCESS);
        ASSERT_EQ(SetString(root, name, u"v"), ERROR_SUCCESS);
    }
    // '_' sorts after the upper-case letters and before the lower-case ones.
    const std::vector<std::u16string> expected = {u"A", u"b", u"c", u"_x"};
    EXPECT_EQ(SubKeys(root), expected);
    std::vector<std::u16string> values;
    for (DWORD i = 0;; ++i) {
        WCHAR name[16];
        DWORD count = 16;
        if (RegEnumValueW(root, i, name, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        values.emplace_back(name, count);
    }
    EXPECT_EQ(values, expected);
}

TEST_F(Registry, EnumerationCountsCharactersWithoutTheTerminator)
{
    Key root, child;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &root), ERROR_SUCCESS);
    ASSERT_EQ(Create(root, u"Five5", &child), ERROR_SUCCESS);
    ASSERT_EQ(SetString(root, u"Six666", u"data"), ERROR_SUCCESS);

    WCHAR name[8];
    // "Five5" has five characters and needs room for six. The count asked for includes the
    // terminator, the count given back does not.
    DWORD count = 5;  // no room for the terminator
    EXPECT_EQ(RegEnumKeyExW(root, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(count, 5u);
    count = 6;
    EXPECT_EQ(RegEnumKeyExW(root, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::u16string(name), u"Five5");
    count = 6;
    EXPECT_EQ(RegEnumKeyExW(root, 1, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    count = 6;
    EXPECT_EQ(RegEnumValueW(root, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    count = 7;
    DWORD type = 0, size = 0;
    // With a null data pointer the size still comes back: "data" and its terminator take 10 bytes.
    EXPECT_EQ(RegEnumValueW(root, 0, name, &count, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(size, 10u);
    BYTE data[10];
    // Now the name fits and the data does not. The call fails, yet gives the full data size.
    size = 4;
    count = 7;
    EXPECT_EQ(RegEnumValueW(root, 0, name, &count, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    count = 7;
    EXPECT_EQ(RegEnumValueW(root, 1, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, QueryInfoGivesCountsLengthsAndTheLastWriteTime)
{
    // Fixes the platform's clock, so the times below are known. The keys are made at 08:30; the
    // clock is then moved on before the values are written.
    qvp::SetSetting("clock.fixed", "2026-03-01T08:30:00Z");
    Key root, a, b;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &root), ERROR_SUCCESS);
    ASSERT_EQ(Create(root, u"Short", &a), ERROR_SUCCESS);
    ASSERT_EQ(Create(root, u"LongerName", &b), ERROR_SUCCESS);
    qvp::SetSetting("clock.fixed", "2026-03-01T09:00:00Z");
    ASSERT_EQ(SetString(root, u"abc", u"0123456789"), ERROR_SUCCESS);  // 22 bytes
    ASSERT_EQ(SetString(root, u"abcdefg", u"x"), ERROR_SUCCESS);

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                               &maxData, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    // Name lengths are in characters without the terminator ("LongerName" is 10, "abcdefg" is 7),
    // while the data length is in bytes with it: (10 + 1) * 2 = 22.
    EXPECT_EQ(maxSubKey, 10u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 7u);
    EXPECT_EQ(maxData, 22u);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&written, &st));
    // Writing a value renews the time of its key, so the answer is 09:00 and not the time of
    // creation.
    EXPECT_EQ(st.wHour, 9);
    EXPECT_EQ(st.wMinute, 0);

    // The child's own time is that of its creation.
    ASSERT_EQ(RegQueryInfoKeyW(a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &written),
              ERROR_SUCCESS);
    ASSERT_TRUE(FileTimeToSystemTime(&written, &st));
    EXPECT_EQ(st.wHour, 8);
    EXPECT_EQ(st.wMinute, 30);
}

// The rights belong to the handle, not to the key: three handles to the same key answer
// differently, each by the access it was opened with.
TEST_F(Registry, AccessRightsOfTheHandleAreEnforced)
{
    Key writable;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &writable), ERROR_SUCCESS);
    ASSERT_EQ(SetString(writable, u"v", u"1"), ERROR_SUCCESS);
    Key readOnly;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QvTest", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    EXPECT_EQ(SetString(readOnly, u"v", u"2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(readOnly, u"v"), ERROR_ACCESS_DENIED);
    Key child;
    EXPECT_EQ(Create(readOnly, u"New", &child), ERROR_ACCESS_DENIED);
    // The refused calls must leave the value both present and unchanged.
    EXPECT_EQ(GetString(readOnly, u"v"), u"1");

    Key writeOnly;
    // KEY_WRITE carries neither the right to query values nor the one to enumerate sub-keys, so it
    // does not include reading.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QvTest", 0, KEY_WRITE, &writeOnly), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(writeOnly, u"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    WCHAR name[8];
    DWORD count = 8;
    EXPECT_EQ(RegEnumKeyExW(writeOnly, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, HandlesAndPaths)
{
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // predefined keys are never closed
    // A number that was not given out as a handle. It must be turned away by a lookup and not be
    // used as a pointer.
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12344));
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(bogus, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

    Key key;
    EXPECT_EQ(Create(HKEY_CURRENT_USER, u"\\Software", &key), ERROR_BAD_PATHNAME);
    // The keys directly below HKEY_LOCAL_MACHINE are fixed. A new one can't be made on the way to
    // a deeper path, and below an existing one can't be deleted.
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, u"NoSuchHive\\Key", &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM", 0, KEY_READ, &key), ERROR_SUCCESS) << "hives always exist";
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SYSTEM"), ERROR_ACCESS_DENIED);
    // The handle is closed and cleared by hand because the same Key is filled again below, and the
    // null expected after the failed open must come from that call.
    RegCloseKey(key.h);
    key.h = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.h, nullptr);

    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &key), ERROR_SUCCESS);
    // A copy of the handle, kept to try it after closing. key.h is then cleared so that the
    // destructor leaves it alone.
    HKEY closed = key.h;
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    key.h = nullptr;
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetString(closed, u"v", u"1"), ERROR_INVALID_HANDLE);

    // A key opened under another platform root is not a key of this one.
    Key elsewhere;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &elsewhere), ERROR_SUCCESS);
    {
        // Creating the second root makes it the current one. The same path is made there too, so
        // the write through the older handle could wrongly find a key of that name.
        qvtest::TempRoot other;
        Key mine;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &mine), ERROR_SUCCESS);
        EXPECT_EQ(SetString(elsewhere, u"v", u"1"), ERROR_KEY_DELETED);
    }
    // Back to the test's own root, which the rest of this test works in.
    qvp::SetRoot(root_.Path());

    // An empty sub-key opens the same key again.
    Key parent, same;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &parent), ERROR_SUCCESS);
    // Two handles to one key: what is written through one is read through the other.
    ASSERT_EQ(RegOpenKeyExW(parent, u"", 0, KEY_ALL_ACCESS, &same), ERROR_SUCCESS);
    ASSERT_EQ(SetString(same, u"v", u"via same"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(parent, u"v"), u"via same");
}

TEST_F(Registry, DeleteRules)
{
    Key root, child, grandchild;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &root), ERROR_SUCCESS);
    // Makes Child on the way to Grandchild in one call.
    ASSERT_EQ(Create(root, u"Child\\Grandchild", &grandchild), ERROR_SUCCESS);
    ASSERT_EQ(SetString(grandchild, u"v", u"1"), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyW(root, u"Child"), ERROR_ACCESS_DENIED);  // it has a sub-key
    EXPECT_EQ(RegDeleteKeyW(root, u"Missing"), ERROR_FILE_NOT_FOUND);
    // An empty sub-key would mean the predefined key itself, which can't be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(root, u"Missing"), ERROR_FILE_NOT_FOUND);

    // Takes the key with everything below it, where RegDeleteKeyW above refused because of the
    // sub-key. The name is matched without regard to case.
    EXPECT_EQ(SHDeleteKeyW(root, u"child"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(root, u"Child", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key answers ERROR_KEY_DELETED.
    EXPECT_EQ(SetString(grandchild, u"v", u"2"), ERROR_KEY_DELETED);
    EXPECT_EQ(SHDeleteKeyW(root, u"Child"), ERROR_FILE_NOT_FOUND);

    Key leaf;
    ASSERT_EQ(Create(root, u"Leaf", &leaf), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root, u"LEAF"), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeys(root).empty());

    // RegDeleteTreeW without a sub-key empties the key and keeps it.
    Key a, b;
    ASSERT_EQ(Create(root, u"A\\B", &a), ERROR_SUCCESS);
    // Gives the key a value besides its sub-key, so that emptying it has both kinds to remove.
    ASSERT_EQ(SetString(root, u"v", u"1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(root, nullptr), ERROR_SUCCESS);
    // Start at 9, so that the zeros below must have been written by the call.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    ASSERT_EQ(Create(root, u"A\\B", &b), ERROR_SUCCESS);
    // With a sub-key named, the tree goes including its top key, unlike the call with null above.
    EXPECT_EQ(RegDeleteTreeW(root, u"A"), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeys(root).empty());
}

TEST_F(Registry, The32BitViewOfMachineSoftwareIsSeparate)
{
    Key wow, native;
    // The flag sends the path to the 32-bit side of SOFTWARE. Opens without a flag or with the
    // 64-bit one then find nothing under the same name.
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QvVendor", &wow, KEY_ALL_ACCESS | KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(wow, u"InstallDir", u"C:\\x86"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QvVendor", 0, KEY_READ, &native), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QvVendor", 0, KEY_READ | KEY_WOW64_64KEY, &native),
              ERROR_FILE_NOT_FOUND);
    Key redirected;
    // The 32-bit side can also be reached without a flag, by its real place under WOW6432Node.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\QvVendor", 0, KEY_READ, &redirected),
              ERROR_SUCCESS);
    EXPECT_EQ(GetString(redirected, u"InstallDir"), u"C:\\x86");

    // Opening Software itself in the 32-bit view, then a child of it, stays in that view.
    Key software, child;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ | KEY_WOW64_32KEY, &software),
              ERROR_SUCCESS);
    // No flag is given here. The parent handle already stands on the 32-bit side, so the relative
    // path stays there.
    ASSERT_EQ(RegOpenKeyExW(software, u"QvVendor", 0, KEY_READ, &child), ERROR_SUCCESS);
    EXPECT_EQ(GetString(child, u"InstallDir"), u"C:\\x86");

    EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"Software\\QvVendor", KEY_WOW64_32KEY, 0), ERROR_SUCCESS);
    // GetString gives "<missing>" because the handle's key is gone, which shows that the flag
    // chose the right one of the two views.
    EXPECT_EQ(GetString(redirected, u"InstallDir"), u"<missing>") << "the 32-bit key was the one deleted";

    // The user's Software key is shared by both views.
    Key user, user32;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvVendor", &user), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QvVendor", 0, KEY_READ | KEY_WOW64_32KEY, &user32),
              ERROR_SUCCESS);
    // The two view flags contradict each other, so the call is refused before the missing key
    // matters.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"x", 0, KEY_READ | KEY_WOW64_32KEY | KEY_WOW64_64KEY, &user32),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, CurrentUserBelongsToThePlatformUser)
{
    // HKEY_CURRENT_USER follows this setting: after it changes, the same path leads to another
    // user's key, while the first one stays reachable by name under HKEY_USERS.
    qvp::SetSetting("user.name", "alice");
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, u"owner", u"alice"), ERROR_SUCCESS);
    qvp::SetSetting("user.name", "bob");
    Key bobs;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QvTest", 0, KEY_READ, &bobs), ERROR_FILE_NOT_FOUND);
    Key viaUsers;
    ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, u"alice\\Software\\QvTest", 0, KEY_READ, &viaUsers), ERROR_SUCCESS);
    EXPECT_EQ(GetString(viaUsers, u"owner"), u"alice");

    // The classes root is the machine's Software\Classes.
    Key cls, machine;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u".qvx", &cls), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.qvx", 0, KEY_READ, &machine), ERROR_SUCCESS);
}

// Reading through the user's and the classes' roots changes nothing in the store: the state database's journal
// does not grow however often they are read.
TEST_F(Registry, ReadsThroughTheUserAndClassesRootsWriteNothing)
{
    {
        Key key, cls;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key, u"owner", u"me"), ERROR_SUCCESS);
        ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u".qvx", &cls), ERROR_SUCCESS);
    }
    // The write-ahead log of the SQLite state database. Commits append to it, so an unchanged size
    // after the reads shows that they committed nothing there.
    const std::string journal = root_.Path() + "/state.db-wal";
    struct stat before {};
    ASSERT_EQ(stat(journal.c_str(), &before), 0);
    // Opens both roots anew each time, because resolving the user's or the classes' root is the
    // step that might create a key.
    for (int i = 0; i < 20; ++i) {
        Key key, cls;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QvTest", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(GetString(key, u"owner"), u"me");
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".qvx", 0, KEY_READ, &cls), ERROR_SUCCESS);
    }
    struct stat after {};
    ASSERT_EQ(stat(journal.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
}

TEST_F(Registry, NarrowFormsConvertThroughTheAnsiCodePage)
{
    // Sets the code page that the A forms convert through, so the byte counts don't depend on the
    // machine.
    qvp::SetSetting("acp", "1252");
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QvVendor\\PRINTERS", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, u"TYPE_1", u"\"Caf\u00e9 Printer\""), ERROR_SUCCESS);  // 14 characters
    const BYTE number[] = {7, 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(key, u"Count", 0, REG_DWORD, number, 4), ERROR_SUCCESS);

    Key narrow;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QvVendor\\PRINTERS", 0, KEY_READ, &narrow), ERROR_SUCCESS);
    DWORD values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(narrow, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 6u);
    // Measured after conversion: 14 characters of one byte each and a terminator, against 30 bytes
    // in the wide form.
    EXPECT_EQ(maxData, 15u);  // the narrow text with its terminator

    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(narrow, "type_1", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 15u);
    std::vector<char> data(size);
    ASSERT_EQ(RegQueryValueExA(narrow, "TYPE_1", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(data.data()), "\"Caf\xe9 Printer\"");

    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        // Exactly maxName + 1, so the lengths from RegQueryInfoKeyA must be enough for every name
        // enumerated here.
        char name[7];
        char buffer[18];
        // Both are overwritten by each call and have to be set again for the next.
        DWORD count = maxName + 1, bytes = maxData + 1;
        LSTATUS s = RegEnumValueA(narrow, i, name, &count, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
        if (s == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(s, ERROR_SUCCESS);
        names.emplace_back(name, count);
        // Only string data is converted. A number keeps its four bytes in the narrow form.
        if (type == REG_DWORD) {
            EXPECT_EQ(bytes, 4u);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Count", "TYPE_1"}));
}

TEST_F(Registry, NarrowFormsFollowADoubleByteCodePage)
{
    // In this code page a character can take two bytes, so lengths in characters and in bytes
    // differ.
    qvp::SetSetting("acp", "932");
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, u"\u540d\u524d", u"\u65e5\u672c"), ERROR_SUCCESS);  // two characters each

    Key narrow;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\QvTest", 0, KEY_READ, &narrow), ERROR_SUCCESS);
    DWORD maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(narrow, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    // Two characters of two bytes each make 4. The data has the same count and a terminator, hence
    // 5.
    EXPECT_EQ(maxName, 4u);  // bytes of the name in code page 932
    EXPECT_EQ(maxData, 5u);
    char name[5];
    BYTE data[5];
    DWORD count = sizeof name, size = sizeof data, type = 0;
    ASSERT_EQ(RegEnumValueA(narrow, 0, name, &count, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, count), "\x96\xbc\x91\x4f");
    // The size counts the terminator. The explicit length 5 takes the literal's own zero into the
    // expected string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("\x93\xfa\x96\x7b", 5));
    size = 0;
    // The narrow name is converted back to find the value, so both directions of the code page
    // have to agree.
    ASSERT_EQ(RegQueryValueExA(narrow, "\x96\xbc\x91\x4f", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
}

// Two processes on one root. The child is this test program again, told by the environment what to do;
// it does its part before any test runs and exits with 0 when all went as expected.
int ChildPart(const char* root, const std::string& what)
{
    qvp::SetRoot(root);
    Key key;
    // Opens the key the parent made or makes it, as in the crash test, where the child comes
    // first. Each failure has its own exit code, so the parent's message tells which step went
    // wrong.
    if (Create(HKEY_CURRENT_USER, u"Software\\Shared", &key) != ERROR_SUCCESS) return 10;
    if (what == "write") return SetString(key, u"FromChild", u"written by the child") == ERROR_SUCCESS ? 0 : 11;
    if (what == "read") return GetString(key, u"FromParent") == u"written by the parent" ? 0 : 12;
    // "Aardvark" sorts before the parent's names, so it shifts each of their indexes by one.
    if (what == "insert") {
        Key sub;
        if (Create(key, u"Aardvark", &sub) != ERROR_SUCCESS) return 15;
        return SetString(key, u"Aardvark", u"first") == ERROR_SUCCESS ? 0 : 16;
    }
    if (what == "crash") {
        if (SetString(key, u"BeforeCrash", u"committed") != ERROR_SUCCESS) return 13;
        // SIGKILL can't be caught: no destructor runs and the database is not closed. Only what
        // was committed by then can survive.
        raise(SIGKILL);
    }
    return 14;
}

// Initialised before main, so in a child the work is done before the test framework gets to run
// anything. In the normal run the variables are not set and this is just 0.
const int g_childExit = [] {
    const char* root = std::getenv("QVTEST_REG_ROOT");
    const char* action = std::getenv("QVTEST_REG_ACTION");
    // _exit leaves at once, without exit handlers or static destructors, as the program is not
    // fully initialised at this point.
    if (root && action) _exit(ChildPart(root, action));
    return 0;
}();

// Starts this program again with the root and the action in its environment, waits for it and
// turns its end into one number: the exit code, 128 plus the signal, or -1 when it could not be
// started.
int RunChild(const std::string& root, const std::string& action)
{
    std::string exe = "/proc/self/exe";
    std::vector<std::string> args = {exe};
    std::vector<std::string> env = {"QVTEST_REG_ROOT=" + root, "QVTEST_REG_ACTION=" + action};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    // The pointers lead into the strings of args and env, so both vectors must be complete first.
    // Growing one later could move its strings and leave the pointers dangling.
    for (auto& a : args) argv.push_back(a.data());
    // posix_spawn finds the end of both arrays by a null pointer.
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // SIGKILL is 9, so the crash action gives 137, apart from the child's own codes of 0 and 10 to
    // 16.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Registry, TwoProcessesSeeEachOthersWrites)
{
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Shared", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, u"FromParent", u"written by the parent"), ERROR_SUCCESS);
    // The parent's handle is still open here. Its write must reach the child without the key being
    // closed first.
    EXPECT_EQ(RunChild(root_.Path(), "read"), 0);
    EXPECT_EQ(RunChild(root_.Path(), "write"), 0);
    EXPECT_EQ(GetString(key, u"FromChild"), u"written by the child");  // the handle opened before still sees it
}

// Enumeration by index continues from where the last call stood; whatever changed in between, by this
// process or another, each index still answers the entry at that place in the current order.
TEST_F(Registry, EnumerationByIndexFollowsChangesBetweenCalls)
{
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Shared", &key), ERROR_SUCCESS);
    for (const char16_t* name : {u"Bee", u"Cat", u"Dog", u"Eel"}) {
        Key sub;
        ASSERT_EQ(Create(key, name, &sub), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key, name, u"v"), ERROR_SUCCESS);
    }
    // Gives the name at an index, or the status in angle brackets, so that an error shows up in
    // the comparison as text.
    auto subKey = [&](DWORD index) {
        WCHAR name[64];
        DWORD count = 64;
        LSTATUS s = RegEnumKeyExW(key, index, name, &count, nullptr, nullptr, nullptr, nullptr);
        return s == ERROR_SUCCESS ? std::u16string(name, count) : u"<" + qvp::ToUtf16(std::to_string(s)) + u">";
    };
    auto value = [&](DWORD index) {
        WCHAR name[64];
        DWORD count = 64;
        LSTATUS s = RegEnumValueW(key, index, name, &count, nullptr, nullptr, nullptr, nullptr);
        return s == ERROR_SUCCESS ? std::u16string(name, count) : u"<" + qvp::ToUtf16(std::to_string(s)) + u">";
    };
    // Reading 0 and 1 in turn leaves a place from which the next call could continue.
    EXPECT_EQ(subKey(0), u"Bee");
    EXPECT_EQ(subKey(1), u"Cat");
    EXPECT_EQ(value(0), u"Bee");
    EXPECT_EQ(value(1), u"Cat");
    // Another process puts an entry in front: the rest moves up by one.
    ASSERT_EQ(RunChild(root_.Path(), "insert"), 0);
    // Index 2 was Dog before the insertion. An enumeration that just went on from its last place
    // would answer that instead of Cat.
    EXPECT_EQ(subKey(2), u"Cat");
    EXPECT_EQ(value(2), u"Cat");
    EXPECT_EQ(subKey(3), u"Dog");
    EXPECT_EQ(value(3), u"Dog");
    // This process takes one away in front: the rest moves down by one.
    ASSERT_EQ(RegDeleteKeyW(key, u"Aardvark"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, u"Aardvark"), ERROR_SUCCESS);
    // Four entries remain, so the last index is 3 and index 4 is past the end.
    EXPECT_EQ(subKey(4), u"<259>");  // ERROR_NO_MORE_ITEMS
    EXPECT_EQ(value(4), u"<259>");
    EXPECT_EQ(subKey(3), u"Eel");
    EXPECT_EQ(value(3), u"Eel");

    // Walking two keys at once, each keeps its own place.
    Key other;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Other", &other), ERROR_SUCCESS);
    for (const char16_t* name : {u"x1", u"x2", u"x3"}) {
        Key sub;
        ASSERT_EQ(Create(other, name, &sub), ERROR_SUCCESS);
    }
    std::vector<std::u16string> both;
    // Takes one step in each key in turn. A single place shared by both walks would be lost at
    // each change of key.
    for (DWORD i = 0; i < 3; ++i) {
        both.push_back(subKey(i));
        WCHAR name[64];
        DWORD count = 64;
        ASSERT_EQ(RegEnumKeyExW(other, i, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        both.emplace_back(name, count);
    }
    EXPECT_EQ(both, (std::vector<std::u16string>{u"Bee", u"x1", u"Cat", u"x2", u"Dog", u"x3"}));
}

TEST_F(Registry, AKilledWriterLosesNothingItCommitted)
{
    // The child makes the key as well as the value, so the open below also shows that the key
    // outlived its writer.
    ASSERT_EQ(RunChild(root_.Path(), "crash"), 128 + SIGKILL);
    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, u"BeforeCrash"), u"committed");
}

}  // namespace
