// The local wall clock as a count of seconds: the seconds from 1970-01-01 00:00:00 to the
// present local date and time, that is the local time read as if it were UTC (not the UTC epoch
// count). The game client takes this count on its command line. Waits never use it: they use the
// monotonic clock of event_loop.h, so that a change of the system clock cannot stall them.
#pragma once

#include <cstdint>

namespace launcher::platform {

// Where "now" comes from, as UTC seconds; null stands for the system clock. Lets tests start the
// client at a chosen moment.
using UtcNowSource = std::int64_t (*)();

// Now (as `now` tells it), in the local time zone (TZ, else the system's zone), daylight saving
// included.
std::int64_t LocalClockSeconds(UtcNowSource now = nullptr);

// The same count for a given moment (seconds since 1970-01-01 00:00:00 UTC).
std::int64_t LocalClockSecondsAt(std::int64_t utcSeconds);

}  // namespace launcher::platform
