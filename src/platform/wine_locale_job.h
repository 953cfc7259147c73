// The locale compile of wine_locale.h run on a thread of its own from the window's start, so
// that its seconds pass while the player types; the game's start takes its outcome.
#pragma once

#include <future>

#include "platform/wine_locale.h"

namespace launcher::platform {

class WineLocaleJob {
 public:
  WineLocaleJob() = default;
  WineLocaleJob(const WineLocaleJob&) = delete;
  WineLocaleJob& operator=(const WineLocaleJob&) = delete;
  // Waits for a compile still running (a localedef child is never left behind).
  ~WineLocaleJob();

  // When Wine would give a Windows program another ANSI code page than the launcher's: reads
  // the environment and the installed locales here, then decides and compiles on another
  // thread. A second call does nothing.
  void Start();
  // The outcome; a job never started has nothing to say. When the compile still runs, waits
  // for it while the window's pending events other than input keep running (it stays drawn,
  // and no second start can begin meanwhile).
  WineLocaleOutcome Finish();

 private:
  bool started_ = false;
  bool finished_ = false;
  std::future<WineLocaleOutcome> future_;
  WineLocaleOutcome outcome_;
};

}  // namespace launcher::platform
