#include "lang/language_file.h"

#include "config/ini_file.h"
#include "lang/text_lookup.h"

namespace launcher {

LanguageFileReader::LanguageFileReader(const Text& appPath)
    : file_(LanguageFilePath(appPath)) {}

Text LanguageFileReader::Read(TextView section, TextView key) const {
  return file_.GetString(section, key, TextView(), CIniFile::kDefaultBufferSize);
}

Text LanguageFileReader::Parent(TextView section) const {
  for (const auto& [asked, parent] : parents_) {
    if (asked == section) return parent;
  }
  Text parent = Read(section, u"rel");
  parents_.emplace_back(Text(section), parent);
  return parent;
}

}  // namespace launcher
