// The device-configuration library's client and the library's own checks, without a printer: the path rules,
// the library kept loaded for an open handle, a library without the exports, and the attributes and answers
// the library refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/devquery/KVRInfomationControl.h"
#include "framework/devquery/KvrClient.h"
#include "framework/devquery/KvrInterface.h"
#include "qvplatform/Platform.h"
#include "support/DescriptionFixture.h"
#include "windows.h"

namespace {

// The path can be set once per client: refused values leave it empty, so a later valid one still
// counts, and after that the same path is accepted again while a different one is turned down.
TEST(KvrClientPath, RememberedOnceAndNeverCut)
{
    Qvpf::CKvrClient client;
    EXPECT_FALSE(client.SetKvrLibraryPath(nullptr));
    EXPECT_FALSE(client.SetKvrLibraryPath(""));
    // 259 characters and the ending zero fill the 260 of Windows' MAX_PATH, so 260 characters is
    // the shortest length that no longer fits.
    EXPECT_FALSE(client.SetKvrLibraryPath(std::string(260, 'a').c_str()));
    EXPECT_EQ(client.GetKvrLibraryPath(), "");
    // The three characters of the drive prefix and 256 more make 259, the longest path accepted.
    const std::string longest = "C:\\" + std::string(256, 'a');
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_TRUE(client.SetKvrLibraryPath(longest.c_str()));
    EXPECT_TRUE(client.SetKvrLibraryPath(longest.c_str()));
    EXPECT_FALSE(client.SetKvrLibraryPath("C:\\other.dll"));
    EXPECT_EQ(client.GetKvrLibraryPath(), longest);
    // A second client (another printer's query) takes its own path.
    Qvpf::CKvrClient other;
    EXPECT_TRUE(other.SetKvrLibraryPath("C:\\other.dll"));
}

// A tray record is a block of bytes with fields at fixed offsets, in a short and an extended size;
// the size passed in decides which fields are read.
TEST(KvrClientPath, RecordsFromTheLibraryAreReadWithinTheirFields)
{
    BYTE record[kQvzKvrTrayRecordExSize];
    std::memset(record, 'x', sizeof record);  // no text field ends in a zero
    const int32_t feed = 297000, cross = -5, medium = 7;
    // The numbers are copied bytewise because a byte array gives no promise of int32_t alignment
    // at these offsets.
    std::memcpy(record + kQvzKvrTrayFeedOffset, &feed, 4);
    std::memcpy(record + kQvzKvrTrayCrossOffset, &cross, 4);
    std::memcpy(record + kQvzKvrTrayMediumOffset, &medium, 4);
    Qvpf::TrayRecord tray;
    ASSERT_TRUE(Qvpf::ParseTrayRecord(record, kQvzKvrTrayRecordExSize, &tray));
    EXPECT_EQ(tray.feed, 297000);
    EXPECT_EQ(tray.cross, -5);
    // With no zero to stop at, the text must end at its 64 characters; reading on would pull in
    // the bytes of the next field.
    EXPECT_EQ(tray.mediaType, std::string(64, 'x'));
    EXPECT_EQ(tray.mediaColor, std::string(64, 'x'));
    EXPECT_EQ(tray.mediumSize, 7);
    // The same bytes and the same tray are used again, now with the short size. The tray still
    // holds 7 from the first parse, so the 0 expected below shows that the field is reset and not
    // left stale.
    ASSERT_TRUE(Qvpf::ParseTrayRecord(record, kQvzKvrTrayRecordSize, &tray));
    EXPECT_EQ(tray.mediumSize, 0);
    // Two texts of 64 characters need 128 bytes by themselves, so 100 bytes can't hold even the
    // short record.
    EXPECT_FALSE(Qvpf::ParseTrayRecord(record, 100, &tray));
    EXPECT_FALSE(Qvpf::ParseTrayRecord(nullptr, kQvzKvrTrayRecordSize, &tray));
}

// Host names, IPv4 and IPv6 pass, with a port where it can be told apart: "fe80::1" is taken
// whole, while "[::1]:161" needs its brackets to set the port off. Schemes, paths, blanks, a
// leading hyphen, a port above 65535 and 256 characters are refused.
TEST(KvrClientPath, OnlyPlainAddressesAreTaken)
{
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:16161", true},
        {"printer-7.example.org", true},
        {"fe80::1", true},
        {"[::1]:161", true},
        {"", false},
        {"http://evil.example/", false},
        {"printer.example/status", false},
        {"host name", false},
        {"x;reboot", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1:99999999", false},
        {"[::1]x", false},
        {"-option", false},
        {std::string(256, 'a'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Qvpf::IsDeviceAddressText(c.text), c.taken) << c.text;
}

// The library installed in a driver folder beside the device plug-in, loaded through the client.
class KvrLibraryTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        // The shared objects are copied under the DLL names by which the tests load them.
        // copy_file throws if the target exists, so the folder must not hold them yet.
        std::filesystem::copy_file(QV_BIN_DIR "/libqvdevconfig.so", DriverPath("qvkvr.dll"));
        std::filesystem::copy_file(QV_BIN_DIR "/libqvdevmib.so", DriverPath("qvdevmib.dll"));
        std::filesystem::copy_file(QV_BIN_DIR "/libqvjobowner.so", DriverPath("qvjobowner.dll"));
        path_ = qvp::ToUtf8(WindowsPath("qvkvr.dll"));
    }
    // GetModuleHandleA takes no reference, so asking doesn't itself keep the library loaded.
    bool Loaded() { return GetModuleHandleA(path_.c_str()) != nullptr; }

    std::string path_;
};

TEST_F(KvrLibraryTest, LibraryStaysLoadedWhileAHandleIsOpen)
{
    Qvpf::CKvrClient client;
    ASSERT_TRUE(client.SetKvrLibraryPath(path_.c_str()));
    // Setting the path loads nothing; the open below does.
    ASSERT_FALSE(Loaded());
    intptr_t device = client.QVZKVR_OpenDevice("", "qvdevmib.dll", kQvzKvrNoOptions);
    ASSERT_NE(device, 0);
    EXPECT_TRUE(Loaded());
    const uint16_t mode = 1;
    // A call between open and close must not drop the library, since the handle's state lives in
    // it.
    EXPECT_EQ(client.QVZKVR_SetAttribute(device, "_QVZKVR_Mode", &mode), QVZKVR_OK);
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(client.QVZKVR_CloseDevice(device), QVZKVR_OK);
    EXPECT_FALSE(Loaded());
    // A closed handle is no longer one the library knows.
    EXPECT_EQ(client.QVZKVR_CloseDevice(device), QVZKVR_E_INVALIDARG);
}

TEST_F(KvrLibraryTest, LibraryWithoutTheExportsAnswersMissing)
{
    Qvpf::CKvrClient client;
    // The setter judges only the text of the path, so it also accepts a library without the
    // exports and, further down, a file that doesn't exist. The failure shows at the first call.
    ASSERT_TRUE(client.SetKvrLibraryPath(qvp::ToUtf8(WindowsPath("qvjobowner.dll")).c_str()));
    EXPECT_EQ(client.QVZKVR_OpenDevice("", "qvdevmib.dll", kQvzKvrNoOptions), 0);
    int32_t count = 0;
    // With no usable library there is nobody to judge the handle, so the answer is QVZKVR_E_FAIL
    // and not QVZKVR_E_INVALIDARG.
    EXPECT_EQ(client.QVZKVR_GetNumberOfInputTrayInfo(1, &count), QVZKVR_E_FAIL);
    Qvpf::CKvrClient none;
    ASSERT_TRUE(none.SetKvrLibraryPath(qvp::ToUtf8(WindowsPath("absent.dll")).c_str()));
    EXPECT_EQ(none.QVZKVR_OpenDevice("", "qvdevmib.dll", kQvzKvrNoOptions), 0);
    EXPECT_EQ(none.QVZKVR_CloseDevice(1), QVZKVR_E_FAIL);
}

TEST_F(KvrLibraryTest, LibraryRefusesWhatItCannotUse)
{
    Qvpf::CKvrClient client;
    ASSERT_TRUE(client.SetKvrLibraryPath(path_.c_str()));
    // The device plug-in is a plain file of the driver folder, like the library.
    for (const char* plugin : {"..\\qvdevmib.dll", "/usr/lib/x.so", "C:\\qvdevmib.dll", "absent.dll"})
        EXPECT_EQ(client.QVZKVR_OpenDevice("", plugin, kQvzKvrNoOptions), 0) << plugin;
    intptr_t device = client.QVZKVR_OpenDevice("", "qvdevmib.dll", kQvzKvrNoOptions);
    ASSERT_NE(device, 0);
    const uint16_t mode0 = 0, mode4 = 4;
    const int32_t timeout0 = 0, timeout61 = 61, retries11 = 11;
    const std::string longText(256, 'c');
    struct Case {
        const char* name;
        // The pointer carries no type, so the attribute's name settles how the bytes are read: the
        // mode is 16 bits wide, timeout and retries are 32, the others are zero-terminated text.
        const void* value;
    } refused[] = {
        {"_QVZKVR_Mode", &mode0},
        {"_QVZKVR_Mode", &mode4},
        {"_QVZKVR_RetrTimeout", &timeout0},
        {"_QVZKVR_RetrTimeout", &timeout61},
        {"_QVZKVR_RetrRetries", &retries11},
        {"_QVZKVR_EWSTryAddress", "http://printer/"},
        {"_QVZKVR_EWSTryAddress", "printer.example"},
        {"_QVZKVR_CommunityName", longText.c_str()},
        {"_QVZKVR_Unknown", &mode0},
    };
    for (const Case& c : refused)
        EXPECT_EQ(client.QVZKVR_SetAttribute(device, c.name, c.value), QVZKVR_E_INVALIDARG) << c.name;
    // Nothing is answered before the device is selected, and a handle the library never gave is refused.
    int16_t flag = 0;
    // The call passes no length, so the buffer must have the full size the interface sets for
    // texts.
    char text[kQvzKvrTextSize] = {};
    EXPECT_EQ(client.QVZKVR_GetValueBoolean(device, "HardDisk", 0, &flag), QVZKVR_E_NOTSELECTED);
    EXPECT_EQ(client.QVZKVR_GetValueString(device, "_QVZKVR_NetworkAddress", 0, text), QVZKVR_E_NOTSELECTED);
    // This handle isn't selected either, yet the answer is QVZKVR_E_INVALIDARG: an unknown handle
    // is refused before its selection matters.
    EXPECT_EQ(client.QVZKVR_GetValueBoolean(device + 8, "HardDisk", 0, &flag), QVZKVR_E_INVALIDARG);
    // A port that names no address and has no route: no printer to reach.
    EXPECT_EQ(client.QVZKVR_SelectDevice(device, nullptr, "C:\\out.prn", "drv", ""), QVZKVR_E_UNREACHABLE);
    // Neither the refused attributes nor the failed select closes the device, so the handle is
    // still valid here and has to be given back.
    EXPECT_EQ(client.QVZKVR_CloseDevice(device), QVZKVR_OK);
}

}  // namespace
