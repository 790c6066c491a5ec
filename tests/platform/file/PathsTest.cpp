// The mapping of Windows paths, the folders of the system and the user, environment expansion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

class PathsTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        fs::create_directories(root_.Path() + "/drive_c/Windows/System32");
        std::ofstream(root_.Path() + "/drive_c/Windows/System32/Spool.INI") << "x";
        fs::create_directories(root_.Path() + "/drive_d/Data");
    }
    std::string R(const std::string& rest) { return root_.Path() + rest; }
};

TEST_F(PathsTest, MapPathTable)
{
    struct {
        std::u16string in;
        std::string expected;  // after the root; "" for unmappable; a leading '=' for a host path as is
    } cases[] = {
        {u"C:\\", "/drive_c"},
        {u"C:\\Windows\\x.ini", "/drive_c/Windows/x.ini"},
        {u"c:/windows/SYSTEM32/spool.ini", "/drive_c/Windows/System32/Spool.INI"},
        {u"C:\\WINDOWS\\system32\\NewFile.txt", "/drive_c/Windows/System32/NewFile.txt"},
        {u"C:\\windows\\Missing\\system32", "/drive_c/Windows/Missing/system32"},
        {u"\\\\?\\C:\\Windows\\System32", "/drive_c/Windows/System32"},
        {u"D:\\data\\", "/drive_d/Data"},
        {u"C:\\Windows\\..\\..\\..\\etc\\passwd", "/drive_c/etc/passwd"},
        {u"C:\\Windows\\.\\System32\\spool.ini.", "/drive_c/Windows/System32/Spool.INI"},
        {u"\\\\server\\share\\x", ""},
        {u"\\\\?\\UNC\\server\\share", ""},
        {u"\\\\.\\COM1", ""},
        {u"", ""},
        // '/' separates as '\\' does: a host path that the host did not import is a path on the current drive.
        {u"/tmp/host/file", "/drive_c/tmp/host/file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.in));
        std::string mapped = qvp::MapPath(c.in);
        if (c.expected.empty()) EXPECT_EQ(mapped, "");
        else if (c.expected[0] == '=') EXPECT_EQ(mapped, c.expected.substr(1));
        else EXPECT_EQ(mapped, R(c.expected));
    }
}

// A path found as written is taken as written; otherwise each component is looked up without regard to case,
// afresh at every call, so files made, renamed or removed between two calls are seen at the next.
TEST_F(PathsTest, MapPathFollowsTheFolderBetweenCalls)
{
    const std::string system = R("/drive_c/Windows/System32");
    fs::create_directories(system + "/Exact");
    fs::create_directories(system + "/exact");  // a host folder may hold names that differ only in case
    fs::create_directory_symlink(system, R("/drive_c/Linked"));
    fs::create_directory_symlink(R("/drive_c/Gone"), R("/drive_c/Dangling"));
    struct {
        std::u16string in;
        std::string expected;  // after the root
    } cases[] = {
        {u"C:\\Windows\\System32\\exact", "/drive_c/Windows/System32/exact"},
        {u"C:\\Windows\\System32\\Exact", "/drive_c/Windows/System32/Exact"},
        {u"C:\\Linked\\spool.ini", "/drive_c/Linked/Spool.INI"},
        {u"C:\\Linked\\Spool.INI", "/drive_c/Linked/Spool.INI"},
        {u"C:\\LINKED\\Spool.INI", "/drive_c/Linked/Spool.INI"},
        {u"C:\\Dangling\\x\\Y", "/drive_c/Dangling/x/Y"},
        {u"C:\\dangling\\x", "/drive_c/Dangling/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.in));
        EXPECT_EQ(qvp::MapPath(c.in), R(c.expected));
    }

    const std::u16string name = u"C:\\Windows\\System32\\Later.txt";
    EXPECT_EQ(qvp::MapPath(name), system + "/Later.txt");
    std::ofstream(system + "/LATER.TXT") << "x";
    EXPECT_EQ(qvp::MapPath(name), system + "/LATER.TXT");
    std::ofstream(system + "/Later.txt") << "x";
    EXPECT_EQ(qvp::MapPath(name), system + "/Later.txt");
    fs::remove(system + "/Later.txt");
    fs::rename(system + "/LATER.TXT", system + "/later.TXT");
    EXPECT_EQ(qvp::MapPath(name), system + "/later.TXT");
    fs::remove(system + "/later.TXT");
    EXPECT_EQ(qvp::MapPath(name), system + "/Later.txt");
    // A file where a folder is expected ends the search: the rest keeps its names as written.
    EXPECT_EQ(qvp::MapPath(u"C:\\Windows\\System32\\spool.ini\\Inner"), system + "/Spool.INI/Inner");
}

// The platform keeps a current directory of its own, inside the root: it starts at the system folder (as a
// spooler process's does), relative and rooted names resolve against it, and ".." stops at a drive's root,
// whatever the host's working directory is.
TEST_F(PathsTest, RelativePathsStayInsideTheRoot)
{
    char saved[4096];
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    ASSERT_EQ(chdir(root_.Path().c_str()), 0);  // the host's working directory has no say
    WCHAR buf[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buf), 19u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32");
    struct {
        std::u16string in;
        std::string expected;  // after the root
    } cases[] = {
        {u"spool.ini", "/drive_c/Windows/System32/Spool.INI"},
        {u"foo.ini", "/drive_c/Windows/System32/foo.ini"},
        {u"..\\a.txt", "/drive_c/Windows/a.txt"},
        {u"..\\..\\..\\..\\etc\\passwd", "/drive_c/etc/passwd"},
        {u"\\etc\\passwd", "/drive_c/etc/passwd"},
        {u"/etc/passwd", "/drive_c/etc/passwd"},
        {u"/../../etc/passwd", "/drive_c/etc/passwd"},
        {u"C:..\\..\\..\\x", "/drive_c/x"},
        {u"D:..\\x", "/drive_d/x"},
        {u"\\\\?\\C:\\..\\..\\x", "/drive_c/x"},
        {u".", "/drive_c/Windows/System32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.in));
        EXPECT_EQ(qvp::MapPath(c.in), R(c.expected));
    }

    ASSERT_TRUE(SetCurrentDirectoryW(u"\\windows"));  // rooted on the current drive, found in any case
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buf), 10u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
    ASSERT_TRUE(SetCurrentDirectoryW(u"system32\\..\\.\\System32"));  // relative to the current one
    EXPECT_EQ(std::u16string(buf, GetCurrentDirectoryW(MAX_PATH, buf)), u"C:\\Windows\\System32");
    EXPECT_EQ(GetCurrentDirectoryW(5, buf), 20u);  // the size needed with the terminator
    ASSERT_TRUE(SetCurrentDirectoryW(u"D:\\Data"));
    EXPECT_EQ(qvp::MapPath(u"..\\..\\x"), R("/drive_d/x"));
    EXPECT_EQ(qvp::MapPath(u"\\y"), R("/drive_d/y"));
    EXPECT_EQ(qvp::MapPath(u"C:z"), R("/drive_c/z"));  // another drive's relative path starts at its root
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
    EXPECT_EQ(std::u16string(buf, GetCurrentDirectoryW(MAX_PATH, buf)), u"C:\\");

    SetLastError(0);
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Nowhere"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Windows\\System32\\Spool.INI"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    // A host folder is never current, even one the host imported (the test's own folder is).
    EXPECT_FALSE(SetCurrentDirectoryW(qvp::ToUtf16(root_.Path()).c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(std::u16string(buf, GetCurrentDirectoryW(MAX_PATH, buf)), u"C:\\");

    // A new root starts again at the system folder.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Windows"));
    qvp::SetRoot(root_.Path() + "/other");
    EXPECT_EQ(std::u16string(buf, GetCurrentDirectoryW(MAX_PATH, buf)), u"C:\\Windows\\System32");
    qvp::SetRoot(root_.Path());
    EXPECT_EQ(std::u16string(buf, GetCurrentDirectoryW(MAX_PATH, buf)), u"C:\\Windows\\System32");
    ASSERT_EQ(chdir(saved), 0);
}

// Host paths reach the Windows functions only through the host's own ImportHostPath: the folder of a file it
// names (or the folder it names), with what lies below it.
TEST_F(PathsTest, HostPathsOnlyWhereTheHostImportedThem)
{
    std::string tmpl = root_.Path() + "/../qvhostdir-XXXXXX";  // beside the root, so not imported with it
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    const std::string host = fs::path(tmpl).lexically_normal().string();
    fs::create_directories(host + "/sub");
    std::ofstream(host + "/model.dxd") << "host";
    const std::u16string file = qvp::ToUtf16(host + "/model.dxd");

    EXPECT_EQ(qvp::MapPath(file), R("/drive_c" + host + "/model.dxd")) << "before the import";
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);

    char saved[4096];
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    ASSERT_EQ(chdir((host + "/sub").c_str()), 0);
    EXPECT_EQ(qvp::ImportHostPath("../model.dxd"), file);  // made absolute against the host's directory
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(qvp::ImportHostPath(host + "/missing.dxd"), u"");

    EXPECT_EQ(qvp::MapPath(file), host + "/model.dxd");
    EXPECT_EQ(qvp::MapPath(qvp::ToUtf16(host + "/sub/../other.gpi")), host + "/other.gpi");
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    // Leaving the imported folder by ".." lands inside the root again.
    const std::string parent = fs::path(host).parent_path().string();
    EXPECT_EQ(qvp::MapPath(qvp::ToUtf16(host + "/../x")), R("/drive_c" + parent + "/x"));
    fs::remove_all(host);
}

TEST_F(PathsTest, SystemFolders)
{
    WCHAR buf[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
    EXPECT_EQ(GetWindowsDirectoryW(buf, 10), 11u);
    EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), 19u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32");
}

TEST_F(PathsTest, TempPathIsPrivateToTheUser)
{
    qvp::SetSetting("user.name", "alice");
    WCHAR buf[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, buf);
    std::u16string expected = u"C:\\Users\\alice\\AppData\\Local\\Temp\\";
    EXPECT_EQ(std::u16string(buf), expected);
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(GetTempPathW(3, buf), expected.size() + 1);
    struct stat st;
    ASSERT_EQ(stat(R("/drive_c/Users/alice/AppData/Local/Temp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PathsTest, TempFileNames)
{
    WCHAR dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    WCHAR name[MAX_PATH];
    UINT number = GetTempFileNameW(dir, u"DXDATA", 0, name);
    ASSERT_NE(number, 0u);
    std::u16string n(name);
    std::u16string file = n.substr(n.find_last_of(u'\\') + 1);
    EXPECT_EQ(file.substr(0, 3), u"DXD");
    EXPECT_EQ(file.substr(file.size() - 4), u".tmp");
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    EXPECT_EQ(file, u"DXD" + qvp::ToUtf16(hex) + u".tmp");
    struct stat st;
    ASSERT_EQ(stat(qvp::MapPath(n).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // A second call makes another file.
    WCHAR other[MAX_PATH];
    ASSERT_NE(GetTempFileNameW(dir, u"DXD", 0, other), 0u);
    EXPECT_NE(std::u16string(other), n);
    // A given number only makes the name.
    EXPECT_EQ(GetTempFileNameW(u"C:\\Windows", u"qv", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::u16string(name), u"C:\\Windows\\qv1A2B.tmp");
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
    SetLastError(0);
    EXPECT_EQ(GetTempFileNameW(u"C:\\NoSuchFolder", u"qv", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(PathsTest, EnvironmentExpansion)
{
    qvp::SetSetting("user.name", "bob");
    qvp::SetSetting("computer.name", "PRINTHOST");
    struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"%TMP%\\", u"C:\\Users\\bob\\AppData\\Local\\Temp\\"},
        {u"%temp%", u"C:\\Users\\bob\\AppData\\Local\\Temp"},
        {u"%windir%\\", u"C:\\Windows\\"},
        {u"%SystemRoot%", u"C:\\Windows"},
        {u"%USERPROFILE%", u"C:\\Users\\bob"},
        {u"%APPDATA%", u"C:\\Users\\bob\\AppData\\Roaming"},
        {u"%LOCALAPPDATA%", u"C:\\Users\\bob\\AppData\\Local"},
        {u"%ProgramData%", u"C:\\ProgramData"},
        {u"%PUBLIC%", u"C:\\Users\\Public"},
        {u"%USERNAME%@%COMPUTERNAME%", u"bob@PRINTHOST"},
        {u"%NOPE%", u"%NOPE%"},
        {u"%NOPE%windir%", u"%NOPEC:\\Windows"},
        {u"50% off", u"50% off"},
        {u"%%", u"%%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.in));
        WCHAR buf[MAX_PATH];
        DWORD n = ExpandEnvironmentStringsW(c.in.c_str(), buf, MAX_PATH);
        EXPECT_EQ(n, c.out.size() + 1);
        EXPECT_EQ(std::u16string(buf), c.out);
        EXPECT_TRUE(ExpandEnvironmentStringsForUserW(nullptr, c.in.c_str(), buf, MAX_PATH));
        EXPECT_EQ(std::u16string(buf), c.out);
    }
    WCHAR small[4];
    SetLastError(0);
    EXPECT_FALSE(ExpandEnvironmentStringsForUserW(nullptr, u"%windir%", small, 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%", small, 4), 11u);
}

TEST_F(PathsTest, ShellFolders)
{
    qvp::SetSetting("user.name", "carol");
    struct {
        int csidl;
        std::u16string path;
    } cases[] = {
        {CSIDL_COMMON_DOCUMENTS, u"C:\\Users\\Public\\Documents"},
        {CSIDL_PERSONAL, u"C:\\Users\\carol\\Documents"},
        {CSIDL_APPDATA, u"C:\\Users\\carol\\AppData\\Roaming"},
        {CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, u"C:\\Users\\carol\\AppData\\Local"},
        {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
        {CSIDL_WINDOWS, u"C:\\Windows"},
        {CSIDL_SYSTEM, u"C:\\Windows\\System32"},
        {CSIDL_PROFILE, u"C:\\Users\\carol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csidl);
        WCHAR buf[MAX_PATH];
        EXPECT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
        EXPECT_EQ(std::u16string(buf), c.path);
        EXPECT_TRUE(PathIsDirectoryW(buf));
    }
    WCHAR buf[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x11 /* CSIDL_DRIVES, virtual */, nullptr, 0, buf), E_INVALIDARG);
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, INVALID_HANDLE_VALUE, 0, buf), S_OK);
    EXPECT_EQ(std::u16string(buf), u"C:\\Users\\Default\\Documents");
}

}  // namespace
