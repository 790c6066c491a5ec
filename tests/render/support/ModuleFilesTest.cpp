// The resource-string modules of several models in one process, the plug-in's folder, the driver-folder
// paths of outside libraries and the read-only file view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/support/IndexedLocks.h"
#include "render/support/ModuleFiles.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// Runs each test with two small resource bundles in C:\drv and the render module handle set to one
// of them, so that resource names resolve against that folder.
class RenderModuleFiles : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        // The folder has to exist first, as ofstream creates files but no directories.
        std::filesystem::create_directories(root_.Path() + "/drive_c/drv");
        WriteBundle("a_res.dll", "1041", "Model A");
        WriteBundle("b_res.dll", "1033", "Model B");
        // The plug-in's own folder is the one the bundles lie in, as the driver folder is on an install.
        anchor_ = LoadLibraryExW(u"C:\\drv\\a_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        // A fatal failure in SetUp skips the test body, so no test runs without a module folder.
        ASSERT_NE(anchor_, nullptr);
        Qvrend::SetRenderModuleHandle(anchor_);
    }
    void TearDown() override
    {
        // The handle is cleared before the module is freed, so the plug-in never holds a handle to
        // an unloaded module.
        Qvrend::SetRenderModuleHandle(nullptr);
        FreeLibrary(anchor_);
    }
    void WriteBundle(const std::string& name, const std::string& language, const std::string& text)
    {
        // The values go into the JSON unescaped, so they must not contain quotes or backslashes.
        // String 8308 holds the language as decimal text, which GetResourceLanguageNumber turns
        // into a number; 4115 is the text that tells the bundles apart.
        std::ofstream(root_.Path() + "/drive_c/drv/" + name) << R"({"format": "qvresources/1", "strings": {"8308": ")"
                                                             << language << R"(", "4115": ")" << text << R"("}})";
    }
    // A plug-in PDEV whose model names the module (as found once in printer data or the description).
    static void Name(Qvrend::COemPDEVUni* pdev, const char16_t* name) { pdev->resourceDllName = name; }

    // Held for the whole test, since the module folder is derived from this handle.
    HMODULE anchor_ = nullptr;
};

TEST_F(RenderModuleFiles, TheModuleFolderIsThatOfThePlugInsOwnFile)
{
    EXPECT_EQ(Qvrend::GetModuleDirectory(), u"C:\\drv\\");
    // "C:\drv\" has 7 characters and needs 8 with its terminator. A size of 9 is enough, while 7
    // leaves no room for the terminator and gives 0.
    WCHAR buffer[9];
    EXPECT_EQ(Qvrend::GetModuleDirectory(buffer, 9), 1);
    EXPECT_EQ(std::u16string(buffer), u"C:\\drv\\");
    EXPECT_EQ(Qvrend::GetModuleDirectory(buffer, 7), 0);
}

TEST_F(RenderModuleFiles, EachModelKeepsItsOwnResourceModuleAndUseCount)
{
    Qvrend::COemPDEVUni a(nullptr, nullptr);
    Qvrend::COemPDEVUni b(nullptr, nullptr);
    Name(&a, u"a_res.dll");
    // The file on disk is b_res.dll; the name is found whatever its case.
    Name(&b, u"B_RES.DLL");
    HMODULE first = Qvrend::LoadResourceDll(&a);
    HMODULE again = Qvrend::LoadResourceDll(&a);
    HMODULE other = Qvrend::LoadResourceDll(&b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // Two loads for the same model give one handle counted twice. The fixture's own load of
    // a_res.dll is not included in the count.
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(first), 2);
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(other), 1);
    DWORD language = 0;
    ASSERT_TRUE(Qvrend::GetResourceLanguageNumber(first, &language));
    EXPECT_EQ(language, 1041u);
    // Reuses the variable that holds 1041, so the call must really overwrite it with 1033.
    ASSERT_TRUE(Qvrend::GetResourceLanguageNumber(other, &language));
    EXPECT_EQ(language, 1033u);
    WCHAR text[16] = {};
    EXPECT_GT(LoadStringW(other, 4115, text, 16), 0);
    EXPECT_EQ(std::u16string(text), u"Model B");
    // The second release of model A's module frees it; a third does nothing; model B's stays.
    Qvrend::ReleaseResourceDll(first);
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(first), 1);
    Qvrend::ReleaseResourceDll(first);
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(first), 0);
    Qvrend::ReleaseResourceDll(first);
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(other), 1);
    Qvrend::ReleaseResourceDll(other);
    EXPECT_EQ(Qvrend::GetResourceDllUseCount(other), 0);
}

