// Handlers that process-wide caches keep to let go of what they opened under a platform root.
#include "qvplatform/RootChange.h"

#include <gtest/gtest.h>

#include <memory>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"

namespace qvtest {
namespace {

TEST(RootChange, HandlersRunOnEveryRootChangeWhileTheyLive)
{
    int runs = 0;
    {
        qvp::RootChangeHandler handler([&] { ++runs; });
        TempRoot root;
        EXPECT_EQ(runs, 1) << "before the test's root took over";
    }
    EXPECT_EQ(runs, 2) << "when the test's root was left";
    TempRoot again;
    EXPECT_EQ(runs, 2) << "a destroyed handler runs no more";
}

TEST(RootChange, AHandlerDestroyedByAnEarlierOneIsSkipped)
{
    int laterRuns = 0;
    std::unique_ptr<qvp::RootChangeHandler> later;
    qvp::RootChangeHandler first([&] { later.reset(); });
    later = std::make_unique<qvp::RootChangeHandler>([&] { ++laterRuns; });
    TempRoot root;
    EXPECT_EQ(later, nullptr);
    EXPECT_EQ(laterRuns, 0);
}

}  // namespace
}  // namespace qvtest
