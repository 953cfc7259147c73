// The application's context: the state and services that several parts of the launcher share,
// built once by main and handed down (each test builds its own). Lower layers never see it
// whole: they receive the members they need as parameters.
#pragma once

#include "app/program_end.h"
#include "base/types.h"
#include "config/password_keeper.h"
#include "config/settings.h"
#include "lang/language_id.h"
#include "lang/pak_files.h"
#include "lang/text_lookup.h"
#include "platform/event_loop.h"
#include "platform/local_clock.h"
#include "update/http_client.h"
#include "util/dialogs.h"
#include "util/shell.h"

namespace launcher {

struct AppContext {
  AppContext() = default;
  // The service pointers below may point into the context itself.
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The launcher's own folder, ending in a separator; set by the start-up sequence. Files
  // beside the game are addressed as appPath followed by a relative path.
  Text appPath;
  // The values of launcher.ini kept for the run (empty until the window loads its settings).
  LauncherSettings settings;
  // The language texts are looked up in, and how a fatal language chain ends the program.
  CurrentLanguage language;
  // The entries of the ".pak" archives beside the program, indexed on first use.
  PakIndex pakIndex;
  // How the program ends; null: the process ends at once.
  ProgramEndHandler programEnd;
  // Where the password rests: main puts the desktop's keyring in place; until then (and in
  // tests that set none) the user file only.
  PasswordKeeper passwords;
  // The limits of the update check's exchange.
  HttpLimits httpLimits;
  // Where message boxes are shown: main puts the window layer's in place, tests a recording one;
  // until then the last resort (stderr).
  MessageBoxService* boxes = &LastResortMessageBoxes();
  // The desktop's shell, which opens addresses and starts the game client; tests put a
  // recording one in its place.
  PlatformShell platformShell;
  ShellService* shell = &platformShell;
  // The clock the network waits run on; tests put one in its place that needs no real waiting.
  platform::SystemWaitClock systemClock;
  platform::WaitClock* waitClock = &systemClock;
  // Where "now" comes from for the client's command line; null: the system clock.
  platform::UtcNowSource utcNow = nullptr;

  // The lookups' view of the folder and the language.
  TextSource Texts() const { return TextSource{appPath, language}; }
};

}  // namespace launcher
