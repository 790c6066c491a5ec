/*
 * Checks how the client finds, loads and calls a separately installed product library. The path
 * and quoted-name rules are tested on plain strings, while the fixture tests write registry values
 * under HKEY_LOCAL_MACHINE for the client to read. In the handle tests InstallProduct comes first,
 * Answers then sets what the library will reply, and Received shows what reached it. A handle is
 * created, used and released, and the fixed results for a missing library, a missing entry or a
 * released handle are checked along the way.
 */
#include "framework/swb/SwbClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Scoped.h"
#include "support/SwbProductFixture.h"
#include "windows.h"

namespace {

using namespace Qvpf;

class SwbClientTest : public qvtest::SwbProductTest {
protected:
    void SetValue(const char16_t* key, const char16_t* name, const std::u16string& data)
    {
        // RegCreateKeyExW opens the key if it already exists, so several values can be set below
        // one key by calling this repeatedly.
        qvp::ScopedKey k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, qvp::Out(k),
                                  nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the terminating zero: the 10 characters of
        // "C:\lib.dll" give (10 + 1) * 2 = 22.
        ASSERT_EQ(RegSetValueExW(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * 2)),
                  ERROR_SUCCESS);
    }
    void Register(const char16_t* name, const std::u16string& data)
    {
        // Printer registrations live one level below the key that holds DRVIFInstallPath.
        SetValue(u"SOFTWARE\\Velquist\\Sealweave Basic\\PRINTERS", name, data);
    }
};

TEST(SwbClientPaths, OnlyPlainPathsBelowTheProgramFoldersAreAccepted)
{
    // The accepted rows show that letter case does not matter and that both program folders count.
    // The refused ones cover relative and network paths, other folders, dot and empty segments, a
    // drive colon further in, and a folder name that merely begins like the right one. Forward
    // slashes are refused because they would hide ".." from a check that splits only at
    // backslashes.
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"C:\\Program Files\\Velquist\\Sealweave Basic\\qvswbdrv.dll", true},
        {"c:\\program files (x86)\\V\\lib.dll", true},
        {"qvswbdrv.dll", false},
        {"C:\\Windows\\System32\\lib.dll", false},
        {"C:\\Program Files\\..\\Windows\\lib.dll", false},
        {"C:\\Program Files\\V\\.\\lib.dll", false},
        {"C:\\Program Files\\", false},
        {"C:\\Program Files\\V\\\\lib.dll", false},
        {"C:\\Program Files\\V/../../lib.dll", false},
        {"C:\\Program Files\\V\\D:lib.dll", false},
        {"\\\\server\\Program Files\\lib.dll", false},
        {"C:\\Program FilesX\\lib.dll", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SwbIsAcceptedLibraryPath(c.path), c.accepted) << c.path;
}

TEST(SwbClientPaths, OnlyTheFirstOccurrenceOfTheNameCounts)
{
    EXPECT_TRUE(SwbDataHasQuotedName("QV", "x \"QV\" y"));
    EXPECT_FALSE(SwbDataHasQuotedName("QV", "QV\""));                        // at the first byte
    // The search stops at offset 0, where no quote precedes the name, and never reaches the quoted
    // one at offset 8.
    EXPECT_FALSE(SwbDataHasQuotedName("QV", "QV and \"QV\""));               // first occurrence unquoted
    EXPECT_FALSE(SwbDataHasQuotedName("QV", "\"QV"));                        // no quote after it
    // The explicit length of 6 keeps the embedded zero; without it the string would end after the
    // first quote.
    EXPECT_FALSE(SwbDataHasQuotedName("QV", std::string("\"\0\"QV\"", 6)));  // past the first zero
    EXPECT_FALSE(SwbDataHasQuotedName("", "\"\""));
}

TEST_F(SwbClientTest, PrinterRegistrationNeedsATypeValueAndTheQuotedName)
{
    EXPECT_FALSE(SwbIsPrinterRegistered("QV Sample Printer"));  // no key
    // Each of these three entries fails one condition: no digit after "TYPE_", no quotes around
    // the name, and a different value name.
    Register(u"TYPE_A", u"\"QV Sample Printer\"");
    Register(u"TYPE_2", u"QV Sample Printer");
    Register(u"OTHER_3", u"\"QV Sample Printer\"");
    EXPECT_FALSE(SwbIsPrinterRegistered("QV Sample Printer"));
    Register(u"XTYPE_1", u"\"QV Sample Printer\"");  // contains "TYPE_", but its sixth character is '_'
    EXPECT_FALSE(SwbIsPrinterRegistered("QV Sample Printer"));
    // The refused values are still in the key, so the search has to go on past them. Other text
    // around the quoted name does no harm.
    Register(u"TYPE_1", u"1,\"QV Sample Printer\",x");
    EXPECT_TRUE(SwbIsPrinterRegistered("QV Sample Printer"));
    EXPECT_FALSE(SwbIsPrinterRegistered("QV Sample"));  // the quote after it is missing
    EXPECT_FALSE(SwbIsPrinterRegistered(nullptr));
}

