#include "account/reply_wait.h"

#include "platform/event_loop.h"

namespace launcher {

bool WaitWhile(const std::function<bool()>& waiting, std::int64_t limitMs) {
  const std::int64_t start = platform::NowMs();
  while (waiting()) {
    if (platform::NowMs() - start > limitMs) return false;
    // Events first: what is already queued (a connect, a reply) ends the wait without a sleep.
    platform::DoEvents();
    if (!waiting()) break;
    platform::Sleep(1);
  }
  return true;
}

}  // namespace launcher
