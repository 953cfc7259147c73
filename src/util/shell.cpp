#include "util/shell.h"

#include "platform/desktop_open.h"
#include "platform/process_launch.h"
#include "base/error.h"

namespace launcher {

namespace {

class PlatformShell final : public ShellService {
 public:
  std::int32_t Open(TextView file, std::int32_t /*showMode*/) override {
    return platform::OpenWithDesktop(file);
  }
  std::int32_t Execute(WindowHandle /*owner*/, TextView /*verb*/, TextView file,
                       TextView parameters, TextView directory, std::int32_t /*showMode*/,
                       ShellNotes& notes) override {
    platform::ProgramStart start = platform::StartProgram(file, parameters, directory);
    notes.failure = std::move(start.failure);
    // The code page warning holds for the whole run: said once is enough.
    if (!start.localeNote.empty() && !localeNoted_) {
      localeNoted_ = true;
      notes.warning = std::move(start.localeNote);
    }
    return start.code;
  }

 private:
  bool localeNoted_ = false;
};

PlatformShell g_platform_shell;
ShellService* g_shell = &g_platform_shell;

}  // namespace

ShellService* SetShellService(ShellService* service) {
  ShellService* previous = g_shell == &g_platform_shell ? nullptr : g_shell;
  g_shell = service ? service : &g_platform_shell;
  return previous;
}

std::int32_t OpenWithShell(TextView file, std::int32_t showMode) {
  const std::int32_t result = g_shell->Open(file, showMode);
  if (result <= 32) {
    throw LauncherError(kErrInvalidArgument, u"Invalid procedure call or argument",
                        u"mAPI.OpenWithShell");
  }
  return result;
}

std::int32_t ShellRun(WindowHandle owner, TextView verb, TextView file, TextView parameters,
                      TextView directory, std::int32_t showMode, ShellNotes* notes) {
  ShellNotes ignored;
  return g_shell->Execute(owner, verb, file, parameters, directory, showMode,
                          notes != nullptr ? *notes : ignored);
}

}  // namespace launcher
