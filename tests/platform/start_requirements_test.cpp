// What a game start needs, decided on a made-up system: Wine's layouts on Debian 12 (with and
// without wine32, through /etc/alternatives), WineHQ's, Fedora's, a WoW64 build, a wrapper that
// tells nothing; WINE and WINELOADER; Wine prefixes made with and without the 32-bit part; and
// client files of every kind.
#include "platform/start_requirements.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace launcher::platform {
namespace {

// The first four bytes are the ELF magic. The next three are class 1 (32-bit), data 1
// (little-endian) and version 1. The literal is split after "\x7f" because a hex escape would
// otherwise swallow the following "E" as another hex digit.
const std::string kElf32 = std::string(
    "\x7f"
    "ELF\x01\x01\x01",
    7);
// This is identical to kElf32 except for the class byte, where 2 marks a 64-bit ELF.
const std::string kElf64 = std::string(
    "\x7f"
    "ELF\x02\x01\x01",
    7);

// A 32-bit Windows program with a PE header, and a 64-bit one.
std::string WindowsProgram(std::uint16_t machine) {
  // The image is 0x80 zero bytes. The "MZ" magic sits at offset 0, and e_lfanew at 0x3C points to
  // 0x40. The "PE\0\0" signature at 0x40 needs an explicit length because of its NULs. The COFF
  // machine field follows at 0x44, stored little-endian. For example, 0x014C (i386) is written as
  // 0x4C, 0x01, and 0x8664 (AMD64) as 0x64, 0x86.
  std::string exe(0x80, '\0');
  exe[0] = 'M';
  exe[1] = 'Z';
  exe[0x3C] = 0x40;
  exe.replace(0x40, 4, std::string("PE\0\0", 4));
  exe[0x44] = static_cast<char>(machine & 0xFF);
  exe[0x45] = static_cast<char>(machine >> 8);
  return exe;
}

// Debian 12's wine-stable, as packaged (the part that picks the loader).
const std::string kDebianWrapper =
    "#!/bin/sh -e\n\nwine32=/usr/lib/wine/wine\nwine64=/usr/lib/wine/wine64\n\n"
    "if test -x $wine32; then\n    wine=$wine32\nelif test -x $wine64; then\n"
    "    wine=$wine64\nfi\nexec $wine \"$@\"\n";

// This is an in-memory SystemView. Every query first resolves the path through `links`, so the
// file, folder and execute checks apply to the final target rather than to the link.
class FakeSystem final : public SystemView {
 public:
  // An unset variable reads as an empty string, so unset and empty cannot be told apart.
  std::string Env(const std::string& name) const override {
    const auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  }
  std::string FindOnPath(const std::string& name) const override {
    // Only these two folders are searched, in this order, and the PATH entry in `env` is ignored.
    // A candidate counts only if it is both a file and executable.
    for (const char* folder : {"/usr/local/bin/", "/usr/bin/"}) {
      const std::string candidate = folder + name;
      if (IsFile(candidate) && IsExecutable(candidate)) return candidate;
    }
    return {};
  }
  std::string Resolve(const std::string& path) const override {
    std::string at = path;
    // The walk stops after 10 hops, so a link loop ends. It then resolves to an empty string
    // unless the node reached is a file or folder, as with any dangling link.
    for (int hops = 0; hops < 10; ++hops) {
      const auto link = links.find(at);
      if (link == links.end()) break;
      at = link->second;
    }
    return files.count(at) != 0 || folders.count(at) != 0 ? at : std::string();
  }
  bool IsFile(const std::string& path) const override { return files.count(Resolve(path)) != 0; }
  bool IsDirectory(const std::string& path) const override {
    return folders.count(Resolve(path)) != 0;
  }
  bool IsExecutable(const std::string& path) const override {
    return executable.count(Resolve(path)) != 0;
  }
  std::string Read(const std::string& path, std::uint64_t offset, std::size_t size) const override {
    const auto it = files.find(Resolve(path));
    // Reading past the end gives an empty string. substr clamps `size`, so a short file returns
    // only the bytes it has.
    if (it == files.end() || offset >= it->second.size()) return {};
    return it->second.substr(offset, size);
  }

  // Program marks the file executable. Tests that need a file without the execute right write into
  // `files` directly instead.
  void Program(const std::string& path, const std::string& bytes) {
    files[path] = bytes;
    executable.insert(path);
  }

