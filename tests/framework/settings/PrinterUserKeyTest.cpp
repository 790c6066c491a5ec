// The per-printer user key: where it lives, how it is made, and which keys pruning may remove.
#include "framework/settings/PrinterUserKey.h"

#include <gtest/gtest.h>

#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/util/DriverInfo.h"
#include "support/DescriptionFixture.h"

namespace Qvpf {
namespace {

// This is the *RegSubKey name from the description in SetUp, placed below "Software\". Change both
// together, or MakeKey and Exists work on a different tree from the functions under test.
constexpr char16_t kRoot[] = u"Software\\QV Test";

class PrinterUserKeyTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        WriteDriverFile("model.dxd", "*RegSubKey: \"QV Test\"\n*Feature: A { *DefaultOption: X }\n");
        printer_ = AddPrinter("P", "Test Driver", {"model.dxd"});
    }
    // A key of the root with a 4-byte default value, as a printer's first write leaves it.
    static void MakeKey(const std::u16string& name, DWORD attributes)
    {
        // The attribute word goes into the key's unnamed value. A failed ASSERT here leaves only
        // this helper, so the calling test still runs on.
        ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kRoot) + u"\\" + name)
                        .SetBinary(u"", reinterpret_cast<const BYTE*>(&attributes), 4));
        // The subkey gives the key a child, so a later deletion has to remove a whole tree before
        // Exists turns false.
        ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kRoot) + u"\\" + name + u"\\Sub").SetDword(u"V", 1));
    }
    static bool Exists(const std::u16string& name)
    {
        return CCurrentUserRegAccess(std::u16string(kRoot) + u"\\" + name).KeyExists();
    }
    HANDLE printer_ = nullptr;
};

TEST_F(PrinterUserKeyTest, FirstReadMakesTheIdentityButNoKey)
{
    std::u16string id;
    // The identity must be missing beforehand, otherwise finding it after the read would not show
    // that the read made it.
    ASSERT_FALSE(GetPrinterDataString(printer_, u"", u"PRNID", &id));
    std::u16string text;
    EXPECT_FALSE(ReadPrinterUserString(printer_, u"Sub", u"V", &text));
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"PRNID", &id));
    // With a start position of 0, rfind can match only at index 0, which makes this a test for the
    // prefix.
    EXPECT_EQ(id.rfind(u"Test Driver:", 0), 0u);
    // The prefix has 12 characters, so the whole identity has 12 + 36 = 48.
    EXPECT_EQ(id.size(), std::u16string(u"Test Driver:").size() + 36);
    EXPECT_TRUE(ListPrinterUserKeys(printer_).empty());
}

TEST_F(PrinterUserKeyTest, FirstWriteMakesTheKeyWithTheAttributeWord)
{
    ASSERT_TRUE(WritePrinterUserDword(printer_, u"DriverSettings\\DeviceOptions", u"D", 42));
    std::u16string key;
    ASSERT_TRUE(GetPrinterUserKey(printer_, &key));
    std::u16string id;
    ASSERT_TRUE(GetPrinterId(printer_, &id));
    EXPECT_EQ(key, std::u16string(kRoot) + u"\\" + id);

    // The length goes in as the size of the buffer and comes back as the size of the stored value.
    DWORD attributes = 0, length = 4;
    ASSERT_TRUE(CCurrentUserRegAccess(key).GetBinary(u"", reinterpret_cast<BYTE*>(&attributes), &length));
    EXPECT_EQ(length, 4u);
    // Level 5 puts the strings behind the structure in the same buffer, so the buffer must be
    // larger than PRINTER_INFO_5W itself.
    BYTE info[256];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(printer_, 5, info, sizeof(info), &needed));
    EXPECT_EQ(attributes, reinterpret_cast<PRINTER_INFO_5W*>(info)->Attributes);
    EXPECT_TRUE(attributes & PRINTER_ATTRIBUTE_LOCAL);
    DWORD back = 0;
    ASSERT_TRUE(ReadPrinterUserDword(printer_, u"DriverSettings\\DeviceOptions", u"D", &back));
    EXPECT_EQ(back, 42u);
}

