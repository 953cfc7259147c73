#include "util/shell.h"

#include "base/error.h"
#include "base/utf.h"
#include "platform/desktop_open.h"
#include "platform/environment.h"
#include "platform/process_launch.h"

namespace launcher {

std::int32_t PlatformShell::Open(TextView file, std::int32_t /*showMode*/) {
  return platform::OpenWithDesktop(file, &lastOpenFailure_);
}

std::int32_t PlatformShell::Execute(WindowHandle /*owner*/, TextView /*verb*/, TextView file,
                                    TextView parameters, TextView directory,
                                    std::int32_t /*showMode*/, ShellNotes& notes) {
  // A locale made for Wine is used through LOCPATH, unless the player set their own.
  const platform::WineLocaleOutcome locale = wineLocale_.Finish();
  if (!locale.locpath.empty() && platform::GetEnvironmentText(u"LOCPATH").empty())
    platform::SetEnvironmentText(u"LOCPATH", FromUtf8(locale.locpath));
  platform::ProgramStart start = platform::StartProgram(file, parameters, directory);
  notes.failure = std::move(start.failure);
  // Why the code pages still differ, said once per run: the player may fix it before the next.
  if (start.code > 32 && !start.localeNote.empty() &&
      locale.problem != platform::LocaleProblem::None && !localeProblemTold_) {
    localeProblemTold_ = true;
    notes.localeProblem = locale;
  }
  notes.gameLog = std::move(start.gameLog);
  notes.logProblem = std::move(start.logProblem);
  notes.started = std::move(start.watch);
  // The code page warning holds for the whole run: said once is enough.
  if (!start.localeNote.empty() && !localeNoted_) {
    localeNoted_ = true;
    notes.warning = std::move(start.localeNote);
  }
  return start.code;
}

platform::StartCheck PlatformShell::CheckProgram(TextView file, TextView directory) {
  return platform::CheckProgram(file, directory);
}

std::int32_t OpenWithShell(ShellService& shell, TextView file, std::int32_t showMode) {
  const std::int32_t result = shell.Open(file, showMode);
  if (result <= 32) {
    throw LauncherError(kErrInvalidArgument, u"Invalid procedure call or argument",
                        u"mAPI.OpenWithShell");
  }
  return result;
}

std::int32_t ShellRun(ShellService& shell, WindowHandle owner, TextView verb, TextView file,
                      TextView parameters, TextView directory, std::int32_t showMode,
                      ShellNotes* notes) {
  ShellNotes ignored;
  return shell.Execute(owner, verb, file, parameters, directory, showMode,
                       notes != nullptr ? *notes : ignored);
}

}  // namespace launcher
