/*
 * Decides whether the game client can be started, reading the system only through a SystemView so
 * each check can run against any file layout. CheckProgramStart reads the program's first bytes to
 * tell native, 32-bit or 64-bit Windows, or unknown. For a Windows program it then finds the Wine
 * command. For a 32-bit one it also follows that command through links and wrapper scripts to a
 * loader and reads the Wine prefix's registry. The first problem found goes into the StartCheck
 * and stops the later steps.
 */
#include "platform/start_requirements.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace launcher::platform {

namespace {

// Little-endian 32-bit value at `at`; the caller must have four bytes there: bytes 00 01 00 00
// give 256. The top byte is widened to uint32 before its shift, since a promoted int shifted into
// bit 31 would overflow.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "/usr/bin/wine" gives "/usr/bin" and a bare name gives "."; "/wine" gives the empty string, so
// appending "/wine32" later still yields "/wine32".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class ElfClass { None, Bits32, Bits64 };

// Reads the ELF identification up to its class byte; a short or unreadable file, a non-ELF file or
// an unknown class all give None.
ElfClass ElfClassOf(const SystemView& system, const std::string& path) {
  const std::string head = system.Read(path, 0, 5);
  if (head.size() < 5 || !StartsWith(head,
                                     "\x7f"
                                     "ELF"))
    return ElfClass::None;
  // Class byte 1 marks a 32-bit ELF file, 2 a 64-bit one.
  if (head[4] == 1) return ElfClass::Bits32;
  if (head[4] == 2) return ElfClass::Bits64;
  return ElfClass::None;
}

// Only a regular, executable file counts, so a 32-bit ELF without execute permission is treated as
// absent.
bool Is32BitLoader(const SystemView& system, const std::string& path) {
  return system.IsFile(path) && system.IsExecutable(path) &&
         ElfClassOf(system, path) == ElfClass::Bits32;
}

// The absolute paths a wrapper script names whose last part is a Wine loader's name.
std::vector<std::string> LoadersNamedIn(const std::string& script) {
  std::vector<std::string> found;
  const auto pathChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+';
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    // A path starts only at a slash not preceded by a path character, so "/usr/lib/wine" is taken
    // once rather than at each inner slash, and "$HOME/wine" is skipped. In exec
    // "/usr/lib/wine/wine64" "$@" the quote starts the path and the closing quote ends it.
    if (script[i] != '/' || (i > 0 && pathChar(script[i - 1]))) continue;
    std::size_t end = i;
    while (end < script.size() && pathChar(script[end])) ++end;
    const std::string path = script.substr(i, end - i);
    const std::string name = NameOf(path);
    if (name == "wine" || name == "wine32" || name == "wine64") found.push_back(path);
    i = end;
  }
  return found;
}

// A 64-bit loader runs a 32-bit program through the loader named like itself without "64",
// beside it (or beside what WINELOADER names). Empty when that one is there, or when the loader
// runs 32-bit programs itself; else the path it would look for.
std::string Missing32BitBeside(const SystemView& system, const std::string& loader64) {
  // When WINELOADER is set, the sibling of the loader it names is looked for, not that of the
  // resolved loader.
  std::string named = system.Env("WINELOADER");
  if (named.empty()) named = loader64;
  if (!EndsWith(named, "64")) return {};  // a WoW64 build: one loader for both
  // "/usr/bin/wine64" gives "/usr/bin/wine"; that path or "/usr/bin/wine32" must be a runnable
  // 32-bit ELF loader, and only the first is reported when neither is.
  const std::string expected = named.substr(0, named.size() - 2);
  // Fedora's alternatives put wine32 and wine64 side by side, wine naming one of them.
  if (Is32BitLoader(system, expected) || Is32BitLoader(system, expected + "32")) return {};
  return expected;
}