TEST_F(RenderModuleFiles, NamesThatLeaveTheFolderOrDoNotLoadAreRefused)
{
    // The first name leads back to an existing file, so it is refused for its form and not because
    // nothing is there. The second is relative to the drive's current folder, the third names a
    // subfolder, and the last is well formed but has no file.
    for (const char16_t* name : {u"..\\drv\\a_res.dll", u"C:a_res.dll", u"sub\\a_res.dll", u"missing.dll"}) {
        Qvrend::COemPDEVUni pdev(nullptr, nullptr);
        Name(&pdev, name);
        // Prints the first three characters, enough to tell the names apart; a name added to the
        // list needs at least three.
        EXPECT_EQ(Qvrend::LoadResourceDll(&pdev), nullptr) << std::string(name, name + 3);
    }
    Qvrend::COemPDEVUni nameless(nullptr, nullptr);
    EXPECT_EQ(Qvrend::LoadResourceDll(&nameless), nullptr);
    Qvrend::COemPDEVUni tooLong(nullptr, nullptr);
    // With the 7 characters of the folder the path would reach 262 characters, beyond the 260 of
    // MAX_PATH.
    Name(&tooLong, std::u16string(255, u'x').c_str());
    EXPECT_EQ(Qvrend::LoadResourceDll(&tooLong), nullptr);
}

TEST_F(RenderModuleFiles, MapsAWholeFileReadOnly)
{
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // file is mapped.
    std::ofstream(root_.Path() + "/drive_c/drv/data.bin") << "0123456789";
    // Creates a file of zero length, which Windows cannot map; the call has to report failure
    // instead of an empty view.
    std::ofstream(root_.Path() + "/drive_c/drv/empty.bin");
    const void* view = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(Qvrend::MapFileReadOnly(u"C:\\drv\\data.bin", &view, &size));
    EXPECT_EQ(size, 10u);
    // The view has no terminator, so the string is built with the returned size.
    EXPECT_EQ(std::string(static_cast<const char*>(view), size), "0123456789");
    // The caller owns the view and has to unmap it.
    UnmapViewOfFile(view);
    EXPECT_FALSE(Qvrend::MapFileReadOnly(u"C:\\drv\\missing.bin", &view, &size));
    EXPECT_FALSE(Qvrend::MapFileReadOnly(u"C:\\drv\\empty.bin", &view, &size));
}

TEST(RenderIndexedLocks, AreReentrantAndIgnoreIndexesOutsideTheTable)
{
    // Entered twice on one thread and left twice: a second thread then gets it at once.
    Qvrend::EnterIndexedLock(1);
    Qvrend::EnterIndexedLock(1);
    Qvrend::LeaveIndexedLock(1);
    Qvrend::LeaveIndexedLock(1);
    bool entered = false;
    // Another thread is needed because a re-entrant lock would let this one in even if it were
    // still held. If a leave did not count, join would hang rather than an expectation fail.
    std::thread other([&] {
        Qvrend::IndexedLockHolder hold(1);
        entered = true;
    });
    other.join();
    // Reading the plain bool is well defined because join orders the thread's write before it.
    EXPECT_TRUE(entered);
    // These calls are unpaired on purpose: an ignored index takes no lock and releases none, so
    // the test only needs both to return.
    Qvrend::EnterIndexedLock(8);
    Qvrend::LeaveIndexedLock(-1);
}

}  // namespace
