// Making the game's code page agree with the launcher's without root: Wine takes its ANSI code
// page from the locale of LC_ALL / LC_* / LANG, and a locale glibc cannot load leaves it in the
// "C" locale (code page 1252). When such a locale is missing and glibc's locale sources are at
// hand, it is compiled once with localedef into the player's cache folder, and Wine is started
// with LOCPATH naming that folder. glibc then looks there (and in /usr/lib/locale, but not in the
// system's locale archive), so every locale the variables name is made there, not only the
// missing one.
//
// The decision is made here from what a LocaleSystem reports; the system side is
// SystemLocales (locale_system.h), and tests pass a double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace launcher::platform {

// Why a missing locale could not be made.
enum class LocaleProblem {
  None,
  NoSources,      // the locale's source or its character map is not in the sources folder
  NoCompiler,     // localedef is not installed
  NoSpace,        // the cache folder's file system has too little room
  CompileFailed,  // localedef (or making the folder) failed; the detail says how
};

// One locale to make: its name as the variable gives it ("zh_CN.UTF-8"), localedef's input
// ("zh_CN") and character map ("UTF-8").
struct LocaleToMake {
  std::string name;
  std::string input;
  std::string charmap;
};

// What the compile needs from the system.
class LocaleSystem {
 public:
  virtual ~LocaleSystem() = default;
  // The environment variable's value; empty when unset.
  virtual std::string Variable(const char* name) const = 0;
  // Whether glibc loads the locale now, from the system's archive or folders.
  virtual bool Installed(const std::string& name) const = 0;
  // glibc's locale sources: $I18NPATH when set, else /usr/share/i18n.
  virtual std::string SourcesFolder() const = 0;
  virtual bool FileExists(const std::string& path) const = 0;
  virtual bool HasCompiler() const = 0;
  // Free bytes for an unprivileged user on the file system that holds `path` (or its nearest
  // existing parent).
  virtual std::uint64_t FreeBytes(const std::string& path) const = 0;
  // Makes `locale` in `folder` (created owner-only when missing): built aside, then renamed
  // into place, so that nobody sees a half-made locale. Empty on success, else what failed.
  virtual std::string Compile(const LocaleToMake& locale, const std::string& folder) = 0;
};

// The cache folder of the compiled locales: $XDG_CACHE_HOME/zelvix-launcher/locales when
// XDG_CACHE_HOME is an absolute path, else $HOME/.cache/zelvix-launcher/locales; empty without
// either.
std::string LocaleCacheFolder(const LocaleSystem& system);

// The name split into localedef's input and character map: "zh_CN.UTF-8" → zh_CN, UTF-8;
// "sr_RS.utf8@latin" → sr_RS@latin, UTF-8; "ja_JP.eucJP" → ja_JP, EUC-JP; "de_DE.iso885915"
// → de_DE, ISO-8859-15; others upper-cased ("zh_CN.gbk" → GBK). Null for a name
// without a character set (its default one is the system's choice) or with a "/" or "..".
std::optional<LocaleToMake> SplitLocaleName(const std::string& name);

// The distinct locales Wine takes from the environment: LC_ALL when set, else each category's
// variable or LANG. "C", "POSIX" and C.UTF-8 are built in and left out.
std::vector<std::string> WineLocaleNames(const LocaleSystem& system);

// The room a compile asks for, per locale: a compiled locale takes about 3 MiB.
inline constexpr std::uint64_t kLocaleRoomBytes = 16u << 20;

struct WineLocaleOutcome {
  // The folder to start Wine with as LOCPATH; empty when Wine needs none.
  std::string locpath;
  // Why the missing locale could not be made; None when nothing was missing or it was made.
  LocaleProblem problem = LocaleProblem::None;
  std::string locale;  // the missing locale the problem is about
  std::string detail;  // the folder (NoSpace) or what failed (CompileFailed)
};

// Decides and, when needed, compiles. Nothing happens when the player set LOCPATH, or when
// every locale the variables name is installed. Otherwise each named locale not yet in the
// cache folder is compiled into it; LOCPATH is returned only when all of them are there.
WineLocaleOutcome PrepareWineLocale(LocaleSystem& system);

}  // namespace launcher::platform
