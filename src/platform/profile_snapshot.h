// Many single-key reads of one profile file from one read of it: the file is read and its
// section headers found once, and each section's lines are interpreted the first time a key of
// it is asked for. Every answer is the one GetPrivateProfileStringW gives for the file as it was
// at the read (first section of a name, first line of a key, blanks trimmed, one pair of
// quotes removed, cut to the buffer). The snapshot lives as long as its owner wants one view of
// the file, and no longer: a change made after the read is not seen through it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/profile_file.h"
#include "util/types.h"

namespace launcher::platform {

class ProfileSnapshot {
 public:
  // Reads the file; an unreadable or missing file reads as an empty one.
  explicit ProfileSnapshot(TextView path);

  // GetPrivateProfileStringW(section, key, defaultValue, buffer of `size` units) on the snapshot,
  // as text: the value, or the default with its trailing blanks removed, cut to size - 1 units.
  Text GetString(TextView section, TextView key, TextView defaultValue, std::int32_t size) const;

 private:
  struct Entry {
    Text name;
    Text asciiLower;  // the name in ASCII lower case when it is all ASCII, else empty
    bool hasValue = false;
    Text value;  // quotes removed
  };
  struct Section {
    Text name;
    std::size_t begin = 0;  // the first line after the header
    std::size_t end = 0;    // the next header's line, or the end of the file
    std::optional<std::vector<Entry>> entries;
  };
  const Section* Find(TextView name) const;
  const std::vector<Entry>& Entries(const Section& section) const;

  mutable ProfileFile file_;
  mutable std::vector<Section> sections_;  // every header, in file order
};

}  // namespace launcher::platform
