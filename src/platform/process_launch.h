// Starting the game client: the program is executed directly, never through a shell, so no
// text from a server can become shell syntax. The parameter text is split at blanks into
// arguments; the working directory is the given one, or the current one when empty; the child
// inherits the environment.
//
// A Windows program ("MZ" header) runs through Wine: the program named by $WINE when set (a
// path, or a name found on PATH, as other Wine tools read it), else wine from PATH. Wine joins
// the arguments with single blanks again, so the program's command line after its name is the
// parameter text exactly, as ShellExecute gives it on Windows, as long as the text has no run
// of blanks, no tab and no double quote (the launcher refuses such launch texts earlier).
// When the program's folder holds d3d8.dll, "d3d8=n,b" is added to the child's
// WINEDLLOVERRIDES: on Windows the program's folder comes first, while Wine would prefer its
// own built-in d3d8. WINEPREFIX and everything else pass through.
//
// Before anything runs, the program is checked as CheckProgram checks it (a failure is the
// result's code and words). The program's standard output and error go to the game log
// "Launcher/Game.log" of its directory, and the started program is watched (game_process.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/types.h"
#include "platform/game_process.h"
#include "platform/start_requirements.h"

namespace launcher::platform {

// The result of StartProgram: 42 on success, 2 when the program is missing, 5 when it may not
// be executed, 31 when nothing can run it (a Windows program without a usable Wine, an
// unknown file type).
struct ProgramStart {
  std::int32_t code = 0;
  Text failure;     // what was missing, when code is 31 or 5
  Text localeNote;  // Wine gives the program another ANSI code page than the launcher uses
  Text gameLog;     // where the program's output goes (Launcher/Game.log of its directory)
  Text logProblem;  // the game log could not be made: the output is dropped
  std::shared_ptr<ProcessWatch> watch;  // the started program, until it ends
};

// The game log's name in the "Launcher" folder of the directory the program runs in.
inline constexpr std::string_view kGameLogName = "Game.log";

// Starts the program; its standard output and error go to the game log (see game_process.h).
ProgramStart StartProgram(TextView file, TextView parameters, TextView directory);

// What would keep StartProgram from starting the program (start_requirements.h), checked on the
// running system; the file is found as StartProgram finds it.
StartCheck CheckProgram(TextView file, TextView directory);

// The argument list that StartProgram passes for a parameter text.
std::vector<std::string> SplitParameters(TextView parameters);

// WINEDLLOVERRIDES with "d3d8=n,b" added behind the player's own entries, unless one of them
// already names d3d8 (theirs wins).
Text WithProxyOverride(TextView overrides);

// The ANSI code page Wine gives a program started now: that of the locale its character
// handling follows (LC_ALL, LC_CTYPE, LANG), or 1252 when the locale is not installed, in which
// case `missingLocale` names it.
std::uint32_t WineAnsiCodePage(std::string& missingLocale);

}  // namespace launcher::platform