TEST_F(PrinterUserKeyTest, TypedValuesRoundTripAndEmptyBinaryIsRefused)
{
    ASSERT_TRUE(WritePrinterUserString(printer_, u"S", u"Text", u"hello"));
    ASSERT_TRUE(WritePrinterUserMultiString(printer_, u"S", u"List", {u"a", u"b"}));
    ASSERT_TRUE(WritePrinterUserBinary(printer_, u"S", u"Bin", {9, 8, 7}));
    // Writing zero bytes reports success, yet the read of "Empty" further down fails. A successful
    // write therefore does not promise a value that can be read back.
    ASSERT_TRUE(WritePrinterUserBinaryData(printer_, u"S", u"Empty", nullptr, 0));
    std::vector<std::u16string> list;
    ASSERT_TRUE(ReadPrinterUserMultiString(printer_, u"S", u"List", &list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"b"}));
    // The vector starts with one byte to show that the read appends: {1} followed by 9, 8, 7 gives
    // {1, 9, 8, 7}. A caller that reuses a vector has to clear it first.
    std::vector<BYTE> bytes{1};
    ASSERT_TRUE(ReadPrinterUserBinary(printer_, u"S", u"Bin", &bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 9, 8, 7}));
    EXPECT_FALSE(ReadPrinterUserBinary(printer_, u"S", u"Empty", &bytes));
    // A string value is not handed out as binary; the allocating read below answers the same
    // mismatch with null.
    EXPECT_FALSE(ReadPrinterUserBinary(printer_, u"S", u"Text", &bytes));
    DWORD length = 0;
    // The caller owns the returned array and frees it with delete[].
    BYTE* copy = ReadPrinterUserBinaryAlloc(printer_, u"S", u"Bin", &length);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(copy[2], 7);
    delete[] copy;
    EXPECT_EQ(ReadPrinterUserBinaryAlloc(printer_, u"S", u"Text", &length), nullptr);
    EXPECT_TRUE(DeletePrinterUserValue(printer_, u"S", u"Text"));
    std::u16string text;
    EXPECT_FALSE(ReadPrinterUserString(printer_, u"S", u"Text", &text));
}

// A stand-in spooler list for pruning: one printer name cannot be opened.
class Printers : public CLocalPrinters {
public:
    bool List(std::vector<std::u16string>* names) override
    {
        // Stands for a spooler whose printer list cannot be read.
        if (!listable) return false;
        *names = {u"P", u"Offline"};
        return true;
    }
    bool ReadId(const std::u16string& name, std::u16string* id) override
    {
        if (name == u"Offline") {
            // The printer is listed but its identity stays unknown, so a flagged key could still
            // belong to it.
            if (!openable) return false;
            *id = u"Gone:offline";  // a live identity
            return true;
        }
        // "P" gets its real identity from the base class, so its key is matched as it would be
        // outside the test.
        return CLocalPrinters::ReadId(name, id);
    }
    bool listable = true;
    bool openable = true;
};

TEST_F(PrinterUserKeyTest, PruningDeletesOnlyFlaggedKeysOfPrintersKnownToBeGone)
{
    // This first write makes a key that carries the local attribute too, so only the printer's
    // live identity protects it from pruning.
    ASSERT_TRUE(WritePrinterUserString(printer_, u"", u"V", u"mine"));
    std::u16string id;
    ASSERT_TRUE(GetPrinterId(printer_, &id));
    // The four keys differ in what should decide their fate: flagged with no printer, flagged but
    // owned by "Offline", attribute word without the local bit, and no attribute word at all.
    MakeKey(u"Gone:local", PRINTER_ATTRIBUTE_LOCAL);
    MakeKey(u"Gone:offline", PRINTER_ATTRIBUTE_LOCAL);
    MakeKey(u"Gone:connection", 0);
    ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kRoot) + u"\\Gone:byhand").SetDword(u"V", 1));

    // Nothing is known to be gone while the list cannot be read or one printer cannot be opened.
    Printers printers;
    printers.listable = false;
    EXPECT_FALSE(PrunePrinterUserKeys(printer_, printers));
    printers.listable = true;
    printers.openable = false;
    EXPECT_FALSE(PrunePrinterUserKeys(printer_, printers));
    for (const char16_t* name : {u"Gone:local", u"Gone:offline", u"Gone:connection", u"Gone:byhand"})
        EXPECT_TRUE(Exists(name));

    printers.openable = true;
    EXPECT_TRUE(PrunePrinterUserKeys(printer_, printers));
    // The one key that is flagged and matches no identity read from the list.
    EXPECT_FALSE(Exists(u"Gone:local"));
    EXPECT_TRUE(Exists(u"Gone:offline"));
    EXPECT_TRUE(Exists(u"Gone:connection"));
    EXPECT_TRUE(Exists(u"Gone:byhand"));
    EXPECT_TRUE(Exists(id));

    // Through the platform's spooler: only "P" lives, so the offline printer's flagged key now goes too.
    EXPECT_TRUE(PrunePrinterUserKeys(printer_));
    EXPECT_FALSE(Exists(u"Gone:offline"));
    EXPECT_TRUE(Exists(id));
    // The printer's own key, "Gone:connection" and "Gone:byhand" remain.
    EXPECT_EQ(ListPrinterUserKeys(printer_).size(), 3u);
}

