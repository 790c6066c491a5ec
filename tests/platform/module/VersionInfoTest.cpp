// Version information of modules: a bundle's "version" object in Windows' VS_VERSIONINFO layout, read with
// GetFileVersionInfoW and VerQueryValueW; the time zone of the platform's clock.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "win/version.h"
#include "windows.h"

namespace qvtest::version_info {
namespace {

namespace fs = std::filesystem;

// Each test must leave as many open handles as it found, so a module loaded in a test has to be
// freed there, or TearDown fails it.
class VersionInfoTest : public RootedTest {
protected:
    void SetUp() override { handles_ = qvp::OpenHandleCount(); }
    void TearDown() override { EXPECT_EQ(qvp::OpenHandleCount(), handles_); }
    // The count of open handles when the test began.
    std::size_t handles_ = 0;
    // A bundle in the system folder under the name given; answers its Windows path.
    std::u16string Bundle(const std::string& name, const std::string& json)
    {
        const fs::path file = qvp::MapPath(u"C:\\Windows\\System32\\" + qvp::ToUtf16(name));
        // The system folder may not exist yet under the test's root, and the stream would not
        // create it.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << json;
        return u"C:\\Windows\\System32\\" + qvp::ToUtf16(name);
    }
    // Follows the two calls a Windows program makes: ask for the size, then fill a buffer of that
    // size. A file without version information gives an empty vector, so callers that expect a
    // block check its size or its contents.
    static std::vector<BYTE> Block(const std::u16string& file)
    {
        // Starts at 7 to prove that the call itself sets it to 0.
        DWORD handle = 7;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
        EXPECT_EQ(handle, 0u);
        std::vector<BYTE> block(size);
        if (size) EXPECT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
        return block;
    }
    static std::u16string Text(const std::vector<BYTE>& block, const std::u16string& path)
    {
        void* value = nullptr;
        UINT length = 0;
        // The length is tested before it is used: at 0, length - 1 would wrap round to a huge
        // index.
        if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return u"<none>";
        const auto* text = static_cast<const char16_t*>(value);
        // For texts the length counts characters with the terminator, so "(c) QV" has length 7 and
        // the last one is dropped.
        EXPECT_EQ(text[length - 1], u'\0');
        return std::u16string(text, length - 1);
    }
};

TEST_F(VersionInfoTest, TheVersionObjectIsWindowsBlockWithItsFixedPartTranslationAndTexts)
{
    const std::u16string file = Bundle("versioned.dll", R"({
        "strings": {"1": "still here"},
        "version": {"FileVersion": "1.2.3.4", "ProductVersion": "5.6.7.8 beta", "LegalCopyRight": "(c) QV",
                    "Translation": "041104B0"}})");
    const std::vector<BYTE> block = Block(file);
    // The fixed part ends at 40 + 52 = 92. This stops the test before the raw reads below could
    // leave a shorter block.
    ASSERT_GT(block.size(), 92u);
    // Windows' layout: wLength, wValueLength 52, wType 0, the key "VS_VERSION_INFO" and the fixed part at offset 40.
    EXPECT_EQ(block[0] | (block[1] << 8), int(block.size()));
    EXPECT_EQ(block[2] | (block[3] << 8), 52);
    EXPECT_EQ(block[4] | (block[5] << 8), 0);
    // The key starts after three words, at byte 6. Its 15 characters and terminator take 32 bytes,
    // up to 38, and padding to a multiple of 4 gives 40.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(block.data() + 6), 15), u"VS_VERSION_INFO");
    VS_FIXEDFILEINFO atForty;
    std::memcpy(&atForty, block.data() + 40, sizeof atForty);
    EXPECT_EQ(atForty.dwSignature, 0xFEEF04BDu);

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    // The answer points into the caller's block and is not a copy, so it lives no longer than the
    // block.
    EXPECT_EQ(value, block.data() + 40);
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Two version parts share a DWORD, the first in the high half: 1.2 is 0x00010002 and 3.4 is
    // 0x00030004.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00070008u);

    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    // One pair of words, language and code page. "041104B0" splits into 0x0411 and 0x04B0, which
    // is 1200 in decimal.
    ASSERT_EQ(length, 4u);
    WORD pair[2];
    std::memcpy(pair, value, sizeof pair);
    EXPECT_EQ(pair[0], 0x0411);
    EXPECT_EQ(pair[1], 1200);
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\041104B0\\LegalCopyRight"), u"(c) QV");
    // Each part of the path is compared without case.
    EXPECT_EQ(Text(block, u"\\stringfileinfo\\041104b0\\productversion"), u"5.6.7.8 beta");
    // The block has one table, the one its translation names. Another language is not answered
    // from it.
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904B0\\LegalCopyRight"), u"<none>");
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\041104B0\\Comments"), u"<none>");

