// The device plug-in's library is started when the plug-in is loaded; these tests link it directly, so
// the library is started once for the program, as the load would. Tests of the start-up itself stop and
// start it again and leave it started.
#include <gtest/gtest.h>

#include "devplugin/core/MgcLibrary.h"

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(CMgcLibrary::instance().start()); }
    void TearDown() override { CMgcLibrary::instance().stop(); }
};

// The test framework owns the environment.
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace
