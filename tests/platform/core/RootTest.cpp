// The platform root must be the user's own: one that another user owns or can write is refused, and
// without HOME the root is a private folder, never a shared one.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

extern char** environ;

namespace qvtest {
namespace {

// Sets (or, with nullopt, removes) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class RootTest : public RootedTest {
protected:
    // A folder inside the test's own root, with the given permissions.
    std::string Folder(const std::string& name, mode_t mode)
    {
        std::string path = root_.Path() + "/" + name;
        std::filesystem::create_directories(path);
        chmod(path.c_str(), mode);
        return path;
    }

    // The platform refuses the root: Root() throws, a registry write fails, and nothing is made there.
    static void ExpectRefused(const std::string& path)
    {
        EXPECT_THROW(qvp::Root(), std::runtime_error);
        HKEY key = nullptr;
        EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Refused", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_FALSE(std::filesystem::exists(path + "/state.db"));
    }
};

TEST_F(RootTest, RootOthersCanWriteIsRefused)
{
    for (mode_t mode : {0777, 0770, 0722, 01777}) {
        SCOPED_TRACE(mode);
        std::string path = Folder("shared" + std::to_string(mode), mode);
        qvp::SetRoot(path);
        ExpectRefused(path);
    }
    // The same folder made private is taken.
    std::string path = Folder("private", 0755);
    qvp::SetRoot(path);
    EXPECT_EQ(qvp::Root(), path);
}

TEST_F(RootTest, RootOfAnotherUserIsRefused)
{
    std::string path;
    if (geteuid() == 0) {
        path = Folder("theirs", 0755);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);  // nobody
    } else {
        path = "/";  // root's
    }
    qvp::SetRoot(path);
    ExpectRefused(path);
}

TEST_F(RootTest, WithoutHomeTheRootIsAPrivateTemporaryFolder)
{
    std::string tmp = Folder("tmp", 01777);  // as the system's temporary folder is
    ScopedEnv noRoot("QVPLATFORM_ROOT", std::nullopt), noXdg("XDG_DATA_HOME", std::nullopt),
        noHome("HOME", std::nullopt), tmpdir("TMPDIR", tmp);
    std::string expected = tmp + "/qvplatform-" + std::to_string(geteuid());
    qvp::SetRoot("");
    EXPECT_EQ(qvp::Root(), expected);
    struct stat st;
    ASSERT_EQ(lstat(expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    qvp::SetSetting("probe", "1");
    EXPECT_TRUE(std::filesystem::exists(expected + "/state.db"));
    qvp::SetRoot("");  // let go of the database before its folder changes
    std::filesystem::remove_all(expected);

    // Another user got there first and made the folder open to all, or a link to a folder of the user's
    // own that they can repoint at will: neither is used.
    mkdir(expected.c_str(), 0777);
    chmod(expected.c_str(), 0777);
    ExpectRefused(expected);
    std::filesystem::remove_all(expected);
    std::string mine = Folder("mine", 0700);
    std::filesystem::create_directory_symlink(mine, expected);
    ExpectRefused(mine);
    qvp::SetRoot(root_.Path());
}

TEST_F(RootTest, TestsKeepOutOfTheUsersRoot)
{
    // The socket module's tests (which use the platform without asking for a root) run in a program of
    // their own with HOME at an empty folder and no root named: the user's default root stays untouched.
    std::string home = Folder("home", 0700);
    std::vector<std::string> env{"HOME=" + home};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("QVPLATFORM_ROOT=", 0) != 0 &&
            entry.rfind("XDG_DATA_HOME=", 0) != 0)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SocketModule*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::is_empty(home));
}

}  // namespace
}  // namespace qvtest