    // FindResourceW hands out the same block.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
    ASSERT_NE(found, nullptr);
    // Asserted before the comparison, which reads block.size() bytes from both sides.
    ASSERT_EQ(SizeofResource(module, found), block.size());
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(module, found)), block.data(), block.size()), 0);
    FreeLibrary(module);
}

TEST_F(VersionInfoTest, WithoutTranslationTheTableIsUsEnglishUnicode)
{
    const std::vector<BYTE> block = Block(Bundle("plain.dll", R"({"version": {"ProductName": "Plain"}})"));
    // 0409 is US English and 04B0 is Unicode, the table used when the bundle names none.
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904B0\\ProductName"), u"Plain");
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    // Without a version text the numbers are 0, yet the fixed part is still there.
    EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(value)->dwProductVersionMS, 0u);
}

TEST_F(VersionInfoTest, ModulesWithoutVersionsAndBrokenVersionsSayWhy)
{
    // A block states its length in a 16-bit word, so it cannot pass 65,535 bytes.
    const std::string big(40000, 'x');  // 80,000 bytes of text: more than a block holds
    struct Case {
        const char* what;
        std::string json;  // empty: no such file
        DWORD error;
    };
    const Case cases[] = {
        {"no version", R"({"strings": {"1": "a"}})", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"no resources", "{}", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"no such file", "", ERROR_FILE_NOT_FOUND},
        {"over 64 KiB", R"({"strings": {"1": "a"}, "version": {"Comments": ")" + big + R"("}})",
         ERROR_BAD_EXE_FORMAT},
        {"a number for a text", R"({"strings": {"1": "a"}, "version": {"FileVersion": 1}})", ERROR_BAD_EXE_FORMAT},
        {"a translation that is no pair", R"({"strings": {"1": "a"}, "version": {"Translation": "0409"}})",
         ERROR_BAD_EXE_FORMAT},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case, so that no case meets the file of another.
        const std::string name = "case" + std::to_string(n++) + ".dll";
        // An empty json skips Bundle, so no file is written and the path leads nowhere.
        const std::u16string file = c.json.empty() ? u"C:\\Windows\\System32\\" + qvp::ToUtf16(name)
                                                   : Bundle(name, c.json);
        // Cleared so that an error left by the case before cannot pass for this one's.
        SetLastError(0);
        // The handle argument may be null.
        EXPECT_EQ(GetFileVersionInfoSizeW(file.c_str(), nullptr), 0u);
        EXPECT_EQ(GetLastError(), c.error);
        BYTE buffer[64];
        EXPECT_FALSE(GetFileVersionInfoW(file.c_str(), 0, sizeof buffer, buffer));
        // A version that does not load leaves the bundle's other resources.
        if (c.json.find("strings") != std::string::npos) {
            HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            WCHAR text[8] = {};
            // The answer 1 is the length of "a". A broken version is thus milder than a broken
            // string id, which keeps the whole bundle from loading.
            EXPECT_EQ(LoadStringW(module, 1, text, 8), 1);
            FreeLibrary(module);
        }
    }
}

TEST_F(VersionInfoTest, BuiltInModulesCarryThePlatformsVersion)
{
    // No bundle is written here: the bare name is enough, and the block comes from the platform
    // itself.
    const std::vector<BYTE> block = Block(u"printui.dll");
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904B0\\ProductName"), u"QV platform");
    EXPECT_EQ(Text(block, u"\\StringFileInfo\\040904B0\\OriginalFilename"), u"printui.dll");
    EXPECT_EQ(Text(Block(u"kernel32.dll"), u"\\StringFileInfo\\040904B0\\ProductVersion"), u"1.0.0.0");
}

