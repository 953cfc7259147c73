// The process-wide state a window test sets up around its game folder, put back when it goes:
// the folder as the program's folder, its "appdata" as APPDATA (with the KVL folder in it),
// fresh application information, pak index and settings, no compatibility layer, the system
// language, and a program end that only calls `onEnd`. The activity log is the test's to open
// once its files are in place (the log goes into a "Launcher" folder only if there is one).
#pragma once

#include <cstdint>

#include "app/program_end.h"
#include "testkit/scratch_dir.h"

namespace launcher::testing {

class WindowTestState {
 public:
  WindowTestState(const ScratchDir& folder, std::int32_t systemLanguage,
                  ProgramEndHandler onEnd = [] {});
  ~WindowTestState();
  WindowTestState(const WindowTestState&) = delete;
  WindowTestState& operator=(const WindowTestState&) = delete;

 private:
  ProgramEndHandler previousEnd_;
};

}  // namespace launcher::testing