TEST_F(SwbClientTest, NotInstalledGivesNoHandle)
{
    EXPECT_FALSE(SwbIsInstalled());
    // With no library to load the result is null, so callers must check the handle before using
    // it.
    EXPECT_EQ(SwbCreateHandle("P", "D", "PCLXL", 1), nullptr);
    // A path value naming a missing file, or a path of another form (even to a real library), loads nothing.
    SetValue(u"SOFTWARE\\Velquist\\Sealweave Basic", u"DRVIFInstallPath", u"C:\\Program Files\\V\\missing.dll");
    EXPECT_FALSE(SwbIsInstalled());
    EXPECT_EQ(SwbCreateHandle("P", "D", "PCLXL", 1), nullptr);
    // Proves that a proper installation is recognised, so the refusals before and after it come
    // from the path alone.
    InstallProduct();
    EXPECT_TRUE(SwbIsInstalled());
    // A real library is put at this path, so the refusal below is due to the path's form and not
    // to a missing file.
    std::filesystem::copy_file(qvtest::BinDir() + "/libqvswb.so", qvp::MapPath(u"C:\\lib.dll"));
    SetValue(u"SOFTWARE\\Velquist\\Sealweave Basic", u"DRVIFInstallPath", u"C:\\lib.dll");
    EXPECT_FALSE(SwbIsInstalled());
    EXPECT_EQ(SwbCreateHandle("P", "D", "PCLXL", 1), nullptr);
    // A path that the 256-byte read would cut is refused, not cut.
    InstallProduct();
    // The lengths add up to 17 + 250 + 13 = 280 characters, more than the 256-byte read can hold.
    // Apart from its length the path follows the accepted form.
    const std::u16string longPath = u"C:\\Program Files\\" + std::u16string(250, u'v') + u"\\qvswbdrv.dll";
    SetValue(u"SOFTWARE\\Velquist\\Sealweave Basic", u"DRVIFInstallPath", longPath);
    EXPECT_FALSE(SwbIsInstalled());
}

TEST_F(SwbClientTest, HandleCarriesTheCallsToTheLibrary)
{
    InstallProduct();
    Answers("IDs=0x0105,0x9005\nOutputs=3\nSizeOfSettings=16\n");
    SwbHandle handle = SwbCreateHandle("Office", "QV Sample Printer", "KOLMI", 1041);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Received("Printer"), "Office");
    EXPECT_EQ(Received("Driver"), "QV Sample Printer");
    EXPECT_EQ(Received("Language"), "KOLMI");
    EXPECT_EQ(Received("LanguageId"), "1041");
    // SwbGetIDList is not told how large the array is, so the count has to be confirmed before two
    // records are passed to it.
    ASSERT_EQ(SwbGetNumOfIDs(handle), 2);
    SwbIdRecord records[2];
    EXPECT_EQ(SwbGetIDList(handle, records), 1);
    EXPECT_EQ(records[0].functionId, 0x0105);
    EXPECT_EQ(records[1].functionId, 0x9005);
    // Only the first record gets a value here. The 0 expected for 0x9005 has to come from
    // SwbGetIDList, since nothing in the test sets it.
    records[0].value = 7;
    EXPECT_EQ(SwbSetDriverSettings(handle, records), 1);
    EXPECT_EQ(Received("DriverValues"), "0x0105=7,0x9005=0");
    // Different lengths and contents would reveal it if the two blocks were swapped or given each
    // other's size.
    const BYTE first[] = {1, 2}, second[] = {0xAB};
    EXPECT_EQ(SwbSetSwbSettings(handle, first, 2, second, 1), 1);
    EXPECT_EQ(Received("Settings"), "0102");
    EXPECT_EQ(Received("Settings2"), "AB");
    EXPECT_EQ(SwbGetSizeOfSettings(handle), 16);
    EXPECT_EQ(SwbGetNumOfOutputs(handle), 3);
    EXPECT_EQ(SwbReleaseHandle(handle), 1);
    // Released: the handle is nobody's now.
    EXPECT_EQ(SwbGetNumOfOutputs(handle), -1);
    EXPECT_EQ(SwbReleaseHandle(handle), 0);
}

