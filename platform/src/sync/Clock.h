// The platform's wall clock, shared by the time functions and by areas that stamp what they write
// (registry last-write times), so that a fixed clock fixes both.
#pragma once

#include <cstdint>

#include <optional>

namespace qvp::clock {

// The time "clock.fixed" holds the clock at (FILETIME count), none while the clock runs.
std::optional<int64_t> FixedFileTime();

// Now as a FILETIME count (100-ns units since 1601-01-01 UTC): "clock.fixed" when set, else the host.
int64_t NowFileTime();
// Minutes to add to UTC for local time: "clock.tzoffset" when set, else the host's current offset.
int64_t LocalOffsetMinutes();

}  // namespace qvp::clock
