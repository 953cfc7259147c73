// Single-key reads of the language file, shared by the language list and the text lookup.
#pragma once

#include <utility>
#include <vector>

#include "base/types.h"
#include "platform/profile_snapshot.h"

namespace launcher {

// One read of the language file as it is at construction (below the program's folder; a
// missing file is never created), serving every key read of one job: one language list load,
// one language application, one lookup. Each Read is what a single-key read of the file with
// an empty default and the INI reader's buffer gives. A new reader reads the file afresh, so a
// reader never outlives the job it was made for.
class LanguageFileReader {
 public:
  // A section or key name made ready once for the reads of one lookup (see
  // ProfileSnapshot::Wanted); it points into the text it was made from.
  using Name = platform::ProfileSnapshot::Wanted;
  static Name Prepare(TextView name) { return platform::ProfileSnapshot::Prepare(name); }

  explicit LanguageFileReader(const Text& appPath);
  LanguageFileReader(const LanguageFileReader&) = delete;  // names lie in it
  LanguageFileReader& operator=(const LanguageFileReader&) = delete;
  Text Read(TextView section, TextView key) const;
  Text Read(const Name& section, const Name& key) const;
  // Read(section, "rel"): the lookups of one application walk the same chains for every text,
  // so each section's answer is kept as long as the reader.
  Text Parent(TextView section) const;
  // The section of a language ID (LanguageSection), made ready: the lookups of one application
  // ask for the same language's section text after text, so the last two are kept.
  const Name& SectionOf(std::uint16_t languageId) const;

 private:
  struct LanguageSection {
    std::uint16_t languageId = 0;
    char16_t digits[4] = {};
    Name name;  // lies in digits
  };

  platform::ProfileSnapshot file_;
  mutable std::vector<std::pair<Text, Text>> parents_;  // section as asked, its "rel"
  mutable LanguageSection sections_[2];
  mutable int sectionsMade_ = 0;
};

// Whether section `section` of the list text holds, as a plain case-sensitive substring.
inline bool ListTextHolds(TextView list, TextView section) {
  return list.find(section) != TextView::npos;
}

}  // namespace launcher