  // HOME is preset so that the default prefix resolves to /home/player/.wine.
  std::map<std::string, std::string> env{{"HOME", "/home/player"}};
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> links;
  std::set<std::string> folders;
  std::set<std::string> executable;
};

// Here /usr/bin/wine reaches the wrapper through two links. The 64-bit loader is always installed,
// and the 32-bit loader only when `wine32` is true. The wrapper picks the 32-bit loader whenever
// it is executable.
void DebianWine(FakeSystem& s, bool wine32) {
  s.links["/usr/bin/wine"] = "/etc/alternatives/wine";
  s.links["/etc/alternatives/wine"] = "/usr/bin/wine-stable";
  s.Program("/usr/bin/wine-stable", kDebianWrapper);
  s.Program("/usr/lib/wine/wine64", kElf64);
  if (wine32) s.Program("/usr/lib/wine/wine", kElf32);
}

// Only system.reg, carrying the "#arch=" line, is written, plus optionally the syswow64 folder. No
// folder is added for the prefix itself.
void Prefix(FakeSystem& s, const std::string& folder, const char* arch, bool syswow64) {
  s.files[folder + "/system.reg"] =
      std::string("WINE REGISTRY Version 2\r\n;; All keys relative to \\\\Machine\r\n\r\n") +
      "#arch=" + arch + "\r\n\r\n[Software] 1700000000\r\n";
  if (syswow64) s.folders.insert(folder + "/drive_c/windows/syswow64");
}

const std::string kGame = "/games/zelvix/qorm.exe";

// The game is always a 32-bit PE (machine 0x014C), so every case expects ProgramKind::Windows32.
// Only the Wine layout and the WINE and WINELOADER variables change, and `detail` names the 32-bit
// loader path that was expected but absent.
TEST(StartRequirements, WinesThirtyTwoBitPartIsFoundTheWayWineFindsIt) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> system;
    StartProblem problem;
    std::string detail;
  };
  const Case cases[] = {
      {"Debian 12 with wine32, through /etc/alternatives",
       [](FakeSystem& s) { DebianWine(s, true); }, StartProblem::None, ""},
      {"Debian 12 without wine32", [](FakeSystem& s) { DebianWine(s, false); },
       StartProblem::Wine32Missing, "/usr/lib/wine/wine"},
      {"WINE naming Debian's 64-bit loader, wine32 missing",
       [](FakeSystem& s) {
         DebianWine(s, false);
         // Pointing WINE straight at the 64-bit loader does not hide the problem. The missing
         // sibling /usr/lib/wine/wine is still reported.
         s.env["WINE"] = "/usr/lib/wine/wine64";
       },
       StartProblem::Wine32Missing, "/usr/lib/wine/wine"},
      {"WineHQ's packages: a 32-bit wine beside wine64",
       [](FakeSystem& s) {
         s.Program("/opt/wine-stable/bin/wine", kElf32);
         s.Program("/opt/wine-stable/bin/wine64", kElf64);
         s.env["WINE"] = "/opt/wine-stable/bin/wine";
       },
       StartProblem::None, ""},
      {"Fedora: wine an alternative for wine64, wine32 beside it",
       [](FakeSystem& s) {
         // Here "wine" links to the 64-bit loader and the 32-bit one is a separate wine32 beside
         // it. Without wine32, `detail` names /usr/bin/wine rather than the absent wine32.
         s.links["/usr/bin/wine"] = "/usr/bin/wine64";
         s.Program("/usr/bin/wine64", kElf64);
         s.Program("/usr/bin/wine32", kElf32);
       },
       StartProblem::None, ""},
      {"Fedora without wine32",
       [](FakeSystem& s) {
         s.links["/usr/bin/wine"] = "/usr/bin/wine64";
         s.Program("/usr/bin/wine64", kElf64);
       },
       StartProblem::Wine32Missing, "/usr/bin/wine"},
      {"WINELOADER names the 64-bit loader of another tree",
       [](FakeSystem& s) {
         // WINELOADER names a 64-bit loader that has a 32-bit "wine" in the same folder, so
         // nothing is missing.
         s.links["/usr/bin/wine"] = "/srv/wine/wine64";
         s.Program("/srv/wine/wine64", kElf64);
         s.Program("/srv/wine/wine", kElf32);
         s.env["WINELOADER"] = "/srv/wine/wine64";
       },
       StartProblem::None, ""},
      {"a WoW64 build: one 64-bit wine runs 32-bit programs",
       [](FakeSystem& s) { s.Program("/usr/bin/wine", kElf64); }, StartProblem::None, ""},
      {"a wrapper that names no loader: Wine will tell",
       [](FakeSystem& s) { s.Program("/usr/local/bin/wine", "#!/bin/sh\nexec my-wine \"$@\"\n"); },
       StartProblem::None, ""},
      {"no Wine at all", [](FakeSystem&) {}, StartProblem::WineMissing, ""},
      {"WINE names a file that is not there",
       [](FakeSystem& s) {
         DebianWine(s, true);
         // An absolute WINE value naming no file is reported as given, even though a working
         // Debian Wine is installed.
         s.env["WINE"] = "/nonexistent/wine";
       },
       StartProblem::WineNotRunnable, "/nonexistent/wine"},
      {"WINE names a program not on PATH",
       [](FakeSystem& s) {
         DebianWine(s, true);
         // A bare name is looked up through FindOnPath. Because it is not found there, the value
         // is reported unchanged.
         s.env["WINE"] = "wine-staging";
       },
       StartProblem::WineNotRunnable, "wine-staging"},
      {"WINE names a file that may not be run",
       [](FakeSystem& s) {
         DebianWine(s, true);
         // The file exists and is ELF but is not in `executable`.
         s.files["/home/player/wine"] = kElf32;
         s.env["WINE"] = "/home/player/wine";
       },
       StartProblem::WineNotRunnable, "/home/player/wine"},
  };
  // The game is installed before c.system runs, and SCOPED_TRACE tags each failure with the case
  // name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem s;
    s.Program(kGame, WindowsProgram(0x014C));
    c.system(s);
    const StartCheck check = CheckProgramStart(s, kGame);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.detail, c.detail);
    EXPECT_EQ(check.kind, ProgramKind::Windows32);
  }
}

