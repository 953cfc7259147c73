// CIniFile: the launcher's one access to INI files, a thin object over the profile-string
// functions. It holds no file handle and caches nothing, so two objects on the same path (or
// another program) always see each other's writes.
//
// An absent text (std::nullopt) is the null pointer of the profile functions: a null key in a
// write removes the whole section, a null value removes the key. An empty text is a value.
#pragma once

#include <cstdint>
#include <span>

#include "base/types.h"
#include "config/text_dictionary.h"
#include "platform/profile_strings.h"

namespace launcher {

using platform::OptionalText;

class CIniFile {
 public:
  static constexpr std::int32_t kDefaultBufferSize = 65500;

  // Whether naming a missing file creates it; no effect on a file already named.
  void SetAutoCreate(bool AutoCreateIni) { autoCreate_ = AutoCreateIni; }

  // Read buffer size in UTF-16 units. A negative size raises error 5 and keeps the old one.
  std::int32_t BufferSize() const { return bufferSize_; }
  void SetBufferSize(std::int32_t Size);

  // Stores the path; then, when no file is there and AutoCreate is on, creates it as an empty
  // UTF-16 file (CreateIniFile), passing on its file error. The path stays stored either way.
  const Text& IniFileName() const { return iniFileName_; }
  void SetIniFileName(TextView NewIniPath);

  // Names the file and creates it holding exactly FF FE; an existing file is never replaced
  // (file error 58), other failures raise their file errors.
  void CreateIniFile(TextView strPath);

  // Remove a key, or a whole section; failures are not reported.
  void DelIniKey(OptionalText SectionName, OptionalText KeyWord);
  void DelIniSec(OptionalText SectionName);

  // The stored value (blanks trimmed, one pair of surrounding quotes removed), or strDefault
  // when the file, section or key is missing; cut to max(BufferSize, length of the default + 1)
  // - 1 units.
  Text GetIniKey(OptionalText strSection, OptionalText strKey, OptionalText strDefault) const;

  // The section's lines as key/value pairs (see TextDictionary), read into a buffer of
  // BufferSize units; empty when the section or file is missing.
  TextDictionary GetIniSec(OptionalText strSection) const;

  // Sets the value, creating the section and key when missing; failures are not reported.
  void WriteIniKey(OptionalText strSection, OptionalText strKey, OptionalText strValue);

  // Sets several keys of one section in one rewrite of the file: a reader, or a crash in the
  // middle, never sees some of them changed and others not. Returns 0 or the system error code
  // (the file then is unchanged).
  std::int32_t WriteIniKeys(TextView strSection,
                            std::span<const platform::ProfileKeyValue> keys) const;

 private:
  Text iniFileName_;
  bool autoCreate_ = true;
  std::int32_t bufferSize_ = kDefaultBufferSize;
};

}  // namespace launcher
