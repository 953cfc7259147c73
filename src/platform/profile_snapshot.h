// Many single-key reads of one profile file from one read of it: the file is read once, its
// section headers are found as far as the lookups need them, and a section's lines are
// interpreted only as far as the keys asked for so far (to its end for a key it lacks). Every
// answer is the one GetPrivateProfileStringW gives for the file as it was at the read (first
// section of a name, first line of a key, blanks trimmed, one pair of quotes removed, cut to the
// buffer). The snapshot lives as long as its owner wants one view of the file, and no longer: a
// change made after the read is not seen through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/types.h"
#include "platform/file_system.h"
#include "platform/profile_file.h"

namespace launcher::platform {

class ProfileSnapshot {
 public:
  // Reads the file; an unreadable or missing file reads as an empty one.
  explicit ProfileSnapshot(TextView path);
  // The same from the path as the system takes it (NativePath).
  explicit ProfileSnapshot(const std::string& nativePath);
  ProfileSnapshot(const ProfileSnapshot&) = delete;
  ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

  // A section or key name made ready once for any number of reads: as the Windows functions
  // take it (up to the first U+0000, blanks trimmed), with its case-blind hash. It points into
  // the text it was made from, which must outlive it.
  struct Wanted {
    TextView text;
    std::uint64_t hash = 0;
    bool ascii = false;  // all ASCII: compared by hash and length first
  };
  static Wanted Prepare(TextView name);

  // GetPrivateProfileStringW(section, key, defaultValue, buffer of `size` units) on the snapshot,
  // as text: the value, or the default with its trailing blanks removed, cut to size - 1 units.
  Text GetString(TextView section, TextView key, TextView defaultValue, std::int32_t size) const;
  // The same for names already made ready.
  Text GetString(const Wanted& section, const Wanted& key, TextView defaultValue,
                 std::int32_t size) const;

 private:
  // A piece of the text (offsets, so that text_ may grow).
  struct Span {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
  };
  // Names that are all ASCII compare by their case-blind hash first; others by full folding.
  struct Name {
    Span text;
    std::uint64_t hash = 0;
    bool ascii = false;
  };
  struct Entry {
    Name name;
    bool hasValue = false;
    Span value;  // quotes removed
  };
  struct Section {
    Name name;
    std::size_t begin = 0;     // the first line after the header, in raw units
    std::size_t end = 0;       // the next header's line, or the end of the file
    bool ended = false;        // end found; until then it stands at the end of the file
    std::size_t parsedTo = 0;  // where the lines not interpreted yet start
    std::vector<Entry> entries;  // the lines interpreted so far, in file order
    // Open-addressing index of the first entry of each ASCII name: entry number + 1 (0 free),
    // a power of two in size, at most half full.
    std::vector<std::uint32_t> index;
    bool anyOtherName = false;  // an entry name beyond ASCII: such keys are looked for one by one
  };

  // The text every span and name lies in: the file's units, or the decoded lines.
  const char16_t* Base() const { return utf16_ ? units_.data() : text_.data(); }
  std::size_t Size() const { return utf16_ ? units_.size() : text_.size(); }
  TextView All() const { return TextView(Base(), Size()); }
  TextView View(Span span) const { return TextView(Base() + span.begin, span.size); }
  // A name lying in the text, and the hash of any name.
  Name MakeName(TextView name) const;
  static Wanted Hashed(TextView name);
  bool Same(const Name& have, const Wanted& wanted) const;
  // Finds the next header and adds its section; false when there are no more.
  bool ScanHeader() const;
  // The first section of that name, its end known; null when there is none.
  Section* FindSection(const Wanted& name) const;
  // The file's next bracket line (see ProfileFile::NextBracketLine), found on the units for UTF-16.
  bool NextBracketLine(ProfileLine& line) const;
  // The text of one line as the profile functions read it, lying in All() (cut at a U+0000 when
  // the line may hold one).
  TextView LineOf(const ProfileLine& line, bool mayHoldNul) const;
  // Interprets the section's lines up to its next entry and indexes it; null at its end.
  const Entry* NextEntry(Section& section) const;
  static std::size_t LinesGuess(const Section& section);
  void Insert(Section& section, std::uint32_t number) const;
  void Place(Section& section, std::uint32_t number) const;
  // The first entry of that name, its lines interpreted as far as it (or to the end).
  const Entry* FindEntry(Section& section, const Wanted& key) const;

  mutable ProfileFile file_;
  bool utf16_ = false;
  // UTF-16 files: the whole file as read, its mark's unit turned into a line break.
  UnitBuffer units_;
  // Other files: the decoded lines looked at so far (headers, and the lines of the sections
  // interpreted), one after the other.
  mutable Text text_;
  mutable std::vector<Section> sections_;  // the headers found so far, in file order
  mutable std::size_t bracketCursor_ = 0;
  mutable std::size_t lastFound_ = SIZE_MAX;    // the section FindSection found last
  mutable std::size_t foundBefore_ = SIZE_MAX;  // and the one it found before that
  mutable bool headersLeft_ = false;  // the header search has not reached the end yet
};

}  // namespace launcher::platform
