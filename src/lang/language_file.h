// Single-key reads of the language file, shared by the language list and the text lookup.
#pragma once

#include "config/ini_file.h"
#include "util/types.h"

namespace launcher {

// A reader on the language file as it is now: the path is taken from AppPath at construction,
// a missing file is never created, and every Read is one key lookup with an empty default.
class LanguageFileReader {
 public:
  LanguageFileReader();
  Text Read(TextView section, TextView key) const;

 private:
  CIniFile ini_;
};

// Whether section `section` of the list text holds, as a plain case-sensitive substring.
inline bool ListTextHolds(TextView list, TextView section) {
  return list.find(section) != TextView::npos;
}

}  // namespace launcher
