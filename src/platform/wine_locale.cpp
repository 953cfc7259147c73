/*
 * Decides from what a LocaleSystem reports whether the locales the environment names must be
 * compiled into a private cache folder, then runs those compiles. PrepareWineLocale gets the
 * distinct names from WineLocaleNames and acts only when one of them is not installed. Each
 * uncached name is then split by SplitLocaleName, which uses CharmapFor to pick the charmap, and
 * its sources are checked. The folder, compiler and free space are all checked before the first
 * Compile call, and the first problem found ends the whole walk.
 */
#include "platform/wine_locale.h"

#include <algorithm>
#include <cctype>

namespace launcher::platform {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The character map file glibc ships for a code set as locale names spell it.
std::string CharmapFor(const std::string& codeset) {
  // Dashes and underscores are dropped and letters lowered before matching, so "UTF-8", "utf8" and
  // "UTF_8" all give "UTF-8", "eucJP" gives "EUC-JP", and "iso885915" gives "ISO-8859-15".
  std::string plain;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (plain == "utf8") return "UTF-8";
  if (plain.rfind("euc", 0) == 0 && plain.size() > 3) return "EUC-" + Upper(plain.substr(3));
  if (plain.rfind("iso8859", 0) == 0 && plain.size() > 7) return "ISO-8859-" + plain.substr(7);
  return Upper(codeset);
}

// "C" and "POSIX" must match exactly, while the C.UTF-8 spellings match in any case; names matched
// here are never checked or compiled.
bool BuiltIn(const std::string& name) {
  if (name == "C" || name == "POSIX") return true;
  const std::string upper = Upper(name);
  return upper == "C.UTF-8" || upper == "C.UTF8";
}

bool InCache(const LocaleSystem& system, const std::string& folder, const std::string& name) {
  // A locale is renamed into place whole: its folder holding LC_CTYPE means all of it is there.
  return system.FileExists(folder + "/" + name + "/LC_CTYPE");
}

bool HasCharmap(const LocaleSystem& system, const std::string& sources, const std::string& map) {
  const std::string base = sources + "/charmaps/" + map;
  return system.FileExists(base) || system.FileExists(base + ".gz");
}

}  // namespace

// A relative XDG_CACHE_HOME is passed over for HOME. With neither set the result is empty, nothing
// counts as cached, and CompileFailed follows the source checks.
std::string LocaleCacheFolder(const LocaleSystem& system) {
  const std::string cache = system.Variable("XDG_CACHE_HOME");
  if (!cache.empty() && cache.front() == '/') return cache + "/zelvix-launcher/locales";
  const std::string home = system.Variable("HOME");
  if (!home.empty()) return home + "/.cache/zelvix-launcher/locales";
  return {};
}

std::optional<LocaleToMake> SplitLocaleName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos ||
      name.find("..") != std::string::npos || name.front() == '.') {
    return std::nullopt;
  }
  // The modifier keeps its "@" and moves behind the territory: "sr_RS.utf8@latin" gives base
  // "sr_RS.utf8", modifier "@latin" and input "sr_RS@latin". A name with no dot, or nothing after
  // it, gives no entry.
  const std::size_t at = name.find('@');
  const std::string modifier = at == std::string::npos ? "" : name.substr(at);
  const std::string base = name.substr(0, at);
  const std::size_t dot = base.find('.');
  if (dot == std::string::npos || dot + 1 == base.size()) return std::nullopt;
  return LocaleToMake{name, base.substr(0, dot) + modifier, CharmapFor(base.substr(dot + 1))};
}

// Empty values, built-ins and repeats are dropped, and first-seen order is kept. With
// LANG=de_DE.UTF-8 and only LC_TIME=en_GB.UTF-8 set, the list is de_DE.UTF-8, en_GB.UTF-8.
std::vector<std::string> WineLocaleNames(const LocaleSystem& system) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& name) {
    if (!name.empty() && !BuiltIn(name) &&
        std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  };
  const std::string all = system.Variable("LC_ALL");
  if (!all.empty()) {
    add(all);
    return names;
  }
  const std::string lang = system.Variable("LANG");
  for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                               "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS",
                               "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
    const std::string value = system.Variable(category);
    add(value.empty() ? lang : value);
  }
  return names;
}

WineLocaleOutcome PrepareWineLocale(LocaleSystem& system) {
  WineLocaleOutcome outcome;
  // The player's own locale folder is theirs: used as it is.
  if (!system.Variable("LOCPATH").empty()) return outcome;
  const std::vector<std::string> names = WineLocaleNames(system);
  const auto missing = std::find_if(names.begin(), names.end(),
                                    [&](const std::string& n) { return !system.Installed(n); });
  if (missing == names.end()) return outcome;
  outcome.locale = *missing;

  const std::string folder = LocaleCacheFolder(system);
  const std::string sources = system.SourcesFolder();
  std::vector<LocaleToMake> toMake;
  for (const std::string& name : names) {
    if (!folder.empty() && InCache(system, folder, name)) continue;
    const std::optional<LocaleToMake> locale = SplitLocaleName(name);
    // Every name's sources are checked before anything is compiled, so a missing source or charmap
    // stops the job with nothing written.
    if (!locale || !system.FileExists(sources + "/locales/" + locale->input) ||
        !HasCharmap(system, sources, locale->charmap)) {
      outcome.problem = LocaleProblem::NoSources;
      outcome.locale = name;
      outcome.detail = sources;
      return outcome;
    }
    toMake.push_back(*locale);
  }
  if (folder.empty()) {
    outcome.problem = LocaleProblem::CompileFailed;
    outcome.detail = "no home folder to keep the locale in";
    return outcome;
  }
  if (!toMake.empty()) {
    if (!system.HasCompiler()) {
      outcome.problem = LocaleProblem::NoCompiler;
      return outcome;
    }
    // Room is asked for all compiles at once: three locales need 3 × 16 MiB = 48 MiB free.
    if (system.FreeBytes(folder) < kLocaleRoomBytes * toMake.size()) {
      outcome.problem = LocaleProblem::NoSpace;
      outcome.detail = folder;
      return outcome;
    }
    // The first failure stops the loop. Locales made before it stay in the folder, and InCache
    // skips them on the next run.
    for (const LocaleToMake& locale : toMake) {
      std::string failure = system.Compile(locale, folder);
      if (!failure.empty()) {
        outcome.problem = LocaleProblem::CompileFailed;
        outcome.locale = locale.name;
        outcome.detail = std::move(failure);
        return outcome;
      }
    }
  }
  outcome.locpath = folder;
  return outcome;
}

}  // namespace launcher::platform
