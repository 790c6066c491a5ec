// A test fixture with its own platform root that fails a test leaving more drawing objects or handles open than
// it found: the counts are taken before the test's own SetUp and compared after its TearDown.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"

namespace qvtest {

class DrawingLeakTest : public RootedTest {
protected:
    ~DrawingLeakTest() override
    {
        EXPECT_EQ(qvp::LiveDrawingObjects(), objects_);
        EXPECT_EQ(qvp::OpenHandleCount(), handles_);
    }

    // The counts when the test began.
    std::size_t objects_ = qvp::LiveDrawingObjects();
    std::size_t handles_ = qvp::OpenHandleCount();
};

}  // namespace qvtest
