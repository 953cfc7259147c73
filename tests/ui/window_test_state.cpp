#include "ui/window_test_state.h"

#include <cstdlib>
#include <filesystem>

#include "util/app_path.h"
#include "config/settings.h"
#include "lang/pak_files.h"
#include "platform/system_locale.h"
#include "util/app_info.h"

namespace launcher::testing {

WindowTestState::WindowTestState(const ScratchDir& folder, std::int32_t systemLanguage,
                                 ProgramEndHandler onEnd) {
  InitAppInfo();
  ResetPakIndexForTesting();
  SetAppPath(folder.TextPath());
  ::setenv("APPDATA", (folder.Path() / "appdata").c_str(), 1);
  std::filesystem::create_directories(folder.Path() / "appdata/KVL");
  ::unsetenv("__COMPAT_LAYER");
  platform::SetSystemLangIdForTesting(systemLanguage);
  Settings() = LauncherSettings{};
  previousEnd_ = SetProgramEndHandler(std::move(onEnd));
}

WindowTestState::~WindowTestState() {
  SetProgramEndHandler(previousEnd_);
  platform::SetSystemLangIdForTesting(std::nullopt);
  ResetPakIndexForTesting();
  SetAppPath(Text());
  ::unsetenv("__COMPAT_LAYER");
}

}  // namespace launcher::testing
