// The program's start-up sequence (module mMain).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/app_context.h"
#include "base/types.h"

namespace launcher {

// The lowest support-library version the launcher accepts.
inline constexpr std::int32_t RequiredApiVersion = 470;

// Creates and shows the main window; raises when it cannot. The window layer supplies it (the
// sequence itself knows no widgets); without one the sequence ends after its checks.
using MainWindowFactory = std::function<void()>;

// Runs the start-up sequence before any window exists: application information, the per-user
// folder, a fresh activity log, the context's current language, the four version lines, the
// support-library check, the context's app path and the directory check, and then creates and
// shows the main window through `showWindow`. Returns true when the program goes on with its
// window, false when it has ended the sequence (a failure already shown to the user).
bool Main(AppContext& context, const MainWindowFactory& showWindow = {});

// The directory as it reads after a round trip through the system ANSI code page, when that
// changes it (characters the code page cannot hold); none when it survives unchanged.
std::optional<Text> DirectoryCodePageLoss(TextView directory);

// The installer offered when the window cannot be shown, when the language file names none.
inline constexpr TextView kDefaultInstaller = u"installcontrol.msi";

// The message of a support library older than RequiredApiVersion: Chinese, then English.
Text ApiTooOldMessage(std::int32_t reported);

}  // namespace launcher
