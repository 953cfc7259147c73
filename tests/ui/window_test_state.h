// A window test's own application context around its game folder: the folder as the program's
// folder, fresh settings, language and pak index, and a program end that only calls `onEnd`.
// What belongs to the process is set for the test and put back when it goes: the folder's
// "appdata" as APPDATA (with the KVL folder in it), no compatibility layer, the system
// language, and the application information filled. The activity log is the test's to open
// once its files are in place (the log goes into a "Launcher" folder only if there is one).
#pragma once

#include <cstdint>

#include "app/app_context.h"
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

  AppContext context;
};

}  // namespace launcher::testing
