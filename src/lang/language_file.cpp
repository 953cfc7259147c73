#include "lang/language_file.h"

#include "config/ini_file.h"
#include "lang/text_lookup.h"
#include "platform/paths.h"
#include "util/app_path.h"

namespace launcher {

namespace {

// NativePath(LanguageFilePath()), with only the folder converted: the name is ASCII already.
std::string NativeLanguageFilePath() {
  const Text& folder = AppPath();
  if (folder.find(u'\0') != Text::npos) return NativePath(LanguageFilePath());
  std::string path = NativePath(folder);
  for (const char16_t unit : kLanguageFileName) path += static_cast<char>(unit);
  return path;
}

}  // namespace

LanguageFileReader::LanguageFileReader() : file_(NativeLanguageFilePath()) {}

Text LanguageFileReader::Read(TextView section, TextView key) const {
  return file_.GetString(section, key, TextView(), CIniFile::kDefaultBufferSize);
}

Text LanguageFileReader::Read(const Name& section, const Name& key) const {
  return file_.GetString(section, key, TextView(), CIniFile::kDefaultBufferSize);
}

Text LanguageFileReader::Parent(TextView section) const {
  for (const auto& [asked, parent] : parents_) {
    if (asked == section) return parent;
  }
  static const Name rel = Prepare(u"rel");
  Text parent = Read(Prepare(section), rel);
  parents_.emplace_back(Text(section), parent);
  return parent;
}

}  // namespace launcher