TEST_F(SwbClientTest, TwoHandlesKeepTheirOwnLoads)
{
    InstallProduct();
    Answers("Outputs=2\n");
    SwbHandle a = SwbCreateHandle("A", "D", "PCLXL", 1);
    SwbHandle b = SwbCreateHandle("B", "D", "PCLXL", 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The handle made first is released first, so the second cannot depend on the first one's
    // load.
    EXPECT_EQ(SwbReleaseHandle(a), 1);
    // The library is still loaded for the second handle.
    EXPECT_EQ(SwbGetNumOfOutputs(b), 2);
    EXPECT_EQ(SwbReleaseHandle(b), 1);
}

TEST_F(SwbClientTest, LibraryThatRefusesAHandle)
{
    InstallProduct();
    Answers("CreateHandle=0\n");
    EXPECT_EQ(SwbCreateHandle("P", "D", "PCLXL", 1), nullptr);
    // Tells a refusal by the library apart from a library that was never loaded, as both give a
    // null handle.
    EXPECT_EQ(Received("Printer"), "P");  // it was asked
}

TEST_F(SwbClientTest, MissingEntriesGiveTheFixedValuesAndWarnOnlyWithAWindow)
{
    // This library lacks the optional entries, yet a handle can still be created and released. The
    // two setters then return 0 and the other calls -1.
    InstallProduct("libqvswbmin.so");
    Answers("IDs=1\n");
    SwbHandle handle = SwbCreateHandle("P", "D", "PCLXL", 1);
    ASSERT_NE(handle, nullptr);
    SwbIdRecord record;
    EXPECT_EQ(SwbSetDriverSettings(handle, &record), 0);
    EXPECT_EQ(SwbSetSwbSettings(handle, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(SwbGetSizeOfSettings(handle), -1);
    EXPECT_EQ(SwbGetNumOfOutputs(handle), -1);
    BYTE buffer[4];
    int marking = 0;
    qvp::ClearMessageBoxLog();
    // Without an owner window the failure is reported by the return value alone.
    EXPECT_EQ(SwbDisplayUI(handle, nullptr, buffer, 4, &marking), -1);
    EXPECT_EQ(SwbCheckConflict(handle, &record, buffer, 4, nullptr), -1);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    // An invented window value is enough, because the test reads the message box log.
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(SwbDisplayUI(handle, owner, buffer, 4, &marking), -1);
    auto boxes = qvp::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"\u8B66\u544A");
    EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONWARNING));
    // Only the line break is checked, so the wording can change without breaking the test.
    EXPECT_NE(boxes[0].text.find(u'\n'), std::u16string::npos);
    EXPECT_EQ(SwbCheckConflict(handle, &record, buffer, 4, owner), -1);
    // The log was not cleared in between, so this is the dialog's box plus one for the conflict
    // check.
    EXPECT_EQ(qvp::MessageBoxLog().size(), 2u);
    EXPECT_EQ(SwbReleaseHandle(handle), 1);
}

TEST_F(SwbClientTest, DialogAndConflictAnswersMinusOneWarn)
{
    // Here the entries exist and the library itself answers -1, which warns just as a missing
    // entry does.
    InstallProduct();
    Answers("DialogResult=-1\nConflict=-1\n");
    SwbHandle handle = SwbCreateHandle("P", "D", "PCLXL", 1);
    ASSERT_NE(handle, nullptr);
    qvp::ClearMessageBoxLog();
    BYTE buffer[4];
    int marking = 0;
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(SwbDisplayUI(handle, owner, buffer, 4, &marking), -1);
    EXPECT_EQ(SwbCheckConflict(handle, nullptr, buffer, 4, owner), -1);
    EXPECT_EQ(qvp::MessageBoxLog().size(), 2u);
    // The new answers take effect on the handle that is already open.
    Answers("DialogResult=2\nConflict=0\n");
    EXPECT_EQ(SwbDisplayUI(handle, owner, buffer, 4, &marking), 2);
    EXPECT_EQ(SwbCheckConflict(handle, nullptr, buffer, 4, owner), 0);
    // Still the two boxes from before: the results 2 and 0 are passed on without a warning.
    EXPECT_EQ(qvp::MessageBoxLog().size(), 2u);
    SwbReleaseHandle(handle);
}

}  // namespace
