#include "lang/language_file.h"

#include "config/ini_file.h"
#include "lang/text_lookup.h"

namespace launcher {

LanguageFileReader::LanguageFileReader() : file_(LanguageFilePath()) {}

Text LanguageFileReader::Read(TextView section, TextView key) const {
  return file_.GetString(section, key, TextView(), CIniFile::kDefaultBufferSize);
}

}  // namespace launcher
