#include "lang/language_file.h"

#include "config/ini_file.h"
#include "lang/text_lookup.h"

namespace launcher {

LanguageFileReader::LanguageFileReader() : file_(LanguageFilePath()) {}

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
