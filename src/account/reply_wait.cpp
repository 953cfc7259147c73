#include "account/reply_wait.h"

#include "platform/event_loop.h"

namespace launcher {

bool WaitWhile(const std::function<bool()>& waiting, std::int64_t limitMs) {
  const std::int64_t start = platform::NowMs();
  while (waiting()) {
    const std::int64_t elapsed = platform::NowMs() - start;
    if (elapsed > limitMs) return false;
    // Events first: what is already queued (a connect, a reply) ends the wait without blocking.
    platform::DoEvents();
    if (!waiting()) break;
    // Then sleep until the next event is handled, or until just past the limit.
    platform::WaitForEvents(static_cast<std::uint32_t>(limitMs - elapsed + 1));
  }
  return true;
}

}  // namespace launcher
