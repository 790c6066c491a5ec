// The main of every test program: GoogleTest's own, with the handle leak check installed.
#include <gtest/gtest.h>

#include "support/HandleLeakCheck.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The listener list owns the listener.
    ::testing::UnitTest::GetInstance()->listeners().Append(new qvtest::HandleLeakListener);
    return RUN_ALL_TESTS();
}
