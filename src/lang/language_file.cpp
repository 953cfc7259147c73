#include "lang/language_file.h"

#include "lang/text_lookup.h"

namespace launcher {

LanguageFileReader::LanguageFileReader() {
  ini_.SetAutoCreate(false);
  ini_.SetIniFileName(LanguageFilePath());
}

Text LanguageFileReader::Read(TextView section, TextView key) const {
  return ini_.GetIniKey(Text(section), Text(key), Text());
}

}  // namespace launcher
