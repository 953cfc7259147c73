// Profile strings: the Windows functions that read and write INI files, with the Windows rules
// (profile_rules.md beside this file lists them with examples).
//
// A name or value given as std::nullopt is the null pointer of the Windows functions and keeps
// its meaning there (a null key removes a section, a null value removes a key); an empty text
// is an ordinary value. Every call reads the file anew: nothing is cached, so a change made by
// anyone between two calls is always seen.
//
// Writes never write a line break or U+0000: a section, key or value holding CR, LF or U+0000
// is refused (nothing written, false returned), since it would split into lines of its own and
// could add keys or sections nobody asked for. A key that could never be read back ("=" inside,
// or a "[" or ";" in front) is refused the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/types.h"

namespace launcher::platform {

using OptionalText = std::optional<TextView>;

// Copies the value of `keyName` in section `appName` into `returned` (`size` units, the value
// cut to size - 1 units and null-ended) and returns the number of units copied before the
// null. When the file, section or key is missing, or the key's line has no "=", the default
// (trailing blanks removed; null counts as empty) is copied instead. A null `appName` lists the
// file's section names, a null `keyName` the section's key names, each ended by U+0000 and
// the list by one more; a list that does not fit is cut, ended by two U+0000, and size - 2 is
// returned. A null buffer or a size of 0 or less returns 0.
std::int32_t GetPrivateProfileStringW(OptionalText appName, OptionalText keyName,
                                      OptionalText defaultValue, char16_t* returned,
                                      std::int32_t size, TextView fileName);

// Copies the lines of section `appName` as "key=value" (or the bare line when it has no "="),
// each ended by U+0000, the list by one more, and returns the units copied before that last
// null. Blank and comment lines are left out; values are trimmed but keep their quotes. A list
// that does not fit is cut as above and size - 2 is returned.
std::int32_t GetPrivateProfileSectionW(OptionalText appName, char16_t* returned,
                                       std::int32_t size, TextView fileName);

// Sets, adds or removes one key, or removes one section, and reports whether the file now
// holds what was asked. The file is rewritten atomically (every other line byte for byte, the
// file's encoding, line breaks and permissions kept) or not at all. A missing file is created as
// ANSI text with CR LF line breaks.
bool WritePrivateProfileStringW(OptionalText appName, OptionalText keyName, OptionalText string,
                                TextView fileName);

struct ProfileKeyValue {
  TextView key;
  OptionalText value;  // null removes the key
};

// Sets, adds or removes several keys of one section in a single rewrite, so that anyone reading
// the file, even after a crash in the middle, sees either all of them changed or none. Each
// change follows WritePrivateProfileStringW's rules, in order. Returns 0, or the system error
// code: 87 when a name or value is refused (nothing written), 13 for a UTF-16 file with an odd
// byte count, otherwise the code of the failed read or write (the file then is as it was).
std::int32_t WritePrivateProfileKeysW(TextView appName, std::span<const ProfileKeyValue> keys,
                                      TextView fileName);

}  // namespace launcher::platform
