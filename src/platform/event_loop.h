// Waiting on the one user-interface thread: network waits sleep a millisecond, let pending
// events run, and look at the clock again. The clock is replaceable so that tests can drive a
// five-second time-out without waiting five seconds.
#pragma once

#include <cstdint>

namespace launcher::platform {

class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::int64_t NowMs() = 0;             // a monotonic millisecond count
  virtual void Sleep(std::uint32_t ms) = 0;     // blocks the thread
  virtual void ProcessPendingEvents() = 0;      // runs what is queued, then returns
};

// Installs a clock (null restores the real one) and returns the previous one.
WaitClock* SetWaitClock(WaitClock* clock);

std::int64_t NowMs();
void Sleep(std::uint32_t ms);
// Runs pending events of the Qt event loop (nothing when no application object exists).
void DoEvents();

}  // namespace launcher::platform
