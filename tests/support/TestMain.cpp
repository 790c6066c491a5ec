// The main of every test program: GoogleTest's own, with the handle leak check installed, on a
// temporary platform root of the program's own.
#include <gtest/gtest.h>

#include "support/HandleLeakCheck.h"
#include "support/TempRoot.h"

int main(int argc, char** argv)
{
    qvtest::ProgramRoot root;
    ::testing::InitGoogleTest(&argc, argv);
    // The listener list owns the listener.
    ::testing::UnitTest::GetInstance()->listeners().Append(new qvtest::HandleLeakListener);
    return RUN_ALL_TESTS();
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QV_TEST_ADDRESS_SANITIZER)
// The leak checker takes its suppressions from the program alone: Net-SNMP's table of its MIB module, allocated
// once per process, and the parts of its configuration that fontconfig (listing the screen's fonts) leaves
// unreachable. Every other leak is still reported. Weak: a library linked into the program that gives its own
// (the device plug-in's core) takes precedence.
extern "C" __attribute__((weak, visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:netsnmp_init_mib_internals\nleak:libfontconfig.so\n";
}

// Without this the checker lists the suppressions in use at every exit.
extern "C" __attribute__((weak, visibility("default"))) const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
#endif
