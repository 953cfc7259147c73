// Waiting on the one user-interface thread: network waits let pending events run, then block
// until the next event (a socket notification, input, a timer) or their deadline, and look again.
// The waits take the clock they run on, so that tests can drive a five-second time-out without
// waiting five seconds.
#pragma once

#include <cstdint>

namespace launcher::platform {

class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::int64_t NowMs() = 0;             // a monotonic millisecond count
  virtual void Sleep(std::uint32_t ms) = 0;     // blocks the thread
  virtual void ProcessPendingEvents() = 0;      // runs what is queued, then returns
  // Blocks until at least one event has arrived and been handled, or about `ms` milliseconds
  // have passed, whichever is first. A clock without an event source of its own sleeps a
  // millisecond (a test clock moves its time on that way).
  virtual void WaitForEvents(std::uint32_t /*ms*/) { Sleep(1); }
};

// The steady clock, the Qt event loop (nothing to run when no application object exists) and
// the dispatcher's poll: the clock of the real program.
class SystemWaitClock final : public WaitClock {
 public:
  std::int64_t NowMs() override;
  void Sleep(std::uint32_t ms) override;
  void ProcessPendingEvents() override;
  void WaitForEvents(std::uint32_t ms) override;
};

}  // namespace launcher::platform
