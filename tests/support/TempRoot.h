// Test helpers: a private platform root per test, and running qvhost.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qvtest {

// A fresh temporary folder that the platform uses as its root for the life of the object.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The root of a whole test program, made before its first test and removed after its last: it becomes
// the environment's choice (QVPLATFORM_ROOT, also for the programs a test starts), so that a test
// without a TempRoot of its own, or code that runs between two tests, never reaches the user's real root.
class ProgramRoot {
public:
    ProgramRoot();
    ~ProgramRoot();
    ProgramRoot(const ProgramRoot&) = delete;
    ProgramRoot& operator=(const ProgramRoot&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A test fixture that gives each test its own platform root.
class RootedTest : public ::testing::Test {
protected:
    TempRoot root_;
};

// The folder of the source tree and the folder with the built programs and libraries.
std::string SourceDir();
std::string BinDir();

// Runs qvhost with the given argument text (a shell word list) under the given platform root;
// answers its exit code and puts what it wrote to stdout and stderr into *out.
int RunHost(const std::string& root, const std::string& args, std::string* out);
// The same as another user of the root (a name without quotes; empty: the root's own user).
int RunHostAs(const std::string& user, const std::string& root, const std::string& args, std::string* out);

// The option a "qvhost settings" listing shows for a feature, "<none>" when it lists none.
std::string ListedOption(const std::string& listing, const std::string& feature);

}  // namespace qvtest
