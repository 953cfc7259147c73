// A language file written for one test: a scratch folder made the launcher's folder (the
// fixture's app path) and the current directory (for the log), holding
// "Launcher/launcher-lang.ini", and the fixture's own current language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/types.h"
#include "lang/language_id.h"
#include "lang/text_lookup.h"
#include "platform/system_locale.h"
#include "testkit/scratch_dir.h"

namespace launcher::testing {

// UTF-16LE with a byte-order mark, "\n" written as CR LF: the form the shipped file has.
inline Bytes Utf16LeFile(std::u16string_view content) {
  Bytes out{0xFF, 0xFE};
  for (char16_t c : content) {
    if (c == u'\n') out.insert(out.end(), {0x0D, 0x00});
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

class LangFixture {
 public:
  LangFixture() : dir_(/*enter=*/true), appPath_(dir_.TextPath()) {
    dir_.Write("Launcher/.keep", "");  // the log needs its folder even without a language file
  }
  ~LangFixture() { platform::SetSystemLangIdForTesting(std::nullopt); }
  void WriteLanguageFile(std::u16string_view content) const {
    dir_.Write("Launcher/launcher-lang.ini", Utf16LeFile(content));
  }
  const ScratchDir& Dir() const { return dir_; }
  const Text& AppPath() const { return appPath_; }
  TextSource Texts() const { return TextSource{appPath_, language}; }

  CurrentLanguage language;

 private:
  ScratchDir dir_;
  Text appPath_;
};

// "[section]\nrel=next\n" for a chain of sections named from `first` upwards in hexadecimal.
inline std::u16string ChainSections(std::uint16_t first, int count, std::u16string_view lastExtra) {
  auto name = [](int v) { return LanguageSection(static_cast<std::uint16_t>(v)); };
  std::u16string out;
  for (int i = 0; i < count; ++i) {
    out += u"[" + name(first + i) + u"]\n";
    if (i + 1 < count) out += u"rel=" + name(first + i + 1) + u"\n";
    else out += std::u16string(lastExtra);
  }
  return out;
}

}  // namespace launcher::testing
