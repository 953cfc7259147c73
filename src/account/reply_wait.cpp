#include "account/reply_wait.h"

#include "platform/event_loop.h"

namespace launcher {

bool WaitWhile(const std::function<bool()>& waiting, std::int64_t limitMs) {
  const std::int64_t start = platform::NowMs();
  while (waiting()) {
    if (platform::NowMs() - start > limitMs) return false;
    platform::Sleep(1);
    platform::DoEvents();
  }
  return true;
}

}  // namespace launcher
