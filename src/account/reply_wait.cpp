#include "account/reply_wait.h"


namespace launcher {

bool WaitWhile(platform::WaitClock& clock, const std::function<bool()>& waiting,
               std::int64_t limitMs) {
  const std::int64_t start = clock.NowMs();
  while (waiting()) {
    const std::int64_t elapsed = clock.NowMs() - start;
    if (elapsed > limitMs) return false;
    // Events first: what is already queued (a connect, a reply) ends the wait without blocking.
    clock.ProcessPendingEvents();
    if (!waiting()) break;
    // Then sleep until the next event is handled, or until just past the limit.
    clock.WaitForEvents(static_cast<std::uint32_t>(limitMs - elapsed + 1));
  }
  return true;
}

}  // namespace launcher
