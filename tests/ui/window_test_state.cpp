/*
 * The constructor fills the shared application information and points the context at the scratch
 * folder before it changes environment variables. The destructor drops the language override and
 * the compatibility variable again.
 */
#include "ui/window_test_state.h"

#include <cstdlib>
#include <filesystem>

#include "platform/system_locale.h"
#include "util/app_info.h"

namespace launcher::testing {

WindowTestState::WindowTestState(const ScratchDir& folder, std::int32_t systemLanguage,
                                 ProgramEndHandler onEnd) {
  InitAppInfo();
  context.appPath = folder.TextPath();
  context.programEnd = std::move(onEnd);
  ::setenv("APPDATA", (folder.Path() / "appdata").c_str(), 1);
  // One call makes both appdata and the KVL folder inside it.
  std::filesystem::create_directories(folder.Path() / "appdata/KVL");
  ::unsetenv("__COMPAT_LAYER");
  platform::SetSystemLangIdForTesting(systemLanguage);
}

WindowTestState::~WindowTestState() {
  platform::SetSystemLangIdForTesting(std::nullopt);
  ::unsetenv("__COMPAT_LAYER");
}

}  // namespace launcher::testing
