// The current language: the 16-bit Windows language identifier that text lookup uses, and how
// the program ends when a lookup meets a "rel" chain that never ends. Start-up gives the ID the
// system default; choosing a language changes it. The application's context holds the one the
// window shows; tests build their own.
#pragma once

#include <cstdint>
#include <functional>

#include "base/types.h"

namespace launcher {

// How the program ends on a fatal "rel" chain. Without one the message goes to the last-resort
// box and the process ends at once; the start-up sequence sets one that shows the message in an
// error box (owned by the active window), and the main window one that owns the box and unloads
// itself first. Should a handler return, the process still ends.
using FatalLanguageLoopHandler = std::function<void(TextView message)>;

struct CurrentLanguage {
  std::uint16_t id = 0x0409;
  FatalLanguageLoopHandler onFatalLoop;

  // Sets the ID to the system default language identifier.
  void SetSystemLanguage();
};

}  // namespace launcher