// Debian Wine with wine32 is always installed, so only the prefix and the game's machine field
// decide the outcome.
TEST(StartRequirements, APrefixMadeWithoutTheThirtyTwoBitPartIsFound) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> system;
    std::uint16_t machine;
    StartProblem problem;
    std::string detail;
  };
  const Case cases[] = {
      {"~/.wine made 64-bit only",
       [](FakeSystem& s) { Prefix(s, "/home/player/.wine", "win64", false); }, 0x014C,
       StartProblem::PrefixWithout32Bit, "/home/player/.wine"},
      {"WINEPREFIX made 64-bit only (trailing slash)",
       [](FakeSystem& s) {
         // The expected `detail` drops the trailing slash from WINEPREFIX.
         Prefix(s, "/srv/prefix", "win64", false);
         s.env["WINEPREFIX"] = "/srv/prefix/";
       },
       0x014C, StartProblem::PrefixWithout32Bit, "/srv/prefix"},
      {"WINEPREFIX wins over a 64-bit-only ~/.wine",
       [](FakeSystem& s) {
         Prefix(s, "/home/player/.wine", "win64", false);
         // The WINEPREFIX prefix has syswow64 and no problem is expected, so the 64-bit-only
         // ~/.wine is never the one judged.
         Prefix(s, "/srv/prefix", "win64", true);
         s.env["WINEPREFIX"] = "/srv/prefix";
       },
       0x014C, StartProblem::None, ""},
      {"a 64-bit prefix with syswow64",
       [](FakeSystem& s) { Prefix(s, "/home/player/.wine", "win64", true); }, 0x014C,
       StartProblem::None, ""},
      {"a 32-bit prefix", [](FakeSystem& s) { Prefix(s, "/home/player/.wine", "win32", false); },
       0x014C, StartProblem::None, ""},
      {"no prefix yet: Wine makes one", [](FakeSystem&) {}, 0x014C, StartProblem::None, ""},
      {"a 64-bit game runs in a 64-bit-only prefix",
       [](FakeSystem& s) { Prefix(s, "/home/player/.wine", "win64", false); }, 0x8664,
       StartProblem::None, ""},
  };
  // Wine is set up first and the case runs last, so a case could still replace Wine or the game.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem s;
    DebianWine(s, true);
    s.Program(kGame, WindowsProgram(c.machine));
    c.system(s);
    const StartCheck check = CheckProgramStart(s, kGame);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.detail, c.detail);
  }
}

