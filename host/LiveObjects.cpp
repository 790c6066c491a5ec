/*
 * Counts the process's open handles and drawing objects, and words the growth between two such
 * counts as a short English list.
 */
#include "host/LiveObjects.h"

#include "qvplatform/WindowPicture.h"

namespace qvhost {

LiveObjects LiveObjects::Now()
{
    LiveObjects now;
    for (std::size_t i = 0; i < std::size(kKinds); ++i) now.counts_[i] = qvp::OpenHandleCount(kKinds[i]);
    now.counts_.back() = qvp::LiveDrawingObjects();
    return now;
}

std::string LiveObjects::LeftSince(const LiveObjects& before) const
{
    std::string text;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        // Skipping a count that fell also keeps the unsigned subtraction below from wrapping
        // around.
        if (counts_[i] <= before.counts_[i]) continue;
        const std::size_t left = counts_[i] - before.counts_[i];
        const std::string kind = i < std::size(kKinds) ? qvp::HandleKindName(kKinds[i]) : "drawing object";
        if (!text.empty()) text += ", ";
        text += std::to_string(left) + " " + kind + (left == 1 ? "" : "s");
    }
    return text;
}

}  // namespace qvhost
