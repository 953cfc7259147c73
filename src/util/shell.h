// Handing files and programs to the desktop (module mAPI): OpenWithShell opens a document or an
// address with its default program, ShellRun starts a program. Both go through the ShellService
// they are given: the application's context holds the platform one (the desktop opener and the
// process launcher); tests hand over a recording double.
#pragma once

#include <cstdint>
#include <memory>

#include "base/types.h"
#include "platform/desktop_open.h"
#include "platform/wine_locale.h"
#include "platform/wine_locale_job.h"
#include "platform/game_process.h"
#include "platform/start_requirements.h"
#include "util/dialogs.h"

namespace launcher {

// Results follow the shell's convention: greater than 32 is success, anything else a failure
// code (2 file not found, 5 access denied, 31 no program to open it with).
inline constexpr std::int32_t kShellSuccess = 42;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;

// What a program start has to say besides its result, for the activity log.
struct ShellNotes {
  Text failure;  // what was missing when the start failed
  Text warning;  // something the player should know although the program started
  Text gameLog;  // where the program's output goes; empty when it goes nowhere
  Text logProblem;  // why the game log could not be made
  std::shared_ptr<platform::ProcessWatch> started;  // the program, watched until it ends
  // Wine gives the game another code page because a locale is missing, and it could not be
  // made (problem None otherwise); given once per run.
  platform::WineLocaleOutcome localeProblem{};
};

class ShellService {
 public:
  virtual ~ShellService() = default;
  virtual std::int32_t Open(TextView file, std::int32_t showMode) = 0;
  virtual std::int32_t Execute(WindowHandle owner, TextView verb, TextView file,
                               TextView parameters, TextView directory, std::int32_t showMode,
                               ShellNotes& notes) = 0;
  // Why the last Open failed (problem None after a success, or when the shell cannot tell).
  virtual platform::DesktopOpenFailure LastOpenFailure() const { return {}; }
  // What would keep Execute from starting the program (a missing file, no Wine, Wine without
  // its 32-bit part …); asked before anything is spent on the start.
  virtual platform::StartCheck CheckProgram(TextView file, TextView directory) = 0;
};

// The platform's desktop opener and process launcher.
class PlatformShell final : public ShellService {
 public:
  std::int32_t Open(TextView file, std::int32_t showMode) override;
  std::int32_t Execute(WindowHandle owner, TextView verb, TextView file, TextView parameters,
                       TextView directory, std::int32_t showMode, ShellNotes& notes) override;
  platform::DesktopOpenFailure LastOpenFailure() const override { return lastOpenFailure_; }
  // Starts making the locale Wine lacks for the launcher's code page, in the background (the
  // real program calls it as its window opens; a start takes the outcome).
  void StartWineLocale() { wineLocale_.Start(); }
  platform::StartCheck CheckProgram(TextView file, TextView directory) override;

 private:
  bool localeNoted_ = false;
  bool localeProblemTold_ = false;
  platform::WineLocaleJob wineLocale_;
  platform::DesktopOpenFailure lastOpenFailure_;
};

// Opens the file or address with its default action; a relative path is resolved against the
// current directory. A result of 32 or less raises the invalid-argument error (5).
std::int32_t OpenWithShell(ShellService& shell, TextView file, std::int32_t showMode);

// Starts a program and returns the shell's result unexamined; `notes`, when given, receives
// what the shell has to say about the start.
std::int32_t ShellRun(ShellService& shell, WindowHandle owner, TextView verb, TextView file,
                      TextView parameters, TextView directory, std::int32_t showMode,
                      ShellNotes* notes = nullptr);

}  // namespace launcher
