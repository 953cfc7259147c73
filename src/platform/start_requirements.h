// What starting the game client needs, checked before the account is used: the program file, and
// for a Windows program a Wine that can run it. The decision reads the system only through a
// SystemView, so every layout can be tried without Wine installed.
//
// Finding Wine's 32-bit part as Wine itself does: the command found (WINE, else wine on PATH) is
// followed through its links (Debian: /usr/bin/wine -> /etc/alternatives/wine ->
// /usr/bin/wine-stable). A 32-bit ELF loader there runs a 32-bit program itself. A 64-bit loader
// (wine64) hands a 32-bit program to the loader of the same name without "64" beside it, or to
// the one WINELOADER names without its "64"; that one must be there. A script (Debian's
// wine-stable picks /usr/lib/wine/wine, else /usr/lib/wine/wine64) is looked through for the
// loaders it names, and ../lib/wine/ beside it is tried too. A 64-bit loader named plain "wine"
// is a build that runs 32-bit programs in its 64-bit process (new WoW64); when nothing can be
// told, the start goes ahead and Wine says what it lacks in the game log.
//
// A Wine prefix made while only the 64-bit part was there (system.reg says "#arch=win64" and
// drive_c/windows/syswow64 is missing) cannot run a 32-bit program even after the 32-bit part
// is installed: it has to be set aside so that Wine makes a new one.
#pragma once

#include <cstdint>
#include <string>

namespace launcher::platform {

// The system as the check sees it: environment, PATH look-up, files. Paths are native (UTF-8).
class SystemView {
 public:
  virtual ~SystemView() = default;
  // The variable's value; empty when unset.
  virtual std::string Env(const std::string& name) const = 0;
  // The first executable file of that name on PATH; empty when there is none.
  virtual std::string FindOnPath(const std::string& name) const = 0;
  // The path with every link followed; empty when it leads nowhere.
  virtual std::string Resolve(const std::string& path) const = 0;
  virtual bool IsFile(const std::string& path) const = 0;
  virtual bool IsDirectory(const std::string& path) const = 0;
  virtual bool IsExecutable(const std::string& path) const = 0;
  // Up to `size` bytes from `offset`; fewer (or none) when the file is shorter or unreadable.
  virtual std::string Read(const std::string& path, std::uint64_t offset,
                           std::size_t size) const = 0;
};

// The running system.
const SystemView& LiveSystem();

enum class ProgramKind { Native, Windows32, Windows64, Unknown };

// A native program (ELF or "#!"), a Windows program ("MZ"; 64-bit by its PE machine, 32-bit
// when the PE header cannot be read, the common case), or neither.
ProgramKind KindOfProgram(const SystemView& system, const std::string& path);

enum class StartProblem {
  None,
  ProgramMissing,      // detail: the program's path
  NotExecutable,       // a native program without the right to run; detail: its path
  NotAProgram,         // neither native nor Windows; detail: its path
  WineMissing,         // no WINE, no wine on PATH
  WineNotRunnable,     // detail: what WINE names
  Wine32Missing,       // detail: the 32-bit loader Wine would look for
  PrefixWithout32Bit,  // detail: the prefix folder
};

struct StartCheck {
  StartProblem problem = StartProblem::None;
  std::string detail;
  ProgramKind kind = ProgramKind::Unknown;
  std::string wine;  // the Wine command to run a Windows program with (absolute), when found
};

// Checks the program at `path` (absolute, native).
StartCheck CheckProgramStart(const SystemView& system, const std::string& path);

// The Wine command: WINE (a path, or a name looked up on PATH), else wine on PATH. Empty, with
// the problem set, when there is none that can run.
std::string FindWineCommand(const SystemView& system, StartCheck& check);

}  // namespace launcher::platform