// Empty when Wine's 32-bit part is there, or when the layout tells nothing; else the 32-bit
// loader that was looked for.
std::string Missing32BitPart(const SystemView& system, const std::string& wine) {
  // Links are followed first so the ELF check sees the real loader; a path realpath cannot follow
  // is examined as given.
  std::string resolved = system.Resolve(wine);
  if (resolved.empty()) resolved = wine;
  switch (ElfClassOf(system, resolved)) {
    case ElfClass::Bits32:
      return {};
    case ElfClass::Bits64:
      return Missing32BitBeside(system, resolved);
    case ElfClass::None:
      break;
  }
  // Only the first 16 KiB are searched for loader paths; a file that is neither ELF nor a "#!"
  // script tells nothing, so the start is allowed.
  const std::string script = system.Read(resolved, 0, 16384);
  if (!StartsWith(script, "#!")) return {};
  // A wrapper: the loaders it names, then those of a distribution's layout around it
  // (/usr/bin/wine-stable beside /usr/lib/wine/wine and wine64).
  std::vector<std::string> candidates = LoadersNamedIn(script);
  const std::string folder = FolderOf(resolved);
  // Relative to the wrapper's folder: "/usr/bin" gives "/usr/bin/../lib/wine/wine". These come
  // after the script's own paths.
  for (const char* beside : {"/wine32", "/wine64", "/../lib/wine/wine", "/../lib/wine/wine64"}) {
    std::string place = folder;
    place.append(beside);
    candidates.push_back(std::move(place));
  }
  std::string loader64;
  // Any 32-bit loader among the candidates settles it; otherwise the first runnable 64-bit one is
  // kept to look beside.
  for (const std::string& candidate : candidates) {
    if (Is32BitLoader(system, candidate)) return {};
    if (loader64.empty() && system.IsFile(candidate) && system.IsExecutable(candidate) &&
        ElfClassOf(system, candidate) == ElfClass::Bits64) {
      loader64 = candidate;
    }
  }
  if (loader64.empty()) return {};
  // Resolved again so the sibling is looked for beside the link's target.
  const std::string resolved64 = system.Resolve(loader64);
  return Missing32BitBeside(system, resolved64.empty() ? loader64 : resolved64);
}

// The prefix folder when it was made 64-bit only; empty otherwise (also when it does not exist
// yet: Wine makes it at the first start with what is installed then).
std::string PrefixWithout32Bit(const SystemView& system) {
  // WINEPREFIX wins, else ~/.wine; with neither set, no prefix is checked.
  std::string prefix = system.Env("WINEPREFIX");
  if (prefix.empty()) {
    const std::string home = system.Env("HOME");
    if (home.empty()) return {};
    prefix = home + "/.wine";
  }
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  const std::string registry = prefix + "/system.reg";
  if (!system.IsFile(registry)) return {};
  // Only the first 4 KiB is scanned; each whole line, after dropping a trailing carriage return,
  // is compared with "#arch=win64".
  const std::string head = system.Read(registry, 0, 4096);
  bool win64 = false;
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find('\n', start);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "#arch=win64") win64 = true;
    start = end + 1;
  }
  // A prefix without the marker, or one with syswow64, can run 32-bit programs.
  if (!win64 || system.IsDirectory(prefix + "/drive_c/windows/syswow64")) return {};
  return prefix;
}

class Live final : public SystemView {
 public:
  std::string Env(const std::string& name) const override {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::string() : std::string(value);
  }
  std::string FindOnPath(const std::string& name) const override {
    const std::string path = Env("PATH");
    std::size_t start = 0;
    // "<=" also visits the empty entry after a trailing colon; empty entries and an unset PATH
    // mean the current folder: "/bin:" tries "/bin/wine", then "./wine".
    while (start <= path.size()) {
      std::size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      std::string folder = end > start ? path.substr(start, end - start) : std::string(".");
      std::string candidate = std::move(folder);
      candidate += '/';
      candidate += name;
      if (IsFile(candidate) && IsExecutable(candidate)) {
        // A hit from a relative entry is made absolute from the current folder, so the
        // StartCheck's wine path is absolute.
        return candidate.front() == '/' ? candidate : Absolute(candidate);
      }
      start = end + 1;
    }
    return {};
  }
  std::string Resolve(const std::string& path) const override {
    char buffer[PATH_MAX];
    // realpath fails for a missing file too, giving the empty string.
    return ::realpath(path.c_str(), buffer) == nullptr ? std::string() : std::string(buffer);
  }
  bool IsFile(const std::string& path) const override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  bool IsDirectory(const std::string& path) const override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  bool IsExecutable(const std::string& path) const override {
    return ::access(path.c_str(), X_OK) == 0;
  }
  std::string Read(const std::string& path, std::uint64_t offset, std::size_t size) const override {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return {};
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Trimmed to what was read, so a short file gives fewer bytes.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
  }