TEST_F(VersionInfoTest, QueriesNeverAnswerOutsideTheBlock)
{
    const std::vector<BYTE> whole = Block(Bundle("v.dll", R"({"version": {"ProductVersion": "1.0", "A": "b"}})"));
    void* value = nullptr;
    UINT length = 0;
    // A buffer cut short: what it holds is walked, nothing past it (the sanitizers see every read).
    for (DWORD cut : {DWORD(2), DWORD(60), DWORD(100), DWORD(whole.size() - 2)}) {
        SCOPED_TRACE(cut);
        // Exactly as long as the cut, so a read past it leaves the allocation, where a sanitizer
        // notices.
        std::vector<BYTE> part(cut);
        ASSERT_TRUE(GetFileVersionInfoW(u"C:\\Windows\\System32\\v.dll", 0, cut, part.data()));
        // The length word is set to the cut. VerQueryValueW is given no buffer size, so this word
        // is the one thing that tells it where to stop.
        EXPECT_EQ(part[0] | (part[1] << 8), int(cut));
        for (const char16_t* path : {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904B0\\A"})
            if (VerQueryValueW(part.data(), path, &value, &length)) {
                EXPECT_GE(static_cast<BYTE*>(value), part.data());
                EXPECT_LE(static_cast<BYTE*>(value) + length, part.data() + part.size());
            }
    }
    // Hostile blocks: a child longer than its parent, a child of length 0, a key without its terminator.
    struct Hostile {
        const char* what;
        std::vector<BYTE> bytes;
    };
    // Writes the 6 bytes of a node's header and its key, low bytes first. The terminator and
    // padding are left to the caller, and the length may be false, which is the point here.
    auto node = [](WORD length, WORD valueLength, WORD type, const char16_t* key) {
        std::vector<BYTE> b = {BYTE(length),           BYTE(length >> 8), BYTE(valueLength),
                               BYTE(valueLength >> 8), BYTE(type),        0};
        for (const char16_t* k = key; *k; ++k) b.insert(b.end(), {BYTE(*k), BYTE(*k >> 8)});
        return b;
    };
    // "A" takes 6 + 2 = 8 bytes, so the child starts at 12 after its terminator and padding. The
    // parent ends at 32, leaving 20 bytes for a child that claims 200.
    std::vector<BYTE> longChild = node(32, 0, 1, u"A");
    longChild.insert(longChild.end(), {0, 0, 0, 0});  // the key's end and padding to 12
    for (BYTE b : node(200, 0, 1, u"B")) longChild.push_back(b);
    longChild.resize(32, 0);
    // A walk that moves on by the child's length would stand still at 12 forever.
    std::vector<BYTE> zeroChild = node(24, 0, 1, u"A");
    zeroChild.insert(zeroChild.end(), {0, 0, 0, 0});
    zeroChild.resize(24, 0);  // a child of length 0 at 12
    // 6 bytes and three characters fill the 12 exactly, so a search for the key's end has to stop
    // at the node's end.
    std::vector<BYTE> unterminated = node(12, 0, 1, u"ABC");
    const Hostile hostile[] = {{"long child", longChild}, {"zero child", zeroChild}, {"unterminated", unterminated}};
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.what);
        // "B" does occur in the long child, but a node that breaks out of its parent is not
        // answered.
        EXPECT_FALSE(VerQueryValueW(h.bytes.data(), u"\\B", &value, &length));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
    }
    EXPECT_FALSE(VerQueryValueW(whole.data(), nullptr, &value, &length));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(VersionInfoTest, TheTimeZoneIsTheClocksOffset)
{
    // Windows' bias is what must be added to local time to get UTC, so its sign is opposite to the
    // offset's: 540 minutes ahead of UTC gives -540.
    for (auto [offset, bias] : {std::pair{"540", -540L}, std::pair{"-330", 330L}, std::pair{"0", 0L}}) {
        qvp::SetSetting("clock.tzoffset", offset);
        TIME_ZONE_INFORMATION zone;
        // Filled with a pattern so that the zeros checked below must have been written by the
        // call.
        std::memset(&zone, 0xAB, sizeof zone);
        EXPECT_EQ(GetTimeZoneInformation(&zone), DWORD(TIME_ZONE_ID_UNKNOWN));
        EXPECT_EQ(zone.Bias, bias);
        EXPECT_EQ(zone.StandardBias, 0);
        EXPECT_EQ(zone.DaylightBias, 0);
        // A month of 0 is Windows' way to say that the zone has no daylight saving time, which
        // agrees with the answer TIME_ZONE_ID_UNKNOWN.
        EXPECT_EQ(zone.DaylightDate.wMonth, 0);
        EXPECT_EQ(zone.StandardName[0], 0);
    }
    EXPECT_EQ(GetTimeZoneInformation(nullptr), DWORD(TIME_ZONE_ID_INVALID));
}

}  // namespace
}  // namespace qvtest::version_info
