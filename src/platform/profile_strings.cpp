#include "platform/profile_strings.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/text_case.h"

namespace launcher::platform {

namespace {

std::int32_t CopyString(TextView text, char16_t* returned, std::int32_t size) {
  if (returned == nullptr || size <= 0) return 0;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
  std::copy_n(text.data(), n, returned);
  returned[n] = u'\0';
  return static_cast<std::int32_t>(n);
}

// A list of null-ended strings ended by one more null; cut and ended by two nulls when it
// does not fit.
std::int32_t CopyList(const std::vector<Text>& items, char16_t* returned, std::int32_t size) {
  if (returned == nullptr || size <= 0) return 0;
  Text all;
  for (const Text& item : items) {
    all += item;
    all.push_back(u'\0');
  }
  const auto room = static_cast<std::size_t>(size);
  if (all.size() + 1 <= room) {
    std::copy(all.begin(), all.end(), returned);
    returned[all.size()] = u'\0';
    return static_cast<std::int32_t>(all.size());
  }
  if (room < 2) {
    returned[0] = u'\0';
    return 0;
  }
  std::copy_n(all.begin(), room - 2, returned);
  returned[room - 2] = u'\0';
  returned[room - 1] = u'\0';
  return size - 2;
}

bool HoldsBreakOrNull(TextView text) {
  for (char16_t c : text) {
    if (c == u'\r' || c == u'\n' || c == u'\0') return true;
  }
  return false;
}

// Calls `onLine(line, meaning)` for every line of the first section named `section` (headers
// of other sections end it); returns false when there is no such section.
template <typename OnLine>
bool ForEachLineOfSection(ProfileFile& file, TextView section, OnLine&& onLine) {
  ProfileLine line;
  bool inside = false;
  bool found = false;
  // Outside the section only headers matter; they are the only lines looked at there.
  while (inside ? file.NextLine(line) : file.NextBracketLine(line)) {
    const TextView text = file.LineText(line);
    const LineMeaning meaning = InterpretLine(text);
    if (meaning.kind == LineKind::Header) {
      if (inside) return true;
      if (EqualsIgnoreCase(meaning.name, section)) inside = found = true;
      continue;
    }
    if (inside && !onLine(line, text, meaning)) return true;
  }
  return found;
}

// Whether the line can be passed over without being decoded in a search for `key`: its name
// differs from the key already in an ASCII character, compared in either case (only an ASCII
// character equals an ASCII character ignoring case), and it is no header, which would end the
// section. Every character before the first difference is ASCII on both sides, so in byte code
// pages too each compared byte starts a character.
bool ClearlyNotKey(const ProfileFile& file, const ProfileLine& line, TextView key) {
  std::size_t at = line.begin;
  while (at < line.contentEnd && file.IsRawBlank(at)) ++at;
  if (at == line.contentEnd) return true;  // a blank line
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (std::size_t i = 0; i < key.size(); ++i, ++at) {
    // A name that ends before the key's length ends (line end, "=", U+0000) differs too.
    const char16_t unit = at < line.contentEnd ? file.RawUnitAt(at) : u'=';
    if (i == 0 && unit == u'[') return false;
    if (unit >= 0x80 || key[i] >= 0x80) return false;
    if (lower(unit) != lower(key[i])) return true;
  }
  return false;
}

// The first line of key `key` in the first section named `section`: true with its value when
// there is one. As ForEachLineOfSection, but the section's lines that clearly hold another key
// are passed over without being decoded.
bool FindKeyLine(ProfileFile& file, TextView section, TextView key, Text& value, bool& hasValue) {
  ProfileLine line;
  bool inside = false;
  while (inside ? file.NextLine(line) : file.NextBracketLine(line)) {
    if (inside && ClearlyNotKey(file, line, key)) continue;
    const LineMeaning meaning = InterpretLine(file.LineText(line));
    if (meaning.kind == LineKind::Header) {
      if (inside) return false;
      inside = EqualsIgnoreCase(meaning.name, section);
      continue;
    }
    if (inside && meaning.kind == LineKind::Entry && EqualsIgnoreCase(meaning.name, key)) {
      hasValue = meaning.hasValue;
      if (hasValue) value = Text(StripQuotes(meaning.value));
      return true;
    }
  }
  return false;
}

}  // namespace

std::int32_t GetPrivateProfileStringW(OptionalText appName, OptionalText keyName,
                                      OptionalText defaultValue, char16_t* returned,
                                      std::int32_t size, TextView fileName) {
  if (returned == nullptr || size <= 0) return 0;
  ProfileFile file;
  const bool readable = file.Load(fileName) == 0;

  if (!appName) {
    std::vector<Text> names;
    ProfileLine line;
    while (readable && file.NextBracketLine(line)) {
      const LineMeaning meaning = InterpretLine(file.LineText(line));
      if (meaning.kind == LineKind::Header) names.emplace_back(meaning.name);
    }
    return CopyList(names, returned, size);
  }
  const TextView section = RequestedName(*appName);

  if (!keyName) {
    std::vector<Text> keys;
    if (readable) {
      ForEachLineOfSection(file, section, [&](const ProfileLine&, TextView, const LineMeaning& m) {
        if (m.kind == LineKind::Entry && m.hasValue) keys.emplace_back(m.name);
        return true;
      });
    }
    return CopyList(keys, returned, size);
  }
  const TextView key = RequestedName(*keyName);

  if (readable) {
    // The first line of the key decides, even when it has no "=" and so no value.
    Text value;
    bool hasValue = false;
    if (FindKeyLine(file, section, key, value, hasValue) && hasValue)
      return CopyString(value, returned, size);
  }

  return CopyString(DefaultText(defaultValue.value_or(TextView{})), returned, size);
}

std::int32_t GetPrivateProfileSectionW(OptionalText appName, char16_t* returned,
                                       std::int32_t size, TextView fileName) {
  if (returned == nullptr || size <= 0) return 0;
  std::vector<Text> lines;
  ProfileFile file;
  if (appName && file.Load(fileName) == 0) {
    ForEachLineOfSection(file, RequestedName(*appName),
                         [&](const ProfileLine&, TextView, const LineMeaning& m) {
                           if (m.kind != LineKind::Entry) return true;
                           Text item(m.name);
                           if (m.hasValue) {
                             item += u'=';
                             item += m.value;
                           }
                           lines.push_back(std::move(item));
                           return true;
                         });
  }
  return CopyList(lines, returned, size);
}

namespace {

// The file's bytes after setting, adding or removing one key, or removing one section; `file`
// stays as it was. The names are already checked and trimmed.
Bytes EditedContent(ProfileFile& file, TextView section, OptionalText keyName, TextView key,
                    OptionalText string) {
  // One pass finds the section's extent, its last non-blank line and the key's first line.
  bool sectionFound = false;
  std::size_t sectionBegin = 0;
  std::size_t sectionEnd = file.Size();
  ProfileLine lastFilled;  // the section's last non-blank line (its header at first)
  bool keyFound = false;
  ProfileLine keyLine;
  // The key's line as found: its text views end with the next LineText call, so its value is
  // kept as a copy.
  bool keyHasValue = false;
  Text keyValue;
  {
    ProfileLine line;
    bool inside = false;
    while (inside ? file.NextLine(line) : file.NextBracketLine(line)) {
      const TextView text = file.LineText(line);
      const LineMeaning meaning = InterpretLine(text);
      if (meaning.kind == LineKind::Header) {
        if (inside) {
          sectionEnd = line.begin;
          break;
        }
        if (EqualsIgnoreCase(meaning.name, section)) {
          inside = sectionFound = true;
          sectionBegin = line.begin;
          lastFilled = line;
        }
        continue;
      }
      if (!inside) continue;
      if (meaning.kind != LineKind::Blank) lastFilled = line;
      if (keyName && !keyFound && meaning.kind == LineKind::Entry &&
          EqualsIgnoreCase(meaning.name, key)) {
        keyFound = true;
        keyLine = line;
        keyHasValue = meaning.hasValue;
        keyValue = Text(meaning.value);
      }
    }
  }

  Bytes content;
  if (!keyName) {
    if (!sectionFound) return file.Raw();
    content = file.Spliced(sectionBegin, sectionEnd, {});
  } else if (!string) {
    if (!keyFound) return file.Raw();
    content = file.Spliced(keyLine.begin, keyLine.next, {});
  } else if (keyFound) {
    // A changed key's line becomes "key=value", as Windows writes it: the blanks around the
    // name and the "=" go. The name keeps its own bytes (re-encoding them could turn an
    // invalid byte into "?" and so into another key); anything behind a U+0000 goes, as the
    // line's text ends there. The same value leaves the line as it is.
    if (keyHasValue && keyValue == *string) return file.Raw();
    std::size_t nameBegin = keyLine.begin;
    while (nameBegin < keyLine.contentEnd && file.IsRawBlank(nameBegin)) ++nameBegin;
    std::size_t nameEnd = keyHasValue
                              ? *file.FindRaw(keyLine, u'=')
                              : file.FindRaw(keyLine, u'\0').value_or(keyLine.contentEnd);
    while (nameEnd > nameBegin && file.IsRawBlank(nameEnd - 1)) --nameEnd;
    Bytes line = file.RawUnits(nameBegin, nameEnd);
    const Bytes rest = file.Encode(u"=" + Text(*string));
    line.insert(line.end(), rest.begin(), rest.end());
    content = file.Spliced(keyLine.begin, keyLine.contentEnd, line);
  } else {
    const Text eol = file.LineBreak();
    const Text entry = Text(key) + u"=" + Text(*string);
    if (sectionFound) {
      // The new key goes behind the section's last non-blank line, before any blank lines
      // that separate it from the next section.
      content = file.Spliced(lastFilled.contentEnd, lastFilled.contentEnd,
                             file.Encode(eol + entry));
    } else {
      Text added;
      ProfileLine last;
      bool any = false;
      file.Rewind();
      for (ProfileLine line; file.NextLine(line);) {
        last = line;
        any = true;
      }
      if (any && !file.HasBreak(last)) added = eol;
      added += u"[" + Text(section) + u"]" + eol + entry + eol;
      content = file.Spliced(file.Size(), file.Size(), file.Encode(added));
    }
  }
  return content;
}

// A section, key or value the file could not hold as asked (see the header); the key name
// trimmed into `key`.
bool AcceptableRequest(TextView section, OptionalText keyName, OptionalText string) {
  if (HoldsBreakOrNull(section)) return false;
  if (keyName && HoldsBreakOrNull(*keyName)) return false;
  if (string && HoldsBreakOrNull(*string)) return false;
  const TextView key = keyName ? TrimProfileBlanks(*keyName) : TextView{};
  return !(keyName && (key.find(u'=') != TextView::npos ||
                       (!key.empty() && (key.front() == u'[' || key.front() == u';'))));
}

}  // namespace

bool WritePrivateProfileStringW(OptionalText appName, OptionalText keyName, OptionalText string,
                                TextView fileName) {
  // All three null asks Windows to flush its cache; there is none.
  if (!appName) return !keyName && !string;
  if (!AcceptableRequest(*appName, keyName, string)) return false;
  if (string) string = StoredValue(*string);
  const TextView section = TrimProfileBlanks(*appName);
  const TextView key = keyName ? TrimProfileBlanks(*keyName) : TextView{};

  ProfileFile file;
  const std::int32_t code = file.Load(fileName);
  if (code == kSysFileNotFound) {
    if (!keyName || !string) return true;  // nothing to remove from a file that is not there
  } else if (code != 0) {
    return false;
  }
  if (!file.WholeUnits()) return false;
  const Bytes content = EditedContent(file, section, keyName, key, string);
  // A write that changes nothing leaves the file (and its time stamp) alone.
  if (code == 0 && content == file.Raw()) return true;
  return WriteWholeFile(NativePath(fileName), content) == 0;
}

std::int32_t WritePrivateProfileKeysW(TextView appName, std::span<const ProfileKeyValue> keys,
                                      TextView fileName) {
  for (const ProfileKeyValue& kv : keys) {
    if (!AcceptableRequest(appName, kv.key, kv.value)) return kSysInvalidParameter;
  }
  const TextView section = TrimProfileBlanks(appName);
  ProfileFile file;
  const std::int32_t code = file.Load(fileName);
  if (code != 0 && code != kSysFileNotFound) return code;
  if (!file.WholeUnits()) return kSysInvalidData;
  const Bytes original = file.Raw();
  for (const ProfileKeyValue& kv : keys) {
    OptionalText value = kv.value;
    if (value) value = StoredValue(*value);
    file.Adopt(EditedContent(file, section, kv.key, TrimProfileBlanks(kv.key), value));
  }
  if (file.Raw() == original) return 0;  // nothing changed (or only removals from no file)
  return WriteWholeFile(NativePath(fileName), file.Raw());
}

}  // namespace launcher::platform
