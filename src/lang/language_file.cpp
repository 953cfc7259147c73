/*
 * Reads the language file under appPath through file_. SectionOf turns a language ID into its
 * four-hex-digit section name and keeps the last two names in sections_. Parent caches each
 * section's "rel" value, so each section's value is read only once per reader.
 */
#include "lang/language_file.h"

#include "base/number_text.h"
#include "config/ini_file.h"
#include "lang/text_lookup.h"
#include "platform/paths.h"

namespace launcher {

namespace {

// NativePath(LanguageFilePath(appPath)), with only the folder converted: the name is ASCII already.
std::string NativeLanguageFilePath(const Text& appPath) {
  // An appPath that holds a NUL unit goes through the full conversion instead.
  if (appPath.find(u'\0') != Text::npos) return NativePath(LanguageFilePath(appPath));
  std::string path = NativePath(appPath);
  for (const char16_t unit : kLanguageFileName) path += static_cast<char>(unit);
  return path;
}

}  // namespace

LanguageFileReader::LanguageFileReader(const Text& appPath)
    : file_(NativeLanguageFilePath(appPath)) {}

Text LanguageFileReader::Read(TextView section, TextView key) const {
  return file_.GetString(section, key, TextView(), CIniFile::kDefaultBufferSize);
}

Text LanguageFileReader::Read(const Name& section, const Name& key) const {
  return file_.GetString(section, key, TextView(), CIniFile::kDefaultBufferSize);
}

const LanguageFileReader::Name& LanguageFileReader::SectionOf(std::uint16_t languageId) const {
  for (int i = 0; i < sectionsMade_; ++i) {
    if (sections_[i].languageId == languageId) return sections_[i].name;
  }
  // The older one gives way.
  if (sectionsMade_ == 2) {
    sections_[0] = sections_[1];
    // The copied name must point at its own slot's digits, not at sections_[1], which is
    // overwritten next.
    sections_[0].name.text = TextView(sections_[0].digits, 4);
  }
  LanguageSection& made = sections_[sectionsMade_ == 2 ? 1 : sectionsMade_++];
  made.languageId = languageId;
  // digits[0] gets the highest four bits of the ID and digits[3] the lowest.
  for (int i = 3; i >= 0; --i) made.digits[i] = HexDigit(languageId >> (4 * (3 - i)));
  made.name = Prepare(TextView(made.digits, 4));
  return made.name;
}

Text LanguageFileReader::Parent(TextView section) const {
  for (const auto& [asked, parent] : parents_) {
    if (asked == section) return parent;
  }
  static const Name rel = Prepare(u"rel");
  Text parent = Read(Prepare(section), rel);
  // Whatever Read returns, even an empty text, is cached, so the file is not asked again.
  parents_.emplace_back(Text(section), parent);
  return parent;
}

}  // namespace launcher
