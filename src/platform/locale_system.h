// The system side of the locale compile (wine_locale.h): the environment, glibc's locales, the
// sources folder, localedef.
#pragma once

#include <map>
#include <string>

#include "platform/wine_locale.h"

namespace launcher::platform {

class SystemLocales final : public LocaleSystem {
 public:
  // Takes the environment and which of its locales glibc loads now, on the calling thread, so
  // that the rest may run on another thread without reading the environment while the window's
  // thread changes it. `localedef` is the compiler (a name found on PATH, or a path).
  explicit SystemLocales(std::string localedef = "localedef");

  std::string Variable(const char* name) const override;
  bool Installed(const std::string& name) const override;
  std::string SourcesFolder() const override;
  bool FileExists(const std::string& path) const override;
  bool HasCompiler() const override;
  std::uint64_t FreeBytes(const std::string& path) const override;
  // localedef writes into a fresh folder beside the target ("." + name + ".part-" + process +
  // "-" + count), which is then renamed to the locale's name. When another launcher has renamed
  // its copy first, ours is removed and theirs is used. localedef's exit status 1 (warnings,
  // files written) counts as success when LC_CTYPE was written. Copies left by launchers that no
  // longer run are removed first.
  std::string Compile(const LocaleToMake& locale, const std::string& folder) override;

 private:
  std::string localedef_;
  std::map<std::string, std::string> variables_;
  std::map<std::string, bool> installed_;
  std::map<std::string, std::string> environment_;  // the whole of it, for localedef
};

}  // namespace launcher::platform
