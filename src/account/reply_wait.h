// The network waits of the login and the registration: the one window thread lets pending
// events run (socket events among them), looks again, and sleeps until the next event arrives
// or the limit is reached, until the awaited change happens or the time is up. The wait ends as
// soon as the event that makes the change has been handled, and costs no processor time while
// nothing happens. Time is read from the monotonic wait clock, so a change of the system clock
// neither stalls a wait nor cuts it short.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/event_loop.h"

namespace launcher {

// How long the launcher waits for a connection, and then for the reply.
inline constexpr std::int64_t kAccountWaitMs = 5000;

// Runs while `waiting()` holds, on `clock`. Returns true when it stopped holding, false when
// more than limitMs passed first (the condition is looked at before the clock, so a change that
// arrives in the last round still counts).
bool WaitWhile(platform::WaitClock& clock, const std::function<bool()>& waiting,
               std::int64_t limitMs = kAccountWaitMs);

}  // namespace launcher
