/*
 * Starts the helper program and qvhost from BinDir() with posix_spawn and collects their exit
 * codes with waitpid. Both starters return as soon as the child is spawned, so each process id
 * they answer should go to WaitChild once, or the ended child stays a zombie.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/TempRoot.h"

extern char** environ;

namespace qvtest {

pid_t StartPlatformChild(const std::string& root, const std::vector<std::string>& args)
{
    std::string program = BinDir() + "/qvtest_platform_child";
    std::vector<std::string> words{program, root};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not grow or change from here
    // until the spawn.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

pid_t StartHost(const std::string& root, const std::vector<std::string>& args)
{
    std::string program = BinDir() + "/qvhost";
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The platform root goes in place of any the test process was started with.
    std::vector<std::string> env{"QVPLATFORM_ROOT=" + root};
    // The "=" belongs to the prefix compared, so a variable such as QVPLATFORM_ROOT_X=1 is still
    // passed on.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QVPLATFORM_ROOT=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    const int status = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? pid : -1;
}

int WaitChild(pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait before the child ends; only that failure is retried.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