 private:
  static std::string Absolute(const std::string& path) {
    char buffer[PATH_MAX];
    // When the current folder cannot be read, the relative path is returned unchanged.
    if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
    std::string absolute(buffer);
    absolute += '/';
    absolute += path;
    return absolute;
  }
};

}  // namespace

const SystemView& LiveSystem() {
  // One Live object for the process, built on the first call; function-local static initialisation
  // is thread-safe.
  static const Live live;
  return live;
}

ProgramKind KindOfProgram(const SystemView& system, const std::string& path) {
  // 64 bytes cover the DOS header, whose PE header offset sits at 0x3C.
  const std::string head = system.Read(path, 0, 64);
  if (StartsWith(head,
                 "\x7f"
                 "ELF") ||
      StartsWith(head, "#!"))
    return ProgramKind::Native;
  if (!StartsWith(head, "MZ")) return ProgramKind::Unknown;
  // An "MZ" file too short for that offset, or whose PE header lies beyond 1 MiB, is unreadable or
  // lacks the signature, is taken as 32-bit.
  if (head.size() < 64) return ProgramKind::Windows32;
  const std::uint32_t peOffset = Le32(head, 0x3C);
  if (peOffset > (1u << 20)) return ProgramKind::Windows32;
  const std::string pe = system.Read(path, peOffset, 6);
  // Length 4 makes the two NUL bytes part of the comparison; a plain literal would end at the
  // first NUL.
  if (pe.size() < 6 || !StartsWith(pe, std::string_view("PE\0\0", 4))) {
    return ProgramKind::Windows32;
  }
  // The machine field follows the 4-byte signature; only the two values below count as 64-bit.
  const auto machine = static_cast<std::uint16_t>(static_cast<std::uint8_t>(pe[4]) |
                                                  static_cast<std::uint8_t>(pe[5]) << 8);
  return machine == 0x8664 || machine == 0xAA64 ? ProgramKind::Windows64 : ProgramKind::Windows32;
}

std::string FindWineCommand(const SystemView& system, StartCheck& check) {
  const std::string named = system.Env("WINE");
  if (!named.empty()) {
    // A WINE value containing a slash is used as given, even when relative; a bare name is looked
    // up on PATH.
    const std::string found =
        named.find('/') != std::string::npos ? named : system.FindOnPath(named);
    if (found.empty() || !system.IsFile(found) || !system.IsExecutable(found)) {
      check.problem = StartProblem::WineNotRunnable;
      check.detail = named;
      return {};
    }
    return found;
  }
  const std::string wine = system.FindOnPath("wine");
  if (wine.empty()) {
    check.problem = StartProblem::WineMissing;
    // Clears the program path the caller put into detail, since WineMissing carries none.
    check.detail.clear();
  }
  return wine;
}

StartCheck CheckProgramStart(const SystemView& system, const std::string& path) {
  StartCheck check;
  // Detail starts as the program path, so ProgramMissing, NotExecutable and NotAProgram report it
  // without setting it again.
  check.detail = path;
  if (path.empty() || !system.IsFile(path)) {
    check.problem = StartProblem::ProgramMissing;
    return check;
  }
  check.kind = KindOfProgram(system, path);
  switch (check.kind) {
    case ProgramKind::Native:
      if (!system.IsExecutable(path)) check.problem = StartProblem::NotExecutable;
      break;
    case ProgramKind::Unknown:
      check.problem = StartProblem::NotAProgram;
      break;
    case ProgramKind::Windows32:
    case ProgramKind::Windows64: {
      // FindWineCommand sets problem and detail itself when it fails.
      check.wine = FindWineCommand(system, check);
      if (check.problem != StartProblem::None) break;
      // The 32-bit part and prefix checks apply only to 32-bit programs.
      if (check.kind == ProgramKind::Windows64) break;
      // The loader is checked before the prefix, so only one problem is reported even when both
      // apply.
      if (std::string loader = Missing32BitPart(system, check.wine); !loader.empty()) {
        check.problem = StartProblem::Wine32Missing;
        check.detail = loader;
      } else if (std::string prefix = PrefixWithout32Bit(system); !prefix.empty()) {
        check.problem = StartProblem::PrefixWithout32Bit;
        check.detail = prefix;
      }
      break;
    }
  }
  if (check.problem == StartProblem::None) check.detail.clear();
  return check;
}

}  // namespace launcher::platform