// Each case builds the client file at one fixed path. Wine is installed only in the Windows cases.
TEST(StartRequirements, TheClientFileItself) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> system;
    StartProblem problem;
    ProgramKind kind;
  };
  // The lambdas capture `path` by reference. That is sound because each lambda is only called
  // inside the loop below, while `path` is still alive.
  const std::string path = "/games/zelvix/client";
  const Case cases[] = {
      {"missing", [](FakeSystem&) {}, StartProblem::ProgramMissing, ProgramKind::Unknown},
      {"a folder of that name", [&](FakeSystem& s) { s.folders.insert(path); },
       StartProblem::ProgramMissing, ProgramKind::Unknown},
      {"a native program", [&](FakeSystem& s) { s.Program(path, kElf64); }, StartProblem::None,
       ProgramKind::Native},
      {"a script", [&](FakeSystem& s) { s.Program(path, "#!/bin/sh\n"); }, StartProblem::None,
       ProgramKind::Native},
      {"a native program without the right to run", [&](FakeSystem& s) { s.files[path] = kElf64; },
       StartProblem::NotExecutable, ProgramKind::Native},
      {"a data file", [&](FakeSystem& s) { s.Program(path, "PK\x03\x04"); },
       StartProblem::NotAProgram, ProgramKind::Unknown},
      {"an empty file", [&](FakeSystem& s) { s.Program(path, ""); }, StartProblem::NotAProgram,
       ProgramKind::Unknown},
      // Windows does not need the execute right, and neither does Wine.
      {"a Windows program without the right to run",
       [&](FakeSystem& s) {
         DebianWine(s, true);
         // The file is a 32-bit PE without the execute right, yet the expected result is None with
         // kind Windows32.
         s.files[path] = WindowsProgram(0x014C);
       },
       StartProblem::None, ProgramKind::Windows32},
      {"a 64-bit Windows program needs no wine32",
       [&](FakeSystem& s) {
         DebianWine(s, false);
         // A 64-bit PE starts with no problem even though the 32-bit loader is absent.
         s.Program(path, WindowsProgram(0x8664));
       },
       StartProblem::None, ProgramKind::Windows64},
      {"an MZ stub with no PE header counts as 32-bit",
       [&](FakeSystem& s) {
         DebianWine(s, false);
         // A two-byte "MZ" file has no e_lfanew to read and is treated as 32-bit. With wine32
         // absent, it therefore gets Wine32Missing.
         s.Program(path, "MZ");
       },
       StartProblem::Wine32Missing, ProgramKind::Windows32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem s;
    c.system(s);
    const StartCheck check = CheckProgramStart(s, path);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.kind, c.kind);
    // `detail` is checked to be the client path only for the three problems that concern the file
    // itself. It is not checked for the Wine problems.
    if (c.problem == StartProblem::ProgramMissing || c.problem == StartProblem::NotExecutable ||
        c.problem == StartProblem::NotAProgram) {
      EXPECT_EQ(check.detail, path);
    }
  }
}

// The live view answers from the real file system and environment.
TEST(StartRequirements, TheLiveSystemIsReadAsItIs) {
  // These checks depend on the host. They need a Linux /proc, a /bin/sh that is executable and
  // findable on PATH, and a test binary that is itself ELF.
  const SystemView& live = LiveSystem();
  // An unset HOME must read as an empty string, matching the fake's Env.
  EXPECT_EQ(live.Env("HOME"), std::getenv("HOME") ? std::getenv("HOME") : "");
  EXPECT_TRUE(live.IsDirectory("/"));
  EXPECT_FALSE(live.IsFile("/"));
  EXPECT_TRUE(live.IsExecutable("/bin/sh"));
  EXPECT_EQ(live.FindOnPath("sh").empty(), false);
  // Only the first four bytes are compared, which is the ELF magic of the running test binary.
  EXPECT_EQ(live.Read("/proc/self/exe", 0, 4),
            "\x7f"
            "ELF");
  EXPECT_EQ(live.Read("/nonexistent", 0, 4), "");
}

}  // namespace
}  // namespace launcher::platform
