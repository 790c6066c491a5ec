#include "framework/jcl/JobMonitorLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/JobMonitorFixture.h"
#include "windows.h"

namespace {

using namespace Qvpf;
using qvtest::JobMonitorProduct;

class JobMonitorLibraryTest : public qvtest::RootedTest {
protected:
    // Creates the key if needed and writes the folder value, replacing an earlier one. The ASSERT
    // macros leave this helper alone, not the calling test, which goes on after a failure.
    static void SetValue(HKEY root, REGSAM view, const std::u16string& data, DWORD type = REG_SZ)
    {
        qvp::ScopedKey key;
        ASSERT_EQ(RegCreateKeyExW(root, kZorLibKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, qvp::Out(key),
                                  nullptr),
                  ERROR_SUCCESS);
        // Registry sizes are in bytes and include the closing zero: "User" is (4 + 1) * 2 = 10
        // bytes.
        ASSERT_EQ(RegSetValueExW(key.get(), kZorLibValue, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
    }
    static void DeleteValue(HKEY root)
    {
        qvp::ScopedKey key;
        if (RegOpenKeyExW(root, kZorLibKey, 0, KEY_ALL_ACCESS, qvp::Out(key)) == ERROR_SUCCESS)
            RegDeleteValueW(key.get(), kZorLibValue);
    }
    // A folder (Windows path) made under the root, with a copy of the stand-in library in it.
    static void MakeFolder(const std::u16string& folder, bool withLibrary)
    {
        const std::filesystem::path path = qvp::MapPath(folder);
        std::filesystem::create_directories(path);
        if (withLibrary)
            std::filesystem::copy_file(qvtest::BinDir() + "/libqvjobmonitor.so", path / "ZorLib64.dll",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // Turns the exception that reports "no folder found" into a text, so that tables of expected
    // folders can hold that outcome too.
    static std::u16string InstallDir()
    {
        WCHAR folder[kZorLibFolderChars] = {};
        try {
            ZorLibDll::GetInstallDir(kZorLibKey, kZorLibValue, folder);
        } catch (...) {
            return u"<none>";
        }
        return folder;
    }
};

TEST(JobMonitorFolders, OnlyPlainFoldersBelowTheProgramFoldersAreAccepted)
{
    // The check goes by the text alone: this test makes none of the folders. Case does not matter,
    // and one closing backslash or the library's file name may follow. Refused are paths without a
    // drive, network paths, other parent folders, the program folder itself, any "..", a doubled
    // closing backslash and a second colon.
    const struct {
        const char16_t* folder;
        bool accepted;
    } cases[] = {
        {u"C:\\Program Files\\Velquist\\PageWarden", true},
        {u"C:\\Program Files\\Velquist\\PageWarden\\", true},
        {u"c:\\program files (x86)\\PageWarden\\ZorLib64.dll", true},
        {u"PageWarden", false},
        {u"Program Files\\PageWarden", false},
        {u"C:\\Windows\\PageWarden", false},
        {u"C:\\Program Files\\..\\Windows", false},
        {u"C:\\Program Files\\PageWarden\\..\\..\\Windows", false},
        {u"C:\\Program Files\\PageWarden\\\\", false},
        {u"C:\\Program Files\\", false},
        {u"C:\\Program Files\\Page/../..", false},
        {u"\\\\server\\Program Files\\PageWarden", false},
        {u"C:\\Program Files\\D:PageWarden", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAcceptedZorLibFolder(c.folder), c.accepted) << qvp::ToUtf8(c.folder);
}

TEST_F(JobMonitorLibraryTest, TheFirstAcceptedExistingFolderOfTheFourTriesIsUsed)
{
    MakeFolder(u"C:\\Program Files\\Machine", true);
    MakeFolder(u"C:\\Program Files\\User", true);
    // Both folders exist with a library in them, yet none is found as long as no registry value
    // points to them.
    EXPECT_EQ(InstallDir(), u"<none>");
    SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, u"C:\\Program Files\\Machine");
    EXPECT_EQ(InstallDir(), u"C:\\Program Files\\Machine");
    // The user's own key is asked first, but only a value of the accepted form that exists counts.
    const struct {
        std::u16string value;
        DWORD type;
        const char16_t* expected;
    } userValues[] = {
        {u"C:\\Program Files\\User", REG_SZ, u"C:\\Program Files\\User"},
        {u"C:\\Program Files\\User\\ZorLib64.dll", REG_SZ, u"C:\\Program Files\\User\\"},
        {u"C:\\Program Files\\User", REG_EXPAND_SZ, u"C:\\Program Files\\Machine"},
        {u"C:\\Program Files\\Missing", REG_SZ, u"C:\\Program Files\\Machine"},
        {u"User", REG_SZ, u"C:\\Program Files\\Machine"},
        {u"C:\\Program Files\\User\\..\\..\\Windows", REG_SZ, u"C:\\Program Files\\Machine"},
        {u"C:\\Users\\Public", REG_SZ, u"C:\\Program Files\\Machine"},
        {u"", REG_SZ, u"C:\\Program Files\\Machine"},
        {u"C:\\Program Files\\" + std::u16string(300, u'x'), REG_SZ, u"C:\\Program Files\\Machine"},
    };
    for (const auto& c : userValues) {
        // The machine's value stays in place during the loop, so a refused user value shows up as
        // the machine's folder.
        SetValue(HKEY_CURRENT_USER, 0, c.value, c.type);
        EXPECT_EQ(InstallDir(), c.expected) << qvp::ToUtf8(c.value);
    }
}

TEST_F(JobMonitorLibraryTest, InitFailsWhenTheLibraryCannotBeFoundOrBound)
{
    // No key at all, then folders that are refused or lack the library.
    EXPECT_EQ(ZorLibLoader_Init(), nullptr);
    // The library is really there, so just the place of the folder can be the reason for the
    // refusal.
    MakeFolder(u"C:\\Users\\Public\\PageWarden", true);
    SetValue(HKEY_LOCAL_MACHINE, 0, u"C:\\Users\\Public\\PageWarden");
    EXPECT_EQ(ZorLibLoader_Init(), nullptr);
    // The opposite case: an accepted folder that exists but holds no library.
    MakeFolder(u"C:\\Program Files\\Empty", false);
    SetValue(HKEY_LOCAL_MACHINE, 0, u"C:\\Program Files\\Empty");
    EXPECT_EQ(ZorLibLoader_Init(), nullptr);
    // A folder name that leaves no room for the file name within the path's limit.
    const std::u16string deep = u"C:\\Program Files\\" + std::u16string(235, u'd');
    // The library is put in place so that its absence cannot explain the failure. The folder has
    // 17 + 235 = 252 characters; a backslash and the 12 of the file name make 265, more than the
    // 260 of MAX_PATH.
    MakeFolder(deep, true);
    SetValue(HKEY_LOCAL_MACHINE, 0, deep);
    EXPECT_EQ(ZorLibLoader_Init(), nullptr);
    // A library that lacks the entry points.
    MakeFolder(u"C:\\Program Files\\Other", false);
    // This library can be loaded under the expected name, but binding fails, and Init must then
    // return no handle.
    std::filesystem::copy_file(qvtest::BinDir() + "/libqvjobowner.so",
                               qvp::MapPath(u"C:\\Program Files\\Other\\ZorLib64.dll"));
    SetValue(HKEY_LOCAL_MACHINE, 0, u"C:\\Program Files\\Other");
    EXPECT_EQ(ZorLibLoader_Init(), nullptr);
}

TEST_F(JobMonitorLibraryTest, CallsGoThroughALiveHandleOnly)
{
    JobMonitorProduct::Install();
    ZorLibDll* handle = ZorLibLoader_Init();
    ASSERT_NE(handle, nullptr);
    // The size tag is what later calls compare to tell a sound handle from a damaged one.
    EXPECT_EQ(handle->size, 88u);
    EXPECT_NE(handle->connection, nullptr);
    LPCWSTR client = ZorLibLoader_GetClientId(handle);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(std::u16string(client), u"ZC000001");
    WCHAR job[kZorLibJobIdChars] = {u'x'};
    EXPECT_EQ(ZorLibLoader_GetJobId(handle, job), 1);
    EXPECT_EQ(std::u16string(job), u"ZJ000002");
    // A null record is refused before a damaged handle comes into play, while the handle is still
    // good.
    EXPECT_EQ(ZorLibLoader_Set(handle, nullptr), 0);

    // A damaged size tag makes every call but Init refuse the handle, Uninit included.
    handle->size = 87;
    EXPECT_EQ(ZorLibLoader_GetClientId(handle), nullptr);
    EXPECT_EQ(ZorLibLoader_GetJobId(handle, job), 0);
    // The buffer held ZJ000002 from the call above. A refused call empties it, so a caller that
    // ignores the result does not go on with an old id.
    EXPECT_EQ(job[0], u'\0');
    BYTE record[1192] = {};
    EXPECT_EQ(ZorLibLoader_Set(handle, record), 0);
    EXPECT_EQ(ZorLibLoader_Send(handle), 0);
    EXPECT_EQ(ZorLibLoader_Uninit(handle), 0);
    // With the tag restored the handle works again, which shows that the refused Uninit had
    // released nothing.
    handle->size = 88;
    EXPECT_EQ(ZorLibLoader_Uninit(handle), 1);
    // Released, and a handle this module never made: refused without being read.
    EXPECT_EQ(ZorLibLoader_Uninit(handle), 0);
    EXPECT_EQ(ZorLibLoader_Send(handle), 0);
    EXPECT_EQ(ZorLibLoader_GetClientId(nullptr), nullptr);
}

TEST_F(JobMonitorLibraryTest, ALibraryThatAnswersFailureGivesFailures)
{
    JobMonitorProduct::Install();
    JobMonitorProduct::Answers("Init=0\n");
    EXPECT_EQ(ZorLibLoader_Init(), nullptr);

    // New answers replace the earlier ones, so Init works again here while the later calls fail.
    JobMonitorProduct::Answers("ClientId=0\nJobId=0\nSend=0\nUninit=0\n");
    ZorLibDll* handle = ZorLibLoader_Init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ZorLibLoader_GetClientId(handle), nullptr);
    WCHAR job[kZorLibJobIdChars] = {};
    EXPECT_EQ(ZorLibLoader_GetJobId(handle, job), 0);
    EXPECT_EQ(ZorLibLoader_Send(handle), 0);
    // A failed end of the connection still releases the handle.
    EXPECT_EQ(ZorLibLoader_Uninit(handle), 0);
    // Both calls return 0, but for different reasons: the first passes on the library's failure,
    // the second finds the handle gone. Callers must not retry Uninit on a 0.
    EXPECT_EQ(ZorLibLoader_Uninit(handle), 0);

    // A job id that fills the buffer without its zero is no id.
    JobMonitorProduct::Answers("JobIdUnterminated=1\n");
    handle = ZorLibLoader_Init();
    ASSERT_NE(handle, nullptr);
    // Filled with a letter first, so the zero found at the start afterwards must have been written
    // by the call.
    std::fill(job, job + kZorLibJobIdChars, u'x');
    EXPECT_EQ(ZorLibLoader_GetJobId(handle, job), 0);
    EXPECT_EQ(job[0], u'\0');
    EXPECT_EQ(ZorLibLoader_Uninit(handle), 1);
}

TEST_F(JobMonitorLibraryTest, TwoHandlesAtOnceKeepTheirOwnConnections)
{
    JobMonitorProduct::Install();
    ZorLibDll* first = ZorLibLoader_Init();
    ZorLibDll* second = ZorLibLoader_Init();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ZorLibLoader_Uninit(first), 1);
    // Releasing one frees only its own load of the library.
    LPCWSTR client = ZorLibLoader_GetClientId(second);
    ASSERT_NE(client, nullptr);
    // The first handle never asked for its id, yet the second has number 2: the number is drawn on
    // connecting, not on asking.
    EXPECT_EQ(std::u16string(client), u"ZC000002");
    EXPECT_EQ(ZorLibLoader_Uninit(second), 1);
}

}  // namespace
