/*
 * Record fills one baseline array at test start and Check reads it at test end, slot i standing
 * for kHandleKinds[i] in both.
 */
#include "support/HandleLeakCheck.h"

#include "windows.h"

namespace qvtest {

void HandleLeakListener::OnTestStart(const ::testing::TestInfo&) { Record(); }

void HandleLeakListener::OnTestEnd(const ::testing::TestInfo&) { Check(); }

void HandleLeakListener::Record()
{
    for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] = qvp::OpenHandleCount(qvp::kHandleKinds[i]);
}

void HandleLeakListener::Check() const
{
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        std::size_t now = qvp::OpenHandleCount(qvp::kHandleKinds[i]);
        // Also keeps the unsigned difference below from wrapping: 5 then 3 is skipped, 3 then 5
        // reports 2.
        if (now <= counts_[i]) continue;
        ADD_FAILURE() << "the test leaves " << now - counts_[i] << " " << qvp::HandleKindName(qvp::kHandleKinds[i])
                      << " handle(s) open: " << counts_[i] << " open when it started, " << now << " when it ended";
    }
}

void WaitForHelpWindowsToGo(std::size_t windows)
{
    // Counts before each sleep, so it returns at once when few enough are open; running out of
    // tries is not reported.
    for (int i = 0; i < 500 && qvp::OpenHandleCount(qvp::HandleKind::Window) > windows; ++i) Sleep(10);
}

}  // namespace qvtest
