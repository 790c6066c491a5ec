#include "support/ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "support/TempRoot.h"

extern char** environ;

namespace qvtest {

pid_t StartPlatformChild(const std::string& root, const std::vector<std::string>& args)
{
    std::string program = BinDir() + "/qvtest_platform_child";
    std::vector<std::string> words{program, root};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int WaitChild(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
