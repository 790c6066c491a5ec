/*
 * Checks how temporary files are named, listed and cleared, and how the folder for form copies is
 * made. Paths are Windows paths that qvp::MapPath turns into host paths, so a test can act through
 * Win32 calls and look at the result with host calls, or the other way round. A file's life runs
 * from CreateTempFileName through TrackTempFile, which lists it as a registry key, to
 * UntrackTempFile or CleanupTrackedTempFiles. The clean-up tests compare the file on disk with its
 * key, since either may outlast the other. The form folder tests look at return codes, permissions
 * and logged message boxes.
 */
#include "render/support/TempFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "render/support/FormFolder.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"
#include "support/UserTempFile.h"
#include "windows.h"

namespace qvtest {
namespace {

using namespace Qvrend;

// The closing backslash is needed: ListedKey appends "TempFile\" to the root directly.
constexpr char16_t kTempTestRoot[] = u"Software\\Temp Test\\";

class TempFilesTest : public RootedTest {
protected:
    // Answers, answerer and log are reached through free functions, not through the fixture, so
    // they are emptied here lest a later test in the same process inherits them.
    void TearDown() override
    {
        qvp::SetMessageBoxAnswers({});
        qvp::SetMessageBoxAnswerer({});
        qvp::ClearMessageBoxLog();
    }
    // The list key of a path, spelt out here rather than asked of the code under test.
    static std::u16string ListedKey(const std::u16string& root, std::u16string path)
    {
        // A backslash separates registry keys, so an unchanged path would become a chain of nested
        // keys. With slashes C:\Users\a.tmp is the single key C:/Users/a.tmp below TempFile.
        std::replace(path.begin(), path.end(), u'\\', u'/');
        return root + u"TempFile\\" + path;
    }
    static bool KeyExists(const std::u16string& key)
    {
        HKEY h = nullptr;
        // Opening never creates the key, so asking does not change the answer. A failure of any
        // kind counts as missing.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
        RegCloseKey(h);
        return true;
    }
    // Lists a path as TrackTempFile does, so that any text can be planted.
    static void Plant(const std::u16string& path)
    {
        HKEY h = nullptr;
        // The key gets no time stamp value, unlike one made by TrackTempFile, so the clean-up has
        // to work from the key's name alone.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ListedKey(kTempTestRoot, path).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }
    static bool Exists(const std::u16string& path)
    {
        struct stat st;
        // lstat looks at the link itself, not at its target, so a removed link cannot pass for a
        // present one.
        return lstat(qvp::MapPath(path).c_str(), &st) == 0;
    }
    static std::u16string NewTempFile()
    {
        WCHAR path[MAX_PATH] = {};
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(CreateTempFileName(path));
        return path;
    }
};

TEST_F(TempFilesTest, TempFileIsTheUsersOwnAndListedUnderTheJobsRoot)
{
    WCHAR folder[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, folder), 0u);
    const std::u16string tempFolder = folder;
    struct stat st;
    // The user's own folder under the platform root, which no one else may enter.
    const std::string hostFolder = qvp::MapPath(tempFolder);
    // rfind with position 0 tries that position alone, which makes it a prefix test.
    ASSERT_EQ(hostFolder.rfind(root_.Path(), 0), 0u) << hostFolder;
    ASSERT_EQ(stat(hostFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::u16string first = NewTempFile(), second = NewTempFile();
    // The first file still exists when the second is made, so its name cannot be given out again.
    EXPECT_NE(first, second);
    for (const std::u16string& path : {first, second}) {
        // The folder ends in a backslash, so cutting off its length leaves the bare name. The
        // whole name must match, for example QVP1A2F.tmp.
        EXPECT_TRUE(
            std::regex_match(qvp::ToUtf8(path.substr(tempFolder.size())), std::regex("QVP[0-9A-F]{1,4}\\.tmp")))
            << qvp::ToUtf8(path);
        ASSERT_EQ(path.rfind(tempFolder, 0), 0u);
        // Made exclusively, empty, readable by its owner only.
        ASSERT_EQ(stat(qvp::MapPath(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    ASSERT_EQ(TrackTempFile(kTempTestRoot, first.c_str()), 0);
    const std::u16string key = ListedKey(kTempTestRoot, first);
    EXPECT_NE(key.find(u"TempFile\\C:/Users/"), std::u16string::npos);
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
    WCHAR stamp[64] = {};
    // The size goes in as the buffer's capacity in bytes, not in characters, and comes back as the
    // length of the data.
    DWORD type = 0, bytes = sizeof stamp;
    // A null value name reads the key's default value, which holds the stamp.
    EXPECT_EQ(RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(stamp), &bytes), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The stamp has a fixed width with leading zeros, as in [2026,01/31,08:05:09].
    EXPECT_TRUE(std::regex_match(qvp::ToUtf8(stamp), std::regex(R"(\[\d{4},\d\d/\d\d,\d\d:\d\d:\d\d\])")))
        << qvp::ToUtf8(stamp);
    // Another root does not see it; its own root forgets it with the backslash form of the path.
    EXPECT_EQ(UntrackTempFile(u"Software\\Other\\", first.c_str()), -1);
    // The attempt with the other root has to come first, as this call removes the key.
    EXPECT_EQ(UntrackTempFile(kTempTestRoot, first.c_str()), 0);
    EXPECT_FALSE(KeyExists(key));
    EXPECT_EQ(TrackTempFile(kTempTestRoot, nullptr), -1);
    EXPECT_EQ(TrackTempFile(nullptr, first.c_str()), -1);
}

TEST_F(TempFilesTest, CleanupDeletesOnlyTheSystemsOwnFiles)
{
    WCHAR folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::u16string temp = folder;
    // Writes by the host path, past the platform's own file calls. The stream is a temporary and
    // closes with the statement, so it leaves nothing open that could hinder a deletion.
    auto put = [](const std::u16string& path) { std::ofstream(qvp::MapPath(path)) << "keep me"; };

    const std::u16string deletable = NewTempFile();
    const std::u16string readOnly = NewTempFile();
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::u16string heldOpen = NewTempFile();
    // Share mode 0 admits no second open of any kind. The handle must stay open across the first
    // clean-up.
    HANDLE held = CreateFileW(heldOpen.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Read by another job that lets others read and write it, but not delete it: DeleteFileW refuses it.
    const std::u16string sharedNoDelete = NewTempFile();
    HANDLE shared = CreateFileW(sharedNoDelete.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    // Well formed and in the right folder, but never created: there is nothing to delete, so its
    // entry is simply dropped.
    const std::u16string missing = temp + u"QVPF00D.tmp";
    const std::u16string foreign = u"C:\\important.txt";
    put(foreign);
    const std::u16string foreignName = temp + u"notes.txt";
    put(foreignName);
    // Begins with the temporary folder's text yet climbs out of it, so a plain prefix comparison
    // would take it for one of ours.
    const std::u16string outside = temp + u"..\\QVP1.tmp";
    put(outside);
    ASSERT_TRUE(CreateDirectoryW((temp + u"sub").c_str(), nullptr));
    // The name fits the pattern, but the file lies one level too deep.
    const std::u16string nested = temp + u"sub\\QVP2.tmp";
    put(nested);
    // The link's own name and place are right. Only its kind tells that it must stay, and its
    // target is listed as well, under its own path.
    const std::u16string link = temp + u"QVPAB.tmp";
    const std::u16string target = u"C:\\target.txt";
    put(target);
    ASSERT_EQ(symlink(qvp::MapPath(target).c_str(), qvp::MapPath(link).c_str()), 0);
    const std::u16string directory = temp + u"QVPAC.tmp";
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));

    // A key stays only where one of our own files could not be deleted, so that a later run can
    // try again. An entry for something foreign is dropped while the thing itself is left alone.
    // The path is a reference, so the strings above must outlive the table.
    struct Case {
        const std::u16string& path;
        bool fileStays;
        bool keyStays;
    };
    const Case cases[] = {
        {deletable, false, false}, {readOnly, true, true}, {heldOpen, true, true},     {sharedNoDelete, true, true},
        {missing, false, false},   {foreign, true, false}, {foreignName, true, false}, {outside, true, false},
        {nested, true, false},     {link, true, false},    {target, true, false},      {directory, true, false},
    };
    // Everything is listed before a single clean-up, so a refused file must not keep the entries
    // after it from being handled.
    for (const Case& c : cases) Plant(c.path);

    // The result is 0 although three of our files survive: a file that cannot be deleted now is no
    // failure of the clean-up.
    EXPECT_EQ(CleanupTrackedTempFiles(kTempTestRoot), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(Exists(c.path), c.fileStays) << qvp::ToUtf8(c.path);
        EXPECT_EQ(KeyExists(ListedKey(kTempTestRoot, c.path)), c.keyStays) << qvp::ToUtf8(c.path);
    }
    // The link is still a link to its untouched target.
    EXPECT_TRUE(std::filesystem::is_symlink(qvp::MapPath(link)));

    // Once the holder lets go and the file may be written, a later job's clean-up takes both.
    CloseHandle(held);
    CloseHandle(shared);
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(CleanupTrackedTempFiles(kTempTestRoot), 0);
    EXPECT_FALSE(Exists(heldOpen));
    EXPECT_FALSE(Exists(sharedNoDelete));
    EXPECT_FALSE(Exists(readOnly));
    EXPECT_FALSE(KeyExists(ListedKey(kTempTestRoot, heldOpen)));
    // Nothing listed at all: the list key itself is missing.
    EXPECT_EQ(CleanupTrackedTempFiles(u"Software\\Never Used\\"), -1);
}

TEST_F(TempFilesTest, FileHeldOpenByAnotherProcessSurvivesTheCleanup)
{
    const std::u16string spool = NewTempFile();
    ASSERT_EQ(TrackTempFile(kTempTestRoot, spool.c_str()), 0);
    const std::u16string marker = UserTempFile(u"holding.mark");
    pid_t child = StartPlatformChild(root_.Path(), {"hold", qvp::ToUtf8(spool), qvp::ToUtf8(marker)});
    ASSERT_GT(child, 0);
    // The marker shows that the child has got as far as holding the file. The loop gives up after
    // about 30 seconds in steps of 10 milliseconds, so a child that never starts fails the next
    // check and does not hang the run.
    for (int waited = 0; !Exists(marker) && waited < 30000; waited += 10) Sleep(10);
    ASSERT_TRUE(Exists(marker));

    EXPECT_EQ(CleanupTrackedTempFiles(kTempTestRoot), 0);
    EXPECT_TRUE(Exists(spool));
    EXPECT_TRUE(KeyExists(ListedKey(kTempTestRoot, spool)));
    // The platform itself refuses to delete it while the other process holds it without delete sharing.
    EXPECT_FALSE(DeleteFileW(spool.c_str()));
    // The error is read straight after the refused deletion, before another platform call can
    // replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    ASSERT_TRUE(DeleteFileW(marker.c_str())) << "error " << GetLastError();
    // The child must have ended before the next clean-up, or its handle could still keep the file.
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_EQ(CleanupTrackedTempFiles(kTempTestRoot), 0);
    EXPECT_FALSE(Exists(spool));
    EXPECT_FALSE(KeyExists(ListedKey(kTempTestRoot, spool)));
}

TEST_F(TempFilesTest, NoUsableFolderMeansNoTempFileAndNoFixedName)
{
    WCHAR folder[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, folder), 0u);
    WCHAR windows[MAX_PATH + 1] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\gone", nullptr));
    // The current folder is a candidate too, so it is set to one that is removed below.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\gone"));
    // Every folder CreateTempFileName tries becomes a plain file, or goes.
    for (const std::u16string& path : {std::u16string(folder), std::u16string(windows)}) {
        // A path that ends in a slash can only name a folder, so the slashes go before a plain
        // file is put there.
        std::string host = qvp::MapPath(path);
        while (!host.empty() && host.back() == '/') host.pop_back();
        std::filesystem::remove_all(host);
        std::ofstream(host) << "not a folder";
    }
    std::filesystem::remove_all(qvp::MapPath(u"C:\\gone"));

    WCHAR path[MAX_PATH];
    // The filling makes the terminator checked below a trace of the call itself, not of an array
    // that was zero from the start.
    std::fill(std::begin(path), std::end(path), u'x');
    EXPECT_FALSE(CreateTempFileName(path));
    EXPECT_EQ(path[0], u'\0');
    EXPECT_FALSE(CreateTempFileName(nullptr));
    EXPECT_FALSE(Exists(u"C:\\qvrkq.tmp"));
    // Without the temporary folder nothing can be told to be ours: the list is kept as it is.
    const std::u16string listed = std::u16string(folder) + u"QVP12.tmp";
    // With an entry planted the list does exist, so the -1 below comes from the missing folder and
    // not from a missing list.
    Plant(listed);
    EXPECT_EQ(CleanupTrackedTempFiles(kTempTestRoot), -1);
    EXPECT_TRUE(KeyExists(ListedKey(kTempTestRoot, listed)));
}

TEST_F(TempFilesTest, FormFolderLevelsLeaveOutDrivesServersAndShares)
{
    // Levels run from the outermost inwards, ready to be created in that order. A slash and the
    // yen sign U+00A5 separate like a backslash. For \\server\share\a\b the first level is
    // \\server\share\a, as a share cannot be made like a folder. A doubled separator stays in the
    // text and adds no empty level.
    struct Case {
        const char16_t* path;
        std::vector<std::u16string> levels;
    };
    const Case cases[] = {
        {u"C:\\Velquist\\form", {u"C:\\Velquist", u"C:\\Velquist\\form"}},
        {u"C:\\Velquist\\form\\", {u"C:\\Velquist", u"C:\\Velquist\\form"}},
        {u"C:/Velquist\u00A5form", {u"C:\\Velquist", u"C:\\Velquist\\form"}},
        {u"\\\\server\\share\\a\\b", {u"\\\\server\\share\\a", u"\\\\server\\share\\a\\b"}},
        {u"\\\\server\\share\\", {}},
        {u"\\\\server", {}},
        {u"C:\\", {}},
        {u"C:", {}},
        {u"forms\\\\x", {u"forms", u"forms\\\\x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(FormFolderLevels(c.path), c.levels) << qvp::ToUtf8(c.path);
    EXPECT_TRUE(FormFolderLevels(nullptr).empty());
}

TEST_F(TempFilesTest, FormFolderIsMadeOrAskedAbout)
{
    // A null module will do here, since no box and so no text from it is needed.
    EXPECT_EQ(EnsureFormFolder(nullptr, u"C:\\Velquist\\form\\2026"), kFormFolderMade);
    EXPECT_TRUE(std::filesystem::is_directory(qvp::MapPath(u"C:\\Velquist\\form\\2026")));
    // Every level the job made is the user's alone.
    for (const char16_t* level : {u"C:\\Velquist", u"C:\\Velquist\\form", u"C:\\Velquist\\form\\2026"})
        EXPECT_EQ(std::filesystem::status(qvp::MapPath(level)).permissions(), std::filesystem::perms::owner_all)
            << qvp::ToUtf8(level);
    // Made already: nothing to ask.
    EXPECT_EQ(EnsureFormFolder(nullptr, u"C:\\Velquist\\form\\"), kFormFolderMade);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());

    // A file stands where a level should be.
    std::ofstream(qvp::MapPath(u"C:\\Velquist\\blocked")) << "x";
    // No folder can be made below a plain file, whatever the rights, so this path fails each time.
    const std::u16string blocked = u"C:\\Velquist\\blocked\\form";
    std::filesystem::create_directories(root_.Path() + "/drive_c/drv");
    // The JSON bundle is copied under a .dll name, by which LoadLibraryExW is then asked for it.
    std::filesystem::copy_file(SourceDir() + "/models/qvsample/qvsample_res.json",
                               root_.Path() + "/drive_c/drv/qvsample_res.dll");
    // The bundle's picture files lie beside it.
    std::filesystem::copy_file(SourceDir() + "/models/qvsample/customform_shared.bmp",
                               root_.Path() + "/drive_c/drv/customform_shared.bmp");
    HMODULE strings = LoadLibraryExW(u"C:\\drv\\qvsample_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings, nullptr);
    // One answer for each box in turn: the first call gets OK and skips the form copy, the second
    // gets Cancel and stops the job.
    qvp::SetMessageBoxAnswers({{IDOK}, {IDCANCEL}});
    EXPECT_EQ(EnsureFormFolder(strings, blocked.c_str()), kFormFolderSkipped);
    EXPECT_EQ(EnsureFormFolder(strings, blocked.c_str()), kFormFolderCancelled);
    // A copy of the log, so clearing it further down does not touch these entries.
    auto boxes = qvp::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, u"Form Folder");
    EXPECT_EQ(boxes[0].text,
              u"The form folder could not be made. Choose OK to print without saving the form, or Cancel to stop.");
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND));
    // No one to answer: the job goes on without the form copy, and no box is shown.
    qvp::ClearMessageBoxLog();
    // Both planned answers are used up by now, which is what leaves the box without anyone to
    // answer it.
    EXPECT_EQ(EnsureFormFolder(strings, blocked.c_str()), kFormFolderSkipped);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    FreeLibrary(strings);
}

}  // namespace
}  // namespace qvtest
