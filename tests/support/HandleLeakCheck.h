// Fails a test that leaves platform handles open: the counts of open handles by kind are taken when
// each test starts and compared when it ends, after its fixture is gone. The test programs' own main
// installs one listener for the whole run.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "qvplatform/Platform.h"

namespace qvtest {

class HandleLeakListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

    // Takes the counts a later Check compares with.
    void Record();
    // Adds a non-fatal failure for each kind with more handles open than Record found, naming the kind
    // and both counts. Fewer is fine: a test may close what an earlier one left to a cache.
    void Check() const;

private:
    std::array<std::size_t, std::size(qvp::kHandleKinds)> counts_{};
};

// Help shown by a control opens its window on a worker thread, which goes with the thread shortly after the
// call returned: waits (at most 5 s) until no more windows are open than the count given.
void WaitForHelpWindowsToGo(std::size_t windows);

}  // namespace qvtest
