// Test helpers: other processes on the same platform root, through the helper program
// qvtest_platform_child (tests/support/PlatformChild.cpp says what it does).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvtest {

// Starts the helper program on the given root with the given arguments; answers its process id, or -1.
pid_t StartPlatformChild(const std::string& root, const std::vector<std::string>& args);

// Starts qvhost with the given arguments on the given root, its standard streams on /dev/null; answers its
// process id, or -1.
pid_t StartHost(const std::string& root, const std::vector<std::string>& args);

// Waits for a child to end; answers its exit code, or -1 when it did not exit normally.
int WaitChild(pid_t pid);

}  // namespace qvtest