TEST_F(PrinterUserKeyTest, InitForgetsOnlyAFlaggedKey)
{
    EXPECT_FALSE(InitPrinterUserKey(printer_));  // no identity yet: nothing to forget
    std::u16string id;
    ASSERT_TRUE(GetPrinterId(printer_, &id));
    // This key lies outside the driver's root and holds values named after the printer identity,
    // so forgetting a printer has to clean up in two places.
    CCurrentUserRegAccess dontShow(
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain");
    ASSERT_TRUE(dontShow.SetString(id, u"x"));
    ASSERT_TRUE(dontShow.SetString(id + u"IsInitialized", u"y"));
    std::u16string text;

    // Without the local bit the call still returns true but removes nothing, so its result does
    // not tell whether a key was deleted.
    MakeKey(id, 0);
    EXPECT_TRUE(InitPrinterUserKey(printer_));
    EXPECT_TRUE(Exists(id));
    EXPECT_TRUE(dontShow.GetString(id, &text));

    // Writes the attribute word of the same key again, now with the local bit. That one change
    // makes the key and both dialog values go.
    MakeKey(id, PRINTER_ATTRIBUTE_LOCAL);
    EXPECT_TRUE(InitPrinterUserKey(printer_));
    EXPECT_FALSE(Exists(id));
    EXPECT_FALSE(dontShow.GetString(id, &text));
    EXPECT_FALSE(dontShow.GetString(id + u"IsInitialized", &text));
}

TEST_F(PrinterUserKeyTest, SharedTreesAndDefaultRoot)
{
    // The watermark tree sits directly below the root, not below a printer's identity, so deleting
    // it affects every printer that shares this root.
    ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kRoot) + u"\\WaterMark\\One").SetDword(u"V", 1));
    EXPECT_TRUE(DeleteUserWatermarks(printer_));
    EXPECT_FALSE(Exists(u"WaterMark"));
    // No custom forms were stored here, and deleting a missing tree reports false.
    EXPECT_FALSE(DeleteUserCustomForms(printer_));
    // "A" is U+0041, so the name appears in the path as the four hexadecimal digits 0041.
    EXPECT_EQ(MakeFavoriteKeyPath(u"A"), u"Favorite\\0041");

    // This description has no *RegSubKey, which sends the printer's key to the default root
    // checked below.
    WriteDriverFile("plain.dxd", "*Feature: A { *DefaultOption: X }\n");
    HANDLE plain = AddPrinter("Plain", "Plain Driver", {"plain.dxd"});
    ASSERT_TRUE(WritePrinterUserString(plain, u"", u"V", u"x"));
    std::u16string key;
    ASSERT_TRUE(GetPrinterUserKey(plain, &key));
    // Only the start is compared, because the rest of the identity is not known in advance.
    EXPECT_EQ(key.rfind(u"Software\\Undefined\\Print Driver Data\\Plain Driver:", 0), 0u);
}

}  // namespace
}  // namespace Qvpf
