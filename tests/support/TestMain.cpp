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
